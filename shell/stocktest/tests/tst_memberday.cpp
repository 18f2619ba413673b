// Member days against a store database: rules by day of the month with a
// time window and by weekday for the whole day, the points factor and its
// rounding, and the drugs and sales that get no discount.
#include "DataEnv.h"
#include "Globals.h"
#include "MemberDay.h"
#include "TestSupport.h"

#include <QTime>
#include <QtTest>
#include <memory>

namespace {
// Dereferences the parse result unchecked, so pass only literals that are valid amounts.
Money m(const QString &text) { return *Money::parse(text); }
}

// Qt Test runs init before and cleanup after each data row, so every row gets a fresh store and
// default parameters. A slot ending in _data fills the table for the slot of the same name, which
// fetches the columns by name and type.
class TestMemberDay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void timeForm_data();
    void timeForm();
    void memberDays_data();
    void memberDays();
    void noDiscount_data();
    void noDiscount();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestMemberDay::init()
{
    // gSysPara is global and the tests change HYR and HYSALEPRICE in it, so it goes back to
    // defaults here and in cleanup.
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    // Day-of-month rules (flag 0) on the 15th and 16th, a weekday rule (flag 1) on Tuesdays.
    const auto rule = [&c](int day, int zk, const char *begin, const char *end, const char *factor, int flag) {
        // The factor is written in its stored form because GetHyDayJf reads it back with
        // Money::fromStored.
        c.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) VALUES (?, ?, ?, ?, ?, ?)"),
               {day, zk, QString::fromLatin1(begin), QString::fromLatin1(end), m(QString::fromLatin1(factor)).toStored(), flag});
    };
    rule(15, 90, "08:00:00", "20:00:00", "2", 0);
    // Factor 0 separates the two benefits: the discount of 80 applies while the points amount
    // stays as it is.
    rule(16, 80, "00:00:00", "23:59:59", "0", 0);
    rule(17, 95, "09:00:00", "18:00:00", "1.5", 0);
    // Weekday 3 is Tuesday, counting Sunday as 1. The rule lookups filter on HyDate and not on
    // flag, so this row also answers when 3 is read as a day of the month.
    rule(3, 85, "08:00:00", "09:00:00", "3", 1);
    // Overlapping rules, stored out of their order: the 20th of the month and Fridays.
    rule(20, 90, "08:00:00", "22:00:00", "2", 0);
    // The largest discount of the day, yet last in order because it starts latest. The four rules
    // sort as 70, 60, 90, 50: the two starting at 06:00 come first, and of these the one ending at
    // 23:00 leads.
    rule(20, 50, "21:00:00", "23:59:59", "5", 0);
    rule(20, 60, "06:00:00", "23:30:00", "4", 0);
    rule(20, 70, "06:00:00", "23:00:00", "3", 0);
    rule(6, 88, "12:00:00", "13:00:00", "2", 1);
    rule(6, 77, "00:00:00", "23:59:59", "1.5", 1);
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, CustomID) VALUES ('M1', '普通药', '否')"));
    // The blanks around the mark are deliberate: GetHyDayZk trims the field before comparing it.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, CustomID) VALUES ('M2', '特价药', ' 是 ')"));
}

void TestMemberDay::cleanup()
{
    m_store.reset();
    gSysPara = SysParaInfo();
}

void TestMemberDay::timeForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("stored form") << "23:59:59" << "23:59:59";
    QTest::newRow("one-digit hour, no seconds") << "8:05" << "08:05:00";
    QTest::newRow("server time") << "08-05-09" << "08:05:09";
    QTest::newRow("afternoon marker") << "下午 2:05:09" << "14:05:09";
    // With a marker the hour is taken modulo 12 and the afternoon adds 12: 12 in the morning gives
    // 0, and 12 PM in the next row gives 0 + 12 = 12.
    QTest::newRow("midnight hour in the morning") << "上午 12:00:00" << "00:00:00";
    QTest::newRow("noon") << "12:30 PM" << "12:30:00";
    // The pattern accepts any two digits; it is QTime that finds hour 25 invalid, which yields the
    // empty text.
    QTest::newRow("no such hour") << "25:00" << "";
    QTest::newRow("hour 13 with a marker") << "下午 13:00" << "";
    QTest::newRow("no time") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TestMemberDay::timeForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(MemberDayTime(text), stored);
    // The QTime overload must give the same text back. Empty results are left out, as they hold no
    // time to convert.
    if (!stored.isEmpty())
        QCOMPARE(MemberDayTime(QTime::fromString(stored, QStringLiteral("HH:mm:ss"))), stored);
}

void TestMemberDay::memberDays_data()
{
    // The first four columns are input; mark, points and discount are what GetHyDayText,
    // GetHyDayJf and GetHyDayZk should return for it.
    QTest::addColumn<int>("hyr");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("points");
    QTest::addColumn<int>("discount");
    // By day of the month: the window counts, both ends included.
    QTest::newRow("month, inside") << 0 << 15 << "12:00:00" << "100" << "(会员日)" << "200" << 90;
    QTest::newRow("month, at the end") << 0 << 15 << "20:00:00" << "100" << "(会员日)" << "200" << 90;
    QTest::newRow("month, a minute late") << 0 << 15 << "20:01:00" << "100" << "" << "100" << 100;
    QTest::newRow("month, before the start") << 0 << 15 << "07:59:59" << "100" << "" << "100" << 100;
    // Compared as it stands, "8:30" would sort after "20:00:00" and miss the rule; it matches
    // because it is first brought to "08:30:00".
    QTest::newRow("month, short time text") << 0 << 15 << "8:30" << "100" << "(会员日)" << "200" << 90;
    QTest::newRow("month, server time text") << 0 << 15 << "19-59-00" << "100" << "(会员日)" << "200" << 90;
    QTest::newRow("month, afternoon text") << 0 << 15 << "下午 8:01:00" << "100" << "" << "100" << 100;
    QTest::newRow("month, no time") << 0 << 15 << "abc" << "100" << "" << "100" << 100;
    QTest::newRow("month, other day") << 0 << 14 << "12:00:00" << "100" << "" << "100" << 100;
    QTest::newRow("month, factor 0") << 0 << 16 << "12:00:00" << "100" << "(会员日)" << "100" << 80;
    // 33.33 x 1.5 = 49.995, exactly half a fen, which rounds away from zero to 50.00.
    QTest::newRow("month, points rounded to the fen") << 0 << 17 << "12:00:00" << "33.33" << "(会员日)" << "50" << 95;
    // Away from zero for negative amounts too: -49.995 becomes -50.00, so a refund takes back
    // exactly what the sale gave.
    QTest::newRow("month, points of a refund") << 0 << 17 << "12:00:00" << "-33.33" << "(会员日)" << "-50" << 95;
    // By weekday: the whole day counts for points and discount; the receipt
    // mark still reads the day as a day of the month with its window.
    QTest::newRow("weekday, outside the window") << 1 << 3 << "21:00:00" << "100" << "" << "300" << 85;
    QTest::newRow("weekday, inside the window") << 1 << 3 << "08:30:00" << "100" << "(会员日)" << "300" << 85;
    QTest::newRow("weekday, other day") << 1 << 4 << "08:30:00" << "100" << "" << "100" << 100;
    // Rules that overlap apply in one order on every engine: earliest start,
    // then earliest end, then the larger discount.
    QTest::newRow("overlap, three rules") << 0 << 20 << "12:00:00" << "100" << "(会员日)" << "300" << 70;
    // The rule for 90 ended at 22:00, but the one for 70 runs until 23:00 and still leads.
    QTest::newRow("overlap, late evening") << 0 << 20 << "22:30:00" << "100" << "(会员日)" << "300" << 70;
    // Now 70 is over as well, and 60, open until 23:30, comes before 50 by its earlier start.
    QTest::newRow("overlap, the earliest has ended") << 0 << 20 << "23:15:00" << "100" << "(会员日)" << "400" << 60;
    QTest::newRow("overlap, the last one alone") << 0 << 20 << "23:45:00" << "100" << "(会员日)" << "500" << 50;
    QTest::newRow("overlap, none yet") << 0 << 20 << "05:00:00" << "100" << "" << "100" << 100;
    // Both Friday rules cover 12:30; the one starting at 00:00 wins, giving 77 and 100 x 1.5 =
    // 150.
    QTest::newRow("overlap, weekday") << 1 << 6 << "12:30:00" << "100" << "(会员日)" << "150" << 77;
}

void TestMemberDay::memberDays()
{
    QFETCH(int, hyr);
    QFETCH(int, day);
    QFETCH(QString, time);
    QFETCH(QString, amount);
    QFETCH(QString, mark);
    QFETCH(QString, points);
    QFETCH(int, discount);
    // The routines read HYR at each call, so it has to be set before them.
    gSysPara.HYR = short(hyr);
    QCOMPARE(GetHyDayText(short(day), time), mark);
    QCOMPARE(GetHyDayJf(short(day), time, m(amount)), m(points));
    QCOMPARE(GetHyDayZk(short(day), time, QStringLiteral("M1"), QStringLiteral("HY0001")), short(discount));
}

void TestMemberDay::noDiscount_data()
{
    QTest::addColumn<int>("hySalePrice");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("memberTag");
    QTest::addColumn<int>("discount");
    // The baseline: each later row changes one input of this one, so its 100 can be put down to
    // that change.
    QTest::newRow("ordinary drug, member") << 0 << "M1" << "HY0001" << 90;
    QTest::newRow("special-price drug") << 0 << "M2" << "HY0001" << 100;
    QTest::newRow("no member chosen") << 0 << "M1" << "" << 100;
    QTest::newRow("members buy at the member price") << 1 << "M1" << "HY0001" << 100;
    QTest::newRow("drug not in the catalogue") << 0 << "ZZ" << "HY0001" << 100;
}

void TestMemberDay::noDiscount()
{
    QFETCH(int, hySalePrice);
    QFETCH(QString, medi);
    QFETCH(QString, memberTag);
    QFETCH(int, discount);
    // Day-of-month mode, in which the fixed 15th at noon falls inside the rule for 90.
    gSysPara.HYR = 0;
    gSysPara.HYSALEPRICE = short(hySalePrice);
    QCOMPARE(GetHyDayZk(15, QStringLiteral("12:00:00"), medi, memberTag), short(discount));
}

QTEST_MAIN(TestMemberDay)
#include "tst_memberday.moc"
