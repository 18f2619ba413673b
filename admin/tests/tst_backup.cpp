// Backups and restores of the store through their windows: the names, the
// file and folder modes, the right, the round trip, and the backups that are
// refused with the store left as it was.
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ShellServer.h"
#include "StoreBackup.h"
#include "TestSupport.h"
#include "frmBackup.h"
#include "frmDataInit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

QString rights(int index)
{
    QString r(100, QLatin1Char('0'));
    if (index > 0)
        r[index - 1] = QLatin1Char('1');
    return r;
}
}

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void backupNames_data();
    void backupNames();
    void rightTestedByBothRoutines();
    void roundTrip();
    void refusedLeavesStore_data();
    void refusedLeavesStore();
    void otherSessionBlocksRestore();
    void loginAskedEachTime();
    void windowsFit_data();
    void windowsFit();

private:
    Connection &conn() { return m_store->conn(); }
    QString drugName();
    bool backup(const QString &name);
    QStringList restore(const QString &name, const QString &user, const QString &password);
    QString adminUser() const;
    QString adminPassword() const;
    std::unique_ptr<TestStore> m_store;
};

void TestBackup::init()
{
    m_store = std::make_unique<TestStore>();
    storeLocalValues(m_store->db.values());
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = rights(38);
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', ?)"), {QStringLiteral("阿莫西林")});
    frmRestore::askLogin = nullptr;
}

void TestBackup::cleanup()
{
    conn().close();
    if (testingPostgres()) {
        // The stores set aside by the restores.
        Connection admin(QStringLiteral("cleanup-admin"));
        if (admin.open(postgresAdminValues())) {
            const RowSet rs = admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ?"),
                                          {m_store->db.values().database + QStringLiteral("%")});
            for (int r = 0; r < rs.count(); ++r) {
                const QString n = rs.value(r, 0).toString();
                if (n != m_store->db.values().database)
                    admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(n)
                                     + QStringLiteral(" WITH (FORCE)"));
            }
        }
    }
    m_store.reset();
}

QString TestBackup::adminUser() const
{
    return testingPostgres() ? postgresAdminValues().user : QStringLiteral("0001");
}

QString TestBackup::adminPassword() const
{
    return testingPostgres() ? postgresAdminValues().password : ShellServer::initialAdminPassword();
}

QString TestBackup::drugName()
{
    if (!conn().isOpen())
        return QStringLiteral("<closed>");
    return conn().scalar(QStringLiteral("SELECT MediName FROM MediInfo WHERE MediID = '10001'")).toString();
}

bool TestBackup::backup(const QString &name)
{
    frmBackup w;
    w.show();
    w.txtFileName->setText(name);
    Msg::Script script;
    w.cmdOK->click();
    return script.texts() == QStringList{QStringLiteral("数据库备份成功...")};
}

QStringList TestBackup::restore(const QString &name, const QString &user, const QString &password)
{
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
    return script.texts().mid(1);
}

void TestBackup::backupNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");      // empty: refused
    QTest::addColumn<QString>("message");
    const QString chars = QStringLiteral("备份文件名只能包含数字和字母！");
    QTest::newRow("abc12") << QStringLiteral("abc12") << QStringLiteral("abc12.Bak") << QStringLiteral("数据库备份成功...");
    QTest::newRow("trailing blanks") << QStringLiteral("Mon1214  ") << QStringLiteral("Mon1214.Bak")
                                     << QStringLiteral("数据库备份成功...");
    QTest::newRow("blank inside") << QStringLiteral("ab c") << QString() << chars;
    QTest::newRow("bracket") << QStringLiteral("a]b") << QString() << chars;
    QTest::newRow("leading blank") << QStringLiteral(" abc") << QString() << chars;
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
    w.txtFileName->setText(typed);
    Msg::Script script;
    w.cmdOK->click();
    QCOMPARE(script.texts(), QStringList{message});
    const QDir dir(StoreBackup::backupFolder());
    if (file.isEmpty()) {
        QVERIFY(!w.isHidden());
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BackUpFile")).toInt(), 0);
        return;
    }
    QVERIFY(w.isHidden());
    QCOMPARE(dir.entryList(QDir::Files), QStringList{file});
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    QCOMPARE(modeOf(dir.path()), 0700);
    const RowSet rs = conn().query(QStringLiteral("SELECT DBName, FileName FROM BackUpFile"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, 0).toString(), m_store->db.values().database);
    QCOMPARE(rs.value(0, 1).toString(), typed.trimmed());
}

void TestBackup::rightTestedByBothRoutines()
{
    QVERIFY(backup(QStringLiteral("b1")));
    gCurUser.RightIndex = rights(37);
    {
        frmBackup w;
        w.txtFileName->setText(QStringLiteral("b2"));
        Msg::Script script;
        w.cmdOK->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    }
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    QCOMPARE(restore(QStringLiteral("b1"), adminUser(), adminPassword()), QStringList());
    QCOMPARE(QDir(StoreBackup::backupFolder()).entryList(QDir::Files), QStringList{QStringLiteral("b1.Bak")});
    QCOMPARE(drugName(), QStringLiteral("新名"));
}

void TestBackup::roundTrip()
{
    QVERIFY(backup(QStringLiteral("mon1214")));
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    conn().exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo) VALUES ('XS1')"));
    QVERIFY(backup(QStringLiteral("later")));
    {
        frmRestore w;
        QCOMPARE(w.grdData->textMatrix(1, 2), QStringLiteral("mon1214"));
        QCOMPARE(w.grdData->textMatrix(2, 2), QStringLiteral("later"));
        // A row of the list fills the name.
        w.grdData->setRow(1);
        w.grdData_Click();
        QCOMPARE(w.txtFileName->text(), QStringLiteral("mon1214"));
    }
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
    names.removeDuplicates();
    QCOMPARE(names, (QStringList{QStringLiteral("mon1214"), QStringLiteral("later")}));
    if (!testingPostgres()) {
        // The old store is kept under a dated name; nothing of it lies beside the new one.
        const QStringList files = QDir(dataFolder()).entryList(QDir::Files);
        const QString db = m_store->db.values().database;
        QVERIFY(!files.contains(db + QStringLiteral(".db-shm")) || conn().isOpen());
        QCOMPARE(files.filter(QStringLiteral(".detached-")).size(), 1);
        QVERIFY(files.filter(QStringLiteral("-restoring")).isEmpty());
    }
}

void TestBackup::refusedLeavesStore_data()
{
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
        bytes.truncate(bytes.size() / 2);
    } else if (damage == QLatin1String("flip")) {
        for (int i = bytes.size() / 3; i < bytes.size() / 3 + 8; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    } else if (damage == QLatin1String("engine")) {
        // The same bytes marked as made on the other engine.
        const int tag = bytes.size() - 64 + 16;
        const QByteArray other = testingPostgres() ? QByteArrayLiteral("SQLITE\0\0") : QByteArrayLiteral("PGDUMP\0\0");
        bytes.replace(tag, 8, other);
    } else if (damage == QLatin1String("foreign")) {
        bytes = QByteArrayLiteral("SQLite format 3") + QByteArray(4096, '\0');
    }
    f.resize(0);
    f.write(bytes);
    f.close();
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});
    const QString password = damage == QLatin1String("password") ? QStringLiteral("wrong") : adminPassword();
    QCOMPARE(restore(QStringLiteral("good"), adminUser(), password), QStringList{message});
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("新名"));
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
    QCOMPARE(other.scalar(QStringLiteral("SELECT MediName FROM MediInfo")).toString(), QStringLiteral("新名"));
    QCOMPARE(restore(QStringLiteral("good"), adminUser(), adminPassword()),
             QStringList{QStringLiteral("可能有其他用户正在连接数据库!  \n如果要恢复数据库，请在试一次！")});
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("新名"));
    QCOMPARE(other.scalar(QStringLiteral("SELECT MediName FROM MediInfo")).toString(), QStringLiteral("新名"));
}

void TestBackup::loginAskedEachTime()
{
    frmDBUser d;
    // No name is offered: the administrator types one at each restore.
    QVERIFY(d.txtUserName->text().isEmpty());
    QCOMPARE(d.txtpassword->echoMode(), QLineEdit::Password);
    Msg::Script script;
    d.cmdOK->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("用户名不能为空")});
    QVERIFY(d.DBUserName.isEmpty());
    d.txtUserName->setText(QStringLiteral(" 0001 "));
    d.txtpassword->setText(QStringLiteral("secret"));
    d.cmdOK->click();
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
        if (!c->isVisibleTo(w.get()) || c->width() == 0)
            continue;
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
    }
    // A 20-character backup name fits its box.
    if (auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtFileName")))
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('W'))));
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
