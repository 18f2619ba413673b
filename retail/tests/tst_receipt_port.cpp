// A receipt port that does not take bytes must not freeze the counter: the
// ticket, the drawer and the cut are given up after the port time limit,
// logged to "Error.txt" and told to the cashier, and the next one goes on.
#include "Globals.h"
#include "MessageService.h"
#include "PosTicketCore.h"
#include "ReceiptPrinter.h"
#include "TestSupport.h"
#include "mod76PosPrint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int LimitMs = 400;

// A pipe with a reader that never reads, filled up: every write waits.
struct FullPipe {
    explicit FullPipe(const QString &path)
    {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        const QByteArray chunk(4096, 'x');
        while (::write(writer, chunk.constData(), size_t(chunk.size())) > 0) {
        }
    }
    ~FullPipe()
    {
        ::close(writer);
        ::close(reader);
    }
    int reader = -1;
    int writer = -1;
};
}

class TstReceiptPort : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void portThatTakesNothing_data();
    void portThatTakesNothing();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TstReceiptPort::init()
{
    m_env = std::make_unique<TestEnv>();
    ReceiptPrinter::setPortTimeoutMs(LimitMs);
}

void TstReceiptPort::cleanup()
{
    ReceiptPrinter::setPortTimeoutMs(5000);
    m_env.reset();
}

void TstReceiptPort::portThatTakesNothing_data()
{
    QTest::addColumn<QString>("port");      // "full pipe", "pipe nobody opened", "full disk"
    QTest::addColumn<QString>("action");    // "receipt", "drawer", "cut"
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("routine");
    for (const char *port : {"full pipe", "pipe nobody opened", "full disk"}) {
        QTest::addRow("%s, receipt", port) << QString::fromLatin1(port) << QStringLiteral("receipt")
                                           << QStringLiteral("小票打印失败：") << QStringLiteral("PrintReceipt");
        QTest::addRow("%s, drawer", port) << QString::fromLatin1(port) << QStringLiteral("drawer")
                                          << QStringLiteral("打开钱箱失败：") << QStringLiteral("OpenQx");
        QTest::addRow("%s, cut", port) << QString::fromLatin1(port) << QStringLiteral("cut")
                                       << QStringLiteral("切纸失败：") << QStringLiteral("CutPaper");
    }
}

void TstReceiptPort::portThatTakesNothing()
{
    QFETCH(QString, port);
    QFETCH(QString, action);
    QFETCH(QString, told);
    QFETCH(QString, routine);
    const QString fifo = QDir(m_env->home()).filePath(QStringLiteral("printer.fifo"));
    std::unique_ptr<FullPipe> pipe;
    if (port == QLatin1String("full pipe"))
        pipe = std::make_unique<FullPipe>(fifo);
    else if (port == QLatin1String("pipe nobody opened"))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    gStation.DKNAME = port == QLatin1String("full disk") ? QStringLiteral("/dev/full") : fifo;

    Msg::Script script;
    QElapsedTimer clock;
    clock.start();
    if (action == QLatin1String("receipt")) {
        auto out = PosTicket::rawOutput();
        out->line(QStringLiteral("康宁药房"));
        out->finish();
    } else if (action == QLatin1String("drawer")) {
        OpenQx();
    } else {
        CutPaper();
    }
    QVERIFY2(clock.elapsed() < LimitMs + 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts()[0].startsWith(told), qPrintable(script.texts()[0]));
    QFile err(m_env->file(QStringLiteral("Error.txt")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(err.readAll()).contains(routine));

    // The counter goes on: the next command is given up in time as well.
    clock.restart();
    OpenQx();
    QVERIFY(clock.elapsed() < LimitMs + 1500);
    QCOMPARE(script.texts().size(), 2);
}

QTEST_MAIN(TstReceiptPort)
#include "tst_receipt_port.moc"
