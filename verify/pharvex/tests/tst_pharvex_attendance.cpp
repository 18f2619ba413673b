// The attendance object, its window and the service's messages: a pharmacist
// enrolled in the store is identified by an impression the folder reader
// serves, and sent to a service on 127.0.0.1 whose replies the window shows.
#include "AttendDlg.h"
#include "AttendProtocol.h"
#include "AttendSocket.h"
#include "LogFile.h"
#include "PharvexFixture.h"
#include "YsApoCheckImpl.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

using namespace PharvexTest;

// Runs the attendance object end to end in one process: a check opens the window, the folder
// reader serves a finger, the match names the pharmacist, and a request goes to a local Service
// whose reply becomes a status line. The first tests take the request text and the reply parsing
// alone, without a window. The later ones build a Counter, call ApothecaryCheck and then poll the
// window's status lines, since reading, connecting and sending go on after the call has returned.
// Service lives in the test's own thread, so it answers while QTRY macros or qWait run the event
// loop; a blocking wait would stall it.
class TestPharvexAttendance : public QObject {
    Q_OBJECT
private slots:
    void request_data();
    void request();
    void replyText_data();
    void replyText();
    void replyIsGatheredUpToItsEnd();

    void attendance_data();
    void attendance();
    void replyIsOneReplyPerRequest_data();
    void replyIsOneReplyPerRequest();
    void secondCheckDuringTheMatchSendsIt();
    void secondCheckAfterSuccessStaysShown();
    void serviceDown();
    void portOutOfRange();
    void connectionNeverCompletes();
    void objectGoesWhileBusy_data();
    void objectGoesWhileBusy();
    void secondCheckReusesWindowAndConnection();
    void anotherFingerIsNotSent();
    void withoutDatabaseNobodyIsRead();
    void connectFailure_data();
    void connectFailure();
};

namespace {
// Builds the text given to InitCheckWithSql from the store's values. The password is not part of
// it and travels as its own argument.
QString connText(const ConnValues &v)
{
    QString s = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";Driver={SQL Server};Database=")
                + v.database + QStringLiteral(";Server=") + v.server;
    if (!v.port.trimmed().isEmpty())
        s += QLatin1Char(',') + v.port.trimmed();
    return s;
}

// Collects what would have been message boxes, so a test can count them and compare their texts.
// The callback captures this, so a Boxes must stay at its address and outlive the messages of the
// object it is attached to.
struct Boxes {
    QStringList texts;
    void attach(CYsApoCheck &o)
    {
        o.setMessenger([this](const QString &t, bool) { texts << t; });
    }
};

// A store with the pharmacist, the reader serving `impressions`, and the
// attendance object pointed at the store and at `port`.
struct Counter {
    // Members are destroyed in reverse order: apo goes first, while the boxes it reports to and
    // the store it reads still exist. Keep apo declared last.
    TestStore store;
    Boxes boxes;
    std::unique_ptr<CYsApoCheck> apo;
    // Impression 3 is the default because the stored template is made of impressions 0 to 2; the
    // match then has to work on a picture that was not enrolled.
    explicit Counter(quint16 port, const QList<QPair<int, int>> &impressions = {{Finger, 3}}, bool withDatabase = true)
    {
        // Set before the object exists, so that its log lines land in the test's folder, where
        // attendance() reads them back.
        GetLogFile().setFolder(store.env.file(QStringLiteral("log")));
        enrol(store.conn());
        setUpReader(store.env, impressions);
        apo = std::make_unique<CYsApoCheck>();
        boxes.attach(*apo);
        const ConnValues v = store.db.values();
        // Without this call no Init has been made and the object stays in Mode::None, with neither
        // database nor service address.
        if (withDatabase)
            apo->InitCheckWithSql(connText(v), v.user, v.password, QStringLiteral("127.0.0.1"), port);
    }
    CAttendDlg *window() const { return apo->window(); }
    // Gives an empty list while there is no window, so it can be polled or compared without a null
    // check.
    QStringList lines() const { return window() ? window()->statusLines() : QStringList(); }
};
}

void TestPharvexAttendance::request_data()
{
    QTest::addColumn<QString>("entCode");
    QTest::addColumn<QString>("idCard");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("identity card") << EntCode << IdCard << QByteArray("EE3301#110105199001011234FF");
    QTest::newRow("one character") << EntCode << QStringLiteral("X") << QByteArray("EE3301#XFF");
}

void TestPharvexAttendance::request()
{
    QFETCH(QString, entCode);
    QFETCH(QString, idCard);
    QFETCH(QByteArray, text);
    const QByteArray sent = AttendProtocol::request(entCode, idCard);
    // Compared first because QCOMPARE leaves the test on a mismatch; the loop below indexes sent
    // by the length of text and must not run past its end.
    QCOMPARE(sent.size(), text.size());
    for (int i = 0; i < text.size(); ++i)
        QCOMPARE(uchar(sent.at(i)), uchar(uchar(text.at(i)) ^ AttendProtocolByte));
}

void TestPharvexAttendance::replyText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");
    // The reply is looked for from the first EE on, so the text in front of it is skipped and 2 is
    // read.
    QTest::newRow("text before EE") << QByteArray("OK EE2FF") << QStringLiteral("无效考勤...");
    QTest::newRow("first FF after EE counts") << QByteArray("EE1FFEE2FF") << QStringLiteral("考勤成功...");
    // An FF in front of EE does not end the reply. Here nothing closes the 1, so the line is the
    // one for failure, as it is when EE is missing.
    QTest::newRow("FF only before EE") << QByteArray("FFEE1") << QStringLiteral("考勤失败...");
    QTest::newRow("no EE") << QByteArray("1FF") << QStringLiteral("考勤失败...");
    QTest::newRow("EF is not FF") << QByteArray("EE1EF") << QStringLiteral("考勤失败...");
    // Between EE and FF but without a message of its own: the line is empty, which is a different
    // result from the failure line of an unfinished reply.
    QTest::newRow("seven") << QByteArray("EE7FF") << QString();
    QTest::newRow("negative") << QByteArray("EE-1FF") << QString();
    QTest::newRow("not a number") << QByteArray("EEabcFF") << QString();
    // 99999999999 is beyond a 32-bit int (2147483647) and has to end like text that is no number,
    // not wrap round to some valid code.
    QTest::newRow("too large") << QByteArray("EE99999999999FF") << QString();
}

void TestPharvexAttendance::replyText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QCOMPARE(AttendProtocol::replyLine(reply), line);
}

void TestPharvexAttendance::replyIsGatheredUpToItsEnd()
{
    AttendProtocol::ReplyReader r;
    // Both markers arrive cut in two: "E", then "E1F", then "F". The end must be found in the
    // gathered bytes, not within a single piece. The reader takes combined bytes and hands back
    // plain ones.
    r.add(combined("E"));
    QVERIFY(!r.complete());
    r.add(combined("E1F"));
    QVERIFY(!r.complete());
    r.add(combined("F"));
    QVERIFY(r.complete());
    QCOMPARE(AttendProtocol::replyLine(r.plain()), QStringLiteral("考勤成功..."));
    // A reply that never ends stops at 1024 bytes; nothing past them is kept.
    AttendProtocol::ReplyReader big;
    // 1000 filler bytes and EE make 1002, still under the limit and without an FF, so the reader
    // goes on waiting.
    big.add(combined(QByteArray(1000, 'x') + "EE"));
    QVERIFY(!big.complete());
    // 102 more bytes would make 1104. The first 22 of them fill the buffer to 1024, all of them
    // '1', and the FF is cut off. The reply is complete by size alone and reads as a failure.
    big.add(combined(QByteArray(100, '1') + "FF"));
    QVERIFY(big.complete());
    QCOMPARE(big.plain().size(), AttendProtocol::MaxReply);
    QCOMPARE(AttendProtocol::replyLine(big.plain()), QStringLiteral("考勤失败..."));
}

void TestPharvexAttendance::attendance_data()
{
    QTest::addColumn<QList<QByteArray>>("reply");
    QTest::addColumn<QString>("line");
    QTest::newRow("0") << QList<QByteArray>{"EE0FF"} << QStringLiteral("考勤失败...");
    QTest::newRow("1") << QList<QByteArray>{"EE1FF"} << QStringLiteral("考勤成功...");
    QTest::newRow("2") << QList<QByteArray>{"EE2FF"} << QStringLiteral("无效考勤...");
    QTest::newRow("3") << QList<QByteArray>{"EE3FF"} << QStringLiteral("考勤分店编号不存在...");
    QTest::newRow("4") << QList<QByteArray>{"EE4FF"} << QStringLiteral("药师信息不存在...");
    QTest::newRow("7 shows nothing") << QList<QByteArray>{"EE7FF"} << QString();
    // Service sends the pieces 150 ms apart, so the window has to hold the first "E" until the
    // rest arrives.
    QTest::newRow("in two pieces") << QList<QByteArray>{"E", "E1FF"} << QStringLiteral("考勤成功...");
    QTest::newRow("split inside FF") << QList<QByteArray>{"xEE4F", "F"} << QStringLiteral("药师信息不存在...");
}

void TestPharvexAttendance::attendance()
{
    QFETCH(QList<QByteArray>, reply);
    QFETCH(QString, line);
    Service service(reply);
    Counter c(service.port());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    CAttendDlg *w = c.window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("考勤"));
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w->pos(), QPoint(0, 0));
    // Checked straight after the call: these two lines stand first whatever the connection and the
    // reader add later.
    QCOMPARE(c.lines().mid(0, 2), (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));

    QTRY_COMPARE_WITH_TIMEOUT(service.requests.size(), 1, 10000);
    const QByteArray sent = service.requests.first();
    // EE (2), 3301 (4), # (1), the 18 characters of the card and FF (2) make 27.
    QCOMPARE(sent.size(), 27);
    QCOMPARE(sent, combined("EE3301#110105199001011234FF"));
    QVERIFY(c.lines().contains(QStringLiteral("连接服务器成功...")));
    QVERIFY(w->hasPicture());
    const QStringList identified{QStringLiteral("考勤对象为(李药师)..."), QStringLiteral("指纹比对成功...")};
    // The position is searched for because the connection's line comes before these two and may
    // not be the sole one; what matters is that name and match follow each other directly.
    const qsizetype at = c.lines().indexOf(identified.first());
    QVERIFY2(at >= 0, qPrintable(c.lines().join(QLatin1Char('|'))));
    QCOMPARE(c.lines().mid(at, 2), identified);
    QElapsedTimer sinceReply;
    // A number without a message leaves no line to wait for, so the test gives the reply 600 ms
    // and checks that the match is still the last line.
    if (line.isEmpty()) {
        QTest::qWait(600);
        QCOMPARE(c.lines().last(), identified.last());
        QVERIFY(w->isVisible());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(c.lines().last(), line, 5000);
    sinceReply.start();
    QCOMPARE(c.lines().count(line), 1);
    if (line == QStringLiteral("考勤成功...")) {
        // Hidden a second after the reply, not at once.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 3000);
        // The clock starts when the polling notices the line, a little after it was added, so the
        // full second is measured as slightly less; 800 ms leaves room for that.
        QVERIFY(sinceReply.elapsed() >= 800);
    } else {
        // Longer than the second after which a success hides the window, so a wrongly started
        // timer would show here.
        QTest::qWait(1300);
        QVERIFY(w->isVisible());
    }
    QCOMPARE(service.connections, 1);
    QVERIFY(c.boxes.texts.isEmpty());
    // The day's log names neither the pharmacist's card nor the store's password.
    QFile log(c.store.env.file(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                               + QStringLiteral(".log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(!text.contains(IdCard.toUtf8()));
    const QString password = c.store.db.values().password;
    // An empty password must be passed over: contains() is true for an empty text, and the check
    // would fail with nothing leaked.
    QVERIFY(password.isEmpty() || !text.contains(password.toUtf8()));
}

// A reply is read once per request: what the service sends after it (a tail,
// an endless stream) is no second reply, and a reply that stops short is read
// as it stands after a while rather than never.
void TestPharvexAttendance::replyIsOneReplyPerRequest_data()
{
    QTest::addColumn<QList<QByteArray>>("reply");
    QTest::addColumn<QString>("line");
    // 12000 bytes without EE or FF. The first 1024 already complete a reply, and the rest must not
    // produce further failure lines.
    QTest::newRow("endless") << QList<QByteArray>{QByteArray(3000, 'x'), QByteArray(3000, 'x'), QByteArray(3000, 'x'),
                                                  QByteArray(3000, 'x')}
                             << QStringLiteral("考勤失败...");
    QTest::newRow("tail, then closed") << QList<QByteArray>{"EE1FF", "\r\n", QByteArray()} << QStringLiteral("考勤成功...");
    QTest::newRow("a second reply unasked") << QList<QByteArray>{"EE2FF", "EE1FF"} << QStringLiteral("无效考勤...");
    // No FF comes and the connection stays open, so the line can appear only through the window's
    // own time limit.
    QTest::newRow("stops short") << QList<QByteArray>{"EE1"} << QStringLiteral("考勤失败...");
}

void TestPharvexAttendance::replyIsOneReplyPerRequest()
{
    QFETCH(QList<QByteArray>, reply);
    QFETCH(QString, line);
    Service service(reply);
    Counter c(service.port());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.requests.size(), 1, 10000);
    const qsizetype at = c.lines().indexOf(QStringLiteral("指纹比对成功..."));
    QVERIFY(at >= 0);
    // The match line has index at, so a size of at + 2 means exactly one line after it. The long
    // limit is for the reply that stops short.
    QTRY_COMPARE_WITH_TIMEOUT(c.lines().size(), at + 2, 12000);
    // Leaves time for later pieces to arrive; a second line caused by them would make the
    // comparison below fail.
    QTest::qWait(1500);
    QCOMPARE(c.lines().mid(at + 1), QStringList{line});
}

// 药师考勤 pressed again in the second between the match and its sending: the
// identified pharmacist is still sent, never called "not valid".
// A service that takes the connection attempt and never completes it: the
// window answers at once, identification goes on, and the attempt gives up
// within its limit.
// A port beyond the last one is no port: nothing is sent to whatever listens
// on the port it would wrap round to.
void TestPharvexAttendance::portOutOfRange()
{
    Service service;
    Counter c(quint16(0));
    const ConnValues v = c.store.db.values();
    // The last Init call counts, so this replaces the port 0 given by Counter, whose parameter is
    // 16 bits wide and could not hold this value. With the service on 40000 it passes 105536,
    // which cut to 16 bits is 40000 again.
    c.apo->InitCheckWithSql(connText(v), v.user, v.password, QStringLiteral("127.0.0.1"), 65536 + service.port());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("考勤对象为(李药师)...")), 10000);
    QVERIFY(c.lines().contains(QStringLiteral("连接服务器失败...")));
    // Sending comes a second after the match, so the test looks at the service after that moment
    // has passed.
    QTest::qWait(1500);
    QCOMPARE(service.connections, 0);
    QVERIFY(service.requests.isEmpty());
}

void TestPharvexAttendance::connectionNeverCompletes()
{
    StuckService stuck;
    Counter c(stuck.port());
    QElapsedTimer t;
    t.start();
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    // The call must not wait for the connection: the attempt is still pending when it returns.
    QVERIFY(t.elapsed() < 1000);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("考勤对象为(李药师)...")), 10000);
    // The failure line is due when the attempt reaches ConnectLimitMs; the 3 seconds on top are
    // slack for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("连接服务器失败...")), CAttendSocket::ConnectLimitMs + 3000);
    QVERIFY(!c.lines().contains(QStringLiteral("连接服务器成功...")));
    QVERIFY(c.window()->isVisible());
}

// The object (and its window) goes while the connection is still being made
// and the worker is busy: within the worker's wait, and nothing it left
// behind fires afterwards.
void TestPharvexAttendance::objectGoesWhileBusy_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("polling for the finger") << QString();
    QTest::newRow("in the second after the match") << QStringLiteral("指纹比对成功...");
}

void TestPharvexAttendance::objectGoesWhileBusy()
{
    QFETCH(QString, after);
    StuckService stuck;
    // With no impressions the reader's folder is empty, and the worker keeps polling for the 3
    // seconds that setUpReader allows. The 500 ms wait below falls inside that time.
    Counter c(stuck.port(), after.isEmpty() ? QList<QPair<int, int>>{} : QList<QPair<int, int>>{{Finger, 3}});
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    if (after.isEmpty())
        QTest::qWait(500);
    else
        QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(after), 10000);
    QElapsedTimer t;
    t.start();
    // Destroys the object together with its window. From here on c.window() and c.lines() must not
    // be called, as both go through apo.
    c.apo.reset();
    QVERIFY(t.elapsed() < 3500);
    // Stays in the event loop past the connection limit, so that a timer or socket signal left
    // behind would fire while the test still runs.
    QTest::qWait(CAttendSocket::ConnectLimitMs + 500);
}

void TestPharvexAttendance::secondCheckDuringTheMatchSendsIt()
{
    Service service({QByteArrayLiteral("EE2FF")});
    Counter c(service.port());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("指纹比对成功...")), 10000);
    // Falls in the second before sending. The new check must neither drop the identified
    // pharmacist nor send him twice, hence exactly one request below.
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.requests.size(), 1, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("无效考勤...")), 3000);
    QVERIFY2(!c.lines().contains(QStringLiteral("指纹不合法无法考勤...")), qPrintable(c.lines().join(QLatin1Char('|'))));
}

// 药师考勤 pressed again in the second between "考勤成功..." and the window
// hiding itself: the window asked for stays shown for the new attempt.
void TestPharvexAttendance::secondCheckAfterSuccessStaysShown()
{
    Service service;
    Counter c(service.port());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("考勤成功...")), 10000);
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    // Outlasts the hiding timer started by the first success; if the second check had not
    // cancelled it, the window would be gone by now.
    QTest::qWait(1500);
    QVERIFY(c.window()->isVisible());
    // The opening lines are at the top again, so the list was started afresh and the earlier
    // success is no longer in it.
    QCOMPARE(c.lines().mid(0, 2), (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));
}

void TestPharvexAttendance::serviceDown()
{
    Counter c(closedPort());
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("考勤对象为(李药师)...")), 10000);
    // A refused connection does not stop the identification: its line is already there when the
    // pharmacist's name appears.
    QVERIFY(c.lines().contains(QStringLiteral("连接服务器失败...")));
    QVERIFY(!c.lines().contains(QStringLiteral("连接服务器成功...")));
    QTest::qWait(1500);
    QVERIFY(c.window()->isVisible());
}

void TestPharvexAttendance::secondCheckReusesWindowAndConnection()
{
    Service service;
    // Two impressions, one for the reading of each of the two attendances.
    Counter c(service.port(), {{Finger, 3}, {Finger, 4}});
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    CAttendDlg *w = c.window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
    // The close button and Esc hide the window; a second check shows it again.
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QCOMPARE(c.window(), w);
    QVERIFY(w->isVisible());
    QCOMPARE(c.lines().mid(0, 2), (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));
    QTRY_COMPARE_WITH_TIMEOUT(service.requests.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("考勤成功...")), 5000);
    // Two requests over one connection: hiding the window does not close the socket, and the
    // second check uses it again.
    QCOMPARE(service.connections, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 3000);
    // Enter does nothing; Esc, the close button and the caption's close hide it.
    c.apo->ApothecaryCheck();
    QVERIFY(w->isVisible());
    QTest::keyClick(w, Qt::Key_Return);
    QVERIFY(w->isVisible());
    w->close();
    QVERIFY(!w->isVisible());
    c.apo->ApothecaryCheck();
    QVERIFY(w->isVisible());
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    c.apo->ApothecaryCheck();
    w->cmdClose->click();
    QVERIFY(!w->isVisible());
    QVERIFY(c.boxes.texts.isEmpty());
}

void TestPharvexAttendance::anotherFingerIsNotSent()
{
    Service service;
    // The store holds a template of Finger alone, so a reading of OtherFinger finds nobody.
    Counter c(service.port(), {{OtherFinger, 3}});
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("指纹比对失败...")), 10000);
    QTest::qWait(300);
    QVERIFY(service.requests.isEmpty());
    QVERIFY(!c.lines().join(QString()).contains(QStringLiteral("考勤对象为")));
}

void TestPharvexAttendance::withoutDatabaseNobodyIsRead()
{
    // No Init call is made, so the port is unused. The check still returns 1 and opens the window;
    // the missing database shows up as a failed match, without a box.
    Counter c(closedPort(), {{Finger, 3}}, false);
    QCOMPARE(c.apo->ApothecaryCheck(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(c.lines().contains(QStringLiteral("指纹比对失败...")), 10000);
    QVERIFY(c.boxes.texts.isEmpty());
}

void TestPharvexAttendance::connectFailure_data()
{
    // Picks the Init call: 1 is InitCheck2, 2 is InitCheckWithSql and 3 is InitCheckWithMySql.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("box");
    QTest::newRow("oracle") << 1 << QStringLiteral("oracle数据库连接失败!");
    QTest::newRow("store server") << 2 << QStringLiteral("sqlserver数据库连接失败!");
    QTest::newRow("mysql") << 3 << QStringLiteral("mysql数据库连接失败!");
}

void TestPharvexAttendance::connectFailure()
{
    QFETCH(int, mode);
    QFETCH(QString, box);
    TestEnv env;
    GetLogFile().setFolder(env.file(QStringLiteral("log")));
    CYsApoCheck apo;
    Boxes boxes;
    boxes.attach(apo);
    const QString password = QStringLiteral("Tiger-Pw-9");
    const QString service = QStringLiteral("127.0.0.1");
    if (mode == 1)
        apo.InitCheck2(QStringLiteral("ORCL"), QStringLiteral("scott"), password, service, 9);
    else if (mode == 2)
        apo.InitCheckWithSql(QStringLiteral("Provider = MSdatashape;UID=u;Driver={SQL Server};Database=d;Server=127.0.0.1,1"),
                             QStringLiteral("u"), password, service, 9);
    else
        apo.InitCheckWithMySql(env.file(QStringLiteral("no-such-socket")), QStringLiteral("d"), QStringLiteral("u"), password,
                               service, 9);
    // A database that was named but cannot be reached ends the call with 0 and one box, before a
    // window is made.
    QCOMPARE(apo.ApothecaryCheck(), 0);
    QCOMPARE(boxes.texts, QStringList{box});
    QVERIFY(!apo.window());
    // The next call tries again.
    QCOMPARE(apo.ApothecaryCheck(), 0);
    // A second box shows that the failed attempt was not remembered as a connection.
    QCOMPARE(boxes.texts.size(), 2);
    QFile log(env.file(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().contains(password.toUtf8()));
}

QTEST_MAIN(TestPharvexAttendance)
#include "tst_pharvex_attendance.moc"
