#pragma once
// "分店请货报表管理": the requisition lines the branches sent, for a range of
// requisition times, every line ("请货明细") or one row per drug and supplier
// over the lines not yet fully distributed ("请货汇总"). Below it the external
// purchase plan: summary rows taken one by one (double-click) or all at once
// ("计划"), saved per summary date, browsed, marked reported, cleared and
// exported.
#include "ReportQueryWindow.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace Rpt {
class Report;
}

class FrmFdQhReport : public ReportQueryWindow {
    Q_OBJECT
public:
    // Columns of the plan grid.
    enum PlanCol {
        PNo = 0, PDate = 1, PMedi = 2, PDnm = 3, PName = 4, PSpec = 5, PFactory = 6, PUnit = 7, PGhs = 8,
        PLinkman = 9, PTel = 10, PJhPrice = 11, PSalePrice = 12, PQuan = 13, PState = 14, PCount = 15
    };

    explicit FrmFdQhReport(QWidget *parent = nullptr);
    ~FrmFdQhReport() override;

    QMenu *mnuRefresh = nullptr;       // 请货明细 "qhmx", 请货汇总 "qhhz"
    QGroupBox *FraName = nullptr;
    QLabel *Label7 = nullptr;          // "汇总时间："
    QDateEdit *DtpHzTime = nullptr;
    QLabel *Label8 = nullptr;          // "任务条件："
    QComboBox *CmbOption = nullptr;
    QPushButton *CmdSave = nullptr;
    QPushButton *CmdBrow = nullptr;
    QPushButton *CmdClear = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdPrint = nullptr;
    FlexGrid *grdDetail = nullptr;

    // "qhmx" or "qhhz".
    QString mode() const { return m_mode; }
    // The drop-down of 刷新: switches the mode and queries.
    void ButtonMenuClick(const QString &key);
    // Queries the pickers' range (their times as they stand) in the mode and
    // re-reads the field list.
    bool RefreshData();
    void toolButtonClick(const QString &key) override;

    // The plan.
    void grdData_DblClick();
    void MakePlan();
    void CmdSave_Click();
    void CmdBrow_Click();
    void CmdClear_Click();
    void cmdDelete_Click();
    void cmdPrint_Click();
    void grdDetail_DblClick();
    void grdDetail_Enter();

    // Lays out and shows (or hands to onReport) the print-out of the rows shown.
    void PrintReport(const QString &ShowType);
    // Tests: receives every print-out instead of the preview window.
    static std::function<void(const Rpt::Report &, const QString &showType)> onReport;

    // A list print-out of this folder: the designer laid out by its layout
    // name, bound to the rows, titled and centred. Columns the layout prints
    // that the rows lack print empty. Throws on a layout that cannot be laid out.
    static Rpt::Report buildListReport(const QString &designer, const QString &layoutName, const QString &title,
                                       const RowSet &rows);

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList moneyColumns() const override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpPlanGrid();
    // Appends the summary row as a plan line; false when its drug is in the plan already.
    bool appendPlanLine(int summaryRow, bool tell);
    void fillPlan(const RowSet &rs);
    void setPlanState(int row, int flag);
    void highlightRow(int row);
    int planOption() const;
    QString planDate() const;

    QString m_mode = QStringLiteral("qhmx");
    int m_lastRow = 0;
    bool m_shownOnce = false;
};
