/*
 * Edits, saves, checks, loads and prints bills that change drug prices for one store or for all
 * stores. A grid key opens an editor, and its finished text goes to a handler for drug, unit or
 * price, which fills the rest of the row and moves the cursor on. Each row shows current prices
 * beside new ones, and the new ones start out equal to the current ones. Test() judges the rows
 * before saveHeader() and saveLines() write them, and applyCheck() chooses the procedures by the
 * bill's target store. BillWindow supplies the frame, the states and the common buttons.
 */
#include "frmChangeSalePrice.h"
#include "ChangePricePrint.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "StockTests.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Both a combo entry and a stored value: target() returns this text itself rather than a code,
// saveHeader() passes it on, and LoadBill() looks for it as a whole entry. Changing the wording
// affects how saved bills are matched.
const QString frmChangeSalePrice::AllStores = QStringLiteral("全部分店");

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}


// The retail edition shows no wholesale prices, the wholesale edition no retail ones.
bool wholesaleEdition()
{
    return gVersion.Edition == 1;
}
}

// Builds the header fields first, then sets up the base window, then fills the store list.
// stateChanged() uses the price-info button, the memo and the store combo, so these must exist
// before initWindow().
frmChangeSalePrice::frmChangeSalePrice(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmChangeSalePrice"));
    resize(980, 600);
    lblFormNO->setText(QStringLiteral("变价单号:"));
    lblDate->setText(QStringLiteral("变价时间:"));

    auto *lblToStock = new QLabel(QStringLiteral("分店:"), fraFormInfo);
    cboToStock = new QComboBox(fraFormInfo);
    cboToStock->setObjectName(QStringLiteral("cboToStock"));
    auto *lblMemo = new QLabel(QStringLiteral("备注:"), fraFormInfo);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    // The ampersand in the text gives the button Alt+B at construction, so the shortcut can only
    // be cleared afterwards; a later setText() would bring it back.
    Command1 = new QPushButton(QStringLiteral("批量调价(&B)"), fraFormInfo);
    // 浏览(&B) keeps Alt+B: two equal keys in one window run neither.
    Command1->setShortcut(QKeySequence());
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(lblToStock);
    info->addWidget(cboToStock, 2);
    info->addWidget(lblMemo);
    info->addWidget(txtMemo, 3);
    info->addWidget(Command1);

    CmdBrowTjPrice = new QPushButton(QStringLiteral("调价信息(&T)"));
    CmdBrowTjPrice->setObjectName(QStringLiteral("CmdBrowTjPrice"));
    addCommandButton(CmdBrowTjPrice, cmdSave);

    connect(CmdBrowTjPrice, &QPushButton::clicked, this, [this] { CmdBrowTjPrice_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Both fields send their events through eventFilter(), which makes Enter step onward and
    // selects the memo on focus.
    cboToStock->installEventFilter(this);
    txtMemo->installEventFilter(this);

    BillConfig cfg(QStringLiteral("ChangePriceForm"), QStringLiteral("CSPFormNo"));
    cfg.billKind = 8;
    cfg.rightCheck = 19;
    cfg.caption = QStringLiteral("变价信息管理");
    cfg.title = QStringLiteral("调整售价单");
    cfg.errModule = QStringLiteral("frmchangesaleprice");
    cfg.errSaveRoutine = QStringLiteral("cmdsave_Click");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    initWindow(cfg);

    // Every store is listed ("全部分店" leaves none out), the own one included.
    try {
        // If the list can't be read, the window still opens, with the all-stores entry as the
        // combo's only one.
        FillFdCbo(cboToStock, AllStores, AllStores);
    } catch (const std::exception &) {
        cboToStock->clear();
        cboToStock->addItem(AllStores);
    }
    // A branch may only bill for itself: its own store is selected by code and the combo is
    // locked, so focus starts in the memo. The head office starts in the combo on the first entry.
    if (!headOffice()) {
        for (int i = 0; i < cboToStock->count(); ++i)
            if (GetItemCode(cboToStock->itemText(i)) == gShopId.trimmed())
                cboToStock->setCurrentIndex(i);
        cboToStock->setEnabled(false);
        txtMemo->setFocus();
    } else {
        cboToStock->setCurrentIndex(0);
        cboToStock->setFocus();
    }
}

// The head office is recognised by its store code alone. newGrid() goes by the store's type
// instead, so column visibility does not depend on this test.
bool frmChangeSalePrice::headOffice() const
{
    return gShopId.trimmed() == QLatin1String("1000");
}

// The store this bill applies to: the bare code cut from the combo entry, or the all-stores text
// unchanged. applyCheck() compares the result with both forms.
QString frmChangeSalePrice::target() const
{
    const QString text = cboToStock->currentText().trimmed();
    return text == AllStores ? AllStores : GetItemCode(text);
}

// For figures that come from the database, stock quantities included. Typed prices take the other
// path, through acceptPrice().
void frmChangeSalePrice::setPrice(int row, int col, const QVariant &stored)
{
    // The cell keeps the stored price beside its three places, so a price
    // left alone is saved as it stands.
    grdData->setCellMoney(row, col, Money::fromStored(stored), 3);
}

// ------------------------------------------------------------------ grid

void frmChangeSalePrice::newGrid()
{
    const bool ho = GetFdType(gShopId) == 1;
    const bool wholesale = wholesaleEdition();
    const bool member = gVersion.Edition == 1 || gVersion.Edition == 2;
    // Columns that an edition or store type doesn't show get width 0 instead of being left out.
    // The column indexes therefore stay the same everywhere, and hidden prices are still filled,
    // tested and saved.
    QVector<GridColInfo> cols{{QStringLiteral("序号"), 460, 4},
                              {QStringLiteral("药品编码"), 840, 1},
                              {QStringLiteral("药品名称"), 1755, 1},
                              {QStringLiteral("药品类别"), 1800, 1},
                              {QStringLiteral("单位"), 825, 1},
                              {QStringLiteral("规格"), 1000, 1},
                              {QStringLiteral("零售价"), wholesale ? 0 : 975, 7},
                              {QStringLiteral("批发价"), ho ? 930 : 0, 7},
                              {QStringLiteral("参考(批)"), ho ? 930 : 0, 7},
                              {QStringLiteral("会员价"), member ? 930 : 0, 7},
                              {QStringLiteral("新售价"), wholesale ? 0 : 1110, 7},
                              {QStringLiteral("新批发价"), ho ? 1155 : 0, 7},
                              {QStringLiteral("新参考(批)"), ho ? 1155 : 0, 7},
                              {QStringLiteral("新会员价"), member ? 1155 : 0, 7},
                              ho ? GridColInfo{QStringLiteral("最后进价"), 1200, 7} : GridColInfo{QStringLiteral("隐藏列"), 0, 1},
                              {QStringLiteral("库存数量"), 1000, 1}};
    grdData->setCols(ColCount);
    // One heading row and one empty entry row.
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = -1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
}

// ------------------------------------------------------------------ editing

void frmChangeSalePrice::grdData_KeyPress(short &keyAscii)
{
    // A checked bill is final everywhere; at a branch lines need right 80.
    if (!imgCheck->isHidden() || !gridEditable())
        return;
    // Input runs from left to right: drug, then unit, then prices. The two tests below send the
    // user back to the first gap, because units depend on the drug and prices on both.
    const int row = grdData->row();
    const int col = grdData->col();
    if (col > ColMedi && cell(row, ColMedi).isEmpty()) {
        Msg::box(QStringLiteral("请填写药品的编码!!"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        failAt(row, ColMedi);
        return;
    }
    if (col > ColUnit && cell(row, ColUnit).isEmpty()) {
        Msg::box(QStringLiteral("请选择药品的当前单位!!!"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        failAt(row, ColUnit);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColUnit:
        // The list is refilled at each opening, since the units on offer belong to this row's
        // drug.
        FillMediUnitCbo(cboInput1, cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
        break;
    case ColNewSale:
    case ColNewBatch:
    case ColNewBatch1:
    case ColNewBatch2:
    case ColJhPrice:
        mclsEdit->ShowText(keyAscii, 3, 0, true, true);
        break;
    // Name, class, spec, current prices and stock are derived from the drug and unit, so keys do
    // nothing there.
    default:
        break;
    }
}

// Takes the editor's text before it is accepted. The handlers may rewrite value, which is passed
// by reference, or refuse it with CancelInput().
void frmChangeSalePrice::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.trimmed();
    // An empty entry reaches no handler, so the cells derived from the earlier drug or unit are
    // not recalculated.
    if (value.isEmpty())
        return;
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow.trimmed();
    switch (col) {
    case ColMedi: acceptDrug(value, row); break;
    case ColUnit: acceptUnit(value, row); break;
    case ColNewSale:
    case ColNewBatch:
    case ColNewBatch1:
    case ColNewBatch2:
    case ColJhPrice: acceptPrice(value, row, col); break;
    default: break;
    }
}

// Finds the drug, refuses a drug and unit pair already in the grid, then fills the row with its
// texts, current prices, last purchase price and stock. Every refusal happens before the first
// cell is written, so a cancelled entry leaves the row as it was.
void frmChangeSalePrice::acceptDrug(QString &value, int row)
{
    RowSet rs;
    // The search gets a copy, so value still holds what was entered for the comparison with the
    // cell below.
    QString typed = value;
    if (!SearchMedi(typed, rs, QString(), 3) || rs.isEmpty()) {
        mclsEdit->CancelInput();
        return;
    }
    // Keeps an empty row below the one being edited. With rows 0 to 2, accepting a drug in row 2
    // grows the grid to four rows; accepting one in row 1 adds nothing.
    auto appendEntryRow = [this, row] {
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, true);
    };
    // The same code entered again changes nothing: the row keeps its unit and any new prices
    // already typed.
    if (value == cell(row, ColMedi)) {
        moveTo(row, ColUnit);
        appendEntryRow();
        return;
    }
    const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
    // Compared with the unit the row takes from the record, so no two lines
    // end up with the same drug and unit.
    if (FindSameMedi(2, grdData, medi, ColMedi, rs.text(0, QStringLiteral("Unit")).trimmed(), ColUnit)) {
        mclsEdit->CancelInput();
        return;
    }
    // The unit the row would take must have prices; else the user picks one that has.
    const QString unit = rs.text(0, QStringLiteral("Unit")).trimmed();
    RowSet unitPrices;
    try {
        unitPrices = DataEnv::instance().open(QStringLiteral("SelMediUnit"), {medi, GetItemCode(unit)});
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        mclsEdit->CancelInput();
        return;
    }
    // Hands the record's own code back to the editor in place of the text that was searched for.
    value = medi;
    setCell(row, ColMedi, medi);
    setCell(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
    setCell(row, ColUnit, rs.text(0, QStringLiteral("Unit")).trimmed());
    setCell(row, ColSpec, rs.text(0, QStringLiteral("Spec")).trimmed());
    setCell(row, ColClass, rs.text(0, QStringLiteral("Class")).trimmed());
    // The drug stays but its unit, prices and stock are blanked, leaving the cursor on the unit.
    // The choice made there goes through acceptUnit(), which fills them again.
    if (unitPrices.isEmpty()) {
        for (int c = ColUnit; c < ColCount; ++c)
            if (c != ColSpec && c != ColClass)
                setCell(row, c, QString());
        moveTo(row, ColUnit);
        appendEntryRow();
        SetState(8);
        Msg::box(QStringLiteral("此药品没有此单位信息..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    // The order must match the grid, since i is added to both first columns. For i = 1, BatchPrice
    // goes to the current wholesale price and to the new one. Starting the new prices at the
    // current ones means a price nobody touches is saved unchanged, and Test() finds no gap in
    // hidden columns.
    const char *prices[] = {"SalePrice", "BatchPrice", "BatchPrice1", "BatchPrice2"};
    for (int i = 0; i < 4; ++i) {
        const QVariant p = rs.value(0, QString::fromLatin1(prices[i]));
        setPrice(row, ColSale + i, p);
        setPrice(row, ColNewSale + i, p);
    }
    // The line's last price and stock belong to the unit it shows now.
    fillUnitFacts(row);
    moveTo(row, ColUnit);
    appendEntryRow();
    SetState(8);
}

// Fills the last purchase price and the stock for the drug and unit that the row's cells hold now,
// so both cells must be written before the call.
void frmChangeSalePrice::fillUnitFacts(int row)
{
    const QString medi = cell(row, ColMedi);
    const QString unit = GetItemCode(cell(row, ColUnit));
    // Zero stands when the procedure is absent, fails, returns no row or returns null, so the
    // lookup never stops the entry of a line.
    QVariant last = QVariant::fromValue<qlonglong>(0);
    // The last purchase price comes with purchasing; without it none is known.
    if (Procedures::has(QStringLiteral("Return_LastPrice"))) {
        try {
            const RowSet rs = Procedures::call(conn(), QStringLiteral("Return_LastPrice"), {medi, unit}).rows;
            if (!rs.isEmpty() && !rs.value(0, 0).isNull())
                last = rs.value(0, 0);
        } catch (const DbError &) {
        }
    }
    setPrice(row, ColJhPrice, last);
    RowSet stock;
    SelSumMediStock(medi, unit, stock);
    const int q = stock.columnIndex(QStringLiteral("Quantity"));
    // No stock row, no quantity column and a null quantity all count as nothing in stock.
    if (stock.isEmpty() || q < 0 || stock.value(0, q).isNull())
        setCell(row, ColStock, QStringLiteral("0.00"));
    else
        setPrice(row, ColStock, stock.value(0, q));
}

// Changing the unit reloads all four prices, and new prices typed for the former unit are
// overwritten. A duplicate pair, a failed query or a unit without prices cancels the input and
// leaves the row as it was.
void frmChangeSalePrice::acceptUnit(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    if (FindSameMedi(2, grdData, medi, ColMedi, value, ColUnit)) {
        mclsEdit->CancelInput();
        return;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelMediUnit"), {medi, GetItemCode(value)});
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        mclsEdit->CancelInput();
        return;
    }
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("此药品没有此单位信息..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        mclsEdit->CancelInput();
        return;
    }
    const char *prices[] = {"SalePrice", "BatchPrice", "BatchPrice1", "BatchPrice2"};
    for (int i = 0; i < 4; ++i) {
        const QVariant p = rs.value(0, QString::fromLatin1(prices[i]));
        setPrice(row, ColSale + i, p);
        setPrice(row, ColNewSale + i, p);
    }
    // Must come before fillUnitFacts(), which reads the unit from the cell and would otherwise
    // look up the former one.
    setCell(row, ColUnit, value);
    fillUnitFacts(row);
    // The wholesale edition has the new retail price at width 0, so the cursor skips to the new
    // wholesale price.
    moveTo(row, wholesaleEdition() ? ColNewBatch : ColNewSale);
    SetState(8);
}

void frmChangeSalePrice::acceptPrice(QString &value, int row, int col)
{
    // Text that doesn't parse as an amount is refused and the cell keeps its earlier price.
    const std::optional<Money> m = Money::parse(value);
    if (!m) {
        mclsEdit->CancelInput();
        return;
    }
    // The typed figure is the price; the cell shows it to three places.
    grdData->setCellMoney(row, col, *m, 3);
    // The editor gets the cell's displayed text back, while the full amount stays with the cell
    // for saving.
    value = cell(row, col);
    // The cursor walks through the new prices and then to the drug cell of the next row. Edition 0
    // goes there straight from the retail price; only the head office stops at the last purchase
    // price after the member price.
    switch (col) {
    case ColNewSale:
        if (gVersion.Edition != 0)
            moveTo(row, ColNewBatch);
        else
            moveTo(row + 1, ColMedi);
        break;
    case ColNewBatch: moveTo(row, ColNewBatch1); break;
    case ColNewBatch1: moveTo(row, ColNewBatch2); break;
    case ColNewBatch2:
        if (headOffice())
            moveTo(row, ColJhPrice);
        else
            moveTo(row + 1, ColMedi);
        break;
    default: moveTo(row + 1, ColMedi); break;
    }
    SetState(8);
}

// ------------------------------------------------------------------ validation

bool frmChangeSalePrice::Test()
{
    // One required column: where it is, the end of its message and the message's icon.
    struct Need {
        int col;
        const char *text;
        Msg::Icon icon;
    };
    // Rows are checked from the top, and within a row in this order, so the first gap found is the
    // one reported. A missing unit in row 3 gives "请选择第3行要调价药品的单位...". The last purchase price and
    // the stock are not required.
    const Need needs[] = {{ColMedi, "行单据明细的药品编码...", Msg::Critical},
                          {ColUnit, "行要调价药品的单位...", Msg::Exclamation},
                          {ColNewSale, "行药品的新售价...", Msg::Exclamation},
                          {ColNewBatch, "行药品的新批发价...", Msg::Exclamation},
                          {ColNewBatch1, "行药品的新批发价...", Msg::Exclamation},
                          {ColNewBatch2, "行药品的新参考批发价...", Msg::Exclamation}};
    for (int r : lineRows()) {
        for (const Need &n : needs) {
            // Only emptiness counts here; the size of a price is not judged.
            if (cell(r, n.col).isEmpty()) {
                const QString verb = n.col == ColUnit ? QStringLiteral("请选择第") : QStringLiteral("请填写第");
                Msg::box(verb + QString::number(r) + QString::fromUtf8(n.text), Msg::OK, n.icon, QStringLiteral("提示"));
                failAt(r, n.col);
                return false;
            }
        }
    }
    QString memo = txtMemo->text().trimmed();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ save, check

void frmChangeSalePrice::saveHeader(const BillSaveArgs &args)
{
    // The arguments go by position. The operator field and the store entry are reduced to their
    // codes, except for the all-stores text.
    DataEnv::instance().execute(QStringLiteral("ChangePriceFormAdd"),
                                {args.formNo, txtMemo->text().trimmed(), args.newEdit, args.withTrans,
                                 GetItemCode(txtUsers->text().trimmed()), target()});
}

// A single line goes through the list call as a list of one, so both ways of saving share the same
// argument order.
void frmChangeSalePrice::saveLine(const BillSaveArgs &args, int row)
{
    saveLines(args, {row});
}

void frmChangeSalePrice::saveLines(const BillSaveArgs &args, const QVector<int> &rows)
{
    // Every line in one call, each argument a list of the lines' values in
    // grid order: one statement writes them.
    QVariantList drugs, units, sale, batch, batch1, batch2, jh, stock;
    // Reads the amount kept with the cell, not its text, so rounding to three places for display
    // doesn't reach the saved price.
    auto money = [&](int row, int col) { return QVariant::fromValue(grdData->cellMoney(row, col)); };
    for (int row : rows) {
        // Each pass adds one entry to all eight lists, so position i means the same line in every
        // list. Skipping a value for one row would shift the later lines' figures onto other
        // drugs.
        drugs << cell(row, ColMedi);
        units << GetItemCode(cell(row, ColUnit));
        sale << money(row, ColNewSale);
        batch << money(row, ColNewBatch);
        batch1 << money(row, ColNewBatch1);
        batch2 << money(row, ColNewBatch2);
        jh << money(row, ColJhPrice);
        stock << money(row, ColStock);
    }
    // Wrapping each list in a QVariant keeps it a single argument, which makes eleven in all. The
    // purchase price and stock lists come last, after the transaction flag and the user.
    QVariantList call{args.formNo, QVariant(drugs), QVariant(units), QVariant(sale), QVariant(batch), QVariant(batch1),
                      QVariant(batch2), args.withTrans, gCurUser.UserID, QVariant(jh), QVariant(stock)};
    Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_ChangePriceFormDetailAdd"), call);
}

// Applies the bill by target. For all stores it is checked here and also passed on for the others;
// for the own store it is only checked here; for another store it is only passed on, without
// ChangePriceCheck at this one.
bool frmChangeSalePrice::applyCheck(int withTrans)
{
    DataEnv &env = DataEnv::instance();
    const QString no = txtFormNo->text().trimmed();
    const QString to = target();
    if (to == AllStores) {
        env.execute(QStringLiteral("ChangePriceCheck"), {no, withTrans, gCurUser.UserID});
        // Every other store at once.
        env.execute(QStringLiteral("ChangePriceFdAddAll"), {no, gShopId.trimmed()});
    } else if (to == gShopId.trimmed()) {
        env.execute(QStringLiteral("ChangePriceCheck"), {no, withTrans, gCurUser.UserID});
    } else {
        env.execute(QStringLiteral("ChangePriceFdAdd"), {to, no});
    }
    // Comes last for every target, so an exception from the calls above leaves the bill without
    // this step.
    env.execute(QStringLiteral("ChangePriceFormChecked"), {no, gCurUser.UserID});
    return true;
}

void frmChangeSalePrice::stateChanged(int state)
{
    // Received price changes are a branch matter, so the head office has this button disabled in
    // every state.
    CmdBrowTjPrice->setEnabled(!headOffice());
    // State 1 is a new bill: the memo is emptied, and focus goes to the first header field the
    // user can change. Focus is moved only while the window is visible.
    if (state == 1) {
        txtMemo->clear();
        if (isVisible()) {
            if (!headOffice())
                txtMemo->setFocus();
            else if (cboToStock->isEnabled())
                cboToStock->setFocus();
        }
    }
}

bool frmChangeSalePrice::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true swallows the Enter, so neither the field nor the base window handles
            // it as well.
            if (watched == cboToStock) {
                txtMemo->setFocus();
                return true;
            }
            if (watched == txtMemo) {
                focusNextChild();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && watched == txtMemo) {
        // Selects the old memo so that typing replaces it. The event still goes on to the base
        // class, as the field needs its own focus handling.
        txtMemo->selectAll();
    }
    return BillWindow::eventFilter(watched, event);
}

void frmChangeSalePrice::Command1_Click()
{
    // A cell still being edited is settled before the modal window opens; if that fails, the batch
    // window stays closed.
    if (!commitPendingEdit())
        return;
    WindowRegistry::openModal(QStringLiteral("FrmBatchTj"));
}

// ------------------------------------------------------------------ load, browse

void frmChangeSalePrice::LoadBill(const QString &formNo)
{
    // loadBillWith() gets the two queries and the two display steps as callbacks, so only what is
    // particular to this bill is written here.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelChangePriceForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelChangePriceFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("CSPFormNo")).trimmed());
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        dtpCreateDate->setDate(QDate::fromString(FormatByType(head.value(0, QStringLiteral("CreateDate")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
        // The whole text is tried first, which finds the all-stores entry; then the codes are
        // compared, stopping at the first match. A store that isn't listed leaves the selection
        // alone.
        const QString fd = head.text(0, QStringLiteral("Fdid")).trimmed();
        int at = cboToStock->findText(fd);
        for (int i = 0; at < 0 && i < cboToStock->count(); ++i)
            if (GetItemCode(cboToStock->itemText(i)) == fd)
                at = i;
        if (at >= 0)
            cboToStock->setCurrentIndex(at);
        // Rebuilds the grid with the header, so lines of the bill shown before don't remain under
        // the new one.
        newGrid();
    };
    load.showLine = [this](const RowSet &rs, int i, int r) {
        // Ten names for ten neighbouring columns: p = 0 is the current retail price, p = 4 the new
        // one and p = 9 the stock. Purchase price and stock are shown as saved with the bill, not
        // looked up again through fillUnitFacts().
        static const char *prices[] = {"OldSalePrice", "OldBatchPrice", "OldBatchPrice1", "OldBatchPrice2", "NewSalePrice",
                                       "NewBatchPrice", "NewBatchPrice1", "NewBatchPrice2", "JhPrice", "StockQuan"};
        setCell(r, ColMedi, rs.text(i, QStringLiteral("MediID")).trimmed());
        setCell(r, ColName, rs.text(i, QStringLiteral("MediName")).trimmed());
        setCell(r, ColClass, rs.text(i, QStringLiteral("ClassInfo")).trimmed());
        setCell(r, ColUnit, rs.text(i, QStringLiteral("UnitInfo")).trimmed());
        setCell(r, ColSpec, rs.text(i, QStringLiteral("Spec")).trimmed());
        for (int p = 0; p < 10; ++p)
            setPrice(r, ColSale + p, rs.value(i, QString::fromLatin1(prices[p])));
    };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        // A database error carries its own text; other exceptions only have what(), read in the
        // local encoding.
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromLocal8Bit(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void frmChangeSalePrice::browseBills()
{
    try {
        // The chosen number goes to LoadBill(), which reports its own errors, so the quiet catch
        // below doesn't hide a failed load.
        browseAndLoad([] { return DataEnv::instance().open(QStringLiteral("BrowChangePriceForm")); }, windowTitle(),
                      {1500, 1300, 1500, 1300, 1300}, {1, 4, 1, 1, 1}, [this](const QString &no) { LoadBill(no); });
    } catch (const std::exception &) {
        // The browse ends quietly, as it always has.
    }
}

// The price changes the branch received from the head office, as lines of a
// new bill: a stored bill's lines are never replaced by them.
void frmChangeSalePrice::CmdBrowTjPrice_Click()
{
    if (!commitPendingEdit())
        return;
    // Moves from a stored bill to a new one first. If cmdNew_Click() doesn't end in state 1,
    // nothing is fetched and the lines on screen stay.
    if (state() == 3 || state() == 4) {
        cmdNew_Click();
        if (state() != 1)
            return;
    }
    try {
        if (DataEnv::instance().open(QStringLiteral("FdMediPriceTmp")).isEmpty()) {
            Msg::box(QStringLiteral("没有调价信息！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            return;
        }
        // Fetched before the editor is stopped and the grid resized, so a failing query leaves the
        // present lines untouched.
        const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowFdTjPriceInfo"));
        mclsEdit->StopInput();
        // Heading, lines and one empty entry row: three records make five rows, with lines in rows
        // 1 to 3 and row 4 left for input.
        grdData->setRows(rs.count() + 2);
        // The first four names fill the current prices and the last four the new ones, so p = 4
        // puts SalePrice into the new retail price.
        const char *prices[] = {"YSalePrice", "YBatchPrice", "YBatchPrice1", "YBatchPrice2",
                                "SalePrice",  "BatchPrice",  "BatchPrice1",  "BatchPrice2"};
        for (int i = 0; i < rs.count(); ++i) {
            const int r = i + 1;
            setCell(r, ColMedi, rs.text(i, QStringLiteral("MediID")).trimmed());
            setCell(r, ColName, rs.text(i, QStringLiteral("MediName")).trimmed());
            setCell(r, ColUnit, rs.text(i, QStringLiteral("unit")).trimmed());
            setCell(r, ColSpec, rs.text(i, QStringLiteral("Spec")).trimmed());
            setCell(r, ColClass, rs.text(i, QStringLiteral("Class")).trimmed());
            for (int p = 0; p < 8; ++p)
                setPrice(r, ColSale + p, rs.value(i, QString::fromLatin1(prices[p])));
            // Comes after the drug and unit cells are set, because it reads both from the row.
            fillUnitFacts(r);
        }
        // The entry row may hold a line from before the resize, so it is blanked. Column 0 is left
        // to SetRowNo().
        const int last = grdData->rows() - 1;
        for (int c = 1; c < ColCount; ++c)
            setCell(last, c, QString());
        SetRowNo(grdData, true);
    } catch (const std::exception &) {
        // Errors of this button end it quietly.
    }
}

// ------------------------------------------------------------------ print

void frmChangeSalePrice::cmdPrint_Click()
{
    if (!commitPendingEdit())
        return;
    // Disabled while printing so a second click can't start another print. The button is enabled
    // again after the catch, so a failed print doesn't leave it dead.
    SetCmdEnabled(cmdPrint, false);
    try {
        PrintBill();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        // A print failure goes to the error log and no message box is raised here.
        WriteErrLog(QStringLiteral("frmchangeSaleprice"), QStringLiteral("cmdPrint_Click"),
                    db ? db->text() : QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}

// Collects the header from the screen and shows the printed bill. The grid's lines are not passed
// along; the report gets only these header fields, among them the bill number.
void frmChangeSalePrice::PrintBill()
{
    const QString toText = cboToStock->currentText().trimmed();
    ChangePricePrint::Header h;
    h.title = lblShopName->text();
    h.formNo = txtFormNo->text().trimmed();
    h.createDate = dtpCreateDate->date();
    // The all-stores entry is used whole, while a normal entry is reduced to the store's name.
    h.store = toText == AllStores ? AllStores : GetItemName(toText);
    h.operId = GetItemCode(txtUsers->text().trimmed());
    ChangePricePrint::show(ChangePricePrint::bill(h), this);
}
