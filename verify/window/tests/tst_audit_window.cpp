// The audit window with the folder reader serving scripted fingers, on the
// store's engine: what each kind of finger (or reader) leads to, the answer,
// the counters written when the window opened and the queue rows.
#include "AuditWindowFixture.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace AuditWindowTest;

class TestAuditWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptedReaders_data();
    void scriptedReaders();
    void handButtonsAndKeys();
    void libfprintWindowsInARow();
    void garbledTemplates();
    void libfprintInTheModalWindow();
    void libfprintClosedDuringSlowRead();
};

namespace {
const QString MatchId = QStringLiteral("330106198805120027");

// libfprint reads where its virtual image device listens once, when it
// first looks for devices: one socket for the whole run.
QString sensorSocket()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("fp"));
}

// The device listens on its socket while it is open (a closing one drops
// the connection).
bool connectToSensor(QLocalSocket &socket)
{
    for (int i = 0; i < 100; ++i) {
        socket.abort();
        socket.connectToServer(sensorSocket());
        if (socket.waitForConnected(100)) {
            QTest::qWait(300);
            if (socket.state() == QLocalSocket::ConnectedState)
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// A finger laid on the virtual sensor: width, height, pixels.
QByteArray sensorMessage(unsigned finger, int impression)
{
    const QImage picture = fpreader::toPicture(fpsynth::Finger(finger).impression(impression).pixels.data());
    QByteArray message(8, '\0');
    const qint32 size[2] = {fpreader::kWidth, fpreader::kHeight};
    memcpy(message.data(), size, 8);
    message.append(reinterpret_cast<const char *>(picture.constBits()), fpreader::kImageSize);
    return message;
}
}

void TestAuditWindow::initTestCase()
{
    qputenv("FP_VIRTUAL_IMAGE", sensorSocket().toLocal8Bit());
    // The pharmacists' fingers make templates the library accepts.
    for (unsigned f : {7001u, 7002u, 7003u})
        QVERIFY2(templateOf(f).size() == 256, "no template for a synthetic finger");
}

void TestAuditWindow::scriptedReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("status"); // the status line the attempt ends with
    QTest::addColumn<QString>("result"); // the answer (after 取 消 when nobody matched)
    QTest::addColumn<QStringList>("boxes");
    const QStringList none;
    QTest::newRow("matching finger") << "match" << "指纹比对成功..." << "2*+*王药师*+*" + MatchId << none;
    QTest::newRow("another finger") << "other" << "指纹比对失败..." << "5*+**+*" << none;
    QTest::newRow("reader will not open") << "missing" << "打开设备失败..." << "5*+**+*" << none;
    QTest::newRow("failed capture") << "corrupt" << "采集指纹图象失败..." << "5*+**+*" << none;
    QTest::newRow("blank image") << "blank" << "取得指纹特征失败..." << "5*+**+*" << none;
    QTest::newRow("no finger, cancelled") << "none" << "请按下手指..." << "5*+**+*" << none;
    // The second line's queue row refused: neither the sale's row nor the
    // first line's stays.
    QTest::newRow("matching finger, queue refused") << "match, refused" << "指纹比对成功..." << "10*+**+*"
                                                    << QStringList{QStringLiteral("数据库表MessageQueueInfo出错!")};
    QTest::newRow("pharmacists unreadable") << "unreadable" << "指纹比对失败..." << "5*+**+*"
                                            << QStringList{QStringLiteral("数据库表apothecaryinfo出错!")};
}

void TestAuditWindow::scriptedReaders()
{
    QFETCH(QString, reader);
    QFETCH(QString, status);
    QFETCH(QString, result);
    QFETCH(QStringList, boxes);
    WindowStore s;
    // In row order: a pharmacist of another finger, then two of the
    // served finger (the first one holds it as its second template).
    s.addPharmacist(1, QStringLiteral("周药师"), QStringLiteral("110101197001010011"), {templateOf(7002)});
    s.addPharmacist(2, QStringLiteral("王药师"), MatchId, {templateOf(7003), templateOf(7001)});
    s.addPharmacist(3, QStringLiteral("李药师"), QStringLiteral("110101197001010033"), {templateOf(7001)});
    if (reader.startsWith("match") || reader == "unreadable")
        s.serve(QStringLiteral("1.pgm"), 7001, 10);
    else if (reader == "other")
        s.serve(QStringLiteral("1.pgm"), 7005, 10);
    else if (reader == "missing")
        QVERIFY(QDir(s.fingers).removeRecursively());
    else if (reader == "corrupt")
        s.store.env.writeFile(QStringLiteral("fingers/1.pgm"), "P5\n152 200\n255\n\x01\x02");
    else if (reader == "blank")
        s.store.env.writeFile(QStringLiteral("fingers/1.pgm"), "P5\n152 200\n255\n" + QByteArray(30400, '\xff'));
    if (reader == "match, refused")
        s.handler.injectLineFailure(1);
    if (reader == "unreadable")
        s.store.conn().execScript(QStringLiteral("ALTER TABLE apothecaryinfo RENAME TO apothecary_elsewhere"));

    const QList<SaleLine> lines{line(QStringLiteral("SF0001"), QStringLiteral("1003"), QStringLiteral("国药准字H1003")),
                                line(QStringLiteral("SF0001"), QStringLiteral("1004"), QStringLiteral("国药准字Z1004"))};
    CAuditDlg w(s.request(lines, 1));
    QVERIFY(w.OnInitDialog());
    QCOMPARE(w.windowTitle(), QStringLiteral("药师审核"));
    w.show();
    // Counted as the window opened: one audit, two lines, one prescription line.
    QCOMPARE(s.counters(), (QList<qint64>{0, 0, 1, 2, 0, 1, 0}));
    QCOMPARE(w.lineList()->rowCount(), 2);
    QCOMPARE(w.lineList()->item(1, 4)->text(), QStringLiteral("1004"));
    QCOMPARE(statusLines(w).mid(0, 2), (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));

    QTRY_COMPARE_WITH_TIMEOUT(statusLines(w).last(), status, 30000);
    if (reader.startsWith("match")) {
        // The window confirms by itself a second later.
        QTRY_VERIFY_WITH_TIMEOUT(!w.result().isEmpty(), 15000);
        QVERIFY(!w.isVisible());
        QVERIFY(w.picture().isLoaded());
    } else {
        w.cancelButton()->click();
    }
    QCOMPARE(w.result(), result);
    QCOMPARE(s.shown, boxes);
    QCOMPARE(s.counters(), (QList<qint64>{0, 0, 1, 2, 0, 1, 0}));
    const auto queue = s.queue();
    if (reader == "match") {
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue[0][0].toString(), AuditCodec::scrambled(QStringLiteral("王药师")));
        QCOMPARE(queue[0][1].toString(), AuditCodec::scrambled(MatchId));
        QCOMPARE(queue[0][2].toString(), AuditCodec::scrambled(QStringLiteral("SF0001")));
        QCOMPARE(s.queuedLines(), 2);
    } else {
        QCOMPARE(queue.size(), 0);
        QCOMPARE(s.queuedLines(), 0);
    }
    // Nothing of the finger was written anywhere.
    QCOMPARE(QDir(programFolder()).entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 0);
}

// By hand: confirming before any match gives "4*+**+*" and queues nothing;
// Esc cancels, the caption box cancels; 指纹模板比对 starts a new attempt.
void TestAuditWindow::handButtonsAndKeys()
{
    WindowStore s;
    s.addPharmacist(1, QStringLiteral("王药师"), MatchId, {templateOf(7001)});
    const QList<SaleLine> lines{line(QStringLiteral("SF0002"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    {
        CAuditDlg w(s.request(lines, 1));
        QVERIFY(w.OnInitDialog());
        w.show();
        QTest::keyClick(w.lineList(), Qt::Key_Return);
        QCOMPARE(w.result(), QStringLiteral("4*+**+*"));
    }
    {
        CAuditDlg w(s.request(lines, 1));
        QVERIFY(w.OnInitDialog());
        w.show();
        QTest::keyClick(w.statusList(), Qt::Key_Escape);
        QCOMPARE(w.result(), QStringLiteral("5*+**+*"));
    }
    {
        CAuditDlg w(s.request(lines, 1));
        QVERIFY(w.OnInitDialog());
        w.show();
        w.close();
        QCOMPARE(w.result(), QStringLiteral("5*+**+*"));
    }
    QCOMPARE(s.queue().size(), 0);
    QCOMPARE(s.counters(), (QList<qint64>{0, 0, 3, 3, 0, 3, 0}));
    {
        // Nothing on the sensor until the wait is over; then a new attempt
        // takes the finger laid on meanwhile.
        AuditWindowRequest r = s.request(lines, 1);
        r.waitSeconds = 1;
        CAuditDlg w(r);
        QVERIFY(w.OnInitDialog());
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(statusLines(w).last() == QStringLiteral("指纹模板比对超时..."), 15000);
        s.serve(QStringLiteral("1.pgm"), 7001, 11);
        w.compareButton()->click();
        QCOMPARE(statusLines(w), (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));
        QTRY_VERIFY_WITH_TIMEOUT(!w.result().isEmpty(), 30000);
        QCOMPARE(w.result(), QStringLiteral("2*+*王药师*+*") + MatchId);
    }
    QCOMPARE(s.queue().size(), 1);
    // A damaged counter: the window does not open.
    const QString damage = QStringLiteral("UPDATE AuditInfo SET D = '00ff00ff00ff00ff'");
    if (testingPostgres())
        s.store.conn().exec(damage);
    else
        OrdwellCounter::auditRows(s.store, damage);
    CAuditDlg broken(s.request(lines, 1));
    QVERIFY(!broken.OnInitDialog());
    QCOMPARE(broken.result(), QStringLiteral("10*+**+*"));
    QCOMPARE(s.shown.last(), QStringLiteral("数据库表AuditInfo错误!"));
}

// libfprint's virtual image device behind the window: the first window is
// cancelled while its capture waits for a finger; the next window, opened at
// once on the same sensor, opens it, and after a time-out and 指纹模板比对
// takes the finger laid on.
void TestAuditWindow::libfprintWindowsInARow()
{
    WindowStore s;
    s.store.env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nFingerReader=libfprint\r\n");
    s.addPharmacist(1, QStringLiteral("王药师"), MatchId, {templateOf(7001)});
    const QList<SaleLine> lines{line(QStringLiteral("SF0003"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    {
        CAuditDlg w(s.request(lines, 1));
        QVERIFY(w.OnInitDialog());
        w.show();
        QLocalSocket socket;
        QVERIFY(connectToSensor(socket)); // the capture waits for a finger
        w.cancelButton()->click();
        QCOMPARE(w.result(), QStringLiteral("5*+**+*"));
    }
    // The next window's first attempt waits in vain: its capture is
    // cancelled by the time-out, and 指纹模板比对 opens the sensor again.
    // The sensor is asked every 100 ms, twenty times for a wait of two
    // seconds: the time-out never comes before the wait is over (how long
    // after depends on the machine, so only the wait itself is checked).
    AuditWindowRequest r = s.request(lines, 1);
    r.waitSeconds = 2;
    CAuditDlg w(r);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(w.OnInitDialog());
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(statusLines(w).last(), QStringLiteral("指纹模板比对超时..."), 30000);
    QVERIFY2(waited.elapsed() >= 2000, qPrintable(QString::number(waited.elapsed())));
    // On a loaded machine the finger sent next can still miss a wait of two
    // seconds; such a try times out like the first and is made again.
    // 指纹模板比对 starts the list afresh with its two opening lines, so a
    // try has ended once a third line stands below them.
    for (int attempt = 0; attempt < 10; ++attempt) {
        w.compareButton()->click();
        QCOMPARE(statusLines(w).size(), 2);
        QLocalSocket socket;
        QVERIFY(connectToSensor(socket));
        socket.write(sensorMessage(7001, 10));
        QVERIFY(socket.waitForBytesWritten(3000));
        QTRY_VERIFY_WITH_TIMEOUT(!w.result().isEmpty() || statusLines(w).size() > 2, 30000);
        if (statusLines(w).last() != QStringLiteral("指纹模板比对超时..."))
            break;
    }
    const QStringList after = statusLines(w).mid(2);
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.last(), QStringLiteral("指纹比对成功..."));
    for (const QString &l : after.mid(0, after.size() - 1))
        QCOMPARE(l, QStringLiteral("指纹模板比对超时..."));
    QTRY_COMPARE_WITH_TIMEOUT(w.result(), QStringLiteral("2*+*王药师*+*") + MatchId, 15000);
}

// Stored templates are outside input: short, overlong, garbled or blank
// ones in the rows before the pharmacist crash nothing and match nobody.
void TestAuditWindow::garbledTemplates()
{
    WindowStore s;
    QByteArray noise(256, '\0');
    quint32 x = 12345;
    for (char &c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    QByteArray reversed = templateOf(7001);
    std::reverse(reversed.begin(), reversed.end());
    QByteArray shifted = templateOf(7001);
    for (char &c : shifted)
        c = char(c + 1);
    const QList<QList<QByteArray>> garbled{{noise},
                                           {QByteArray(10, '\x7f')},
                                           {QByteArray(256, '\xff'), QByteArray(256, '\0')},
                                           {templateOf(7001).left(60)},
                                           {reversed, shifted},
                                           {QByteArray(2000, '\x55')},
                                           {noise + noise}};
    int id = 0;
    for (const QList<QByteArray> &templates : garbled) {
        ++id;
        s.addPharmacist(id, QStringLiteral("乱%1").arg(id), QStringLiteral("11010119700101%1").arg(id, 4, 10, QLatin1Char('0')),
                        templates);
    }
    s.addPharmacist(++id, QStringLiteral("王药师"), MatchId, {templateOf(7001)});
    s.serve(QStringLiteral("1.pgm"), 7001, 10);
    const QList<SaleLine> lines{line(QStringLiteral("SF0004"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    CAuditDlg w(s.request(lines, 1));
    QVERIFY(w.OnInitDialog());
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.result().isEmpty(), 30000);
    QCOMPARE(w.result(), QStringLiteral("2*+*王药师*+*") + MatchId);
    QCOMPARE(s.shown, QStringList());
}

// The window as the audit runs it, modal: the reader's work handed to the
// window thread runs inside the window's own event loop. A finger laid on
// the virtual sensor from another thread is matched and confirmed.
void TestAuditWindow::libfprintInTheModalWindow()
{
    const QByteArray socketPath = sensorSocket().toLocal8Bit();
    WindowStore s;
    s.store.env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nFingerReader=libfprint\r\n");
    s.addPharmacist(1, QStringLiteral("王药师"), MatchId, {templateOf(7001)});
    const QByteArray message = sensorMessage(7001, 11);
    std::atomic<bool> sent{false};
    std::thread sensor([&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
        for (int i = 0; i < 200 && !sent; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                QThread::msleep(300);
                sent = ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
                QThread::msleep(300);
            } else {
                QThread::msleep(50);
            }
            ::close(fd);
        }
    });
    const QList<SaleLine> lines{line(QStringLiteral("SF0005"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    // No finger taken: the window is closed rather than left waiting.
    QTimer::singleShot(20000, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    const QString answer = CAuditDlg::run(s.request(lines, 1));
    sensor.join();
    QVERIFY(sent);
    QCOMPARE(answer, QStringLiteral("2*+*王药师*+*") + MatchId);
    QCOMPARE(s.queue().size(), 1);
}

// A window closed while its worker reads the pharmacists slowly lets go of
// the sensor at once: the next window, opened meanwhile, takes a finger.
void TestAuditWindow::libfprintClosedDuringSlowRead()
{
    WindowStore s;
    s.store.env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nFingerReader=libfprint\r\n");
    s.addPharmacist(1, QStringLiteral("王药师"), MatchId, {templateOf(7001)});
    const QList<SaleLine> lines{line(QStringLiteral("SF0006"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    AuditWindowRequest slow = s.request(lines, 1);
    auto read = slow.readApothecaries;
    slow.readApothecaries = [read](const ApothecaryCallback &callback) {
        QThread::sleep(8);
        return read(callback);
    };
    {
        CAuditDlg w(slow);
        QVERIFY(w.OnInitDialog());
        w.show();
        QLocalSocket socket;
        QVERIFY(connectToSensor(socket));
        socket.write(sensorMessage(7001, 12));
        QVERIFY(socket.waitForBytesWritten(3000));
        QTRY_VERIFY_WITH_TIMEOUT(w.picture().isLoaded(), 15000);
        w.cancelButton()->click();
        QCOMPARE(w.result(), QStringLiteral("5*+**+*"));
    }
    CAuditDlg w(s.request(lines, 1));
    QVERIFY(w.OnInitDialog());
    w.show();
    QLocalSocket socket;
    QVERIFY(connectToSensor(socket));
    socket.write(sensorMessage(7001, 13));
    QVERIFY(socket.waitForBytesWritten(3000));
    QTRY_COMPARE_WITH_TIMEOUT(w.result(), QStringLiteral("2*+*王药师*+*") + MatchId, 30000);
}

QTEST_MAIN(TestAuditWindow)
#include "tst_audit_window.moc"
