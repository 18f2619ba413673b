// The layout engine against stored settings: placement of columns, rules,
// totals and signatures, the retail variant, and what bad rows do.
#include "DataEnv.h"
#include "LayoutCheck.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "RptFixtures.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

using namespace Rpt;

// Runs the layout engine on small reports built in memory and compares the resulting positions,
// widths, fonts and visibility with figures worked out by hand in twips. The usual path is that Fx
// writes a style row and column rows under a layout name, Fx::listReport builds a report with
// matching controls, apply() lays it out, and the controls are read back from that same report.
// Some tests go on to paginate() and examine the placed pages, where a column may be wider than in
// the report. Settings have to be stored before the layout runs, and a Msg::Script has to exist
// before the call whose messages it is asked about.
class TestApplyRptStyle : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before each test function and again before each row of a data-driven
    // one, so rows stored by one run cannot reach the next. That is why nearly all tests can share
    // one layout name.
    void init() { m_store = std::make_unique<TestStore>(); }
    // The old store has to be gone before the next init(). Assigning a new unique_ptr over a live
    // one would construct the second store first and destroy the first afterwards, so two would
    // exist for a moment.
    void cleanup() { m_store.reset(); }

    void columnPlacement_data();
    void columnPlacement();
    void fieldCentring_data();
    void fieldCentring();
    void footTotalCentring_data();
    void footTotalCentring();
    void signatures_data();
    void signatures();
    void alignmentWords_data();
    void alignmentWords();
    void printFlagsAndOrder();
    void widthRoundsHalfToEven();
    void trimmedNameAndOutputs();
    void noColumnRows();
    void noStyleRow();
    void groupBand();
    void totalsCaptions_data();
    void totalsCaptions();
    void rulesFollowStyle();
    void missingControlFails();
    void badStoredValuesNeverCrash();
    void retailVariant();
    void retailWithoutColumns();
    void setRptPaperDoesNothing();
    void tableFitsItsPage_data();
    void tableFitsItsPage();
    void pagesFitTheirRows_data();
    void pagesFitTheirRows();
    void checkerSignsTheBill_data();
    void checkerSignsTheBill();
    void headerFieldsAsWideAsTheirText();
    void rulesOnlyAtPrintedColumns_data();
    void rulesOnlyAtPrintedColumns();
    void footHoldsItsRule();

private:
    // Kept out of the private slots section because QtTest would otherwise treat a slot there as a
    // test. Both pointers are in-out: the value the caller puts in is what the layout starts from.
    int apply(Report &r, const QString &name, int *goPaper = nullptr, int *rowHeight = nullptr);
    Connection &conn() { return DataEnv::instance().Conn(); }
    std::unique_ptr<TestStore> m_store;
};

// Lays out a list report and returns the printed width in twips, 0 when the layout fails or no
// column prints. Column captions are looked for in Section6 if the report has one, otherwise in
// Section2, and Section7 is passed as a possibly null pointer because a report without groups has
// none.
int TestApplyRptStyle::apply(Report &r, const QString &name, int *goPaper, int *rowHeight)
{
    // The caller's values are copied in, not reset to 0, so that noStyleRow can tell "left alone"
    // from "set to zero": it passes -7 and -8 and expects them back.
    int gp = goPaper ? *goPaper : 0, rh = rowHeight ? *rowHeight : 0;
    Section *s6 = r.findSection(QStringLiteral("Section6"));
    const int w = Fx::applyList(r, name, s6 ? *s6 : r.section(QStringLiteral("Section2")),
                                r.findSection(QStringLiteral("Section7")), gp, rh);
    if (goPaper)
        *goPaper = gp;
    if (rowHeight)
        *rowHeight = rh;
    return w;
}

void TestApplyRptStyle::columnPlacement_data()
{
    // QFETCH looks these columns up by name and exact type, so a change here has to be repeated in
    // columnPlacement().
    QTest::addColumn<int>("vLine");
    QTest::addColumn<QList<int>>("fieldLefts");
    QTest::addColumn<QList<int>>("ruleLefts");
    QTest::addColumn<int>("width");
    // With rules on, each column is preceded by 30 twips of room. Widths 1000, 1500 and 800 give
    // fields at 30, 30+1000+30 = 1060 and 1060+1500+30 = 2590. The rules stand at 0, 1030 and
    // 2560, with a closing one at 2590+800 = 3390, which is also the returned width.
    QTest::newRow("vertical rules") << 1 << QList<int>{30, 1060, 2590} << QList<int>{0, 1030, 2560, 3390} << 3390;
    // Without rules the 30 twips disappear: the columns touch each other and the width is the
    // plain sum, 1000+1500+800 = 3300.
    QTest::newRow("no vertical rules") << 0 << QList<int>{0, 1000, 2500} << QList<int>{} << 3300;
}

// Checks that captions, data fields and vertical rules share one set of positions. The caption and
// the data field of a column must have the same left edge, and rule n must stand at the same place
// in both sections, or the printed lines would break between heading and rows.
void TestApplyRptStyle::columnPlacement()
{
    QFETCH(int, vLine);
    QFETCH(QList<int>, fieldLefts);
    QFETCH(QList<int>, ruleLefts);
    QFETCH(int, width);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataShowVLine"), vLine}, {QStringLiteral("DataShowLineStyle"), 2}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1500, 2);
    Fx::addColumn(conn(), name, QStringLiteral("C"), 800, 3);
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Msg::Script script;
    QCOMPARE(apply(r, name), width);
    QVERIFY(script.shown().isEmpty());
    const QStringList ids{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r.control(QStringLiteral("lbl") + ids[i]).left, fieldLefts[i]);
        QCOMPARE(r.control(QStringLiteral("txt") + ids[i]).left, fieldLefts[i]);
        QVERIFY(r.control(QStringLiteral("txt") + ids[i]).visible);
    }
    Section &cap = r.section(QStringLiteral("Section2"));
    Section &data = r.section(QStringLiteral("Section1"));
    // The report carries eight rule controls per section, more than three columns need. The ones
    // past the closing rule have to be hidden and moved back to 0.
    for (int n = 1; n <= 8; ++n) {
        Control &vc = cap.control(QStringLiteral("VSection2Line%1").arg(n));
        Control &vd = data.control(QStringLiteral("VSection1Line%1").arg(n));
        if (n <= ruleLefts.size()) {
            QVERIFY(vc.visible && vd.visible);
            QCOMPARE(vc.left, ruleLefts[n - 1]);
            QCOMPARE(vd.left, ruleLefts[n - 1]);
            QCOMPARE(vd.height, 300);
            QCOMPARE(vd.width, 0);
            // The closing rules keep the style they were designed with.
            QCOMPARE(vd.borderStyle, n <= 3 ? 2 : 1);
        } else {
            QVERIFY(!vc.visible && !vd.visible);
            QCOMPARE(vc.left, 0);
        }
    }
    QCOMPARE(r.control(QStringLiteral("HSection4Line1")).width, width);
}

void TestApplyRptStyle::fieldCentring_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("top");
    // The expected top is half the spare height of a 300 twip row: (300-240)/2 = 30. At 400 the
    // same sum gives -50, which is held at 0 so that the field does not start above its section.
    QTest::newRow("lower than the row") << 240 << 30;
    QTest::newRow("as high as the row") << 300 << 0;
    QTest::newRow("taller than the row") << 400 << 0;
}

void TestApplyRptStyle::fieldCentring()
{
    QFETCH(int, height);
    QFETCH(int, top);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Report r = Fx::listReport({QStringLiteral("A")});
    // Both heights are changed after the report is built and before apply(), since centring uses
    // the height the control has when the layout runs.
    r.control(QStringLiteral("txtA")).height = height;
    r.control(QStringLiteral("lblA")).height = height;
    apply(r, name);
    QCOMPARE(r.control(QStringLiteral("txtA")).top, top);
    QCOMPARE(r.control(QStringLiteral("lblA")).top, top);
}

void TestApplyRptStyle::footTotalCentring_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("top");
    // A total is centred the other way round from a field: it moves down when it is taller than
    // the 300 twip row, by (468-300)/2 = 84. A lower one, 200 high, stays at 0 and is not centred
    // in the spare room.
    QTest::newRow("taller total moves down half the excess") << 468 << 84;
    QTest::newRow("lower total stays at the top") << 200 << 0;
}

void TestApplyRptStyle::footTotalCentring()
{
    QFETCH(int, height);
    QFETCH(int, top);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1200, 2);
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")});
    // The total belongs to column B by its id, so it must take over B's left edge, 1000 with no
    // rules, and B's width of 1200, whatever it was built with.
    Control &f = Fx::addTotal(r.section(QStringLiteral("Section5")), QStringLiteral("B"), height);
    apply(r, name);
    QCOMPARE(f.top, top);
    QCOMPARE(f.left, 1000);
    QCOMPARE(f.width, 1200);
    QVERIFY(f.visible);
}

void TestApplyRptStyle::signatures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("lefts");
    // Three signatures start at 50 plus 0, 1 and 2 thirds of the printed width: 50, 50+3000 and
    // 50+6000.
    QTest::newRow("9000 wide") << 9000 << QList<int>{50, 3050, 6050};
    // A third of 1000 is not whole. 50+333.33 rounds to 383 and 50+666.67 to 717; rounding the
    // third to 333 first, or cutting off the fraction, would give 716 for the last one.
    QTest::newRow("shares rounded to whole twips") << 1000 << QList<int>{50, 383, 717};
}

// A single column is enough here because its stored width becomes the whole printed width, the one
// figure the signature places depend on. In the 1000 wide row the credit label would start at
// -1000 and is held at 0.
void TestApplyRptStyle::signatures()
{
    QFETCH(int, width);
    QFETCH(QList<int>, lefts);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), width, 1);
    Report r = Fx::listReport({QStringLiteral("A")});
    Section &s5 = r.section(QStringLiteral("Section5"));
    for (int i = 1; i <= 3; ++i)
        s5.add(Kind::Label, QStringLiteral("lblNote3_%1").arg(i)).width = 1500;
    QCOMPARE(apply(r, name), width);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(s5.control(QStringLiteral("lblNote3_%1").arg(i)).left, lefts[i - 1]);
    // The credit label ends at the right edge of the printed row.
    QCOMPARE(r.control(QStringLiteral("lblrptshowsoft")).left, std::max(0, width - 2000));
    QCOMPARE(r.control(QStringLiteral("lblrptshowsoft")).font.size, 8.0);
}

// The stored word may carry a trailing blank, which must not stop it from being recognised. A word
// outside the known three, and NULL, both fall back to left.
void TestApplyRptStyle::alignmentWords_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << QVariant(QStringLiteral("左")) << int(AlignLeft);
    QTest::newRow("centre with the window's blank") << QVariant(QStringLiteral("中 ")) << int(AlignCenter);
    QTest::newRow("right with the window's blank") << QVariant(QStringLiteral("右 ")) << int(AlignRight);
    QTest::newRow("unknown word") << QVariant(QStringLiteral("center")) << int(AlignLeft);
    QTest::newRow("null") << QVariant() << int(AlignLeft);
}

void TestApplyRptStyle::alignmentWords()
{
    QFETCH(QVariant, stored);
    QFETCH(int, alignment);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1, QStringLiteral("Y"), stored);
    Report r = Fx::listReport({QStringLiteral("A")});
    // A value that is none of the expected alignments is set first, so a layout that skipped the
    // field could not pass by chance, not even in the rows that expect left.
    r.control(QStringLiteral("txtA")).alignment = AlignCenter + 7;
    apply(r, name);
    QCOMPARE(r.control(QStringLiteral("txtA")).alignment, alignment);
    QCOMPARE(r.control(QStringLiteral("lblA")).alignment, alignment);
}

// Flags and print order are checked together. S and Y both print, N and NULL do not. Order comes
// from the stored number and not from the order of insertion: B (1) stands at 0 and A (3) at 1000,
// because C (2) is off and takes no room. The width is therefore 2000, not 4000.
void TestApplyRptStyle::printFlagsAndOrder()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 3, QStringLiteral("S"), QStringLiteral("左"), QStringLiteral("甲列"));
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1000, 1, QStringLiteral("Y"));
    Fx::addColumn(conn(), name, QStringLiteral("C"), 1000, 2, QStringLiteral("N"));
    Fx::addColumn(conn(), name, QStringLiteral("D"), 1000, 4, QVariant(QMetaType(QMetaType::QString)));
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    QCOMPARE(apply(r, name), 2000);
    QVERIFY(r.control(QStringLiteral("txtA")).visible);
    QVERIFY(r.control(QStringLiteral("txtB")).visible);
    QVERIFY(!r.control(QStringLiteral("txtC")).visible);
    QVERIFY(!r.control(QStringLiteral("txtD")).visible);
    QVERIFY(!r.control(QStringLiteral("lblC")).visible);
    QCOMPARE(r.control(QStringLiteral("txtB")).left, 0);
    QCOMPARE(r.control(QStringLiteral("txtA")).left, 1000);
    QCOMPARE(r.control(QStringLiteral("lblA")).caption, QStringLiteral("甲列"));
    // Column fonts come from the style row.
    QCOMPARE(r.control(QStringLiteral("txtA")).font.size, 9.0);
    QCOMPARE(r.control(QStringLiteral("lblA")).font.size, 10.0);
    QCOMPARE(r.control(QStringLiteral("ShopName")).font.size, 16.0);
    QVERIFY(r.control(QStringLiteral("ShopName")).font.bold);
    // Other labels of the title area get the column-title font and are shown.
    QVERIFY(r.control(QStringLiteral("LblOperater")).visible);
    QCOMPARE(r.control(QStringLiteral("LblOperater")).font.size, 10.0);
}

// Each stored width is rounded to a whole twip before it is used, with halves going to the even
// neighbour: 850.5 becomes 850, 851.5 becomes 852 and 737.1 becomes 737. Ordinary rounding would
// make the first 851, which would also push column B from 850 to 851.
void TestApplyRptStyle::widthRoundsHalfToEven()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 850.5, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 851.5, 2);
    Fx::addColumn(conn(), name, QStringLiteral("C"), 737.1, 3);
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QCOMPARE(apply(r, name), 850 + 852 + 737);
    QCOMPARE(r.control(QStringLiteral("txtA")).width, 850);
    // B starts at A's rounded width, so positions are built from the rounded widths and not from a
    // rounded running sum of the stored ones.
    QCOMPARE(r.control(QStringLiteral("txtB")).left, 850);
}

// The rows are stored under the bare name, and the padded name passed to the layout must still
// find them. The paper and row height settings come back through the two in-out arguments.
void TestApplyRptStyle::trimmedNameAndOutputs()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("GoPaper"), 125}, {QStringLiteral("DataRowHeigh"), 350}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Report r = Fx::listReport({QStringLiteral("A")});
    int goPaper = 0, rowHeight = 0;
    QCOMPARE(apply(r, QStringLiteral("  测试报表 "), &goPaper, &rowHeight), 1000);
    QCOMPARE(goPaper, 125);
    QCOMPARE(rowHeight, 350);
}

// A layout with a style row and no column rows is valid: it returns 0 without a message, unlike a
// failure, which also returns 0 but shows one. All column controls are hidden, since no row
// switches them on.
void TestApplyRptStyle::noColumnRows()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")});
    // Placed away from 0 beforehand, so that the check at the end proves the label was moved: with
    // a printed width of 0 its left edge is held at 0 instead of going negative.
    r.control(QStringLiteral("lblrptshowsoft")).left = 5000;
    Msg::Script script;
    QCOMPARE(apply(r, name), 0);
    QVERIFY(script.shown().isEmpty());
    for (const char *c : {"lblA", "lblB", "txtA", "txtB"})
        QVERIFY(!r.control(QString::fromLatin1(c)).visible);
    QCOMPARE(r.control(QStringLiteral("lblrptshowsoft")).left, 0);
}

// Without a style row the column rows still take effect, but the style's own settings do not.
// Fonts keep their designed size, rules are hidden, and both in-out arguments keep what the caller
// put in. The width counts A alone, 1000, since B is switched off.
void TestApplyRptStyle::noStyleRow()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1500, 2, QStringLiteral("N"));
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")});
    // The odd top and the odd font size tell the two treatments apart: the position is reset to 0
    // while the font survives.
    r.control(QStringLiteral("txtA")).top = 77;
    r.control(QStringLiteral("txtA")).font.size = 11;
    int goPaper = -7, rowHeight = -8;
    QCOMPARE(apply(r, name, &goPaper, &rowHeight), 1000);
    QCOMPARE(goPaper, -7);
    QCOMPARE(rowHeight, -8);
    // Nothing is hidden: the column switched off still prints where it was designed.
    QVERIFY(r.control(QStringLiteral("txtB")).visible);
    QCOMPARE(r.control(QStringLiteral("txtA")).top, 0);
    QCOMPARE(r.control(QStringLiteral("txtA")).font.size, 11.0);
    for (const char *h : {"HSection4Line1", "HSection2Line1", "HSection2Line2", "HSection1Line1"})
        QVERIFY(!r.control(QString::fromLatin1(h)).visible);
    QVERIFY(!r.control(QStringLiteral("VSection1Line1")).visible);
}

// A group caption in the column title section adds a band of one row height above the titles. With
// 300 twip rows the section becomes 600 high and the titles, 240 high, move to 300+30. The group
// label is centred in the band by its own height, (300-200)/2 = 50, and the group field by its
// own, (300-240)/2 = 30.
void TestApplyRptStyle::groupBand()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataRowHeigh"), 300}, {QStringLiteral("DataShowVLine"), 1}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Report r = Fx::listReport({QStringLiteral("A")});
    Section &cap = r.section(QStringLiteral("Section2"));
    Control &lg = cap.add(Kind::Label, QStringLiteral("LblGroup药品类型"));
    // Hidden and left without a position on purpose, since the layout has to show the label and
    // place it at 10. The group field below keeps its designed left edge of 1600.
    lg.height = 200; lg.width = 1500; lg.visible = false;
    Control &tg = cap.add(Kind::TextBox, QStringLiteral("txtGroup药品类型"));
    tg.height = 240; tg.left = 1600; tg.width = 1500;
    QCOMPARE(apply(r, name), 1030);
    QCOMPARE(cap.height, 600);
    QCOMPARE(r.control(QStringLiteral("lblA")).top, 300 + 30);
    QCOMPARE(lg.top, 50);
    QCOMPARE(lg.left, 10);
    QVERIFY(lg.visible);
    QCOMPARE(tg.top, 30);
    QCOMPARE(tg.left, 1600);
    QVERIFY(tg.visible);
    // The first horizontal rule separates the band from the titles and the second closes the
    // section. The vertical rules begin at 300 as well, so they do not run through the group band.
    QCOMPARE(r.control(QStringLiteral("HSection2Line1")).top, 300);
    QCOMPARE(r.control(QStringLiteral("HSection2Line2")).top, 600);
    QCOMPARE(cap.control(QStringLiteral("VSection2Line1")).top, 300);
}

void TestApplyRptStyle::totalsCaptions_data()
{
    QTest::addColumn<bool>("withTotal");
    QTest::newRow("a column has a total") << true;
    QTest::newRow("no column has a total") << false;
}

// The captions of the group foot and the report foot are shown when a printed column has a total,
// and hidden otherwise. The foot rules do not depend on that: their place is checked in both rows
// and is still computed from the caption, hidden or not.
void TestApplyRptStyle::totalsCaptions()
{
    QFETCH(bool, withTotal);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("FootHLine"), 1}, {QStringLiteral("FootHlineStyle"), 4},
                                {QStringLiteral("DataShowVLine"), 1}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1000, 2);
    // The second argument asks for a report with the group foot, Section7, which the other list
    // reports here do without.
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")}, true);
    if (withTotal) {
        Fx::addTotal(r.section(QStringLiteral("Section7")), QStringLiteral("B"));
        Fx::addTotal(r.section(QStringLiteral("Section5")), QStringLiteral("B"));
    }
    // Two columns of 1000 and 30 twips of rule room before each give 2060. Column B, and with it
    // its total, starts at 30+1000+30 = 1060.
    QCOMPARE(apply(r, name), 2060);
    Control &groupCaption = r.control(QStringLiteral("LblGroupMoney"));
    Control &grandCaption = r.control(QStringLiteral("LblGroup合计"));
    QCOMPARE(groupCaption.visible, withTotal);
    QCOMPARE(grandCaption.visible, withTotal);
    QCOMPARE(groupCaption.left, 10);
    QCOMPARE(groupCaption.top, 30);
    // The rule of each foot stands 100 below its total caption, across the row.
    Control &gRule = r.control(QStringLiteral("HSection7Line1"));
    // The caption is 240 high and is centred in the 300 twip row, so its top is 30 and the rule
    // stands at 370. In the report foot the caption starts at 0, which puts that rule at 340.
    QCOMPARE(gRule.top, 30 + 240 + 100);
    QCOMPARE(gRule.width, 2060);
    QCOMPARE(gRule.borderStyle, 4);
    QVERIFY(gRule.visible);
    Control &fRule = r.control(QStringLiteral("HSection5Line1"));
    QCOMPARE(fRule.top, 0 + 240 + 100);
    if (withTotal) {
        Control &gt = r.control(QStringLiteral("FunSection7B"));
        QVERIFY(gt.visible);
        QCOMPARE(gt.left, 1060);
    }
}

// Every rule has a switch and a line style of its own in the style row, and the different styles,
// 2 and 4, show that they are not mixed up. The title and column rules below are read back with
// the style stored for them.
void TestApplyRptStyle::rulesFollowStyle()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("CaptalLine"), 1}, {QStringLiteral("CaptalLineStyle"), 2},
                                {QStringLiteral("ColShowHLine"), 1}, {QStringLiteral("ColShowHLineStyle"), 4},
                                {QStringLiteral("DataShowHLine"), 1}, {QStringLiteral("DataShowLineStyle"), 2},
                                {QStringLiteral("FootFootNodeFlag"), 1}, {QStringLiteral("FootFootNode"), QStringLiteral("谢谢惠顾")},
                                {QStringLiteral("FootMyFootNode"), 1}, {QStringLiteral("FootFontSize"), 11}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Report r = Fx::listReport({QStringLiteral("A")});
    apply(r, name);
    Control &t = r.control(QStringLiteral("HSection4Line1"));
    QVERIFY(t.visible);
    QCOMPARE(t.borderStyle, 2);
    Control &c2 = r.control(QStringLiteral("HSection2Line2"));
    QVERIFY(c2.visible);
    QCOMPARE(c2.borderStyle, 4);
    // With no group band the title section is a single 300 twip row, so its closing rule is at 300
    // and not at 600 as in groupBand().
    QCOMPARE(c2.top, 300);
    Control &d = r.control(QStringLiteral("HSection1Line1"));
    QVERIFY(d.visible);
    QCOMPARE(d.top, 300);
    QCOMPARE(d.width, 1000);
    Control &foot = r.control(QStringLiteral("lblrptfoot"));
    QVERIFY(foot.visible);
    QCOMPARE(foot.caption, QStringLiteral("谢谢惠顾"));
    QCOMPARE(foot.font.size, 11.0);   // the summary font, applied after
    Control &credit = r.control(QStringLiteral("lblrptshowsoft"));
    QVERIFY(credit.visible);
    QCOMPARE(credit.caption, RptCreditText());
    // The credit line stays at 8 points although the summary font is 11, so its size has to be set
    // after the summary font has gone over the foot's labels.
    QCOMPARE(credit.font.size, 8.0);
}

// A column row that names a column without controls in the report is an error: the layout stops,
// returns 0 and shows one message naming the first control it could not find. Nothing is rolled
// back. Column A comes first in print order, so it is already placed when Z fails.
void TestApplyRptStyle::missingControlFails()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name);
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("Z"), 1000, 2);
    Report r = Fx::listReport({QStringLiteral("A")});
    Msg::Script script;
    QCOMPARE(apply(r, name), 0);
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().first().text.contains(QStringLiteral("lblZ")));
    QCOMPARE(script.shown().first().buttons, int(Msg::OK));
    // What was laid out before the failure stays.
    QVERIFY(r.control(QStringLiteral("txtA")).visible);
}

// Feeds the layout a zero width, an unknown alignment word, an unknown line style and several
// typed NULLs. Those that have a fallback or can be taken as they are get through, and the layout
// goes on until it meets the NULL caption of column B.
void TestApplyRptStyle::badStoredValuesNeverCrash()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataShowHLine"), 1}, {QStringLiteral("DataShowLineStyle"), 7},
                                {QStringLiteral("DataFontSize"), QVariant(QMetaType(QMetaType::Double))},
                                {QStringLiteral("DataFontName"), QVariant(QMetaType(QMetaType::QString))},
                                {QStringLiteral("DataRowHeigh"), QVariant(QMetaType(QMetaType::Int))}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 0, 1, QStringLiteral("Y"), QStringLiteral("居中"));
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1000, 2, QStringLiteral("Y"), QVariant(QMetaType(QMetaType::QString)),
                  QVariant(QMetaType(QMetaType::QString)));
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")});
    // One row holds numbers in place of text and the other a NULL and a string, so that paginate()
    // also meets mixed values, in a column 0 twips wide.
    r.data = DataSource({QStringLiteral("A"), QStringLiteral("B")}, {{1, 2}, {QVariant(), QStringLiteral("x")}});
    Msg::Script script;
    // A NULL caption stops the layout with its message, as any layout error does.
    QCOMPARE(apply(r, name), 0);
    QCOMPARE(script.shown().size(), 1);
    // Column A was finished before B failed, so its values show how bad input is treated: the
    // width stays 0 and the unknown word means left. The line style 7 is passed on unchanged and
    // not replaced by a default.
    QCOMPARE(r.control(QStringLiteral("txtA")).width, 0);
    QCOMPARE(r.control(QStringLiteral("txtA")).alignment, int(AlignLeft));
    QCOMPARE(r.control(QStringLiteral("HSection1Line1")).borderStyle, 7);
    // The print-out still comes out.
    const PlacedDocument doc = paginate(r);
    QCOMPARE(doc.pages.size(), 1);
}

// The retail slip keeps heading, group caption and column titles in one section, so the titles
// cannot start at 0 as they do in a list report. The report is built by hand and passed to
// ApplyRptStyleSale directly, since apply() serves the list layout.
void TestApplyRptStyle::retailVariant()
{
    const QString name = QStringLiteral("药品零售单");
    // The delivered layout of this name gives way to the test's own.
    conn().exec(QStringLiteral("DELETE FROM formatrpt WHERE RptName = ?"), {name});
    conn().exec(QStringLiteral("DELETE FROM FormatRptStyle WHERE RptName = ?"), {name});
    Fx::addStyle(conn(), name, {{QStringLiteral("DataRowHeigh"), 240}, {QStringLiteral("FootHLine"), 1},
                                {QStringLiteral("FootHlineStyle"), 1}, {QStringLiteral("ColShowHLine"), 1},
                                {QStringLiteral("CaptalLine"), 0}, {QStringLiteral("FootFootNodeFlag"), 1},
                                {QStringLiteral("FootFootNode"), QStringLiteral("请保留小票")}});
    Fx::addColumn(conn(), name, QStringLiteral("药品名称"), 2000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("数量"), 800, 2);
    Report r;
    // References to sections and controls are held here while more are added, so this test depends
    // on addSection() and add() leaving earlier objects where they are.
    Section &s6 = r.addSection(QStringLiteral("Section6"), SectionKind::GroupHeader);
    s6.height = 1500;
    Control &shop = s6.add(Kind::Label, QStringLiteral("CapLblShopName"));
    shop.width = 3000; shop.height = 300;
    Control &form = s6.add(Kind::Label, QStringLiteral("CapLblFormNo"));
    form.top = 320; form.left = 0; form.width = 2000; form.height = 200;
    Control &other = s6.add(Kind::Label, QStringLiteral("LblOther"));
    other.height = 200;
    Control &hg = s6.add(Kind::Line, QStringLiteral("HSectionGroup"));
    hg.top = 540;
    Control &lg = s6.add(Kind::Label, QStringLiteral("LblGroup药品类型"));
    lg.height = 195; lg.width = 1000;
    Control &tg = s6.add(Kind::TextBox, QStringLiteral("txtGroup药品类型"));
    tg.height = 195; tg.left = 1100; tg.width = 1000;
    for (const char *id : {"药品名称", "数量"}) {
        Control &l = s6.add(Kind::Label, QStringLiteral("lbl") + QString::fromUtf8(id));
        l.height = 200; l.width = 500;
    }
    s6.add(Kind::Line, QStringLiteral("HSection6Line1"));
    s6.add(Kind::Line, QStringLiteral("HSection6Line2"));
    Section &s1 = r.addSection(QStringLiteral("Section1"), SectionKind::Detail);
    s1.height = 240;
    for (const char *id : {"药品名称", "数量"})
        s1.add(Kind::TextBox, QStringLiteral("txt") + QString::fromUtf8(id)).height = 200;
    // This report has no vertical rules and no HSection7Line1 or HSection5Line1, although
    // FootHLine is on, and the layout must still finish without a message. A column without its
    // label, in contrast, is an error.
    s1.add(Kind::Line, QStringLiteral("HSection1Line1"));
    Section &s7 = r.addSection(QStringLiteral("Section7"), SectionKind::GroupFooter);
    s7.height = 600;
    Control &gl = s7.add(Kind::Label, QStringLiteral("LblGroupMoney"));
    gl.height = 200;
    Fx::addTotal(s7, QStringLiteral("数量"));
    Control &apart = s7.add(Kind::Line, QStringLiteral("HSectionApart"));
    Section &s5 = r.addSection(QStringLiteral("Section5"), SectionKind::ReportFooter);
    s5.height = 600;
    Control &foot = s5.add(Kind::Label, QStringLiteral("lblRptFoot"));
    Control &soft = s5.add(Kind::Label, QStringLiteral("lblRptShowSoft"));
    soft.width = 1000;
    int gp = 0, rh = 0;
    Msg::Script script;
    // Section6 is passed twice, as the heading and as the section of the column titles, because it
    // plays both parts here.
    const int w = ApplyRptStyleSale(name, &s6, &s6, &s1, &shop, &foot, &s7, &s5, &soft, gp, rh);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('\n')));
    // Vertical rules are off, so the width is the sum of the two columns, 2000+800.
    QCOMPARE(w, 2800);
    // The title row starts at 975 and is one row of 240 high, so the section ends at 1215, down
    // from the designed 1500. The titles are 200 high and are centred in that row, (240-200)/2 =
    // 20 below its top.
    QCOMPARE(s6.height, 1215);
    QCOMPARE(r.control(QStringLiteral("lbl药品名称")).top, 975 + 20);
    QCOMPARE(r.control(QStringLiteral("HSection6Line1")).top, 975);
    // The group label and its field are equally high and share one top, 50 twips below the line
    // HSectionGroup at 540.
    QCOMPARE(lg.top, 590);
    QCOMPARE(tg.top, 590);
    // Heading labels keep their places and get the column-title font; others hide.
    QVERIFY(form.visible);
    QCOMPARE(form.top, 320);
    QCOMPARE(form.font.size, 10.0);
    QVERIFY(!other.visible);
    QCOMPARE(shop.font.size, 16.0);
    // The separator prints dashed across the row, 100 below the group caption.
    QCOMPARE(apart.borderStyle, int(LineDash));
    QCOMPARE(apart.width, 2800);
    QCOMPARE(apart.left, 0);
    QVERIFY(apart.visible);
    QCOMPARE(apart.top, gl.top + 200 + 100);
    QCOMPARE(hg.width, 2800);
    QCOMPARE(foot.font.size, 8.0);
    QVERIFY(foot.visible);
}

// With no columns the printed width is 0, and the lines that span the row have to follow it down
// to 0 instead of keeping their designed length.
void TestApplyRptStyle::retailWithoutColumns()
{
    // A layout name no seed writes columns for.
    const QString name = QStringLiteral("无列零售单");
    Fx::addStyle(conn(), name);
    Report r = Fx::listReport({});
    Section &s4 = r.section(QStringLiteral("Section4"));
    Control &hg = s4.add(Kind::Line, QStringLiteral("HSectionGroup"));
    // Both lines are given a length first; otherwise a layout that never touched them could pass.
    hg.width = 5000;
    Section &s7 = r.addSection(QStringLiteral("Section7"), SectionKind::GroupFooter);
    Control &apart = s7.add(Kind::Line, QStringLiteral("HSectionApart"));
    apart.width = 5000;
    int gp = 0, rh = 0;
    Msg::Script script;
    QCOMPARE(ApplyRptStyleSale(name, &s4, &s4, &r.section(QStringLiteral("Section1")), &r.control(QStringLiteral("ShopName")),
                               &r.control(QStringLiteral("lblrptfoot")), &s7, &r.section(QStringLiteral("Section5")),
                               &r.control(QStringLiteral("lblrptshowsoft")), gp, rh),
             0);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(hg.width, 0);
    QCOMPARE(apart.width, 0);
}

// The call has to be harmless for any arguments: it returns 0 for a null report and negative
// numbers as well as for plausible ones, shows no message and leaves the paper height as it was.
void TestApplyRptStyle::setRptPaperDoesNothing()
{
    Report r = Fx::listReport({QStringLiteral("A")});
    const PageSetup before = r.page;
    Msg::Script script;
    QCOMPARE(SetRptPaper(&r, 10, 300, 256, 120, 2, 600), 0);
    QCOMPARE(SetRptPaper(nullptr, -1, 0, 0, 0, 0, 0), 0);
    QCOMPARE(r.page.paperHeight, before.paperHeight);
    QVERIFY(script.shown().isEmpty());
}

namespace {
// The narrowest a column may print: its caption with the cell's padding.
int captionRoom(const QString &caption, const Font &f)
{
    // The "captions" rows of tableFitsItsPage() compare widths with this sum for equality, so it
    // has to agree with the layout to the twip. A change of CellPadding reaches both sides by
    // itself; a change of the extra twip would have to be made here too.
    return textWidth(caption, f) + 2 * CellPadding + 1;
}
}

// The rows follow the order in which the layout gives way when a table is too wide: first the
// columns shrink down to their captions, then the font gets smaller, then the page turns. In
// expect, "stored" means the stored widths, "captions" the stored widths raised to what the
// captions need, and "fill" that the columns use up the page exactly.
void TestApplyRptStyle::tableFitsItsPage_data()
{
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("vLine");
    QTest::addColumn<bool>("mayTurn");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<QString>("expect");
    QTest::addColumn<int>("smaller");   // points the column fonts step down
    QTest::addColumn<bool>("turned");
    const QString six = QStringLiteral("销售退货数量");
    QTest::newRow("narrower than the page keeps its widths")
        << QList<int>{1000, 1500, 800} << QStringList{"编号", "名称", "金额"} << 0 << true << false << "stored" << 0 << false;
    QTest::newRow("a caption wider than its column widens it")
        << QList<int>{1000, 600, 1000} << QStringList{"编号", six, "名称"} << 0 << true << false << "captions" << 0 << false;
    QTest::newRow("wider than the page shrinks in proportion")
        << QList<int>{6000, 6000, 2000} << QStringList{"编号", "名称", "金额"} << 0 << true << false << "fill" << 0 << false;
    QTest::newRow("with rules, their room left aside")
        << QList<int>{6000, 6000, 2000} << QStringList{"编号", "名称", "金额"} << 1 << true << false << "fill" << 0 << false;
    // The two long captions need more than their stored 600, so those columns grow while the table
    // is too wide, and the first column alone has width to give.
    QTest::newRow("shrinking stops at the captions")
        << QList<int>{9000, 600, 600} << QStringList{"名称", six, six} << 0 << true << false << "fill" << 0 << false;
    const QString five = QStringLiteral("销售退货量");
    const QString seven = QStringLiteral("零售退货总数量");
    // At 10 points ten such captions do not fit side by side even with every column at its least,
    // while at 9 points they do. One step is therefore enough and the page stays upright.
    QTest::newRow("then the font steps down")
        << QList<int>(10, 1000) << QStringList(10, five) << 0 << true << false << "captions" << 1 << false;
    // Two more characters per caption are too much for the smaller fonts as well. Once the page is
    // turned, the font is back at its full 10 points, hence 0 steps.
    QTest::newRow("then the page turns")
        << QList<int>(10, 1000) << QStringList(10, seven) << 0 << true << false << "captions" << 0 << true;
    // Turning is not allowed, so the font goes down three steps to 7 points and stops. The
    // captions still do not fit, and the table takes the page width and lets them be cut.
    QTest::newRow("a page that may not turn cuts at the smallest font")
        << QList<int>(12, 1000) << QStringList(12, six) << 0 << false << false << "fill" << 3 << false;
    // Without the spread setting these 4000 twips would stay as stored. With it they are stretched
    // over the page in their ratio of 1 to 3.
    QTest::newRow("spread over the page where the layout says so")
        << QList<int>{1000, 3000} << QStringList{"编号", "名称"} << 0 << true << true << "fill" << 0 << false;
}

void TestApplyRptStyle::tableFitsItsPage()
{
    QFETCH(QList<int>, stored);
    QFETCH(QStringList, captions);
    QFETCH(int, vLine);
    QFETCH(bool, mayTurn);
    QFETCH(bool, spread);
    QFETCH(QString, expect);
    QFETCH(int, smaller);
    QFETCH(bool, turned);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataShowVLine"), vLine}, {QStringLiteral("ColFontBold"), 1}});
    QStringList ids;
    for (int i = 0; i < stored.size(); ++i) {
        ids << QStringLiteral("C%1").arg(i);
        Fx::addColumn(conn(), name, ids.last(), stored[i], i + 1, QStringLiteral("Y"), QStringLiteral("左"), captions[i]);
    }
    // Each column has a rule before it and the last has one after it, so a table of n columns
    // needs n+1 rule controls. The wider tables here would outgrow the eight used elsewhere.
    Report r = Fx::listReport(ids, false, int(ids.size()) + 1);
    Section &s5 = r.section(QStringLiteral("Section5"));
    Control &total = Fx::addTotal(s5, ids.last());
    r.page.mayTurn = mayTurn;
    r.page.spread = spread;
    Msg::Script script;
    const int width = apply(r, name);
    QVERIFY(script.shown().isEmpty());

    // A turned page is recognised by being wider than high. The page is read after apply(),
    // because the layout itself turns it, and the room computed below has to be that of the page
    // finally used.
    QCOMPARE(r.page.paperWidth > r.page.paperHeight, turned);
    const int step = vLine ? 30 : 0;
    // The room for the columns is the printable width less 30 twips per column when rules are on,
    // so three columns leave 90 twips less to share.
    const int room = r.page.printableWidth() - step * int(ids.size());
    Font col;
    // The captions are measured in the font the layout ended up with, reduced and bold as the
    // style row asks. Measuring at the original 10 points would demand too much width.
    col.size = 10 - smaller;
    col.bold = true;
    int sum = 0, x = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const Control &lbl = r.control(QStringLiteral("lbl") + ids[i]);
        const Control &txt = r.control(QStringLiteral("txt") + ids[i]);
        QCOMPARE(lbl.font.size, 10.0 - smaller);
        // Data text starts at 9 points and does not go below 7, so after three steps it is 7 and
        // not 6, the same size as the captions.
        QCOMPARE(txt.font.size, std::max(7.0, 9.0 - smaller));
        QCOMPARE(lbl.width, txt.width);
        // Rebuilds the positions from the printed widths, which proves that columns neither
        // overlap nor leave gaps beyond the rule room.
        x += step;
        QCOMPARE(txt.left, x);
        x += txt.width;
        sum += txt.width;
        const int least = captionRoom(captions[i], col);
        if (expect == QLatin1String("stored"))
            QCOMPARE(txt.width, stored[i]);
        else if (expect == QLatin1String("captions"))
            QCOMPARE(txt.width, std::max(stored[i], least));
        else if (mayTurn)
            QVERIFY2(txt.width >= least, qPrintable(QStringLiteral("%1 < %2").arg(txt.width).arg(least)));
    }
    QCOMPARE(width, sum + step * int(ids.size()));
    QVERIFY(width <= r.page.printableWidth());
    if (expect == QLatin1String("fill"))
        QCOMPARE(sum, room);
    // Shrunk in proportion: the columns above their captions keep the ratio of their stored widths.
    if (expect == QLatin1String("fill") && captions.size() == 3 && !spread) {
        const Control &a = r.control(QStringLiteral("txtC0"));
        const Control &b = r.control(QStringLiteral("txtC1"));
        if (stored[0] == stored[1])
            QVERIFY(std::abs(a.width - b.width) <= 1);
    }
    if (spread) {
        const double ratio = double(r.control(QStringLiteral("txtC1")).width) / r.control(QStringLiteral("txtC0")).width;
        QVERIFY(std::abs(ratio - 3.0) < 0.01);
    }
    // Rules, totals and the row's rules follow the fitted columns.
    QCOMPARE(total.left, r.control(QStringLiteral("txt") + ids.last()).left);
    QCOMPARE(total.width, r.control(QStringLiteral("txt") + ids.last()).width);
    QCOMPARE(r.control(QStringLiteral("HSection1Line1")).width, width);
    if (vLine)
        QCOMPARE(r.section(QStringLiteral("Section1")).control(QStringLiteral("VSection1Line%1").arg(ids.size() + 1)).left,
                 width);
}


namespace {
// Long enough to be cut in the columns the tests give it, 1500 and 2772 twips, so that a column
// has a reason to widen.
const QString Maker = QStringLiteral("国药集团华康制药(长春)有限公司生物制品分厂");
const QString Spec = QStringLiteral("0.25g×12粒×2板/盒(铝塑)");
}

// Each page gives its columns the widths its own rows need: a column that
// would cut a text widens into the width the page has free, then into the
// width of a column empty on every row of the page; no text is cut while
// either is left.
void TestApplyRptStyle::pagesFitTheirRows_data()
{
    QTest::addColumn<QList<int>>("stored");     // 编码, 规格, 批号, 厂商
    QTest::addColumn<int>("vLine");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("batchFrom");        // first row with a batch number; rows before print it empty
    QTest::addColumn<bool>("blanks");          // rows before it hold a blank (as a query fills a column it lacks)
    // "whole"; "full": cut, with no width left; "pages": the batch column
    // narrower on the pages without batch numbers only
    QTest::addColumn<QString>("expect");
    QTest::newRow("narrow table: the cut columns take the free width")
        << QList<int>{1000, 1000, 1000, 1500} << 0 << 3 << 0 << false << "whole";
    QTest::newRow("with rules")
        << QList<int>{1000, 1000, 1000, 1500} << 1 << 3 << 0 << false << "whole";
    // These widths add up to 10772 and leave the page nothing free. batchFrom equals the number of
    // rows, so no row has a batch number and that column's 6000 twips can be given away.
    QTest::newRow("a full page: the empty batch column gives its width")
        << QList<int>{1000, 1000, 6000, 2772} << 0 << 3 << 3 << false << "whole";
    QTest::newRow("a batch column of blanks gives its width")
        << QList<int>{1000, 1000, 6000, 2772} << 0 << 3 << 3 << true << "whole";
    // Rows 0 to 59 have no batch number and rows 60 to 119 do, so some pages may narrow the batch
    // column and others may not. A decision taken once for the whole report would fail here.
    QTest::newRow("the empty column gives its width only on the pages where it is empty")
        << QList<int>{1000, 1000, 6000, 2772} << 0 << 120 << 60 << false << "pages";
    QTest::newRow("not room enough: every twip used before a cut")
        << QList<int>{1000, 1000, 1000, 1500} << 0 << 3 << 0 << false << "full";
}

// The layout runs before there is data and works from the stored settings alone. paginate() then
// adapts the columns page by page, and the checks are made on its output and not on the report.
void TestApplyRptStyle::pagesFitTheirRows()
{
    QFETCH(QList<int>, stored);
    QFETCH(int, vLine);
    QFETCH(int, rows);
    QFETCH(int, batchFrom);
    QFETCH(bool, blanks);
    QFETCH(QString, expect);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataShowVLine"), vLine}});
    const QStringList ids{QStringLiteral("编码"), QStringLiteral("规格"), QStringLiteral("批号"), QStringLiteral("厂商")};
    for (int i = 0; i < ids.size(); ++i)
        Fx::addColumn(conn(), name, ids[i], stored[i], i + 1);
    Report r = Fx::listReport(ids);
    Msg::Script script;
    const int width = apply(r, name);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(width > 0);
    // Four times the text is more than the free width of the page can hold, so cuts are
    // unavoidable and the question becomes whether all the width was used first.
    const QString maker = expect == QLatin1String("full") ? Maker.repeated(4) : Maker;
    QVector<QVector<QVariant>> data;
    for (int i = 0; i < rows; ++i)
        data << QVector<QVariant>{QStringLiteral("A%1").arg(i), Spec, i >= batchFrom ? QVariant(QStringLiteral("B2026%1").arg(i))
                                                            : blanks ? QVariant(QStringLiteral(" ")) : QVariant(),
                                  maker};
    r.data = DataSource(ids, data);
    // Taken before paginate(), so that the comparison afterwards would notice if pagination wrote
    // its widened columns back into the report.
    Report laidOut = r;
    const PlacedDocument doc = paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    // The report itself keeps the widths it was laid out with.
    QCOMPARE(r.control(QStringLiteral("txt厂商")).width, laidOut.control(QStringLiteral("txt厂商")).width);
    const QStringList faults = LayoutCheck::faults(doc, r.page, false, false, true);
    // At most ten faults are printed, as one wrong width could repeat on every row of a long
    // document.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));
    int cut = 0;
    QSet<int> batchWidths;
    // For each page this collects the right edge of its rows, the width of the batch caption and
    // the number of cut texts. The captions appear on each page with that page's own widths, so
    // the caption alone is enough to tell the pages apart.
    for (int p = 0; p < doc.pages.size(); ++p) {
        int right = 0;
        for (const PlacedItem &it : doc.pages[p].items)
            if (it.section == QLatin1String("Section1"))
                right = std::max(right, it.rect.left() + it.rect.width());
            else if (it.control == QStringLiteral("lbl批号"))
                batchWidths.insert(it.rect.width());
        for (const DrawnText &t : drawnTexts(doc.pages[p]))
            cut += t.cut ? 1 : 0;
        // Placed items are in page coordinates, margin included, so the edge to reach is the paper
        // width less the right margin. One twip is allowed for rounding.
        if (expect == QLatin1String("full"))
            QVERIFY2(std::abs(right - (r.page.paperWidth - r.page.rightMargin)) <= 1, qPrintable(QString::number(right)));
    }
    if (expect == QLatin1String("pages")) {
        // Exactly two widths may occur: the stored 6000 on pages with batch numbers, and one
        // narrower width on the pages without. Cuts are not counted here, because the pages with
        // batch numbers are full and have no empty column to draw on.
        QCOMPARE(batchWidths.size(), 2);
        QVERIFY(batchWidths.contains(stored[2]));
    } else {
        QCOMPARE(cut > 0, expect == QLatin1String("full"));
    }
}

// A checked bill's checker stands after "复核员：", on a caption of its own
// or on a line of signatures; an unchecked bill leaves the line to sign.
void TestApplyRptStyle::checkerSignsTheBill_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QString>("expect");
    QTest::newRow("its own caption") << "复核员：" << "02-李复核" << "复核员：02-李复核";
    // The name takes the place of blanks instead of being inserted: six characters use up six of
    // the eight blanks, two are left, and the captions after it keep their character positions.
    QTest::newRow("a line of signatures")
        << "复核员：        保管员：        送货人：" << "02-李复核" << "复核员：02-李复核  保管员：        送货人：";
    QTest::newRow("not checked") << "复核员：" << "" << "复核员：";
    // A bare dash counts as no checker, just like an empty string, so the caption is left open for
    // a signature.
    QTest::newRow("no user") << "复核员：" << "-" << "复核员：";
    QTest::newRow("no such caption") << "质检员：" << "02-李复核" << "质检员：";
}

void TestApplyRptStyle::checkerSignsTheBill()
{
    QFETCH(QString, caption);
    QFETCH(QString, checker);
    QFETCH(QString, expect);
    Report r = Fx::listReport({QStringLiteral("A")});
    Control &note = r.section(QStringLiteral("Section5")).add(Kind::Label, QStringLiteral("LblNote3_1"));
    note.caption = caption;
    // Works on the captions of the report directly; neither stored settings nor apply() are
    // needed.
    signChecker(r, checker);
    QCOMPARE(note.caption, expect);
}

// A label of a heading given a text longer than its box prints whole: it
// widens into the free room beside it, never over its neighbour.
void TestApplyRptStyle::headerFieldsAsWideAsTheirText()
{
    Report r = Fx::listReport({QStringLiteral("A")});
    Section &s4 = r.section(QStringLiteral("Section4"));
    Control &room = s4.add(Kind::Label, QStringLiteral("lblStock"));
    // The box ends at 1200 and the next label on the same line starts at 6000, so there are 4800
    // twips to its right that the text may grow into.
    room.top = 550; room.left = 0; room.width = 1200; room.height = 240;
    room.caption = QStringLiteral("零售一柜(西药及中成药专柜)");
    Control &next = s4.add(Kind::Label, QStringLiteral("lblDate"));
    next.top = 550; next.left = 6000; next.width = 2000; next.height = 240;
    next.caption = QStringLiteral("2026-12-31");
    Control &right = s4.add(Kind::Label, QStringLiteral("lblSupplier"));
    // Stands on a line of its own: 240 high from 300, it ends at 540, above the two labels at 550,
    // so neither of them limits how far it may widen.
    right.top = 300; right.left = 8000; right.width = 2000; right.height = 240; right.alignment = AlignRight;
    right.caption = QStringLiteral("供货企业：") + Maker;
    r.data = DataSource({QStringLiteral("A")}, {{QStringLiteral("1")}});
    const PlacedDocument doc = paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    QStringList whole;
    for (const DrawnText &t : drawnTexts(doc.pages[0]))
        if (t.section == QLatin1String("Section4")) {
            QVERIFY2(!t.cut, qPrintable(LayoutCheck::describe(t)));
            whole << t.text;
        }
    QVERIFY(whole.contains(room.caption));
    QVERIFY(whole.contains(right.caption));
    QVERIFY(whole.contains(next.caption));
    const QStringList faults = LayoutCheck::faults(doc, r.page, false, false, true);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The report keeps its designed boxes.
    QCOMPARE(room.width, 1200);
}

void TestApplyRptStyle::rulesOnlyAtPrintedColumns_data()
{
    QTest::addColumn<int>("vLine");
    QTest::newRow("vertical rules on") << 1;
    QTest::newRow("vertical rules off") << 0;
}

// Column C is switched off, so two columns print and three rules are due, at 0, at 30+1000 = 1030
// and at the table's end, 2560. All the others have to be hidden even though they were visible in
// the design.
void TestApplyRptStyle::rulesOnlyAtPrintedColumns()
{
    QFETCH(int, vLine);
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("DataShowVLine"), vLine}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1500, 2);
    Fx::addColumn(conn(), name, QStringLiteral("C"), 800, 3, QStringLiteral("N"));
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // A designer that left its rules visible at places of its own.
    for (const char *sec : {"Section2", "Section1"})
        for (int n = 1; n <= 8; ++n) {
            Control &v = r.section(QString::fromLatin1(sec)).control(QStringLiteral("V%1Line%2").arg(QString::fromLatin1(sec)).arg(n));
            v.visible = true;
            v.left = 1000 * (n - 1);
            v.height = 300;
        }
    const int width = apply(r, name);
    for (const char *sec : {"Section2", "Section1"})
        for (int n = 1; n <= 8; ++n) {
            const Control &v = r.section(QString::fromLatin1(sec)).control(QStringLiteral("V%1Line%2").arg(QString::fromLatin1(sec)).arg(n));
            // On: a rule at the edge of each of the two printed columns and after the last; off: none.
            QCOMPARE(v.visible, vLine == 1 && n <= 3);
            // The list has three entries. Indexing it is sound because the comparison above leaves
            // the test as soon as a rule past the third is visible.
            const QList<int> edges{0, 1030, width};
            if (v.visible)
                QCOMPARE(v.left, edges[n - 1]);
        }
    // What is drawn: no rule beyond the table, none through a text.
    r.data = DataSource({QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("12345678"), QStringLiteral("华康制药有限公司")}});
    const PlacedDocument doc = paginate(r);
    // The page may widen a column for its text: the table ends where its last cell does.
    int tableRight = r.page.leftMargin + width;
    for (const PlacedItem &it : doc.pages.first().items)
        if (it.control.startsWith(QLatin1String("txt")))
            tableRight = std::max(tableRight, it.rect.left() + it.rect.width());
    for (const PlacedItem &it : doc.pages.first().items)
        if (it.type == PlacedItem::Line && it.rect.width() == 0)
            QVERIFY(it.rect.left() <= tableRight);
}

void TestApplyRptStyle::footHoldsItsRule()
{
    const QString name = QStringLiteral("测试报表");
    Fx::addStyle(conn(), name, {{QStringLiteral("FootHLine"), 1}});
    Fx::addColumn(conn(), name, QStringLiteral("A"), 1000, 1);
    Fx::addColumn(conn(), name, QStringLiteral("B"), 1000, 2);
    Report r = Fx::listReport({QStringLiteral("A"), QStringLiteral("B")}, true);
    Section &s7 = r.section(QStringLiteral("Section7"));
    // With the caption at 30 and 240 high, as in totalsCaptions(), the rule belongs at 30+240+100
    // = 370, which is 70 twips below this section's end. The layout has to make the section
    // higher, or the rule would print over the section that follows.
    s7.height = 300;   // lower than a total's caption and the rule 100 twips under it
    Fx::addTotal(s7, QStringLiteral("B"));
    apply(r, name);
    const Control &rule = s7.control(QStringLiteral("HSection7Line1"));
    const Control &label = s7.control(QStringLiteral("LblGroupMoney"));
    QCOMPARE(rule.top, label.top + label.height + 100);
    QVERIFY(rule.visible);
    // The rule stays in its section: what follows starts below it.
    QVERIFY(s7.height > rule.top);
}

// The test class is declared in this source file and not in a header, so the moc output has to be
// included after it; without that its meta-object, which QtTest uses to find the tests, would be
// undefined at link time.
QTEST_MAIN(TestApplyRptStyle)
#include "tst_applyrptstyle.moc"
