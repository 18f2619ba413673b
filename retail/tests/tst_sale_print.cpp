// The sheet print-out of a retail bill, read back from a PDF: groups by
// stock room with subtotals, the total, the title, decimals of quantities,
// the money summary and the member line.
#include "Connection.h"
#include "Connections.h"
#include "Globals.h"
#include "MessageService.h"
#include "CounterFixture.h"
#include "RetailFixture.h"
#include "RegSettings.h"
#include "RptRender.h"
#include "SalePrint.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// Prints one stored bill through a replaced output, turns the resulting PDF back into text and
// searches that. Wording, grouping and number formats are thus checked as they land on paper.
class TstSalePrint : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void groups_and_totals();
    void title_data();
    void title();
    void member_line_unreadable();
    void print_failure();

private:
    // Prints the bill and returns the PDF's text (layout kept).
    QString printed(bool reprint, bool *preview = nullptr);
    std::unique_ptr<TestStore> m_store;
    // Links the bill, its detail lines and the print call; it is also expected on the sheet
    // itself.
    const QString m_formNo = QStringLiteral("SF202612130000011000");
};

void TstSalePrint::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    RetailFixture::seed(c);
    using RetailFixture::m;
    // The amounts agree with each other: the lines add up to 54, 60 is paid, nothing is waived and
    // 6 is given back.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, EraseMoney, ChargeMoney, UserID, StockID, "
                          "SaleTime, saletype, Hyid) VALUES (?, ?, ?, ?, ?, '0002', '01', ?, '1', 'H001')"),
           {m_formNo, m("54").toStored(), m("60").toStored(), m("0").toStored(), m("6").toStored(),
            QDateTime(QDate(2026, 12, 13), QTime(10, 0))});
    // The placeholders after the drug are price, quantity, discount rate, amount and stock room,
    // in that order.
    const QString line = QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                                        "DiscountRate, Amount, StockID, SalerID) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, ?, ?, '0002')");
    // 12 x 1.5 = 18. The broken quantity is there for the check of decimals.
    c.exec(line, {m_formNo, QStringLiteral("1001"), m("12").toStored(), m("1.5").toStored(), m("100").toStored(),
                  m("18").toStored(), QStringLiteral("01")});
    // Room 02 is stored between the two lines of room 01, so a print-out that merely followed the
    // order of entry would split room 01 into two groups.
    c.exec(line, {m_formNo, QStringLiteral("1002"), m("12").toStored(), m("2").toStored(), m("100").toStored(),
                  m("24").toStored(), QStringLiteral("02")});
    c.exec(line, {m_formNo, QStringLiteral("1003"), m("12").toStored(), m("1").toStored(), m("100").toStored(),
                  m("12").toStored(), QStringLiteral("01")});
    gSysPara.ShopName = QStringLiteral("康宁药房");
    gSysPara.HYR = 0;
    // groups_and_totals expects this setting to reach the output as a request for preview.
    gStation.PrePrint = 1;
    gShopId = QStringLiteral("1000");
    // The member line is read over this global connection, so it is pointed at the store of the
    // current test.
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
}

void TstSalePrint::cleanup()
{
    // The output set by printed() refers to locals of that call, which no longer exist, so it must
    // not stay installed.
    SetSalePrintOutput({});
    gHyConn().close();
    m_store.reset();
}

QString TstSalePrint::printed(bool reprint, bool *preview)
{
    const QString pdf = m_store->env.file(QStringLiteral("sale.pdf"));
    // A print that fails must not leave an earlier PDF to be read as its result. Without the file
    // the returned text is empty and the caller's checks fail.
    QFile::remove(pdf);
    SetSalePrintOutput([&](const Rpt::Report &r, bool toPreview) {
        if (preview)
            *preview = toPreview;
        QString error;
        // Inside the lambda a failed check marks the test as failed but returns from the lambda
        // alone; printed() carries on.
        QVERIFY2(Rpt::exportPdf(r, pdf, &error), qPrintable(error));
    });
    Msg::Script script;
    PrintSaleGroupByCaption(m_formNo, reprint);
    // Messages are logged rather than failed here, so the reason appears next to the caller's
    // failed text check.
    if (!script.shown().isEmpty())
        qWarning("%s", qPrintable(script.texts().join('|')));
    QProcess p;
    // Needs pdftotext on the path. -layout keeps the columns of a row on one line, which the row
    // patterns rely on, and the final "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TstSalePrint::groups_and_totals()
{
    bool preview = false;
    const QString text = printed(false, &preview);
    QVERIFY(preview);
    QVERIFY2(text.contains(QStringLiteral("一号柜")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("二号柜")), qPrintable(text));
    // Room 01 holds 1001 and 1003, room 02 holds 1002.
    const qsizetype r1 = text.indexOf(QStringLiteral("一号柜"));
    const qsizetype r2 = text.indexOf(QStringLiteral("二号柜"));
    QVERIFY(r1 < r2);
    // Everything from the first room's heading up to the second's. The other slice runs to the end
    // of the sheet and so holds the grand total as well.
    const QString first = text.mid(r1, r2 - r1);
    const QString second = text.mid(r2);
    QVERIFY(first.contains(QStringLiteral("1001")) && first.contains(QStringLiteral("1003")));
    QVERIFY(!first.contains(QStringLiteral("1002")));
    QVERIFY(second.contains(QStringLiteral("1002")));
    QCOMPARE(text.count(QStringLiteral("小计金额：(元)")), 2);
    // 18 + 12 = 30 for room 01; the second slice must show 24 for room 02 and the total 54.
    QVERIFY2(first.contains(QStringLiteral("30.00")), qPrintable(first));
    QVERIFY2(second.contains(QStringLiteral("24.00")), qPrintable(second));
    QVERIFY2(second.contains(QStringLiteral("54.00")), qPrintable(second));
    // The quantity keeps its decimals.
    QVERIFY2(QRegularExpression(QStringLiteral("\\b1\\.5\\b")).match(first).hasMatch(), qPrintable(first));
    // Discounts print as percents.
    QVERIFY2(QRegularExpression(QStringLiteral("\\b1\\.5\\s+100\\s+18\\.00")).match(first).hasMatch(), qPrintable(first));
    // Sale type 1, the money summary and the member line.
    QVERIFY2(text.contains(QStringLiteral("市保金额:")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("应收金额：54.00")));
    QVERIFY(text.contains(QStringLiteral("找零金额：6.00")));
    // Points are whole.
    QVERIFY2(QRegularExpression(QStringLiteral("编号：H001-李四 积分：7(?![.\\d])")).match(text).hasMatch(), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("单号：") + m_formNo));
}

void TstSalePrint::title_data()
{
    QTest::addColumn<bool>("reprint");
    QTest::addColumn<int>("hyr");
    QTest::addColumn<bool>("memberDay");
    QTest::addColumn<QString>("title");
    QTest::newRow("sale") << false << 0 << false << QStringLiteral("康宁药房药品零售单");
    QTest::newRow("reprint") << true << 0 << false << QStringLiteral("康宁药房(补)药品零售单");
    QTest::newRow("member day of the month") << false << 0 << true << QStringLiteral("康宁药房药品零售单(会员日)");
    // Combines both marks and switches the rule to weekdays, so the reprint mark and the member
    // day mark must appear together.
    QTest::newRow("member weekday") << true << 1 << true << QStringLiteral("康宁药房(补)药品零售单(会员日)");
}

void TstSalePrint::title()
{
    QFETCH(bool, reprint);
    QFETCH(int, hyr);
    QFETCH(bool, memberDay);
    QFETCH(QString, title);
    gSysPara.HYR = static_cast<short>(hyr);
    // The rule's number is today's day of the month, or with HYR 1 a weekday counted from Sunday
    // as 1. Qt counts Monday 1 to Sunday 7, so dayOfWeek() % 7 + 1 turns Sunday into 1, Monday
    // into 2 and Saturday into 7.
    const QDate today = QDate::currentDate();
    // Today's rule by day of the month and weekday; with HYR 1 only a weekday
    // rule (the whole day) marks the bill.
    const int day = hyr == 1 ? today.dayOfWeek() % 7 + 1 : today.day();
    // A rule on the other reading of the number must not count.
    if (memberDay)
        m_store->conn().exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) "
                                            "VALUES (?, 90, '00:00:00', '23:59:59', 20000, 0)"),
                             {day});
    const QString text = printed(reprint);
    // The text extraction may put spaces between the title's characters, so the comparison is made
    // without white space.
    const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(compact.contains(title), qPrintable(text));
    // The plain title is also the beginning of the member day title, so contains() alone would
    // accept a wrongly marked bill.
    if (!memberDay)
        QVERIFY(!text.contains(QStringLiteral("会员日")));
    if (!reprint)
        QVERIFY(!text.contains(QStringLiteral("(补)")));
}

void TstSalePrint::member_line_unreadable()
{
    // The member's store cannot be reached: the sheet prints without the line.
    RetailFixture::memberStoreUnreachable(m_store->conn());
    const QString text = printed(false);
    // Shows that the sheet really printed; an empty text would pass the next check too.
    QVERIFY2(text.contains(QStringLiteral("一号柜")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("编号：H001")));
}

void TstSalePrint::print_failure()
{
    // Replaces the output by one that throws and calls the print routine directly, since printed()
    // would install its own output.
    SetSalePrintOutput([](const Rpt::Report &, bool) { throw Rpt::RptError(QStringLiteral("打印机不可用")); });
    Msg::Script script;
    PrintSaleGroupByCaption(m_formNo, false);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("警告"));
    // The message joins a fixed text and the exception's own words, separated by a blank and a
    // line break.
    QCOMPARE(script.shown().first().text, QStringLiteral("打印失败 \n打印机不可用"));
    QFile err(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    // The failure must also be written to the log under the routine's name, besides being shown.
    QVERIFY(QString::fromUtf8(err.readAll()).contains(QStringLiteral("PrintSaleGroupByCaption")));
}

QTEST_MAIN(TstSalePrint)
#include "tst_sale_print.moc"
