// The administrator's login box of a restore, driven by keys as a clerk
// types: Enter in the name goes on to the password, 确定 without a password
// says so and keeps the box open, and a wrong password is refused with the
// store left as it was.
#include "DataEnv.h"
#include "Globals.h"
#include "MessageService.h"
#include "ShellServer.h"
#include "StoreBackup.h"
#include "TestSupport.h"
#include "frmBackup.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

QString drugName()
{
    return conn().scalar(QStringLiteral("SELECT MediName FROM MediInfo WHERE MediID = '10001'")).toString();
}
}

class TestRestoreLogin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysThroughTheLoginBox_data();
    void keysThroughTheLoginBox();
    void altLettersInTheLoginBox_data();
    void altLettersInTheLoginBox();
    void boxesOpenOnTheirNameBox();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestRestoreLogin::init()
{
    m_store = std::make_unique<TestStore>();
    storeLocalValues(m_store->db.values());
    gCurUser.UserID = QStringLiteral("0001");
    QString rights(100, QLatin1Char('0'));
    rights[37] = QLatin1Char('1');   // backup and restore
    gCurUser.RightIndex = rights;
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', ?)"), {QStringLiteral("阿莫西林")});
}

void TestRestoreLogin::cleanup()
{
    conn().close();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestRestoreLogin::keysThroughTheLoginBox_data()
{
    QTest::addColumn<QString>("password");   // typed after the empty try
    QTest::addColumn<bool>("cancel");
    QTest::newRow("wrong password") << QStringLiteral("wrong") << false;
    QTest::newRow("cancelled after the empty try") << QString() << true;
}

// A backup, the store changed, then the restore's login box: the name typed
// and Enter, Enter on the empty password, then a wrong password and Enter
// (or 取消). The box stays for the password; the restore is refused.
void TestRestoreLogin::keysThroughTheLoginBox()
{
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    {
        frmBackup b;
        b.show();
        b.txtFileName->setText(QStringLiteral("lg1"));
        Msg::Script script;
        b.cmdOK->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据库备份成功...\n备份文件：")
                                             + QDir::toNativeSeparators(StoreBackup::backupFile(QStringLiteral("lg1")))});
    }
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ?"), {QStringLiteral("新名")});

    const QString user = testingPostgres() ? postgresAdminValues().user : QStringLiteral("0001");
    bool boxShown = false;
    QString focusAfterName;
    bool openAfterEmpty = false;
    QString focusAfterEmpty;
    QStringList messagesInBox;
    Msg::Script script;
    script.answer(Msg::AnsYes);   // the restore's question
    // The box is driven from its own modal loop, once it is up.
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *d = qobject_cast<frmDBUser *>(QApplication::activeModalWidget());
        if (!d)
            return;
        driver.stop();
        boxShown = true;
        d->txtUserName->setFocus();
        QTest::keyClicks(d->focusWidget(), user);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        focusAfterName = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        const qsizetype before = script.texts().size();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        messagesInBox = script.texts().mid(before);
        openAfterEmpty = d->isVisible() && d->result() == 0;
        focusAfterEmpty = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        if (cancel) {
            d->CancelButton->click();
            return;
        }
        QTest::keyClicks(d->focusWidget(), password);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        if (d->isVisible())
            d->reject();   // not closed by the keys: the checks below fail
    });
    frmRestore w;
    w.show();
    w.txtFileName->setText(QStringLiteral("lg1"));
    driver.start();
    w.cmdOK->click();
    driver.stop();

    QVERIFY2(boxShown, qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(focusAfterName, QStringLiteral("txtpassword"));
    QCOMPARE(messagesInBox, QStringList{QStringLiteral("密码不能为空")});
    QVERIFY(openAfterEmpty);
    QCOMPARE(focusAfterEmpty, QStringLiteral("txtpassword"));
    // After the box: the refusal of the wrong password, or nothing when cancelled.
    const QStringList after = script.texts().mid(2);
    QCOMPARE(after, cancel ? QStringList() : QStringList{QStringLiteral("数据库管理员的用户名或密码不正确，不能恢复数据库！")});
    QVERIFY(w.isVisible());
    QVERIFY(w.isEnabled());
    QVERIFY(conn().isOpen());
    QCOMPARE(drugName(), QStringLiteral("新名"));
}

void TestRestoreLogin::altLettersInTheLoginBox_data()
{
    QTest::addColumn<Qt::Key>("letter");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Alt+Q presses 确定(&Q)") << Qt::Key_Q << true;
    QTest::newRow("Alt+O, no button's letter, types nothing") << Qt::Key_O << false;
    QTest::newRow("Alt+C presses 取消(&C)") << Qt::Key_C << false;
}

// An Alt letter typed in the password box is a button's, or nothing: it
// never lands in the password.
void TestRestoreLogin::altLettersInTheLoginBox()
{
    QFETCH(Qt::Key, letter);
    QFETCH(bool, accepted);
    frmDBUser d;
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.txtUserName->setText(QStringLiteral("0001"));
    d.txtpassword->setFocus();
    QTest::keyClicks(d.txtpassword, QStringLiteral("pw"));
    QTest::keyClick(d.txtpassword, letter, Qt::AltModifier);
    if (letter == Qt::Key_O) {
        QVERIFY(d.isVisible());
        QCOMPARE(d.txtpassword->text(), QStringLiteral("pw"));
        QTest::keyClick(d.txtpassword, Qt::Key_Q, Qt::AltModifier);
        accepted = true;
    }
    QTRY_VERIFY(!d.isVisible());
    QCOMPARE(d.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(d.DBPassword, accepted ? QStringLiteral("pw") : QString());
}

// The backup and the restore open with the keys in their file-name box:
// a clerk types the name at once.
void TestRestoreLogin::boxesOpenOnTheirNameBox()
{
    frmBackup b;
    b.show();
    b.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b.txtFileName));
    b.close();
    frmRestore r;
    r.show();
    r.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&r));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(r.txtFileName));
}

QTEST_MAIN(TestRestoreLogin)
#include "tst_restore_login.moc"
