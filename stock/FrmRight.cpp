/*
 * Runs the window that corrects a warehouse's book stock to a hand count. Once a warehouse is
 * chosen, each line takes a drug, its batch where needed, a unit and the counted quantity, and the
 * window works out the difference and its cost value. Quantities are reckoned in smallest units:
 * setBook and LoadBill put the number of smallest units per unit into m_perUnit, and recompute and
 * saveLine look it up there, so it must be stored before either runs. The chosen warehouse is
 * remembered apart from the combo box, so that a change can be undone while unsaved lines exist.
 * Saving, checking and browsing run through BillWindow, which calls the overrides here.
 */
#include "FrmRight.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockBillPrint.h"
#include "StockTests.h"
#include "clsEditGrid.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int RightCheck = 8;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The control character between the codes keeps pairs apart that would otherwise join to the same
// text: drug 12 with unit 3 and drug 1 with unit 23 would both give 123.
QString perKey(const QString &medi, const QString &unitCode)
{
    return medi + QChar(0x1f) + unitCode;
}
}

FrmRight::FrmRight(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmRight"));
    resize(980, 600);
    lblFormNO->setText(QStringLiteral("校正单号:"));
    lblDate->setText(QStringLiteral("校正日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *lblStock = new QLabel(QStringLiteral("库房:"), fraFormInfo);
    cboStock = new QComboBox(fraFormInfo);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    // Text can be typed to find a warehouse, while NoInsert keeps Enter from adding that text to
    // the list.
    cboStock->setEditable(true);
    cboStock->setInsertPolicy(QComboBox::NoInsert);
    Command1 = new QPushButton(QStringLiteral("..."), fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("添加新库房 (F3)"));
    Command1->setAutoDefault(false);
    auto *lblMemo = new QLabel(QStringLiteral("备注:"), fraFormInfo);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(lblStock);
    info->addWidget(cboStock, 2);
    info->addWidget(Command1);
    info->addWidget(lblMemo);
    info->addWidget(txtMemo, 3);

    lblHJ = new QLabel(QStringLiteral("损溢金额:"), fraCommand);
    lblMoney = new QLabel(QStringLiteral("0.00元"), fraCommand);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    if (auto *row = qobject_cast<QHBoxLayout *>(fraCommand->layout())) {
        // Inserted at position 0 one after the other, so the caption stands before the amount.
        row->insertWidget(0, lblMoney);
        row->insertWidget(0, lblHJ);
    }

    // The activated signal comes from the user's own choice and not from setCurrentIndex, so the
    // code that sets or restores the warehouse does not run cboStock_Click again.
    connect(cboStock, &QComboBox::activated, this, [this](int) { cboStock_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // A cell still being edited is finished first; if its entry is refused, nothing is
        // printed. The button is off during the print-out so that a second click cannot start
        // another.
        if (!commitPendingEdit())
            return;
        SetCmdEnabled(cmdPrint, false);
        FunJH(txtFormNo->text());
        SetCmdEnabled(cmdPrint, true);
    });
    cboStock->installEventFilter(this);
    txtMemo->installEventFilter(this);
    FillStockCbo(cboStock);
    // No warehouse is offered after filling: the user has to choose one, and grdData_KeyPress and
    // Test both insist on it.
    cboStock->setCurrentIndex(-1);

    BillConfig cfg(QStringLiteral("PHForm"), QStringLiteral("FormNo"));
    cfg.billKind = 19;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("盘点库存校正");
    cfg.title = QStringLiteral("库存盘点校正");
    cfg.errModule = QStringLiteral("FrmRight");
    cfg.operLogOpen = QStringLiteral("进入库存盘点校正管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
}

// Taken from the text and not from the list position, so it also works for a loaded warehouse that
// was set as text.
QString FrmRight::stockId() const
{
    return GetItemCode(cboStock->currentText().trimmed());
}

// Trimmed, so blanks alone count as an empty cell.
QString FrmRight::cell(int row, int col) const
{
    return grdData->textMatrix(row, col).trimmed();
}

void FrmRight::setCell(int row, int col, const QString &text)
{
    grdData->setTextMatrix(row, col, text);
}

// Rows beyond the end fall back to the last row, which lets the memo column ask for row + 1
// without testing.
void FrmRight::moveTo(int row, int col)
{
    if (row >= grdData->rows())
        row = grdData->rows() - 1;
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// ------------------------------------------------------------------ grid

void FrmRight::ClearGrid()
{
    // The entries stand in the order of the Col constants and must match ColCount; a column moved
    // in one place has to move in the other.
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},      {QStringLiteral("药品编码"), 1000, 1}, {QStringLiteral("店内码"), 1500, 1},
        {QStringLiteral("药品名称"), 1500, 1}, {QStringLiteral("规格"), 1000, 1},     {QStringLiteral("生产厂家"), 1500, 1},
        {QStringLiteral("药品批号"), 1200, 1}, {QStringLiteral("药品类别"), 1500, 1}, {QStringLiteral("单位"), 800, 1},
        {QStringLiteral("成本价"), 1200, 7},   {QStringLiteral("库存数量"), 800, 7},  {QStringLiteral("库存总量"), 800, 7},
        {QStringLiteral("手盘数量"), 800, 7},  {QStringLiteral("损益数量"), 800, 7},  {QStringLiteral("隐藏列"), 0, 1},
        {QStringLiteral("备注"), 1500, 1},     {QStringLiteral("成本金额"), 1200, 7}};
    // The editor is closed before its row disappears, and may not exist yet on the first call.
    if (mclsEdit)
        mclsEdit->StopInput();
    grdData->setCols(ColCount);
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = -1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
    UpdateTotal();
}

void FrmRight::newGrid()
{
    ClearGrid();
}

void FrmRight::UpdateTotal()
{
    if (!lblMoney)
        return;
    if (cell(1, ColMedi).isEmpty()) {
        lblMoney->setText(QStringLiteral("0.00元"));
        return;
    }
    Money sum;
    // Losses are negative and offset gains: lines of 12.50 and -3.00 give 9.50. The last row is
    // the blank entry line and is left out.
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        sum += grdData->cellMoney(r, ColValue);
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

// A pair that is not in the map gives zero, which the callers take to mean that no factor is known
// and quantities are already in the line's unit.
Money FrmRight::perUnit(int row) const
{
    return m_perUnit.value(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))));
}

// Difference and its cost value from the kept quantities: the book quantity
// is kept in smallest units, so the difference is exact in the line's unit as
// far as four places go.
void FrmRight::recompute(int row)
{
    // Without a count there is nothing to compare. The drug entry uses this: it empties the count
    // so that readBook and readCost do not work out a difference from half-filled cells.
    if (cell(row, ColReal).isEmpty())
        return;
    const Money per = perUnit(row);
    const Money real = grdData->cellMoney(row, ColReal);
    // With 10 smallest units per unit, a count of 2.5 and a book quantity of 23, this gives 2.5 *
    // 10 - 23 = 2, which the cell shows as 0.2 of the unit. A shortage comes out negative. Without
    // a factor both sides are taken in the line's unit.
    const Money diffMin = per.isZero() ? real - grdData->cellQtyInUnit(row, ColBook)
                                       : real * per - grdData->cellMinQty(row, ColBook, per);
    if (per.isZero())
        setCell(row, ColDiff, diffMin.toString(3));
    else
        grdData->setCellQty(row, ColDiff, diffMin, per, 3);
    // The cost price is for one of the line's unit, so the difference is brought back to that unit
    // first: 2 smallest units at 10 per unit and a cost of 30 give 0.2 * 30 = 6.00.
    grdData->setCellMoney(row, ColValue,
                          Money::lineAmount(grdData->cellMoney(row, ColCost), per.isZero() ? diffMin : diffMin / per), 2);
    UpdateTotal();
}

// The drug and unit cells must be filled before this is called, since they form the key under
// which the factor is stored. It does not refresh the difference; the caller does that through
// recompute or readCost.
void FrmRight::setBook(int row, const RowSet &rs)
{
    Money minQty;
    Money per;
    if (!rs.isEmpty()) {
        // Two kinds of result are accepted: one with the smallest-unit quantity and its factor,
        // and one with a plain quantity, for which the factor stays zero. An empty result writes a
        // book quantity of zero.
        const int iMin = rs.columnIndex(QStringLiteral("MinQuantity"));
        const int iPer = rs.columnIndex(QStringLiteral("PerUnit"));
        if (iMin >= 0 && iPer >= 0) {
            minQty = Money::fromStored(rs.value(0, iMin));
            per = Money::fromStored(rs.value(0, iPer));
        } else {
            minQty = Money::fromStored(rs.value(0, QStringLiteral("Quantity")));
        }
    }
    // A zero factor is not stored, because a missing entry already reads as zero.
    if (!per.isZero())
        m_perUnit.insert(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))), per);
    grdData->setCellQty(row, ColBook, minQty, per, 3);
    grdData->setCellQty(row, ColBookTotal, minQty, per, 3);
}

// The book quantity of the line's batch, read again: kept in smallest units
// and shown in the line's unit.
void FrmRight::readBook(int row)
{
    const QString unit = GetItemCode(cell(row, ColUnit));
    if (unit.isEmpty())
        return;
    RowSet rs;
    try {
        // If the query fails, the book quantity and the difference stay as they were.
        rs = DataEnv::instance().open(QStringLiteral("SelStockByUnit"), {stockId(), cell(row, ColMedi), cell(row, ColBatch), unit});
    } catch (const DbError &) {
        return;
    }
    // This order matters: setBook stores the factor that recompute then looks up.
    setBook(row, rs);
    recompute(row);
}

// The cost price of the line's unit.
void FrmRight::readCost(int row)
{
    const QString unit = GetItemCode(cell(row, ColUnit));
    if (unit.isEmpty())
        return;
    // Starts at zero and is written in any case, so unlike readBook a failed call or an empty
    // result replaces the former cost with zero, and the line's value follows.
    Money cost;
    try {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("Return_MediUnitCostPrice"), {cell(row, ColMedi), unit}).rows;
        if (!rs.isEmpty())
            cost = Money::fromStored(rs.value(0, QStringLiteral("unitcostprice")));
    } catch (const DbError &) {
    }
    grdData->setCellMoney(row, ColCost, cost, 3);
    recompute(row);
}

// ------------------------------------------------------------------ warehouse

void FrmRight::rememberStock()
{
    // Text and position are both kept, because a warehouse that is not in the list has no position
    // and can be brought back by its text alone.
    m_rememberedText = cboStock->currentText().trimmed();
    m_rememberedIndex = cboStock->currentIndex();
}

void FrmRight::restoreStock()
{
    // The position goes first: setting it to -1 clears the edit text, which is then written back.
    cboStock->setCurrentIndex(m_rememberedIndex);
    if (m_rememberedIndex < 0)
        cboStock->setEditText(m_rememberedText);
}

// A new bill in the warehouse of that list position.
void FrmRight::startNewWith(int index)
{
    // State 1 empties the combo box and forgets the remembered warehouse in stateChanged, so the
    // new one can be set and remembered only afterwards. This is also why the position is passed
    // in and not read from the box here.
    SetState(1);
    cboStock->setCurrentIndex(index);
    rememberStock();
}

void FrmRight::cboStock_Click()
{
    const int index = cboStock->currentIndex();
    // Typed text that matches no entry is no choice of a warehouse.
    if (index < 0)
        return;
    const QString text = cboStock->currentText().trimmed();
    if (!changed()) {
        // A saved bill belongs to its warehouse: another one is a new bill.
        startNewWith(index);
        return;
    }
    // Lines were changed while no warehouse was remembered, so this choice is taken as theirs and
    // nothing is asked.
    if (m_rememberedText.isEmpty()) {
        rememberStock();
        return;
    }
    // Choosing the same warehouse again must not bring up the question or start a new bill.
    if (text == m_rememberedText)
        return;
    switch (ShowMsg(QString(), 2)) {
    case Msg::AnsYes:
        // The lines were counted in the remembered warehouse: saved under it.
        restoreStock();
        // A new bill is begun only after the save succeeded. Otherwise the unsaved lines stay on
        // screen and the box shows their own warehouse again.
        if (saveThenOfferCheck(1))
            startNewWith(index);
        else
            restoreStock();
        break;
    case Msg::AnsNo:
        // The user gave up the changes, so the mark is cleared before the new bill begins.
        setChanged(false);
        startNewWith(index);
        break;
    default:
        // Any other answer cancels the change of warehouse and leaves the lines as they are.
        restoreStock();
        break;
    }
}

void FrmRight::Command1_Click()
{
    // Kept because refilling the list loses the selection. The position is searched again
    // afterwards, as the entry may have moved, and a text that is no longer found is put back as
    // typed.
    const QString text = cboStock->currentText();
    if (frmMain *main = frmMain::instance())
        main->runItem(QStringLiteral("mnuBaseInfoStock"));
    FillStockCbo(cboStock);
    cboStock->setCurrentIndex(cboStock->findText(text));
    if (cboStock->currentIndex() < 0)
        cboStock->setEditText(text);
    // Brings this window to the front again after the warehouse window was opened.
    show();
    raise();
    activateWindow();
}

bool FrmRight::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cboStock) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right) {
                // A typed warehouse takes the same path as one picked with the mouse, including
                // the question about unsaved lines. If the box is still empty afterwards, the list
                // drops down instead of moving on.
                MatchComboText(cboStock);
                cboStock_Click();
                if (!cboStock->currentText().trimmed().isEmpty())
                    txtMemo->setFocus();
                else if (cboStock->count() > 0)
                    cboStock->showPopup();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !cboStock->currentText().trimmed().isEmpty()) {
            // Leaving the box completes the typed text. The event is not swallowed, so the base
            // class and the box still handle the loss of focus.
            MatchComboText(cboStock);
        }
    } else if (watched == txtMemo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter and Right lead to the grid and Left goes back to the warehouse, so the head of the
        // bill can be walked through by keyboard.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right) {
            grdData->setFocus();
            return true;
        }
        if (key == Qt::Key_Left) {
            cboStock->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ editing

void FrmRight::grdData_KeyPress(short &keyAscii)
{
    // The warehouse comes before anything else, because the drug search, the batch list and the
    // book quantity all use stockId().
    if (cboStock->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("库房"), 1);
        cboStock->setFocus();
        return;
    }
    // A checked bill opens no cell.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // Batches, units and prices are all looked up by the drug's code, so the other columns wait
    // until it is there.
    if (col != ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(row, ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColBatch: {
        // A drug not kept by batch has nothing to choose here, so the key does nothing.
        if (cell(row, ColBatchSale).isEmpty() || cell(row, ColBatchSale) == QLatin1String("0"))
            break;
        const RowSet rs = conn().query(
            QStringLiteral("SELECT BatchNo FROM Stock WHERE StockID = ? AND MediID = ? AND BaseConvert >= 0 ORDER BY BatchNo"),
            {stockId(), cell(row, ColMedi)});
        if (rs.isEmpty()) {
            Msg::box(QStringLiteral("对不起，该药品在") + GetItemName(cboStock->currentText().trimmed())
                         + QStringLiteral("中没有批号"),
                     Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
            break;
        }
        QStringList batches;
        for (int i = 0; i < rs.count(); ++i)
            batches << rs.text(i, QStringLiteral("BatchNo")).trimmed();
        // A typed batch not in the list reaches this window's own test.
        mclsEdit->KeepUnlisted = true;
        mclsEdit->ShowComboBox(keyAscii, &batches, 1, 20, false);
        break;
    }
    case ColUnit: {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitByMediID"), {cell(row, ColMedi)});
        QStringList units;
        for (int i = 0; i < rs.count(); ++i)
            units << rs.text(i, QStringLiteral("Unit")).trimmed();
        // The batch column turns this on and the editor is shared by all columns, so it has to be
        // turned off again: a unit must come from the drug's own list.
        mclsEdit->KeepUnlisted = false;
        mclsEdit->ShowComboBox(keyAscii, &units, 1, 20, false);
        break;
    }
    case ColReal:
        mclsEdit->ShowText(keyAscii, 2, 0, false, false);
        break;
    case ColMemo:
        mclsEdit->ShowText(keyAscii, 1, 100, false, false);
        break;
    default:
        break;
    }
}

// The line's cells in the order the entry visits them: the batch only for a
// drug kept by batch.
QVector<int> FrmRight::entryCols(int row) const
{
    // A line with batch flag 1 is visited as drug, batch, unit, count, memo; with 0 or an empty
    // flag the batch is left out.
    QVector<int> cols{ColMedi};
    if (cell(row, ColBatchSale) == QLatin1String("1"))
        cols << ColBatch;
    cols << ColUnit << ColReal << ColMemo;
    return cols;
}

// Refused entries are cancelled before the grid is changed. Accepted ones write the cell, refresh
// the figures that depend on it, set state 8 and move to the next column. The value is rewritten
// by reference, so the caller sees the drug's code or the formatted count.
void FrmRight::mclsEdit_FinishInput(QString &value, int row, int col)
{
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    value = value.trimmed();
    switch (col) {
    case ColMedi: {
        if (value.isEmpty())
            return;
        // The same drug again just moves the cursor on. Its batch, count and memo stay, where a
        // full entry below would reset the count.
        if (value == cell(row, ColMedi)) {
            moveTo(row, cell(row, ColBatchSale) == QLatin1String("1") ? ColBatch : ColUnit);
            return;
        }
        RowSet rs;
        // The search works on a copy, so the value itself is unchanged if the drug is refused.
        QString typed = value;
        if (!SearchMedi(typed, rs, stockId(), 3) || rs.isEmpty()) {
            mclsEdit->CancelInput();
            return;
        }
        if (rs.value(0, QStringLiteral("IsBind")).toInt() == 1) {
            Msg::box(QStringLiteral("不能对捆绑药品进行订货！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            mclsEdit->CancelInput();
            return;
        }
        const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
        const int batchSale = rs.value(0, QStringLiteral("BatchSale")).toInt();
        // A drug without batches may stand on one line only. One kept by batch may appear several
        // times, for instance once for batch A and once for batch B; that pair is tested when the
        // batch is entered.
        if (batchSale == 0 && FindSameMedi(1, grdData, medi, ColMedi)) {
            mclsEdit->CancelInput();
            return;
        }
        value = medi;
        setCell(row, ColMedi, medi);
        setCell(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
        setCell(row, ColUnit, rs.text(0, QStringLiteral("Unit")).trimmed());
        setCell(row, ColSpec, rs.text(0, QStringLiteral("Spec")).trimmed());
        setCell(row, ColClass, rs.text(0, QStringLiteral("Class")).trimmed());
        setCell(row, ColFactory, rs.text(0, QStringLiteral("Factory")).trimmed());
        setCell(row, ColHelp, rs.text(0, QStringLiteral("helpword2")).trimmed());
        setCell(row, ColBatchSale, QString::number(batchSale));
        // The batch picked along with the drug is read from the shared selection window, so this
        // has to follow SearchMedi.
        setCell(row, ColBatch, frmSelHelpWord::instance().BatchNo.trimmed());
        grdData->setCellQty(row, ColBookTotal, Money(), Money(), 3);
        grdData->setCellQty(row, ColBook, Money(), Money(), 3);
        // The former drug's figures are cleared first. The empty count also makes recompute return
        // at once while the book quantity and cost are being read.
        setCell(row, ColReal, QString());
        setCell(row, ColCost, QString());
        setCell(row, ColValue, QString());
        // The book quantity is the picked batch's, in the line's unit; the
        // cost price is the offered unit's, so Enter may pass the unit.
        readBook(row);
        readCost(row);
        // Now that quantity and cost are in place the count starts at zero, so the line counts as
        // a full loss until a count is typed: 23 smallest units on the books at 10 per unit and a
        // cost of 30 show -2.3 and -69.00.
        setCell(row, ColReal, QStringLiteral("0.00"));
        recompute(row);
        moveTo(row, batchSale == 1 ? ColBatch : ColUnit);
        // Keeps one blank line below the filled ones; the loops over rows() - 2 depend on it.
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, true);
        UpdateTotal();
        SetState(8);
        break;
    }
    case ColBatch: {
        if (cell(row, ColBatchSale) == QLatin1String("0") || cell(row, ColBatchSale).isEmpty())
            return;
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("药品批号"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // Here drug and batch are compared together, which completes the duplicate test left out
        // for such drugs at the drug column.
        if (FindSameMedi(2, grdData, cell(row, ColMedi), ColMedi, value, ColBatch)) {
            mclsEdit->CancelInput();
            return;
        }
        // The list lets unlisted text through, so the batch is looked up in the warehouse's stock.
        // An invalid value means no row was found.
        if (!conn().scalar(QStringLiteral("SELECT BatchNo FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                           {stockId(), cell(row, ColMedi), value})
                 .isValid()) {
            Msg::box(QStringLiteral("对不起，你输入的该药品批号不存在！！"), Msg::OK, Msg::Information,
                     QStringLiteral("提示窗口"));
            mclsEdit->CancelInput();
            return;
        }
        setCell(row, ColBatch, value);
        // The book quantity follows the batch, in the line's unit.
        readBook(row);
        SetState(8);
        moveTo(row, ColUnit);
        break;
    }
    case ColUnit: {
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // Written before the lookups, since setBook and readCost both read the unit from the cell.
        setCell(row, ColUnit, value);
        const QString unit = GetItemCode(value);
        RowSet urs;
        // The book quantity has to be restated in the new unit. If the unit fails its test or
        // gives no rows, the book quantity is set to zero.
        if (TestUnitStock(stockId(), cell(row, ColMedi), cell(row, ColBatch), unit, urs, true, true) && !urs.isEmpty())
            setBook(row, urs);
        else
            grdData->setCellQty(row, ColBook, Money(), Money(), 3);
        // Comes after the book quantity, because it ends with recompute and so renews the
        // difference for the new unit as well as the cost.
        readCost(row);
        SetState(8);
        moveTo(row, ColReal);
        break;
    }
    case ColReal: {
        // An empty entry or one that is no number counts as zero; only a negative count is
        // refused. Zero is a proper result, meaning that nothing was found on the shelf.
        const Money real = value.isEmpty() ? Money() : Money::parse(value).value_or(Money());
        if (real < Money()) {
            ShowMsg(QStringLiteral("实盘数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        // The count keeps every place typed; the cell shows three.
        value = real.toString(3);
        grdData->setCellMoney(row, ColReal, real, 3);
        recompute(row);
        UpdateTotal();
        SetState(8);
        moveTo(row, ColMemo);
        break;
    }
    case ColMemo:
        setCell(row, ColMemo, value);
        SetState(8);
        // The memo ends the line, so the entry goes on with the drug of the next one.
        moveTo(row + 1, ColMedi);
        break;
    default:
        break;
    }
}

void FrmRight::cmdDelete_Click()
{
    DelGridRow(grdData, ColMedi);
    // The removed line's value has to leave the total as well.
    UpdateTotal();
    SetState(2);
}

// ------------------------------------------------------------------ validation

bool FrmRight::Test()
{
    if (cboStock->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("库房"), 1);
        return false;
    }
    // Shows the message, puts the cursor on the cell at fault and returns false, so each test can
    // return its result directly.
    const auto fail = [this](const QString &text, int row, int col) {
        Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("提示"));
        moveTo(row, col);
        grdData->setFocus();
        return false;
    };
    // An empty bill has just the heading and a blank line, so the loop below would not run at all
    // and the bill would pass.
    if (cell(1, ColMedi).isEmpty())
        return fail(QStringLiteral("请先输入数据！！"), 1, ColMedi);
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        if (cell(r, ColMedi).isEmpty())
            return fail(QStringLiteral("药品编码不能为空！！"), r, ColMedi);
        if (cell(r, ColBatch).isEmpty() && cell(r, ColBatchSale) == QLatin1String("1"))
            return fail(QStringLiteral("请输入药品批号！！"), r, ColBatch);
        if (grdData->cellMoney(r, ColReal) < Money())
            return fail(QStringLiteral("实盘数量不能小于0！！"), r, ColReal);
        // The cursor goes to the unit and not to the cost, because the cost cannot be typed: it is
        // filled when a unit is entered.
        if (cell(r, ColCost).isEmpty())
            return fail(QStringLiteral("成本价不能为空！！"), r, ColUnit);
    }
    // The memo column is narrower than the box: refused here, never cut or failed by the database.
    QString memo = txtMemo->text().trimmed();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ save, check

void FrmRight::saveHeader(const BillSaveArgs &args)
{
    // There is no result to test here; a failure reaches the caller as an exception from the call.
    Procedures::call(conn(), QStringLiteral("hsp_PHFormAdd"),
                     {args.formNo, stockId(), dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd")),
                      GetItemCode(txtUsers->text().trimmed()), txtMemo->text().trimmed(), args.newEdit, args.withTrans});
}

void FrmRight::saveLine(const BillSaveArgs &args, int row)
{
    // Numbers leave the grid as the cells keep them, never as their text; the
    // book quantity goes in smallest units too, as the stock stood.
    const Money per = perUnit(row);
    // The same choice as in recompute, so the server gets the book quantity from which the shown
    // difference was worked out. For 2.3 units at 10 per unit, 2.3 goes as the book quantity and
    // 23 as the smallest-unit figure.
    const Money bookMin = per.isZero() ? grdData->cellQtyInUnit(row, ColBook) : grdData->cellMinQty(row, ColBook, per);
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {args.formNo, cell(row, ColMedi), GetItemCode(cell(row, ColUnit)), cell(row, ColBatch),
                      grdData->cellMoney(row, ColReal).toStored(), grdData->cellQtyInUnit(row, ColBook).toStored(),
                      grdData->cellQtyInUnit(row, ColBookTotal).toStored(), 0, cell(row, ColMemo),
                      grdData->cellMoney(row, ColCost).toStored(), bookMin.toStored()});
}

bool FrmRight::applyCheck(int)
{
    // A failed check is reported by the exception from the call, never by a false result.
    Procedures::call(conn(), QStringLiteral("hsp_PhFormCheck"),
                     {txtFormNo->text().trimmed(), gCurUser.UserID, QStringLiteral("0"), gCurUser.UserID});
    return true;
}

void FrmRight::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// True means that the caller may replace the bill on screen: nothing was changed, the save
// succeeded, or the changes were given up. A failed save or any other answer gives false, and the
// caller must stop.
bool FrmRight::askSave(int msgCode)
{
    if (!changed())
        return true;
    switch (ShowMsg(QString(), msgCode)) {
    case Msg::AnsYes:
        return saveThenOfferCheck(1);
    case Msg::AnsNo:
        setChanged(false);
        return true;
    default:
        return false;
    }
}

void FrmRight::cmdNew_Click()
{
    // Has to come before SetState(1), which empties the head of the bill.
    if (!askSave(10))
        return;
    SetState(1);
}

void FrmRight::cmdBrow_Click()
{
    if (!askSave(9))
        return;
    browseBills();
}

void FrmRight::stateChanged(int state)
{
    // A fresh bill also forgets the remembered warehouse; otherwise the next choice would be
    // compared with the one of the bill before.
    if (state == 1) {
        txtMemo->clear();
        cboStock->setCurrentIndex(-1);
        cboStock->setEditText(QString());
        m_rememberedText.clear();
        m_rememberedIndex = -1;
        fraDJ->setEnabled(true);
        UpdateTotal();
    } else if (state == 3) {
        cmdPrint->setEnabled(true);
    }
}

// ------------------------------------------------------------------ load, browse, print

void FrmRight::LoadBill(const QString &formNo)
{
    // Two queries and the steps that show their rows, handed to loadBillWith. In showLine, i is
    // the row of the result and r the row of the grid.
    BillLoad load;
    load.header = [](const QString &no) { return Procedures::call(conn(), QStringLiteral("Lsp_BrowPHForm"), {no}).rows; };
    load.lines = [](const QString &no) { return Procedures::call(conn(), QStringLiteral("Lsp_BrowPHDetail"), {no}).rows; };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("PhFormNO")).trimmed());
        dtpCreateDate->setDate(QDate::fromString(FormatByType(head.value(0, QStringLiteral("CreateTime")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
        // The text is set first and then matched against the list, so that the remembered position
        // below is the matching entry, or -1 if there is none.
        cboStock->setEditText(head.text(0, QStringLiteral("StockInfo")).trimmed());
        MatchComboText(cboStock);
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("Operid")).trimmed());
        m_rememberedText = head.text(0, QStringLiteral("Stock")).trimmed();
        m_rememberedIndex = cboStock->currentIndex();
        // The old lines go before the new ones are written by showLine.
        ClearGrid();
    };
    load.showLine = [this](const RowSet &rs, int i, int r) {
        const auto money = [&](const char *name) { return Money::fromStored(rs.value(i, QString::fromLatin1(name))); };
        setCell(r, ColMedi, rs.text(i, QStringLiteral("MediID")).trimmed());
        setCell(r, ColName, rs.text(i, QStringLiteral("MediName")).trimmed());
        setCell(r, ColUnit, rs.text(i, QStringLiteral("Unit")).trimmed());
        setCell(r, ColSpec, rs.text(i, QStringLiteral("Spec")).trimmed());
        setCell(r, ColClass, rs.text(i, QStringLiteral("MediClass")).trimmed());
        setCell(r, ColFactory, rs.text(i, QStringLiteral("Factory")).trimmed());
        setCell(r, ColBatchSale, QString::number(rs.value(i, QStringLiteral("BatchSale")).toInt()));
        setCell(r, ColBatch, rs.text(i, QStringLiteral("BatchNO")).trimmed());
        const Money per = money("PerUnit");
        // Stored before recompute runs at the end of the line, which finds the factor through the
        // drug and unit cells just filled.
        if (!per.isZero())
            m_perUnit.insert(perKey(cell(r, ColMedi), GetItemCode(cell(r, ColUnit))), per);
        if (per.isZero()) {
            grdData->setCellMoney(r, ColBookTotal, money("BatchNoQuan"), 3);
            grdData->setCellMoney(r, ColBook, money("StockQuan"), 3);
        } else {
            // This quantity comes in the line's unit and is multiplied up, 2.3 * 10 = 23, because
            // setCellQty takes smallest units. StockMin below is already in them.
            grdData->setCellQty(r, ColBookTotal, money("BatchNoQuan") * per, per, 3);
            grdData->setCellQty(r, ColBook, money("StockMin"), per, 3);
        }
        grdData->setCellMoney(r, ColReal, money("RealQuan"), 3);
        setCell(r, ColMemo, rs.text(i, QStringLiteral("memo")).trimmed());
        grdData->setCellMoney(r, ColCost, money("costprice"), 3);
        // Difference and value are not read from the bill but worked out from its count, book
        // quantity and cost, so this must follow all of those cells.
        recompute(r);
    };
    // Totalled once more with every line in place, because UpdateTotal skips the last grid row,
    // which can be a filled line while loading is still under way.
    load.shown = [this](const RowSet &, const RowSet &) { UpdateTotal(); };
    try {
        // Any exception from the queries or the display steps ends the loading and is shown to the
        // user.
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
}

void FrmRight::browseBills()
{
    // Widths and alignments are given per column of the list, five of each. The number chosen
    // there is loaded through LoadBill.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowMainPHForm"), {}).rows; },
                  QStringLiteral("盘点库存校正"), {1500, 1500, 1200, 1500, 1500}, {1, 1, 1, 1, 1},
                  [this](const QString &no) { LoadBill(no); });
}

// The heading is put together from what the window shows, while the bill itself is named by its
// number alone. The caller finishes any open cell before it comes here.
void FrmRight::FunJH(const QString &formNo)
{
    StockBillPrint::Header h;
    h.shopTitle = lblShopName->text();
    h.formNo = QStringLiteral("单号：") + formNo.trimmed();
    h.createDate = QStringLiteral("日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    h.operatorText = QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed());
    StockBillPrint::printCorrection(this, formNo.trimmed(), h);
}
