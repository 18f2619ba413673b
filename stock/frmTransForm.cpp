/*
 * Implements the window for moving drugs from one warehouse to another, on top of the shared bill
 * window, which drives new, save, check and load through the overrides given here. Each finished
 * cell goes through mclsEdit_FinishInput to a handler for its column, in the order drug, batch,
 * unit, quantity, because every later lookup reads the cells before it. Stock and quantity are
 * kept in smallest units once a unit's size is known; m_perUnit holds those sizes by drug and
 * unit, and cap, entry test, save and reload share them. Stock belongs to the chosen source
 * warehouse, so changing the source clears the lines. A saved line is tested against the stock
 * again before it is written.
 */
#include "frmTransForm.h"
#include "PrintLayoutServer.h"
#include "PrintLayout.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockTests.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString Crlf = QStringLiteral("\r\n");
const QString Module = QStringLiteral("frmTransForm");
constexpr int RightCheck = 12;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

void info(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("提示"));
}

// A number cell as an exact amount; empty or unreadable text reads 0.
QString qtyText(Money m)
{
    return m.toString(3);
}

// Heading, width and alignment of one grid column. newGrid uses the array index as the column
// number, so the entries of Cols must stand in the same order as the Col enum; inserting a column
// in one place only would shift every heading after it.
struct ColDef {
    const char *caption;
    int width;
    int align;
};
const ColDef Cols[frmTransForm::ColCount] = {
    {"序号", 460, 4},     {"药品编码", 1100, 1}, {"店内码", 1500, 1},  {"药品批号", 1230, 1}, {"药品名称", 1600, 1},
    {"单位", 800, 1},     {"规格", 1000, 1},     {"药品类别", 1400, 1}, {"库存数量", 1200, 7}, {"调拨数量", 1425, 7},
    {"隐藏列", 0, 1},     {"零售价", 1200, 7},   {"批发价", 800, 7},    {"成本价", 1200, 7},   {"零售金额", 1200, 7},
    {"批发金额", 1200, 7}, {"成本金额", 1200, 7}, {"有效期", 1300, 4},
};

// A batch cell as the store keys it: drugs without batches have the empty
// batch, which must reach the database as '' and not as NULL.
QString batchKey(const QString &cell)
{
    const QString t = cell.trimmed();
    return t.isNull() ? QStringLiteral("") : t;
}

// Trimmed text of the first record, or an empty string when there is no record or no such column.
// Callers can therefore fill a cell without testing the result set first.
QString firstText(const RowSet &rs, const QString &column)
{
    return rs.isEmpty() || rs.columnIndex(column) < 0 ? QString() : rs.text(0, column).trimmed();
}

// Key of m_perUnit. The control character keeps the two codes apart: without it drug "1" with unit
// "23" and drug "12" with unit "3" would both give "123" and share one unit size.
QString perKey(const QString &medi, const QString &unitCode)
{
    return medi + QChar(0x1f) + unitCode;
}

// A date column may arrive as a date, a date with time, or text. The first two are formatted to
// ten characters; text is cut to its first ten, which drops a time that follows the day. NULL
// gives an empty cell.
QString dateText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed().left(10);
}
}

// Size of the row's unit in smallest units, or zero while it is not known. Callers take zero as
// the sign to fall back to plain amounts in the shown unit. The size is looked up from the drug
// and unit cells, so it follows the row when its unit changes.
Money frmTransForm::perUnit(int row) const
{
    return m_perUnit.value(perKey(grdData->textMatrix(row, ColMedi).trimmed(), GetItemCode(grdData->textMatrix(row, ColUnit))));
}

// Writes the stock cell from a stock record. With a unit size, the cell keeps the smallest-unit
// count and shows it in the unit: MinQuantity 100 and PerUnit 120 show as 0.833 but stay 100.
// Without one, the record's Quantity is written as it is, and an empty record set gives zero.
void frmTransForm::setStock(int row, const RowSet &urs)
{
    const int iMin = urs.columnIndex(QStringLiteral("MinQuantity"));
    const int iPer = urs.columnIndex(QStringLiteral("PerUnit"));
    const Money per = urs.isEmpty() || iPer < 0 ? Money() : Money::fromStored(urs.value(0, iPer));
    if (per.isZero()) {
        grdData->setCellMoney(row, ColStock,
                              urs.isEmpty() ? Money() : Money::fromStored(urs.value(0, QStringLiteral("Quantity"))), 3);
        return;
    }
    // The key is built from the cells and not from the record, so the drug and the unit must
    // already be in the row when this runs.
    m_perUnit.insert(perKey(grdData->textMatrix(row, ColMedi).trimmed(), GetItemCode(grdData->textMatrix(row, ColUnit))), per);
    grdData->setCellQty(row, ColStock, Money::fromStored(urs.value(0, iMin)), per, 3);
}

// Reads the stock of the row's drug, batch and unit in the source warehouse, taking all three from
// the cells, which must be filled first. Without a record it returns false and leaves the row
// alone, so the caller can use another figure.
bool frmTransForm::readUnitStock(int row)
{
    const RowSet rs = Procedures::call(conn(), QStringLiteral("Lsp_GetStockbyUnit"),
                                       {fromCode(), grdData->textMatrix(row, ColMedi).trimmed(),
                                        batchKey(grdData->textMatrix(row, ColBatch)),
                                        GetItemCode(grdData->textMatrix(row, ColUnit))})
                          .rows;
    if (rs.isEmpty())
        return false;
    setStock(row, rs);
    return true;
}

// Lowers a quantity already in the row to the stock after the batch or unit has changed. A blank
// quantity stays blank, so the row still counts as unfinished.
void frmTransForm::capQuantity(int row)
{
    if (grdData->textMatrix(row, ColQty).trimmed().isEmpty())
        return;
    const Money per = perUnit(row);
    if (!per.isZero()) {
        // Compared in smallest units, so rounding of the shown figures plays no part. With a stock
        // of 50 and a unit of 120, a quantity of 60 becomes 50, shown as 0.417. Equal values are
        // rewritten too, which changes nothing.
        if (grdData->cellMinQty(row, ColQty, per) >= grdData->cellMinQty(row, ColStock, per))
            grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
    } else if (grdData->cellMoney(row, ColQty) >= grdData->cellMoney(row, ColStock)) {
        grdData->setCellMoney(row, ColQty, grdData->cellMoney(row, ColStock), 3);
    }
}

// Fetches the cost, retail and wholesale prices for the row's drug and unit. It has to follow each
// change of the unit cell, since prices are kept per unit. A missing price record writes a zero
// amount; a failed query leaves the remaining price cells as they were, and Test refuses a line
// whose price cell is blank.
void frmTransForm::fillPrices(int row)
{
    const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
    const QString unit = GetItemCode(grdData->textMatrix(row, ColUnit));
    const RowSet cost = Procedures::call(conn(), QStringLiteral("Return_MediUnitCostPrice"), {medi, unit}).rows;
    grdData->setCellMoney(row, ColCostPrice,
                          cost.isEmpty() ? Money() : Money::fromStored(cost.value(0, QStringLiteral("unitcostprice"))), 3);
    const RowSet price = conn().query(
        QStringLiteral("SELECT SalePrice, BatchPrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {medi, unit});
    grdData->setCellMoney(row, ColSalePrice, price.isEmpty() ? Money() : Money::fromStored(price.value(0, 0)), 2);
    grdData->setCellMoney(row, ColBatchPrice, price.isEmpty() ? Money() : Money::fromStored(price.value(0, 1)), 2);
}

// Builds the two warehouse boxes, the add button and the memo before initWindow is called at the
// end. The overrides for states and layout use these widgets, so they must exist by the time the
// base window is set up.
frmTransForm::frmTransForm(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmTransForm"));
    cboFromStock = new QComboBox(fraFormInfo);
    cboFromStock->setObjectName(QStringLiteral("cboFromStock"));
    cboToStock = new QComboBox(fraFormInfo);
    cboToStock->setObjectName(QStringLiteral("cboToStock"));
    for (QComboBox *c : {cboFromStock, cboToStock}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(160);
        c->installEventFilter(this);
        // An editable combo's keys reach its line edit.
        c->lineEdit()->installEventFilter(this);
    }
    Command1 = new QToolButton(fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setText(QStringLiteral("+"));
    Command1->setToolTip(QStringLiteral("添加新库房 (F3)"));
    auto *row = new QHBoxLayout(fraFormInfo);
    row->addWidget(new QLabel(QStringLiteral("源库房:"), fraFormInfo));
    row->addWidget(cboFromStock, 1);
    row->addWidget(new QLabel(QStringLiteral("目的库房:"), fraFormInfo));
    row->addWidget(cboToStock, 1);
    row->addWidget(Command1);
    fraFormInfo->setMinimumHeight(40);
    fraFormInfo->resize(fraFormInfo->width(), 44);

    txtMemo = new QLineEdit(this);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->installEventFilter(this);
    auto *memoLabel = new QLabel(QStringLiteral("备    注:"), this);
    memoLabel->setObjectName(QStringLiteral("lblMemo"));

    // activated is sent for a choice made by the user and not for setCurrentIndex. Loading a bill
    // or putting back the old source therefore does not raise the question in cboFromStock_Click.
    connect(cboFromStock, qOverload<int>(&QComboBox::activated), this, [this](int) { cboFromStock_Click(); });
    connect(cboToStock, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (!m_loading)
            SetState(8);
    });
    connect(Command1, &QToolButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    // A memo edit is part of the bill: it marks the bill changed.
    connect(txtMemo, &QLineEdit::textEdited, this, [this] {
        // A shown imgCheck marks a checked bill, which must not turn into a changed one. isHidden
        // tells whether the label itself was hidden, so the answer holds even while the window is
        // not on screen.
        if (imgCheck->isHidden())
            SetState(8);
    });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });

    fillStockCombos();

    BillConfig cfg(QStringLiteral("TransForm"), QStringLiteral("TransFormNo"));
    cfg.billKind = 4;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("调拨管理");
    cfg.title = QStringLiteral("药品调拨单");
    cfg.errModule = Module;
    cfg.operLogClose = QStringLiteral("退出调拨单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
}

// ---------------------------------------------------------------- grid and states

void frmTransForm::newGrid()
{
    // The columns are created before their headings and widths are set, since those calls address
    // them by number. The base class then finishes the empty grid.
    grdData->setCols(ColCount);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    BillWindow::newGrid();
}

// Empties the bill's own header fields when the window enters state 1, the blank new bill. Other
// states need nothing here.
void frmTransForm::stateChanged(int state)
{
    if (state != 1)
        return;
    txtMemo->clear();
    cboFromStock->setCurrentIndex(-1);
    cboFromStock->setEditText(QString());
    // No source has been chosen yet. With -1 the first choice on the new bill is taken without
    // asking whether the lines may be cleared.
    FromStockIndex = -1;
    // A target preset by the caller stays, locked, for a new bill too.
    if (m_presetTarget.isEmpty()) {
        cboToStock->setCurrentIndex(-1);
        cboToStock->setEditText(QString());
    } else {
        cboToStock->setEditText(m_presetTarget);
        MatchComboText(cboToStock);
    }
    txtInput1->hide();
    if (isVisible())
        cboFromStock->setFocus();
}

// Reloads both warehouse lists and selects the former entries again by their text, because a new
// warehouse may have moved the positions. An entry that is gone leaves the source unselected.
void frmTransForm::fillStockCombos()
{
    const QString from = cboFromStock->currentText();
    const QString to = cboToStock->currentText();
    try {
        FillStockCbo(cboFromStock);
        FillStockCbo(cboToStock);
    } catch (const std::exception &) {
        // The lists stay empty; the warehouse test then stops every save.
    }
    cboFromStock->setCurrentIndex(cboFromStock->findText(from));
    cboToStock->setCurrentIndex(cboToStock->findText(to));
    // The target keeps its text even when the list does not contain it, so a target set by the
    // caller is not lost when the list is refilled.
    if (cboToStock->currentIndex() < 0)
        cboToStock->setEditText(to);
}

// Code of the source warehouse, taken from the text of the box and not from the selected position.
// Text that was typed or set by program counts as well, so the box should be matched to its list
// before the code is relied on.
QString frmTransForm::fromCode() const
{
    return GetItemCode(cboFromStock->currentText().trimmed());
}

QString frmTransForm::toCode() const
{
    return GetItemCode(cboToStock->currentText().trimmed());
}

// For a caller that opens this window for its own warehouse. Adding warehouses is switched off in
// any case; a target that is not blank is also selected, locked, and remembered so that
// stateChanged can put it back on each new bill.
void frmTransForm::presetByCaller(const QString &targetStock)
{
    Command1->setEnabled(false);
    if (targetStock.trimmed().isEmpty())
        return;
    m_presetTarget = targetStock.trimmed();
    cboToStock->setEditText(m_presetTarget);
    MatchComboText(cboToStock);
    cboToStock->setEnabled(false);
}

// ---------------------------------------------------------------- warehouses

void frmTransForm::cboFromStock_Click()
{
    const int index = cboFromStock->currentIndex();
    if (index < 0)
        return;
    // The question is asked only when an earlier source exists, the first line holds a drug and
    // the choice really differs. Stocks and batches in the lines were read from the old source and
    // mean nothing in the new one.
    if (FromStockIndex != -1 && !grdData->textMatrix(1, ColMedi).isEmpty() && index != FromStockIndex) {
        if (Msg::box(QStringLiteral("在改变源库房的时候，调拨药品需要") + Crlf + QStringLiteral("重新输入，是否要继续..."),
                     Msg::YesNo, Msg::Question, QStringLiteral("提示"))
            == Msg::AnsNo) {
            cboFromStock->setCurrentIndex(FromStockIndex);
        } else {
            // An open input box is closed before the rows are cleared, so that it cannot write its
            // value into a row that has just been emptied.
            mclsEdit->StopInput();
            int r = -1;
            ClearGridRow(grdData, r);
            SetRowNo(grdData, true);
        }
    }
    // Read from the box again and not taken from index, because the answer No has put the former
    // position back.
    FromStockIndex = cboFromStock->currentIndex();
    SetState(8);
}

// Enter in a warehouse box. The typed text is matched to the list, and the source then goes
// through the same handler as a mouse choice, because the event filter swallows the key and the
// box sends no signal. A filled box passes the focus on; an empty one opens its list.
void frmTransForm::comboEnter(QComboBox *combo)
{
    MatchComboText(combo);
    if (combo == cboFromStock)
        cboFromStock_Click();
    else if (combo->currentIndex() >= 0)
        SetState(8);
    if (!combo->currentText().isEmpty())
        focusNextChild();
    else if (combo->count() > 0)
        combo->showPopup();
}

void frmTransForm::Command1_Click()
{
    // The button's own state is tested here, so a call that did not come from a click does nothing
    // while presetByCaller has disabled it.
    if (!Command1->isEnabled() || !Command1->isVisible())
        return;
    if (frmMain::exists())
        frmMain::instance()->runItem(QStringLiteral("mnuBaseInfoStock"));
    // The lists are read again after the warehouse window was opened, so that a warehouse added
    // there can be chosen here, and this window comes back to the front.
    fillStockCombos();
    ShowForm(this);
}

// Handles Enter in the warehouse boxes and the memo, and the test of the source when its box loses
// the focus. Returning true keeps the key from the widget; everything else goes on to the base
// class, whose own handling must not be cut off.
bool frmTransForm::eventFilter(QObject *watched, QEvent *event)
{
    QComboBox *combo = nullptr;
    // A key may arrive at the box or at its line edit, so both are traced back to the same box.
    for (QComboBox *c : {cboFromStock, cboToStock})
        if (watched == c || watched == c->lineEdit())
            combo = c;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (combo && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            comboEnter(combo);
            return true;
        }
        if (watched == txtMemo && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == cboFromStock) {
        if (!cboFromStock->currentText().trimmed().isEmpty()) {
            MatchComboText(cboFromStock);
            // The test for an empty code comes first, because two boxes without a warehouse would
            // otherwise count as equal and be reported.
            if (!fromCode().isEmpty() && fromCode() == toCode()) {
                info(QStringLiteral("源库房不能与目的库房重复！"));
                cboFromStock->setCurrentIndex(-1);
                cboFromStock->setEditText(QString());
                cboFromStock->setFocus();
            }
        }
    } else if (event->type() == QEvent::FocusIn && watched == txtMemo) {
        txtMemo->selectAll();
    }
    return BillWindow::eventFilter(watched, event);
}

// Tells whether both warehouses are filled in and differ. It runs before each key that starts
// entry in the grid, so no line is looked up without a source. On failure the focus goes to the
// box that has to be corrected.
bool frmTransForm::TestStock()
{
    QString from = cboFromStock->currentText();
    if (!TestFieldValue(from, QStringLiteral("源库房"), 1, 0, true, false)) {
        cboFromStock->setFocus();
        return false;
    }
    QString to = cboToStock->currentText();
    if (!TestFieldValue(to, QStringLiteral("目的库房"), 1, 0, true, false)) {
        cboToStock->setFocus();
        return false;
    }
    if (fromCode() != toCode())
        return true;
    info(QStringLiteral("目的库房不能是源库房..."));
    // A target locked by the caller cannot be changed, so it is left alone and the user is sent to
    // the source instead.
    if (cboToStock->isEnabled()) {
        cboToStock->setCurrentIndex(-1);
        cboToStock->setEditText(QString());
        cboToStock->setFocus();
    } else {
        cboFromStock->setFocus();
    }
    return false;
}

// ---------------------------------------------------------------- line entry

void frmTransForm::grdData_KeyPress(short &keyAscii)
{
    if (!imgCheck->isHidden())
        return;
    if (!TestStock())
        return;
    StartEdit(keyAscii);
}

// Opens the input for the current cell. The guards go from left to right: no cell after the drug
// without a drug, none after the batch while a needed batch is blank, none after the unit without
// a unit. They compare column numbers, so they depend on the order of the columns.
void frmTransForm::StartEdit(short keyAscii)
{
    if (!imgCheck->isHidden())
        return;
    if (cboFromStock->currentText().trimmed().isEmpty()) {
        info(QStringLiteral("请先选择源库房信息..."));
        cboFromStock->setFocus();
        return;
    }
    const int row = grdData->row();
    int col = grdData->col();
    if (col > ColMedi && grdData->textMatrix(row, ColMedi).trimmed().isEmpty()) {
        info(QStringLiteral("请填写药品的编码!!"));
        grdData->setFocus();
        grdData->setCol(ColMedi);
        return;
    }
    const bool batchManaged = grdData->textMatrix(row, ColBatchFlag).trimmed().toInt() > 0;
    if (col > ColBatch && batchManaged && grdData->textMatrix(row, ColBatch).trimmed().isEmpty()) {
        info(QStringLiteral("请填写此药品的‘") + grdData->textMatrix(0, ColBatch) + QStringLiteral("’!"));
        grdData->setCol(ColBatch);
        return;
    }
    if (col > ColUnit && grdData->textMatrix(row, ColUnit).trimmed().isEmpty()) {
        info(QStringLiteral("请选择药品的当前单位!!!"));
        grdData->setCol(ColUnit);
        return;
    }
    const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
    try {
        switch (col) {
        case ColMedi:
            mclsEdit->ShowText(keyAscii, 1, 13, true, false);
            break;
        case ColBatch:
            // A drug that is not kept by batch has no batch to choose, so its batch cell never
            // opens.
            if (!batchManaged)
                return;
            // Batch and unit share one drop-down box, so it has to be filled for the current drug
            // each time before it is shown.
            FillBatchNoCbo(cboInput1, fromCode(), medi);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColUnit:
            FillMediUnitCbo(cboInput1, medi);
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColQty:
            mclsEdit->ShowText(keyAscii, 3, 0, true, true);
            break;
        default:
            break;
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// The line's cells in the order the entry visits them: the batch only for a
// drug kept by batch.
QVector<int> frmTransForm::entryCols(int row) const
{
    QVector<int> cols{ColMedi};
    if (grdData->textMatrix(row, ColBatchFlag).trimmed().toInt() > 0)
        cols << ColBatch;
    cols << ColUnit << ColQty;
    return cols;
}

// Passes a finished input to the handler of its column. value is a reference: a handler may
// replace it with the text the cell should show, as finishMedi puts the drug code in place of a
// typed search word, or refuse it through CancelInput. Blank input changes nothing.
void frmTransForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.trimmed();
    if (value.isEmpty())
        return;
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow.trimmed();
    try {
        switch (col) {
        case ColMedi: finishMedi(value, row); break;
        case ColBatch: finishBatch(value, row); break;
        case ColUnit: finishUnit(value, row); break;
        case ColQty: finishQuantity(value, row); break;
        default: break;
        }
    } catch (const std::exception &) {
        // A failed lookup while a line is filled leaves the cell as written so far.
    }
}

// Turns the typed text into a drug and fills its line. All tests that can refuse the drug come
// before the first cell is written, so a refused input leaves the former line whole. After that
// the order matters: drug, unit and batch cells first, then the stock and the prices that are
// looked up from them.
void frmTransForm::finishMedi(QString &value, int row)
{
    RowSet rs;
    QString typed = value;
    if (!SearchMedi(typed, rs, fromCode(), 3) || rs.isEmpty()) {
        mclsEdit->CancelInput();
        return;
    }
    if (rs.columnIndex(QStringLiteral("IsBind")) >= 0 && rs.value(0, QStringLiteral("IsBind")).toInt() == 1) {
        info(QStringLiteral("不能对捆绑药品进行调拨！！"));
        mclsEdit->CancelInput();
        return;
    }
    const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
    // The batch chosen in the picker (a row of the source warehouse) is the line's batch.
    const frmSelHelpWord &picker = frmSelHelpWord::instance();
    QString pickedBatch;
    // The picker is one shared object and may still hold an earlier choice. Its batch is used only
    // if both the drug and the warehouse agree with this line.
    if (picker.MediId.trimmed() == medi && GetItemCode(picker.StockId.trimmed()) == fromCode())
        pickedBatch = picker.BatchNo.trimmed();
    // A drug may stand in several lines as long as the batches differ. The batch picked with the
    // drug is compared when there is one, otherwise the batch already in the row.
    if (FindSameMedi(2, grdData, medi, ColMedi, pickedBatch.isEmpty() ? grdData->textMatrix(row, ColBatch).trimmed() : pickedBatch,
                     ColBatch)) {
        mclsEdit->CancelInput();
        return;
    }
    value = medi;
    RowSet stock;
    short answer = 0;
    if (!TestSaleStock(fromCode(), medi, stock, true, 0, answer)) {
        mclsEdit->CancelInput();
        return;
    }
    grdData->setTextMatrix(row, ColMedi, medi);
    grdData->setTextMatrix(row, ColName, firstText(stock, QStringLiteral("MediName")));
    grdData->setTextMatrix(row, ColUnit, firstText(stock, QStringLiteral("Unit")));
    grdData->setTextMatrix(row, ColSpec, firstText(stock, QStringLiteral("Spec")));
    grdData->setTextMatrix(row, ColClass, firstText(stock, QStringLiteral("Class")));
    grdData->setTextMatrix(row, ColBatchFlag, firstText(stock, QStringLiteral("BatchSale")));
    grdData->setCellMoney(row, ColStock, Money::fromStored(stock.value(0, QStringLiteral("Quantity"))), 3);
    grdData->setTextMatrix(row, ColInCode, firstText(stock, QStringLiteral("helpword2")));
    // Batch, quantity and expiry date belong to the drug that stood here before and are emptied
    // before the new drug's own values are looked up.
    grdData->setTextMatrix(row, ColBatch, QString());
    grdData->setTextMatrix(row, ColQty, QString());
    grdData->setTextMatrix(row, ColUsefulDate, QString());
    const bool batchManaged = grdData->textMatrix(row, ColBatchFlag).toInt() == 1;
    if (batchManaged && !pickedBatch.isEmpty()) {
        // Kept only while the source still holds some of it.
        ResetDataEnvRs();
        const RowSet b = DataEnv::instance().open(QStringLiteral("SelStockByBatchNo"), {fromCode(), medi, pickedBatch});
        if (!b.isEmpty() && Money::fromStored(b.value(0, QStringLiteral("Quantity"))) > Money()) {
            grdData->setTextMatrix(row, ColBatch, pickedBatch);
            grdData->setCellMoney(row, ColStock, Money::fromStored(b.value(0, QStringLiteral("Quantity"))), 3);
            grdData->setTextMatrix(row, ColUsefulDate, dateText(b.value(0, QStringLiteral("usefuldate"))));
        }
    }
    // While a drug kept by batch still lacks its batch, the stock figure written above stays. The
    // exact stock per unit is read later by finishBatch, once there is a batch to ask for.
    if (!batchManaged || !grdData->textMatrix(row, ColBatch).isEmpty())
        readUnitStock(row);
    fillPrices(row);
    const int next = batchManaged && grdData->textMatrix(row, ColBatch).isEmpty() ? ColBatch : ColUnit;
    grdData->setCol(next);
    ShowGridCol(grdData, next);
    // Filling the last row adds an empty one, so there is a row left for the next drug.
    if (row == grdData->rows() - 1)
        grdData->setRows(grdData->rows() + 1);
    SetRowNo(grdData, true);
    SetState(8);
}

// Takes a batch for the line. The batch record also sets the unit, so the stock, the cap on the
// quantity and the prices are all renewed after it, in that order: the cap needs the new stock,
// and both stock and prices are read by the unit cell.
void frmTransForm::finishBatch(QString &value, int row)
{
    const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
    if (FindSameMedi(2, grdData, medi, ColMedi, value, ColBatch)) {
        mclsEdit->CancelInput();
        return;
    }
    RowSet rs;
    if (!TestBatchStock(fromCode(), medi, value, rs, true)) {
        mclsEdit->CancelInput();
        return;
    }
    grdData->setTextMatrix(row, ColBatch, value);
    grdData->setTextMatrix(row, ColUnit, firstText(rs, QStringLiteral("Unit")));
    // If no stock record exists for the unit, the quantity found by the batch test is shown
    // instead of the figure of the previous batch.
    if (!readUnitStock(row))
        grdData->setCellMoney(row, ColStock, Money::fromStored(rs.value(0, QStringLiteral("Quantity"))), 3);
    grdData->setTextMatrix(row, ColUsefulDate, dateText(rs.value(0, QStringLiteral("usefuldate"))));
    capQuantity(row);
    fillPrices(row);
    grdData->setCol(ColUnit);
    ShowGridCol(grdData, ColUnit);
    SetState(8);
}

// Takes a new unit after the stock test accepts it. The unit cell is written first because
// setStock and capQuantity find the unit's size through it; with the old text still there, the new
// size would be stored under the old unit.
void frmTransForm::finishUnit(QString &value, int row)
{
    const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
    const QString batch = batchKey(grdData->textMatrix(row, ColBatch));
    const QString unit = GetItemCode(value);
    RowSet rs;
    if (!TestUnitStock(fromCode(), medi, batch, unit, rs, true, true)) {
        mclsEdit->CancelInput();
        return;
    }
    grdData->setTextMatrix(row, ColUnit, value);
    if (!rs.isEmpty()) {
        setStock(row, rs);
        capQuantity(row);
    }
    fillPrices(row);
    grdData->setCol(ColQty);
    ShowGridCol(grdData, ColQty);
    SetState(8);
}

// Checks the typed quantity against the stock, stores it and works out the three amounts. Text
// that is not a number, zero and negative values are refused.
void frmTransForm::finishQuantity(QString &value, int row)
{
    const std::optional<Money> q = Money::parse(value);
    if (!q || *q <= Money()) {
        info(QStringLiteral("调拨数量必须大于0..."));
        mclsEdit->CancelInput();
        return;
    }
    const QString stockText = grdData->textMatrix(row, ColStock).trimmed();
    const Money per = perUnit(row);
    const Money slack = *Money::parse(QStringLiteral("0.001"));
    // The shown stock typed as it stands means all of it, exactly.
    const bool wholeStock = !per.isZero() && !stockText.isEmpty() && q->toString(3) == stockText;
    // The slack of 0.001 of the unit allows for the last shown decimal. With 50 in stock and a
    // unit of 120, 0.418 gives 0.417 times 120, or 50.04, and is refused. Without a unit size the
    // difference in the shown unit is compared with the same slack.
    const bool aboveStock = !per.isZero() ? (*q - slack) * per > grdData->cellMinQty(row, ColStock, per)
                                          : *q - grdData->cellMoney(row, ColStock) > slack;
    if (!wholeStock && aboveStock) {
        info(QStringLiteral("在当前库房中，编码为[") + grdData->textMatrix(row, ColMedi).trimmed() + QStringLiteral("]的药品可")
             + Crlf + QStringLiteral("调拨的数量最大为") + stockText + QStringLiteral("(")
             + GetItemName(grdData->textMatrix(row, ColUnit)) + QStringLiteral(")！！"));
        mclsEdit->CancelInput();
        return;
    }
    value = qtyText(*q);
    // Cells keep the exact quantity and amounts; the amounts come from the
    // kept prices by the one line-amount routine.
    if (wholeStock)
        grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
    else
        grdData->setCellMoney(row, ColQty, *q, 3);
    // Read back from the cell and not taken from the typed value, so a whole stock is priced by
    // the quantity that was kept for it.
    const Money inUnit = grdData->cellQtyInUnit(row, ColQty);
    const auto amount = [&](int priceCol, int moneyCol) {
        grdData->setCellMoney(row, moneyCol, Money::lineAmount(grdData->cellMoney(row, priceCol), inUnit), 2);
    };
    amount(ColSalePrice, ColSaleMoney);
    amount(ColBatchPrice, ColBatchMoney);
    amount(ColCostPrice, ColCostMoney);
    if (row + 1 < grdData->rows())
        grdData->setRow(row + 1);
    grdData->setCol(ColMedi);
    ShowGridCol(grdData, ColMedi);
    SetState(8);
}

// ---------------------------------------------------------------- save, check, load

bool frmTransForm::Test()
{
    // Decides whether the bill may be saved. It stops at the first fault and puts the cursor on
    // the cell concerned where there is one to fill in. The stock is read again for each line,
    // because it may have changed since the line was entered.
    QString from = cboFromStock->currentText();
    if (!TestFieldValue(from, QStringLiteral("源库房"), 1, 0, true, false)) {
        cboFromStock->setFocus();
        return false;
    }
    QString to = cboToStock->currentText();
    if (!TestFieldValue(to, QStringLiteral("目的库房"), 1, 0, true, false)) {
        cboToStock->setFocus();
        return false;
    }
    const auto at = [this](int r, int c) {
        grdData->setRow(r);
        grdData->setCol(c);
        grdData->setFocus();
    };
    for (int i : lineRows()) {
        const QString n = QString::number(i);
        const QString medi = grdData->textMatrix(i, ColMedi).trimmed();
        if (medi.isEmpty()) {
            info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品编码..."));
            at(i, ColMedi);
            return false;
        }
        const QString batch = batchKey(grdData->textMatrix(i, ColBatch));
        if (grdData->textMatrix(i, ColBatchFlag).trimmed().toInt() > 0 && batch.isEmpty()) {
            info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品生产批号..."));
            at(i, ColBatch);
            return false;
        }
        // A blank quantity and a quantity of zero are both refused; the empty optional keeps a
        // blank cell from being read as a number.
        const std::optional<Money> q = grdData->textMatrix(i, ColQty).trimmed().isEmpty()
                                           ? std::nullopt
                                           : std::optional<Money>(grdData->cellQtyInUnit(i, ColQty));
        if (!q || *q <= Money()) {
            info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的调拨数量..."));
            at(i, ColQty);
            return false;
        }
        // A line is written with its unit's prices, never with prices it never got.
        for (int c : {ColSalePrice, ColBatchPrice, ColCostPrice}) {
            if (grdData->textMatrix(i, c).trimmed().isEmpty()) {
                info(QStringLiteral("第") + n + QStringLiteral("行调拨明细没有") + grdData->textMatrix(0, c)
                     + QStringLiteral("，请重新选择药品的单位..."));
                at(i, ColUnit);
                return false;
            }
        }
        RowSet rs;
        if (!TestUnitStock(fromCode(), medi, batch, GetItemCode(grdData->textMatrix(i, ColUnit)), rs, true, true)) {
            grdData->setFocus();
            return false;
        }
        // With Fu set to 1 the quantity is not compared with the stock again here.
        if (gSysPara.Fu != 1) {
            const Money stock = rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, QStringLiteral("Quantity")));
            const Money per = perUnit(i);
            const int iMin = rs.columnIndex(QStringLiteral("MinQuantity"));
            // In smallest units where both are known: the whole stock as shown is not above it.
            const bool above = !per.isZero() && !rs.isEmpty() && iMin >= 0
                                   ? grdData->cellMinQty(i, ColQty, per) > Money::fromStored(rs.value(0, iMin))
                                   : *q > stock;
            if (above) {
                Msg::box(QStringLiteral("编码为:") + medi + QStringLiteral("的药品在此库房") + Crlf
                             + QStringLiteral("可销售的最大数量是:") + qtyText(stock),
                         Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
                grdData->setFocus();
                return false;
            }
        }
    }
    QString memo = txtMemo->text();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// Writes the bill's header. The arguments are passed by position, so their order is part of the
// agreement with the TransFormAdd command.
void frmTransForm::saveHeader(const BillSaveArgs &a)
{
    DataEnv::instance().execute(QStringLiteral("TransFormAdd"),
                                {a.formNo, fromCode(), toCode(), txtMemo->text().trimmed(), a.newEdit, a.withTrans, a.operId});
}

// Writes one grid row as a detail line, again by position. The three prices are stored but the
// three amounts are not; LoadBill works them out again from price and quantity.
void frmTransForm::saveLine(const BillSaveArgs &a, int row)
{
    const auto money = [&](int c) { return QVariant::fromValue(grdData->cellMoney(row, c)); };
    // The quantity as the cell keeps it, and in smallest units when its
    // unit's size is known (a whole stock of 50 片 shown as 0.417 盒 stays 50 片).
    const Money per = perUnit(row);
    DataEnv::instance().execute(
        QStringLiteral("TransFormDetailAdd"),
        {a.formNo, grdData->textMatrix(row, ColMedi).trimmed(), batchKey(grdData->textMatrix(row, ColBatch)),
         GetItemCode(grdData->textMatrix(row, ColUnit)), QVariant::fromValue(grdData->cellQtyInUnit(row, ColQty)), a.withTrans,
         a.operId, money(ColSalePrice), money(ColBatchPrice), money(ColCostPrice),
         grdData->textMatrix(row, ColUsefulDate).trimmed(),
         per.isZero() ? QVariant() : QVariant::fromValue(grdData->cellMinQty(row, ColQty, per))});
}

// Has the database check the bill under the current user. It returns true as soon as the command
// comes back, so a failure can reach the caller only as an exception.
bool frmTransForm::applyCheck(int withTrans)
{
    DataEnv::instance().execute(QStringLiteral("TransFormCheck"),
                                {txtFormNo->text().trimmed(), withTrans, gCurUser.UserID});
    return true;
}

void frmTransForm::browseBills()
{
    try {
        // The six widths and alignments apply by position to the columns of the list, so they must
        // be kept in step with what the procedure returns.
        browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowTransForm"), {}).rows; },
                      QStringLiteral("调拨管理"), {1500, 1200, 1200, 1200, 1500, 1300}, {1, 1, 1, 7, 1, 1},
                      [this](const QString &no) { LoadBill(no.trimmed()); });
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// Shows a saved bill. It only supplies the parts, namely the two queries and how header and lines
// are put into the window, and loadBillWith runs them. The final step restores exact quantities on
// bills that can still be changed.
void frmTransForm::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelTransForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelTransFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        // While this is set, the handler of the target box does not mark the bill as changed.
        m_loading = true;
        txtFormNo->setText(head.text(0, QStringLiteral("TransFormNo")).trimmed());
        txtMemo->setText(head.value(0, QStringLiteral("Memo")).isNull() ? QString() : head.text(0, QStringLiteral("Memo")));
        cboFromStock->setEditText(head.text(0, QStringLiteral("FromStockID")).trimmed());
        MatchComboText(cboFromStock);
        // The loaded source becomes the one later choices are compared with, so picking a
        // different warehouse asks before the loaded lines are cleared.
        FromStockIndex = cboFromStock->currentIndex();
        cboToStock->setEditText(head.text(0, QStringLiteral("ToStockID")).trimmed());
        MatchComboText(cboToStock);
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")));
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        m_loading = false;
    };
    load.showLine = [this](const RowSet &lines, int k, int r) {
        const auto text = [&](const char *col) { return lines.text(k, QString::fromLatin1(col)).trimmed(); };
        const auto money = [&](const char *col) { return Money::fromStored(lines.value(k, QString::fromLatin1(col))); };
        const Money q = money("Quantity");
        grdData->setTextMatrix(r, ColMedi, text("MediID"));
        grdData->setTextMatrix(r, ColBatch, text("BatchNo"));
        grdData->setTextMatrix(r, ColName, text("MediName"));
        grdData->setTextMatrix(r, ColClass, text("ClassInfo"));
        grdData->setTextMatrix(r, ColUnit, text("UnitInfo"));
        grdData->setCellMoney(r, ColQty, q, 3);
        grdData->setTextMatrix(r, ColBatchFlag, text("BatchSale"));
        grdData->setTextMatrix(r, ColSpec, text("Spec"));
        grdData->setCellMoney(r, ColSalePrice, money("saleprice"), 2);
        grdData->setCellMoney(r, ColBatchPrice, money("batchprice"), 2);
        grdData->setCellMoney(r, ColCostPrice, money("costprice"), 3);
        grdData->setTextMatrix(r, ColUsefulDate, text("usefuldate"));
        // The amounts are computed from the stored price and quantity with the same routine as in
        // finishQuantity, so entry and reload follow one rounding rule.
        grdData->setCellMoney(r, ColSaleMoney, Money::lineAmount(money("saleprice"), q), 2);
        grdData->setCellMoney(r, ColBatchMoney, Money::lineAmount(money("batchprice"), q), 2);
        grdData->setCellMoney(r, ColCostMoney, Money::lineAmount(money("costprice"), q), 2);
    };
    load.shown = [this](const RowSet &head, const RowSet &lines) {
        // An open bill's lines learn their unit's size from the source's
        // stock, so a line saved in smallest units is saved so again.
        if (!head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
            return;
        for (int k = 0; k < lines.count(); ++k) {
            const QVariant minQ = lines.value(k, QStringLiteral("MinQuan"));
            if (minQ.isNull())
                continue;
            // Row 0 holds the headings, so record k stands in row k + 1.
            const int r = k + 1;
            // readUnitStock is called for the unit's size but also overwrites the stock cell, so
            // text and amount are noted first and put back afterwards.
            const QString stockShown = grdData->textMatrix(r, ColStock);
            const Money stockKept = grdData->cellMoney(r, ColStock);
            if (readUnitStock(r) && !perUnit(r).isZero())
                grdData->setCellQty(r, ColQty, Money::fromStored(minQ), perUnit(r), 3);
            // The stock column of a loaded bill stays as it was.
            if (stockShown.isEmpty())
                grdData->setTextMatrix(r, ColStock, QString());
            else
                grdData->setCellMoney(r, ColStock, stockKept, 3);
        }
    };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        // If an error ends showHeader halfway, the flag would stay set and later target choices
        // would no longer mark the bill as changed.
        m_loading = false;
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromStdString(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// ---------------------------------------------------------------- print

void frmTransForm::cmdPrint_Click()
{
    // A cell still being edited is finished first, and printing stops if that does not succeed.
    if (!commitPendingEdit())
        return;
    if (gSysPara.GSPReport != 0)
        PrintGspRecord(txtFormNo->text());
    else
        PrintBill(txtFormNo->text().trimmed());
}

// Prints the bill's form. Number and line data go by formNo, but date, warehouses and user are
// read from the window, so the window must be showing that same bill. Errors go to the log without
// a message box.
void frmTransForm::PrintBill(const QString &formNo)
{
    // Disabled while the report is built and shown, so a second click cannot start another one. It
    // is enabled again after the catch block, which covers success and failure alike.
    cmdPrint->setEnabled(false);
    try {
        Rpt::Report report = TransferPrint::bill(formNo, lblShopName->text(), dtpCreateDate->date(),
                                                 cboFromStock->currentText().trimmed(),
                                                 cboToStock->currentText().trimmed(),
                                                 txtUsers->text().section(QLatin1Char('-'), 0, 0));
        signChecker(report, PrintLayoutServer::billChecker(conn(), QStringLiteral("TransForm"), QStringLiteral("TransFormNo"), formNo));
        TransferPrint::show(report, false, this, focusNewOnPreviewClose());
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        WriteErrLog(Module, QStringLiteral("cmdPrint_Click"), db ? db->text() : QString::fromStdString(e.what()),
                    db ? &db->dbErrors() : nullptr);
    }
    cmdPrint->setEnabled(true);
}

void frmTransForm::PrintGspRecord(const QString &formNo)
{
    try {
        Rpt::Report report = TransferPrint::gspRecord(formNo.trimmed(), gSysPara.ShopName.trimmed());
        TransferPrint::show(report, true, this);
    } catch (const std::exception &) {
        // The quality record is a courtesy print: its errors end it quietly.
    }
}

// Fits the memo line between the grid and the command buttons. The base layout must run first,
// because the memo is placed from the position of the button frame and the grid is then shortened
// to end above the memo.
void frmTransForm::layoutWindow()
{
    BillWindow::layoutWindow();
    auto *memoLabel = findChild<QLabel *>(QStringLiteral("lblMemo"));
    const int h = txtMemo->sizeHint().height();
    const int top = fraCommand->y() - h - twipsToPixelsY(100);
    const int left = grdData->x();
    memoLabel->adjustSize();
    memoLabel->move(left, top + (h - memoLabel->height()) / 2);
    txtMemo->setGeometry(memoLabel->geometry().right() + 6, top,
                         std::max(0, grdData->width() - memoLabel->width() - 6), h);
    // The lower bound of 0 keeps a very low window from asking for a negative height.
    grdData->resize(grdData->width(), std::max(0, top - grdData->y() - twipsToPixelsY(80)));
}
