/*
 * Configures the shared by-line settlement window for suppliers: build fills a spec of labels,
 * commands and columns plus a bill configuration and hands both to initSettle. The overrides
 * supply what differs, and m_invoice picks between settlement and invoice behaviour in captions,
 * bill prefixes, due amounts and procedure arguments. A typed source number is looked up first,
 * and its lines are loaded under the number the query returns.
 */
#include "FrmGHSJkByMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "GhsSearch.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "frmGHSJkBrowByMedi.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Static, so one hook serves every window of this class and of classes derived from it.
std::function<void(const Rpt::Report &)> FrmGHSJkByMedi::onPreview;

FrmGHSJkByMedi::FrmGHSJkByMedi(QWidget *parent) : SettleByLineWindow(parent)
{
    setObjectName(QStringLiteral("FrmGHSJkByMedi"));
    build(Texts());
}

FrmGHSJkByMedi::FrmGHSJkByMedi(const Texts &texts, QWidget *parent) : SettleByLineWindow(parent)
{
    build(texts);
}

// Runs inside the constructor, so a virtual call made from here reaches this class's overrides and
// not those of FrmJxFpGl. m_invoice is set first because the column captions below depend on it.
void FrmGHSJkByMedi::build(const Texts &texts)
{
    m_invoice = texts.invoice;
    SettleByLineSpec s;
    s.partner = {QStringLiteral("cboGHS"), QStringLiteral("供货商"), QStringLiteral("GHSID"), QStringLiteral("JH"),
                 QStringLiteral("TH"), FillGHSCbo, SearchGhsCombo};
    s.billLabel = QStringLiteral("进退货单:");
    s.memoLabel = QStringLiteral("备  注:");
    s.nothingOpen = QStringLiteral("此供货商没有要结款的单据");
    s.chooseBill = QStringLiteral("请先选择进/退货单！");
    s.sourceLines = QStringLiteral("SelJkmSourceLines");
    s.headerProc = QStringLiteral("hsp_jkmformadd");
    s.lineProc = QStringLiteral("Hsp_JKmFormDetailAdd");
    s.checkCommand = QStringLiteral("JKmFormCheck");
    s.browseProc = QStringLiteral("Lsp_BrowJKmForm");
    s.loadHeader = QStringLiteral("LoadJKmForm");
    s.loadLines = QStringLiteral("LoadJKmFormDetail");
    s.loadSource = QStringLiteral("jhformno");
    s.loadPartner = QStringLiteral("ghs");
    // Fourteen columns, each with caption, width and alignment. Invoice mode changes four captions
    // but no position, so code that addresses a column by index works in both modes.
    s.columns = {{QStringLiteral("序号"), 460, 4},     {QStringLiteral("药品编码"), 1000, 1},
                 {QStringLiteral("药品名称"), 1500, 1}, {QStringLiteral("规格"), 1000, 1},
                 {QStringLiteral("药品批号"), 1200, 1}, {QStringLiteral("生产厂家"), 1500, 1},
                 {QStringLiteral("单位"), 800, 1},      {QStringLiteral("数量"), 800, 7},
                 {m_invoice ? QStringLiteral("进项数量") : QStringLiteral("合计金额"), 1200, 7},
                 {m_invoice ? QStringLiteral("发票数量") : QStringLiteral("应结金额"), 1200, 7},
                 {m_invoice ? QStringLiteral("进项金额") : QStringLiteral("结款金额"), 1200, 7},
                 {QStringLiteral("抹零金额"), 1200, 7},
                 {m_invoice ? QStringLiteral("发票金额") : QStringLiteral("剩余金额"), 1200, 7},
                 {QStringLiteral("退货金额"), 1200, 7}};
    s.browseWidths = {1500, 1500, 1200, 1200, 1300, 1300, 1500};
    s.browseAligns = {1, 1, 7, 7, 4, 1, 1};
    s.print = {QStringLiteral("RptGHSJKByMedi"), QStringLiteral("RptGHSJKByMediForm"), QStringLiteral("进退货按药品结款单"),
               QStringLiteral("进退货按药品结款单"),
               {QStringLiteral("Section4"), QStringLiteral("Section2"), QStringLiteral("Section1"), QStringLiteral("Section5")},
               QStringLiteral("Lbl结款单号"), QStringLiteral("Lbl供货商"), true, true};
    s.billLabelName = QStringLiteral("Lbl进货单号");
    s.billCaption = QStringLiteral("进货单号：");
    s.fullMark = -1;
    s.refuseNegative = true;

    BillConfig cfg(QStringLiteral("jkmform"), QStringLiteral("jkmformno"));
    cfg.billKind = 17;
    cfg.rightSave = texts.rightSave;
    cfg.rightCheck = 29;
    cfg.caption = texts.caption;
    cfg.title = texts.caption;
    cfg.errModule = QStringLiteral("frmghsjkbymedi");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = texts.operLogOpen;
    cfg.operLogClose = QStringLiteral("退出供货商按药品结款管理系统！！");
    initSettle(s, cfg);
    // cboGHS points at the shared partner combo and is no widget of its own.
    cboGHS = cboPartner;
}

QString FrmGHSJkByMedi::pickBill(const QString &partnerCode)
{
    return frmGHSJkBrowByMedi::Init(partnerCode, this, m_invoice);
}

// An invoice takes the number as the picker gives it.
QString FrmGHSJkByMedi::billKind(const QString &formNo) const
{
    // In invoice mode "JH0012" gives "JH", and a number with a prefix other than JH or TH gives an
    // empty kind. Settlement leaves the decision to the base class.
    const QString k = formNo.trimmed().left(2);
    return m_invoice ? (k == QLatin1String("JH") || k == QLatin1String("TH") ? k : QString())
                     : SettleByLineWindow::billKind(formNo);
}

QVariantList FrmGHSJkByMedi::sourceArgs(const QString &formNo) const
{
    // The second argument is 1 for an invoice and 0 for a settlement. addHeaderArgs appends the
    // same flag to the header's arguments, so the two have to change together.
    return {formNo, m_invoice ? 1 : 0};
}

// An invoice is for the line's whole amount, paid or not.
Money FrmGHSJkByMedi::offeredDue(const RowSet &lines, int index) const
{
    return m_invoice ? Money::fromStored(lines.value(index, QStringLiteral("formmoney")))
                     : SettleByLineWindow::offeredDue(lines, index);
}

// With loaded set, this override leaves the cell alone and does not read ThMoney from the row.
void FrmGHSJkByMedi::lineShown(const RowSet &lines, int index, int row, bool loaded)
{
    if (!loaded)
        grdData->setTextMatrix(row, ColTh, Money::fromStored(lines.value(index, QStringLiteral("ThMoney"))).toString(2));
}

void FrmGHSJkByMedi::addHeaderArgs(QVariantList &args)
{
    args << (m_invoice ? 1 : 0);
}

void FrmGHSJkByMedi::txtJHFormNo_KeyDown()
{
    const QString no = txtJHFormNo->text().trimmed();
    if (no.isEmpty()) {
        cmdBrowJTH->setFocus();
        return;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("VBrowJHNoJkover"), {no});
    } catch (const DbError &) {
    }
    // rs also stays empty when the query throws, so both cases return here with the number
    // selected for retyping and the grid untouched.
    if (rs.isEmpty()) {
        txtJHFormNo->setFocus();
        txtJHFormNo->selectAll();
        Msg::info(QStringLiteral("此进货单已经结款完毕或是不存在！"));
        return;
    }
    // The bill's supplier is its source bill's, once the grid shows that
    // bill's lines: lines kept from another bill keep their supplier.
    if (LoadBillLines(rs.text(0, QStringLiteral("jhformno")).trimmed()))
        rememberPartner(rs.text(0, QStringLiteral("Ghs")));
    txtMemo->setFocus();
}

void FrmGHSJkByMedi::showPrint(const SettlePrint &p, const SettleCaptions &captions, const RowSet &rows)
{
    const Rpt::Report r = layOutPlainBill(p.resource, p.layoutName, p.sections, p.tag, captions, rows);
    // A set onPreview receives the report in place of the preview window. The cast to void gives
    // both branches of the conditional the same type.
    onPreview ? onPreview(r) : void(Rpt::preview(r, false, this));
}
