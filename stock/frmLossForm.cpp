/*
 * Edits, checks and prints one bill that books drugs out of a warehouse as lost or into it as
 * overflow; isLoss() switches the texts and rules. A key in the grid goes through
 * grdData_KeyPress, which opens the cell's editor, and the finished text through
 * mclsEdit_FinishInput to an accept method, which fills the line, updates the money and moves on.
 * setStock records unit sizes in m_perUnit, and capQuantity, acceptQuantity and saveLine use them
 * to work in smallest units. Test repeats the checks over the whole bill, and saveHeader and
 * saveLine send it to the database.
 */
#include "frmLossForm.h"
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
#include "RowField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Stands in the expiry cell until a real date is known; cellFilled, and Test on an overflow, take
// it as missing.
const QString NoExpiry = QStringLiteral("2000-01-01");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

QString fmt3(const QVariant &stored)
{
    return Money::fromStored(stored).toString(3);
}

// The separator keeps the two parts apart: without it drug 12 with unit 3 and drug 1 with unit 23
// would share one key.
QString perKey(const QString &medi, const QString &unitCode)
{
    return medi + QChar(0x1f) + unitCode;
}
}

// Zero means that setStock has not recorded a size for this drug and unit. Callers must test for
// it and then work in the line's own unit instead of smallest units.
Money frmLossForm::perUnit(int row) const
{
    return m_perUnit.value(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))));
}

// Shows the first row of urs as the line's stock and remembers the unit's size. The drug and unit
// cells must already hold their new values, because the key is built from them. Sizes are kept by
// drug and unit, not by line, so they outlast a cleared line.
void frmLossForm::setStock(int row, const RowSet &urs)
{
    const int iMin = urs.columnIndex(QStringLiteral("MinQuantity"));
    const int iPer = urs.columnIndex(QStringLiteral("PerUnit"));
    const Money per = urs.isEmpty() || iPer < 0 ? Money() : Money::fromStored(urs.value(0, iPer));
    // With no size the stock is only text rounded to three decimals, and an empty result shows
    // 0.000.
    if (per.isZero()) {
        setCell(row, ColStock, urs.isEmpty() ? Money().toString(3) : fmt3(urs.value(0, QStringLiteral("Quantity"))));
        return;
    }
    m_perUnit.insert(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))), per);
    // 100 smallest units at 24 to the unit show as 4.167, but the cell keeps the 100, so later
    // comparisons are not made with the rounded figure.
    grdData->setCellQty(row, ColStock, Money::fromStored(urs.value(0, iMin)), per, 3);
}

// A quantity above the line's stock becomes the stock, exactly.
void frmLossForm::capQuantity(int row)
{
    if (cell(row, ColQty).isEmpty())
        return;
    const Money per = perUnit(row);
    // With a known size both sides are compared in smallest units: a quantity of 3 at 12 to the
    // unit is 36, so a stock of 30 cuts it to 30, shown as 2.500.
    if (!per.isZero() && grdData->cellMinQty(row, ColQty, per) >= grdData->cellMinQty(row, ColStock, per))
        grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
    else if (per.isZero() && grdData->cellMoney(row, ColQty) >= grdData->cellMoney(row, ColStock))
        setCell(row, ColQty, cell(row, ColStock));
}

// Any type but 0 becomes 1. The type is set in the initializer list because isLoss() already
// chooses the labels in the body.
frmLossForm::frmLossForm(int mFormType, QWidget *parent) : BillWindow(parent), intFormType(mFormType == 0 ? 0 : 1)
{
    setObjectName(QStringLiteral("frmLossForm"));
    resize(960, 600);
    lblFormNO->setText(isLoss() ? QStringLiteral("报损单号:") : QStringLiteral("升溢单号:"));
    lblDate->setText(isLoss() ? QStringLiteral("报损时间:") : QStringLiteral("升溢时间:"));

    lblStock = new QLabel(isLoss() ? QStringLiteral("报损库房:") : QStringLiteral("升溢库房:"), fraFormInfo);
    cboStock = new QComboBox(fraFormInfo);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    cboStock->setEditable(true);
    // Typed text does not become a new list entry; MatchComboText is there to tie it to an
    // existing one.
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

    lblMoneyTitle = new QLabel(isLoss() ? QStringLiteral("报损金额:") : QStringLiteral("升溢金额:"), fraCommand);
    lblMoney = new QLabel(QStringLiteral("0.00元"), fraCommand);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    if (auto *row = qobject_cast<QHBoxLayout *>(fraCommand->layout())) {
        row->insertWidget(0, lblMoney);
        row->insertWidget(0, lblMoneyTitle);
    }

    // The activated signal comes only from the user's choice, not from setCurrentIndex, so loading
    // or clearing a bill does not raise the question about entering the lines again.
    connect(cboStock, &QComboBox::activated, this, [this](int) { cboStock_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // An open cell editor has to be settled first; if that fails, nothing is printed.
        if (commitPendingEdit())
            PrintBill(txtFormNo->text().trimmed());
    });
    cboStock->installEventFilter(this);
    txtMemo->installEventFilter(this);

    FillStockCbo(cboStock);
    cboStock->setCurrentIndex(-1);

    BillConfig cfg(QStringLiteral("LossForm"), QStringLiteral("FormNo"));
    cfg.billKind = isLoss() ? 5 : 6;
    cfg.rightCheck = isLoss() ? 14 : 16;
    cfg.caption = isLoss() ? QStringLiteral("报损单管理") : QStringLiteral("升溢单管理");
    cfg.title = isLoss() ? QStringLiteral("报损单") : QStringLiteral("升溢单");
    cfg.errModule = QStringLiteral("frmLossForm");
    cfg.reenableSaveAfterSave = false;
    // Comes last, because the methods that fill and reset the window use the widgets made above.
    initWindow(cfg);
}

QString frmLossForm::stockId() const
{
    // Works from the text, not the index, so a typed or loaded warehouse counts even with no list
    // entry selected.
    return GetItemCode(cboStock->currentText().trimmed());
}

// ------------------------------------------------------------------ grid

void frmLossForm::InitGrid()
{
    const QString qty = isLoss() ? QStringLiteral("报损数量") : QStringLiteral("升溢数量");
    const QString amount = isLoss() ? QStringLiteral("报损金额") : QStringLiteral("升溢金额");
    // The order must follow the Col constants that address the cells. Width 0 hides the stock
    // column, which is still filled and read by the quantity checks.
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},      {QStringLiteral("药品编码"), 945, 1}, {QStringLiteral("店内码"), 1500, 1},
        {QStringLiteral("药品批号"), 1140, 1}, {QStringLiteral("药品名称"), 1750, 1}, {QStringLiteral("药品类别"), 1785, 1},
        {QStringLiteral("规格"), 1000, 1},     {QStringLiteral("单位"), 645, 1},     {QStringLiteral("成本价"), 945, 7},
        {QStringLiteral("库存数量"), 0, 7},    {qty, 1080, 7},                      {amount, 1095, 7},
        {QStringLiteral("隐藏列"), 0, 1},      {QStringLiteral("有效期"), 1300, 4}};
    grdData->setCols(ColCount);
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = -1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
}

void frmLossForm::newGrid()
{
    InitGrid();
}

void frmLossForm::CalcMoney(int row)
{
    // Row 0 or a line without a drug skips the line amount, so CalcMoney(0) only refreshes the
    // total. The amount uses the quantity the cell keeps and not its rounded text.
    if (row >= 1 && row < grdData->rows() && !cell(row, ColMedi).isEmpty()) {
        grdData->setCellMoney(row, ColMoney, Money::lineAmount(grdData->cellMoney(row, ColCost), grdData->cellQtyInUnit(row, ColQty)), 2);
    }
    lblMoney->setText(SumGridCol(grdData, ColMoney).rounded(2).toString(2) + QStringLiteral("元"));
}

// ------------------------------------------------------------------ warehouse

void frmLossForm::cboStock_Click()
{
    const int idx = cboStock->currentIndex();
    if (idx < 0)
        return;
    if (m_prevStock >= 0 && !cell(1, ColMedi).isEmpty() && idx != m_prevStock) {
        if (Msg::box(QStringLiteral("在改变报损库房的时候，报损药品需要\n重新输入，是否要继续..."), Msg::YesNo, Msg::Question,
                     QStringLiteral("提示"))
            != Msg::AnsYes) {
            cboStock->setCurrentIndex(m_prevStock);
        } else {
            mclsEdit->StopInput();
            int row = -1;
            ClearGridRow(grdData, row);
            SetRowNo(grdData, true);
            CalcMoney(0);
        }
    }
    // After a No this is the old index again, so the next choice is compared with the warehouse
    // the lines belong to.
    m_prevStock = cboStock->currentIndex();
    SetState(8);
}

void frmLossForm::Command1_Click()
{
    // Kept because refilling the list can move or drop the chosen entry. If it is not found
    // afterwards, the text is put back as it was.
    const QString text = cboStock->currentText();
    if (frmMain *main = frmMain::instance())
        main->runItem(QStringLiteral("mnuBaseInfoStock"));
    FillStockCbo(cboStock);
    cboStock->setCurrentIndex(cboStock->findText(text));
    if (cboStock->currentIndex() < 0)
        cboStock->setEditText(text);
    show();
    raise();
    activateWindow();
}

bool frmLossForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cboStock) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The text is matched first, since cboStock_Click works with the index. The key is
                // swallowed below, so the combo's own handling does not run and the handler has to
                // be called here.
                MatchComboText(cboStock);
                cboStock_Click();
                if (!cboStock->currentText().trimmed().isEmpty())
                    focusNextChild();
                else if (cboStock->count() > 0)
                    cboStock->showPopup();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !cboStock->currentText().trimmed().isEmpty()) {
            MatchComboText(cboStock);
        }
    } else if (watched == txtMemo) {
        if (event->type() == QEvent::FocusIn)
            txtMemo->selectAll();
        else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ editing

void frmLossForm::grdData_KeyPress(short &keyAscii)
{
    // isHidden tells whether the mark itself is switched off; isVisible would also be false while
    // the window is not shown. With the mark on, the grid takes no entry.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    if (cboStock->currentText().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请先选库房信息..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        cboStock->setFocus();
        return;
    }
    // Entry goes from left to right: these three tests send the user back to the first missing
    // cell among drug, batch and unit, since the later steps depend on them.
    if (col > ColMedi && cell(row, ColMedi).isEmpty()) {
        Msg::box(QStringLiteral("请填写药品的编码!!"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        failAt(row, ColMedi);
        return;
    }
    const bool batched = cell(row, ColBatchSale).toInt() > 0;
    if (batched && col > ColBatch && cell(row, ColBatch).isEmpty()) {
        Msg::box(QStringLiteral("请填写此药品的‘") + grdData->textMatrix(0, ColBatch) + QStringLiteral("’!"), Msg::OK,
                 Msg::Information, QStringLiteral("提示"));
        failAt(row, ColBatch);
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
    case ColBatch:
        if (!batched)
            break;
        // A loss has to name a batch the warehouse holds, so it is offered as a list; an overflow
        // may carry any batch and is typed.
        if (isLoss()) {
            FillBatchNoCbo(cboInput1, stockId(), cell(row, ColMedi));
            mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 20, true);
        } else {
            mclsEdit->ShowText(keyAscii, 1, 20, true, false);
        }
        break;
    case ColUnit:
        FillMediUnitCbo(cboInput1, cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 10, true);
        break;
    case ColQty:
        mclsEdit->ShowText(keyAscii, 3, 0, true, true);
        break;
    case ColExpiry:
        // A loss takes its expiry from the batch in stock, so the cell is not editable there.
        if (!isLoss())
            mclsEdit->ShowDTPicker(QString());
        break;
    default:
        break;
    }
}

// The line's cells in the order the entry visits them: the batch only for a
// drug kept by batch, the expiry on an overflow.
QVector<int> frmLossForm::entryCols(int row) const
{
    QVector<int> cols{ColMedi};
    if (cell(row, ColBatchSale).toInt() > 0)
        cols << ColBatch;
    cols << ColUnit << ColQty;
    if (!isLoss())
        cols << ColExpiry;
    return cols;
}

// The placeholder expiry is no date: Enter stops there for one.
bool frmLossForm::cellFilled(int row, int col) const
{
    if (col == ColExpiry && cell(row, col) == NoExpiry)
        return false;
    return BillWindow::cellFilled(row, col);
}

void frmLossForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.trimmed();
    if (value.isEmpty())
        return;
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow.trimmed();
    // The value is passed by reference, so acceptDrug and acceptQuantity can hand the found drug
    // code and the three-decimal quantity back to the caller.
    switch (col) {
    case ColMedi: acceptDrug(value, row); break;
    case ColBatch: acceptBatch(value, row); break;
    case ColUnit: acceptUnit(value, row); break;
    case ColQty: acceptQuantity(value, row); break;
    case ColExpiry:
        setCell(row, ColExpiry, value);
        SetState(8);
        moveTo(row + 1, ColMedi);
        break;
    default: break;
    }
}

void frmLossForm::acceptDrug(QString &value, int row)
{
    RowSet rs;
    QString typed = value;
    // A loss searches within the chosen warehouse; an overflow passes none, because the drug need
    // not be in stock there.
    if (!SearchMedi(typed, rs, isLoss() ? stockId() : QString(), 3) || rs.isEmpty()) {
        refuse();
        return;
    }
    if (rs.value(0, QStringLiteral("IsBind")).toInt() == 1) {
        Msg::box(QStringLiteral("不能对捆绑药品进行报损！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        refuse();
        return;
    }
    const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
    // The drug is looked up together with the line's present batch, which is only cleared further
    // down.
    if (FindSameMedi(2, grdData, medi, ColMedi, cell(row, ColBatch), ColBatch)) {
        refuse();
        return;
    }
    value = medi;
    RowSet src = rs;
    if (isLoss()) {
        short answer = 0;
        // On a loss the drug must pass the stock test, and the unit, class, stock and cost below
        // come from src as it leaves that test; on an overflow src is still the search result.
        if (!TestSaleStock(stockId(), medi, src, true, 0, answer)) {
            refuse();
            return;
        }
    }
    setCell(row, ColMedi, medi);
    setCell(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
    setCell(row, ColUnit, src.text(0, QStringLiteral("Unit")).trimmed());
    setCell(row, ColClass, src.text(0, QStringLiteral("Class")).trimmed());
    setCell(row, ColBatchSale, QString::number(src.value(0, QStringLiteral("BatchSale")).toInt()));
    setCell(row, ColSpec, src.text(0, QStringLiteral("Spec")).trimmed());
    setCell(row, ColStock, fmt3(field(src, QStringLiteral("Quantity"))));
    setCell(row, ColHelp, field(src, QStringLiteral("helpword2")).toString().trimmed());
    setCell(row, ColCost, fmt3(field(src, QStringLiteral("BaseCostPrice"))));
    setCell(row, ColBatch, QString());
    setCell(row, ColQty, QString());
    setCell(row, ColMoney, QString());
    setCell(row, ColExpiry, NoExpiry);
    // Filling the last line adds a blank one, so there is a next line to move to; Test relies on
    // this and skips that line.
    if (row == grdData->rows() - 1)
        grdData->setRows(grdData->rows() + 1);
    SetRowNo(grdData, true);
    CalcMoney(row);
    SetState(8);
    moveTo(row, cell(row, ColBatchSale) == QLatin1String("1") ? ColBatch : ColUnit);
}

void frmLossForm::acceptBatch(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    if (isLoss()) {
        // The same drug and batch in two lines would each be checked against the full stock and
        // could together exceed it.
        if (FindSameMedi(2, grdData, medi, ColMedi, value, ColBatch)) {
            refuse();
            return;
        }
        RowSet brs;
        if (!TestBatchStock(stockId(), medi, value, brs, true)) {
            refuse();
            return;
        }
        setCell(row, ColBatch, value);
        // Written before setStock and capQuantity run, since both find the unit's size through
        // this cell.
        setCell(row, ColUnit, brs.text(0, QStringLiteral("Unit")).trimmed());
        const QVariant useful = brs.value(0, QStringLiteral("usefuldate"));
        setCell(row, ColExpiry, useful.isNull() ? NoExpiry : FormatByType(useful, 4).toString());
        // The line's stock follows the batch and its unit, kept exactly, so
        // the quantity check of the next step compares with this batch.
        RowSet urs;
        if (TestUnitStock(stockId(), medi, value, GetItemCode(cell(row, ColUnit)), urs, false, false) && !urs.isEmpty())
            setStock(row, urs);
        else
            setCell(row, ColStock, fmt3(brs.value(0, QStringLiteral("Quantity"))));
        // The quantity may have been entered for another batch with more stock.
        capQuantity(row);
    } else {
        setCell(row, ColBatch, value);
    }
    CalcMoney(row);
    SetState(8);
    moveTo(row, ColUnit);
}

void frmLossForm::acceptUnit(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    const QString unit = GetItemCode(value);
    if (isLoss()) {
        RowSet urs;
        if (!TestUnitStock(stockId(), medi, cell(row, ColBatch), unit, urs, true, true) || urs.isEmpty()) {
            refuse();
            return;
        }
        setCell(row, ColUnit, value);
        setStock(row, urs);
        // The cost belongs to the unit, so it changes with it, and CalcMoney has to run after
        // this.
        grdData->setCellMoney(row, ColCost, Money::fromStored(urs.value(0, QStringLiteral("CostPrice"))), 3);
        capQuantity(row);
    } else {
        setCell(row, ColUnit, value);
        // The shown amount uses the price of the chosen unit, as the server stores it.
        try {
            // If the price cannot be read or there is none, the former cost stays and the unit is
            // accepted all the same.
            const RowSet cost = Procedures::call(conn(), QStringLiteral("Return_MediUnitCostPrice"), {medi, unit}).rows;
            if (!cost.isEmpty())
                setCell(row, ColCost, fmt3(cost.value(0, QStringLiteral("unitcostprice"))));
        } catch (const DbError &) {
        }
    }
    CalcMoney(row);
    SetState(8);
    moveTo(row, ColQty);
}

void frmLossForm::acceptQuantity(QString &value, int row)
{
    const std::optional<Money> q = Money::parse(value);
    if (!q || *q <= Money()) {
        Msg::box(kindText() + QStringLiteral("数量必须大于0..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        refuse();
        return;
    }
    const Money per = perUnit(row);
    // The shown stock typed as it stands means all of it, exactly.
    const bool wholeStock = isLoss() && !per.isZero() && q->toString(3) == cell(row, ColStock);
    // Without a size, up to 0.001 above the stock is let through. With one, the product decides:
    // at a stock of 100 and 24 to the unit, 4.17 makes 100.08 and is refused. 4.167 makes 100.008,
    // also above, but equals the shown stock, so wholeStock admits it.
    const bool aboveStock = !per.isZero() ? *q * per > grdData->cellMinQty(row, ColStock, per)
                                          : *q - grdData->cellMoney(row, ColStock) > *Money::parse(QStringLiteral("0.001"));
    if (isLoss() && !wholeStock && aboveStock) {
        Msg::box(QStringLiteral("在当前库房中，编码为[") + cell(row, ColMedi) + QStringLiteral("]的药品可\n报损的数量最大为")
                     + cell(row, ColStock) + QStringLiteral("(") + GetItemName(cell(row, ColUnit)) + QStringLiteral(")！！"),
                 Msg::OK, Msg::Information, QStringLiteral("提示"));
        refuse();
        return;
    }
    value = q->toString(3);
    // Takes over the stock's smallest units, so 4.167 in that example books 100 and not 100.008.
    if (wholeStock)
        grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
    else
        grdData->setCellMoney(row, ColQty, *q, 3);
    CalcMoney(row);
    SetState(8);
    if (isLoss())
        moveTo(row + 1, ColMedi);
    else
        moveTo(row, ColExpiry);
}

// ------------------------------------------------------------------ validation

bool frmLossForm::Test()
{
    // Checks the warehouse, the lines and the memo and stops at the first failure. An exception
    // counts as a failure too, so a bill does not pass half checked.
    try {
        QString text = cboStock->currentText().trimmed();
        if (!TestFieldValue(text, lblStock->text().remove(QLatin1Char(':')), 1, 0, true, false)) {
            cboStock->setFocus();
            return false;
        }
        const int last = grdData->rows() == 2 ? 1 : grdData->rows() - 2;
        for (int r = 1; r <= last; ++r) {
            const QString n = QString::number(r);
            if (cell(r, ColMedi).isEmpty()) {
                Msg::box(QStringLiteral("请填写第") + n + QStringLiteral("行单据明细的药品编码..."), Msg::OK, Msg::Information,
                         QStringLiteral("提示"));
                failAt(r, ColMedi);
                return false;
            }
            if (cell(r, ColBatchSale).toInt() > 0 && cell(r, ColBatch).isEmpty()) {
                Msg::box(QStringLiteral("请填写第") + n + QStringLiteral("行单据明细的药品生产批号..."), Msg::OK,
                         Msg::Information, QStringLiteral("提示"));
                failAt(r, ColBatch);
                return false;
            }
            const Money qty = grdData->cellQtyInUnit(r, ColQty);
            if (qty <= Money()) {
                Msg::box(QStringLiteral("请填写第") + n + QStringLiteral("行单据明细的") + kindText() + QStringLiteral("数量..."),
                         Msg::OK, Msg::Information, QStringLiteral("提示"));
                failAt(r, ColQty);
                return false;
            }
            if (!isLoss()) {
                // An overflow books its expiry into stock: the placeholder date is no expiry.
                const QString expiry = cell(r, ColExpiry);
                if (expiry.isEmpty() || expiry == NoExpiry) {
                    Msg::box(QStringLiteral("请选择第") + n + QStringLiteral("行单据明细的有效期..."), Msg::OK,
                             Msg::Information, QStringLiteral("提示"));
                    failAt(r, ColExpiry);
                    return false;
                }
                continue;
            }
            RowSet urs;
            // The stock is read again, because it may have changed since the line was entered. It
            // is asked for in the line's unit, so it can be compared with qty directly.
            if (!TestUnitStock(stockId(), cell(r, ColMedi), cell(r, ColBatch), GetItemCode(cell(r, ColUnit)), urs, true,
                               true)
                || urs.isEmpty())
                return false;
            const Money stock = Money::fromStored(urs.value(0, QStringLiteral("Quantity")));
            if (stock < qty) {
                Msg::box(QStringLiteral("编码为:") + cell(r, ColMedi) + QStringLiteral("的药品在此库房\n可报损的最大数量是:")
                             + stock.toString(3),
                         Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
                failAt(r, ColQty);
                return false;
            }
        }
        QString memo = txtMemo->text().trimmed();
        if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
            txtMemo->setFocus();
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return false;
    }
}

// ------------------------------------------------------------------ save, check

void frmLossForm::saveHeader(const BillSaveArgs &args)
{
    // A loaded bill keeps its own operator; the lines carry the current user.
    DataEnv::instance().execute(QStringLiteral("LossFormAdd"),
                                {args.formNo, stockId(), intFormType, txtMemo->text().trimmed(), args.newEdit,
                                 args.withTrans, GetItemCode(txtUsers->text().trimmed())});
}

void frmLossForm::saveLine(const BillSaveArgs &args, int row)
{
    // An empty or unreadable expiry is sent as null, a valid one as the start of that day.
    const QDate useful = QDate::fromString(cell(row, ColExpiry), QStringLiteral("yyyy-MM-dd"));
    // The quantity as the cell keeps it, and in smallest units when its unit's
    // size is known (a whole stock of 50 片 shown as 0.417 盒 stays 50 片).
    const Money per = perUnit(row);
    // The last argument is null when no size is known. That is so for the lines of an overflow, as
    // setStock runs only on loss bills.
    DataEnv::instance().execute(QStringLiteral("LossFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), cell(row, ColBatch), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(grdData->cellQtyInUnit(row, ColQty)), args.withTrans, args.operId,
                                 useful.isValid() ? QVariant(useful.startOfDay()) : QVariant(),
                                 per.isZero() ? QVariant() : QVariant::fromValue(grdData->cellMinQty(row, ColQty, per))});
}

bool frmLossForm::applyCheck(int withTrans)
{
    DataEnv::instance().execute(QStringLiteral("LossFormCheck"),
                                {txtFormNo->text().trimmed(), withTrans, gCurUser.UserID});
    return true;
}

void frmLossForm::stateChanged(int state)
{
    if (state == 1) {
        txtMemo->clear();
        cboStock->setCurrentIndex(-1);
        cboStock->setEditText(QString());
        // With no former warehouse, the first choice on the new bill raises no question.
        m_prevStock = -1;
        lblMoney->setText(QStringLiteral("0.00元"));
        if (isVisible())
            cboStock->setFocus();
    } else if (state == 3) {
        cmdPrint->setEnabled(false);
    }
}

// ------------------------------------------------------------------ load, browse

void frmLossForm::LoadBill(const QString &formNo)
{
    // Hands loadBillWith the parts that belong to this kind of bill: two queries, the header, one
    // line, and a last step over the filled grid. They build on each other: showHeader sets the
    // warehouse and empties the grid, and shown reads cells that showLine wrote.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelLossForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelLossFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("LossFormNO")).trimmed());
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        cboStock->setEditText(head.text(0, QStringLiteral("StockID")).trimmed());
        MatchComboText(cboStock);
        // Set here because the activated signal, which leads to cboStock_Click, comes only from
        // the user. A later change is then compared with the loaded bill's warehouse.
        m_prevStock = cboStock->currentIndex();
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        dtpCreateDate->setDate(QDate::fromString(FormatByType(head.value(0, QStringLiteral("CreateDate")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
        InitGrid();
    };
    load.showLine = [this](const RowSet &rs, int i, int r) {
        const Money qty = Money::fromStored(rs.value(i, QStringLiteral("LossQuan")));
        const Money cost = Money::fromStored(rs.value(i, QStringLiteral("CostPrice")));
        setCell(r, ColMedi, rs.text(i, QStringLiteral("MediID")).trimmed());
        setCell(r, ColBatch, rs.text(i, QStringLiteral("BatchNo")).trimmed());
        setCell(r, ColName, rs.text(i, QStringLiteral("MediName")).trimmed());
        setCell(r, ColClass, rs.text(i, QStringLiteral("ClassInfo")).trimmed());
        setCell(r, ColUnit, rs.text(i, QStringLiteral("UnitInfo")).trimmed());
        setCell(r, ColSpec, rs.text(i, QStringLiteral("Spec")).trimmed());
        grdData->setCellMoney(r, ColQty, qty, 3);
        setCell(r, ColBatchSale, QString::number(rs.value(i, QStringLiteral("BatchSale")).toInt()));
        grdData->setCellMoney(r, ColCost, cost, 3);
        grdData->setCellMoney(r, ColMoney, Money::lineAmount(cost, qty), 2);
        const QVariant useful = rs.value(i, QStringLiteral("usefuldate"));
        // A missing date stays empty here instead of becoming the placeholder; Test refuses both
        // on an overflow.
        setCell(r, ColExpiry, useful.isNull() ? QString() : FormatByType(useful, 4).toString());
    };
    load.shown = [this](const RowSet &head, const RowSet &rs) {
        // An unchecked loss bill shows each line's stock now. A line whose
        // stock is gone keeps its place (its stock reads 0), so a later save
        // stores every line again and the check refuses what is short.
        if (isLoss() && head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty()) {
            for (int r = 1; r <= rs.count(); ++r) {
                RowSet urs;
                if (!TestUnitStock(stockId(), cell(r, ColMedi), cell(r, ColBatch), GetItemCode(cell(r, ColUnit)), urs, false,
                                   true))
                    urs = RowSet();
                // An empty set makes the stock 0.000. The drug and unit cells were filled by
                // showLine, so the size is recorded under the right key.
                setStock(r, urs);
                // The line's own quantity in smallest units, as it was saved.
                const QVariant minQ = rs.value(r - 1, QStringLiteral("MinQuan"));
                // Without a saved smallest quantity or a known size, the LossQuan value set by
                // showLine stays.
                if (!minQ.isNull() && !perUnit(r).isZero())
                    grdData->setCellQty(r, ColQty, Money::fromStored(minQ), perUnit(r), 3);
            }
        }
        CalcMoney(0);
    };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void frmLossForm::browseBills()
{
    const QString command = isLoss() ? QStringLiteral("BrowLossForm") : QStringLiteral("BrowLossForm1");
    browseAndLoad([command] { return DataEnv::instance().open(command); }, windowTitle(),
                  {1500, 1200, 1300, 1300, 1300, 1500}, {1, 1, 4, 1, 1, 1}, [this](const QString &no) { LoadBill(no); });
}

void frmLossForm::PrintBill(const QString &formNo)
{
    SetCmdEnabled(cmdPrint, false);
    StockBillPrint::Header h;
    h.shopTitle = lblShopName->text();
    h.formNo = kindText() + QStringLiteral("单号：") + formNo.trimmed();
    h.createDate = kindText() + QStringLiteral("日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    h.stock = kindText() + QStringLiteral("库房：") + cboStock->currentText().trimmed();
    h.operatorText = QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed());
    h.memo = QStringLiteral("备注：") + txtMemo->text().trimmed();
    // Gets the bill number and the header texts shown in the window; the grid's lines are not
    // passed.
    StockBillPrint::printLoss(this, isLoss() ? QStringLiteral("报损单据报表") : QStringLiteral("升溢单据报表"),
                              formNo.trimmed(), h);
    SetCmdEnabled(cmdPrint, true);
}
