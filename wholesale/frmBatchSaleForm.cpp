/*
 * Runs the entry window for a wholesale sale bill: typing lines, taking over a client's order,
 * saving, checking, loading and printing. A key press in the grid opens an editor for the cell,
 * and the finished text goes to the accept routine of its column, which either writes the line's
 * cells and moves on or refuses the input. The grid itself holds the bill; beside it m_perUnit
 * keeps the smallest units per drug and unit, and m_editNo the edit number sent with the next
 * save. Lines from a stored bill or an order do not pass through the accept routines, so Test goes
 * over prices and stock again for the whole bill. The last grid row is a blank entry row, which
 * Test leaves out.
 */
#include "frmBatchSaleForm.h"
#include "PrintLayoutServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridCols.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RptRender.h"
#include "SalePrint.h"
#include "StockTests.h"
#include "TransferOffer.h"
#include "WholesaleBills.h"
#include "WholesaleEntry.h"
#include "WindowRegistry.h"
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
#include <QMetaObject>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

namespace {
constexpr int RightSale = 24;
constexpr int RightCheck = 25;
// Price rights, tested when the price is taken: 57 may sell below the
// floor, 58 makes the wholesale price the floor (else the level-1 price).
constexpr int RightBelowFloor = 57;
constexpr int RightFloorIsBatchPrice = 58;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The separator keeps two pairs from sharing a key: without it drug "A1" with unit "2" and drug
// "A" with unit "12" would both give "A12". The factor belongs to drug and unit, not to a row, so
// lines of the same drug in the same unit share one entry.
QString perKey(const QString &medi, const QString &unitCode)
{
    return medi + QChar(0x1f) + unitCode;
}

// One step of the third decimal, the precision in which quantities are shown. acceptQuantity
// allows this much over the stock, because a stock that does not divide evenly is shown rounded
// and the user types what the screen shows.
const Money Tolerance = Money::fromRaw(10);   // 0.001

// Shared by acceptDrug, when a drug was picked without a room, and by Test, for a line without
// one. In both cases the room code passed in is empty, so the text shows empty brackets for it.
QString missingRowText(const QString &stockId, const QString &mediId, const QString &batchNo)
{
    return QStringLiteral("在库房编码为[") + stockId + QStringLiteral("]的库房中没有编码为[") + mediId + QStringLiteral("]")
        + QStringLiteral("\r\n") + QStringLiteral("批号为[") + batchNo + QStringLiteral("]的药品，请重试...");
}
}

frmBatchSaleForm::frmBatchSaleForm(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmBatchSaleForm"));
    resize(960, 640);
    lblFormNO->setText(QStringLiteral("批发单号:"));
    lblDate->setText(QStringLiteral("批发日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    // The order taken over, in the bill frame under the operator.
    txtOrderFormNo = new QLineEdit(fraDJ);
    txtOrderFormNo->setObjectName(QStringLiteral("txtOrderFormNo"));
    txtOrderFormNo->setReadOnly(true);
    if (auto *dj = qobject_cast<QGridLayout *>(fraDJ->layout())) {
        dj->addWidget(new QLabel(QStringLiteral("订货单号:"), fraDJ), 3, 0);
        dj->addWidget(txtOrderFormNo, 3, 1);
    }
    // The added order row needs more height than the base frame was given, so the frame takes its
    // layout's new size hint while keeping its width.
    fraDJ->resize(fraDJ->width(), fraDJ->sizeHint().height());

    cboClient = new QComboBox(fraFormInfo);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setEditable(true);
    cboClient->setInsertPolicy(QComboBox::NoInsert);
    Command1 = new QPushButton(QStringLiteral("..."), fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("批发客户 (F5)"));
    Command1->setAutoDefault(false);
    TxtSaler = new QLineEdit(fraFormInfo);
    TxtSaler->setObjectName(QStringLiteral("TxtSaler"));
    TxtSaler->setMaxLength(4);
    LblSaler = new QLabel(fraFormInfo);
    LblSaler->setObjectName(QStringLiteral("LblSaler"));
    CmbJkStyle = new QComboBox(fraFormInfo);
    CmbJkStyle->setObjectName(QStringLiteral("CmbJkStyle"));
    CmbJkStyle->addItems({QStringLiteral("0-现金"), QStringLiteral("1-挂帐")});
    TxtLxfs = new QLineEdit(fraFormInfo);
    TxtLxfs->setObjectName(QStringLiteral("TxtLxfs"));
    TxtLxfs->setReadOnly(true);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    WholesaleEntry::limitMemo(txtMemo);
    auto *info = new QGridLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(new QLabel(QStringLiteral("批发客户："), fraFormInfo), 0, 0);
    info->addWidget(cboClient, 0, 1);
    info->addWidget(Command1, 0, 2);
    info->addWidget(new QLabel(QStringLiteral("销售员："), fraFormInfo), 0, 3);
    info->addWidget(TxtSaler, 0, 4);
    info->addWidget(LblSaler, 0, 5);
    info->addWidget(new QLabel(QStringLiteral("结款方式："), fraFormInfo), 0, 6);
    info->addWidget(CmbJkStyle, 0, 7);
    info->addWidget(new QLabel(QStringLiteral("联系方式："), fraFormInfo), 1, 0);
    info->addWidget(TxtLxfs, 1, 1, 1, 2);
    info->addWidget(new QLabel(QStringLiteral("备  注："), fraFormInfo), 1, 3);
    info->addWidget(txtMemo, 1, 4, 1, 4);
    info->setColumnStretch(1, 3);
    info->setColumnStretch(5, 1);
    fraFormInfo->resize(fraFormInfo->width(), twipsToPixelsY(800));

    cmdOrderJH = new QPushButton(QStringLiteral("订单批发(&O)"), fraCommand);
    cmdOrderJH->setObjectName(QStringLiteral("cmdOrderJH"));
    cmdOrderJH->setAutoDefault(false);
    addCommandButton(cmdOrderJH, cmdBrow);

    lblMoney = new QLabel(QStringLiteral("合计金额:0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    BarPrice = new QStatusBar(this);
    BarPrice->setObjectName(QStringLiteral("BarPrice"));
    BarPrice->setSizeGripEnabled(false);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (QLabel *&panel : clientPanels) {
        panel = new QLabel(StatusBar1);
        StatusBar1->addWidget(panel, 1);
    }
    StatusBar1->setVisible(gSysPara.DisPlayClientPrice == 1);

    // QComboBox::activated fires only on a choice by the user. Setting the index or text from
    // code, as stateChanged and LoadBill do, therefore does not run SetState(8) through this
    // connection.
    connect(cboClient, &QComboBox::activated, this, [this](int) { SetState(8); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // A cell still open in the editor is finished first. If its input is refused,
    // commitPendingEdit returns false and the click does nothing, so neither the order nor the
    // print-out works on a half-typed line.
    connect(cmdOrderJH, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdOrderJH_Click();
    });
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdPrint_Click();
    });
    // The panels follow the cursor in two cases only: on the unit column they are filled for that
    // row, and on a row without a drug they are emptied. Moving to another column of a filled line
    // leaves them standing, so the last prices stay readable while quantity and price are typed.
    // The row test keeps the header row and an invalid index out of the cell lookup.
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        const int row = index.row();
        const int col = index.column();
        if (col == ColUnit && gSysPara.DisPlayClientPrice == 1)
            ShowClientPrice(row);
        else if (row >= 1 && row < grdData->rows() && cell(row, ColMedi).isEmpty())
            for (QLabel *p : clientPanels)
                p->clear();
    });
    for (QWidget *w : {static_cast<QWidget *>(cboClient), static_cast<QWidget *>(TxtSaler),
                       static_cast<QWidget *>(CmbJkStyle), static_cast<QWidget *>(txtMemo)})
        w->installEventFilter(this);

    FillClientCbo(cboClient);
    cboClient->setCurrentIndex(-1);

    // The widgets are created before this point because newGrid and stateChanged, which the base
    // window calls back, use CmbJkStyle, StatusBar1, lblMoney and the order button without testing
    // for null. A new widget used by those overrides has to be created above as well.
    BillConfig cfg(QStringLiteral("BSForm"), QStringLiteral("BSFormNO"));
    cfg.billKind = 12;
    cfg.rightSave = RightSale;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("批发销售单");
    cfg.title = QStringLiteral("批发销售单");
    cfg.errModule = QStringLiteral("frmBatchSaleForm");
    cfg.operLogOpen = QStringLiteral("进入批发销售管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
    // Builds the bar once with a cost of zero, so its panels, or the hint that no range is set,
    // are there before the first unit is accepted.
    ShowPriceBar(Money());
}

// ------------------------------------------------------------------ helpers

QString frmBatchSaleForm::clientCode() const
{
    // The code comes from the text and not from the selected index, because the box is editable: a
    // client that was typed, or set by LoadBill, counts as well as one picked from the list.
    return GetItemCode(cboClient->currentText().trimmed());
}

Money frmBatchSaleForm::cellMoneyOf(int row, int col) const
{
    return grdData->cellMoney(row, col);
}

// Yields zero when no factor is known for the line's drug and unit, since value() returns a
// default Money for a missing key. Callers take zero as the sign to compare quantities in the
// line's own unit; it must not be used as a divisor.
Money frmBatchSaleForm::perUnit(int row) const
{
    return m_perUnit.value(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))));
}

Money frmBatchSaleForm::qtyOf(int row) const
{
    return grdData->cellQtyInUnit(row, ColQty);
}

// Shows the stock row returned by TestUnitStock. Drug and unit must already be in their cells,
// because the factor is filed under the key read from them; with the old unit still in place it
// would be filed under the wrong unit.
void frmBatchSaleForm::setStock(int row, const RowSet &urs)
{
    const Money per = Money::fromStored(field(urs, QStringLiteral("PerUnit")));
    // Without a conversion factor the stock is shown as the plain Quantity and no factor is
    // remembered. With one, the smallest units are the exact value: MinQuantity 30 at PerUnit 12
    // stands for 2.5 units, and later comparisons work on the 30.
    if (per.isZero()) {
        grdData->setCellMoney(row, ColStock, Money::fromStored(field(urs, QStringLiteral("Quantity"))), 3);
        return;
    }
    m_perUnit.insert(perKey(cell(row, ColMedi), GetItemCode(cell(row, ColUnit))), per);
    grdData->setCellQty(row, ColStock, Money::fromStored(field(urs, QStringLiteral("MinQuantity"))), per, 3);
}

// The one routine of a line's amount, as the server stores it.
void frmBatchSaleForm::lineAmount(int row)
{
    // The header row, a row past the end and a row without a drug are left alone, so the blank
    // entry row does not receive an amount of 0.00.
    if (row < 1 || row >= grdData->rows() || cell(row, ColMedi).isEmpty())
        return;
    grdData->setCellMoney(row, ColMoney, Money::lineAmount(priceOf(row), qtyOf(row)), 2);
}

// Lines are filled from the top, so an empty drug in row 1 means an empty bill and the caption
// shows zero without summing. Otherwise the amounts already in the cells are added up, so
// lineAmount has to run before this after a change of price or quantity.
void frmBatchSaleForm::ShowTotal()
{
    lblMoney->setText(WholesaleEntry::totalCaption(cell(1, ColMedi).isEmpty() ? Money() : SumGridCol(grdData, ColMoney)));
}

// Names the price column that applies to the chosen client. A level of 0 from the combo box leads
// to a query by client code; if that finds nothing or fails, the level stays 0 and the price field
// for level 0 is used, so a failed lookup does not stop the entry.
QString frmBatchSaleForm::priceField()
{
    int level = WholesaleEntry::selectedLevel(cboClient);
    if (level == 0) {
        try {
            const RowSet rs = DataEnv::instance().open(QStringLiteral("SelClientLevel"), {clientCode()});
            level = rs.isEmpty() ? 0 : rs.value(0, 0).toInt();
        } catch (const std::exception &) {
            level = 0;
        }
    }
    return WholesaleEntry::priceField(level);
}

RowSet frmBatchSaleForm::priceRow(const QString &medi, const QString &unitCode) const
{
    return DataEnv::instance().open(QStringLiteral("SelBSMediPrice"), {medi, unitCode});
}

// An empty unit code asks for the drug's default price row. The picker in acceptDrug needs this,
// as no unit is known while the drug is still being searched; once the line has a unit, its own
// price row is read.
Money frmBatchSaleForm::clientPrice(const QString &medi, const QString &unitCode, const QString &levelField) const
{
    const RowSet prices = unitCode.isEmpty() ? DataEnv::instance().open(QStringLiteral("SelBSMediDefaultPrice"), {medi})
                                             : priceRow(medi, unitCode);
    return Money::fromStored(field(prices, levelField));
}

// Takes a row read by priceRow. acceptPrice and Test both get the floor here, so a price is
// measured the same way when it is typed and when the bill is tested.
Money frmBatchSaleForm::floorOf(const RowSet &prices) const
{
    return Money::fromStored(field(prices, hasRight(RightFloorIsBatchPrice) ? QStringLiteral("BatchPrice") : QStringLiteral("BatchPrice1")));
}

// Tests the same right as floorOf, so the message names the price that actually served as the
// floor. Change the two together.
QString frmBatchSaleForm::floorRefusal() const
{
    return hasRight(RightFloorIsBatchPrice) ? QStringLiteral("销售价格低于指定批发售价,请调整批发售价后,才能销售！")
                          : QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！");
}

// ------------------------------------------------------------------ grid

void frmBatchSaleForm::newGrid()
{
    // The lambda returns a copy of the table entry, so the new caption for the order quantity
    // below does not reach the shared gGridCols table, where entry 10 also serves the sale
    // quantity column.
    auto col = [](int entry) { return gGridCols[entry]; };
    GridColInfo orderQty = col(10);
    orderQty.Caption = QStringLiteral("订货数量");
    // The list is positional and has to follow the order of the Col enumeration. A column added
    // there needs an entry at the same place here, or captions and widths move onto their
    // neighbours.
    const QVector<GridColInfo> cols{col(1),  col(2),  col(3),  col(8),  col(4),  col(5),  col(35),
                                    col(6),  col(10), col(12), col(17), col(33), col(27), col(13),
                                    orderQty, col(27), GridColInfo{QString(), 0, 1}, col(30), col(27)};
    grdData->setCols(ColCount);
    // The header row plus one blank entry row: the smallest grid the window works with, and what
    // Test recognises as a bill without lines.
    grdData->setRows(2);
    CmbJkStyle->setCurrentIndex(0);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = 1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
    ShowTotal();
    StatusBar1->setVisible(gSysPara.DisPlayClientPrice == 1);
}

void frmBatchSaleForm::layoutWindow()
{
    // The base class has to place the grid first, because the lines below shift whatever geometry
    // the grid has at that moment. Without the fresh placement the grid would slide down by the
    // bar height plus 2 pixels, and shrink by as much, at each further layout.
    BillWindow::layoutWindow();
    if (!BarPrice)
        return;   // still being built
    // The price bar lies over the grid, the grid starting below it.
    const int barHeight = std::max(BarPrice->sizeHint().height(), twipsToPixelsY(300));
    const QRect g = grdData->geometry();
    BarPrice->setGeometry(g.left(), g.top(), g.width(), barHeight);
    grdData->setGeometry(g.left(), g.top() + barHeight + 2, g.width(), std::max(0, g.height() - barHeight - 2));
}

// Brings the header into line with the bill's state. State 1 empties it for a new bill, with edit
// number 0 and no unit factors left from the previous one. States 2 and 3 offer the order button
// only while no order number is set, and state 4 switches it off and hides the input box. The
// button also depends on the order window being registered.
void frmBatchSaleForm::stateChanged(int state)
{
    if (state == 1) {
        m_editNo = 0;
        txtOrderFormNo->clear();
        TxtSaler->clear();
        m_salerTag.clear();
        LblSaler->clear();
        txtMemo->clear();
        cboClient->setCurrentIndex(-1);
        cboClient->setEditText(QString());
        CmbJkStyle->setCurrentIndex(0);
        m_perUnit.clear();
        ShowTotal();
        cmdOrderJH->setEnabled(WindowRegistry::has(QStringLiteral("frmSaleBSOrder")));
        // A new sale starts at the client.
        cboClient->setFocus();
    } else if (state == 2 || state == 3) {
        cmdOrderJH->setEnabled(txtOrderFormNo->text().trimmed().isEmpty()
                               && WindowRegistry::has(QStringLiteral("frmSaleBSOrder")));
    } else if (state == 4) {
        cmdOrderJH->setEnabled(false);
        txtInput1->hide();
    }
    // For a bill that has a number, the caption takes SaleMoney from the stored header in place of
    // the sum of the grid. This comes last so that it replaces what ShowTotal wrote before.
    if ((state == 3 || state == 4) && !txtFormNo->text().trimmed().isEmpty())
        WholesaleEntry::showStoredTotal(lblMoney, QStringLiteral("SelBSForm"), txtFormNo->text().trimmed(),
                                        QStringLiteral("SaleMoney"));
}

// ------------------------------------------------------------------ header boxes

void frmBatchSaleForm::cboClient_Enter()
{
    // Turns the typed text into a client and moves on to the salesperson. Text that starts with a
    // digit is matched against the list as a code, other text goes to the client search. If the
    // box is empty afterwards, the list drops down and the focus stays. An error while reading the
    // contact is reported but does not hold the user in the box.
    SetState(8);
    QString text = cboClient->currentText().trimmed();
    if (!text.isEmpty()) {
        if (text.at(0).isDigit())
            MatchComboText(cboClient);
        else
            FindClient(text, cboClient);
    }
    if (cboClient->currentText().trimmed().isEmpty()) {
        cboClient->showPopup();
        return;
    }
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelClientContact"), {clientCode()});
        TxtLxfs->setText(rs.isEmpty() ? QStringLiteral("没有此客户联系方式！")
                                      : QStringLiteral("联系人：") + fieldText(rs, QStringLiteral("LinkMan"))
                                            + QStringLiteral("  联系电话：") + fieldText(rs, QStringLiteral("Telephone")));
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
    }
    TxtSaler->setFocus();
}

// True when the box holds an enabled user; a wrong id is reported once.
bool frmBatchSaleForm::TxtSaler_Enter()
{
    // m_salerTag holds the id refused last. Pressing Enter on the same id again returns without a
    // second message, and a valid id clears the tag. Nothing wrong gets through this way, since
    // Test looks the id up again.
    const QString id = TxtSaler->text().trimmed();
    if (id.isEmpty() || id == m_salerTag)
        return false;
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {id});
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("没有编号为'") + id + QStringLiteral("'的销售员，请重新输入。"), Msg::OK, Msg::Information,
                 QStringLiteral("提示："));
        TxtSaler->setFocus();
        TxtSaler->selectAll();
        m_salerTag = id;
        return false;
    }
    LblSaler->setText(rs.text(0, QStringLiteral("UserName")).trimmed());
    m_salerTag.clear();
    // With no line entered yet the user goes on through the header; with lines present the header
    // is taken as finished and the focus goes to the new-bill button.
    if (cell(1, ColMedi).isEmpty())
        CmbJkStyle->setFocus();
    else
        cmdNew->setFocus();
    return true;
}

void frmBatchSaleForm::Command1_Click()
{
    WholesaleEntry::openClientList(this, cboClient);
}

// Enter, and for some boxes the arrow keys, lead through the header from client to salesperson,
// payment style, memo and grid. Handled keys return true so that the widget does not act on them
// as well, for example by moving the text cursor. Losing the focus only completes the client text
// and lets the event pass on.
bool frmBatchSaleForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == cboClient && (enter || key == Qt::Key_Right)) {
            cboClient_Enter();
            return true;
        }
        if (watched == TxtSaler && enter) {
            TxtSaler_Enter();
            return true;
        }
        if (watched == CmbJkStyle && enter) {
            txtMemo->setFocus();
            return true;
        }
        if (watched == txtMemo && (enter || key == Qt::Key_Right)) {
            grdData->setFocus();
            // If the grid still stands on its header row, entry begins in row 1; otherwise the
            // user returns to the row left before.
            moveTo(grdData->row() < 1 ? 1 : grdData->row(), ColMedi);
            return true;
        }
        if (watched == txtMemo && key == Qt::Key_Left) {
            cboClient->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == cboClient
               && !cboClient->currentText().trimmed().isEmpty()) {
        MatchComboText(cboClient);
    }
    return BillWindow::eventFilter(watched, event);
}

void frmBatchSaleForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && Command1->isEnabled() && Command1->isVisible()) {
        Command1_Click();
        return;
    }
    BillWindow::keyPressEvent(event);
}

// ------------------------------------------------------------------ status bars

void frmBatchSaleForm::ShowPriceBar(const Money &cost)
{
    // The labels are deleted at once and not later through the event loop, so the new ones, which
    // use the same object names, are not found next to the old ones.
    const QList<QLabel *> old = BarPrice->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *l : old) {
        BarPrice->removeWidget(l);
        delete l;
    }
    BarPrice->clearMessage();
    const int from = gSysPara.AddDotPrice;
    const int to = gSysPara.AddDotPriced;
    // A start of 0 counts as not configured, whatever the end value is, and the bar shows a hint
    // in place of prices.
    if (from == 0) {
        BarPrice->showMessage(QStringLiteral("请设置系统参数中显示加点售价！"));
        return;
    }
    auto panel = [this](const QString &name, const QString &text, const QString &tip) {
        auto *l = new QLabel(text, BarPrice);
        l->setObjectName(name);
        l->setToolTip(tip);
        BarPrice->addWidget(l);
    };
    const QString c = cost.toString(3);
    panel(QStringLiteral("d"), QStringLiteral("进价：") + c, QStringLiteral("进价：") + c);
    // The range may run either way: 5 to 7 counts up, 10 to 8 counts down. The exit test stands at
    // the end of the loop body so that the last value gets its panel too and equal bounds give
    // exactly one. The step sign guarantees that the end is reached.
    const int step = to < from ? -1 : 1;
    for (int i = from;; i += step) {
        // cost x (1 + i / 100), exact, shown to three places
        const Money price = (cost * Money::fromInt(100 + i) / Money::fromInt(100)).rounded(3);
        panel(QStringLiteral("d%1").arg(i), QStringLiteral("%1点：").arg(i) + price.toString(3),
              QStringLiteral("加%1点售价：").arg(i) + price.toString(3));
        if (i == to)
            break;
    }
}

// Shows what this client last paid for the row's drug. The panels are emptied first, so a row
// without a drug, or a failed query, does not leave the figures of another line on screen. Errors
// are reported here and not passed on, because the display is only an aid to the entry.
void frmBatchSaleForm::ShowClientPrice(int row)
{
    for (QLabel *p : clientPanels)
        p->clear();
    if (row < 1 || row >= grdData->rows() || cell(row, ColMedi).isEmpty())
        return;
    try {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("Return_DisPlayClientPrice"),
                                           QVariantList{clientCode(), cell(row, ColMedi)})
                              .rows;
        if (rs.isEmpty()) {
            clientPanels[0]->setText(QStringLiteral("品名 此客户最近没有购买！"));
            return;
        }
        clientPanels[0]->setText(QStringLiteral("品名 ") + rs.text(0, QStringLiteral("mediname")));
        clientPanels[1]->setText(QStringLiteral("单位 ") + rs.text(0, QStringLiteral("unitname")));
        clientPanels[2]->setText(QStringLiteral("销售时间 ") + rs.text(0, QStringLiteral("sj")));
        clientPanels[3]->setText(QStringLiteral("批号 ") + rs.text(0, QStringLiteral("batchno")));
        const auto price = Money::parse(rs.text(0, QStringLiteral("batchprice")));
        // A price that cannot be parsed leaves the panel with its caption alone, so it is not
        // mistaken for a price of 0.00.
        clientPanels[4]->setText(QStringLiteral("批发价格 ") + (price ? price->rounded(2).toString(2) : QString()));
        clientPanels[5]->setText(QStringLiteral("批发数量 ") + rs.text(0, QStringLiteral("quantity")));
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::NoIcon, QString());
    }
}

// ------------------------------------------------------------------ editing

// Drug, batch (a drug sold by batch), unit (a line not taken from an order),
// quantity, price: the cells the key press below opens, in order.
QVector<int> frmBatchSaleForm::entryCols(int row) const
{
    QVector<int> cols{ColMedi};
    if (cell(row, ColBatchSale).toInt() > 0)
        cols << ColBatch;
    if (cell(row, ColOrderNo).isEmpty())
        cols << ColUnit;
    return cols << ColQty << ColPrice;
}

void frmBatchSaleForm::grdData_KeyPress(short &keyAscii)
{
    // isHidden reads the check mark's own flag, while isVisible would also be false whenever the
    // window is not on screen. A bill that carries the mark takes no key presses in its grid.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // The conditions follow the order in which the data depend on each other: the price needs the
    // client's level, the columns after the drug need the drug, and the unit's stock needs the
    // batch where the drug is sold by batch. The cursor is sent to the first thing missing.
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    if (col > ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        failAt(row, ColMedi);
        return;
    }
    const bool batched = cell(row, ColBatchSale).toInt() > 0;
    if (col > ColBatch && cell(row, ColBatch).isEmpty() && batched) {
        ShowMsg(QStringLiteral("生产批号"), 1);
        failAt(row, ColBatch);
        return;
    }
    switch (col) {
    case ColMedi:
        cmdSave->setEnabled(true);
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColBatch:
        if (!batched)
            break;
        FillBatchNoCbo(cboInput1, GetItemCode(cell(row, ColRoom)), cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
        break;
    case ColUnit:
        // A line taken from an order keeps the unit it was ordered in, so the unit list opens only
        // for a line without an order number. entryCols leaves the column out under the same
        // condition.
        if (!cell(row, ColOrderNo).isEmpty())
            break;
        FillMediUnitCbo(cboInput1, cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 20, true);
        break;
    case ColRoom: {
        // A bundle is not tested against a room's stock, so there is no room to choose. For other
        // drugs the stock rows can name a room several times, once per batch, and the list takes
        // each name once.
        if (cell(row, ColBind) == QLatin1String("1"))
            break;
        QStringList rooms;
        const RowSet rs = stockRowsOf(cell(row, ColMedi));
        for (int i = 0; i < rs.count(); ++i) {
            const QString room = rs.text(i, QStringLiteral("StockRoom")).trimmed();
            if (!room.isEmpty() && !rooms.contains(room))
                rooms << room;
        }
        mclsEdit->ShowComboBox(keyAscii, &rooms, 1, 0, true);
        break;
    }
    case ColQty:
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    case ColPrice:
        mclsEdit->ShowText(keyAscii, 2, 0, false, false);
        break;
    default:
        break;
    }
}

// The accept routines share one contract: on success they write the cells themselves and put the
// final text into value; on failure they call refuse, apart from the transfer case in acceptDrug.
// An exception from the database is reported and treated as a refusal, so the editor does not keep
// a value that was not tested.
void frmBatchSaleForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    try {
        switch (col) {
        case ColMedi: acceptDrug(value, row); break;
        case ColBatch: acceptBatch(value, row); break;
        case ColRoom: acceptRoom(value, row); break;
        case ColUnit: acceptUnit(value, row); break;
        case ColQty: acceptQuantity(value, row); break;
        case ColPrice: acceptPrice(value, row); break;
        default: break;
        }
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        refuse();
    }
}

void frmBatchSaleForm::mclsEdit_InterruptEvent()
{
    // The user accepted a transfer: the transfer window opens with nothing preset.
    OpenTransferWindow();
    // acceptDrug raised this flag when the user chose a transfer. It is lowered once the window
    // has been opened, so the next entry starts without it.
    mclsEdit->Interrupt = false;
}

// Turns the typed code or search word into a line: find the drug, reject a repeat, test the stock,
// write the cells. Nothing is written before these tests pass, so a refused entry leaves the row
// as it was. Entering a drug over an existing line replaces that line.
bool frmBatchSaleForm::acceptDrug(QString &value, int row)
{
    RowSet rs;
    QString typed = value.trimmed();
    // A setting outside 0 to 3 counts as 3. stockRowsOf uses the same rule, so the room list and
    // the picker draw on the same kind of stock search.
    const int kind = gSysPara.BsSaleStockType >= 0 && gSysPara.BsSaleStockType <= 3 ? gSysPara.BsSaleStockType : 3;
    // The picker shows the price the line will take for this client.
    const QString level = priceField();
    const auto linePrice = [this, level](const QString &medi) { return clientPrice(medi, QString(), level); };
    if (!SearchMedi(typed, rs, QStringLiteral("allstockid"), kind, linePrice) || rs.isEmpty()) {
        refuse();
        return false;
    }
    const QString medi = fieldText(rs, QStringLiteral("MediID"));
    // The picker is a shared instance, and its room and batch belong to the search just made. They
    // are copied here, before another search can replace them.
    const frmSelHelpWord &picker = frmSelHelpWord::instance();
    QString roomText = picker.StockId.trimmed();
    const QString batch = picker.BatchNo.trimmed();
    // The same drug may stand on several lines as long as batch or room differ; drug, batch and
    // room together make a line unique.
    if (FindSameMedi(3, grdData, medi, ColMedi, batch, ColBatch, roomText, ColRoom)) {
        refuse();
        return false;
    }
    // For a bundle the search row is used as it is, and the stock test with its offers is skipped.
    // For other drugs src becomes the row from the stock test, which supplies unit, spec, class
    // and factory below.
    const bool bundle = field(rs, QStringLiteral("IsBind")).toInt() == 1;
    RowSet src = rs;
    if (!bundle) {
        RowSet stock;
        short answer = OfferNone;
        const QString room = GetItemCode(roomText.isEmpty() ? QStringLiteral("allstock") : roomText);
        if (TestSaleStock(room, medi, stock, true, 1, answer)) {
            src = stock;
        } else if (answer == OfferTransfer) {
            // The choice of a transfer leaves through the editor's interrupt, which leads to
            // mclsEdit_InterruptEvent. refuse is not called here, unlike in the other failing
            // branches.
            mclsEdit->Interrupt = true;
            return false;
        } else if (answer == OfferNegative) {
            // The zero row goes into the room the drug was picked in; the
            // user enters the code again and takes it.
            if (GetItemCode(roomText).isEmpty()) {
                Msg::info(missingRowText(QString(), medi, batch));
            } else {
                InsZeroStock(GetItemCode(roomText), medi);
            }
            refuse();
            return false;
        } else {
            mclsEdit->Interrupt = false;
            refuse();
            return false;
        }
    }
    value = medi;
    // Drug and unit are written before the price and stock steps below, because clientPrice is
    // given the unit from its cell and setStock builds its key from both.
    setCell(row, ColBind, bundle ? QStringLiteral("1") : QStringLiteral("0"));
    setCell(row, ColMedi, medi);
    setCell(row, ColBatch, batch);
    setCell(row, ColName, fieldText(rs, QStringLiteral("MediName")));
    setCell(row, ColUnit, fieldText(src, QStringLiteral("Unit")));
    setCell(row, ColSpec, fieldText(src, QStringLiteral("Spec")));
    setCell(row, ColClass, fieldText(src, QStringLiteral("Class")));
    setCell(row, ColRoom, roomText);
    setCell(row, ColRule, fieldText(src, QStringLiteral("name")));
    setCell(row, ColFactory, bundle ? fieldText(rs, QStringLiteral("Factory")) : fieldText(src, QStringLiteral("FactoryInfo")));
    setCell(row, ColBatchSale, fieldText(src, QStringLiteral("BatchSale")));
    // Only a bill without an order number gets the client's level price and an empty quantity
    // here. On a bill taken from an order the row's price, quantity and order figures stay as they
    // are.
    if (txtOrderFormNo->text().trimmed().isEmpty()) {
        setCell(row, ColOrderPrice, QStringLiteral("0.00"));
        setCell(row, ColOrderQty, QStringLiteral("0.00"));
        WholesaleEntry::setPriceCell(grdData, row, ColPrice, clientPrice(medi, GetItemCode(cell(row, ColUnit)), level));
        setCell(row, ColQty, QString());
        setCell(row, ColMoney, QString());
    }
    if (bundle) {
        setCell(row, ColStock, QStringLiteral("0"));
    } else {
        // The batch's stock in the line's unit, kept exactly.
        RowSet urs;
        // Stock is kept per batch, so for a drug sold by batch whose batch is still open the
        // lookup waits until acceptBatch. A lookup without a result shows 0.
        if (!cell(row, ColBatch).isEmpty() || cell(row, ColBatchSale).toInt() == 0) {
            if (TestUnitStock(GetItemCode(roomText), medi, cell(row, ColBatch), GetItemCode(cell(row, ColUnit)), urs, false,
                              false)
                && !urs.isEmpty())
                setStock(row, urs);
            else
                grdData->setCellMoney(row, ColStock, Money(), 3);
        }
    }
    // A drug entered by hand no longer belongs to an order line. With the number emptied the unit
    // column opens again, and saveLine passes no order number for this line.
    setCell(row, ColOrderNo, QString());
    const int next = cell(row, ColBatchSale).toInt() == 1 ? ColBatch : ColUnit;
    moveTo(row, next);
    // Filling the last row adds a new blank one. Test depends on this, as it checks rows 1 to rows
    // - 2 and takes the final row as the entry row.
    if (row == grdData->rows() - 1) {
        grdData->setRows(grdData->rows() + 1);
    }
    SetRowNo(grdData, true);
    SetState(8);
    return true;
}

// Accepts a batch for the line's drug and room. acceptRoom calls it too, after writing the new
// room, because both the repeat test and the stock lookup read the room from its cell.
bool frmBatchSaleForm::acceptBatch(QString &value, int row)
{
    value = value.trimmed();
    if (value.isEmpty()) {
        ShowMsg(QStringLiteral("药品批号"), 1);
        refuse();
        return false;
    }
    const QString medi = cell(row, ColMedi);
    if (FindSameMedi(3, grdData, medi, ColMedi, value, ColBatch, cell(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    const bool bundle = cell(row, ColBind) == QLatin1String("1");
    RowSet urs;
    if (!TestUnitStock(GetItemCode(cell(row, ColRoom)), medi, value, GetItemCode(cell(row, ColUnit)), urs, !bundle, true)) {
        refuse();
        return false;
    }
    setCell(row, ColBatch, value);
    if (!bundle) {
        setStock(row, urs);
        // The quantity is cut down to the stock, exactly.
        const Money per = perUnit(row);
        // An existing quantity is limited to the stock of the new batch. With 12 smallest units to
        // the unit and 30 in stock, a quantity of 3 means 36 and is cut to 30, that is 2.5 units.
        // Without a factor both sides are compared in the line's own unit. The amount is
        // calculated again afterwards, since it depends on the quantity.
        if (!cell(row, ColQty).isEmpty()) {
            if (!per.isZero() && grdData->cellMinQty(row, ColQty, per) >= grdData->cellMinQty(row, ColStock, per))
                grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
            else if (per.isZero() && qtyOf(row) >= grdData->cellMoney(row, ColStock))
                grdData->setCellMoney(row, ColQty, grdData->cellMoney(row, ColStock), 3);
            lineAmount(row);
            ShowTotal();
        }
    }
    SetState(8);
    // A line from an order skips the unit, which it may not change, and continues at the price.
    moveTo(row, cell(row, ColOrderNo).isEmpty() ? ColUnit : ColPrice);
    return true;
}

// A change of room also needs a batch that the new room holds. The new room goes into its cell
// before acceptBatch runs, and the old one is put back if the batch is refused, so the line does
// not end up with a room and batch that were not accepted together.
bool frmBatchSaleForm::acceptRoom(QString &value, int row)
{
    value = value.trimmed();
    const QString before = cell(row, ColRoom);
    const RowSet rs = stockRowsOf(cell(row, ColMedi));
    QString batch;
    for (int i = 0; i < rs.count(); ++i) {
        if (rs.text(i, QStringLiteral("StockRoom")).trimmed() != value)
            continue;
        const QString b = rs.text(i, QStringLiteral("BatchNo")).trimmed();
        // The room's first batch is taken unless the room also holds the line's present batch.
        // With B2 on the line, rows B1, B2, B3 give B2, while rows B1, B3 give B1.
        if (b == cell(row, ColBatch) || batch.isEmpty())
            batch = b;
    }
    if (value == before)
        return true;
    if (batch.isEmpty()) {
        refuse();
        return false;
    }
    setCell(row, ColRoom, value);
    if (!acceptBatch(batch, row)) {
        setCell(row, ColRoom, before);
        return false;
    }
    return true;
}

// Reads the stock rows of one drug with the search chosen by the BsSaleStockType setting. The
// setting is the index into the list, so the order of the names matters. The filter keeps only
// rows whose MediID equals the given one, as the search receives the id as its search text.
RowSet frmBatchSaleForm::stockRowsOf(const QString &mediId) const
{
    static const QStringList procedures{QStringLiteral("sp_SaleSelMediInfoBySale"), QStringLiteral("sp_SaleSelMediInfoByBs"),
                                        QStringLiteral("sp_SaleSelMediInfoByStock"), QStringLiteral("sp_SaleSelMediInfo")};
    const int kind = gSysPara.BsSaleStockType >= 0 && gSysPara.BsSaleStockType <= 3 ? gSysPara.BsSaleStockType : 3;
    const RowSet all = frmSelHelpWord::searchPage(procedures.at(kind), mediId, QStringLiteral("allstockid"));
    return all.filtered(QStringLiteral("MediID"), mediId);
}

// Finds a room and batch for a line taken from an order. Drug, unit and bundle mark have to be in
// their cells beforehand, because the stock rows, the bundle test and showRoomStock read them from
// there.
void frmBatchSaleForm::placeOrderLine(int row, const QString &orderBatch)
{
    const QString medi = cell(row, ColMedi);
    const RowSet rs = stockRowsOf(medi);
    // The first pass wants a fitting batch with stock, the second takes the first fitting one even
    // if it is empty. With B1 at 0 and B2 at 5, an order without a batch gets B2, while an order
    // for B1 finds nothing in the first pass and gets B1 with 0 in the second.
    int pick = -1;
    for (int i = 0; i < rs.count() && pick < 0; ++i) {
        const bool batchFits = orderBatch.isEmpty() || rs.text(i, QStringLiteral("BatchNo")).trimmed() == orderBatch;
        if (batchFits && Money::fromStored(rs.value(i, QStringLiteral("Quantity"))) > Money())
            pick = i;
    }
    for (int i = 0; i < rs.count() && pick < 0; ++i)
        if (orderBatch.isEmpty() || rs.text(i, QStringLiteral("BatchNo")).trimmed() == orderBatch)
            pick = i;
    if (pick < 0)
        return;   // no room holds the drug: entered again, it offers a transfer
    const QString room = rs.text(pick, QStringLiteral("StockRoom")).trimmed();
    setCell(row, ColRoom, room);
    setCell(row, ColBatch, rs.text(pick, QStringLiteral("BatchNo")).trimmed());
    setCell(row, ColRule, rs.text(pick, QStringLiteral("ConvertName")).trimmed());
    if (cell(row, ColBind) == QLatin1String("1")) {
        setCell(row, ColStock, QStringLiteral("0"));
        return;
    }
    showRoomStock(row);
}

// The line's batch in its room, in the line's unit, as the quantity check
// reads it; a batch the room does not hold reads 0.
void frmBatchSaleForm::showRoomStock(int row)
{
    RowSet urs;
    if (TestUnitStock(GetItemCode(cell(row, ColRoom)), cell(row, ColMedi), cell(row, ColBatch),
                      GetItemCode(cell(row, ColUnit)), urs, false, false)
        && !urs.isEmpty())
        setStock(row, urs);
    else
        grdData->setCellMoney(row, ColStock, Money(), 3);
}

// Changes the unit and with it whatever is counted in units: stock, price, quantity limit and
// amount. The stock is tested in the new unit before anything is written, so a refusal leaves the
// line in its old unit.
bool frmBatchSaleForm::acceptUnit(QString &value, int row)
{
    const QString medi = cell(row, ColMedi);
    const bool bundle = cell(row, ColBind) == QLatin1String("1");
    if (!bundle) {
        RowSet urs;
        if (!TestUnitStock(GetItemCode(cell(row, ColRoom)), medi, cell(row, ColBatch), GetItemCode(value), urs, true, true)) {
            refuse();
            return false;
        }
        // The new unit has to be in its cell before setStock files the factor and before perUnit
        // reads it back, since both build their key from this cell.
        setCell(row, ColUnit, value);
        setStock(row, urs);
        // The client's level price in the new unit.
        WholesaleEntry::setPriceCell(grdData, row, ColPrice, clientPrice(medi, GetItemCode(value), priceField()));
        const Money per = perUnit(row);
        if (!cell(row, ColQty).isEmpty()) {
            if (!per.isZero() && grdData->cellMinQty(row, ColQty, per) >= grdData->cellMinQty(row, ColStock, per))
                grdData->setCellQty(row, ColQty, grdData->cellMinQty(row, ColStock, per), per, 3);
            else if (per.isZero() && qtyOf(row) >= grdData->cellMoney(row, ColStock))
                grdData->setCellMoney(row, ColQty, grdData->cellMoney(row, ColStock), 3);
        }
        lineAmount(row);
        ShowTotal();
        SetState(8);
    } else {
        value = cell(row, ColUnit);   // a bundle keeps its unit
    }
    moveTo(row, ColQty);
    if (gSysPara.DisPlayClientPrice == 1)
        ShowClientPrice(row);
    // The cost for the price bar is the latest purchase price in the line's unit. The procedure is
    // called only where the database has it; without it, or without a row, the cost stays zero and
    // the bar shows zero prices.
    Money last;
    if (Procedures::has(QStringLiteral("Return_LastPrice"))) {
        const RowSet lp = Procedures::call(conn(), QStringLiteral("Return_LastPrice"),
                                           QVariantList{medi, GetItemCode(cell(row, ColUnit))})
                              .rows;
        if (!lp.isEmpty())
            last = Money::fromStored(field(lp, QStringLiteral("最近进价")));
    }
    ShowPriceBar(last);
    return true;
}

bool frmBatchSaleForm::acceptQuantity(QString &value, int row)
{
    const std::optional<Money> q = Money::parse(value.trimmed());
    if (!q || *q <= Money()) {
        ShowMsg(QStringLiteral("批发数量"), 11);
        refuse();
        return false;
    }
    const bool bundle = cell(row, ColBind) == QLatin1String("1");
    if (!bundle) {
        const Money per = perUnit(row);
        // The slack is 0.001 of the line's unit, converted to smallest units. With 10 in stock and
        // 3 to the unit, the screen shows 3.333; typing 3.334 means 10.002, which is 0.002 over
        // and within 0.003, so it passes. Typing 3.335 means 10.005 and counts as too much.
        const bool above = !per.isZero() ? *q * per - grdData->cellMinQty(row, ColStock, per) > Tolerance * per
                                         : *q - grdData->cellMoney(row, ColStock) > Tolerance;
        if (above) {
            const QString text = QStringLiteral("在当前库房中，编码为[") + cell(row, ColMedi) + QStringLiteral("]的药品可")
                + QStringLiteral("\r\n") + QStringLiteral("销售的数量最大为") + cell(row, ColStock) + QStringLiteral("(")
                + GetItemName(cell(row, ColUnit));
            // With this setting at 1 the user may go below zero stock after a question whose
            // default answer is No. Otherwise the quantity is refused. Test skips its own stock
            // comparison under the same setting, so a quantity confirmed here is not rejected
            // there.
            if (gSysPara.Fu == 1) {
                if (Msg::box(text + QStringLiteral("),继续将出现负库存，是否继续？"), Msg::YesNo | Msg::DefaultButton2,
                             Msg::Question, QStringLiteral("提示"))
                    != Msg::AnsYes) {
                    refuse();
                    return false;
                }
            } else {
                Msg::info(text + QStringLiteral(")！！"));
                refuse();
                return false;
            }
        }
    }
    if (FindSameMedi(3, grdData, cell(row, ColMedi), ColMedi, cell(row, ColBatch), ColBatch, cell(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    value = q->toString(3);
    grdData->setCellMoney(row, ColQty, *q, 3);
    // The amount follows the quantity at once: the price cell may be left as it is.
    lineAmount(row);
    ShowTotal();
    SetState(8);
    moveTo(row, ColPrice);
    return true;
}

// Tests a typed price against the floor of the line's drug and unit. An empty input counts as a
// price of zero and so meets the floor like any other price. On success the cursor goes to the
// drug column of the next row, where the next line begins.
bool frmBatchSaleForm::acceptPrice(QString &value, int row)
{
    const QString typed = value.trimmed();
    const std::optional<Money> parsed = typed.isEmpty() ? std::optional<Money>(Money()) : Money::parse(typed);
    const RowSet prices = priceRow(cell(row, ColMedi), GetItemCode(cell(row, ColUnit)));
    if (prices.isEmpty()) {
        Msg::box(QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！"), Msg::OK, Msg::Information,
                 QStringLiteral("错误提示"));
        txtInput1->setText(cell(row, ColPrice));
        refuse();
        return false;
    }
    if (!parsed) {
        refuse();
        return false;
    }
    const Money price = *parsed;
    const Money batchPrice = Money::fromStored(field(prices, QStringLiteral("BatchPrice")));
    // A price equal to the floor passes: with a floor of 8.50, 8.50 is taken and 8.49 is not. The
    // right to go below it turns the refusal into a question whose default answer is No. After a
    // refusal the input box offers BatchPrice, also when the floor was BatchPrice1.
    if (floorOf(prices) > price) {
        if (hasRight(RightBelowFloor)) {
            const QString q = hasRight(RightFloorIsBatchPrice) ? QStringLiteral("销售价格低于指定批发售价？\n是否继续？")
                                             : QStringLiteral("销售价格低于指定批发限价？\n是否继续？");
            if (Msg::box(q, Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示")) != Msg::AnsYes) {
                txtInput1->setText(WholesaleBills::priceText(batchPrice));
                refuse();
                return false;
            }
        } else {
            Msg::info(floorRefusal());
            txtInput1->setText(WholesaleBills::priceText(batchPrice));
            refuse();
            return false;
        }
    }
    // This test is needed besides the floor, because a user with the right to go below it could
    // otherwise confirm a negative price.
    if (price < Money()) {
        ShowMsg(QStringLiteral("进货单价"), 11);
        refuse();
        return false;
    }
    if (FindSameMedi(3, grdData, cell(row, ColMedi), ColMedi, cell(row, ColBatch), ColBatch, cell(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    value = WholesaleBills::priceText(price);
    WholesaleEntry::setPriceCell(grdData, row, ColPrice, price);
    lineAmount(row);
    ShowTotal();
    SetState(8);
    moveTo(row + 1, ColMedi);
    return true;
}

// ------------------------------------------------------------------ validation

bool frmBatchSaleForm::Test()
{
    // The tests run from the header down through the lines and stop at the first problem, putting
    // the cursor where it can be corrected. A database error is shown and counts as a failed test,
    // so an untested bill is not reported as good.
    try {
        if (cboClient->currentText().trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("批发客户"), 1);
            cboClient->setFocus();
            return false;
        }
        if (!WholesaleEntry::memoFits(txtMemo))
            return false;
        const QString saler = TxtSaler->text().trimmed();
        if (saler.isEmpty()) {
            Msg::box(QStringLiteral("请添入销售员编号！"), Msg::OK, Msg::Information, QStringLiteral("提示："));
            TxtSaler->setFocus();
            return false;
        }
        // The salesperson is an enabled user, also one typed without Enter.
        if (DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {saler}).isEmpty()) {
            Msg::box(QStringLiteral("没有编号为'") + saler + QStringLiteral("'的销售员，请重新输入。"), Msg::OK,
                     Msg::Information, QStringLiteral("提示："));
            TxtSaler->setFocus();
            TxtSaler->selectAll();
            return false;
        }
        if (grdData->rows() == 2 && cell(1, ColMedi).isEmpty()) {
            Msg::info(QStringLiteral("请先输入数据！！"));
            grdData->setFocus();
            return false;
        }
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (cell(r, ColMedi).isEmpty()) {
                Msg::info(QStringLiteral("药品编码不能为空！！"));
                failAt(r, ColMedi);
                return false;
            }
            if (cell(r, ColBatchSale).toInt() == 1 && cell(r, ColBatch).isEmpty()) {
                Msg::info(QStringLiteral("请输入药品批号！！"));
                failAt(r, ColBatch);
                return false;
            }
            if (qtyOf(r) <= Money()) {
                Msg::info(QStringLiteral("批发销售数量不能小于等于0！！"));
                failAt(r, ColQty);
                return false;
            }
            // The price meets the floor again: a loaded line, one taken from
            // an order or a level price never confirmed.
            const RowSet prices = priceRow(cell(r, ColMedi), GetItemCode(cell(r, ColUnit)));
            if (prices.isEmpty()) {
                Msg::box(QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！"), Msg::OK, Msg::Information,
                         QStringLiteral("错误提示"));
                failAt(r, ColPrice);
                return false;
            }
            // Someone with the right to go below the floor is not asked a second time; the
            // question belongs to acceptPrice. For other users this catches prices that did not
            // pass through it.
            if (!hasRight(RightBelowFloor) && floorOf(prices) > priceOf(r)) {
                Msg::info(floorRefusal());
                failAt(r, ColPrice);
                return false;
            }
            // A bundle leaves the loop only after its price has been tested; the room and stock
            // tests that follow do not apply to it.
            if (cell(r, ColBind) == QLatin1String("1"))
                continue;
            const QString room = GetItemCode(cell(r, ColRoom));
            if (room.isEmpty()) {
                // A line without a room cannot be taken from stock: its drug is entered again.
                Msg::info(missingRowText(room, cell(r, ColMedi), cell(r, ColBatch)));
                failAt(r, ColMedi);
                return false;
            }
            RowSet urs;
            if (!TestUnitStock(room, cell(r, ColMedi), cell(r, ColBatch), GetItemCode(cell(r, ColUnit)), urs, true, true)) {
                grdData->setFocus();
                return false;
            }
            // The comparison uses figures just read and not the stock cell, which may be out of
            // date by now. With PerUnit 12 and MinQuantity 30, a line of 3 units wants 36 and
            // fails. Without a factor both sides are taken in the line's unit.
            if (gSysPara.Fu != 1) {
                const Money per = Money::fromStored(field(urs, QStringLiteral("PerUnit")));
                const Money have = per.isZero() ? Money::fromStored(field(urs, QStringLiteral("Quantity")))
                                                : Money::fromStored(field(urs, QStringLiteral("MinQuantity")));
                const Money want = per.isZero() ? qtyOf(r) : grdData->cellMinQty(r, ColQty, per);
                if (have < want) {
                    Msg::box(QStringLiteral("编码为:") + cell(r, ColMedi) + QStringLiteral("的药品在此库房\r\n可销售的最大数量是:")
                                 + Money::fromStored(field(urs, QStringLiteral("Quantity"))).toString(3),
                             Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
                    failAt(r, ColQty);
                    return false;
                }
            }
        }
        return true;
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        return false;
    }
}

// ------------------------------------------------------------------ save, check

void frmBatchSaleForm::saveHeader(const BillSaveArgs &args)
{
    // Arguments go by position. The total is the sum of the amount cells, and the edit number is 0
    // for a new bill or else the one the window holds for the stored bill.
    DataEnv::instance().execute(QStringLiteral("BSFormAdd"),
                                {args.formNo, clientCode(), QString(), QVariant::fromValue(SumGridCol(grdData, ColMoney)),
                                 txtOrderFormNo->text().trimmed(), txtMemo->text().trimmed(), args.newEdit, args.withTrans,
                                 args.operId, TxtSaler->text().trimmed(),
                                 GetItemCode(CmbJkStyle->currentText()), args.newEdit == 1 ? 0 : m_editNo});
    // The new edit number is kept apart until saveCommitted. If the save is undone after this
    // line, m_editNo still matches the bill as it stands in the database, and another attempt
    // sends the right number.
    m_writtenEditNo = conn().scalar(QStringLiteral("SELECT EditNo FROM BSForm WHERE BSFormNO = ?"), {args.formNo}).toInt();
}

// Takes over the number read in saveHeader or learnStoredBill; from here on the next save of this
// bill sends it.
void frmBatchSaleForm::saveCommitted()
{
    m_editNo = m_writtenEditNo;
}

// Reads the edit number of a bill that is already in the database. Without a stored number the
// earlier value stays. Only m_writtenEditNo is set here; it becomes the window's number in
// saveCommitted.
void frmBatchSaleForm::learnStoredBill(const QString &formNo)
{
    const QVariant stored = conn().scalar(QStringLiteral("SELECT EditNo FROM BSForm WHERE BSFormNO = ?"), {formNo});
    if (!stored.isNull())
        m_writtenEditNo = stored.toInt();
}

// Writes one grid row under the bill number. Unit and room are passed as codes taken from their
// cells, price and quantity as Money so that they do not go through floating point. The order
// number is empty for a line entered by hand.
void frmBatchSaleForm::saveLine(const BillSaveArgs &args, int row)
{
    DataEnv::instance().execute(QStringLiteral("BSFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), cell(row, ColBatch), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(priceOf(row)), QVariant::fromValue(qtyOf(row)), cell(row, ColOrderNo),
                                 args.operId, args.withTrans, GetItemCode(cell(row, ColRoom))});
}

// Runs the server's check of the bill; only a return code of 0 counts as success. withTrans is
// passed through unchanged to the procedure.
bool frmBatchSaleForm::applyCheck(int withTrans)
{
    const ProcResult r = Procedures::call(conn(), QStringLiteral("hsp_BSFormCheck"),
                                          QVariantList{txtFormNo->text().trimmed(), withTrans, gCurUser.UserID});
    // A check refused for short stock names the rooms, drugs and batches short.
    if (r.ret != 0 && r.hasRows && !r.rows.isEmpty()) {
        QStringList lines;
        for (int i = 0; i < r.rows.count(); ++i)
            lines << r.rows.text(i, QStringLiteral("Message"));
        // The message goes through notify and is not shown on the spot. The lambda owns its copy
        // of the text, as the result rows end with this function.
        notify([text = lines.join(QLatin1Char('\n'))] { Msg::info(text); });
    }
    return r.ret == 0;
}

void frmBatchSaleForm::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

bool frmBatchSaleForm::saveAnswered()
{
    return saveThenOfferCheck(1);
}

// ------------------------------------------------------------------ browse, load

void frmBatchSaleForm::browseBills()
{
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowBSForm"), QVariantList{}).rows; },
                  QStringLiteral("批发销售单"), {1300, 1500, 1200, 1300, 1300, 1300}, {1, 1, 1, 1, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

// Supplies the base loader with the queries and with the steps that fill the header and the lines.
// An error from any of them ends up in one message here.
void frmBatchSaleForm::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBSForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBSFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        // Factors of the bill shown before are dropped; showRoomStock collects them again while
        // the lines are filled.
        m_perUnit.clear();
        txtFormNo->setText(head.text(0, QStringLiteral("BSFormNO")).trimmed());
        // Remembered for the next save, where saveHeader sends it along for a changed bill.
        m_editNo = head.value(0, QStringLiteral("EditNo")).toInt();
        txtOrderFormNo->setText(head.text(0, QStringLiteral("BSOrderFormNO")).trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        cboClient->setEditText(head.text(0, QStringLiteral("ClientID")).trimmed());
        MatchComboText(cboClient);
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        const QString saler = head.text(0, QStringLiteral("saler")).trimmed();
        TxtSaler->setText(GetItemCode(saler));
        LblSaler->setText(GetItemName(saler));
        m_salerTag.clear();
        // findText returns -1 for a payment style that is not in the list; the first entry is
        // chosen then, so the box is not left without a selection.
        CmbJkStyle->setCurrentIndex(std::max(0, CmbJkStyle->findText(head.text(0, QStringLiteral("jkfs")).trimmed())));
    };
    load.showLine = [this](const RowSet &lines, int i, int r) {
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("BatchPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        setCell(r, ColMedi, t("MediID"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColFactory, t("FactoryInfo"));
        setCell(r, ColBatch, t("BatchNo"));
        setCell(r, ColSpec, t("Spec"));
        setCell(r, ColRule, t("Name"));
        setCell(r, ColUnit, t("Unit"));
        grdData->setCellMoney(r, ColQty, qty, 3);
        WholesaleEntry::setPriceCell(grdData, r, ColPrice, price);
        // The amount comes from the stored line and is not calculated again, so a loaded bill
        // shows the figure that was saved.
        grdData->setCellMoney(r, ColMoney, Money::fromStored(lines.value(i, QStringLiteral("Amount"))), 2);
        setCell(r, ColRoom, t("stockid"));
        setCell(r, ColClass, t("ClassInfo"));
        WholesaleEntry::setPriceCell(grdData, r, ColOrderPrice, Money::fromStored(lines.value(i, QStringLiteral("OrderPrice"))));
        grdData->setCellMoney(r, ColOrderQty, Money::fromStored(lines.value(i, QStringLiteral("OrderQuan"))), 3);
        setCell(r, ColBatchSale, t("BatchSale"));
        setCell(r, ColOrderNo, t("OrderFormNo"));
        setCell(r, ColBind, t("IsBind"));
        // A bill opened again is changed as it was typed: its quantities are
        // checked against the room's stock, which a saved, unchecked bill
        // has not taken yet.
        if (t("IsBind") != QLatin1String("1"))
            showRoomStock(r);
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()), QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ orders

void frmBatchSaleForm::cmdOrderJH_Click()
{
    // The guard enables the button again on each way out, including the early returns and an
    // exception. After a successful takeover it is therefore enabled too, and the test of the
    // order number below answers a second click.
    cmdOrderJH->setEnabled(false);
    auto enable = qScopeGuard([this] { cmdOrderJH->setEnabled(true); });
    try {
        if (!txtOrderFormNo->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("此进货单已确定订单！！"));
            return;
        }
        if (cboClient->currentText().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("请先选择批发客户！！"));
            cboClient->setFocus();
            return;
        }
        QWidget *picker = WindowRegistry::instance(QStringLiteral("frmSaleBSOrder"));
        if (!picker)
            return;
        QVariantList lines;
        // The order window is called by method name, so this code does not need its class. The
        // call must be direct because it returns the chosen lines, and it yields false if there is
        // no matching invokable Init, in which case nothing happens.
        if (!QMetaObject::invokeMethod(picker, "Init", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, lines),
                                       Q_ARG(QString, cboClient->currentText().trimmed())))
            return;
        takeOverOrder(lines);
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmBatchSaleForm"), QStringLiteral("cmdOrderJH_Click"), QString::fromUtf8(e.what()));
    }
}

// Replaces the present lines with those of the order; an empty list, as when nothing was chosen,
// changes nothing. The number of the first line is taken for the header and for every line, so the
// list is expected to come from one order.
void frmBatchSaleForm::takeOverOrder(const QVariantList &lines)
{
    if (lines.isEmpty())
        return;
    const QString orderNo = lines.first().toMap().value(QStringLiteral("OrderFormNo")).toString().trimmed();
    txtOrderFormNo->setText(orderNo);
    grdData->setRedraw(false);
    grdData->setRows(2);
    int clear = 1;
    ClearGridRow(grdData, clear);
    for (const QVariant &v : lines) {
        const QVariantMap l = v.toMap();
        const int r = grdData->rows() - 1;
        auto t = [&](const char *name) { return l.value(QString::fromLatin1(name)).toString().trimmed(); };
        // Quantity and price are carried in the variant as Money, which keeps them exact.
        // value<Money>() gives zero for a missing entry, or for a type that cannot be converted to
        // it.
        const Money qty = l.value(QStringLiteral("Quantity")).value<Money>();
        const Money price = l.value(QStringLiteral("OrderPrice")).value<Money>();
        setCell(r, ColMedi, t("MediID"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColFactory, t("Factory"));
        setCell(r, ColBatch, t("batchno"));
        setCell(r, ColSpec, t("Spec"));
        setCell(r, ColUnit, t("Unit"));
        grdData->setCellMoney(r, ColQty, qty, 3);
        WholesaleEntry::setPriceCell(grdData, r, ColPrice, price);
        grdData->setCellMoney(r, ColMoney, Money::lineAmount(price, qty), 2);
        setCell(r, ColClass, t("MediClass"));
        // Price and quantity are written twice: once as the line's starting values, which the user
        // may change, and once as the order's figures, which stay for comparison.
        WholesaleEntry::setPriceCell(grdData, r, ColOrderPrice, price);
        grdData->setCellMoney(r, ColOrderQty, qty, 3);
        setCell(r, ColBatchSale, t("BatchSale"));
        setCell(r, ColOrderNo, orderNo);
        setCell(r, ColBind, t("IsBind"));
        // Comes after the other cells because it reads drug, unit and bundle mark from the row. It
        // may replace the batch just written with the one it finds in stock.
        placeOrderLine(r, t("batchno"));
        grdData->setRows(grdData->rows() + 1);
    }
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
    ShowTotal();
    setChanged(!cell(1, ColMedi).isEmpty());
    moveTo(grdData->rows() - 1, ColMedi);
    grdData->setFocus();
}

// ------------------------------------------------------------------ print

void frmBatchSaleForm::cmdPrint_Click()
{
    // Both print-outs go through this helper. If onPreview is set it receives the report in place
    // of the preview window, and onClose is then not run, as there is no window to close.
    auto show = [this](const Rpt::Report &r, std::function<void()> onClose = {}) {
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, true, this, std::move(onClose));
    };
    printBillOrRecord(
        [this, show](const QString &no) {
            try {
                // The heading is taken from what the window shows, so the bill being printed has
                // to be the one on screen. The checker is read from the database under the bill
                // number.
                SalePrint::Heading h;
                h.shopName = gSysPara.ShopName;
                h.formNo = no;
                h.jkfs = CmbJkStyle->currentText();
                h.date = dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
                h.clientName = GetItemName(cboClient->currentText().trimmed());
                h.operId = GetItemCode(txtUsers->text().trimmed());
                h.salerId = TxtSaler->text().trimmed();
                h.gspNo = gSysPara.GspNo;
                h.checker = PrintLayoutServer::billChecker(DataEnv::instance().Conn(), QStringLiteral("BSForm"),
                                                           QStringLiteral("BSFormNO"), no);
                show(SalePrint::groupedBill(h), focusNewOnPreviewClose());
            } catch (const std::exception &) {
                // A failed print ends without a message, as it always has.
            }
        },
        [show](const QString &no) {
            try {
                show(SalePrint::checkRecord(no, gSysPara.ShopName));
            } catch (const std::exception &) {
            }
        });
}
