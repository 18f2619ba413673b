// Gift-out and settlement tickets read back from the receipt port (a
// temporary file named in DKNAME) as bytes: groups by gift room, the member
// lines, the settlement items and titles, the cutter and never the drawer.
#include "Connection.h"
#include "Connections.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "ReceiptPrinter.h"
#include "RowSet.h"
#include "TestSupport.h"
#include "mod76PosPrint.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The length is given because the last byte is zero: without it QByteArray would end the text
// there and keep two bytes.
const QByteArray prefix("\x1C\x21\x00", 3);
const QByteArray cutBytes("\x1D\x56\x00", 3);
// Stands in an expected ticket for the line with the print time, which cannot be known beforehand.
// compareTicket() checks the form of that line instead of its value.
const QString timeLine = QStringLiteral("<print time>");

// One gift line: room, code, in-store code, name, points each, quantity, points.
struct Gift {
    QString room, code, dnm, name;
    // Variants, so that a row can carry a whole number, a fraction or text that is no number.
    QVariant each, qty, sub;
};

// Repeats the ticket's head values on every row, with one row per gift. The total is fixed at 120,
// which fits the unchanged lines of twoRooms(): 20 + 20 + 80. Rows that alter a line's points do
// not change it.
RowSet giftOutRows(const QString &use, const QString &hyid, const QVector<Gift> &gifts)
{
    const QStringList columns{QStringLiteral("赠出单号"), QStringLiteral("赠出时间"), QStringLiteral("经办人"),
                              QStringLiteral("使用方式"), QStringLiteral("会员编号"), QStringLiteral("合计积分"),
                              QStringLiteral("赠出库房"), QStringLiteral("赠品编码"), QStringLiteral("店内码"),
                              QStringLiteral("赠品名称"), QStringLiteral("积分"), QStringLiteral("数量"),
                              QStringLiteral("小计积分")};
    QVector<QVector<QVariant>> rows;
    for (const Gift &g : gifts)
        rows.append({QStringLiteral("ZC0001"), QDateTime(QDate(2026, 12, 13), QTime(10, 0)), QStringLiteral("王五"), use,
                     hyid, 120, g.room, g.code, g.dnm, g.name, g.each, g.qty, g.sub});
    return RowSet(columns, rows);
}

// Three fixed gifts, with `a`, `b` and `c` as the rooms of the first, second and third. Passing
// the same room twice in a row puts both gifts in one group: room1, room1, room2 gives subtotals
// of 40 and 80.
QVector<Gift> twoRooms(const QString &a, const QString &b, const QString &c)
{
    return {{a, QStringLiteral("G01"), QStringLiteral("D01"), QStringLiteral("毛巾"), 10, 2, 20},
            {b, QStringLiteral("G02"), QStringLiteral("D02"), QStringLiteral("牙刷"), 5, 4, 20},
            {c, QStringLiteral("G03"), QStringLiteral("D03"), QStringLiteral("水杯"), 80, 1, 80}};
}

}

// Each data row runs between its own init() and cleanup(), so it gets a fresh store and known
// station settings. The port tests set the station, print, and hand the expected lines to
// compareTicket(), which reads the port file through portLines(). printer() reads a PDF instead
// and looks at the port file only for the cutter.
class TstPosGiftSettle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gift_out_data();
    void gift_out();
    void settlement_data();
    void settlement();
    void printer_data();
    void printer();

private:
    // The port's lines (prefix and CR LF checked and taken off) and the bytes after them.
    void portLines(QList<QByteArray> *lines, QByteArray *rest);
    void compareTicket(const QStringList &expected, bool cut);
    // Holds the database and the folder for the port file and the PDFs. The member connection is
    // opened on this database, so it must be closed before the store is released.
    std::unique_ptr<TestStore> m_store;
};

// QtTest calls this before every data row, not once per test function. Settings that a row
// changes, such as the cutter or the feed, are therefore back at these values for the next one.
void TstPosGiftSettle::init()
{
    m_store = std::make_unique<TestStore>();
    // The member connection is a global that outlives a single test, so it is closed before it is
    // opened on the new store's database.
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    // The 7 points are what the member tickets print as the current points. H001 is the only
    // member added here.
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyXfMoney, HyJf, UsingFlag) VALUES ('H001', '张三', 0, ?, '0')"),
                   {Money::fromInt(7).toStored()});
    // The member look-up reaches the member database through the store's own values.
    storeLocalValues(m_store->db.values());
    gShopId = QStringLiteral("1000");
    gSysPara.ShopName = QStringLiteral("康宁药房");
    // The "port" is an ordinary file, so what was sent can be read back byte for byte.
    gStation.DKNAME = m_store->env.file(QStringLiteral("port.bin"));
    // No feed lines after the ticket; gift_out() overrides this per row.
    gStation.Row = QStringLiteral("0");
    gStation.CUTPAPER = 0;
    gStation.SaleDnm = 0;
    // A drawer is fitted: these tickets still never open it.
    gStation.QXGL = QStringLiteral("1");
}

void TstPosGiftSettle::cleanup()
{
    // printer() points this at a folder inside the store's environment, so it is taken back before
    // the store goes.
    ReceiptPrinter::setPdfFolder({});
    // Closed first, while the database it is connected to still exists.
    gHyConn().close();
    m_store.reset();
}

// Results go out through pointers because QVERIFY leaves the function with a plain return, which
// only a void function allows.
void TstPosGiftSettle::portLines(QList<QByteArray> *lines, QByteArray *rest)
{
    QFile f(gStation.DKNAME);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray data = f.readAll();
    // Stops at the first bytes that do not begin with the line prefix. In a good ticket that is
    // the cutter command or the end of the data.
    while (data.startsWith(prefix)) {
        // Searching raw bytes is sound for GBK text: the second byte of a character is 0x40 or
        // higher, so CR LF cannot turn up inside one.
        const qsizetype end = data.indexOf("\r\n");
        QVERIFY(end >= 0);
        // With the prefix, "AB" and CR LF in the data, `end` is 5: two bytes are taken from
        // position 3, and then 7 bytes are removed.
        lines->append(data.mid(prefix.size(), end - prefix.size()));
        data.remove(0, end + 2);
    }
    *rest = data;
}

// Builds the wanted lines as GBK bytes, the form in which they reach the port, and compares them
// with the lines read back. `want` gets exactly one entry for each expected line, so one index
// serves `expected`, `want` and `lines`.
void TstPosGiftSettle::compareTicket(const QStringList &expected, bool cut)
{
    QList<QByteArray> lines;
    QByteArray rest;
    portLines(&lines, &rest);
    QList<QByteArray> want;
    for (const QString &l : expected) {
        // want.size() is the index of the line being built. The bound keeps lines.at() in range
        // when the ticket came out too short; the placeholder is then encoded as ordinary text and
        // the comparison below fails.
        if (l == timeLine && want.size() < lines.size()) {
            const QByteArray &got = lines.at(want.size());
            const QByteArray label = Gbk::encode(QStringLiteral("打印时间："));
            QVERIFY2(got.startsWith(label), got.constData());
            // What follows the label must be only a date and time with seconds, for instance
            // "2026-12-13 10:00:00". These are ASCII characters, so Latin-1 decodes them
            // correctly.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                         .match(QString::fromLatin1(got.mid(label.size())))
                         .hasMatch(),
                     got.constData());
            // The line has passed its check, so it is taken over as it is and the comparison below
            // finds it equal.
            want.append(got);
        } else {
            want.append(Gbk::encode(l));
        }
    }
    // Lines are compared before their number, so a failure names the first line that differs. The
    // received bytes are shown in hex because GBK text would not be readable in the test output.
    for (qsizetype i = 0; i < qMin(lines.size(), want.size()); ++i)
        QVERIFY2(lines.at(i) == want.at(i), qPrintable(QStringLiteral("line %1: %2 / %3").arg(i).arg(expected.at(i), QString::fromLatin1(lines.at(i).toHex()))));
    // Catches lines missing from or added to the end, which the loop above does not reach.
    QCOMPARE(lines.size(), want.size());
    // Only the cutter after the ticket, never the drawer.
    QCOMPARE(rest, cut ? cutBytes : QByteArray());
}

void TstPosGiftSettle::gift_out_data()
{
    // Only selects the print function: 40 for the 80 mm one, 32 for the 57 mm one.
    QTest::addColumn<int>("width");
    QTest::addColumn<RowSet>("rows");
    QTest::addColumn<bool>("saleDnm");
    // Goes into gStation.Row, which is text. "2" makes the ticket end in two empty lines, each
    // with prefix and CR LF like any other line.
    QTest::addColumn<QString>("feed");
    // QtTest insists on the exact column type, hence short(1) in the rows and `short` again in
    // QFETCH.
    QTest::addColumn<short>("cutPaper");
    QTest::addColumn<QStringList>("expected");

    const QString h32(32, QLatin1Char('-'));
    const QString h40(40, QLatin1Char('-'));
    const QString member = QStringLiteral("会员赠出");
    const QString room1 = QStringLiteral("赠品库");
    const QString room2 = QStringLiteral("二号库");
    // A Chinese character takes two columns, so the name is eight wide and is centred by (32 - 8)
    // / 2 = 12 blanks, or 16 on the 40-column ticket.
    const QString shop32 = QStringLiteral("            康宁药房");
    const QString shop40 = QStringLiteral("                康宁药房");
    const QString title32 = QStringLiteral("        赠  品  管  理");
    const QString title40 = QStringLiteral("             赠  品  管  理");
    const QString time = QStringLiteral("赠出时间：2026-12-13 10:00:00");
    // The lines for room1, room1, room2, the same at both widths. The gift code and the points
    // each are padded to eight columns after their label: "10" is followed by six blanks and "5"
    // by seven. The subtotals are 20 + 20 = 40 and 80.
    const QStringList gifts{QStringLiteral("赠出库房：赠品库"),
                            QStringLiteral("ID:G01     赠品名称:毛巾"),
                            QStringLiteral("积分:10      数量:2   小计:20"),
                            QStringLiteral("ID:G02     赠品名称:牙刷"),
                            QStringLiteral("积分:5       数量:4   小计:20"),
                            QStringLiteral("小计积分：40.00"),
                            QStringLiteral("赠出库房：二号库"),
                            QStringLiteral("ID:G03     赠品名称:水杯"),
                            QStringLiteral("积分:80      数量:1   小计:80"),
                            QStringLiteral("小计积分：80.00")};
    // The total points print as plain text, the room subtotals formatted.
    const QString total = QStringLiteral("合计积分：120");

    // At 40 columns the operator shares a line with the form number, and the member number shares
    // one with the points.
    QTest::newRow("40 columns, member gift-out")
        << 40 << giftOutRows(member, QStringLiteral("H001"), twoRooms(room1, room1, room2)) << false << QStringLiteral("0")
        << short(1)
        << (QStringList{shop40, title40, time, QStringLiteral("操作员：王五   单据号：ZC0001"), QStringLiteral("使用方式：会员赠出"),
                        QStringLiteral("会员号：H001           当前积分：7"), h40}
            + gifts + QStringList{h40, total});
    // At 32 columns the operator shares a line with the way of use instead, and the form number,
    // member number and points each get their own line. These member labels end in an ASCII colon,
    // unlike those of the 40-column ticket.
    QTest::newRow("32 columns, member gift-out")
        << 32 << giftOutRows(member, QStringLiteral("H001"), twoRooms(room1, room1, room2)) << false << QStringLiteral("0")
        << short(0)
        << (QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：会员赠出"), QStringLiteral("单据号：ZC0001"),
                        QStringLiteral("会员号:H001"), QStringLiteral("当前积分:7"), h32}
            + gifts + QStringList{h32, total});
    // The rows still carry 120 as total points, but a gift-out that is not to a member prints no
    // total line.
    QTest::newRow("32 columns, no member, no total points")
        << 32 << giftOutRows(QStringLiteral("促销赠出"), QString(), twoRooms(room1, room1, room2)) << false
        << QStringLiteral("0") << short(1)
        << (QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：促销赠出"), QStringLiteral("单据号：ZC0001"), h32}
            + gifts + QStringList{h32});
    QTest::newRow("40 columns, no member")
        << 40 << giftOutRows(QStringLiteral("促销赠出"), QString(), twoRooms(room1, room1, room2)) << false
        << QStringLiteral("0") << short(0)
        << (QStringList{shop40, title40, time, QStringLiteral("操作员：王五   单据号：ZC0001"), QStringLiteral("使用方式：促销赠出"), h40}
            + gifts + QStringList{h40});
    // A member without points: 32 columns keep the number, 40 columns drop the line.
    QTest::newRow("32 columns, member without points")
        << 32 << giftOutRows(member, QStringLiteral("H999"), twoRooms(room1, room1, room2)) << false << QStringLiteral("0")
        << short(0)
        << (QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：会员赠出"), QStringLiteral("单据号：ZC0001"),
                        QStringLiteral("会员号:H999"), h32}
            + gifts + QStringList{h32, total});
    // H999 is not in the member table, so the look-up finds no points. The total is printed all
    // the same, as this is still a member gift-out.
    QTest::newRow("40 columns, member without points")
        << 40 << giftOutRows(member, QStringLiteral("H999"), twoRooms(room1, room1, room2)) << false << QStringLiteral("0")
        << short(0)
        << (QStringList{shop40, title40, time, QStringLiteral("操作员：王五   单据号：ZC0001"), QStringLiteral("使用方式：会员赠出"), h40}
            + gifts + QStringList{h40, total});
    // Groups follow the rows: a room met again starts a group of its own.
    QTest::newRow("room back and forth, in-store codes, feed lines")
        << 32 << giftOutRows(QStringLiteral("促销赠出"), QString(), twoRooms(room1, room2, room1)) << true
        << QStringLiteral("2") << short(1)
        << QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：促销赠出"), QStringLiteral("单据号：ZC0001"), h32,
                       QStringLiteral("赠出库房：赠品库"),
                       QStringLiteral("ID:D01     赠品名称:毛巾"),
                       QStringLiteral("积分:10      数量:2   小计:20"),
                       QStringLiteral("小计积分：20.00"),
                       QStringLiteral("赠出库房：二号库"),
                       QStringLiteral("ID:D02     赠品名称:牙刷"),
                       QStringLiteral("积分:5       数量:4   小计:20"),
                       QStringLiteral("小计积分：20.00"),
                       QStringLiteral("赠出库房：赠品库"),
                       QStringLiteral("ID:D03     赠品名称:水杯"),
                       QStringLiteral("积分:80      数量:1   小计:80"),
                       QStringLiteral("小计积分：80.00"),
                       h32, QString(), QString()};
    // A line whose value is no number is left out; the ticket goes on.
    QVector<Gift> unreadable = twoRooms(room1, room1, room2);
    // This gift keeps its name line but loses the line with points, quantity and subtotal. Its 20
    // points still count for the room: with the 10 of the second gift the subtotal is 30.00.
    unreadable[0].qty = QStringLiteral("两个");
    // 2.5 points times 4 pieces gives the 10 set below. The fraction prints as "2.5", with no
    // zeros added.
    unreadable[1].each = 2.5;
    unreadable[1].sub = 10;
    QTest::newRow("unreadable quantity, decimal points")
        << 32 << giftOutRows(QStringLiteral("促销赠出"), QString(), unreadable) << false << QStringLiteral("0") << short(0)
        << QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：促销赠出"), QStringLiteral("单据号：ZC0001"), h32,
                       QStringLiteral("赠出库房：赠品库"),
                       QStringLiteral("ID:G01     赠品名称:毛巾"),
                       QStringLiteral("ID:G02     赠品名称:牙刷"),
                       QStringLiteral("积分:2.5     数量:4   小计:10"),
                       QStringLiteral("小计积分：30.00"),
                       QStringLiteral("赠出库房：二号库"),
                       QStringLiteral("ID:G03     赠品名称:水杯"),
                       QStringLiteral("积分:80      数量:1   小计:80"),
                       QStringLiteral("小计积分：80.00"),
                       h32};
    // Points beyond what an amount holds: the room's subtotal keeps what it
    // could add and the ticket goes on to its end.
    QVector<Gift> huge = twoRooms(room1, room1, room2);
    // Both gifts of the first room get this value. Their sum would be 1,800,000,000,000,000, but
    // the expected subtotal stays at 900000000000000.00: the second value is not added, though its
    // line is printed.
    for (int i : {0, 1}) {
        huge[i].each = 900000000000000LL;
        huge[i].qty = 1;
        huge[i].sub = 900000000000000LL;
    }
    // Fifteen digits overrun the eight-column field, so the next label follows with no blank
    // between. The value is not cut short.
    const QString hugeLine = QStringLiteral("积分:900000000000000数量:1   小计:900000000000000");
    QTest::newRow("room subtotal beyond the amount range")
        << 32 << giftOutRows(QStringLiteral("促销赠出"), QString(), huge) << false << QStringLiteral("0") << short(1)
        << QStringList{shop32, title32, time, QStringLiteral("操作员：王五   使用方式：促销赠出"), QStringLiteral("单据号：ZC0001"), h32,
                       QStringLiteral("赠出库房：赠品库"), QStringLiteral("ID:G01     赠品名称:毛巾"), hugeLine,
                       QStringLiteral("ID:G02     赠品名称:牙刷"), hugeLine, QStringLiteral("小计积分：900000000000000.00"),
                       QStringLiteral("赠出库房：二号库"), QStringLiteral("ID:G03     赠品名称:水杯"),
                       QStringLiteral("积分:80      数量:1   小计:80"), QStringLiteral("小计积分：80.00"), h32};
}

// Prints one gift-out ticket to the port file and compares all of it. The station settings are
// assigned before the print call so that the ticket is made with them.
void TstPosGiftSettle::gift_out()
{
    QFETCH(int, width);
    QFETCH(RowSet, rows);
    QFETCH(bool, saleDnm);
    QFETCH(QString, feed);
    QFETCH(short, cutPaper);
    QFETCH(QStringList, expected);
    // Chooses the number printed after "ID:": the in-store code (D01) when set, otherwise the gift
    // code (G01).
    gStation.SaleDnm = saleDnm ? 1 : 0;
    gStation.Row = feed;
    gStation.CUTPAPER = cutPaper;
    // Must exist before the print call so that it sees any message raised there. The check after
    // printing wants none, also for the rows with an unreadable quantity or an overflowing
    // subtotal.
    Msg::Script script;
    // The closing text passed here appears in none of the expected tickets, so a ticket that
    // printed it would fail the comparison.
    if (width == 40)
        PrintZpZc80MMLpt(rows, QStringLiteral("1"), QStringLiteral("谢谢惠顾"));
    else
        PrintZpZc57MMLpt(rows, QStringLiteral("1"), QStringLiteral("谢谢惠顾"));
    QVERIFY(script.shown().isEmpty());
    compareTicket(expected, cutPaper == 1);
}

// `kind` decides the title: "1" gives the cashier's report and "2" the day report. The cashier's
// report is covered at both widths, the day report at 32 columns.
void TstPosGiftSettle::settlement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<short>("cutPaper");
    QTest::addColumn<QStringList>("expected");

    const QString h32(32, QLatin1Char('-'));
    const QString h40(40, QLatin1Char('-'));
    const QString from = QStringLiteral("结算时间从：2026-12-13 08:00:00");
    const QString to = QStringLiteral("结算时间到：2026-12-13 20:00:00");
    // Amounts end at column 20 after the name; a missing amount prints as .00.
    const QStringList items{QStringLiteral("销售金额             1234.50"), QStringLiteral("退货金额                 .00"),
                            QStringLiteral("现金               45.00")};
    // The 40-column heading has a third column for remarks, yet the item lines are the same at
    // both widths and leave it blank.
    const QString head40 = QStringLiteral("项目名称                金额        备注");
    const QString head32 = QStringLiteral("项目名称                金额");

    QTest::newRow("40 columns, cashier")
        << 40 << QStringLiteral("1") << short(1)
        << (QStringList{QStringLiteral("          康宁药房"), QStringLiteral("             收银员结算报表"), timeLine,
                        QStringLiteral("收银员：张三 单据号：JS0001"), from, to, h40, head40}
            + items + QStringList{h40});
    // A kind other than "1" and "2": the ticket has neither a title nor a print time and goes from
    // the shop name straight to the cashier line.
    QTest::newRow("40 columns, another kind")
        << 40 << QStringLiteral("3") << short(0)
        << (QStringList{QStringLiteral("          康宁药房"), QStringLiteral("收银员：张三 单据号：JS0001"), from, to, h40, head40}
            + items + QStringList{h40});
    // The narrow ticket splits cashier and form number over two lines, which the 40-column one
    // prints together.
    QTest::newRow("32 columns, day")
        << 32 << QStringLiteral("2") << short(1)
        << (QStringList{QStringLiteral("            康宁药房"), QStringLiteral("        日汇总结算报表"), timeLine,
                        QStringLiteral("收银员：张三"), QStringLiteral("单据号：JS0001"), from, to, h32, head32}
            + items + QStringList{h32});
    QTest::newRow("32 columns, cashier")
        << 32 << QStringLiteral("1") << short(0)
        << (QStringList{QStringLiteral("            康宁药房"), QStringLiteral("        收银员结算报表"), timeLine,
                        QStringLiteral("收银员：张三"), QStringLiteral("单据号：JS0001"), from, to, h32, head32}
            + items + QStringList{h32});
}

// Sets only the cutter. The feed stays at init()'s "0", so no blank lines are expected after the
// closing rule.
void TstPosGiftSettle::settlement()
{
    QFETCH(int, width);
    QFETCH(QString, kind);
    QFETCH(short, cutPaper);
    QFETCH(QStringList, expected);
    gStation.CUTPAPER = cutPaper;
    // Four items go in and three lines come out, one for each kind of value: the double 1234.5
    // prints as 1234.50, the null as .00 and the Money value as 45.00. The amount is right-aligned
    // in twenty columns counted from the end of the name, so 1234.50 follows 13 blanks and 45.00
    // follows 15.
    const RowSet items({QStringLiteral("项目名称"), QStringLiteral("金额")},
                       {{QStringLiteral("销售金额"), 1234.5},
                        {QStringLiteral("退货金额"), QVariant()},
                        // No amount to print: the line is left out.
                        {QStringLiteral("折让金额"), QStringLiteral("无")},
                        {QStringLiteral("现金"), QVariant::fromValue(Money::fromInt(45))}});
    const QString no = QStringLiteral("JS0001");
    const QString user = QStringLiteral("张三");
    // The times are passed as text and appear on the ticket unchanged after their labels.
    const QString from = QStringLiteral("2026-12-13 08:00:00");
    const QString to = QStringLiteral("2026-12-13 20:00:00");
    if (width == 40)
        PrintJs80MMLpt(items, kind, no, user, from, to);
    else
        PrintJs57MMLpt(items, kind, no, user, from, to);
    compareTicket(expected, cutPaper == 1);
}

// Lists fragments and not whole tickets, because text taken out of a PDF does not keep the exact
// blanks of the printed lines.
void TstPosGiftSettle::printer_data()
{
    QTest::addColumn<bool>("giftOut");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("settlement, 40 columns")
        << false << QStringList{QStringLiteral("收银员结算报表"), QStringLiteral("收银员：张三 单据号：JS0001"), QStringLiteral("1234.50")};
    // The fragments come from the member line, the second room's heading and the total, so they
    // cover the ticket from its head to its end.
    QTest::newRow("gift-out, 32 columns")
        << true << QStringList{QStringLiteral("当前积分:7"), QStringLiteral("赠出库房：二号库"), QStringLiteral("合计积分：120")};
}

// The printer tickets go to the document, the cutter to the port, and the
// 40-column settlement ticket is cut like the others.
void TstPosGiftSettle::printer()
{
    QFETCH(bool, giftOut);
    QFETCH(QStringList, expected);
    const QString folder = m_store->env.file(QStringLiteral("pdf"));
    // The folder is created and set before printing, since the document is looked for there
    // afterwards.
    QVERIFY(QDir().mkpath(folder));
    ReceiptPrinter::setPdfFolder(folder);
    // On for both rows, so that the port must receive the cutter command even though the ticket
    // itself goes to the printer.
    gStation.CUTPAPER = 1;
    Msg::Script script;
    if (giftOut) {
        PrintZpZc57MMUsb(giftOutRows(QStringLiteral("会员赠出"), QStringLiteral("H001"),
                                     twoRooms(QStringLiteral("赠品库"), QStringLiteral("赠品库"), QStringLiteral("二号库"))));
    } else {
        const RowSet items({QStringLiteral("项目名称"), QStringLiteral("金额")}, {{QStringLiteral("销售金额"), 1234.5}});
        PrintJs80MMUsb(items, QStringLiteral("1"), QStringLiteral("JS0001"), QStringLiteral("张三"),
                       QStringLiteral("2026-12-13 08:00:00"), QStringLiteral("2026-12-13 20:00:00"));
    }
    QVERIFY(script.shown().isEmpty());
    // Needs the pdftotext program on the search path. "-layout" keeps text that stands on one
    // printed line together, and the final "-" sends the result to standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), folder + QStringLiteral("/1.pdf"), QStringLiteral("-")});
    // Also fails when the program could not be started, not only when it takes longer than 30
    // seconds.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(text));
    // Documents are numbered from 1, so a second file would mean that the ticket was split over
    // two print jobs.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/2.pdf")));
    QFile port(gStation.DKNAME);
    QVERIFY(port.open(QIODevice::ReadOnly));
    // An exact comparison: ticket text sent to the port, a drawer command or a second cut would
    // each make it fail.
    QCOMPARE(port.readAll(), cutBytes);
}

// Supplies main() and runs the private slots. The moc output has to be included below because the
// Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(TstPosGiftSettle)
#include "tst_pos_gift_settle.moc"
