/*
 * Provides the entry window for a bill that gives drugs a new cost price, as a set of overrides
 * that BillWindow calls while it runs the bill. Finishing the drug cell fills the line and reads
 * the unit's present cost, finishing the unit reads that cost again, and finishing the price leads
 * to the next line. Test goes over the filled lines, saveHeader and saveLine write them, and
 * applyCheck puts the bill into force. LoadBill refills the same grid from a saved bill. Row 0 is
 * the heading and a blank line is kept at the end, so loops over the lines run from 1 to rows() -
 * 2.
 */
#include "FrmMediCostPriceModify.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Checking a cost-price bill takes the right that checks purchase orders.
constexpr int RightCheck = 6;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

}

// The base constructor has already made the frames, labels and grid used here. The memo and date
// boxes must exist before initWindow hands the configuration to the base class, because
// stateChanged uses both without a null test.
FrmMediCostPriceModify::FrmMediCostPriceModify(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmMediCostPriceModify"));
    resize(980, 600);
    lblFormNO->setText(QStringLiteral("改价单号:"));
    lblDate->setText(QStringLiteral("改价日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *lblMemo = new QLabel(QStringLiteral("备注:"), fraFormInfo);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    auto *lblValid = new QLabel(QStringLiteral("有效日期:"), fraFormInfo);
    dtpOrderDate = new QDateEdit(fraFormInfo);
    dtpOrderDate->setObjectName(QStringLiteral("dtpOrderDate"));
    dtpOrderDate->setCalendarPopup(true);
    dtpOrderDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(lblMemo);
    info->addWidget(txtMemo, 3);
    info->addWidget(lblValid);
    info->addWidget(dtpOrderDate);

    // The total frame shows no figure on this bill.
    lblHJ = new QLabel(QStringLiteral("合计金额:"), fraCommand);
    lblMoney = new QLabel(QString(), fraCommand);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    // Both labels go in at position 0, so the one inserted last, the caption, ends up left of the
    // figure.
    if (auto *row = qobject_cast<QHBoxLayout *>(fraCommand->layout())) {
        row->insertWidget(0, lblMoney);
        row->insertWidget(0, lblHJ);
    }
    txtMemo->installEventFilter(this);
    connect(dtpOrderDate, &QDateEdit::dateChanged, this, [this] {
        if (!cell(1, ColMedi).isEmpty() && imgCheck->isHidden())
            setChanged(true);
    });

    BillConfig cfg(QStringLiteral("ModifyCPForm"), QStringLiteral("ModifyCPFormNo"));
    cfg.billKind = 20;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("修改成本价格");
    cfg.title = QStringLiteral("修改成本价格");
    cfg.errModule = QStringLiteral("FrmMediCostPriceModify");
    cfg.operLogOpen = QStringLiteral("进入修改成本价管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
}

// Trimmed on every read, so a cell holding just blanks counts as empty in all the tests below.
QString FrmMediCostPriceModify::cell(int row, int col) const
{
    return grdData->textMatrix(row, col).trimmed();
}

void FrmMediCostPriceModify::setCell(int row, int col, const QString &text)
{
    grdData->setTextMatrix(row, col, text);
}

// A row past the end is pulled back to the last one: with 5 rows, moveTo(5, ColMedi) lands on row
// 4. The finished price cell relies on this when it asks for row + 1.
void FrmMediCostPriceModify::moveTo(int row, int col)
{
    if (row >= grdData->rows())
        row = grdData->rows() - 1;
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

void FrmMediCostPriceModify::InitGrid()
{
    // One entry for each Col value from ColNo to ColHidden, in that order. A column added to the
    // enum needs its entry at the same place here, since ColCount sets the width of the grid.
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},       {QStringLiteral("药品编码"), 1000, 1}, {QStringLiteral("药品名称"), 1500, 1},
        {QStringLiteral("单位"), 800, 1},       {QStringLiteral("规格"), 1000, 1},     {QStringLiteral("药品类别"), 1500, 1},
        {QStringLiteral("生产厂家"), 1500, 1},  {QStringLiteral("旧成本价"), 1500, 7}, {QStringLiteral("新成本价"), 1500, 7},
        {QStringLiteral("库存数量"), 1500, 7},  {QString(), 0, 1}};
    // An open cell editor is closed before the rows under it are reset. The pointer may still be
    // null when the grid is first built.
    if (mclsEdit)
        mclsEdit->StopInput();
    grdData->setCols(ColCount);
    // The heading and one blank line, the smallest grid that the entry and the loops work with.
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = -1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
}

void FrmMediCostPriceModify::newGrid()
{
    InitGrid();
}

// The cost price of one unit of the drug as the server keeps it, "0" when none.
Money FrmMediCostPriceModify::unitCost(const QString &mediId, const QString &unitText) const
{
    // A failed call is treated like a drug without a price: the caller gets zero and the entry
    // goes on, with no message.
    try {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("hsp_GetMediUnitPriceInfo"),
                                           {mediId.trimmed(), GetItemCode(unitText.trimmed())})
                              .rows;
        if (!rs.isEmpty())
            return Money::fromStored(rs.value(0, QStringLiteral("Unitcostprice")));
    } catch (const DbError &) {
    }
    return Money();
}

bool FrmMediCostPriceModify::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the memo goes on to the drug column of the current grid row. Returning true
    // swallows the key; everything else is left to the base class.
    if (watched == txtMemo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            grdData->setCol(ColMedi);
            grdData->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ editing

void FrmMediCostPriceModify::grdData_KeyPress(short &keyAscii)
{
    // With the check image showing, the bill is closed to entry and no cell opens.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // The other cells depend on the drug: the unit list is read by its code, and so is the old
    // price. The cursor is therefore sent back until a drug stands on the line.
    if (col != ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(row, ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColUnit: {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitByMediID"), {cell(row, ColMedi)});
        QStringList units;
        for (int i = 0; i < rs.count(); ++i)
            units << rs.text(i, QStringLiteral("Unit")).trimmed();
        mclsEdit->ShowComboBox(keyAscii, &units, 1, 20, false);
        break;
    }
    case ColNewCost:
        mclsEdit->ShowText(keyAscii, 2, 0, true, true);
        break;
    default:
        break;
    }
}

// The line's cells in the order the entry visits them.
QVector<int> FrmMediCostPriceModify::entryCols(int) const
{
    return {ColMedi, ColUnit, ColNewCost};
}

// Each case either cancels and returns before it has touched the grid, or stores the cell, sets
// state 8 and moves to the next column of entryCols. The value comes by reference, so an accepted
// entry is handed back in its final form, for example the drug's code in place of the text typed
// to find it.
void FrmMediCostPriceModify::mclsEdit_FinishInput(QString &value, int row, int col)
{
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    switch (col) {
    case ColMedi: {
        RowSet rs;
        if (!MediInfoTest(value.trimmed(), rs) || rs.isEmpty()) {
            mclsEdit->CancelInput();
            return;
        }
        if (rs.value(0, QStringLiteral("IsBind")).toInt() == 1) {
            Msg::box(QStringLiteral("不能对捆绑药品进行订货！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            mclsEdit->CancelInput();
            return;
        }
        const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
        // Entering the drug that the line already holds, by its code or by other text that leads
        // to it, skips the duplicate search; otherwise the line could be refused because of
        // itself.
        if (cell(row, ColMedi) != value.trimmed() && cell(row, ColMedi) != medi
            && FindSameMedi(1, grdData, medi, ColMedi)) {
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
        // The unit is read back from the cell, so this must come after ColUnit is filled above.
        grdData->setCellMoney(row, ColOldCost, unitCost(medi, cell(row, ColUnit)), 3);
        // A price typed for the line's former drug is dropped. Zero is not accepted by Test, so
        // the line cannot be saved until a new price is entered.
        setCell(row, ColNewCost, QStringLiteral("0.00"));
        QString stock;
        // The stock figure is for information and is not part of saveLine. A failed call or a
        // result without that column just leaves the cell blank.
        try {
            const RowSet st = Procedures::call(conn(), QStringLiteral("Lsp_SelJhOrderMediInfo"), {medi}).rows;
            if (!st.isEmpty() && st.columnIndex(QStringLiteral("basestock")) >= 0)
                stock = st.text(0, QStringLiteral("basestock")).trimmed();
        } catch (const DbError &) {
        }
        setCell(row, ColStock, stock);
        moveTo(row, ColUnit);
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, true);
        SetState(8);
        break;
    }
    case ColUnit: {
        if (value.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        value = value.trimmed();
        setCell(row, ColUnit, value);
        // The old price always belongs to the line's unit.
        grdData->setCellMoney(row, ColOldCost, unitCost(cell(row, ColMedi), value), 3);
        SetState(8);
        moveTo(row, ColNewCost);
        break;
    }
    case ColNewCost: {
        const std::optional<Money> cost = Money::parse(value.trimmed());
        // Text that is no number, zero and negative amounts are all refused alike.
        if (!cost || *cost <= Money()) {
            ShowMsg(QStringLiteral("新成本价"), 11);
            mclsEdit->CancelInput();
            return;
        }
        // The typed price keeps every place; the cell shows three.
        value = cost->toString(3);
        grdData->setCellMoney(row, ColNewCost, *cost, 3);
        SetState(8);
        moveTo(row + 1, ColMedi);
        break;
    }
    default:
        break;
    }
}

void FrmMediCostPriceModify::cmdDelete_Click()
{
    DelGridRow(grdData, ColMedi);
    SetState(2);
}

// ------------------------------------------------------------------ validation

bool FrmMediCostPriceModify::Test()
{
    // Returns false itself, so a test can report, place the cursor on the offending cell and leave
    // in one statement.
    const auto fail = [this](const QString &text, int row, int col) {
        Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("提示"));
        moveTo(row, col);
        grdData->setFocus();
        return false;
    };
    // Needed on its own: an empty bill has 2 rows, the loop below would run from 1 to 0, and the
    // bill would pass unseen.
    if (cell(1, ColMedi).isEmpty())
        return fail(QStringLiteral("请先输入数据！！"), 1, ColMedi);
    // Today itself is accepted; the comparison uses the clock of this machine.
    if (dtpOrderDate->date() < QDate::currentDate()) {
        Msg::box(QStringLiteral("订货单有效日期不能小于进货日月！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        if (cell(r, ColMedi).isEmpty())
            return fail(QStringLiteral("药品编码不能为空！！"), r, ColMedi);
        // Catches lines whose price cell was never visited and still holds the 0.00 written with
        // the drug.
        if (grdData->cellMoney(r, ColNewCost) <= Money())
            return fail(QStringLiteral("新成本价不能小于等于0！！"), r, ColNewCost);
    }
    QString memo = txtMemo->text().trimmed();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 255, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ save, check

void FrmMediCostPriceModify::saveHeader(const BillSaveArgs &args)
{
    const int ret = DataEnv::instance().execute(
        QStringLiteral("ModifyCPFormAdd"), {args.formNo, gCurUser.UserID, txtMemo->text().trimmed(), args.newEdit, 0});
    // The method returns nothing, so a nonzero result from the command is turned into an exception
    // to make the failure known to the caller.
    if (ret != 0)
        throw DbError(QStringLiteral("保存单据失败。"));
}

void FrmMediCostPriceModify::saveLine(const BillSaveArgs &args, int row)
{
    // Prices are taken from the amounts the cells keep, not from their text, so places beyond the
    // three shown are not lost.
    Procedures::call(conn(), QStringLiteral("hsp_ModifyCPFormDetailAdd"),
                     {args.formNo, cell(row, ColMedi), GetItemCode(cell(row, ColUnit)),
                      grdData->cellMoney(row, ColOldCost).toStored(), grdData->cellMoney(row, ColNewCost).toStored(), 0});
}

// Works on the bill number on screen and the current user; a result of 0 means the check went
// through.
bool FrmMediCostPriceModify::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("ModifyCPFormCheck"),
                                       {txtFormNo->text().trimmed(), gCurUser.UserID, 0})
           == 0;
}

void FrmMediCostPriceModify::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

void FrmMediCostPriceModify::cmdNew_Click()
{
    // A false answer leaves the present bill untouched. It has to be asked before SetState(1),
    // which clears the memo and the date.
    if (!askSaveFirst(10))
        return;
    SetState(1);
    txtMemo->setFocus();
}

void FrmMediCostPriceModify::stateChanged(int state)
{
    // No print-out: the print button stays disabled in every state.
    cmdPrint->setEnabled(false);
    // State 1 is a fresh bill. The earliest date comes from the server and is set before the
    // proposed one, five days from today: on the 10th it offers the 15th. Both calls can fire
    // dateChanged, so the changed mark is cleared last.
    if (state == 1) {
        txtMemo->clear();
        dtpOrderDate->setMinimumDate(QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd")));
        dtpOrderDate->setDate(QDate::currentDate().addDays(5));
        fraDJ->setEnabled(false);
        setChanged(false);
    }
}

// ------------------------------------------------------------------ load, browse

void FrmMediCostPriceModify::LoadBill(const QString &formNo)
{
    // The bill is described as two queries and two display steps, which loadBillWith carries out:
    // i counts the rows of the result, r those of the grid.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadModifyCPForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadModifyCPFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("ModifyCPFormNo")).trimmed());
        dtpCreateDate->setDate(QDate::fromString(FormatByType(head.value(0, QStringLiteral("CReateDate")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("Users")).trimmed());
        // Empties the grid of the former bill before showLine writes the new lines.
        InitGrid();
    };
    load.showLine = [this](const RowSet &rs, int i, int r) {
        setCell(r, ColMedi, rs.text(i, QStringLiteral("MediID")).trimmed());
        setCell(r, ColName, rs.text(i, QStringLiteral("MediName")).trimmed());
        setCell(r, ColUnit, rs.text(i, QStringLiteral("Unit")).trimmed());
        setCell(r, ColSpec, rs.text(i, QStringLiteral("Spec")).trimmed());
        setCell(r, ColClass, rs.text(i, QStringLiteral("MediClass")).trimmed());
        setCell(r, ColFactory, rs.text(i, QStringLiteral("Factory")).trimmed());
        // Both prices are the ones saved with the bill. The old price is not read again through
        // unitCost, so a bill opened later still shows the cost from when it was entered.
        grdData->setCellMoney(r, ColOldCost, Money::fromStored(rs.value(i, QStringLiteral("OldcostPrice"))), 3);
        grdData->setCellMoney(r, ColNewCost, Money::fromStored(rs.value(i, QStringLiteral("NewcostPrice"))), 3);
    };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &) {
        // Loading stops at the step that failed, without a message.
    }
}

void FrmMediCostPriceModify::browseBills()
{
    // The two number lists have one entry per column of the browse list, so they must keep the
    // same length. The number picked there is passed to LoadBill.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowModifyCPForm"), {}).rows; },
                  QStringLiteral("修改成本价格"), {1500, 1500, 1500, 1300, 1300}, {1, 1, 1, 4, 4},
                  [this](const QString &no) { LoadBill(no); });
}
