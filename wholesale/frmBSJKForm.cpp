/*
 * Turns the shared settlement window into the client settlement by supplying names rather than
 * logic. clientSpec lists the queries, procedures, columns and print layout, the constructor adds
 * the bill's own configuration and hands both to initSettle, and two overrides complete the
 * print-out. The flow itself runs in the base class.
 */
#include "frmBSJKForm.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "WholesaleEntry.h"
#include "modCorvalis.h"

// One hook for all instances, empty until someone sets it.
std::function<void(const Rpt::Report &)> frmBSJKForm::onPreview;

namespace {
SettleByBillSpec clientSpec()
{
    SettleByBillSpec s;
    // The client box, its filling and its search come from the same partner description as
    // elsewhere in the wholesale code.
    s.partner = WholesaleEntry::settlePartner();
    s.openBills = QStringLiteral("SelBSBTFormNo");
    s.billInfo = QStringLiteral("SelBSBTFormInfo");
    s.headerProc = QStringLiteral("Hsp_BJFormadd");
    s.lineProc = QStringLiteral("Hsp_BJFormDetailadd");
    s.checkCommand = QStringLiteral("BJFormCheck");
    s.browseProc = QStringLiteral("Lsp_BrowBJForm");
    s.loadHeader = QStringLiteral("LoadBJForm");
    s.loadLines = QStringLiteral("LoadBJFormDetail");
    s.loadNo = QStringLiteral("BJFormNO");
    s.loadPartner = QStringLiteral("Client");
    s.loadMoney = QStringLiteral("SaleMoney");
    s.keyItem = QStringLiteral("单据号");
    s.noBillText = QStringLiteral("单据号不能为空！！");
    s.columns = {{QStringLiteral("序号"), 460, 4},     {QStringLiteral("单据号"), 2500, 1},
                 {QStringLiteral("日期"), 1425, 4},     {QStringLiteral("合计金额"), 1380, 7},
                 {QStringLiteral("应结金额"), 1200, 7}, {QStringLiteral("结款金额"), 1200, 7},
                 {QStringLiteral("剩余金额"), 1335, 7}, {QStringLiteral("抹零金额"), 1320, 7}};
    // Widths and alignments pair up by position, six of each, so a browse column has to be changed
    // in both lists.
    s.browseWidths = {2000, 1500, 1200, 1200, 1300, 1300};
    s.browseAligns = {1, 1, 7, 7, 4, 1};
    s.print = {QStringLiteral("RptBatchJK"), QStringLiteral("RptJKByBatchJK"), QStringLiteral("批发结款单"),
               QStringLiteral("批发结款单据报表"),
               {QStringLiteral("section4"), QStringLiteral("section2"), QStringLiteral("section1"), QStringLiteral("section5")},
               QStringLiteral("Lbl结款单号"), QStringLiteral("Lbl批发客户"), false, true};
    return s;
}
}

frmBSJKForm::frmBSJKForm(QWidget *parent) : SettleByBillWindow(parent)
{
    setObjectName(QStringLiteral("frmBSJKForm"));
    BillConfig cfg(QStringLiteral("BJForm"), QStringLiteral("BJFormNO"));
    cfg.billKind = 14;
    cfg.rightSave = 30;
    cfg.rightCheck = 31;
    cfg.caption = QStringLiteral("批发结款金额");
    cfg.title = QStringLiteral("批发结款单");
    cfg.errModule = QStringLiteral("frmbsjkform");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    // This window writes no operation-log entries.
    initSettle(clientSpec(), cfg);
    // An alias of the base's box, not a second widget; it is copied after initSettle has run.
    cboClient = cboPartner;
}

void frmBSJKForm::addPrintCaptions(SettleCaptions &captions)
{
    // Appends to the captions already gathered, leaving those in place.
    captions.append({QStringLiteral("Lblgroup合计金额"), QStringLiteral("合计金额：(元)")});
}

void frmBSJKForm::showPrint(const SettlePrint &p, const SettleCaptions &captions, const RowSet &rows)
{
    const Rpt::Report r = layOutPlainBill(p.resource, p.layoutName, p.sections, p.tag, captions, rows);
    // The cast makes both arms of the conditional void, since the hook returns nothing.
    onPreview ? onPreview(r) : void(Rpt::preview(r, false, this));
}
