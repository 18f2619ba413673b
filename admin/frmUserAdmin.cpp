/*
 * Shows user groups and their users in a tree and edits the picked one in a stacked panel. The
 * lists are filled first, then the tree; a click on a node loads its panel and sets the mode and
 * the new-record flag that Save reads to decide what to write. Group rights travel as a string of
 * 0 and 1, one position per right number, which is unpacked into the list on display and rebuilt
 * on save. Adding a record or deleting one ends in a reload of the tree, and Cancel simply loads
 * the current node again.
 */
#include "frmUserAdmin.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Codes are compared as text, so the leading zeros count, and the values compared with them are
// trimmed first. The group and the user constant share a value but belong to separate code ranges.
const QString kAdminGroup = QStringLiteral("0001");
const QString kAdminUser = QStringLiteral("0001");
const QString kTitle = QStringLiteral("提示");

// Accepts null because the caller asks for the row after the last one, for which the list returns
// no item.
bool isCheckRight(const QListWidgetItem *item)
{
    return item && item->text().contains(QStringLiteral("复核"));
}

// Rights the edition does not sell are left out of the list; their stored
// value stays as it is.
bool hiddenByEdition(int right)
{
    // The numbers are right ids, not list rows. With edition 1 and version 5 only rights 20 and 21
    // are hidden, while version 4.5 of the same edition hides the six of the older list. Any
    // edition other than 0 and 1 hides nothing from version 5 on.
    static const QList<int> retail{5, 6, 11, 12, 17, 22, 23, 24, 25, 26, 27, 30, 31, 40, 44};
    static const QList<int> oldVersion{5, 6, 22, 23, 40, 44};
    const float v = gVersion.VersionNumber;
    switch (gVersion.Edition) {
    case 0:
        return retail.contains(right);
    case 1:
        return v >= 5 ? (right == 20 || right == 21) : oldVersion.contains(right);
    default:
        return v < 5 && oldVersion.contains(right);
    }
}

// Also used for success notices, not just for refusals.
void warn(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Exclamation, kTitle);
}
}

frmUserAdmin::frmUserAdmin(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUserAdmin"));
    setWindowTitle(QStringLiteral("用户管理"));
    auto *outer = new QVBoxLayout(this);

    tbCommand = new QToolBar(this);
    tbCommand->setObjectName(QStringLiteral("tbCommand"));
    tbCommand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The key becomes the object name, by which an action can be looked up, and the letter becomes
    // an Alt shortcut matching the one marked in the caption.
    auto action = [this](const char *key, const char *caption, const char *letter) {
        QAction *a = tbCommand->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(key));
        a->setShortcut(QKeySequence(QStringLiteral("Alt+") + QString::fromUtf8(letter)));
        return a;
    };
    actAdd = action("Add", "添加(&A)", "A");
    auto *addMenu = new QMenu(this);
    actAddGroup = addMenu->addAction(QStringLiteral("添加用户组(&F)"));
    actAddGroup->setObjectName(QStringLiteral("AddGroup"));
    actAddUser = addMenu->addAction(QStringLiteral("添加用户(&D)"));
    actAddUser->setObjectName(QStringLiteral("AddUser"));
    actAdd->setMenu(addMenu);
    // Splits the button: its face runs Add, which picks the kind of record from the tree, and the
    // arrow opens the menu with the two explicit choices.
    if (auto *b = qobject_cast<QToolButton *>(tbCommand->widgetForAction(actAdd)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    actUpdate = action("Update", "更新(&U)", "U");
    actDelete = action("Delete", "删除(&D)", "D");
    actCancel = action("Cancel", "放弃(&C)", "C");
    actRefresh = action("Refresh", "刷新(&R)", "R");
    actEditPassword = action("EditPassword", "密码(&P)", "P");
    actExit = action("Exit", "退出(&X)", "X");
    outer->addWidget(tbCommand);

    auto *body = new QHBoxLayout;
    tvwUsers = new QTreeWidget(this);
    tvwUsers->setHeaderHidden(true);
    tvwUsers->setMinimumWidth(220);
    body->addWidget(tvwUsers, 1);
    panels = new QStackedWidget(this);
    body->addWidget(panels, 2);
    outer->addLayout(body, 1);

    // The three panels are made without a parent; the stacked widget takes ownership when they are
    // added. Which panel is current also serves as state, since Save, Delete and EditPassword test
    // it before they act.
    fraTop = new QWidget;
    auto *top = new QVBoxLayout(fraTop);
    auto *topTitle = new QLabel(QStringLiteral("用户管理"));
    QFont f = topTitle->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    topTitle->setFont(f);
    top->addWidget(topTitle);
    auto *topText = new QLabel(QStringLiteral("选定用户组, 用户可以查看其详细信息,修改,添加用户和用户组."));
    topText->setWordWrap(true);
    top->addWidget(topText);
    top->addStretch();
    panels->addWidget(fraTop);

    fraGroup = new QWidget;
    auto *g = new QFormLayout(fraGroup);
    g->addRow(new QLabel(QStringLiteral("用户组")));
    txtGroupID = new QLineEdit;
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    g->addRow(QStringLiteral("用户组编号："), txtGroupID);
    txtGroupName = new QLineEdit;
    txtGroupName->setObjectName(QStringLiteral("txtGroupName"));
    g->addRow(QStringLiteral("用户组名称："), txtGroupName);
    lstGroupRight = new QListWidget;
    lstGroupRight->setObjectName(QStringLiteral("lstGroupRight"));
    // In this mode a click toggles one row and leaves the others alone, so RightClicked sees the
    // state after the toggle.
    lstGroupRight->setSelectionMode(QAbstractItemView::MultiSelection);
    g->addRow(QStringLiteral("用户组权限："), lstGroupRight);
    panels->addWidget(fraGroup);

    fraUser = new QWidget;
    auto *u = new QFormLayout(fraUser);
    u->addRow(new QLabel(QStringLiteral("用户")));
    txtUserID = new QLineEdit;
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    u->addRow(QStringLiteral("用户编号:"), txtUserID);
    txtUserName = new QLineEdit;
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    u->addRow(QStringLiteral("用户名称:"), txtUserName);
    cboGroupofUser = new QComboBox;
    cboGroupofUser->setObjectName(QStringLiteral("cboGroupofUser"));
    u->addRow(QStringLiteral("所属用户组:"), cboGroupofUser);
    txtPassword = new QLineEdit;
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    u->addRow(QStringLiteral("用户密码:"), txtPassword);
    txtRePassword = new QLineEdit;
    txtRePassword->setObjectName(QStringLiteral("txtRePassword"));
    txtRePassword->setEchoMode(QLineEdit::Password);
    u->addRow(QStringLiteral("确认密码:"), txtRePassword);
    chkEnable = new QCheckBox(QStringLiteral("是否使用该用户"));
    chkEnable->setObjectName(QStringLiteral("chkEnable"));
    u->addRow(QString(), chkEnable);
    panels->addWidget(fraUser);

    // This signal comes from mouse clicks, not from a change of the current item in code. That is
    // why FillTree and SelectNode call NodeClick themselves after setting the current item.
    connect(tvwUsers, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { NodeClick(n); });
    connect(lstGroupRight, &QListWidget::itemClicked, this, &frmUserAdmin::RightClicked);
    connect(actAdd, &QAction::triggered, this, &frmUserAdmin::Add);
    connect(actAddGroup, &QAction::triggered, this, &frmUserAdmin::AddGroup);
    connect(actAddUser, &QAction::triggered, this, &frmUserAdmin::AddUser);
    connect(actUpdate, &QAction::triggered, this, &frmUserAdmin::Save);
    connect(actDelete, &QAction::triggered, this, &frmUserAdmin::Delete);
    connect(actCancel, &QAction::triggered, this, &frmUserAdmin::Cancel);
    connect(actRefresh, &QAction::triggered, this, &frmUserAdmin::Refresh);
    connect(actEditPassword, &QAction::triggered, this, &frmUserAdmin::EditPassword);
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    resize(760, 520);
    SetFormIcon(this);
    CenterForm(this);
    try {
        // The rights list must be there before the tree, because FillTree ends by showing the
        // first group and marks that group's rights in the list. The combo must also be filled
        // before a user is shown, as NodeClick looks up the user's group in it.
        FillRightList();
        FillGroupCombo();
        FillTree();
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    WriteOperLog(QStringLiteral("进入用户管理系统"));
}

// Tests the logged-in user's group, not the user shown in the panel.
bool frmUserAdmin::currentIsAdmin() const
{
    return gCurUser.GroupID.trimmed() == kAdminGroup;
}

void frmUserAdmin::FillRightList()
{
    lstGroupRight->clear();
    m_rightIds.clear();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelRight"));
    for (int r = 0; r < rs.count(); ++r) {
        const int id = rs.value(r, QStringLiteral("RightID")).toInt();
        // The id is kept even for a right that is then left out of the list, so that
        // BuildRightString can carry its stored value over.
        m_rightIds << id;
        if (hiddenByEdition(id))
            continue;
        auto *item = new QListWidgetItem(rs.text(r, QStringLiteral("RightName")), lstGroupRight);
        // The id goes with the item because hidden rights make the row number differ from the
        // right number.
        item->setData(Qt::UserRole, id);
    }
    // The highest right number sets the length of the string BuildRightString produces; with no
    // row it is 0 and the string is empty.
    const RowSet mx = DataEnv::instance().open(QStringLiteral("SelMaxRight"));
    m_maxRight = mx.isEmpty() ? 0 : mx.value(0, 0).toInt();
}

// Entries have the form code-name, for example "0002-" followed by the name. NodeClick and AddUser
// search by the code and the hyphen, and Save passes the whole text to GetItemCode, so the form
// must stay the same in all these places.
void frmUserAdmin::FillGroupCombo()
{
    cboGroupofUser->clear();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("UserGroupList"));
    for (int r = 0; r < rs.count(); ++r)
        cboGroupofUser->addItem(rs.text(r, QStringLiteral("GroupID")).trimmed() + QStringLiteral("-")
                                + rs.text(r, QStringLiteral("GroupName")).trimmed());
}

// Rebuilds the whole tree, with one query for the groups and one more per group for its users. All
// earlier item pointers are invalid afterwards; use the key with SelectNode to get back to a
// record.
void frmUserAdmin::FillTree()
{
    tvwUsers->clear();
    auto *root = new QTreeWidgetItem(tvwUsers, {QStringLiteral("用户管理")});
    // Each node holds its key in the first role and its kind in the second. NodeClick, Add and
    // AddUser branch on the kind.
    root->setData(0, Qt::UserRole, QStringLiteral("USERADMIN"));
    root->setData(0, Qt::UserRole + 1, QStringLiteral("Top"));
    try {
        const RowSet groups = DataEnv::instance().open(QStringLiteral("UserGroupList"));
        for (int r = 0; r < groups.count(); ++r) {
            const QString gid = groups.text(r, QStringLiteral("GroupID")).trimmed();
            auto *gn = new QTreeWidgetItem(root, {groups.text(r, QStringLiteral("GroupName")).trimmed()});
            // The letter in front keeps group and user keys apart: group 0001 is "A0001" and user
            // 0001 is "B0001". Readers strip it with mid(1).
            gn->setData(0, Qt::UserRole, QStringLiteral("A") + gid);
            gn->setData(0, Qt::UserRole + 1, QStringLiteral("Group"));
            const RowSet users = DataEnv::instance().open(QStringLiteral("UserInSameGroup"), {gid});
            for (int k = 0; k < users.count(); ++k) {
                auto *un = new QTreeWidgetItem(gn, {users.text(k, QStringLiteral("UserName")).trimmed()});
                un->setData(0, Qt::UserRole, QStringLiteral("B") + users.text(k, QStringLiteral("UserID")).trimmed());
                un->setData(0, Qt::UserRole + 1, QStringLiteral("User"));
            }
        }
    } catch (const DbError &e) {
        // A failed read does not leave the method: the nodes built so far stay, and the selection
        // below still finds at least the root.
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
    root->setExpanded(true);
    // Falls back to the root when there are no groups, so there is a current item after every
    // fill.
    QTreeWidgetItem *first = root->childCount() > 0 ? root->child(0) : root;
    tvwUsers->setCurrentItem(first);
    NodeClick(first);
}

// Walks all nodes and returns the first with this key, or null, in which case SelectNode leaves
// the selection as it is.
QTreeWidgetItem *frmUserAdmin::node(const QString &key) const
{
    for (QTreeWidgetItemIterator it(tvwUsers); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

void frmUserAdmin::SelectNode(const QString &key)
{
    if (QTreeWidgetItem *n = node(key)) {
        tvwUsers->setCurrentItem(n);
        NodeClick(n);
    }
}

// Update and Cancel go together: both need a record on screen. While a new record is being typed,
// Add is off and these two are on.
void frmUserAdmin::setButtons(bool add, bool save)
{
    actAdd->setEnabled(add);
    actUpdate->setEnabled(save);
    actCancel->setEnabled(save);
}

// The flag is more than a display state: for an existing user Save takes an open password pair as
// a request to change the password.
void frmUserAdmin::setPasswordOpen(bool open)
{
    m_passwordOpen = open;
    for (QLineEdit *box : {txtPassword, txtRePassword}) {
        box->setReadOnly(!open);
        box->setEnabled(open);
    }
}

void frmUserAdmin::NodeClick(QTreeWidgetItem *n)
{
    if (!n)
        return;
    const QString tag = n->data(0, Qt::UserRole + 1).toString();
    const QString key = n->data(0, Qt::UserRole).toString();
    // The top page holds no record, and mode and new flag keep their old values here. Save does
    // nothing in this state because it also compares the current panel with the mode.
    if (tag == QLatin1String("Top")) {
        panels->setCurrentWidget(fraTop);
        setButtons(true, false);
        return;
    }
    if (tag == QLatin1String("Group")) {
        panels->setCurrentWidget(fraGroup);
        setButtons(true, true);
        actAddGroup->setEnabled(true);
        actAddUser->setEnabled(true);
        const QString gid = key.mid(1);
        txtGroupID->setText(gid);
        // The code identifies the record for the update, so it can be typed only while adding.
        txtGroupID->setReadOnly(true);
        txtGroupName->setText(n->text(0));
        m_mode = ModeGroup;
        m_new = false;
        showGroupRights(gid);
        txtUserID->clear();
        return;
    }
    panels->setCurrentWidget(fraUser);
    setButtons(true, true);
    actAddGroup->setEnabled(true);
    actAddUser->setEnabled(true);
    // Closing the boxes drops a password change that was begun but not saved, so it cannot carry
    // over to the next user.
    setPasswordOpen(false);
    txtPassword->clear();
    txtRePassword->clear();
    const QString uid = key.mid(1).trimmed();
    txtUserID->setText(uid);
    txtUserID->setReadOnly(true);
    txtUserName->setText(n->text(0));
    // The group comes from the parent node, with its letter cut off, and not from the user's own
    // row.
    const QString gid = n->parent() ? n->parent()->data(0, Qt::UserRole).toString().mid(1) : QString();
    // The hyphen makes the prefix match exact: "1-" finds group 1 but not group 10.
    const int idx = cboGroupofUser->findText(gid + QStringLiteral("-"), Qt::MatchStartsWith);
    if (idx >= 0)
        cboGroupofUser->setCurrentIndex(idx);
    bool enabled = true;
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("UserInSameGroup"), {gid});
        // The query returns every user of the group, so the row of this one is picked out here. A
        // user no longer found there is shown as not enabled.
        const RowSet mine = rs.filtered(QStringLiteral("UserID"), uid);
        enabled = !mine.isEmpty() && mine.value(0, QStringLiteral("Enable")).toInt() == 1;
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    chkEnable->setChecked(enabled);
    // The built-in user can be neither moved to another group nor switched off from this panel.
    const bool protectedUser = uid == kAdminUser;
    cboGroupofUser->setEnabled(!protectedUser);
    chkEnable->setEnabled(!protectedUser);
    m_mode = ModeUser;
    m_new = false;
}

// Right number n is the character at position n - 1. With "101" stored, rights 1 and 3 are
// selected, right 2 is not, and right 4 lies past the end and counts as not granted. After a
// failed read the string is empty and nothing is selected.
void frmUserAdmin::showGroupRights(const QString &groupId)
{
    m_storedRights.clear();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelGroupRight"), {groupId});
        if (!rs.isEmpty())
            m_storedRights = rs.text(0, QStringLiteral("RightIndex")).trimmed();
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    const QSignalBlocker block(lstGroupRight);
    for (int i = 0; i < lstGroupRight->count(); ++i) {
        QListWidgetItem *item = lstGroupRight->item(i);
        const int id = item->data(Qt::UserRole).toInt();
        item->setSelected(id >= 1 && id <= m_storedRights.size() && m_storedRights.at(id - 1) == QLatin1Char('1'));
    }
    // The rights of the administrators' group can be seen but not changed by clicking.
    lstGroupRight->setEnabled(groupId != kAdminGroup);
}

// A right whose name contains "复核" depends on the row directly above it. Taking away the upper
// right also takes away the dependent one, and granting the dependent one grants the upper. The
// link rests on neighbouring rows, so the order in which SelRight returns the rights matters.
void frmUserAdmin::RightClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const int row = lstGroupRight->row(item);
    QListWidgetItem *next = lstGroupRight->item(row + 1);
    if (!item->isSelected() && isCheckRight(next))
        next->setSelected(false);
    if (item->isSelected() && isCheckRight(item) && row > 0)
        lstGroupRight->item(row - 1)->setSelected(true);
}

QString frmUserAdmin::BuildRightString() const
{
    // Deny by default: a position without a named right is 0, a right the
    // list does not show keeps the group's stored value (0 for a new group).
    QString rights(m_maxRight, QLatin1Char('0'));
    // With five rights, stored "10110", right 3 hidden and right 5 unnamed, the first loop gives
    // "10110". If the list then has 1 and 2 selected and 4 not, the second loop turns it into
    // "11100": right 3 keeps its value although it is not shown.
    const QString stored = m_new ? QString() : m_storedRights;
    for (int id : m_rightIds)
        if (id >= 1 && id <= m_maxRight && id <= stored.size())
            rights[id - 1] = stored.at(id - 1) == QLatin1Char('1') ? QLatin1Char('1') : QLatin1Char('0');
    // Must run after the loop over the stored values, since what the list shows has to win over
    // them.
    for (int i = 0; i < lstGroupRight->count(); ++i) {
        const QListWidgetItem *item = lstGroupRight->item(i);
        const int id = item->data(Qt::UserRole).toInt();
        if (id >= 1 && id <= m_maxRight)
            rights[id - 1] = item->isSelected() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return rights;
}

// On a user node this adds a user to the same group; on a group, on the root or with no current
// node it adds a group.
void frmUserAdmin::Add()
{
    QTreeWidgetItem *n = tvwUsers->currentItem();
    if (n && n->data(0, Qt::UserRole + 1).toString() == QLatin1String("User"))
        AddUser();
    else
        AddGroup();
}

void frmUserAdmin::AddGroup()
{
    setButtons(false, true);
    panels->setCurrentWidget(fraGroup);
    txtGroupID->clear();
    txtGroupName->clear();
    txtGroupID->setReadOnly(false);
    lstGroupRight->clearSelection();
    // The list may still be disabled from showing the administrators' group.
    lstGroupRight->setEnabled(true);
    m_storedRights.clear();
    m_mode = ModeGroup;
    m_new = true;
    txtGroupID->setFocus();
}

// Suggests the group from the tree: the selected group itself, or the parent of the selected user.
// From the root no group is derived.
void frmUserAdmin::AddUser()
{
    QTreeWidgetItem *n = tvwUsers->currentItem();
    QString gid;
    if (n && n->data(0, Qt::UserRole + 1).toString() == QLatin1String("Group"))
        gid = n->data(0, Qt::UserRole).toString().mid(1);
    else if (n && n->parent() && n->data(0, Qt::UserRole + 1).toString() == QLatin1String("User"))
        gid = n->parent()->data(0, Qt::UserRole).toString().mid(1);
    setButtons(false, true);
    panels->setCurrentWidget(fraUser);
    txtUserID->setReadOnly(false);
    // Save compares the two password boxes only while they are open, so opening them here also
    // turns on that check for the new user.
    setPasswordOpen(true);
    // A new user can log in; the box opens for a change after the first save.
    chkEnable->setChecked(true);
    chkEnable->setEnabled(false);
    cboGroupofUser->setEnabled(true);
    const int idx = cboGroupofUser->findText(gid + QStringLiteral("-"), Qt::MatchStartsWith);
    if (idx >= 0)
        cboGroupofUser->setCurrentIndex(idx);
    for (QLineEdit *box : {txtUserID, txtUserName, txtPassword, txtRePassword})
        box->clear();
    m_mode = ModeUser;
    m_new = true;
    txtUserID->setFocus();
}

// Only opens the boxes; the change is written by Save, which repeats the permission test. It needs
// a saved user on screen and a member of the administrators' group, and the password of user 0001
// can be opened by that user alone.
void frmUserAdmin::EditPassword()
{
    if (panels->currentWidget() != fraUser || m_new || txtUserID->text().trimmed().isEmpty())
        return;
    if (!currentIsAdmin())
        return;
    if (txtUserID->text().trimmed() == kAdminUser && gCurUser.UserID.trimmed() != kAdminUser)
        return;
    setPasswordOpen(true);
    txtPassword->clear();
    txtRePassword->clear();
    txtPassword->setFocus();
}

// Takes one of three ways: a group, the password of an existing user, or the data of a user. A
// refused value or a database error returns early and leaves the panel as typed, so the entry can
// be corrected and saved again.
void frmUserAdmin::Save()
{
    if (m_mode == ModeGroup) {
        if (panels->currentWidget() != fraGroup)
            return;
        QString id = txtGroupID->text();
        QString name = txtGroupName->text();
        // The limits are what the columns hold; nothing is cut.
        if (!TestFieldValue(id, QStringLiteral("用户组编号"), 1, 4, true, false)) {
            txtGroupID->setFocus();
            return;
        }
        if (!TestFieldValue(name, QStringLiteral("用户组名称"), 1, 20, true, false)) {
            txtGroupName->setFocus();
            return;
        }
        const QString rights = BuildRightString();
        const bool wasNew = m_new;
        try {
            // The code is looked up only for a new group; for an existing one a match is the
            // normal case. The 1 or 0 passed on below tells the statement which of the two it is.
            if (m_new) {
                const RowSet groups = DataEnv::instance().open(QStringLiteral("UserGroupList"));
                if (!groups.filtered(QStringLiteral("GroupID"), id.trimmed()).isEmpty()) {
                    warn(QStringLiteral("已有此用户组编码（") + id.trimmed() + QStringLiteral("）..."));
                    return;
                }
            }
            DataEnv::instance().execute(QStringLiteral("UpdateUsersGroup"),
                                        {id.trimmed(), name.trimmed(), rights, m_new ? 1 : 0, gCurUser.UserID});
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        warn(QStringLiteral("添加用户组（") + name.trimmed() + QStringLiteral("）成功"));
        // A new group is not yet in the combo or the tree, so both are reloaded before its node
        // can be selected by key.
        if (wasNew) {
            FillGroupCombo();
            FillTree();
            SelectNode(QStringLiteral("A") + id.trimmed());
        } else {
            Cancel();
        }
        return;
    }

    if (panels->currentWidget() != fraUser)
        return;
    if (m_passwordOpen && txtPassword->text() != txtRePassword->text()) {
        Msg::info(QStringLiteral("密码验证错误!"));
        txtRePassword->selectAll();
        txtRePassword->setFocus();
        return;
    }
    // With the password boxes open on an existing user, only the password is written; name, group
    // and the enable box are not sent. The boxes are closed afterwards, so the next Save goes to
    // the user data again.
    if (!m_new && m_passwordOpen) {
        const QString uid = txtUserID->text().trimmed();
        if (!currentIsAdmin() || (uid == kAdminUser && gCurUser.UserID.trimmed() != kAdminUser)) {
            Msg::info(QStringLiteral("该用户无此权力"));
            return;
        }
        QString pwd = txtPassword->text();
        if (!TestFieldValue(pwd, QStringLiteral("用户密码"), 1, 20, false, false)) {
            txtPassword->setFocus();
            return;
        }
        try {
            DataEnv::instance().execute(QStringLiteral("UpdateUserPassword"),
                                        {uid, txtPassword->text(), gCurUser.UserID});
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        txtPassword->clear();
        txtRePassword->clear();
        setPasswordOpen(false);
        Msg::info(QStringLiteral("密码修改成功! "));
        return;
    }
    QString uid = txtUserID->text();
    QString name = txtUserName->text();
    QString pwd = txtPassword->text();
    if (!TestFieldValue(uid, QStringLiteral("用户编号"), 1, 4, true, false)) {
        txtUserID->setFocus();
        return;
    }
    if (!TestFieldValue(name, QStringLiteral("用户名称"), 1, 20, true, false)) {
        txtUserName->setFocus();
        return;
    }
    if (!TestFieldValue(pwd, QStringLiteral("用户密码"), 1, 20, false, false)) {
        txtPassword->setFocus();
        return;
    }
    // FillTree ends in NodeClick, which resets the new flag, so its value is kept here for the
    // test after the reload.
    const bool wasNew = m_new;
    try {
        // Any row means the code is taken, whichever group that user belongs to.
        if (m_new && !DataEnv::instance().open(QStringLiteral("SelUserGroupOf"), {uid.trimmed()}).isEmpty()) {
            warn(QStringLiteral("已有此用户(") + uid.trimmed() + QStringLiteral(")..."));
            return;
        }
        DataEnv::instance().execute(QStringLiteral("UdateUsers"),
                                    {uid.trimmed(), GetItemCode(cboGroupofUser->currentText()), name.trimmed(),
                                     chkEnable->isChecked() ? 1 : 0, txtPassword->text().trimmed(), m_new ? 1 : 0,
                                     gCurUser.UserID});
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    warn(QStringLiteral("更新用户: ") + name.trimmed() + QStringLiteral(" 成功"));
    FillGroupCombo();
    FillTree();
    // The reload has moved the selection to the first group, so an edited user is selected again
    // by key; the user may now sit under another group.
    if (!wasNew)
        SelectNode(QStringLiteral("B") + uid.trimmed());
}

void frmUserAdmin::Delete()
{
    if (panels->currentWidget() == fraTop)
        return;
    if (!currentIsAdmin()) {
        Msg::info(QStringLiteral("该用户无此权力"));
        return;
    }
    const bool userShown = panels->currentWidget() == fraUser;
    // Exactly one of the two codes is read and the other stays empty, so the checks below can test
    // both without asking which panel is shown.
    const QString uid = userShown ? txtUserID->text().trimmed() : QString();
    const QString gid = userShown ? QString() : txtGroupID->text().trimmed();
    const QString me = gCurUser.UserID.trimmed();
    // Refuses group 0001, user 0001 and the logged-in user's own account. Logged in as 0005,
    // deleting user 0005 is refused while 0006 goes on to the question.
    if (gid == kAdminGroup || uid == kAdminUser || (!uid.isEmpty() && uid == me && me != kAdminUser)) {
        Msg::box(QStringLiteral("不能删除此用户或用户组"), Msg::OK, Msg::Information, QStringLiteral(" 提示"));
        return;
    }
    if (!userShown) {
        // A group still being added has nothing stored to delete; reloading the tree discards the
        // entry and shows the first group.
        if (gid.isEmpty() || m_new) {
            FillGroupCombo();
            FillTree();
            return;
        }
        if (Msg::box(QStringLiteral("你确定想要删除该用户组和该用户组下的用户吗？"), Msg::YesNo, Msg::Question, kTitle)
            != Msg::AnsYes)
            return;
        try {
            DataEnv::instance().execute(QStringLiteral("DeleteUsersGroup"), {gid, me});
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        warn(QStringLiteral("删除该用户组和该用户组下的用户成功"));
    } else {
        if (uid.isEmpty() || m_new)
            return;
        if (Msg::box(QStringLiteral("你确定想要删除该用户吗？"), Msg::YesNo, Msg::Question, kTitle) != Msg::AnsYes)
            return;
        try {
            DataEnv::instance().execute(QStringLiteral("DeleteUsers"), {uid, me});
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        warn(QStringLiteral("删除该用户成功"));
    }
    // The reload takes a deleted group out of the combo and moves the panel to the first group, so
    // the deleted record does not stay on screen.
    FillGroupCombo();
    FillTree();
}

// NodeClick reads the record again and clears the new flag, which throws away whatever was typed.
// Add is enabled first so that it comes back even when the tree has no current item.
void frmUserAdmin::Cancel()
{
    actAdd->setEnabled(true);
    QTreeWidgetItem *n = tvwUsers->currentItem();
    if (n)
        NodeClick(n);
}

void frmUserAdmin::Refresh()
{
    // Caught here so that the tree is still reloaded after a failure; FillTree reports its own
    // errors. The rights list is not read again.
    try {
        FillGroupCombo();
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    FillTree();
}
