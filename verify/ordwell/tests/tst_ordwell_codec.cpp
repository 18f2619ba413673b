// The stored encodings (scrambled queue values, templates, enciphered day
// counters) and the daily log writer.
#include "AuditCodec.h"
#include "LogFile.h"
#include "Rc2.h"
#include "Scramble.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

using namespace AuditCodec;

// Each slot is run by name through the meta-object, and a slot with a _data twin runs once per row
// the twin adds. The cipher and scrambling tests work in memory; the log tests write real files
// under a TestEnv folder and read them back. One log test goes through the process-wide log, so it
// has to put that object's clock back.
class TestOrdwellCodec : public QObject {
    Q_OBJECT
private slots:
    void rc2KnownVectors_data();
    void rc2KnownVectors();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void hexToBytesIgnoresOddDigit();
    void templateKeepsLastByte();
    void countersEncipherAndComeBack_data();
    void countersEncipherAndComeBack();
    void counterWithZeroByteDeciphers();
    void damagedCounterDoesNotDecipher_data();
    void damagedCounterDoesNotDecipher();
    void counterNeedsPassPhrase();
    void answerKeepsLastFourOfIdCard_data();
    void answerKeepsLastFourOfIdCard();

    void logChangesFileAtMidnight();
    void logCutsLongMessage();
    void logStampsThreadId();
    void logLinesStayWholeAcrossThreads();
    void logIsOwnerOnly();
};

// The bits column is given apart from the key's length: an 8-byte key runs with 63 bits, and a
// 1-byte key with 64. A key set-up that derived one from the other would fail these rows.
void TestOrdwellCodec::rc2KnownVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("zero key, 63 bits") << QByteArray::fromHex("0000000000000000") << 63
                                       << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("ebb773f993278eff");
    QTest::newRow("ones") << QByteArray::fromHex("ffffffffffffffff") << 64 << QByteArray::fromHex("ffffffffffffffff")
                          << QByteArray::fromHex("278b27e42e2f0d49");
    QTest::newRow("one-bit") << QByteArray::fromHex("3000000000000000") << 64 << QByteArray::fromHex("1000000000000001")
                             << QByteArray::fromHex("30649edf9be7d2c2");
    QTest::newRow("one byte key") << QByteArray::fromHex("88") << 64 << QByteArray::fromHex("0000000000000000")
                                  << QByteArray::fromHex("61a8a244adacccf0");
    QTest::newRow("16 bytes, 128 bits") << QByteArray::fromHex("88bca90e90875a7f0f79c384627bafb2") << 128
                                        << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("2269552ab0f85ca6");
}

// Decryption is fed the block just produced, so the ciphertext is compared first; a pair of
// routines that merely undo each other cannot pass.
void TestOrdwellCodec::rc2KnownVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(int, bits);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const Rc2 rc2(key, bits);
    uint8_t out[8], back[8];
    rc2.encryptBlock(reinterpret_cast<const uint8_t *>(plain.constData()), out);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 8).toHex(), cipher.toHex());
    rc2.decryptBlock(out, back);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 8), plain);
}

void TestOrdwellCodec::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("XS20261214-0001");
    QTest::newRow("chinese") << QStringLiteral("阿莫西林");
    QTest::newRow("quote and backslash") << QStringLiteral("O'Neil \\ 0.25g*24'");
}

void TestOrdwellCodec::scrambleRoundTrip()
{
    QFETCH(QString, text);
    QString hex = QStringLiteral("prefix");
    ScrambleToHex(hex, text);
    QVERIFY(hex.startsWith(QLatin1String("prefix")));
    hex.remove(0, 6);
    // Two hex digits per ANSI byte, not per character: the four Chinese characters are 8 bytes in
    // GBK and give 16 digits.
    QCOMPARE(hex.size(), toAnsi(text).size() * 2);
    QVERIFY(!hex.contains(QRegularExpression(QStringLiteral("[^0-9a-f]"))));
    // The old content must be replaced, whereas ScrambleToHex appends to its target. The empty row
    // proves it: the result has to be empty, not "old".
    QString back = QStringLiteral("old");
    UnscrambleFromHex(back, hex);
    QCOMPARE(back, text);
    if (text == QStringLiteral("阿莫西林"))
        // GBK bytes of the text, each combined with the scramble byte.
        QCOMPARE(hex.left(2), QString::asprintf("%02x", 0xb0 ^ ScrambleByte));
}

// Five digits give two bytes; the unpaired 7 is dropped, and the third byte keeps its 9, so
// nothing is written past the returned count. Upper and lower case digits mix.
void TestOrdwellCodec::hexToBytesIgnoresOddDigit()
{
    unsigned char buf[4] = {9, 9, 9, 9};
    QCOMPARE(HexToBytes(buf, "0aFf7", 5), 2);
    QCOMPARE(int(buf[0]), 0x0a);
    QCOMPARE(int(buf[1]), 0xff);
    QCOMPARE(int(buf[2]), 9);
    QString s;
    // The code of "A" combined with the scramble byte, padded to two digits, then a stray 7 that
    // must not add a character.
    UnscrambleFromHex(s, QStringLiteral("%1%2").arg(0x41 ^ ScrambleByte, 2, 16, QLatin1Char('0')).arg(QStringLiteral("7")));
    QCOMPARE(s, QStringLiteral("A"));
}

void TestOrdwellCodec::templateKeepsLastByte()
{
    unsigned char t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    // Only the first 255 of the 256 bytes are changed. Byte 0 held 0, so it now shows the scramble
    // byte itself, while byte 255 is still 255. Templates already stored depend on that last byte
    // staying plain.
    ScrambleTemplate(t);
    QCOMPARE(int(t[0]), int(ScrambleByte));
    QCOMPARE(int(t[254]), 254 ^ ScrambleByte);
    QCOMPARE(int(t[255]), 255);
    // A null template must be tolerated; the test passes here by not crashing.
    ScrambleTemplate(nullptr);
}

// The length follows the decimal digits: seven still fit one 8-byte block (16 hex digits), while
// eight fill it and need a second block (32).
void TestOrdwellCodec::countersEncipherAndComeBack_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::newRow("0") << qint64(0) << 16;
    QTest::newRow("7 digits") << qint64(1234567) << 16;
    QTest::newRow("8 digits") << qint64(12345678) << 32;
}

void TestOrdwellCodec::countersEncipherAndComeBack()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    const CounterCipher c("pass phrase of the test");
    const QString hex = c.encipher(value);
    QCOMPARE(hex.size(), digits);
    QVERIFY(!hex.contains(QRegularExpression(QStringLiteral("[^0-9a-f]"))));
    QCOMPARE(c.decipher(hex), std::optional<qint64>(value));
    // An empty stored value counts as 0, unlike a damaged one, which gives no value at all.
    QCOMPARE(c.decipher(QString()), std::optional<qint64>(0));
}

// Looks for ciphertexts that contain a zero byte, which code treating them as C strings would cut
// short. Three hits are enough.
void TestOrdwellCodec::counterWithZeroByteDeciphers()
{
    const CounterCipher c("pass phrase of the test");
    int found = 0;
    for (qint64 v = 0; v < 5000 && found < 3; ++v) {
        const QString hex = c.encipher(v);
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        if (!bytes.contains('\0'))
            continue;
        ++found;
        QCOMPARE(c.decipher(hex), std::optional<qint64>(v));
    }
    // Without a hit the loop would have compared nothing and passed.
    QVERIFY(found > 0);
}

void TestOrdwellCodec::damagedCounterDoesNotDecipher_data()
{
    QTest::addColumn<QString>("text");
    const CounterCipher c("pass phrase of the test");
    const QString good = c.encipher(42);
    QString flipped = good;
    // Index 15 is the last of the 16 digits that 42 enciphers to. Choosing between 0 and 1 makes
    // sure the digit really changes.
    flipped[15] = flipped[15] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("last byte changed") << flipped;
    QTest::newRow("cut") << good.left(14);
    QTest::newRow("not hex") << QStringLiteral("zz") + good.mid(2);
    QTest::newRow("plain number") << QStringLiteral("42");
    QTest::newRow("other key") << CounterCipher("another phrase").encipher(42);
}

void TestOrdwellCodec::damagedCounterDoesNotDecipher()
{
    QFETCH(QString, text);
    const CounterCipher c("pass phrase of the test");
    // A damaged counter is refused, not read as 0 or as garbage.
    QVERIFY(!c.decipher(text));
}

void TestOrdwellCodec::counterNeedsPassPhrase()
{
    // Braces are needed: with round brackets this line would declare a function.
    const CounterCipher none{QByteArray()};
    QVERIFY(!none.isValid());
    QVERIFY(none.encipher(1).isEmpty());
    QVERIFY(!none.decipher(QStringLiteral("00")));
}

// Fields are separated by *+*, whose own stars adjoin the mask. An 18-character number becomes 14
// stars and its last four characters, an 8-character one 4 stars and four; empty fields stay
// empty.
void TestOrdwellCodec::answerKeepsLastFourOfIdCard_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("logged");
    QTest::newRow("confirmed") << QStringLiteral("2*+*张三*+*110101199001011234") << QStringLiteral("2*+*张三*+***************1234");
    QTest::newRow("recorded") << QStringLiteral("9*+*李四*+*A1234567") << QStringLiteral("9*+*李四*+*****4567");
    QTest::newRow("no texts") << QStringLiteral("0*+**+*") << QStringLiteral("0*+**+*");
}

void TestOrdwellCodec::answerKeepsLastFourOfIdCard()
{
    QFETCH(QString, answer);
    QFETCH(QString, logged);
    QCOMPARE(maskedAnswer(answer), logged);
}

namespace {
// Splitting after the final CRLF leaves an empty piece, which is dropped. A line ended by a bare
// newline would stay joined to the next, and an unreadable file gives no lines.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList l = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}
}

void TestOrdwellCodec::logChangesFileAtMidnight()
{
    TestEnv env;
    CLogFile log(env.file(QStringLiteral("log")));
    QDateTime now(QDate(2026, 12, 14), QTime(23, 59, 59));
    // The clock refers to the local variable, so assigning to it below moves the log past
    // midnight.
    log.setClock([&] { return now; });
    log.write(1, CLogFile::format(now.time(), 0x1c, QStringLiteral("before")));
    now = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1));
    log.write(1, CLogFile::format(now.time(), 0x1c, QStringLiteral("after")));
    // An entry written with 256 must appear in neither day's file.
    log.write(256, QStringLiteral("dropped\r\n"));
    QCOMPARE(linesOf(env.file(QStringLiteral("log/20261214.log"))), QStringList{QStringLiteral(" [23:59:59,TID=0x001c] before")});
    QCOMPARE(linesOf(env.file(QStringLiteral("log/20261215.log"))), QStringList{QStringLiteral(" [00:00:01,TID=0x001c] after")});
}

void TestOrdwellCodec::logCutsLongMessage()
{
    const QString entry = CLogFile::format(QTime(1, 2, 3), 0x1c, QString(5000, QLatin1Char('x')));
    // The limit covers the time stamp and the CRLF too; the text is what gets cut, so the next
    // entry still starts on its own line.
    QCOMPARE(entry.size(), CLogFile::MaxEntry);
    QVERIFY(entry.endsWith(QLatin1String("x\r\n")));
}

void TestOrdwellCodec::logStampsThreadId()
{
    QCOMPARE(CLogFile::format(QTime(8, 5, 9), 0x1c, QStringLiteral("m")), QStringLiteral(" [08:05:09,TID=0x001c] m\r\n"));
    // Four hex digits are a minimum width; a longer id is written in full.
    QCOMPARE(CLogFile::format(QTime(8, 5, 9), 0x12345, QStringLiteral("m")), QStringLiteral(" [08:05:09,TID=0x12345] m\r\n"));
}

void TestOrdwellCodec::logLinesStayWholeAcrossThreads()
{
    TestEnv env;
    GetLogFile().setFolder(env.file(QStringLiteral("log")));
    const QDateTime fixed(QDate(2026, 1, 2), QTime(10, 0, 0));
    // Captured by value, because the process-wide log outlives this function.
    GetLogFile().setClock([fixed] { return fixed; });
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 300; ++i)
                LogPrintf(1, QString(200, QLatin1Char('a' + t)));
        });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    const QStringList lines = linesOf(env.file(QStringLiteral("log/20260102.log")));
    QCOMPARE(lines.size(), 1200);
    // One letter and 199 repeats of it: each thread writes its own letter, so a line mixing two
    // threads cannot match.
    static const QRegularExpression whole(QStringLiteral("^ \\[10:00:00,TID=0x[0-9a-f]{4,}\\] ([a-d])\\1{199}$"));
    for (const QString &l : lines)
        QVERIFY2(whole.match(l).hasMatch(), qPrintable(l.left(60)));
    GetLogFile().setClock({});
}

void TestOrdwellCodec::logIsOwnerOnly()
{
    TestEnv env;
    const QString folder = env.file(QStringLiteral("log"));
    // The folder exists beforehand with wider rights, so the log has to tighten it and not merely
    // create it privately. The explicit chmod makes the starting mode independent of the umask.
    QDir().mkdir(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    CLogFile log(folder);
    log.write(1, QStringLiteral("x\r\n"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(::stat(QFile::encodeName(log.fileFor(log.now().date())).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

QTEST_GUILESS_MAIN(TestOrdwellCodec)
#include "tst_ordwell_codec.moc"
