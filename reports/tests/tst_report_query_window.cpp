// The report query window every report window stands on, offscreen with
// scripted messages, over a small table of sales lines of one day (and one
// line the day before and after): the load order, the filter bar (its
// conditions bound to the result's own columns), the refresh, the lines at a
// day's edges, the sort, the tool bar and the layout.
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "ReportQueryWindow.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QApplication>
#include <QtTest>
#include <memory>

using StoreFixture::m;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A report window over the fixture table: the range on 销售时间, 金额 a
// stored amount, names over 名称 wider, 销售… columns and UnitName hidden.
class TestReport : public ReportQueryWindow {
public:
    explicit TestReport(bool queryOnLoad = true) : m_queryOnLoad(queryOnLoad) { LoadForm(); }
    QStringList pressed;

protected:
    QString caption() const override { return QStringLiteral("测试报表"); }
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override
    {
        return {QStringLiteral("SELECT 药品名称, 数量, 金额, 销售时间, '盒' AS UnitName FROM RptFixture "
                               "WHERE 销售时间 BETWEEN ? AND ?"),
                {start, end}, QStringLiteral("数量")};
    }
    QVector<WidthRule> widthRules() const override
    {
        return {{{QStringLiteral("名称")}, 1500}, {{QStringLiteral("药品")}, 900}};
    }
    QStringList hiddenNames() const override { return {QStringLiteral("unitname")}; }
    QStringList hiddenPrefixes() const override { return {QStringLiteral("销售")}; }
    QStringList moneyColumns() const override { return {QStringLiteral("金额")}; }
    bool queryOnLoad() const override { return m_queryOnLoad; }
    void toolButtonClick(const QString &key) override
    {
        pressed << key;
        ReportQueryWindow::toolButtonClick(key);
    }

private:
    bool m_queryOnLoad;
};

// A window that compares its range by the day rule: from the start up to, not
// including, the second after the one the end shows.
class DayReport : public ReportQueryWindow {
public:
    DayReport() { LoadForm(); }

protected:
    QString caption() const override { return QStringLiteral("日报表"); }
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override
    {
        return {QStringLiteral("SELECT 药品名称, 数量 FROM RptFixture WHERE 销售时间 >= ? AND 销售时间 < ?"),
                {start, end.addMSecs(-end.time().msec()).addSecs(1)}, QStringLiteral("药品名称")};
    }
};

// Totals by drug whose filter applies to the lines, before their grouping.
class GroupedReport : public ReportQueryWindow {
public:
    GroupedReport() { LoadForm(); }

protected:
    QString caption() const override { return QStringLiteral("分组报表"); }
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override
    {
        return {QStringLiteral("SELECT 药品名称, SUM(数量) AS 数量 FROM RptFixture WHERE 销售时间 BETWEEN ? AND ? "
                               "GROUP BY 药品名称"),
                {start, end}, QStringLiteral("药品名称")};
    }
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override
    {
        return {QStringLiteral("SELECT 药品名称, SUM(数量) AS 数量 FROM RptFixture WHERE 销售时间 BETWEEN ? AND ? "
                               "AND (%1) GROUP BY 药品名称").arg(condition),
                QVariantList{start, end} + conditionArgs, QStringLiteral("药品名称")};
    }
};

int column(const ReportQueryWindow &w, const QString &header)
{
    for (int c = 0; c < w.grdData->cols(); ++c)
        if (w.grdData->textMatrix(0, c) == header)
            return c;
    return -1;
}

// The names of the data rows shown (the total row left out), sorted.
QStringList shownNames(const ReportQueryWindow &w)
{
    QStringList names;
    const int c = column(w, QStringLiteral("药品名称"));
    if (w.grdData->rows() == 2 && w.grdData->textMatrix(1, c).isEmpty() && w.grdData->textMatrix(1, 0).isEmpty())
        return names;
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        names << w.grdData->textMatrix(r, c);
    names.sort();
    return names;
}

// The day's lines; the day before and after each hold one more.
const QStringList DayNames{QString(),           QStringLiteral("100号酒精"), QStringLiteral("50%酒精"),
                           QStringLiteral("A_B胶囊"), QStringLiteral("AxB胶囊"),   QStringLiteral("O'Neil片"),
                           QStringLiteral("感冒灵"),  QStringLiteral("阿莫西林")};

void applyCondition(ReportQueryWindow &w, const QString &field, int relation, const QString &value,
                    const QString &join = QString())
{
    w.ChkAnd->setChecked(join == QLatin1String("and"));
    w.ChkOr->setChecked(join == QLatin1String("or"));
    const int item = w.cboField->findText(field);
    if (item >= 0)
        w.cboField->setCurrentIndex(item);
    else
        w.cboField->setEditText(field);
    w.cboCondition->setCurrentIndex(relation);
    w.txtValue->setText(value);
    QTest::mouseClick(w.cmdField, Qt::LeftButton);
}
}

class TestReportQueryWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadsTheDayWithItsFieldsAndRelations();
    void conditions_data();
    void conditions();
    void refreshEmptiesTheFilterBar();
    void queriesAfterTheMainConnectionClosed_data();
    void queriesAfterTheMainConnectionClosed();
    void doubleClicksSortUpThenDown();
    void rowsKeepTheRangeTheyWereReadFor();
    void dayEdges_data();
    void dayEdges();
    void rejectedFilterKeepsRowsAndText();
    void windowsOwnFilteredStatement();
    void toolBarButtonsAreTheWindowsOwn();
    void showsEveryControlAt1024x768();

private:
    std::unique_ptr<TestStore> m_store;
    QDate m_day;
};

void TestReportQueryWindow::initTestCase()
{
    m_store = std::make_unique<TestStore>();
}

void TestReportQueryWindow::cleanupTestCase()
{
    m_store.reset();
}

void TestReportQueryWindow::init()
{
    Connection &c = conn();
    c.execScript(QStringLiteral("DROP TABLE IF EXISTS RptFixture;\n"
                                "CREATE TABLE RptFixture (药品名称 VARCHAR(40), 数量 INTEGER, 金额 BIGINT, 销售时间 TIMESTAMP)"));
    // The window opens on the server's day.
    m_day = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
    struct Line {
        QString name;
        int qty;
        const char *amount;
        int dayOffset;
        QTime time;
    };
    const Line lines[] = {
        {QStringLiteral("阿莫西林"), 5, "12.50", 0, QTime(9, 0)},  {QStringLiteral("感冒灵"), 10, "30.00", 0, QTime(10, 0)},
        {QStringLiteral("O'Neil片"), 2, "8.00", 0, QTime(11, 0)},  {QStringLiteral("50%酒精"), 1, "3.00", 0, QTime(12, 0)},
        {QStringLiteral("100号酒精"), 3, "6.00", 0, QTime(13, 0)}, {QStringLiteral("A_B胶囊"), 4, "2.00", 0, QTime(14, 0)},
        {QStringLiteral("AxB胶囊"), 6, "1.00", 0, QTime(15, 0)},   {QString(""), 0, "0", 0, QTime(16, 0)},
        {QStringLiteral("阿莫西林"), 7, "20.00", 1, QTime(9, 0)},  {QStringLiteral("感冒灵"), 8, "24.00", -1, QTime(23, 0)},
    };
    // An empty name is stored as an empty text, not as null.
    for (const Line &l : lines)
        c.exec(QStringLiteral("INSERT INTO RptFixture (药品名称, 数量, 金额, 销售时间) VALUES (COALESCE(?, ''), ?, ?, ?)"),
               {l.name, l.qty, m(l.amount).toStored(), QDateTime(m_day.addDays(l.dayOffset), l.time)});
}

void TestReportQueryWindow::loadsTheDayWithItsFieldsAndRelations()
{
    Msg::Script script;
    TestReport w;
    QCOMPARE(w.windowTitle(), QStringLiteral("测试报表"));
    QCOMPARE(w.dtpStart->dateTime(), QDateTime(m_day, QTime(0, 0, 0)));
    QCOMPARE(w.dtpEnd->dateTime(), QDateTime(m_day, QTime(23, 59, 59)));
    QCOMPARE(w.dtpEnd->displayFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QCOMPARE(shownNames(w), DayNames);

    // The fields in the result's order, UnitName left out; figures and amounts numeric.
    QStringList fields;
    QList<int> numeric;
    for (int i = 0; i < w.cboField->count(); ++i) {
        fields << w.cboField->itemText(i);
        numeric << w.cboField->itemData(i).toInt();
    }
    QCOMPARE(fields, (QStringList{QStringLiteral("药品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                  QStringLiteral("销售时间")}));
    QCOMPARE(numeric, (QList<int>{0, 1, 1, 0}));
    QCOMPARE(w.cboCondition->count(), 7);
    QCOMPARE(w.cboCondition->itemText(6), QStringLiteral("含有"));
    QCOMPARE(w.cboField->currentText(), QString());
    QCOMPARE(w.cboCondition->currentIndex(), -1);
    QVERIFY(!w.ChkAnd->isChecked() && !w.ChkOr->isChecked());

    // Amounts are shown and summed as money; the total row closes the grid.
    const int amount = column(w, QStringLiteral("金额"));
    const int last = w.grdData->rows() - 1;
    QCOMPARE(w.grdData->textMatrix(last, 1), QStringLiteral("合计"));
    QCOMPARE(w.grdData->textMatrix(last, amount), QStringLiteral("62.50"));

    // Widths: the first matching rule wins; hidden by name and by prefix.
    QCOMPARE(w.grdData->textMatrix(0, 0), QStringLiteral("序号"));
    QCOMPARE(w.grdData->colWidth(column(w, QStringLiteral("药品名称"))), 1500);
    QCOMPARE(w.grdData->colWidth(column(w, QStringLiteral("数量"))), 800);
    QCOMPARE(w.grdData->colWidth(column(w, QStringLiteral("销售时间"))), 0);
    QCOMPARE(w.grdData->colAlignment(amount), 7);
    QVERIFY(script.shown().isEmpty());

    // A window that runs no query on load opens empty, with its relations.
    TestReport later(false);
    QCOMPARE(later.cboField->count(), 0);
    QCOMPARE(later.cboCondition->count(), 7);

    // A field list made on a day without rows learns its figures from the
    // first rows that show them, so a figure is never compared as a text.
    later.dtpStart->setDate(m_day.addDays(5));
    later.dtpEnd->setDate(m_day.addDays(5));
    QVERIFY(later.RefreshData());
    later.FillFieldList();
    QCOMPARE(later.cboField->itemData(later.cboField->findText(QStringLiteral("数量"))).toInt(), 0);
    later.dtpStart->setDate(m_day);
    later.dtpEnd->setDate(m_day);
    QVERIFY(later.RefreshData());
    QCOMPARE(later.cboField->itemData(later.cboField->findText(QStringLiteral("数量"))).toInt(), 1);
    applyCondition(later, QStringLiteral("数量"), 1, QStringLiteral("9"));
    QCOMPARE(shownNames(later), QStringList{QStringLiteral("感冒灵")});
}

void TestReportQueryWindow::conditions_data()
{
    QTest::addColumn<QString>("firstField");
    QTest::addColumn<int>("firstRelation");
    QTest::addColumn<QString>("firstValue");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("join");
    QTest::addColumn<int>("relationShown");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");

    const QString name = QStringLiteral("药品名称");
    const QString qty = QStringLiteral("数量");
    enum { Eq, Gt, Ge, Lt, Le, Ne, Like };
    QTest::newRow("no field: nothing") << QString() << 0 << QString() << QString() << int(Eq) << QStringLiteral("感冒灵")
                                       << QString() << int(Eq) << QString() << DayNames << QString();
    QTest::newRow("no relation: nothing") << QString() << 0 << QString() << name << -1 << QStringLiteral("感冒灵")
                                          << QString() << -1 << QString() << DayNames << QString();
    QTest::newRow("one blank: empty literal")
        << QString() << 0 << QString() << name << int(Eq) << QStringLiteral(" ") << QString() << int(Eq)
        << QStringLiteral("[药品名称] = ''") << QStringList{QString()} << QString();
    QTest::newRow("same condition twice with and: once")
        << name << int(Eq) << QStringLiteral("感冒灵") << name << int(Eq) << QStringLiteral("感冒灵")
        << QStringLiteral("and") << int(Eq) << QStringLiteral("[药品名称] = '感冒灵'")
        << QStringList{QStringLiteral("感冒灵")} << QString();
    QTest::newRow("two conditions with and narrow")
        << qty << int(Gt) << QStringLiteral("2") << qty << int(Lt) << QStringLiteral("5") << QStringLiteral("and")
        << int(Lt) << QStringLiteral("[数量] > 2 And [数量] < 5")
        << QStringList{QStringLiteral("100号酒精"), QStringLiteral("A_B胶囊")} << QString();
    QTest::newRow("contains on a numeric field: not equal")
        << QString() << 0 << QString() << qty << int(Like) << QStringLiteral("5") << QString() << int(Ne)
        << QStringLiteral("[数量] <> 5")
        << QStringList{QString(), QStringLiteral("100号酒精"), QStringLiteral("50%酒精"), QStringLiteral("A_B胶囊"),
                       QStringLiteral("AxB胶囊"), QStringLiteral("O'Neil片"), QStringLiteral("感冒灵")}
        << QString();
    QTest::newRow("a quote matches literally")
        << QString() << 0 << QString() << name << int(Eq) << QStringLiteral("O'Neil片") << QString() << int(Eq)
        << QStringLiteral("[药品名称] = 'O''Neil片'") << QStringList{QStringLiteral("O'Neil片")} << QString();
    QTest::newRow("quote and or in the value match nothing")
        << QString() << 0 << QString() << name << int(Eq) << QStringLiteral("1' or '1'='1") << QString() << int(Eq)
        << QStringLiteral("[药品名称] = '1'' or ''1''=''1'") << QStringList() << QString();
    QTest::newRow("two conditions with or stay in the range")
        << name << int(Eq) << QStringLiteral("阿莫西林") << name << int(Eq) << QStringLiteral("感冒灵")
        << QStringLiteral("or") << int(Eq) << QStringLiteral("[药品名称] = '阿莫西林' Or [药品名称] = '感冒灵'")
        << QStringList{QStringLiteral("感冒灵"), QStringLiteral("阿莫西林")} << QString();
    QTest::newRow("a typed field not in the list: nothing")
        << QString() << 0 << QString() << QStringLiteral("药品名称] = '' or [数量") << int(Eq) << QStringLiteral("x")
        << QString() << int(Eq) << QString() << DayNames << QString();
    QTest::newRow("contains: percent is literal")
        << QString() << 0 << QString() << name << int(Like) << QStringLiteral("0%酒") << QString() << int(Like)
        << QStringLiteral("[药品名称] LIKE '%0%酒%'") << QStringList{QStringLiteral("50%酒精")} << QString();
    QTest::newRow("contains: underscore is literal, case ignored")
        << QString() << 0 << QString() << name << int(Like) << QStringLiteral("a_b") << QString() << int(Like)
        << QStringLiteral("[药品名称] LIKE '%a_b%'") << QStringList{QStringLiteral("A_B胶囊")} << QString();
    QTest::newRow("a numeric field refuses a text")
        << QString() << 0 << QString() << qty << int(Gt) << QStringLiteral("5 or 1=1") << QString() << int(Gt)
        << QString() << DayNames << QStringLiteral("请输入一个数字！");
    QTest::newRow("an amount compares as money")
        << QString() << 0 << QString() << QStringLiteral("金额") << int(Ge) << QStringLiteral("12.5") << QString()
        << int(Ge) << QStringLiteral("[金额] >= 12.5")
        << QStringList{QStringLiteral("感冒灵"), QStringLiteral("阿莫西林")} << QString();
    QTest::newRow("a figure with decimals")
        << QString() << 0 << QString() << qty << int(Le) << QStringLiteral("1.5") << QString() << int(Le)
        << QStringLiteral("[数量] <= 1.5") << QStringList{QString(), QStringLiteral("50%酒精")} << QString();
    // A typed figure is compared as typed, never rounded to the kept decimals first.
    QTest::newRow("an amount finer than a fen")
        << QString() << 0 << QString() << QStringLiteral("金额") << int(Le) << QStringLiteral("12.49999") << QString()
        << int(Le) << QStringLiteral("[金额] <= 12.49999")
        << QStringList{QString(), QStringLiteral("100号酒精"), QStringLiteral("50%酒精"), QStringLiteral("A_B胶囊"),
                       QStringLiteral("AxB胶囊"), QStringLiteral("O'Neil片")}
        << QString();
    QTest::newRow("a figure with five decimals")
        << QString() << 0 << QString() << qty << int(Le) << QStringLiteral("4.99999") << QString() << int(Le)
        << QStringLiteral("[数量] <= 4.99999")
        << QStringList{QString(), QStringLiteral("100号酒精"), QStringLiteral("50%酒精"), QStringLiteral("A_B胶囊"),
                       QStringLiteral("O'Neil片")}
        << QString();
    QTest::newRow("neither box: the new condition replaces the filter")
        << name << int(Eq) << QStringLiteral("阿莫西林") << name << int(Eq) << QStringLiteral("感冒灵") << QString()
        << int(Eq) << QStringLiteral("[药品名称] = '感冒灵'") << QStringList{QStringLiteral("感冒灵")} << QString();
}

void TestReportQueryWindow::conditions()
{
    QFETCH(QString, firstField);
    QFETCH(int, firstRelation);
    QFETCH(QString, firstValue);
    QFETCH(QString, field);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(QString, join);
    QFETCH(int, relationShown);
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QFETCH(QString, message);

    Msg::Script script;
    TestReport w;
    QString countBefore;
    if (!firstField.isEmpty()) {
        applyCondition(w, firstField, firstRelation, firstValue);
        QVERIFY(!w.filterText().isEmpty());
        countBefore = w.sbFootPanel1->text();
    }
    const QString filterBefore = w.filterText();
    applyCondition(w, field, relation, value, join);

    QCOMPARE(w.cboCondition->currentIndex(), relationShown);
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(shownNames(w), names);
    if (filter.isEmpty()) {
        // Nothing changed: the filter in force and its panels stay.
        QCOMPARE(w.filterText(), filterBefore);
        QCOMPARE(w.sbFootPanel2->text(), filterBefore);
        QCOMPARE(w.sbFootPanel1->text(), countBefore);
        return;
    }
    QCOMPARE(w.filterText(), filter);
    QCOMPARE(w.sbFootPanel2->text(), filter);
    // No rows leave the header and one empty row, counted as one.
    QCOMPARE(w.grdData->rows(), names.isEmpty() ? 2 : static_cast<int>(names.size()) + 2);
    QCOMPARE(w.sbFootPanel1->text(),
             QStringLiteral("当前记录:%1行").arg(names.isEmpty() ? 1 : static_cast<int>(names.size()) + 1));
}

void TestReportQueryWindow::refreshEmptiesTheFilterBar()
{
    Msg::Script script;
    TestReport w;
    w.show();
    applyCondition(w, QStringLiteral("药品名称"), 0, QStringLiteral("感冒灵"), QStringLiteral("and"));
    QCOMPARE(shownNames(w), QStringList{QStringLiteral("感冒灵")});

    w.toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(shownNames(w), DayNames);
    QCOMPARE(w.cboField->currentText(), QString());
    QCOMPARE(w.cboCondition->currentIndex(), -1);
    QCOMPARE(w.txtValue->text(), QString());
    QCOMPARE(w.sbFootPanel2->text(), QString());
    QCOMPARE(w.filterText(), QString());

    // A new condition after the refresh starts a new filter.
    applyCondition(w, QStringLiteral("药品名称"), 0, QStringLiteral("阿莫西林"), QStringLiteral("or"));
    QCOMPARE(w.filterText(), QStringLiteral("[药品名称] = '阿莫西林'"));

    // Enter in a picker queries its range again, whole days.
    w.dtpStart->setDateTime(QDateTime(m_day.addDays(1), QTime(12, 0)));
    w.dtpEnd->setDateTime(QDateTime(m_day.addDays(1), QTime(12, 0)));
    QTest::keyClick(w.dtpEnd, Qt::Key_Return);
    QCOMPARE(shownNames(w), QStringList{QStringLiteral("阿莫西林")});
    QCOMPARE(w.filterText(), QString());

    // So does a day chosen in a picker's calendar.
    w.dtpStart->setDate(m_day.addDays(-1));
    emit w.dtpEnd->calendarWidget()->clicked(m_day.addDays(-1));
    QTRY_COMPARE(shownNames(w), QStringList{QStringLiteral("感冒灵")});
    QCOMPARE(w.dtpEnd->date(), m_day.addDays(-1));

    // Checking one joiner clears the other.
    QTest::mouseClick(w.ChkAnd, Qt::LeftButton);
    QTest::mouseClick(w.ChkOr, Qt::LeftButton);
    QVERIFY(w.ChkOr->isChecked() && !w.ChkAnd->isChecked());
    QTest::mouseClick(w.ChkAnd, Qt::LeftButton);
    QVERIFY(w.ChkAnd->isChecked() && !w.ChkOr->isChecked());
    QVERIFY(script.shown().isEmpty());
}

void TestReportQueryWindow::queriesAfterTheMainConnectionClosed_data()
{
    QTest::addColumn<bool>("filter");
    QTest::newRow("refresh") << false;
    QTest::newRow("filter") << true;
}

// A commit that failed and could not reconnect (or a restore) left the main
// connection closed: the window's next query opens it again and reads.
void TestReportQueryWindow::queriesAfterTheMainConnectionClosed()
{
    QFETCH(bool, filter);
    Msg::Script script;
    TestReport w;
    w.show();
    conn().close();
    if (filter) {
        applyCondition(w, QStringLiteral("药品名称"), 0, QStringLiteral("感冒灵"), QStringLiteral("and"));
        QCOMPARE(shownNames(w), QStringList{QStringLiteral("感冒灵")});
    } else {
        w.toolButton(QStringLiteral("Refresh"))->trigger();
        QCOMPARE(shownNames(w), DayNames);
    }
    QVERIFY(conn().isOpen());
    QVERIFY(script.shown().isEmpty());
}

void TestReportQueryWindow::doubleClicksSortUpThenDown()
{
    Msg::Script script;
    TestReport w;
    const int qty = column(w, QStringLiteral("数量"));
    w.grdData->setRow(1);
    w.grdData->setCol(qty);
    auto quantities = [&] {
        QStringList q;
        for (int r = 1; r < w.grdData->rows(); ++r)
            q << w.grdData->textMatrix(r, qty);
        return q;
    };
    // The lines sort; the total row stays last. The rows a print-out or an
    // export reads follow the grid, and the grid's numbers run from 1 again.
    const QStringList up{QStringLiteral("0.00"), QStringLiteral("1.00"), QStringLiteral("2.00"),
                         QStringLiteral("3.00"), QStringLiteral("4.00"), QStringLiteral("5.00"),
                         QStringLiteral("6.00"), QStringLiteral("10.00")};
    QStringList down = up;
    std::reverse(down.begin(), down.end());
    const QString total = QStringLiteral("31.00");
    const int qtyField = static_cast<int>(w.recordset().columns().indexOf(QStringLiteral("数量")));
    auto followsTheGrid = [&] {
        QStringList numbers, read, shown;
        for (int r = 1; r < w.grdData->rows(); ++r)
            numbers << w.grdData->textMatrix(r, 0);
        for (int r = 0; r < w.recordset().count(); ++r)
            read << QString::number(w.recordset().value(r, qtyField).toInt());
        for (int r = 1; r < w.grdData->rows() - 1; ++r)
            shown << QString::number(w.grdData->textMatrix(r, qty).toDouble());
        const QStringList expected{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        return numbers == expected && read == shown;
    };
    for (const QStringList &order : {up, down, up}) {
        w.grdData_DblClick();
        QCOMPARE(quantities(), order + QStringList{total});
        QVERIFY(followsTheGrid());
    }

    // A text column sorts by its characters, whole rows moving together.
    const int name = column(w, QStringLiteral("药品名称"));
    w.grdData->setCol(name);
    w.grdData_DblClick();
    const int angle = [&] {
        for (int r = 1; r < w.grdData->rows(); ++r)
            if (w.grdData->textMatrix(r, name) == QStringLiteral("感冒灵"))
                return r;
        return -1;
    }();
    QVERIFY(angle > 0);
    QCOMPARE(w.grdData->textMatrix(angle, qty), QStringLiteral("10.00"));
    QCOMPARE(w.grdData->textMatrix(angle, column(w, QStringLiteral("金额"))), QStringLiteral("30.00"));
    QCOMPARE(w.grdData->textMatrix(w.grdData->rows() - 1, qty), total);
    QVERIFY(followsTheGrid());
    QCOMPARE(w.recordset().value(angle - 1, 0).toString(), QStringLiteral("感冒灵"));
}

// A print-out states the range its rows were read for: pickers moved
// without a query change neither the rows nor that range; a refresh or a
// filter reads the pickers' range anew.
void TestReportQueryWindow::rowsKeepTheRangeTheyWereReadFor()
{
    Msg::Script script;
    TestReport w;
    const QDateTime dayStart(m_day, QTime(0, 0, 0)), dayEnd(m_day, QTime(23, 59, 59));
    QCOMPARE(w.rowsStart(), dayStart);
    QCOMPARE(w.rowsEnd(), dayEnd);

    const QDateTime before(m_day.addDays(-1), QTime(0, 0, 0));
    w.dtpStart->setDateTime(before);
    QCOMPARE(w.rowsStart(), dayStart);
    QCOMPARE(shownNames(w), DayNames);

    applyCondition(w, QStringLiteral("药品名称"), 0, QStringLiteral("感冒灵"));
    QCOMPARE(w.grdData->rows(), 4);
    QCOMPARE(w.rowsStart(), before);

    w.dtpStart->setDateTime(dayStart);
    QCOMPARE(w.rowsStart(), before);
    QVERIFY(w.RefreshData());
    QCOMPARE(w.rowsStart(), dayStart);
    QCOMPARE(w.rowsEnd(), dayEnd);

    // Rows forgotten, no range.
    w.ClearRows();
    QVERIFY(!w.rowsStart().isValid() && !w.rowsEnd().isValid());
    QVERIFY(script.shown().isEmpty());
}

// The day's query on every road from the window's opening times: a line at
// the day's 00:00:00 or in its last second is in it, one at the next day's
// 00:00:00 is not. The refresh widens the pickers to whole days; a filter
// takes them as they stand.
void TestReportQueryWindow::dayEdges_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("listed");
    const struct {
        const char *name;
        int dayOffset;
        QTime time;
        bool listed;
    } edges[] = {{"the day's 00:00:00", 0, QTime(0, 0, 0), true},
                 {"the day's 23:59:59.500", 0, QTime(23, 59, 59, 500), true},
                 {"the next day's 00:00:00", 1, QTime(0, 0, 0), false}};
    for (const char *road : {"opening", "refresh", "filter"})
        for (const auto &e : edges)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(road, e.name)))
                << QString::fromLatin1(road) << e.dayOffset << e.time << e.listed;
}

void TestReportQueryWindow::dayEdges()
{
    QFETCH(QString, road);
    QFETCH(int, dayOffset);
    QFETCH(QTime, time);
    QFETCH(bool, listed);
    // The store binds times to the whole second; the line keeps its fraction
    // as the server engine keeps a stamp's.
    const QDateTime at(m_day.addDays(dayOffset), time);
    conn().exec(QStringLiteral("INSERT INTO RptFixture (药品名称, 数量, 金额, 销售时间) VALUES ('边界', 1, 0, ?)"),
                {at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    if (time.msec() != 0)
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM RptFixture WHERE 药品名称 = '边界' AND 销售时间 > ?"),
                               {at.addMSecs(-time.msec())})
                     .toInt(),
                 1);
    Msg::Script script;
    DayReport w;
    if (road == QLatin1String("refresh")) {
        w.dtpStart->setTime(QTime(10, 0, 0));
        w.dtpEnd->setTime(QTime(11, 0, 0));
        QVERIFY(w.RefreshData());
    } else if (road == QLatin1String("filter")) {
        applyCondition(w, QStringLiteral("药品名称"), ReportQueryWindow::Equal, QStringLiteral("边界"));
        QCOMPARE(w.sbFootPanel2->text(), QStringLiteral("[药品名称] = '边界'"));
    }
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(shownNames(w).contains(QStringLiteral("边界")), listed);
}

void TestReportQueryWindow::rejectedFilterKeepsRowsAndText()
{
    Msg::Script script;
    TestReport w;
    applyCondition(w, QStringLiteral("数量"), 1, QStringLiteral("4"));
    const QStringList rows = shownNames(w);
    QCOMPARE(rows.size(), 3);
    const QString count = w.sbFootPanel1->text();

    // The table goes away under the window: the database rejects the next filter.
    conn().execScript(QStringLiteral("DROP TABLE RptFixture"));
    applyCondition(w, QStringLiteral("药品名称"), 0, QStringLiteral("感冒灵"), QStringLiteral("and"));
    QCOMPARE(script.shown().size(), 1);
    const Msg::Request shown = script.shown().first();
    QCOMPARE(shown.title, QStringLiteral("提示"));
    QCOMPARE(shown.icon, int(Msg::Critical));
    QVERIFY2(!shown.text.isEmpty() && (shown.text.at(0).isDigit() || shown.text.at(0) == QLatin1Char('-')),
             qPrintable(shown.text));
    QCOMPARE(shownNames(w), rows);
    QCOMPARE(w.filterText(), QStringLiteral("[数量] > 4"));
    QCOMPARE(w.sbFootPanel2->text(), QStringLiteral("[数量] > 4"));
    QCOMPARE(w.sbFootPanel1->text(), count);

    // A failed refresh is reported the same way; the rows kept are still
    // the filtered ones, and panel 2 still says so.
    script.clear();
    QVERIFY(!w.RefreshData());
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(shownNames(w), rows);
    QCOMPARE(w.sbFootPanel2->text(), QStringLiteral("[数量] > 4"));
}

void TestReportQueryWindow::windowsOwnFilteredStatement()
{
    Msg::Script script;
    GroupedReport w;
    // Lines of 4 and more, summed by drug: the condition reaches the lines.
    applyCondition(w, QStringLiteral("数量"), 2, QStringLiteral("4"));
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.filterText(), QStringLiteral("[数量] >= 4"));
    QCOMPARE(shownNames(w), (QStringList{QStringLiteral("A_B胶囊"), QStringLiteral("AxB胶囊"), QStringLiteral("感冒灵"),
                                         QStringLiteral("阿莫西林")}));
    const int last = w.grdData->rows() - 1;
    QCOMPARE(w.grdData->textMatrix(last, column(w, QStringLiteral("数量"))), QStringLiteral("25.00"));

    // Between two kinds of rows the window shows none and offers no field.
    w.ClearRows();
    QCOMPARE(w.grdData->rows(), 2);
    QCOMPARE(w.cboField->count(), 0);
    QCOMPARE(w.filterText(), QString());
    QCOMPARE(w.sbFootPanel2->text(), QString());
}

void TestReportQueryWindow::toolBarButtonsAreTheWindowsOwn()
{
    Msg::Script script;
    TestReport w;
    auto keys = [&] {
        QStringList k;
        for (QAction *a : w.tbrReport->actions())
            k << a->objectName();
        return k;
    };
    QCOMPARE(keys(), (QStringList{QStringLiteral("Preview"), QStringLiteral("Print"), QStringLiteral("Refresh"),
                                  QStringLiteral("Exit")}));
    QCOMPARE(w.toolButton(QStringLiteral("Preview"))->text(), QStringLiteral("预览"));
    QAction *out = w.addToolButton(QStringLiteral("OutPut"), QStringLiteral("导出"), QStringLiteral("Exit"));
    w.removeToolButton(QStringLiteral("Print"));
    QCOMPARE(keys(), (QStringList{QStringLiteral("Preview"), QStringLiteral("Refresh"), QStringLiteral("OutPut"),
                                  QStringLiteral("Exit")}));
    out->trigger();
    QCOMPARE(w.pressed, QStringList{QStringLiteral("OutPut")});
    QVERIFY(!w.toolButton(QStringLiteral("Print")));

    // The captions keep no letter, yet each button answers to its Alt key
    // (named in its tip) while the focus is in the window; a removed button
    // answers no more.
    w.pressed.clear();
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtValue->setFocus();
    for (const Qt::Key k : {Qt::Key_V, Qt::Key_O, Qt::Key_P, Qt::Key_R})
        QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
    QCOMPARE(w.pressed, (QStringList{QStringLiteral("Preview"), QStringLiteral("OutPut"), QStringLiteral("Refresh")}));
    QVERIFY(w.toolButton(QStringLiteral("Preview"))->toolTip().contains(QStringLiteral("Alt+V")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!w.isVisible());
}

void TestReportQueryWindow::showsEveryControlAt1024x768()
{
    Msg::Script script;
    TestReport w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QWidget *> controls{w.tbrReport, w.Label1, w.dtpStart, w.Label2,  w.dtpEnd, w.Label6,
                                    w.cboField,  w.Label5, w.cboCondition, w.Label3, w.txtValue, w.ChkAnd,
                                    w.ChkOr,     w.cmdField, w.grdData, w.sbFoot};
    for (QWidget *c : controls) {
        QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(w.rect().contains(r), qPrintable(c->objectName()));
        QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName()));
    }
    QVERIFY(w.grdData->height() > 400);
}

QTEST_MAIN(TestReportQueryWindow)
#include "tst_report_query_window.moc"
