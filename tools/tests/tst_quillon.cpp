/*
 * Drives the login window FrmSqlUers and the StoreDetach behind it against real databases,
 * embedded ones and, when a test server is set, PostgreSQL ones. initTestCase() builds the
 * embedded store once and keeps its bytes; makeStore() writes them into the environment of the
 * test that needs them. A test then gives its answers to a Msg::Script, fixes the clock if a dated
 * name matters, and calls submit(), which runs login, questions and detach to their end. What is
 * left is checked through separate connections and the file system.
 */
#include "AppPaths.h"
#include "Connection.h"
#include "FrmSqlUers.h"
#include "MessageService.h"
#include "Migrations.h"
#include "Password.h"
#include "RegSettings.h"
#include "ShellServer.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <sys/stat.h>

namespace {
const QString Sec = QStringLiteral("Sysinfo");
// The tests compare these texts whole, so a change of wording in the window has to be made here as
// well.
const QString ConnFailed = QStringLiteral("数据库连接不成功，请确认您的用户名或密码是否正确！");
// Asked after an accepted login when a store is there: Yes leads on to Detached, No goes straight
// to Congrats, and both end with the installation going on.
const QString Question = QStringLiteral("数据库文件已经存在，请确定是否分离现有数据库重新附加数据库？\n"
                                        "提示：数据库分离后，原有数据库的数据将清空，建议在分离数据库之前请先把原数据库备份，"
                                        "以免造成不必要的经济损失！请您谨慎操作。");
const QString Detached = QStringLiteral("数据库分离成功！");
const QString Congrats = QStringLiteral("恭喜您，用户名和密码验证成功！请您继续安装！");
const QDateTime FixedNow(QDate(2026, 12, 13), QTime(7, 45, 1));
// Has to agree with FixedNow, which tests put in place of the clock: 07:45:01 becomes 074501, with
// the leading zero kept.
const QString DatedStem = QStringLiteral("Corvalis.detached-20261213-074501");

// Worked out anew on each call, because the data folder belongs to the TestEnv of the moment.
QString storePath(const QString &name = QStringLiteral("Corvalis"))
{
    return QDir(dataFolder()).filePath(name + QStringLiteral(".db"));
}

// Server "." stands for the embedded engine, which needs only the database name; the other values
// stay empty.
ConnValues embedded(const QString &name)
{
    return {QStringLiteral("."), name, QString(), QString(), QString(), QString()};
}

// An embedded store database "Corvalis" with its administrator "0001" and a
// few more users.
void buildStore()
{
    Connection c(QStringLiteral("fixture"));
    QString err;
    // A failed check returns from this helper only; the test is marked as failed, but its caller
    // goes on.
    QVERIFY2(c.open(embedded(QStringLiteral("Corvalis")), &err), qPrintable(err));
    // Creates the tables and the administrator "0001", whose row the UPDATE below relies on.
    Migrations::apply(c);
    // Checked at the least cost: the standard one is tested with the login.
    const PasswordCost low{1, 8 * 1024};
    c.exec(QStringLiteral("UPDATE Users SET Password = ? WHERE UserID = '0001'"),
           {hashPassword(ShellServer::initialAdminPassword(), low)});
    // Each row serves a login case: AB01 is an administrator with letters in the ID, 0002 is
    // enabled but in another group, and 0003 is in the administrators' group but disabled.
    // Together with "0001" that makes the 4 users counted later.
    const QString ins = QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, ?, ?, ?, ?)");
    c.exec(ins, {QStringLiteral("AB01"), QStringLiteral("店长"), 1, hashPassword(QStringLiteral("pw-ab"), low), QStringLiteral("0001")});
    c.exec(ins, {QStringLiteral("0002"), QStringLiteral("营业员"), 1, hashPassword(QStringLiteral("pw-2"), low), QStringLiteral("0002")});
    c.exec(ins, {QStringLiteral("0003"), QStringLiteral("离职"), 0, hashPassword(QStringLiteral("pw-3"), low), QStringLiteral("0001")});
}

// Gives -1 when the database does not open, so that a lost store cannot be taken for one without
// users.
int userCount(const QString &name)
{
    Connection c(QStringLiteral("check"));
    if (!c.open(embedded(name)))
        return -1;
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt();
}

// What the store holds, but for the login's own traces (its tries counted
// against guessing and the operation log of refusals).
QStringList storeContent()
{
    Connection c(QStringLiteral("content"));
    if (!c.open(embedded(QStringLiteral("Corvalis"))))
        return {QStringLiteral("<does not open>")};
    QStringList out;
    // sqlite_sequence is left out too: SQLite keeps its AUTOINCREMENT counters there, and a new
    // log line could move one.
    const RowSet tables = c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                                                 "('LoginFailure', 'OperationLog', 'sqlite_sequence') ORDER BY name"));
    for (int t = 0; t < tables.count(); ++t) {
        const QString name = tables.value(t, 0).toString();
        const RowSet rows = c.query(QStringLiteral("SELECT * FROM \"%1\"").arg(name));
        for (int r = 0; r < rows.count(); ++r) {
            QStringList row;
            for (int k = 0; k < rows.columns().size(); ++k)
                row << rows.value(r, k).toString();
            // One text per row, in the form table:value|value, so two states of the store compare
            // as plain lists.
            out << name + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}

int refusalsLogged()
{
    Connection c(QStringLiteral("log"));
    if (!c.open(embedded(QStringLiteral("Corvalis"))))
        return -1;
    // The pattern covers the start of StoreDetach's refusal text, which goes on with the
    // administrator tried, so refusals count whatever name was typed.
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation LIKE ?"),
                    {QStringLiteral("分离数据库失败：%")})
        .toInt();
}

// Leaves out user and password, which the tests type into the window. The tests call it before
// they make the window.
void setLocal(const ConnValues &v)
{
    RegSettings::write(Sec, QStringLiteral("localServer"), v.server);
    RegSettings::write(Sec, QStringLiteral("localDataBase"), v.database);
    RegSettings::write(Sec, QStringLiteral("localDk"), v.port);
}

// Types the login and presses "确定".
void submit(FrmSqlUers &w, const QString &admin, const QString &password)
{
    w.findChild<QLineEdit *>(QStringLiteral("TxtAdmin"))->setText(admin);
    w.findChild<QLineEdit *>(QStringLiteral("TxtPassWord"))->setText(password);
    // The click is handled before this returns, with the script answering the questions, so
    // answers and clock have to be set beforehand and results can be read right after. The window
    // has to be shown first.
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
}

int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Placed between plain quotes in CREATE ROLE, so it must not contain a quote itself.
const QString RolePassword = QStringLiteral("pw-Role-7");
const QString SessionsPrefix = QStringLiteral("以下连接正在使用数据库 ");
const QString NotDetached = QStringLiteral("数据库正在被其他程序使用，未分离。");

QStringList titles(const Msg::Script &s)
{
    QStringList l;
    for (const Msg::Request &r : s.shown())
        l << r.title;
    return l;
}
}

class TstQuillon : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    // cleanup() runs after a failed test too, so a name noted here is dropped however the test
    // ended.
    QString m_dropPg;       // a database renamed by a test, dropped afterwards
    QStringList m_roles;    // login roles made by a test, dropped afterwards
    QByteArray m_store;     // the store file, built once (password hashing is slow on purpose)

    void makeStore()
    {
        QVERIFY(QDir().mkpath(dataFolder()));
        // The relative path must lead to the same file as storePath(), where the program looks for
        // the database "Corvalis".
        m_env->writeFile(QStringLiteral("data/Corvalis.db"), m_store);
    }

private slots:
    void initTestCase()
    {
        // Needed before the first login, because a refusal reaches the operation log through a
        // registered procedure.
        ShellServer::registerAll();
        // init() has not run yet, so m_env is still null and the build needs an environment of its
        // own. It ends with this function, which is why the store is kept as bytes and not as a
        // path.
        TestEnv env;
        buildStore();
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_store = f.readAll();
    }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        if (!m_dropPg.isEmpty()) {
            Connection admin(QStringLiteral("drop"));
            if (admin.open(postgresAdminValues())) {
                // FORCE ends sessions still on the database, which would make the drop fail; IF
                // EXISTS covers tests in which the rename did not take place.
                QSqlQuery(admin.database()).exec(QStringLiteral("DROP DATABASE IF EXISTS ")
                                                 + Dialect::quoteIdent(m_dropPg) + QStringLiteral(" WITH (FORCE)"));
            }
            m_dropPg.clear();
        }
        // PostgreSQL refuses to drop a role that still owns a database. The role in
        // postgresAdminRole() may own that test's TestDb, a local that is destroyed before
        // cleanup() runs.
        if (!m_roles.isEmpty()) {
            Connection admin(QStringLiteral("drop roles"));
            if (admin.open(postgresAdminValues()))
                for (const QString &r : std::as_const(m_roles))
                    QSqlQuery(admin.database()).exec(QStringLiteral("DROP ROLE IF EXISTS ") + Dialect::quoteIdent(r));
            m_roles.clear();
        }
        m_env.reset();
    }

    // A login role of the test server with RolePassword and the given
    // attributes; dropped after the test.
    QString makeRole(const QString &attributes)
    {
        // Roles belong to the whole server, not to one database. The process number keeps two runs
        // apart and the count keeps the roles of one test apart: process 4711 makes q_role_4711_0,
        // then q_role_4711_1.
        const QString name = QStringLiteral("q_role_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_roles.size());
        Connection admin(QStringLiteral("make role"));
        if (!admin.open(postgresAdminValues()))
            qFatal("cannot reach the PostgreSQL test server");
        // CREATE ROLE takes no bound parameters, so the statement is put together as text, with
        // the name quoted as an identifier.
        admin.execScript(QStringLiteral("CREATE ROLE ") + Dialect::quoteIdent(name) + QStringLiteral(" LOGIN PASSWORD '")
                         + RolePassword + QStringLiteral("' ") + attributes);
        m_roles << name;
        return name;
    }

    void embeddedLogin_data()
    {
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        const QString adminPwd = ShellServer::initialAdminPassword();
        QTest::newRow("administrator") << "0001" << adminPwd << true;
        // Stored as "AB01": the ID is matched without regard to case.
        QTest::newRow("id in other case") << "ab01" << "pw-ab" << true;
        // The blanks must be cut from the password as well as from the ID, or the hash would not
        // match.
        QTest::newRow("blanks around both") << " 0001 " << QStringLiteral("  %1 ").arg(adminPwd) << true;
        QTest::newRow("wrong password") << "0001" << "wrong" << false;
        // The password is right here and in the next row, so only the group or the Enable flag can
        // be the cause of the refusal.
        QTest::newRow("not an administrator") << "0002" << "pw-2" << false;
        QTest::newRow("disabled administrator") << "0003" << "pw-3" << false;
        // The password of a real administrator does not help an ID that is not in the store.
        QTest::newRow("unknown user") << "9999" << adminPwd << false;
    }

    void embeddedLogin()
    {
        QFETCH(QString, admin);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        makeStore();
        const QStringList before = storeContent();
        Msg::Script script;
        // Used only by the accepted rows; a refused login never gets as far as the question.
        script.answer(Msg::AnsNo);
        {
            // The block ends the window, and with it the login's own connection, before the store
            // is opened again to be compared.
            FrmSqlUers w;
            w.show();
            submit(w, admin, password);
            if (accepted) {
                QCOMPARE(script.texts(), QStringList({Question, Congrats}));
                QCOMPARE(titles(script), QStringList({QStringLiteral("数据库重新安装提示"), QStringLiteral("消息提示")}));
                QCOMPARE(script.shown()[0].buttons, int(Msg::YesNo));
                QVERIFY(w.isHidden());
            } else {
                QCOMPARE(script.texts(), QStringList{ConnFailed});
                QCOMPARE(titles(script), QStringList{QStringLiteral("错误提示")});
                // After a refusal the window stays for another try, whereas an accepted login
                // closes it.
                QVERIFY(w.isVisible());
            }
        }
        // Answering No (or being refused) leaves the database as it was; a
        // refusal is logged.
        QCOMPARE(storeContent(), before);
        // One refused try leaves exactly one line in the log, an accepted one leaves none.
        QCOMPARE(refusalsLogged(), accepted ? 0 : 1);
    }

    // A database name from the settings cannot reach outside the data folder.
    void nameOutsideDataFolderRefused()
    {
        makeStore();
        const QString outside = m_env->file(QStringLiteral("outside.db"));
        // A genuine store with the same administrator: if the name were followed, the login would
        // succeed and the Yes would set this file aside. So the refusal can come only from the
        // name.
        QVERIFY(QFile::copy(storePath(), outside));
        // Taken from the data folder, "../outside" would lead to exactly the copy made above.
        setLocal(embedded(QStringLiteral("../outside")));
        Msg::Script script;
        script.answer(Msg::AnsYes);
        FrmSqlUers w;
        w.show();
        submit(w, QStringLiteral("0001"), ShellServer::initialAdminPassword());
        QCOMPARE(script.texts(), QStringList{ConnFailed});
        QVERIFY(QFile::exists(outside));
    }

    void noDatabaseOnlyCongratulates()
    {
        m_env->writeFile(QStringLiteral("Velmora.Ini"), "[Setup]\r\nDefaultDbPassword=Site_Pw_42\r\n");
        Msg::Script script;
        FrmSqlUers w;
        w.show();
        // First install: no settings, so the embedded "Corvalis" with its defaults.
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("TxtAdmin"))->text(), QStringLiteral("0001"));
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("TxtPassWord"))->text(), QStringLiteral("Site_Pw_42"));
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("TxtPassWord"))->echoMode(), QLineEdit::Password);
        // Pressed with the boxes as they were filled in. There is no store file, so there is no
        // administrator to check against and no database to ask about.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        QCOMPARE(script.texts(), QStringList{Congrats});
        QCOMPARE(titles(script), QStringList{QStringLiteral("消息提示")});
        QVERIFY(w.isHidden());
        // Looking must not create the database.
        QVERIFY(!QFile::exists(storePath()));
    }

    void detachOnYes()
    {
        makeStore();
        // A store file of an older installation, readable by everyone.
        QVERIFY(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                       | QFile::ReadOther));
        Msg::Script script;
        script.answer(Msg::AnsYes);
        FrmSqlUers w;
        // Set before the click, since the dated name is made while the detach runs.
        w.store().clock = [] { return FixedNow; };
        w.show();
        submit(w, QStringLiteral("0001"), ShellServer::initialAdminPassword());
        QCOMPARE(script.texts(), QStringList({Question, Detached, Congrats}));
        QCOMPARE(titles(script), QStringList({QStringLiteral("数据库重新安装提示"), QStringLiteral("安装提示"),
                                              QStringLiteral("消息提示")}));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The place is free for the new database, the old one is whole beside it.
        const QStringList left = QDir(dataFolder()).entryList(QDir::Files);
        // The list must hold this one file: a Corvalis.db still in place, or a journal left beside
        // it, would show up here.
        QCOMPARE(left, QStringList{DatedStem + QStringLiteral(".db")});
        QCOMPARE(userCount(DatedStem), 4);
        // The copy set aside is its owner's alone.
        QCOMPARE(fileMode(storePath(DatedStem)), 0600);
    }

    // A program starting between the in-use check and the move must not
    // write into the copy being set aside: the store stays locked throughout.
    void storeLockedUntilMoved()
    {
        makeStore();
        Msg::Script script;
        script.answer(Msg::AnsYes);
        FrmSqlUers w;
        w.store().clock = [] { return FixedNow; };
        bool looked = false, wrote = false, read = false;
        // Runs in the middle of the detach, on the same thread, while StoreDetach holds its lock
        // on the file.
        w.store().whileLocked = [&] {
            looked = true;
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("starting program"));
                other.setDatabaseName(storePath());
                // Without this the second connection would wait for the lock before giving up, and
                // in vain, since the holder cannot go on until this function returns.
                other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                // Opening proves nothing: SQLite takes its locks when a statement runs, so the two
                // statements are what tests the lock.
                if (other.open()) {
                    QSqlQuery q(other);
                    wrote = q.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) "
                                                  "VALUES ('0009', '新来的', 1, 'x', '0002')"));
                    read = q.exec(QStringLiteral("SELECT COUNT(*) FROM Users")) && q.next();
                }
                other.close();
            }
            // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence
            // the inner block around both.
            QSqlDatabase::removeDatabase(QStringLiteral("starting program"));
        };
        w.show();
        submit(w, QStringLiteral("0001"), ShellServer::initialAdminPassword());
        // Without this, a detach that never called the function would pass the next two checks as
        // well.
        QVERIFY(looked);
        QVERIFY(!wrote);
        // A plain write lock could still let readers in; a refused read shows that the file is
        // locked against them too.
        QVERIFY(!read);
        QCOMPARE(script.texts(), QStringList({Question, Detached, Congrats}));
        // Still 4: the user "0009" would have made it 5 had the insert reached the copy.
        QCOMPARE(userCount(DatedStem), 4);
    }

    // A detach that cannot be done is reported, the tool stops, and the
    // database stays where it was.
    void failedDetachStops_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("dated name taken") << "taken" << "文件已经存在";
        QTest::newRow("database in use") << "in use" << "数据库正在被其他程序使用";
    }

    void failedDetachStops()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        makeStore();
        const QString taken = storePath(DatedStem);
        // Puts another file under the very name the detach is about to use; its contents are
        // compared at the end to show that it was not overwritten.
        if (cause == QLatin1String("taken"))
            m_env->writeFile(QStringLiteral("data/") + DatedStem + QStringLiteral(".db"), "keep me");
        Connection other(QStringLiteral("other program"));
        if (cause == QLatin1String("in use")) {
            QVERIFY(other.open(embedded(QStringLiteral("Corvalis"))));
            // SQLite may not touch a file until the first statement, so this read makes sure the
            // second connection really uses the store. It stays open through the whole detach.
            QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 4);
        }
        Msg::Script script;
        script.answer(Msg::AnsYes);
        {
            FrmSqlUers w;
            w.store().clock = [] { return FixedNow; };
            w.show();
            submit(w, QStringLiteral("0001"), ShellServer::initialAdminPassword());
            // Only the question and the error: after a failed detach neither success nor
            // congratulations may follow.
            QCOMPARE(script.shown().size(), 2);
            QCOMPARE(script.texts()[0], Question);
            QCOMPARE(script.shown()[1].title, QStringLiteral("错误提示"));
            QVERIFY2(script.shown()[1].text.startsWith(reason), qPrintable(script.shown()[1].text));
            QVERIFY(!script.texts().contains(Congrats));
            QVERIFY(!script.texts().contains(Detached));
            QVERIFY(w.isHidden());
            // Unlike a refused login, a failed detach closes the window, and the result is a
            // rejection.
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        other.close();
        QCOMPARE(userCount(QStringLiteral("Corvalis")), 4);
        if (cause == QLatin1String("taken")) {
            QFile f(taken);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep me"));
        } else {
            QVERIFY(!QFile::exists(taken));
        }
    }

    void postgresWrongPasswordRefused()
    {
        if (!testingPostgres())
            QSKIP("CORVALIS_TEST_PG is not set");
        TestDb db(QStringLiteral("quillon"));
        setLocal(db.values());
        ConnValues wrong = postgresAdminValues();
        wrong.password += QStringLiteral("-wrong");
        {
            // A server that accepts any password would let the wrong one in too, and the refusal
            // could not be tested there.
            Connection probe(QStringLiteral("probe"));
            if (probe.open(wrong))
                QSKIP("the PostgreSQL test server lets its superuser in without the password (scripts/test.sh runs one that does not)");
        }
        Msg::Script script;
        FrmSqlUers w;
        w.show();
        // On PostgreSQL the suggested administrator is a server role, not the "0001" of the
        // embedded store.
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("TxtAdmin"))->text(), QStringLiteral("postgres"));
        submit(w, wrong.user, wrong.password);
        QCOMPARE(script.texts(), QStringList{ConnFailed});
        QVERIFY(w.isVisible());
    }

    // Only the store's owner or a role that may create databases administers
    // it; any other role that can log in is refused, and the window stays.
    void postgresAdminRole_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("accepted");
        // Can log in, but has neither of the two rights, so the refusal is not about the password.
        QTest::newRow("plain login role") << "NOCREATEDB" << false << false;
        QTest::newRow("may create databases") << "CREATEDB" << false << true;
        QTest::newRow("owns the store") << "NOCREATEDB" << true << true;
    }

    void postgresAdminRole()
    {
        if (!testingPostgres())
            QSKIP("CORVALIS_TEST_PG is not set");
        QFETCH(QString, attributes);
        QFETCH(bool, owner);
        QFETCH(bool, accepted);
        TestDb db(QStringLiteral("quillon"));
        setLocal(db.values());
        const QString role = makeRole(attributes);
        // No attribute of a role makes it the owner of an existing database, so for that row the
        // database is handed over by the server's administrator.
        if (owner) {
            Connection admin(QStringLiteral("owner"));
            QVERIFY(admin.open(postgresAdminValues()));
            admin.execScript(QStringLiteral("ALTER DATABASE ") + Dialect::quoteIdent(db.values().database)
                             + QStringLiteral(" OWNER TO ") + Dialect::quoteIdent(role));
        }
        Msg::Script script;
        script.answer(Msg::AnsNo);
        FrmSqlUers w;
        w.show();
        submit(w, role, RolePassword);
        if (accepted) {
            QCOMPARE(script.texts(), QStringList({Question, Congrats}));
            QVERIFY(w.isHidden());
        } else {
            QCOMPARE(script.shown().size(), 1);
            const QString text = script.shown()[0].text;
            QVERIFY2(text.contains(role) && text.contains(db.values().database), qPrintable(text));
            // The login itself worked, so the text about a wrong user name or password would
            // mislead; this one names the role and the database.
            QVERIFY(text != ConnFailed);
            QVERIFY(w.isVisible());
        }
    }

    // The other sessions on the store are named and ended only when the user
    // agrees (No is the default). The name needs quoting (case, blank, quotes).
    void postgresSessionsEndedOnlyWhenAgreed_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agreed") << true;
        QTest::newRow("default answer") << false;
    }

    void postgresSessionsEndedOnlyWhenAgreed()
    {
        if (!testingPostgres())
            QSKIP("CORVALIS_TEST_PG is not set");
        QFETCH(bool, agree);
        TestDb db(QStringLiteral("Q x\"y'z"));
        {
            // The block closes this connection before the login; otherwise it would be a second
            // session on the store, listed beside the one meant for the test.
            Connection setup(QStringLiteral("store setup"));
            db.migrate(setup);
        }
        Connection session(QStringLiteral("store session"));   // a workstation at work
        QVERIFY(session.open(db.values()));
        setLocal(db.values());
        const QString name = db.values().database;
        const QString renamed = name + QStringLiteral(".detached-20261213-074501");
        // After a rename the database no longer has the name that TestDb gave it. Noted before the
        // click, so that a test failing halfway leaves nothing behind either.
        m_dropPg = renamed;

        const ConnValues admin = postgresAdminValues();
        Msg::Script script;
        // The first Yes is for the detach. The question about the sessions gets a second Yes only
        // when agreed; without one the script falls back on the default button.
        script.answer(Msg::AnsYes);
        if (agree)
            script.answer(Msg::AnsYes);
        FrmSqlUers w;
        w.store().clock = [] { return FixedNow; };
        w.show();
        submit(w, admin.user, admin.password);
        // Question, sessions and at least one message of outcome; the indexes below rely on it.
        QVERIFY(script.shown().size() >= 3);
        QCOMPARE(script.texts()[0], Question);
        const Msg::Request &ask = script.shown()[1];
        QVERIFY2(ask.text.startsWith(SessionsPrefix + name), qPrintable(ask.text));
        QVERIFY2(ask.text.contains(QStringLiteral("程序 Corvalis")), qPrintable(ask.text));
        QCOMPARE(ask.buttons, int(Msg::YesNo));
        // The second of Yes and No, so Enter pressed without reading ends nobody's session.
        QCOMPARE(ask.defaultButton, 2);

        Connection check(QStringLiteral("check"));
        // Connected as administrator and not to the store itself, whose name may be gone by now.
        // pg_database lists the databases of the whole server, so both names can be looked up from
        // here.
        QVERIFY(check.open(admin));
        const QString exists = QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?");
        if (agree) {
            QCOMPARE(script.texts().mid(2), QStringList({Detached, Congrats}));
            QCOMPARE(check.scalar(exists, {name}).toInt(), 0);
            QCOMPARE(check.scalar(exists, {renamed}).toInt(), 1);
            ConnValues moved = db.values();
            moved.database = renamed;
            Connection old(QStringLiteral("old"));
            QVERIFY(old.open(moved));
            // One user, the administrator made by the migrations: the data went along with the new
            // name.
            QCOMPARE(old.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
        } else {
            QCOMPARE(script.texts().mid(2), QStringList{NotDetached});
            // Declining to end the sessions stops the tool just as a failed detach does, with the
            // database under its old name.
            QCOMPARE(w.result(), int(QDialog::Rejected));
            QCOMPARE(check.scalar(exists, {name}).toInt(), 1);
            QCOMPARE(check.scalar(exists, {renamed}).toInt(), 0);
            // The workstation's session goes on.
            QCOMPARE(session.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
        }
    }
};

QTEST_MAIN(TstQuillon)
#include "tst_quillon.moc"
