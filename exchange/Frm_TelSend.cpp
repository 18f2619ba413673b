/*
 * Runs the send window: the user picks nodes in a tree, their items gather in List1, and the
 * selected ones are queried from the main database and written as files for a receiver machine. An
 * undated node lists its items at once. A dated node first shows Frame2, and only Enter in the
 * last date field builds its queries, keeps them in m_queries by item text and lists the items.
 * Command1_Click then takes the kept query for such items and builds the others on the spot. Each
 * item tried ends in List2 when its file was written, or in List3 when it had no rows or failed.
 */
#include "Frm_TelSend.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace FileTransfer;

namespace {
const QString kHint = QStringLiteral("提示窗口");

QListWidget *list(QWidget *parent, const QString &name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

QLabel *caption(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #0000C0;"));
    return l;
}
}

Frm_TelSend::Frm_TelSend(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_TelSend"));
    setWindowTitle(QStringLiteral("拨号传输"));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(200);

    List1 = list(this, QStringLiteral("List1"));
    // Several items are chosen for one sending.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List2 = list(this, QStringLiteral("List2"));
    List3 = list(this, QStringLiteral("List3"));

    Frame2 = new QGroupBox(QStringLiteral("传输时间选择"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Combo1 = new QComboBox(Frame2);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumContentsLength(16);
    DTPicker1 = new QDateEdit(Frame2);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker2 = new QDateEdit(Frame2);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    auto *frameLay = new QGridLayout(Frame2);
    frameLay->addWidget(Combo1, 0, 0, 1, 2);
    frameLay->addWidget(new QLabel(QStringLiteral("从"), Frame2), 1, 0);
    frameLay->addWidget(DTPicker1, 1, 1);
    frameLay->addWidget(new QLabel(QStringLiteral("到"), Frame2), 2, 0);
    frameLay->addWidget(DTPicker2, 2, 1);

    Command1 = new QPushButton(QStringLiteral("数据传输"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 1 shows an empty bar; with 0 to 0 Qt would show a busy indicator instead.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    auto *left = new QVBoxLayout;
    left->addWidget(TreeView1, 1);
    left->addWidget(Frame2);
    auto *lists = new QGridLayout;
    lists->addWidget(caption(this, QStringLiteral("选 择 传 输 文 件")), 0, 0);
    lists->addWidget(caption(this, QStringLiteral("成功导出的文件")), 0, 1);
    lists->addWidget(caption(this, QStringLiteral("传输失败的文件")), 0, 2);
    lists->addWidget(List1, 1, 0);
    lists->addWidget(List2, 1, 1);
    lists->addWidget(List3, 1, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(Command1);
    auto *right = new QVBoxLayout;
    right->addLayout(lists, 1);
    right->addLayout(bottom);
    auto *lay = new QHBoxLayout(this);
    lay->addLayout(left);
    lay->addLayout(right, 1);

    // Connected by lambda because itemClicked also passes the column, which the handler has no use
    // for.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Enter and Delete reach the handlers through eventFilter, so a field without the filter keeps
    // Qt's own key handling.
    Combo1->installEventFilter(this);
    DTPicker1->installEventFilter(this);
    DTPicker2->installEventFilter(this);
    List1->installEventFilter(this);

    FillTree();
    Frame2->setVisible(false);
    // A failure to read the stock rooms is only logged: the window still opens, and nodes that
    // need no room can still be sent.
    try {
        FillStockCbo(Combo1);
        // No room is preselected, so chosenRoom() stays empty until the user picks one and a room
        // is never taken by default.
        Combo1->setCurrentIndex(-1);
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("Frm_TelSend"), QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    SetFormIcon(this);
    resize(900, 560);
    CenterForm(this);
    setWindowState(Qt::WindowMaximized);
}

// Builds three levels: root, groups, nodes. TreeView1_NodeClick relies on this shape, as it tells
// nodes from groups by their having no children and finds a node again by its caption.
void Frm_TelSend::FillTree()
{
    auto *root = new QTreeWidgetItem(TreeView1, {rootCaption()});
    QHash<QString, QTreeWidgetItem *> groupItems;
    for (const QString &g : groups())
        groupItems.insert(g, new QTreeWidgetItem(root, {g}));
    // Each node's group must be among groups(): value() gives null for an unknown one, and the
    // item would then have no place in the tree.
    for (const SendNode &n : sendNodes())
        new QTreeWidgetItem(groupItems.value(n.group), {n.caption});
    TreeView1->expandAll();
}

// All or nothing: every item is checked before the first is added, so a node with two items, one
// of them listed already, adds neither. The false result tells DTPicker2_Enter to leave the kept
// queries alone.
bool Frm_TelSend::addItems(const QStringList &items)
{
    for (const QString &item : items) {
        if (!List1->findItems(item, Qt::MatchExactly).isEmpty()) {
            Msg::box(QStringLiteral("对不起，列表中已有此文件"), Msg::OK, Msg::Information, kHint);
            return false;
        }
    }
    List1->addItems(items);
    return true;
}

// The room's id is the text before the first dash: "01 - Main" gives "01". No selection, no dash,
// or nothing before the dash gives an empty text, which callers treat as no room chosen.
QString Frm_TelSend::chosenRoom() const
{
    if (Combo1->currentIndex() < 0)
        return QString();
    const QString t = Combo1->currentText().trimmed();
    const int dash = t.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : t.left(dash).trimmed();
}

void Frm_TelSend::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node || node->childCount() > 0)
        return;   // the root and the groups
    const SendNode *n = findNode(node->text(0));
    if (!n)
        return;
    if (!n->dated) {
        addItems(n->items);
        return;
    }
    // Remembered because the queries are built later, at Enter in DTPicker2, when the click is
    // long over. Clicking an undated node leaves it as it is.
    m_datedNode = n->caption;
    Frame2->setVisible(true);
    // Both dates go back to today on each click of a dated node, so a range set for one node does
    // not carry over to the next.
    DTPicker1->setDate(QDate::currentDate());
    DTPicker2->setDate(QDate::currentDate());
    Combo1->setVisible(n->stockRoom);
    if (n->stockRoom)
        Combo1->setFocus();
    else
        DTPicker1->setFocus();
}

// Works in the order build, list, keep. If building fails or an item is listed already, m_queries
// is unchanged and still matches what List1 shows.
void Frm_TelSend::DTPicker2_Enter()
{
    const SendNode *n = findNode(m_datedNode);
    if (!n || !n->dated)
        return;
    const QString room = chosenRoom();
    // Both room nodes read one stock room: without one there is nothing to send.
    if (n->stockRoom && room.isEmpty()) {
        Msg::box(QStringLiteral("请你选择库房"), Msg::OK, Msg::Information, kHint);
        return;
    }
    // Collected apart from m_queries, so an error at the second item does not leave the first
    // one's query behind.
    QHash<QString, SendSql> queries;
    try {
        for (const QString &item : n->items)
            queries.insert(item, GetSendSql(item, DTPicker1->date(), DTPicker2->date(), room, gShopId.trimmed()));
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    // To send a listed item with another date range it must be deleted from List1 first; otherwise
    // the new queries are dropped here and the old range stays in force.
    if (!addItems(n->items))
        return;
    for (auto it = queries.cbegin(); it != queries.cend(); ++it)
        m_queries.insert(it.key(), it.value());
}

void Frm_TelSend::List1_Delete()
{
    QListWidgetItem *cur = List1->currentItem();
    if (!cur)
        return;
    // The text is copied now because the list item is destroyed below, and it is still needed as
    // the key into m_queries.
    const QString item = cur->text();
    if (Msg::box(QStringLiteral("你真的确认删除") + item + QStringLiteral(" 吗？"), Msg::OKCancel, Msg::Question,
                 QStringLiteral("删除提示")) != Msg::AnsOK)
        return;
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete List1->takeItem(List1->row(cur));
    // Items of undated nodes have no entry, and remove() then does nothing.
    m_queries.remove(item);
}

// Enter walks the fields in order: Combo1, DTPicker1, DTPicker2, then DTPicker2_Enter. Returning
// true consumes the key, so the widget itself does not handle it as well; everything else goes on
// to QWidget.
bool Frm_TelSend::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && o == Combo1) {
            if (chosenRoom().isEmpty())
                Msg::box(QStringLiteral("请你选择库房"), Msg::OK, Msg::Information, kHint);
            else
                DTPicker1->setFocus();
            return true;
        }
        if (enter && o == DTPicker1) {
            DTPicker2->setFocus();
            return true;
        }
        if (enter && o == DTPicker2) {
            DTPicker2_Enter();
            return true;
        }
        if (key == Qt::Key_Delete && o == List1) {
            List1_Delete();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// Sends item by item. A failure with one item is logged, puts it in List3 and lets the next one
// run; only a missing receiver folder ends the whole sending.
void Frm_TelSend::Command1_Click()
{
    List2->clear();
    int selected = 0;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected())
            ++selected;
    if (selected == 0) {
        Msg::box(QStringLiteral("请你选择要传输的数据"), Msg::OK, Msg::Information, kHint);
        return;
    }
    const QString server = Msg::input(QStringLiteral("请你输入数据传输的服务器名"), QStringLiteral("服务器配置")).trimmed();
    // The name becomes a folder of the share root: a host name and nothing else.
    if (server.isEmpty() || !isServerName(server)) {
        Msg::box(QStringLiteral("对不起，请你正确输入服务器名称"), Msg::OK, Msg::Information, kHint);
        return;
    }
    const QString storeId = gShopId.trimmed();
    Connection &c = MainConn();
    ProgressBar1->setRange(0, selected);
    ProgressBar1->setValue(0);
    // The texts are copied before the first query, with an empty text for each unselected row, so
    // the loop does not depend on List1 or its selection while message boxes are open.
    const QStringList items = [this] {
        QStringList l;
        for (int i = 0; i < List1->count(); ++i)
            l << (List1->item(i)->isSelected() ? List1->item(i)->text() : QString());
        return l;
    }();
    for (const QString &item : items) {
        if (!item.isEmpty()) {
            try {
                SendSql q;
                // Items starting with C need no dates or room, so their query is built now. The
                // others can only use the conditions kept by DTPicker2_Enter.
                if (item.startsWith(QLatin1Char('C')))
                    q = GetSendSql(item, QDate(), QDate(), QString(), storeId);
                else if (m_queries.contains(item))
                    q = m_queries.value(item);
                else
                    throw TransferError(QStringLiteral("没有此数据的传输条件：") + item);
                const RowSet rows = c.query(q.sql, q.args);
                if (rows.isEmpty()) {
                    // Nothing is sent: an empty file would empty the receiver's table.
                    Msg::box(QStringLiteral("对不起，你传出的") + item + QStringLiteral("数据没有记录"), Msg::OK,
                             Msg::Information, kHint);
                    List3->addItem(item);
                } else {
                    const QString folder = receiverFolder(server, storeId);
                    // Checked again after each creation, so sending goes on only once the folder
                    // is really there. Later items find it and pass without a question.
                    while (!QFileInfo(folder).isDir()) {
                        if (Msg::box(QStringLiteral("对不起，对方机器上没有接收数据的文件夹，是否现在创建？"), Msg::YesNo,
                                     Msg::Question, kHint) != Msg::AnsYes) {
                            Msg::box(QStringLiteral("数据传输无法进行，请建立后再进行传输"), Msg::OK, Msg::Information,
                                     QStringLiteral("失败提示"));
                            // Leaves the whole sending: files already sent stay in List2, while
                            // this item and those after it appear in neither result list.
                            return;
                        }
                        try {
                            makeReceiverFolder(server, storeId);
                        } catch (const DbError &e) {
                            WriteErrLog(QStringLiteral("Frm_TelSend"), QStringLiteral("Command1_Click"), e.text());
                            Msg::box(QStringLiteral("数据传输无法进行，请建立后再进行传输") + QStringLiteral("\n")
                                         + e.text(),
                                     Msg::OK, Msg::Information, QStringLiteral("失败提示"));
                            return;
                        }
                    }
                    // The name is listed only after sendRows has returned, so an exception in it
                    // leads to List3 instead.
                    List2->addItem(sendRows(c, item, q, rows, storeId, folder));
                }
            } catch (const DbError &e) {
                // Handled ahead of std::exception so that the database's own error list reaches
                // the log; null is passed when that list is empty.
                WriteErrLog(QStringLiteral("Frm_TelSend"), QStringLiteral("Command1_Click"), item + QStringLiteral("：") + e.text(),
                            e.dbErrors().isEmpty() ? nullptr : &e.dbErrors());
                List3->addItem(item);
            } catch (const std::exception &e) {
                WriteErrLog(QStringLiteral("Frm_TelSend"), QStringLiteral("Command1_Click"),
                            item + QStringLiteral("：") + QString::fromStdString(e.what()));
                List3->addItem(item);
            }
        }
        // Counts items tried, failed ones included. With rows A, blank, B the value goes 1, 1, 2
        // and ends at the maximum, the number selected.
        ProgressBar1->setValue(qMin(ProgressBar1->value() + (item.isEmpty() ? 0 : 1), ProgressBar1->maximum()));
    }
}
