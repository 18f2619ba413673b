// The cells of the boxed settlement sheet: a text cell is cut at the last
// whole character that fits its display columns, a money cell keeps its
// left-most characters; both are filled to their width and closed by a bar.
#include "modFunction.h"

#include <QtTest>

class TestSheetCells : public QObject {
    Q_OBJECT
private slots:
    void textCell_data();
    void textCell();
    void moneyCell_data();
    void moneyCell();
};

void TestSheetCells::textCell_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("cell");
    QTest::newRow("left, filled after") << QVariant(QStringLiteral("abc")) << 6 << false << QStringLiteral("abc   │");
    QTest::newRow("right, filled before") << QVariant(QStringLiteral("abc")) << 6 << true << QStringLiteral("   abc│");
    QTest::newRow("ascii cut") << QVariant(QStringLiteral("2027-12-31")) << 8 << false << QStringLiteral("2027-12-│");
    QTest::newRow("double-byte exact") << QVariant(QStringLiteral("阿莫西林")) << 6 << false << QStringLiteral("阿莫西│");
    QTest::newRow("double-byte never split") << QVariant(QStringLiteral("阿莫西林")) << 7 << false
                                             << QStringLiteral("阿莫西 │");
    QTest::newRow("mixed never split") << QVariant(QStringLiteral("a阿莫西林")) << 6 << true << QStringLiteral(" a阿莫│");
    QTest::newRow("full-width blank is two") << QVariant(QStringLiteral("　xy")) << 3 << false << QStringLiteral("　x│");
    QTest::newRow("null") << QVariant() << 2 << false << QStringLiteral("  │");
    QTest::newRow("number") << QVariant(12) << 2 << false << QStringLiteral("12│");
    QTest::newRow("nothing fits") << QVariant(QStringLiteral("药")) << 1 << false << QStringLiteral(" │");
    // The total in words: 15 double-byte characters fit 30 columns, the 16th is cut.
    QTest::newRow("words fit 30") << QVariant(MoneyToUpper(QStringLiteral("12345.67"))) << 30 << false
                                  << QStringLiteral("￥壹万贰仟叁佰肆拾伍元陆角柒分│");
    QTest::newRow("words cut to 30") << QVariant(MoneyToUpper(QStringLiteral("123456.78"))) << 30 << false
                                     << QStringLiteral("壹拾贰万叁仟肆佰伍拾陆元柒角捌│");
}

void TestSheetCells::textCell()
{
    QFETCH(QVariant, value);
    QFETCH(int, width);
    QFETCH(bool, right);
    QFETCH(QString, cell);
    const QString got = PadTextCell(value, width, right);
    QCOMPARE(got, cell);
    QCOMPARE(GetTextWidth(got), width + 2);
}

void TestSheetCells::moneyCell_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("cell");
    QTest::newRow("price") << QStringLiteral("10") << 6 << QStringLiteral(" 10.00│");
    QTest::newRow("grouped") << QStringLiteral("1234.5") << 10 << QStringLiteral("  1,234.50│");
    QTest::newRow("rounded to the fen") << QStringLiteral("3.335") << 6 << QStringLiteral("  3.34│");
    QTest::newRow("zero") << QStringLiteral("0") << 6 << QStringLiteral("  0.00│");
    QTest::newRow("negative") << QStringLiteral("-1234.5") << 10 << QStringLiteral(" -1,234.50│");
    QTest::newRow("exact fit") << QStringLiteral("1234567.89") << 12 << QStringLiteral("1,234,567.89│");
    QTest::newRow("wider loses its right") << QStringLiteral("12345678.9") << 10 << QStringLiteral("12,345,678│");
    QTest::newRow("price wider than 6") << QStringLiteral("1234567") << 6 << QStringLiteral("1,234,│");
}

void TestSheetCells::moneyCell()
{
    QFETCH(QString, amount);
    QFETCH(int, width);
    QFETCH(QString, cell);
    const QString got = PadMoneyCell(*Money::parse(amount), width);
    QCOMPARE(got, cell);
    QCOMPARE(GetTextWidth(got), width + 2);
}

QTEST_MAIN(TestSheetCells)
#include "tst_sheet_cells.moc"
