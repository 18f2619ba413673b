// Login, password change, password prompt and screen lock against a real
// store database.
#include "Connection.h"
#include "Connections.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Password.h"
#include "ShellServer.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginRefusals_data();
    void loginRefusals();
    void loginWithFullWidthId();
    void changePassword();
    void changePasswordRefusals_data();
    void changePasswordRefusals();
    void passwordPrompt_data();
    void passwordPrompt();
    void passwordPromptIgnoresCloseBox();
    void lockStaysUntilRightPassword();

private:
    void addUser(const QString &id, const QString &pwd, int enable);
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return m_store->conn(); }
};

void TestLogin::init()
{
    m_store = std::make_unique<TestStore>();
    gCurUser = LoginUser();
    addUser(QStringLiteral("0002"), QStringLiteral("Abc123"), 1);
    addUser(QStringLiteral("0003"), QStringLiteral("off"), 0);
}

void TestLogin::cleanup()
{
    m_store.reset();
}

void TestLogin::addUser(const QString &id, const QString &pwd, int enable)
{
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
                {id, QStringLiteral("组") + id, QStringLiteral("0101")});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, ?, ?, ?, ?)"),
                {id, QStringLiteral("用户") + id, enable, hashPassword(pwd), id});
}

void TestLogin::loginRefusals_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    const QString wrong = QStringLiteral("用户编号或密码错误!");
    QTest::newRow("wrong password") << "0002" << "abc123" << wrong << "错误";
    QTest::newRow("unknown id") << "0009" << "Abc123" << wrong << "错误";
    QTest::newRow("empty") << "" << "" << wrong << "错误";
    QTest::newRow("password with a blank is not trimmed") << "0002" << "Abc123 " << wrong << "错误";
    QTest::newRow("disabled with right password") << "0003" << "off" << "该用户已经被禁用！" << "提示";
    // A disabled id with a wrong password says nothing more than any wrong password.
    QTest::newRow("disabled with wrong password") << "0003" << "x" << wrong << "错误";
}

void TestLogin::loginRefusals()
{
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, title);
    Msg::Script script;
    frmLogin w;
    w.txtUserID->setText(id);
    w.txtPassword->setText(password);
    w.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(script.shown()[0].title, title);
    QVERIFY(gCurUser.UserID.isEmpty());
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

void TestLogin::loginWithFullWidthId()
{
    Msg::Script script;
    bool hooked = false;
    frmLogin::setLoggedInHook([&] { hooked = true; });
    frmLogin w;
    w.txtUserID->setText(QStringLiteral("０００２"));
    w.txtPassword->setText(QStringLiteral("Abc123"));
    w.cmdOk_Click();
    frmLogin::setLoggedInHook({});
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(w.txtUserID->text(), QStringLiteral("0002"));
    QCOMPARE(gCurUser.UserID, QStringLiteral("0002"));
    QCOMPARE(gCurUser.UserName, QStringLiteral("用户0002"));
    QCOMPARE(gCurUser.RightIndex, QStringLiteral("0101"));
    QCOMPARE(gCurUser.GroupID, QStringLiteral("0002"));
    QVERIFY(hooked);
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void TestLogin::changePassword()
{
    Msg::Script script;
    frmModify m;
    // A disabled user may still change the password.
    m.txtUserID->setText(QStringLiteral("0003"));
    m.txtPassword->setText(QStringLiteral("off"));
    m.txtNewPassword->setText(QStringLiteral("  n3w  "));
    m.txtReNewPassword->setText(QStringLiteral("  n3w  "));
    m.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("修改密码成功!")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("成功"));
    const QString stored = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0003'")).toString();
    QVERIFY(!stored.contains(QLatin1String("n3w")));
    QVERIFY(verifyPassword(stored, QStringLiteral("n3w")));   // stored without the blanks
    QVERIFY(!verifyPassword(stored, QStringLiteral("off")));
}

void TestLogin::changePasswordRefusals_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong old password") << "nope" << "a" << "a" << "用户编号或密码错误!";
    QTest::newRow("repeat differs in case") << "Abc123" << "Secret" << "secret" << "两次输入密码不一致!";
}

void TestLogin::changePasswordRefusals()
{
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    QFETCH(QString, message);
    Msg::Script script;
    frmModify m;
    m.txtUserID->setText(QStringLiteral("0002"));
    m.txtPassword->setText(old);
    m.txtNewPassword->setText(fresh);
    m.txtReNewPassword->setText(again);
    m.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{message});
    const QString stored = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0002'")).toString();
    QVERIFY(verifyPassword(stored, QStringLiteral("Abc123")));
}

void TestLogin::passwordPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("deleteUser");
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << "Abc123" << false << true;
    QTest::newRow("letter case counts") << "ABC123" << false << false;
    QTest::newRow("user row gone") << "Abc123" << true << false;
}

void TestLogin::passwordPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, deleteUser);
    QFETCH(bool, right);
    gCurUser.UserID = QStringLiteral("0002");
    if (deleteUser)
        conn().exec(QStringLiteral("DELETE FROM Users WHERE UserID = '0002'"));
    Msg::Script script;
    frmInputPSW p;
    // Type once; a refusal keeps the prompt open, so then leave with "退出(&X)".
    QTimer::singleShot(0, &p, [&] {
        p.txtPassword->setText(typed);
        p.cmdOk->click();
        if (p.isVisible())
            p.cmdExit->click();
    });
    QCOMPARE(p.IsRight(), right);
    QCOMPARE(script.texts().isEmpty(), right);
    if (!right)
        QCOMPARE(script.texts(), QStringList{QStringLiteral("密码错误！请重试。")});
}

void TestLogin::passwordPromptIgnoresCloseBox()
{
    frmInputPSW p;
    p.show();
    QVERIFY(!p.close());
    QVERIFY(p.isVisible());
    p.cmdExit->click();
    QVERIFY(!p.isVisible());
}

void TestLogin::lockStaysUntilRightPassword()
{
    QList<bool> answers{false, true};
    frmLock::setPrompt([&] { return answers.takeFirst(); });
    frmLock lock;
    lock.show();
    QCOMPARE(lock.windowModality(), Qt::ApplicationModal);
    QVERIFY(!lock.close());
    QTest::keyClick(&lock, Qt::Key_A);
    QVERIFY(lock.isVisible());
    QTest::mouseClick(&lock, Qt::LeftButton);
    QVERIFY(!lock.isVisible());
    QVERIFY(lock.isUnlocked());
    frmLock::setPrompt({});
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
