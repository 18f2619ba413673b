#pragma once
// The document-list report window: the documents of one list kind created in
// the pickers' range in the upper grid, the lines of the chosen document (or,
// for the drug list, the drug's booked movements) in the lower grid, and
// 打印(&P) that prints the chosen document again on its bill's layout.
//
// The filter bar narrows the rows read in place (no new query); the total
// row is summed again over the rows kept. A new query brings every row back.
#include "ReportQueryWindow.h"

#include <functional>

class QSplitter;

namespace Rpt {
class Report;
}

class FrmRptFormDetail : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit FrmRptFormDetail(QWidget *parent = nullptr);

    // ---- controls of the document list (the others are the query window's)
    QSplitter *ImgLine = nullptr;        // between the two grids; neither falls below 800 twips
    QFrame *FraDetail = nullptr;
    QLabel *LblFromNo = nullptr;         // "单号： <number>"
    QPushButton *CmdDetailPrint = nullptr;
    QLabel *LblmFormNo = nullptr;        // hidden: the chosen row's second column
    FlexGrid *grdDataDetail = nullptr;

    // Sets the kind up, queries the server's day (00:00:00 to 23:59:59) and
    // lays the list out.
    void InitForm(int reportNo, const QString &caption, bool byDate, const QStringList &merge);
    // Queries the pickers' exact range; false when the query was refused.
    bool RefreshData() override;
    // Loads the detail of a document (or, with sMemo "MX", the ledger of the
    // drug of list row mRow); one without lines empties the detail grid.
    void ShowDetail(const QString &FormNo, int mRow, const QString &sMemo);
    // Whether the document of list row mRow may be printed: its checker column
    // (chosen by the number's prefix) is filled in.
    bool TestCheck(int mRow, const QString &FormNo) const;
    // Prints the chosen document by its prefix.
    void CmdDetailPrint_Click();

    int reportNo() const { return m_reportNo; }
    // The rows the list shows (after narrowing), money columns as Money.
    const RowSet &listRows() const { return m_shown; }

    // ---- the reprints, each given the document number
    void PrintOrderByClass(const QString &no);
    void PrintTrans(const QString &no);
    void PrintBsOrderByClass(const QString &no);
    void PrintJHThDetail(const QString &no);
    void PrintBsDetail(const QString &no);
    void PrintSaleTH(const QString &no, bool againPrint);
    void PrintBatchJK(const QString &no);
    void PrintGhsJk(const QString &no);
    void PrintGhsJkByMedi(const QString &no);
    void PrintClientJkByMedi(const QString &no);
    void PrintSaleDetail(const QString &no, int flag);
    void PrintJHDetail(const QString &no);
    void PrintBtDetail(const QString &no);

    // Tests: receives every reprint instead of the preview window or the
    // printer; `toPrinter` for the one that goes straight to the printer.
    static std::function<void(const Rpt::Report &, bool toPrinter, bool modal)> onReport;

    // Registers the "ShowReportDetail" family: one window per list kind.
    static void registerWindows();

protected:
    QString caption() const override { return m_caption; }
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    QStringList fieldsLeftOut() const override;
    void SetGridCols() override;
    void cmdField_Click() override;
    bool queryOnLoad() const override { return false; }
    void Preview() override {}
    void Print() override {}

private:
    void listDblClick();
    void clearDetail();
    void layDetailCols(const RowSet &rs);
    // A value of the list row of a document (its first column equals `no`):
    // an invalid variant when no row is found.
    QVariant listValue(const QString &no, const QString &column) const;
    QString listText(const QString &no, const QString &column) const;
    // Hands a reprint to its output; failures are logged and shown once.
    void output(const Rpt::Report &report, bool toPrinter, bool modal);
    void printFailed(const QString &routine, const QString &error);
    void reprint(const QString &routine, const std::function<void()> &body);

    int m_reportNo = 0;
    QString m_caption;
    bool m_byDate = true;
    QStringList m_merge;
    RowSet m_list;      // the rows read
    RowSet m_shown;     // the rows kept by the narrowing
    QString m_narrow;   // the narrowing conditions in force, as text
};

// Opens (or brings forward) the document list of a kind.
void ShowReportDetail(int kind);

// The document-list routine: mode 1 describes a kind (caption, by-date flag,
// merge list), 2 queries its list for the range (both ends exact; invalid
// ends query without a range); 3 and 4 answer false (no list has a
// print-out of its own). "非法打印命令！！" for another mode, "报表信息错误！！"
// for a number that is no kind; other errors are logged.
bool GetReportDetail(int mode, int kind, QStringList &vMerge, QString &mCaption, bool &byDate, RowSet &rs,
                     const QDateTime &start, const QDateTime &end);
