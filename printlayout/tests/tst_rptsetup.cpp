// The report setup windows: the column window's checks, keys, renumbering and
// save, and the print style window's limits, paper feed and save.
#include "AppPaths.h"
#include "DataEnv.h"
#include "FrmRptFormatStyle.h"
#include "FrmRptSetup.h"
#include "Globals.h"
#include "LayoutCheck.h"
#include "MessageService.h"
#include "Migrations.h"
#include "PrintLayout.h"
#include "PrintLayoutServer.h"
#include "RptFixtures.h"
#include "RptStore.h"
#include "TestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace Rpt;

// Drives the column window and the print style window against a store built anew for each case,
// and checks what they show, refuse and write. init lays down one layout with three columns and a
// style row; a test opens a window, picks that layout, types, clicks or calls a slot, and reads
// the tables back through stored or storedColumn. Messages are gathered by a Msg::Script, which
// has to exist before the action that raises them. The edition in gVersion and the static
// fontChooser are shared by all cases, so init sets both again.
class TestRptSetup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, with
    // init and cleanup around each row. Renaming one of a pair without the other breaks the link.
    void inputRefusals_data();
    void inputRefusals();
    void widthConversions_data();
    void widthConversions();
    void refusedValueStaysInEditor();
    void sortNumberSwaps();
    void saveWithoutChange();
    void saveChangesNextPrintOut();
    void retailEditionWholesaleColumns();
    void treeByEdition_data();
    void treeByEdition();

    void styleWindowRefusesUnknownLayout_data();
    void styleWindowRefusesUnknownLayout();
    void fontSizeLimits_data();
    void fontSizeLimits();
    void rowHeightFromFont();
    void unknownLineStyleKept();
    void paperFeed_data();
    void paperFeed();
    void paperFeedFrame_data();
    void paperFeedFrame();
    void badRowHeightIsLogged();
    void rowHeightLimits_data();
    void rowHeightLimits();
    void untouchedWidthsKept();
    void storedIdWithTrailingBlank();
    void deliveredCaptionsAreWords();
    void fieldColumnsShownByTheirCaption();
    void earlierStoresPrintCaptions_data();
    void earlierStoresPrintCaptions();
    void vanishedColumnReportsFailure();
    void footNoteLimit();
    void failedStyleSaveSaysSo();

private:
    Connection &conn() { return DataEnv::instance().Conn(); }
    // The default repeats the text of Name because that constant is only declared after the class.
    // The two must stay equal, or stored would read another layout than the one init writes.
    QVariant stored(const QString &column, const QString &name = QStringLiteral("测试报表"));
    QVariant storedColumn(const QString &field, const QString &colId);
    // Owned for one case only: made in init, released in cleanup.
    std::unique_ptr<TestStore> m_store;
};

namespace {
// The layout that init writes. Several statements below spell the same text out in their SQL, so a
// new name has to be put there too.
const QString Name = QStringLiteral("测试报表");
}

void TestRptSetup::init()
{
    // Comes first, since the style and column rows below are written into this store through
    // conn().
    m_store = std::make_unique<TestStore>();
    // 2 is the full edition. Some tests set 0 or 1 and do not put it back, so it is set here
    // before each case.
    gVersion.Edition = 2;
    // The values are picked to be recognised later: line style 3 matches none of the option
    // buttons, and a paper feed of 55 shows whether a refused save left the row alone.
    Fx::addStyle(conn(), Name, {{QStringLiteral("ColFontItalic"), 1}, {QStringLiteral("CaptalLineStyle"), 3},
                                {QStringLiteral("GoPaper"), 55}, {QStringLiteral("FootFootNodeFlag"), 1},
                                {QStringLiteral("FootFootNode"), QStringLiteral("旧脚注")}});
    // Widths are stored in twips at 56.7 to the millimetre: 1134 is 20 mm, 1701 is 30 mm and 850.5
    // is 15 mm. The last argument here is the show flag: S is shown and cannot be switched off, Y
    // is shown, N is not.
    Fx::addColumn(conn(), Name, QStringLiteral("药品编码"), 1134, 1, QStringLiteral("S"));
    Fx::addColumn(conn(), Name, QStringLiteral("药品名称"), 1701, 2, QStringLiteral("Y"));
    // The alignment word carries a trailing blank here, a form the window has to read as well as
    // the bare word.
    Fx::addColumn(conn(), Name, QStringLiteral("批发价"), 850.5, 3, QStringLiteral("N"), QStringLiteral("右 "));
    // The chooser is static and would carry over from the case before.
    FrmRptFormatStyle::fontChooser = nullptr;
}

void TestRptSetup::cleanup()
{
    // The windows are locals of the test functions, so they are gone by the time the store is
    // released.
    m_store.reset();
}

QVariant TestRptSetup::stored(const QString &column, const QString &name)
{
    // A column name cannot be a bound parameter, so it is put into the text; only the layout name
    // is bound. Callers pass fixed column names.
    return conn().scalar(QStringLiteral("SELECT %1 FROM FormatRptStyle WHERE RptName = ?").arg(column), {name});
}

// One setting of one column of the test layout.
QVariant TestRptSetup::storedColumn(const QString &field, const QString &colId)
{
    return conn().scalar(QStringLiteral("SELECT %1 FROM formatrpt WHERE RptName = ? AND ColID = ?").arg(field), {Name, colId});
}

// An empty message means the input is accepted. The column numbers are those of the grid: 1
// caption, 2 alignment, 3 width in millimetres, 4 sort number.
void TestRptSetup::inputRefusals_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("10 Chinese characters") << 1 << "一二三四五六七八九十" << "";
    QTest::newRow("11 Chinese characters") << 1 << "一二三四五六七八九十一" << "显示标题不能多于20个字符！";
    // Latin letters use up the limit as Chinese characters do: eleven of them are refused,
    // although the message speaks of 20.
    QTest::newRow("11 Latin letters") << 1 << "abcdefghijk" << "显示标题不能多于20个字符！";
    // Blanks around the alignment word do not matter.
    QTest::newRow("alignment word") << 2 << " 中 " << "";
    QTest::newRow("other alignment") << 2 << "上" << "对齐方式输入：左，中，右";
    QTest::newRow("width not a number") << 3 << "宽" << "请输入数字！";
    // The width range is 10 to 100 mm with the lower end included: 9 is refused, 10 passes, and
    // 100.5 is over by a fraction.
    QTest::newRow("width too large") << 3 << "100.5" << "输入数字太大！";
    QTest::newRow("width too small") << 3 << "9" << "输入数字太小！";
    QTest::newRow("width at the limits") << 3 << "10" << "";
    QTest::newRow("sort not a number") << 4 << "x" << "请输入数字序号！";
    // The upper limit is the number of columns in the layout, 3 from init. Another column added
    // there changes both this input and the number in the message.
    QTest::newRow("sort beyond the rows") << 4 << "4" << "输入序号不能大于：3";
    QTest::newRow("sort below 1") << 4 << "0" << "输入序号不能小于 1 ！";
    QTest::newRow("sort with a fraction") << 4 << "2.5" << "";
}

void TestRptSetup::inputRefusals()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, message);
    FrmRptSetup w;
    // The layout has to be chosen first, because the sort limit depends on the rows loaded.
    w.chooseLayout(Name);
    // TestInput hands its message back instead of showing it, so no Msg::Script is needed here.
    QCOMPARE(w.TestInput(1, col, text), message);
}

// Twips are millimetres times 56.7, with the fraction kept: 15 gives 850.5. Text that is no number
// falls back to 20 mm, which is 1134 twips.
void TestRptSetup::widthConversions_data()
{
    QTest::addColumn<QString>("mm");
    QTest::addColumn<double>("twips");
    QTest::addColumn<QString>("back");
    QTest::newRow("10 mm") << "10" << 567.0 << "10";
    QTest::newRow("15 mm unrounded") << "15" << 850.5 << "15";
    QTest::newRow("100 mm") << "100" << 5670.0 << "100";
    QTest::newRow("not a number") << "abc" << 1134.0 << "20";
}

void TestRptSetup::widthConversions()
{
    QFETCH(QString, mm);
    QFETCH(double, twips);
    QFETCH(QString, back);
    QCOMPARE(FrmRptSetup::ConvertMMToTi(mm), twips);
    // For the row that is no number the text itself goes in, so that the fallback of this
    // direction is tested too. Passing 1134 would give 20 by plain conversion and prove nothing.
    QCOMPARE(FrmRptSetup::ConvertTiToMM(mm == QLatin1String("abc") ? mm : QString::number(twips)), back);
}

void TestRptSetup::refusedValueStaysInEditor()
{
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    // 1701 twips from init divided by 56.7.
    QCOMPARE(w.cell(2, 3), QStringLiteral("30"));
    Msg::Script script;
    w.SetInputText(2, 3);
    w.TxtInput->setText(QStringLiteral("9"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("输入数字太小！")});
    // Titles are compared exactly. This one has no leading blank, while the one in
    // saveWithoutChange has.
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    // After a refusal the editor stays open with the typed text, while the cell and the row's
    // changed mark are untouched.
    QVERIFY(!w.TxtInput->isHidden());
    QCOMPARE(w.cell(2, 3), QStringLiteral("30"));
    QVERIFY(!w.rowChanged(2));
    // Esc drops the typing; the cell keeps its value.
    QTest::keyClick(w.TxtInput, Qt::Key_Escape);
    QVERIFY(w.TxtInput->isHidden());
    QCOMPARE(w.cell(2, 3), QStringLiteral("30"));
}

// A sort number that is already taken is swapped, not doubled: row 3 takes 1, and row 1, which
// held 1, gets the 3.
void TestRptSetup::sortNumberSwaps()
{
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    Msg::Script script;
    w.SetInputText(3, 4);
    w.TxtInput->setText(QStringLiteral("1"));
    // The cursor is put behind the last character, so that the Right key has no text left to move
    // over and is not just a cursor step.
    w.TxtInput->setCursorPosition(1);
    QTest::keyClick(w.TxtInput, Qt::Key_Right);   // nothing in the last column
    QVERIFY(!w.TxtInput->isHidden());
    // The key did not take the typed 1 over either; the cell changes only with Enter.
    QCOMPARE(w.cell(3, 4), QStringLiteral("3"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    QVERIFY(w.TxtInput->isHidden());
    QCOMPARE(w.cell(3, 4), QStringLiteral("1"));
    QCOMPARE(w.cell(1, 4), QStringLiteral("3"));
    QVERIFY(w.rowChanged(3));
    // Only the row typed in is marked as changed. The save must still write the new number of the
    // row it swapped with, or two columns would be stored with sort number 1; the stored values
    // below check this.
    QVERIFY(!w.rowChanged(1));
    w.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功！")});
    QCOMPARE(storedColumn(QStringLiteral("Sort"), QStringLiteral("批发价")).toInt(), 1);
    QCOMPARE(storedColumn(QStringLiteral("Sort"), QStringLiteral("药品编码")).toInt(), 3);
    // A successful save clears the mark, so the next save does not write the row again.
    QVERIFY(!w.rowChanged(3));
}

void TestRptSetup::saveWithoutChange()
{
    FrmRptSetup w;
    w.chooseLayout(Name);
    // Done behind the window's back after loading. A save that wrote this row would put the
    // window's own form of the word in its place; saveChangesNextPrintOut finds 中 stored with a
    // trailing blank.
    conn().exec(QStringLiteral("UPDATE formatrpt SET Align = ? WHERE RptName = '测试报表' AND ColID = ?"), {QStringLiteral("左"), QStringLiteral("药品名称")});
    Msg::Script script;
    w.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有需要修改的项！")});
    QCOMPARE(script.shown().first().title, QStringLiteral(" 提示"));
    // Nothing was written: the stored word keeps its form.
    QCOMPARE(storedColumn(QStringLiteral("Align"), QStringLiteral("药品名称")).toString(),
             QStringLiteral("左"));
}

// Follows an edit from the grid through the store to a report that has the layout applied.
void TestRptSetup::saveChangesNextPrintOut()
{
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    Msg::Script script;
    // Caption, then alignment and width of row 2 with Enter moving right.
    w.SetInputText(2, 1);
    w.TxtInput->setText(QStringLiteral("品名"));
    // An accepted value moves the same editor on to the next column, so the texts set below land
    // in alignment and then in width without another SetInputText.
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    w.TxtInput->setText(QStringLiteral("中"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    w.TxtInput->setText(QStringLiteral("15"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    QCOMPARE(w.cell(2, 1), QStringLiteral("品名"));
    // Switch the wholesale price column on.
    w.ChkShow[3]->click();
    w.CmdOk_Click();
    QVERIFY2(script.texts() == QStringList{QStringLiteral("数据保存成功！")}, qPrintable(script.texts().join('|')));
    const RowSet rs = conn().query(QStringLiteral("SELECT Caption, Align, Width, IsShow FROM formatrpt WHERE RptName = '测试报表' AND ColID = ?"),
                                   {QStringLiteral("药品名称")});
    QCOMPARE(rs.text(0, QStringLiteral("Caption")), QStringLiteral("品名"));
    // Alignment is stored with a trailing blank, so a comparison with the bare word would fail.
    QCOMPARE(rs.text(0, QStringLiteral("Align")), QStringLiteral("中 "));
    QCOMPARE(rs.value(0, QStringLiteral("Width")).toDouble(), 850.5);
    // The box of an S column is merely ticked in the window. The save must not turn the flag into
    // Y, since the column could then be switched off.
    QCOMPARE(storedColumn(QStringLiteral("IsShow"), QStringLiteral("药品编码")).toString().trimmed(),
             QStringLiteral("S"));
    QCOMPARE(storedColumn(QStringLiteral("IsShow"), QStringLiteral("批发价")).toString().trimmed(),
             QStringLiteral("Y"));

    Report r = Fx::listReport({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("批发价")});
    int gp = 0, rh = 0;
    const int width = Fx::applyList(r, Name, r.section(QStringLiteral("Section2")), nullptr, gp, rh);
    // Each column's fraction of a twip is dropped before adding: 850.5 counts as 850 for both the
    // narrowed column and the one switched on, 2834 in all. Adding first would give 2835.
    QCOMPARE(width, 1134 + 850 + 850);
    QCOMPARE(r.control(QStringLiteral("lbl药品名称")).caption, QStringLiteral("品名"));
    QCOMPARE(r.control(QStringLiteral("txt药品名称")).alignment, int(AlignCenter));
    QVERIFY(r.control(QStringLiteral("txt批发价")).visible);
}

void TestRptSetup::retailEditionWholesaleColumns()
{
    // The id contains the words 批发价 without being that column. It shows that the retail rule
    // compares the whole id and not a part of it.
    Fx::addColumn(conn(), Name, QStringLiteral("销售批发价"), 850.5, 4, QStringLiteral("Y"));
    // 0 is the retail edition. It has to be set before the window is built and the layout loaded.
    gVersion.Edition = 0;
    FrmRptSetup w;
    w.chooseLayout(Name);
    QCOMPARE(w.cell(3, 0), QStringLiteral("批发价"));
    // The column is locked as well as unticked, so the retail user cannot switch it on.
    QVERIFY(!w.ChkShow[3]->isChecked());
    QVERIFY(!w.ChkShow[3]->isEnabled());
    QVERIFY(w.ChkShow[4]->isChecked());
    QVERIFY(w.ChkShow[4]->isEnabled());
    QVERIFY(!w.ChkShow[1]->isEnabled());   // 'S' cannot be switched off
    // A save writes the wholesale price as not shown, though only another row was edited.
    conn().exec(QStringLiteral("UPDATE formatrpt SET IsShow = 'Y' WHERE RptName = ? AND ColID = ?"), {Name, QStringLiteral("批发价")});
    // Leaves the layout and chooses it again, so that the window works with the Y just written to
    // the store.
    w.chooseLayout(QString());
    w.chooseLayout(Name);
    w.show();
    w.SetInputText(2, 1);
    w.TxtInput->setText(QStringLiteral("品名"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    Msg::Script script;
    w.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功！")});
    // The planted Y was put back to N although the row was never edited. Its width below stays as
    // it was, and the similar id keeps its Y.
    QCOMPARE(storedColumn(QStringLiteral("IsShow"), QStringLiteral("批发价")).toString(), QStringLiteral("N"));
    QCOMPARE(storedColumn(QStringLiteral("IsShow"), QStringLiteral("销售批发价")).toString(), QStringLiteral("Y"));
    QCOMPARE(storedColumn(QStringLiteral("Width"), QStringLiteral("批发价")).toDouble(), 850.5);
}

// The lists are samples and not the whole tree: each name in present must be there, none in absent
// may be, and other layouts do not matter.
void TestRptSetup::treeByEdition_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("full") << 2
                          << QStringList{QStringLiteral("测试报表"), QStringLiteral("捆绑药品信息"),
                                         QStringLiteral("分店调拨确认单")}
                          << QStringList{};
    QTest::newRow("retail") << 0 << QStringList{QStringLiteral("供货商信息"), QStringLiteral("调售价单据报表")}
                            << QStringList{QStringLiteral("批发客户信息"), QStringLiteral("测试报表"),
                                           QStringLiteral("分店调拨管理单"), QStringLiteral("分店调拨确认单"),
                                           QStringLiteral("分店药品报损信息报表")};
    QTest::newRow("wholesale") << 1
                               << QStringList{QStringLiteral("批发客户信息"), QStringLiteral("库存警戒线信息"),
                                              QStringLiteral("分店调拨管理单"), QStringLiteral("分店调拨确认单"),
                                              QStringLiteral("中药装斗记录"), QStringLiteral("药品零售信息报表"),
                                              QStringLiteral("分店药品升溢信息报表")}
                               << QStringList{QStringLiteral("捆绑药品信息")};
}

void TestRptSetup::treeByEdition()
{
    QFETCH(int, edition);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // The tree is filled while the window is built, so the edition must be set before that.
    gVersion.Edition = edition;
    FrmRptSetup w;
    QCOMPARE(w.TvwReport->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w.TvwReport->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("打印报表设置"));
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    for (const QString &p : present)
        QVERIFY2(names.contains(p), qPrintable(p));
    for (const QString &a : absent)
        QVERIFY2(!names.contains(a), qPrintable(a));
    QCOMPARE(w.dataRows(), 1);   // one empty row before a layout is chosen
}

// The second row is the state before a layout is picked. It gets the same message, with nothing
// where the name would stand.
void TestRptSetup::styleWindowRefusesUnknownLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "没有的报表";
    QTest::newRow("none chosen yet") << "";
}

void TestRptSetup::styleWindowRefusesUnknownLayout()
{
    QFETCH(QString, name);
    FrmRptFormatStyle w;
    Msg::Script script;
    // load shows the message itself and returns false; the caller need not report the failure
    // again.
    QVERIFY(!w.load(name));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有报表") + name + QStringLiteral(" 的信息")});
    QCOMPARE(script.shown().first().icon, int(Msg::Information));
}

// The title may go up to 28 points, the other three areas up to 20. A larger choice gives a
// message and is cut to the limit instead of being dropped: 36 becomes 28. The limit itself passes
// without a message.
void TestRptSetup::fontSizeLimits_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<double>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("column");
    QTest::newRow("title 36") << 0 << 36.0 << "报表标题区字体不能大于28号。" << 28.0 << "CaptalFontSize";
    QTest::newRow("title 28") << 0 << 28.0 << "" << 28.0 << "CaptalFontSize";
    QTest::newRow("column titles 22") << 1 << 22.0 << "数据标题区字体不能大于20号。" << 20.0 << "ColFontSize";
    QTest::newRow("data 21") << 2 << 21.0 << "显示数据区字体不能大于20号。" << 20.0 << "DataFontSize";
    QTest::newRow("summary 24") << 3 << 24.0 << "汇总区字体不能大于20号。" << 20.0 << "FootFontSize";
}

void TestRptSetup::fontSizeLimits()
{
    QFETCH(int, area);
    QFETCH(double, chosen);
    QFETCH(QString, message);
    QFETCH(double, size);
    QFETCH(QString, column);
    // Takes the place of the font dialog: it gets the area's present font and returns the chosen
    // one. The size is captured by value because the static chooser outlives this function until
    // the next init clears it.
    FrmRptFormatStyle::fontChooser = [chosen](const Font &preset) {
        Font f = preset;
        f.name = QStringLiteral("黑体");
        f.size = chosen;
        return f;
    };
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    Msg::Script script;
    w.chooseFont(area);
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.record(FrmRptFormatStyle::Area(area)).fontSize, size);
    // Choosing a font must leave the rest of the area's record alone. The title keeps the 3 from
    // init; the other areas have 1.
    QCOMPARE(w.record(FrmRptFormatStyle::Area(area)).lineStyle, area == 0 ? short(3) : short(1));
    w.CmdSave_Click();
    QCOMPARE(stored(column).toDouble(), size);
    QCOMPARE(stored(QStringLiteral("CaptalLineStyle")).toInt(), 3);
}

// A new data font sets the row height to 30 for each point of its size: 12 gives 360, and 20 gives
// 600.
void TestRptSetup::rowHeightFromFont()
{
    FrmRptFormatStyle::fontChooser = [](const Font &preset) {
        Font f = preset;
        f.size = 12;
        return f;
    };
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    w.chooseFont(FrmRptFormatStyle::Data);
    QCOMPARE(w.TxtRowHeigh->text(), QStringLiteral("360"));
    // Stands for a height typed by hand. It differs from 360, so a title font that touched the box
    // would show.
    w.TxtRowHeigh->setText(QStringLiteral("300"));
    w.chooseFont(FrmRptFormatStyle::Title);   // the title font leaves the row height alone
    QCOMPARE(w.TxtRowHeigh->text(), QStringLiteral("300"));
    // Ten Chinese characters at 12.5 points, 297 for each.
    QCOMPARE(RptTitleWidth(QStringLiteral("一二三四五六七八九十"), 12.5), 2970.0);
    // A size beyond the area's limit: the row height follows the size kept (20), not the one asked for.
    FrmRptFormatStyle::fontChooser = [](const Font &preset) {
        Font f = preset;
        f.size = 72;
        return f;
    };
    Msg::Script script;
    w.chooseFont(FrmRptFormatStyle::Data);
    // Following the 72 asked for would have given 2160.
    QCOMPARE(w.TxtRowHeigh->text(), QStringLiteral("600"));
}

// A line style without a button of its own must come through a load and a save. With no button
// checked, the save has to keep the loaded 3 rather than write a default.
void TestRptSetup::unknownLineStyleKept()
{
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    QVERIFY(!w.OptRptLine->checkedButton());
    // Indexes 1 and 2 are the italic and underline boxes of the column titles; the stored values
    // below read back as 1 and 0.
    QVERIFY(w.ChkCol[1]->isChecked());
    QVERIFY(!w.ChkCol[2]->isChecked());
    // Unticking the foot note stores an empty note, whatever the box holds.
    w.Check1->click();
    QVERIFY(w.TxtFoot->isHidden());
    Msg::Script script;
    w.CmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据修改成功！")});
    QCOMPARE(stored(QStringLiteral("CaptalLineStyle")).toInt(), 3);
    QCOMPARE(stored(QStringLiteral("ColFontItalic")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("ColFontUnderLine")).toInt(), 0);
    QCOMPARE(stored(QStringLiteral("FootFootNodeFlag")).toInt(), 0);
    // A NULL would read back as an empty string too, so this does not tell the two apart.
    QCOMPARE(stored(QStringLiteral("FootFootNode")).toString(), QString());
    QCOMPARE(stored(QStringLiteral("GoPaper")).toInt(), 55);
}

// saved is the value expected in the store afterwards. For the refused inputs it is the 55 from
// init, meaning that nothing was written.
void TestRptSetup::paperFeed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("saved");
    // Blanks alone count as no feed and are accepted as 0, unlike other text that is no number.
    QTest::newRow("empty saves 0") << "  " << "数据修改成功！" << 0;
    QTest::newRow("fraction") << "12.5" << "数据修改成功！" << 12;
    QTest::newRow("whole") << "35" << "数据修改成功！" << 35;
    QTest::newRow("not a number") << "abc" << "走纸距离输入不正确！" << 55;
    // Past 2147483647, the largest 32-bit value, the entry is refused as incorrect and not cut
    // down to fit.
    QTest::newRow("beyond 32 bits") << "5000000000" << "走纸距离输入不正确！" << 55;
}

void TestRptSetup::paperFeed()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, saved);
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    QCOMPARE(w.TxtGoPaper->text(), QStringLiteral("55"));
    w.TxtGoPaper->setText(typed);
    Msg::Script script;
    w.CmdSave_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(stored(QStringLiteral("GoPaper")).toInt(), saved);
}

void TestRptSetup::paperFeedFrame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("retail bill") << "药品零售单" << true;
    QTest::newRow("purchase receipt") << "进货入库单" << true;
    QTest::newRow("summary report") << "库存警戒线信息" << false;
}

void TestRptSetup::paperFeedFrame()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    FrmRptFormatStyle w;
    // Called without load, so the names need no style row in the store.
    w.ShowGoPaper(name, 7);
    // isHidden reports whether the frame itself was hidden. isVisible would be false for every
    // row, because the window is never shown.
    QCOMPARE(w.FraGoPaper->isHidden(), !shown);
    // The distance is filled in even where the frame is hidden.
    QCOMPARE(w.TxtGoPaper->text(), QStringLiteral("7"));
}

void TestRptSetup::badRowHeightIsLogged()
{
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    w.TxtRowHeigh->setText(QStringLiteral("高"));
    // A second, valid edit beside the bad one. The stored CaptalFontBold still being 1 shows that
    // the save did not write the good part alone.
    w.ChkRpt[0]->click();
    Msg::Script script;
    w.CmdSave_Click();
    // Refused with a message before anything is written.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("行高输入不正确！")});
    QCOMPARE(stored(QStringLiteral("CaptalFontBold")).toInt(), 1);   // nothing written
    // Called directly, the save still refuses it and logs why.
    QVERIFY(!w.updatestyle(Name));
    QFile log(programFile(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("frmRptformatstyle")));
    QVERIFY(text.contains(QStringLiteral("updatestyle")));
}

// The messages are only beginnings and are compared with startsWith, because the limits continue
// with more text.
void TestRptSetup::rowHeightLimits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << "0" << false << "行高不能小于";
    QTest::newRow("negative") << "-300" << false << "行高不能小于";
    QTest::newRow("below a line of the font") << "100" << false << "行高不能小于";
    // Reported as too large, while the same entry for the paper feed is called incorrect. The two
    // boxes are checked by different rules.
    QTest::newRow("beyond 32 bits") << "5000000000" << false << "行高不能大于";
    QTest::newRow("above a page") << "20000" << false << "行高不能大于";
    // The start of a number in exponent form, which does not count as a number.
    QTest::newRow("not a number") << "1e" << false << "行高输入不正确！";
    QTest::newRow("usual") << "400" << true << "数据修改成功！";
}

void TestRptSetup::rowHeightLimits()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    w.TxtRowHeigh->setText(typed);
    Msg::Script script;
    w.CmdSave_Click();
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().startsWith(message), qPrintable(script.texts().first()));
    // The typed text is converted only for the accepted row. For the others the height must still
    // be 300, the value the style row started with.
    QCOMPARE(stored(QStringLiteral("DataRowHeigh")).toInt(), accepted ? typed.toInt() : 300);
    // The window closes as accepted only when the save went through; after a refusal it must not.
    QCOMPARE(w.result() == QDialog::Accepted, accepted);
}

void TestRptSetup::untouchedWidthsKept()
{
    // 1000 twips are about 17.64 mm, no whole number. A width rounded to millimetres for the grid
    // and converted back on saving would no longer be 1000.
    conn().exec(QStringLiteral("UPDATE formatrpt SET Width = 1000 WHERE RptName = ? AND ColID = ?"), {Name, QStringLiteral("药品编码")});
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    Msg::Script script;
    // Two rounds, because the second save starts from a window that has already saved once; a
    // width that shifts a little with each save would show here.
    for (const QString &caption : {QStringLiteral("品名"), QStringLiteral("名称")}) {
        w.SetInputText(2, 1);
        w.TxtInput->setText(caption);
        QTest::keyClick(w.TxtInput, Qt::Key_Return);
        w.CmdOk_Click();
        QCOMPARE(storedColumn(QStringLiteral("Caption"), QStringLiteral("药品名称")).toString(), caption);
    }
    QCOMPARE(script.texts(), QStringList(2, QStringLiteral("数据保存成功！")));
    // Neither the untouched row nor the untouched width of the edited row moved.
    QCOMPARE(storedColumn(QStringLiteral("Width"), QStringLiteral("药品编码")).toDouble(), 1000.0);
    QCOMPARE(storedColumn(QStringLiteral("Width"), QStringLiteral("药品名称")).toDouble(), 1701.0);
    QCOMPARE(storedColumn(QStringLiteral("Width"), QStringLiteral("批发价")).toDouble(), 850.5);
    // The row that was not edited also keeps its alignment word without the trailing blank.
    QCOMPARE(storedColumn(QStringLiteral("Align"), QStringLiteral("药品编码")).toString(), QStringLiteral("左"));
}

// The grid shows the id trimmed, but the save must look the row up by the id as stored, blank
// included. With the trimmed id it could miss the row.
void TestRptSetup::storedIdWithTrailingBlank()
{
    Fx::addColumn(conn(), Name, QStringLiteral("批号 "), 1134, 4);
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    QCOMPARE(w.cell(4, 0), QStringLiteral("批号"));
    Msg::Script script;
    w.SetInputText(4, 1);
    w.TxtInput->setText(QStringLiteral("生产批号"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    w.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功！")});
    QCOMPARE(storedColumn(QStringLiteral("Caption"), QStringLiteral("批号 ")).toString(), QStringLiteral("生产批号"));
}

// The column rows delivered with a new store, of every layout of every
// subsystem: no caption is a field name (a column id without a Chinese word).
void TestRptSetup::deliveredCaptionsAreWords()
{
    const RowSet rows = conn().query(
        QStringLiteral("SELECT RptName, ColID, Caption FROM formatrpt WHERE RptType = 'P' ORDER BY RptName, Sort"));
    // Gathered over all layouts before any caption is looked at, so that a caption is also caught
    // when it names a column of another layout.
    QStringList ids;
    QSet<QString> layouts;
    for (int i = 0; i < rows.count(); ++i) {
        ids << rows.text(i, QStringLiteral("ColID")).trimmed();
        layouts.insert(rows.text(i, QStringLiteral("RptName")));
    }
    ids.removeDuplicates();
    // Every subsystem's layouts are there, among them those that bind field names.
    QVERIFY2(layouts.size() > 100, qPrintable(QString::number(layouts.size())));
    for (const char *id : {"ClsName", "UnitName", "FacName", "CustomID"})
        QVERIFY(ids.contains(QString::fromLatin1(id), Qt::CaseInsensitive));
    // Collected instead of stopping at the first, so that one run lists every caption at fault.
    QStringList faults;
    for (int i = 0; i < rows.count(); ++i) {
        const QString caption = rows.text(i, QStringLiteral("Caption"));
        if (LayoutCheck::namesAColumn(caption, ids))
            faults << QStringLiteral("%1: %2 “%3”").arg(rows.text(i, QStringLiteral("RptName")),
                                                        rows.text(i, QStringLiteral("ColID")), caption);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A column bound to a field name (ClsName, UnitName, FacName, CustomID) is
// listed by the words the windows show for it, as its caption is delivered;
// saving still keys it by the id as stored.
void TestRptSetup::fieldColumnsShownByTheirCaption()
{
    Fx::addColumn(conn(), Name, QStringLiteral("ClsName"), 1000, 4, QStringLiteral("Y"), QStringLiteral("左"),
                  PrintLayoutServer::deliveredCaption(QStringLiteral("ClsName")));
    // The lower-case spelling must find the same delivered caption as CustomID.
    Fx::addColumn(conn(), Name, QStringLiteral("customid"), 1000, 5, QStringLiteral("N"), QStringLiteral("左"),
                  PrintLayoutServer::deliveredCaption(QStringLiteral("customid")));
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    // Column 0 normally shows the id. For a field name it shows the caption instead, so what the
    // grid displays there cannot serve as the key when saving.
    QCOMPARE(w.cell(4, 0), QStringLiteral("药品类别"));
    QCOMPARE(w.cell(4, 1), QStringLiteral("药品类别"));
    QCOMPARE(w.cell(5, 0), QStringLiteral("自定义编码"));
    QCOMPARE(w.cell(5, 1), QStringLiteral("自定义编码"));
    Msg::Script script;
    w.SetInputText(4, 1);
    w.TxtInput->setText(QStringLiteral("类别"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    w.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功！")});
    QCOMPARE(storedColumn(QStringLiteral("Caption"), QStringLiteral("ClsName")).toString(), QStringLiteral("类别"));
    QCOMPARE(storedColumn(QStringLiteral("Caption"), QStringLiteral("customid")).toString(), QStringLiteral("自定义编码"));
    // Three columns from init and the two added here: the save updated rows and did not insert one
    // under the displayed words.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?"), {Name}).toInt(), 5);
}

// A store laid out by an earlier version delivered the columns bound to a
// field name with that name as caption. Opened by this program, those
// captions print as the windows name the field; a caption the user set
// stays, on every layout of every subsystem.
void TestRptSetup::earlierStoresPrintCaptions_data()
{
    // colId is spelled as the layout stores it, since the test first expects the caption to equal
    // it exactly.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("colId");
    QTest::addColumn<QString>("caption");
    QTest::newRow("receipts by drug, class") << "进货报表(按药品汇总)" << "ClsName" << "药品类别";
    QTest::newRow("receipts by drug, unit") << "进货报表(按药品汇总)" << "UnitName" << "单位";
    QTest::newRow("returns by drug, class") << "退货报表(按药品汇总)" << "ClsName" << "药品类别";
    QTest::newRow("profit by drug, maker") << "利润报表(按药品汇总)" << "FacName" << "生产厂商";
    QTest::newRow("retail profit, maker") << "利润报表(统计销售利润)" << "FacName" << "生产厂商";
    QTest::newRow("wholesale profit, class") << "利润报表(统计批发利润)" << "ClsName" << "药品类别";
    QTest::newRow("orders by drug, unit") << "订货报表(按药品汇总)" << "UnitName" << "单位";
    QTest::newRow("drug list, lower-case id") << "调售价单据报表" << "customid" << "自定义编码";
    QTest::newRow("drug list") << "药品基本信息表" << "CustomID" << "自定义编码";
    QTest::newRow("retail return bill") << "药品零退单" << "CustomID" << "自定义编码";
}

void TestRptSetup::earlierStoresPrintCaptions()
{
    QFETCH(QString, layout);
    QFETCH(QString, colId);
    QFETCH(QString, caption);
    Connection &c = conn();
    const QString byUser = QStringLiteral("UnitName");
    // As the earlier version left it: every caption of a field name is that name.
    c.exec(QStringLiteral("UPDATE formatrpt SET Caption = ColID WHERE UPPER(ColID) IN ('CLSNAME', 'UNITNAME', 'FACNAME', 'CUSTOMID')"));
    const int earlier = c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE Caption = ColID AND "
                                                "UPPER(ColID) IN ('CLSNAME', 'UNITNAME', 'FACNAME', 'CUSTOMID')"))
                            .toInt();
    // Guards the zero count at the end, which would mean nothing had there been no such captions
    // to begin with.
    QVERIFY(earlier > 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Caption FROM formatrpt WHERE RptName = ? AND ColID = ?"), {layout, colId}).toString(),
             colId);
    // One the user named otherwise, on a layout of its own.
    Fx::addColumn(c, Name, byUser, 600, 4, QStringLiteral("Y"), QStringLiteral("中"), QStringLiteral("Unit"));
    // Sets the subsystem's recorded version back, so that apply sees an earlier store and runs the
    // step that renames the captions.
    c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 3 WHERE Subsystem = 'printlayout'"));
    // Expects the one step that follows version 3. Another step added for this subsystem would
    // raise the number.
    QCOMPARE(Migrations::apply(c), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Caption FROM formatrpt WHERE RptName = ? AND ColID = ?"), {layout, colId}).toString(),
             caption);
    QCOMPARE(storedColumn(QStringLiteral("Caption"), byUser).toString(), QStringLiteral("Unit"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE Caption = ColID AND "
                                     "UPPER(ColID) IN ('CLSNAME', 'UNITNAME', 'FACNAME', 'CUSTOMID')"))
                 .toInt(),
             0);
    // Once is enough: an up-to-date store runs no step again.
    QCOMPARE(Migrations::apply(c), 0);
}

// Two rows are edited and the second is deleted before the save. The order matters: row 1 is
// written before row 3 fails, which puts the rollback to the test.
void TestRptSetup::vanishedColumnReportsFailure()
{
    FrmRptSetup w;
    w.show();
    w.chooseLayout(Name);
    w.SetInputText(1, 1);
    w.TxtInput->setText(QStringLiteral("编码"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    w.SetInputText(3, 1);
    w.TxtInput->setText(QStringLiteral("批价"));
    QTest::keyClick(w.TxtInput, Qt::Key_Return);
    conn().exec(QStringLiteral("DELETE FROM formatrpt WHERE RptName = ? AND ColID = ?"), {Name, QStringLiteral("批发价")});
    Msg::Script script;
    w.CmdOk_Click();
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().startsWith(QStringLiteral("数据保存失败！")), qPrintable(script.texts().first()));
    // The message names the column that could not be saved.
    QVERIFY(script.texts().first().contains(QStringLiteral("批发价")));
    // All or nothing: the first row's edit was rolled back, and the window keeps both.
    QCOMPARE(storedColumn(QStringLiteral("Caption"), QStringLiteral("药品编码")).toString(), QStringLiteral("药品编码"));
    // Both marks stay, so a later save still takes these rows as changed.
    QVERIFY(w.rowChanged(1));
    QVERIFY(w.rowChanged(3));
    QCOMPARE(w.cell(1, 1), QStringLiteral("编码"));
}

void TestRptSetup::footNoteLimit()
{
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    QCOMPARE(w.TxtFoot->maxLength(), 255);
    // QLineEdit cuts text set by code to maxLength as well. The character is a single QChar, so
    // 300 of them become 255.
    w.TxtFoot->setText(QString(300, QChar(u'注')));
    QCOMPARE(w.TxtFoot->text().size(), 255);
    Msg::Script script;
    w.CmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据修改成功！")});
    // The full 255 must come back from the store, so that what the box accepts is not shortened on
    // saving.
    QCOMPARE(stored(QStringLiteral("FootFootNode")).toString(), QString(255, QChar(u'注')));
}

void TestRptSetup::failedStyleSaveSaysSo()
{
    FrmRptFormatStyle w;
    QVERIFY(w.load(Name));
    // A height within the limits, so the failure below comes from the store and not from the input
    // check.
    w.TxtRowHeigh->setText(QStringLiteral("450"));
    // Deleted after loading, so the save finds no row to update. It has to treat that as a failure
    // and not as a save that changed nothing.
    conn().exec(QStringLiteral("DELETE FROM FormatRptStyle WHERE RptName = ?"), {Name});
    Msg::Script script;
    w.CmdSave_Click();
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().startsWith(QStringLiteral("数据修改失败！")), qPrintable(script.texts().first()));
    // The window stays as it was: open, with what was typed, its record unchanged.
    QVERIFY(w.result() != QDialog::Accepted);
    QCOMPARE(w.TxtRowHeigh->text(), QStringLiteral("450"));
    // The box holds the typed 450 while the record still has the loaded 300: the record takes over
    // new values only after a successful write.
    QCOMPARE(w.rowHeight(), 300);
}

// Provides main with the application object that the windows need and runs the private slots. The
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestRptSetup)
#include "tst_rptsetup.moc"
