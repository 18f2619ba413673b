// The grid layer and the grid, combo, window and export routines. Widgets run
// offscreen; no database needed.
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ModMouse.h"
#include "TestSupport.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QtTest>

// Runs the grid layer's fill, edit, scroll and export routines on real widgets and reads the
// outcome back through the widgets' accessors or the written workbook. Most tests follow one path:
// a RowSet goes through FillGridByRs into a FlexGrid, whose cells are then compared by row and
// column. Row 0 is the header and column 0 carries the row numbers, so the first record's first
// field lands in cell (1, 1). Tests build their own widgets, so they do not depend on one
// another's grids; the global gSysPara is written by one of them. Export tests also record the
// messages raised while the workbook is written.
class TestGrids : public QObject {
    Q_OBJECT
private slots:
    void iniGridColsLaysOutColumns();
    void fillGridByRsValuesAndTotals();
    void fillGridByRsKeepsAmounts();
    void fillGridByRsEmpty();
    // Qt Test pairs a slot with the one named the same plus _data and runs it once for every row
    // that slot adds, so the two must be renamed together.
    void fillGridByRsFlagsAndCodes_data();
    void fillGridByRsFlagsAndCodes();
    void fillGridByRsOneFormatAColumn_data();
    void fillGridByRsOneFormatAColumn();
    void fillGridByRsWithoutTotals();
    void fillGridByRsDates_data();
    void fillGridByRsDates();
    void fillGridByRsHighlight_data();
    void fillGridByRsHighlight();
    void fillGridByRsStoredAmounts_data();
    void fillGridByRsStoredAmounts();
    void rowNumbersAndClearing();
    void sourceRowsAreReadWhenShown();
    void sourceRowsKeepTheirCellsWhenWritten();
    void delGridRow();
    void sumGridCol();
    void showGridColBringsColumnIntoView();
    void fixedColumnStaysInSight();
    void pagesAreReadOncePerScrollToTheEnd_data();
    void pagesAreReadOncePerScrollToTheEnd();

    void fillCboByRs();
    void matchComboText_data();
    void matchComboText();

    void wheelMovesOneRowPerNotch();
    void exportToExcelCells();
    void exportToExcelWithoutRows();
    void exportToExcelFailures_data();
    void exportToExcelFailures();
    void centerFormSizesDocumentWindow();
    void titleLabel();
};

void TestGrids::iniGridColsLaysOutColumns()
{
    // Each column is given as title, width in twips and alignment. Width 0 hides the column but
    // keeps its index, so the column after it is still number 3.
    FlexGrid g;
    IniGridCols(&g, {{QStringLiteral("序号"), 460, 4}, {QStringLiteral("药品编码"), 1000, 1},
                     {QStringLiteral("隐藏列"), 0, 1}, {QStringLiteral("数量"), 800, 7}});
    QCOMPARE(g.cols(), 4);
    QCOMPARE(g.textMatrix(0, 1), QStringLiteral("药品编码"));
    QCOMPARE(g.gridModel()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("数量"));
    QCOMPARE(g.colWidth(1), 1000);
    // colWidth hands back the twips that were set, while the view's own columnWidth is in pixels.
    QCOMPARE(g.columnWidth(1), twipsToPixelsX(1000));
    QVERIFY(g.isColumnHidden(2));
    QCOMPARE(g.colAlignment(3), 7);
    QCOMPARE(g.fixedAlignment(0), 4);
    SetGridStyle(&g);
    QCOMPARE(g.backColorBkg(), QColor(230, 231, 205));
    QCOMPARE(g.foreColorFixed(), QColor(0, 0, 255));
}

void TestGrids::fillGridByRsDates_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // A date without a time and a time of exactly midnight both show the date alone; a time other
    // than midnight adds hours, minutes and seconds.
    QTest::newRow("date") << QVariant(QDate(2024, 1, 5)) << QStringLiteral("2024-01-05");
    QTest::newRow("midnight") << QVariant(QDateTime(QDate(2024, 12, 31), QTime(0, 0))) << QStringLiteral("2024-12-31");
    // The half second is cut off, not rounded up: 8:05:09.500 shows as 08:05:09.
    QTest::newRow("time") << QVariant(QDateTime(QDate(2025, 3, 1), QTime(8, 5, 9, 500)))
                          << QStringLiteral("2025-03-01 08:05:09");
    QTest::newRow("last second") << QVariant(QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59)))
                                 << QStringLiteral("2025-03-31 23:59:59");
    // The year is padded to four digits, so 999 becomes 0999.
    QTest::newRow("year 999") << QVariant(QDateTime(QDate(999, 2, 3), QTime(4, 5, 6)))
                              << QStringLiteral("0999-02-03 04:05:06");
    // An invalid date leaves the cell blank. QCOMPARE treats a null and an empty QString as equal,
    // so either would pass.
    QTest::newRow("invalid") << QVariant(QDateTime()) << QString();
}

void TestGrids::fillGridByRsDates()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    FlexGrid g;
    FillGridByRs(&g, RowSet({QStringLiteral("调拨时间")}, {{value}}));
    QCOMPARE(g.textMatrix(1, 1), shown);
}

void TestGrids::fillGridByRsValuesAndTotals()
{
    FlexGrid g;
    // The old title is put in column 5 beforehand so that the test can tell a header left alone
    // from one written blank.
    g.setCols(6);
    g.setTextMatrix(0, 5, QStringLiteral("旧标题"));
    // Five fields plus the number column give the six columns expected below. The first name has
    // blanks around it to show that texts are trimmed, and the last unit is null to show that it
    // becomes an empty cell.
    const RowSet rs({QStringLiteral("药品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                    QStringLiteral("CostPrice"), QStringLiteral("unitname")},
                   {{QStringLiteral(" 阿莫西林 "), 2, 1.004, 2.3456, QStringLiteral("盒")},
                    {QStringLiteral("感冒灵"), 3, 2.004, 1.0, QVariant()}});
    FillGridByRs(&g, rs);
    QCOMPARE(g.cols(), 6);
    QCOMPARE(g.rows(), 4);   // header, two records, totals
    QCOMPARE(g.textMatrix(0, 1), QStringLiteral("药品名称"));
    QCOMPARE(g.textMatrix(0, 4), QStringLiteral("CostPrice"));
    // The unit column is hidden and its header left alone.
    QCOMPARE(g.textMatrix(0, 5), QStringLiteral("旧标题"));
    QVERIFY(g.isColumnHidden(5));
    QCOMPARE(g.textMatrix(1, 0), QStringLiteral("1"));
    QCOMPARE(g.textMatrix(2, 0), QStringLiteral("2"));
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("阿莫西林"));
    QCOMPARE(g.textMatrix(1, 2), QStringLiteral("2.00"));
    QCOMPARE(g.textMatrix(1, 3), QStringLiteral("1.00"));
    // The cost price column keeps three decimals, 2.3456 becoming 2.346, where quantity and amount
    // show two. It also gets no total, so its cell in row 3 stays empty.
    QCOMPARE(g.textMatrix(1, 4), QStringLiteral("2.346"));
    QCOMPARE(g.textMatrix(2, 5), QString());
    // Totals add the values as shown: 1.00 + 2.00, not 3.008.
    QCOMPARE(g.textMatrix(3, 1), QStringLiteral("合计"));
    QCOMPARE(g.textMatrix(3, 2), QStringLiteral("5.00"));
    QCOMPARE(g.textMatrix(3, 3), QStringLiteral("3.00"));
    QCOMPARE(g.textMatrix(3, 4), QString());
    QCOMPARE(g.textMatrix(3, 5), QString());
    QCOMPARE(g.colAlignment(1), 1);
    QCOMPARE(g.colAlignment(2), 7);
    QCOMPARE(g.fixedAlignment(3), 7);
    // rows() counts the header and the model does not: four grid rows are three model rows. Model
    // row r is therefore grid row r + 1.
    QCOMPARE(g.gridModel()->rowCount(), 3);
}

// Each figure cell keeps its amount beside its text, also once its row
// takes texts of its own; the totals row keeps the total it shows.
void TestGrids::fillGridByRsKeepsAmounts()
{
    FlexGrid g;
    // A raw count is in ten-thousandths, so 10040 stands for 1.004. Both amounts have a third
    // decimal that the two-decimal text drops, which makes a value rebuilt from the text differ
    // from the one kept.
    const Money a = Money::fromRaw(10040);   // 1.004
    const Money b = Money::fromRaw(20040);   // 2.004
    FillGridByRs(&g, RowSet({QStringLiteral("单据号"), QStringLiteral("金额"), QStringLiteral("备注")},
                            {{QStringLiteral("A1"), QVariant::fromValue(a), QStringLiteral("x")},
                             {QStringLiteral("A2"), QVariant::fromValue(b), QStringLiteral("y")}}));
    QCOMPARE(g.textMatrix(1, 2), QStringLiteral("1.00"));
    QVERIFY(g.hasCellValue(1, 2));
    QCOMPARE(g.cellMoney(1, 2), a);
    QVERIFY(!g.hasCellValue(1, 3));
    // Writing the remark gives row 2 a text of its own; the amount in the neighbouring cell must
    // survive that with all its decimals.
    g.setTextMatrix(2, 3, QStringLiteral("z"));
    QCOMPARE(g.cellMoney(2, 2), b);
    QCOMPARE(g.textMatrix(2, 2), QStringLiteral("2.00"));
    QCOMPARE(g.textMatrix(3, 2), QStringLiteral("3.00"));
    QVERIFY(g.hasCellValue(3, 2));
    // The totals cell holds exactly 3, the sum of the shown 1.00 and 2.00, and not 3.008, the sum
    // of the kept amounts.
    QCOMPARE(g.cellMoney(3, 2), Money::fromInt(3));
    QVERIFY(!g.hasCellValue(3, 1));
}

void TestGrids::fillGridByRsFlagsAndCodes_data()
{
    // All rows feed the same numbers, 1 and then 0, and only the column title differs. The title
    // therefore decides between a plain number without a total and a two-decimal figure with one.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("cells");   // row 1, row 2, totals
    QTest::newRow("flag") << "总店标志" << QStringList{"1", "0", ""};
    QTest::newRow("own-store flag") << "本店标志" << QStringList{"1", "0", ""};
    QTest::newRow("code") << "分店编号" << QStringList{"1", "0", ""};
    QTest::newRow("quantity") << "数量" << QStringList{"1.00", "0.00", "1.00"};
    QTest::newRow("port") << "数据库端口" << QStringList{"1", "0", ""};
    QTest::newRow("time-out") << "数据延时" << QStringList{"1", "0", ""};
}

void TestGrids::fillGridByRsOneFormatAColumn_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("cells");   // the records, then the totals cell
    // The last value is an integer among doubles and must still get two decimals. The total is
    // 24.5 + 245 + 28 = 297.50.
    QTest::newRow("whole and fractional doubles")
        << QVariantList{24.5, 245.0, 28} << QStringList{"24.50", "245.00", "28.00", "297.50"};
    // A blank text ahead of the numbers must not turn the column into a text column: the later
    // values keep their decimals and are summed, 24.5 + 2 = 26.50.
    QTest::newRow("a blank text first") << QVariantList{QString(), 24.5, 2.0} << QStringList{"", "24.50", "2.00", "26.50"};
    QTest::newRow("a blank text between")
        << QVariantList{28.0, QStringLiteral(" "), 2.0} << QStringList{"28.00", "", "2.00", "30.00"};
    // Nulls stay blank instead of showing 0.00, and the total is that of the one value present.
    QTest::newRow("nulls") << QVariantList{QVariant(), 56, QVariant()} << QStringList{"", "56.00", "", "56.00"};
}

// A figure column shows every record in one form however the rows hand the
// values over, and its total adds them.
void TestGrids::fillGridByRsOneFormatAColumn()
{
    QFETCH(QVariantList, values);
    QFETCH(QStringList, cells);
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < values.size(); ++i)
        rows.append({QStringLiteral("药品%1").arg(i), values.at(i)});
    FlexGrid g;
    FillGridByRs(&g, RowSet({QStringLiteral("药品名称"), QStringLiteral("进货单价")}, rows));
    QStringList shown;
    // The loop runs to the last grid row, so the totals cell ends up as the last entry, matching
    // the layout of the expected list.
    for (int r = 1; r < g.rows(); ++r)
        shown << g.textMatrix(r, 2);
    QCOMPARE(shown, cells);
    QCOMPARE(g.colAlignment(2), 7);
}

// A number that stands for a flag or a code is shown as it is and never summed.
void TestGrids::fillGridByRsFlagsAndCodes()
{
    QFETCH(QString, field);
    QFETCH(QStringList, cells);
    FlexGrid g;
    FillGridByRs(&g, RowSet({QStringLiteral("分店名称"), field}, {{QStringLiteral("总店"), 1}, {QStringLiteral("一店"), 0}}));
    // The outer parentheses are needed because the preprocessor would otherwise take the commas
    // inside the braces as separators of macro arguments.
    QCOMPARE((QStringList{g.textMatrix(1, 2), g.textMatrix(2, 2), g.textMatrix(3, 2)}), cells);
    QCOMPARE(g.textMatrix(3, 1), QStringLiteral("合计"));
}

void TestGrids::fillGridByRsEmpty()
{
    FlexGrid g;
    // Leftover rows, a text and a row number are placed first, so that the checks below prove they
    // are removed and not merely absent.
    g.setRows(5);
    g.setCols(3);
    g.setTextMatrix(2, 1, QStringLiteral("old"));
    g.setTextMatrix(1, 0, QStringLiteral("1"));
    FillGridByRs(&g, RowSet({QStringLiteral("单据号"), QStringLiteral("金额")}, {}));
    // An empty result leaves the header and one blank row, without a totals row or its label, yet
    // the headers are still set from the field names.
    QCOMPARE(g.rows(), 2);
    QCOMPARE(g.textMatrix(0, 1), QStringLiteral("单据号"));
    for (int c = 0; c < g.cols(); ++c)
        QCOMPARE(g.textMatrix(1, c), QString());
}

void TestGrids::fillGridByRsWithoutTotals()
{
    FlexGrid g;
    FillGridByRs(&g, RowSet({QStringLiteral("收款员"), QStringLiteral("金额")}, {{QStringLiteral("张三"), 10.5}}), 1, 1,
                 QStringLiteral("结算"));
    // With this argument the row after the record still exists but stays blank: header, one record
    // and an empty row make three.
    QCOMPARE(g.rows(), 3);
    QCOMPARE(g.textMatrix(1, 2), QStringLiteral("10.50"));
    QCOMPARE(g.textMatrix(2, 1), QString());
    QCOMPARE(g.textMatrix(2, 2), QString());
}

void TestGrids::fillGridByRsHighlight_data()
{
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("fore");
    // The rows sit on the edges of the bands: 0 is red, 90 still yellow, 91 already blue with
    // white text, 180 still blue, and 181 has no colour. An invalid QColor means that no colour is
    // set.
    QTest::newRow("expired today") << QVariant(0) << QColor(255, 0, 0) << QColor();
    QTest::newRow("within 90") << QVariant(90) << QColor(255, 255, 0) << QColor();
    QTest::newRow("within 180") << QVariant(91) << QColor(0, 0, 255) << QColor(255, 255, 255);
    QTest::newRow("180 itself") << QVariant(180) << QColor(0, 0, 255) << QColor(255, 255, 255);
    QTest::newRow("beyond 180") << QVariant(181) << QColor() << QColor();
    // A negative count gets no colour, so the red band is not simply "zero or less".
    QTest::newRow("negative") << QVariant(-3) << QColor() << QColor();
}

void TestGrids::fillGridByRsHighlight()
{
    QFETCH(QVariant, days);
    QFETCH(QColor, back);
    QFETCH(QColor, fore);
    FlexGrid g;
    FillGridByRs(&g, RowSet({QStringLiteral("药品名称"), QStringLiteral("距保质期天数")}, {{QStringLiteral("x"), days}}), 1,
                 1, QString(), QStringLiteral("距保质期天数"));
    // The whole record is coloured, not only the cell with the days. The number column and the
    // totals row are checked separately because they must stay plain.
    for (int c = 1; c < g.cols(); ++c) {
        QCOMPARE(g.cellBackColor(1, c), back);
        QCOMPARE(g.cellForeColor(1, c), fore);
    }
    QCOMPARE(g.cellBackColor(1, 0), QColor());
    QCOMPARE(g.cellBackColor(2, 1), QColor());   // totals row

    // A later empty result shows one blank row, without the colours, the
    // values or the rows of the one before.
    g.setCellBackColor(1, 0, QColor(0, 255, 0));
    FillGridByRs(&g, RowSet({QStringLiteral("药品名称"), QStringLiteral("距保质期天数")}, {}), 1, 1, QString(),
                 QStringLiteral("距保质期天数"));
    QCOMPARE(g.rows(), 2);
    // No row source may remain attached, or the blank row could still draw its texts and colours
    // from the earlier result.
    QVERIFY(!g.gridModel()->source());
    for (int c = 0; c < g.cols(); ++c) {
        QCOMPARE(g.textMatrix(1, c), QString());
        QCOMPARE(g.cellBackColor(1, c), QColor());
        QCOMPARE(g.cellForeColor(1, c), QColor());
        QVERIFY(!g.hasCellValue(1, c));
    }
}

// Columns of stored counts are shown, coloured and summed as the rows with
// those columns turned into money would be: what a print-out is handed
// (RowSet::withMoney) and what the grid shows agree.
void TestGrids::fillGridByRsStoredAmounts_data()
{
    // No expected texts are listed here. Each row describes one input that is filled in two ways,
    // and the two grids are compared with each other.
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVector<QVector<QVariant>>>("rows");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("highlight");
    const QString name = QStringLiteral("药品名称"), amount = QStringLiteral("金额");
    // The counts are ten-thousandths: 125050 is 12.505 and 33333 is 3.3333, values that need
    // rounding. The -4 is -0.0004, which is smaller than the decimals shown, so both ways must
    // also agree on how such a value is written.
    QTest::newRow("amount and cost price")
        << QStringList{name, amount, QStringLiteral("成本价")}
        << QVector<QVector<QVariant>>{{QStringLiteral("a"), 125050, 33333}, {QStringLiteral("b"), -4, 10000}}
        << QStringList{amount, QStringLiteral("成本价")} << QString();
    // Null and blank text stand among the counts here; both ways have to treat them alike in the
    // cells and in the total.
    QTest::newRow("null and blank amounts")
        << QStringList{name, amount}
        << QVector<QVector<QVariant>>{{QStringLiteral("a"), QVariant()}, {QStringLiteral("b"), QString()}, {QStringLiteral("c"), 5000}}
        << QStringList{amount} << QString();
    QTest::newRow("no amount at all") << QStringList{name, amount}
                                      << QVector<QVector<QVariant>>{{QStringLiteral("a"), QVariant()}}
                                      << QStringList{amount} << QString();
    // The stored list spells the column in capitals while the result does not, so both ways must
    // match names by the same rule.
    QTest::newRow("a name in other letters") << QStringList{name, QStringLiteral("Amount")}
                                             << QVector<QVector<QVariant>>{{QStringLiteral("a"), 20000}}
                                             << QStringList{QStringLiteral("AMOUNT")} << QString();
    // With two columns of one name it matters which of them the stored name refers to. The small
    // counts 7 and 3 in the second column would look quite different if one way converted it and
    // the other did not.
    QTest::newRow("the same name twice")
        << QStringList{name, amount, amount}
        << QVector<QVector<QVariant>>{{QStringLiteral("a"), 125000, 7}, {QStringLiteral("b"), 10000, 3}}
        << QStringList{amount} << QString();
    // As days these counts are 0, 50, 150 and 180.0001. The last is just past the 180 edge, so a
    // comparison on the raw count or on a rounded value would pick another colour.
    QTest::newRow("highlight on a stored column")
        << QStringList{name, QStringLiteral("天数")}
        << QVector<QVector<QVariant>>{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 500000}, {QStringLiteral("c"), 1500000},
                                      {QStringLiteral("d"), 1800001}}
        << QStringList{QStringLiteral("天数")} << QStringLiteral("天数");
}

void TestGrids::fillGridByRsStoredAmounts()
{
    QFETCH(QStringList, columns);
    QFETCH(QVector<QVector<QVariant>>, rows);
    QFETCH(QStringList, stored);
    QFETCH(QString, highlight);
    const RowSet rs(columns, rows);
    FlexGrid turned, kept;
    // The first grid gets amounts already converted, the second the raw rows plus the list of
    // columns to convert. All other arguments have to stay the same for the comparison to mean
    // anything.
    FillGridByRs(&turned, rs.withMoney(stored), 1, 1, QString(), highlight);
    FillGridByRs(&kept, rs, 1, 1, QString(), highlight, stored);
    QCOMPARE(kept.rows(), turned.rows());
    QCOMPARE(kept.cols(), turned.cols());
    // Both loops start at 0 so that the header, the number column and the totals row are compared
    // too.
    for (int c = 0; c < turned.cols(); ++c) {
        QCOMPARE(kept.colAlignment(c), turned.colAlignment(c));
        for (int r = 0; r < turned.rows(); ++r) {
            // Names the cell as "row,column" in the failure message, since one check covers the
            // whole grid.
            const QByteArray at = QByteArray::number(r) + ',' + QByteArray::number(c);
            QVERIFY2(kept.textMatrix(r, c) == turned.textMatrix(r, c),
                     at + ": " + kept.textMatrix(r, c).toUtf8() + " against " + turned.textMatrix(r, c).toUtf8());
            QVERIFY2(kept.cellBackColor(r, c) == turned.cellBackColor(r, c), at);
            QVERIFY2(kept.cellForeColor(r, c) == turned.cellForeColor(r, c), at);
        }
    }
}

void TestGrids::rowNumbersAndClearing()
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(5);
    // With false the last row, here row 4, keeps a blank number; with true it is numbered as well.
    SetRowNo(&g, false);
    QCOMPARE(g.textMatrix(1, 0), QStringLiteral("1"));
    QCOMPARE(g.textMatrix(3, 0), QStringLiteral("3"));
    QCOMPARE(g.textMatrix(4, 0), QString());
    SetRowNo(&g, true);
    QCOMPARE(g.textMatrix(4, 0), QStringLiteral("4"));

    g.setTextMatrix(1, 2, QStringLiteral("x"));
    // The variable goes in as -1 and comes back as 1: ClearGridRow resets the caller's row to the
    // single blank row it leaves.
    int row = -1;
    ClearGridRow(&g, row);
    QCOMPARE(row, 1);
    QCOMPARE(g.rows(), 2);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(g.textMatrix(1, c), QString());
}

namespace {
// Rows of a result as a grid reads them, counting the cells asked for;
// every odd row is red.
class CountingSource : public GridRowSource {
public:
    // Mutable because text() is const and still has to count its calls.
    mutable int asked = 0;
    QString text(int row, int col) const override
    {
        ++asked;
        // Rows are counted from 0 here and without the header, so grid row 2 is source row 1: its
        // number reads "2" and its third cell "r1c2".
        return col == 0 ? QString::number(row + 1) : QStringLiteral("r%1c%2").arg(row).arg(col);
    }
    // Colour requests are not counted, so the counter measures formatted texts alone.
    QColor backColor(int row, int) const override { return row % 2 ? QColor(255, 0, 0) : QColor(); }
    // Names column 0 as the one holding the row numbers, which fits text(), where that column
    // yields row + 1.
    int numberColumn() const override { return 0; }
};
}

// A long result is shown without a text made for every cell: the view asks
// for the rows it paints, and numbering the rows formats none of them.
void TestGrids::sourceRowsAreReadWhenShown()
{
    FlexGrid g;
    g.resize(400, 300);
    g.setCols(4);
    auto source = std::make_shared<CountingSource>();
    // The 100000 source rows are followed by one row with texts of its own, the totals. Together
    // with the header that makes 100002 grid rows.
    g.gridModel()->setSourceRows(source, 100000, {{QString(), QStringLiteral("合计"), QStringLiteral("9.00"), QString()}});
    g.show();
    // grab() renders the widget at once, so the cells in view have been asked for when the counter
    // is read, without waiting for a paint event.
    g.grab();
    QCOMPARE(g.rows(), 100002);
    // The limit is generous for a window of 300 pixels and far below the 400000 cells of the
    // result. The lower bound proves that the grid reads from the source at all.
    QVERIFY2(source->asked > 0 && source->asked < 2000, qPrintable(QString::number(source->asked)));
    // The count is taken before any textMatrix call, because reading a source cell raises it as
    // well.
    const int painted = source->asked;
    SetRowNo(&g, true);
    QCOMPARE(source->asked, painted);
    QCOMPARE(g.textMatrix(100000, 0), QStringLiteral("100000"));
    QCOMPARE(g.textMatrix(100000, 3), QStringLiteral("r99999c3"));
    // The totals row came with an empty first cell; SetRowNo with true numbers the last row too.
    QCOMPARE(g.textMatrix(100001, 0), QStringLiteral("100001"));
    QCOMPARE(g.textMatrix(100001, 1), QStringLiteral("合计"));
    QCOMPARE(g.cellBackColor(2, 1), QColor(255, 0, 0));
    // Source row 100000 does not exist: the totals row lies after the source rows and takes no
    // colour from them.
    QCOMPARE(g.cellBackColor(100001, 1), QColor());
}

// A row read from its source keeps every other cell, and its colours, when
// one cell is written; rows laid in again take their cells along.
void TestGrids::sourceRowsKeepTheirCellsWhenWritten()
{
    FlexGrid g;
    g.setCols(3);
    g.gridModel()->setSourceRows(std::make_shared<CountingSource>(), 5);
    QCOMPARE(g.rows(), 6);
    // Grid row 2 is source row 1, an odd one, so besides its other texts it has a red background
    // to lose if the row were not carried over whole.
    g.setTextMatrix(2, 1, QStringLiteral("x"));
    QCOMPARE(g.textMatrix(2, 1), QStringLiteral("x"));
    QCOMPARE(g.textMatrix(2, 2), QStringLiteral("r1c2"));
    QCOMPARE(g.textMatrix(2, 0), QStringLiteral("2"));
    QCOMPARE(g.cellBackColor(2, 2), QColor(255, 0, 0));
    g.setCellMoney(4, 2, Money::fromInt(3));
    QCOMPARE(g.cellMoney(4, 2), Money::fromInt(3));
    QCOMPARE(g.textMatrix(4, 1), QStringLiteral("r3c1"));
    QCOMPARE(g.cellBackColor(4, 1), QColor(255, 0, 0));
    // Row 5 comes from an even source row without a colour. Colouring one cell must neither spread
    // to its neighbour nor disturb the text beneath it.
    g.setCellBackColor(5, 2, QColor(0, 0, 255));
    QCOMPARE(g.cellBackColor(5, 2), QColor(0, 0, 255));
    QCOMPARE(g.cellBackColor(5, 1), QColor());
    QCOMPARE(g.textMatrix(5, 2), QStringLiteral("r4c2"));

    // Rows are laid in again in the order given. The second 2 and the 9, which is past the end,
    // are dropped, so 5, 2 and 4 remain: four rows with the header.
    g.gridModel()->keepRows({5, 2, 4, 2, 9});
    QCOMPARE(g.rows(), 4);
    // The moved row still carries its old number 5; numbers follow the new order only after
    // SetRowNo.
    QCOMPARE(g.textMatrix(1, 0), QStringLiteral("5"));
    QCOMPARE(g.cellBackColor(1, 2), QColor(0, 0, 255));
    QCOMPARE(g.textMatrix(2, 1), QStringLiteral("x"));
    QCOMPARE(g.textMatrix(3, 2), QStringLiteral("3.00"));
    QCOMPARE(g.cellMoney(3, 2), Money::fromInt(3));
    SetRowNo(&g, true);
    QCOMPARE((QStringList{g.textMatrix(1, 0), g.textMatrix(2, 0), g.textMatrix(3, 0)}),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Removing the first row moves the others up: the one with "x" becomes row 1 and old row 4
    // becomes row 2.
    g.removeItem(1);
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("x"));
    QCOMPARE(g.textMatrix(2, 1), QStringLiteral("r3c1"));
}

void TestGrids::delGridRow()
{
    FlexGrid g;
    g.setCols(3);
    // Header, two data rows and a blank last row for the next entry.
    g.setRows(4);
    g.setTextMatrix(1, 1, QStringLiteral("A01"));
    g.setTextMatrix(2, 1, QStringLiteral("A02"));
    SetRowNo(&g, true);
    // The empty entry row is never removed.
    g.setRow(3);
    DelGridRow(&g, 1);
    QCOMPARE(g.rows(), 4);
    g.setRow(1);
    DelGridRow(&g, 1);
    QCOMPARE(g.rows(), 3);
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("A02"));
    // The blank row had number 3 and now reads 2, so deleting also renumbers the rows that follow.
    QCOMPARE(g.textMatrix(2, 0), QStringLiteral("2"));
    // The last data row is emptied rather than removed.
    g.setRows(2);
    g.setRow(1);
    DelGridRow(&g, 1);
    QCOMPARE(g.rows(), 2);
    QCOMPARE(g.textMatrix(1, 1), QString());
    QCOMPARE(g.textMatrix(1, 0), QStringLiteral("1"));
}

void TestGrids::sumGridCol()
{
    FlexGrid g;
    g.setCols(2);
    g.setRows(6);
    // Text without a number and an empty cell count as zero, and of "2.25元" the leading number is
    // used: 1.5 + 2.25 - 0.0001 = 3.7499. The tiny last value shows that the sum keeps four
    // decimals.
    const QStringList values{QStringLiteral("1.5"), QStringLiteral("abc"), QString(), QStringLiteral("2.25元"),
                             QStringLiteral("-0.0001")};
    for (int r = 1; r <= 5; ++r)
        g.setTextMatrix(r, 1, values[r - 1]);
    QCOMPARE(SumGridCol(&g, 1).toString(4), QStringLiteral("3.7499"));
}

void TestGrids::showGridColBringsColumnIntoView()
{
    FlexGrid g;
    g.resize(400, 200);
    g.show();
    // Twenty columns of 1500 twips are far wider than the 400 pixel window, so column 15 starts
    // out of view.
    QVector<GridColInfo> cols(20, GridColInfo{QStringLiteral("列"), 1500, 1});
    IniGridCols(&g, cols);
    g.setRows(3);
    QVERIFY(!g.colIsVisible(15));
    ShowGridCol(&g, 15);
    QVERIFY(g.colIsVisible(15));
    const int left = g.leftCol();
    QVERIFY(left > 1);
    // In view and not the last column: one more column to the right.
    ShowGridCol(&g, 15);
    QCOMPARE(g.leftCol(), left + 1);
}

// Scrolled sideways, the row numbers stay at the left edge: a column is in
// view only right of them, the cursor is never put under them, and a click
// on them names the fixed column.
void TestGrids::fixedColumnStaysInSight()
{
    FlexGrid g;
    g.resize(400, 200);
    g.show();
    QVector<GridColInfo> cols(20, GridColInfo{QStringLiteral("列"), 1500, 1});
    IniGridCols(&g, cols);
    g.setRows(4);
    SetRowNo(&g, true);
    // The number column that stays in place is a second table view inside the grid, found by its
    // object name. It is shown only while the grid is scrolled sideways.
    auto *fixed = g.findChild<QTableView *>(QStringLiteral("fixedColumns"));
    QVERIFY(fixed);
    QVERIFY(!fixed->isVisible());
    ShowGridCol(&g, 15);
    const int numbers = g.columnWidth(0);
    QVERIFY(fixed->isVisible());
    QCOMPARE(fixed->width(), numbers);
    QVERIFY(g.colIsVisible(0));
    // The column whose start lies under the numbers is not in view.
    const int left = g.leftCol();
    QVERIFY(left > 1);
    // leftCol() names the first column that starts at or right of the numbers; a column partly
    // covered by them does not count as visible.
    QVERIFY(g.columnViewportPosition(left) >= numbers);
    QVERIFY(!g.colIsVisible(left - 1));
    // Moving the cursor one column left brings that column out from under them.
    g.setRow(1);
    g.setCol(left - 1);
    QCOMPARE(g.columnViewportPosition(left - 1), numbers);
    QVERIFY(g.colIsVisible(left - 1));
    // A click on the numbers of row 2.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(numbers / 2, g.rowViewportPosition(1) + 3));
    // The view's row 1 is grid row 2, because the header is not a model row. The click falls on
    // the middle of the numbers, where a scrolled data column lies underneath, and must still give
    // column 0.
    QCOMPARE(g.row(), 2);
    QCOMPARE(g.col(), 0);
    QCOMPARE(fixed->model()->index(1, 0).data().toString(), QStringLiteral("2"));
    // Back at the start the numbers stand in their own place again.
    g.setCol(1);
    // Selecting the first data column scrolls all the way back, not just until that column clears
    // the numbers.
    QCOMPARE(g.horizontalScrollBar()->value(), 0);
    QVERIFY(!fixed->isVisible());
}

// A grid that reads its rows page by page (the drug picker) reads the next
// page once when scrolled to its end, also with the fixed columns laid over
// the left edge while it is scrolled sideways.
void TestGrids::pagesAreReadOncePerScrollToTheEnd_data()
{
    QTest::addColumn<int>("fixedCols");
    QTest::addColumn<bool>("sideways");
    QTest::addColumn<bool>("back");
    QTest::newRow("no fixed column") << 0 << false << false;
    QTest::newRow("row numbers, unscrolled") << 1 << false << false;
    QTest::newRow("row numbers, scrolled sideways") << 1 << true << false;
    QTest::newRow("row numbers, scrolled sideways and back") << 1 << true << true;
}

void TestGrids::pagesAreReadOncePerScrollToTheEnd()
{
    QFETCH(int, fixedCols);
    QFETCH(bool, sideways);
    QFETCH(bool, back);
    FlexGrid g;
    g.resize(400, 200);
    IniGridCols(&g, QVector<GridColInfo>(20, GridColInfo{QStringLiteral("列"), 1500, 1}));
    g.setFixedCols(fixedCols);
    int pages = 0;
    // The first function tells whether there is more to read, the second appends one page. At ten
    // rows a page the limit of 1000 lies well beyond what this test reads.
    g.gridModel()->setPager([&g] { return g.rows() < 1000; }, [&g, &pages] {
        ++pages;
        g.gridModel()->appendDataRows(QVector<QVector<QString>>(10, QVector<QString>(20, QStringLiteral("x"))));
    });
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // The first pages are read once the window is up, so the check polls. It also waits for a
    // scroll range, without which there would be no end to scroll to.
    QTRY_VERIFY(pages > 0 && g.verticalScrollBar()->maximum() > 0);
    if (sideways) {
        ShowGridCol(&g, 15);
        // Makes sure the sideways case really is scrolled; otherwise it would silently repeat the
        // unscrolled one.
        QVERIFY(g.horizontalScrollBar()->value() > 0);
    }
    if (back) {
        g.horizontalScrollBar()->setValue(0);
        QVERIFY(!g.findChild<QTableView *>(QStringLiteral("fixedColumns"))->isVisible());
    }
    // Each page makes the grid longer, so the maximum is read anew in every round.
    for (int end = 0; end < 3; ++end) {
        // Lets reads that are still pending finish before the count is taken, so they are not
        // charged to the scroll that follows.
        QCoreApplication::processEvents();
        const int before = pages;
        g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // Exactly one page per scroll: an unchanged count means the end went unnoticed, and two
        // more means it was acted on twice.
        QCOMPARE(pages, before + 1);
    }
}

void TestGrids::fillCboByRs()
{
    QComboBox cbo;
    const RowSet rs({QStringLiteral("fdid"), QStringLiteral("fdname")},
                   {{QStringLiteral("1001 "), QStringLiteral(" 一店")}, {QStringLiteral("1002"), QStringLiteral("二店")}});
    // The field names differ in case from those in the result and must still match. Code and name
    // are trimmed and joined with a dash, and the last argument becomes an item ahead of the two
    // records.
    FillCboByRs(&cbo, rs, QStringLiteral("fdID"), QStringLiteral("fdName"), QStringLiteral("全部分店"));
    QCOMPARE(cbo.count(), 3);
    QCOMPARE(cbo.itemText(0), QStringLiteral("全部分店"));
    QCOMPARE(cbo.itemText(1), QStringLiteral("1001-一店"));
    // A blank name field leaves the code alone, without a dash. The count of 2 also shows that
    // each call replaces the earlier items.
    FillCboByRs(&cbo, rs, QStringLiteral("fdid"), QStringLiteral("  "));
    QCOMPARE(cbo.count(), 2);
    QCOMPARE(cbo.itemText(0), QStringLiteral("1001"));
    FillCboByRs(&cbo, RowSet({QStringLiteral("a")}, {}), QStringLiteral("a"), QString());
    QCOMPARE(cbo.count(), 0);
}

void TestGrids::matchComboText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // Code and name are each matched regardless of case, with blanks around the input ignored, and
    // the full item replaces what was typed.
    QTest::newRow("code in lower case") << " a01 " << "A01-阿莫西林";
    QTest::newRow("name") << "感冒灵" << "B02-感冒灵";
    QTest::newRow("name in other case") << "vc" << "C03-Vc";
    QTest::newRow("exact item") << "A01-阿莫西林" << "A01-阿莫西林";
    // Typed text with a dash is compared as a whole item, and there case counts. Input without a
    // match is emptied.
    QTest::newRow("dash text must match case") << "a01-阿莫西林" << "";
    QTest::newRow("nothing") << "zz" << "";
}

void TestGrids::matchComboText()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QComboBox cbo;
    // setEditText has an effect only on an editable combo box.
    cbo.setEditable(true);
    cbo.addItems({QStringLiteral("A01-阿莫西林"), QStringLiteral("B02-感冒灵"), QStringLiteral("C03-Vc")});
    cbo.setEditText(typed);
    MatchComboText(&cbo);
    QCOMPARE(cbo.currentText(), result);
}

void TestGrids::wheelMovesOneRowPerNotch()
{
    FlexGrid g;
    g.setCols(2);
    g.setRows(11);
    g.resize(300, 400);
    g.show();
    g.setFocus();
    g.setRow(3);
    g.setCol(1);
    HookWheel(&g);
    // One wheel notch is an angle of 120, and a negative one turns towards the user, which moves
    // the row down. sendEvent delivers at once, so the row can be read right after the call.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF pos(10, 40);
        QWheelEvent e(pos, g.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &e);
    };
    wheel(-120);
    QCOMPARE(g.row(), 4);
    wheel(120);
    wheel(120);
    QCOMPARE(g.row(), 2);
    wheel(-240);   // two notches at once
    // Only a single notch moves the cursor: neither the double step nor a notch with Shift held
    // changes the row.
    QCOMPARE(g.row(), 2);
    wheel(-120, Qt::ShiftModifier);
    QCOMPARE(g.row(), 2);
    UnhookWheel(&g);
    wheel(-120);
    QCOMPARE(g.row(), 2);
}

void TestGrids::exportToExcelCells()
{
    // unzip comes with scripts/install-deps.sh.
    TestEnv env;
    const QString file = env.file(QStringLiteral("out.xlsx"));
    const RowSet rs({QStringLiteral("药品名称"), QStringLiteral("日期")},
                   {{QStringLiteral("阿莫西林"), QDateTime(QDate(2024, 1, 5), QTime(8, 30))},
                    {QVariant(), QDate(2024, 2, 6)},
                    {QStringLiteral("感冒灵颗粒剂"), QDate(2024, 3, 7)}});
    // Records the messages raised while it exists, so it has to be set up before the export runs.
    Msg::Script script;
    QCOMPARE(ExportToExcel(rs, file), short(0));
    QVERIFY(script.shown().isEmpty());
    QProcess p;
    // A workbook is a zip archive, and -p writes the named part to standard output. The output is
    // read only after the process has ended, and the same QProcess is then started again for the
    // next part.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(p.waitForFinished());
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // Two columns, and a header with three records, give A1 to B4.
    QVERIFY(xml.contains(QLatin1String("<dimension ref=\"A1:B4\"/>")));
    // Every cell of header and data rows is written with a bordered format.
    const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)"));
    QStringList cells;
    for (auto it = cellRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        cells << m.captured(1);
        QVERIFY2(m.captured(2).contains(QLatin1String(" s=\"")), qPrintable(m.captured(1)));
    }
    // A3 belongs to the null name: it must be written too, or its border would be missing from the
    // table.
    QCOMPARE(cells, QStringList({"A1", "B1", "A2", "B2", "A3", "B3", "A4", "B4"}));
    // Column widths follow the longest value, two per character.
    QVERIFY(xml.contains(QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\" width=\"12\\.7"))));
    // The longest name has six characters, hence the width of 12 checked above. The shared strings
    // hold the cell texts, and they show that a date is exported as text without its time, unlike
    // in the grid.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY(p.waitForFinished());
    const QString strings = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY(strings.contains(QLatin1String("2024-01-05")));
    QVERIFY(!strings.contains(QLatin1String("08:30")));
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/styles.xml")});
    QVERIFY(p.waitForFinished());
    const QString styles = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY(styles.contains(QStringLiteral("宋体")));
    QVERIFY(styles.contains(QLatin1String("<left style=\"thin\">")));
}

void TestGrids::exportToExcelWithoutRows()
{
    TestEnv env;
    const QString file = env.file(QStringLiteral("none.xlsx"));
    Msg::Script script;
    QCOMPARE(ExportToExcel(RowSet({QStringLiteral("a")}, {}), file), short(0));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("要导出的表中没有数据！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    // With nothing to export the user is told so and no file is created, although the return value
    // is the same 0 as after a successful export.
    QVERIFY(!QFile::exists(file));
}

void TestGrids::exportToExcelFailures_data()
{
    QTest::addColumn<QString>("target");    // under the test folder; "dir" names a folder
    QTest::addColumn<int>("cellLength");    // characters of the one text cell
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("written");       // characters the cell holds afterwards; -1: no file
    // The %1 stands for the full path, which is known only when the test folder exists; the test
    // fills it in.
    QTest::newRow("missing folder") << "no/such/out.xlsx" << 5 << "无法写入文件‘%1’，导出失败！" << -1;
    QTest::newRow("target is a folder") << "dir" << 5 << "无法写入文件‘%1’，导出失败！" << -1;
    // Exactly 32767 characters, the most an Excel cell can hold, pass without a message. One row
    // further on, 40000 are cut to that length and the cell is named: B2 is the second column in
    // the first row under the header.
    QTest::newRow("cell at the limit") << "ok.xlsx" << 32767 << "" << 32767;
    QTest::newRow("cell over the limit") << "cut.xlsx" << 40000 << "以下单元格的内容超过 32767 个字符，已截断：B2" << 32767;
}

void TestGrids::exportToExcelFailures()
{
    // A failed write is reported, never silent; a cut cell is named.
    QFETCH(QString, target);
    QFETCH(int, cellLength);
    QFETCH(QString, message);
    QFETCH(int, written);
    TestEnv env;
    QString file = env.file(target);
    // The folder has to exist before the export, so that the target path is already taken by
    // something that cannot be written as a file.
    if (target == QLatin1String("dir"))
        QVERIFY(QDir().mkpath(file));
    const RowSet rs({QStringLiteral("编号"), QStringLiteral("说明")},
                    {{QStringLiteral("1"), QString(cellLength, QLatin1Char('x'))}});
    Msg::Script script;
    // The result is 0 in the failing cases as well, so the recorded message is what tells them
    // apart from success.
    QCOMPARE(ExportToExcel(rs, file), short(0));
    // arg() is called only when there is a place to fill, since Qt warns about a missing one.
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(QDir::toNativeSeparators(file)) : message;
    QCOMPARE(script.texts(), expected.isEmpty() ? QStringList() : QStringList{expected});
    if (written < 0) {
        // Asks for a regular file and not mere existence, because in the folder case the path does
        // exist.
        QVERIFY(!QFileInfo(file).isFile());
        return;
    }
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY2(p.waitForFinished(), "unzip is installed by scripts/install-deps.sh");
    const QString strings = QString::fromUtf8(p.readAllStandardOutput());
    // Finds a run of at least the expected length; the next check rules out one character more.
    // Together they fix the length exactly.
    const QRegularExpression run(QStringLiteral("x{%1}").arg(written));
    QVERIFY(strings.contains(run));
    QVERIFY(!strings.contains(QString(written + 1, QLatin1Char('x'))));
}

void TestGrids::centerFormSizesDocumentWindow()
{
    QMdiArea area;
    area.resize(1600, 1000);
    area.show();
    // Created on the heap because the sub-window that addSubWindow wraps around it takes
    // ownership.
    auto *form = new QWidget;
    QMdiSubWindow *sub = area.addSubWindow(form);
    // Starts at a size other than the standard one, so the check proves that CenterForm resizes
    // the sub-window around the form and not only moves it.
    sub->resize(1500, 900);
    CenterForm(form);
    QCOMPARE(sub->size(), QSize(twipsToPixelsX(10500), twipsToPixelsY(6200)));
    const QWidget *vp = area.viewport();
    QCOMPARE(sub->pos(), QPoint((vp->width() - sub->width()) / 2, (vp->height() - sub->height()) / 2));

    QWidget dialog;
    dialog.resize(300, 200);
    CenterForm(&dialog);
    // A widget outside an MDI area keeps its size.
    QCOMPARE(dialog.size(), QSize(300, 200));
}

void TestGrids::titleLabel()
{
    QWidget form;
    form.resize(800, 100);
    auto *label = new QLabel(&form);
    label->resize(200, 30);
    // This is global state and is not put back, so a test that depends on the shop name has to set
    // its own.
    gSysPara.ShopName = QStringLiteral("一号店");
    SetTitleLabel(QStringLiteral(" 药品零售单 "), label, true, &form);
    QCOMPARE(label->text(), QStringLiteral("一号店药品零售单"));
    // Centred in the form: (800 - 200) / 2 = 300.
    QCOMPARE(label->x(), 300);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // With false the shop name is left out, even though it is still set.
    SetTitleLabel(QStringLiteral("盘点单"), label, false);
    QCOMPARE(label->text(), QStringLiteral("盘点单"));
}

// Supplies main() with a QApplication, which widgets need, and runs the private slots. The moc
// include that follows is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestGrids)
#include "tst_grids.moc"
