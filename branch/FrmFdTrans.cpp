/*
 * Runs the bill with which a store transfers drugs to another: lines are typed or filled from a
 * requisition or slow-selling stock, then validated, saved, checked, voided and printed. A typed
 * value goes from grdData_KeyPress through mclsEdit_FinishInput to one accept function, which
 * tests it, writes the cells, refreshes the total and marks the bill changed with SetState(8). The
 * fills go through writeLines instead. m_reqNo ties the bill to its requisition, m_voided keeps
 * the void button off, and a visible imgCheck closes the lines of checked and voided bills alike.
 */
#include "FrmFdTrans.h"
#include "BranchWindowSupport.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FdTransferServer.h"
#include "FrmBrowFdJxqMedi.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockTests.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "RowField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {
const QString HeadOffice = QStringLiteral("1000");
const QString SpecialRoom = QStringLiteral("9999");
const QString Caption = QStringLiteral("分店调拨管理");
// The slack by which a typed quantity may exceed the stock shown. One raw step is 0.0001, so 10
// steps make 0.001.
const Money Tolerance = Money::fromRaw(10);   // 0.001

Connection &conn()
{
    return DataEnv::instance().Conn();
}

struct ColDef {
    const char *caption;
    int width;
    int align;
};
// The entries are matched to the columns by position: newGrid gives entry c to column c. A column
// added to the enum needs its entry at the same place here. Width 0 hides a column that only holds
// data for the line.
const ColDef Cols[FrmFdTrans::ColCount] = {
    {"序号", 460, 4},      {"药品编码", 1100, 1}, {"店内码", 1500, 1},   {"药品批号", 1230, 1},
    {"药品名称", 1600, 1}, {"单位", 800, 1},      {"规格", 1000, 1},     {"药品类别", 1400, 1},
    {"库存数量", 1200, 7}, {"调拨数量", 1425, 7}, {"隐藏列", 0, 1},      {"进货单价", 1200, 7},
    {"零售价", 1200, 7},   {"批发价", 800, 7},    {"零售金额", 1200, 7}, {"批发金额", 1200, 7},
    {"隐藏列", 0, 1},      {"有效期", 1300, 4},   {"调拨货位", 1100, 1}, {"接收货位", 1100, 1},
};

// The stock room as "code-name", empty when there is none of that code.
QString roomText(const QString &stockId)
{
    // A blank code is answered without a query. The text built below has the same code-and-name
    // form as the location cells, from which GetItemCode takes the code back when the line is
    // saved.
    if (stockId.trimmed().isEmpty())
        return QString();
    const RowSet rs = conn().query(QStringLiteral("SELECT StockID, StockName FROM StockList WHERE StockID = ?"),
                                   {stockId.trimmed()});
    if (rs.isEmpty())
        return QString();
    return rs.text(0, QStringLiteral("StockID")).trimmed() + QLatin1Char('-') + rs.text(0, QStringLiteral("StockName")).trimmed();
}

// The type of a store by its row; -1 when it has none.
int storeType(const QString &fdId)
{
    // A missing row and a NULL type both give -1, which matches none of the types tested in this
    // window (0, 1 and 2).
    const QVariant v = conn().scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {fdId});
    return v.isValid() && !v.isNull() ? v.toInt() : -1;
}

// The void's COMMIT failed and its mark is not seen, yet may come back.
QString voidUnsettledText(const QString &formNo)
{
    return QStringLiteral("调拨单号为：%1 单据作废时与数据库的连接中断，不能确定是否已作废！\n"
                          "请先查询此单据：已作废则不要再作废。")
        .arg(formNo);
}

// The batch's stock row in one unit, without messages.
RowSet unitStockRow(const QString &stockId, const QString &mediId, const QString &batchNo, const QString &unitId)
{
    return Procedures::call(conn(), QStringLiteral("Lsp_GetStockbyUnit"), QVariantList{stockId, mediId, batchNo, unitId})
        .rows;
}
}

FrmFdTrans::FrmFdTrans(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdTrans"));
    resize(1000, 640);
    lblFormNO->setText(QStringLiteral("调拨单号:"));
    lblDate->setText(QStringLiteral("调拨日期:"));
    lblUsers->setText(QStringLiteral("操 作 员:"));

    Label7 = new QLabel(QStringLiteral("目的分店:"), fraFormInfo);
    Label7->setObjectName(QStringLiteral("Label7"));
    cboToStock = new QComboBox(fraFormInfo);
    cboToStock->setObjectName(QStringLiteral("cboToStock"));
    cboToStock->setEditable(true);
    cboToStock->setInsertPolicy(QComboBox::NoInsert);
    cboToStock->setMinimumContentsLength(14);
    Command1 = new QPushButton(QStringLiteral("..."), fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("分店信息 (F3)"));
    Command1->setAutoDefault(false);
    Command1->setMaximumWidth(32);
    lblMemo = new QLabel(QStringLiteral("备 注:"), fraFormInfo);
    lblMemo->setObjectName(QStringLiteral("lblMemo"));
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(Label7);
    info->addWidget(cboToStock, 2);
    info->addWidget(Command1);
    info->addSpacing(12);
    info->addWidget(lblMemo);
    info->addWidget(txtMemo, 3);

    cmdBrowQh = new QPushButton(QStringLiteral("浏览请货(&Q)"), fraCommand);
    cmdBrowQh->setObjectName(QStringLiteral("cmdBrowQh"));
    addCommandButton(cmdBrowQh, cmdPrint);
    CmdDjZf = new QPushButton(QStringLiteral("单据作废(&Z)"), fraCommand);
    CmdDjZf->setObjectName(QStringLiteral("CmdDjZf"));
    addCommandButton(CmdDjZf, cmdExit);
    Command2 = new QPushButton(QStringLiteral("装斗记录(&J)"), fraCommand);
    Command2->setObjectName(QStringLiteral("Command2"));
    addCommandButton(Command2, cmdExit);

    lblHJ = new QLabel(QStringLiteral("合计金额:"), this);
    lblHJ->setObjectName(QStringLiteral("lblHJ"));
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    // Qt emits activated only for a choice by the user. LoadBill and writeLines set the index in
    // code, so showing a bill does not mark it as changed through this connection.
    connect(cboToStock, &QComboBox::activated, this, [this](int) { SetState(8); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    connect(cmdBrowQh, &QPushButton::clicked, this, [this] { cmdBrowQh_Click(); });
    connect(CmdDjZf, &QPushButton::clicked, this, [this] { CmdDjZf_Click(); });
    // The cell still being edited is committed first; when that fails nothing is printed, so the
    // paper cannot differ from the grid.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdPrint_Click();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            Command2_Click();
    });
    cboToStock->installEventFilter(this);
    txtMemo->installEventFilter(this);

    // Held as a replaceable function; cmdBrowQh_Click tests that it is set before it calls it. The
    // picker gets this window twice, and the lines it yields can come back through takeOverStock.
    openSlowSellers = [](FrmFdTrans &w) {
        FrmBrowFdJxqMedi picker(&w, &w);
        ShowFormModal(&picker);
    };

    // The store that runs the window: the head office fills from
    // requisitions; a branch offers its slow-selling stock; a franchise store
    // (or a store without its row) neither.
    try {
        // A failed lookup counts as an unknown type: the window still opens, only without the fill
        // button.
        m_ownType = storeType(gShopId);
    } catch (const std::exception &) {
        m_ownType = -1;
    }
    // The head office is type 1 whatever its row says, even when the lookup above failed. The type
    // later decides what the fill button does, which location acceptDrug proposes and what the
    // check is told.
    if (gShopId == HeadOffice) {
        m_ownType = 1;
        cmdBrowQh->setText(QStringLiteral("浏览请货(&Q)"));
    } else if (m_ownType == 0) {
        cmdBrowQh->setText(QStringLiteral("滞销药品"));
    } else if (m_ownType != 1) {
        cmdBrowQh->hide();
    }
    refillStores();

    BillConfig cfg(QStringLiteral("FdTransForm"), QStringLiteral("TransFormNo"));
    cfg.billKind = 25;
    cfg.rightSave = RightSaveCheck;
    cfg.rightCheck = RightSaveCheck;
    cfg.rightBrowse = RightBrowse;
    cfg.rightVoid = RightVoid;
    cfg.caption = Caption;
    cfg.title = QStringLiteral("配送单");
    cfg.errModule = QStringLiteral("frmFdTrans");
    cfg.errCheckRoutine = QStringLiteral("cmdCheck_Click");
    cfg.operLogClose = QStringLiteral("退出调拨单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    // Comes last, when the widgets, the store list and m_ownType are in place, since newGrid and
    // stateChanged of this class work on them.
    initWindow(cfg);
}

// ------------------------------------------------------------------ helpers

Money FrmFdTrans::qtyOf(int row) const
{
    return grdData->cellQtyInUnit(row, ColQty);
}

QString FrmFdTrans::toStoreCode() const
{
    // The code part of the box's text. The box is editable, so the text may name no known store;
    // receivingType then gives -1.
    return GetItemCode(cboToStock->currentText().trimmed()).trimmed();
}

int FrmFdTrans::receivingType() const
{
    // Read from the database at each call, so a store chosen a moment ago counts at once. Loops
    // should ask once and keep the answer, as Test does.
    return storeType(toStoreCode());
}

void FrmFdTrans::lineAmounts(int row)
{
    // Row 0 is the heading, and a line without a drug has nothing to multiply.
    if (row < 1 || row >= grdData->rows() || cell(row, ColMedi).isEmpty())
        return;
    const Money q = qtyOf(row);
    // Three amounts share one quantity: at a sale price of 2.50, a transfer price of 2.00 and a
    // cost of 1.50, a quantity of 4 gives 10.00, 8.00 and 6.00. Call this after each change of
    // quantity or price; the cells do not follow by themselves.
    grdData->setCellMoney(row, ColSaleMoney, Money::lineAmount(grdData->cellMoney(row, ColSale), q), 2);
    grdData->setCellMoney(row, ColMoney, Money::lineAmount(grdData->cellMoney(row, ColPrice), q), 2);
    grdData->setCellMoney(row, ColCostMoney, Money::lineAmount(grdData->cellMoney(row, ColCost), q), 2);
}

Money FrmFdTrans::total() const
{
    // Worked out from price and quantity, not from the amount cells, so it does not depend on
    // lineAmounts having run. The label and the saved header both take it from here and so agree.
    Money sum;
    if (cell(1, ColMedi).isEmpty())
        return sum;
    // The last grid row is the blank entry line and is left out. With five rows, row 0 is the
    // heading, rows 1 to 3 are counted and row 4 is blank.
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!cell(r, ColMedi).isEmpty())
            sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), qtyOf(r));
    return sum;
}

void FrmFdTrans::ShowTotal()
{
    lblMoney->setText(BillTotalText(total()));
}

void FrmFdTrans::setStock(int row, const RowSet &urs, bool cutQuantity)
{
    // PerUnit tells how many smallest units make up the line's unit. Zero means that there is no
    // such ratio, and Quantity is taken as it stands. Otherwise the stock comes from MinQuantity:
    // 25 with a PerUnit of 10 shows as 2.500.
    const Money per = fieldMoney(urs, QStringLiteral("PerUnit"));
    if (per.isZero())
        grdData->setCellMoney(row, ColStock, fieldMoney(urs, QStringLiteral("Quantity")), 3);
    else
        grdData->setCellQty(row, ColStock, fieldMoney(urs, QStringLiteral("MinQuantity")), per, 3);
    // With cutQuantity false a quantity already on the line is left alone, which LoadBill needs so
    // as to show the bill as it was saved.
    if (!cutQuantity || cell(row, ColQty).isEmpty())
        return;
    if (!per.isZero()) {
        // Compared in smallest units, so rounding to three places cannot tip the result. With 25
        // in stock and a PerUnit of 10, a quantity of 3 is 30 and is cut to 2.500. The caller has
        // to run lineAmounts afterwards, because the quantity may have changed.
        const Money have = grdData->cellMinQty(row, ColStock, per);
        if (grdData->cellMinQty(row, ColQty, per) >= have)
            grdData->setCellQty(row, ColQty, have, per, 3);
    } else if (qtyOf(row) >= grdData->cellMoney(row, ColStock)) {
        grdData->setCellMoney(row, ColQty, grdData->cellMoney(row, ColStock), 3);
    }
}

void FrmFdTrans::refillStores()
{
    // Refilling the list can lose the choice, so the text is kept and looked up again afterwards,
    // also when the fill failed.
    const QString text = cboToStock->currentText();
    try {
        FillFdCbo(cboToStock, gShopId);
    } catch (const std::exception &e) {
        Msg::error(errorText(e), QStringLiteral("提示"));
    }
    const int i = cboToStock->findText(text);
    // The index goes first: setting it to -1 empties the edit field, so a text that is not in the
    // list has to be put back after it.
    cboToStock->setCurrentIndex(i);
    if (i < 0)
        cboToStock->setEditText(text);
}

// ------------------------------------------------------------------ grid and states

void FrmFdTrans::newGrid()
{
    grdData->setCols(ColCount);
    // Two rows are the heading and one blank entry line, the smallest grid the window works with.
    grdData->setRows(2);
    SetGridStyle(grdData);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    BillWindow::newGrid();
    // The total can be shown only once its label exists.
    if (lblMoney)
        ShowTotal();
}

void FrmFdTrans::stateChanged(int state)
{
    // A bill newly shown or written is not the voided one any more.
    if (state == 1 || state == 3 || state == 4) {
        m_voided = false;
        imgCheck->setText(QStringLiteral("已复核"));
    }
    // Must follow the reset above: for states 1, 3 and 4 the button becomes available again, while
    // in the other states a voided bill keeps it disabled.
    CmdDjZf->setEnabled(hasRight(RightVoid) && !m_voided);
    switch (state) {
    case 1:
        cboToStock->setCurrentIndex(-1);
        cboToStock->setEditText(QString());
        txtMemo->clear();
        // Without this a new bill would be saved and checked against the requisition of the bill
        // before it.
        m_reqNo.clear();
        ShowTotal();
        // Focus is set only in a visible window, so a new bill prepared before the window is shown
        // does not ask for it.
        if (isVisible())
            cboToStock->setFocus();
        break;
    case 4:
        txtInput1->hide();
        break;
    default:
        break;
    }
}

bool FrmFdTrans::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == cboToStock && enter) {
            // Enter in the store box counts as a change of the bill, as a choice from the list
            // does. The typed text is then matched to a list entry. If nothing is left in the box,
            // the list opens instead of the focus moving on.
            SetState(8);
            MatchComboText(cboToStock);
            if (!cboToStock->currentText().trimmed().isEmpty())
                focusNextChild();
            else if (cboToStock->count() > 0)
                cboToStock->showPopup();
            return true;
        }
        if (watched == txtMemo && enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == txtMemo) {
        txtMemo->selectAll();
    } else if (event->type() == QEvent::FocusOut && watched == cboToStock
               && !cboToStock->currentText().trimmed().isEmpty()) {
        // Leaving the box by Tab or mouse matches the text just as Enter does. The event is not
        // consumed, so the combo box still handles its own loss of focus.
        MatchComboText(cboToStock);
    }
    return BillWindow::eventFilter(watched, event);
}

void FrmFdTrans::layoutWindow()
{
    BillWindow::layoutWindow();
    // There is nothing to place until the constructor has made both labels.
    if (!lblHJ || !lblMoney)
        return;
    placeTotal(lblHJ, lblMoney);
}

void FrmFdTrans::Command1_Click()
{
    // The main window's menu item is run first and the list refilled after it, so stores changed
    // there appear at once. Without a main window only the refill takes place. This window is then
    // brought back to the front.
    if (frmMain::exists())
        frmMain::instance()->runItem(QStringLiteral("mnuPayMode"));
    refillStores();
    show();
    raise();
    activateWindow();
}

// ------------------------------------------------------------------ editing

void FrmFdTrans::grdData_KeyPress(short &keyAscii)
{
    // A checked bill is final.
    if (!imgCheck->isHidden())
        return;
    // The store comes before any line, because the prices and the need for a receiving location
    // depend on it.
    if (cboToStock->currentText().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先选择目的分店..."));
        cboToStock->setFocus();
        return;
    }
    const int row = grdData->row();
    const int col = grdData->col();
    // The tests follow the order of the columns: drug, then batch, then unit. A key in the
    // quantity cell of a line without a unit thus leads back to the unit cell, and no editor opens
    // on a line that lacks what the cell depends on.
    if (col > ColMedi && cell(row, ColMedi).isEmpty()) {
        Msg::info(QStringLiteral("请填写药品的编码!!"));
        failAt(row, ColMedi);
        return;
    }
    const bool batched = cell(row, ColBatchSale).toInt() > 0;
    if (col > ColBatch && batched && cell(row, ColBatch).isEmpty()) {
        Msg::info(QStringLiteral("请填写此药品的‘") + grdData->textMatrix(0, ColBatch) + QStringLiteral("’!"));
        failAt(row, ColBatch);
        return;
    }
    if (col > ColUnit && cell(row, ColUnit).isEmpty()) {
        Msg::info(QStringLiteral("请选择药品的当前单位!!!"));
        failAt(row, ColUnit);
        return;
    }
    try {
        switch (col) {
        case ColMedi:
            mclsEdit->ShowText(keyAscii, 1, 13, true, false);
            break;
        case ColBatch:
            // A drug not sold by batch gets no editor here, so its batch cell keeps the batch that
            // the search picked.
            if (!batched)
                break;
            // Offers the batches of this drug in the line's own source location, the place from
            // which the stock will be taken.
            FillBatchNoCbo(cboInput1, GetItemCode(cell(row, ColFromStock)), cell(row, ColMedi));
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColUnit:
            FillMediUnitCbo(cboInput1, cell(row, ColMedi));
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 20, true);
            break;
        case ColQty:
            mclsEdit->ShowText(keyAscii, 3, 0, true, true);
            break;
        case ColPrice:
            mclsEdit->ShowText(keyAscii, 2, 0, false, false);
            break;
        case ColToStock:
            FillStockCbo(cboInput1);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// The line's cells in the order the entry visits them: the batch only for a
// drug sold by batch, the receiving location where the quantity leads to it.
QVector<int> FrmFdTrans::entryCols(int row) const
{
    QVector<int> cols{ColMedi};
    if (cell(row, ColBatchSale).toInt() > 0)
        cols << ColBatch;
    cols << ColUnit << ColQty;
    // The same condition stands in acceptQuantity, which moves the cursor. Change both together,
    // or the entry order and the real moves part ways.
    if (toStoreCode() == HeadOffice || cell(row, ColToStock).isEmpty())
        cols << ColToStock;
    return cols;
}

void FrmFdTrans::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.trimmed();
    // An empty entry changes nothing on the line; it is not a way to clear a cell.
    if (value.isEmpty())
        return;
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    // Tested again although grdData_KeyPress does so too, because the value arrives later than the
    // key that opened the editor.
    if (!imgCheck->isHidden()) {
        refuse();
        return;
    }
    // The accept functions receive value by reference and may replace it by its final form, such
    // as the drug's code for a typed search word. An exception from a lookup is shown and the
    // entry refused, like a value that fails its test.
    try {
        switch (col) {
        case ColMedi: acceptDrug(value, row); break;
        case ColBatch: acceptBatch(value, row); break;
        case ColUnit: acceptUnit(value, row); break;
        case ColQty: acceptQuantity(value, row); break;
        case ColPrice: acceptPrice(value, row); break;
        case ColToStock: acceptToStock(value, row); break;
        default: break;
        }
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        refuse();
    }
}

// The cost and prices of the line's drug in a unit: the cost only at the
// head office; a branch's own prices, or for a franchise store the
// wholesale price with the cost as its floor.
bool FrmFdTrans::unitPrices(int row, const QString &unitCode, bool report, Money &cost, Money &sale, Money &price,
                            bool &pricesKnown, int &costPlaces)
{
    // The drug is read from the grid, so its code has to be in the cell before this is called.
    const QString medi = cell(row, ColMedi);
    cost = Money();
    // One decimal place goes with the zero cost of a branch or of a missing cost row; a cost that
    // was found is shown with three.
    costPlaces = 1;
    if (gShopId == HeadOffice) {
        const RowSet c = Procedures::call(conn(), QStringLiteral("Return_MediUnitCostPrice"), QVariantList{medi, unitCode}).rows;
        cost = fieldMoney(c, QStringLiteral("unitcostprice"));
        if (!c.isEmpty())
            costPlaces = 3;
    }
    // For a receiving store of any type other than 0 and 2, the prices now on the line are handed
    // back unchanged.
    sale = grdData->cellMoney(row, ColSale);
    price = grdData->cellMoney(row, ColPrice);
    pricesKnown = false;
    const int type = receivingType();
    if (type == 0) {
        const RowSet p = conn().query(QStringLiteral("SELECT SalePrice, BatchPrice FROM MediPriceByFd "
                                                     "WHERE FdID = ? AND MediID = ? AND UnitID = ?"),
                                      {toStoreCode(), medi, unitCode});
        sale = fieldMoney(p, QStringLiteral("SalePrice")).rounded(2);
        price = fieldMoney(p, QStringLiteral("BatchPrice")).rounded(2);
        pricesKnown = true;
    } else if (type == 2) {
        const RowSet p = conn().query(QStringLiteral("SELECT SalePrice, BatchPrice FROM MediPriceInfo "
                                                     "WHERE MediID = ? AND UnitID = ?"),
                                      {medi, unitCode});
        sale = fieldMoney(p, QStringLiteral("SalePrice")).rounded(2);
        const Money wholesale = fieldMoney(p, QStringLiteral("BatchPrice"));
        // The wholesale price counts only when it exists, is positive and lies above the cost. A
        // cost of 8.00 with a wholesale price of 7.50 gives 8.00; with 9.25 it gives 9.25. At a
        // branch the cost here is zero, so the floor has no effect.
        price = (!p.isEmpty() && wholesale > Money() && wholesale > cost ? wholesale : cost).rounded(2);
        pricesKnown = true;
        // After the floor above, only rounding to two places can put the price under the cost: a
        // cost of 8.004 gives a price of 8.00 and ends here. The out parameters are already set,
        // so a caller that ignores the result still gets prices.
        if (cost > price) {
            if (report)
                Msg::info(QStringLiteral("批发价小于成本价，不能出库,请修改批发价！"));
            return false;
        }
    }
    return true;
}

bool FrmFdTrans::acceptDrug(QString &value, int row)
{
    // The search gets a copy of the typed text; value itself is replaced only once the drug has
    // passed every test.
    RowSet rs;
    QString typed = value;
    if (!SearchMedi(typed, rs, QStringLiteral("allstockid"), 3) || rs.isEmpty()) {
        refuse();
        return false;
    }
    if (field(rs, QStringLiteral("IsBind")).toInt() == 1) {
        Msg::info(QStringLiteral("不能对捆绑药品进行调拨！！"));
        refuse();
        return false;
    }
    const QString medi = fieldText(rs, QStringLiteral("MediID"));
    // The location and batch chosen in the search come back through the shared picker object, not
    // through rs. They are copied right away, before another search can overwrite them.
    const frmSelHelpWord &picker = frmSelHelpWord::instance();
    const QString fromText = picker.StockId.trimmed();
    const QString batch = picker.BatchNo.trimmed();
    const QString room = GetItemCode(fromText);
    // Drug, batch and source location together identify a line. The same drug may stand on the
    // bill twice if the batch or the location differs.
    if (FindSameMedi(3, grdData, medi, ColMedi, batch, ColBatch, fromText, ColFromStock)) {
        refuse();
        return false;
    }
    RowSet stock;
    short answer = OfferNone;
    if (!TestSaleStock(room, medi, stock, true, 0, answer) || stock.isEmpty()) {
        refuse();
        return false;
    }
    // All the refusals lie above this point, so a refused drug leaves the line as it was.
    value = medi;
    const QString unit = fieldText(stock, QStringLiteral("Unit"));
    setCell(row, ColMedi, medi);
    setCell(row, ColName, fieldText(stock, QStringLiteral("MediName")));
    setCell(row, ColUnit, unit);
    setCell(row, ColSpec, fieldText(stock, QStringLiteral("Spec")));
    setCell(row, ColClass, fieldText(stock, QStringLiteral("Class")));
    setCell(row, ColBatchSale, fieldText(stock, QStringLiteral("BatchSale")));
    setCell(row, ColHelp2, fieldText(rs, QStringLiteral("helpword2")));
    setCell(row, ColBatch, batch);
    setCell(row, ColFromStock, fromText);
    setCell(row, ColQty, QString());
    // The line may have held another drug. Its money cells have to go before unitPrices runs,
    // since that hands back the sale and transfer price found on the line when it knows no others.
    for (int c : {ColCost, ColSale, ColPrice, ColSaleMoney, ColMoney, ColCostMoney, ColUseful})
        setCell(row, c, QString());
    // The picked batch's stock in the line's unit, and its expiry.
    const RowSet urs = unitStockRow(room, medi, batch, GetItemCode(unit));
    // The quantity has just been cleared, so there is nothing to cut. Without a stock row for the
    // unit, the quantity from the stock test is shown.
    if (!urs.isEmpty())
        setStock(row, urs, false);
    else
        grdData->setCellMoney(row, ColStock, fieldMoney(stock, QStringLiteral("Quantity")), 3);
    const RowSet b = DataEnv::instance().open(QStringLiteral("SelStockByBatchNo"), {room, medi, batch});
    setCell(row, ColUseful, dateText(field(b, QStringLiteral("usefuldate"))));
    // The unit's prices for the receiving store, as the unit's entry sets them.
    Money cost, sale, price;
    bool known = false;
    int costPlaces = 3;
    // The result is not looked at and no message is shown: the drug is accepted, and a price below
    // the cost is stopped later, when the unit is entered or in Test.
    unitPrices(row, GetItemCode(unit), false, cost, sale, price, known, costPlaces);
    grdData->setCellMoney(row, ColCost, cost, costPlaces);
    grdData->setCellMoney(row, ColSale, sale, 2);
    grdData->setCellMoney(row, ColPrice, price, 2);
    // The receiving location: the special room sends into itself, any other
    // goes to the drug's own location at the receiving store.
    if (room == SpecialRoom)
        setCell(row, ColToStock, fromText);
    else
        setCell(row, ColToStock,
                roomText(fieldText(stock, m_ownType == 1 ? QStringLiteral("LsGz") : QStringLiteral("Stock"))));
    moveTo(row, cell(row, ColBatchSale).toInt() > 0 ? ColBatch : ColUnit);
    // Using the blank last row adds a new one. total counts on this, because it leaves the last
    // row out.
    if (row == grdData->rows() - 1)
        grdData->setRows(grdData->rows() + 1);
    SetRowNo(grdData, true);
    ShowTotal();
    SetState(8);
    return true;
}

bool FrmFdTrans::acceptBatch(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    const QString room = GetItemCode(cell(row, ColFromStock));
    // Tested with the new batch before it is written, so the line still holds its old batch when
    // the new one would double another line.
    if (FindSameMedi(3, grdData, medi, ColMedi, value, ColBatch, cell(row, ColFromStock), ColFromStock)) {
        refuse();
        return false;
    }
    RowSet b;
    if (!TestBatchStock(room, medi, value, b, true)) {
        refuse();
        return false;
    }
    const QString unit = fieldText(b, QStringLiteral("Unit"));
    setCell(row, ColBatch, value);
    // The batch brings its own unit, which replaces the one chosen before. Stock and prices are
    // therefore fetched again below for that unit.
    setCell(row, ColUnit, unit);
    setCell(row, ColUseful, dateText(field(b, QStringLiteral("usefuldate"))));
    const RowSet urs = unitStockRow(room, medi, value, GetItemCode(unit));
    if (!urs.isEmpty()) {
        // Another batch may hold less than the old one, so a quantity already typed is cut to its
        // stock. The branch below does the same by hand when there is no row for the unit.
        setStock(row, urs, true);
    } else {
        grdData->setCellMoney(row, ColStock, fieldMoney(b, QStringLiteral("Quantity")), 3);
        if (!cell(row, ColQty).isEmpty() && qtyOf(row) >= grdData->cellMoney(row, ColStock))
            grdData->setCellMoney(row, ColQty, grdData->cellMoney(row, ColStock), 3);
    }
    // The unit went back to the default one: its prices with it.
    Money cost, sale, price;
    bool known = false;
    int costPlaces = 3;
    unitPrices(row, GetItemCode(unit), false, cost, sale, price, known, costPlaces);
    grdData->setCellMoney(row, ColCost, cost, costPlaces);
    grdData->setCellMoney(row, ColSale, sale, 2);
    grdData->setCellMoney(row, ColPrice, price, 2);
    // Comes after both the cut and the new prices, as the amounts depend on the two.
    lineAmounts(row);
    ShowTotal();
    moveTo(row, ColUnit);
    SetState(8);
    return true;
}

bool FrmFdTrans::acceptUnit(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    const QString unitCode = GetItemCode(value);
    RowSet urs;
    // This test and the price test below both come before the first cell is written, so a refused
    // unit leaves unit, stock and prices consistent with each other.
    if (!TestUnitStock(GetItemCode(cell(row, ColFromStock)), medi, cell(row, ColBatch), unitCode, urs, true, true)) {
        refuse();
        return false;
    }
    Money cost, sale, price;
    bool known = false;
    int costPlaces = 3;
    if (!unitPrices(row, unitCode, true, cost, sale, price, known, costPlaces)) {
        refuse();
        return false;
    }
    setCell(row, ColUnit, value);
    // Without a stock row the stock cell keeps its value and the quantity is not cut.
    if (!urs.isEmpty())
        setStock(row, urs, true);
    grdData->setCellMoney(row, ColCost, cost, costPlaces);
    grdData->setCellMoney(row, ColSale, sale, 2);
    grdData->setCellMoney(row, ColPrice, price, 2);
    lineAmounts(row);
    ShowTotal();
    moveTo(row, ColQty);
    SetState(8);
    return true;
}

bool FrmFdTrans::acceptQuantity(QString &value, int row)
{
    // Text that is not a number gives no value and is refused together with zero and negative
    // quantities. So is 0.0004, which rounds to 0.000.
    const std::optional<Money> q = Money::parse(value);
    // The cell shows three places: a quantity that shows as 0.000 is none,
    // however little it holds beyond them.
    if (!q || q->rounded(3) <= Money()) {
        Msg::info(QStringLiteral("调拨数量必须大于0..."));
        refuse();
        return false;
    }
    // With 5.000 in stock, 5.001 is still accepted and 5.002 is refused. The slack covers stock
    // figures whose last decimals the cell does not show.
    if (*q - grdData->cellQtyInUnit(row, ColStock) > Tolerance) {
        Msg::info(QStringLiteral("在当前库房中，编码为[") + cell(row, ColMedi) + QStringLiteral("]的药品可\r\n")
                  + QStringLiteral("调拨的数量最大为") + cell(row, ColStock) + QStringLiteral("(")
                  + GetItemName(cell(row, ColUnit)) + QStringLiteral(")！！"));
        refuse();
        return false;
    }
    // The editor gets the three-place text, while the cell is given the quantity as it was parsed.
    value = q->toString(3);
    grdData->setCellMoney(row, ColQty, *q, 3);
    lineAmounts(row);
    ShowTotal();
    SetState(8);
    if (toStoreCode() == HeadOffice || cell(row, ColToStock).isEmpty()) {
        moveTo(row, ColToStock);
    } else {
        moveTo(row + 1, ColMedi);
        // Set with each move to the next line's drug cell, here and in acceptPrice and
        // acceptToStock; the move to the receiving location goes without it.
        mclsEdit->InterruptSetp = true;
    }
    return true;
}

bool FrmFdTrans::acceptPrice(QString &value, int row)
{
    const std::optional<Money> p = Money::parse(value);
    // Zero is a valid price; only negative numbers and text that is not a number are refused. For
    // a franchise store Test still holds the price against the cost.
    if (!p || *p < Money()) {
        ShowMsg(QStringLiteral("批发单价"), 11);
        refuse();
        return false;
    }
    value = p->toString(3);
    // A typed price keeps three places, whereas the prices fetched for a unit are shown with two.
    grdData->setCellMoney(row, ColPrice, *p, 3);
    lineAmounts(row);
    ShowTotal();
    // A price typed on a saved bill is a change like any other.
    SetState(8);
    moveTo(row + 1, ColMedi);
    mclsEdit->InterruptSetp = true;
    return true;
}

bool FrmFdTrans::acceptToStock(QString &value, int row)
{
    // The receiving location is not part of what makes a line unique: two lines with the same
    // drug, batch and source are refused even if they would go to different locations.
    if (FindSameMedi(3, grdData, cell(row, ColMedi), ColMedi, cell(row, ColBatch), ColBatch, cell(row, ColFromStock),
                     ColFromStock)) {
        refuse();
        return false;
    }
    setCell(row, ColToStock, value);
    ShowTotal();
    // A location chosen on a saved bill is a change like any other.
    SetState(8);
    moveTo(row + 1, ColMedi);
    mclsEdit->InterruptSetp = true;
    return true;
}

// ------------------------------------------------------------------ validation

bool FrmFdTrans::TestStock()
{
    QString text = cboToStock->currentText();
    if (!TestFieldValue(text, QStringLiteral("目的分店"), 1, -1, true, false)) {
        cboToStock->setFocus();
        return false;
    }
    return true;
}

bool FrmFdTrans::Test()
{
    // A checked bill is final: it is never written again.
    if (!imgCheck->isHidden())
        return false;
    if (!TestStock())
        return false;
    try {
        // Asked once for the whole bill, to spare a query for each line.
        const bool franchise = receivingType() == 2;
        // Stops at the first line that fails and puts the cursor in the cell to correct, so the
        // user sees one message at a time.
        for (int r : lineRows()) {
            const QString n = QString::number(r);
            if (cell(r, ColMedi).isEmpty()) {
                Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品编码..."));
                failAt(r, ColMedi);
                return false;
            }
            if (cell(r, ColBatchSale).toInt() > 0 && cell(r, ColBatch).isEmpty()) {
                Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品生产批号..."));
                failAt(r, ColBatch);
                return false;
            }
            if (cell(r, ColQty).isEmpty() || qtyOf(r) <= Money()) {
                Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的调拨数量..."));
                failAt(r, ColQty);
                return false;
            }
            if (cell(r, ColToStock).isEmpty()) {
                Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行分店货位编号不能为空...."));
                failAt(r, ColToStock);
                return false;
            }
            // A franchise store pays at least the cost, whichever way the
            // line got its price.
            if (franchise && grdData->cellMoney(r, ColCost) > grdData->cellMoney(r, ColPrice)) {
                Msg::info(QStringLiteral("批发价小于成本价，不能出库,请修改批发价！"));
                failAt(r, ColPrice);
                return false;
            }
            RowSet urs;
            // The stock is read afresh, because it may have changed since the line was typed or
            // filled. A line that passed at entry can therefore fail here.
            if (!TestUnitStock(GetItemCode(cell(r, ColFromStock)), cell(r, ColMedi), cell(r, ColBatch),
                               GetItemCode(cell(r, ColUnit)), urs, true, true)) {
                failAt(r, ColQty);
                return false;
            }
            // This exact comparison is skipped when the setting Fu is 1, or when the stock test
            // gave no row to compare with.
            if (gSysPara.Fu != 1 && !urs.isEmpty()) {
                const Money per = fieldMoney(urs, QStringLiteral("PerUnit"));
                const Money have = per.isZero() ? fieldMoney(urs, QStringLiteral("Quantity"))
                                                : fieldMoney(urs, QStringLiteral("MinQuantity"));
                // Both sides are in smallest units when a ratio exists: 2.6 units at a PerUnit of
                // 10 are 26 and fail against a stock of 25. There is no slack here, unlike in
                // acceptQuantity.
                const Money want = per.isZero() ? qtyOf(r) : grdData->cellMinQty(r, ColQty, per);
                if (want > have) {
                    Msg::box(QStringLiteral("编码为:") + cell(r, ColMedi) + QStringLiteral("的药品在此库房\r\n可销售的最大数量是:")
                                 + fieldMoney(urs, QStringLiteral("Quantity")).toString(3),
                             Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
                    failAt(r, ColQty);
                    return false;
                }
            }
        }
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    QString memo = txtMemo->text();
    // The remark is optional but limited to 200; it is tested last, after the lines.
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ save, check

void FrmFdTrans::saveHeader(const BillSaveArgs &args)
{
    // The memo column carries the requisition number; the remark its own.
    DataEnv::instance().execute(QStringLiteral("FdTransFormAdd"),
                                {args.formNo, QString(), gShopId, toStoreCode(), m_reqNo.trimmed(), args.newEdit,
                                 args.withTrans, args.operId, QVariant::fromValue(total()), QString(),
                                 txtMemo->text().trimmed()});
}

void FrmFdTrans::saveLine(const BillSaveArgs &args, int row)
{
    // The parameters go by position. Unit and locations are stored as bare codes, taken from the
    // text that the cells show; the quantity is the one qtyOf reads, as in the total.
    DataEnv::instance().execute(QStringLiteral("FDTransFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), cell(row, ColBatch), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(qtyOf(row)), args.withTrans, args.operId,
                                 QVariant::fromValue(grdData->cellMoney(row, ColSale)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColPrice)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColCost)), cell(row, ColUseful),
                                 GetItemCode(cell(row, ColToStock)), GetItemCode(cell(row, ColFromStock))});
}

bool FrmFdTrans::applyCheck(int withTrans)
{
    try {
        DataEnv::instance().execute(QStringLiteral("FDTransFormCheck"),
                                    {txtFormNo->text().trimmed(), m_reqNo.trimmed(), withTrans, gCurUser.UserID, m_ownType});
        return true;
    } catch (const DbError &e) {
        // Written once the transaction has ended, like the messages.
        const QString text = e.text();
        const QStringList errors = e.dbErrors();
        // The texts are captured by value, because the exception is gone by the time the note is
        // written.
        notify([text, errors] {
            WriteErrLog(QStringLiteral("frmFDTranForm"), QStringLiteral("check"), text, errors.isEmpty() ? nullptr : &errors);
        });
        // Passed on so that the caller's transaction fails too; returning normally would let the
        // check look successful.
        throw;
    }
}

bool FrmFdTrans::saveAnswered()
{
    // Yes to "save first?" saves through the Save button, with its offer of the check.
    cmdSave_Click();
    // The Save button reports nothing back, so success is read from the window: no changes left
    // and a state that follows a save or a check. A refused or failed save gives false and holds
    // up whatever asked.
    return !changed() && (state() == 3 || state() == 4);
}

// ------------------------------------------------------------------ browse, load

void FrmFdTrans::cmdBrow_Click()
{
    if (!hasRight(RightBrowse)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return;
    }
    BillWindow::cmdBrow_Click();
}

void FrmFdTrans::cmdDelete_Click()
{
    // A checked bill is final.
    if (!imgCheck->isHidden())
        return;
    BillWindow::cmdDelete_Click();
    // The deleted line no longer counts, and the total does not follow by itself.
    ShowTotal();
}

void FrmFdTrans::showVoided()
{
    // Keeps the void button disabled through later state changes until a new, loaded or saved bill
    // clears the mark in stateChanged.
    m_voided = true;
    // An open editor is closed first, or its value could still be written to the voided bill.
    if (mclsEdit)
        mclsEdit->StopInput();
    txtInput1->hide();
    // What was typed on it since the last save went with the void.
    setChanged(false);
    cmdSave->setEnabled(false);
    cmdCheck->setEnabled(false);
    cmdDelete->setEnabled(false);
    fraFormInfo->setEnabled(false);
    CmdDjZf->setEnabled(false);
    // The same label serves checked and voided bills. Showing it also makes the isHidden tests in
    // Test, grdData_KeyPress and cmdDelete_Click treat the voided bill as final.
    imgCheck->setText(QStringLiteral("已作废"));
    imgCheck->show();
    imgCheck->raise();
}

void FrmFdTrans::browseBills()
{
    // The list is asked for with the store now in the box, which may be empty. The code is copied
    // into the query function, so that one does not depend on the box.
    const QString toFd = toStoreCode();
    try {
        browseAndLoad([toFd] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowFDTransForm"), QVariantList{toFd}).rows; },
                      windowTitle(), {1500, 1200, 1200, 1200, 1500, 1300}, {1, 1, 1, 7, 1, 1},
                      [this](const QString &no) { LoadBill(no); });
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void FrmFdTrans::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelFdTransForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelFdTransFormDetail"), {no}); };
    // Filled by the header function and read after the load has returned. It is local and captured
    // by reference, so the load has to be finished before this method ends.
    bool isVoided = false;
    load.showHeader = [this, &isVoided](const RowSet &head) {
        isVoided = head.value(0, QStringLiteral("ZfFlag")).toInt() != 0;
        txtFormNo->setText(head.text(0, QStringLiteral("TransFormNo")).trimmed());
        // The header's memo is the requisition the bill was filled from; the
        // remark typed into the box has a column of its own.
        m_reqNo = head.text(0, QStringLiteral("Memo")).trimmed();
        txtMemo->setText(head.text(0, QStringLiteral("Remark")).trimmed());
        const QString to = head.text(0, QStringLiteral("ToFd")).trimmed();
        // The saved text is tried first. If the store has been renamed since, the list entry with
        // the same code is taken; a store no longer listed is shown as plain text.
        int i = cboToStock->findText(to);
        if (i < 0)
            for (int k = 0; k < cboToStock->count() && i < 0; ++k)
                if (GetItemCode(cboToStock->itemText(k)) == GetItemCode(to))
                    i = k;
        cboToStock->setCurrentIndex(i);
        if (i < 0)
            cboToStock->setEditText(to);
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        // The driver may deliver the column as a date with time or as a date alone; both end as a
        // date.
        const QVariant d = head.value(0, QStringLiteral("CreateDate"));
        dtpCreateDate->setDate(d.userType() == QMetaType::QDateTime ? d.toDateTime().date() : d.toDate());
    };
    load.showLine = [this](const RowSet &lines, int i, int r) {
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        auto money = [&](const char *name) { return Money::fromStored(lines.value(i, QString::fromLatin1(name))); };
        setCell(r, ColMedi, t("MediID"));
        // The in-store code as the entry showed it and the print-out shows it.
        setCell(r, ColHelp2, t("helpword2"));
        setCell(r, ColBatch, t("BatchNo"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColClass, t("ClassInfo"));
        setCell(r, ColUnit, t("UnitInfo"));
        grdData->setCellMoney(r, ColQty, money("Quantity"), 3);
        setCell(r, ColBatchSale, t("BatchSale"));
        setCell(r, ColSpec, t("Spec"));
        grdData->setCellMoney(r, ColSale, money("saleprice"), 2);
        grdData->setCellMoney(r, ColPrice, money("batchprice"), 2);
        grdData->setCellMoney(r, ColCost, money("costprice"), 3);
        setCell(r, ColUseful, t("usefuldate"));
        setCell(r, ColToStock, t("stockid"));
        setCell(r, ColFromStock, t("fromstockid"));
        // A first value from the bill's own record; the shown step replaces it where a stock row
        // exists for the line's unit.
        grdData->setCellMoney(r, ColStock, money("Stock"), 3);
        lineAmounts(r);
    };
    load.shown = [this](const RowSet &, const RowSet &lines) {
        // The stock of each line in its own unit, as an entry would show it.
        for (int i = 0; i < lines.count(); ++i) {
            // Record 0 stands in grid row 1, below the heading.
            const int r = i + 1;
            const RowSet urs = unitStockRow(GetItemCode(cell(r, ColFromStock)), cell(r, ColMedi), cell(r, ColBatch),
                                            GetItemCode(cell(r, ColUnit)));
            if (!urs.isEmpty())
                setStock(r, urs, false);
        }
        ShowTotal();
    };
    try {
        // Has to wait until the load is over: its state change clears m_voided and sets the
        // label's text back to the checked one.
        if (loadBillWith(formNo, load) && isVoided)
            showVoided();
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ fills

void FrmFdTrans::writeLines(const std::vector<TransferFillLine> &lines)
{
    // A checked bill is final: the fill starts a new bill for the same store.
    if (!imgCheck->isHidden()) {
        // Kept before SetState(1), which empties the store box along with the remark and the
        // requisition number.
        const QString store = cboToStock->currentText();
        const int index = cboToStock->currentIndex();
        SetState(1);
        cboToStock->setCurrentIndex(index);
        if (index < 0)
            cboToStock->setEditText(store);
    }
    // An editor left open would belong to a row that is about to be replaced.
    if (mclsEdit)
        mclsEdit->StopInput();
    FlexGrid *g = grdData;
    g->setRedraw(false);
    // Turns drawing on again if a line throws. On the normal way it is dismissed below and drawing
    // is switched on by hand, before the total and the state are refreshed.
    auto redraw = qScopeGuard([g] { g->setRedraw(true); });
    g->setRows(2);
    int one = 1;
    ClearGridRow(g, one);
    for (const TransferFillLine &l : lines) {
        // Each line goes into the blank last row and then a new one is added. Three lines end with
        // five rows: the heading, the lines and a blank entry line. An empty list leaves just the
        // heading and the blank line.
        const int r = g->rows() - 1;
        setCell(r, ColMedi, l.mediId);
        setCell(r, ColHelp2, l.helpWord2);
        setCell(r, ColBatch, l.batchNo);
        setCell(r, ColName, l.mediName);
        setCell(r, ColClass, l.classInfo);
        setCell(r, ColUnit, l.unit);
        setCell(r, ColBatchSale, QString::number(l.batchSale));
        setCell(r, ColSpec, l.spec);
        grdData->setCellMoney(r, ColSale, l.salePrice, 2);
        grdData->setCellMoney(r, ColCost, l.costPrice, 3);
        grdData->setCellMoney(r, ColPrice, l.batchPrice, 2);
        setCell(r, ColUseful, l.usefulDate);
        // The same rule as in setStock: without a ratio the quantities are taken as they are,
        // otherwise both are worked out from smallest units.
        if (l.perUnit.isZero()) {
            grdData->setCellMoney(r, ColStock, l.stock, 3);
            grdData->setCellMoney(r, ColQty, l.quantity, 3);
        } else {
            grdData->setCellQty(r, ColStock, l.stockMin, l.perUnit, 3);
            grdData->setCellQty(r, ColQty, l.quantityMin, l.perUnit, 3);
        }
        setCell(r, ColFromStock, l.fromStock);
        setCell(r, ColToStock, l.toStock);
        lineAmounts(r);
        g->setRows(g->rows() + 1);
    }
    int last = g->rows() - 1;
    ClearGridRow(g, last);
    SetRowNo(g, true);
    redraw.dismiss();
    g->setRedraw(true);
    ShowTotal();
    // The lines are the bill's: it has changed.
    SetState(8);
}

bool FrmFdTrans::takeOverLines(const std::vector<TransferFillLine> &lines, const QString &requisition)
{
    // Has to run before m_reqNo is set, because on a checked bill it starts a new one and that
    // clears the number. An empty list still empties the grid.
    writeLines(lines);
    // Only lines taken from the requisition tie the bill to it.
    m_reqNo = lines.empty() ? QString() : requisition.trimmed();
    return !lines.empty();
}

bool FrmFdTrans::takeOverStock(const std::vector<SlowSeller> &rows)
{
    // With nothing chosen the bill stays as it was, unlike in takeOverLines, where an empty result
    // clears the lines.
    if (rows.empty())
        return false;
    std::vector<TransferFillLine> lines;
    lines.reserve(rows.size());
    for (const SlowSeller &s : rows)
        lines.push_back(TransferFill::toFillLine(s));
    writeLines(lines);
    // The lines no longer come from a requisition.
    m_reqNo.clear();
    return true;
}

bool FrmFdTrans::fillFromRequisition()
{
    if (cboToStock->currentText().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请选择目的分店！"));
        cboToStock->setFocus();
        return false;
    }
    const QString toFd = toStoreCode();
    try {
        const QString no =
            frmBrow::Init([toFd] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowFdAcOrderForm"), QVariantList{toFd}).rows; },
                          windowTitle(), {2000, 2000, 2000, 1000, 1000}, {1, 1, 1, 7, 1})
                .trimmed();
        // An empty number means that none was chosen; lines and requisition number stay untouched.
        if (no.isEmpty())
            return false;
        // The lines are fetched completely before the grid is changed, so an error in the fill
        // leaves the present bill standing.
        const std::vector<TransferFillLine> lines =
            TransferFill::fillFromRequisition(conn(), no, toFd, gSysPara.FDDB, gSysPara.JMDCK);
        return takeOverLines(lines, no);
    } catch (const std::exception &e) {
        grdData->setRedraw(true);
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
}

void FrmFdTrans::cmdBrowQh_Click()
{
    // A value still being typed is settled first, since the fill replaces the lines.
    if (!commitPendingEdit())
        return;
    if (m_ownType == 1)
        fillFromRequisition();
    else if (openSlowSellers)
        openSlowSellers(*this);
}

// ------------------------------------------------------------------ void

void FrmFdTrans::CmdDjZf_Click()
{
    if (!commitPendingEdit())
        return;
    if (!hasRight(RightVoid)) {
        Msg::info(QStringLiteral("您没有单据作废权限！！"));
        return;
    }
    const QString no = txtFormNo->text().trimmed();
    if (Msg::box(QStringLiteral("您确定将调拨单号为：") + no + QStringLiteral(" 单据作废吗？"), Msg::YesNo, Msg::Question,
                 QStringLiteral("提示"))
        != Msg::AnsYes)
        return;
    const QString refused = QStringLiteral("调拨单号为：") + no + QStringLiteral(" 单据不能作废！");
    try {
        Connection &c = conn();
        const RowSet rs = c.query(
            QStringLiteral("SELECT FdCheckFlag, SendFlag, AcMark, ZfFlag FROM FdTransForm WHERE TransFormNo = ?"), {no});
        // Three cases refuse the void: the bill is not in the database, it has been sent and this
        // is not the head office, or its FdCheckFlag is 1. The head office may void a bill already
        // sent as long as the later tests allow it.
        if (rs.isEmpty() || (gShopId != HeadOffice && rs.text(0, QStringLiteral("SendFlag")).trimmed() == QLatin1String("1"))
            || rs.text(0, QStringLiteral("FdCheckFlag")).trimmed() == QLatin1String("1")) {
            Msg::info(refused);
            return;
        }
        // Voided already (on another workstation): say so once and show it.
        if (rs.value(0, QStringLiteral("ZfFlag")).toInt() != 0) {
            Msg::info(FdTransferServer::alreadyVoidedText(no));
            showVoided();
            return;
        }
        // The receiving store may hold the goods already: it writes the
        // outcome back first.
        if (!rs.text(0, QStringLiteral("AcMark")).trimmed().isEmpty()) {
            Msg::info(FdTransferServer::beingReceivedText(no));
            return;
        }
        // The procedure tests the bill again under its lock; the messages
        // wait for the transaction's end.
        QString failure;
        QStringList dbErrors;
        bool unknown = false;
        // Reads the mark afresh each time it is called. A missing bill gives an invalid value,
        // which converts to 0 and so counts as not voided.
        const auto voidedInStore = [&c, &no] {
            return c.scalar(QStringLiteral("SELECT ZfFlag FROM FdTransForm WHERE TransFormNo = ?"), {no}).toInt() != 0;
        };
        try {
            // Covers the procedure alone. No message box opens inside it, so no lock waits for the
            // user to answer.
            Transaction t(c);
            Procedures::call(c, QStringLiteral("hsp_FDTransFormZfCheck"), QVariantList{no, 0, gCurUser.UserID});
            t.commit();
        } catch (const std::exception &e) {
            failure = errorText(e);
            if (const auto *db = dynamic_cast<const DbError *>(&e))
                dbErrors = db->dbErrors();
            // Ends a transaction that is still open, so that the queries below do not run inside
            // the failed one.
            if (c.inTransaction())
                c.rollback();
            // A COMMIT that failed may have reached the store: the bill's own
            // mark tells when it is seen. Not seen, it is final once the
            // embedded store's log can no longer give it back.
            if (c.commitFailed() || !c.isOpen()) {
                const CommitOutcome o = c.settleFailedCommit(QStringLiteral("FdTransForm"), QStringLiteral("TransFormNo"),
                                                             no, QStringLiteral("ZfFlag <> 0"));
                // An outcome found as stored is a success: the failure text is cleared and the
                // normal success path below is taken. Any outcome other than stored or unknown
                // keeps the text and is reported as a failure.
                if (o == CommitOutcome::Stored)
                    failure.clear();
                else if (o == CommitOutcome::Unknown)
                    unknown = true;
            }
        }
        // Comes before the success and failure paths because neither may be claimed. The window
        // keeps showing the bill as not voided, and the user is told to look it up before trying
        // again.
        if (unknown) {
            WriteErrLog(QStringLiteral("frmFdTransZf"), QStringLiteral("CmdDjZf_Click"), failure,
                        dbErrors.isEmpty() ? nullptr : &dbErrors);
            Msg::box(voidUnsettledText(no), Msg::OK, Msg::Critical, QStringLiteral("提示"));
            return;
        }
        if (failure.isEmpty()) {
            Msg::info(QStringLiteral("单据作废成功！"));
            showVoided();
            return;
        }
        // Another workstation voided it between the look and the call: not
        // a fault of the program, and the bill is voided as asked.
        if (voidedInStore()) {
            Msg::info(FdTransferServer::alreadyVoidedText(no));
            showVoided();
            return;
        }
        // The log entry is written before the message boxes, so it exists even while they wait for
        // an answer.
        WriteErrLog(QStringLiteral("frmFdTransZf"), QStringLiteral("CmdDjZf_Click"), failure,
                    dbErrors.isEmpty() ? nullptr : &dbErrors);
        Msg::box(failure, Msg::OK, Msg::Critical, QStringLiteral("提示"));
        Msg::info(QStringLiteral("单据作废失败！"));
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmFdTransZf"), QStringLiteral("CmdDjZf_Click"), errorText(e));
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ print

TransferPrint::Inputs FrmFdTrans::printInputs() const
{
    // A snapshot of the header as the window shows it, shared by both print-outs. The lines are
    // not part of it; the print functions receive the bill number and the connection.
    TransferPrint::Inputs in;
    in.formNo = txtFormNo->text().trimmed();
    in.billDate = dtpCreateDate->date();
    in.title = lblShopName->text();
    in.users = txtUsers->text().trimmed();
    in.toStore = cboToStock->currentText().trimmed();
    in.caption = windowTitle();
    return in;
}

void FrmFdTrans::cmdPrint_Click()
{
    // The inputs are gathered inside the function, so they are read when the print really runs and
    // not when the button is pressed.
    printBillOrRecord([this](const QString &) { TransferPrint::printTransferBill(this, conn(), printInputs()); });
}

void FrmFdTrans::Command2_Click()
{
    TransferPrint::printHerbalRecord(this, conn(), printInputs());
}
