/*
 * Settles a supplier's receipts and returns on the shared settle-by-bill window. supplierSpec
 * describes the supplier case as data (queries, procedures, columns, print layout), and the
 * constructor hands it to initSettle together with the BillConfig. The shared flow then reaches
 * this class through its overrides, which fill the returned amount of a bill, add the settlement
 * date to the header arguments, add a print caption and send the report out.
 */
#include "frmJK.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Form3.h"
#include "GhsSearch.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Static, so one receiver serves all windows of this class; while it is empty, showPrint opens the
// preview.
std::function<void(const Rpt::Report &)> frmJK::onPreview;

namespace {
SettleByBillSpec supplierSpec()
{
    SettleByBillSpec s;
    // The two kinds of bill are "JH" and "TH"; billTaken compares against the first to tell a
    // receipt from a return.
    s.partner = {QStringLiteral("cboGHS"), QStringLiteral("供货商"), QStringLiteral("GHSID"), QStringLiteral("JH"),
                 QStringLiteral("TH"), FillGHSCbo, SearchGhsCombo};
    s.openBills = QStringLiteral("SelJhThFormNo");
    s.billInfo = QStringLiteral("SelJhThFormInfo");
    s.headerProc = QStringLiteral("Hsp_JkFormadd");
    s.lineProc = QStringLiteral("Hsp_JkFormDetailadd");
    s.checkCommand = QStringLiteral("JKFormCheck");
    s.browseProc = QStringLiteral("Lsp_BrowJKForm");
    s.loadHeader = QStringLiteral("LoadJKForm");
    s.loadLines = QStringLiteral("LoadJKFormDetail");
    s.loadNo = QStringLiteral("JKFormNO");
    s.loadPartner = QStringLiteral("GHS");
    s.loadMoney = QStringLiteral("JHMoney");
    s.keyItem = QStringLiteral("进货单号");
    s.noBillText = QStringLiteral("药品编码不能为空！！");
    // Each entry is caption, width and alignment code (1 left, 4 centre, 7 right). Cells are
    // addressed by column index, so the order here must stay in step with the column enum.
    s.columns = {{QStringLiteral("序号"), 460, 4},     {QStringLiteral("单据号"), 1500, 1},
                 {QStringLiteral("日期"), 1300, 4},     {QStringLiteral("合计金额"), 1200, 7},
                 {QStringLiteral("应结金额"), 1200, 7}, {QStringLiteral("结款金额"), 1200, 7},
                 {QStringLiteral("剩余金额"), 1200, 7}, {QStringLiteral("抹零金额"), 1200, 7},
                 {QStringLiteral("退货金额"), 1200, 7}};
    s.browseWidths = {1500, 1500, 1200, 1200, 1300, 1300};
    s.browseAligns = {1, 1, 7, 7, 4, 1};
    s.print = {QStringLiteral("RptDJJKForm"), QStringLiteral("RptDJJKForm"), QStringLiteral("进退货结款单"),
               QStringLiteral("结款单据报表"),
               {QStringLiteral("section4"), QStringLiteral("section2"), QStringLiteral("section1"), QStringLiteral("section5")},
               QStringLiteral("Lbl批发结款单号"), QStringLiteral("Lbl供货商"), true, false};
    return s;
}
}

frmJK::frmJK(QWidget *parent) : SettleByBillWindow(parent)
{
    setObjectName(QStringLiteral("frmJK"));
    CmdClear = new QPushButton(QStringLiteral("清除标志"));
    CmdClear->setObjectName(QStringLiteral("CmdClear"));
    addCommandButton(CmdClear, cmdBrow);
    // A cell still being edited is committed first; when that is refused, the click does nothing.
    connect(CmdClear, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) CmdClear_Click(); });

    BillConfig cfg(QStringLiteral("JKForm"), QStringLiteral("JKFormNO"));
    cfg.billKind = 7;
    cfg.rightSave = 28;
    cfg.rightCheck = 29;
    cfg.caption = QStringLiteral("供货商结款管理");
    cfg.title = QStringLiteral("供货商结款单");
    cfg.errModule = QStringLiteral("frmjk");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = QStringLiteral("进入供货商结款单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    initSettle(supplierSpec(), cfg);
    // A second name for the base window's combo: both pointers reach the same widget.
    cboGHS = cboPartner;
}

// A receipt shows what was returned of it.
void frmJK::billTaken(int row, const QString &formNo)
{
    // Starts at zero and stays there for a return, so such a row shows a zero amount. For a
    // receipt, return rows of 2 at 3.50 and 1 at 4.00 add up to 11.00. Columns 0 and 1 are read by
    // position, so the query must deliver the two factors first.
    Money returned;
    if (settleKindOf(spec().partner, formNo) == QLatin1String("JH")) {
        const RowSet th = DataEnv::instance().open(QStringLiteral("SelJhThMoney"), {formNo});
        for (int i = 0; i < th.count(); ++i)
            returned += Money::lineAmount(Money::fromStored(th.value(i, 0)), Money::fromStored(th.value(i, 1)));
    }
    grdData->setTextMatrix(row, ColTh, returned.toString(2));
}

// The settlement's date: the day shown, at the workstation's time.
void frmJK::addHeaderArgs(QVariantList &args)
{
    // Appended to what the caller has already put in the list, so the place of this call decides
    // which parameter it becomes.
    args << QDateTime(dtpCreateDate->date(), QTime::currentTime());
}

// The heading also gives the total in capital money words.
void frmJK::addPrintCaptions(SettleCaptions &captions)
{
    // The figure is read back from the label on screen, so the label must be current when printing
    // starts.
    captions.append({QStringLiteral("Lblgroup合计金额"),
                     QStringLiteral("合计结款金额：") + MoneyToUpper(leadingMoney(lblMoney->text()).toString(2))});
}

void frmJK::showPrint(const SettlePrint &p, const SettleCaptions &captions, const RowSet &rows)
{
    const Rpt::Report r = layOutPlainBill(p.resource, p.layoutName, p.sections, p.tag, captions, rows);
    // The cast makes both branches void, as the conditional operator needs, because onPreview
    // returns nothing.
    onPreview ? onPreview(r) : void(Rpt::preview(r, false, this));
}

void frmJK::CmdClear_Click()
{
    // Modal: exec returns once the dialog is closed, and its result is not used.
    Form3 dialog(this);
    dialog.exec();
}
