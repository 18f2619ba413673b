/*
 * Fits the shared line-by-line settlement window to wholesale clients. clientSpec() gathers the
 * texts, procedure names, grid columns and print settings, and the constructor passes them with a
 * BillConfig to initSettle. The overrides supply what is particular to clients: the bill picker,
 * the client code beside the bill number, and the stock room, which lineShown puts into ColRoom
 * and addLineArgs reads back for saving. A bill number typed by hand goes through
 * txtJHFormNo_KeyDown, and showPrint lays out the report for the preview or the hook.
 */
#include "FrmBSJkByMedi.h"
#include "FlexGrid.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "WholesaleEntry.h"
#include "frmBSJkBrowByMedi.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

std::function<void(const Rpt::Report &)> FrmBSJkByMedi::onPreview;

namespace {
SettleByLineSpec clientSpec()
{
    SettleByLineSpec s;
    s.partner = WholesaleEntry::settlePartner();
    s.billLabel = QStringLiteral("批发/退单:");
    s.memoLabel = QStringLiteral("备    注:");
    s.nothingOpen = QStringLiteral("此批发客户没有要结款的单据");
    s.chooseBill = QStringLiteral("请先选择批发/批退单！");
    s.sourceLines = QStringLiteral("SelBJkmSourceLines");
    s.headerProc = QStringLiteral("hsp_bjkmformadd");
    s.lineProc = QStringLiteral("Hsp_bJKmFormDetailAdd");
    s.checkCommand = QStringLiteral("bJkmFormCheck");
    s.browseProc = QStringLiteral("Lsp_BrowBJKmForm");
    s.loadHeader = QStringLiteral("LoadBJkmForm");
    s.loadLines = QStringLiteral("LoadBJkmFormDetail");
    s.loadSource = QStringLiteral("formno");
    s.loadPartner = QStringLiteral("client");
    // The stock room stands last here, as ColRoom is the last column of the window's enum; a
    // column added to one has to be added to the other at the same place.
    s.columns = {{QStringLiteral("序号"), 460, 4},     {QStringLiteral("药品编码"), 1000, 1},
                 {QStringLiteral("药品名称"), 1500, 1}, {QStringLiteral("规格"), 1000, 1},
                 {QStringLiteral("药品批号"), 1200, 1}, {QStringLiteral("生产厂家"), 1500, 1},
                 {QStringLiteral("单位"), 800, 1},      {QStringLiteral("数量"), 800, 7},
                 {QStringLiteral("合计金额"), 1200, 7}, {QStringLiteral("应结金额"), 1200, 7},
                 {QStringLiteral("结款金额"), 1200, 7}, {QStringLiteral("抹零金额"), 1200, 7},
                 {QStringLiteral("剩余金额"), 1200, 7}, {QStringLiteral("库房"), 800, 1}};
    // Widths and alignments belong together by position, seven of each, so a change to the browse
    // columns touches both lists.
    s.browseWidths = {1500, 1500, 1200, 1200, 1300, 1300, 1500};
    s.browseAligns = {1, 1, 7, 7, 4, 1, 1};
    s.print = {QStringLiteral("RptClientJKByMedi"), QStringLiteral("RptClientJKByMediForm"), QStringLiteral("批发按药品结款单"),
               QStringLiteral("批发按药品结款单"),
               {QStringLiteral("Section4"), QStringLiteral("Section2"), QStringLiteral("Section1"), QStringLiteral("Section5")},
               QStringLiteral("Lbl结款单号"), QStringLiteral("Lbl批发客户"), true, true};
    s.billLabelName = QStringLiteral("Lbl批发单号");
    s.billCaption = QStringLiteral("批发单号：");
    s.offerInFull = true;
    return s;
}
}

FrmBSJkByMedi::FrmBSJkByMedi(QWidget *parent) : SettleByLineWindow(parent)
{
    setObjectName(QStringLiteral("FrmBSJkByMedi"));
    BillConfig cfg(QStringLiteral("bjkmform"), QStringLiteral("jkmformno"));
    cfg.billKind = 18;
    cfg.rightSave = 30;
    cfg.rightCheck = 31;
    cfg.caption = QStringLiteral("批发客户按药品结款");
    cfg.title = QStringLiteral("批发客户按药品结款");
    cfg.errModule = QStringLiteral("frmbsjkbymedi");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = QStringLiteral("进入批发客户按药品结款管理系统！！");
    cfg.operLogClose = QStringLiteral("退出批发客户按药品结款管理系统！！");
    initSettle(clientSpec(), cfg);
    // Another name for the shared partner box, not a widget of its own; it is taken after
    // initSettle has run.
    cboClient = cboPartner;
}

QString FrmBSJkByMedi::pickBill(const QString &partnerCode)
{
    return frmBSJkBrowByMedi::Init(partnerCode);
}

QVariantList FrmBSJkByMedi::sourceArgs(const QString &formNo) const
{
    // The number goes with the client code, so the source query is given both the bill and the
    // client chosen in the window.
    return {formNo, partnerCode()};
}

void FrmBSJkByMedi::lineShown(const RowSet &lines, int index, int row, bool)
{
    // index counts in the record set and row in the grid. The last parameter is ignored, so new
    // and loaded lines alike must bring a "stockid" field.
    grdData->setTextMatrix(row, ColRoom, lines.text(index, QStringLiteral("stockid")));
}

void FrmBSJkByMedi::addLineArgs(QVariantList &args, int row)
{
    // Appended behind what the caller has already put into args, so the room's place in the line
    // procedure's parameters depends on that order.
    args << grdData->textMatrix(row, ColRoom).trimmed();
}

void FrmBSJkByMedi::txtJHFormNo_KeyDown()
{
    // Typed numbers are trimmed and put in capitals before the lookup. An empty box sends the
    // focus to the browse button instead of reporting an error.
    const QString no = txtJHFormNo->text().trimmed().toUpper();
    if (no.isEmpty()) {
        cmdBrowJTH->setFocus();
        return;
    }
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    // A false answer stops here, before any line is loaded, and the typed number stays in the box.
    if (!saveBeforeBill())
        return;
    // Taken as the picker takes it: the chosen client's bill, its open lines.
    if (LoadBillLines(no))
        txtMemo->setFocus();
    else
        txtJHFormNo->selectAll();
}

void FrmBSJkByMedi::showPrint(const SettlePrint &p, const SettleCaptions &captions, const RowSet &rows)
{
    const Rpt::Report r = layOutPlainBill(p.resource, p.layoutName, p.sections, p.tag, captions, rows);
    // The hook, when set, takes the report in place of the preview. The cast to void gives both
    // branches of the conditional the same type.
    onPreview ? onPreview(r) : void(Rpt::preview(r, false, this));
}
