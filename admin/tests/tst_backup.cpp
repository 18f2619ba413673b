// Backups and restores of the store through their windows: the names, the
// file and folder modes, the right, the round trip, and the backups that are
// refused with the store left as it was.
#include "AppPaths.h"
#include "Connection.h"
#include "AuditProbe.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Password.h"
#include "PasswordThrottle.h"
#include "Procedures.h"
#include "ShellServer.h"
#include "StoreBackup.h"
#include "TestSupport.h"
#include "frmBackup.h"
#include "frmDataInit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace {
// Masks off the file type and keeps the nine permission bits. A failed stat gives -1, which equals
// no mode, so a missing file fails the comparison instead of passing as mode 0.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A hundred zeros with at most one "1", at the position counted from 1: rights(38) sets the
// character at index 37. With 0 nothing is granted; an index above 100 lies outside the string.
QString rights(int index)
{
    QString r(100, QLatin1Char('0'));
    if (index > 0)
        r[index - 1] = QLatin1Char('1');
    return r;
}
}

// Each test runs on a store of its own, made by init and taken away by cleanup. Most tests work
// through the windows, with the helpers backup and restore pressing the buttons and handing back
// the messages; the lock and name-clash tests call StoreBackup or the procedure directly. One
// object serves all the tests, so whatever a test leaves in a member, a static or a singleton
// reaches the next one unless init or cleanup resets it.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void backupNames_data();
    void backupNames();
    void escapeLeavesBackup();
    void rightTestedByBothRoutines();
    void roundTrip();
    void refusedLeavesStore_data();
    void refusedLeavesStore();
    void otherSessionBlocksRestore();
    void loginAskedEachTime();
    void windowsFit_data();
    void windowsFit();
    void nameUsedAgainIsRefused_data();
    void nameUsedAgainIsRefused();
    void auditTravelsWithStore_data();
    void auditTravelsWithStore();
    void serverRestoreKeepsAccessAndSettings();
    void keptStoresListedAndRemoved();
    void restoreGuessesWaitAndAreLogged();
    void backupWaitLeavesStoreWritable_data();
    void backupWaitLeavesStoreWritable();
    void restoreRetryKeepsWindowAnswering();
    void caseTwinNamesAtOneMoment();

private:
    Connection &conn() { return m_store->conn(); }
    QString drugName();
    bool backup(const QString &name);
    QStringList restore(const QString &name, const QString &user, const QString &password);
    QString adminUser() const;
    QString adminPassword() const;
    // Replaced by init and reset by cleanup, there only after the connection is closed and the
    // databases set aside by restores are dropped.
    std::unique_ptr<TestStore> m_store;
    QStringList m_roles;   // login roles made by a test, dropped afterwards
};

void TestBackup::init()
{
    m_store = std::make_unique<TestStore>();
    storeLocalValues(m_store->db.values());
    gCurUser.UserID = QStringLiteral("0001");
    // Right 38 alone, so a backup or restore that goes through does so on this right and no other.
    gCurUser.RightIndex = rights(38);
    // This one row shows which state the store is in: a test renames the drug after its backup,
    // and drugName then tells the restored store from the untouched one.
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', ?)"), {QStringLiteral("阿莫西林")});
    // A static member, so a login left behind by a test that stopped early would otherwise answer
    // in the next one.
    frmRestore::askLogin = nullptr;
    AuditProbe::setUp();
}

void TestBackup::cleanup()
{
    // The throttle is one object for the whole run, and restoreGuessesWaitAndAreLogged gives it
    // functions that refer to its local variables. They must be gone before another test reaches
    // the throttle.
    LoginThrottle::instance().setClock({});
    LoginThrottle::instance().setSleeper({});
    // Closed before anything is dropped, since an open session would stand in the way of removing
    // the database.
    conn().close();
    if (testingPostgres()) {
        // The stores set aside by the restores.
        Connection admin(QStringLiteral("cleanup-admin"));
        if (admin.open(postgresAdminValues())) {
            // The pattern takes in every database whose name begins with the store's, so it also
            // finds the store itself, which the loop leaves out.
            const RowSet rs = admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ?"),
                                          {m_store->db.values().database + QStringLiteral("%")});
            for (int r = 0; r < rs.count(); ++r) {
                const QString n = rs.value(r, 0).toString();
                // DROP DATABASE refuses while sessions are connected; FORCE ends them, which
                // matters after a test that stopped with a connection still open.
                if (n != m_store->db.values().database)
                    admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(n)
                                     + QStringLiteral(" WITH (FORCE)"));
            }
        }
    }
    m_store.reset();
    if (testingPostgres()) {
        // The roles of the access test, once no database names them any more.
        Connection admin(QStringLiteral("cleanup-roles"));
        if (admin.open(postgresAdminValues())) {
            // A role that cannot be dropped gives a warning and does not fail the test. The try
            // stands around the whole loop, so the first failure ends it.
            try {
                for (const QString &role : std::as_const(m_roles))
                    admin.execScript(QStringLiteral("DROP ROLE IF EXISTS ") + Dialect::quoteIdent(role));
            } catch (const DbError &e) {
                qWarning("%s", qPrintable(e.text()));
            }
        }
        // Emptied because the same test object goes on to the next test, which must not try to
        // drop these roles again.
        m_roles.clear();
    }
}

// On PostgreSQL a restore asks for the server's administrator, on the embedded engine for the
// program's own user 0001, so the two kinds of login come from different places.
QString TestBackup::adminUser() const
{
    return testingPostgres() ? postgresAdminValues().user : QStringLiteral("0001");
}

QString TestBackup::adminPassword() const
{
    return testingPostgres() ? postgresAdminValues().password : ShellServer::initialAdminPassword();
}

// The marker for a closed connection lets a comparison fail with a readable value instead of
// running a query on a connection that is not open.
QString TestBackup::drugName()
{
    if (!conn().isOpen())
        return QStringLiteral("<closed>");
    return conn().scalar(QStringLiteral("SELECT MediName FROM MediInfo WHERE MediID = '10001'")).toString();
}

// True only when the success message with this very path is the one message shown; a refusal or an
// extra message gives false. The path is built from the name as passed, so callers give it without
// trailing blanks.
bool TestBackup::backup(const QString &name)
{
    frmBackup w;
    w.show();
    w.txtFileName->setText(name);
    Msg::Script script;
    w.cmdOK->click();
    return script.texts()
        == QStringList{QStringLiteral("数据库备份成功...\n备份文件：")
                       + QDir::toNativeSeparators(StoreBackup::backupFile(name))};
}

QStringList TestBackup::restore(const QString &name, const QString &user, const QString &password)
{
    // The login is captured by value and takes the place of the login box, so the restore runs
    // through without anyone typing.
    frmRestore::askLogin = [=](QString *u, QString *p) {
        *u = user;
        *p = password;
        return true;
    };
    frmRestore w;
    w.show();
    w.txtFileName->setText(name);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    frmRestore::askLogin = nullptr;
    // The first message is the question answered with Yes above, and what follows it is the
    // outcome. A call that shows one message or none therefore returns an empty list, as
    // rightTestedByBothRoutines expects.
    return script.texts().mid(1);
}

void TestBackup::backupNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");      // empty: refused
    QTest::addColumn<QString>("message");
    const QString chars = QStringLiteral("备份文件名只能包含数字和字母！");
    // For a name that is accepted the message column holds the first line only; the test adds the
    // line with the path, which depends on the folder.
    QTest::newRow("abc12") << QStringLiteral("abc12") << QStringLiteral("abc12.Bak") << QStringLiteral("数据库备份成功...");
    QTest::newRow("trailing blanks") << QStringLiteral("Mon1214  ") << QStringLiteral("Mon1214.Bak")
                                     << QStringLiteral("数据库备份成功...");
    QTest::newRow("blank inside") << QStringLiteral("ab c") << QString() << chars;
    QTest::newRow("bracket") << QStringLiteral("a]b") << QString() << chars;
    // Blanks are cut at the end only, so one in front counts as a forbidden character, while the
    // two after "Mon1214" above do no harm.
    QTest::newRow("leading blank") << QStringLiteral(" abc") << QString() << chars;
    // Dots and slashes are refused like other signs, so a typed name cannot lead out of the backup
    // folder.
    QTest::newRow("path") << QStringLiteral("../x") << QString() << chars;
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("备份文件名不能为空！");
}

void TestBackup::backupNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QFETCH(QString, message);
    frmBackup w;
    w.show();
    // The focus checks and the key strokes below need an active window; without one hasFocus would
    // be false whatever the window does.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.txtFileName->hasFocus());
    // Typed as a user types: Enter in a filled name box goes to 确定, Enter
    // there backs up; Enter in an empty one is 确定 at once.
    Msg::Script script;
    QTest::keyClicks(w.txtFileName, typed);
    QTest::keyClick(w.txtFileName, Qt::Key_Return);
    // With an empty box the first Enter has already pressed the button. A second one would bring a
    // second message and break the comparison with a single one below.
    if (!typed.isEmpty()) {
        QCOMPARE(QApplication::focusWidget(), w.cmdOK);
        QTest::keyClick(w.cmdOK, Qt::Key_Return);
    }
    const QDir dir(StoreBackup::backupFolder());
    // A backup says where its file is.
    if (!file.isEmpty())
        message += QStringLiteral("\n备份文件：") + QDir::toNativeSeparators(dir.filePath(file));
    QCOMPARE(script.texts(), QStringList{message});
    // After a refusal the window stays open for another name, and the list of backups has gained
    // no row.
    if (file.isEmpty()) {
        QVERIFY(!w.isHidden());
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BackUpFile")).toInt(), 0);
        return;
    }
    QVERIFY(w.isHidden());
    // Comparing the whole list also catches a copy left under a different name.
    QCOMPARE(dir.entryList(QDir::Files), QStringList{file});
    // The file is read and written by its owner alone; the folder needs the execute bit as well to
    // be entered, hence 0700.
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    QCOMPARE(modeOf(dir.path()), 0700);
    const RowSet rs = conn().query(QStringLiteral("SELECT DBName, FileName FROM BackUpFile"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, 0).toString(), m_store->db.values().database);
    // The list keeps the name without trailing blanks and without ".Bak": "Mon1214  " is stored as
    // "Mon1214".
    QCOMPARE(rs.value(0, 1).toString(), typed.trimmed());
}

// Escape leaves the backup window as 放弃 does, and nothing is written.
void TestBackup::escapeLeavesBackup()
{
    frmBackup w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.cmdOK->isDefault());
    Msg::Script script;
    QTest::keyClicks(w.txtFileName, QStringLiteral("esc1"));
    QTest::keyClick(w.txtFileName, Qt::Key_Escape);
    QVERIFY(w.isHidden());
    QVERIFY(script.shown().isEmpty());
    // A valid name was typed first, so a missing file shows that Escape did not set off the
    // default button.
    QVERIFY(!QFileInfo::exists(StoreBackup::backupFile(QStringLiteral("esc1"))));
}

void TestBackup::rightTestedByBothRoutines()
{
    // Made while the right is still held, so that the restore further down fails for want of the
    // right and not for want of a backup.
    QVERIFY(backup(QStringLiteral("b1")));
    // The position next to 38, so a test of the right that is off by one would let this user
    // through.
    gCurUser.RightIndex = rights(37);
    {
        frmBackup w;
        w.txtFileName->setText(QStringLiteral("b2"));
        Msg::Script script;
        w.cmdOK->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    }
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    // An empty list means that no message followed the first one, so no success was reported. The
    // file list and the drug name below confirm that neither routine did anything.
    QCOMPARE(restore(QStringLiteral("b1"), adminUser(), adminPassword()), QStringList());
    QCOMPARE(QDir(StoreBackup::backupFolder()).entryList(QDir::Files), QStringList{QStringLiteral("b1.Bak")});
    QCOMPARE(drugName(), QStringLiteral("新名"));
}

void TestBackup::roundTrip()
{
    QVERIFY(backup(QStringLiteral("mon1214")));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    // The rename tests that a changed row goes back, this insert that a row added after the backup
    // disappears.
    conn().exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo) VALUES ('XS1')"));
    QVERIFY(backup(QStringLiteral("later")));
    {
        // A block of its own, so this window is gone before restore opens another. Row 0 of the
        // grid is the heading, which makes three rows for two backups; column 0 holds the number
        // and column 2 the name.
        frmRestore w;
        QCOMPARE(w.grdData->textMatrix(1, 2), QStringLiteral("mon1214"));
        QCOMPARE(w.grdData->textMatrix(2, 2), QStringLiteral("later"));
        // The backups and nothing more: no empty row after them.
        QCOMPARE(w.grdData->rows(), 3);
        QCOMPARE(w.grdData->textMatrix(2, 0), QStringLiteral("2"));
        // A row of the list fills the name.
        w.grdData->setRow(1);
        w.grdData_Click();
        QCOMPARE(w.txtFileName->text(), QStringLiteral("mon1214"));
    }
    // Restores the older of the two backups, so the store has to go back past the second one.
    QCOMPARE(restore(QStringLiteral("mon1214"), adminUser(), adminPassword()),
             QStringList{QStringLiteral("数据恢复成功...")});
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("阿莫西林"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 0);
    // The restored store lists the backups made after the one it came from.
    const RowSet rs = conn().query(QStringLiteral("SELECT FileName FROM BackUpFile ORDER BY ID"));
    QStringList names;
    for (int r = 0; r < rs.count(); ++r)
        names << rs.value(r, 0).toString();
    // Only the names and their first appearance count here. "later" was listed after the copy of
    // "mon1214" was taken, so its row cannot come from that copy and must have been carried over.
    names.removeDuplicates();
    QCOMPARE(names, (QStringList{QStringLiteral("mon1214"), QStringLiteral("later")}));
    if (!testingPostgres()) {
        // The old store is kept under a dated name; nothing of it lies beside the new one.
        const QStringList files = QDir(dataFolder()).entryList(QDir::Files);
        const QString db = m_store->db.values().database;
        QVERIFY(!files.contains(db + QStringLiteral(".db-shm")) || conn().isOpen());
        // Exactly one kept file: this test audits no sale, so no audit file joins the store. A
        // file still marked "-restoring" would be a half-finished copy left behind.
        QCOMPARE(files.filter(QStringLiteral(".detached-")).size(), 1);
        QVERIFY(files.filter(QStringLiteral("-restoring")).isEmpty());
    }
}

void TestBackup::refusedLeavesStore_data()
{
    // Each value of damage picks a branch in the test. The first four spoil the file and share one
    // message; the last leaves the file whole and gives a wrong login instead.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    const QString broken = QStringLiteral("备份文件已损坏，不能恢复！");
    QTest::newRow("truncated") << QStringLiteral("truncate") << broken;
    QTest::newRow("flipped bytes") << QStringLiteral("flip") << broken;
    QTest::newRow("other engine") << QStringLiteral("engine") << broken;
    QTest::newRow("not a store") << QStringLiteral("foreign") << broken;
    QTest::newRow("wrong password") << QStringLiteral("password")
                                    << QStringLiteral("数据库管理员的用户名或密码不正确，不能恢复数据库！");
}

void TestBackup::refusedLeavesStore()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QVERIFY(backup(QStringLiteral("good")));
    const QString file = StoreBackup::backupFile(QStringLiteral("good"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    if (damage == QLatin1String("truncate")) {
        // Half the bytes are gone, and with them the trailer at the end.
        bytes.truncate(bytes.size() / 2);
    } else if (damage == QLatin1String("flip")) {
        // Changes eight bytes a third of the way in: for 3000 bytes, those at 1000 to 1007. XOR
        // with a value other than zero alters each of them, while the size and the trailer stay as
        // they were, so only the checksum can show it.
        for (int i = bytes.size() / 3; i < bytes.size() / 3 + 8; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    } else if (damage == QLatin1String("engine")) {
        // The same bytes marked as made on the other engine.
        const int tag = bytes.size() - 64 + 16;
        const QByteArray other = testingPostgres() ? QByteArrayLiteral("SQLITE\0\0") : QByteArrayLiteral("PGDUMP\0\0");
        bytes.replace(tag, 8, other);
    } else if (damage == QLatin1String("foreign")) {
        // Begins like an SQLite file and then holds 4096 zeros, 4111 bytes in all, so looking at
        // the first bytes alone would not be enough to refuse it.
        bytes = QByteArrayLiteral("SQLite format 3") + QByteArray(4096, '\0');
    }
    // Emptied before writing, or the halved content would be followed by the second half of the
    // old file and would not be truncated at all.
    f.resize(0);
    f.write(bytes);
    f.close();
    // Renamed after the backup, so a restore that went ahead in spite of the damage would show the
    // old name again.
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    const QString password = damage == QLatin1String("password") ? QStringLiteral("wrong") : adminPassword();
    QCOMPARE(restore(QStringLiteral("good"), adminUser(), password), QStringList{message});
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("新名"));
    // A restore sets the old store aside under a ".detached-" name, so finding none shows that it
    // never got as far as the exchange.
    if (!testingPostgres())
        QVERIFY(QDir(dataFolder()).entryList(QDir::Files).filter(QStringLiteral("detached")).isEmpty());
}

void TestBackup::otherSessionBlocksRestore()
{
    QVERIFY(backup(QStringLiteral("good")));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    // Another workstation keeps the store open.
    Connection other(QStringLiteral("other-workstation"));
    QVERIFY(other.open(m_store->db.values()));
    // Reads through the second connection, so that it has really used the store before the restore
    // tries to take it.
    QCOMPARE(other.scalar(QStringLiteral("SELECT MediName FROM MediInfo")).toString(), QStringLiteral("新名"));
    QCOMPARE(restore(QStringLiteral("good"), adminUser(), adminPassword()),
             QStringList{QStringLiteral("可能有其他用户正在连接数据库!  \n如果要恢复数据库，请在试一次！")});
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("新名"));
    // The other session still reads the current name, so the refused restore neither cut it off
    // nor exchanged the store beneath it.
    QCOMPARE(other.scalar(QStringLiteral("SELECT MediName FROM MediInfo")).toString(), QStringLiteral("新名"));
}

void TestBackup::loginAskedEachTime()
{
    {
        // Without a backup the list is empty: not one blank row.
        frmRestore empty;
        // The one row is the heading.
        QCOMPARE(empty.grdData->rows(), 1);
    }
    frmDBUser d;
    // No name is offered: the administrator types one at each restore. The
    // box says which login it wants.
    QVERIFY(d.txtUserName->text().isEmpty());
    QVERIFY2(d.lblLogin->text().contains(testingPostgres() ? m_store->db.values().database : QStringLiteral("0001")),
             qPrintable(d.lblLogin->text()));
    QCOMPARE(d.txtpassword->echoMode(), QLineEdit::Password);
    Msg::Script script;
    // Pressed with both boxes empty: the message comes and no name is taken over, so the caller
    // cannot go on with an empty login.
    d.cmdOK->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("用户名不能为空")});
    QVERIFY(d.DBUserName.isEmpty());
    d.txtUserName->setText(QStringLiteral(" 0001 "));
    d.txtpassword->setText(QStringLiteral("secret"));
    d.cmdOK->click();
    // The blanks around " 0001 " are cut. The password is handed over as typed, and its box is
    // emptied so that it does not stay in the window.
    QCOMPARE(d.DBUserName, QStringLiteral("0001"));
    QCOMPARE(d.DBPassword, QStringLiteral("secret"));
    QVERIFY(d.txtpassword->text().isEmpty());
    // A cancelled restore asks nothing further and changes nothing.
    frmRestore::askLogin = [](QString *, QString *) { return false; };
    QVERIFY(backup(QStringLiteral("c1")));
    frmRestore w;
    w.txtFileName->setText(QStringLiteral("c1"));
    Msg::Script again;
    again.answer(Msg::AnsYes);
    w.cmdOK->click();
    // Only the question was shown. Once the login is cancelled there is neither an error nor a
    // success message, and the connection is open as before.
    QCOMPARE(again.shown().size(), 1);
    QVERIFY(conn().isOpen());
}

void TestBackup::windowsFit_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("frmDataInit") << QStringLiteral("frmDataInit");
    QTest::newRow("frmBackup") << QStringLiteral("frmBackup");
    QTest::newRow("frmRestore") << QStringLiteral("frmRestore");
    QTest::newRow("frmDBUser") << QStringLiteral("frmDBUser");
}

void TestBackup::windowsFit()
{
    QFETCH(QString, window);
    // The windows have no parent, so this pointer owns them and deletes them through QWidget at
    // the end of the row.
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("frmDataInit"))
        w.reset(new frmDataInit);
    else if (window == QLatin1String("frmBackup"))
        w.reset(new frmBackup);
    else if (window == QLatin1String("frmRestore"))
        w.reset(new frmRestore);
    else
        w.reset(new frmDBUser);
    w->show();
    QVERIFY(w->width() <= 1024 && w->height() <= 768);
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Controls hidden on purpose or without width cannot stick out visibly, so they are left
        // out.
        if (!c->isVisibleTo(w.get()) || c->width() == 0)
            continue;
        // A child's own position is relative to its parent, which may be a frame; mapped to the
        // window it can be compared with the window's rectangle.
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
    }
    // A 20-character backup name fits its box.
    if (auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtFileName")))
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('W'))));
}

// A name used again never destroys the older backup: it is refused, and the
// listed backup restores its own state.
void TestBackup::nameUsedAgainIsRefused_data()
{
    // Three spellings of a name already taken as "abc12": the same, one that differs in letter
    // case, and one that becomes the same once its trailing blank is cut.
    QTest::addColumn<QString>("again");
    QTest::newRow("same name") << QStringLiteral("abc12");
    QTest::newRow("other letter case") << QStringLiteral("ABC12");
    QTest::newRow("trailing blank") << QStringLiteral("abc12 ");
}

void TestBackup::nameUsedAgainIsRefused()
{
    QFETCH(QString, again);
    // A name of its own for this state, different from the one init writes, so that the restore
    // below proves it came from this backup.
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("阿莫西林胶囊")});
    QVERIFY(backup(QStringLiteral("abc12")));
    // Brought into the form in which the refusal shows the time, so that the message can be
    // searched for it.
    const QString when = conn().scalar(QStringLiteral("SELECT BackUpDate FROM BackUpFile")).toDateTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Keeps the bytes of the first backup for the comparisons below. The function runs at once and
    // closes the file on return; an unreadable file gives an empty array, which the real backup
    // cannot match later.
    const QByteArray monday = [] {
        QFile f(StoreBackup::backupFile(QStringLiteral("abc12")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("改名胶囊")});
    {
        frmBackup w;
        w.show();
        w.txtFileName->setText(again);
        Msg::Script script;
        w.cmdOK->click();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
        // The message names the backup that holds the name.
        QVERIFY2(script.texts().first().contains(when), qPrintable(script.texts().first()));
        // The window stays open, so another name can be typed.
        QVERIFY(!w.isHidden());
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BackUpFile")).toInt(), 1);
    QCOMPARE(QDir(StoreBackup::backupFolder()).entryList(QDir::Files), QStringList{QStringLiteral("abc12.Bak")});
    QFile f(StoreBackup::backupFile(QStringLiteral("abc12")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == monday);
    f.close();
    QCOMPARE(restore(QStringLiteral("abc12"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    QCOMPARE(drugName(), QStringLiteral("阿莫西林胶囊"));
    // Even a file of that name that nobody listed is never written over.
    conn().exec(QStringLiteral("DELETE FROM BackUpFile"));
    // With the list emptied only the file itself still holds the name, which tests the second half
    // of the rule: the listing and the file each block a name.
    QVERIFY(!backup(QStringLiteral("abc12")));
    QFile g(StoreBackup::backupFile(QStringLiteral("abc12")));
    QVERIFY(g.open(QIODevice::ReadOnly));
    QVERIFY(g.readAll() == monday);
}

// The audit's counters and queue go with the store: the backup holds both as
// of one moment and the restore puts both back (on the embedded engine they
// live in a file of their own).
void TestBackup::auditTravelsWithStore_data()
{
    // On the first row the audit file is deleted before the restore, on the second it has moved on
    // since the backup. Both must end with the counters as they were when the backup was made.
    QTest::addColumn<bool>("replacementMachine");
    QTest::newRow("replacement machine without the audit file") << true;
    QTest::newRow("older backup on the same machine") << false;
}

void TestBackup::auditTravelsWithStore()
{
    QFETCH(bool, replacementMachine);
    const ConnValues v = m_store->db.values();
    QVERIFY(AuditProbe::audit(v, QStringLiteral("BK1")));
    QCOMPARE(AuditProbe::audited(v), qint64(1));
    QVERIFY(backup(QStringLiteral("audit1")));
    if (replacementMachine) {
        if (!testingPostgres()) {
            // The new machine has the backup only.
            const QString audit = StoreBackup::auditFile(v.database);
            QVERIFY(QFile::exists(audit));
            // SQLite may keep a log and a shared-memory file beside the database. They go too, or
            // the remains of the old file would lie next to the restored one.
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(audit + QLatin1String(suffix));
        }
    } else {
        // A second audit after the backup raises the count from 1 to 2, so the count of 1 after
        // the restore shows that it went back.
        QVERIFY(AuditProbe::audit(v, QStringLiteral("BK2")));
        QCOMPARE(AuditProbe::audited(v), qint64(2));
    }
    QCOMPARE(restore(QStringLiteral("audit1"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    QCOMPARE(AuditProbe::audited(v), qint64(1));
    QVERIFY(AuditProbe::queued(v, QStringLiteral("BK1")));
    QVERIFY(!AuditProbe::queued(v, QStringLiteral("BK2")));
    // A further audit brings the count from 1 to 2, so the restored file can be written as well as
    // read.
    QVERIFY(AuditProbe::audit(v, QStringLiteral("BK3")));
    QCOMPARE(AuditProbe::audited(v), qint64(2));
    if (!testingPostgres()) {
        // The replaced audit file is kept beside the replaced store.
        const QStringList kept = QDir(dataFolder()).entryList({v.database + QStringLiteral(".detached-*")}, QDir::Files);
        // On the replacement machine there was no audit file left to set aside, hence 0; otherwise
        // the replaced one is kept, hence 1.
        QCOMPARE(kept.filter(QStringLiteral("_audit.db")).size(), replacementMachine ? 0 : 1);
    }
}

// A restored store server database keeps the old one's owner, access list
// and settings, which a one-database dump does not carry.
void TestBackup::serverRestoreKeepsAccessAndSettings()
{
    if (!testingPostgres())
        QSKIP("the embedded store has no access list of its own");
    const QString db = m_store->db.values().database;
    // Stays open across the restore and reads the state before and after it. It asks by database
    // name, since the restored database is a different one under the old name.
    Connection admin(QStringLiteral("props-admin"));
    QVERIFY(admin.open(postgresAdminValues()));
    const QString q = Dialect::quoteIdent(db);
    // Roles of this run only: the cluster may hold those of other runs.
    const QString clerk = db + QStringLiteral("_clerk"), outsider = db + QStringLiteral("_outsider");
    // Noted before the roles are made, so cleanup drops them even if one of the next statements
    // fails.
    m_roles = {clerk, outsider};
    admin.execScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(Dialect::quoteIdent(clerk)));
    admin.execScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(Dialect::quoteIdent(outsider)));
    // PostgreSQL lets everyone connect to a new database through PUBLIC. Without this the outsider
    // could connect too, and losing the access list would go unnoticed.
    admin.execScript(QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(q));
    admin.execScript(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(q, Dialect::quoteIdent(clerk)));
    admin.execScript(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '45s'").arg(q));
    // A list with a quoted variable, a plain name and a name with capitals and a blank, so that a
    // restore which quotes settings wrongly changes the text compared below.
    admin.execScript(QStringLiteral("ALTER ROLE %2 IN DATABASE %1 SET search_path = \"$user\", public, \"My Schema\"")
                         .arg(q, Dialect::quoteIdent(clerk)));
    // Collects the owner, one line for each of the two roles and one line for each setting. A
    // setting that holds for all roles has role 0, which becomes an empty name, so the line reads
    // "=statement_timeout=45s"; a setting of the clerk begins with his role name.
    const auto state = [&] {
        QStringList out;
        out << admin.scalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?"), {db}).toString();
        for (const QString &role : {clerk, outsider})
            out << QStringLiteral("%1 connect %2")
                       .arg(role == clerk ? QStringLiteral("clerk") : QStringLiteral("outsider"),
                            admin.scalar(QStringLiteral("SELECT has_database_privilege(?, ?, 'CONNECT')"),
                                         {role, db})
                                    .toBool()
                                ? QStringLiteral("true")
                                : QStringLiteral("false"));
        const RowSet rs = admin.query(QStringLiteral("SELECT COALESCE(pg_get_userbyid(NULLIF(s.setrole, 0)), ''), "
                                                     "array_to_string(s.setconfig, ';') FROM pg_db_role_setting s "
                                                     "JOIN pg_database d ON d.oid = s.setdatabase WHERE d.datname = ? ORDER BY 1"),
                                      {db});
        for (int r = 0; r < rs.count(); ++r)
            out << rs.value(r, 0).toString() + QLatin1Char('=') + rs.value(r, 1).toString();
        return out;
    };
    const QStringList before = state();
    // Makes sure that the preparation took effect. Otherwise two equally wrong states would
    // compare equal and prove nothing.
    QCOMPARE(before.mid(1, 2), (QStringList{QStringLiteral("clerk connect true"), QStringLiteral("outsider connect false")}));
    QVERIFY(backup(QStringLiteral("props")));
    QCOMPARE(restore(QStringLiteral("props"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    QCOMPARE(state(), before);
    QVERIFY(before.contains(QStringLiteral("=statement_timeout=45s")));
}

// Each restore keeps the store it replaced; the restore window lists them
// and removes those the user picks, as the administrator.
void TestBackup::keptStoresListedAndRemoved()
{
    QVERIFY(backup(QStringLiteral("k1")));
    QCOMPARE(restore(QStringLiteral("k1"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    // The second restore replaces the store that the first one put in place, so two old stores are
    // now kept.
    QCOMPARE(restore(QStringLiteral("k1"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    const ConnValues v = m_store->db.values();
    const auto kept = [&] { return StoreBackup::keptStores(conn(), v); };
    const QStringList two = kept();
    QCOMPARE(two.size(), 2);
    frmRestore w;
    w.show();
    QCOMPARE(w.lstKept->count(), 2);
    QCOMPARE(w.lstKept->item(0)->text(), two.first());
    // Picks the first kept store in the list, confirms the question and gives the login with the
    // password passed in. It returns the messages after the question, as restore does.
    const auto removeFirst = [&](const QString &password) {
        frmRestore::askLogin = [&](QString *u, QString *p) {
            *u = adminUser();
            *p = password;
            return true;
        };
        // Only the first entry may be chosen, because the success message below counts exactly one
        // removed store.
        w.lstKept->clearSelection();
        w.lstKept->item(0)->setSelected(true);
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.cmdDelKept->click();
        frmRestore::askLogin = nullptr;
        return script.texts().mid(1);
    };
    // A wrong password removes nothing.
    QCOMPARE(removeFirst(QStringLiteral("wrong")),
             QStringList{QStringLiteral("数据库管理员的用户名或密码不正确，不能恢复数据库！")});
    QCOMPARE(kept(), two);
    QCOMPARE(removeFirst(adminPassword()), QStringList{QStringLiteral("已删除 1 个原数据库。")});
    // The names are in order, so the first one went and the later one stays.
    QCOMPARE(kept(), QStringList{two.last()});
    QCOMPARE(w.lstKept->count(), 1);
    // The asterisk after the name also covers the audit file kept with the store, which must not
    // outlive it.
    if (!testingPostgres())
        QVERIFY(QDir(dataFolder()).entryList({two.first() + QStringLiteral("*")}, QDir::Files).isEmpty());
    // The store in use is never one of them.
    QString error;
    // The store's own name carries no ".detached-" part. The call has to refuse it even with the
    // administrator's login, and the read below shows the store still works.
    QVERIFY(!StoreBackup::removeKeptStore(v, postgresAdminValues(), v.database, &error));
    QCOMPARE(drugName(), QStringLiteral("阿莫西林"));
}

// The restore's administrator check goes through the program's one password
// throttle: twelve wrong guesses ask the wait the login asks, each is logged,
// and the login of that id then waits too.
void TestBackup::restoreGuessesWaitAndAreLogged()
{
    // A clerk holding only right 38.
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0102', 'clerks', ?)"), {rights(38)});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0102', 'clerk', 1, ?, '0102')"),
                {hashPassword(QStringLiteral("clerk"))});
    // The clerk is the one at the window, so the log has to name 0102 as the user who tried and
    // not the administrator whose password was guessed.
    gCurUser.UserID = QStringLiteral("0102");
    // A made-up time in milliseconds. The sleeper notes each wait and moves this clock forward by
    // it, so the throttle sees the wait served while the test does not really sleep.
    qint64 clock = 1000000;
    QList<qint64> waits;
    LoginThrottle::instance().setClock([&] { return clock; });
    LoginThrottle::instance().setSleeper([&](qint64 ms) {
        waits << ms;
        clock += ms;
    });
    QVERIFY(backup(QStringLiteral("guard")));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    for (int i = 0; i < 12; ++i)
        QCOMPARE(restore(QStringLiteral("guard"), adminUser(), QStringLiteral("guess%1").arg(i)),
                 QStringList{QStringLiteral("数据库管理员的用户名或密码不正确，不能恢复数据库！")});
    // Twelve guesses give nine waits: the first three are free, then the wait doubles from 1 to 16
    // seconds and stays at 30. That makes 31 seconds and four times 30, or 151 in all.
    QCOMPARE(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000}));
    qint64 total = 0;
    for (qint64 w : std::as_const(waits))
        total += w;
    QCOMPARE(total, qint64(151000));
    const RowSet log = conn().query(QStringLiteral("SELECT UserID, Operation FROM OperationLog ORDER BY LogID"));
    QCOMPARE(log.count(), 12);
    for (int r = 0; r < log.count(); ++r) {
        QCOMPARE(log.text(r, QStringLiteral("UserID")), QStringLiteral("0102"));
        // The expected text is cut to 100 characters like the logged one, which matters when the
        // administrator has a long name.
        QCOMPARE(log.text(r, QStringLiteral("Operation")),
                 QStringLiteral("数据恢复失败：管理员 %1 的用户名或密码错误").arg(adminUser()).left(100));
    }
    QCOMPARE(drugName(), QStringLiteral("新名"));
    // On PostgreSQL the guessed name is a login of the server and not a user of the program, so
    // the login window has no shared count to show.
    if (testingPostgres())
        return;
    // The login window of the same id waits as long as a thirteenth guess would.
    waits.clear();
    Msg::Script script;
    frmLogin login;
    login.txtUserID->setText(QStringLiteral("0001"));
    login.txtPassword->setText(QStringLiteral("guess12"));
    login.cmdOk_Click();
    // One wait at the upper limit of 30 seconds: the login goes on from the guesses made at the
    // restore and does not start with free tries.
    QCOMPARE(waits, QList<qint64>{30000});
    QCOMPARE(script.texts(), QStringList{QStringLiteral("用户编号或密码错误!")});
}

// The embedded backup waits for another program's audit lock holding nothing
// of the store: a sale on the store commits meanwhile, and the copy, taken
// once the audit file is free, holds it. An audit lock held throughout ends
// the backup with a clear message and no file.
void TestBackup::backupWaitLeavesStoreWritable_data()
{
    QTest::addColumn<bool>("freed");
    QTest::newRow("audit file freed during the wait") << true;
    QTest::newRow("audit file held throughout") << false;
}

void TestBackup::backupWaitLeavesStoreWritable()
{
    if (testingPostgres())
        QSKIP("the audit file of the embedded store");
    QFETCH(bool, freed);
    const ConnValues v = m_store->db.values();
    QVERIFY(AuditProbe::audit(v, QStringLiteral("BK1")));
    const QString file = StoreBackup::backupFile(QStringLiteral("lockwait"));
    // Counts the lock-wait steps. A count of 0 at the end would mean that the backup never had to
    // wait and the test showed nothing.
    int waits = 0;
    // Starts with a text, so the comparison with an empty string fails if the writer never got its
    // turn.
    QString writeError = QStringLiteral("<not tried>");
    QString failure;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("audit-holder"));
        holder.setDatabaseName(StoreBackup::auditFile(v.database));
        QVERIFY(holder.open());
        // BEGIN IMMEDIATE takes the write lock at once, without a write having to follow, so the
        // audit file is held from here until the rollback.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
        // The other workstation's writer waits for nobody.
        Connection writer(QStringLiteral("store-writer"));
        QVERIFY(writer.open(v));
        writer.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        // The hook acts at the first lock wait only. The counter stands after the comparison of
        // the step, so other steps do not raise it.
        StoreBackup::setStepHook([&](const QString &step) {
            if (step != QLatin1String("backup:lock-wait") || waits++ > 0)
                return;
            try {
                writer.exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("等待中改名")});
                writeError.clear();
            } catch (const DbError &e) {
                writeError = e.text();
            }
            // Freed only after the rename was tried, so a copy taken from now on has to contain
            // the new name.
            if (freed)
                QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        });
        try {
            // Two minutes leave a slow machine ample room when the lock is freed; 300 milliseconds
            // let the other row give up quickly.
            StoreBackup::backup(conn(), file, freed ? 120000 : 300);
        } catch (const DbError &e) {
            failure = e.text();
        }
        // The hook refers to local variables of this block, so it is taken away before they are
        // gone.
        StoreBackup::setStepHook(nullptr);
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    // Done after the block, because Qt wants no QSqlDatabase object to refer to a connection any
    // more when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("audit-holder"));
    QVERIFY(waits > 0);
    QCOMPARE(writeError, QString());
    if (!freed) {
        QCOMPARE(failure, QStringLiteral("数据库正忙，不能备份。"));
        // Hidden files are listed too, so that a temporary copy under a hidden name would be
        // found.
        QVERIFY(QDir(StoreBackup::backupFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        return;
    }
    QCOMPARE(failure, QString());
    QVERIFY(StoreBackup::isWholeBackup(file, Engine::Sqlite));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("之后")});
    QCOMPARE(restore(QStringLiteral("lockwait"), adminUser(), adminPassword()), QStringList{QStringLiteral("数据恢复成功...")});
    // The name written during the wait comes back, and not the one set after the backup, so the
    // copy was taken after the lock was freed.
    QCOMPARE(drugName(), QStringLiteral("等待中改名"));
    QCOMPARE(AuditProbe::audited(v), qint64(1));
}

// While a restore waits to try again (another workstation still has the
// store open), the window thread goes on handling its events: the wait runs
// elsewhere. The event handled there lets the other workstation go, and the
// next try restores.
void TestBackup::restoreRetryKeepsWindowAnswering()
{
    QVERIFY(backup(QStringLiteral("again1")));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    const ConnValues v = m_store->db.values();
    Connection other(QStringLiteral("other-workstation"));
    QVERIFY(other.open(v));
    QCOMPARE(other.scalar(QStringLiteral("SELECT MediName FROM MediInfo")).toString(), QStringLiteral("新名"));

    frmRestore::askLogin = [&](QString *u, QString *p) {
        *u = adminUser();
        *p = adminPassword();
        return true;
    };
    frmRestore w;
    w.show();
    w.txtFileName->setText(QStringLiteral("again1"));
    // Shared between the window's thread and the one that restores, hence atomic. answered and
    // othersGone begin as true because they are set only on some of the paths below.
    std::atomic<bool> onWindowThread{false}, handled{false}, answered{true}, othersGone{true};
    QString memo;
    bool enabled = true;
    QSemaphore done;
    StoreBackup::setStepHook([&](const QString &step) {
        // Acts on the first retry only; later ones pass straight through.
        if (step != QLatin1String("restore:retry") || handled)
            return;
        // On the window's own thread the queued call below could not run while this one waits for
        // it. That case is noted as a failure, and the other connection is closed so the restore
        // can still end.
        if (QThread::currentThread() == w.thread()) {
            onWindowThread = true;
            handled = true;
            other.close();
            return;
        }
        // Queued to the window, so the function runs when its thread handles events. The label and
        // the enabled state may be read only there, and the other connection is closed on the
        // thread that opened it.
        QMetaObject::invokeMethod(
            &w,
            [&] {
                memo = w.LblMemo->text();
                enabled = w.isEnabled();
                other.close();
                done.release();
            },
            Qt::QueuedConnection);
        // A guard against a hang only: the window thread answers at once.
        answered = done.tryAcquire(1, 600000);
        handled = true;
        // PostgreSQL counts a session until its server process has ended, a little after the
        // close. The loop asks up to 30000 times with pauses of 10 milliseconds, about five
        // minutes, so the next try does not meet the old session. The connection is made here
        // because Qt allows its use only on the thread that created it.
        if (testingPostgres()) {
            // The other workstation's server session ends after its close.
            Connection admin(QStringLiteral("retry-watch"));
            othersGone = false;
            const bool opened = admin.open(postgresAdminValues());
            for (int i = 0; opened && i < 30000 && !othersGone; ++i) {
                othersGone = admin.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?"),
                                          {v.database})
                                 .toInt()
                             == 0;
                if (!othersGone)
                    QThread::msleep(10);
            }
        }
    });
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    StoreBackup::setStepHook(nullptr);
    frmRestore::askLogin = nullptr;
    // These four come before the outcome, so a failure says which step of the exchange between the
    // threads went wrong.
    QVERIFY(!onWindowThread);
    QVERIFY(handled);
    QVERIFY(answered);
    QVERIFY(othersGone);
    QCOMPARE(memo, QStringLiteral("重新恢复数据库，请等待......."));
    // The window takes no input while the restore runs, although its thread goes on handling
    // events.
    QVERIFY(!enabled);
    QCOMPARE(script.texts().mid(1), QStringList{QStringLiteral("数据恢复成功...")});
    QCOMPARE(drugName(), QStringLiteral("阿莫西林"));
}

// Two workstations back up under names that differ only in letter case at
// the same moment: both pass the first look, the second is refused where its
// row would be written, and its copy goes.
void TestBackup::caseTwinNamesAtOneMoment()
{
    Connection other(QStringLiteral("other-workstation"));
    QVERIFY(other.open(m_store->db.values()));
    bool ran = false;
    QString otherFailure = QStringLiteral("<not run>");
    // Runs when the first copy is finished but not yet listed, and carries out the whole second
    // backup in that gap.
    StoreBackup::setStepHook([&](const QString &step) {
        if (step != QLatin1String("backup:copied") || ran)
            return;
        // Set before the call, because the inner backup reaches the same step and calls this hook
        // again; without it the calls would nest without end.
        ran = true;
        try {
            Procedures::call(other, QStringLiteral("hsp_BackUpData"),
                             {StoreBackup::backupFile(QStringLiteral("TWIN1")), QStringLiteral("TWIN1"), QString()});
            otherFailure.clear();
        } catch (const DbError &e) {
            otherFailure = e.text();
        }
    });
    QString failure;
    try {
        // The outer backup under "twin1". It is the first to copy but the second to be listed, so
        // it is the one refused.
        Procedures::call(conn(), QStringLiteral("hsp_BackUpData"),
                         {StoreBackup::backupFile(QStringLiteral("twin1")), QStringLiteral("twin1"), QString()});
    } catch (const DbError &e) {
        failure = e.text();
    }
    StoreBackup::setStepHook(nullptr);
    QVERIFY(ran);
    QCOMPARE(otherFailure, QString());
    // The refusal names "TWIN1", the spelling that is in the list, and not the one typed here.
    QVERIFY2(failure.contains(QStringLiteral("“TWIN1”已被")), qPrintable(failure));
    const RowSet rs = conn().query(QStringLiteral("SELECT FileName FROM BackUpFile"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("TWIN1"));
    // The finished copy of "twin1" is gone again, hidden names included, so no file is left that
    // the list does not know.
    QCOMPARE(QDir(StoreBackup::backupFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("TWIN1.Bak")});
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
