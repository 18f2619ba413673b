// The counter's attendance button, as the cashier meets it, through the real
// attendance library loaded from its folder: the pharmacist lays a finger on
// the reader (the folder reader serving another impression of the enrolled
// finger) and the service on 127.0.0.1 records the attendance.
#include "AppPaths.h"
#include "CounterFixture.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageService.h"
#include "PharvexFixture.h"
#include "RegSettings.h"
#include "RetailFixture.h"
#include "RetailWindows.h"
#include "SaleAudit.h"
#include "SaleWindowFixture.h"
#include "SysParams.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSaleForm.h"
#include "modCorvalis.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

using namespace PharvexTest;

// Presses the attendance button of the real sale window and follows one attendance to its end. The
// store, the ini files, the service and the system parameters are prepared first, because the sale
// window and the library work from them. The click then opens the library's window, the finger is
// matched, one request reaches the service, and the window hides itself after the success line.
// Last, the library is unloaded and its window must be gone.
class TestPharvexCounterWindow : public QObject {
    Q_OBJECT
private slots:
    void mustShowAtTheCounter();
};

namespace {
// Finds the window by its title, as the test has no pointer to what the loaded library creates.
// Hidden windows are found too, so visibility is checked separately.
QDialog *attendanceWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->windowTitle() == QStringLiteral("考勤"))
            return d;
    return nullptr;
}

// A null window or one without a list gives no lines.
QStringList lines(QDialog *w)
{
    QStringList out;
    if (auto *list = w ? w->findChild<QListWidget *>() : nullptr)
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    return out;
}
}

void TestPharvexCounterWindow::mustShowAtTheCounter()
{
    TestStore store;
    Connection &c = store.conn();
    RetailFixture::seed(c);
    enrol(c);
    ConnValues local = store.db.values();
    if (!testingPostgres()) {
        local.user = QStringLiteral("counter");
        local.password = QStringLiteral("Counter-Pw-31");
    }
    storeLocalValues(local);
    setUpReader(store.env, {{Finger, 3}});
    // Has to follow setUpReader, which writes the same file with the reader's keys alone; they are
    // repeated here beside the stock settings.
    store.env.writeFile(QStringLiteral("Velmora.Ini"),
                        "[Station]\r\nRetailStock=01-一号柜\r\nRetailTHStock=01-一号柜\r\n"
                        "FingerReader=folder\r\nFingerFolder=finger\r\n");
    RWIniFile::shared().setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
    gStation = StationInfo();
    LoadStationInfo();
    Service service({QByteArrayLiteral("EE1FF")});
    gSysPara = SysParaInfo();
    gSysPara.ZtcIp = QStringLiteral("127.0.0.1");
    // The service must be listening already, since its port is known only then.
    gSysPara.ZtcDk = QString::number(service.port());
    RetailFixture::signIn();
    SaleAudit::setLibraryFolder(QStringLiteral(PHARVEX_LIBRARY_DIR));
    SaleAudit::instance().unload();
    frmSaleForm *w = nullptr;
    SaleWindowFixture::openFromMenu(w);
    // A failed check inside the helper returns from the helper alone, so the test stops here
    // itself.
    if (!w)
        return;

    Msg::Script script;
    QCOMPARE(w->CmdKq->text(), QStringLiteral("药师考勤"));
    w->CmdKq->click();
    QDialog *dlg = attendanceWindow();
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(lines(dlg).contains(QStringLiteral("考勤成功...")), 15000);
    QElapsedTimer sinceReply;
    sinceReply.start();
    const QStringList shown = lines(dlg);
    QVERIFY2(shown.contains(QStringLiteral("考勤对象为(李药师)...")), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY(shown.indexOf(QStringLiteral("考勤对象为(李药师)...")) < shown.indexOf(QStringLiteral("考勤成功...")));
    QCOMPARE(service.requests, QList<QByteArray>{combined("EE3301#110105199001011234FF")});
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 3000);
    QVERIFY(sinceReply.elapsed() >= 800);
    QVERIFY(script.texts().isEmpty());

    script.answer(Msg::AnsNo);
    w->close();
    delete frmMain::instance();
    SaleAudit::instance().unload();
    // Hidden is not enough here: a dialog that outlived the unload would have its code taken away.
    QVERIFY(!attendanceWindow());
}

QTEST_MAIN(TestPharvexCounterWindow)
#include "tst_pharvex_counter_window.moc"
