/*
 * Runs the wholesale order window on top of the shared bill window. The base drives saving,
 * checking, loading and state changes and calls back into the overrides here for the header, the
 * lines and the grid. A typed cell passes through grdData_KeyPress to the editor and returns in
 * mclsEdit_FinishInput, where an accept routine fills the row before the amount and total are
 * renewed. The client comes first, because the level of the selected item decides which price
 * column is read.
 */
#include "frmBSOrderForm.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Login.h"
#include "GridCols.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "OrderPrint.h"
#include "WholesaleBills.h"
#include "WholesaleEntry.h"
#include "Procedures.h"
#include "RptRender.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "RowField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int RightOrder = 22;
constexpr int RightCheck = 23;

// Fetched anew for each procedure call, so no reference to the connection is stored in the window.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

}

frmBSOrderForm::frmBSOrderForm(QWidget *parent) : BillWindow(parent)
{
    // The header boxes are created and wired first and initWindow is called last, because newGrid
    // and stateChanged use these widgets and need them to exist.
    setObjectName(QStringLiteral("frmBSOrderForm"));
    resize(960, 640);
    lblFormNO->setText(QStringLiteral("订货单号:"));
    lblDate->setText(QStringLiteral("订货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    cboClient = new QComboBox(fraFormInfo);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setEditable(true);
    // Without this, Enter in the editable box would add the typed text to the list as a new item.
    cboClient->setInsertPolicy(QComboBox::NoInsert);
    Command1 = new QPushButton(QStringLiteral("..."), fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("批发客户 (F5)"));
    Command1->setAutoDefault(false);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    WholesaleEntry::limitMemo(txtMemo);
    fraDate = new QFrame(fraFormInfo);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    dtpOrderDate = new QDateEdit(fraDate);
    dtpOrderDate->setObjectName(QStringLiteral("dtpOrderDate"));
    dtpOrderDate->setCalendarPopup(true);
    dtpOrderDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto *dateRow = new QHBoxLayout(fraDate);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(new QLabel(QStringLiteral("有效日期:"), fraDate));
    dateRow->addWidget(dtpOrderDate);
    auto *info = new QGridLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(new QLabel(QStringLiteral("批发客户:"), fraFormInfo), 0, 0);
    info->addWidget(cboClient, 0, 1);
    info->addWidget(Command1, 0, 2);
    info->addWidget(fraDate, 0, 3);
    info->addWidget(new QLabel(QStringLiteral("备注:"), fraFormInfo), 1, 0);
    info->addWidget(txtMemo, 1, 1, 1, 3);
    info->setColumnStretch(1, 3);
    fraFormInfo->resize(fraFormInfo->width(), twipsToPixelsY(800));

    lblMoney = new QLabel(QStringLiteral("合计金额:0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    // activated and textEdited fire for the user's actions only, so clearing or loading an order
    // from code does not mark it as edited.
    connect(cboClient, &QComboBox::activated, this, [this](int) { SetState(8); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(txtMemo, &QLineEdit::textEdited, this, [this] { SetState(8); });
    // dateChanged also fires when code sets the date. The test for a drug in the first row keeps
    // an empty order from counting as changed.
    connect(dtpOrderDate, &QDateEdit::dateChanged, this, [this] {
        if (!cell(1, ColMedi).isEmpty())
            setChanged(true);
    });
    // An open cell edit is committed first, and printing goes ahead only when that succeeds.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdPrint_Click();
    });
    for (QWidget *w : {static_cast<QWidget *>(cboClient), static_cast<QWidget *>(txtMemo),
                       static_cast<QWidget *>(dtpOrderDate)})
        w->installEventFilter(this);

    FillClientCbo(cboClient);
    // Filling an empty box makes Qt select the first item, which would put a client on the order
    // that nobody chose.
    cboClient->setCurrentIndex(-1);

    BillConfig cfg(QStringLiteral("BSOrderForm"), QStringLiteral("BSOrderFormNo"));
    cfg.billKind = 9;
    cfg.rightSave = RightOrder;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("批发订单");
    cfg.title = QStringLiteral("批发订单");
    cfg.errModule = QStringLiteral("frmBSOrderForm");
    cfg.operLogOpen = QStringLiteral("进入批发订单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
}

// ------------------------------------------------------------------ helpers

QString frmBSOrderForm::clientCode() const
{
    // Works from the text in the box, not from the selected item, so the saved code is that of the
    // text shown.
    return GetItemCode(cboClient->currentText().trimmed());
}

// The one routine of a line's amount, as the server stores it.
void frmBSOrderForm::lineAmount(int row)
{
    // Rows outside the grid and rows without a drug are left alone. A price of 1.25 and a quantity
    // of 12 give 15.00.
    if (row < 1 || row >= grdData->rows() || cell(row, ColMedi).isEmpty())
        return;
    grdData->setCellMoney(row, ColMoney, Money::lineAmount(grdData->cellMoney(row, ColPrice), grdData->cellMoney(row, ColQty)),
                          2);
}

void frmBSOrderForm::ShowTotal()
{
    // An order counts as empty when its first row has no drug; the total is then zero without
    // summing the column.
    lblMoney->setText(WholesaleEntry::totalCaption(cell(1, ColMedi).isEmpty() ? Money() : SumGridCol(grdData, ColMoney)));
}

// The level of the selected client item; a text that matches no item is level 0.
QString frmBSOrderForm::priceField() const
{
    return WholesaleEntry::priceField(WholesaleEntry::selectedLevel(cboClient));
}

// ------------------------------------------------------------------ grid and states

void frmBSOrderForm::newGrid()
{
    // Returns a copy of the shared column entry, so the caption and width changed for the stock
    // column do not reach other grids. Entry 10 is therefore used twice, once as it stands and
    // once as stock.
    auto col = [](int entry) { return gGridCols[entry]; };
    GridColInfo stock = col(10);
    stock.Caption = QStringLiteral("库存数量");
    stock.Width = 1500;
    // The place in this list is the grid column, so it has to follow the Col constants; entry 6
    // deliberately stands before entry 5.
    const QVector<GridColInfo> cols{col(1), col(2), col(3),  col(4),  col(6),  col(5),
                                    col(7), col(8), col(13), col(10), col(18), stock};
    grdData->setCols(ColCount);
    // The heading row plus one empty row for entry.
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = 1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
    ShowTotal();
}

void frmBSOrderForm::stateChanged(int state)
{
    // State 1 empties the window for a new order, state 3 leaves the date open for editing, and
    // state 4 locks the date and hides the cell editor.
    const QDate today = QDate::currentDate();
    if (state == 1) {
        txtMemo->clear();
        cboClient->setCurrentIndex(-1);
        // Setting index -1 when it is -1 already leaves typed text standing, so the text is
        // cleared separately.
        cboClient->setEditText(QString());
        // Resets a minimum that an earlier, expired order may have lowered. On 10 March the box
        // then starts at 15 March and accepts nothing before the 10th.
        dtpOrderDate->setMinimumDate(today);
        dtpOrderDate->setDate(today.addDays(5));
        fraDate->setEnabled(true);
        // Comes after the date is set, as that can itself raise the changed mark through
        // dateChanged.
        setChanged(false);
        ShowTotal();
        // A new order starts at the client.
        cboClient->setFocus();
    } else if (state == 3) {
        fraDate->setEnabled(true);
        // A loaded order whose date has passed keeps showing it; the save
        // refuses it until the date moves.
        dtpOrderDate->setMinimumDate(std::min(today, dtpOrderDate->date()));
    } else if (state == 4) {
        fraDate->setEnabled(false);
        txtInput1->hide();
    }
    // An order without a number has no stored header to read, so its total stays the one summed
    // from the grid.
    if ((state == 3 || state == 4) && !txtFormNo->text().trimmed().isEmpty())
        WholesaleEntry::showStoredTotal(lblMoney, QStringLiteral("SelBSOrderForm"), txtFormNo->text().trimmed(),
                                        QStringLiteral("OrderMoney"));
}

// ------------------------------------------------------------------ header boxes

void frmBSOrderForm::cboClient_Enter()
{
    QString text = cboClient->currentText().trimmed();
    if (!text.isEmpty()) {
        if (text.contains(QLatin1Char('-')))
            text = GetItemCode(text);
        // "0012-Name" is reduced to "0012" and matched in the list; a text starting with a letter
        // is searched instead.
        if (text.at(0).isDigit())
            MatchComboText(cboClient);
        else
            FindClient(text, cboClient);
    }
    // The box is read again because the search may have changed it. While it is empty the list
    // drops down and the focus does not move on.
    if (cboClient->currentText().trimmed().isEmpty()) {
        cboClient->showPopup();
        return;
    }
    txtMemo->setFocus();
}

void frmBSOrderForm::Command1_Click()
{
    WholesaleEntry::openClientList(this, cboClient);
}

bool frmBSOrderForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key, so the box does not also act on it. The focus change
    // further down is not consumed and still reaches the base class.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == cboClient && (enter || key == Qt::Key_Right)) {
            cboClient_Enter();
            return true;
        }
        if (watched == txtMemo && enter) {
            grdData->setFocus();
            // When no data row is current yet, entry starts in row 1.
            moveTo(grdData->row() < 1 ? 1 : grdData->row(), ColMedi);
            return true;
        }
        if (watched == dtpOrderDate && enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == cboClient
               && !cboClient->currentText().trimmed().isEmpty()) {
        // Matches typed text to a list item on leaving the box, so that the item's price level can
        // be found.
        MatchComboText(cboClient);
    }
    return BillWindow::eventFilter(watched, event);
}

void frmBSOrderForm::keyPressEvent(QKeyEvent *event)
{
    // With the button disabled or hidden, F5 goes on to the base class like any other key.
    if (event->key() == Qt::Key_F5 && Command1->isEnabled() && Command1->isVisible()) {
        Command1_Click();
        return;
    }
    BillWindow::keyPressEvent(event);
}

// ------------------------------------------------------------------ editing

// Drug, unit, quantity, price: the quantity comes before the price as on the
// sale bill, so that a clerk typing a line the same way on both lands each
// value in its cell (the price is already there, from the client's level).
QVector<int> frmBSOrderForm::entryCols(int) const
{
    return {ColMedi, ColUnit, ColQty, ColPrice};
}

bool frmBSOrderForm::cellFilled(int row, int col) const
{
    // A number cell showing 0.000 has text but still counts as open; only a value above zero fills
    // it.
    if (col == ColPrice || col == ColQty)
        return grdData->cellMoney(row, col) > Money();
    return BillWindow::cellFilled(row, col);
}

void frmBSOrderForm::grdData_KeyPress(short &keyAscii)
{
    // isHidden asks for the widget's own flag, so the mark blocks typing even while the window
    // around it is not visible.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // The client has to be known before a drug is entered, as the price is looked up by the
    // client's level.
    if (cboClient->currentText().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请选择批发客户..."));
        cboClient->setFocus();
        return;
    }
    if (col != ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        failAt(row, ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColUnit:
        // The list is filled with the units of this row's drug before the editor opens on it.
        FillMediUnitCbo(cboInput1, cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 20, false);
        break;
    case ColPrice:
    case ColQty:
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    default:
        break;
    }
}

void frmBSOrderForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // The converted text replaces the input before any accept routine compares or parses it.
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    try {
        bool ok = false;
        switch (col) {
        case ColMedi: ok = acceptDrug(value, row); break;
        case ColUnit: ok = acceptUnit(value, row); break;
        case ColPrice:
        case ColQty: ok = acceptNumber(value, row, col); break;
        default: return;
        }
        // A refused value is cancelled in the editor, and neither the amounts nor the state
        // change.
        if (!ok) {
            mclsEdit->CancelInput();
            return;
        }
        lineAmount(row);
        ShowTotal();
        SetState(8);
    } catch (const std::exception &e) {
        // The error ends here with a log entry and a cancelled input, so it does not escape into
        // the event handling.
        WriteErrLog(QStringLiteral("frmBSOrderForm"), QStringLiteral("mclsEdit_FinishInput"), QString::fromUtf8(e.what()));
        mclsEdit->CancelInput();
    }
}

bool frmBSOrderForm::acceptDrug(QString &value, int row)
{
    RowSet rs;
    QString typed = value.trimmed();
    if (!SearchMedi(typed, rs, QStringLiteral("allstockid"), 3) || rs.isEmpty())
        return false;
    const QString medi = fieldText(rs, QStringLiteral("MediID"));
    // One line a drug, whatever its batch; the same code again in its own cell passes.
    if (cell(row, ColMedi) != medi && FindSameMedi(1, grdData, medi, ColMedi))
        return false;
    // BatchNo lives in the shared help window, so it is read right after the search and before
    // another selection can replace it.
    const QString batch = frmSelHelpWord::instance().BatchNo.trimmed();
    // The editor gets the drug's code back in place of the text that was typed to find it.
    value = medi;
    setCell(row, ColMedi, medi);
    setCell(row, ColName, fieldText(rs, QStringLiteral("MediName")));
    setCell(row, ColUnit, fieldText(rs, QStringLiteral("Unit")));
    setCell(row, ColSpec, fieldText(rs, QStringLiteral("Spec")));
    setCell(row, ColClass, fieldText(rs, QStringLiteral("Class")));
    setCell(row, ColFactory, fieldText(rs, QStringLiteral("Factory")));
    // With a level 2 client this reads BatchPrice2 from the drug's row.
    WholesaleEntry::setPriceCell(grdData, row, ColPrice, Money::fromStored(field(rs, priceField())));
    // Quantity and amount belonged to the drug that stood here before, so they are emptied for the
    // new one.
    setCell(row, ColQty, QString());
    setCell(row, ColMoney, QString());
    setCell(row, ColBatch, batch);
    const RowSet stock = Procedures::call(conn(), QStringLiteral("Hsp_GetMedidQuanByStock"), QVariantList{medi, batch}).rows;
    grdData->setCellMoney(row, ColStock, Money::fromStored(field(stock, QStringLiteral("quantity"))), 3);
    moveTo(row, ColUnit);
    // Filling the last row adds another, so an empty entry row stays at the end. A grid of 2 rows
    // becomes 3; changing a drug further up adds none.
    if (row == grdData->rows() - 1)
        grdData->setRows(grdData->rows() + 1);
    SetRowNo(grdData, true);
    return true;
}

bool frmBSOrderForm::acceptUnit(QString &value, int row)
{
    if (value.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品单位"), 1);
        return false;
    }
    // Asks for this drug in this unit; an empty answer means the drug is not sold in it. The
    // quantity is kept, and the caller works out the amount again from the new price.
    const RowSet prices = Procedures::call(conn(), QStringLiteral("Lsp_SelMediUnit"),
                                           QVariantList{cell(row, ColMedi), GetItemCode(value.trimmed())})
                              .rows;
    if (prices.isEmpty()) {
        Msg::info(QStringLiteral("此药品没有此单位信息..."));
        return false;
    }
    // The level price of the new unit; the stock figure stays as it was.
    WholesaleEntry::setPriceCell(grdData, row, ColPrice, Money::fromStored(field(prices, priceField())));
    setCell(row, ColUnit, value.trimmed());
    moveToNextEntry(row, ColUnit);
    return true;
}

bool frmBSOrderForm::acceptNumber(QString &value, int row, int col)
{
    const std::optional<Money> v = Money::parse(value.trimmed());
    // Text that is no number, zero and negative values are all refused with the same message.
    if (!v || *v <= Money()) {
        ShowMsg(col == ColPrice ? QStringLiteral("药品订价") : QStringLiteral("订货数量"), 11);
        return false;
    }
    // A price keeps the places it needs, whereas a quantity is always shown with three, so 12
    // becomes 12.000.
    if (col == ColPrice) {
        value = WholesaleBills::priceText(*v);
        WholesaleEntry::setPriceCell(grdData, row, col, *v);
    } else {
        value = v->toString(3);
        grdData->setCellMoney(row, col, *v, 3);
    }
    moveToNextEntry(row, col);
    return true;
}

// ------------------------------------------------------------------ validation

bool frmBSOrderForm::Test()
{
    // Stops at the first problem, tells the user and puts the focus where it can be mended. An
    // exception counts as a failed test.
    try {
        if (cboClient->currentText().trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("批发客户"), 1);
            cboClient->setFocus();
            return false;
        }
        if (!WholesaleEntry::memoFits(txtMemo))
            return false;
        if (cell(1, ColMedi).isEmpty()) {
            Msg::info(QStringLiteral("请先输入数据！！"));
            grdData->setFocus();
            return false;
        }
        // An order valid until today still passes.
        if (dtpOrderDate->date() < QDate::currentDate()) {
            Msg::info(QStringLiteral("订货单有效日期不能小于订货日期！！"));
            dtpOrderDate->setFocus();
            return false;
        }
        // The last row is the empty entry row and is left out: with 4 rows, rows 1 and 2 are
        // tested. An empty drug cell among them is a gap and is refused.
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (cell(r, ColMedi).isEmpty()) {
                Msg::info(QStringLiteral("药品编码不能为空！！"));
                failAt(r, ColMedi);
                return false;
            }
            if (grdData->cellMoney(r, ColPrice) <= Money()) {
                Msg::info(QStringLiteral("订货价不能小于等于0！！"));
                failAt(r, ColPrice);
                return false;
            }
            if (grdData->cellMoney(r, ColQty) <= Money()) {
                Msg::info(QStringLiteral("订货数量不能小于等于0！！"));
                failAt(r, ColQty);
                return false;
            }
        }
        return true;
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        return false;
    }
}

// ------------------------------------------------------------------ save, check

void frmBSOrderForm::saveHeader(const BillSaveArgs &args)
{
    // The values are bound by position, so their order must match the command's parameters. The
    // total is summed afresh from the grid and not taken from the label.
    DataEnv::instance().execute(QStringLiteral("BSOrderFormAdd"),
                                {args.formNo, clientCode(), dtpOrderDate->date(),
                                 QVariant::fromValue(SumGridCol(grdData, ColMoney)), txtMemo->text().trimmed(), args.newEdit,
                                 args.withTrans, args.operId});
}

void frmBSOrderForm::saveLine(const BillSaveArgs &args, int row)
{
    // The unit cell is cut down to its code. The amount column is not passed; only price and
    // quantity go to the command.
    DataEnv::instance().execute(QStringLiteral("BSOrderFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColPrice)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColQty)), args.withTrans, args.operId,
                                 cell(row, ColBatch)});
}

bool frmBSOrderForm::applyCheck(int withTrans)
{
    // A result of 0 means the check succeeded; any other value reports failure to the caller.
    return DataEnv::instance().execute(QStringLiteral("BSOrderFormCheck"),
                                       {txtFormNo->text().trimmed(), gCurUser.UserID, withTrans})
        == 0;
}

void frmBSOrderForm::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

bool frmBSOrderForm::saveAnswered()
{
    return saveThenOfferCheck(1);
}

// ------------------------------------------------------------------ browse, load

void frmBSOrderForm::browseBills()
{
    // The first callback reads the list and the last loads the chosen order. Widths and alignments
    // pair up by position, six of each.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowBSOrderForm"), QVariantList{}).rows; },
                  QStringLiteral("批发订单"), {1500, 1500, 1200, 1300, 1300, 1300}, {1, 1, 4, 2, 2, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void frmBSOrderForm::LoadBill(const QString &formNo)
{
    // Only describes how to read and show an order; loadBillWith calls these steps.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBSOrderForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBSOrderFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("BSOrderFormNo")).trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        const QDate until = head.value(0, QStringLiteral("OrderDate")).toDate();
        // The date box lifts anything below its minimum. With the minimum at 10 March, an order
        // valid until 1 March would otherwise appear as the 10th.
        if (until.isValid() && until < dtpOrderDate->minimumDate())
            dtpOrderDate->setMinimumDate(until);
        dtpOrderDate->setDate(until);
        cboClient->setEditText(head.text(0, QStringLiteral("ClientID")).trimmed());
        // Turns the bare client code into its list item, which selectedLevel needs to find the
        // price level.
        MatchComboText(cboClient);
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
    };
    // i is the row in the query result and r the grid row it is shown in.
    load.showLine = [this](const RowSet &lines, int i, int r) {
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        setCell(r, ColMedi, t("MediID"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColBatch, t("Batchno"));
        setCell(r, ColUnit, t("UnitInfo"));
        setCell(r, ColSpec, t("Spec"));
        setCell(r, ColClass, t("ClassInfo"));
        setCell(r, ColFactory, t("FactoryInfo"));
        WholesaleEntry::setPriceCell(grdData, r, ColPrice, Money::fromStored(lines.value(i, QStringLiteral("OrderPrice"))));
        grdData->setCellMoney(r, ColQty, Money::fromStored(lines.value(i, QStringLiteral("OrderQuan"))), 3);
        // The stored amount is shown as it is, without working it out again from price and
        // quantity.
        grdData->setCellMoney(r, ColMoney, Money::fromStored(lines.value(i, QStringLiteral("Amount"))), 2);
    };
    // Sums the amount column once the lines are in the grid.
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()), QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ print

void frmBSOrderForm::cmdPrint_Click()
{
    printBillOrRecord([this](const QString &no) {
        try {
            OrderPrint::Heading h;
            h.shopName = gSysPara.ShopName;
            h.formNo = no;
            h.orderDate = dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
            h.validUntil = dtpOrderDate->date().toString(QStringLiteral("yyyy-MM-dd"));
            h.client = cboClient->currentText().trimmed();
            // Only the operator's code is printed, not the whole text of the box.
            h.operId = GetItemCode(txtUsers->text().trimmed());
            const Rpt::Report r = OrderPrint::groupedBill(h);
            if (onPreview)
                onPreview(r);
            else
                Rpt::preview(r, true, this);
        } catch (const std::exception &e) {
            // A failed print is logged and goes no further, so the window carries on as before.
            WriteErrLog(QStringLiteral("frmBSOrderForm"), QStringLiteral("printByClass"), QString::fromUtf8(e.what()));
        }
    });
}
