/*
 * Runs the purchase order window: a supplier, drug lines in an editable grid, saving, checking,
 * loading and printing. A key in the grid opens an editor in grdData_KeyPress, and the finished
 * text comes back through mclsEdit_FinishInput, which fills the row and refreshes the total. The
 * supplier in force is kept in m_lastGhs and m_lastGhsIndex beside the combo; saving uses
 * m_lastGhs, so code that sets the combo has to keep them in step. m_settingSupplier is raised
 * while code fills the header, so that its date changes do not mark the order as changed.
 */
#include "frmOrder.h"
#include "PrintLayoutServer.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "Procedures.h"
#include "GhsSearch.h"
#include "MediPricePicker.h"
#include "PurchasePrices.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// Used for the BillConfig and again in stateChanged, so both ask for the same right.
constexpr int RightCheck = 6;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// Heading, width and alignment of one column of the line grid. The caption is UTF-8 text and is
// decoded with fromUtf8 in newGrid.
struct ColDef {
    const char *caption;
    int width;
    int align;   // grid alignment codes: 1 left, 7 right, 4 centre
};
// Entry c describes grid column c, so the order must follow the column enum of frmOrder.
const ColDef Cols[frmOrder::ColCount] = {
    {"序号", 460, 4},     {"药品编码", 1000, 1}, {"店内码", 1500, 1},   {"药品名称", 1500, 1}, {"单位", 800, 1},
    {"规格", 1000, 1},    {"药品类别", 1500, 1}, {"生产厂家", 1500, 1}, {"零售价", 1200, 7},   {"订货单价", 800, 7},
    {"数量", 800, 7},     {"订货金额", 1200, 7}, {"库存数量", 1500, 7}, {"备注", 1500, 1},
};

// Headings of the history grid. ShowMediHistory writes the query's columns by position from column
// 1 on, column 0 being the row number, so this order has to match the procedures' result.
const QStringList HistoryCaptions{QStringLiteral("序号"),     QStringLiteral("药品名称"), QStringLiteral("规格"),
                                  QStringLiteral("生产批号"), QStringLiteral("生产厂商"), QStringLiteral("供货商"),
                                  QStringLiteral("联系人"),   QStringLiteral("联系电话"), QStringLiteral("进货时间"),
                                  QStringLiteral("进货价格"), QStringLiteral("进货数量"), QStringLiteral("传真")};

}

// Builds the widgets, then the connections, and calls initWindow near the end, because overrides
// such as newGrid and stateChanged use the widgets created here.
frmOrder::frmOrder(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmOrder"));
    resize(960, 640);
    lblFormNO->setText(QStringLiteral("订货单号:"));
    lblDate->setText(QStringLiteral("订货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    // Supplier, contact, memo and the history lookup above the grids.
    auto *info = new QGridLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    // Typed text is not added to the list on Enter; the box may hold a supplier that is not among
    // its items.
    cboGHS->setInsertPolicy(QComboBox::NoInsert);
    CmdAddSupp = new QPushButton(QStringLiteral("+"), fraFormInfo);
    CmdAddSupp->setObjectName(QStringLiteral("CmdAddSupp"));
    CmdAddSupp->setToolTip(QStringLiteral("添加新供应商 (F2)"));
    CmdAddSupp->setAutoDefault(false);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    TxtLxfs = new QLineEdit(fraFormInfo);
    TxtLxfs->setObjectName(QStringLiteral("TxtLxfs"));
    TxtMediHelp = new QLineEdit(fraFormInfo);
    TxtMediHelp->setObjectName(QStringLiteral("TxtMediHelp"));
    dtpOrderDate = new QDateEdit(fraFormInfo);
    dtpOrderDate->setObjectName(QStringLiteral("dtpOrderDate"));
    dtpOrderDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpOrderDate->setCalendarPopup(true);
    info->addWidget(label(QStringLiteral("供货商:"), fraFormInfo), 0, 0);
    info->addWidget(cboGHS, 0, 1);
    info->addWidget(CmdAddSupp, 0, 2);
    info->addWidget(label(QStringLiteral("备注:"), fraFormInfo), 0, 3);
    info->addWidget(txtMemo, 0, 4);
    info->addWidget(label(QStringLiteral("有效日期:"), fraFormInfo), 0, 5);
    info->addWidget(dtpOrderDate, 0, 6);
    info->addWidget(label(QStringLiteral("联系方式:"), fraFormInfo), 1, 0);
    info->addWidget(TxtLxfs, 1, 1, 1, 4);
    info->addWidget(label(QStringLiteral("查询药品最近进价"), fraFormInfo), 1, 5);
    info->addWidget(TxtMediHelp, 1, 6);
    fraFormInfo->resize(fraFormInfo->width(), 64);

    Command1 = new QPushButton(QStringLiteral("浏览缺货(&Q)"), fraCommand);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    addCommandButton(Command1, cmdPrint);

    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    grdDisplayData = new FlexGrid(this);
    grdDisplayData->setObjectName(QStringLiteral("grdDisplayData"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // One label for each status text; RefreshStatusBar fills them by position.
    for (int i = 0; i < 7; ++i) {
        auto *p = new QLabel(StatusBar1);
        p->setMinimumWidth(100);
        StatusBar1->addWidget(p, 1);
        panels << p;
    }

    // activated comes only from a choice by the user. Code that sets the index, as SetState and
    // LoadBill do, therefore does not run the re-selection rule.
    connect(cboGHS, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cboGHS_Click(); });
    // Both the box and its inner line edit are watched, since the key press goes to whichever of
    // them receives it.
    cboGHS->installEventFilter(this);
    cboGHS->lineEdit()->installEventFilter(this);
    connect(txtMemo, &QLineEdit::returnPressed, this, [this] {
        grdData->setCol(ColMedi);
        grdData->setFocus();
    });
    connect(TxtMediHelp, &QLineEdit::returnPressed, this, [this] { ShowMediHistory(); });
    // A new due date counts as a change only when the first line holds a drug and the date was not
    // set by code.
    connect(dtpOrderDate, &QDateEdit::dateChanged, this, [this] {
        if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty() && !m_settingSupplier)
            setChanged(true);
    });
    // An open cell edit is committed before printing; if that is refused, nothing is printed.
    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (!commitPendingEdit())
            return;
        // The call is modal, so by the next line the window is closed and the total can take in
        // lines that arrived meanwhile.
        WindowRegistry::openModal(QStringLiteral("FrmBrowQhDh"));
        ShowTotal();
    });
    connect(CmdAddSupp, &QPushButton::clicked, this, [this] { CmdAddSupp_Click(); });
    // The status texts follow the current cell. The DbError is handled inside the slot because an
    // exception must not travel through Qt's signal delivery.
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        try {
            RefreshStatusBar();
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::NoIcon, QString());
        }
    });

    FillGHSCbo(cboGHS);
    SetGridStyle(grdDisplayData);
    grdDisplayData->setCols(HistoryCaptions.size());
    for (int c = 0; c < HistoryCaptions.size(); ++c)
        grdDisplayData->setTextMatrix(0, c, HistoryCaptions[c]);

    BillConfig cfg(QStringLiteral("OrderForm"), QStringLiteral("OrderFormNO"));
    cfg.billKind = 1;
    cfg.rightCheck = RightCheck;
    cfg.caption = QStringLiteral("药品订货管理");
    cfg.title = QStringLiteral("药品采购订单");
    cfg.errModule = QStringLiteral("frmOrder");
    cfg.operLogOpen = QStringLiteral("进入订单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    initWindow(cfg);
    // Purchase prices are shown only to users with that right. RefreshStatusBar still fills the
    // panels while the bar is hidden.
    StatusBar1->setVisible(gRightJhPrice);
}

void frmOrder::layoutWindow()
{
    BillWindow::layoutWindow();
    // The base layout can be asked for before the constructor has made the history grid; until
    // then there is nothing more to place.
    if (!grdDisplayData)
        return;
    // The history grid takes the upper third of the grid area; the total and
    // the status bar lie below the lines.
    const QRect g = grdData->geometry();
    const int history = g.height() / 3;
    const int bottom = 48;
    grdDisplayData->setGeometry(g.x(), g.y(), g.width(), history);
    // With a grid area 300 high, the history gets 100 and the lines get 300 - 100 - 4 - 48 = 148.
    // At 150 the same sum gives 48, and the lower limit of 60 applies.
    grdData->setGeometry(g.x(), g.y() + history + 4, g.width(), std::max(60, g.height() - history - 4 - bottom));
    lblMoney->setGeometry(g.x(), grdData->geometry().bottom() + 2, 300, 20);
    StatusBar1->setGeometry(0, height() - 24, width(), 24);
}

// Sets the column count first, since headings, widths and alignments need the columns to exist.
// The total comes last, when the base has finished with the grid.
void frmOrder::newGrid()
{
    grdData->setCols(ColCount);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    BillWindow::newGrid();
    ShowTotal();
}

// Adapts the header and the check button to the state of the bill. State 1 empties the header for
// a new order, 2 and 3 offer checking to users with the right, and 4 locks the due date. Other
// states change nothing here.
void frmOrder::stateChanged(int state)
{
    const bool mayCheck = hasRight(RightCheck);
    switch (state) {
    case 1: {
        // Keeps the date changes below from marking the fresh order as changed.
        m_settingSupplier = true;
        txtMemo->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        m_lastGhs.clear();
        m_lastGhsIndex = -1;
        // The earliest due date comes from the server's clock; the workstation's date stands in
        // when the server's answer cannot be read as a date.
        const QDate server = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
        dtpOrderDate->setMinimumDate(server.isValid() ? server : QDate::currentDate());
        // Proposes five days from the workstation's today: on the 10th it offers the 15th. If that
        // lies before the minimum just set, the date edit moves it up to the minimum.
        dtpOrderDate->setDate(QDate::currentDate().addDays(5));
        dtpOrderDate->setEnabled(true);
        m_settingSupplier = false;
        cmdBrow->setEnabled(true);
        // Comes after the fields are filled, so the new order starts unchanged.
        setChanged(false);
        ShowTotal();
        break;
    }
    case 2:
        cmdCheck->setEnabled(mayCheck);
        ShowTotal();
        break;
    case 3:
        dtpOrderDate->setEnabled(true);
        cmdCheck->setEnabled(mayCheck);
        break;
    case 4:
        dtpOrderDate->setEnabled(false);
        break;
    default:
        break;
    }
}

// Puts planned lines into the order. takeLines chooses the target row for each index and this
// callback only writes the cells; the sale price and memo columns are not written.
void frmOrder::takePlanLines(const std::vector<OrderPlanLine> &lines)
{
    FlexGrid *g = grdData;
    takeLines(static_cast<int>(lines.size()), [&](int i, int row) {
        const OrderPlanLine &l = lines[static_cast<size_t>(i)];
        g->setTextMatrix(row, ColMedi, l.mediId);
        g->setTextMatrix(row, ColHelp2, l.help2);
        g->setTextMatrix(row, ColName, l.name);
        g->setTextMatrix(row, ColUnit, l.unit);
        g->setTextMatrix(row, ColSpec, l.spec);
        g->setTextMatrix(row, ColClass, l.className);
        g->setTextMatrix(row, ColFactory, l.factory);
        // A drug never bought comes at price 0 and amount 0.
        if (l.price)
            g->setCellMoney(row, ColPrice, *l.price, 3);
        else
            g->setTextMatrix(row, ColPrice, QStringLiteral("0"));
        // Quantities and prices are written with three decimals, amounts with two.
        g->setCellMoney(row, ColQty, l.quantity, 3);
        if (l.amount)
            g->setCellMoney(row, ColAmount, *l.amount, 2);
        else
            g->setTextMatrix(row, ColAmount, QStringLiteral("0"));
        g->setTextMatrix(row, ColStock, l.stock.toPlainString());
    });
}

// A first row without a drug code is this window's sign of an empty order, here as in lineTotal,
// Test and cboGHS_Click.
void frmOrder::ShowTotal()
{
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        lblMoney->setText(QStringLiteral("0.00元"));
        return;
    }
    lblMoney->setText(lineTotal().toString(2) + QStringLiteral("元"));
}

// The sum of the line amounts, as the server books it; a line whose amount
// leaves the range was refused when it was typed.
Money frmOrder::lineTotal() const
{
    // Worked out from price and quantity, not from the amount cells: 3 at 12.50 and 2 at 4.00 give
    // 45.50. saveHeader stores this same sum.
    Money sum;
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return sum;
    for (int r : lineRows()) {
        try {
            sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellMoney(r, ColQty));
        } catch (const DbError &) {
        }
    }
    return sum;
}

// True when the line and the order's total stay within the range of Money
// with `price` and `qty` on `row`; else says so.
bool frmOrder::amountFits(int row, Money price, Money qty)
{
    try {
        // The sum is built only to see whether Money throws; its value is dropped. The edited row
        // is left out of the loop because its cells still hold the old figures: when a quantity
        // goes from 1 to 5, only the 5 may count.
        Money sum = Money::lineAmount(price, qty);
        for (int r : lineRows())
            if (r != row)
                sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellMoney(r, ColQty));
        return true;
    } catch (const DbError &) {
        Msg::info(QStringLiteral("金额超出允许的范围，请重新输入！！"));
        return false;
    }
}

// Reads both factors from the grid, so the new price or quantity must be in its cell before this
// is called. A column other than these two leaves the amount alone.
void frmOrder::SetLineAmount(int row, int col)
{
    if (col != ColPrice && col != ColQty)
        return;
    grdData->setCellMoney(row, ColAmount,
                          Money::lineAmount(grdData->cellMoney(row, ColPrice), grdData->cellMoney(row, ColQty)), 2);
}

// Applies a newly chosen supplier. With unsaved changes it asks first: Yes saves and goes on, No
// goes on without saving, and a failed save or another answer puts the former supplier back.
void frmOrder::cboGHS_Click()
{
    const QString chosen = cboGHS->currentText().trimmed();
    // Choosing the supplier already in force asks nothing and keeps the order.
    if (chosen == m_lastGhs)
        return;
    if (changed()) {
        switch (ShowMsg(QString(), 2)) {
        case Msg::AnsYes:
            if (!SaveBill(1)) {
                // The index goes first because setting it also overwrites the edit text. Setting
                // the text afterwards brings back a supplier that has no entry in the list, where
                // the index is -1.
                cboGHS->setCurrentIndex(m_lastGhsIndex);
                cboGHS->setEditText(m_lastGhs);
                return;
            }
            break;
        case Msg::AnsNo:
            break;
        default:
            cboGHS->setCurrentIndex(m_lastGhsIndex);
            cboGHS->setEditText(m_lastGhs);
            return;
        }
    }
    // Another supplier on an order that has lines or a number starts a new
    // order for that supplier: the old one is never rewritten under it.
    if (!txtFormNo->text().trimmed().isEmpty() || !grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        // Kept aside because SetState(1) empties the box in stateChanged; the new choice is put
        // back after that.
        const int index = cboGHS->currentIndex();
        const QString text = cboGHS->currentText();
        SetState(1);
        m_settingSupplier = true;
        cboGHS->setCurrentIndex(index);
        cboGHS->setEditText(text);
        m_settingSupplier = false;
    }
    // From here on the new supplier is the one Test and saveHeader go by.
    m_lastGhs = cboGHS->currentText().trimmed();
    m_lastGhsIndex = cboGHS->currentIndex();
}

// Enter or Right in the supplier box: the re-selection rule, then the lookup
// of what was typed; a supplier moves on, nothing opens the list.
void frmOrder::cboGHS_KeyDown()
{
    // Runs before the lookup, on the text as typed, so the question about unsaved changes comes
    // first.
    cboGHS_Click();
    SearchGhsCombo(cboGHS);
    if (!cboGHS->currentText().trimmed().isEmpty())
        focusNextChild();
    else if (cboGHS->count() > 0)
        cboGHS->showPopup();
    // The lookup may have replaced the typed text, so the supplier in force is read from the box
    // once more.
    m_lastGhs = cboGHS->currentText().trimmed();
    m_lastGhsIndex = cboGHS->currentIndex();
}

// Opens the supplier maintenance through its main menu item and then refills the list, so that a
// supplier just added can be chosen.
void frmOrder::CmdAddSupp_Click()
{
    RunMainMenuItem(QStringLiteral("mnuBaseInfoGHS"));
    // The refill keeps the supplier in force.
    const QString text = cboGHS->currentText();
    // When the refill fails, the error is swallowed, and the text and index are still restored
    // below.
    try {
        FillGHSCbo(cboGHS);
    } catch (const DbError &) {
    }
    // findText gives -1 for a text that is not in the list, which empties the box; setting the
    // text next keeps it visible.
    cboGHS->setCurrentIndex(cboGHS->findText(text));
    cboGHS->setEditText(text);
    // The refill can shift positions, so the remembered index is renewed. This is done only while
    // the text is still the supplier in force, or the index would belong to another one.
    if (text.trimmed() == m_lastGhs)
        m_lastGhsIndex = cboGHS->currentIndex();
    ShowForm(this);
}

// Enter, the keypad's Enter and Right go to cboGHS_KeyDown. Returning true keeps the key from the
// combo, which would otherwise act on it as well.
bool frmOrder::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cboGHS || watched == cboGHS->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right) {
            cboGHS_KeyDown();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

bool frmOrder::event(QEvent *event)
{
    // F2 belongs to this window while its button may add a supplier, not to
    // a menu shortcut of the main window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2
        && CmdAddSupp->isEnabled() && CmdAddSupp->isVisible()) {
        // Accepting the override makes Qt deliver F2 as an ordinary key press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return BillWindow::event(event);
}

// Leaves F2 to the window while the add button can be used, so that the release reaches
// keyReleaseEvent even from the grid. Other keys stay with the grid.
bool frmOrder::gridTakesKey(int key) const
{
    return key != Qt::Key_F2 || !CmdAddSupp->isEnabled() || !CmdAddSupp->isVisible();
}

// Acts when the key is let go. A held key produces repeated releases, which the auto-repeat test
// drops, so one press opens the supplier window once.
void frmOrder::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F2 && !event->isAutoRepeat() && CmdAddSupp->isEnabled() && CmdAddSupp->isVisible()) {
        CmdAddSupp_Click();
        return;
    }
    BillWindow::keyReleaseEvent(event);
}

// Checks the order and stops at the first problem, with a message. For a missing supplier or a
// faulty line it also moves the focus to where the entry is needed.
bool frmOrder::Test()
{
    // Both are needed: the saved code comes from m_lastGhs, while the user sees the text of the
    // box.
    if (m_lastGhs.isEmpty() || cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return false;
    }
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    // Measured by the workstation's date; a due date of today passes.
    if (dtpOrderDate->date() < QDate::currentDate()) {
        Msg::info(QStringLiteral("订货单有效日期不能小于进货日月！！"));
        return false;
    }
    for (int r : lineRows()) {
        // Shows the message, puts the cursor on the faulty cell and returns false, so a check can
        // return its result directly.
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            grdData->setRow(r);
            grdData->setCol(col);
            grdData->setFocus();
            return false;
        };
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (grdData->cellMoney(r, ColPrice) <= Money())
            return refuse(QStringLiteral("订货价不能小于等于0！！"), ColPrice);
        if (grdData->cellMoney(r, ColQty) <= Money())
            return refuse(QStringLiteral("订货数量不能小于等于0！！"), ColQty);
    }
    return true;
}

// Writes the order's header. The arguments are positional, so their order must match the
// parameters of OrderFormAdd. The total is summed again from the lines instead of being taken from
// the label.
void frmOrder::saveHeader(const BillSaveArgs &a)
{
    QVariantList args{a.formNo,
                      GetItemCode(m_lastGhs),
                      QDateTime(dtpOrderDate->date(), QTime(0, 0)),
                      QVariant::fromValue(lineTotal()),
                      a.operId,
                      txtMemo->text().trimmed(),
                      a.newEdit,
                      0};
    // A result other than 0 is turned into an exception, so the caller cannot go on as if the
    // header had been stored.
    if (DataEnv::instance().execute(QStringLiteral("OrderFormAdd"), args) != 0)
        throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
}

// Writes one grid row. The unit goes to the server as the code that GetItemCode takes from the
// cell, and price and quantity are converted with toStored, the counterpart of the fromStored used
// when loading.
void frmOrder::saveLine(const BillSaveArgs &a, int row)
{
    Procedures::call(conn(), QStringLiteral("hsp_OrderFormDetailAdd"),
                     QVariantList{a.formNo, grdData->textMatrix(row, ColMedi).trimmed(),
                                  GetItemCode(grdData->textMatrix(row, ColUnit).trimmed()),
                                  grdData->cellMoney(row, ColPrice).toStored(), grdData->cellMoney(row, ColQty).toStored(),
                                  a.operId, 0, grdData->textMatrix(row, ColMemo).trimmed()});
}

// Checks the order whose number is on screen in the name of the current user; only a result of 0
// counts as success. The argument is not used.
bool frmOrder::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("OrderFormCheck"),
                                       QVariantList{txtFormNo->text().trimmed(), gCurUser.UserID, 0})
           == 0;
}

// Errors end here instead of leaving the click handler: they are logged, and the save button is
// enabled again so that the user can retry.
void frmOrder::cmdSave_Click()
{
    try {
        saveClickThenOfferCheck();
    } catch (const std::exception &e) {
        // A DbError carries its own text; for other exceptions what() is decoded from the local
        // 8-bit encoding.
        const auto *db = dynamic_cast<const DbError *>(&e);
        WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("cmdSave_Click"),
                    db ? db->text() : QString::fromLocal8Bit(e.what()));
        SetCmdEnabled(cmdSave, true);
    }
}

// Yes to "save first?" before a new order, the browse list or the close
// saves as the Save button does, check question included.
bool frmOrder::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void frmOrder::browseBills()
{
    // Widths and alignments are listed in the order of the result's columns, and the number chosen
    // in the list goes to LoadBill.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowOrderForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1300, 1300, 1300}, {1, 1, 7, 4, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

// Gives loadBillWith the queries and the code that shows header and lines. orderDate and checked
// are filled by the header callback through references and are needed after the load, so the
// callbacks must not outlive this call.
void frmOrder::LoadBill(const QString &formNo)
{
    QDate orderDate;
    bool checked = false;
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadOrderForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadOrderFormDetail"), {no}); };
    load.showHeader = [&](const RowSet &head) {
        m_settingSupplier = true;
        txtFormNo->setText(head.text(0, QStringLiteral("OrderFormNo")).trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        orderDate = head.value(0, QStringLiteral("OrderDate")).toDate();
        // The minimum is lowered before the date is set; otherwise the date edit would raise an
        // older due date to its present minimum.
        if (orderDate.isValid() && dtpOrderDate->minimumDate() > orderDate)
            dtpOrderDate->setMinimumDate(orderDate);
        dtpOrderDate->setDate(orderDate);
        const QString ghs = head.text(0, QStringLiteral("GHS")).trimmed();
        // A supplier no longer in the list gets index -1, but the name stored with the order is
        // still shown and becomes the one in force.
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        m_lastGhs = ghs;
        m_lastGhsIndex = cboGHS->currentIndex();
        txtMemo->setText(head.text(0, QStringLiteral("Memo")));
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
        // A filled checker marks the order as checked, and the due date limit below is then left
        // alone.
        checked = !head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty();
    };
    // The amount is not read but worked out from the stored price and quantity: 2.5 at 4 shows
    // 10.00. Code columns, stock and sale price outside this list are not written.
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("OrderPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("MediID")).trimmed());
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("MediName")).trimmed());
        g->setTextMatrix(r, ColMemo, lines.text(i, QStringLiteral("Memo")));
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("Unit")).trimmed());
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("Spec")).trimmed());
        g->setTextMatrix(r, ColClass, lines.text(i, QStringLiteral("MediClass")).trimmed());
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("Factory")).trimmed());
        g->setCellMoney(r, ColPrice, price, 3);
        g->setCellMoney(r, ColQty, qty, 3);
        g->setCellMoney(r, ColAmount, Money::lineAmount(price, qty), 2);
    };
    try {
        // A load that reports false leaves the method here, without touching the date limit or the
        // changed flag.
        if (!loadBillWith(formNo, load))
            return;
    } catch (const DbError &e) {
        m_settingSupplier = false;
        WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("LoadBill"), e.text());
        return;
    }
    if (!checked) {
        // A loaded order's due date may stay where it is, but not move earlier.
        const QDate server = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
        // Due on the 20th with today the 10th, the date may be moved back as far as the 10th. Due
        // on the 5th, it is already past, so the 5th itself becomes the limit and the stored date
        // stays valid.
        dtpOrderDate->setMinimumDate(orderDate > server ? QDate::currentDate() : orderDate);
    }
    m_settingSupplier = false;
    // Filling the fields is not an edit by the user, so the loaded order starts unchanged.
    setChanged(false);
    ShowTotal();
}

// Opens the editor that fits the current column. It insists on a supplier first and on a drug
// before the row's other cells, because the unit list and the later lookups depend on the drug
// code.
void frmOrder::grdData_KeyPress(short &key)
{
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    // While imgCheck is shown, no cell opens for editing. isHidden asks for the image's own
    // setting, so the answer does not depend on whether the window is on screen.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    if (col != ColMedi && grdData->textMatrix(row, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        grdData->setCol(ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(key, 1, 13, true, false);
        break;
    case ColUnit: {
        // The choices depend on the drug, so they are fetched anew for the row each time the unit
        // cell is opened.
        QStringList units = MediUnitNames(grdData->textMatrix(row, ColMedi).trimmed());
        mclsEdit->ShowComboBox(key, &units, 1, 20, false);
        break;
    }
    case ColPrice:
    case ColQty:
        mclsEdit->ShowText(key, 2, 0, true, true);
        break;
    // The remaining columns are filled by code and open no editor.
    default:
        break;
    }
}

// The line's cells in the order the entry visits them.
QVector<int> frmOrder::entryCols(int) const
{
    // The same for each row, and the same four columns for which grdData_KeyPress opens an editor.
    return {ColMedi, ColUnit, ColPrice, ColQty};
}

// Takes a finished entry into the row. value goes both ways: what is assigned to it is handed back
// to the editor. A refused entry calls CancelInput and returns before the total and the state are
// touched.
void frmOrder::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // Turns full-width characters, as Chinese input methods produce them, into plain ones: １２．５
    // becomes 12.5 and can be parsed as a number.
    value = value.normalized(QString::NormalizationForm_KC);
    switch (col) {
    case ColMedi: {
        RowSet rs;
        QString medi;
        // The lookup comes before the first cell is written, so a drug that is not accepted leaves
        // the row as it was.
        if (!OrderLineMedi(value.trimmed(), grdData, row, ColMedi, rs, medi)) {
            mclsEdit->CancelInput();
            return;
        }
        value = medi;
        grdData->setTextMatrix(row, ColMedi, medi);
        grdData->setTextMatrix(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
        grdData->setTextMatrix(row, ColUnit, rs.text(0, QStringLiteral("Unit")).trimmed());
        grdData->setTextMatrix(row, ColSpec, rs.text(0, QStringLiteral("Spec")).trimmed());
        grdData->setTextMatrix(row, ColClass, rs.text(0, QStringLiteral("Class")).trimmed());
        grdData->setTextMatrix(row, ColFactory, rs.text(0, QStringLiteral("Factory")).trimmed());
        // Price, quantity and amount belonged to the drug that stood here before, so they have to
        // be entered anew.
        grdData->setTextMatrix(row, ColPrice, QString());
        grdData->setTextMatrix(row, ColQty, QString());
        grdData->setTextMatrix(row, ColAmount, QString());
        grdData->setTextMatrix(row, ColStock, rs.text(0, QStringLiteral("basestock")));
        grdData->setTextMatrix(row, ColHelp2, rs.text(0, QStringLiteral("helpword2")));
        grdData->setTextMatrix(row, ColSalePrice,
                               Money::fromStored(rs.value(0, QStringLiteral("SalePrice"))).toString(2));
        grdData->setCol(ColUnit);
        ShowGridCol(grdData, ColUnit);
        // Filling the last row adds an empty one below it, so there is a place for the next line.
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, true);
        break;
    }
    case ColUnit: {
        if (value.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // Stored before the calls below, because RefreshStatusBar reads drug and unit from the
        // grid and not from value.
        grdData->setTextMatrix(row, ColUnit, value.trimmed());
        grdData->setCol(ColPrice);
        ShowGridCol(grdData, ColPrice);
        const QString medi = grdData->textMatrix(row, ColMedi).trimmed();
        // Without a drug there are no prices to look up: the panels are emptied and the method
        // ends without refreshing total or state.
        if (medi.isEmpty()) {
            for (QLabel *p : panels)
                p->clear();
            return;
        }
        try {
            // Both calls only offer price information. If the database fails, the error is logged
            // and the unit entered is still accepted.
            RefreshStatusBar();
            showHistoryWindow(medi, GetItemCode(value.trimmed()));
        } catch (const DbError &e) {
            WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("mclsEdit_FinishInput"), e.text());
        }
        break;
    }
    case ColPrice:
    case ColQty: {
        const std::optional<Money> m = Money::parse(value.trimmed());
        // Text that is not a number, zero and negative figures are all refused with the same
        // message.
        if (!m || *m <= Money()) {
            ShowMsg(col == ColPrice ? QStringLiteral("药品订价") : QStringLiteral("订货数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        // The new figure is paired with the other one from the grid: with a quantity of 10 in
        // place, a typed price of 3.5 is tested as 3.5 times 10. The test comes before the cell is
        // written, so a refusal keeps the old figure.
        const Money price = col == ColPrice ? *m : grdData->cellMoney(row, ColPrice);
        const Money qty = col == ColQty ? *m : grdData->cellMoney(row, ColQty);
        if (!amountFits(row, price, qty)) {
            mclsEdit->CancelInput();
            return;
        }
        // The cell keeps the figure typed; its text shows three places.
        grdData->setCellMoney(row, col, *m, 3);
        // The editor gets back the cell's own text, so both show the same three places.
        value = grdData->textMatrix(row, col);
        if (col == ColPrice) {
            grdData->setCol(ColQty);
            ShowGridCol(grdData, ColQty);
        } else {
            // Quantity is the last cell of a line, so entry moves on to the drug of the next row.
            // The limit keeps the cursor on the last row when there is none below.
            grdData->setRow(std::min(row + 1, grdData->rows() - 1));
            grdData->setCol(ColMedi);
            ShowGridCol(grdData, ColMedi);
        }
        // Only now are both factors in the grid, where SetLineAmount reads them.
        SetLineAmount(row, col);
        break;
    }
    default:
        return;
    }
    // Reached only by an accepted entry. stateChanged has no case of its own for 8, so this window
    // adds nothing to what the base does for it.
    ShowTotal();
    SetState(8);
}

// Past purchases of a drug in one unit. The type that GetFdType gives for the current shop selects
// the procedure; both take the same two arguments.
RowSet frmOrder::history(const QString &mediId, const QString &unitId)
{
    const QString proc = GetFdType(gShopId) == 1 ? QStringLiteral("Lsp_ShowMediJhPrice") : QStringLiteral("Lsp_ShowMediJhPriceByzd");
    return Procedures::call(conn(), proc, QVariantList{mediId, unitId}).rows;
}

void frmOrder::showHistoryWindow(const QString &mediId, const QString &unitId)
{
    // The price-history window shows only when there is a history to pick from.
    const RowSet h = history(mediId, unitId);
    if (h.isEmpty())
        return;
    // The registry hands out a general window, so the cast is tested: with no picker or nothing
    // picked, the line stays as it is.
    auto *picker = dynamic_cast<MediPricePicker *>(WindowRegistry::instance(QStringLiteral("FrmMediPrice")));
    MediPricePick pick;
    if (!picker || !picker->PickPrice(QStringLiteral("显示进货价"), h, pick))
        return;
    // The picked purchase fills the line's price and quantity (as the grid
    // writes typed values), its supplier and the order's contact.
    const int row = grdData->row();
    // A figure that parses is stored as money with three decimals; other text is put into the cell
    // unchanged.
    for (const auto &[col, text] : {std::pair<int, QString>{ColPrice, pick.price}, {ColQty, pick.quantity}}) {
        if (const std::optional<Money> m = Money::parse(text.trimmed()))
            grdData->setCellMoney(row, col, *m, 3);
        else
            grdData->setTextMatrix(row, col, text.trimmed());
    }
    grdData->setTextMatrix(row, ColMemo, pick.supplier);
    // A supplier found in the list is selected by index; one that is not can only be written into
    // the edit text.
    const int ghs = cboGHS->findText(pick.supplier.trimmed());
    if (ghs >= 0)
        cboGHS->setCurrentIndex(ghs);
    else if (cboGHS->isEditable())
        cboGHS->setEditText(pick.supplier);
    // Recorded here directly, so the supplier taken from the history is in force at once and
    // cboGHS_Click will not treat it as a new choice and start another order.
    m_lastGhs = cboGHS->currentText().trimmed();
    m_lastGhsIndex = cboGHS->currentIndex();
    TxtLxfs->setText(pick.contact);
    // One call is enough, since the amount is worked out from both cells.
    SetLineAmount(row, ColPrice);
}

// Shows the purchase prices for the current row. The loop stops at the shorter list, so surplus
// panels keep their text and surplus texts are dropped.
void frmOrder::RefreshStatusBar()
{
    const int row = grdData->row();
    const QStringList texts = JhPricePanels(grdData->textMatrix(row, ColMedi), grdData->textMatrix(row, ColName),
                                            grdData->textMatrix(row, ColUnit));
    for (int i = 0; i < panels.size() && i < texts.size(); ++i)
        panels[i]->setText(texts[i]);
}

// Looks up the drug typed into the search box and lists its purchases in the upper grid, without
// touching the order. An empty box or a drug that is not found leaves the list as it was.
void frmOrder::ShowMediHistory()
{
    const QString text = TxtMediHelp->text().trimmed();
    if (text.isEmpty())
        return;
    RowSet rs;
    if (!MediInfoTest(text, rs))
        return;
    const RowSet h = history(rs.text(0, QStringLiteral("MediID")).trimmed(), GetItemCode(rs.text(0, QStringLiteral("Unit"))));
    // One row for the headings and at least one below: three purchases make 4 rows, none makes 2.
    grdDisplayData->setRows(std::max(2, h.count() + 1));
    int empty = 1;
    // The first data row is emptied so that a drug without purchases does not keep showing the
    // previous result there.
    ClearGridRow(grdDisplayData, empty);
    // Column 0 is left for the row number, so query column 0 goes to grid column 1; query columns
    // beyond the grid's width are skipped.
    for (int r = 0; r < h.count(); ++r)
        for (int c = 0; c < h.columns().size() && c + 1 < grdDisplayData->cols(); ++c)
            grdDisplayData->setTextMatrix(r + 1, c + 1, h.value(r, c).toString());
    SetRowNo(grdDisplayData, false);
    // With the text selected, the next drug can be typed straight over it.
    SelAllText(TxtMediHelp);
}

void frmOrder::cmdPrint_Click()
{
    // The base chooses between the two print-outs and passes the order number to the one taken.
    printBillOrRecord([this](const QString &no) { PrintBill(no); }, [this](const QString &no) { PrintGspRecord(no); });
}

// Lays out the printed order. Supplier, dates and operator come from the fields on screen while
// the lines are queried by formNo, so the order asked for must be the one being shown.
Rpt::Report frmOrder::orderReport(const QString &formNo)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDjOrderFormCopy"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    title.caption = lblShopName->text();
    int goPaper = 0, rowHeight = 0;
    // Applies the saved print style and gives the width used for centring. It comes before the
    // title is measured, so that a font it sets for the title counts.
    const int width = ApplyRptStyle(QStringLiteral("进货订货单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);
    const QFontMetrics fm(Rpt::qtFont(title.font));
    const int titleWidth = fm.horizontalAdvance(title.caption) + 120;   // report fonts are sized in twips
    title.width = titleWidth;
    // With a width of 9000 and a title of 3000, the title starts at 3000. One wider than the
    // report starts at 0 instead of at a negative position.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;
    r.tag = QStringLiteral("订货单据报表");
    r.control(QStringLiteral("lblOperater")).caption = QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed());
    signChecker(r, PrintLayoutServer::billChecker(conn(), QStringLiteral("OrderForm"), QStringLiteral("OrderFormNO"), formNo));
    r.control(QStringLiteral("FormNo")).caption = QStringLiteral("订货单号：") + formNo;
    r.control(QStringLiteral("CreateDate")).caption =
        QStringLiteral("订货日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 有效日期：") + dtpOrderDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    r.control(QStringLiteral("GHS")).caption = QStringLiteral("供货商：") + GetItemName(cboGHS->currentText().trimmed());

    // The lines grouped by drug class, classes in order, lines as entered.
    const RowSet rs = conn().query(QStringLiteral("SELECT * FROM vRptDJOrderForm WHERE 订货单号 = ? ORDER BY 药品类别, LineNo"),
                                   {formNo});
    // The rows are copied into maps so that the money columns can be replaced by formatted text.
    QList<QVariantMap> records;
    for (int i = 0; i < rs.count(); ++i) {
        QVariantMap m;
        for (int c = 0; c < rs.columns().size(); ++c)
            m[rs.columns().at(c)] = rs.value(i, c);
        // Map keys are case-sensitive while the database may return a name in another case, so
        // each key is compared without regard to it. The subtotal gets two decimals, the others
        // three.
        for (const char *money : {"单价", "数量", "小计金额", "baserate"}) {
            const QString key = QString::fromUtf8(money);
            for (auto it = m.begin(); it != m.end(); ++it)
                if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                    it.value() = Money::fromStored(it.value()).toString(key == QStringLiteral("小计金额") ? 2 : 3);
        }
        records << m;
    }
    r.data = Rpt::DataSource::fromRecords(records);
    return r;
}

// Shows the order in the preview. Browsing is switched off afterwards; stateChanged turns it on
// again in state 1.
void frmOrder::PrintBill(const QString &formNo)
{
    Rpt::preview(orderReport(formNo.trimmed()), false, this);
    cmdBrow->setEnabled(false);
}

// Builds the arrival and acceptance record for an order on an existing report layout. The lines
// come from the server, and the layout's labels are then reworded and shown or hidden to suit an
// order.
Rpt::Report frmOrder::gspReport(const QString &formNo)
{
    const QString record = QStringLiteral("药品到货通知单（验收记录）");
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspjhreport"));
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(conn(), QStringLiteral("hsp_RPTGspJhbyOrderReport"), QVariantList{formNo.trimmed()}).rows);
    r.tag = record;
    // Both helpers skip a name the layout does not contain, so a layout without one of these
    // labels can still be printed.
    auto caption = [&r](const char *name, const QString &text) {
        if (Rpt::Control *c = r.findControl(QString::fromLatin1(name)))
            c->caption = text;
    };
    auto show = [&r](const char *name, bool on) {
        if (Rpt::Control *c = r.findControl(QString::fromLatin1(name)))
            c->visible = on;
    };
    caption("lblshopname", gSysPara.ShopName.trimmed() + record);
    caption("Label5", QStringLiteral("到货日期"));
    caption("Label21", QStringLiteral("实到数量"));
    caption("Label23", QStringLiteral("采购员："));
    caption("Label10", QStringLiteral("拟购数量"));
    show("Label4", false);
    show("Label23", true);
    show("Label30", true);
    show("Label31", true);
    return r;
}

void frmOrder::PrintGspRecord(const QString &formNo)
{
    // A record that cannot be made ends without a message.
    try {
        Rpt::preview(gspReport(formNo), true, this);
    } catch (const std::exception &) {
    }
}
