/*
 * Shows recent sale, held or return bills as a tree beside the lines of the chosen one, and passes
 * a bill number to whoever opened the window. Each derived constructor makes its buttons,
 * registers those that need a bill and then fills the tree. After that a change of node sets the
 * buttons and loads the lines, working from the key stored on the node. A button handler reads the
 * number from the node's text, gives it to a callback and, except when voiding, closes the window.
 * Callbacks must therefore be set before the modal loop starts; pickBill sets and clears its own.
 */
#include "RetailBrowsers.h"
#include "RetailWindowSupport.h"

#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "RetailBrowse.h"
#include "modFunction.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// One hook shared by the three windows. Being static, it stays in force for later browsers until
// it is cleared.
std::function<void(RetailBrowser &)> RetailBrowser::onShown;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Tree nodes carry a key under this role: R for the root, or A, B or C plus the trimmed bill
// number for the bill, its date and its counter.
constexpr int KeyRole = Qt::UserRole;

// Amounts arrive as Money values; a plain stored count is read as one too.
using RetailWindow::moneyOf;

// A list column: caption in UTF-8, width in twips, and whether its cells are right-aligned as
// figures.
struct Column {
    const char *caption;
    int twips;
    bool number;
};

// The order must match the order in which showLines builds its cells, since only position ties the
// two together. Returns put price before quantity, the other kinds quantity before price, and held
// bills add the salesperson last.
QVector<Column> columnsOf(RetailBrowser::Kind kind)
{
    if (kind == RetailBrowser::Kind::Return)
        return {{"药品编码", 1400, false}, {"药品名称", 1500, false}, {"单位", 800, false}, {"规格", 1500, false},
                {"单价", 1200, true},     {"数量", 1200, true},     {"金额", 1200, true}};
    QVector<Column> cols{{"药品编码", 1400, false}, {"药品名称", 1500, false}, {"单位", 800, false},
                         {"规格", 1500, false},     {"数量", 800, true},       {"单价", 800, true},
                         {"金额", 1000, true},      {"批号", 1200, false}};
    if (kind == RetailBrowser::Kind::Held)
        cols.append({"销售员", 1200, false});
    return cols;
}
}

// Builds what the windows have in common, but no buttons and no rows: the derived constructors add
// those through button and FillTvw.
RetailBrowser::RetailBrowser(Kind kind, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_kind(kind)
{
    const bool ret = kind == Kind::Return;
    Label1 = new QLabel(ret ? QStringLiteral("请选择零售退货单号：") : QStringLiteral("请选择销售单号："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(ret ? QStringLiteral("零售退货明细：") : QStringLiteral("销售明细："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    if (!ret)
        Label2->setFrameShape(QFrame::Panel);

    tvw = new QTreeWidget(this);
    tvw->setObjectName(ret ? QStringLiteral("tvwSaleTH") : QStringLiteral("tvwsale"));
    tvw->setHeaderHidden(true);
    tvw->setColumnCount(1);

    lvw = new QTreeWidget(this);
    lvw->setObjectName(ret ? QStringLiteral("lvwSaleTHDetail") : QStringLiteral("lvwsaledetail"));
    lvw->setRootIsDecorated(false);
    lvw->setUniformRowHeights(true);
    lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    // IniLvw: the columns of the bill's lines.
    const QVector<Column> cols = columnsOf(kind);
    QStringList captions;
    for (const Column &c : cols)
        captions << QString::fromUtf8(c.caption);
    lvw->setHeaderLabels(captions);
    for (int i = 0; i < cols.size(); ++i)
        lvw->setColumnWidth(i, twipsToPixelsX(cols[i].twips));

    // Tree and list side by side, each under its label, with the splitter
    // between them; neither side shrinks below 100 twips.
    auto pane = [this](QLabel *label, QWidget *view) {
        auto *w = new QWidget(this);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(label);
        l->addWidget(view, 1);
        view->setMinimumWidth(twipsToPixelsX(100));
        return w;
    };
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ImgLine"));
    splitter->addWidget(pane(Label1, tvw));
    splitter->addWidget(pane(Label2, lvw));
    splitter->setChildrenCollapsible(false);
    // 45 twips are 3 pixels at 96 dpi; the floor keeps the handle from getting thinner than that
    // at a coarser scale.
    splitter->setHandleWidth(qMax(3, twipsToPixelsX(45)));
    splitter->setSizes({twipsToPixelsX(2595), twipsToPixelsX(8295)});
    // The tree keeps stretch factor 0, so width gained by a larger window goes to the lines.
    splitter->setStretchFactor(1, 1);
    // Handle 1 lies between the two panes; Qt keeps handle 0 hidden. Disabling it stops dragging,
    // while fitBillNumbers can still move the split in code.
    if (ret)
        splitter->handle(1)->setEnabled(false);   // this window's splitter stays put

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(twipsToPixelsX(60), twipsToPixelsY(60), twipsToPixelsX(60), twipsToPixelsY(60));
    // The splitter has to be item 0 and the button row item 1, because button() finds the row by
    // that index.
    main->addWidget(splitter, 1);
    main->addLayout(buttons);

    SetFormIcon(this);
    connect(tvw, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) { nodeClick(node); });
}

// A bill's node shows its whole number: the tree is widened to hold the
// widest node while the lines keep the greater part of the window.
void RetailBrowser::fitBillNumbers()
{
    // The tree gets what it needs up to two fifths of the total. With 1000 pixels split 200 and
    // 800, a need of 300 gives 300 and 700, and a need of 500 gives 400 and 600. If the widest
    // node already fits, the split is left alone.
    const int needed = TreeTextWidth(tvw);
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.size() == 2 && needed > sizes[0])
        splitter->setSizes({std::min(needed, total * 2 / 5), total - std::min(needed, total * 2 / 5)});
}

// Adds the button at the right end of the row, so the order of calls is the order on screen. The
// cast is unchecked and relies on layout item 1 being the row made in the constructor.
QPushButton *RetailBrowser::button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press the
    // focused one. With this off, Enter is left to the button a derived window names with
    // setDefault.
    b->setAutoDefault(false);
    b->setFixedSize(twipsToPixelsX(1155), twipsToPixelsY(345));
    static_cast<QBoxLayout *>(layout()->itemAt(1)->layout())->addWidget(b);
    return b;
}

// The fit waits for the show because the derived constructor fills the tree after this base is
// built.
void RetailBrowser::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    fitBillNumbers();
}

void RetailBrowser::showModal()
{
    CenterForm(this);
    // Cleared before the hook runs, since the hook may close the window. done() then sets the flag
    // and exec is skipped; otherwise exec would show the closed window again and wait.
    m_finished = false;
    if (onShown)
        onShown(*this);
    if (!m_finished)
        exec();
}

QString RetailBrowser::pickBill()
{
    QString picked;
    // The lambda writes to a local variable, so it must be removed before this method returns. It
    // replaces any handBack set earlier, and if two numbers are handed back the later one wins.
    handBack = [&picked](const QString &no) { picked = no; };
    showModal();
    handBack = nullptr;
    return picked;
}

// QDialog's accept() and reject() both end in done(), so the flag records either way of closing.
void RetailBrowser::done(int r)
{
    m_finished = true;
    QDialog::done(r);
}

QString RetailBrowser::nodeKey(const QTreeWidgetItem *item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

// Leaves the tree empty, without even a root, when the query fails or finds no bill. Otherwise
// every bill gets a date child and, except for returns, a counter child.
void RetailBrowser::FillTvw()
{
    const int days = gStation.BrowDays;
    tvw->clear();
    lvw->clear();
    m_shownBill.clear();
    QVector<RetailBrowse::Bill> bills;
    try {
        switch (m_kind) {
        case Kind::Sale: bills = RetailBrowse::retailBills(conn(), days); break;
        case Kind::Held: bills = RetailBrowse::heldBills(conn(), days); break;
        case Kind::Return: bills = RetailBrowse::returnBills(conn(), days); break;
        }
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    if (bills.isEmpty())
        return;

    const QString what = m_kind == Kind::Sale   ? QStringLiteral(" 日内零售单 ")
                         : m_kind == Kind::Held ? QStringLiteral(" 日内挂起的零售单 ")
                                                : QStringLiteral(" 日内零售退货单 ");
    QStyle *st = style();
    auto *root = new QTreeWidgetItem(tvw, {gSysPara.ShopName + QString::number(days) + what});
    root->setData(0, KeyRole, QStringLiteral("R"));
    root->setIcon(0, st->standardIcon(QStyle::SP_DirIcon));
    const bool ret = m_kind == Kind::Return;
    for (const RetailBrowse::Bill &b : bills) {
        const QString no = b.formNo.trimmed();
        auto *bill = new QTreeWidgetItem(root, {QStringLiteral("单号:") + b.formNo});
        // The key holds the trimmed number while the visible text keeps it as stored. GetFormNo
        // reads the text, so its result can carry padding that the key lacks.
        bill->setData(0, KeyRole, QStringLiteral("A") + no);
        bill->setIcon(0, st->standardIcon(QStyle::SP_FileIcon));
        const QString date = b.time.toString(QStringLiteral("yyyy-MM-dd"));
        auto *day = new QTreeWidgetItem(
            bill, {(ret ? QStringLiteral("零售退货日期:") : QStringLiteral("零售日期:")) + date});
        day->setData(0, KeyRole, QStringLiteral("B") + no);
        if (!ret) {
            day->setIcon(0, st->standardIcon(QStyle::SP_FileDialogInfoView));
            auto *counter = new QTreeWidgetItem(
                bill, {QStringLiteral("货位:") + b.stockId + QStringLiteral("售货员:") + b.salerId});
            counter->setData(0, KeyRole, QStringLiteral("C") + no);
            counter->setIcon(0, st->standardIcon(QStyle::SP_FileDialogInfoView));
        }
    }
    root->setExpanded(true);
}

QString RetailBrowser::GetFormNo() const
{
    const QTreeWidgetItem *node = tvw->currentItem();
    if (!node)
        return QString();
    const QString text = node->text(0);
    // The first colon decides: 单号:0012 gives 0012. A counter node has two, so 货位:3售货员:7 would give
    // 3售货员:7, which is no bill number.
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? text : text.mid(colon + 1);
}

// Making another node current fires currentItemChanged, so buttons and lines follow as they do
// after a click. An unknown key leaves the selection as it was.
bool RetailBrowser::selectNode(const QString &key)
{
    for (QTreeWidgetItemIterator it(tvw); *it; ++it)
        if (nodeKey(*it) == key) {
            tvw->setCurrentItem(*it);
            return true;
        }
    return false;
}

void RetailBrowser::nodeClick(QTreeWidgetItem *node)
{
    // A null node gives an empty key: the bill buttons go off and the lines stay untouched.
    const QString key = nodeKey(node);
    // Print, OK and void act on a bill: a date or counter node shows its
    // bill's lines but hands over no number.
    const bool onBill = key.startsWith(QLatin1Char('A'));
    for (QPushButton *b : m_billButtons)
        b->setEnabled(onBill);
    if (key.isEmpty())
        return;
    const QChar k = key.at(0);
    QTreeWidgetItem *billNode = nullptr;
    if (k == QLatin1Char('R') || k == QLatin1Char('A'))
        billNode = node;
    else if (k == QLatin1Char('B') || k == QLatin1Char('C') || k == QLatin1Char('D'))
        billNode = node->parent();
    else
        return;
    lvw->clear();
    if (k == QLatin1Char('R')) {
        m_shownBill = QStringLiteral("R");
        return;
    }
    // Drops the leading letter of the bill's own key, so A0012 becomes 0012. For a date or counter
    // node the key comes from its parent, so they load the same lines as the bill node.
    showLines(nodeKey(billNode).mid(1).trimmed());
}

// Only appends rows, so the caller must have cleared the list first. A failed read is reported
// before any row is added.
void RetailBrowser::showLines(const QString &formNo)
{
    RowSet rs;
    try {
        rs = m_kind == Kind::Return ? RetailBrowse::returnLines(conn(), formNo)
                                    : RetailBrowse::saleLines(conn(), formNo);
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    const bool ret = m_kind == Kind::Return;
    const QString priceCol = ret ? QStringLiteral("THPrice") : QStringLiteral("SalePrice");
    const QVector<Column> cols = columnsOf(m_kind);
    for (int r = 0; r < rs.count(); ++r) {
        // The amount is not read from the row but worked out from these two: 3 at 12.5 gives 37.5.
        // The price field has a different name in return lines.
        const Money qty = moneyOf(rs.value(r, QStringLiteral("Quantity")));
        const Money price = moneyOf(rs.value(r, priceCol));
        QStringList cells{rs.text(r, QStringLiteral("MediID")), rs.text(r, QStringLiteral("MediName")),
                          rs.text(r, QStringLiteral("Unit")), rs.text(r, QStringLiteral("Spec"))};
        if (ret) {
            cells << price.toString(3) << qty.toString(3) << (qty * price).toString(3);
        } else {
            cells << qty.toString(3) << price.toString(3) << (qty * price).toString(3)
                  << rs.text(r, QStringLiteral("BatchNo"));
            if (m_kind == Kind::Held)
                cells << rs.text(r, QStringLiteral("salerName"));
        }
        auto *item = new QTreeWidgetItem(lvw, cells);
        for (int c = 0; c < cols.size(); ++c)
            if (cols[c].number)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_shownBill = formNo;
}

// ---------------------------------------------------------------- sale bills

frmretailbrow::frmretailbrow(QWidget *parent) : RetailBrowser(Kind::Sale, parent)
{
    setObjectName(QStringLiteral("frmretailbrow"));
    setWindowTitle(QStringLiteral("浏览零售单"));
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("确定(&O)"));
    cmdcancel = button(QStringLiteral("cmdcancel"), QStringLiteral("取消(&C)"));
    cmdprint = button(QStringLiteral("cmdprint"), QStringLiteral("打印(&P)"));
    // nodeClick switches just the buttons in this list, so cancel stays usable whatever is
    // selected.
    m_billButtons = {cmdOk, cmdprint};
    setFixedSize(twipsToPixelsX(11145 - 120), twipsToPixelsY(6075 - 400));
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdprint, &QPushButton::clicked, this, [this] { cmdprint_Click(); });
    connect(cmdcancel, &QPushButton::clicked, this, [this] { reject(); });
    FillTvw();
    // Filling makes no node current, so both buttons start off and wait for nodeClick to see a
    // bill.
    cmdOk->setEnabled(false);
    cmdprint->setEnabled(false);
    // Enter on a bill pointed at takes it.
    cmdOk->setDefault(true);
}

// Closes the window once chooseSale has returned. The button is off meanwhile, so a second click
// during the callback does nothing; after an exception the window is still open and the button
// comes back on for another try.
void frmretailbrow::cmdOk_Click()
{
    if (!cmdOk->isEnabled())
        return;
    cmdOk->setEnabled(false);
    try {
        if (chooseSale)
            chooseSale(GetFormNo());
        accept();
    } catch (const DbError &e) {
        // Caught ahead of the general case so that the database error list reaches the log along
        // with the text.
        WriteErrLog(QStringLiteral("frmretailbrow"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmretailbrow"), QStringLiteral("cmdOK_Click"),
                    QString::fromStdString(e.what()), nullptr);
    }
    cmdOk->setEnabled(true);
}

// The number must be handed over before closing, because pickBill returns as soon as the modal
// loop ends.
void frmretailbrow::cmdprint_Click()
{
    if (!cmdprint->isEnabled())
        return;
    if (handBack)
        handBack(GetFormNo());
    accept();
}

// ---------------------------------------------------------------- held bills

FrmBrowSaleGd::FrmBrowSaleGd(QWidget *parent) : RetailBrowser(Kind::Held, parent)
{
    setObjectName(QStringLiteral("FrmBrowSaleGd"));
    setWindowTitle(QStringLiteral("浏览未复核的零售单"));
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("复核(&O)"));
    cmdprint = button(QStringLiteral("cmdprint"), QStringLiteral("作废(&P)"));
    cmdcancel = button(QStringLiteral("cmdcancel"), QStringLiteral("取消(&C)"));
    // 复核 has no action here: it stays off.
    m_billButtons = {cmdprint};
    resize(twipsToPixelsX(11115 - 120), twipsToPixelsY(6045 - 400));
    connect(cmdprint, &QPushButton::clicked, this, [this] { cmdprint_Click(); });
    connect(cmdcancel, &QPushButton::clicked, this, [this] { reject(); });
    FillTvw();
    cmdOk->setEnabled(false);
    cmdprint->setEnabled(false);
}

// Any answer but yes leaves the bill alone. Unlike the other handlers here, this one does not
// close the window.
void FrmBrowSaleGd::cmdprint_Click()
{
    if (!cmdprint->isEnabled())
        return;
    if (Msg::box(QStringLiteral("确定是否作废此零售零售单据？"), Msg::YesNo, Msg::Information, QStringLiteral("提示"))
        != Msg::AnsYes)
        return;
    const QString no = GetFormNo();
    // The opener gets the number before the void is tried, so receiving it does not mean that the
    // bill was voided.
    if (handBack)
        handBack(no);
    RetailBrowse::VoidResult result;
    try {
        // The number comes from the node's text, which may be padded, hence the trim.
        result = RetailBrowse::voidHeldBill(conn(), no.trimmed(), gCurUser.UserID);
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
        return;
    }
    if (result == RetailBrowse::VoidResult::Voided)
        Msg::info(QStringLiteral("单据作废成功！"));
}

// ---------------------------------------------------------------- return bills

FrmSaleTHBrow::FrmSaleTHBrow(QWidget *parent) : RetailBrowser(Kind::Return, parent)
{
    setObjectName(QStringLiteral("FrmSaleTHBrow"));
    setWindowTitle(QStringLiteral("浏览零退单"));
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("确定(&O)"));
    cmdcancel = button(QStringLiteral("cmdcancel"), QStringLiteral("取消(&C)"));
    cmdPrint = button(QStringLiteral("cmdPrint"), QStringLiteral("打印(&P)"));
    m_billButtons = {cmdOk, cmdPrint};
    resize(twipsToPixelsX(11115 - 120), twipsToPixelsY(5910 - 400));
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdcancel, &QPushButton::clicked, this, [this] { reject(); });
    FillTvw();
    cmdOk->setEnabled(false);
    cmdPrint->setEnabled(false);
    cmdOk->setDefault(true);
}

// chooseReturn runs while this window is still open; closing follows once it has returned.
void FrmSaleTHBrow::cmdOk_Click()
{
    if (!cmdOk->isEnabled())
        return;
    if (chooseReturn)
        chooseReturn(GetFormNo());
    accept();
}

// Goes through handBack rather than chooseReturn, so a browse started by pickBill gets its number
// from here.
void FrmSaleTHBrow::cmdPrint_Click()
{
    if (!cmdPrint->isEnabled())
        return;
    if (handBack)
        handBack(GetFormNo());
    accept();
}
