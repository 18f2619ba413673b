// Login, password change, password prompt and screen lock against a real
// store database.
#include "Connection.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Migrations.h"
#include "Password.h"
#include "PasswordThrottle.h"
#include "Procedures.h"
#include "ShellServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <ctime>
#include <memory>

// The work a check does, in processor time of this thread: other tests
// running beside this one slow the clock on the wall, not this.
static qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginRefusals_data();
    void loginRefusals();
    void loginWithFullWidthId();
    void changePassword();
    void blanksAroundPasswordOneRule_data();
    void blanksAroundPasswordOneRule();
    void changePasswordReachesExactlyOneId();
    void unknownIdTakesAsLongAsKnown();
    void passwordCostOfTheStore_data();
    void passwordCostOfTheStore();
    void firstCheckOfAProgramTellsNoId();
    void repeatedFailuresWaitLonger_data();
    void repeatedFailuresWaitLonger();
    void waitOutlastsARestart_data();
    void waitOutlastsARestart();
    void waitSharedByWorkstations();
    void changePasswordRefusals_data();
    void changePasswordRefusals();
    void changePasswordByKeys_data();
    void changePasswordByKeys();
    void passwordPrompt_data();
    void passwordPrompt();
    void passwordPromptIgnoresCloseBox();
    void lockStaysUntilRightPassword();

private:
    void addUser(const QString &id, const QString &pwd, int enable);
    void useStandardCost();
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
    LoginThrottle::instance().setClock({});
    LoginThrottle::instance().setSleeper({});
    m_store.reset();
}

// The timing cases compare the hash's work: the store back at the standard
// cost, user 0002's password hashed at it.
void TestLogin::useStandardCost()
{
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name IN ('PwdHashOps', 'PwdHashMemKiB')"));
    conn().exec(QStringLiteral("UPDATE Users SET Password = ? WHERE UserID = '0002'"),
                {hashPassword(QStringLiteral("Abc123"), PasswordCost::standard())});
}

void TestLogin::addUser(const QString &id, const QString &pwd, int enable)
{
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
                {id, QStringLiteral("组") + id, QStringLiteral("0101")});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, ?, ?, ?, ?)"),
                {id, QStringLiteral("用户") + id, enable, hashPassword(pwd, PasswordCost::stored(conn())), id});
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
    QTest::newRow("blank inside is part of it") << "0002" << "Abc 123" << wrong << "错误";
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
    // A hash, never the password (whose letters a random salt may hold).
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));
    QVERIFY(verifyPassword(stored, QStringLiteral("n3w")));   // stored without the blanks
    QVERIFY(!verifyPassword(stored, QStringLiteral("off")));
}

void TestLogin::blanksAroundPasswordOneRule_data()
{
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("typed");
    QTest::newRow("typed as set") << " pass 1 " << " pass 1 ";
    QTest::newRow("typed without the blanks") << " pass 1 " << "pass 1";
    QTest::newRow("blanks only at login") << "pass 1" << "  pass 1\t";
}

// A password accepted by the change window logs in, with or without the
// blanks around it; the prompt of the screen lock follows the same rule.
void TestLogin::blanksAroundPasswordOneRule()
{
    QFETCH(QString, fresh);
    QFETCH(QString, typed);
    Msg::Script script;
    frmModify m;
    m.txtUserID->setText(QStringLiteral("0002"));
    m.txtPassword->setText(QStringLiteral("Abc123"));
    m.txtNewPassword->setText(fresh);
    m.txtReNewPassword->setText(fresh);
    m.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("修改密码成功!")});
    script.clear();
    frmLogin w;
    w.txtUserID->setText(QStringLiteral("0002"));
    w.txtPassword->setText(typed);
    w.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(gCurUser.UserID, QStringLiteral("0002"));
    frmInputPSW p;
    p.txtPassword->setText(typed);
    p.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(p.result(), int(QDialog::Accepted));
}

// Ids that differ only in letter case are two users: a change reaches the one
// whose password was checked, and the procedure changes one row or none.
void TestLogin::changePasswordReachesExactlyOneId()
{
    addUser(QStringLiteral("ab01"), QStringLiteral("lower"), 1);
    addUser(QStringLiteral("AB01"), QStringLiteral("upper"), 1);
    auto hashOf = [&](const char *id) {
        return conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = ?"), {QString::fromLatin1(id)}).toString();
    };
    Msg::Script script;
    {
        frmModify m;
        m.txtUserID->setText(QStringLiteral("ab01"));
        m.txtPassword->setText(QStringLiteral("lower"));
        m.txtNewPassword->setText(QStringLiteral("n3w"));
        m.txtReNewPassword->setText(QStringLiteral("n3w"));
        m.cmdOk_Click();
    }
    QCOMPARE(script.texts(), QStringList{QStringLiteral("修改密码成功!")});
    QVERIFY(verifyPassword(hashOf("ab01"), QStringLiteral("n3w")));
    QVERIFY(verifyPassword(hashOf("AB01"), QStringLiteral("upper")));

    // An id that matches no row exactly changes nothing.
    const QString before = hashOf("AB01");
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("hsp_UpdateUserPassword"),
                                                       {QStringLiteral("Ab01"), QStringLiteral("x"), QStringLiteral("0001")}));
    QCOMPARE(hashOf("AB01"), before);
    QVERIFY(verifyPassword(hashOf("ab01"), QStringLiteral("n3w")));
    QVERIFY(!conn().inTransaction());
    Procedures::call(conn(), QStringLiteral("hsp_UpdateUserPassword"), {QStringLiteral("AB01"), QStringLiteral("up2"), QStringLiteral("AB01")});
    QVERIFY(verifyPassword(hashOf("AB01"), QStringLiteral("up2")));
    QVERIFY(verifyPassword(hashOf("ab01"), QStringLiteral("n3w")));
}

void TestLogin::passwordCostOfTheStore_data()
{
    QTest::addColumn<QVariant>("ops");
    QTest::addColumn<QVariant>("kib");
    QTest::addColumn<QString>("made");   // the cost part of the hash a change stores
    QTest::newRow("no rows: the standard") << QVariant() << QVariant() << "m=65536,t=2,p=1";
    QTest::newRow("the store's own") << QVariant(1) << QVariant(8) << "m=8,t=1,p=1";
    QTest::newRow("below what the hash allows") << QVariant(0) << QVariant(8) << "m=65536,t=2,p=1";
    QTest::newRow("memory below the least") << QVariant(1) << QVariant(4) << "m=65536,t=2,p=1";
    QTest::newRow("one row only") << QVariant(3) << QVariant() << "m=65536,t=3,p=1";
}

// New passwords are hashed at the cost the store keeps; a new store hashes at
// the standard cost, its first administrator included.
void TestLogin::passwordCostOfTheStore()
{
    QFETCH(QVariant, ops);
    QFETCH(QVariant, kib);
    QFETCH(QString, made);
    {
        TestDb db;
        Connection fresh(QStringLiteral("fresh"));
        QVERIFY(fresh.open(db.values()));
        Migrations::apply(fresh);
        QVERIFY(PasswordCost::stored(fresh) == PasswordCost::standard());
        const QString admin = fresh.scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0001'")).toString();
        QVERIFY2(admin.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,p=1$")), qPrintable(admin));
        QVERIFY(verifyPassword(admin, ShellServer::initialAdminPassword()));
        fresh.close();
    }
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name IN ('PwdHashOps', 'PwdHashMemKiB')"));
    if (ops.isValid())
        conn().exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('PwdHashOps', ?)"), {ops});
    if (kib.isValid())
        conn().exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('PwdHashMemKiB', ?)"), {kib});
    Procedures::call(conn(), QStringLiteral("hsp_UpdateUserPassword"),
                     {QStringLiteral("0002"), QStringLiteral("n3w"), QStringLiteral("0002")});
    const QString stored = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0002'")).toString();
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$v=19$") + made + QLatin1Char('$')), qPrintable(stored));
    QVERIFY(verifyPassword(stored, QStringLiteral("n3w")));
    QVERIFY(!verifyPassword(stored, QStringLiteral("n3W")));
}

// The answer time does not tell which ids exist. Taken at the standard cost,
// where the hash is the work; the margin is wide (an unknown id must take at
// least half a known one's processor time), and processor time of this
// thread is not stretched by other work on the machine.
void TestLogin::unknownIdTakesAsLongAsKnown()
{
    useStandardCost();
    auto fastest = [](const QString &id) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            const qint64 start = threadCpuNs();
            if (CheckLogin(id, QStringLiteral("wrong")) != LoginCheck::WrongIdOrPassword)
                return qint64(-1);
            best = std::min(best, threadCpuNs() - start);
        }
        return best;
    };
    const qint64 known = fastest(QStringLiteral("0002"));
    const qint64 unknown = fastest(QStringLiteral("0009"));
    QVERIFY(known > 0 && unknown > 0);
    QVERIFY2(unknown * 2 > known, qPrintable(QStringLiteral("unknown %1 ns, known %2 ns").arg(unknown).arg(known)));
}

// A program that has just started gives itself away no more than one that
// has run a while: its first check takes as long for an unknown id as for a
// known one. Each check runs as the first of a program of its own.
void TestLogin::firstCheckOfAProgramTellsNoId()
{
    useStandardCost();
    const char *childId = "CORVALIS_TST_FIRST_CHECK";
    if (qEnvironmentVariableIsSet(childId)) {
        const qint64 start = threadCpuNs();
        CheckLogin(qEnvironmentVariable(childId), QStringLiteral("wrong"));
        qInfo("first check %lld ns", threadCpuNs() - start);
        return;
    }
    // One child's first check, in CPU time; -1 when it could not be read.
    auto firstCheck = [&](const QString &id) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childId), id);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("firstCheckOfAProgramTellsNoId")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return qint64(-1);
        const auto m = QRegularExpression(QStringLiteral("first check (\\d+) ns"))
                           .match(QString::fromUtf8(p.readAllStandardOutput()));
        if (!m.hasMatch())
            return qint64(-1);
        return m.captured(1).toLongLong();
    };
    // The best of several runs each, taken in turn, so that a busy machine
    // weighs on both sides alike.
    qint64 known = std::numeric_limits<qint64>::max();
    qint64 unknown = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5; ++i) {
        const qint64 k = firstCheck(QStringLiteral("0002"));
        const qint64 u = firstCheck(QStringLiteral("0009"));
        QVERIFY(k > 0 && u > 0);
        known = std::min(known, k);
        unknown = std::min(unknown, u);
    }
    QVERIFY2(unknown * 2 < known * 3 && known * 2 < unknown * 3,
             qPrintable(QStringLiteral("unknown %1 ns, known %2 ns").arg(unknown).arg(known)));
}

void TestLogin::repeatedFailuresWaitLonger_data()
{
    QTest::addColumn<bool>("prompt");   // the screen lock's prompt, else the login window
    QTest::newRow("login") << false;
    QTest::newRow("lock prompt") << true;
}

// Free tries first, then each further try waits longer, up to a ceiling; a
// right password still gets in and ends the waiting. Every refusal is in the
// operation log, without the typed text.
void TestLogin::repeatedFailuresWaitLonger()
{
    QFETCH(bool, prompt);
    qint64 clock = 1000000;
    QList<qint64> waits;
    LoginThrottle::instance().setClock([&] { return clock; });
    LoginThrottle::instance().setSleeper([&](qint64 ms) {
        waits << ms;
        clock += ms;
    });
    gCurUser.UserID = QStringLiteral("0002");
    Msg::Script script;
    auto attempt = [&](const QString &password) {
        if (prompt) {
            frmInputPSW p;
            p.txtPassword->setText(password);
            p.cmdOk_Click();
            return p.result() == QDialog::Accepted;
        }
        gCurUser = LoginUser();
        frmLogin w;
        w.txtUserID->setText(QStringLiteral("0002"));
        w.txtPassword->setText(password);
        w.cmdOk_Click();
        return w.result() == QDialog::Accepted;
    };
    for (int i = 0; i < 9; ++i) {
        QVERIFY(!attempt(QStringLiteral("guess%1").arg(i)));
        clock += 100;
    }
    QCOMPARE(waits, (QList<qint64>{900, 1900, 3900, 7900, 15900, 29900}));
    // Another id is not slowed down.
    QCOMPARE(LoginThrottle::instance().pendingDelay(conn(), QStringLiteral("0003")), qint64(0));
    // Time passing counts towards the wait; the letter case of the id does not.
    clock += 10000;
    QCOMPARE(LoginThrottle::instance().pendingDelay(conn(), QStringLiteral("0002")), qint64(19900));
    QCOMPARE(LoginThrottle::instance().pendingDelay(conn(), QStringLiteral(" 0002")), qint64(19900));
    waits.clear();
    QVERIFY(attempt(QStringLiteral("Abc123")));
    QCOMPARE(waits, QList<qint64>{19900});
    waits.clear();
    QVERIFY(!attempt(QStringLiteral("again")));
    QVERIFY(waits.isEmpty());

    const RowSet log = conn().query(QStringLiteral("SELECT UserID, Operation FROM OperationLog"));
    QCOMPARE(log.count(), 10);
    for (int r = 0; r < log.count(); ++r) {
        QCOMPARE(log.text(r, QStringLiteral("UserID")), QStringLiteral("0002"));
        QVERIFY(!log.text(r, QStringLiteral("Operation")).isEmpty());
        QVERIFY(!log.text(r, QStringLiteral("Operation")).contains(QLatin1String("guess")));
        QVERIFY(!log.text(r, QStringLiteral("Operation")).contains(QLatin1String("again")));
    }
}

// The failures are kept in the store: a program started again after every
// few guesses asks the same waits as one that kept running (20 guesses: 389.3
// s of waiting either way, where a count kept in memory asked 4.5 s).
void TestLogin::waitOutlastsARestart_data()
{
    QTest::addColumn<int>("perRun");
    QTest::newRow("one run") << 20;
    QTest::newRow("restarted after every 4") << 4;
}

void TestLogin::waitOutlastsARestart()
{
    const char *child = "CORVALIS_TST_RESTART_GUESSES";
    if (qEnvironmentVariableIsSet(child)) {
        // A program of its own on the parent's store: n wrong guesses for 0002.
        const QStringList parts = qEnvironmentVariable(child).split(QLatin1Char('\n'));
        QCOMPARE(parts.size(), 8);
        const ConnValues v{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
        // The parent's program folder, where its embedded store lives.
        qputenv("CORVALIS_HOME", parts[7].toUtf8());
        Connection &c = DataEnv::instance().Conn();
        c.close();
        QVERIFY(c.open(v));
        qint64 clock = parts[6].section(QLatin1Char(' '), 0, 0).toLongLong();
        const int guesses = parts[6].section(QLatin1Char(' '), 1, 1).toInt();
        QStringList waits;
        LoginThrottle::instance().setClock([&] { return clock; });
        LoginThrottle::instance().setSleeper([&](qint64 ms) {
            waits << QString::number(ms);
            clock += ms;
        });
        Msg::Script script;
        for (int i = 0; i < guesses; ++i) {
            frmLogin w;
            w.txtUserID->setText(QStringLiteral("0002"));
            w.txtPassword->setText(QStringLiteral("guess%1").arg(i));
            w.cmdOk_Click();
            QVERIFY(w.result() != QDialog::Accepted);
            clock += 100;
        }
        qInfo("guesses clock %lld waits %s.", clock, qPrintable(waits.join(QLatin1Char(','))));
        return;
    }
    QFETCH(int, perRun);
    const ConnValues v = m_store->db.values();
    qint64 clock = 1000000;
    qint64 waited = 0;
    for (int done = 0; done < 20; done += perRun) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(child), QStringList{v.server, v.database, v.user, v.password, v.port, v.timeout,
                                                           QStringLiteral("%1 %2").arg(clock).arg(perRun),
                                                           m_store->env.home()}
                                                   .join(QLatin1Char('\n')));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("waitOutlastsARestart:one run")});
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out));
        const auto m = QRegularExpression(QStringLiteral("guesses clock (\\d+) waits ([0-9,]*)\\.")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        clock = m.captured(1).toLongLong();
        for (const QString &w : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            waited += w.toLongLong();
    }
    QCOMPARE(waited, qint64(900 + 1900 + 3900 + 7900 + 15900 + 12 * 29900));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE UserID = '0002'")).toInt(), 20);
}

// Another workstation on the same store sees the same wait.
void TestLogin::waitSharedByWorkstations()
{
    qint64 clock = 1000000;
    LoginThrottle::instance().setClock([&] { return clock; });
    LoginThrottle::instance().setSleeper([&](qint64 ms) { clock += ms; });
    Msg::Script script;
    for (int i = 0; i < 5; ++i) {
        frmLogin w;
        w.txtUserID->setText(QStringLiteral("0002"));
        w.txtPassword->setText(QStringLiteral("guess"));
        w.cmdOk_Click();
    }
    Connection other(QStringLiteral("other workstation"));
    QVERIFY(other.open(m_store->db.values()));
    QCOMPARE(LoginThrottle::instance().pendingDelay(other, QStringLiteral("0002")), qint64(4000));
    // Ids compare without regard to letter case or blanks.
    QCOMPARE(LoginThrottle::instance().pendingDelay(other, QStringLiteral(" 0002 ")), qint64(4000));
    QCOMPARE(LoginThrottle::instance().pendingDelay(other, QStringLiteral("0003")), qint64(0));
    LoginThrottle::Attempt lower;
    lower.userId = QStringLiteral("ab01");
    for (int i = 0; i < 4; ++i)
        QVERIFY(!LoginThrottle::instance().check(conn(), lower, [] { return false; }));
    QCOMPARE(LoginThrottle::instance().pendingDelay(other, QStringLiteral("AB01")), qint64(2000));
    // Its right password ends the waiting for everyone.
    LoginThrottle::Attempt a;
    a.userId = QStringLiteral("0002");
    QVERIFY(LoginThrottle::instance().check(other, a, [] { return true; }));
    QCOMPARE(LoginThrottle::instance().pendingDelay(conn(), QStringLiteral("0002")), qint64(0));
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

void TestLogin::changePasswordByKeys_data()
{
    QTest::addColumn<bool>("leave");   // Escape in the last box instead of Enter
    QTest::newRow("Enter changes") << false;
    QTest::newRow("Escape leaves") << true;
}

// The change window typed as a user types: no id offered, Enter from box to
// box, and Enter in the repeated password changes it; Escape leaves without
// a change.
void TestLogin::changePasswordByKeys()
{
    QFETCH(bool, leave);
    Msg::Script script;
    frmModify m;
    m.show();
    QApplication::setActiveWindow(&m);
    QVERIFY(QTest::qWaitForWindowActive(&m));
    QVERIFY(m.txtUserID->text().isEmpty());
    m.txtUserID->setFocus();
    auto type = [](const QString &text, Qt::Key end) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), end);
    };
    type(QStringLiteral("0002"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m.txtPassword);
    type(QStringLiteral("Abc123"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m.txtNewPassword);
    type(QStringLiteral("n3w"), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), m.txtReNewPassword);
    type(QStringLiteral("n3w"), leave ? Qt::Key_Escape : Qt::Key_Return);
    QVERIFY(!m.isVisible());
    QCOMPARE(script.texts(), leave ? QStringList() : QStringList{QStringLiteral("修改密码成功!")});
    const QString stored = conn().scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0002'")).toString();
    QVERIFY(verifyPassword(stored, leave ? QStringLiteral("Abc123") : QStringLiteral("n3w")));
    QVERIFY(m.cmdOk->isDefault());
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
