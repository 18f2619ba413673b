// Money arithmetic, connection values, the settings files and the
// conversions the settings loaders rely on. No database needed.
#include "ConnValues.h"
#include "DbError.h"
#include "Globals.h"
#include "IniFile.h"
#include "Money.h"
#include "RegSettings.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "VbConv.h"

#include <QFile>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

// Pins down how money text is parsed, rounded, added up and printed, how connection strings are
// built, and how the settings files are read and written. Qt Test calls the private slots one by
// one; a slot with a twin ending in _data runs once for each row the twin adds, and fetches the
// row by column name. Money tests work on plain values, while tests that write settings set up a
// TestEnv first and ask it for their paths. The station test goes through the shared ini object
// and the global gStation, so it sets both before loading.
class TestCore : public QObject {
    Q_OBJECT
private slots:
    void moneyParseAndRound_data();
    void moneyParseAndRound();
    void moneyPlainText_data();
    void moneyPlainText();
    void moneyArithmetic();
    void moneyRejects_data();
    void moneyRejects();
    void moneyOutOfRangeRaises();
    void lineAmount_data();
    void lineAmount();
    void moneyFormatsWholeRange_data();
    void moneyFormatsWholeRange();

    void connString_data();
    void connString();
    void timeoutSeconds_data();
    void timeoutSeconds();

    void regSettingsNamesIgnoreCase();
    void regSettingsFileIsPrivate();

    void iniReadWrite();
    void iniValueCutAt253Bytes();
    void iniWithoutFileRaises110();
    void iniWriteKeepsBytesOfOtherLines_data();
    void iniWriteKeepsBytesOfOtherLines();
    void iniFileIsPrivate();

    void leadingNumberAndRounding_data();
    void leadingNumberAndRounding();
    void stationInfoConversions();
};

void TestCore::moneyParseAndRound_data()
{
    // Column names and types here must match the QFETCH calls in moneyParseAndRound. The link is
    // by string, so a mismatch shows up when the test runs and not when it compiles.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "12.5" << 2 << "12.50";
    // Held as 1250 ten-thousandths; the 50 cut off is exactly half of 100, so the result goes up
    // to 0.13.
    QTest::newRow("half up") << "0.125" << 2 << "0.13";
    // The magnitude is rounded and the sign kept. Rounding halves towards plus infinity would give
    // -0.12.
    QTest::newRow("half away from zero, negative") << "-0.125" << 2 << "-0.13";
    // Rounding has to be done in one step: going through 2.345 first would end at 2.35.
    QTest::newRow("below half") << "2.3449" << 2 << "2.34";
    // Four decimals are stored, so parsing itself has to round: 1.00005 is 10000.5 units and
    // becomes 10001.
    QTest::newRow("fifth decimal rounds on parse") << "1.00005" << 4 << "1.0001";
    QTest::newRow("group commas") << "1,234.5" << 1 << "1234.5";
    QTest::newRow("several groups") << "-12,345,678.25" << 2 << "-12345678.25";
    QTest::newRow("fraction only") << ".5" << 2 << "0.50";
    // With no decimals the text has no point either, and the carry adds a digit: 99.5 becomes 100.
    QTest::newRow("whole yuan") << "99.5" << 0 << "100";
    // The value is -40 units and rounds to nothing; the minus sign must go with it, or a receipt
    // would show -0.00.
    QTest::newRow("tiny negative rounds to zero") << "-0.004" << 2 << "0.00";
}

void TestCore::moneyParseAndRound()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const auto m = Money::parse(text);
    // A failed check leaves the test here, before the empty optional is dereferenced below.
    QVERIFY(m.has_value());
    QCOMPARE(m->toString(decimals), expected);
}

void TestCore::moneyPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << "2" << "2";
    // Stripping zeros must stop at the decimal point, or 100 would be printed as 1.
    QTest::newRow("zeros of the whole part stay") << "100" << "100";
    QTest::newRow("trailing zeros go") << "1.50" << "1.5";
    // This is 5 units, so the three zeros after the point have to be filled in when printing.
    QTest::newRow("four decimals") << "0.0005" << "0.0005";
    QTest::newRow("negative") << "-0.25" << "-0.25";
    QTest::newRow("zero") << "0" << "0";
}

void TestCore::moneyPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The optional is dereferenced unchecked, so rows added to this table must hold text that
    // parses.
    QCOMPARE(Money::parse(text)->toPlainString(), expected);
}

void TestCore::moneyArithmetic()
{
    // 0.1 + 0.2 is exact here, unlike binary floating point.
    QCOMPARE((*Money::parse("0.1") + *Money::parse("0.2")).toString(4), QStringLiteral("0.3000"));
    // Price x quantity rounds to four places half away from zero.
    QCOMPARE((*Money::parse("3.3333") * *Money::parse("0.5")).raw(), 16667);
    // Raw values: -33333 x 5000 / 10000 = -16666.5. Plain integer division would cut this to
    // -16666; half away from zero gives -16667.
    QCOMPARE((*Money::parse("-3.3333") * *Money::parse("0.5")).raw(), -16667);
    // A box of 12 at 10.00 split into single tablets.
    QCOMPARE((*Money::parse("10") / 12).toString(4), QStringLiteral("0.8333"));
    // Both operands carry the scale, so it cancels out and has to be put back: 100000 x 10000 /
    // 30000 = 33333 units.
    QCOMPARE((*Money::parse("10") / *Money::parse("3")).toString(4), QStringLiteral("3.3333"));
    // A default-constructed Money is zero, and dividing by it must raise an error the caller can
    // catch, not trap the program.
    QVERIFY_THROWS_EXCEPTION(DbError, Money::fromInt(1) / Money());
    // Signed overflow is undefined in C++, so the sum has to be checked and must not wrap to a
    // negative amount.
    QVERIFY_THROWS_EXCEPTION(DbError, Money::fromRaw(INT64_MAX) + Money::fromRaw(1));
    // What is written to the database must come back as the same amount, without being scaled a
    // second time.
    QCOMPARE(Money::fromStored(Money::fromInt(7).toStored()), Money::fromInt(7));
}

void TestCore::moneyRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    // Every row from here on must yield an empty optional; parse reports bad text that way and
    // does not throw.
    QTest::newRow("two dots") << "1.2.3";
    QTest::newRow("sign only") << "-";
    // The whole text has to be used up. Taking the leading 12, as leadingNumber does elsewhere,
    // would hide a typing error.
    QTest::newRow("trailing text") << "12元";
    // Twenty nines lie beyond the highest amount, 922337203685477.5807, and are refused like any
    // other bad text.
    QTest::newRow("too large") << "99999999999999999999";
    // Commas only between whole groups of three digits before the point.
    QTest::newRow("decimal comma") << "12,50";
    QTest::newRow("comma in fraction") << "1.2,5";
    QTest::newRow("group of four") << "1,2345";
    QTest::newRow("leading comma") << ",123";
    QTest::newRow("double comma") << "1,,234";
    QTest::newRow("trailing comma") << "1,234,";
    // The group before the first comma holds one to three digits, so 1,234,567 would do but
    // 1234,567 does not.
    QTest::newRow("first group too long") << "1234,567";
    // No grouped number starts with a zero group: "0,500" is a decimal comma.
    QTest::newRow("decimal comma after zero") << "0,500";
    QTest::newRow("zero group") << "00,123,456";
    // ".5" is accepted, so the point may come first, but at least one digit is needed.
    QTest::newRow("point only") << ".";
}

void TestCore::moneyOutOfRangeRaises()
{
    // With four decimals stored as an integer, these two raw values are the ends of the range,
    // about 922 trillion either way.
    const Money max = Money::fromRaw(INT64_MAX);
    const Money min = Money::fromRaw(INT64_MIN);
    // The lambdas capture max and min by reference, so this list must not outlive them. Two
    // entries are worth tracing: 10^15 times the scale of 10000 is 10^19, above the 9.22 x 10^18
    // limit, and rounded(0) at the top would carry .5807 up to the next whole unit, which no
    // longer fits.
    const QList<std::pair<const char *, std::function<Money()>>> overflows{
        {"fromInt beyond the range", [] { return Money::fromInt(1'000'000'000'000'000); }},
        {"fromInt negative", [] { return Money::fromInt(-1'000'000'000'000'000); }},
        {"negating the lowest", [&] { return -min; }},
        {"sum", [&] { return max + Money::fromRaw(1); }},
        {"difference", [&] { return min - Money::fromRaw(1); }},
        {"product", [&] { return max * Money::fromInt(2); }},
        {"product by count", [&] { return max * int64_t(-2); }},
        {"quotient", [&] { return max / *Money::parse("0.5"); }},
        {"rounding up at the top", [&] { return max.rounded(0); }},
        {"line amount beyond the range", [&] { return Money::lineAmount(max, max, Money::fromInt(100)); }},
    };
    for (const auto &[name, op] : overflows) {
        try {
            op();
            // Reached when an operation returned a value although it should have raised; the
            // entry's name tells which one.
            QFAIL(name);
        } catch (const DbError &e) {
            // Overflow carries number 6 and division by zero number 11, so callers can tell the
            // two apart.
            QCOMPARE(e.number(), 6);
        }
    }
    // Two overloads are covered, Money by Money and Money by count; the int64_t cast picks the
    // second.
    for (const auto &op : std::initializer_list<std::function<Money()>>{
             [] { return Money::fromInt(1) / Money(); }, [] { return Money::fromInt(1) / int64_t(0); }}) {
        try {
            op();
            QFAIL("division by zero");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), 11);
        }
    }
    // The edges themselves still work.
    QCOMPARE(-max, Money::fromRaw(-INT64_MAX));
    // The largest whole amount is 922337203685477, stored as 9223372036854770000. One unit more
    // would overflow.
    QCOMPARE(Money::fromInt(INT64_MAX / Money::Scale).raw(), INT64_MAX / Money::Scale * Money::Scale);
}

void TestCore::moneyFormatsWholeRange_data()
{
    QTest::addColumn<qlonglong>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("highest, 4") << qlonglong(INT64_MAX) << 4 << "922337203685477.5807";
    QTest::newRow("highest, 2") << qlonglong(INT64_MAX) << 2 << "922337203685477.58";
    // Printing rounds .5807 up to a number that a Money itself could not hold, so the text cannot
    // be made by calling rounded(0), which raises here.
    QTest::newRow("highest, 0") << qlonglong(INT64_MAX) << 0 << "922337203685478";
    // The lowest value has no positive counterpart in 64 bits; printing must not simply negate it
    // to get its digits.
    QTest::newRow("lowest, 4") << qlonglong(INT64_MIN) << 4 << "-922337203685477.5808";
    QTest::newRow("lowest, 3") << qlonglong(INT64_MIN) << 3 << "-922337203685477.581";
    QTest::newRow("lowest, 0") << qlonglong(INT64_MIN) << 0 << "-922337203685478";
}

void TestCore::moneyFormatsWholeRange()
{
    QFETCH(qlonglong, raw);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Money::fromRaw(raw).toString(decimals), expected);
}

void TestCore::moneyRejects()
{
    QFETCH(QString, text);
    QVERIFY(!Money::parse(text).has_value());
}

void TestCore::connString_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("tail");
    // A server of "." drops the port from the text even when one is set.
    QTest::newRow("dot ignores port") << "." << "5432" << "Server=.";
    QTest::newRow("host and port") << "db1" << "5432" << "Server=db1,5432";
    QTest::newRow("host without port keeps the comma") << "db1" << "" << "Server=db1,";
}

void TestCore::connString()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, tail);
    // The fields are filled by position: server, database, user, password, port. Reordering the
    // struct would silently mix them up here, as they are all strings.
    const ConnValues v{server, QStringLiteral("Corvalis"), QStringLiteral("u1"), QStringLiteral("s3cret!"), port, QString()};
    const QString s = BuildConnString(v);
    QVERIFY2(s.endsWith(QLatin1String(";Database=Corvalis;") + tail), qPrintable(s));
    // The blanks around the first equals sign are part of the expected text.
    QVERIFY(s.startsWith(QLatin1String("Provider = MSdatashape;UID=u1;Password=")));
    QVERIFY2(!s.contains(QLatin1String("s3cret!")), "the description must not carry the password");
    // The password appears in clear only on request through the second argument; leaving it out
    // gives the masked form checked above.
    QVERIFY(BuildConnString(v, true).contains(QLatin1String("Password=s3cret!;")));
}

void TestCore::timeoutSeconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("empty means no limit") << "" << 0;
    QTest::newRow("number") << "150" << 150;
    QTest::newRow("leading number") << "30s" << 30;
    // Text without a number gives the same 0 as an empty field, which stands for no limit.
    QTest::newRow("not a number") << "abc" << 0;
}

void TestCore::timeoutSeconds()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    ConnValues v;
    v.timeout = text;
    QCOMPARE(v.timeoutSeconds(), seconds);
}

void TestCore::regSettingsNamesIgnoreCase()
{
    TestEnv env;
    RegSettings::write(QStringLiteral("Sysinfo"), QStringLiteral("LocalDk"), QStringLiteral("5433"));
    QCOMPARE(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("localdk")), QStringLiteral("5433"));
    // Writing another spelling replaces the value instead of adding a second one.
    RegSettings::write(QStringLiteral("SYSINFO"), QStringLiteral("localDk"), QStringLiteral("5434"));
    QCOMPARE(RegSettings::read(QStringLiteral("sysinfo"), QStringLiteral("LOCALDK")), QStringLiteral("5434"));
    // The local port is read from the same LocalDk entry, so the loader too must find it under its
    // latest spelling.
    QCOMPARE(readLocalValues().port, QStringLiteral("5434"));
    // ShowTip was not written here, so the third argument comes back as the default.
    QCOMPARE(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("ShowTip"), QStringLiteral("1")), QStringLiteral("1"));
}

void TestCore::regSettingsFileIsPrivate()
{
    TestEnv env;
    RegSettings::write(QStringLiteral("Sysinfo"), QStringLiteral("localPwd"), QStringLiteral("pw"));
    const auto perms = QFile::permissions(RegSettings::filePath());
    // A missing file has no permission bits at all and would pass the next check by itself; this
    // one proves that the file is there.
    QVERIFY(perms & QFile::ReadOwner);
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
}

void TestCore::iniReadWrite()
{
    TestEnv env;
    // Section and key are in lower case on purpose, while the calls below use other spellings.
    env.writeFile(QStringLiteral("Velmora.Ini"), "; kept\r\n[Other]\r\nA=1\r\n[station]\r\nshopid=0001\r\n");
    RWIniFile ini;
    ini.setIniFileName(env.file(QStringLiteral("Velmora.Ini")));
    // The value stays text, so the leading zeros of the store id survive.
    QCOMPARE(ini.ReadINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QStringLiteral("1000")), QStringLiteral("0001"));
    QCOMPARE(ini.ReadINI(QStringLiteral("Station"), QStringLiteral("Missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // Success is reported as the text "1", not as a bool.
    QCOMPARE(ini.WriteINI(QStringLiteral("STATION"), QStringLiteral("ShopId"), QStringLiteral("A12")), QStringLiteral("1"));
    QCOMPARE(ini.WriteINI(QStringLiteral("Station"), QStringLiteral("TmDm"), QStringLiteral("药房")), QStringLiteral("1"));
    // The changed value is found under yet another spelling, so the write replaced the old line
    // and did not leave 0001 to be found first.
    QCOMPARE(ini.ReadINI(QStringLiteral("station"), QStringLiteral("SHOPID"), QString()), QStringLiteral("A12"));
    QCOMPARE(ini.ReadINI(QStringLiteral("Station"), QStringLiteral("TmDm"), QString()), QStringLiteral("药房"));
    QCOMPARE(ini.ReadINI(QStringLiteral("Other"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    QFile f(env.file(QStringLiteral("Velmora.Ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("; kept"));
}

void TestCore::iniValueCutAt253Bytes()
{
    TestEnv env;
    RWIniFile ini;
    ini.setIniFileName(env.file(QStringLiteral("Velmora.Ini")));
    ini.WriteINI(QStringLiteral("Station"), QStringLiteral("Long"), QString(300, QLatin1Char('x')));
    // One byte for each letter here, so the size in characters equals the size in bytes.
    QCOMPARE(ini.ReadINI(QStringLiteral("Station"), QStringLiteral("Long"), QString()).size(), 253);
    // A cut never splits a character.
    ini.WriteINI(QStringLiteral("Station"), QStringLiteral("Wide"), QString(100, QChar(0x836F)));
    // U+836F takes three bytes in UTF-8. 253 / 3 leaves one byte over, and this incomplete piece
    // has to be dropped.
    const QString wide = ini.ReadINI(QStringLiteral("Station"), QStringLiteral("Wide"), QString());
    QCOMPARE(wide.size(), 84);   // 84 x 3 bytes = 252
}

void TestCore::iniWithoutFileRaises110()
{
    RWIniFile ini;
    try {
        ini.ReadINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QString());
        // Without this line a ReadINI that just returned its default would pass unnoticed.
        QFAIL("expected error 110");
    } catch (const IniFileError &e) {
        QCOMPARE(e.number, 110);
        // The blank after the exclamation mark belongs to the message.
        QCOMPARE(e.description, QStringLiteral("没有指定 .ini 文件！ "));
    }
}

void TestCore::leadingNumberAndRounding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");   // -99999 for overflow
    QTest::newRow("digits then letters") << "12abc" << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    // Halves go to the even neighbour, unlike Money, where 2.5 would become 3.
    QTest::newRow("half to even down") << "2.5" << 2;
    QTest::newRow("half to even up") << "3.5" << 4;
    QTest::newRow("leading blanks") << "  7" << 7;
    // 40000 is above 32767, the top of a 16-bit integer. The marker -99999 is itself outside that
    // range, so it can't be mistaken for a real result.
    QTest::newRow("overflow") << "40000" << -99999;
}

void TestCore::leadingNumberAndRounding()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Two steps: the numeric start of the text is taken first, then rounded and range-checked,
    // with an empty optional when it does not fit.
    const auto v = toInt16HalfEven(leadingNumber(text));
    if (expected == -99999)
        QVERIFY(!v.has_value());
    else
        QCOMPARE(int(*v), expected);
}

void TestCore::stationInfoConversions()
{
    TestEnv env;
    env.writeFile(QStringLiteral("Velmora.Ini"),
                  "[Station]\r\nBrowDays=x\r\nQXGL=1abc\r\nLPT=true\r\nSalePrintCopy=\r\nRetailPrint=1\r\nCUTPAPER=99999\r\n");
    // The path has to be set on the shared object before loading, since LoadStationInfo takes no
    // file of its own.
    RWIniFile::shared().setIniFileName(env.file(QStringLiteral("Velmora.Ini")));
    gStation = StationInfo();
    // A start value other than 0 shows that the old value was kept and not reset.
    gStation.CUTPAPER = 3;
    LoadStationInfo();
    QCOMPARE(gStation.BrowDays, short(0));        // a letter leaves it as it was
    QCOMPARE(gStation.QXGL, QStringLiteral("1"));
    QCOMPARE(gStation.LPT, QStringLiteral("true"));
    QCOMPARE(gStation.RetailPrint, true);
    QCOMPARE(gStation.CUTPAPER, short(3));        // out of range: keeps its value
    // PrePrint and the last three fields checked below are not in the file, so these are the
    // values a missing key leads to.
    QCOMPARE(gStation.PrePrint, short(0));
    QCOMPARE(gStation.TmDm, QStringLiteral("Tervane软件"));
    QCOMPARE(gStation.DKNAME, QStringLiteral("Lpt1"));
    QCOMPARE(gStation.Print57MMDetail, short(1));
}

void TestCore::iniWriteKeepsBytesOfOtherLines_data()
{
    // Raw bytes, not QString: the GBK text is not valid UTF-8 and would be damaged by decoding
    // before the comparison.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // "总店" in the workstation's old code page stays as it was stored.
    QTest::newRow("GBK line, CRLF") << QByteArray("[Station]\r\nShopName=\xD7\xDC\xB5\xEA\r\nShopId=1000\r\n")
                                    << QByteArray("[Station]\r\nShopName=\xD7\xDC\xB5\xEA\r\nShopId=1001\r\n");
    // The new key goes to the end of its own section, ahead of [Other]. Its line ends in CRLF
    // although the rest of the file uses LF, and those other endings stay.
    QTest::newRow("LF lines, key added") << QByteArray("; \xB1\xB8\xD7\xA2\n[Station]\nA=\xD7\xDC\n[Other]\nB=1\n")
                                         << QByteArray("; \xB1\xB8\xD7\xA2\n[Station]\nA=\xD7\xDC\nShopId=1001\r\n[Other]\nB=1\n");
    // The unfinished last line must first be closed with CRLF, or the new section header would be
    // glued to its value.
    QTest::newRow("last line without end") << QByteArray("[Other]\r\nB=\xD7\xDC")
                                           << QByteArray("[Other]\r\nB=\xD7\xDC\r\n[Station]\r\nShopId=1001\r\n");
}

void TestCore::iniWriteKeepsBytesOfOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestEnv env;
    env.writeFile(QStringLiteral("Velmora.Ini"), before);
    RWIniFile ini;
    ini.setIniFileName(env.file(QStringLiteral("Velmora.Ini")));
    QCOMPARE(ini.WriteINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QStringLiteral("1001")), QStringLiteral("1"));
    QFile f(env.file(QStringLiteral("Velmora.Ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, so any re-encoding of a neighbouring line fails
    // here.
    QCOMPARE(f.readAll(), after);
    QCOMPARE(ini.ReadINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QString()), QStringLiteral("1001"));
}

void TestCore::iniFileIsPrivate()
{
    TestEnv env;
    // Under this mask an ordinary new file would be readable by everyone. A stricter mask
    // inherited from the shell could make the test pass for the wrong reason.
    const mode_t oldMask = ::umask(022);
    RWIniFile ini;
    ini.setIniFileName(env.file(QStringLiteral("Velmora.Ini")));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A new file, and one an older version left readable by everyone.
    QCOMPARE(ini.WriteINI(QStringLiteral("Station"), QStringLiteral("Pwd"), QStringLiteral("x")), QStringLiteral("1"));
    // Modes are only recorded at this point and judged once the mask is restored, because a failed
    // check leaves the function at once.
    const auto fresh = QFile::permissions(ini.IniFileName());
    QVERIFY(QFile::setPermissions(ini.IniFileName(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(ini.WriteINI(QStringLiteral("Station"), QStringLiteral("Pwd"), QStringLiteral("y")), QStringLiteral("1"));
    // Restricting the file when it is created is not enough: a write must also tighten one that
    // already exists.
    const auto rewritten = QFile::permissions(ini.IniFileName());
    ::umask(oldMask);
    QVERIFY(fresh & QFileDevice::ReadOwner);
    QCOMPARE(fresh & others, QFileDevice::Permissions());
    QCOMPARE(rewritten & others, QFileDevice::Permissions());
}

QTEST_MAIN(TestCore)
#include "tst_core.moc"

void TestCore::lineAmount_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    // Rounded once from the exact product: rounding each step drifted a fen.
    QTest::newRow("1.121 at 95 %") << "1.121" << "1" << "95" << "1.06";
    // The exact product is 2.16495. Rounding that to four places first gives 2.1650, which would
    // then go up to 2.17.
    QTest::newRow("2.547 at 85 %") << "2.547" << "1" << "85" << "2.16";
    QTest::newRow("12.301 at 98 %") << "12.301" << "1" << "98" << "12.05";
    // The rate is the percentage paid, so 15 % off is written as 85: 29.97 x 0.85 = 25.4745.
    QTest::newRow("three boxes at 9.99 less 15 %") << "9.99" << "3" << "85" << "25.47";
    // Rounding the unit price to 0.01 before multiplying would give 10.00 in place of 12.50.
    QTest::newRow("1000 pieces at 0.0125") << "0.0125" << "1000" << "100" << "12.50";
    QTest::newRow("half a fen away from zero") << "0.005" << "1" << "100" << "0.01";
    QTest::newRow("negative half a fen") << "-0.005" << "1" << "100" << "-0.01";
    QTest::newRow("a fraction of a piece") << "1.6152" << "0.25" << "100" << "0.40";
}

void TestCore::lineAmount()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QCOMPARE(Money::lineAmount(*Money::parse(price), *Money::parse(quantity), *Money::parse(rate)), *Money::parse(amount));
    // Leaving the rate out has to mean the full price, so these rows are run through the shorter
    // call as well.
    if (rate == QLatin1String("100"))
        QCOMPARE(Money::lineAmount(*Money::parse(price), *Money::parse(quantity)), *Money::parse(amount));
}
