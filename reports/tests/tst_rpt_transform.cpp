// The transfer report offscreen, messages scripted, over checked transfers
// of room 1 to room 2: the range of whole days on 刷新 and on every filter,
// the column widths, the print-out read back as PDF text, and the road from
// the menu.
#include "Connections.h"
#include "FlexGrid.h"
#include "FrmRptTransform.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReportTestSupport.h"
#include "RptRender.h"
#include "RptTransformServer.h"
#include "TestSupport.h"
#include "TransferReportFixture.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using TransferReportFixture::m;
using TransferReportFixture::transfer;

using ReportTestSupport::pdfText;

namespace {
// init puts this name into gSysPara, and the print-out tests then look for it directly in front of
// the report title.
const QString Shop = QStringLiteral("康宁药房");

// The tests work on the same connection object that DataEnv hands out. It is first asked for in
// initTestCase, after the TestStore has been made.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The column of a header; code columns are upper- or lower-case as the engine names them.
int column(const ReportQueryWindow &w, const QString &header)
{
    // Row 0 holds the headers, and the first match from the left wins. A header the grid lacks
    // gives -1, which columnTexts turns into an empty list.
    for (int c = 0; c < w.grdData->cols(); ++c)
        if (w.grdData->textMatrix(0, c).compare(header, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The texts of a column over the data rows (the total row left out).
QStringList columnTexts(const ReportQueryWindow &w, const QString &header)
{
    QStringList out;
    // A grid of two rows whose first data cell is blank counts as having no lines. An unknown
    // header gives the same empty list, so an empty result alone does not prove that the column is
    // there.
    const int c = column(w, header);
    if (c < 0 || (w.grdData->rows() == 2 && w.grdData->textMatrix(1, 0).isEmpty()))
        return out;
    // The last row is skipped as the total: with two lines the grid has four rows and r takes 1
    // and 2. This holds only while the total stands last, so a test that sorts the grid must read
    // the rows itself.
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        out << w.grdData->textMatrix(r, c);
    return out;
}

// Works the filter through the widgets, as a user would. All four inputs are set before the click
// because the click is what applies them, and conditions of earlier calls stay in force. ChkOr is
// written on every call, so the joiner of one condition does not carry over to the next.
void applyCondition(ReportQueryWindow &w, const QString &field, const QString &relation, const QString &value,
                    bool orJoin = false)
{
    w.ChkOr->setChecked(orJoin);
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(relation));
    w.txtValue->setText(value);
    QTest::mouseClick(w.cmdField, Qt::LeftButton);
}

// Every text of the grid, the total row included.
QStringList gridTexts(const ReportQueryWindow &w)
{
    // The texts go row by row into one flat list, headers first, so two grids compare equal only
    // if their columns, their lines and the order of both agree.
    QStringList out;
    for (int r = 0; r < w.grdData->rows(); ++r)
        for (int c = 0; c < w.grdData->cols(); ++c)
            out << w.grdData->textMatrix(r, c);
    return out;
}

// The filter as the query window applies it to any statement: the wrapped
// view, each line's drug name tested.
class PlainRoad : public FrmRptTransform {
protected:
    // The qualified call runs the base class's version although the object is a FrmRptTransform.
    // The rest is inherited, so this window and the real one differ only in how a filter becomes a
    // query.
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override
    {
        return ReportQueryWindow::filteredQuery(start, end, condition, conditionArgs);
    }
};
}

// One store serves the whole run, while the transfers, the globals and the recorded reports start
// afresh in init before each test and each data row. A test stores its transfers first, then opens
// the window, works its widgets and reads the grid or the recorded report.
class TestRptTransform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void wholeDaysOnEveryRoad_data();
    void wholeDaysOnEveryRoad();
    void aLineAsListed_data();
    void aLineAsListed();
    void drugNameFilterAsThePlainRoad_data();
    void drugNameFilterAsThePlainRoad();
    void columnWidths_data();
    void columnWidths();
    void emptyRangePrintsTitleAndConditionOnly();
    void printFollowsTheGridAfterAFilterAndASort();
    void printedRangeIsTheRangeOfTheRows();
    void fromTheMenuFilteredAndPreviewed();
    void layoutRowsWrittenOnce();

private:
    std::unique_ptr<FrmRptTransform> open();
    QString printed(const QString &name);

    // Made once in initTestCase and kept to the end. Drugs a test adds therefore stay for later
    // ones, since init empties only the two transfer tables.
    std::unique_ptr<TestStore> m_store;
    // Kept as a member because a failed QVERIFY or QCOMPARE returns from the test at once; cleanup
    // still runs and destroys the window.
    std::unique_ptr<FrmRptTransform> m_window;
    // Each report handed to onReport, with the key of the button that asked for it, such as
    // "Print" or "Preview". The newest is last.
    QList<QPair<Rpt::Report, QString>> m_reports;
    // The server's date, read again by each init. Transfer times are set relative to it, so they
    // fall inside or just outside the window's default range.
    QDate m_day;
};

void TestRptTransform::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    TransferReportFixture::seed(conn());
}

void TestRptTransform::cleanupTestCase()
{
    m_store.reset();
}

// Qt Test calls this before each test function and again before each data row, so a bill number
// such as DB01 can be used afresh every time.
void TestRptTransform::init()
{
    // Detail lines go before their heads, so no line is ever left without its bill.
    conn().exec(QStringLiteral("DELETE FROM TransFormDetail"));
    conn().exec(QStringLiteral("DELETE FROM TransForm"));
    // Every test's transfers find stock in room 1, whatever earlier ones moved.
    for (const char *drug : {"Y1", "Y2"})
        StoreFixture::addStock(conn(), QStringLiteral("1"), QString::fromLatin1(drug), QStringLiteral("B1"), m("100"));
    // Read from GetServerTime rather than the local clock. The text must be a plain yyyy-MM-dd
    // date, as any other form would give an invalid QDate and spoil every time built on it.
    m_day = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
    gVersion.Edition = 2;
    // Defaults first and then the one field the tests read, so settings changed by an earlier test
    // cannot leak in.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Cleared before registering, so that the registry starts from this window alone. The menu
    // test later finds its window by the registered name.
    WindowRegistry::clear();
    FrmRptTransform::registerWindow();
    m_reports.clear();
    // The hook is static and captures this, so it outlasts a single window; cleanup sets it back
    // to null so that no later call reaches into this object.
    FrmRptTransform::onReport = [this](const Rpt::Report &r, const QString &key) { m_reports.append({r, key}); };
}

// The windows go before the registry and the hook are reset. m_window is empty after the menu
// test, whose window is opened by frmMain.
void TestRptTransform::cleanup()
{
    m_window.reset();
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    FrmRptTransform::onReport = nullptr;
}

// Tests read the grid straight after this call without a refresh, so the rows are already listed
// when it returns. Transfers must therefore be stored before the window is opened.
std::unique_ptr<FrmRptTransform> TestRptTransform::open()
{
    auto w = std::make_unique<FrmRptTransform>();
    w->resize(1024, 700);
    w->show();
    return w;
}

// Renders the newest report to a PDF in the store's home directory and reads its text back. With
// no report it returns a marker text, which then shows up in the message of the failed check.
QString TestRptTransform::printed(const QString &name)
{
    if (m_reports.isEmpty())
        return QStringLiteral("<nothing printed>");
    return pdfText(m_reports.last().first, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// The pickers keep the times a user leaves them at (00:00:00 to 23:59:59);
// a line of midnight on the first day is listed on every road, a line of
// midnight after the last day on none.
void TestRptTransform::wholeDaysOnEveryRoad_data()
{
    QTest::addColumn<QStringList>("conditions");   // field|relation|value, joined with 或
    QTest::addColumn<QStringList>("bills");
    // The three bills inside the day. The test also stores DB00, one second before it, and DB04,
    // at the midnight that ends it; neither may appear in any row.
    const QStringList all{QStringLiteral("DB01"), QStringLiteral("DB02"), QStringLiteral("DB03")};
    QTest::newRow("刷新") << QStringList() << all;
    QTest::newRow("含有") << QStringList{QStringLiteral("药品名称|含有|阿莫")} << all;
    // DB04 meets the second condition but lies at the next midnight. It must stay out, so the
    // range has to bind both sides of the 或 and not just one of them.
    QTest::newRow("两个条件或") << QStringList{QStringLiteral("调拨单号|等于|DB01"), QStringLiteral("调拨单号|等于|DB04")}
                           << QStringList{QStringLiteral("DB01")};
    // DB00 and DB04 also differ from DB02, so only the range keeps them away.
    QTest::newRow("不等于") << QStringList{QStringLiteral("调拨单号|不等于|DB02")}
                         << QStringList{QStringLiteral("DB01"), QStringLiteral("DB03")};
    // Values are bound, "%" and "_" of 含有 taken literally.
    QTest::newRow("等于 a quoted text") << QStringList{QStringLiteral("药品名称|等于|1' or '1'='1")} << QStringList();
    // As a wildcard "%" would match every drug name and list all three bills; taken literally it
    // matches none.
    QTest::newRow("含有 %") << QStringList{QStringLiteral("药品名称|含有|%")} << QStringList();
    QTest::newRow("含有 _") << QStringList{QStringLiteral("调拨单号|含有|DB0_")} << QStringList();
}

void TestRptTransform::wholeDaysOnEveryRoad()
{
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, bills);
    using L = TransferReportFixture::Line;
    // Five bills sit on the edges of the day, with quantities 1, 1, 2, 3 and 4. Only the middle
    // three belong to it.
    transfer(QStringLiteral("DB00"), {L{QStringLiteral("Y1"), "1"}}, QDateTime(m_day.addDays(-1), QTime(23, 59, 59)));
    transfer(QStringLiteral("DB01"), {L{QStringLiteral("Y1"), "1"}}, QDateTime(m_day, QTime(0, 0, 0)));
    transfer(QStringLiteral("DB02"), {L{QStringLiteral("Y1"), "2"}}, QDateTime(m_day, QTime(12, 0, 0)));
    transfer(QStringLiteral("DB03"), {L{QStringLiteral("Y1"), "3"}}, QDateTime(m_day, QTime(23, 59, 59)));
    transfer(QStringLiteral("DB04"), {L{QStringLiteral("Y1"), "4"}}, QDateTime(m_day.addDays(1), QTime(0, 0, 0)));

    // Created before the window so that messages during opening are caught too. The closing check
    // that shown() is empty proves that the whole run raised none.
    Msg::Script script;
    m_window = open();
    FrmRptTransform &w = *m_window;
    QCOMPARE(w.windowTitle(), QStringLiteral("调拨管理报表"));
    QCOMPARE(w.dtpStart->dateTime(), QDateTime(m_day, QTime(0, 0, 0)));
    QVERIFY(w.RefreshData());
    // The first condition joins with 并且 semantics, as there is nothing to be an alternative to;
    // later ones are joined by 或.
    for (int i = 0; i < conditions.size(); ++i) {
        const QStringList p = conditions.at(i).split(QLatin1Char('|'));
        applyCondition(w, p[0], p[1], p[2], i > 0);
    }
    QCOMPARE(columnTexts(w, QStringLiteral("调拨单号")), bills);
    QVERIFY(script.shown().isEmpty());
    // The line keeps its full date and time.
    if (!bills.isEmpty() && bills.first() == QLatin1String("DB01"))
        QCOMPARE(columnTexts(w, QStringLiteral("调拨时间")).first(), m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
}

// One line as both engines list it: checked, and not yet checked from a room
// no longer in the room list.
void TestRptTransform::aLineAsListed_data()
{
    // The date is left as %1 in the cells because a data function runs before the init of its
    // rows, so m_day may not be set yet. The test fills it in.
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("cells");   // header=text
    QTest::newRow("checked") << true
                             << QStringList{"调拨单号=DB01", "源库房=零售一柜", "目的库房=零售二柜", "药品编号=Y1",
                                            "药品名称=阿莫西林胶囊", "生产厂家=华康药厂", "单位=盒", "批号=B1",
                                            "数量=20.00", "成本价=8.000", "零售价=12.00",
                                            "调拨时间=%1 08:09:10", "操作员=0002", "复核人=0002"};
    // Room 9 has no name to show, yet the line must still be listed, with an empty 源库房 and an
    // empty 复核人.
    QTest::newRow("unchecked, room gone") << false
                                          << QStringList{"调拨单号=DB01", "源库房=", "目的库房=零售二柜", "数量=20.00",
                                                         "调拨时间=%1 08:09:10", "复核人="};
}

void TestRptTransform::aLineAsListed()
{
    QFETCH(bool, checked);
    QFETCH(QStringList, cells);
    // The half second is deliberate: the grid must show 08:09:10, with the fraction neither
    // printed nor rounded up.
    const QDateTime at(m_day, QTime(8, 9, 10, 500));
    if (checked) {
        transfer(QStringLiteral("DB01"), {{QStringLiteral("Y1"), "20"}}, at);
    } else {
        // An unchecked bill is built by hand, head and detail in one transaction, without the step
        // that checks it.
        DataEnv &env = DataEnv::instance();
        Transaction t(conn());
        env.execute(QStringLiteral("TransFormAdd"),
                    {QStringLiteral("DB01"), QStringLiteral("1"), QStringLiteral("2"), QString(""), 1, 0, QStringLiteral("0002")});
        env.execute(QStringLiteral("TransFormDetailAdd"),
                    {QStringLiteral("DB01"), QStringLiteral("Y1"), QStringLiteral("B1"), QStringLiteral("HE"),
                     QVariant::fromValue(m("20")), 0, QStringLiteral("0002"), QVariant::fromValue(m("12")),
                     QVariant::fromValue(m("10")), QVariant::fromValue(m("8")), QStringLiteral("2028-06-30"), QVariant()});
        t.commit();
        // Neither call above is given the wanted time, so it is set afterwards, together with a
        // source room that is not in the room list.
        conn().exec(QStringLiteral("UPDATE TransForm SET CreateDate = ?, FromStockID = '9' WHERE TransFormNo = 'DB01'"), {at});
    }
    Msg::Script script;
    m_window = open();
    for (const QString &cell : cells) {
        const QString header = cell.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first "=", so "复核人=" yields an empty text and the cell is
        // expected to be blank.
        QString text = cell.section(QLatin1Char('='), 1);
        text.replace(QStringLiteral("%1"), m_day.toString(QStringLiteral("yyyy-MM-dd")));
        // Comparing with a list of one text also proves that exactly one line is listed.
        QCOMPARE(columnTexts(*m_window, header), QStringList{text});
    }
    QVERIFY(script.shown().isEmpty());
}

// 含有 on 药品名称 asks the drug table first: the same lines as the plain
// road, in the same order, alone or beside other conditions; letter case
// ignored, "%" and "_" literal, the range kept.
void TestRptTransform::drugNameFilterAsThePlainRoad_data()
{
    QTest::addColumn<QStringList>("conditions");   // field|relation|value, the first joiner of each after it
    QTest::addColumn<QStringList>("lines");        // bill drug, in the grid's order
    QTest::newRow("阿莫") << QStringList{"药品名称|含有|阿莫"} << QStringList{"DB01 Y1"};
    // "amox" must find both "Amox_50%片" (Y3) and "AMOXIL 胶囊" (Y4). DB04 holds Y3 as well but lies
    // on the next day.
    QTest::newRow("letter case") << QStringList{"药品名称|含有|amox"} << QStringList{"DB02 Y3", "DB03 Y4"};
    QTest::newRow("% literal") << QStringList{"药品名称|含有|%"} << QStringList{"DB02 Y3"};
    QTest::newRow("_ literal") << QStringList{"药品名称|含有|x_5"} << QStringList{"DB02 Y3"};
    QTest::newRow("quote") << QStringList{"药品名称|含有|1' or '1'='1"} << QStringList();
    QTest::newRow("none") << QStringList{"药品名称|含有|青霉素"} << QStringList();
    QTest::newRow("or 等于") << QStringList{"药品名称|含有|阿莫", "调拨单号|等于|DB03|or"}
                           << QStringList{"DB01 Y1", "DB03 Y4"};
    // "AMOX" leaves Y3 and Y4, and "50" then keeps Y3 alone.
    QTest::newRow("and 含有 twice") << QStringList{"药品名称|含有|AMOX", "药品名称|含有|50|and"}
                                  << QStringList{"DB02 Y3"};
    // DB02 has a line of Y3 and one of Y2. The filter works on lines, not whole bills, so only the
    // Y2 line stays.
    QTest::newRow("and another field") << QStringList{"调拨单号|含有|DB0", "药品名称|含有|板蓝根|and"}
                                     << QStringList{"DB02 Y2"};
}

void TestRptTransform::drugNameFilterAsThePlainRoad()
{
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, lines);
    const QPair<QString, QString> drugs[] = {{QStringLiteral("Y3"), QStringLiteral("Amox_50%片")},
                                             {QStringLiteral("Y4"), QStringLiteral("AMOXIL 胶囊")}};
    for (const auto &[id, name] : drugs) {
        // The drugs outlive a data row while init clears only transfers, so they are added on the
        // first row and found on the later ones. Their stock is topped up each time.
        if (!conn().scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {id}).isValid()) {
            StoreFixture::addDrug(conn(), id, {});
            conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"), {name, id});
        }
        StoreFixture::addStock(conn(), QStringLiteral("1"), id, QStringLiteral("B1"), m("100"));
    }
    using L = TransferReportFixture::Line;
    transfer(QStringLiteral("DB01"), {L{QStringLiteral("Y1"), "1"}}, QDateTime(m_day, QTime(0, 0, 0)));
    transfer(QStringLiteral("DB02"), {L{QStringLiteral("Y3"), "2"}, L{QStringLiteral("Y2"), "3"}},
             QDateTime(m_day, QTime(9, 0, 0)));
    transfer(QStringLiteral("DB03"), {L{QStringLiteral("Y4"), "4"}}, QDateTime(m_day, QTime(23, 59, 59)));
    transfer(QStringLiteral("DB04"), {L{QStringLiteral("Y3"), "5"}}, QDateTime(m_day.addDays(1), QTime(0, 0, 0)));

    Msg::Script script;
    m_window = open();
    PlainRoad plain;
    plain.show();
    // Both windows get the same refresh and the same conditions in the same order, so any
    // difference in their grids comes from filteredQuery.
    for (ReportQueryWindow *w : {static_cast<ReportQueryWindow *>(m_window.get()), static_cast<ReportQueryWindow *>(&plain)}) {
        QVERIFY(w->RefreshData());
        for (const QString &condition : conditions) {
            const QStringList p = condition.split(QLatin1Char('|'));
            // value(3) is empty when a condition names no joiner, so anything but "or" leaves
            // ChkOr unticked.
            applyCondition(*w, p[0], p[1], p[2], p.value(3) == QLatin1String("or"));
        }
    }
    QVERIFY(script.shown().isEmpty());
    QStringList listed;
    const QStringList bills = columnTexts(*m_window, QStringLiteral("调拨单号"));
    const QStringList ids = columnTexts(*m_window, QStringLiteral("药品编号"));
    for (int i = 0; i < bills.size(); ++i)
        listed << bills.at(i) + QLatin1Char(' ') + ids.value(i);
    QCOMPARE(listed, lines);
    // The lines above were checked by bill and drug only; this compares every cell, with headers
    // and total row, against the plain road.
    QCOMPARE(gridTexts(*m_window), gridTexts(plain));
    QCOMPARE(m_window->filterText(), plain.filterText());
}

void TestRptTransform::columnWidths_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("width");
    QTest::newRow("调拨单号") << QStringLiteral("调拨单号") << 1300;
    QTest::newRow("源库房") << QStringLiteral("源库房") << 1000;
    QTest::newRow("目的库房") << QStringLiteral("目的库房") << 1000;
    QTest::newRow("药品编号") << QStringLiteral("药品编号") << 1300;
    QTest::newRow("药品名称") << QStringLiteral("药品名称") << 1300;
    QTest::newRow("单位") << QStringLiteral("单位") << 500;
    QTest::newRow("数量") << QStringLiteral("数量") << 1200;
    QTest::newRow("批号") << QStringLiteral("批号") << 1200;
    QTest::newRow("调拨时间") << QStringLiteral("调拨时间") << 1600;
    // A width of 0 takes the column out of sight, but it must still be in the grid, since the test
    // looks it up by its header.
    QTest::newRow("药品助记符1") << QStringLiteral("药品助记符1") << 0;
    QTest::newRow("药品助记符3") << QStringLiteral("药品助记符3") << 0;
    QTest::newRow("FromStockID") << QStringLiteral("FromStockID") << 0;
    QTest::newRow("ToStockID") << QStringLiteral("ToStockID") << 0;
    QTest::newRow("UnitID") << QStringLiteral("UnitID") << 0;
    QTest::newRow("TransTime") << QStringLiteral("TransTime") << 0;
    // No width is given for these two, so it follows the header: two characters make 800 and three
    // make 1200, 400 for each.
    QTest::newRow("规格 by its length") << QStringLiteral("规格") << 800;
    QTest::newRow("成本价 by its length") << QStringLiteral("成本价") << 1200;
}

void TestRptTransform::columnWidths()
{
    QFETCH(QString, header);
    QFETCH(int, width);
    transfer(QStringLiteral("DB01"), {{QStringLiteral("Y1"), "1"}});
    Msg::Script script;
    m_window = open();
    const int c = column(*m_window, header);
    // Rejects -1 for a missing header and also column 0, which is not one of the report's columns.
    QVERIFY2(c > 0, qPrintable(header));
    QCOMPARE(m_window->grdData->colWidth(c), width);
}

void TestRptTransform::emptyRangePrintsTitleAndConditionOnly()
{
    transfer(QStringLiteral("DB01"), {{QStringLiteral("Y1"), "1"}});
    Msg::Script script;
    m_window = open();
    FrmRptTransform &w = *m_window;
    // The start is one second past midnight on purpose. The condition line must still read
    // 00:00:00, which shows that the range is widened to whole days.
    w.dtpStart->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1)));
    w.dtpEnd->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(23, 59, 59)));
    w.toolButton(QStringLiteral("Refresh"))->trigger();
    QVERIFY(columnTexts(w, QStringLiteral("调拨单号")).isEmpty());
    w.toolButton(QStringLiteral("Print"))->trigger();
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.last().second, QStringLiteral("Print"));
    // Zero rows means that the total row is not handed to the report either.
    QCOMPARE(m_reports.last().first.data.rowCount(), 0);
    const QString text = printed(QStringLiteral("empty"));
    QVERIFY2(text.contains(Shop + QStringLiteral("调拨管理报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从2001-01-01 00:00:00 到2001-01-01 23:59:59")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("DB01")) && !text.contains(QStringLiteral("阿莫西林胶囊")), qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// The print-out lists the rows the grid shows, in the grid's order: after a
// filter and a sort by 数量, up and then down.
void TestRptTransform::printFollowsTheGridAfterAFilterAndASort()
{
    using L = TransferReportFixture::Line;
    // Quantities 1, 3 and 2 make the order by 数量 (DB01, DB03, DB02) differ from the order of the
    // bills. DB04 holds another drug and must fall to the filter.
    transfer(QStringLiteral("DB01"), {L{QStringLiteral("Y1"), "1"}}, QDateTime(m_day, QTime(8, 0, 0)));
    transfer(QStringLiteral("DB02"), {L{QStringLiteral("Y1"), "3"}}, QDateTime(m_day, QTime(9, 0, 0)));
    transfer(QStringLiteral("DB03"), {L{QStringLiteral("Y1"), "2"}}, QDateTime(m_day, QTime(10, 0, 0)));
    transfer(QStringLiteral("DB04"), {L{QStringLiteral("Y2"), "4"}}, QDateTime(m_day, QTime(11, 0, 0)));
    Msg::Script script;
    m_window = open();
    FrmRptTransform &w = *m_window;
    applyCondition(w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("阿莫"));
    // The sort takes the current column, so the cell is placed before the double click. The first
    // call sorts upwards, the second downwards.
    w.grdData->setRow(1);
    w.grdData->setCol(column(w, QStringLiteral("数量")));
    const QStringList orders[] = {{QStringLiteral("DB01"), QStringLiteral("DB03"), QStringLiteral("DB02")},
                                  {QStringLiteral("DB02"), QStringLiteral("DB03"), QStringLiteral("DB01")}};
    for (const QStringList &order : orders) {
        w.grdData_DblClick();
        // The total row sorts among the lines.
        QStringList shown;
        // Reads every row, the last included, because after a sort the total may stand anywhere;
        // columnTexts would drop a real line instead.
        for (int r = 1; r < w.grdData->rows(); ++r)
            shown << w.grdData->textMatrix(r, column(w, QStringLiteral("调拨单号")));
        shown.removeAll(QStringLiteral("合计"));
        QCOMPARE(shown, order);
        w.toolButton(QStringLiteral("Preview"))->trigger();
        // A reference into m_reports, good only until the next report is appended, so it is taken
        // anew in each round.
        const Rpt::DataSource &data = m_reports.last().first.data;
        QStringList printedOrder;
        for (int r = 0; r < data.rowCount(); ++r)
            printedOrder << data.value(r, QStringLiteral("调拨单号")).toString();
        QCOMPARE(printedOrder, order);
        const QString text = printed(QStringLiteral("sorted"));
        // A bill missing from the text gives -1 from indexOf and breaks the rising chain, so this
        // checks presence and order together.
        QVERIFY2(text.indexOf(order[0]) >= 0 && text.indexOf(order[0]) < text.indexOf(order[1])
                     && text.indexOf(order[1]) < text.indexOf(order[2]) && !text.contains(QStringLiteral("DB04")),
                 qPrintable(text));
    }
    QVERIFY(script.shown().isEmpty());
}

// 20 盒 of a drug checked from room 1 to room 2 (beside 5 盒 of another):
// 库存报表(&D) › 调拨报表(&H) lists both lines with a 合计 row; 药品名称 含有
// part of the name keeps that drug alone, and 预览 prints it under the
// store's title and the condition line.
void TestRptTransform::fromTheMenuFilteredAndPreviewed()
{
    transfer(QStringLiteral("DB10"), {{QStringLiteral("Y1"), "20"}, {QStringLiteral("Y2"), "5"}});
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QAction *group = main->menuItem(QStringLiteral("mnuReportStock"));
    QVERIFY(group);
    QCOMPARE(group->text(), QStringLiteral("库存报表(&D)"));
    QAction *item = main->menuItem(QStringLiteral("mnuRptTransform"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("调拨报表(&H)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    // The window is opened by the menu and not owned by the test, so it is looked up in the
    // registry and m_window stays empty.
    auto *w = qobject_cast<FrmRptTransform *>(WindowRegistry::find(QStringLiteral("FrmRptTransform")));
    QVERIFY(w);

    QCOMPARE(columnTexts(*w, QStringLiteral("调拨单号")), (QStringList{QStringLiteral("DB10"), QStringLiteral("DB10")}));
    QCOMPARE(columnTexts(*w, QStringLiteral("源库房")), (QStringList{QStringLiteral("零售一柜"), QStringLiteral("零售一柜")}));
    QCOMPARE(columnTexts(*w, QStringLiteral("目的库房")), (QStringList{QStringLiteral("零售二柜"), QStringLiteral("零售二柜")}));
    QCOMPARE(columnTexts(*w, QStringLiteral("药品名称")),
             (QStringList{QStringLiteral("阿莫西林胶囊"), QStringLiteral("板蓝根颗粒")}));
    const QString today = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY(columnTexts(*w, QStringLiteral("调拨时间")).first().startsWith(today + QLatin1Char(' ')));
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), QStringLiteral("合计"));
    // Both sides are parsed as money, so the number of decimals shown does not matter: 20 and 5
    // must add up to 25.
    QCOMPARE(Money::parse(w->grdData->textMatrix(last, column(*w, QStringLiteral("数量")))), Money::parse(QStringLiteral("25")));

    applyCondition(*w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("阿莫"));
    QCOMPARE(w->sbFootPanel2->text(), QStringLiteral("[药品名称] LIKE '%阿莫%'"));
    QCOMPARE(columnTexts(*w, QStringLiteral("药品名称")), QStringList{QStringLiteral("阿莫西林胶囊")});
    QCOMPARE(Money::parse(columnTexts(*w, QStringLiteral("数量")).first()), Money::parse(QStringLiteral("20")));

    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.last().second, QStringLiteral("Preview"));
    const QString text = printed(QStringLiteral("menu"));
    QVERIFY2(text.contains(Shop + QStringLiteral("调拨管理报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从") + today + QStringLiteral(" 00:00:00 到") + today
                           + QStringLiteral(" 23:59:59")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("DB10")) && text.contains(QStringLiteral("阿莫西林胶囊"))
                 && !text.contains(QStringLiteral("板蓝根颗粒")),
             qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// The delivered rows of "调拨管理报表" are written by one routine that any
// schema step needing the layout may run: rows already there, delivered or
// set up by the user, stay as they are.
// The condition line states the range the rows were queried for: pickers
// moved after 刷新 change neither the rows nor the line.
void TestRptTransform::printedRangeIsTheRangeOfTheRows()
{
    using L = TransferReportFixture::Line;
    transfer(QStringLiteral("DB01"), {L{QStringLiteral("Y1"), "1"}}, QDateTime(m_day, QTime(8, 0, 0)));
    // Five days back, so it is outside the default range but inside the one the start picker is
    // moved to below.
    transfer(QStringLiteral("DB05"), {L{QStringLiteral("Y1"), "5"}}, QDateTime(m_day.addDays(-5), QTime(8, 0, 0)));
    Msg::Script script;
    m_window = open();
    FrmRptTransform &w = *m_window;
    QCOMPARE(columnTexts(w, QStringLiteral("调拨单号")), QStringList{QStringLiteral("DB01")});
    // Only the picker moves and no refresh follows. A print-out that read the pickers would state
    // a start ten days back instead of today.
    w.dtpStart->setDate(m_day.addDays(-10));
    w.toolButton(QStringLiteral("Print"))->trigger();
    const QString text = printed(QStringLiteral("moved"));
    const QString day = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从") + day + QStringLiteral(" 00:00:00 到") + day
                           + QStringLiteral(" 23:59:59")),
             qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}


// Seeds twice: first over rows that are there, one of them altered, then over none. init does not
// restore these tables, so the second seeding also puts the delivered layout back.
void TestRptTransform::layoutRowsWrittenOnce()
{
    Connection &c = conn();
    const QString name = RptTransformServer::layoutName();
    const auto columns = [&] {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?"), {name}).toInt();
    };
    const int delivered = columns();
    // Without this check a layout with no rows would pass every comparison below as 0 against 0.
    QVERIFY(delivered > 0);
    // An odd width stands for a user's own setting; if seeding rewrote existing rows, it would be
    // lost.
    c.exec(QStringLiteral("UPDATE formatrpt SET Width = 2500 WHERE RptName = ? AND ColID = '调拨单号'"), {name});
    RptTransformServer::seedLayout(c);
    QCOMPARE(columns(), delivered);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Width FROM formatrpt WHERE RptName = ? AND ColID = '调拨单号'"), {name}).toInt(),
             2500);
    // Both tables are emptied for this layout, so seeding has to write the columns and the single
    // style row again.
    c.exec(QStringLiteral("DELETE FROM formatrpt WHERE RptName = ?"), {name});
    c.exec(QStringLiteral("DELETE FROM FormatRptStyle WHERE RptName = ?"), {name});
    RptTransformServer::seedLayout(c);
    QCOMPARE(columns(), delivered);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FormatRptStyle WHERE RptName = ?"), {name}).toInt(), 1);
}

QTEST_MAIN(TestRptTransform)
#include "tst_rpt_transform.moc"
