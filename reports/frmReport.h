#pragma once
// The summary report window: one report kind's rows in the grid of the query
// window, with the kind's option box, its merged columns, its filter road
// (inside the kind's query, or narrowing the rows the grid shows) and the
// tool bar through which the kind's routine previews, prints and exports
// exactly the rows shown.
#include "ReportKinds.h"
#include "ReportQueryWindow.h"

#include <functional>

class QMenu;
class QRadioButton;

class frmReport : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit frmReport(QWidget *parent = nullptr);

    QFrame *fradq = nullptr;             // the option box, hidden at first
    QLabel *LblOption = nullptr;
    QComboBox *cboClient = nullptr;
    QFrame *FraMediPrice = nullptr;      // the unit choice, hidden at first
    QRadioButton *OptBasePrice = nullptr;   // "基本单位"
    QRadioButton *OptAllPrice = nullptr;    // "全部单位"
    QMenu *Mnu_print = nullptr;          // the grid's pop-up of a kind that has one, else none

    // A kind's pop-up on the grid (its items act on the rows shown); set at
    // start-up by the kind's own work.
    using RowMenu = std::function<void(frmReport &window, QMenu &menu)>;
    static void setRowMenu(int kind, RowMenu build);

    // Lays the window out for a kind and runs its first query.
    void InitForm(int mReportNo, const QString &mCaption, bool byDate, const QStringList &vMerge);
    // The kind's query for the pickers' range; refills the grid and empties
    // the filter. A failure shows its error and keeps the rows and the filter.
    bool QueryReport();
    bool RequeryReport() { return QueryReport(); }
    // Narrows the rows shown by one condition on the column of cboField's
    // text, lowering the total row by every row taken out.
    void FilterGridRows(int numeric, int relation, const QString &value);
    void SetGridCols() override;
    void cmdField_Click() override;
    void toolButtonClick(const QString &key) override;

    int reportNo() const { return m_kind; }
    QStringList mergeColumns() const { return m_merge; }
    // The rows the grid shows, in the grid's order: what 预览, 打印 and 导出 hand on.
    RowSet shownRows() const;

protected:
    QString caption() const override { return m_caption; }
    // The kind's routine queries; the window runs no statement of its own.
    BaseQuery baseQuery(const QDateTime &, const QDateTime &) const override { return {}; }
    QStringList moneyColumns() const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList fieldsLeftOut() const override;
    bool queryOnLoad() const override { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ReportKinds::StockChoice stockChoice() const;
    QString queryKindText() const;
    QString outputKindText(ReportKinds::KindText source) const;
    bool runKind(const ReportKinds::KindFilter &filter, const QString &kindText);
    void output(int mode);
    int totalRow() const;
    void applyMerge();

    int m_kind = 0;
    QString m_caption;
    QStringList m_merge;
    bool m_laidOut = false;   // the columns and lists set up by the first rows
};
