// The browse window over rows held in memory: the empty list, the filter's
// relations on numeric and text fields, repeated and emptying filters,
// Refresh (Esc) and choosing a number.
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "TestSupport.h"
#include "frmBrow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QtTest>

namespace {
// Dereferences the parse result without testing it, so it takes only literals known to be amounts.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Values are picked so that the order of texts and of numbers differ: as text "9.5" sorts after
// "10.5" and "3" after "12". Memo sorts abc, abd, b, which is not the row order. The whole list
// adds up to 30 in Amount and 25 in Lines.
RowSet bills()
{
    // In the grid these four fields sit in columns 1 to 4, since column 0 belongs to the window
    // itself. Amount is held as Money and Lines as a plain integer, so both kinds of number get
    // tried.
    return RowSet({QStringLiteral("BillNo"), QStringLiteral("Amount"), QStringLiteral("Memo"), QStringLiteral("Lines")},
                  {{QStringLiteral("A01"), QVariant::fromValue(m("9.5")), QStringLiteral("abc"), qlonglong(3)},
                   {QStringLiteral("A02"), QVariant::fromValue(m("10")), QStringLiteral("b"), qlonglong(10)},
                   {QStringLiteral("A03"), QVariant::fromValue(m("10.5")), QStringLiteral("abd"), qlonglong(12)}});
}

// Starts at 1 to skip the header row and runs to the last row, so the totals row's 合计 ends the
// result for column 1.
QStringList column(const FlexGrid *g, int col)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r)
        out << g->textMatrix(r, col);
    return out;
}

// Only fills in the three filter boxes; the caller still has to click cmdField or press Enter in
// the value box. A name that is not in a combo gives index -1 and leaves that combo without a
// choice.
void choose(frmBrow &w, const QString &field, const QString &relation, const QString &value)
{
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(relation));
    w.txtValue->setText(value);
}

// Entry i is for grid column i + 1: the 1500 at index 2 turns up as colWidth(3). The list may be
// longer than the fields; the bills have four, and the date rows further down only three.
const QVector<int> kWidths{1200, 1200, 1500, 800, 0};
// Same indexing as kWidths; 1 is left and 7 is right.
const QVector<int> kAligns{1, 7, 1, 7, 1};
}

// Each case hands frmBrow::onShown a hook that plays the user, then calls Init, which runs the
// hook on the window and returns the chosen number, or an empty text on cancel. Hooks mostly copy
// what they see into locals that are compared after Init. A QCOMPARE that fails inside a hook
// leaves only the hook, so the cancel at its end is then skipped.
class TestBrow : public QObject {
    Q_OBJECT
private slots:
    // Runs after every case and data row. The hooks capture locals by reference, so one left in
    // place would refer to variables that no longer exist when the next case opens a window.
    void cleanup() { frmBrow::onShown = nullptr; }
    void emptyList();
    void fieldsAndLayout();
    void billNumberShowsWhole();
    void filter_data();
    void filter();
    void datesAndRefusedValues_data();
    void datesAndRefusedValues();
    void chosenRowAfterFilter_data();
    void chosenRowAfterFilter();
    void sameFilterTwiceDoesNothing();
    void emptiedListAndRefresh();
    void choosing();
    void keyboardOpensChosenBill_data();
    void keyboardOpensChosenBill();
    void totalsKeepTheirAmounts();

private:
    TestEnv m_env;
};

// A query without rows must end in a message and an empty answer, with no window opened.
void TestBrow::emptyList()
{
    // Collects the messages while it is in scope, so their texts, titles and icons can be read
    // afterwards.
    Msg::Script script;
    bool opened = false;
    frmBrow::onShown = [&](frmBrow &) { opened = true; };
    int runs = 0;
    const QString r = frmBrow::Init([&] { ++runs; return RowSet({QStringLiteral("BillNo")}, {}); },
                                    QStringLiteral("单据"), kWidths, kAligns);
    QVERIFY(r.isEmpty());
    QVERIFY(!opened);
    // The empty result is found from a single run of the query, with no separate check beforehand.
    QCOMPARE(runs, 1);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有可查询单据！！")});
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(script.shown().first().icon, int(Msg::Information));
}

void TestBrow::fieldsAndLayout()
{
    frmBrow::onShown = [](frmBrow &w) {
        QCOMPARE(w.windowTitle(), QStringLiteral("单据浏览"));
        // The combo lists the four fields of the row set, not the five entries of kWidths or the
        // five columns of the grid.
        QCOMPARE(w.cboField->count(), 4);
        // Whether a field is numeric decides how the filter compares it. Money and integers both
        // count as numbers.
        QVERIFY(!w.isNumericField(QStringLiteral("BillNo")));
        QVERIFY(w.isNumericField(QStringLiteral("Amount")));
        QVERIFY(!w.isNumericField(QStringLiteral("Memo")));
        QVERIFY(w.isNumericField(QStringLiteral("Lines")));
        // The relations are 大于, 大于等于, 等于, 不等于, 小于, 小于等于 and 含有; filter_data uses each of them at
        // least once.
        QCOMPARE(w.cboCondition->count(), 7);
        // Column 0 has a width of its own, so the caller's first width, 1200, goes to column 1.
        QCOMPARE(w.grdData->colWidth(0), 360);
        QCOMPARE(w.grdData->colWidth(3), 1500);
        QCOMPARE(w.grdData->textMatrix(0, 2), QStringLiteral("Amount"));
        // Numbers right, texts left, whatever the caller asked.
        QCOMPARE(w.grdData->colAlignment(1), 1);
        QCOMPARE(w.grdData->colAlignment(3), 1);
        QCOMPARE(w.grdData->colAlignment(4), 7);
        // The totals row follows the last bill and carries its label in column 1, where the bill
        // numbers stand.
        QCOMPARE(column(w.grdData, 1), (QStringList{"A01", "A02", "A03", "合计"}));
        // Amounts show two decimals whatever was stored, 9.5 as 9.50, and the last entry is 9.5 +
        // 10 + 10.5.
        QCOMPARE(column(w.grdData, 2), (QStringList{"9.50", "10.00", "10.50", "30.00"}));
        w.cmdCancel_Click();
    };
    QVERIFY(frmBrow::Init(bills, QStringLiteral("单据浏览"), kWidths, kAligns).isEmpty());
}

// A column of bill numbers shows a whole 20-character number, however
// narrow the caller asked it to be.
void TestBrow::billNumberShowsWhole()
{
    const QString no = QStringLiteral("BS202612150000021000");
    frmBrow::onShown = [&no](frmBrow &w) {
        QCOMPARE(w.grdData->textMatrix(1, 1), no);
        // Both sides are in pixels and measured with the grid's own font, so the check holds
        // whichever font the machine has. The message prints the actual width on failure.
        QVERIFY2(w.grdData->fontMetrics().horizontalAdvance(no) + 6 <= w.grdData->columnWidth(1),
                 qPrintable(QString::number(w.grdData->columnWidth(1))));
        w.cmdCancel_Click();
    };
    const auto rows = [&no] {
        return RowSet({QStringLiteral("单据号"), QStringLiteral("Memo")}, {{no, QStringLiteral("a")}});
    };
    QVERIFY(frmBrow::Init(rows, QStringLiteral("单据浏览"), {1500, 1200}, {1, 1}).isEmpty());
}

// Each row names one filter and what it must leave: the bill numbers in their old order, and the
// two totals added up again. Amount at least 10 keeps A02 and A03, so the totals are 10 + 10.5 =
// 20.50 and 10 + 12 = 22.00.
void TestBrow::filter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("kept");   // column 1 of the rows left, totals row included
    QTest::addColumn<QString>("amountTotal");
    QTest::addColumn<QString>("linesTotal");
    // The totals row is never filtered; it adds up the rows left.
    QTest::newRow("numeric greater") << "Amount" << "大于" << "10" << QStringList{"A03", "合计"} << "10.50" << "12.00";
    QTest::newRow("numeric greater or equal") << "Amount" << "大于等于" << "10" << QStringList{"A02", "A03", "合计"}
                                              << "20.50" << "22.00";
    // The typed "10" has to match an amount that the grid shows as 10.00, so the comparison is by
    // value and not by characters.
    QTest::newRow("numeric equal") << "Amount" << "等于" << "10" << QStringList{"A02", "合计"} << "10.00" << "10.00";
    QTest::newRow("numeric not equal") << "Amount" << "不等于" << "10" << QStringList{"A01", "A03", "合计"} << "20.00"
                                       << "15.00";
    // As texts "10" would sort before "3"; as numbers it does not.
    QTest::newRow("numeric less, integers") << "Lines" << "小于" << "10" << QStringList{"A01", "合计"} << "9.50"
                                            << "3.00";
    // abc sorts before abd and b after it, so A01 alone is less.
    QTest::newRow("text less") << "Memo" << "小于" << "abd" << QStringList{"A01", "合计"} << "9.50" << "3.00";
    QTest::newRow("text less or equal") << "Memo" << "小于等于" << "abd" << QStringList{"A01", "A03", "合计"} << "20.00"
                                        << "15.00";
    // b sorts after abc although it is shorter; the comparison goes by letters and not by length.
    QTest::newRow("text greater") << "Memo" << "大于" << "abc" << QStringList{"A02", "A03", "合计"} << "20.50"
                                  << "22.00";
    // 含有 looks for characters even in a numeric field: 10.5 is not equal to 10 but contains it, so
    // A03 stays.
    QTest::newRow("contains on numbers") << "Amount" << "含有" << "10" << QStringList{"A02", "A03", "合计"} << "20.50"
                                         << "22.00";
    // When nothing matches, one empty row stays above the totals row, hence the empty text before
    // 合计 and the totals of 0.00.
    QTest::newRow("contains is case-sensitive") << "BillNo" << "含有" << "a0" << QStringList{"", "合计"} << "0.00"
                                                << "0.00";
    QTest::newRow("text equal") << "BillNo" << "等于" << "A02" << QStringList{"A02", "合计"} << "10.00" << "10.00";
    // By character code 合计 sorts after "B", so a filter that treated the totals row as data would
    // drop it here.
    QTest::newRow("totals row is no text") << "BillNo" << "小于" << "B" << QStringList{"A01", "A02", "A03", "合计"}
                                           << "30.00" << "25.00";
}

// Runs one filter on a fresh window and gathers the rows, totals and remembered filter before
// cancelling.
void TestBrow::filter()
{
    QFETCH(QString, field);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QStringList, kept);
    QFETCH(QString, amountTotal);
    QFETCH(QString, linesTotal);
    QStringList left;
    QString remembered;
    QStringList totals;
    frmBrow::onShown = [&](frmBrow &w) {
        choose(w, field, relation, value);
        QTest::keyClick(w.txtValue, Qt::Key_Return);   // Enter in the value box filters
        left = column(w.grdData, 1);
        // Taken after the filter has run, because the totals row moves up as rows go.
        const int last = w.grdData->rows() - 1;
        totals = QStringList{w.grdData->textMatrix(last, 2), w.grdData->textMatrix(last, 3), w.grdData->textMatrix(last, 4)};
        remembered = w.lastFilter();
        QVERIFY(w.cmdField->isEnabled());
        w.cmdCancel_Click();
    };
    frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns);
    QCOMPARE(left, kept);
    // The middle entry is the Memo column: a text field has no total and its cell stays empty.
    QCOMPARE(totals, (QStringList{amountTotal, QString(), linesTotal}));
    // The remembered filter is the quoted field, the relation, a blank and the value, for example
    // 'Amount'大于 10.
    QCOMPARE(remembered, QLatin1Char('\'') + field + QLatin1Char('\'') + relation + QLatin1Char(' ') + value);
}

// The same dates come once as texts and once as QDate values, since the filter must treat both as
// dates. The message column stays empty where the value is accepted.
void TestBrow::datesAndRefusedValues_data()
{
    QTest::addColumn<QVariant>("d1");   // the three bills' dates, as the engine hands them back
    QTest::addColumn<QVariant>("d2");
    QTest::addColumn<QVariant>("d3");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("message");
    const QVariant t1(QStringLiteral("2024-03-05")), t2(QStringLiteral("2024-10-01")), t3(QStringLiteral("2024-09-30"));
    const QVariant q1(QDate(2024, 3, 5)), q2(QDate(2024, 10, 1)), q3(QDate(2024, 9, 30));
    // "2024-3-5" sorts after "2024-10-01" as text; as dates it comes first.
    QTest::newRow("date texts greater") << t1 << t2 << t3 << "BillDate" << "大于" << "2024-3-5"
                                        << QStringList{"A02", "A03", "合计"} << "";
    QTest::newRow("date texts less") << t1 << t2 << t3 << "BillDate" << "小于" << "2024-10-1"
                                     << QStringList{"A01", "A03", "合计"} << "";
    // The value is read as a date before comparing, so slashes and missing leading zeros make no
    // difference.
    QTest::newRow("dates equal, other spelling") << q1 << q2 << q3 << "BillDate" << "等于" << "2024/3/5"
                                                 << QStringList{"A01", "合计"} << "";
    // The limit itself is kept: A03 is dated exactly 2024-09-30, and A01 in March falls out.
    QTest::newRow("dates greater or equal") << q1 << q2 << q3 << "BillDate" << "大于等于" << "2024-9-30"
                                            << QStringList{"A02", "A03", "合计"} << "";
    // A value that is no date leaves the list as it was and names the field in the message.
    QTest::newRow("no date refused") << t1 << t2 << t3 << "BillDate" << "大于" << "三月"
                                     << QStringList{"A01", "A02", "A03", "合计"} << "‘BillDate’时间格式不合法！";
    // Read as 1000 this would keep all three bills as well, so here it is the message that proves
    // the refusal.
    QTest::newRow("group commas refused") << t1 << t2 << t3 << "Amount" << "小于" << "1,000"
                                          << QStringList{"A01", "A02", "A03", "合计"} << "‘Amount’输入数据不合法...";
    // Read as the number 10 this would leave A03 alone; the full list shows that the filter was
    // not applied.
    QTest::newRow("exponent refused") << t1 << t2 << t3 << "Amount" << "大于" << "1e1"
                                      << QStringList{"A01", "A02", "A03", "合计"} << "‘Amount’输入数据不合法...";
    // "-09-" is no date, yet 含有 accepts it because it compares characters; only A03's 2024-09-30
    // has it.
    QTest::newRow("contains takes any text") << t1 << t2 << t3 << "BillDate" << "含有" << "-09-"
                                             << QStringList{"A03", "合计"} << "";
}

void TestBrow::datesAndRefusedValues()
{
    QFETCH(QVariant, d1);
    QFETCH(QVariant, d2);
    QFETCH(QVariant, d3);
    QFETCH(QString, field);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QStringList, kept);
    QFETCH(QString, message);
    const RowSet rs({QStringLiteral("BillNo"), QStringLiteral("BillDate"), QStringLiteral("Amount")},
                    {{QStringLiteral("A01"), d1, QVariant::fromValue(m("9.5"))},
                     {QStringLiteral("A02"), d2, QVariant::fromValue(m("10"))},
                     {QStringLiteral("A03"), d3, QVariant::fromValue(m("10.5"))}});
    Msg::Script script;
    QStringList left;
    bool dateField = false;
    frmBrow::onShown = [&](frmBrow &w) {
        // Must be true for the date texts too, so the field's kind cannot come from the type of
        // the value alone.
        dateField = w.isDateField(QStringLiteral("BillDate"));
        choose(w, field, relation, value);
        w.cmdField->click();
        left = column(w.grdData, 1);
        w.cmdCancel_Click();
    };
    frmBrow::Init([&] { return rs; }, QStringLiteral("单据"), kWidths, kAligns);
    QVERIFY(dateField);
    QCOMPARE(left, kept);
    // An accepted value must show no message at all, so the expected list is then empty and not a
    // list with one empty text.
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

// Both numbers are grid rows, counted with the header as row 0. The filter, Amount at least 10,
// drops A01 and leaves A02 in row 1 and A03 in row 2.
void TestBrow::chosenRowAfterFilter_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("chosen row kept") << 3 << 2;   // A03 moves up to row 2
    QTest::newRow("chosen row filtered out") << 1 << 1;
    // Row 4 is the totals row of the full list. The choice falls back to the first bill and does
    // not follow the totals row to its new place.
    QTest::newRow("totals row chosen") << 4 << 1;
}

void TestBrow::chosenRowAfterFilter()
{
    QFETCH(int, before);
    QFETCH(int, after);
    int row = 0;
    bool highlighted = false;
    int selectedRows = 0;
    QString chosen;
    frmBrow::onShown = [&](frmBrow &w) {
        w.show();
        w.grdData->setRow(before);
        choose(w, QStringLiteral("Amount"), QStringLiteral("大于等于"), QStringLiteral("10"));
        w.cmdField->click();
        row = w.grdData->row();
        // The grid counts its header as row 0 while the selection model counts data rows from 0,
        // hence the minus 1.
        highlighted = w.grdData->selectionModel()->isRowSelected(row - 1, QModelIndex());
        // Exactly one selected row means that the highlight of the old position did not survive
        // the filter.
        selectedRows = static_cast<int>(w.grdData->selectionModel()->selectedRows().size());
        // Enter in the grid accepts the current row, so Init's answer also shows which bill the
        // highlight really stands for.
        QTest::keyClick(w.grdData, Qt::Key_Return);
    };
    chosen = frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns);
    QCOMPARE(row, after);
    QVERIFY(highlighted);
    QCOMPARE(selectedRows, 1);
    QCOMPARE(chosen, after == 2 ? QStringLiteral("A03") : QStringLiteral("A02"));
}

void TestBrow::sameFilterTwiceDoesNothing()
{
    QStringList afterFirst, afterSecond, afterOther;
    frmBrow::onShown = [&](frmBrow &w) {
        choose(w, QStringLiteral("Amount"), QStringLiteral("大于"), QStringLiteral("10"));
        w.cmdField->click();
        afterFirst = column(w.grdData, 1);
        // A kept row changed behind the filter's back stays: the filter is not applied again.
        w.grdData->setTextMatrix(1, 2, QStringLiteral("5.00"));
        // With 5.00 in its cell A03 no longer meets 大于 10, so it would vanish if the same filter
        // ran a second time.
        w.cmdField->click();
        afterSecond = column(w.grdData, 1);
        // Filters accumulate.
        choose(w, QStringLiteral("Amount"), QStringLiteral("小于"), QStringLiteral("20"));
        // A01 and A02 are below 20 too, but the first filter removed them and the second works on
        // the rows left, so they do not return.
        w.cmdField->click();
        afterOther = column(w.grdData, 1);
        w.cmdCancel_Click();
    };
    frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns);
    QCOMPARE(afterFirst, (QStringList{"A03", "合计"}));
    QCOMPARE(afterSecond, (QStringList{"A03", "合计"}));
    QCOMPARE(afterOther, (QStringList{"A03", "合计"}));
}

// Goes through a filter that leaves nothing, OK on the empty row, and Esc, which reads the rows
// again and forgets the filter.
void TestBrow::emptiedListAndRefresh()
{
    int runs = 0;
    auto query = [&] { ++runs; return bills(); };
    QStringList emptied, refreshed;
    bool finishedOnOk = true;
    // Starts as "?" so that the empty text expected later must have come from the window.
    QString rememberedAfterRefresh = QStringLiteral("?");
    int fieldAfter = 0, relationAfter = 0;
    QString valueAfter = QStringLiteral("?");
    frmBrow::onShown = [&](frmBrow &w) {
        w.show();
        choose(w, QStringLiteral("BillNo"), QStringLiteral("等于"), QStringLiteral("zzz"));
        w.cmdField->click();
        emptied.clear();
        for (int c = 0; c < w.grdData->cols(); ++c)
            emptied << w.grdData->textMatrix(1, c);
        // Puts the row count in front of the five cells: header, empty row and totals row make 3.
        emptied.prepend(QString::number(w.grdData->rows()));
        w.grdData->setRow(1);
        // The empty row has no bill number, so OK must leave the window open.
        w.cmdOK->click();
        finishedOnOk = w.isHidden();
        QTest::keyClick(&w, Qt::Key_Escape);   // Esc is Refresh
        refreshed = column(w.grdData, 1);
        rememberedAfterRefresh = w.lastFilter();
        fieldAfter = w.cboField->currentIndex();
        relationAfter = w.cboCondition->currentIndex();
        valueAfter = w.txtValue->text();
        w.cmdCancel->click();
    };
    QVERIFY(frmBrow::Init(query, QStringLiteral("单据"), kWidths, kAligns).isEmpty());
    QCOMPARE(emptied, (QStringList{"3", "", "", "", "", ""}));   // one empty row and the totals
    QVERIFY(!finishedOnOk);
    QCOMPARE(refreshed, (QStringList{"A01", "A02", "A03", "合计"}));
    // One run for opening and one for Esc; filtering works on the rows already in memory.
    QCOMPARE(runs, 2);
    QCOMPARE(rememberedAfterRefresh, QString());
    // Refresh also clears the three filter boxes, so that they do not show a filter that is no
    // longer applied. Index -1 is a combo without a choice.
    QCOMPARE(fieldAfter, -1);
    QCOMPARE(relationAfter, -1);
    QCOMPARE(valueAfter, QString());
}

void TestBrow::choosing()
{
    frmBrow::onShown = [](frmBrow &w) {
        w.grdData->setRow(4);   // the totals row names no bill
        // Must not finish the window; otherwise the steps after it could not choose A02.
        w.cmdOK_Click();
        w.grdData->setRow(2);
        QTest::keyClick(w.grdData, Qt::Key_Return);
    };
    // The answer is the chosen row's text in the first field, BillNo.
    QCOMPARE(frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns), QStringLiteral("A02"));
}

// The keys a clerk presses, each sent where the focus is: "Down", "Enter",
// "Backspace"; "field:<name>" and "relation:<name>" choose in the focused
// combo, "type:<text>" types into the focused box.
void TestBrow::keyboardOpensChosenBill_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("focusAfterEnter");   // object names, one per Enter before the last
    // No focus is recorded, because the one Enter already chooses the bill and ends the script.
    QTest::newRow("list focused when it opens") << QStringList{"Enter"} << "A01" << QStringList();
    QTest::newRow("row moved to") << QStringList{"Down", "Down", "Enter"} << "A03" << QStringList();
    // With no field chosen there is nothing to filter, so Enter in the field box opens the grid's
    // current row, which Down had moved to A02.
    QTest::newRow("field box without a field") << QStringList{"Down", "field-box", "Enter"} << "A02" << QStringList();
    // Enter leads from field to relation to value and then to the grid, and one more Enter opens
    // the bill. Only the memo abd contains "bd", hence A03.
    QTest::newRow("Enter through the filter")
        << QStringList{"field-box", "field:Memo", "Enter", "relation:含有", "Enter", "type:bd", "Enter", "Enter"} << "A03"
        << QStringList{"cboCondition", "txtValue", "grdData"};
    // "x" is no amount, so the focus stays in the value box and the text can be corrected:
    // Backspace removes it, and 大于 10 leaves A03.
    QTest::newRow("refused value stays in its box")
        << QStringList{"field-box", "field:Amount", "Enter", "relation:大于", "Enter", "type:x", "Enter", "Backspace", "type:10", "Enter", "Enter"}
        << "A03" << QStringList{"cboCondition", "txtValue", "txtValue", "grdData"};
}

void TestBrow::keyboardOpensChosenBill()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, opened);
    QFETCH(QStringList, focusAfterEnter);
    QString focusAtOpen;
    QStringList focus;
    Msg::Script script;
    frmBrow::onShown = [&](frmBrow &w) {
        w.show();
        // Asks the window for its focus widget and not the application, so it does not depend on
        // the window being the active one.
        focusAtOpen = w.focusWidget() ? w.focusWidget()->objectName() : QString();
        for (const QString &key : std::as_const(keys)) {
            // Looked up again for every key, because Enter moves the focus and the next key has to
            // go where a keyboard would send it.
            QWidget *f = w.focusWidget() ? w.focusWidget() : &w;
            if (key == QLatin1String("Enter")) {
                QTest::keyClick(f, Qt::Key_Return);
                // The Enter that chooses a bill sets the result and is not recorded, so the list
                // holds one name for each earlier Enter.
                if (w.result().isEmpty())
                    focus << (w.focusWidget() ? w.focusWidget()->objectName() : QString());
            } else if (key == QLatin1String("Down")) {
                QTest::keyClick(f, Qt::Key_Down);
            } else if (key == QLatin1String("field-box")) {
                // The filter is reached by Tab or a click, which the offscreen
                // test display does not take; the focus is put there.
                w.cboField->setFocus();
            } else if (key.startsWith(QLatin1String("field:")) || key.startsWith(QLatin1String("relation:"))) {
                // Also checks the focus: a field or relation step fails here if Enter did not lead
                // to a combo.
                auto *box = qobject_cast<QComboBox *>(f);
                QVERIFY(box);
                box->setCurrentIndex(box->findText(key.section(QLatin1Char(':'), 1)));
            } else if (key.startsWith(QLatin1String("type:"))) {
                QTest::keyClicks(f, key.section(QLatin1Char(':'), 1));
            } else if (key == QLatin1String("Backspace")) {
                QTest::keyClick(f, Qt::Key_Backspace);
            }
        }
        // Ends the window for a script that chose nothing, so that Init returns and the
        // comparisons below can report it.
        if (w.result().isEmpty())
            w.cmdCancel_Click();
    };
    const QString chosen = frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns);
    QCOMPARE(focusAtOpen, QStringLiteral("grdData"));
    QCOMPARE(focus, focusAfterEnter);
    QCOMPARE(chosen, opened);
}

// The totals row adds the amounts the cells keep and keeps its own, also
// after a filter.
void TestBrow::totalsKeepTheirAmounts()
{
    QStringList totals;
    QVector<Money> kept;
    frmBrow::onShown = [&](frmBrow &w) {
        const int last = w.grdData->rows() - 1;
        totals << w.grdData->textMatrix(last, 2);
        // cellMoney gives the amount behind the cell and not its text, so the sums are checked
        // apart from their display with two decimals.
        kept << w.grdData->cellMoney(last, 2) << w.grdData->cellMoney(1, 2);
        choose(w, QStringLiteral("Amount"), QStringLiteral("大于"), QStringLiteral("9.5"));
        w.cmdField->click();
        const int after = w.grdData->rows() - 1;
        // The row number is taken again, as the totals row moved from 4 to 3. 大于 9.5 drops A01,
        // leaving 10 + 10.5 and 10 + 12.
        totals << w.grdData->textMatrix(after, 2) << w.grdData->textMatrix(after, 4);
        kept << w.grdData->cellMoney(after, 2);
        w.cmdCancel_Click();
    };
    frmBrow::Init(bills, QStringLiteral("单据"), kWidths, kAligns);
    QCOMPARE(totals, (QStringList{"30.00", "20.50", "22.00"}));
    QCOMPARE(kept, (QVector<Money>{m("30"), m("9.5"), m("20.5")}));
}

// Supplies main with an application object, which the widgets need. The moc file is included after
// the class because Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(TestBrow)
#include "tst_brow.moc"
