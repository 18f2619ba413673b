// The cashier's settlement and the day close windows offscreen on a store
// database: the once-a-day rules, loading by date, the sale-line filters, the
// button states, a refused save, the reports as PDF and the ticket.
#include "Connections.h"
#include "CounterFixture.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmDayReport.h"
#include "FrmSkyjs.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "RetailFixture.h"
#include "RetailReturn.h"
#include "RetailSettle.h"
#include "RptRender.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <memory>

using RetailFixture::cashReturn;
using RetailFixture::cashSale;
using RetailFixture::settled;
using RetailSettle::Kind;

namespace {
// Looked up anew at each call instead of being held, because init() builds a new store for each
// test and a kept reference could outlive it.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Reads the first value of the query as an int. QVariant::toInt gives 0 for a null or non-numeric
// value, so the SQL passed in should be a COUNT.
int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

// Returns the trimmed cells under one header, top to bottom, for comparison with an expected list.
// Row 0 holds the headers. An unknown header gives an empty list, and if a header occurs twice the
// last one wins, since the loop does not stop at a match.
QStringList column(const FlexGrid *g, const QString &header)
{
    int col = -1;
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == header)
            col = c;
    QStringList out;
    if (col < 0)
        return out;
    // Data rows only: the totals row says "合计" and carries no 单据号.
    const int noCol = [&] {
        // Column 1 stands in when the grid has no 单据号 header, so the row filter below then tests
        // column 1 for both of its conditions.
        for (int c = 0; c < g->cols(); ++c)
            if (g->textMatrix(0, c) == QStringLiteral("单据号"))
                return c;
        return 1;
    }();
    // A row has to pass both tests: a filled 单据号 cell, which also drops blank rows, and a column 1
    // that is not the totals label.
    for (int r = 1; r < g->rows(); ++r)
        if (!g->textMatrix(r, noCol).trimmed().isEmpty() && g->textMatrix(r, 1).trimmed() != QStringLiteral("合计"))
            out << g->textMatrix(r, col).trimmed();
    return out;
}

// Finds the first row whose column 1 equals the text after trimming. The search starts below the
// header row, so a hit is at least 1 and a miss is -1; callers test for > 0 before they use the
// row.
int rowOf(const FlexGrid *g, const QString &text)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->textMatrix(r, 1).trimmed() == text)
            return r;
    return -1;
}

// Acts as a user's click without a mouse event. The row is made current first so that a slot
// reading the grid's current row sees the new one. Grid rows count the header as row 0 while the
// model starts at the first data row, so grid row 3 is model row 2.
void clickRow(FlexGrid *g, int row)
{
    g->setRow(row);
    emit g->clicked(g->model()->index(row - 1, 1));
}

// The stored 合计金额 of a settlement.
QString rowsTotal(Kind kind, const QString &formNo)
{
    // Reads the items back through printItems, so it checks what was stored and not what a window
    // shows. Without a 合计金额 item the result is a null string, which cannot equal an expected
    // amount.
    const RowSet rs = RetailSettle::printItems(conn(), kind, formNo);
    for (int i = 0; i < rs.count(); ++i)
        if (rs.text(i, QStringLiteral("项目名称")).trimmed() == QStringLiteral("合计金额"))
            return rs.value(i, QStringLiteral("金额")).value<Money>().toString(2);
    return QString();
}

// Needs the pdftotext program on the path. The final "-" sends the text to standard output and
// -layout keeps the columns of a report line together. If the program does not start or gives
// nothing within 30 seconds, the text is empty and the callers' contains() checks fail.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each one
// and around each data row. A slot ending in _data supplies the rows for the slot of the same name
// and is not run as a test itself. Helpers such as printed() must therefore stay out of the slots
// section.
class TstRetailSettle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cashier_same_day();
    void day_close_same_day();
    void earlier_close_does_not_block_data();
    void earlier_close_does_not_block();
    void todays_close_ending_yesterday_data();
    void todays_close_ending_yesterday();
    void load_by_date_data();
    void load_by_date();
    void sale_lines_filter_data();
    void sale_lines_filter();
    void refused_save();
    void reports_pdf();
    void ticket();
    void must_show();
    void late_bill_in_next_close_data();
    void late_bill_in_next_close();
    void keyboard_settlement();

private:
    // Prints through the report hook into PDFs; returns their texts in order.
    QStringList printed(const std::function<void()> &print, QVector<bool> *modal = nullptr);
    // Owns the database and the file folder of the current test. It is made in init() and dropped
    // in cleanup(), so nothing stored by one test reaches the next.
    std::unique_ptr<TestStore> m_store;
    // Time of the first seeded sale; tests that add sales place them a few seconds after it to
    // keep the order fixed.
    QDateTime m_saleTime;
};

void TstRetailSettle::init()
{
    // The store has to exist before anything else here, as seeding, the sign-in and the sales all
    // work on it.
    m_store = std::make_unique<TestStore>();
    RetailFixture::seed(m_store->conn());
    RetailFixture::signIn();
    gSysPara.ShopName = QStringLiteral("康宁药房");
    // The station settings are globals that outlive a test, so they are set again each time. With
    // SalePrint at 0 the print button goes to the report hook; ticket() sets it to 1 to reach the
    // printer port.
    gStation.SalePrint = 0;
    gStation.PrePrint = 1;
    // Sales of this morning (or a minute ago, just after midnight), one per room.
    const QDateTime now = conn().serverNow();
    // Keeps the sales on today's date. At 15:00 the sale is at 14:00; at 00:20 an hour back would
    // be 23:20 yesterday, so the later value, 00:00:01 today, is taken.
    m_saleTime = std::max(now.addSecs(-3600), QDateTime(now.date(), QTime(0, 0, 1)));
    // 2 x 12 = 24.00 in room 01 and 1 x 12 = 12.00 in room 02 at the full 100 percent, which gives
    // the 36.00 that several tests expect as the total.
    cashSale(conn(), QStringLiteral("1001"), "2", "12", "100", QStringLiteral("01"), m_saleTime);
    cashSale(conn(), QStringLiteral("1002"), "1", "12", "100", QStringLiteral("02"), m_saleTime.addSecs(1));
}

void TstRetailSettle::cleanup()
{
    // The hook set by printed() refers to its local variables and to m_store, so it is removed
    // before the store is destroyed.
    SettleFrame::setReportOutput({});
    m_store.reset();
}

// Installs a hook that exports each report to a PDF, runs the given action and removes the hook
// again. The modal flags are appended and never cleared, so a caller may collect them over several
// calls with one vector.
QStringList TstRetailSettle::printed(const std::function<void()> &print, QVector<bool> *modal)
{
    QStringList texts;
    int n = 0;
    SettleFrame::setReportOutput([&](const Rpt::Report &r, bool isModal) {
        // Numbering restarts at 1 with each call, so a later call reuses report1.pdf. That works
        // because the text is read inside the hook, straight after the export.
        const QString pdf = m_store->env.file(QStringLiteral("report%1.pdf").arg(++n));
        QString error;
        // QVERIFY2 returns from the lambda only, not from the test. A failed export is recorded as
        // a failure and leaves the list one text short, while the print action carries on.
        QVERIFY2(Rpt::exportPdf(r, pdf, &error), qPrintable(error));
        texts << pdfText(pdf);
        if (modal)
            *modal << isModal;
    });
    print();
    SettleFrame::setReportOutput({});
    return texts;
}

void TstRetailSettle::cashier_same_day()
{
    FrmSkyjs w;
    QVERIFY(w.CmdJs->isEnabled());
    QVERIFY(!w.CmdPrint->isEnabled());
    // With no earlier settlement the period starts at this fixed date, so the first settlement
    // takes in all the sales before it.
    QCOMPARE(w.LblJstimeFrom->text(), QStringLiteral("2000-01-01 00:00:00"));
    QCOMPARE(w.LblJsr->text(), QStringLiteral("0001-系统管理员"));
    {
        Msg::Script script;
        // One answer serves both messages: the question takes it, and the success notice that
        // follows needs none. Both still appear in texts().
        script.answer(Msg::AnsYes);
        w.CmdJs->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("收款员每天只能做一次结算，您确定结算吗？"),
                                              QStringLiteral("单据保存成功！！")}));
        QCOMPARE(script.shown().first().title, QStringLiteral("结算提示"));
        QVERIFY(script.violations().isEmpty());
    }
    const QString no = w.LblJsDh->text();
    QVERIFY2(no.startsWith(QStringLiteral("UJ")), qPrintable(no));
    QVERIFY(w.CmdPrint->isEnabled());
    // The cashier's button stays enabled after settling because a second click offers the stored
    // settlement. The day close window disables its button instead.
    QVERIFY(w.CmdJs->isEnabled());

    // A second click asks to look at today's settlement instead; No changes nothing.
    w.LblJsDh->clear();
    // Number and print button are put back to their unsettled state so that the two answers can be
    // told apart: No must leave them so, Yes must fill them again.
    w.CmdPrint->setEnabled(false);
    {
        Msg::Script script;
        script.answer(Msg::AnsNo);
        w.CmdJs->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("您今日已经结帐，是否查看结算信息？")});
        QVERIFY(w.LblJsDh->text().isEmpty());
        QVERIFY(!w.CmdPrint->isEnabled());
    }
    {
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.CmdJs->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("您今日已经结帐，是否查看结算信息？")});
    }
    // The same number and a single UserJsForm row together show that Yes loaded the stored
    // settlement and did not make a second one.
    QCOMPARE(w.LblJsDh->text(), no);
    QVERIFY(w.CmdPrint->isEnabled());
    QCOMPARE(w.CmbJsType->currentIndex(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserJsForm")), 1);

    // The stored items: heading rows in blue with no amount, amount rows "0.00".
    w.CmbJsType->setCurrentIndex(0);
    const int heading = rowOf(w.grdData, QStringLiteral("销售"));
    QVERIFY(heading > 0);
    QCOMPARE(w.grdData->cellForeColor(heading, 1), QColor(0, 0, 255));
    // Column 4 carries the row kind: "a" for a heading, whose amount in column 2 is empty, and "b"
    // for a row with an amount.
    QCOMPARE(w.grdData->textMatrix(heading, 4), QStringLiteral("a"));
    QVERIFY(w.grdData->textMatrix(heading, 2).isEmpty());
    const int total = rowOf(w.grdData, QStringLiteral("合计金额"));
    QVERIFY(total > 0);
    QCOMPARE(w.grdData->textMatrix(total, 2), QStringLiteral("36.00"));
    QCOMPARE(w.grdData->textMatrix(total, 4), QStringLiteral("b"));
    // The list ends in a row with no name, so the last grid row is not an item.
    QVERIFY(w.grdData->textMatrix(w.grdData->rows() - 1, 1).isEmpty());

    // The sale-line columns: times wide, help codes hidden.
    for (int c = 1; c < w.grdDetail->cols(); ++c) {
        const QString h = w.grdDetail->textMatrix(0, c);
        if (h == QStringLiteral("销售时间"))
            QCOMPARE(w.grdDetail->colWidth(c), 1800);
        else if (h.startsWith(QStringLiteral("助记符")))
            QCOMPARE(w.grdDetail->colWidth(c), 0);
    }
}

void TstRetailSettle::day_close_same_day()
{
    {
        // The window lives in its own scope so that it is gone before the second one opens; what
        // that one shows can then come only from the database.
        FrmDayReport w;
        QVERIFY(w.CmdJs->isEnabled());
        QVERIFY(!w.CmdPrint->isEnabled());
        QVERIFY(w.CmdKcPrint->isEnabled());
        QCOMPARE(w.CmbJsType->currentIndex(), 1);
        QCOMPARE(w.CmbBrow->currentIndex(), 0);
        Msg::Script script;
        // No does nothing.
        script.answer(Msg::AnsNo).answer(Msg::AnsYes);
        w.CmdJs->click();
        QVERIFY(w.LblJsDh->text().isEmpty());
        QVERIFY(w.CmdJs->isEnabled());
        w.CmdJs->click();
        const QString q = QStringLiteral("每天只能做一次日结算。做日结算时，请停止其他操作工作。您确定当日结算吗？");
        QCOMPARE(script.texts(), (QStringList{q, q, QStringLiteral("单据保存成功！！")}));
        QVERIFY(script.violations().isEmpty());
        QVERIFY2(w.LblJsDh->text().startsWith(QStringLiteral("RJ")), qPrintable(w.LblJsDh->text()));
        QVERIFY(!w.CmdJs->isEnabled());
        QVERIFY(w.CmdPrint->isEnabled());
        QVERIFY(w.CmdKcPrint->isEnabled());
    }
    // Reopened the same day: today's close is shown and no second one offered.
    const QString no = conn().scalar(QStringLiteral("SELECT DayJsFormNo FROM DayJsForm")).toString().trimmed();
    // Unlike the cashier's window, this one loads today's close while opening, without a click or
    // a question.
    FrmDayReport again;
    QVERIFY(!again.CmdJs->isEnabled());
    QVERIFY(again.CmdPrint->isEnabled());
    QCOMPARE(again.LblJsDh->text(), no);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM DayJsForm")), 1);
}

void TstRetailSettle::earlier_close_does_not_block_data()
{
    // The kind travels as an int, which QFETCH handles without registering the enum, and is cast
    // back with Kind(kind). Two other tests call this function for the same rows.
    QTest::addColumn<int>("kind");
    QTest::newRow("cashier") << int(Kind::User);
    QTest::newRow("day") << int(Kind::Day);
}

void TstRetailSettle::earlier_close_does_not_block()
{
    QFETCH(int, kind);
    // Yesterday's close ended at 23:59:59 yesterday.
    const QDateTime end(QDate::currentDate().addDays(-1), QTime(23, 59, 59));
    // The last argument says how many days back the settlement is dated: 1 is yesterday, 0 is
    // today. It is separate from the end of the period, and the once-a-day rule looks at this
    // date.
    settled(conn(), Kind(kind), QDateTime(QDate(2000, 1, 1), QTime(0, 0)), end, 1);
    std::unique_ptr<SettleFrame> w;
    if (Kind(kind) == Kind::Day)
        w = std::make_unique<FrmDayReport>();
    else
        w = std::make_unique<FrmSkyjs>();
    // A new period starts exactly where the last one ended, with no second added.
    QCOMPARE(w->LblJstimeFrom->text(), QStringLiteral("%1 23:59:59").arg(end.date().toString(Qt::ISODate)));
    QVERIFY(w->CmdJs->isEnabled());
    QVERIFY(w->LblJsDh->text().isEmpty());
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w->CmdJs->click();
    // Two messages mean the question and the success notice. The offer to view today's settlement
    // would have been the only message.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().last(), QStringLiteral("单据保存成功！！"));
}

void TstRetailSettle::todays_close_ending_yesterday_data()
{
    earlier_close_does_not_block_data();
}

void TstRetailSettle::todays_close_ending_yesterday()
{
    QFETCH(int, kind);
    // Saved just after midnight for a period that ended before it (the day
    // window was opened late yesterday): it is today's settlement.
    const QDateTime end(QDate::currentDate().addDays(-1), QTime(23, 50, 0));
    // Dated today although its period ended at 23:50 yesterday. A rule that looked at the period's
    // end would wrongly allow another settlement today.
    const QString no = settled(conn(), Kind(kind), QDateTime(QDate(2000, 1, 1), QTime(0, 0)), end, 0);
    QVERIFY(!no.isEmpty());
    // The two windows report the same fact differently: the day close shows it on opening, while
    // the cashier's window asks after a click. Hence the early return.
    if (Kind(kind) == Kind::Day) {
        FrmDayReport w;
        QVERIFY(!w.CmdJs->isEnabled());
        QVERIFY(w.CmdPrint->isEnabled());
        QCOMPARE(w.LblJsDh->text(), no);
        return;
    }
    FrmSkyjs w;
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.CmdJs->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您今日已经结帐，是否查看结算信息？")});
    QCOMPARE(w.LblJsDh->text(), no);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserJsForm")), 1);
}

void TstRetailSettle::load_by_date_data()
{
    earlier_close_does_not_block_data();
}

void TstRetailSettle::load_by_date()
{
    QFETCH(int, kind);
    const QDateTime from(QDate::currentDate().addDays(-3), QTime(8, 0, 0));
    const QDateTime to(QDate::currentDate().addDays(-2), QTime(21, 30, 15));
    const QString no = settled(conn(), Kind(kind), from, to, 2);
    std::unique_ptr<SettleFrame> w;
    if (Kind(kind) == Kind::Day)
        w = std::make_unique<FrmDayReport>();
    else
        w = std::make_unique<FrmSkyjs>();
    // Kept for comparison: picking a date without a settlement must leave the period start as it
    // was when the window opened.
    const QString start = w->LblJstimeFrom->text();
    // A date without a settlement changes nothing.
    w->dtpJsTime->setDate(QDate::currentDate().addDays(-1));
    QVERIFY(w->LblJsDh->text().isEmpty());
    QCOMPARE(w->LblJstimeFrom->text(), start);
    // Setting the date is the whole trigger; no button is pressed. The date matched is the day the
    // settlement is dated, two days back here.
    w->dtpJsTime->setDate(QDate::currentDate().addDays(-2));
    QCOMPARE(w->LblJsDh->text(), no);
    QCOMPARE(w->LblJstimeFrom->text(), SettleFrame::boundText(from));
    QCOMPARE(w->LblJstime->text(), SettleFrame::boundText(to));
    QCOMPARE(w->LblJsr->text(), QStringLiteral("0001-系统管理员"));
    // A settlement loaded by its date does not enable printing, unlike today's own, which does.
    QVERIFY(!w->CmdPrint->isEnabled());
    // These two checks hold for the day close window only. Its CmbBrow starts at 0 and moves to 1
    // once a past close is loaded.
    if (auto *d = dynamic_cast<FrmDayReport *>(w.get())) {
        QVERIFY(!d->CmdJs->isEnabled());
        QCOMPARE(d->CmbBrow->currentIndex(), 1);
    }
}

void TstRetailSettle::sale_lines_filter_data()
{
    // The columns are the text of the row to click, the text typed in the search box and the rooms
    // of the sale lines that should remain, in order. Clicking 合计金额 sets no room limit.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("rooms");
    QTest::newRow("all") << QStringLiteral("合计金额") << QString()
                         << QStringList{QStringLiteral("一号柜"), QStringLiteral("二号柜")};
    QTest::newRow("room") << QStringLiteral("二号柜") << QString() << QStringList{QStringLiteral("二号柜")};
    QTest::newRow("search") << QStringLiteral("合计金额") << QStringLiteral("YP1001") << QStringList{QStringLiteral("一号柜")};
    // Both filters apply together: room one sold only 1001, so a search for 1002 within it leaves
    // nothing.
    QTest::newRow("room and search") << QStringLiteral("一号柜") << QStringLiteral("YP1002") << QStringList{};
    // A lone apostrophe has to be taken as plain search text. No sale line contains it, so the
    // list is empty, and the test also expects no message.
    QTest::newRow("quote") << QStringLiteral("合计金额") << QStringLiteral("'") << QStringList{};
}

void TstRetailSettle::sale_lines_filter()
{
    QFETCH(QString, row);
    QFETCH(QString, search);
    QFETCH(QStringList, rooms);
    // The same row is run on both windows, since the filter is expected to behave alike in each.
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<SettleFrame> w;
        if (k == 0)
            w = std::make_unique<FrmSkyjs>();
        else
            w = std::make_unique<FrmDayReport>();
        // No answers are given, as filtering should raise no message. The script is there to
        // record one if it appears.
        Msg::Script script;
        const int r = rowOf(w->grdData, row);
        QVERIFY2(r > 0, qPrintable(row));
        // The search text goes in before the click, so that the lines read afterwards reflect both
        // filters.
        w->TxtMediSearch->setText(search);
        clickRow(w->grdData, r);
        QCOMPARE(column(w->grdDetail, QStringLiteral("货位")), rooms);
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
        // In the item view a click changes nothing and the search alone filters.
        if (!search.isEmpty()) {
            w->CmbJsType->setCurrentIndex(0);
            // Taken after the switch to the item view, because leaving the room view may change
            // the lines by dropping the room limit.
            const QStringList before = column(w->grdDetail, QStringLiteral("货位"));
            clickRow(w->grdData, 1);
            QCOMPARE(column(w->grdDetail, QStringLiteral("货位")), before);
        }
    }
}

void TstRetailSettle::refused_save()
{
    // The window must open before the rival close is stored. Opened later, it would show that
    // close with its button disabled and the save could not be tried.
    FrmDayReport w;
    // Another workstation closes the day first.
    settled(conn(), Kind::Day, SettleFrame::boundOf(w.LblJstimeFrom->text()), SettleFrame::boundOf(w.LblJstime->text()), 0);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.CmdJs->click();
    QCOMPARE(script.texts().last(), QStringLiteral("保存单据时，数据存储失败！！"));
    QCOMPARE(script.shown().last().title, QStringLiteral("错误"));
    QVERIFY(script.violations().isEmpty());
    // After a refusal the window stays in its unsettled state, with no number and no printing, and
    // the one stored close is the rival's.
    QVERIFY(w.LblJsDh->text().isEmpty());
    QVERIFY(!w.CmdPrint->isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM DayJsForm")), 1);
    // The refusal is also logged. The entry has to name the window and carry the error text after
    // "Errstr =".
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("FrmDayReport")) && text.contains(QStringLiteral("Errstr =")), qPrintable(text));
}

void TstRetailSettle::reports_pdf()
{
    FrmDayReport w;
    {
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.CmdJs->click();
    }
    const QString no = w.LblJsDh->text();
    // Shared by the next two printed() calls, so it ends up as true for the day report and then
    // false for the stock report.
    QVector<bool> modal;
    // The day report of the stored amount rows.
    w.CmbJsType->setCurrentIndex(0);
    QStringList texts = printed([&] { w.CmdPrint->click(); }, &modal);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("日结算报表")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("结算单号：") + no), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("分店名称：康宁药房")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("合计金额：(元)")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("36.00")), qPrintable(texts[0]));
    // The stock change report, by Esc, modeless.
    w.CmbJsType->setCurrentIndex(1);
    texts = printed([&] { QTest::keyClick(&w, Qt::Key_Escape); }, &modal);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(modal, (QVector<bool>{true, false}));
    QVERIFY2(texts[0].contains(QStringLiteral("康宁药房日结算库存变动报表")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("结算时间：从") + w.LblJstimeFrom->text()), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("药品1001")) && texts[0].contains(QStringLiteral("药品1002")),
             qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("一号柜")), qPrintable(texts[0]));
    // "变动打印库存显示空" with a room's row: that room alone.
    w.ChkReport->setChecked(true);
    // The current row picks the room, so it is set without a click. With the box ticked, only
    // 1002, sold in room two, may remain in the report.
    w.grdData->setRow(rowOf(w.grdData, QStringLiteral("二号柜")));
    texts = printed([&] { w.CmdKcPrint->click(); });
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("药品1002")) && !texts[0].contains(QStringLiteral("药品1001")),
             qPrintable(texts[0]));
}

void TstRetailSettle::ticket()
{
    FrmSkyjs w;
    {
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.CmdJs->click();
    }
    // Switched only after the settlement is saved, so that the print click below is what writes
    // the ticket.
    gStation.SalePrint = 1;
    gStation.LPT = QStringLiteral("TRUE");
    gStation.USB = QStringLiteral("FALSE");
    // The port name is an ordinary file in the test folder, so the bytes meant for the printer can
    // be read back.
    gStation.DKNAME = m_store->env.file(QStringLiteral("port.bin"));
    gStation.Row = QStringLiteral("0");
    w.CmbJsType->setCurrentIndex(0);
    w.CmdPrint->click();
    QFile f(gStation.DKNAME);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The ticket is written in GBK, so Chinese text is encoded before the search. Digits have the
    // same bytes in ASCII and GBK, which lets the amount be a plain literal.
    QVERIFY(bytes.contains(Gbk::encode(w.LblJsDh->text())));
    QVERIFY(bytes.contains(Gbk::encode(QStringLiteral("合计金额"))));
    QVERIFY(bytes.contains("36.00"));
}

void TstRetailSettle::must_show()
{
    // A sale of 2 at 10.000 less 10 % (18.00), one of them returned (9.00).
    const QString sale = cashSale(conn(), QStringLiteral("1003"), "2", "10", "90", QStringLiteral("01"), m_saleTime.addSecs(2));
    // The return refers to the sale by its number and gives the discounted price, 10 x 90 % = 9.
    // It must end as Checked, or the close would have no return to report.
    const RetailReturn::Result r = cashReturn(conn(), sale, QStringLiteral("1003"), "1", "9", QStringLiteral("01"));
    QVERIFY2(r.outcome == RetailReturn::Outcome::Checked, qPrintable(r.error));
    {
        FrmDayReport w;
        QVERIFY(w.CmdJs->isEnabled());
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.CmdJs->click();
        QCOMPARE(script.texts().last(), QStringLiteral("单据保存成功！！"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM DayJsForm WHERE DayJsFormNo LIKE 'RJ%'")), 1);
        // Saving the day close also stores a stock close, with its own number starting with SJ.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockJsForm WHERE StockJsFormNo LIKE 'SJ%'")), 1);
        // Medicine 1003 has both a sale and a return but takes a single row in the stock close.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockJsFormDetail WHERE MediId = '1003'")), 1);
        QVector<bool> modal;
        // The order of the clicks fixes the order of the texts: the settlement report first, then
        // the stock report.
        const QStringList texts = printed([&] {
            w.CmdPrint->click();
            w.CmdKcPrint->click();
        }, &modal);
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].contains(QStringLiteral("退货金额")), qPrintable(texts[0]));
        QVERIFY2(texts[1].contains(QStringLiteral("药品1003")), qPrintable(texts[1]));
        QVERIFY(script.violations().isEmpty());
    }
    FrmDayReport again;
    QVERIFY(!again.CmdJs->isEnabled());
}

void TstRetailSettle::late_bill_in_next_close_data()
{
    QTest::addColumn<bool>("day");
    QTest::newRow("cashier") << false;
    QTest::newRow("store") << true;
}

// A sale started before yesterday's close (its time before the close's end)
// and checked after it: the next close in the window counts it, once.
void TstRetailSettle::late_bill_in_next_close()
{
    QFETCH(bool, day);
    const Kind kind = day ? Kind::Day : Kind::User;
    const QDateTime end = conn().serverNow();
    // Dated yesterday although its period ends now. That leaves today's settlement open while the
    // period end lies after the sale added next.
    settled(conn(), kind, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), end, 1);
    // Thirty seconds before the close's end, yet entered after it. Choosing sales by time alone
    // would leave this one out of every close.
    cashSale(conn(), QStringLiteral("1001"), "1", "20", "100", QStringLiteral("01"), end.addSecs(-30));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    std::unique_ptr<SettleFrame> w;
    if (day)
        w = std::make_unique<FrmDayReport>();
    else
        w = std::make_unique<FrmSkyjs>();
    // The period starts at the end of the earlier close, later than the sale itself, and the sale
    // must be listed all the same.
    QCOMPARE(w->LblJstimeFrom->text(), SettleFrame::boundText(end));
    const int total = rowOf(w->grdData, QStringLiteral("合计金额"));
    QVERIFY(total > 0);
    // 1 x 20 = 20.00 alone. The 36.00 from init() belongs to the earlier close; counting it again
    // would give 56.00.
    QCOMPARE(w->grdData->textMatrix(total, 2), QStringLiteral("20.00"));
    w->CmdJs->click();
    QVERIFY2(w->LblJsDh->text().startsWith(day ? QStringLiteral("RJ") : QStringLiteral("UJ")), qPrintable(w->LblJsDh->text()));
    QCOMPARE(rowsTotal(kind, w->LblJsDh->text()), QStringLiteral("20.00"));
    // Every checked sale belongs to exactly one close.
    const QString mark = day ? QStringLiteral("DayJsFormNo") : QStringLiteral("UserJsFormNo");
    // An empty mark means the sale is in no close, so none may remain among the checked ones. The
    // column name is put in with arg() because SQL parameters can stand for values only.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE CheckerID <> '' AND %1 = ''").arg(mark)), 0);
}

// The cashier settles with the keyboard alone at 1024x768: 结帐 by its key,
// the question answered; every item the window lists is stored as shown.
void TstRetailSettle::keyboard_settlement()
{
    cashSale(conn(), QStringLiteral("1003"), "2", "10", "90", QStringLiteral("01"), m_saleTime.addSecs(2));
    FrmSkyjs w;
    w.resize(1024, 768);
    w.show();
    // The key goes to the focus widget, which exists only once the window is active, so the test
    // activates it and waits before pressing.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    // Alt+S is the mnemonic of the settle button. The script is in place beforehand to answer the
    // question it raises.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    // A mnemonic presses its button as a click would, a moment later.
    QTRY_COMPARE(script.texts(), (QStringList{QStringLiteral("收款员每天只能做一次结算，您确定结算吗？"),
                                              QStringLiteral("单据保存成功！！")}));
    const QString no = w.LblJsDh->text();
    QCOMPARE(no.size(), 20);
    // Only rows flagged "b" are read, as headings carry no amount to compare.
    const RowSet items = conn().query(
        QStringLiteral("SELECT Xmname, je FROM UserJsFormDetail WHERE UserJsFormNo = ? AND flag = 'b' ORDER BY DetailID"),
        {no});
    QVERIFY(!items.isEmpty());
    bool totalShown = false;
    for (int i = 0; i < items.count(); ++i) {
        const QString name = items.value(i, QStringLiteral("Xmname")).toString().trimmed();
        const QString amount = Money::fromStored(items.value(i, QStringLiteral("je"))).toString(2);
        bool found = false;
        // Name and amount must stand in the same grid row; the same amount beside another item
        // does not count. The cells are compared in any column, so the column order does not
        // matter.
        for (int r = 1; r < w.grdData->rows() && !found; ++r) {
            QStringList cells;
            for (int c = 0; c < w.grdData->cols(); ++c)
                cells << w.grdData->textMatrix(r, c).trimmed();
            found = cells.contains(name) && cells.contains(amount);
        }
        QVERIFY2(found, qPrintable(name + QLatin1Char(' ') + amount));
        // The day's sales: 2 x 12.00 and 2 x 10.000 less 10 % in one room,
        // 12.00 in the other.
        totalShown = totalShown || (name == QStringLiteral("合计金额") && amount == QLatin1String("54.00"));
    }
    QVERIFY(totalShown);
}

// Creates the QApplication that the windows need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstRetailSettle)
#include "tst_retail_settle.moc"
