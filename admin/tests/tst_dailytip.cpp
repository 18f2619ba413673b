// The reminder windows: the lists, the expiry colours, the due orders, the
// stock filter and its print, the tabs that print nothing, the ShowTip value
// and a failing list that leaves the window usable.
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RegSettings.h"
#include "RptModel.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "frmDailyTip.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <memory>
#include <optional>

// Opens the reminder windows on a small seeded store and reads their grid back as text, so the
// lists, filters, colours and prints are checked as a user would see them. Qt Test runs init
// before and cleanup after every test and every data row, so each case gets its own store with six
// drugs in stock. A window fills its first list while it is constructed, so settings, rights and
// replaced commands that should affect that list have to be in place before the window is
// declared. Prints do not reach a preview: a static hook copies the report into a member, which
// the tests then inspect. Globals, the hook and the command table outlive the store, which is why
// cleanup puts them back.
class TestDailyTip : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void expiryColours();
    void expiryListFollowsSetting_data();
    void expiryListFollowsSetting();
    void escapeCloses();
    void dueOrders_data();
    void dueOrders();
    void stockFilter_data();
    void stockFilter();
    void printFollowsFilter();
    void tabsWithoutPrint_data();
    void tabsWithoutPrint();
    void showTipOnClose();
    void failingListKeepsWindow();
    void failingListDropsEarlierColours();
    void allControlsAt1024x768_data();
    void allControlsAt1024x768();
    void purchasePricesNeedRight50_data();
    void purchasePricesNeedRight50();

private:
    // Valid only between init and cleanup, since the connection belongs to the store of the
    // current case.
    Connection &conn() { return m_store->conn(); }
    QStringList column(const FlexGrid *g, const QString &caption) const;
    void filter(frmDailyTip &w, const QString &field, const QString &condition, const QString &value);
    std::unique_ptr<TestStore> m_store;
    // Empty until a print is requested, which lets a test tell a tab that printed nothing from one
    // that printed a report without rows.
    std::optional<Rpt::Report> m_printed;
};

// Sets every global the cases depend on, then seeds the store in one transaction. A case that
// needs another limit changes it afterwards, before it builds its window.
void TestDailyTip::init()
{
    m_store = std::make_unique<TestStore>();
    // showTipOnClose relies on this value: its box must start checked, also in the second window.
    gShowTip = 1;
    // Every right, purchase prices (50) included.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gSysPara.ShopName = QStringLiteral("康宁药房");
    // At 10 days only the drugs expiring in 0 and 1 days reach the expiry list; cases that need
    // more rows raise this value.
    gSysPara.BeforeDays = 10;
    gSysPara.LargeDays = 10;
    // The rows of dueOrders_data sit on both sides of these two limits, at 10 and 11 days ahead
    // and overdue.
    gSysPara.OrderBeforeDays = 10;
    gSysPara.OrderLargeDays = 10;
    // The test object lives through all cases, so a report left by an earlier one would make
    // tabsWithoutPrint fail.
    m_printed.reset();
    // The hook is static and captures this object, so it must not stay set after the case; cleanup
    // clears it. The report is copied because it is read after the click has returned.
    frmDailyTip::onPreview = [this](const Rpt::Report &r) { m_printed = r; };
    Connection &c = conn();
    Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?)"), {QStringLiteral("盒")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', 'box')"));
    // Quantities and amounts are stored in ten-thousandths: 10000 is one box, and an order of
    // 1234500 is shown as 123.45.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', '01', 1, 10000, 1)"));
    // Drugs expiring in 0, 1, 90, 91, 180 and 181 days, with stock below its limit.
    const int days[] = {0, 1, 90, 91, 180, 181};
    // Runs in step with the days above, by index. The names with a percent sign, an underscore and
    // a quote are there for stockFilter, which must find them as plain text.
    const QString names[] = {QStringLiteral("阿莫西林"), QStringLiteral("含%药"), QStringLiteral("O'B片"),
                             QStringLiteral("百_分"), QStringLiteral("阿莫灵"), QStringLiteral("维生素")};
    // Drug i holds i + 1 boxes against a low limit of i + 2.5. The first has 1 box against 2.5 and
    // the last 6 against 7.5, so all six belong on the low stock list.
    for (int i = 0; i < 6; ++i) {
        const QString id = QStringLiteral("1000%1").arg(i);
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, BaseUnitID) VALUES (?, ?, 'P1', '01')"),
               {id, names[i]});
        // The expiry date is counted from today, so the expected day counts hold whatever the date
        // of the run.
        c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert) "
                              "VALUES ('01', ?, 'B1', ?, ?, ?)"),
               {id, QDate::currentDate().addDays(days[i]), (i + 1) * 10000, (i + 1) * 10000});
        c.exec(QStringLiteral("INSERT INTO StockLimit (MediID, UnitID, HiLimit, LowLimit) VALUES (?, '01', 0, ?)"),
               {id, (i + 2) * 10000 + 5000});
    }
    // The supplier named by the orders that dueOrders and purchasePricesNeedRight50 insert.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', ?)"), {QStringLiteral("华北医药")});
    // Ends the seeding before any window runs its lists.
    t.commit();
}

// Undoes what would leak into the next case. Qt Test calls it after a failed case too, so the
// restoring belongs here and not at the end of a test.
void TestDailyTip::cleanup()
{
    gCurUser = LoginUser();
    frmDailyTip::onPreview = nullptr;
    // failingListKeepsWindow replaces this command with a select on a table that does not exist.
    // Registering the name again puts a working procedure back for the cases that follow.
    DataEnv::addCommand({QStringLiteral("BrowDQMedi"), CmdKind::Procedure, QStringLiteral("hsp_DQMediInfo"),
                         {{QStringLiteral("Days"), ParamType::Int}, {QStringLiteral("NoTipDays"), ParamType::Int},
                          {QStringLiteral("DqDate"), ParamType::Date}},
                         true});
    // The same for the command that failingListDropsEarlierColours replaces.
    DataEnv::addCommand({QStringLiteral("RptStockMediYH"), CmdKind::Procedure, QStringLiteral("hsp_RptStockMediYH"), {}, true});
    m_store.reset();
}

// Finds the column by its caption in row 0 and returns the texts of its data rows. An unknown
// caption gives an empty list, just as a list without rows does; if two columns share a caption,
// the last one is read.
QStringList TestDailyTip::column(const FlexGrid *g, const QString &caption) const
{
    // Stays -1 when no caption matches, and the loop below then reads no row.
    int col = -1;
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == caption)
            col = c;
    QStringList out;
    // The last row holds the totals.
    for (int r = 1; col >= 0 && r < g->rows() - 1; ++r)
        out << g->textMatrix(r, col);
    return out;
}

// Works the filter through its own controls, as a user would. The texts must match the entries of
// the boxes: findText gives -1 for an unknown one, which leaves the box with nothing selected.
void TestDailyTip::filter(frmDailyTip &w, const QString &field, const QString &condition, const QString &value)
{
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(condition));
    w.txtValue->setText(value);
    w.cmdField->click();
}

void TestDailyTip::expiryColours()
{
    // With 180 days the list takes five of the six drugs; the one expiring in 181 days stays out.
    gSysPara.BeforeDays = 180;
    frmDailyTip w;
    QCOMPARE(w.currentKey(), QStringLiteral("DQMedi"));
    const QStringList days = column(w.grdData, QStringLiteral("距保质期天数"));
    // Whole days.
    QCOMPARE(days, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("90"), QStringLiteral("91"),
                                QStringLiteral("180")}));
    // One colour for each listed row, in the order of the days: red for 0, yellow for 1 and 90,
    // blue for 91 and 180. The pairs 90/91 and 0/1 pin down where one colour gives way to the
    // next.
    const QColor expected[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(255, 255, 0), QColor(0, 0, 255),
                               QColor(0, 0, 255)};
    for (int r = 1; r <= 5; ++r)
        QCOMPARE(w.grdData->cellBackColor(r, 2), expected[r - 1]);
    // Row 4 is the drug with 91 days left, the first blue one, and its text turns white.
    QCOMPARE(w.grdData->cellForeColor(4, 2), QColor(255, 255, 255));
    // The retail edition's window lists the same rows, uncoloured.
    frmSaleDailyTip s;
    // The retail window has two tabs and opens on the same expiry list. Its row 1 is the drug that
    // is red in the other window, and an invalid colour means that no background was set.
    QCOMPARE(s.tabMain->count(), 2);
    QCOMPARE(column(s.grdData, QStringLiteral("距保质期天数")).size(), 5);
    QVERIFY(!s.grdData->cellBackColor(1, 2).isValid());
}

// "提前显示快到期药品天数" decides how far ahead the list looks; days are
// whole, the totals row adds only amounts, and no caption or amount is cut.
void TestDailyTip::expiryListFollowsSetting_data()
{
    QTest::addColumn<int>("beforeDays");
    QTest::addColumn<QStringList>("names");
    // The drug at 90 days is the first one beyond the limit here.
    QTest::newRow("10 days") << 10 << QStringList{QStringLiteral("阿莫西林"), QStringLiteral("含%药")};
    // The limit is inclusive: 90 days is listed and 91 is not.
    QTest::newRow("90 days") << 90
                             << QStringList{QStringLiteral("阿莫西林"), QStringLiteral("含%药"), QStringLiteral("O'B片")};
}

void TestDailyTip::expiryListFollowsSetting()
{
    QFETCH(int, beforeDays);
    QFETCH(QStringList, names);
    gSysPara.BeforeDays = static_cast<short>(beforeDays);
    // A cost that makes a wide amount.
    conn().exec(QStringLiteral("UPDATE MediInfo SET MinCostPrice = ?, BaseCostPrice = ?, MaxCostPrice = ? "
                               "WHERE MediID = '10000'"),
                {qlonglong(123456780000), qlonglong(123456780000), qlonglong(123456780000)});
    // Built only after the setting and the cost are changed, since the constructor loads the list.
    frmDailyTip w;
    w.resize(1000, 600);
    w.show();
    FlexGrid *g = w.grdData;
    QCOMPARE(column(g, QStringLiteral("药品名称")), names);
    QStringList whole;
    // Takes as many of the day counts as there are names, so two names expect 0 and 1. The list
    // holds three counts, so a case with more than three names needs it extended.
    for (int i = 0; i < names.size(); ++i)
        whole << QString::number(QList<int>{0, 1, 90}.at(i));
    QCOMPARE(column(g, QStringLiteral("距保质期天数")), whole);
    const int total = g->rows() - 1;
    QCOMPARE(g->textMatrix(total, 1), QStringLiteral("合计"));
    // Starts at 2 because column 1 of the totals row carries its label.
    for (int c = 2; c < g->cols(); ++c) {
        const QString head = g->textMatrix(0, c);
        if (head == QStringLiteral("小计金额"))
            QVERIFY2(!g->textMatrix(total, c).isEmpty(), "no total under the amounts");
        else
            QVERIFY2(g->textMatrix(total, c).isEmpty(), qPrintable(head + QStringLiteral(" totalled")));
        // Hidden columns still have to pass the totals check above, but their width does not
        // matter.
        if (g->isColumnHidden(c))
            continue;
        const int room = g->columnWidth(c);
        // The caption is measured in the header's font and the cells in the grid's own, as the two
        // may differ.
        QVERIFY2(room >= g->horizontalHeader()->fontMetrics().horizontalAdvance(head),
                 qPrintable(head + QStringLiteral(" caption cut")));
        // Includes the totals row, where the wide amount appears again in the sum.
        for (int r = 1; r <= total; ++r)
            QVERIFY2(room >= g->fontMetrics().horizontalAdvance(g->textMatrix(r, c)),
                     qPrintable(head + QStringLiteral(" cut: ") + g->textMatrix(r, c)));
    }
}

void TestDailyTip::dueOrders_data()
{
    QTest::addColumn<int>("dueIn");      // days from today to the order's date
    QTest::addColumn<bool>("listed");
    // At most one of the two day counts is above zero: an order 10 days late shows 10 overdue and
    // 0 left.
    QTest::addColumn<QString>("over");
    QTest::addColumn<QString>("left");
    // Whole days.
    QTest::newRow("due in 3") << 3 << true << QStringLiteral("0") << QStringLiteral("3");
    QTest::newRow("due in 10") << 10 << true << QStringLiteral("0") << QStringLiteral("10");
    // One day past the limit. The empty counts are never compared, because dueOrders returns early
    // for an order that is not listed.
    QTest::newRow("due in 11") << 11 << false << QString() << QString();
    QTest::newRow("overdue 10") << -10 << true << QStringLiteral("10") << QStringLiteral("0");
    QTest::newRow("overdue 11") << -11 << false << QString() << QString();
}

void TestDailyTip::dueOrders()
{
    QFETCH(int, dueIn);
    QFETCH(bool, listed);
    QFETCH(QString, over);
    QFETCH(QString, left);
    // Both orders have the same date and differ in the receipt number: DD1 has none, DD2 carries
    // JH1. The order time is fixed at 9:00 while the test may run at any hour, so the counts must
    // come from dates and not from elapsed hours.
    conn().exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, OrderDate, CreateDate, JHFormNo) "
                               "VALUES ('DD1', 'G1', 1234500, ?, ?, ''), ('DD2', 'G1', 1, ?, ?, 'JH1')"),
                {QDateTime(QDate::currentDate().addDays(dueIn), QTime(9, 0)), QDateTime::currentDateTime(),
                 QDateTime(QDate::currentDate().addDays(dueIn), QTime(9, 0)), QDateTime::currentDateTime()});
    frmDailyTip w;
    w.selectTab(QStringLiteral("DQOrder"));
    // An order taken over by a receipt is never listed.
    QCOMPARE(column(w.grdData, QStringLiteral("订单号")), listed ? QStringList{QStringLiteral("DD1")} : QStringList());
    // Without a row there are no day counts or amount to compare.
    if (!listed)
        return;
    QCOMPARE(column(w.grdData, QStringLiteral("过期天数")), QStringList{over});
    QCOMPARE(column(w.grdData, QStringLiteral("距到期天数")), QStringList{left});
    QCOMPARE(column(w.grdData, QStringLiteral("订单金额")), QStringList{QStringLiteral("123.45")});
    // No wholesale orders table yet: the tab lists nothing.
    w.selectTab(QStringLiteral("DQSale"));
    QCOMPARE(column(w.grdData, QStringLiteral("销售订单号")), QStringList());
}

void TestDailyTip::stockFilter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("names");
    // The percent sign and, in the next case, the underscore are wildcards in SQL LIKE. Passed on
    // unescaped, either would match all six names instead of the one that contains it.
    QTest::newRow("含有 %") << QStringLiteral("药品名称") << QStringLiteral("含有") << QStringLiteral("%")
                           << QStringList{QStringLiteral("含%药")};
    QTest::newRow("含有 _") << QStringLiteral("药品名称") << QStringLiteral("含有") << QStringLiteral("_")
                           << QStringList{QStringLiteral("百_分")};
    // A quote must neither end the SQL text early nor be lost from the comparison.
    QTest::newRow("含有 O'B") << QStringLiteral("药品名称") << QStringLiteral("含有") << QStringLiteral("O'B")
                             << QStringList{QStringLiteral("O'B片")};
    QTest::newRow("含有 阿莫") << QStringLiteral("药品名称") << QStringLiteral("含有") << QStringLiteral("阿莫")
                              << QStringList{QStringLiteral("阿莫西林"), QStringLiteral("阿莫灵")};
    QTest::newRow("等于 text") << QStringLiteral("药品名称") << QStringLiteral("等于") << QStringLiteral("O'B片")
                              << QStringList{QStringLiteral("O'B片")};
    // The stocks are 1 to 6 boxes, so only the fifth and sixth drugs exceed 4.5. The value is
    // typed in boxes while the column is stored in ten-thousandths.
    QTest::newRow("number 大于") << QStringLiteral("当前库存数量") << QStringLiteral("大于") << QStringLiteral("4.5")
                                << QStringList{QStringLiteral("阿莫灵"), QStringLiteral("维生素")};
    // The third drug holds exactly 3 boxes, stored as 30000.
    QTest::newRow("number 等于") << QStringLiteral("当前库存数量") << QStringLiteral("等于") << QStringLiteral("3")
                                << QStringList{QStringLiteral("O'B片")};
}

void TestDailyTip::stockFilter()
{
    QFETCH(QString, field);
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(QStringList, names);
    frmDailyTip w;
    w.selectTab(QStringLiteral("NoStock"));
    QVERIFY(!w.FraOption->isHidden());
    // With no filter applied, all six drugs are below their limit.
    QCOMPARE(column(w.grdData, QStringLiteral("药品名称")).size(), 6);
    // A first filter, then the one under test: each replaces the last.
    filter(w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("维生素"));
    QCOMPARE(column(w.grdData, QStringLiteral("药品名称")), QStringList{QStringLiteral("维生素")});
    // Collects messages from here on, so the check below concerns only the filter under test.
    Msg::Script script;
    filter(w, field, condition, value);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(column(w.grdData, QStringLiteral("药品名称")), names);
}

void TestDailyTip::printFollowsFilter()
{
    frmDailyTip w;
    w.selectTab(QStringLiteral("NoStock"));
    // Chosen in the boxes but not applied to the grid: the print holds the condition anyway.
    w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("药品名称")));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(QStringLiteral("含有")));
    w.txtValue->setText(QStringLiteral("阿莫"));
    w.cmdPint->click();
    // Has to come before the report is used: QVERIFY leaves the test when it fails, so the empty
    // optional is never dereferenced.
    QVERIFY(m_printed.has_value());
    // Looked up by name, with -1 for a missing column, so the check does not depend on the column
    // order of the report.
    const int col = static_cast<int>(m_printed->data.columns().indexOf(QStringLiteral("药品名称")));
    QVERIFY(col >= 0);
    QStringList printed;
    for (int r = 0; r < m_printed->data.rowCount(); ++r)
        printed << m_printed->data.value(r, col).toString();
    QCOMPARE(printed, (QStringList{QStringLiteral("阿莫西林"), QStringLiteral("阿莫灵")}));
    // The title is the shop name set in init followed by the name of the report.
    QCOMPARE(m_printed->control(QStringLiteral("ShopName")).caption, QStringLiteral("康宁药房库存不足药品报表"));
    const QString pdf = m_store->env.file(QStringLiteral("nostock.pdf"));
    QString err;
    QVERIFY2(Rpt::exportPdf(*m_printed, pdf, &err), qPrintable(err));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, so an empty file or one of another kind is caught.
    QVERIFY(f.read(5) == "%PDF-");
}

void TestDailyTip::tabsWithoutPrint_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("HySr") << QStringLiteral("HySr");
    QTest::newRow("Update") << QStringLiteral("Update");
}

void TestDailyTip::tabsWithoutPrint()
{
    QFETCH(QString, key);
    frmDailyTip w;
    w.selectTab(key);
    QCOMPARE(w.currentKey(), key);
    // Installed after the tab is chosen and before the click, so it holds only what the print
    // button would show.
    Msg::Script script;
    w.cmdPint->click();
    QVERIFY(!m_printed.has_value());
    QCOMPARE(script.texts(), QStringList());
    // The update frame belongs to its own tab: shown for Update, hidden for HySr.
    QCOMPARE(w.FrmUpdate->isHidden(), key != QLatin1String("Update"));
    QVERIFY(!w.CmdOutPut->isEnabled());
}

void TestDailyTip::showTipOnClose()
{
    {
        frmDailyTip w;
        w.show();
        QVERIFY(w.chkShow->isChecked());
        // Unchecking alone is not what the test looks at; the value is read back after the window
        // is closed.
        w.chkShow->setChecked(false);
        w.cmdClose->click();
    }
    QCOMPARE(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("ShowTip")), QStringLiteral("0"));
    // Closing updates the setting in memory as well as the stored one, although the next window
    // does not take its box from it.
    QCOMPARE(gSysPara.ShowTip, short(0));
    // Reopened in the same run, the box shows the value read at start-up.
    frmDailyTip again;
    QVERIFY(again.chkShow->isChecked());
    again.chkShow->setChecked(true);
    // Closes the window directly instead of through the button, and the box must be saved all the
    // same.
    again.close();
    QCOMPARE(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("ShowTip")), QStringLiteral("1"));
}

// Escape closes the reminder as 关闭 does, wherever the focus is in it.
void TestDailyTip::escapeCloses()
{
    frmDailyTip w;
    w.show();
    QApplication::setActiveWindow(&w);
    // There is no focus widget until a window of the program is active, and the key press below
    // needs one.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.grdData->setFocus();
    // Sent to the widget that really has the focus, the grid or a part of it, so the key has to
    // find its way up to the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    // Closing by key also saves the box, which was left checked.
    QCOMPARE(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("ShowTip")), QStringLiteral("1"));
}

void TestDailyTip::failingListKeepsWindow()
{
    // Registered under the name of the opening list, so the failure happens inside the
    // constructor.
    DataEnv::addCommand({QStringLiteral("BrowDQMedi"), CmdKind::Select, QStringLiteral("SELECT * FROM NoSuchTable"), {}, true});
    // Must exist before the window, whose constructor already shows the error.
    Msg::Script script;
    frmDailyTip w;
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
    // The failure is also written to a log in the folder of the test's own environment.
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.exists());
    // Another list must still load in the same window after the failure.
    w.selectTab(QStringLiteral("NoStock"));
    QCOMPARE(column(w.grdData, QStringLiteral("药品名称")).size(), 6);
}

// A list that fails after the coloured expiry list shows one blank row, not
// a blank row still painted as the expired drug that stood there.
void TestDailyTip::failingListDropsEarlierColours()
{
    gSysPara.BeforeDays = 180;
    frmDailyTip w;
    // Makes sure there is a colour to lose; without it the checks below could pass on a grid that
    // was never painted.
    QCOMPARE(w.grdData->cellBackColor(1, 2), QColor(255, 0, 0));
    // Replaced only now, after the expiry list has loaded; the command runs when its tab is
    // chosen.
    DataEnv::addCommand({QStringLiteral("RptStockMediYH"), CmdKind::Select, QStringLiteral("SELECT * FROM NoSuchTable"), {}, true});
    Msg::Script script;
    w.selectTab(QStringLiteral("MediYh"));
    QCOMPARE(script.shown().size(), 1);
    // The captions and one blank row.
    QCOMPARE(w.grdData->rows(), 2);
    for (int c = 0; c < w.grdData->cols(); ++c) {
        QCOMPARE(w.grdData->textMatrix(1, c), QString());
        QCOMPARE(w.grdData->cellBackColor(1, c), QColor());
        QCOMPARE(w.grdData->cellForeColor(1, c), QColor());
    }
}

void TestDailyTip::allControlsAt1024x768_data()
{
    QTest::addColumn<bool>("retail");
    QTest::newRow("frmDailyTip") << false;
    QTest::newRow("frmSaleDailyTip") << true;
}

void TestDailyTip::allControlsAt1024x768()
{
    QFETCH(bool, retail);
    // One pointer for both windows: the retail window derives from the other, so the same checks
    // run on either.
    std::unique_ptr<frmDailyTip> w(retail ? new frmSaleDailyTip : new frmDailyTip);
    // Only ever shrinks the window. A minimum size above the screen would still win, which the
    // width and height check after showing catches.
    w->resize(w->size().boundedTo(QSize(1024, 768)));
    w->show();
    // This tab shows the filter controls as well, so they are measured too.
    w->selectTab(QStringLiteral("NoStock"));
    QVERIFY(w->width() <= 1024 && w->height() <= 768);
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Skips what this tab hides, and the inner widgets of the tab bar, which Qt places by
        // itself.
        if (!c->isVisibleTo(w.get()) || qobject_cast<QTabBar *>(c->parentWidget()))
            continue;
        // Positions are relative to the direct parent, so each one is converted to window
        // coordinates before it is compared with the window's area.
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
    }
}

// Purchase prices are shown, offered to the filter and printed only for a
// user holding right 50, as the sale window shows them.
void TestDailyTip::purchasePricesNeedRight50_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("prices");
    // Guards against a pass on an empty window: without the right this column must still be there,
    // with rows in it.
    QTest::addColumn<QString>("kept");   // a column shown either way
    QTest::newRow("到期药品") << QStringLiteral("DQMedi") << QStringList{QStringLiteral("小计金额"), QStringLiteral("成本价格")}
                          << QStringLiteral("药品名称");
    QTest::newRow("到期进货订单") << QStringLiteral("DQOrder") << QStringList{QStringLiteral("订单金额")}
                              << QStringLiteral("供货商");
    QTest::newRow("库存不足商品") << QStringLiteral("NoStock") << QStringList{QStringLiteral("最后进价"), QStringLiteral("询价价格")}
                              << QStringLiteral("药品名称");
}

void TestDailyTip::purchasePricesNeedRight50()
{
    QFETCH(QString, key);
    QFETCH(QStringList, prices);
    QFETCH(QString, kept);
    // Due in 3 days and not taken over by a receipt, so the orders tab has a row to show and
    // print.
    conn().exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, OrderDate, CreateDate, JHFormNo) "
                               "VALUES ('DD1', 'G1', 1234500, ?, ?, '')"),
                {QDateTime(QDate::currentDate().addDays(3), QTime(9, 0)), QDateTime::currentDateTime()});
    for (const bool right : {true, false}) {
        // Rights are counted from 1 and the string from 0, so right 50 is character 49. It is set
        // before the window is built, once granted and once withheld.
        gCurUser.RightIndex[49] = right ? QLatin1Char('1') : QLatin1Char('0');
        const QString where = right ? QStringLiteral("with right 50") : QStringLiteral("without right 50");
        frmDailyTip w;
        w.selectTab(key);
        QStringList headers, fields;
        for (int c = 0; c < w.grdData->cols(); ++c)
            headers << w.grdData->textMatrix(0, c);
        for (int i = 0; i < w.cboField->count(); ++i)
            fields << w.cboField->itemText(i);
        QVERIFY2(headers.contains(kept) && fields.contains(kept), qPrintable(where));
        QVERIFY2(!column(w.grdData, kept).isEmpty(), qPrintable(where));
        // Drops the report of the pass with the right, which would otherwise satisfy the check
        // below without a new print.
        m_printed.reset();
        w.cmdPint->click();
        QVERIFY(m_printed.has_value());
        for (const QString &price : prices) {
            QCOMPARE(headers.contains(price), right);
            QCOMPARE(fields.contains(price), right);
            QCOMPARE(m_printed->data.columns().contains(price), right);
            // Nor does the print keep a place for it.
            for (int i = 0; i < m_printed->sectionCount(); ++i) {
                // Sections are counted from 0, but the controls within a section from 1.
                const Rpt::Section &sec = m_printed->section(i);
                for (int k = 1; k <= sec.count(); ++k)
                    if (sec.control(k).dataField == price)
                        QCOMPARE(sec.control(k).visible, right);
            }
        }
    }
}

// Creates a full QApplication, which widgets need; a main without GUI support would not do here.
QTEST_MAIN(TestDailyTip)
#include "tst_dailytip.moc"
