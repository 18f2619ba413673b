/*
 * Shows one dialog whose tree and list follow a single key string. A click or a move of the
 * current tree item ends in ShowBillLines, which calls the configured reader and records both the
 * bill listed and the bill chosen. The two are kept apart because the root can empty the list
 * without dropping the choice, and run() returns the choice once the dialog ends. The ways of
 * closing differ mainly in what they do to that choice before the dialog's result is set. Widths
 * are configured in twips and converted to pixels where widgets are sized.
 */
#include "BillTreePicker.h"
#include <QDateTime>
#include "Money.h"
#include "RowSet.h"
#include "FlexGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// Shared by every picker and kept until it is assigned again; a hook passed to run() takes
// precedence over it.
std::function<void(BillTreePicker &)> BillTreePicker::onShown;

namespace {
// The least widths the splitter leaves the tree and the list, in twips.
constexpr int TreeLeast = 100;
constexpr int ListLeast = 5000;
// The tree's width before fitTree widens it to suit the bill numbers.
constexpr int TreeStart = 3075;
}

// The configuration is moved into the member, so everything below reads m_config and not the
// emptied parameter. The layouts and the fixed sizes must exist before FillBillTree, because it
// ends in fitTree, which measures the laid-out widgets and enlarges the dialog from its present
// width.
BillTreePicker::BillTreePicker(Config config, QWidget *parent) : QDialog(parent), m_config(std::move(config))
{
    setObjectName(m_config.objectName);
    setWindowTitle(m_config.title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetFormIcon(this);

    Label1 = new QLabel(m_config.treeCaption, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tvwOrder = new QTreeWidget(this);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    ImgLine = new QLabel(this);
    ImgLine->setObjectName(QStringLiteral("ImgLine"));
    ImgLine->setCursor(Qt::SizeHorCursor);
    // At least one pixel wide, so the strip can still be grabbed if the conversion rounds down to
    // nothing.
    ImgLine->setFixedWidth(std::max(1, twipsToPixelsX(90)));
    ImgLine->installEventFilter(this);
    Label2 = new QLabel(m_config.listCaption, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setVisible(!m_config.listCaption.isEmpty());
    lvwOrderDetail = new QTreeWidget(this);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    SetListColumns();
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {cmdOK, cmdCancel})
        b->setFixedSize(twipsToPixelsX(1155), std::max(twipsToPixelsY(310), b->sizeHint().height()));

    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(tvwOrder, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(Label2);
    right->addWidget(lvwOrderDetail, 1);
    auto *panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addLayout(left);
    panes->addWidget(ImgLine);
    panes->addLayout(right, 1);
    m_controls = new QHBoxLayout;
    m_controls->addStretch(1);
    m_controls->addWidget(cmdOK);
    m_controls->addWidget(cmdCancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(panes, 1);
    all->addLayout(m_controls);

    setFixedSize(twipsToPixelsX(m_config.sizeTwips.width()), twipsToPixelsY(m_config.sizeTwips.height()));
    tvwOrder->setFixedWidth(twipsToPixelsX(TreeStart));
    FillBillTree(m_config.rootText, m_config.bills);

    connect(tvwOrder, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { NodeClick(item); });
    // The arrow keys point as the mouse does.
    connect(tvwOrder, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { NodeClick(item); });
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    tvwOrder->setFocus();
}

// A column without a configured width keeps the header's default. Headings are aligned by the same
// rightFrom as the cells in ShowBillLines, so with rightFrom 5 columns 0 to 4 are left-aligned and
// 5 onwards right-aligned.
void BillTreePicker::SetListColumns()
{
    lvwOrderDetail->setHeaderLabels(m_config.columns);
    for (int c = 0; c < m_config.columns.size(); ++c) {
        if (c < m_config.widths.size())
            lvwOrderDetail->setColumnWidth(c, twipsToPixelsX(m_config.widths[c]));
        lvwOrderDetail->headerItem()->setTextAlignment(
            c, (c >= m_config.rightFrom ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

void BillTreePicker::FillBillTree(const QString &rootText, const QVector<Bill> &bills)
{
    {
        // Clearing the tree and setting the current item would both emit currentItemChanged and
        // run NodeClick on a half-built tree. The block ends with this scope, before the choice is
        // reset.
        const QSignalBlocker quiet(tvwOrder);
        tvwOrder->clear();
        const QString keys = m_config.detailKeys;
        auto *root = new QTreeWidgetItem(tvwOrder, {rootText});
        root->setData(0, Qt::UserRole, QStringLiteral("R"));
        for (const Bill &b : bills) {
            const QString no = b.number.trimmed();
            auto *node = new QTreeWidgetItem(root, {m_config.billPrefix + no});
            node->setData(0, Qt::UserRole, QStringLiteral("A") + no);
            for (int d = 0; d < b.details.size(); ++d) {
                // Without configured keys detail 0 gets B and detail 1 gets C. If the keys are too
                // short, the letter still goes by position: with one key given, detail 1 is C.
                const QChar letter = d < keys.size() ? keys.at(d) : QChar(u'B' + d);
                auto *kid = new QTreeWidgetItem(node, {b.details[d]});
                kid->setData(0, Qt::UserRole, letter + no);
            }
        }
        root->setExpanded(true);
        tvwOrder->setCurrentItem(root);
    }
    lvwOrderDetail->clear();
    m_choice = QStringLiteral("R");
    m_listed = m_choice;
    fitTree();
}

// Every bill's node shows its whole number: the tree is widened to hold the
// widest, the dialog growing with it as far as the screen allows; the list
// keeps more than its least width.
void BillTreePicker::fitTree()
{
    if (!tvwOrder->topLevelItem(0))
        return;
    // The partner and its bills; a detail node (a memo) may stay cut.
    const int needed = TreeTextWidth(tvwOrder, 1);
    // Applies any pending layout first, so that the widths read below are the real ones.
    layout()->activate();
    const int grow = needed - tvwOrder->width();
    if (grow <= 0)
        return;
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Room for the window's frame on the screen.
    const int most = s ? s->availableGeometry().width() - 16 : width() + grow;
    const int wider = std::clamp(width() + grow, width(), std::max(width(), most));
    const int listLeast = twipsToPixelsX(ListLeast) + 2;
    // The list's width if the tree got all it needs. Say the tree needs 100 pixels more, the list
    // has 400 and the screen lets the dialog grow by only 20: the list would drop to 320. With a
    // least width of 335 that is 15 short, so the tree is set 15 below its needed width.
    const int list = lvwOrderDetail->width() + (wider - width()) - grow;
    setFixedWidth(wider);
    tvwOrder->setFixedWidth(needed - std::max(0, listLeast - list));
    layout()->activate();
}

QString BillTreePicker::run(const std::function<void()> &hook)
{
    CenterForm(this);
    // Clears the result of an earlier run, since the test after the hook reads it.
    setResult(0);
    std::function<void()> shown = hook;
    if (!shown && onShown)
        shown = [this] { onShown(*this); };
    bool modal = true;
    if (shown) {
        shown();
        // An accepted dialog has a nonzero result, but a cancelled one has 0 like an untouched
        // one, so visibility is tested too. Entering exec() after a cancel would show the dialog
        // again.
        modal = result() == 0 && isVisible();
    }
    if (modal)
        exec();
    // Catches endings that did not go through cmdCancel_Click, such as a hook that leaves the
    // dialog hidden after choosing a bill.
    if (m_config.closeCancels && result() != QDialog::Accepted)
        m_choice.clear();
    return m_choice;
}

void BillTreePicker::addControl(QWidget *control)
{
    // The row ends with the stretch, OK and Cancel, so the new control goes in just before the
    // stretch. The first lands at index 0 and the next at index 1, which keeps them in the order
    // of the calls.
    m_controls->insertWidget(m_controls->count() - 3, control);
}

void BillTreePicker::NodeClick(QTreeWidgetItem *node)
{
    if (node)
        NodeClick(node->data(0, Qt::UserRole).toString());
}

// Drops the leading letter, so A123 and B123 both list bill 123. The empty key is turned away
// first because at(0) needs a character.
void BillTreePicker::NodeClick(const QString &key)
{
    if (key.isEmpty())
        return;
    // A detail node stands for its bill.
    ShowBillLines(key.at(0) == QLatin1Char('R') ? QStringLiteral("R") : key.mid(1));
}

void BillTreePicker::ShowBillLines(const QString &number)
{
    // One mouse click can arrive twice, through itemClicked and currentItemChanged; the second
    // call stops here and does not read the lines again.
    if (number == m_listed)
        return;
    lvwOrderDetail->clear();
    m_listed = number;
    if (number == QLatin1String("R")) {
        // With rootKeepsChoice, pointing at bill 123 and then at the root leaves 123 chosen while
        // the list is empty. Pointing at 123 again reads its lines anew, as the listed key is now
        // R.
        if (!m_config.rootKeepsChoice)
            m_choice = number;
        return;
    }
    if (m_config.lines) {
        ++m_reads;
        const QVector<QStringList> rows = m_config.lines(number);
        for (const QStringList &r : rows) {
            auto *item = new QTreeWidgetItem(lvwOrderDetail, r);
            for (int c = m_config.rightFrom; c < r.size(); ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // Set after the reader has run, so a reader that asks for choice() still sees the previous
    // one.
    m_choice = number;
}

void BillTreePicker::cmdOK_Click()
{
    if (m_config.ok) {
        m_config.ok(*this);
        return;
    }
    // Both R and an empty choice are too short to pass. The limit is exclusive: 16 bytes bring up
    // the message, 17 are accepted.
    if (GetByteLen(m_choice.trimmed()) > 16) {
        accept();
        return;
    }
    ShowMsg(m_config.chooseItem, 1);
}

// Meant for a configured ok handler. It accepts even when the choice is dropped, so the caller of
// run() tells the cases apart by the returned text; accepting also keeps the closeCancels rule in
// run() from clearing a kept choice.
void BillTreePicker::finish(bool keepChoice)
{
    if (!keepChoice)
        m_choice.clear();
    accept();
}

void BillTreePicker::cmdCancel_Click()
{
    lvwOrderDetail->clear();
    m_choice.clear();
    m_listed.clear();
    // Named with its class because the override below may call this method, and a plain reject()
    // would then recurse.
    QDialog::reject();
}

void BillTreePicker::reject()
{
    if (m_config.closeCancels)
        cmdCancel_Click();
    else
        QDialog::reject();
}

void BillTreePicker::keyPressEvent(QKeyEvent *event)
{
    // Taken before QDialog sees it: its own handling calls reject(), which keeps the choice unless
    // closeCancels is set.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BillTreePicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Repeated at every show, so a picker that is run again also starts with the keys on the tree.
    tvwOrder->setFocus();
}

// A move past a limit is refused whole, not shortened. With the list at 5600 twips, a move of 600
// would leave exactly 5000 and is refused, while 585 leaves 5015 and passes. Only the tree's width
// is set; the list takes up the difference, as the dialog's width is fixed.
bool BillTreePicker::moveSplitter(int dxTwips)
{
    layout()->activate();
    const int treeW = pixelsToTwipsX(tvwOrder->width());
    const int listW = pixelsToTwipsX(lvwOrderDetail->width());
    if (treeW + dxTwips <= TreeLeast || listW - dxTwips <= ListLeast)
        return false;
    tvwOrder->setFixedWidth(tvwOrder->width() + twipsToPixelsX(dxTwips));
    layout()->activate();
    return true;
}

bool BillTreePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgLine) {
        // The cast holds only for the three mouse cases below, so the pointer must not be used in
        // any other.
        auto *me = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragX = int(me->globalPosition().x());
                ImgLine->setStyleSheet(QStringLiteral("background: palette(mid);"));
            }
            return true;
        case QEvent::MouseMove:
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                const int x = int(me->globalPosition().x());
                // The starting point advances only on an accepted move. If going from 300 to 340
                // is refused, the next attempt is still measured from 300, so the splitter stays
                // in step with the pointer when it comes back.
                if (moveSplitter(pixelsToTwipsX(x - m_dragX)))
                    m_dragX = x;
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            ImgLine->setStyleSheet(QString());
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The date comes before the memo, so with the default detail keys they become the B and C nodes.
// An invalid CreateDate formats as empty text and leaves just the caption.
QVector<BillTreePicker::Bill> BillTreePicker::datedBills(const RowSet &rs, const QString &numberColumn,
                                                         const QString &dateCaption)
{
    QVector<Bill> bills;
    for (int i = 0; i < rs.count(); ++i)
        bills.append({rs.text(i, numberColumn).trimmed(),
                      {dateCaption + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                       QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))}});
    return bills;
}

// The order of the fields must match the captions in settledColumns, since cells are placed by
// position.
QVector<QStringList> BillTreePicker::settledLines(const RowSet &l)
{
    QVector<QStringList> rows;
    for (int i = 0; i < l.count(); ++i)
        rows.append({l.text(i, QStringLiteral("mediid")), l.text(i, QStringLiteral("mediname")),
                     l.text(i, QStringLiteral("unit")), l.text(i, QStringLiteral("spec")),
                     l.text(i, QStringLiteral("factory")), Money::fromStored(l.value(i, QStringLiteral("formmoney"))).toString(3),
                     Money::fromStored(l.value(i, QStringLiteral("settlemoney"))).toString(3)});
    return rows;
}

// Replaces captions and widths but leaves rightFrom to the caller; the two amounts are columns 5
// and 6.
void BillTreePicker::settledColumns(Config &config)
{
    config.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),    QStringLiteral("规格"),
                      QStringLiteral("生产厂家"), QStringLiteral("合计金额"), QStringLiteral("已结金额")};
    config.widths = {1000, 1500, 800, 1000, 1500, 1200, 1200};
}
