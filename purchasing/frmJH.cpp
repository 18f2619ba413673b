/*
 * Runs the goods-receipt window on top of BillWindow: a supplier header, a grid of drug lines, and
 * the commands that save, check, load and print them. A key in a cell goes through
 * grdData_KeyPress, which opens an editor; mclsEdit_FinishInput then checks the value, fills the
 * cells that depend on it and moves on. In the grid, row 0 holds the captions, the lines run from
 * 1 to rows() - 2, and the last row is the blank one for the next entry. m_lastGHS is the supplier
 * the lines belong to, which can differ from the text in the box while a change is being decided.
 */
#include "frmJH.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridCols.h"
#include "GhsSearch.h"
#include "JhLabels.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmJHByOrder.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <algorithm>
#include <QFontMetrics>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// When set, this receives the finished reports in place of the preview window; see show.
std::function<void(const Rpt::Report &)> frmJH::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The purchasing rights of this window.
constexpr int RightJH = 7;
constexpr int RightJHCheck = 8;
// Needed in this window because createOrder also checks the arrival notice it writes.
constexpr int RightOrderCheck = 6;
constexpr int RightJhPrice = 50;

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

}

// newGrid and stateChanged use the combos, buttons and labels made here, so these are created, and
// the combos filled, before initWindow is called.
frmJH::frmJH(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmJH"));
    lblFormNO->setText(QStringLiteral("进货单号:"));
    lblDate->setText(QStringLiteral("进货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("订货单号:"), fraDJ);
    txtOrderFormNo = new QLineEdit(fraDJ);
    txtOrderFormNo->setObjectName(QStringLiteral("txtOrderFormNo"));
    if (auto *dj = qobject_cast<QGridLayout *>(fraDJ->layout())) {
        dj->addWidget(Label6, 3, 0);
        dj->addWidget(txtOrderFormNo, 3, 1);
    }

    auto *ghs = new QGridLayout(fraFormInfo);
    ghs->setContentsMargins(4, 2, 4, 2);
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    CmdAddSupp = button(QStringLiteral("CmdAddSupp"), QStringLiteral("+"));
    CmdAddSupp->setToolTip(QStringLiteral("添加新供应商 (F2)"));
    // In a dialog an auto-default button can be pressed by Enter, which in this header belongs to
    // the supplier lookup.
    CmdAddSupp->setAutoDefault(false);
    // Warehouses are chosen per line; this button is never shown in the
    // header, F3 runs it.
    Command1 = new QPushButton(fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("添加新库房 (F3)"));
    Command1->setAutoDefault(false);
    Command1->setFocusPolicy(Qt::NoFocus);
    Command1->setGeometry(0, 0, 0, 0);
    cboStock = new QComboBox(fraFormInfo);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    cboStock->hide();   // the warehouse is chosen per line
    CmbJkStyle = new QComboBox(fraFormInfo);
    CmbJkStyle->setObjectName(QStringLiteral("CmbJkStyle"));
    // The digit before "-" is what saveHeader stores, and newGrid selects entries by position.
    // Changing the order or the digits therefore changes the default payment kind or the stored
    // value.
    CmbJkStyle->addItems({QStringLiteral("0-现金"), QStringLiteral("1-挂帐"), QStringLiteral("2-月结")});
    cmbJhStyle = new QComboBox(fraFormInfo);
    cmbJhStyle->setObjectName(QStringLiteral("cmbJhStyle"));
    cmbJhStyle->addItems({QStringLiteral("公司进货"), QStringLiteral("其它进货")});
    CmbYwy = new QComboBox(fraFormInfo);
    CmbYwy->setObjectName(QStringLiteral("CmbYwy"));
    CmbYwy->hide();
    TxtLink = new QLineEdit(fraFormInfo);
    TxtLink->setObjectName(QStringLiteral("TxtLink"));
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    ghs->addWidget(label(QStringLiteral("Label4"), QStringLiteral("供货商："), fraFormInfo), 0, 0);
    auto *ghsBox = new QHBoxLayout;
    ghsBox->setContentsMargins(0, 0, 0, 0);
    ghsBox->addWidget(cboGHS, 1);
    ghsBox->addWidget(CmdAddSupp);
    ghs->addLayout(ghsBox, 0, 1);
    ghs->addWidget(label(QStringLiteral("Label8"), QStringLiteral("结款方式："), fraFormInfo), 0, 2);
    ghs->addWidget(CmbJkStyle, 0, 3);
    ghs->addWidget(label(QStringLiteral("Label11"), QStringLiteral("进货方式："), fraFormInfo), 0, 4);
    ghs->addWidget(cmbJhStyle, 0, 5);
    ghs->addWidget(label(QStringLiteral("Label9"), QStringLiteral("联系方式："), fraFormInfo), 1, 0);
    ghs->addWidget(TxtLink, 1, 1, 1, 3);
    ghs->addWidget(label(QStringLiteral("Label5"), QStringLiteral("备注："), fraFormInfo), 1, 4);
    ghs->addWidget(txtMemo, 1, 5);
    fraFormInfo->resize(fraFormInfo->width(), 64);

    cmdOrderJH = button(QStringLiteral("cmdOrderJH"), QStringLiteral("订单进货(&O)"));
    CmdCreatOrder = button(QStringLiteral("CmdCreatOrder"), QStringLiteral("生成到货(&S)"));
    // Its caption shares the letter with 保存(&S); two equal keys in one
    // window run neither, and Alt+S is the save.
    CmdCreatOrder->setShortcut(QKeySequence());
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("销售打印(&X)"));
    CmdTmPrint = button(QStringLiteral("CmdTmPrint"), QStringLiteral("条码打印(&T)"));
    addCommandButton(cmdOrderJH, cmdBrow);
    addCommandButton(CmdCreatOrder, cmdPrint);
    addCommandButton(Command2, cmdExit);
    addCommandButton(CmdTmPrint, cmdExit);

    lblMoney = label(QStringLiteral("lblMoney"), BillTotalText(Money()), this);
    StatusBar1 = new QFrame(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *bar = new QHBoxLayout(StatusBar1);
    bar->setContentsMargins(2, 0, 2, 0);
    // ShowDrugPanels addresses these labels by fixed index: 0 to 2 for the drug, 3 to 5 for the
    // highest, lowest and average price, 6 for the last price.
    for (auto &p : panels) {
        p = new QLabel(StatusBar1);
        bar->addWidget(p);
    }

    // The editor's masked box for the expiry date.
    auto *msk = new QLineEdit(this);
    msk->setObjectName(QStringLiteral("MskInput1"));
    // In a Qt mask "0" allows a digit but does not demand one, so an incomplete date can leave the
    // box; saveLine deals with text that is no date.
    msk->setInputMask(QStringLiteral("0000-00-00"));
    msk->hide();

    // The commands below read the grid, so an open cell editor has to deliver its value first. If
    // commitPendingEdit returns false, the click does nothing.
    connect(cmdOrderJH, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdOrderJH_Click(); });
    connect(CmdCreatOrder, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) CmdCreatOrder_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) Command2_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(CmdTmPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) CmdTmPrint_Click(); });
    // `activated` fires when the user picks an item, not when code sets the index. cboGHS_Click
    // can therefore restore the old supplier without calling itself again.
    connect(cboGHS, qOverload<int>(&QComboBox::activated), this, [this](int) { cboGHS_Click(); });
    cboGHS->installEventFilter(this);
    // In an editable combo the line edit has the focus and gets the keys, so the filter has to sit
    // on it as well as on the combo.
    cboGHS->lineEdit()->installEventFilter(this);
    connect(CmdAddSupp, &QPushButton::clicked, this, [this] { CmdAddSupp_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    bindWindowKey(Qt::Key_F2, CmdAddSupp);
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowDrugPanels(); });

    FillGHSCbo(cboGHS);
    // Although hidden, cboStock holds the list of warehouses that the grid editor offers in the
    // warehouse column.
    FillStockCbo(cboStock);

    BillConfig cfg(QStringLiteral("JHForm"), QStringLiteral("JHFormNO"));
    cfg.billKind = 2;
    cfg.rightSave = RightJH;
    cfg.rightCheck = RightJHCheck;
    cfg.caption = QStringLiteral("进货管理");
    cfg.title = QStringLiteral("药品进货单");
    cfg.errModule = QStringLiteral("frmJH");
    cfg.operLogOpen = QStringLiteral("进入进货单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    initWindow(cfg);
    // The editor uses this box when ShowMask is called for the expiry column.
    mclsEdit->BindMask(msk);

    StatusBar1->setVisible(JudgeRight(RightJhPrice));
    // Shown by a right of its own: a user id is no permission.
    Command2->setVisible(JudgeRight(RightJhSaleBillPrint));
    // Edition 0 works without purchase orders. The same test in newGrid empties the two order
    // columns, so both places have to agree.
    const bool retail = gVersion.Edition == 0;
    cmdOrderJH->setVisible(!retail);
    Label6->setVisible(!retail);
    txtOrderFormNo->setVisible(!retail);
}

// ================================================================ grid

void frmJH::newGrid()
{
    // Sets up the columns first, then lets the base class do its part, then puts the header
    // choices and the total back to their starting values.
    grdData->setCols(ColCount);
    struct Def { int std; const char *cap; int width; int align; };
    // Captions and widths of the 22 columns; alignment 1 left, 4 centre, 7 right.
    static const Def defs[ColCount] = {
        {0, "序号", 460, 4},       {0, "药品编码", 1000, 1}, {0, "店内码", 1500, 1}, {0, "药品名称", 1500, 1},
        {0, "药品批号", 1200, 1},  {0, "单位", 800, 1},      {0, "规格", 1000, 1},   {0, "有效期", 1300, 4},
        {0, "药品类别", 1500, 1},  {0, "生产厂家", 1500, 1}, {0, "订货单价", 800, 7}, {0, "订货数量", 800, 7},
        {0, "进货单价", 1200, 7},  {0, "数量", 800, 7},      {0, "进货金额", 1200, 7}, {0, "隐藏列", 0, 1},
        {0, "隐藏列", 0, 1},       {0, "隐藏列", 0, 1},      {0, "货位编号", 2000, 1}, {0, "隐藏列", 0, 1},
        {0, "零售价", 1200, 7},    {0, "进销差额", 1200, 7}};
    QVector<GridColInfo> cols;
    const bool retail = gVersion.Edition == 0;
    for (int c = 0; c < ColCount; ++c) {
        GridColInfo info{QString::fromUtf8(defs[c].cap), defs[c].width, defs[c].align};
        // The order columns are narrowed to nothing, not removed. Column numbers stay the same in
        // both editions, and the tests on ColOrderPrice and ColOrderQty go on working.
        if (retail && (c == ColOrderPrice || c == ColOrderQty)) {
            info.Caption.clear();
            info.Width = 0;
        }
        cols.append(info);
    }
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    // A new receipt starts as "1-挂帐" and 公司进货, the entries at positions 1 and 0.
    CmbJkStyle->setCurrentIndex(1);
    cmbJhStyle->setCurrentIndex(0);
    ShowTotal();
}

void frmJH::ShowTotal()
{
    lblMoney->setText(BillTotalText(grdData->textMatrix(1, ColMedi).trimmed().isEmpty() ? Money() : lineTotal()));
}

// The sum of the line amounts, as the server books it. A total beyond the
// range of Money is refused where it arises (the line), never here.
Money frmJH::lineTotal() const
{
    // Works from price and quantity, not from the shown amount. With 5 grid rows the loop covers
    // rows 1 to 3: row 0 is the caption and row 4 the blank entry row. A line whose amount cannot
    // be computed is left out of the sum instead of ending the call.
    Money sum;
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return sum;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        try {
            sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellMoney(r, ColQty));
        } catch (const DbError &) {
        }
    }
    return sum;
}

// True when the line's amount and the bill's total stay within the range of
// Money with `price` and `qty` on `row`; else says so.
bool frmJH::amountFits(int row, Money price, Money qty)
{
    try {
        // The result of the sum is not needed, because Money reports an overflow by throwing. The
        // amount being tested stands in for the row's present one, which is why that row is
        // skipped in the loop. Nothing is written to the grid, so a refusal leaves the line as it
        // was.
        Money sum = Money::lineAmount(price, qty);
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            if (r != row)
                sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellMoney(r, ColQty));
        return true;
    } catch (const DbError &) {
        Msg::info(QStringLiteral("金额超出允许的范围，请重新输入！！"));
        return false;
    }
}

void frmJH::SetLineAmount(int row, int col)
{
    // finishCell calls this for any column, but the amount depends on these two alone. A price of
    // 1.250 and a quantity of 3.000 give 3.75.
    if (col != ColPrice && col != ColQty)
        return;
    // Each column keeps one format: unit prices "0.000", amounts "0.00".
    grdData->setCellMoney(row, ColAmount,
                          Money::lineAmount(grdData->cellMoney(row, ColPrice), grdData->cellMoney(row, ColQty)), 2);
}

void frmJH::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// Last step of an accepted entry, called after the value is in its cell, since the amount and
// total are computed from the cells. State 8 also switches the label print off: labels are read
// from the stored receipt, which the edited grid may no longer match.
void frmJH::finishCell(int row, int col)
{
    SetLineAmount(row, col);
    ShowTotal();
    SetState(8);
}

Money frmJH::retailPrice(const QString &mediId, const QString &unitId) const
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelMediUnitSalePrice"), {mediId, unitId});
    return rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, 0));
}

// Chooses the editor for the current column. Columns without a case here, such as the name, the
// amount and the retail price, cannot be typed into; their values come from the lookup or are
// calculated.
void frmJH::grdData_KeyPress(short &key)
{
    // A checked receipt is not edited.
    if (state() == 4 || !imgCheck->isHidden())
        return;
    // Any text in the supplier box is enough to start typing lines. Whether it has a supplier code
    // is tested later, in Test.
    if (GetItemCode(cboGHS->currentText()).isEmpty() && cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    const int r = grdData->row();
    const int c = grdData->col();
    // The drug has to come first, because the unit list, the batch rule and the prices are looked
    // up by its code. The cursor is sent to the drug column instead.
    if (c != ColMedi && grdData->textMatrix(r, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(r, ColMedi);
        return;
    }
    switch (c) {
    case ColMedi: mclsEdit->ShowText(key, 1, 13, true, false); break;
    case ColBatch:
        // A drug whose batch flag is zero has no batch number to type, so the key is ignored.
        if (grdData->cellMoney(r, ColBatchSale) != Money())
            mclsEdit->ShowText(key, 1, 20, true, false);
        break;
    case ColUnit:
        // An order price above zero marks a line taken from an order, whose price holds for the
        // ordered unit, so the unit stays fixed. A line typed by hand has "0.00" here and may take
        // any unit listed for the drug.
        if (grdData->cellMoney(r, ColOrderPrice) <= Money()) {
            QStringList units;
            const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitByMediID"),
                                                       {grdData->textMatrix(r, ColMedi).trimmed()});
            for (int i = 0; i < rs.count(); ++i)
                units << rs.text(i, QStringLiteral("Unit"));
            mclsEdit->ShowComboBox(key, &units, 1, 20, false);
        }
        break;
    case ColUseful: mclsEdit->ShowMask(key, 5, 0, true, false); break;
    case ColPrice: mclsEdit->ShowText(key, 2, 0, false, false); break;
    case ColQty: mclsEdit->ShowText(key, 2, 0, true, false); break;
    case ColZlzk:
    case ColYsjl: mclsEdit->ShowText(key, 1, 50, false, false); break;
    case ColStock: {
        QStringList rooms;
        for (int i = 0; i < cboStock->count(); ++i)
            rooms << cboStock->itemText(i);
        mclsEdit->ShowComboBox(key, &rooms, 1, 0, true);
        break;
    }
    default: break;
    }
}

// The line's cells in the order the entry visits them: batch and expiry for
// a drug received by batch, the unit unless an order fixed its price.
QVector<int> frmJH::entryCols(int row) const
{
    // A batch drug typed by hand visits drug, batch, unit, expiry, price, quantity, warehouse. A
    // drug without batches that came from an order visits just drug, price, quantity, warehouse.
    const bool batch = grdData->cellMoney(row, ColBatchSale) == Money::fromInt(1);
    QVector<int> cols{ColMedi};
    if (batch)
        cols << ColBatch;
    if (grdData->cellMoney(row, ColOrderPrice) <= Money())
        cols << ColUnit;
    if (batch)
        cols << ColUseful;
    cols << ColPrice << ColQty << ColStock;
    return cols;
}

// Enter goes from the purchase kind to the memo: the contact shown beside
// them is the supplier's and is not typed.
QList<QWidget *> frmJH::headerPath() const
{
    QList<QWidget *> path = BillWindow::headerPath();
    path.removeAll(TxtLink);
    return path;
}

void frmJH::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // Full-width input, common with a Chinese input method, becomes plain characters before any
    // test. The cases below share one pattern: a refused value calls CancelInput and returns
    // before its cell is written, while an accepted one is stored, the cursor moves on, and
    // finishCell brings the totals up to date.
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    switch (col) {
    case ColMedi: {
        const QString typed = value.trimmed();
        // Confirming the code already in the line must not run the lookup again, since that would
        // clear the batch, expiry, price and quantity typed so far. The cursor just moves on.
        if (!typed.isEmpty() && typed == g->textMatrix(row, ColMedi).trimmed()) {
            moveTo(row, g->cellMoney(row, ColBatchSale) == Money::fromInt(1) ? ColBatch : ColUnit);
            return;
        }
        RowSet rs;
        QString text = typed;
        if (!SearchMedi(text, rs, QString(), 3) || rs.isEmpty()) {
            mclsEdit->CancelInput();
            return;
        }
        const QString mediId = rs.text(0, QStringLiteral("MediID")).trimmed();
        // The bundle and batch flags are read from MediInfo itself. A bundled drug is refused
        // before the line is touched.
        const RowSet info = conn().query(QStringLiteral("SELECT IsBind, BatchSale FROM MediInfo WHERE MediID = ?"), {mediId});
        if (!info.isEmpty() && info.value(0, 0).toInt() == 1) {
            Msg::info(QStringLiteral("不能对捆绑药品进行订货！！"));
            mclsEdit->CancelInput();
            return;
        }
        // Gives an empty text when the lookup result has no such column, so a record with fewer
        // columns can still fill the line.
        auto field = [&](const char *name) {
            const int i = rs.columnIndex(QString::fromLatin1(name));
            return i < 0 ? QString() : rs.value(0, i).toString().trimmed();
        };
        g->setTextMatrix(row, ColMedi, mediId);
        g->setTextMatrix(row, ColName, field("MediName"));
        g->setTextMatrix(row, ColUnit, field("Unit"));
        g->setTextMatrix(row, ColSpec, field("Spec"));
        g->setTextMatrix(row, ColClass, field("Class"));
        g->setTextMatrix(row, ColStock, field("stock"));
        g->setTextMatrix(row, ColFactory, field("Factory"));
        // The flag from MediInfo comes first, and the lookup's own column is used when MediInfo
        // gave no row. It decides whether batch and expiry are visited and whether Test demands a
        // batch number.
        g->setTextMatrix(row, ColBatchSale, info.isEmpty() ? field("BatchSale") : info.text(0, QStringLiteral("BatchSale")));
        g->setTextMatrix(row, ColLookupName, field("name"));
        g->setTextMatrix(row, ColHelp2, field("helpword2"));
        // Zero order figures make this a line without an order: its unit can be chosen again, even
        // if the row held an ordered drug before.
        g->setTextMatrix(row, ColOrderPrice, QStringLiteral("0.00"));
        g->setTextMatrix(row, ColOrderQty, QStringLiteral("0.00"));
        // These values belonged to the drug that was in the row before and would be wrong for the
        // new one.
        for (int c : {int(ColBatch), int(ColUseful), int(ColPrice), int(ColQty), int(ColAmount)})
            g->setTextMatrix(row, c, QString());
        g->setTextMatrix(row, ColZlzk, QStringLiteral("合格"));
        g->setTextMatrix(row, ColYsjl, QStringLiteral("合格"));
        // Defaults from the drug's last company purchase only.
        const RowSet last = DataEnv::instance().open(QStringLiteral("SelJhLastCompanyLine"), {mediId});
        // Without an earlier purchase the price, expiry and batch stay empty. What is filled in
        // here is a proposal that the user can type over.
        if (!last.isEmpty()) {
            g->setCellMoney(row, ColPrice, Money::fromStored(last.value(0, QStringLiteral("JHPrice"))), 3);
            g->setTextMatrix(row, ColUseful,
                             last.value(0, QStringLiteral("UsefulDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
            g->setTextMatrix(row, ColBatch, last.text(0, QStringLiteral("BatchNo")));
        }
        // The retail price of the unit offered: Enter may pass over the unit,
        // and the price typed next is weighed against it.
        const RowSet sale = DataEnv::instance().open(QStringLiteral("SelMediUnitSalePrice"),
                                                     {mediId, GetItemCode(field("Unit"))});
        g->setCellMoney(row, ColSalePrice, sale.isEmpty() ? Money() : Money::fromStored(sale.value(0, 0)), 2);
        moveTo(row, g->cellMoney(row, ColBatchSale) == Money::fromInt(1) ? ColBatch : ColUnit);
        // A drug typed in the blank last row makes that row a real line, so a new blank row has to
        // follow. This comes before finishCell because the total stops at rows() - 2: with 2 rows
        // the loop would end at 0 and miss the line, with 3 it reaches row 1.
        if (row == g->rows() - 1)
            g->setRows(g->rows() + 1);
        SetRowNo(g, true);
        finishCell(row, col);
        return;
    }
    case ColBatch:
        if (g->cellMoney(row, ColBatchSale) == Money())
            return;
        if (value.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("药品批号"), 1);
            mclsEdit->CancelInput();
            return;
        }
        g->setTextMatrix(row, ColBatch, value);
        // A line with an ordered quantity keeps the order's unit, so the cursor goes past the unit
        // to the expiry date.
        moveTo(row, g->cellMoney(row, ColOrderQty) == Money() ? ColUnit : ColUseful);
        finishCell(row, col);
        return;
    case ColUnit: {
        if (value.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        g->setTextMatrix(row, ColUnit, value);
        moveTo(row, g->cellMoney(row, ColBatchSale) == Money::fromInt(1) ? ColUseful : ColPrice);
        ShowDrugPanels();
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelMediUnitSalePrice"),
                                                   {g->textMatrix(row, ColMedi).trimmed(), GetItemCode(value)});
        // Retail prices are kept per unit, so a new unit needs its own price here. The purchase
        // price typed afterwards is compared with this cell, and a unit without a retail price
        // gives zero.
        g->setCellMoney(row, ColSalePrice, rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, 0)), 2);
        finishCell(row, col);
        return;
    }
    case ColUseful:
        g->setTextMatrix(row, ColUseful, value);
        moveTo(row, ColPrice);
        finishCell(row, col);
        return;
    case ColPrice: {
        const Money price = g->enteredMoney(row, col, value);
        // Zero is accepted as a price, for goods received free of charge for instance; a negative
        // price is not.
        if (price < Money()) {
            ShowMsg(QStringLiteral("进货单价"), 11);
            mclsEdit->CancelInput();
            return;
        }
        const RowSet last = DataEnv::instance().open(QStringLiteral("SelJhLastPrice"), {g->textMatrix(row, ColMedi).trimmed()});
        // The two questions are independent. With a last price of 5.00 and a retail price of 6.00,
        // typing 6.00 asks both, 5.50 asks the first alone, and 5.00 asks neither. Any answer but
        // Yes cancels the entry.
        if (!last.isEmpty() && price > Money::fromStored(last.value(0, 0))
            && Msg::box(QStringLiteral("进价大于上次进价，是否同意录入？"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                   != Msg::AnsYes) {
            mclsEdit->CancelInput();
            return;
        }
        // A line without a known retail price holds zero here, so any price that gets this far
        // brings up the question.
        if (price >= g->cellMoney(row, ColSalePrice)
            && Msg::box(QStringLiteral("进价大于等于零售价，是否同意录入？"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                   != Msg::AnsYes) {
            mclsEdit->CancelInput();
            return;
        }
        // The range is tested with the quantity already in the line, before the price is stored.
        // ColQty makes the same test the other way round, so the two cells can be filled in either
        // order.
        if (!amountFits(row, price, g->cellMoney(row, ColQty))) {
            mclsEdit->CancelInput();
            return;
        }
        g->setCellMoney(row, ColPrice, price, 3);
        moveTo(row, ColQty);
        finishCell(row, col);
        return;
    }
    case ColQty: {
        const Money q = g->enteredMoney(row, col, value);
        // Zero is refused as well as a negative quantity, the same rule that Test applies before
        // saving.
        if (q <= Money()) {
            ShowMsg(QStringLiteral("进货数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        if (!amountFits(row, g->cellMoney(row, ColPrice), q)) {
            mclsEdit->CancelInput();
            return;
        }
        // The quantity has to be stored before finishCell, which computes the amount from the
        // cells.
        g->setCellMoney(row, ColQty, q, 3);
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelMediUnitSalePrice"),
                                                   {g->textMatrix(row, ColMedi).trimmed(),
                                                    GetItemCode(g->textMatrix(row, ColUnit).trimmed())});
        if (!rs.isEmpty()) {
            const Money sale = Money::fromStored(rs.value(0, 0));
            // The margin of the line is the retail price less the purchase price, times the
            // quantity: 12.00 against 8.00 for 10 units gives 40.00. It is negative when the goods
            // cost more than they sell for.
            g->setCellMoney(row, ColJxce, (sale - g->cellMoney(row, ColPrice)) * q, 2);
            g->setCellMoney(row, ColSalePrice, sale, 2);
        } else {
            g->setTextMatrix(row, ColJxce, QStringLiteral("0.00"));
            g->setTextMatrix(row, ColSalePrice, QStringLiteral("0.00"));
        }
        moveTo(row, ColStock);
        finishCell(row, col);
        return;
    }
    case ColZlzk:
    case ColYsjl:
        g->setTextMatrix(row, col, value);
        moveTo(row, col + 1);
        finishCell(row, col);
        return;
    case ColStock:
        // The same drug may stand on several lines as long as the batch or the warehouse differs.
        // The test waits for the warehouse because it is the last of the three values to be typed.
        // A match cancels the entry.
        if (FindSameMedi(3, g, g->textMatrix(row, ColMedi).trimmed(), ColMedi, g->textMatrix(row, ColBatch).trimmed(),
                         ColBatch, value.trimmed(), ColStock)) {
            mclsEdit->CancelInput();
            return;
        }
        g->setTextMatrix(row, ColStock, value);
        // The warehouse ends the line, so entry goes on with the drug of the next row. The limit
        // keeps the cursor inside the grid when this is the last row.
        moveTo(qMin(row + 1, g->rows() - 1), ColMedi);
        finishCell(row, col);
        return;
    default:
        finishCell(row, col);
        return;
    }
}

void frmJH::mclsEdit_OverGrdInput(int row, int col)
{
    BillWindow::mclsEdit_OverGrdInput(row, col);
}

void frmJH::ShowDrugPanels()
{
    // A widget counts as invisible until its window is shown, so the bar's visibility alone would
    // block the panels in a window still being opened. The right decides in that case.
    if (!StatusBar1->isVisible() && !JudgeRight(RightJhPrice))
        return;
    const int r = grdData->row();
    const QString medi = grdData->textMatrix(r, ColMedi).trimmed();
    // The blank entry row has no drug, so its panels are emptied and do not keep the figures of
    // the line left before.
    if (r < 1 || medi.isEmpty()) {
        for (QLabel *p : panels)
            p->clear();
        return;
    }
    const QString unit = grdData->textMatrix(r, ColUnit).trimmed();
    panels[0]->setText(QStringLiteral("编码：") + medi);
    panels[1]->setText(QStringLiteral("名称：") + grdData->textMatrix(r, ColName));
    // The first three texts come from the grid and are set before any query, so they are there
    // even if the price lookup fails.
    panels[2]->setText(QStringLiteral("单位:") + GetItemName(unit));
    try {
        // The price procedures come with the order window; without them the
        // panels stay empty.
        if (Procedures::has(QStringLiteral("Return_JHPrice"))) {
            const ProcResult p = Procedures::call(conn(), QStringLiteral("Return_JHPrice"), {medi, GetItemCode(unit)});
            auto price = [&](const char *col) {
                const int i = p.rows.columnIndex(QString::fromUtf8(col));
                // No row, a missing column or a null price is shown as "0.000".
                if (p.rows.isEmpty() || i < 0 || p.rows.value(0, i).isNull())
                    return QStringLiteral("0.000");
                return Money::fromStored(p.rows.value(0, i)).toString(3);
            };
            panels[3]->setText(QStringLiteral("高进价:") + price("最高进价"));
            panels[4]->setText(QStringLiteral("低进价:") + price("最低进价"));
            panels[5]->setText(QStringLiteral("均进价:") + price("平均进价"));
        }
        if (Procedures::has(QStringLiteral("Return_LastPrice"))) {
            const ProcResult p = Procedures::call(conn(), QStringLiteral("Return_LastPrice"), {medi, GetItemCode(unit)});
            // The last price is taken from the first column of the result. No row means that no
            // earlier price was found, which is told in words and not as a zero.
            panels[6]->setText(p.rows.isEmpty() ? QStringLiteral("未找到最近的进价")
                                                : QStringLiteral("近进价:")
                                                      + Money::fromStored(p.rows.value(0, 0)).toString(3));
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, QString());
    }
}

// ================================================================ supplier

void frmJH::cboGHS_Click()
{
    const QString now = cboGHS->currentText();
    // Also ends the call when the same supplier is picked again, so no question is asked and the
    // lines stay.
    if (now == m_lastGHS)
        return;
    // The box already shows the new supplier while the lines still belong to the old one. A Yes
    // saves them under the old one, because saveHeader takes m_lastGHS before the text of the box.
    if (changed()) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsYes) {
            if (!saveThenOfferCheck(1)) {
                // A failed or refused save must not lose the lines, so the box goes back to the
                // old supplier. The text is set after the index, since setting the index replaces
                // the text. An answer other than Yes or No does the same below.
                cboGHS->setCurrentIndex(m_lastGHSIndex);
                cboGHS->setEditText(m_lastGHS);
                return;
            }
        } else if (answer != Msg::AnsNo) {
            cboGHS->setCurrentIndex(m_lastGHSIndex);
            cboGHS->setEditText(m_lastGHS);
            return;
        }
    }
    // Another supplier starts a new receipt for it: the lines and number of
    // the old one do not belong to it.
    if (!m_lastGHS.isEmpty() || !txtFormNo->text().isEmpty() || state() != 1) {
        // The position is kept because state 1 empties the supplier box in stateChanged; the new
        // supplier is put back after SetState. The changed mark is dropped first, as the user has
        // already decided about the old lines.
        const int index = cboGHS->currentIndex();
        setChanged(false);
        SetState(1);
        cboGHS->setCurrentIndex(index);
        cboGHS->setEditText(now);
    }
    // Set last, so that the old supplier stays in force during a save and while the question is
    // open.
    m_lastGHS = now;
    m_lastGHSIndex = cboGHS->currentIndex();
    const RowSet link = DataEnv::instance().open(QStringLiteral("SelGhsLink"), {GetItemCode(now)});
    TxtLink->setText(link.isEmpty() ? QString() : link.text(0, QStringLiteral("linkman")));
}

// Enter or Right in the supplier box: the re-selection rule, then the lookup
// of what was typed; a supplier moves on to the payment kind, nothing opens
// the list.
void frmJH::cboGHS_KeyDown()
{
    // The change rule runs on the text as typed, and the lookup may then turn that text into a
    // full supplier entry. The result is taken over as the supplier in force without a second
    // question, since it is the same choice.
    cboGHS_Click();
    SearchGhsCombo(cboGHS);
    m_lastGHS = cboGHS->currentText();
    m_lastGHSIndex = cboGHS->currentIndex();
    // An empty box means that nothing was settled, so the list opens for a choice. The focus stays
    // here until there is some text.
    if (cboGHS->currentText().trimmed().isEmpty()) {
        if (cboGHS->count() > 0)
            cboGHS->showPopup();
    } else {
        CmbJkStyle->setFocus();
    }
    const QString text = cboGHS->currentText();
    // The contact is read again because the lookup may have changed the text since cboGHS_Click
    // ran. A text without "-" has no code part to look up.
    if (text.contains(QLatin1Char('-'))) {
        try {
            const RowSet link = DataEnv::instance().open(QStringLiteral("SelGhsLink"), {GetItemCode(text)});
            TxtLink->setText(link.isEmpty() ? QString() : link.text(0, QStringLiteral("linkman")));
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::Information, QString());
        }
    }
}

void frmJH::CmdAddSupp_Click()
{
    RunMainMenuItem(QStringLiteral("mnuBaseInfoGHS"));
    // The refill keeps the supplier in force.
    const QString text = cboGHS->currentText();
    try {
        FillGHSCbo(cboGHS);
    } catch (const DbError &) {
    }
    // A name that is not in the refilled list gives index -1, which clears the text, so the text
    // is set again afterwards.
    cboGHS->setCurrentIndex(cboGHS->findText(text));
    cboGHS->setEditText(text);
    // The refill can shift positions, and cboGHS_Click uses this index to restore the supplier. It
    // is renewed just when the box shows the supplier in force; a text still being typed must not
    // change it.
    if (text == m_lastGHS)
        m_lastGHSIndex = cboGHS->currentIndex();
    ShowForm(this);
}

void frmJH::Command1_Click()
{
    // The line editor offers the items of cboStock as the warehouse list.
    RunMainMenuItem(QStringLiteral("mnuBaseInfoStock"));
    try {
        FillStockCbo(cboStock);
    } catch (const DbError &) {
    }
    ShowForm(this);
}

bool frmJH::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cboGHS || watched == cboGHS->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true keeps the key from going further: Enter does not trigger the usual
        // handling of the box, and Right does not move the text cursor.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right) {
            cboGHS_KeyDown();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ================================================================ states

void frmJH::stateChanged(int st)
{
    // Sets the controls that this window adds to the base class. State 1 is the empty receipt,
    // with nothing to print and no supplier in force. State 4 is the locked one, in which
    // grdData_KeyPress refuses input and labels can be printed.
    switch (st) {
    case 1:
        CmdTmPrint->setEnabled(false);
        cmdPrint->setEnabled(false);
        fraDJ->setEnabled(false);
        txtOrderFormNo->clear();
        txtMemo->clear();
        TxtLink->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        // With no supplier in force, the next choice in the box is the first for this receipt, not
        // a change from one supplier to another.
        m_lastGHS.clear();
        m_lastGHSIndex = -1;
        cmdOrderJH->setEnabled(true);
        ShowTotal();
        break;
    case 2:
        CmdTmPrint->setEnabled(false);
        // An order can be taken while the receipt has no order number. Once it has one, the button
        // stays off in states 2 and 3.
        cmdOrderJH->setEnabled(txtOrderFormNo->text().isEmpty());
        break;
    case 3:
        CmdTmPrint->setEnabled(false);
        cmdOrderJH->setEnabled(txtOrderFormNo->text().isEmpty());
        break;
    case 4:
        cmdOrderJH->setEnabled(false);
        CmdTmPrint->setEnabled(true);
        break;
    case 8:
        CmdTmPrint->setEnabled(false);
        break;
    default: break;
    }
}

// ================================================================ save and check

bool frmJH::Test()
{
    // Receipts are accepted in a shop of type 1 alone; any other type ends the test before the
    // data is looked at.
    if (GetFdType(gShopId) != 1) {
        Msg::info(QStringLiteral("本店不是总店,没有建立基本信息的权限！"));
        return false;
    }
    // The code is required here, not just some text, because saveHeader stores the code.
    if (GetItemCode(cboGHS->currentText()).isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return false;
    }
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    // Stops at the first bad line, names the problem and puts the cursor in the cell to correct.
    // The blank entry row at the end is not tested.
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        // Returns false so that a test below can report, move the cursor and leave Test in one
        // statement.
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            moveTo(r, col);
            grdData->setFocus();
            return false;
        };
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (grdData->cellMoney(r, ColBatchSale) == Money::fromInt(1) && grdData->textMatrix(r, ColBatch).trimmed().isEmpty())
            return refuse(QStringLiteral("请输入药品批号！！"), ColBatch);
        if (grdData->cellMoney(r, ColQty) <= Money())
            return refuse(QStringLiteral("进货数量不能小于等于0！！"), ColQty);
        if (grdData->textMatrix(r, ColStock).trimmed().isEmpty())
            return refuse(QStringLiteral("库房不能为空！！"), ColStock);
    }
    return true;
}

// Writes the head of the receipt through JHFormAdd. A result other than zero is raised as a
// DbError, so the caller cannot take it for a success.
void frmJH::saveHeader(const BillSaveArgs &a)
{
    // The user picks a date without a time, so the present time of day is added.
    const QDateTime created(dtpCreateDate->date(), QTime::currentTime());
    // The values are passed by position and have to stay in the order JHFormAdd expects. The
    // supplier is the one in force, which matters when the save was started by a change in the
    // supplier box. The payment kind goes as its code, "1" for "1-挂帐", or as the first character
    // if the text gives no code.
    QVariantList args{a.formNo,
                      txtOrderFormNo->text().trimmed(),
                      GetItemCode(m_lastGHS.isEmpty() ? cboGHS->currentText() : m_lastGHS),
                      QString(),
                      QVariant::fromValue(lineTotal()),
                      a.operId,
                      txtMemo->text().trimmed(),
                      a.newEdit,
                      0,
                      created,
                      GetItemCode(CmbJkStyle->currentText()).isEmpty() ? CmbJkStyle->currentText().left(1)
                                                                        : GetItemCode(CmbJkStyle->currentText()),
                      QString(),
                      cmbJhStyle->currentText().trimmed()};
    // A fresh draw under "EDIT" cannot happen; the server rewrites with 0.
    if (DataEnv::instance().execute(QStringLiteral("JHFormAdd"), args) != 0)
        throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
}

void frmJH::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    // The first ten characters are the date itself. An empty or incomplete text gives an invalid
    // QDate, which is passed on as it is.
    const QDate useful = QDate::fromString(g->textMatrix(r, ColUseful).trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    // Unit and warehouse cells hold a code with a name, and just the code is stored. Money goes in
    // its stored form, not as the rounded text of the cell.
    Procedures::call(conn(), QStringLiteral("hsp_JHFormDetailAdd"),
                     {a.formNo, g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                      GetItemCode(g->textMatrix(r, ColUnit).trimmed()), useful,
                      g->cellMoney(r, ColPrice).toStored(), g->cellMoney(r, ColQty).toStored(), a.operId, 0,
                      g->textMatrix(r, ColZlzk), g->textMatrix(r, ColYsjl), GetItemCode(g->textMatrix(r, ColStock).trimmed()),
                      g->cellMoney(r, ColSalePrice).toStored()});
}

bool frmJH::applyCheck(int)
{
    // Zero from the procedure means that the check went through; any other result is reported as
    // false.
    return DataEnv::instance().execute(QStringLiteral("JHFormCheck"),
                                       {txtFormNo->text().trimmed(), gCurUser.UserID, 0})
           == 0;
}

// Yes to "save first?" before a new bill, the browse list or the close saves
// as the Save button does, check question included.
bool frmJH::saveAnswered()
{
    if (!hasRight(RightJH)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return false;
    }
    return saveThenOfferCheck(1);
}

void frmJH::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void frmJH::browseBills()
{
    // The widths and alignments belong to the six columns of the result in order, with the
    // alignment codes used in newGrid: 1 left, 4 centre, 7 right.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowJHForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1200, 1300, 1300}, {1, 1, 1, 7, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void frmJH::LoadBill(const QString &formNo)
{
    // Describes how to read and show a receipt and leaves the running of these steps to
    // loadBillWith. Loading from the browse list comes through here.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJHForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJHFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("JHFormNO")));
        txtOrderFormNo->setText(head.text(0, QStringLiteral("OrderFormNO")));
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        const QString ghs = head.text(0, QStringLiteral("GHS"));
        // A supplier no longer in the list gives index -1; setting the text afterwards still shows
        // the name stored with the receipt.
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        // Makes the loaded supplier the one in force, so that confirming it in the box is not
        // taken for a change that would start a new receipt.
        m_lastGHS = ghs;
        m_lastGHSIndex = cboGHS->currentIndex();
        txtMemo->setText(head.text(0, QStringLiteral("Memo")));
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
        // A stored text that matches no entry leaves the combo without a selection.
        CmbJkStyle->setCurrentIndex(CmbJkStyle->findText(head.text(0, QStringLiteral("jkfs"))));
        cmbJhStyle->setCurrentIndex(cmbJhStyle->findText(head.text(0, QStringLiteral("JhStyle"))));
    };
    // `i` counts the records from 0 and `r` is the grid row that shows the record. The grid
    // pointer is copied into the callback, so it does not depend on a local variable of LoadBill.
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("JHPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        const Money sale = Money::fromStored(lines.value(i, QStringLiteral("saleprice")));
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("MediID")));
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColBatch, lines.text(i, QStringLiteral("BatchNo")));
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("Unit")));
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColUseful, lines.value(i, QStringLiteral("UsefulDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        g->setTextMatrix(r, ColClass, lines.text(i, QStringLiteral("MediClass")));
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("Factory")));
        // Cells keep the stored figures; the text only shows them.
        g->setCellMoney(r, ColOrderPrice, Money::fromStored(lines.value(i, QStringLiteral("OrderPrice"))), 3);
        g->setCellMoney(r, ColOrderQty, Money::fromStored(lines.value(i, QStringLiteral("OrderQuantity"))), 3);
        g->setCellMoney(r, ColPrice, price, 3);
        g->setCellMoney(r, ColQty, qty, 3);
        // The amount and, further down, the margin are calculated from the loaded prices and
        // quantity by the same formulas as during entry, so an opened receipt shows the same
        // figures as when it was typed.
        g->setCellMoney(r, ColAmount, Money::lineAmount(price, qty), 2);
        g->setTextMatrix(r, ColBatchSale, lines.text(i, QStringLiteral("BatchSale")));
        g->setTextMatrix(r, ColZlzk, lines.text(i, QStringLiteral("zlzk")));
        g->setTextMatrix(r, ColYsjl, lines.text(i, QStringLiteral("ysjl")));
        g->setTextMatrix(r, ColStock, lines.text(i, QStringLiteral("stock")));
        g->setCellMoney(r, ColSalePrice, sale, 2);
        g->setCellMoney(r, ColJxce, (sale - price) * qty, 2);
    };
    // The total needs the lines in the grid, so it is shown once they are loaded.
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    loadBillWith(formNo, load);
}

// ================================================================ orders

void frmJH::cmdOrderJH_Click()
{
    // The button is off while the order picker is open, so a second click cannot open another one.
    SetCmdEnabled(cmdOrderJH, false);
    try {
        // A receipt takes goods from one order. The button is switched on again at the end even
        // after an order was taken, and this test answers the next click.
        if (!txtOrderFormNo->text().isEmpty()) {
            Msg::info(QStringLiteral("此进货单已确定订单！！"));
        } else if (cboGHS->currentText().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("请先选择供货商！！"));
            cboGHS->setFocus();
        } else {
            const RowSet lines = frmJHByOrder::Init(cboGHS->currentText().trimmed());
            FillFromOrder(lines);
            // Leaving the picker without a choice gives no lines, and then the receipt is not
            // marked as changed.
            if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty() && !lines.isEmpty())
                setChanged(true);
        }
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdOrderJH_Click"), QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdOrderJH, true);
}

void frmJH::FillFromOrder(const RowSet &lines)
{
    if (lines.isEmpty())
        return;
    // The rows are about to be rebuilt, so an open cell editor is closed first; otherwise it could
    // deliver its value into a line of the order.
    mclsEdit->StopInput();
    // One receipt refers to one order, so the number of the first line stands for the whole
    // result.
    txtOrderFormNo->setText(lines.text(0, QStringLiteral("OrderFormNO")));
    FlexGrid *g = grdData;
    g->setRedraw(false);
    // Cuts the grid to the captions and one row, which is then cleared. Lines typed before are
    // replaced by those of the order, not added to.
    g->setRows(2);
    int clearRow = 1;
    ClearGridRow(g, clearRow);
    // An order has no expiry date, so 30 days from today is entered as a starting value for the
    // user to replace.
    const QString useful = QDate::currentDate().addDays(30).toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < lines.count(); ++i) {
        const int r = i + 1;
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("OrderPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("MediID")));
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("Unit")));
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColClass, lines.text(i, QStringLiteral("MediClass")));
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("Factory")));
        g->setTextMatrix(r, ColUseful, useful);
        // The order's price and quantity fill both pairs of columns: one keeps what was ordered,
        // the other is what was received and can be edited. A price above zero also fixes the
        // unit. Batch and warehouse are not filled here, and Test asks for the warehouse, and for
        // the batch of a batch drug, before saving.
        g->setCellMoney(r, ColOrderPrice, price, 3);
        g->setCellMoney(r, ColPrice, price, 3);
        g->setCellMoney(r, ColOrderQty, qty, 3);
        g->setCellMoney(r, ColQty, qty, 3);
        g->setCellMoney(r, ColAmount, Money::lineAmount(price, qty), 2);
        g->setTextMatrix(r, ColBatchSale, lines.text(i, QStringLiteral("BatchSale")));
        // One row is added for each line, so a blank row stays at the end: 3 lines on top of the 2
        // starting rows make 5, with the lines in rows 1 to 3 and row 4 free.
        g->setRows(g->rows() + 1);
    }
    SetRowNo(g, true);
    g->setRedraw(true);
    ShowTotal();
}

// Writes an arrival notice for this receipt as an order that is already checked, under the
// receipt's own number. On false, a text in `failure` is left for the caller to log; an empty one
// means that the user has already been told.
bool frmJH::createOrder(QString &failure)
{
    const QString no = txtFormNo->text().trimmed();
    // The notice has one line per drug: the receipt's lines of a drug (its
    // batches and warehouses) are added up; the price is the one they share,
    // else their amount over their quantity.
    struct NoticeLine {
        QString mediId, unitId;
        Money qty, amount, price;
        bool onePrice = true;
    };
    std::vector<NoticeLine> notice;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        const QString medi = grdData->textMatrix(r, ColMedi).trimmed();
        if (medi.isEmpty())
            continue;
        const QString unit = GetItemCode(grdData->textMatrix(r, ColUnit).trimmed());
        const Money price = grdData->cellMoney(r, ColPrice);
        const Money qty = grdData->cellMoney(r, ColQty);
        auto it = std::find_if(notice.begin(), notice.end(), [&](const NoticeLine &l) { return l.mediId == medi; });
        if (it == notice.end()) {
            notice.push_back({medi, unit, qty, Money::lineAmount(price, qty), price, true});
            continue;
        }
        // Quantities in different units cannot be added up, so the notice is refused before the
        // transaction begins. The text is cleared after it is shown, which tells the caller not to
        // report it again.
        if (it->unitId != unit) {
            failure = QStringLiteral("药品[%1]在进货单中有不同的单位，不能生成到货通知单！").arg(medi);
            Msg::info(failure);
            failure.clear();
            return false;
        }
        it->qty += qty;
        it->amount += Money::lineAmount(price, qty);
        // Once a line with another price has been met this stays false, even if later lines have
        // the first price again.
        it->onePrice = it->onePrice && it->price == price;
    }
    Connection &c = conn();
    try {
        // The head, the lines, the check and the mark as taken belong together. An error before
        // the commit leaves through the handler below, and the notice is not kept in part.
        Transaction t(c);
        // The notice has the date alone: Qt sets the time to midnight when none is given.
        QVariantList head{no, GetItemCode(cboGHS->currentText()), QDateTime(dtpCreateDate->date(), QTime()),
                          QVariant::fromValue(lineTotal()), gCurUser.UserID,
                          QStringLiteral("") + txtMemo->text().trimmed(), 0, 0};
        if (DataEnv::instance().execute(QStringLiteral("OrderFormAdd"), head) != 0)
            throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
        for (const NoticeLine &l : notice) {
            // Two batches of a drug, 10 at 2.00 and 30 at 3.00, have an amount of 110 and a
            // quantity of 40, which gives a price of 2.75. A shared price is used as it is, so no
            // rounding from the division can change it.
            const Money price = l.onePrice ? l.price : l.amount / l.qty;
            Procedures::call(c, QStringLiteral("hsp_OrderFormDetailAdd"),
                             {no, l.mediId, l.unitId, price.toStored(), l.qty.toStored(), gCurUser.UserID, 0,
                              QStringLiteral(""), 1});
        }
        // Comes after the lines, so that the check finds the notice complete.
        if (DataEnv::instance().execute(QStringLiteral("OrderFormCheck"), {no, gCurUser.UserID, 0}) != 0)
            throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
        // The notice is this receipt's own: the picker never offers it again.
        DataEnv::instance().execute(QStringLiteral("OrderFormTakenByJH"), {no, no});
        t.commit();
        return true;
    } catch (const std::exception &e) {
        // A DbError has its own message text, which is preferred to the plain text of the
        // exception.
        if (const auto *db = dynamic_cast<const DbError *>(&e))
            failure = db->text();
        else
            failure = QString::fromLocal8Bit(e.what());
        return false;
    }
}

void frmJH::CmdCreatOrder_Click()
{
    const QString no = txtFormNo->text().trimmed();
    if (no.isEmpty()) {
        Msg::info(QStringLiteral("进货单号，不能为空 ！ "));
        return;
    }
    // The right to check orders is asked for before the database is read, since the notice is
    // checked as soon as it is written.
    if (!JudgeRight(RightOrderCheck)) {
        Msg::info(QStringLiteral("您没有复核权限！！"));
        return;
    }
    try {
        // The notice uses the receipt's number as its order number, so a search by that number
        // tells whether it was made before. If the search fails nothing is created, because a
        // second notice could not be ruled out.
        if (!DataEnv::instance().open(QStringLiteral("SelOrderFormByNo"), {no}).isEmpty()) {
            Msg::info(QStringLiteral("此进货单已经生成到货通知单！"));
            return;
        }
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("CmdCreatOrder_Click"), QString::fromLocal8Bit(e.what()));
        ShowMsg(QString(), 4);
        return;
    }
    QString failure;
    // A false with an empty text is the refusal over different units, which createOrder has
    // already shown; it is neither logged nor reported again.
    if (!createOrder(failure) && !failure.isEmpty()) {
        // The transaction has ended: nothing of the notice remains.
        WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("CmdCreatOrder_Click"), failure);
        ShowMsg(QString(), 4);
    }
}

// ================================================================ prints and labels

namespace {
void caption(Rpt::Report &r, const QString &name, const QString &text)
{
    r.control(name).caption = text;
}
}

void frmJH::show(const Rpt::Report &report, bool modal, std::function<void()> onClose)
{
    // With the hook set no preview opens, and `onClose` is not called either. Code that relies on
    // the callback, such as the focus change after FunJH, sees no effect then.
    if (onPreview)
        onPreview(report);
    else
        Rpt::preview(report, modal, this, std::move(onClose));
}

// Prints the receipt itself. The lines are read by number, but the heading is taken from the
// fields of the window, so the window has to be showing the same receipt. Errors are not caught
// here, unlike in the two prints below, and go to the caller.
void frmJH::FunJH(const QString &formNo)
{
    const QString no = formNo.trimmed();
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJJHBase"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    // Applies the settings stored under this report name to the sections and controls passed in,
    // and returns the width within which the title is centred.
    const int width = ApplyRptStyle(QStringLiteral("进货入库单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("Lblrptshowsoft")),
                                    goPaper, rowHeight);
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(conn(), QStringLiteral("Lsp_RptDJJHForm"), QVariantList{no}).rows);
    r.tag = QStringLiteral("进货单据报表");
    title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("药品入库通知单");
    Rpt::centreTitle(title, width);
    caption(r, QStringLiteral("FormNo"),
            QStringLiteral("进货单号：") + no + QStringLiteral(" 订货单号：") + txtOrderFormNo->text().trimmed());
    caption(r, QStringLiteral("CreateDate"),
            QStringLiteral("进货日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd")));
    caption(r, QStringLiteral("GHS"), QStringLiteral("供货商：") + GetItemName(cboGHS->currentText()));
    caption(r, QStringLiteral("Operater"), QStringLiteral("操作员：") + GetItemCode(txtUsers->text()));
    caption(r, QStringLiteral("LblJkfs"), QStringLiteral("结款方式：") + CmbJkStyle->currentText());
    r.control(QStringLiteral("LblRptShowSoft")).visible = false;
    // This preview is not modal, so the focus is moved by a callback when it closes and not by
    // code after this line.
    show(r, false, focusNewOnPreviewClose());
}

void frmJH::PrintGspRecord(const QString &formNo)
{
    try {
        // Uses its own layout and adapts it by setting captions and hiding or showing single
        // controls by name. A control renamed in the layout has to be renamed here too.
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspjhreport"));
        r.data = Rpt::DataSource::fromRowSet(
            Procedures::call(conn(), QStringLiteral("hsp_RPTGspJhReport"), QVariantList{formNo.trimmed()}).rows);
        r.tag = QStringLiteral("药品购进验收入库记录");
        caption(r, QStringLiteral("lblshopname"), gSysPara.ShopName.trimmed() + QStringLiteral("药品入库通知单"));
        caption(r, QStringLiteral("LblStyple"), CmbJkStyle->currentText());
        caption(r, QStringLiteral("Label5"), QStringLiteral("入库日期："));
        caption(r, QStringLiteral("Label10"), QStringLiteral("数量"));
        r.control(QStringLiteral("Label4")).visible = true;
        caption(r, QStringLiteral("Label23"), QStringLiteral("采购员："));
        r.control(QStringLiteral("Text3")).visible = false;
        caption(r, QStringLiteral("Label21"), QStringLiteral("备注"));
        show(r, true);
    } catch (const std::exception &) {
        // The record is a courtesy print: a failure ends it without a message.
    }
}

void frmJH::PrintSaleBill(const QString &formNo)
{
    const QString no = formNo.trimmed();
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptBsSaleGroup"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发销售单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblFootNode")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblFootSoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(
            Procedures::call(conn(), QStringLiteral("Lsp_RptJhToBSSaleForm"), QVariantList{no}).rows);
        r.tag = QStringLiteral("批发销售单据报表");
        // The receipt is printed from the supplier's side, as the sale that it was for them: the
        // supplier's name is in the title, this shop is the customer, and the receipt number
        // serves as the sales number.
        title.caption = GetItemName(cboGHS->currentText()) + QStringLiteral("药品销售（出库复核记录）");
        Rpt::centreTitle(title, width);
        caption(r, QStringLiteral("Lblfs"), QStringLiteral("结款方式：") + GetItemName(CmbJkStyle->currentText()));
        caption(r, QStringLiteral("Lbl单号"), QStringLiteral("销售单号：") + no);
        // The receipt's own date: a printed record carries only dates the data holds.
        caption(r, QStringLiteral("Lbl日期"),
                QStringLiteral("销售日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd")));
        caption(r, QStringLiteral("Lbl供货商"), QStringLiteral("客户：") + gSysPara.ShopName.trimmed());
        caption(r, QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed()));
        caption(r, QStringLiteral("Lblgsp"), QString());
        show(r, true);
    } catch (const std::exception &) {
        // Ends quietly, as this print always has.
    }
}

void frmJH::cmdPrint_Click()
{
    printBillOrRecord([this](const QString &no) { FunJH(no); }, [this](const QString &no) { PrintGspRecord(no); });
}

void frmJH::Command2_Click()
{
    try {
        PrintSaleBill(txtFormNo->text());
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdPrint_Click"), QString::fromLocal8Bit(e.what()));
        SetCmdEnabled(cmdPrint, true);
    }
}

void frmJH::CmdTmPrint_Click()
{
    // The result is not needed, because a failure has already been logged and shown there. The
    // labels are made from the stored lines of this number, not from the grid.
    JhLabels::CmdTmPrint(txtFormNo->text().trimmed(), this);
}
