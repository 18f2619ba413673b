// Users, groups and rights: the named rights, the save and delete procedures
// with their operator tests, and the user administration window offscreen
// with scripted messages.
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Password.h"
#include "PasswordThrottle.h"
#include "TestSupport.h"
#include "UserServer.h"
#include "frmUserAdmin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// Direct SQL in the tests goes over the connection that DataEnv itself hands out, so rows inserted
// here are in the same store the named procedures work on.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Reads the stored string from the table rather than from the window, so a comparison tests what a
// save really wrote.
QString rightsOf(const QString &group)
{
    return conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = ?"), {group}).toString();
}

// QVariant::toInt gives 0 for a value it cannot convert, so an expected 0 proves something only
// when the statement is a COUNT.
int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

// Builds a rights string in the stored form: one character for each right, '1' for held and '0'
// for not. Right ids start at 1, so right n sits at index n - 1: withRights({20, 57}) is 85
// characters with '1' at indexes 19 and 56. Each id must lie between 1 and length.
QString withRights(std::initializer_list<int> rights, int length = 85)
{
    QString s(length, QLatin1Char('0'));
    for (int r : rights)
        s[r - 1] = QLatin1Char('1');
    return s;
}

// Inserts directly instead of calling UpdateUsersGroup, so a fixture can give a group rights that
// the acting operator could not grant.
void addGroup(const QString &id, const QString &name, const QString &rights)
{
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"), {id, name, rights});
}

// Inserts an enabled user directly, without the operator test of UdateUsers. The password is
// hashed at the cost stored in the database. The name is 用户 plus the id; rows that edit such a
// user pass the same name, for example 用户0103, so that only the field under test differs.
void addUser(const QString &id, const QString &group, const QString &password = QStringLiteral("pw"))
{
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, CreateDate, Enable, Password, GroupID) "
                               "VALUES (?, ?, ?, 1, ?, ?)"),
                {id, QStringLiteral("用户") + id, QDateTime::currentDateTime(), hashPassword(password, PasswordCost::stored(conn())),
                 group});
}

// Makes a user the current one without a login. Group and rights are read from the store at this
// moment, so the user must already exist, and a later change to his group does not reach gCurUser
// until this is called again. The other fields keep their defaults.
void actAs(const QString &user)
{
    gCurUser = LoginUser();
    gCurUser.UserID = user;
    gCurUser.GroupID = UserServer::userGroup(conn(), user);
    gCurUser.RightIndex = UserServer::userRights(conn(), user);
}

// Searches by the right id kept in Qt::UserRole, not by row, because the list can leave rights out
// and rows then no longer match ids. Returns false when the right is not offered, which a test can
// use as a check in itself. It only changes the selection and does not call RightClicked.
bool selectRight(QListWidget *list, int id, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == id) {
            list->item(i)->setSelected(on);
            return true;
        }
    return false;
}
}

// QtTest runs init before and cleanup after every test function and every data row, and pairs a
// slot with the one of the same name ending in _data. No test may rely on rows left by another, as
// each gets a new store.
class TestUserAdmin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rightsAreNamedAndCheckRightsFollow();
    void newRetailGroupGrantsNoHiddenRight();
    void linkedCheckRights();
    void nonAdministratorIsHeldToOwnRights_data();
    void nonAdministratorIsHeldToOwnRights();
    void nonAdministratorThroughTheWindow();
    void newUserKeepsOnlyAHash();
    void passwordChangeTakesEffectAtLogin();
    void passwordOnlyByHimselfOrAdministrator_data();
    void passwordOnlyByHimselfOrAdministrator();
    void protectedAccountsStay_data();
    void protectedAccountsStay();
    void groupDeleteIsAllOrNothing();
    void cashierGroupAndUserEndToEnd();

private:
    // Held by pointer so that the store can be destroyed and built anew between test functions.
    std::unique_ptr<TestStore> m_store;
};

// The store has to exist before actAs, which queries it. The version is set to known values
// because the edition decides which rights the window lists.
void TestUserAdmin::init()
{
    m_store = std::make_unique<TestStore>();
    gVersion = VersionInfo();
    gVersion.VersionNumber = 6.1f;
    gVersion.Edition = 2;
    // A sleeper that returns at once keeps a throttled login from holding up the run.
    LoginThrottle::instance().setSleeper([](qint64) {});
    // No test inserts user 0001 or group 0001; both come with the store. Tests that need another
    // operator call actAs again.
    actAs(QStringLiteral("0001"));
}

// Runs after a failed test too, so a hook that throws, as set by groupDeleteIsAllOrNothing, cannot
// leak into the next test.
void TestUserAdmin::cleanup()
{
    UserServer::setAfterUsersDeleted({});
    LoginThrottle::instance().setSleeper({});
    m_store.reset();
    gCurUser = LoginUser();
    gVersion = VersionInfo();
}

void TestUserAdmin::rightsAreNamedAndCheckRightsFollow()
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelRight"));
    QHash<int, QString> names;
    for (int r = 0; r < rs.count(); ++r)
        names.insert(rs.value(r, 0).toInt(), rs.text(r, QStringLiteral("RightName")));
    // The id is passed as the message, so a failure tells which right has no name.
    for (int id : {20, 32, 33, 39, 50, 57, 58, 80, 81, 82, 83, 84, 85})
        QVERIFY2(names.contains(id), qPrintable(QString::number(id)));
    QCOMPARE(names.value(85), QStringLiteral("删除操作日志"));
    QCOMPARE(names.value(80), QStringLiteral("分店修改单据明细"));
    // Every check right the bill windows test is named so, right after its right.
    for (int check : {6, 8, 10, 12, 14, 16, 19, 29}) {
        // For check 8 this means that 8 is named as a 复核 right, while 7 exists and is not one.
        QVERIFY2(names.value(check).contains(QStringLiteral("复核")), qPrintable(QString::number(check)));
        QVERIFY(names.contains(check - 1) && !names.value(check - 1).contains(QStringLiteral("复核")));
    }
    // The script is declared before the window, so it is in place for messages shown by the
    // constructor and, as locals are destroyed in reverse order, outlives the window.
    Msg::Script script;
    frmUserAdmin w;
    // The string has a character for all 85 positions, whether or not a right of that number has a
    // name.
    QCOMPARE(w.BuildRightString().size(), 85);
    // Under edition 2, set in init, each named right has its item in the list.
    QCOMPARE(w.lstGroupRight->count(), names.size());
}

// Edition 0 leaves the wholesale rights out of the list; a new group saved
// with nothing chosen holds none of them, and no position without a name.
void TestUserAdmin::newRetailGroupGrantsNoHiddenRight()
{
    // Set before the window is built, since the list is examined straight after construction.
    gVersion.Edition = 0;
    Msg::Script script;
    frmUserAdmin w;
    // False here means that the list has no item for right 24, not that selecting it failed.
    QVERIFY(!selectRight(w.lstGroupRight, 24, true));
    w.AddGroup();
    w.txtGroupID->setText(QStringLiteral("0005"));
    w.txtGroupName->setText(QStringLiteral("收银员"));
    w.Save();
    QCOMPARE(script.texts().last(), QStringLiteral("添加用户组（收银员）成功"));
    // A right that is not listed must still take its place in the string as '0'; otherwise the
    // positions after it would shift.
    QCOMPARE(rightsOf(QStringLiteral("0005")), QString(85, QLatin1Char('0')));
}

// Right 8 is the check right that goes with right 7. Choosing 8 brings in 7, and dropping 7 drops
// 8, so the check right is not left without the right it belongs to.
void TestUserAdmin::linkedCheckRights()
{
    Msg::Script script;
    frmUserAdmin w;
    w.AddGroup();
    QListWidget *l = w.lstGroupRight;
    // The cast gives both return statements the same type, which the deduced return type of a
    // lambda requires. The callers below use the result without a null test, relying on 7 and 8
    // being listed under edition 2.
    auto item = [l](int id) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->data(Qt::UserRole).toInt() == id)
                return l->item(i);
        return static_cast<QListWidgetItem *>(nullptr);
    };
    // Selecting an item from code is not a click, so the handler is called by hand, after the
    // selection has changed.
    item(8)->setSelected(true);
    w.RightClicked(item(8));
    QVERIFY(item(7)->isSelected());
    item(7)->setSelected(false);
    w.RightClicked(item(7));
    QVERIFY(!item(8)->isSelected());
}

// Each row is a call that must be refused. UpdateUsersGroup takes group id, name, rights, 1 for a
// new or 0 for an existing group, and operator. UdateUsers takes user id, group id, name, enabled,
// password, the same new flag, and operator. The delete procedures take the id and the operator.
void TestUserAdmin::nonAdministratorIsHeldToOwnRights_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("args");
    // Operator 0102 holds 20, 21 and 32: he may administer users, but is no administrator and does
    // not hold 57.
    const QString op = QStringLiteral("0102");
    QTest::newRow("grant 57 to a new group")
        << "UpdateUsersGroup" << QVariantList{"0007", "新组", withRights({20, 57}), 1, op};
    QTest::newRow("grant 57 to an existing group")
        << "UpdateUsersGroup" << QVariantList{"0003", "营业员", withRights({20, 57}), 0, op};
    // Right 20 is one the operator holds, so it is the group 0001 itself that is closed to him,
    // not the right asked for.
    QTest::newRow("change the administrators' group")
        << "UpdateUsersGroup" << QVariantList{"0001", "改名", withRights({20}), 0, op};
    QTest::newRow("new user into 0001")
        << "UdateUsers" << QVariantList{"0120", "0001", "新管理员", 1, "pw", 1, op};
    QTest::newRow("move a user into 0001")
        << "UdateUsers" << QVariantList{"0103", "0001", "用户0103", 1, "", 0, op};
    // A user put into a group holds its rights: the same limit as granting them.
    QTest::newRow("new user into a group holding 57")
        << "UdateUsers" << QVariantList{"0121", "0004", "改价员", 1, "pw", 1, op};
    QTest::newRow("move oneself into a group holding 57")
        << "UdateUsers" << QVariantList{"0102", "0004", "用户0102", 1, "", 0, op};
    // The group stays 0004; only Enable goes from 0 to 1. That alone would put right 57 into use,
    // so it counts as granting it.
    QTest::newRow("enable a user of a group holding 57")
        << "UdateUsers" << QVariantList{"0104", "0004", "用户0104", 1, "", 0, op};
    // The target group holds just right 20, which the operator has, so the refusal rests on the
    // user being an administrator.
    QTest::newRow("move an administrator out")
        << "UdateUsers" << QVariantList{"0001", "0003", "系统管理员", 1, "", 0, op};
    // 0103 asks only for right 20, which he holds himself. What he lacks is 32.
    QTest::newRow("operator without right 32")
        << "UpdateUsersGroup" << QVariantList{"0008", "新组", withRights({20}), 1, QStringLiteral("0103")};
    // Both targets hold no more than right 20, less than the operator has, and deletion is still
    // refused to a non-administrator.
    QTest::newRow("delete a user") << "DeleteUsers" << QVariantList{"0103", op};
    QTest::newRow("delete a group") << "DeleteUsersGroup" << QVariantList{"0003", op};
}

void TestUserAdmin::nonAdministratorIsHeldToOwnRights()
{
    QFETCH(QString, command);
    QFETCH(QVariantList, args);
    // Group 0002 is the operator's own, 0003 holds less than he does, and 0004 holds 57, which he
    // lacks.
    addGroup(QStringLiteral("0002"), QStringLiteral("店长"), withRights({20, 21, 32}));
    addGroup(QStringLiteral("0003"), QStringLiteral("营业员"), withRights({20}));
    addUser(QStringLiteral("0102"), QStringLiteral("0002"));
    addUser(QStringLiteral("0103"), QStringLiteral("0003"));
    addGroup(QStringLiteral("0004"), QStringLiteral("改价组"), withRights({20, 57}));
    addUser(QStringLiteral("0104"), QStringLiteral("0004"));
    // Disabled here so that the row which enables 0104 has something to change.
    conn().exec(QStringLiteral("UPDATE Users SET Enable = 0 WHERE UserID = '0104'"));
    // Lists both tables in key order, so two snapshots are equal only if no row was added, removed
    // or changed in the columns read.
    const auto snapshot = [] {
        QStringList s;
        const RowSet g = conn().query(QStringLiteral("SELECT GroupID, GroupName, RightIndex FROM UsersGroup ORDER BY GroupID"));
        for (int r = 0; r < g.count(); ++r)
            s << g.row(r).at(0).toString() + g.row(r).at(1).toString() + g.row(r).at(2).toString();
        const RowSet u = conn().query(QStringLiteral("SELECT UserID, GroupID, UserName, Enable FROM Users ORDER BY UserID"));
        for (int r = 0; r < u.count(); ++r)
            s << u.row(r).at(0).toString() + u.row(r).at(1).toString() + u.row(r).at(2).toString() + u.row(r).at(3).toString();
        return s;
    };
    const QStringList before = snapshot();
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(command, args));
    // Throwing is not enough: a refused call must also leave both tables as they were.
    QCOMPARE(snapshot(), before);
    // What the operator holds may be granted.
    if (command == QLatin1String("UpdateUsersGroup") && args.at(0) == QLatin1String("0007")) {
        // Id 0007 can be used again as a new group because the refused call inserted nothing.
        // Rights 20 and 21 are both among the operator's 20, 21 and 32.
        QCOMPARE(DataEnv::instance().execute(command, {"0007", "新组", withRights({20, 21}), 1, "0102"}), 0);
        QCOMPARE(rightsOf(QStringLiteral("0007")), withRights({20, 21}));
    }
}

void TestUserAdmin::nonAdministratorThroughTheWindow()
{
    addGroup(QStringLiteral("0002"), QStringLiteral("店长"), withRights({20, 21, 32}));
    addUser(QStringLiteral("0102"), QStringLiteral("0002"));
    actAs(QStringLiteral("0102"));
    Msg::Script script;
    frmUserAdmin w;
    w.AddGroup();
    w.txtGroupID->setText(QStringLiteral("0006"));
    w.txtGroupName->setText(QStringLiteral("改价组"));
    // The list offers 57 even to an operator who does not hold it; the refusal comes when saving.
    QVERIFY(selectRight(w.lstGroupRight, 57, true));
    // Drops earlier messages, so the count of one below belongs to Save alone.
    script.clear();
    w.Save();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
    QVERIFY(script.texts().first().contains(QStringLiteral("零售修改售价")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UsersGroup WHERE GroupID = '0006'")), 0);

    w.AddUser();
    w.txtUserID->setText(QStringLiteral("0130"));
    w.txtUserName->setText(QStringLiteral("李四"));
    // Entries read id, dash, name, as in 0005-收银员, so the prefix finds the group without knowing
    // its name.
    w.cboGroupofUser->setCurrentIndex(w.cboGroupofUser->findText(QStringLiteral("0001-"), Qt::MatchStartsWith));
    w.txtPassword->setText(QStringLiteral("abc"));
    w.txtRePassword->setText(QStringLiteral("abc"));
    script.clear();
    w.Save();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users WHERE UserID = '0130'")), 0);

    // Tree keys are the id with a prefix, A for a group and B for a user. This is the operator's
    // own account, yet the message is the one for a missing right, not the one
    // protectedAccountsStay expects for an own account, so the right is tested first.
    w.SelectNode(QStringLiteral("B0102"));
    script.clear();
    w.Delete();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("该用户无此权力")});
}

void TestUserAdmin::newUserKeepsOnlyAHash()
{
    addGroup(QStringLiteral("0002"), QStringLiteral("店员"), withRights({20}));
    QCOMPARE(DataEnv::instance().execute(QStringLiteral("UdateUsers"),
                                         {"0110", "0002", "王五", 1, "s3cret", 1, "0001"}), 0);
    const QString hash = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0110'")).toString();
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    // The hash is checked by verifying the password against it, since a salted hash cannot be
    // foreseen and compared as text.
    QVERIFY(verifyPassword(hash, QStringLiteral("s3cret")));
    // An edit keeps the stored hash whatever the password box held.
    QCOMPARE(DataEnv::instance().execute(QStringLiteral("UdateUsers"),
                                         {"0110", "0002", "王五五", 1, "", 0, "0001"}), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0110'")).toString(), hash);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT UserName FROM Users WHERE UserID = '0110'")).toString(),
             QStringLiteral("王五五"));
}

void TestUserAdmin::passwordChangeTakesEffectAtLogin()
{
    addGroup(QStringLiteral("0002"), QStringLiteral("店员"), withRights({20}));
    addUser(QStringLiteral("0110"), QStringLiteral("0002"), QStringLiteral("old-pw"));
    Msg::Script script;
    frmUserAdmin w;
    w.SelectNode(QStringLiteral("B0110"));
    // Selecting a user leaves the password box closed; EditPassword opens it.
    QVERIFY(!w.txtPassword->isEnabled());
    w.EditPassword();
    QVERIFY(w.txtPassword->isEnabled());
    w.txtPassword->setText(QStringLiteral("new-pw"));
    w.txtRePassword->setText(QStringLiteral("new-pwx"));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("密码验证错误!")});
    // Only the second box is corrected and EditPassword is not called again, so the failed save
    // must have left the window in password entry.
    w.txtRePassword->setText(QStringLiteral("new-pw"));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("密码修改成功! ")});
    QVERIFY(w.txtPassword->text().isEmpty() && !w.txtPassword->isEnabled());
    QVERIFY(conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0110'")).toString()
                .startsWith(QStringLiteral("$argon2id$")));
    // The old password is tried as well, to show that it was replaced and not merely joined by the
    // new one.
    QCOMPARE(CheckLogin(QStringLiteral("0110"), QStringLiteral("old-pw")), LoginCheck::WrongIdOrPassword);
    QCOMPARE(CheckLogin(QStringLiteral("0110"), QStringLiteral("new-pw")), LoginCheck::Ok);
}

// The password procedure tests its operator: the user himself (enabled), or an
// administrator for another, and "0001" alone for "0001".
void TestUserAdmin::passwordOnlyByHimselfOrAdministrator_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oper");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no operator") << "0103" << "" << false;
    QTest::newRow("unknown operator") << "0103" << "0999" << false;
    QTest::newRow("another user, right 32") << "0103" << "0102" << false;
    // 0107 belongs to group 0001 but has Enable = 0, and so may not act for others.
    QTest::newRow("disabled administrator for another") << "0103" << "0107" << false;
    // 0105 is in the administrators' group 0001 but is not user 0001. The rule for this account
    // goes by user id, not by group.
    QTest::newRow("administrator for 0001") << "0001" << "0105" << false;
    QTest::newRow("his own") << "0103" << "0103" << true;
    QTest::newRow("administrator for another") << "0103" << "0105" << true;
    QTest::newRow("0001 for his own") << "0001" << "0001" << true;
    // Being disabled does not bar a user from his own password: 0106 has Enable = 0 and the change
    // is expected to go through.
    QTest::newRow("disabled, his own") << "0106" << "0106" << true;
}

void TestUserAdmin::passwordOnlyByHimselfOrAdministrator()
{
    QFETCH(QString, user);
    QFETCH(QString, oper);
    QFETCH(bool, allowed);
    addGroup(QStringLiteral("0002"), QStringLiteral("店长"), withRights({20, 32}));
    addUser(QStringLiteral("0102"), QStringLiteral("0002"));
    addUser(QStringLiteral("0103"), QStringLiteral("0002"));
    addUser(QStringLiteral("0105"), QStringLiteral("0001"));
    addUser(QStringLiteral("0106"), QStringLiteral("0002"));
    addUser(QStringLiteral("0107"), QStringLiteral("0001"));
    conn().exec(QStringLiteral("UPDATE Users SET Enable = 0 WHERE UserID IN ('0106', '0107')"));
    const QString before = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = ?"), {user}).toString();
    if (allowed)
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("UpdateUserPassword"), {user, "n3w-pw", oper}), 0);
    else
        QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("UpdateUserPassword"),
                                                                     {user, "n3w-pw", oper}));
    const QString after = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = ?"), {user}).toString();
    // An allowed call must change the stored hash and a refused one must leave it untouched; the
    // next line shows that the new password fits exactly when the call was allowed.
    QCOMPARE(after != before, allowed);
    QCOMPARE(verifyPassword(after, QStringLiteral("n3w-pw")), allowed);
}

void TestUserAdmin::protectedAccountsStay_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("message");
    QTest::newRow("group 0001") << "0001" << "A0001" << "不能删除此用户或用户组";
    QTest::newRow("user 0001") << "0001" << "B0001" << "不能删除此用户或用户组";
    // 0104 is put into group 0001 by the test, so he does not fail for want of rights; what stops
    // him is that the account is his own.
    QTest::newRow("own account") << "0104" << "B0104" << "不能删除此用户或用户组";
}

void TestUserAdmin::protectedAccountsStay()
{
    QFETCH(QString, operatorId);
    QFETCH(QString, node);
    QFETCH(QString, message);
    addUser(QStringLiteral("0104"), QStringLiteral("0001"));
    actAs(operatorId);
    const int users = count(QStringLiteral("SELECT COUNT(*) FROM Users"));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    frmUserAdmin w;
    w.SelectNode(node);
    script.clear();
    w.Delete();
    // The whole list is compared, so any other message shown by Delete would fail the test too.
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users")), users);
    // The procedures refuse the same, also a group that holds the operator.
    addGroup(QStringLiteral("0002"), QStringLiteral("店员"), withRights({20}));
    conn().exec(QStringLiteral("UPDATE Users SET GroupID = '0002' WHERE UserID = '0104'"));
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("DeleteUsersGroup"), {"0002", "0104"}));
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("DeleteUsers"), {"0001", "0001"}));
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("DeleteUsersGroup"), {"0001", "0001"}));
    // The count taken at the start still applies, as only a group was added since and moving 0104
    // changes no number of users.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users")), users);
}

void TestUserAdmin::groupDeleteIsAllOrNothing()
{
    addGroup(QStringLiteral("0002"), QStringLiteral("店员"), withRights({20}));
    addUser(QStringLiteral("0110"), QStringLiteral("0002"));
    addUser(QStringLiteral("0111"), QStringLiteral("0002"));
    // The hook throws part way through the deletion, to show that a failure there brings back what
    // was already removed.
    UserServer::setAfterUsersDeleted([](Connection &) { throw DbError(QStringLiteral("磁盘已满")); });
    Msg::Script script;
    script.answer(Msg::AnsYes);
    frmUserAdmin w;
    w.SelectNode(QStringLiteral("A0002"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.Delete();
    // The text of the DbError reaches the operator as the last message.
    QCOMPARE(script.texts().last(), QStringLiteral("磁盘已满"));
    QVERIFY(!script.texts().contains(QStringLiteral("删除该用户组和该用户组下的用户成功")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users WHERE GroupID = '0002'")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UsersGroup WHERE GroupID = '0002'")), 1);

    // With the hook gone the same deletion goes through, so the failed attempt left nothing behind
    // that blocks a second one.
    UserServer::setAfterUsersDeleted({});
    script.clear();
    script.answer(Msg::AnsYes);
    w.SelectNode(QStringLiteral("A0002"));
    w.Delete();
    QCOMPARE(script.texts().last(), QStringLiteral("删除该用户组和该用户组下的用户成功"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users WHERE GroupID = '0002'")), 0);
    // The tree must follow the database: node gives null once the group is gone.
    QVERIFY(!w.node(QStringLiteral("A0002")));
}

void TestUserAdmin::cashierGroupAndUserEndToEnd()
{
    Msg::Script script;
    frmUserAdmin w;
    w.AddGroup();
    w.txtGroupID->setText(QStringLiteral("0005"));
    w.txtGroupName->setText(QStringLiteral("收银员"));
    QVERIFY(selectRight(w.lstGroupRight, 20, true));
    QVERIFY(selectRight(w.lstGroupRight, 21, true));
    w.Save();
    // The new group has to appear in the tree of the open window, since the next step selects it
    // there.
    QVERIFY(w.node(QStringLiteral("A0005")));
    w.SelectNode(QStringLiteral("A0005"));
    w.AddUser();
    // Adding a user while a group node is selected presets that group in the box.
    QCOMPARE(w.cboGroupofUser->currentText(), QStringLiteral("0005-收银员"));
    w.txtUserID->setText(QStringLiteral("0101"));
    w.txtUserName->setText(QStringLiteral("张敏"));
    w.txtPassword->setText(QStringLiteral("k3#Lm9"));
    w.txtRePassword->setText(QStringLiteral("k3#Lm9"));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("更新用户: 张敏 成功")});
    QVERIFY(w.node(QStringLiteral("B0101")));
    QCOMPARE(CheckLogin(QStringLiteral("0101"), QStringLiteral("k3#Lm9")), LoginCheck::Ok);
    // The successful CheckLogin has made 0101 the current user and loaded his rights. The test
    // must then act as 0001 again, since 0101 lacks right 32 and could not save the edit below.
    QCOMPARE(gCurUser.RightIndex, withRights({20, 21}));
    // A name longer than the column holds is refused, never cut.
    actAs(QStringLiteral("0001"));
    w.SelectNode(QStringLiteral("B0101"));
    // The limit is in bytes: 11 characters would pass a limit of 20 counted in characters, but at
    // two or more bytes each they need at least 22.
    w.txtUserName->setText(QString(11, QChar(0x5f20)));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘用户名称’最长不能超过20个字节数...")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT UserName FROM Users WHERE UserID = '0101'")).toString(),
             QStringLiteral("张敏"));
    // The log records the window's opening.
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = ?"),
                  {QStringLiteral("进入用户管理系统")}) >= 1);
}

// The macro supplies main with the application object that the widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUserAdmin)
#include "tst_user_admin.moc"
