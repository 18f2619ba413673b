#pragma once
// The browse window: the user picks one document (usually a bill to reopen)
// from rows the calling window queried. The first field is the document
// number. The list can be narrowed in the window by field, relation and
// value; Refresh runs the caller's query again and shows the full list.
//
// A field is numeric when its first non-empty value is a number (an integer,
// a floating value or a Money); its cells and the typed value are then
// compared as numbers (the typed value must pass the field test; each cell
// reads as the number it begins with). A field whose first
// value is a date compares as dates; any other as texts. Amounts should
// arrive as the grid shall show them (Money values, not stored counts). The
// totals row is never filtered: it is worked out again from the rows left.
#include "RowSet.h"

#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

class FlexGrid;
class QComboBox;
class QLineEdit;
class QPushButton;

class frmBrow : public QDialog {
    Q_OBJECT
public:
    using Query = std::function<RowSet()>;

    // Called with the window once it is filled, before the modal loop. When
    // the hook accepts or cancels, no modal loop runs (tests).
    static std::function<void(frmBrow &)> onShown;

    // Runs the query and lets the user pick a row; the chosen document
    // number, or an empty text. Widths are in twips and alignments in the
    // grid's codes, entry i - 1 for column i. Without rows the user is told
    // so and no window opens. Errors of the first query reach the caller.
    static QString Init(const Query &query, const QString &mCap, const QVector<int> &mColWidth,
                        const QVector<int> &mColAlient);
    // The same for a statement with bound values on the main connection.
    static QString Init(const QString &sql, const QVariantList &args, const QString &mCap,
                        const QVector<int> &mColWidth, const QVector<int> &mColAlient);

    // The seven relations, in list order.
    static const QStringList &relations();

    QString result() const { return m_result; }
    QString lastFilter() const { return m_lastFilter; }
    bool isNumericField(const QString &field) const;
    bool isDateField(const QString &field) const;

    FlexGrid *grdData;
    QComboBox *cboField;
    QComboBox *cboCondition;
    QLineEdit *txtValue;
    QPushButton *cmdField;
    QPushButton *cmdRefresh;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

public slots:
    void cmdField_Click();
    void cmdRefresh_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    frmBrow(Query query, QWidget *parent = nullptr);
    void fill(const RowSet &rs);
    void finish(const QString &result);
    bool keeps(const QString &cell, const QString &value, int kind, int relation) const;
    // One past the last data row (the totals row, when there is one).
    int dataRowEnd() const;
    void recomputeTotals();
    // Makes the row current, highlighted and scrolled into view.
    void showChosenRow(int r);
    // The list takes the focus with its chosen row shown.
    void focusList();
    // The filter the field, relation and value boxes describe; empty
    // without a field or a relation.
    QString chosenFilter() const;

    Query m_query;
    QString m_result;
    QString m_lastFilter;
    QVector<int> m_widths;
    QVector<int> m_aligns;
    bool m_finished = false;
    bool m_hasTotals = false;
};
