// The counter's roll-printer tickets: the line writer and the number formats,
// the port, customer receipts and detail tickets read back as the bytes the
// port received, the order of tickets, drawer and cutter, and one printer
// ticket read back from its PDF.
#include "Connection.h"
#include "Connections.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "PosTicketCore.h"
#include "ReceiptPrinter.h"
#include "RegSettings.h"
#include "CounterFixture.h"
#include "RetailFixture.h"
#include "RowSet.h"
#include "TestSupport.h"
#include "mod76PosPrint.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <iconv.h>

using RetailFixture::m;

namespace {
// The lengths are given by hand because these commands hold zero bytes. Without them the text
// would end at the first zero, and Prefix would be two bytes instead of three.
const QByteArray Prefix("\x1c\x21\x00", 3);
const QByteArray Drawer("\x1b\x70\x00\x22\x22", 5);
const QByteArray Cut("\x1d\x56\x00", 3);

// Turns the port's GBK bytes back into text so that expected tickets can be written as readable
// strings.
QString fromGbk(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    QByteArray in = bytes;
    // A two-byte GBK character takes at most three bytes in UTF-8 and ASCII stays at one, so twice
    // the input is room enough. For example, 张三 is 4 bytes in and 6 out.
    QByteArray out(bytes.size() * 2 + 4, '\0');
    char *ip = in.data();
    char *op = out.data();
    size_t il = size_t(in.size());
    size_t ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // iconv counts ol down as it writes, so ol ends as the unused tail of the buffer. Cutting that
    // off leaves just the converted bytes.
    out.truncate(out.size() - qsizetype(ol));
    return QString::fromUtf8(out);
}

// The port's bytes as ticket lines; anything that is not a whole line
// (drawer, cut) shows as "<drawer>" or "<cut>".
QStringList portLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype i = 0;
    // The three openings start with different bytes, so the order of the tests does not matter.
    // Bytes that fit none of them end the walk with a marker, and the comparison with the expected
    // list then fails at that place.
    while (i < bytes.size()) {
        if (bytes.mid(i, Drawer.size()) == Drawer) {
            lines << QStringLiteral("<drawer>");
            i += Drawer.size();
        } else if (bytes.mid(i, Cut.size()) == Cut) {
            lines << QStringLiteral("<cut>");
            i += Cut.size();
        } else if (bytes.mid(i, Prefix.size()) == Prefix) {
            // The second byte of a GBK character is 0x40 or higher, so a line end cannot be found
            // inside a Chinese character.
            const qsizetype end = bytes.indexOf("\r\n", i);
            if (end < 0)
                return lines << QStringLiteral("<unterminated>");
            // The text lies between the prefix and the line end. A feed line is the prefix
            // followed at once by the line end, so the length is 0 and an empty string is added.
            lines << fromGbk(bytes.mid(i + Prefix.size(), end - i - Prefix.size()));
            i = end + 2;
        } else {
            return lines << QStringLiteral("<stray bytes>");
        }
    }
    return lines;
}

QString sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The rule across an 80 mm ticket is 40 dashes, and across a 57 mm ticket 32.
const QString Dash40(40, QLatin1Char('-'));
const QString Dash32(32, QLatin1Char('-'));

// The order must match the values that bill() puts in each row, 21 of each. A column added or
// moved here has to be added or moved there too, or values land under the wrong name.
const QStringList BillColumns{
    QStringLiteral("零售单号"), QStringLiteral("销售员"), QStringLiteral("药品编码"), QStringLiteral("店内码"),
    QStringLiteral("监管码"), QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("厂商"),
    QStringLiteral("批号"), QStringLiteral("零售单价"), QStringLiteral("数量"), QStringLiteral("小计金额"),
    QStringLiteral("折扣率"), QStringLiteral("收银员"), QStringLiteral("销售方式"), QStringLiteral("销售时间"),
    QStringLiteral("会员号"), QStringLiteral("合计金额"), QStringLiteral("实收金额"), QStringLiteral("找零金额"),
    QStringLiteral("库存")};

QVariant mv(const char *t)
{
    return QVariant::fromValue(m(t));
}

// Three lines of two salespersons, 45.00 paid with 50.
RowSet bill(const QString &saleType = QStringLiteral("0"), const QString &hyid = QStringLiteral("H001"))
{
    // A fixed time, so that the printed date and time can be compared as text.
    const QDateTime at(QDate(2026, 12, 14), QTime(10, 5, 0));
    // Builds one row in the order of BillColumns. The bill's own values, such as the total 45, the
    // paid 50 and the change 5, are repeated on every row.
    auto row = [&](const char *saler, const char *code, const char *dnm, const char *name, const char *price,
                   const char *qty, const char *amount, const char *stock) {
        return QVector<QVariant>{QStringLiteral("SF001"), QString::fromUtf8(saler), QString::fromUtf8(code),
                                 QString::fromUtf8(dnm), QStringLiteral("8123"), QString::fromUtf8(name),
                                 QStringLiteral("0.25g"), QStringLiteral("华北制药集团有限公司"), QStringLiteral("B1"),
                                 mv(price), mv(qty), mv(amount), mv("1"), QStringLiteral("张三"), saleType, at, hyid,
                                 mv("45"), mv("50"), mv("5"), mv(stock)};
    };
    // The figures agree with each other: 12.5 x 2 = 25 and 0.5 x 10 = 5 give 李四 30, 15 x 1 = 15
    // goes to 王五, and 30 + 15 = 45. The rows of one salesperson stand together, and the stocks 8,
    // 20.5 and 0 cover a whole, a broken and an empty count.
    return RowSet(BillColumns, {row("李四", "1001", "A01", "阿莫西林", "12.5", "2", "25", "8"),
                                row("李四", "1002", "A02", "复方甘草片剂型很长的名字", "0.5", "10", "5", "20.5"),
                                row("王五", "1003", "A03", "维生素C", "15", "1", "15", "0")});
}
}

// The tests share one store, made once and seeded with the retail data, and they work through
// global station settings. init() puts those settings and the port file back before each test and
// each data row, so a test sets just what it needs to differ. Rows that a test adds to the store
// stay there unless it deletes them. Qt Test runs the slots in the order declared here.
class TstPosTickets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void line_writer_data();
    void line_writer();
    void fitting_data();
    void fitting();
    void switches_data();
    void switches();
    void port_path_data();
    void port_path();
    void port_keeps_earlier_bytes();
    void port_refusing_bytes_logged();
    void receipt_80_data();
    void receipt_80();
    void receipt_57();
    void member_connection_fails();
    void return_receipt();
    void detail_80_data();
    void detail_80();
    void detail_57();
    void unreadable_line_skipped();
    void drawer_and_cut_order();
    void printer_ticket_pdf();
    void dispatcher_sale();
    void dispatcher_without_rows();
    void dispatcher_return();

private:
    // Gives everything written to the port file since init(). A file that was never made also
    // reads as empty, so a test that must tell the two apart checks for the file itself.
    QByteArray port() const;
    std::unique_ptr<TestStore> m_store;
    // The full path of the file that stands in for the printer port. init() also puts it in
    // gStation.DKNAME.
    QString m_port;
};

void TstPosTickets::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    RetailFixture::seed(m_store->conn());
    gShopId = QStringLiteral("1000");
    // The member connection is closed and opened again on the same database as the store, so
    // member points are looked up in the seeded data.
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
}

void TstPosTickets::cleanupTestCase()
{
    ReceiptPrinter::setPdfFolder({});
    // The member connection uses the store's database, so it is closed before the store goes.
    gHyConn().close();
    m_store.reset();
}

void TstPosTickets::init()
{
    m_port = m_store->env.file(QStringLiteral("port.bin"));
    // The port is appended to, so bytes left from the test before would show up in front of this
    // one's ticket.
    QFile::remove(m_port);
    ReceiptPrinter::setPdfFolder({});
    gSysPara.ShopName = QStringLiteral("康宁药房");
    gStation.DKNAME = m_port;
    // By default tickets go to the port alone. Tests that want the printer's PDF tickets as well
    // set USB and a PDF folder.
    gStation.LPT = QStringLiteral("True");
    gStation.USB = QStringLiteral("False");
    // Drawer and cutter are off here, so a plain ticket test sees text lines and nothing else.
    gStation.QXGL = QStringLiteral("0");
    gStation.CUTPAPER = 0;
    // Row is the number of feed lines after the ticket, held as text. With "2" the receipt ends in
    // two empty lines.
    gStation.Row = QStringLiteral("2");
    // With 0 the ID on a ticket is the drug code, such as 1001. With 1 it is the in-store code,
    // such as A01.
    gStation.SaleDnm = 0;
    // With 1 a detail ticket adds a stock line under each drug's price line.
    gStation.Salekc = 0;
    gStation.Print57MMDetail = 1;
}

QByteArray TstPosTickets::port() const
{
    QFile f(m_port);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TstPosTickets::line_writer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // 找零金额： in the Chinese code page.
    QTest::newRow("change of 5") << QStringLiteral("找零金额：") + PosTicket::amount(m("5"))
                                 << Prefix + QByteArray::fromHex("d5d2c1e3bdf0b6eea3ba") + "5.00\r\n";
    // An empty text still sends the prefix and the line end, five bytes in all, and this is how
    // the paper is fed.
    QTest::newRow("feed line") << QString() << Prefix + "\r\n";
    // Amounts below 1 have no leading zero, so a total of nothing prints as .00 and not 0.00.
    QTest::newRow("zero total") << PosTicket::amount(m("0")) << Prefix + ".00\r\n";
    QTest::newRow("eight") << PosTicket::amount(m("8")) << Prefix + "8.00\r\n";
}

void TstPosTickets::line_writer()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Both sides are compared as spaced hex, so a failure shows which byte differs even where it
    // cannot be printed.
    QCOMPARE(ReceiptPrinter::lineBytes(text).toHex(' '), bytes.toHex(' '));
}

void TstPosTickets::fitting_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    using namespace PosTicket;
    QTest::newRow("amount half") << amount(m("0.5")) << QStringLiteral(".50");
    // The third decimal is rounded, not dropped: .895 becomes .90.
    QTest::newRow("amount rounds") << amount(m("1234567.895")) << QStringLiteral("1234567.90");
    // The sign is kept when the leading zero goes, so -0.25 prints as -.25.
    QTest::newRow("amount negative below 1") << amount(m("-0.25")) << QStringLiteral("-.25");
    QTest::newRow("plain whole") << plain(mv("2")) << QStringLiteral("2");
    QTest::newRow("plain half") << plain(mv("1.5")) << QStringLiteral("1.5");
    QTest::newRow("plain price") << plain(mv("12.5")) << QStringLiteral("12.5");
    // A value that is already text passes through unchanged. Read as a number, this code would
    // lose its leading zeros.
    QTest::newRow("plain keeps code text") << plain(QStringLiteral("00123")) << QStringLiteral("00123");
    // Widths here count characters, not printer columns: 8 keeps eight Chinese characters, which
    // take 16 columns.
    QTest::newRow("cut chinese") << cut(QStringLiteral("华北制药集团有限公司"), 8) << QStringLiteral("华北制药集团有限");
    QTest::newRow("pad chinese") << pad(QStringLiteral("张三"), 5) << QStringLiteral("张三   ");
    // pad() only adds blanks. A field that must not push the next one along needs cutPad().
    QTest::newRow("pad longer prints whole") << pad(QStringLiteral("ABCDEFG"), 5) << QStringLiteral("ABCDEFG");
    // The bar marks where the field ends, so that missing or extra blanks are seen.
    QTest::newRow("cut and pad") << cutPad(QStringLiteral("阿莫西林胶囊"), 4) + QStringLiteral("|") << QStringLiteral("阿莫西林|");
    QTest::newRow("cut and pad short") << cutPad(QStringLiteral("阿莫"), 4) + QStringLiteral("|") << QStringLiteral("阿莫  |");
    // Centring does count columns, two for a Chinese character: the name takes 8 of 32, and half
    // of the remaining 24 is the indent of 12.
    QTest::newRow("centred shop") << centred(QStringLiteral("康宁药房"), 32) << sp(12) + QStringLiteral("康宁药房");
    // These 17 characters take 34 columns, more than the 32 there are, so the name is printed
    // whole without an indent.
    QTest::newRow("centred long name whole")
        << centred(QStringLiteral("康宁药房第一连锁有限公司东城区分店"), 32) << QStringLiteral("康宁药房第一连锁有限公司东城区分店");
}

void TstPosTickets::fitting()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TstPosTickets::switches_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
    QTest::newRow("-1") << QStringLiteral("-1") << true;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("False") << QStringLiteral("False") << false;
    QTest::newRow("0") << QStringLiteral("0") << false;
    // Just the accepted spellings switch an output on. Other text, and an empty setting, count as
    // off.
    QTest::newRow("yes") << QStringLiteral("yes") << false;
    QTest::newRow("empty") << QString() << false;
}

void TstPosTickets::switches()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    // Both settings get the same value, so each row checks that the two switches read it alike.
    gStation.LPT = value;
    gStation.USB = value;
    QCOMPARE(PosTicket::lptOn(), on);
    QCOMPARE(PosTicket::usbOn(), on);
}

void TstPosTickets::port_path_data()
{
    QTest::addColumn<QString>("dkname");
    QTest::addColumn<QString>("path");
    // LPT1 to LPT3 map to the Linux printer devices, which count from 0, so lpt2 is /dev/lp1.
    // Upper and lower case are treated alike.
    QTest::newRow("lpt2") << QStringLiteral("lpt2") << QStringLiteral("/dev/lp1");
    QTest::newRow("Lpt1") << QStringLiteral("Lpt1") << QStringLiteral("/dev/lp0");
    QTest::newRow("LPT3") << QStringLiteral("LPT3") << QStringLiteral("/dev/lp2");
    // Names past LPT3 are not devices. Like any relative name, they become a file in the program's
    // folder.
    QTest::newRow("LPT4 is a file") << QStringLiteral("LPT4") << QStringLiteral("<home>/LPT4");
    QTest::newRow("relative") << QStringLiteral("out/ticket.txt") << QStringLiteral("<home>/out/ticket.txt");
    QTest::newRow("absolute") << QStringLiteral("/tmp/ticket.txt") << QStringLiteral("/tmp/ticket.txt");
}

void TstPosTickets::port_path()
{
    QFETCH(QString, dkname);
    QFETCH(QString, path);
    // The home folder is known only once the store exists, so the table holds a placeholder. The
    // path is cleaned because the comparison is by text.
    path.replace(QStringLiteral("<home>"), QDir::cleanPath(m_store->env.home()));
    QCOMPARE(ReceiptPrinter::portPath(dkname), path);
}

void TstPosTickets::port_keeps_earlier_bytes()
{
    m_store->env.writeFile(QStringLiteral("port.bin"), "EARLIER");
    gStation.DKNAME = QStringLiteral("port.bin");   // relative to the program folder
    // Called directly, the drawer and the cutter act although init() has switched QXGL and
    // CUTPAPER off. Those settings matter to the ticket routines.
    OpenQx();
    CutPaper();
    PrintDetail80MMLpt(bill(), QStringLiteral("1"));
    const QByteArray bytes = port();
    // One check covers both rules: earlier bytes stay, and the commands follow in the order they
    // were given, with the ticket's first line last.
    QVERIFY(bytes.startsWith("EARLIER" + Drawer + Cut + Prefix));
    // A directory cannot be a port: the ticket writes nothing; the failed
    // receipt and drawer are told to the cashier and logged.
    gStation.DKNAME = m_store->env.home();
    // With the drawer switched on, the receipt goes on to open it after printing, which gives the
    // second message. A failed receipt does not stop the attempt on the drawer.
    gStation.QXGL = QStringLiteral("1");
    Msg::Script script;
    PrintReceipt80MMLpt(bill(QStringLiteral("0"), QString()), QStringLiteral("1"), QString());
    const QStringList told = script.texts();
    QCOMPARE(told.size(), 2);
    QVERIFY(told[0].startsWith(QStringLiteral("小票打印失败：")));
    QVERIFY(told[1].startsWith(QStringLiteral("打开钱箱失败：")));
    // port() still reads the first file, which shows that nothing was written there after DKNAME
    // changed.
    QCOMPARE(port(), bytes);
    QFile err(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(err.readAll()).contains(QStringLiteral("OpenQx")));
}

void TstPosTickets::port_refusing_bytes_logged()
{
    // A port that opens but takes no bytes: drawer and cutter failed, so both
    // are logged and told to the cashier.
    gStation.DKNAME = QStringLiteral("/dev/full");
    // The store is shared, and port_keeps_earlier_bytes has already logged OpenQx. Without a fresh
    // log the check below could pass on that old entry.
    QFile::remove(m_store->env.file(QStringLiteral("Error.txt")));
    Msg::Script script;
    OpenQx();
    CutPaper();
    const QStringList told = script.texts();
    QCOMPARE(told.size(), 2);
    QVERIFY(told[0].startsWith(QStringLiteral("打开钱箱失败：")));
    QVERIFY(told[1].startsWith(QStringLiteral("切纸失败：")));
    QFile err(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(err.readAll());
    QVERIFY2(log.contains(QStringLiteral("OpenQx")) && log.contains(QStringLiteral("CutPaper")), qPrintable(log));
}

void TstPosTickets::receipt_80_data()
{
    QTest::addColumn<QString>("saleType");
    QTest::addColumn<QString>("hyid");
    QTest::addColumn<QStringList>("member");   // the member line, none when left out
    QTest::addColumn<QStringList>("total");
    const QStringList cash{QStringLiteral("现金合计：45.00")};
    // The member number is filled up to 15 characters before the points: H001 takes 4, so 11
    // blanks follow.
    QTest::newRow("cash, member") << QStringLiteral("0") << QStringLiteral("H001")
                                  << QStringList{QStringLiteral("会员号：H001") + sp(11) + QStringLiteral("会员积分：7")} << cash;
    // An empty number still prints the line, with 15 blanks and no points.
    QTest::newRow("no member") << QStringLiteral("0") << QString()
                               << QStringList{QStringLiteral("会员号：") + sp(15) + QStringLiteral("会员积分：")} << cash;
    // A number that is given but not found drops the whole line, unlike an empty one.
    QTest::newRow("member without a row") << QStringLiteral("0") << QStringLiteral("H999") << QStringList() << cash;
    QTest::newRow("city insurance") << QStringLiteral("1") << QString()
                                    << QStringList{QStringLiteral("会员号：") + sp(15) + QStringLiteral("会员积分：")}
                                    << QStringList{QStringLiteral("市保合计：45.00")};
    // Sale type 4 leaves out the total line only. The paid amount and the change are still
    // printed.
    QTest::newRow("card: no total line") << QStringLiteral("4") << QString()
                                         << QStringList{QStringLiteral("会员号：") + sp(15) + QStringLiteral("会员积分：")}
                                         << QStringList();
}

void TstPosTickets::receipt_80()
{
    QFETCH(QString, saleType);
    QFETCH(QString, hyid);
    QFETCH(QStringList, member);
    QFETCH(QStringList, total);
    Msg::Script script;
    PrintReceipt80MMLpt(bill(saleType, hyid), QStringLiteral("1"), QStringLiteral("谢谢惠顾，请保留小票"));
    // A receipt that prints without trouble shows the cashier no message.
    QVERIFY(script.shown().isEmpty());
    // The gap after a price is 8 less the length of the price as a plain number: 12.5 has four
    // characters and gets 4 blanks, 0.5 gets 5 and 15 gets 6. The drug name is cut or filled to 10
    // characters and the maker to 8.
    QStringList expected{sp(10) + QStringLiteral("康宁药房"), sp(13) + QStringLiteral("销  售  凭  据"),
                         QStringLiteral("销售时间：2026-12-14 10:05:00"), QStringLiteral("操作员：张三   单据号：SF001")};
    expected << member << Dash40 << QStringLiteral("营业员：李四")
             << QStringLiteral("ID：1001         监管码：8123") << QStringLiteral("通用名：阿莫西林      批号：B1")
             << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g")
             << QStringLiteral("单价：12.50    数量：2   金额：25.00")
             << QStringLiteral("ID：1002         监管码：8123") << QStringLiteral("通用名：复方甘草片剂型很长的批号：B1")
             << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g")
             << QStringLiteral("单价：.50     数量：10  金额：5.00") << QStringLiteral("小计金额：30.00")
             << QStringLiteral("营业员：王五") << QStringLiteral("ID：1003         监管码：8123")
             << QStringLiteral("通用名：维生素C      批号：B1") << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g")
             << QStringLiteral("单价：15.00      数量：1   金额：15.00") << QStringLiteral("小计金额：15.00") << Dash40
             << total << QStringLiteral("实收金额：50.00") << QStringLiteral("找零金额：5.00")
             << QStringLiteral("谢谢惠顾，请保留小票") << QString() << QString();
    // Comparing the whole list also proves that no drawer or cut command was sent, because each
    // would show as an entry of its own.
    QCOMPARE(portLines(port()), expected);
}

void TstPosTickets::receipt_57()
{
    // With no feed lines asked for, the one empty line at the end is the empty footer text, which
    // is printed all the same.
    gStation.Row = QStringLiteral("0");
    gStation.SaleDnm = 1;
    PrintReceipt57MMLpt(bill(), QStringLiteral("1"), QString());
    // The narrow ticket gives the drug name and the maker lines of their own, so they are not cut.
    // The price gap starts from 5 instead of 8: 12.5 gets 1 blank, 0.5 gets 2 and 15 gets 3.
    const QStringList expected{
        sp(12) + QStringLiteral("康宁药房"), sp(8) + QStringLiteral("销  售  凭  据"),
        QStringLiteral("销售时间：2026-12-14 10:05:00"), QStringLiteral("单据号：SF001"), QStringLiteral("会员号：H001"),
        QStringLiteral("会员积分：7"), Dash32, QStringLiteral("营业员：李四   操作员：张三"),
        QStringLiteral("ID:A01   监管码:8123"), QStringLiteral("通用名:阿莫西林"), QStringLiteral("生产厂家:华北制药集团有限公司"),
        QStringLiteral("批号:B1           规格:0.25g"), QStringLiteral("单价:12.50 数量:2   金额:25.00"),
        QStringLiteral("ID:A02   监管码:8123"), QStringLiteral("通用名:复方甘草片剂型很长的名字"),
        QStringLiteral("生产厂家:华北制药集团有限公司"), QStringLiteral("批号:B1           规格:0.25g"),
        QStringLiteral("单价:.50  数量:10  金额:5.00"), QStringLiteral("小计金额：30.00"),
        QStringLiteral("营业员：王五   操作员：张三"), QStringLiteral("ID:A03   监管码:8123"), QStringLiteral("通用名:维生素C"),
        QStringLiteral("生产厂家:华北制药集团有限公司"), QStringLiteral("批号:B1           规格:0.25g"),
        QStringLiteral("单价:15.00   数量:1   金额:15.00"), QStringLiteral("小计金额：15.00"), Dash32,
        QStringLiteral("现金合计：45.00"), QStringLiteral("实收金额：50.00"), QStringLiteral("找零金额：5.00"), QString()};
    QCOMPARE(portLines(port()), expected);
}

void TstPosTickets::member_connection_fails()
{
    // The member's store cannot be reached: one message, the receipt without points.
    RetailFixture::memberStoreUnreachable(m_store->conn());
    Msg::Script script;
    PrintReceipt57MMLpt(bill(), QStringLiteral("1"), QString());
    // The shop number, the FdInfo row and the member connection are put back before the results
    // are checked, because a failed check leaves the test at once and would spoil the ones after
    // it.
    gShopId = QStringLiteral("1000");
    m_store->conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '0009'"));
    QVERIFY(gHyConn().open(m_store->db.values()));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("远程连接服务器时失败，不能使用会员！")});
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(script.shown().first().icon, int(Msg::Critical));
    const QStringList lines = portLines(port());
    // The member number comes from the bill itself, so it is printed even when the points cannot
    // be fetched.
    QVERIFY(lines.contains(QStringLiteral("会员号：H001")));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("会员积分")));
}

void TstPosTickets::return_receipt()
{
    gStation.Row = QStringLiteral("0");
    // The second argument chooses the wording: "1" is a sale and "2" a return. The title and the
    // time label change, while the totals keep their labels.
    PrintReceipt80MMLpt(bill(QStringLiteral("0"), QString()), QStringLiteral("2"), QString());
    const QStringList lines = portLines(port());
    QCOMPARE(lines.value(1), sp(13) + QStringLiteral("退  货  凭  据"));
    QCOMPARE(lines.value(2), QStringLiteral("退货时间：2026-12-14 10:05:00"));
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{QStringLiteral("现金合计：45.00"), QStringLiteral("实收金额：50.00"),
                          QStringLiteral("找零金额：5.00"), QString()}));
}

void TstPosTickets::detail_80_data()
{
    QTest::addColumn<int>("salekc");
    QTest::addColumn<int>("saleDnm");
    QTest::newRow("plain") << 0 << 0;
    QTest::newRow("stock and in-store code") << 1 << 1;
}

void TstPosTickets::detail_80()
{
    QFETCH(int, salekc);
    QFETCH(int, saleDnm);
    gStation.Salekc = short(salekc);
    gStation.SaleDnm = short(saleDnm);
    gStation.QXGL = QStringLiteral("1");   // a detail ticket never opens the drawer
    // One feed line is asked for. It comes once, after the last salesperson's part, not after each
    // part.
    gStation.Row = QStringLiteral("1");
    PrintDetail80MMLpt(bill(), QStringLiteral("1"));
    // Code and label together fill 13 characters: 1001 is followed by 9 blanks and A01 by 10.
    auto id = [&](const char *code, const char *dnm) {
        return QStringLiteral("ID：") + QString::fromUtf8(saleDnm ? dnm : code) + sp(saleDnm ? 10 : 9) + QStringLiteral("监管码：8123");
    };
    // An empty list adds no entry, so one expected ticket serves with and without stock lines.
    auto stock = [&](const char *n) { return salekc ? QStringList{QStringLiteral("库存：") + QString::fromUtf8(n)} : QStringList(); };
    // A detail ticket repeats this head for each salesperson, and each part closes with its own
    // amount and rule.
    const QStringList head1{sp(13) + QStringLiteral("店  内  凭  据"), QStringLiteral("销售时间：2026-12-14 10:05:00"), Dash40,
                            QStringLiteral("操作员：张三   单据号：SF001")};
    QStringList expected = head1;
    expected << QStringLiteral("营业员：李四") << id("1001", "A01") << QStringLiteral("通用名：阿莫西林      批号：B1")
             << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g") << QStringLiteral("单价：12.50    数量：2   金额：25.00")
             << stock("8") << id("1002", "A02") << QStringLiteral("通用名：复方甘草片剂型很长的批号：B1")
             << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g") << QStringLiteral("单价：.50     数量：10  金额：5.00")
             << stock("20.5") << QStringLiteral("现金金额：30.00") << Dash40 << head1 << QStringLiteral("营业员：王五")
             << id("1003", "A03") << QStringLiteral("通用名：维生素C      批号：B1")
             << QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g") << QStringLiteral("单价：15.00      数量：1   金额：15.00")
             << stock("0") << QStringLiteral("现金金额：15.00") << Dash40 << QString();
    QCOMPARE(portLines(port()), expected);
}

void TstPosTickets::detail_57()
{
    gStation.Row = QStringLiteral("0");
    gStation.Salekc = 1;
    // Card sales print no amount lines.
    PrintDetail57MMLpt(bill(QStringLiteral("4")), QStringLiteral("1"));
    const QStringList lines = portLines(port());
    const QStringList head{sp(8) + QStringLiteral("店  内  凭  据"), QStringLiteral("销售时间：2026-12-14 10:05:00"),
                           QStringLiteral("单据号：SF001"), Dash32, QStringLiteral("营业员：李四       操作员：张三")};
    QCOMPARE(lines.mid(0, 5), head);
    // After the head come the ID, name, maker and batch lines, so the first price is at 9. In this
    // layout 12.5 leaves no gap before the quantity.
    QCOMPARE(lines.value(9), QStringLiteral("单价:12.50数量:2   金额:25.00"));
    QCOMPARE(lines.value(10), QStringLiteral("库存：8"));
    // The colon tells the lines apart: a drug's own line has the narrow one, as in 金额:25.00, and
    // the amount line the wide one. So this finds just the line that card sales must not have.
    QVERIFY(!lines.join('\n').contains(QStringLiteral("金额：")));
    // One head for each of the two salespersons.
    QCOMPARE(lines.count(sp(8) + QStringLiteral("店  内  凭  据")), 2);
    QCOMPARE(lines.last(), Dash32);
}

void TstPosTickets::unreadable_line_skipped()
{
    gStation.Row = QStringLiteral("0");
    RowSet rs = bill();
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r)
        rows << rs.row(r);
    // Text that is no number stands in for the first price. The column is found by name, so the
    // test does not depend on its position.
    rows[0][BillColumns.indexOf(QStringLiteral("零售单价"))] = QStringLiteral("abc");
    PrintReceipt80MMLpt(RowSet(BillColumns, rows), QStringLiteral("1"), QString());
    const QStringList lines = portLines(port());
    // The first drug's price line is left out; the ticket goes on.
    QCOMPARE(lines.value(9), QStringLiteral("生产厂家：华北制药集团有限 规格：0.25g"));
    // The price line would stand at 10. The next drug's ID has moved up into its place.
    QCOMPARE(lines.value(10), QStringLiteral("ID：1002         监管码：8123"));
    // The subtotal adds up the stored amounts, 25 + 5, so it does not need the price that could
    // not be read.
    QVERIFY(lines.contains(QStringLiteral("小计金额：30.00")));
    QVERIFY(lines.contains(QStringLiteral("找零金额：5.00")));
}

void TstPosTickets::drawer_and_cut_order()
{
    // Both outputs on: the printer's tickets first (their drawer and cut reach
    // the port), then the port's own; receipt, drawer, cut; the detail only cuts.
    const QString pdfs = m_store->env.file(QStringLiteral("pdf"));
    ReceiptPrinter::setPdfFolder(pdfs);
    gStation.USB = QStringLiteral("TRUE");
    gStation.QXGL = QStringLiteral("1");
    gStation.CUTPAPER = 1;
    gStation.Row = QStringLiteral("0");
    const QString formNo = QStringLiteral("SF202612140000011000");
    Connection &c = m_store->conn();
    // The bill is put into the store because PrintSale80MM() is given just a number and reads the
    // rest itself: 12 x 2 = 24, paid with 30, change 6.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, EraseMoney, ChargeMoney, UserID, StockID, "
                          "SaleTime, saletype, Hyid) VALUES (?, ?, ?, 0, ?, '0002', '01', ?, '0', '')"),
           {formNo, m("24").toStored(), m("30").toStored(), m("6").toStored(), QDateTime(QDate(2026, 12, 14), QTime(9, 0))});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, Amount, "
                          "StockID, SalerID) VALUES (?, '1001', 'B1', 'HE', ?, ?, ?, '01', '0002')"),
           {formNo, m("12").toStored(), m("2").toStored(), m("24").toStored()});
    PrintSale80MM(formNo);
    // Deleted before the checks, so the bill is gone even if one of them fails.
    c.exec(QStringLiteral("DELETE FROM SaleFormDetail WHERE SaleFormNo = ?"), {formNo});
    c.exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo = ?"), {formNo});
    // Each printer ticket becomes a numbered file: the receipt is 1 and the detail ticket 2.
    QCOMPARE(QDir(pdfs).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("1.pdf"), QStringLiteral("2.pdf")}));
    QStringList marks;
    // Keeps the commands and the ticket titles and drops the other lines, so that only the order
    // is compared.
    for (const QString &l : portLines(port()))
        if (l.startsWith('<') || l.contains(QStringLiteral("凭  据")))
            marks << l;
    // The first three marks belong to the printer's tickets, whose text went to the PDFs: drawer
    // and cut for the receipt, then the cut for the detail. The other five are the port's own
    // tickets.
    QCOMPARE(marks, (QStringList{QStringLiteral("<drawer>"), QStringLiteral("<cut>"), QStringLiteral("<cut>"),
                                 sp(13) + QStringLiteral("销  售  凭  据"), QStringLiteral("<drawer>"), QStringLiteral("<cut>"),
                                 sp(13) + QStringLiteral("店  内  凭  据"), QStringLiteral("<cut>")}));
}

void TstPosTickets::printer_ticket_pdf()
{
    const QString pdfs = m_store->env.file(QStringLiteral("pdf1"));
    ReceiptPrinter::setPdfFolder(pdfs);
    PrintReceipt80MMUsb(bill(), QStringLiteral("1"), QStringLiteral("谢谢惠顾"));
    QVERIFY(port().isEmpty());   // the printer's ticket never writes to the port
    QProcess p;
    // Needs the pdftotext program. The last argument, a dash, sends the text to standard output,
    // where it is read back.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QDir(pdfs).filePath(QStringLiteral("1.pdf")), QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &s : {QStringLiteral("康宁药房"), QStringLiteral("营业员：王五"), QStringLiteral("现金合计：45.00"),
                             QStringLiteral("找零金额：5.00"), QStringLiteral("谢谢惠顾")})
        QVERIFY2(text.contains(s), qPrintable(text));
    // Finding both names is not enough; the salespersons must also keep the order of the rows.
    QVERIFY2(text.indexOf(QStringLiteral("营业员：李四")) < text.indexOf(QStringLiteral("营业员：王五")), qPrintable(text));
}

void TstPosTickets::dispatcher_sale()
{
    gStation.Row = QStringLiteral("0");
    // Despite its name this setting also rules the 80 mm sale: with 0 no detail ticket follows the
    // receipt.
    gStation.Print57MMDetail = 0;
    const QString formNo = QStringLiteral("SF202612140000021000");
    Connection &c = m_store->conn();
    // Any earlier row of this name is removed first, so the footer below is the one that gets
    // printed.
    c.exec(QStringLiteral("DELETE FROM FormatRptStyle WHERE RptName = ?"), {QStringLiteral("药品零售单")});
    c.exec(QStringLiteral("INSERT INTO FormatRptStyle (RptName, footfootnode) VALUES (?, ?)"),
           {QStringLiteral("药品零售单"), QStringLiteral("药品售出，非质量问题不退换")});
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, EraseMoney, ChargeMoney, UserID, StockID, "
                          "SaleTime, saletype, Hyid) VALUES (?, ?, ?, 0, ?, '0002', '01', ?, '1', 'H001')"),
           {formNo, m("45").toStored(), m("50").toStored(), m("5").toStored(), QDateTime(QDate(2026, 12, 14), QTime(9, 0))});
    const QString line = QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                                        "Amount, StockID, SalerID) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, '01', '0002')");
    // Drug 1002 goes in before 1001, so the code order checked below cannot come from the order of
    // entry.
    c.exec(line, {formNo, QStringLiteral("1002"), m("12").toStored(), m("2.5").toStored(), m("30").toStored()});
    c.exec(line, {formNo, QStringLiteral("1001"), m("15").toStored(), m("1").toStored(), m("15").toStored()});
    // The number is bound: a quote in it is only a number that has no bill.
    PrintSale57MM(formNo + QStringLiteral("' OR '1'='1"));
    QVERIFY(port().isEmpty());
    PrintSale80MM(formNo);
    const QStringList lines = portLines(port());
    QCOMPARE(lines.value(2), QStringLiteral("销售时间：2026-12-14 09:00:00"));
    // The cashier and the salesperson are both user 0002 on this bill, so 张三 appears in both
    // places.
    QCOMPARE(lines.value(3), QStringLiteral("操作员：张三   单据号：") + formNo);
    QCOMPARE(lines.value(4), QStringLiteral("会员号：H001") + sp(11) + QStringLiteral("会员积分：7"));
    QCOMPARE(lines.value(6), QStringLiteral("营业员：张三"));
    // Lines in drug code order, amounts from the stored counts.
    QCOMPARE(lines.value(7), QStringLiteral("ID：1001         监管码："));
    QCOMPARE(lines.value(8), QStringLiteral("通用名：药品1001    批号：B1"));
    QCOMPARE(lines.value(9), QStringLiteral("生产厂家：华康       规格：0.25g"));
    QCOMPARE(lines.value(10), QStringLiteral("单价：15.00      数量：1   金额：15.00"));
    // Each drug takes four lines, 7 to 10 and 11 to 14, so this is the second drug's price. A
    // broken quantity keeps its decimal: 12 x 2.5 = 30.00.
    QCOMPARE(lines.value(14), QStringLiteral("单价：12.00      数量：2.5 金额：30.00"));
    // Reading to the end of the list shows that the footer is the last thing sent, with no detail
    // ticket after it.
    QCOMPARE(lines.mid(15), (QStringList{QStringLiteral("小计金额：45.00"), Dash40, QStringLiteral("市保合计：45.00"),
                                         QStringLiteral("实收金额：50.00"), QStringLiteral("找零金额：5.00"),
                                         QStringLiteral("药品售出，非质量问题不退换")}));
}

void TstPosTickets::dispatcher_without_rows()
{
    ReceiptPrinter::setPdfFolder(m_store->env.file(QStringLiteral("pdf2")));
    // Both outputs, the drawer and the cutter are all on, so anything sent for a missing bill
    // would leave a trace.
    gStation.USB = QStringLiteral("True");
    gStation.QXGL = QStringLiteral("1");
    gStation.CUTPAPER = 1;
    PrintSale80MM(QStringLiteral("SF-NONE"));
    PrintSale57MM(QStringLiteral("SF-NONE"));
    // The file must not exist at all. An empty port() would also fit a port that was opened and
    // not written to.
    QVERIFY(!QFile::exists(m_port));
    QVERIFY(!QDir(m_store->env.file(QStringLiteral("pdf2"))).exists());
}

void TstPosTickets::dispatcher_return()
{
    // A return prints its receipt and opens the drawer, with no detail ticket.
    gStation.Row = QStringLiteral("0");
    gStation.QXGL = QStringLiteral("1");
    const QString formNo = QStringLiteral("TH202612140000011000");
    Connection &c = m_store->conn();
    c.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, THMoney, PayMoney, ChargeMoney, UserID, StockID, "
                          "THTime, saletype, Hyid) VALUES (?, 'SF1', ?, ?, 0, '0002', '01', ?, '0', '')"),
           {formNo, m("24").toStored(), m("24").toStored(), QDateTime(QDate(2026, 12, 14), QTime(11, 30))});
    c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, THPrice, Quantity, Amount, "
                          "THStockID, THSalerID) VALUES (?, '1001', 'B1', 'HE', ?, ?, ?, '01', '0002')"),
           {formNo, m("12").toStored(), m("2").toStored(), m("24").toStored()});
    // The detail setting is still 1 from init(), so the missing detail ticket comes from this
    // being a return.
    PrintSaleTH57MM(formNo);
    const QStringList lines = portLines(port());
    QCOMPARE(lines.mid(0, 4), (QStringList{sp(12) + QStringLiteral("康宁药房"), sp(8) + QStringLiteral("退  货  凭  据"),
                                           QStringLiteral("退货时间：2026-12-14 11:30:00"), QStringLiteral("单据号：") + formNo}));
    // The empty line is the footer: the text kept for 药品零售单 is not used on a return. The drawer
    // opens after the last line, and change of nothing prints as .00.
    QCOMPARE(lines.mid(lines.size() - 5), (QStringList{QStringLiteral("现金合计：24.00"), QStringLiteral("实收金额：24.00"),
                                                       QStringLiteral("找零金额：.00"), QString(), QStringLiteral("<drawer>")}));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("店  内  凭  据")));
}

QTEST_MAIN(TstPosTickets)
#include "tst_pos_tickets.moc"
