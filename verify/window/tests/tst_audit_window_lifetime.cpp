// The audit window going while its worker is still busy: closed by hand
// while the worker sits in a slow read of the pharmacists, the window goes
// within its wait, the hand's answer stands, and the match the worker finds
// afterwards changes nothing (built with AddressSanitizer, so a worker
// touching anything freed fails the run).
#include "AuditWindowFixture.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>

using namespace AuditWindowTest;

class TestAuditWindowLifetime : public QObject {
    Q_OBJECT
private slots:
    void closedDuringSlowRead();
    void cancelledInTheSecondAfterTheMatch();
    void closedWhileLibfprintWorks();
};

void TestAuditWindowLifetime::closedDuringSlowRead()
{
    WindowStore s;
    s.addPharmacist(1, QStringLiteral("王药师"), QStringLiteral("330106198805120027"), {templateOf(7001)});
    s.serve(QStringLiteral("1.pgm"), 7001, 10);
    const QList<SaleLine> lines{line(QStringLiteral("SF0009"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    AuditWindowRequest r = s.request(lines, 1);
    auto read = r.readApothecaries;
    auto finished = std::make_shared<std::atomic<int>>(0);
    r.readApothecaries = [read, finished](const ApothecaryCallback &callback) {
        QThread::sleep(5);
        const int ok = read(callback);
        *finished = 1;
        return ok;
    };
    {
        auto w = std::make_unique<CAuditDlg>(r);
        QVERIFY(w->OnInitDialog());
        w->show();
        // The picture comes just before the pharmacists are read.
        QTRY_VERIFY_WITH_TIMEOUT(w->picture().isLoaded(), 5000);
        QTest::qWait(200);
        QElapsedTimer t;
        t.start();
        w->cancelButton()->click();
        QCOMPARE(w->result(), QStringLiteral("5*+**+*"));
        w.reset();
        QVERIFY(t.elapsed() < CAuditDlg::WorkerWaitMs + 1000);
        QCOMPARE(*finished, 0);
    }
    // The worker ends its read, finds the pharmacist and leaves quietly.
    QTRY_COMPARE_WITH_TIMEOUT(*finished, 1, 10000);
    QTest::qWait(500);
    QCOMPARE(s.queue().size(), 0);
    QCOMPARE(s.shown, QStringList());
}

// Between "指纹比对成功..." and the window's own confirmation the pharmacist
// is identified: 取 消 then answers "3*+**+*" and queues nothing.
void TestAuditWindowLifetime::cancelledInTheSecondAfterTheMatch()
{
    WindowStore s;
    s.addPharmacist(1, QStringLiteral("王药师"), QStringLiteral("330106198805120027"), {templateOf(7001)});
    s.serve(QStringLiteral("1.pgm"), 7001, 12);
    const QList<SaleLine> lines{line(QStringLiteral("SF0010"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    CAuditDlg w(s.request(lines, 1));
    QVERIFY(w.OnInitDialog());
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(statusLines(w).last(), QStringLiteral("指纹比对成功..."), 10000);
    w.cancelButton()->click();
    QCOMPARE(w.result(), QStringLiteral("3*+**+*"));
    QTest::qWait(1500);
    QCOMPARE(w.result(), QStringLiteral("3*+**+*"));
    QCOMPARE(s.queue().size(), 0);
}

// On libfprint the reader's work runs on the window thread after its window
// has gone: a window closed while its worker waits for the sensor to open,
// and one closed while its capture waits for a finger, each go at once.
void TestAuditWindowLifetime::closedWhileLibfprintWorks()
{
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("fp"));
    qputenv("FP_VIRTUAL_IMAGE", socketPath.toLocal8Bit());
    WindowStore s;
    s.store.env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nFingerReader=libfprint\r\n");
    const QList<SaleLine> lines{line(QStringLiteral("SF0011"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    for (const bool capturing : {false, true}) {
        auto w = std::make_unique<CAuditDlg>(s.request(lines, 1));
        QVERIFY(w->OnInitDialog());
        w->show();
        QLocalSocket socket;
        for (int i = 0; capturing && i < 100 && socket.state() != QLocalSocket::ConnectedState; ++i) {
            socket.connectToServer(socketPath);
            if (!socket.waitForConnected(100))
                QTest::qWait(50);
        }
        QCOMPARE(socket.state() == QLocalSocket::ConnectedState, capturing);
        QElapsedTimer t;
        t.start();
        w->cancelButton()->click();
        w.reset();
        QVERIFY(t.elapsed() < 1000);
        QTest::qWait(500); // the sensor's callbacks come after the window
    }
}

QTEST_MAIN(TestAuditWindowLifetime)
#include "tst_audit_window_lifetime.moc"
