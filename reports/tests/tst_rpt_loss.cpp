// The loss and overflow reports over checked bills of two rooms: the rows of
// the window, the grouped print-outs (one group per room or bill, each with
// its subtotal, one total, only the range's lines) and the road from the menu.
#include "Connections.h"
#include "Globals.h"
#include "LossKindsPrint.h"
#include "LossKindsServer.h"
#include "LossStockSaleFixture.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using LossStockSaleFixture::lossBill;
using LossStockSaleFixture::m;

namespace {
const QString Shop = QStringLiteral("康宁药房");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The printed lines that hold `label` followed by an amount, the amounts in order.
QStringList amountsAfter(const QString &text, const QString &label)
{
    QStringList out;
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("\\s+(-?[0-9,]+\\.[0-9]{2})"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
}

class TestRptLoss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void groupedPrintOfTheRange_data();
    void groupedPrintOfTheRange();
    void windowRowsOfTheRange();
    void rangeEndsWithItsLastSecond_data();
    void rangeEndsWithItsLastSecond();
    void fromTheMenuPreviewed();

private:
    QString printed(const QString &name);

    std::unique_ptr<TestStore> m_store;
    QList<QPair<int, Rpt::Report>> m_outputs;
    QDate m_day;
};

void TestRptLoss::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    LossStockSaleFixture::seed(conn());
    LossStockSaleFixture::addDrug(conn(), QStringLiteral("A"), QStringLiteral("阿莫西林胶囊"));
    LossKindsPrint::registerHooks();
}

void TestRptLoss::cleanupTestCase()
{
    m_store.reset();
}

void TestRptLoss::init()
{
    conn().exec(QStringLiteral("DELETE FROM LossFormDetail"));
    conn().exec(QStringLiteral("DELETE FROM LossForm"));
    for (const char *room : {"1", "2"})
        StoreFixture::addStock(conn(), QString::fromLatin1(room), QStringLiteral("A"), QStringLiteral("B1"), m("10"));
    m_day = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    WindowRegistry::clear();
    modReport::registerWindows();
    m_outputs.clear();
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &) { m_outputs.append({mode, r}); };
}

void TestRptLoss::cleanup()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

QString TestRptLoss::printed(const QString &name)
{
    if (m_outputs.isEmpty())
        return QStringLiteral("<nothing printed>");
    return LossStockSaleFixture::pdfText(m_outputs.last().second,
                                         QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Bills of this month in rooms 1 and 2 and one of the month before in room
// 1: the print-out has a group per room (or bill) of the month, each with its
// subtotal, and a total of the month's lines only.
void TestRptLoss::groupedPrintOfTheRange_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("groups");   // the group column's values, in print order
    QTest::newRow("losses by room") << 40 << 0 << "报损汇总报表(按库房汇总)" << QStringList{"1", "1", "2"};
    QTest::newRow("losses by bill") << 400 << 0 << "报损明细报表(按单据汇总)" << QStringList{"LS02", "LS03", "LS04"};
    QTest::newRow("overflows by room") << 49 << 1 << "升溢汇总报表(按库房汇总)" << QStringList{"1", "1", "2"};
    QTest::newRow("overflows by bill") << 48 << 1 << "升溢明细报表(按单据汇总)" << QStringList{"LS02", "LS03", "LS04"};
}

void TestRptLoss::groupedPrintOfTheRange()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QStringList, groups);
    const QDate first(m_day.year(), m_day.month(), 1);
    const QString room1 = QStringLiteral("1"), room2 = QStringLiteral("2"), drug = QStringLiteral("A");
    lossBill(QStringLiteral("LS01"), type, room1, drug, "3", QDateTime(first.addDays(-1), QTime(23, 59, 59)));
    lossBill(QStringLiteral("LS02"), type, room1, drug, "1", QDateTime(first, QTime(0, 0, 0)));
    lossBill(QStringLiteral("LS03"), type, room1, drug, "1", QDateTime(first, QTime(9, 0, 0)));
    lossBill(QStringLiteral("LS04"), type, room2, drug, "2", QDateTime(first, QTime(10, 0, 0)));
    // The other type in the same room and range is never in the print-out.
    lossBill(QStringLiteral("LS05"), 1 - type, room2, drug, "4", QDateTime(first, QTime(11, 0, 0)));

    Msg::Script script;
    QStringList merge;
    QString windowCaption = QStringLiteral("窗口标题");
    bool byDate = true;
    RowSet rs;   // the window's rows never reach this print-out
    QString start = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    QString end = first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QVERIFY(GetReportINfoKC(3, kind, merge, windowCaption, byDate, rs, start, end, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    QCOMPARE(m_outputs.size(), 1);
    const Rpt::Report &r = m_outputs.last().second;
    QCOMPARE(r.caption, kind == 40 ? windowCaption : caption);
    const QString key = kind == 40 || kind == 49 ? QStringLiteral("库房编码") : QStringLiteral("单据号");
    QStringList keys;
    for (int i = 0; i < r.data.rowCount(); ++i)
        keys << r.data.value(i, key).toString().trimmed();
    QCOMPARE(keys, groups);

    const QString text = printed(QStringLiteral("grouped%1").arg(kind));
    QVERIFY2(text.contains(Shop + windowCaption), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从") + start + QStringLiteral(" 到") + end), qPrintable(text));
    const QStringList subtotals = amountsAfter(text, QStringLiteral("小计金额：(元)"));
    const QStringList expected = key == QStringLiteral("库房编码") ? QStringList{"10.00", "10.00"}
                                                                    : QStringList{"5.00", "5.00", "10.00"};
    QCOMPARE(subtotals, expected);
    QCOMPARE(amountsAfter(text, QStringLiteral("合计金额：(元)")), QStringList{"20.00"});
}

// The window's rows: per room and drug summed (40), or every line of each
// bill (400), of the range only.
void TestRptLoss::windowRowsOfTheRange()
{
    const QString room1 = QStringLiteral("1"), drug = QStringLiteral("A");
    lossBill(QStringLiteral("LS01"), 0, room1, drug, "3", QDateTime(m_day.addDays(-1), QTime(23, 59, 59)));
    lossBill(QStringLiteral("LS02"), 0, room1, drug, "1", QDateTime(m_day, QTime(0, 0, 0)));
    lossBill(QStringLiteral("LS03"), 0, room1, drug, "2", QDateTime(m_day, QTime(23, 59, 59)));
    Msg::Script script;
    for (int kind : {40, 400}) {
        QStringList merge;
        QString caption;
        bool byDate = true;
        RowSet rs;
        QString start = m_day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        QString end = m_day.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
        QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
        const RowSet rows = rs.withMoney(LossKindsServer::moneyColumns());
        QCOMPARE(rows.count(), kind == 40 ? 1 : 2);
        Money total;
        for (int r = 0; r < rows.count(); ++r)
            total += rows.value(r, QStringLiteral("小计金额")).value<Money>();
        QCOMPARE(total, m("15"));
        QCOMPARE(rows.value(0, QStringLiteral("库房名称")).toString(), QStringLiteral("零售一柜"));
    }
    QVERIFY(script.shown().isEmpty());
}

// A day's report holds the bills stamped within its last second, kept to
// the millisecond (23:59:59.400), and none of the next day's 00:00:00: of
// each type 1 盒 (5.00) on the day and 2 盒 the next, in the window's rows
// and in the grouped print-out's lines.
void TestRptLoss::rangeEndsWithItsLastSecond_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");   // 2 the window's rows, 3 the print-out's lines
    QTest::addColumn<QString>("figure");   // 小计金额 summed over the rows, or the lines printed
    for (int kind : {40, 400, 49, 48}) {
        QTest::addRow("%d window", kind) << kind << 2 << "5.00";
        QTest::addRow("%d print", kind) << kind << 3 << "1";
    }
}

void TestRptLoss::rangeEndsWithItsLastSecond()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QString, figure);
    const QDate day(2025, 3, 31);
    const QDateTime end(day, QTime(23, 59, 59)), next(day.addDays(1), QTime(0, 0));
    const QString room = QStringLiteral("1"), drug = QStringLiteral("A");
    for (int type : {0, 1}) {
        const QString no = QStringLiteral("LS%1").arg(type);
        lossBill(no, type, room, drug, "1", end);
        // The store keeps the fraction as the server engine keeps a stamp's.
        conn().exec(QStringLiteral("UPDATE LossForm SET CreateDate = ? WHERE FormNo = ?"),
                    {QDateTime(day, QTime(23, 59, 59, 400)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), no});
        lossBill(QStringLiteral("LS%1N").arg(type), type, room, drug, "2", next);
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM LossForm WHERE CreateDate > ? AND CreateDate < ?"), {end, next})
                 .toInt(),
             2);

    Msg::Script script;
    QStringList merge;
    QString caption = QStringLiteral("报表");
    bool byDate = true;
    RowSet rs;
    QString start = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    QString endText = end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(GetReportINfoKC(mode, kind, merge, caption, byDate, rs, start, endText, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    if (mode == 3) {
        QCOMPARE(m_outputs.size(), 1);
        QCOMPARE(QString::number(m_outputs.last().second.data.rowCount()), figure);
        return;
    }
    const RowSet rows = rs.withMoney(LossKindsServer::moneyColumns());
    Money total;
    for (int r = 0; r < rows.count(); ++r)
        total += rows.value(r, QStringLiteral("小计金额")).value<Money>();
    QCOMPARE(total.toString(2), figure);
}

// At the head office a loss of 1 盒 (cost 5.00) checked in room 1, then
// 报损报溢报表 › 报损汇总报表(按库房进行汇总) › 预览.
void TestRptLoss::fromTheMenuPreviewed()
{
    lossBill(QStringLiteral("LS10"), 0, QStringLiteral("1"), QStringLiteral("A"), "1", QDateTime(m_day, QTime(12, 0, 0)));
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QAction *group = main->menuItem(QStringLiteral("mnuReportLoss"));
    QVERIFY(group);
    QCOMPARE(group->text(), QStringLiteral("报损报溢报表(&B)"));
    QAction *item = main->menuItem(QStringLiteral("mnuRpt40"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("报损汇总报表(按库房进行汇总)(&K)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    auto *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:40")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("报损汇总报表(按库房汇总)"));
    QCOMPARE(w->shownRows().count(), 1);
    w->toolButtonClick(QStringLiteral("Preview"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(m_outputs.last().first, 3);
    const Rpt::Report &r = m_outputs.last().second;
    QCOMPARE(r.data.rowCount(), 1);
    QCOMPARE(r.data.value(0, QStringLiteral("库房编码")).toString().trimmed(), QStringLiteral("1"));
    const QString text = printed(QStringLiteral("menu"));
    QVERIFY2(text.contains(Shop + QStringLiteral("报损汇总报表(按库房汇总)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("库房编码：")), qPrintable(text));
    QCOMPARE(amountsAfter(text, QStringLiteral("小计金额：(元)")), QStringList{"5.00"});
    QCOMPARE(amountsAfter(text, QStringLiteral("合计金额：(元)")), QStringList{"5.00"});
}

QTEST_MAIN(TestRptLoss)
#include "tst_rpt_loss.moc"
