// The print-outs of a checked wholesale sale bill, written to PDF and read
// back as text: the bill grouped by stock room and drug class with a subtotal
// per group and one total, and the sale-out check record, one block per line.
#include "RptRender.h"
#include "OrderPrint.h"
#include "SaleFixture.h"
#include "SalePrint.h"
#include "OrderFixture.h"
#include "TestSupport.h"

#include <QFontMetrics>
#include <QProcess>
#include <QtTest>

using namespace SaleFixture;

namespace {
const QString No1 = QStringLiteral("BS202612140000011000");

QString pdfText(const Rpt::Report &r, const QString &path)
{
    QString error;
    if (!Rpt::exportPdf(r, path, &error))
        return QStringLiteral("PDF failed: ") + error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (qEnvironmentVariableIsSet("SALE_PRINT_DUMP")) {
        QFile f(qEnvironmentVariable("SALE_PRINT_DUMP") + QFileInfo(path).baseName() + QStringLiteral(".txt"));
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    return text;
}
}

class TestSalePrints : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<TestStore>();
        Connection &c = m_store->conn();
        seed(c);
        putStock(c, QStringLiteral("K01"), QStringLiteral("D001"), QString(), "20");
        putStock(c, QStringLiteral("K01"), QStringLiteral("D005"), QString(), "20");
        putStock(c, QStringLiteral("K02"), QStringLiteral("D001"), QString(), "20");
        putStock(c, QStringLiteral("K02"), QStringLiteral("D005"), QString(), "20");
        Head h;
        h.formNo = No1;
        save(c, h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("3.335"), m("3"), QStringLiteral("K01")},
                    {QStringLiteral("D005"), QString(), QStringLiteral("HE"), m("5"), m("2"), QStringLiteral("K01")},
                    {QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("6"), m("1"), QStringLiteral("K02")},
                    {QStringLiteral("D005"), QString(), QStringLiteral("HE"), m("7"), m("1"), QStringLiteral("K02")}});
        QCOMPARE(check(c, No1), 0);
    }
    void cleanup() { m_store.reset(); }

    void groupedBillHasFourGroupsAndOneTotal();
    void checkRecordHasOneBlockPerLine();
    void titleIsCentred_data();
    void titleIsCentred();
    void pricesKeepTheirFourthPlace();
    void orderGroupsNameTheClassWithItsCode();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestSalePrints::groupedBillHasFourGroupsAndOneTotal()
{
    SalePrint::Heading h;
    h.shopName = QStringLiteral("测试药房");
    h.formNo = No1;
    h.jkfs = QStringLiteral("1-挂帐");
    h.date = QStringLiteral("2026-12-14");
    h.clientName = QStringLiteral("康泰诊所");
    h.operId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0001");
    h.gspNo = QStringLiteral("A-123");
    const QString text = pdfText(SalePrint::groupedBill(h), m_store->env.file(QStringLiteral("bill.pdf")));
    for (const QString &t : {QStringLiteral("测试药房药品销售单（出库复核记录）"), QStringLiteral("销售单号：") + No1,
                             QStringLiteral("客户：康泰诊所"), QStringLiteral("结款方式：1-挂帐"), QStringLiteral("GSP认证号：A-123"),
                             QStringLiteral("10.01"), QStringLiteral("33.01")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    QCOMPARE(text.count(QStringLiteral("小计金额：(元)")), 4);
    QCOMPARE(text.count(QStringLiteral("合计金额：(元)")), 1);
    // Room by room, each room's classes in turn.
    const int k1 = text.indexOf(QStringLiteral("一号库"));
    const int k2 = text.indexOf(QStringLiteral("二号库"));
    QVERIFY(k1 >= 0 && k2 > k1);
    QCOMPARE(text.count(QStringLiteral("中成药")), 2);
}

void TestSalePrints::checkRecordHasOneBlockPerLine()
{
    const QString text = pdfText(SalePrint::checkRecord(No1, QStringLiteral("测试药房")),
                                 m_store->env.file(QStringLiteral("gsp.pdf")));
    QCOMPARE(text.count(QStringLiteral("药品销售出库复核记录(代电话购货合同)")), 4);
    QCOMPARE(text.count(No1), 4);
    for (const QString &t : {QStringLiteral("测试药房"), QStringLiteral("康泰诊所"), QStringLiteral("0571"),
                             QStringLiteral("测试药品D005"), QStringLiteral("10.01")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    // The approval number is printed whole: on its line, or wrapped in its
    // cell onto the next line where the row grows for it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool approval = false;
    for (int i = 0; i < lines.size() && !approval; ++i)
        approval = lines.at(i).contains(QStringLiteral("国药准字H0001"))
            || (lines.at(i).contains(QStringLiteral("国药准字")) && i + 1 < lines.size()
                && lines.at(i + 1).contains(QStringLiteral("H0001")));
    QVERIFY2(approval, qPrintable(text));
}


void TestSalePrints::titleIsCentred_data()
{
    QTest::addColumn<bool>("order");
    QTest::newRow("sale bill") << false;
    QTest::newRow("order bill") << true;
}

// A short title sits over the middle of the printed row, its box as wide as
// its text (the credit line ends at the row's right edge).
void TestSalePrints::titleIsCentred()
{
    QFETCH(bool, order);
    Rpt::Report r;
    Rpt::Control *credit = nullptr;
    if (order) {
        OrderPrint::Heading h;
        h.shopName = QStringLiteral("店");
        h.formNo = QStringLiteral("BD202612140000011000");
        r = OrderPrint::groupedBill(h);
        credit = &r.control(QStringLiteral("lblrptshowsoft"));
    } else {
        SalePrint::Heading h;
        h.shopName = QStringLiteral("店");
        h.formNo = No1;
        r = SalePrint::groupedBill(h);
        credit = &r.control(QStringLiteral("LblFootSoft"));
    }
    const Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    const int width = credit->left + credit->width;
    const int text = QFontMetrics(Rpt::qtFont(title.font)).horizontalAdvance(title.caption);
    QVERIFY2(title.width >= text && title.width < text + 400, qPrintable(QString::number(title.width)));
    QVERIFY2(title.left > 0, qPrintable(QString::number(title.left)));
    QVERIFY(qAbs(2 * title.left + title.width - width) <= 2);
}

// A price stored with a fourth place prints with it, so the line reads
// 1.0045 x 1 = 1.00 on the grouped bill and on the check record.
void TestSalePrints::pricesKeepTheirFourthPlace()
{
    Connection &c = m_store->conn();
    const QString no = QStringLiteral("BS202612140000021000");
    Head h;
    h.formNo = no;
    save(c, h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("1.0045"), m("1"), QStringLiteral("K01")}});
    QCOMPARE(check(c, no), 0);
    SalePrint::Heading head;
    head.shopName = QStringLiteral("测试药房");
    head.formNo = no;
    const QString bill = pdfText(SalePrint::groupedBill(head), m_store->env.file(QStringLiteral("bill4.pdf")));
    QVERIFY2(bill.contains(QStringLiteral("1.0045")) && bill.contains(QStringLiteral("1.00")), qPrintable(bill));
    QVERIFY2(!bill.contains(QStringLiteral("1.005")), qPrintable(bill));
    const QString record = pdfText(SalePrint::checkRecord(no, QStringLiteral("测试药房")),
                                   m_store->env.file(QStringLiteral("gsp4.pdf")));
    QVERIFY2(record.contains(QStringLiteral("1.0045")), qPrintable(record));
    QVERIFY2(!record.contains(QStringLiteral("1.005 ")), qPrintable(record));
}

// The order print-out groups its lines by drug class, each group captioned
// with the class's code and name; a price keeps its fourth place there too.
void TestSalePrints::orderGroupsNameTheClassWithItsCode()
{
    Connection &c = m_store->conn();
    const QString no = QStringLiteral("BO202612140000011000");
    OrderFixture::Head head;
    head.formNo = no;
    OrderFixture::save(c, head, {{QStringLiteral("D001"), QStringLiteral("HE"), m("1.0045"), m("1")},
                                 {QStringLiteral("D005"), QStringLiteral("HE"), m("6"), m("1")}});
    OrderPrint::Heading h;
    h.shopName = QStringLiteral("测试药房");
    h.formNo = no;
    const QString text = pdfText(OrderPrint::groupedBill(h), m_store->env.file(QStringLiteral("order.pdf")));
    for (const QString &t : {QStringLiteral("01-西药"), QStringLiteral("02-中成药"), QStringLiteral("1.0045")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
}

QTEST_MAIN(TestSalePrints)
#include "tst_sale_prints.moc"
