// The head office's branch report views over the copies of two branches'
// uploads (一分店 1001, 二分店 2002) and its own transfers out: what each
// view lists for one day, the columns the report window reads, the margin
// texts and the store summary's quotient.
#include "Connection.h"
#include "FdSaleCopies.h"
#include "FdSaleViews.h"
#include "Money.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QTest>
#include <memory>

using StoreFixture::m;
using FdSaleCopies::Row;
using FdSaleCopies::at;
using FdSaleCopies::money;
using FdSaleCopies::put;

namespace {
const QString DayStart = QStringLiteral("2024-01-15 00:00:01");
const QString DayEnd = QStringLiteral("2024-01-15 23:59:59");

void sale(Connection &c, const QString &fd, const QString &no, const char *time, const QString &hyid,
          const QString &medi, const char *price, const char *qty, const char *cost, const char *amountText)
{
    put(c, QStringLiteral("FdSaleForm"),
        Row{{"Fdid", fd}, {"SaleFormNo", no}, {"TotalMoney", money(amountText)}, {"PayMoney", money(amountText)},
            {"ChargeMoney", money("0")}, {"DiscountMoney", money("0")}, {"EraseMoney", money("0")},
            {"UserID", "0002"}, {"SalerID", "0002"}, {"StockID", "01"}, {"SaleTime", at(time)},
            {"saletype", "0"}, {"Hyid", hyid}, {"CheckerID", "0002"}, {"CheckDate", at(time)}});
    put(c, QStringLiteral("FdSaleFormDetail"),
        Row{{"Fdid", fd}, {"DetailID", 1}, {"SaleFormNo", no}, {"MediID", medi}, {"BatchNo", "B1"}, {"UnitID", "HE"},
            {"CostPrice", money(cost)}, {"SalePrice", money(price)}, {"Quantity", money(qty)},
            {"DiscountRate", money("100")}, {"Amount", money(amountText)}, {"StockID", "01"}, {"SalerID", ""}});
}

void saleReturn(Connection &c, const QString &fd, const QString &no, const char *time, const QString &medi,
                const char *price, const char *qty, const char *cost, const char *amountText)
{
    put(c, QStringLiteral("FdSaleTHForm"),
        Row{{"Fdid", fd}, {"SaleTHFormNo", no}, {"THMoney", money(amountText)}, {"UserID", "0002"},
            {"SalerThID", "0002"}, {"StockID", "01"}, {"THTime", at(time)}, {"saletype", "4"}, {"Hyid", ""},
            {"CheckerID", "0002"}, {"CheckDate", at(time)}, {"Checkerout", "1"}});
    put(c, QStringLiteral("FdSaleTHFormDetail"),
        Row{{"Fdid", fd}, {"DetailID", 1}, {"SaleTHFormNo", no}, {"MediID", medi}, {"BatchNo", "B1"},
            {"UnitID", "HE"}, {"CostPrice", money(cost)}, {"THPrice", money(price)}, {"Quantity", money(qty)},
            {"Amount", money(amountText)}, {"THStockID", "01"}, {"THSalerID", "0002"}});
}

}

class TstExchangeFdViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void viewsListTheDay_data();
    void viewsListTheDay();
    void viewsHaveTheirColumns();
    void timesKeptWhole();
    void margins_data();
    void margins();
    void drugMarginsByKind();
    void storeSummaryQuotient();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Connection> m_c;
};

void TstExchangeFdViews::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_db = std::make_unique<TestDb>(QStringLiteral("head"));
    m_c = std::make_unique<Connection>(QStringLiteral("head"));
    m_db->migrate(*m_c);
    Connection &c = *m_c;
    StoreFixture::seedUnitsAndUser(c);
    StoreFixture::addDrug(c, QStringLiteral("M1"),
                          {{QStringLiteral("HelpWord2"), QStringLiteral("D01")}, {QStringLiteral("LsGz"), QStringLiteral("柜A")},
                           {QStringLiteral("Tcbl"), money("10")}});
    StoreFixture::addDrug(c, QStringLiteral("M2"), {{QStringLiteral("HelpWord2"), QStringLiteral("D02")}});
    for (const auto &fd : {Row{{"FdID", "1001"}, {"FdName", "一分店"}, {"FdType", 0}},
                           Row{{"FdID", "1002"}, {"FdName", "二分店"}, {"FdType", 0}},
                           Row{{"FdID", "2001"}, {"FdName", "加盟一店"}, {"FdType", 2}}})
        put(c, QStringLiteral("FdInfo"), fd);
    for (const char *fd : {"1001", "1002"})
        put(c, QStringLiteral("FdUsers"), Row{{"Fdid", fd}, {"UserID", "0002"}, {"UserName", "李四"}, {"Enable", 1}});
    put(c, QStringLiteral("HyInfo"), Row{{"HyID", "H1"}, {"HyName", "王五"}, {"HyJf", money("300")}});

    // 一分店: a member's sale of M1 at a margin of 25.37 %, a sale of M2 in the
    // last second of the day, one in the first second of the next, a return.
    sale(c, QStringLiteral("1001"), QStringLiteral("SF1"), "2024-01-15 09:30:00", QStringLiteral("H1"),
         QStringLiteral("M1"), "100", "1", "74.63", "100");
    sale(c, QStringLiteral("1001"), QStringLiteral("SF2"), "2024-01-15 23:59:59", QString(), QStringLiteral("M2"), "12",
         "2", "10", "24");
    sale(c, QStringLiteral("1001"), QStringLiteral("SF3"), "2024-01-16 00:00:00", QString(), QStringLiteral("M2"), "12",
         "1", "10", "12");
    saleReturn(c, QStringLiteral("1001"), QStringLiteral("ST1"), "2024-01-15 14:00:00", QStringLiteral("M2"), "12", "1",
               "10", "12");
    // 二分店: one sale, returned whole the same day (no sales left).
    sale(c, QStringLiteral("1002"), QStringLiteral("SF1"), "2024-01-15 10:00:00", QString(), QStringLiteral("M2"), "12",
         "1", "10", "12");
    saleReturn(c, QStringLiteral("1002"), QStringLiteral("ST1"), "2024-01-15 11:00:00", QStringLiteral("M2"), "12", "1",
               "10", "12");

    // Closings, losses, member gifts and the head office's transfers out.
    FdSaleCopies::seedCopies(c);

    // A commission of 2 per box of M1 from the first of the month, every store.
    put(c, QStringLiteral("DeductMedi"),
        Row{{"MediID", "M1"}, {"UnitID", "HE"}, {"DeductMoney", money("2")}, {"StartTime", QDate(2024, 1, 1)}});
}

void TstExchangeFdViews::cleanupTestCase()
{
    m_c.reset();
    m_db.reset();
    m_env.reset();
}

// Each view over the day: its rows and the total of one of its amounts.
void TstExchangeFdViews::viewsListTheDay_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("timeFrom");
    QTest::addColumn<QString>("timeTo");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("total");
    auto row = [](const char *view, const char *from, const char *to, const char *amount, int rows, const char *total) {
        QTest::newRow(view) << QString::fromUtf8(view) << QString::fromUtf8(from) << QString::fromUtf8(to)
                            << QString::fromUtf8(amount) << rows << QString::fromUtf8(total);
    };
    // Sales of both branches, the last second of the day in, the next day out.
    row("VBRowSaleByDetailByfd", "销售时间", "销售时间", "实收金额", 3, "136");
    row("VBRowSaleThByDetailbyFd", "退货时间", "退货时间", "退货金额", 2, "24");
    row("VBRowFdStockJs", "上次结算时间", "本次结算时间", "销售金额", 2, "124");
    row("VBRowFdDayJs", "上次结算时间", "本次结算时间", "金额", 2, "136");
    row("VBRowFdUserJs", "开始结算时间", "本次结算时间", "金额", 1, "12");
    // Checked transfers out that were not voided.
    row("VBRowDayStockTrans", "调拨时间", "调拨时间", "调拨数量", 2, "7");
    // Returns count against sales: 25.37 + 4 - 2 at 一分店, 2 - 2 at 二分店.
    row("VBrowFdSaleGain", "saletime", "saletime", "销售利润", 5, "27.37");
    row("VBrowFdSaleGainBySaler", "saletime", "saletime", "销售金额", 5, "112");
    row("VBrowFdSaleHZGain", "saletime", "saletime", "销售成本", 5, "84.63");
    // 2 a box of M1; 10 % of M1's profit of 25.37, to the fen.
    row("VBrowFdSaleDecut", "saletime", "saletime", "提成金额", 1, "2");
    row("VBrowSalerSaleMoney", "saletime", "saletime", "提成金额", 5, "2.54");
    row("VBRowHYSaleHZ", "销售时间", "销售时间", "销售金额", 1, "100");
    row("VBRowHYSaleDetail", "销售时间", "销售时间", "药品金额", 1, "100");
    row("VBRowHYpresentHZ", "赠品时间", "赠品时间", "赠品金额", 1, "10");
    row("VBRowHYpresentDetail", "赠品时间", "赠品时间", "总赠品积分", 1, "50");
    // Only the transfer to the franchise store.
    row("VBrowJmdDetail", "调拨时间", "调拨时间", "调拨金额", 1, "36");
    // Losses of both branches at cost: 74.63 and 2 × 10.
    row("VbBrowFdLoss", "创建时间", "创建时间", "成本金额", 2, "94.63");
}

void TstExchangeFdViews::viewsListTheDay()
{
    QFETCH(QString, view);
    QFETCH(QString, timeFrom);
    QFETCH(QString, timeTo);
    QFETCH(QString, amount);
    QFETCH(int, rows);
    QFETCH(QString, total);
    QVERIFY(FdSaleViews::moneyColumns(view).contains(amount));
    const RowSet rs = m_c->query(QStringLiteral("SELECT \"%1\" FROM %2 WHERE \"%3\" >= ? AND \"%4\" <= ?")
                                     .arg(amount, view, timeFrom, timeTo),
                                 {at(DayStart.toLatin1().constData()), at(DayEnd.toLatin1().constData())})
                            .withMoney({amount});
    QCOMPARE(rs.count(), rows);
    Money sum;
    for (int i = 0; i < rs.count(); ++i)
        sum += rs.value(i, 0).value<Money>();
    QCOMPARE(sum, m(total.toLatin1().constData()));
}

// The report window reads every view by these names; the money columns are among them.
void TstExchangeFdViews::viewsHaveTheirColumns()
{
    for (const FdSaleViews::View &v : FdSaleViews::views()) {
        const RowSet rs = m_c->query(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(v.name));
        QCOMPARE(rs.columns(), v.columns);
        for (const QString &col : v.money)
            QVERIFY2(v.columns.contains(col), qPrintable(v.name + QLatin1Char(' ') + col));
    }
    QCOMPARE(FdSaleViews::columns(QStringLiteral("VBRowHYSaleDetail")).size(), 14);
}

void TstExchangeFdViews::timesKeptWhole()
{
    const RowSet rs = m_c->query(QStringLiteral("SELECT 销售时间 FROM VBRowSaleByDetailByfd WHERE 分店名称 = ? ORDER BY 销售时间"),
                                 {QStringLiteral("一分店")});
    QCOMPARE(rs.count(), 3);
    auto asTime = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                  : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QCOMPARE(asTime(rs.value(0, 0)), at("2024-01-15 09:30:00"));
    QCOMPARE(asTime(rs.value(1, 0)), at("2024-01-15 23:59:59"));
}

void TstExchangeFdViews::margins_data()
{
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("sales");
    QTest::addColumn<QString>("text");
    QTest::newRow("no profit") << "0" << "100" << "0";
    QTest::newRow("profit under half a fen") << "0.0049" << "1" << "0";
    QTest::newRow("half a fen rounds up") << "0.005" << "1" << "0.50%";
    QTest::newRow("two decimals") << "25.37" << "100" << "25.37%";
    QTest::newRow("a third") << "1" << "3" << "33.33%";
    QTest::newRow("two thirds round up") << "2" << "3" << "66.67%";
    QTest::newRow("one decimal padded") << "1" << "8" << "12.50%";
    QTest::newRow("under one percent") << "0.03" << "10" << "0.30%";
    QTest::newRow("a loss") << "-25.37" << "100" << "-25.37%";
    QTest::newRow("over the price") << "200" << "100" << "200.00%";
    QTest::newRow("no sales") << "5" << "0" << "0";
}

// The text the grid shows, the same from the database and from a row already read.
void TstExchangeFdViews::margins()
{
    QFETCH(QString, profit);
    QFETCH(QString, sales);
    QFETCH(QString, text);
    const Money p = *Money::parse(profit);
    const Money s = *Money::parse(sales);
    QCOMPARE(FdSaleViews::marginText(p, s), text);
    const QString sql = QStringLiteral("SELECT %1 FROM (SELECT CAST(? AS BIGINT) AS p, CAST(? AS BIGINT) AS s) X")
                            .arg(FdSaleViews::marginSql(QStringLiteral("X.p"), QStringLiteral("X.s")));
    QCOMPARE(m_c->scalar(sql, {p.toStored(), s.toStored()}).toString(), text);
}

// The drug profit kind as the report window asks it: grouped by store and
// drug, its margin over the sums.
void TstExchangeFdViews::drugMarginsByKind()
{
    const QString sql = QStringLiteral("SELECT 分店名称, 药品编码, 零售毛利率, SUM(销售利润) AS 销售利润, %1 AS 毛利率 "
                                       "FROM VBrowFdSaleGain WHERE saletime >= ? AND saletime <= ? "
                                       "GROUP BY 分店名称, 药品编码, 零售毛利率 ORDER BY 分店名称, 药品编码")
                            .arg(FdSaleViews::marginSql(QStringLiteral("SUM(销售利润)"), QStringLiteral("SUM(销售金额)")));
    const RowSet rs = m_c->query(sql, {at(DayStart.toLatin1().constData()), at(DayEnd.toLatin1().constData())});
    QStringList got;
    for (int i = 0; i < rs.count(); ++i)
        got << QStringList{rs.text(i, QStringLiteral("分店名称")), rs.text(i, QStringLiteral("药品编码")),
                           rs.text(i, QStringLiteral("零售毛利率")), rs.text(i, QStringLiteral("毛利率"))}
                   .join(QLatin1Char('/'));
    std::sort(got.begin(), got.end());
    // 一分店's M2: 4 on the sale, -2 on the return, over 12 of sales.
    QStringList want{QStringLiteral("一分店/M1/25.37%/25.37%"), QStringLiteral("一分店/M2/16.67%/16.67%"),
                     QStringLiteral("二分店/M2/16.67%/0")};
    std::sort(want.begin(), want.end());
    QCOMPARE(got, want);
}

// The store summary's plain quotient: a store whose sales were all returned
// shows 0 instead of failing the whole query.
void TstExchangeFdViews::storeSummaryQuotient()
{
    const QString sql = QStringLiteral("SELECT 分店名称, %1 AS 毛利率 FROM VBrowFdSaleHZGain "
                                       "WHERE saletime >= ? AND saletime <= ? GROUP BY 分店名称")
                            .arg(FdSaleViews::quotientSql(QStringLiteral("SUM(销售利润)"), QStringLiteral("SUM(销售金额)")));
    const RowSet rs = m_c->query(sql, {at(DayStart.toLatin1().constData()), at(DayEnd.toLatin1().constData())})
                          .withMoney({QStringLiteral("毛利率")});
    QCOMPARE(rs.count(), 2);
    // 一分店: 27.37 of profit over 112 of sales.
    QCOMPARE(rs.filtered(QStringLiteral("分店名称"), QStringLiteral("一分店")).value(0, 1).value<Money>(), m("0.2444"));
    QCOMPARE(rs.filtered(QStringLiteral("分店名称"), QStringLiteral("二分店")).value(0, 1).value<Money>(), m("0"));
}

QTEST_GUILESS_MAIN(TstExchangeFdViews)
#include "tst_exchange_fdviews.moc"
