// The shared text and number routines, help codes, standard messages and the
// rights test. No database needed.
#include "CHelpCode.h"
#include "Globals.h"
#include "GridCols.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "modCorvalis.h"
#include "VbConv.h"
#include "clsEditGrid.h"
#include "modFunction.h"

#include <QDate>
#include <QLineEdit>
#include <QtTest>

// Holds the shared routines to fixed expected results, most of them given as tables of inputs and
// answers. For each test with a matching _data slot, Qt Test runs that slot first and then the
// test once per row, so a new case is usually just a new row. The expected texts are exact, down
// to trailing zeros, blanks and full-width marks. Two tests work on global state, the current
// user's rights and the grid column table, and each fills it before reading it. Where a routine
// may show a message, a Msg::Script stands by to answer it and record what was shown.
class TestShared : public QObject {
    Q_OBJECT
private slots:
    void moneyToUpper_data();
    void moneyToUpper();
    void formatByType_data();
    void formatByType();
    void itemCodeAndName_data();
    void itemCodeAndName();
    void byteLengthAndWidth_data();
    void byteLengthAndWidth();
    void testNumKey_data();
    void testNumKey();
    void numKeyOverSelection_data();
    void numKeyOverSelection();
    void numberReading_data();
    void numberReading();
    void gridKeepsExactValues();

    void indexCode_data();
    void indexCode();
    void getHelpCode_data();
    void getHelpCode();
    void rawCodeBoundaries();
    void level2Table();

    void showMsg_data();
    void showMsg();
    void judgeRight_data();
    void judgeRight();
    void formNoPrefixes();
    void standardGridColumns();
    void errLogNeverFails();
};

// The amount is rounded to two decimals first, and sign, ￥ mark and digits are then taken from the
// rounded figure. From the leading digit down, each place is written with its unit even when it is
// zero, and 角 and 分 are always present.
void TestShared::moneyToUpper_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("example") << "1234.5" << "￥壹仟贰佰叁拾肆元伍角零分";
    QTest::newRow("negative below one") << "-0.5" << "负￥零元伍角零分";
    QTest::newRow("six digits, no mark") << "123456" << "壹拾贰万叁仟肆佰伍拾陆元零角零分";
    QTest::newRow("zero") << "0" << "￥零元零角零分";
    QTest::newRow("one decimal") << "12.3" << "￥壹拾贰元叁角零分";
    QTest::newRow("just below 100000 keeps mark") << "99999.99" << "￥玖万玖仟玖佰玖拾玖元玖角玖分";
    // The mark depends on the size: amounts below 100000 carry ￥, and from 100000 up it is left
    // out. The sign does not matter to this, as -0.5 has the mark and -123456 has none.
    QTest::newRow("100000 has no mark") << "100000" << "壹拾零万零仟零佰零拾零元零角零分";
    QTest::newRow("zeros written") << "1005" << "￥壹仟零佰零拾伍元零角零分";
    QTest::newRow("leading number of a text") << "123.56元" << "￥壹佰贰拾叁元伍角陆分";
    // Text without a number counts as zero and gets the words for zero. That differs from a number
    // too large to hold, which gives an empty string.
    QTest::newRow("not a number") << "abc" << "￥零元零角零分";
    // A double holds 1.005 slightly below the half, so plain binary rounding would end at 1.00.
    // The expected 壹分 requires the text to be rounded as a decimal number.
    QTest::newRow("third decimal rounds up") << "1.005" << "￥壹元零角壹分";
    QTest::newRow("third decimal rounds down") << "2.344" << "￥贰元叁角肆分";
    QTest::newRow("rounding carries to the yuan") << "0.995" << "￥壹元零角零分";
    // Halves go away from zero on both sides: -0.125 becomes -0.13, hence 壹角叁分, not 贰分.
    QTest::newRow("negative rounds away from zero") << "-0.125" << "负￥零元壹角叁分";
    // Rounding must come before the choice of the mark: 99999.995 becomes 100000.00, so the words
    // have six digits and no ￥. Choosing by the unrounded amount would leave the mark in.
    QTest::newRow("rounding reaches 100000") << "99999.995" << "壹拾零万零仟零佰零拾零元零角零分";
    QTest::newRow("large negative") << "-123456" << "负壹拾贰万叁仟肆佰伍拾陆元零角零分";
    QTest::newRow("nine digits are written") << "123456789.12" << "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分";
    QTest::newRow("one hundred million") << "100000000" << "壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分";
    QTest::newRow("twelve digits") << "300000000000" << "叁仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分";
    QTest::newRow("too large to hold") << "1234567890123456789" << "";
}

void TestShared::moneyToUpper()
{
    QFETCH(QString, amount);
    QFETCH(QString, words);
    QCOMPARE(MoneyToUpper(amount), words);
}

// The kind selects the form: 1 and 3 give three decimals, 2 gives two, and 4 gives a date as
// yyyy-MM-dd with the time dropped. Kinds 0 and 5 hand the value back as it came.
void TestShared::formatByType_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("quantity") << QVariant(1.5) << 1 << QVariant(QStringLiteral("1.500"));
    QTest::newRow("price") << QVariant(2.0005) << 3 << QVariant(QStringLiteral("2.001"));
    QTest::newRow("amount half away") << QVariant(2.345) << 2 << QVariant(QStringLiteral("2.35"));
    QTest::newRow("negative amount") << QVariant(-0.125) << 2 << QVariant(QStringLiteral("-0.13"));
    // -0.001 rounds to nothing at two decimals, and the minus must go with it; "-0.00" would be
    // wrong.
    QTest::newRow("tiny negative is zero") << QVariant(-0.001) << 2 << QVariant(QStringLiteral("0.00"));
    QTest::newRow("integer") << QVariant(qlonglong(7)) << 2 << QVariant(QStringLiteral("7.00"));
    QTest::newRow("numeric text") << QVariant(QStringLiteral(" 12.5 ")) << 2 << QVariant(QStringLiteral("12.50"));
    // The raw count is in ten-thousandths, so 12345 is 1.2345 and shows as 1.23.
    QTest::newRow("money value") << QVariant::fromValue(Money::fromRaw(12345)) << 2 << QVariant(QStringLiteral("1.23"));
    QTest::newRow("text stays") << QVariant(QStringLiteral("abc")) << 2 << QVariant(QStringLiteral("abc"));
    QTest::newRow("date") << QVariant(QDate(2024, 1, 5)) << 4 << QVariant(QStringLiteral("2024-01-05"));
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 3, 9), QTime(10, 11, 12))) << 4
                                   << QVariant(QStringLiteral("2024-03-09"));
    QTest::newRow("date text") << QVariant(QStringLiteral("2024-03-09 10:11:12")) << 4 << QVariant(QStringLiteral("2024-03-09"));
    QTest::newRow("kind 5 unchanged") << QVariant(1.23456) << 5 << QVariant(1.23456);
    QTest::newRow("kind 0 unchanged") << QVariant(QStringLiteral("x")) << 0 << QVariant(QStringLiteral("x"));
}

void TestShared::formatByType()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QVariant, expected);
    QCOMPARE(FormatByType(value, kind), expected);
}

// The text is split at its first dash: the code is what stands before it, in upper case, and the
// name is what follows, as typed. Without a dash the whole text is the name and the code is empty.
void TestShared::itemCodeAndName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("no dash") << "阿莫西林" << "" << "阿莫西林";
    QTest::newRow("starts with dash") << "-名称" << "" << "名称";
    QTest::newRow("ends with dash") << "A01-" << "A01" << "";
    QTest::newRow("lower-case code") << "a01-Amoxil" << "A01" << "Amoxil";
    QTest::newRow("first dash splits") << "01-a-b" << "01" << "a-b";
    // Trimming happens before the split and not again after it, so the blanks next to the dash
    // stay: the code is "01 " with a blank behind and the name " 名称" with one in front.
    QTest::newRow("outer blanks trimmed, inner kept") << " 01 - 名称 " << "01 " << " 名称";
}

void TestShared::itemCodeAndName()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(GetItemCode(text), code);
    QCOMPARE(GetItemName(text), name);
}

// Chinese characters and full-width marks count two each, as in the GBK code page. In UTF-8 the
// four characters of 阿莫西林 would come to 12, not 8.
void TestShared::byteLengthAndWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("width");
    QTest::newRow("latin") << "abc" << 3 << 3;
    QTest::newRow("chinese") << "阿莫西林" << 8 << 8;
    QTest::newRow("mixed") << "Vc银翘片" << 8 << 8;
    // The two characters make 4 bytes once the blanks are trimmed; the width keeps both blanks and
    // comes to 6.
    QTest::newRow("byte length trims, width does not") << " 药品 " << 4 << 6;
    QTest::newRow("full-width punctuation") << "！，" << 4 << 4;
    QTest::newRow("outside the code page") << "😀" << 2 << 2;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestShared::byteLengthAndWidth()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(int, width);
    QCOMPARE(GetByteLen(text), bytes);
    QCOMPARE(GetTextWidth(text), width);
}

// The routine answers with the key itself when it may be typed and with 0 when it is to be
// swallowed. The decision needs the text already in the box and the caret, since a sign may stand
// only in front and a point only once.
void TestShared::testNumKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("noNegative");
    QTest::addColumn<int>("expected");
    QTest::newRow("digit") << int('5') << "" << 0 << false << int('5');
    QTest::newRow("backspace") << 8 << "12" << 2 << false << 8;
    QTest::newRow("enter") << 13 << "12" << 2 << false << 13;
    QTest::newRow("first point") << int('.') << "12" << 2 << false << int('.');
    QTest::newRow("second point refused") << int('.') << "1.2" << 3 << false << 0;
    QTest::newRow("letter refused") << int('A') << "1" << 1 << false << 0;
    QTest::newRow("blank refused") << int(' ') << "1" << 1 << false << 0;
    QTest::newRow("minus on empty") << int('-') << "" << 0 << false << int('-');
    QTest::newRow("minus before first digit") << int('-') << "12" << 0 << false << int('-');
    QTest::newRow("minus between digits") << int('-') << "12" << 1 << false << 0;
    QTest::newRow("minus forbidden") << int('-') << "" << 0 << true << 0;
    QTest::newRow("lower-case x refused") << int('x') << "1" << 1 << false << 0;
    // Only digits, one point and a sign in front: other keyboards' codes are characters here.
    QTest::newRow("n refused") << int('n') << "1" << 1 << false << 0;
    QTest::newRow("n refused on empty") << int('n') << "" << 0 << false << 0;
    QTest::newRow("dollar refused") << int('$') << "1" << 1 << false << 0;
    QTest::newRow("plus after digits refused") << int('+') << "12" << 2 << false << 0;
    QTest::newRow("plus in front") << int('+') << "12" << 0 << false << int('+');
    // The caret at 0 is not enough for a sign to pass: the text must not already begin with one,
    // or "--12" would result.
    QTest::newRow("second sign refused") << int('-') << "-12" << 0 << false << 0;
    QTest::newRow("sign after a sign refused") << int('+') << "-" << 1 << false << 0;
    QTest::newRow("comma refused") << int(',') << "1" << 1 << false << 0;
    QTest::newRow("exponent refused") << int('e') << "1" << 1 << false << 0;
    QTest::newRow("point after the sign") << int('.') << "-" << 1 << false << int('.');
    // At caret 0 the digit would land before the minus and give "5-1", so digits too are checked
    // against the caret.
    QTest::newRow("digit before the sign refused") << int('5') << "-1" << 0 << false << 0;
}

void TestShared::testNumKey()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, noNegative);
    QFETCH(int, expected);
    QCOMPARE(TestNumKey(key, text, caret, noNegative), expected);
}

void TestShared::numKeyOverSelection_data()
{
    // The box's text is selected when it takes the focus; a key types over it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // The key is judged against what is left once the selection is gone. QLineEdit puts the cursor
    // at the end of a selection, here 4, so the place that counts is the selection's start.
    QTest::newRow("sign over the whole text") << "12.5" << 0 << 4 << int('-') << int('-');
    QTest::newRow("point over the whole text") << "12.5" << 0 << 4 << int('.') << int('.');
    QTest::newRow("digit over a text that is no number") << "abc" << 0 << 3 << int('5') << int('5');
    // Start 2 and length 2 select ".5". What remains is "12", which has no point, so a new one is
    // welcome.
    QTest::newRow("point over the selected fraction") << "12.5" << 2 << 2 << int('.') << int('.');
    // Only the "2" is selected, so "1." remains and its point still counts against a second one.
    QTest::newRow("second point beside the selection refused") << "1.2" << 2 << 1 << int('.') << 0;
    QTest::newRow("sign over a selection after digits refused") << "12.5" << 2 << 2 << int('-') << 0;
    QTest::newRow("letter over the whole text refused") << "12" << 0 << 2 << int('n') << 0;
}

void TestShared::numKeyOverSelection()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, key);
    QFETCH(int, expected);
    QLineEdit box;
    box.setText(text);
    box.setSelection(selStart, selLength);
    QCOMPARE(TestNumKey(key, &box, false), expected);
}

// Accepted are an optional sign, digits and one point, with blanks around them allowed, provided
// that the value fits four decimals exactly.
void TestShared::numberReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("value");   // the number read, when accepted
    QTest::newRow("plain") << "12.5" << true << "12.5";
    QTest::newRow("blanks around") << " -3 " << true << "-3";
    QTest::newRow("point first") << ".25" << true << "0.25";
    // Zeros beyond the fourth decimal lose nothing, so they pass; "0.00001" below would lose its
    // only digit and is refused.
    QTest::newRow("zeros past four decimals") << "1.50000" << true << "1.5";
    QTest::newRow("group commas") << "1,000" << false << "";
    QTest::newRow("many group commas") << "99,000,000" << false << "";
    QTest::newRow("exponent") << "1e3" << false << "";
    QTest::newRow("negative exponent") << "5e-1" << false << "";
    QTest::newRow("old exponent letter") << "2d2" << false << "";
    QTest::newRow("fifth decimal") << "0.00001" << false << "";
    // This reading is stricter than that of MoneyToUpper, which takes the leading number of
    // "123.56元" and ignores the rest.
    QTest::newRow("trailing text") << "12元" << false << "";
}

void TestShared::numberReading()
{
    // The field test, the grid's sums and the filter share one reading: what
    // the test accepts is summed as exactly that number; what the sums would
    // misread ("1,000" as 1, "5e-1" as 5) the test refuses.
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, value);
    Msg::Script script;
    QString checked = text;
    QCOMPARE(TestFieldValue(checked, QStringLiteral("数量"), 0, 0, true, false), accepted);
    QCOMPARE(numberValue(text).has_value(), accepted);
    FlexGrid g;
    g.setCols(2);
    g.setRows(3);
    g.setTextMatrix(1, 1, text);
    g.setTextMatrix(2, 1, QStringLiteral("2"));
    // A refused text leaves numberValue without a value, and dereferencing an empty optional is
    // undefined, so such rows must stop here.
    if (!accepted)
        return;
    QCOMPARE(*numberValue(text), *Money::parse(value));
    // The second row's 2 shows that the cell was really added to a sum: "12.5" must give 14.5.
    QCOMPARE(SumGridCol(&g, 1), *Money::parse(value) + Money::fromInt(2));
}

void TestShared::gridKeepsExactValues()
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(4);
    // 50 pieces of a 120-piece box show as 0.417 boxes and read back as 50.
    const Money perBox = Money::fromInt(120);
    g.setCellQty(1, 1, Money::fromInt(50), perBox, 3);
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("0.417"));
    // The count has to be kept beside the text, because the text cannot give it back: 0.417 times
    // 120 is 50.04.
    QCOMPARE(g.cellMinQty(1, 1, perBox), Money::fromInt(50));
    QCOMPARE(g.cellQtyInUnit(1, 1), *Money::parse("0.4167"));
    // Asked for another unit, the shown quantity is taken in that unit.
    QCOMPARE(g.cellMinQty(1, 1, Money::fromInt(1)), *Money::parse("0.4167"));
    // A price shown to the fen keeps its four places for the sum.
    g.setCellMoney(1, 2, *Money::parse("0.0125"), 2);
    g.setCellMoney(2, 2, *Money::parse("0.0125"), 2);
    QCOMPARE(g.textMatrix(1, 2), QStringLiteral("0.01"));
    // Twice 0.0125 is 0.025. Summing the shown texts would give 0.01 + 0.01 = 0.02.
    QCOMPARE(SumGridCol(&g, 2), *Money::parse("0.025"));
    // Writing the same text again keeps the value; a new text replaces it.
    g.setTextMatrix(1, 2, QStringLiteral("0.01"));
    QVERIFY(g.hasCellValue(1, 2));
    QCOMPARE(g.cellMoney(1, 2), *Money::parse("0.0125"));
    // The editor handing back the shown text gives the kept value; another
    // text, or a cell keeping nothing, is read as typed.
    QCOMPARE(g.enteredMoney(1, 2, QStringLiteral(" 0.01 ")), *Money::parse("0.0125"));
    // The comparison is by text after trimming, not by number: "0.010" equals 0.01 but is not what
    // the cell shows, so it counts as newly typed and the kept 0.0125 is not used.
    QCOMPARE(g.enteredMoney(1, 2, QStringLiteral("0.010")), *Money::parse("0.01"));
    g.setTextMatrix(2, 2, QStringLiteral("3.5"));
    // The new text differs from the shown "0.01", so the kept value is dropped and the cell is
    // read from its text from here on.
    QVERIFY(!g.hasCellValue(2, 2));
    QCOMPARE(g.enteredMoney(2, 2, QStringLiteral("3.5")), *Money::parse("3.5"));
    QCOMPARE(g.cellMoney(2, 2), *Money::parse("3.5"));
    // Values travel with their row and go with it.
    g.setCellMoney(3, 2, Money::fromInt(7), 2);
    g.removeItem(1);
    // Removing row 1 moves the others up: the typed 3.5 goes from row 2 to row 1 and the kept 7
    // from row 3 to row 2. Kept values left at their old row numbers would attach themselves to
    // the wrong lines.
    QCOMPARE(g.cellMoney(2, 2), Money::fromInt(7));
    QCOMPARE(g.cellMoney(1, 2), *Money::parse("3.5"));
    // A third of a piece in a box of three shows rounded once, exactly.
    g.setCellQty(1, 1, Money::fromInt(1), Money::fromInt(3), 2);
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("0.33"));
    g.setCellQty(1, 1, Money::fromInt(5), Money::fromInt(2), 0);
    // 5 divided by 2 is 2.5, and the half goes up to 3; rounding halves to the even digit would
    // show 2.
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("3"));
}

// Each Chinese character gives one letter, and characters without one are skipped. GetHelpCode,
// tested below, differs on purpose in these expectations: it marks such characters with "?" and
// places some others under another letter.
void TestShared::indexCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("first level-1 character") << "啊" << "a";
    QTest::newRow("o reading") << "哦" << "o";
    QTest::newRow("drug name") << "阿莫西林胶囊" << "amxljn";
    QTest::newRow("latin kept as typed") << "Vc银翘片" << "Vcyqp";
    QTest::newRow("digits and blanks kept") << "999 感冒灵" << "999 gml";
    // These are the first three characters of GB2312's second level, and their letters are the
    // first three of the table checked in level2Table.
    QTest::newRow("level-2 characters") << "亍丌兀" << "cjw";
    QTest::newRow("level-2 kept letter") << "鬲" << "e";
    QTest::newRow("level-2 in a name") << "氟哌啶醇" << "fpdc";
    QTest::newRow("GBK extension adds nothing") << "丂x" << "x";
    QTest::newRow("outside GBK adds nothing") << "a😀b" << "ab";
    QTest::newRow("full-width symbol adds nothing") << "！" << "";
}

void TestShared::indexCode()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(gHelpCode().IndexCode(text), code);
}

void TestShared::getHelpCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("first level-1 character") << "啊" << "a";
    QTest::newRow("o reading falls into n") << "哦" << "n";
    QTest::newRow("name") << "华北制药" << "hbzy";
    QTest::newRow("latin kept as typed") << "Vc银翘片" << "Vcyqp";
    // GetHelpCode goes by code ranges alone. Second-level characters lie after the start of the z
    // range, so they come out as z, where IndexCode finds "c" for the same character.
    QTest::newRow("level-2 character gives z") << "亍" << "z";
    // Only a digit at the very start draws the extra "?"; the digits themselves are kept.
    QTest::newRow("leading digit gets ?") << "999感冒灵" << "?999gml";
    QTest::newRow("symbol outside the ranges") << "！" << "?";
    QTest::newRow("outside GBK") << "😀" << "??";
}

void TestShared::getHelpCode()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(gHelpCode().GetHelpCode(text), code);
}

// GetCode takes a double-byte code as a signed 16-bit number, which is why 65536 is subtracted:
// 0xD4D1 is 54481 and goes in as -11055. The pairs of neighbouring codes pin the range limits,
// where a slip by one would show.
void TestShared::rawCodeBoundaries()
{
    const CHelpCode &h = gHelpCode();
    QCOMPARE(h.GetCode(0xB0C5 - 65536), QStringLiteral("a"));
    QCOMPARE(h.GetCode(0xB0C6 - 65536), QStringLiteral("b"));
    QCOMPARE(h.GetCode(0xD4D0 - 65536), QStringLiteral("y"));
    QCOMPARE(h.GetCode(0xD4D1 - 65536), QStringLiteral("z"));
    QCOMPARE(h.GetCode(0xFEA0 - 65536), QStringLiteral("z"));
    QCOMPARE(h.GetCode(0xFEA1 - 65536), QStringLiteral("?"));
    QCOMPARE(h.GetCode(0xB040 - 65536 - 1), QStringLiteral("?"));
    // A positive value is a single-byte character and comes back unchanged, its letter case
    // included.
    QCOMPARE(h.GetCode('K'), QStringLiteral("K"));
}

void TestShared::level2Table()
{
    const QString &t = CHelpCode::level2Table();
    // One letter for each of the 3008 second-level characters of GB2312, 32 rows of 94. A letter
    // lost or added would shift the answer for the characters after it, so the length is checked
    // as well as the beginning.
    QCOMPARE(t.size(), 3008);
    QCOMPARE(t.left(16), QStringLiteral("cjwgnspgcenegypb"));
    // No pinyin syllable begins with i, u or v, so one of these letters in the table can only be a
    // mistake.
    for (const QChar c : t)
        QVERIFY2(c >= QLatin1Char('a') && c <= QLatin1Char('z') && c != QLatin1Char('i') && c != QLatin1Char('u')
                     && c != QLatin1Char('v'),
                 qPrintable(QString(c)));
}

// The code picks text, buttons and title. The item is worked into the text for codes 1, 11 and 12;
// the other rows leave it empty.
void TestShared::showMsg_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("result");
    // Code 1 is the exception among the results: the user answers 1, yet the function returns 0.
    // With the other codes the answer is passed on unchanged.
    QTest::newRow("1 returns 0") << "供货商" << 1 << 1 << "请先选择‘供货商’信息！！" << int(Msg::OK) << "提示" << 0;
    QTest::newRow("2") << "" << 2 << 6 << "数据已经改变,重新选择前是否保存单据？" << int(Msg::YesNoCancel) << "提示" << 6;
    QTest::newRow("3 cancel") << "" << 3 << 2 << "数据已经改变,退出前是否保存单据？" << int(Msg::YesNoCancel) << "提示" << 2;
    QTest::newRow("4") << "" << 4 << 1 << "保存单据时，数据存储失败！！" << int(Msg::OK) << "错误" << 1;
    QTest::newRow("5") << "" << 5 << 1 << "复核单据时，数据存储失败！！" << int(Msg::OK) << "错误" << 1;
    QTest::newRow("6 no") << "" << 6 << 7 << "单据保存成功，是否复核！！" << int(Msg::YesNo) << "提示" << 7;
    QTest::newRow("7") << "" << 7 << 1 << "单据保存成功！！" << int(Msg::OK) << "提示" << 1;
    QTest::newRow("8") << "" << 8 << 1 << "单据复核成功！！" << int(Msg::OK) << "提示" << 1;
    QTest::newRow("9") << "" << 9 << 6 << "浏览前是否保存单据？" << int(Msg::YesNoCancel) << "提示" << 6;
    QTest::newRow("10") << "" << 10 << 7 << "新建前是否保存单据？" << int(Msg::YesNoCancel) << "提示" << 7;
    QTest::newRow("11") << "进货单价" << 11 << 1 << "‘进货单价’应为大于0的数！！" << int(Msg::OK) << "提示" << 1;
    // The item is quoted as it stands, so its own "！" stays inside the quotes and the message's
    // two marks follow.
    QTest::newRow("12 item's own mark") << "最底警戒线！" << 12 << 1 << "‘最底警戒线！’！！" << int(Msg::OK) << "提示" << 1;
}

void TestShared::showMsg()
{
    QFETCH(QString, item);
    QFETCH(int, code);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(QString, title);
    QFETCH(int, result);
    Msg::Script script;
    // The answer must be queued before the call, since the message is answered while ShowMsg runs.
    script.answer(answer);
    QCOMPARE(int(ShowMsg(item, code)), result);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].text, text);
    QCOMPARE(script.shown()[0].buttons, buttons);
    QCOMPARE(script.shown()[0].title, title);
    // The icon has no column of its own because it goes with the title: 错误 comes with Critical, 提示
    // with Information.
    QCOMPARE(script.shown()[0].icon, title == QStringLiteral("错误") ? int(Msg::Critical) : int(Msg::Information));
}

// Rights are a string with one character per right, counted from 1, and only the character "1"
// grants. With "101", index 3 reads the last character and index 4 is past the end.
void TestShared::judgeRight_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("granted");
    QTest::newRow("first granted") << "101" << 1 << true;
    QTest::newRow("second refused") << "101" << 2 << false;
    QTest::newRow("last granted") << "101" << 3 << true;
    QTest::newRow("beyond the end") << "101" << 4 << false;
    QTest::newRow("far beyond") << "101" << 100 << false;
    // Index 0 is refused even when all the rights are set; it must not be taken for the first
    // character.
    QTest::newRow("zero") << "111" << 0 << false;
    QTest::newRow("other character") << "1x1" << 2 << false;
    QTest::newRow("empty rights") << "" << 1 << false;
}

void TestShared::judgeRight()
{
    QFETCH(QString, rights);
    QFETCH(int, index);
    QFETCH(bool, granted);
    gCurUser.RightIndex = rights;
    QCOMPARE(JudgeRight(index), granted);
}

void TestShared::formNoPrefixes()
{
    const QStringList all = QStringLiteral("OF JH TH DB LS SY JK TJ BO SF ST BS BT BJ PD PB JM BM RT MC ZP ZC UJ RJ FD AC SJ FO")
                                .split(QLatin1Char(' '));
    // Kinds count from 1 and the list from 0, so kind 10 is all[9], "SF". The order of the list is
    // part of what is tested: swapping two entries fails even though the set of prefixes is the
    // same.
    for (int k = 1; k <= 28; ++k)
        QCOMPARE(FormNoPrefix(k), all[k - 1]);
    QVERIFY(FormNoPrefix(0).isEmpty());
    QVERIFY(FormNoPrefix(29).isEmpty());
    // Without a database the number is empty and nothing is shown.
    Msg::Script script;
    // Kind 10 has a prefix, so the empty result comes from the absent database and not from an
    // unknown kind.
    QVERIFY(GetNextFormNo(10).isEmpty());
    QVERIFY(script.shown().isEmpty());
}

void TestShared::standardGridColumns()
{
    // Fills the global column table that the checks below read.
    LoadGridColInfo();
    QCOMPARE(gGridCols[1].Caption, QStringLiteral("序号"));
    QCOMPARE(gGridCols[1].Width, 460);
    QCOMPARE(gGridCols[1].Align, 4);
    QCOMPARE(gGridCols[10].Caption, QStringLiteral("数量"));
    QCOMPARE(gGridCols[10].Align, 7);
    QCOMPARE(gGridCols[27].Caption, QStringLiteral("隐藏列"));
    // A width of 0 belongs to the hidden column; it still has a caption, so the loop at the end
    // holds for it too.
    QCOMPARE(gGridCols[27].Width, 0);
    QCOMPARE(gGridCols[30].Caption, QStringLiteral("库存数量"));
    QCOMPARE(gGridCols[30].Align, 1);
    QCOMPARE(gGridCols[43].Caption, QStringLiteral("电话"));
    QCOMPARE(gGridCols[43].Width, 2500);
    for (int i = 1; i <= 43; ++i)
        QVERIFY(!gGridCols[i].Caption.isEmpty());
}

// Writing to the error log must not itself raise an error. The test passes when the call returns
// and the obstacle is still in place.
void TestShared::errLogNeverFails()
{
    TestEnv env;
    // "Error.txt" cannot be opened as a file: the entry is lost, quietly.
    QVERIFY(QDir().mkpath(env.file(QStringLiteral("Error.txt"))));
    WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdSave_Click"), QStringLiteral("出错了"));
    // The folder must still be a folder: the log may not remove or replace what stands in its way.
    QVERIFY(QFileInfo(env.file(QStringLiteral("Error.txt"))).isDir());
}

// The application object made here is needed by the tests that create a QLineEdit or a FlexGrid.
// The moc output is included below because the Q_OBJECT class is declared in a source file, not in
// a header.
QTEST_MAIN(TestShared)
#include "tst_shared.moc"
