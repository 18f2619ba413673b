/*
 * Runs the counter window that takes retail goods back: a sale number brings in that sale's
 * returnable lines at quantity zero, and the cashier fills in what comes back, the clerk and the
 * money. Finishing a price or quantity works out the refunds again, and the due amount is the sum
 * of the lines. The confirm tests the lines, has RetailReturn write and check the bill in one
 * transaction, then prints it. A loaded sale fixes the member through m_saleMember and
 * m_saleLoaded, and that member is booked inside the transaction or after the commit, depending on
 * where members are kept.
 */
#include "frmSaleTHForm.h"

#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "PosTicketCore.h"
#include "RetailBrowsers.h"
#include "RetailSale.h"
#include "RetailWindowSupport.h"
#include "SaleMembers.h"
#include "SaleTHPrint.h"
#include "StockTests.h"
#include "UnitCost.h"
#include "VbConv.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "mod76PosPrint.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace {
using RetailWindow::errorText;
using RetailWindow::fieldText;
using RetailWindow::label;
using RetailWindow::lineEdit;
using RetailWindow::memberDay;
using RetailWindow::moneyOf;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

const QString Module = QStringLiteral("frmSaleTHForm");
// Compared with the whole trimmed status text, both for a single hit in TxtHyCode_Enter and for a
// row in grdHy_Take, so it must match the member query's wording character for character.
const QString Stopped = QStringLiteral("1-停止使用");

// Selects `count` characters from the third, so that the prefix "SF" stays.
void selectAfterPrefix(QLineEdit *box, int count)
{
    // Position 2 is the first character after "SF". In a 20-character number a count of 14 marks
    // characters 3 to 16, while 18 marks everything up to the end; a count past the end stops at
    // the last character.
    box->setSelection(2, count);
}
}

frmSaleTHForm::frmSaleTHForm(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmSaleTHForm"));
    RetailWindow::counterBillFrame(*this, QStringLiteral("退货单号:"), QStringLiteral("退货日期:"));

    // Sale strip: sale type and member, then the sale bill taken back.
    fraGHS = new QFrame(this);
    fraGHS->setObjectName(QStringLiteral("fraGHS"));
    fraGHS->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(fraGHS);
    g->setContentsMargins(6, 2, 6, 2);
    cboSaleType = RetailWindow::saleTypeCombo(fraGHS);
    TxtHyCode = lineEdit(QStringLiteral("TxtHyCode"), fraGHS);
    LblHyJf = RetailWindow::valueLabel(QStringLiteral("LblHyJf"), QStringLiteral("会员积分："),
                                       QStringLiteral("积分：99999.99分"), fraGHS);
    // Tag carries the points as a bare number without the label's words; it is empty while no
    // member is shown.
    LblHyJf->setProperty("Tag", QString());
    txtSaleFormNo = lineEdit(QStringLiteral("txtSaleFormNo"), fraGHS);
    cmdBrowSaleOrder = new QToolButton(fraGHS);
    cmdBrowSaleOrder->setObjectName(QStringLiteral("cmdBrowSaleOrder"));
    cmdBrowSaleOrder->setText(QStringLiteral("…"));
    cmdBrowSaleOrder->setToolTip(QStringLiteral("浏览零售单"));
    // Room for a room name of six characters and a name of four; longer
    // ones show whole as far as the window's width allows.
    LblSaleStock = RetailWindow::valueLabel(QStringLiteral("LblSaleStock"), QStringLiteral("销售货位："),
                                            QStringLiteral("销售库房：中心西药柜台"), fraGHS);
    TxtSaler = lineEdit(QStringLiteral("TxtSaler"), fraGHS);
    // Filled by TestFormNo from the sale's own record, so the cashier cannot name another seller.
    TxtSaler->setReadOnly(true);
    LblSaler = RetailWindow::valueLabel(QStringLiteral("LblSaler"), QString(), QStringLiteral("欧阳明德"), fraGHS);
    g->addWidget(label(QStringLiteral("Label4"), QStringLiteral("销售类型："), fraGHS), 0, 0);
    g->addWidget(cboSaleType, 0, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Label13"), QStringLiteral("会员编号："), fraGHS), 0, 3);
    g->addWidget(TxtHyCode, 0, 4, 1, 2);
    g->addWidget(LblHyJf, 0, 6, 1, 2);
    g->addWidget(label(QStringLiteral("Label5"), QStringLiteral("销售单号:"), fraGHS), 1, 0);
    g->addWidget(txtSaleFormNo, 1, 1);
    g->addWidget(cmdBrowSaleOrder, 1, 2);
    g->addWidget(LblSaleStock, 1, 3, 1, 2);
    g->addWidget(label(QStringLiteral("Label8"), QStringLiteral("销售员:"), fraGHS), 1, 5);
    g->addWidget(TxtSaler, 1, 6);
    g->addWidget(LblSaler, 1, 7);

    // Return strip: the room and the clerk taking the goods back.
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto *f1 = new QHBoxLayout(Frame1);
    f1->setContentsMargins(6, 2, 6, 2);
    cboStock = new QComboBox(Frame1);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    cboStock->setEditable(true);
    // An editable combo adds typed text to its list on Enter by default; here a typed room must
    // not become a list entry.
    cboStock->setInsertPolicy(QComboBox::NoInsert);
    LblStock = label(QStringLiteral("LblStock"), QStringLiteral("退货库房:"), Frame1);
    TxtTHsaler = lineEdit(QStringLiteral("TxtTHsaler"), Frame1);
    // Tag holds the clerk code refused last, which TxtTHsaler_Enter uses to avoid asking about the
    // same code twice.
    TxtTHsaler->setProperty("Tag", QString());
    LblTHsaler = RetailWindow::valueLabel(QStringLiteral("LblTHsaler"), QString(), QStringLiteral("欧阳明德"), Frame1);
    f1->addWidget(label(QStringLiteral("LblTHcounter"), QStringLiteral("零退货位:"), Frame1));
    f1->addWidget(cboStock, 2);
    f1->addWidget(LblStock);
    f1->addWidget(label(QStringLiteral("Label11"), QStringLiteral("退货员:"), Frame1));
    f1->addWidget(TxtTHsaler, 1);
    f1->addWidget(LblTHsaler, 1);

    grdHy = new FlexGrid(this);
    grdHy->setObjectName(QStringLiteral("grdHy"));
    grdHy->hide();

    // Money strip. The amount due back is the sum of the lines: never typed.
    const RetailWindow::MoneyStrip money = RetailWindow::moneyStrip(
        this, {{{QStringLiteral("Label7"), QStringLiteral("应返金额:")},
                {QStringLiteral("Label10"), QStringLiteral("实返金额:")},
                {QStringLiteral("Label6"), QStringLiteral("找零金额:")}}});
    fraMoney = money.frame;
    txtTotalMoney = money.total;
    txtPayMoney = money.paid;
    txtChargeMoney = money.change;

    // Command row: 新建, 删除, 确定, 浏览, 打开钱箱, 退出.
    cmdSave->hide();
    cmdPrint->hide();
    cmdCheck->setText(QStringLiteral("确定(&O)"));
    cmdBrow->setText(QStringLiteral("浏览(&B)"));
    cmdBrow->setObjectName(QStringLiteral("CmdBrow"));
    CmdOpenQx = new QPushButton(QStringLiteral("打开钱箱"), fraCommand);
    CmdOpenQx->setObjectName(QStringLiteral("CmdOpenQx"));
    CmdOpenQx->setAutoDefault(false);
    // The save and print buttons are hidden but not removed: they still mark the places in the row
    // where the visible buttons go in.
    addCommandButton(cmdNew, cmdSave);
    addCommandButton(cmdDelete, cmdSave);
    addCommandButton(cmdCheck, cmdSave);
    addCommandButton(CmdOpenQx, cmdPrint);

    try {
        FillStockCbo(cboStock);
    } catch (const std::exception &) {
        // The list stays empty; the room can still be typed.
    }
    // The setting is stored as "code-name", as the retail settings window writes it: "03-Main"
    // gives the code 03 and the name Main. It is put together again from the two parts to be
    // looked up in the list.
    m_defaultStockId = GetItemCode(gStation.RetailTHStock.trimmed());
    if (!m_defaultStockId.isEmpty()) {
        const QString text = m_defaultStockId + QLatin1Char('-') + GetItemName(gStation.RetailTHStock.trimmed());
        const int i = cboStock->findText(text);
        // Must run before setEditText: an index of -1 empties the edit box, which would wipe a
        // room name written earlier. A configured room that the list lacks is thus still shown and
        // used.
        cboStock->setCurrentIndex(i);
        if (i < 0)
            cboStock->setEditText(text);
    }
    // These four fields hold the choices in force. comboSwitch compares against them and restores
    // them when the cashier backs out, so they need their first values before any choice is made.
    m_lastStock = cboStock->currentText();
    m_lastStockIndex = cboStock->currentIndex();
    m_lastSaleType = cboSaleType->currentText();
    m_lastSaleTypeIndex = cboSaleType->currentIndex();

    connect(cmdBrowSaleOrder, &QToolButton::clicked, this, [this] { cmdBrowSaleOrder_Click(); });
    connect(CmdOpenQx, &QPushButton::clicked, this, [this] { CmdOpenQx_Click(); });
    // activated fires for the user's choice only. comboSwitch sets the index itself when it puts a
    // choice back, and a signal that also fired for that would enter it again.
    connect(cboSaleType, qOverload<int>(&QComboBox::activated), this, [this](int) { cboSaleType_Click(); });
    connect(cboStock, qOverload<int>(&QComboBox::activated), this, [this](int) { cboStock_Click(); });
    // Only the cashier's own typing changes the bill; the window's writes do not.
    connect(txtPayMoney, &QLineEdit::textEdited, this, [this] { setChanged(true); });
    connect(grdHy, &FlexGrid::DblClick, this, [this] { grdHy_Take(); });
    // Enter takes the marked member just as a double click does. The key arrives by reference, and
    // setting it to 0 marks it as used.
    connect(grdHy, &FlexGrid::KeyPress, this, [this](short &key) {
        if (key == 13) {
            key = 0;
            grdHy_Take();
        }
    });

    BillConfig cfg(QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormNo"));
    cfg.billKind = 11;
    cfg.caption = QStringLiteral("零售退货管理");
    cfg.title = QStringLiteral("零售药品退货单");
    cfg.errModule = Module;
    cfg.errSaveRoutine = QStringLiteral("Save");
    cfg.errCheckRoutine = QStringLiteral("check");
    cfg.operLogOpen = QStringLiteral("进入零售退货单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出销售退货单管理系统！！");
    cfg.checkedMessage = 7;
    // The confirm's words for a return giving nothing back.
    cfg.noLinesText = QStringLiteral("确定退货数据！！");
    // Comes after all controls are built and the combos filled, because overrides such as
    // stateChanged and newGrid use those controls without testing for null.
    initWindow(cfg);

    // Never narrower than the header strips need beside the bill frame.
    const int strips = twipsToPixelsX(120) + fraDJ->width() + 1 + twipsToPixelsX(240)
        + std::max(fraGHS->layout()->minimumSize().width(), Frame1->layout()->minimumSize().width());
    // expandedTo takes the larger value for width and height separately, so a minimum set earlier
    // can grow here but not shrink.
    setMinimumSize(minimumSize().expandedTo(QSize(std::max(twipsToPixelsX(10500), strips), twipsToPixelsY(6200))));
    // With the filter on each child, Esc, "=" and the keypad slash work wherever the focus is. A
    // widget created after this loop is not covered unless it gets the filter too.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    layoutWindow();
}

frmSaleTHForm::~frmSaleTHForm() = default;

// ================================================================ grid and totals

void frmSaleTHForm::SetupReturnGrid()
{
    struct Def { const char *cap; int width; int align; };
    const char *hidden = "隐藏列";
    // Entries are matched to columns by position, so their order must follow the Col values. A
    // hidden column has width 0 but keeps its place, which is why switching gifts off through
    // SalerZp changes no column number.
    const Def defs[ColCount] = {
        {"序号", 460, 4},      {"药品编码", 1000, 1}, {"店内码", 1500, 1}, {"药品名称", 1500, 1},
        {"药品批号", 1200, 1}, {"单位", 800, 1},      {"规格", 1000, 1},   {hidden, 0, 1},
        {"退货单价", 1200, 7}, {"退货数量", 800, 7},
        gStation.SalerZp != 0 ? Def{"退赠数量", 800, 7} : Def{hidden, 0, 1},
        {"退货金额", 1200, 7}, {"退货货位", 1100, 1}, {"退货员", 1500, 1}, {hidden, 0, 1},
        {hidden, 0, 1}};
    QVector<GridColInfo> cols;
    for (const Def &d : defs)
        cols.append(GridColInfo{QString::fromUtf8(d.cap), d.width, d.align});
    grdData->setCols(ColCount);
    // Row 0 is the heading and row 1 the blank entry row. Loops over the lines run from 1 to
    // rows() - 2 to leave that last blank row out; with two rows they run zero times.
    grdData->setRows(2);
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    // Forgets the sale together with its lines, so memberId goes back to reading the member box.
    m_saleLoaded = false;
    m_saleMember.clear();
    SumReturnMoney();
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    SetRowNo(grdData, true);
}

void frmSaleTHForm::newGrid()
{
    SetupReturnGrid();
}

// Besides the total, this puts paid and change back to 0.00, so an amount entered for an earlier
// total cannot stand against a new one. The cashier therefore pays after the last line is done.
void frmSaleTHForm::SumReturnMoney()
{
    const QString zero = QStringLiteral("0.00");
    // The drug code in the first row decides whether there is a bill at all; without one, all
    // three boxes show zero.
    if (grdData->rows() < 2 || grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        txtTotalMoney->setText(zero);
        txtPayMoney->setText(zero);
        txtChargeMoney->setText(zero);
        return;
    }
    txtTotalMoney->setText(dueMoney().toString(2));
    txtPayMoney->setText(zero);
    txtChargeMoney->setText(zero);
}

// The amount due back: the lines' refunds as the confirm stores them.
Money frmSaleTHForm::dueMoney() const
{
    Money due;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        due += grdData->cellMoney(r, ColAmount);
    return due;
}

// A line's refund depends on the other lines taking back the same sale
// lines, so every line's amount is worked out again.
void frmSaleTHForm::CalcLineMoney(int row)
{
    // rows and lines grow side by side, so that amounts[i] finds its way back to grid row rows[i]
    // even when rows without a drug code were skipped.
    QVector<int> rows;
    QVector<RetailReturn::Line> lines;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            continue;
        rows.append(r);
        lines.append(gatherLine(r));
    }
    QVector<Money> amounts;
    try {
        amounts = RetailReturn::refunds(conn(), txtSaleFormNo->text().trimmed(), lines);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("CalcLineMoney"), errorText(e), nullptr);
        // Cleared so that no line takes a refund from a failed calculation; each of them falls
        // back to its own price and quantity below.
        amounts.clear();
    }
    for (int i = 0; i < rows.size(); ++i) {
        const RetailReturn::Line &l = lines[i];
        // The fallback covers a line for which no refund came back: price 3.50 and quantity 2 give
        // 7.00, and a quantity of zero or less gives zero.
        const Money amount = i < amounts.size() ? amounts[i]
                                                : (l.quantity > Money() ? Money::lineAmount(l.thPrice, l.quantity) : Money());
        grdData->setCellMoney(rows[i], ColAmount, amount, 2);
    }
    // With no drug code in any line there was nothing to calculate, so the edited row's amount is
    // set to zero here instead.
    if (rows.isEmpty() && row >= 1 && row < grdData->rows())
        grdData->setCellMoney(row, ColAmount, Money(), 2);
}

// Cuts the grid to one blank row, then each record fills the last row and adds a new blank one.
// Three records leave five rows: heading, three lines and the entry row. The result counts as a
// changed bill.
void frmSaleTHForm::LoadSaleLines(const RowSet &rs)
{
    grdData->setRedraw(false);
    grdData->setRows(2);
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    for (int i = 0; i < rs.count(); ++i) {
        const int r = i + 1;
        grdData->setTextMatrix(r, ColMedi, fieldText(rs, i, QStringLiteral("MediID")).trimmed());
        // The in-store code as a typed line shows it: the counter finds goods by it.
        grdData->setTextMatrix(r, ColHelp2, fieldText(rs, i, QStringLiteral("helpword2")).trimmed());
        grdData->setTextMatrix(r, ColName, fieldText(rs, i, QStringLiteral("MediName")).trimmed());
        grdData->setTextMatrix(r, ColUnit, fieldText(rs, i, QStringLiteral("Unit")).trimmed());
        grdData->setTextMatrix(r, ColSpec, fieldText(rs, i, QStringLiteral("Spec")).trimmed());
        grdData->setTextMatrix(r, ColBatch, fieldText(rs, i, QStringLiteral("BatchNo")).trimmed());
        grdData->setTextMatrix(r, ColClass, fieldText(rs, i, QStringLiteral("Class")).trimmed());
        // The sale's exact net price: a whole line returned refunds exactly
        // what it took in.
        grdData->setCellMoney(r, ColPrice, moneyOf(rs.value(i, QStringLiteral("SalePrice"))), 3);
        // The column shows every quantity alike, as typed ones are shown.
        grdData->setCellMoney(r, ColQty, Money(), 3);
        grdData->setCellMoney(r, ColAmount, Money(), 2);
        // The goods come back to the counter's return room.
        grdData->setTextMatrix(r, ColStock, returnRoom());
        // Left for the cashier to fill: ValidateReturnLines refuses a line that gives something
        // back without a clerk.
        grdData->setTextMatrix(r, ColSaler, QString());
        // The sale line's own cost goes back with it.
        const int costCol = rs.columnIndex(QStringLiteral("CostPrice"));
        // A result without a CostPrice column gives a cost of zero instead of an error; the cost
        // is kept to four decimals, one more than the price.
        grdData->setCellMoney(r, ColCost, costCol < 0 ? Money() : moneyOf(rs.value(i, costCol)), 4);
        // The new last row keeps the rule that lines end at rows() - 2; without it the line just
        // filled would be left out of sums and saving.
        grdData->setRows(grdData->rows() + 1);
        for (int c = 1; c < ColCount; ++c)
            grdData->setTextMatrix(grdData->rows() - 1, c, QString());
    }
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
    SumReturnMoney();
    grdData->setCol(ColPrice);
    ShowGridCol(grdData, ColPrice);
    // Loaded lines count as unsaved work, so changing a combo or typing another sale number asks
    // before they are dropped.
    setChanged(true);
}

// grdHy_Take reads number, name, points and status from columns 1, 2, 3 and 6 of this grid, so a
// change to the column order has to be made there as well.
void frmSaleTHForm::LayoutMemberGrid(FlexGrid *grid, const RowSet &rs)
{
    SaleMembers::LayoutHyGrid(grid, rs);
}

// Stops an open cell editor before the rows go, as it would otherwise belong to a row that no
// longer exists. Headings and column widths stay, unlike in SetupReturnGrid.
void frmSaleTHForm::clearLines()
{
    if (mclsEdit)
        mclsEdit->StopInput();
    grdData->setRows(2);
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    // From here on no sale binds the member, and memberAllowed accepts whichever one is chosen.
    m_saleLoaded = false;
    m_saleMember.clear();
}

// ================================================================ states

void frmSaleTHForm::stateChanged(int state)
{
    switch (state) {
    case 1:
        // Read again for each new bill, since the retail settings window can change the return
        // room while the program runs.
        m_defaultStockId = GetItemCode(gStation.RetailTHStock.trimmed());
        grdData->setEnabled(true);
        cmdExit->setEnabled(true);
        txtUsers->setText(gCurUser.UserID);
        TxtSaler->clear();
        TxtSaler->setProperty("Tag", QString());
        TxtTHsaler->clear();
        TxtTHsaler->setProperty("Tag", QString());
        LblSaler->clear();
        LblTHsaler->clear();
        LblSaleStock->setText(QStringLiteral("销售货位："));
        fraDJ->setEnabled(false);
        for (QLineEdit *box : {txtTotalMoney, txtPayMoney, txtChargeMoney}) {
            box->setText(QStringLiteral("0.00"));
            box->setEnabled(true);
        }
        fraMoney->setEnabled(true);
        // The bare prefix stands for "no sale chosen": TestFormNo, txtSaleFormNo_Validate and
        // txtSaleFormNo_KeyPress all compare with exactly this text.
        txtSaleFormNo->setText(QStringLiteral("SF"));
        SumReturnMoney();
        Editing = false;
        // Comes last, so that none of the resets above leaves the empty bill marked as changed.
        setChanged(false);
        break;
    case 3:
        grdData->setEnabled(true);
        break;
    case 4:
        // A confirmed bill keeps the amounts it was confirmed with; the first print still reads
        // them from these boxes.
        for (QLineEdit *box : {txtTotalMoney, txtPayMoney, txtChargeMoney})
            box->setEnabled(false);
        break;
    default:
        break;
    }
}

// ================================================================ buttons

void frmSaleTHForm::cmdNew_Click()
{
    // The focus moves only if the base really arrived at state 1. The method is also called from
    // comboSwitch and from the sale browser, where the window may not be the one in use.
    BillWindow::cmdNew_Click();
    if (state() == 1 && isVisible())
        cboSaleType->setFocus();
}

void frmSaleTHForm::cmdDelete_Click()
{
    // After the row is gone the total is summed again, which also sets paid and change back to
    // 0.00.
    DelGridRow(grdData, ColMedi);
    SumReturnMoney();
    SetState(2);
}

void frmSaleTHForm::CmdOpenQx_Click()
{
    // Only a setting that reads as the number 1 opens the drawer; empty or non-numeric text
    // converts to 0 and does nothing.
    if (gStation.QXGL.trimmed().toDouble() == 1)
        OpenQx();
}

// Reprint: the return browser hands back the chosen bill.
void frmSaleTHForm::cmdBrow_Click()
{
    // Emptied first, so that leaving the browser without a choice cannot reprint the bill chosen
    // the time before.
    PrintFormNo.clear();
    {
        // The inner block destroys the browser before printing starts, so a preview does not open
        // on top of it.
        FrmSaleTHBrow brow(this);
        brow.cmdOk->hide();
        PrintFormNo = brow.pickBill();
    }
    if (PrintFormNo.trimmed().isEmpty())
        return;
    printReturn(PrintFormNo.trimmed(), true);
}

// SalePrint picks the form: 0 the wide paper, 1 the 80 mm strip, 2 the 57 mm strip; another value
// prints nothing. Errors end here, because the return is already stored and the caller must not
// take a failed print for a failed return.
void frmSaleTHForm::printReturn(const QString &formNo, bool again)
{
    const PosTicket::OnePortNotice once;
    try {
        switch (gStation.SalePrint) {
        case 0:
            PrintSaleTH(formNo, again);
            break;
        case 1:
            PrintSaleTH80MM(formNo, false);
            break;
        case 2:
            PrintSaleTH57MM(formNo, false);
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        // The return stands; a print that fails is logged.
        WriteErrLog(Module, QStringLiteral("cmdcheck_Click"), errorText(e), nullptr);
    }
}

void frmSaleTHForm::PrintSaleTH(const QString &formNo, bool againPrint)
{
    SaleTHPrint::Amounts money;
    // The boxes belong to the bill on show. A reprint is for a bill chosen in the browser, so its
    // amounts are left empty here rather than taken from the wrong bill.
    if (!againPrint) {
        money.total = txtTotalMoney->text().trimmed();
        money.paid = txtPayMoney->text().trimmed();
        money.change = txtChargeMoney->text().trimmed();
    }
    SaleTHPrint::print(formNo.trimmed(), lblShopName->text(), againPrint, money, focusNewOnPreviewClose());
}

// ================================================================ combos

// The shared rule of the two combos; true when the choice was taken.
bool frmSaleTHForm::comboSwitch(QComboBox *combo, QString &lastText, int &lastIndex)
{
    // Four cases, tested in this order: an unchanged bill starts afresh under the new choice, a
    // first choice is simply taken, the same choice again keeps the lines, and a different choice
    // on a changed bill asks first.
    const QString text = combo->currentText().trimmed();
    const int index = combo->currentIndex();
    auto remember = [&] {
        lastText = text;
        lastIndex = index;
    };
    // The index goes back before the text, because setting an index rewrites the edit box. A typed
    // room has index -1 and comes back only through its text.
    auto putBack = [&] {
        combo->setCurrentIndex(lastIndex);
        combo->setEditText(lastText);
    };
    // Nothing has been entered yet, so the grid and the bill number can be emptied without asking.
    if (!changed()) {
        remember();
        SetupReturnGrid();
        txtFormNo->clear();
        return true;
    }
    // No choice was in force before, so the lines were not entered under a different one and may
    // stay.
    if (lastText.trimmed().isEmpty()) {
        remember();
        return true;
    }
    if (text == lastText.trimmed())
        return true;
    switch (ShowMsg(QString(), 2)) {
    case Msg::AnsYes:
        // The new choice is taken only once the old bill is saved. If the save fails, the combo
        // goes back, so the lines still on show stay under the choice they were entered with.
        if (saveThenOfferCheck(1)) {
            remember();
            SetupReturnGrid();
            txtFormNo->clear();
            setChanged(false);
            return true;
        }
        putBack();
        return false;
    case Msg::AnsNo:
        // Cleared before cmdNew_Click, so that the lines just given up no longer count as unsaved
        // work when the new bill starts.
        setChanged(false);
        cmdNew_Click();
        // The choice is set once more after the new bill is up, and only then remembered as the
        // one in force.
        combo->setCurrentIndex(index);
        remember();
        return true;
    default:
        putBack();
        return false;
    }
}

void frmSaleTHForm::cboSaleType_Click()
{
    comboSwitch(cboSaleType, m_lastSaleType, m_lastSaleTypeIndex);
}

void frmSaleTHForm::cboStock_Click()
{
    comboSwitch(cboStock, m_lastStock, m_lastStockIndex);
}

// A member is always chosen after the sale type.
void frmSaleTHForm::cboSaleType_LostFocus()
{
    // With a sale loaded the member is not the cashier's to choose: leaving the combo shows the
    // sale's member again. Without one, the box, the points and the Tag are emptied together.
    if (m_saleLoaded) {
        showSaleMember(m_saleMember);
        return;
    }
    TxtHyCode->clear();
    LblHyJf->setText(QStringLiteral("会员积分："));
    LblHyJf->setProperty("Tag", QString());
}

// ================================================================ the sale bill

bool frmSaleTHForm::TestFormNo()
{
    QString no = txtSaleFormNo->text().trimmed();
    // Nothing but the prefix means no number was entered; that fails without a message.
    if (no == QLatin1String("SF"))
        return false;
    no = no.toUpper();
    txtSaleFormNo->setText(no);
    // The length is tested in bytes, prefix included, and before any database read, so a
    // half-typed number costs no query.
    if (!no.startsWith(QLatin1String("SF")) || GetByteLen(no) != 20) {
        selectAfterPrefix(txtSaleFormNo, 14);
        return false;
    }
    RowSet rs;
    try {
        rs = RetailReturn::saleSummary(conn(), no);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("TestFormNo"), errorText(e), nullptr);
        return false;
    }
    // An empty summary covers both a sale that does not exist and one with nothing left to return,
    // hence the message naming both.
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此销售单中不存在可退货药品\n或不存在此销售单！！"));
        selectAfterPrefix(txtSaleFormNo, 14);
        return false;
    }
    LblSaleStock->setText(QStringLiteral("销售库房：") + fieldText(rs, 0, QStringLiteral("stockname")).trimmed());
    // Users holds "code-name" in one field; the code goes to the box and the name to the label
    // beside it.
    const QString users = fieldText(rs, 0, QStringLiteral("Users")).trimmed();
    TxtSaler->setText(GetItemCode(users));
    LblSaler->setText(GetItemName(users));
    return true;
}

void frmSaleTHForm::loadSale(const QString &saleFormNo)
{
    try {
        // Lines first, then the member: showSaleMember sets m_saleLoaded, and from that moment the
        // return is bound to the sale's member.
        LoadSaleLines(RetailReturn::returnableLines(conn(), saleFormNo));
        showSaleMember(RetailReturn::saleMember(conn(), saleFormNo));
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("LoadSaleLines"), errorText(e), nullptr);
    }
}

// The goods come back from the sale's member: the member box shows that
// member (empty for a sale without one), and the return books no other.
void frmSaleTHForm::showSaleMember(const QString &hyId)
{
    m_saleMember = hyId.trimmed();
    // Set even when the sale had no member. An empty m_saleMember with this flag on means "known
    // to have none", which memberAllowed treats differently from "no sale loaded".
    m_saleLoaded = true;
    TxtHyCode->clear();
    LblHyJf->setText(QStringLiteral("会员积分："));
    LblHyJf->setProperty("Tag", QString());
    if (m_saleMember.isEmpty())
        return;
    RowSet rs;
    try {
        // Only name and points for display come from this read. The booking goes by m_saleMember,
        // so a failed read is treated like a member not found.
        rs = conn().query(QStringLiteral("SELECT HyName, HyJf FROM HyInfo WHERE HyID = ?"), {m_saleMember});
    } catch (const std::exception &) {
        rs = RowSet();
    }
    if (rs.isEmpty()) {
        // A member not found in this database is shown by number alone, without name or points.
        TxtHyCode->setText(m_saleMember);
        return;
    }
    takeMember(m_saleMember, rs.text(0, QStringLiteral("HyName")).trimmed(),
               moneyOf(rs.value(0, QStringLiteral("HyJf"))).toPlainString());
}

QString frmSaleTHForm::memberId() const
{
    // With a sale loaded, the text in the box has no say. Otherwise the box holds "id-name" and
    // the part before the dash is the number.
    return m_saleLoaded ? m_saleMember : GetItemCode(TxtHyCode->text().trimmed());
}

// Another member than the sale's is refused.
bool frmSaleTHForm::memberAllowed(const QString &id)
{
    // A return without a loaded sale may go to any member; with one, only the sale's own number
    // passes. For a sale without a member that means none does.
    if (!m_saleLoaded || id.trimmed() == m_saleMember)
        return true;
    const QString sale = txtSaleFormNo->text().trimmed();
    Msg::info(m_saleMember.isEmpty()
                  ? QStringLiteral("销售单[%1]没有会员，不能退给会员[%2]！").arg(sale, id.trimmed())
                  : QStringLiteral("销售单[%1]的会员是[%2]，不能退给会员[%3]！").arg(sale, m_saleMember, id.trimmed()));
    // Writes the sale's member back over whatever was typed, so the box and memberId agree again
    // after a refusal.
    showSaleMember(m_saleMember);
    return false;
}

// Runs when the focus leaves the number box; false makes eventFilter bring the focus back. The
// bare prefix passes, so the cashier can leave the box without naming a sale.
bool frmSaleTHForm::txtSaleFormNo_Validate()
{
    const QString typed = txtSaleFormNo->text().trimmed();
    if (typed == QLatin1String("SF"))
        return true;
    // Put into capitals before the comparison with loadedSale below; otherwise the same number in
    // small letters would load again and lose the typed quantities.
    const QString no = typed.toUpper();
    txtSaleFormNo->setText(no);
    if (!no.startsWith(QLatin1String("SF")) || GetByteLen(no) != 20) {
        selectAfterPrefix(txtSaleFormNo, 18);
        return false;
    }
    // Leaving the box again with the lines of this sale on show keeps what
    // was typed into them.
    if (property("loadedSale").toString() == no && !grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return true;
    if (!TestFormNo())
        return false;
    loadSale(no);
    // Records which sale the lines in the grid belong to, so leaving the box again does not load
    // them a second time.
    setProperty("loadedSale", no);
    setChanged(true);
    return true;
}

// Called by eventFilter before the box gets the key; false swallows it. On a changed bill the
// first key asks what to do with the lines: saving or dropping them lets the key go on, any other
// answer leaves bill and number as they were.
bool frmSaleTHForm::txtSaleFormNo_KeyPress(int key)
{
    if (changed()) {
        switch (ShowMsg(QString(), 10)) {
        case Msg::AnsYes:
            if (!saveThenOfferCheck(1))
                return false;
            break;
        case Msg::AnsNo:
            setChanged(false);
            clearLines();
            // Forgotten along with the lines, so that entering the same number again loads it
            // afresh.
            setProperty("loadedSale", QString());
            break;
        default:
            return false;
        }
    }
    // Enter only moves the focus. Leaving the box raises the focus-out event, and that is what
    // runs txtSaleFormNo_Validate and loads the sale.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (txtSaleFormNo->text() == QLatin1String("SF"))
            cmdBrowSaleOrder->setFocus();
        else
            TxtSaler->setFocus();
        return false;
    }
    return true;
}

void frmSaleTHForm::cmdBrowSaleOrder_Click()
{
    {
        frmretailbrow brow(this);
        brow.cmdprint->hide();
        brow.chooseSale = [this](const QString &no) {
            // The new bill must start before the number is written: stateChanged sets the box to
            // "SF" for state 1 and would wipe a number put in earlier.
            cmdNew_Click();
            if (no.trimmed().startsWith(QLatin1String("SF"), Qt::CaseInsensitive))
                txtSaleFormNo->setText(no.trimmed());
            else
                txtSaleFormNo->clear();
            for (QLineEdit *box : {txtTotalMoney, txtPayMoney, txtChargeMoney})
                box->setEnabled(true);
        };
        brow.showModal();
    }
    // More than two characters means more than the prefix. The load waits until the browser is
    // closed, and a cancelled browser goes through the same test with the number still in the box.
    if (txtSaleFormNo->text().trimmed().size() > 2 && TestFormNo()) {
        // Read again because TestFormNo may have changed the text to capitals, and loadedSale has
        // to match that form.
        const QString no = txtSaleFormNo->text().trimmed();
        loadSale(no);
        setProperty("loadedSale", no);
        TxtTHsaler->setFocus();
    }
}

// ================================================================ clerk and member

void frmSaleTHForm::TxtTHsaler_Enter()
{
    // An empty box and the code refused last are both ignored, so pressing Enter again on a wrong
    // code does not repeat the message.
    const QString code = TxtTHsaler->text().trimmed();
    if (code.isEmpty() || code == TxtTHsaler->property("Tag").toString())
        return;
    QVariant name;
    try {
        // Only users with Enable = 1 count as clerks; a disabled one is reported as not found.
        name = conn().scalar(QStringLiteral("SELECT UserName FROM Users WHERE UserID = ? AND Enable = 1"), {code});
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("TxtTHsaler_KeyDown"), errorText(e), nullptr);
        return;
    }
    if (!name.isValid() || name.isNull()) {
        Msg::info(QStringLiteral("没有编号为'") + code + QStringLiteral("'的销售员，请重新输入。"), QStringLiteral("提示："));
        TxtTHsaler->setFocus();
        TxtTHsaler->selectAll();
        TxtTHsaler->setProperty("Tag", code);
        return;
    }
    LblTHsaler->setText(name.toString().trimmed());
    // The code was accepted, so the mark for a refused one is cleared and the entry goes on at the
    // price column.
    TxtTHsaler->setProperty("Tag", QString());
    grdData->setCol(ColPrice);
    grdData->setFocus();
}

void frmSaleTHForm::takeMember(const QString &id, const QString &name, const QString &points)
{
    // Writes "id-name", the form memberId splits again: id 1001 with 250 points shows "积分：250分"
    // and keeps 250 in Tag. Callers must have passed memberAllowed first, or be showing the sale's
    // own member.
    TxtHyCode->setText(id + QLatin1Char('-') + name);
    LblHyJf->setText(QStringLiteral("积分：") + points + QStringLiteral("分"));
    LblHyJf->setProperty("Tag", points);
}

void frmSaleTHForm::TxtHyCode_Enter()
{
    const QString t = TxtHyCode->text().trimmed();
    // An empty box means a return without a member, and the entry goes straight on to the drug
    // lines.
    if (t.isEmpty()) {
        grdData->setCol(ColMedi);
        grdData->setFocus();
        return;
    }
    // Members may live in another database, so its connection has to be open before the search; if
    // it fails, the box is emptied and the return goes on without the typed member.
    if (!OpenHyConn()) {
        Msg::box(QStringLiteral("远程连接服务器时失败，不能使用会员！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        TxtHyCode->clear();
        return;
    }
    RowSet rs;
    try {
        rs = SaleMembers::findMembers(t, true);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("TxtHyCode_KeyDown"), errorText(e), nullptr);
        return;
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("会员编号不存在！"), QStringLiteral("会员错误提示"));
        TxtHyCode->clear();
        TxtHyCode->setFocus();
        return;
    }
    // Several hits go into the list grid and the method ends here. grdHy_Take finishes the choice
    // and repeats the tests for a stopped card and for the sale's member.
    if (rs.count() > 1) {
        grdHy->show();
        grdHy->raise();
        SetGridStyle(grdHy);
        FillGridByRs(grdHy, rs);
        SetRowNo(grdHy, false);
        LayoutMemberGrid(grdHy, rs);
        grdHy->setRow(1);
        grdHy->setCol(1);
        grdHy->setFocus();
        return;
    }
    if (rs.text(0, QStringLiteral("状态")).trimmed() == Stopped) {
        Msg::info(QStringLiteral("此会员卡应经停用！"));
        TxtHyCode->setFocus();
        return;
    }
    if (!memberAllowed(rs.text(0, QStringLiteral("会员编号")).trimmed()))
        return;
    // Points that come as Money are written with toPlainString, the same form showSaleMember uses,
    // so the label looks alike on both roads.
    QString points = rs.text(0, QStringLiteral("会员积分")).trimmed();
    if (rs.value(0, QStringLiteral("会员积分")).metaType() == QMetaType::fromType<Money>())
        points = rs.value(0, QStringLiteral("会员积分")).value<Money>().toPlainString();
    takeMember(rs.text(0, QStringLiteral("会员编号")).trimmed(), rs.text(0, QStringLiteral("会员姓名")).trimmed(), points);
    grdData->setCol(ColMedi);
    grdData->setFocus();
}

void frmSaleTHForm::grdHy_Take()
{
    // Only an open list can hand over a member; a signal that comes after it was closed is
    // ignored.
    if (grdHy->isHidden())
        return;
    const int r = grdHy->row();
    // Row 0 is the heading, and a row without a member number is no choice; in both cases the list
    // stays open.
    if (r < 1 || r >= grdHy->rows() || grdHy->textMatrix(r, 1).trimmed().isEmpty())
        return;
    // Hidden before any message can appear, so the list does not cover the window. Its cells can
    // still be read below.
    grdHy->hide();
    if (grdHy->textMatrix(r, 6).trimmed() == Stopped) {
        Msg::info(QStringLiteral("此会员卡应经停用！"));
        TxtHyCode->setFocus();
        return;
    }
    if (!memberAllowed(grdHy->textMatrix(r, 1).trimmed()))
        return;
    takeMember(grdHy->textMatrix(r, 1).trimmed(), grdHy->textMatrix(r, 2).trimmed(), grdHy->textMatrix(r, 3).trimmed());
    grdData->setCol(ColMedi);
    grdData->setFocus();
}

// ================================================================ money

void frmSaleTHForm::txtPayMoney_Enter()
{
    QString text;
    // Narrow characters first, so that digits typed in full width are tested and read as numbers.
    ConvertNarrow(txtPayMoney->text(), text);
    if (!TestFieldValue(text, QStringLiteral("付款金额"), 2, 0, true, false)) {
        SelAllText(txtPayMoney);
        return;
    }
    const Money paid = leadingMoney(text.trimmed());
    const Money due = leadingMoney(txtTotalMoney->text().trimmed());
    if (due > paid) {
        Msg::info(QStringLiteral("付款金额不能小于应付金额！！"));
        SelAllText(txtPayMoney);
        return;
    }
    // Change is paid less due: 50.00 paid on 38.50 due leaves 11.50. The test above keeps it from
    // going below zero.
    txtChargeMoney->setText((paid - due).toString(2));
    cmdCheck->setFocus();
    // Shown again with two decimals. setText does not raise textEdited, so this rewrite does not
    // mark the bill as changed.
    txtPayMoney->setText(paid.toString(2));
}

// ================================================================ cell editing

void frmSaleTHForm::grdData_KeyPress(short &keyAscii)
{
    StartCellEdit(keyAscii);
}

void frmSaleTHForm::StartCellEdit(short keyAscii)
{
    // The check mark showing means the bill is confirmed, and its cells no longer open. isHidden
    // looks at the mark's own setting, so the test holds even while the window itself is not on
    // screen.
    if (!imgCheck->isHidden())
        return;
    // Set before the editor opens, so that Esc goes to the editor instead of closing the window.
    // Paths that open no editor have to clear it again.
    Editing = true;
    const int row = grdData->row();
    const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
    try {
        switch (grdData->col()) {
        case ColMedi:
            mclsEdit->ShowText(keyAscii, 1, 13, true, false);
            break;
        case ColBatch:
            // A drug not sold by batch has no batch to choose, so its cell does not open.
            if (grdData->cellMoney(row, ColBatchSale) == Money()) {
                Editing = false;
                break;
            }
            FillSaleBatchNoCbo(cboInput1, medi);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColUnit:
            FillMediUnitCbo(cboInput1, medi);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColPrice:
            mclsEdit->ShowText(keyAscii, 2, 0, false, false);
            break;
        case ColQty:
        case ColGift:
            mclsEdit->ShowText(keyAscii, 3, 0, true, false);
            break;
        case ColStock:
            FillStockCbo(cboInput1);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColSaler:
            FillSalerCbo(cboInput1);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        default:
            // Name, spec, amount and the other remaining columns are filled by the window itself
            // and take no typing.
            Editing = false;
            break;
        }
    } catch (const std::exception &e) {
        // No editor came up, so Esc must close the window again.
        Editing = false;
        WriteErrLog(Module, QStringLiteral("grdData_KeyPress"), errorText(e), nullptr);
    }
}

void frmSaleTHForm::refuseCell()
{
    // Callers in mclsEdit_FinishInput return right after this, before totals and state are
    // touched, so a refused entry leaves the bill's figures alone.
    mclsEdit->CancelInput();
}

void frmSaleTHForm::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// Another line with the same drug, batch and location (told to the user).
// Lines that give nothing back are not written, so they clash with none:
// every loaded line shows the station's return room.
bool frmSaleTHForm::findSameLine(int row, const QString &batch, const QString &stock)
{
    Q_UNUSED(row);
    // The grid's current row is the one compared with the others. The scan decides first, and
    // FindSameMedi with its message is called only after a real clash, so a line with no quantity
    // and no gift does not bring it up by itself.
    const int current = grdData->row();
    const QString medi = grdData->textMatrix(current, ColMedi).trimmed();
    bool clash = false;
    for (int r = 1; r < grdData->rows() && !clash; ++r)
        clash = r != current && grdData->textMatrix(r, ColMedi).trimmed() == medi
                && grdData->textMatrix(r, ColBatch).trimmed() == batch.trimmed()
                && grdData->textMatrix(r, ColStock).trimmed() == stock.trimmed()
                && (grdData->cellMoney(r, ColQty) != Money() || grdData->cellMoney(r, ColGift) != Money());
    return clash
           && FindSameMedi(3, grdData, grdData->textMatrix(current, ColMedi), ColMedi, batch, ColBatch, stock, ColStock);
}

// The line's cells in the order the entry visits them: the batch only for a
// drug sold by batch, the gift where the counter gives them.
QVector<int> frmSaleTHForm::entryCols(int row) const
{
    // A batch drug at a counter that gives gifts visits eight cells: code, batch, unit, price,
    // quantity, gift, room, clerk. Without batch and gifts it is six.
    QVector<int> cols{ColMedi};
    if (grdData->cellMoney(row, ColBatchSale) == Money::fromInt(1))
        cols << ColBatch;
    cols << ColUnit << ColPrice << ColQty;
    if (gStation.SalerZp != 0)
        cols << ColGift;
    cols << ColStock << ColSaler;
    return cols;
}

void frmSaleTHForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    mclsEdit->Interrupt = false;
    QString narrow;
    // The converted text replaces the typed one only when the conversion reports success;
    // otherwise the entry stays as it was typed.
    if (ConvertNarrow(value, narrow))
        value = narrow;
    // Cost of the row's drug in the given unit. A cost that is missing or cannot be read becomes
    // 0.00, so a gap in the cost data does not stop the entry.
    const auto costOf = [&](const QString &unit) {
        std::optional<Money> cost;
        try {
            cost = UnitCost::unitCostPrice(conn(), grdData->textMatrix(row, ColMedi).trimmed(), unit);
        } catch (const std::exception &) {
            cost.reset();
        }
        return cost ? cost->toPlainString() : QStringLiteral("0.00");
    };
    try {
        switch (col) {
        case ColMedi: {
            const QString present = grdData->textMatrix(row, ColMedi).trimmed();
            // Confirming the code already in the row only moves on; a new search would clear the
            // batch, price and quantity below.
            if (!present.isEmpty() && value.trimmed() == present) {
                moveTo(row, grdData->cellMoney(row, ColBatchSale) == Money::fromInt(1) ? ColBatch : ColUnit);
                return;
            }
            RowSet rs;
            QString typed = value;
            if (!SearchMedi(typed, rs, QStringLiteral("allstockid"), gSysPara.SaleStockType) || rs.isEmpty()) {
                refuseCell();
                return;
            }
            const QString medi = fieldText(rs, 0, QStringLiteral("MediID")).trimmed();
            // A drug not sold by batch may stand in the grid once. One sold by batch may repeat,
            // and findSameLine tests it when its batch is entered.
            if (fieldText(rs, 0, QStringLiteral("BatchSale")).toInt() == 0
                && FindSameMedi(1, grdData, medi, ColMedi)) {
                refuseCell();
                return;
            }
            // The cashier may have typed a search word; the cell has to end up with the drug code
            // itself, since later steps look the drug up by it.
            value = medi;
            grdData->setTextMatrix(row, ColMedi, medi);
            grdData->setTextMatrix(row, ColName, fieldText(rs, 0, QStringLiteral("MediName")).trimmed());
            grdData->setTextMatrix(row, ColUnit, fieldText(rs, 0, QStringLiteral("Unit")).trimmed());
            grdData->setTextMatrix(row, ColSpec, fieldText(rs, 0, QStringLiteral("Spec")).trimmed());
            grdData->setTextMatrix(row, ColBatchSale, fieldText(rs, 0, QStringLiteral("BatchSale")).trimmed());
            grdData->setTextMatrix(row, ColHelp2, fieldText(rs, 0, QStringLiteral("helpword2")).trimmed());
            grdData->setTextMatrix(row, ColClass, fieldText(rs, 0, QStringLiteral("Class")).trimmed());
            // These belonged to the drug that stood here before and would be wrong for the new
            // one.
            for (int c : {int(ColBatch), int(ColPrice), int(ColQty), int(ColAmount)})
                grdData->setTextMatrix(row, c, QString());
            // Needs the unit written a few lines above, because the cost is per unit.
            grdData->setTextMatrix(row, ColCost, costOf(GetItemCode(grdData->textMatrix(row, ColUnit).trimmed())));
            // A room already chosen for this row stays; only an empty cell takes the return room.
            if (grdData->textMatrix(row, ColStock).trimmed().isEmpty())
                grdData->setTextMatrix(row, ColStock, returnRoom());
            moveTo(row, grdData->cellMoney(row, ColBatchSale) == Money::fromInt(1) ? ColBatch : ColUnit);
            // The entry row has just become a line, so a new blank row goes below it. From two
            // rows to three, row 1 now lies within rows() - 2 and is summed and saved.
            if (row == grdData->rows() - 1) {
                grdData->setRows(grdData->rows() + 1);
                SetRowNo(grdData, true);
            }
            break;
        }
        case ColBatch: {
            if (grdData->cellMoney(row, ColBatchSale) == Money())
                return;
            value = value.trimmed();
            if (value.isEmpty()) {
                ShowMsg(QStringLiteral("药品批号"), 1);
                refuseCell();
                return;
            }
            // The same drug, batch and room must not come back on two lines; such goods belong on
            // one line with the full quantity.
            if (findSameLine(row, value, grdData->textMatrix(row, ColStock))) {
                refuseCell();
                return;
            }
            grdData->setTextMatrix(row, ColBatch, value);
            moveTo(row, ColUnit);
            return;
        }
        case ColUnit: {
            value = value.trimmed();
            if (value.isEmpty()) {
                ShowMsg(QStringLiteral("药品单位"), 1);
                refuseCell();
                return;
            }
            grdData->setTextMatrix(row, ColUnit, value);
            // The cost goes with the unit, so a change from, say, box to piece has to fetch it
            // again.
            grdData->setTextMatrix(row, ColCost, costOf(GetItemCode(value)));
            moveTo(row, ColPrice);
            return;
        }
        case ColPrice: {
            const Money price = leadingMoney(value.trimmed());
            // A price of zero is accepted; only a negative one is refused.
            if (price < Money()) {
                ShowMsg(QStringLiteral("退货单价"), 11);
                refuseCell();
                return;
            }
            grdData->setCellMoney(row, ColPrice, price, 3);
            // value takes over the formatted cell text, so an entry of 12.5 is handed back as
            // 12.500 like the loaded lines.
            value = grdData->textMatrix(row, ColPrice);
            moveTo(row, ColQty);
            break;
        }
        case ColQty: {
            const Money qty = leadingMoney(value.trimmed());
            // Zero is allowed after a question, because a line may be left without a return. Any
            // answer but yes refuses the cell. A negative quantity confirmed here is still stopped
            // by ValidateReturnLines.
            if (qty <= Money()
                && Msg::box(QStringLiteral("退货数量为零，是否继续！　"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                       != Msg::AnsYes) {
                ShowMsg(QStringLiteral("退货数量"), 11);
                refuseCell();
                return;
            }
            grdData->setCellMoney(row, ColQty, qty, 3);
            value = grdData->textMatrix(row, ColQty);
            moveTo(row, gStation.SalerZp != 0 ? ColGift : ColStock);
            break;
        }
        case ColGift: {
            const Money gift = leadingMoney(value.trimmed());
            if (gift < Money()) {
                ShowMsg(QStringLiteral("退赠数量"), 11);
                refuseCell();
                return;
            }
            grdData->setCellMoney(row, ColGift, gift, 3);
            value = grdData->textMatrix(row, ColGift);
            moveTo(row, ColStock);
            break;
        }
        case ColStock: {
            value = value.trimmed();
            if (value.isEmpty()) {
                ShowMsg(QStringLiteral("货位"), 1);
                refuseCell();
                return;
            }
            // Moving a line to another room can make it equal to an existing line for that room,
            // so the test runs again with the new room.
            if (findSameLine(row, grdData->textMatrix(row, ColBatch), value)) {
                refuseCell();
                return;
            }
            grdData->setTextMatrix(row, ColStock, value);
            moveTo(row, ColSaler);
            break;
        }
        case ColSaler: {
            value = value.trimmed();
            if (value.isEmpty()) {
                ShowMsg(QStringLiteral("销售员"), 1);
                refuseCell();
                return;
            }
            // The room is filled in by default, so a line can reach its last cell without the room
            // test above having run. This one catches the clash before the line is finished.
            if (findSameLine(row, grdData->textMatrix(row, ColBatch), grdData->textMatrix(row, ColStock))) {
                refuseCell();
                return;
            }
            grdData->setTextMatrix(row, ColSaler, value);
            if (row + 1 < grdData->rows())
                moveTo(row + 1, ColMedi);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("mclsEdit_FinishInput"), errorText(e), nullptr);
        refuseCell();
        return;
    }
    // The typed price or quantity is already in the grid, which the calculation reads. It must
    // come before SumReturnMoney, which adds up the amounts it writes.
    if (col == ColPrice || col == ColQty)
        CalcLineMoney(row);
    SumReturnMoney();
    SetState(8);
    Editing = false;
}

void frmSaleTHForm::mclsEdit_OverGrdInput(int, int)
{
    // Running past the last cell ends the line entry, and the next step at the counter is the
    // payment.
    Editing = false;
    txtPayMoney->setFocus();
}

void frmSaleTHForm::mclsEdit_InterruptEvent()
{
    Editing = false;
    txtPayMoney->setFocus();
}

// ================================================================ keys and layout

bool frmSaleTHForm::eventFilter(QObject *watched, QEvent *event)
{
    // An editable combo gives the focus to its inner line edit, so events can come from either;
    // both are treated as the combo.
    const bool saleType = watched == cboSaleType || watched == cboSaleType->lineEdit();
    const bool stock = watched == cboStock || watched == cboStock->lineEdit();
    if (event->type() == QEvent::FocusOut && saleType) {
        // Opening the drop-down list also takes the focus away, but the cashier has not left the
        // combo and the member must stay.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            cboSaleType_LostFocus();
    } else if (event->type() == QEvent::FocusIn && watched == txtSaleFormNo) {
        // Delayed until the event queue runs again: this filter sees the focus event before the
        // box does, and the box's own handling would replace a selection made now.
        QTimer::singleShot(0, this, [this] { selectAfterPrefix(txtSaleFormNo, 14); });
    } else if (event->type() == QEvent::FocusIn && watched == txtPayMoney) {
        QTimer::singleShot(0, this, [this] { SelAllText(txtPayMoney); });
    } else if (event->type() == QEvent::FocusOut && watched == txtSaleFormNo && !m_validating) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A drop-down or another window coming to the front is not a move to another box, so the
        // number is not tested then.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // The validation can show a message, which moves the focus and would start it again
            // from inside itself. The guard resets the flag on each way out, exceptions included.
            m_validating = true;
            const auto done = qScopeGuard([this] { m_validating = false; });
            // The focus is still on its way to the next control at this point, so it is fetched
            // back once that move is complete.
            if (!txtSaleFormNo_Validate())
                QTimer::singleShot(0, txtSaleFormNo, [this] { txtSaleFormNo->setFocus(); });
        }
    }
    if (event->type() != QEvent::KeyPress)
        return BillWindow::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape) {
        // Esc closes the window only while no cell editor is open; otherwise it goes on and
        // cancels the entry.
        if (!Editing) {
            close();
            return true;
        }
        return BillWindow::eventFilter(watched, event);
    }
    // The keypad's slash jumps to a new line from anywhere: the last row is the blank entry row.
    // The slash of the main keyboard keeps its normal meaning.
    if (key == Qt::Key_Slash && (ke->modifiers() & Qt::KeypadModifier)) {
        moveTo(grdData->rows() - 1, ColMedi);
        grdData->setFocus();
        return true;
    }
    if (key == Qt::Key_Equal) {
        // "=" pays exactly the due amount from wherever the focus is. setText raises no
        // textEdited, so the bill is marked as changed by hand.
        txtPayMoney->setText(txtTotalMoney->text());
        setChanged(true);
        txtPayMoney->setFocus();
        return true;
    }
    if ((saleType || stock) && (enter || key == Qt::Key_Right)) {
        QComboBox *combo = saleType ? cboSaleType : cboStock;
        // The question about unsaved lines comes first, and only then is typed text matched to a
        // list entry, so the match works on whichever choice won.
        if (saleType)
            cboSaleType_Click();
        else
            cboStock_Click();
        MatchComboText(combo);
        // Nothing was entered or matched, so the list opens for a choice instead of the focus
        // moving on.
        if (combo->currentText().isEmpty() && combo->count() > 0) {
            combo->showPopup();
        } else if (stock) {
            TxtTHsaler->setFocus();
        } else if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
            TxtHyCode->clear();
            LblHyJf->setText(QStringLiteral("会员积分："));
            LblHyJf->setProperty("Tag", QString());
            TxtHyCode->setFocus();
        } else {
            cmdNew->setFocus();
        }
        // MatchComboText may have altered the text after comboSwitch remembered it. Storing what
        // is shown now keeps the next comparison from seeing a change where none was made.
        if (saleType) {
            m_lastSaleType = combo->currentText();
            m_lastSaleTypeIndex = combo->currentIndex();
        } else {
            m_lastStock = combo->currentText();
            m_lastStockIndex = combo->currentIndex();
        }
        return true;
    }
    // Only keys that carry text can alter the number. Arrows and the like pass without the
    // question about unsaved lines.
    if (watched == txtSaleFormNo && !ke->text().isEmpty()) {
        if (!txtSaleFormNo_KeyPress(key))
            return true;
        return BillWindow::eventFilter(watched, event);
    }
    if (watched == TxtHyCode && enter) {
        TxtHyCode_Enter();
        return true;
    }
    if (watched == TxtTHsaler && enter) {
        TxtTHsaler_Enter();
        return true;
    }
    if (watched == txtPayMoney && enter) {
        txtPayMoney_Enter();
        return true;
    }
    return BillWindow::eventFilter(watched, event);
}

void frmSaleTHForm::showEvent(QShowEvent *event)
{
    BillWindow::showEvent(event);
    // Puts the cashier at the first step of a return each time the window is shown.
    cboSaleType->setFocus();
}

void frmSaleTHForm::layoutWindow()
{
    // A layout requested before the strips exist does nothing; the constructor calls this again at
    // its end.
    if (!fraGHS || !Frame1 || !fraMoney)
        return;
    const int w = width();
    const int h = height();
    fraDJ->move(twipsToPixelsX(120), twipsToPixelsY(50));
    lblShopName->move(fraDJ->geometry().right() + 1 + twipsToPixelsX(500), twipsToPixelsY(80));
    // right() is the last pixel inside the frame (left plus width less 1), so 1 is added to reach
    // the first free one.
    const int stripLeft = fraDJ->geometry().right() + 1 + twipsToPixelsX(120);
    // A window narrower than the bill frame would give a negative width; it is held at 0.
    fraGHS->setGeometry(stripLeft, twipsToPixelsY(400), std::max(0, w - stripLeft - twipsToPixelsX(120)),
                        twipsToPixelsY(700));
    Frame1->setGeometry(stripLeft, twipsToPixelsY(1110), std::max(0, w - stripLeft - twipsToPixelsX(120)),
                        twipsToPixelsY(380));
    // The grid starts below whichever ends lower, the bill frame or the return strip, with a gap
    // of 100 twips.
    const int gridTop = std::max(fraDJ->geometry().bottom(), Frame1->geometry().bottom()) + 1 + twipsToPixelsY(100);
    RetailWindow::layoutCounterBody(*this, fraMoney, grdHy, gridTop, h);
}

// ================================================================ confirm

bool frmSaleTHForm::Test()
{
    return ValidateReturnLines();
}

// Tests in two passes: first each line by itself, then all lines together against what the sale
// has left to return. The first failure is shown, its cell is marked and the confirm stops.
bool frmSaleTHForm::ValidateReturnLines()
{
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    // Returns false itself, so a test can show its message, move to the cell and leave the method
    // in one statement.
    auto refuse = [&](int r, const QString &text, int col) {
        Msg::info(text);
        moveTo(r, col);
        grdData->setFocus();
        return false;
    };
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        // A line the cashier gives nothing back on is not written: it is not
        // held up for its room or clerk either.
        if (grdData->cellMoney(r, ColQty) == Money() && grdData->cellMoney(r, ColGift) == Money())
            continue;
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            return refuse(r, QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (grdData->cellMoney(r, ColQty) < Money())
            return refuse(r, QStringLiteral("退货数量不能小于0！！"), ColQty);
        if (grdData->cellMoney(r, ColBatchSale) == Money::fromInt(1) && grdData->textMatrix(r, ColBatch).trimmed().isEmpty())
            return refuse(r, QStringLiteral("请输入药品批号！！"), ColBatch);
        if (grdData->textMatrix(r, ColStock).trimmed().isEmpty())
            return refuse(r, QStringLiteral("退货库房不能为空！"), ColStock);
        if (grdData->textMatrix(r, ColSaler).trimmed().isEmpty())
            return refuse(r, QStringLiteral("退货员不能为空！"), ColSaler);
    }
    // No line gives back more than the sale still owes: the lines written
    // against what is left of the sale's lines.
    const QVector<int> rows = lineRows();
    QVector<RetailReturn::Line> lines;
    for (int r : rows)
        lines.append(gatherLine(r));
    // The lines go in together because several of them can draw on the same sale line; each could
    // pass alone while their sum is too much.
    RetailReturn::OverReturn over;
    try {
        over = RetailReturn::findOverReturn(conn(), txtSaleFormNo->text().trimmed(), lines);
    } catch (const std::exception &e) {
        // If the check cannot be made, the confirm stops: a return that may exceed the sale must
        // not go through on a failed read.
        WriteErrLog(Module, QStringLiteral("ValidateReturnLines"), errorText(e), nullptr);
        Msg::error(errorText(e));
        return false;
    }
    // over.index counts within lines, which skips rows without a quantity, so rows turns it back
    // into a grid row. The bounds test keeps an index outside the list from being used.
    if (over.found && over.index >= 0 && over.index < rows.size())
        return refuse(rows[over.index],
                      QStringLiteral("药品‘") + over.mediId
                          + (over.gift ? QStringLiteral("’最大可退赠数量为") : QStringLiteral("’最大可退货数量为"))
                          + over.allowed.toString(3),
                      over.gift ? ColGift : ColQty);
    return true;
}

// The room the station takes returns into: the one shown in 零退货位.
QString frmSaleTHForm::returnRoom() const
{
    // A room typed or chosen in the combo wins; the station's setting steps in only when the combo
    // is empty.
    const QString shown = cboStock->currentText().trimmed();
    return shown.isEmpty() ? gStation.RetailTHStock.trimmed() : shown;
}

// Lines of a return quantity other than 0, in grid order.
QVector<int> frmSaleTHForm::lineRows() const
{
    // Hands out grid rows rather than gathered lines, so that an error reported for the nth line
    // can be led back to its cell.
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (grdData->cellMoney(r, ColQty) != Money())
            rows.append(r);
    return rows;
}

RetailReturn::Header frmSaleTHForm::gatherHeader() const
{
    RetailReturn::Header h;
    h.formNo = txtFormNo->text().trimmed();
    h.newEdit = saveMode() == QLatin1String("NEW") ? 1 : 0;
    h.saleFormNo = txtSaleFormNo->text().trimmed();
    // Summed anew from the lines, while paid and change come from their boxes; the stored amount
    // therefore follows the grid and not the text of the total box.
    h.thMoney = dueMoney();
    h.payMoney = leadingMoney(txtPayMoney->text().trimmed());
    h.chargeMoney = leadingMoney(txtChargeMoney->text().trimmed());
    h.userId = gCurUser.UserID;
    h.salerThId = TxtTHsaler->text().trimmed();
    h.stockId = GetItemCode(cboStock->currentText().trimmed());
    h.saleType = GetItemCode(cboSaleType->currentText().trimmed());
    h.hyId = memberId();
    return h;
}

// Refund calculation, validation and both ways of saving go through this one reading of a row, so
// they work with the same values. Unit, room and clerk cells hold "code-name", and only the code
// is passed on.
RetailReturn::Line frmSaleTHForm::gatherLine(int r) const
{
    RetailReturn::Line l;
    l.mediId = grdData->textMatrix(r, ColMedi).trimmed();
    l.batchNo = grdData->textMatrix(r, ColBatch).trimmed();
    l.unitId = GetItemCode(grdData->textMatrix(r, ColUnit).trimmed());
    l.thPrice = grdData->cellMoney(r, ColPrice);
    l.quantity = grdData->cellMoney(r, ColQty);
    l.stockId = GetItemCode(grdData->textMatrix(r, ColStock).trimmed());
    l.salerId = GetItemCode(grdData->textMatrix(r, ColSaler).trimmed());
    l.costPrice = grdData->cellMoney(r, ColCost);
    l.giftQuantity = grdData->cellMoney(r, ColGift);
    return l;
}

void frmSaleTHForm::saveHeader(const BillSaveArgs &args)
{
    RetailReturn::Header h = gatherHeader();
    // On this road the base supplies the number and whether the bill is new, and both replace what
    // gatherHeader read from the window.
    h.formNo = args.formNo;
    h.newEdit = args.newEdit;
    RetailReturn::writeHeader(conn(), h);
}

void frmSaleTHForm::saveLine(const BillSaveArgs &args, int row)
{
    RetailReturn::writeLine(conn(), args.formNo, gatherLine(row), args.operId);
}

// The amount the member is booked back: the amount due back times the
// member-day factor in force now.
Money frmSaleTHForm::memberAmount() const
{
    // One reading of the clock serves both date and time; two readings around midnight could pair
    // the old day with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    const short day = memberDay(now.date());
    return GetHyDayJf(day, MemberDayTime(now.time()), dueMoney());
}

// Needs all three: a member, HYSALEPRICE other than 1, and a day for which memberDay gives
// something other than 0. Both confirm roads and the booking after the commit ask here.
bool frmSaleTHForm::memberBookable() const
{
    return !memberId().isEmpty() && gSysPara.HYSALEPRICE != 1
           && memberDay(QDate::currentDate()) != 0;
}

void frmSaleTHForm::cmdCheck_Click()
{
    // A cell still being edited is finished first, so its price or quantity is part of the total
    // read below; if it is refused, the confirm does not start.
    if (!commitPendingEdit())
        return;
    // Keeps a second press from starting another confirm while this one runs. The two early
    // returns below have to enable the button again.
    SetCmdEnabled(cmdCheck, false);
    QString total;
    ConvertNarrow(txtTotalMoney->text(), total);
    const Money due = leadingMoney(total.trimmed());
    if (due == Money()) {
        Msg::info(QStringLiteral("确定退货数据！！"));
        grdData->setFocus();
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    const Money paid = leadingMoney(txtPayMoney->text().trimmed());
    // Paid 0.00 is taken as "exactly the due amount": due 38.50 then sets paid to 38.50. A part
    // payment such as 20.00 is refused.
    if (due > paid) {
        if (paid != Money()) {
            Msg::info(QStringLiteral("请确认付款金额！！"));
            SetCmdEnabled(cmdCheck, true);
            return;
        }
        txtPayMoney->setText(due.toString(2));
    }
    BillWindow::cmdCheck_Click();
    // State 4 is a confirmed bill. Anything else means the confirm did not go through, and nothing
    // may be printed.
    if (state() != 4)
        return;
    if (isVisible())
        cmdNew->setFocus();
    // Printed only after the confirm, while the boxes still hold this bill's amounts, which the
    // first print on wide paper reads.
    if (gStation.RetailPrint)
        printReturn(txtFormNo->text().trimmed(), false);
}

// The confirm's transaction: the return's database road writes, checks and
// (in this store's own database) books the member.
BillWindow::CheckStep frmSaleTHForm::saveAndCheckInTransaction()
{
    // Reset at the start, so that a booking made for an earlier bill cannot keep this bill's
    // member from being booked after the commit.
    m_memberBooked = false;
    RetailReturn::Header h = gatherHeader();
    QVector<RetailReturn::Line> lines;
    for (int r : lineRows())
        lines.append(gatherLine(r));
    RetailReturn::Steps steps;
    steps.memberAmount = memberAmount();
    steps.bookMember = memberBookable();
    // A transaction covers only this store's database, so the member is booked within it only when
    // members are kept there. Otherwise bookMemberAfterCommit does it later.
    steps.bookMemberInTransaction = RetailSale::memberInStore() && memberBookable();
    steps.shopId = gShopId;
    const RetailReturn::Result r = RetailReturn::confirmInTransaction(conn(), h, lines, steps);
    // A new bill may receive its number during the confirm. Printing and the member booking take
    // it from this box, so it has to be shown before they run.
    if (!r.formNo.isEmpty())
        txtFormNo->setText(r.formNo);
    switch (r.outcome) {
    case RetailReturn::Outcome::Checked:
        m_memberBooked = r.memberBooked;
        return CheckStep::Done;
    case RetailReturn::Outcome::SaveFailed: {
        WriteErrLog(Module, QStringLiteral("Save"), r.error, r.dbErrors.isEmpty() ? nullptr : &r.dbErrors);
        const QString text = r.error;
        // The text is captured by value, so the message does not depend on r, which ends with this
        // method.
        notify([text] { Msg::box(text, Msg::OK, Msg::Critical, QStringLiteral("错误")); });
        return CheckStep::Stopped;
    }
    case RetailReturn::Outcome::Failed:
    default:
        // An unknown outcome is handled as a failed check, so only an explicit Checked counts as
        // success.
        WriteErrLog(Module, QStringLiteral("check"), r.error, r.dbErrors.isEmpty() ? nullptr : &r.dbErrors);
        return CheckStep::CheckFailed;
    }
}

// The check of a bill saved before (save-first road), inside its transaction.
bool frmSaleTHForm::applyCheck(int)
{
    m_memberBooked = false;
    Connection &c = conn();
    const QString no = txtFormNo->text().trimmed();
    // Errors are not caught here, so they reach the caller that holds the transaction, and a
    // failed member booking does not leave the check standing as a success.
    RetailReturn::checkReturn(c, no, gCurUser.UserID);
    if (memberBookable() && RetailSale::memberInStore()) {
        RetailReturn::bookMember(c, no, memberAmount(), memberId(), txtSaleFormNo->text().trimmed());
        m_memberBooked = true;
    }
    return true;
}

void frmSaleTHForm::afterCheckCommitted()
{
    // The flag says whether the transaction already booked the member. Without this test the same
    // return would be offered for booking twice.
    if (!m_memberBooked)
        bookMemberAfterCommit(txtFormNo->text().trimmed());
    m_memberBooked = false;
}

// A member kept in another database is booked once the return is committed,
// once per bill; a failure is logged with the bill number.
void frmSaleTHForm::bookMemberAfterCommit(const QString &formNo)
{
    // Members in this store's database belong to the confirm's transaction and are not dealt with
    // here.
    if (!memberBookable() || RetailSale::memberInStore())
        return;
    const QString hyId = memberId();
    if (!OpenHyConn()) {
        // The return is committed and stays so. The log entry with the bill number is what lets
        // the missing points be booked later.
        WriteErrLog(Module, QStringLiteral("check"),
                    QStringLiteral("会员积分未冲减，单据号 ") + formNo + QStringLiteral("：远程连接服务器时失败，不能使用会员！"),
                    nullptr);
        Msg::box(QStringLiteral("远程连接服务器时失败，不能使用会员！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        TxtHyCode->clear();
        return;
    }
    try {
        RetailReturn::bookMember(gHyConn(), formNo, memberAmount(), hyId, txtSaleFormNo->text().trimmed());
    } catch (const std::exception &e) {
        // The list of the member connection is read, not that of the store's, as the booking ran
        // there; it is attached to the log only if it holds something.
        const QStringList errors = gHyConn().lastErrors();
        WriteErrLog(Module, QStringLiteral("check"),
                    QStringLiteral("会员积分未冲减，单据号 ") + formNo + QStringLiteral("：") + errorText(e),
                    errors.isEmpty() ? nullptr : &errors);
    }
}

// Yes to "save first?": the base's save that offers the check.
bool frmSaleTHForm::saveAnswered()
{
    return saveThenOfferCheck(1);
}
