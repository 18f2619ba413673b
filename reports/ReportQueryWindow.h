#pragma once
// The base of every report query window: a tool bar strip with the date range
// and the filter bar, the read-only grid of the query's rows with a total row,
// and a status bar with the record count and the filter text.
//
// A window on this base gives its caption, its base query for a range (SQL
// text of its own with bound values), its connection, its column widths and
// hidden columns, its money columns and its tool bar actions; the base runs
// the query, fills the grid, filters, sorts and lays the window out.
//
// The filter never turns typed text into SQL: the field must be one of the
// field list's items and names a column of the window's result, the base
// query is wrapped ("SELECT * FROM (base) AS q WHERE (...)") and each
// condition is applied to that column, quoted as an identifier, with its value
// bound. The status bar shows the filter in its traditional bracket form
// ("[药品名称] LIKE '%x%'"), which is text for the eye only.
//
// A derived window ends its constructor with LoadForm(): the load order calls
// the window's own overrides.
#include "RowSet.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <QWidget>
#include <memory>
#include <optional>

class Connection;
class FlexGrid;
class GridRowSource;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;

class ReportQueryWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportQueryWindow(QWidget *parent = nullptr);
    ~ReportQueryWindow() override;

    // ---- controls (the system's names)
    QWidget *cbrReport = nullptr;        // the strip at the top
    QToolBar *tbrReport = nullptr;       // 预览 Preview, 打印 Print, 刷新 Refresh, 退出 Exit
    QFrame *fraDate = nullptr;
    QLabel *Label1 = nullptr;            // "从"
    QDateTimeEdit *dtpStart = nullptr;
    QLabel *Label2 = nullptr;            // "到"
    QDateTimeEdit *dtpEnd = nullptr;
    QFrame *frmFielter = nullptr;
    QLabel *Label6 = nullptr;            // "字段:"
    QComboBox *cboField = nullptr;       // item data 1 numeric field, 0 text field
    QLabel *Label5 = nullptr;            // "关系:"
    QComboBox *cboCondition = nullptr;   // the seven relations
    QLabel *Label3 = nullptr;            // "值:"
    QLineEdit *txtValue = nullptr;
    QCheckBox *ChkAnd = nullptr;         // "与"
    QCheckBox *ChkOr = nullptr;          // "或"
    QPushButton *cmdField = nullptr;     // "过滤(&F)"
    FlexGrid *grdData = nullptr;
    QStatusBar *sbFoot = nullptr;
    QLabel *sbFootPanel1 = nullptr;      // record count
    QLabel *sbFootPanel2 = nullptr;      // filter text

    // The relations of cboCondition, in index order.
    enum Relation { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Contains };
    static QStringList relationCaptions();
    static QString relationOperator(int relation);

    // ---- tool bar
    // The button of a key ("Preview", "Print", "Refresh", "Exit", or one a
    // window added); nullptr when there is none.
    QAction *toolButton(const QString &key) const;
    // Adds a button before the one of `beforeKey` (at the end when empty or
    // unknown); its press reaches toolButtonClick with the key.
    QAction *addToolButton(const QString &key, const QString &caption, const QString &beforeKey = QString());
    void removeToolButton(const QString &key);
    // What a press of the button does: the window's Preview, Print, RefreshData, close.
    virtual void toolButtonClick(const QString &key);

    // ---- the skeleton's routines
    // The load order: icon, server date, caption, the pickers at the server's
    // day (00:00:00 to 23:59:59), grid style, the first query (unless the
    // window runs none on load) with its column set-up and field list, the
    // relations.
    void LoadForm();
    // Queries whole days of the pickers' range, fills the grid with a total row
    // and resets the filter bar. On an error: "<number><text>" (title "提示"),
    // false. Panel 1 is not touched.
    virtual bool RefreshData();
    // Column headers, alignment by the values' kind, widths: the window's width
    // rules (the first matching rule wins), then its hidden columns.
    virtual void SetGridCols();
    // The field list from the result's columns.
    void FillFieldList();
    void IniCondition();
    // Applies the filter bar's condition (the Click of cmdField and Enter in txtValue).
    virtual void cmdField_Click();
    void ShowRecordCount();
    // Sorts the rows below the header by the current column: up, then down.
    // The total row stays last; the rows read (recordset) take the grid's
    // order and the grid's rows are numbered again from 1.
    void grdData_DblClick();

    // Empties the filter bar and forgets the filter in force (the rows stay).
    void ResetFilter();
    // Empties the grid to its header and one empty row and forgets the rows
    // and the field list (a window between two kinds of rows).
    void ClearRows();

    // The filter text shown in panel 2 (kept in the value box's tag).
    QString filterText() const { return m_filterText; }
    // The rows shown (money columns as Money values): what a print-out binds.
    // The amounts are turned when the rows are first asked for, not while a
    // long result is put on screen.
    const RowSet &recordset() const;
    // How many rows were read, without turning their amounts.
    int recordCount() const { return m_rs.count(); }
    // The pickers' range when the rows shown were read (a refresh, a filter or
    // the window's own query): the range a print-out states, whatever the
    // pickers show since. Invalid while no rows were read.
    QDateTime rowsStart() const { return m_rowsStart; }
    QDateTime rowsEnd() const { return m_rowsEnd; }

protected:
    // The window's query for a range: SQL with "?" placeholders and their
    // values, and an optional ORDER BY tail over the result's column names,
    // applied after a filter as well.
    struct BaseQuery {
        QString sql;
        QVariantList args;
        QString orderBy;
    };
    // A width rule: a column whose name contains one of the texts gets the width (twips).
    struct WidthRule {
        QStringList contains;
        int twips = 0;
    };

    virtual QString caption() const = 0;
    virtual BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const = 0;
    // The connection the query runs on; the main connection (opened again
    // when it has been closed) unless overridden.
    virtual Connection &connection() const;
    virtual QVector<WidthRule> widthRules() const { return {}; }
    // Columns hidden by name (compared upper-cased) and by the start of the name.
    virtual QStringList hiddenNames() const { return {}; }
    virtual QStringList hiddenPrefixes() const { return {}; }
    // Columns that hold stored amounts (ten-thousandths): shown and summed as
    // money, filtered by the amount typed.
    virtual QStringList moneyColumns() const { return {}; }
    // Columns left out of the field list (compared upper-cased); "UNITNAME" by default.
    virtual QStringList fieldsLeftOut() const;
    // False: the window opens with an empty grid and runs its first query later.
    virtual bool queryOnLoad() const { return true; }
    virtual void Preview() {}
    virtual void Print() {}

    // The statement of a filtered query. By default the base query wrapped
    // ("SELECT * FROM (base) AS q WHERE (condition)"), so the condition
    // applies to the result's own columns and every row stays in the range. A
    // window whose filter applies before its grouping gives its own statement:
    // `condition` (quoted column names and placeholders only) goes into its
    // WHERE clause, and `conditionArgs` follow its own values in order.
    virtual BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                                    const QVariantList &conditionArgs) const;

    // The filter in force, one term per condition.
    struct FilterTerm {
        QString joiner;   // "", "And" or "Or"
        QString field;    // a column of the result
        int relation = Equal;
        bool numeric = false;
        QVariant value;   // what is bound
        QString text;     // the bracket form shown in panel 2
    };
    const QVector<FilterTerm> &filterTerms() const { return m_terms; }
    // The terms as one condition over quoted column names, their values
    // appended to `args`.
    QString filterCondition(const QVector<FilterTerm> &terms, QVariantList &args) const;
    // Runs the base query for the range with the given terms; fills the grid
    // and keeps the rows. Throws DbError.
    void runQuery(const QDateTime &start, const QDateTime &end, const QVector<FilterTerm> &terms);
    // runQuery under the hourglass; a refusal is shown under "提示" and
    // answers false, the rows shown staying.
    bool runShown(const QDateTime &start, const QDateTime &end, const QVector<FilterTerm> &terms);
    // Fills the grid from rows a window read itself, for the pickers' range,
    // and keeps them as the rows shown.
    void showRows(RowSet rs);
    // The filter bar's condition as a term (nothing when no listed field or
    // no relation is chosen, or a figure was asked for and not typed).
    std::optional<FilterTerm> readCondition();
    // Sets the filter in force and its text (a window that applies its terms itself).
    void setFilterInForce(const QVector<FilterTerm> &terms, const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildControls();
    void relationGuard();

    // The rows read; their money columns (m_rsMoney) keep the stored counts
    // until recordset() is asked for them.
    mutable RowSet m_rs;
    mutable bool m_rsTurned = true;
    QStringList m_rsMoney;
    // The rows shown before the last ones, with the grid's hold on them: a
    // long result takes longer to free than the new one takes to show, so it
    // goes once the window has drawn the new rows.
    RowSet m_retired;
    std::shared_ptr<const GridRowSource> m_retiredSource;
    bool m_releasePosted = false;
    QDateTime m_rowsStart, m_rowsEnd;
    QString m_filterText;
    QVector<FilterTerm> m_terms;
    bool m_sortDown = false;
};
