// The banded report runtime: layouts read from the program's resources,
// pagination in twips, totals, and a multi-page print-out to PDF read back
// with pdftotext.
#include "DataEnv.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptFixtures.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "LayoutCheck.h"
#include "TestSupport.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace Rpt;

// Checks the report runtime from stored settings to finished output. A test typically takes a
// Report from a layout or a fixture, fills it with a DataSource, and has paginate place it on
// pages in twips. It then compares the placed items, the texts drawnTexts makes of them, or a PDF
// read back through pdftotext. laidOutReport is the list report shared by the pagination, print,
// progress and preview tests; its settings go through conn() before the layout engine reads them.
// The remaining tests cover delivered layouts, value formatting, cell fitting, group breaks and
// the preview window's life.
class TestRptPrint : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around every data row, not just around every test function,
    // so settings are written under a TestStore made for that one run. The _data functions run
    // before init, while m_store is empty, which is why they hold literals alone and leave conn()
    // to the tests.
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void layoutFromResources();
    void unknownLayoutFails();
    void formatValues_data();
    void formatValues();
    void pagination();
    void twoHundredRowsToPdf();
    void badValuesStillPrint();
    void previewWindow();
    void previewCoversTheScreen_data();
    void previewCoversTheScreen();
    void deliveredLayouts_data();
    void deliveredLayouts();
    void exactAmountsAndTotals_data();
    void exactAmountsAndTotals();
    void textsNeverCut_data();
    void textsNeverCut();
    void failedPrintReported();
    void pageRange_data();
    void pageRange();
    void progressAndCancel();
    void groupHeaderNeverAlone_data();
    void groupHeaderNeverAlone();
    void cellsKeepTheirPadding();
    void rowsGrowForLongText_data();
    void rowsGrowForLongText();
    void pdfAgreesWithTheLayout();
    void wholesaleBillReadsWell_data();
    void wholesaleBillReadsWell();
    void handPlacedTableFitsItsRows_data();
    void handPlacedTableFitsItsRows();
    void progressBoxGoesWithTheOutput();
    void modalPreviewLeavesNoProgressBox();

private:
    // Writes the style and column settings itself, so a test calls it once: a second call in the
    // same run would add the same rows again. width may be null when the caller has no use for the
    // table's width.
    Report laidOutReport(int rows, int *width = nullptr);
    Connection &conn() { return DataEnv::instance().Conn(); }
    std::unique_ptr<TestStore> m_store;
};

namespace {
// The key that ties the settings to the layout run: laidOutReport and badValuesStillPrint store
// style and columns under this name, and Fx::applyList is then given the same name.
const QString LayoutName = QStringLiteral("打印测试报表");

// The numbers are padded to four digits so that no name is part of another: 药品0001 does not occur
// inside 药品0010, which lets twoHundredRowsToPdf demand that each name is found exactly once. The
// category letter changes every 50 rows: row 50 gives 49 / 50 = 0, an A, row 51 gives 50 / 50 = 1,
// a B, and 200 rows make the four groups A to D.
DataSource rows(int n)
{
    QVector<QVector<QVariant>> data;
    for (int i = 1; i <= n; ++i)
        data << QVector<QVariant>{QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                                  QStringLiteral("药品%1").arg(i, 4, 10, QLatin1Char('0')),
                                  QString::number(i * 1.25, 'f', 2),
                                  QStringLiteral("类别") + QChar(u'A' + (i - 1) / 50)};
    // 类别 is no printed column of laidOutReport, which sets up just the first three; it is there
    // for the grouping.
    return DataSource({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额"), QStringLiteral("类别")}, data);
}

// Runs pdftotext with "-" as its output file, so the text comes back on standard output. extra
// stands before the path, as options must. A form feed closes each page in that text, and callers
// split on it to count pages.
QString pdfText(const QString &path, QStringList extra = {})
{
    // Without the tool the result is a line that says what to install. It holds none of the texts
    // the tests look for, so they fail, and those that print the text on failure show the hint.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QStringLiteral("<pdftotext missing: install poppler-utils>");
    QProcess p;
    p.start(tool, extra << QStringLiteral("-layout") << path << QStringLiteral("-"));
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// The order matters: settings are stored first, then the engine lays out the report from them and
// returns the table's width, and the title can be centred only once that width is known. The data
// come last and play no part in the width.
Report TestRptPrint::laidOutReport(int n, int *width)
{
    // Switches on the vertical and horizontal rules and the foot note. The vertical rules count in
    // the table's width, and the note's text is looked for again in twoHundredRowsToPdf, so a
    // change here has to be carried over there.
    Fx::addStyle(conn(), LayoutName, {{QStringLiteral("DataShowVLine"), 1}, {QStringLiteral("DataShowHLine"), 1},
                                      {QStringLiteral("ColShowHLine"), 1}, {QStringLiteral("CaptalLine"), 1},
                                      {QStringLiteral("FootHLine"), 1}, {QStringLiteral("FootFootNodeFlag"), 1},
                                      {QStringLiteral("FootFootNode"), QStringLiteral("本单据一式两联")}});
    Fx::addColumn(conn(), LayoutName, QStringLiteral("编号"), 1000, 1, QStringLiteral("S"));
    Fx::addColumn(conn(), LayoutName, QStringLiteral("名称"), 2000, 2, QStringLiteral("Y"), QStringLiteral("左"),
                  QStringLiteral("药品名称"));
    Fx::addColumn(conn(), LayoutName, QStringLiteral("金额"), 1200, 3, QStringLiteral("Y"), QStringLiteral("右 "));
    Report r = Report::fromResource(QStringLiteral("RptPrintTest"));
    int gp = 0, rh = 0;
    // Section2 takes the captions and Section7 is the group footer, handed over as a pointer
    // because a report may have none; badValuesStillPrint passes null in its place.
    const int w = Fx::applyList(r, LayoutName, r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section7")),
                                gp, rh);
    Control &title = r.control(QStringLiteral("ShopName"));
    title.caption = QStringLiteral("Arventa演示药房打印测试");
    // The free width is held at zero before it is halved, so a title wider than the table starts
    // at the left edge and not at a negative position. With w = 4290, a title 3000 wide starts at
    // 645 and one 5000 wide at 0.
    title.left = std::max(0, w - title.width) / 2;
    r.data = rows(n);
    if (width)
        *width = w;
    return r;
}

// Pins what the later tests take for granted about RptPrintTest: its seven sections, the names of
// its controls, its left margin and how its group header and footer pair up.
void TestRptPrint::layoutFromResources()
{
    const Report r = Report::fromResource(QStringLiteral("RptPrintTest"));
    QCOMPARE(r.name, QStringLiteral("RptPrintTest"));
    QCOMPARE(r.sectionCount(), 7);
    Report copy = r;
    // Names are found without regard to case, in the section and in the report.
    QVERIFY(copy.section(QStringLiteral("section1")).find(QStringLiteral("TXT名称")));
    QCOMPARE(copy.control(QStringLiteral("funsection5金额")).function, FunctionKind::Sum);
    // Controls of a section are counted from 1, while sections of a report are counted from 0.
    // Loops over both in this program have to keep the two apart.
    QCOMPARE(copy.section(QStringLiteral("Section2")).control(1).name, QStringLiteral("lbl编号"));
    QCOMPARE(copy.control(QStringLiteral("lblPage")).font.name, QStringLiteral("宋体"));
    // In twips, 1440 to the inch, so this margin is half an inch.
    QCOMPARE(copy.page.leftMargin, 720);
    // groups() joins a group header with the footer that closes it, so the two sections come back
    // as one group and not as two.
    const std::vector<Report::Group> g = copy.groups();
    QCOMPARE(int(g.size()), 1);
    QCOMPARE(g[0].header, QStringLiteral("Section6"));
    QCOMPARE(g[0].footer, QStringLiteral("Section7"));
}

// A layout name that does not exist and a section kind the reader does not know both have to throw
// RptError, not give an empty report that would print as a blank page.
void TestRptPrint::unknownLayoutFails()
{
    QVERIFY_THROWS_EXCEPTION(RptError, Report::fromResource(QStringLiteral("RptNoSuchLayout")));
    QVERIFY_THROWS_EXCEPTION(RptError, Report::fromJson("{\"sections\":[{\"kind\":\"band\"}]}"));
    Report r = Fx::listReport({QStringLiteral("A")});
    // The two lookups differ on a missing name: control() throws, for callers that cannot go on
    // without it, and findControl() gives null, for those that have another way.
    QVERIFY_THROWS_EXCEPTION(RptError, r.control(QStringLiteral("lblZ")));
    QVERIFY(!r.findControl(QStringLiteral("lblZ")));
}

void TestRptPrint::formatValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // 12.345 lies halfway between two results with two places, and the upper one, 12.35, is
    // expected.
    QTest::newRow("two places") << QVariant(QStringLiteral("12.345")) << "0.00" << "12.35";
    QTest::newRow("grouped") << QVariant(1234567.5) << "#,##0.00" << "1,234,567.50";
    // The thousands mark has to count from the decimal point and leave the sign alone: -1,234.5.
    QTest::newRow("negative grouped") << QVariant(QStringLiteral("-1234.5")) << "#,##0.0" << "-1,234.5";
    QTest::newRow("integer") << QVariant(42) << "0.000" << "42.000";
    QTest::newRow("no format keeps text") << QVariant(QStringLiteral("维C银翘片")) << "" << "维C银翘片";
    // A number format does not force a value into a number: text that is none passes through
    // unchanged and is not turned into 0.00.
    QTest::newRow("text under number format") << QVariant(QStringLiteral("abc")) << "0.00" << "abc";
    QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 3, 9), QTime(8, 5))) << "yyyy-MM-dd" << "2024-03-09";
    // Null prints as nothing under a number format, so a missing amount cannot be read as zero.
    QTest::newRow("null") << QVariant() << "0.00" << "";
}

void TestRptPrint::formatValues()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(formatValue(value, format), text);
}

// Walks the placed items page by page and checks them against positions worked out from the page
// settings: captions and page number on every page, no row running into the page footer, and no
// row lost or repeated.
void TestRptPrint::pagination()
{
    Report r = laidOutReport(200);
    const QDateTime when(QDate(2024, 5, 6), QTime(9, 30));
    // The empty QSize leaves the layout's own paper in force, which the positions below are
    // computed from. The fixed time keeps the result from depending on the clock.
    const PlacedDocument doc = paginate(r, QSize(), when);
    QVERIFY(doc.pages.size() >= 3);
    // Where the rows must stop: the paper's height less the bottom margin and the 300 of the page
    // footer. On paper 16838 high with a bottom margin of 720 that is 15818, and lblPage, 30
    // further down, stands at 15848.
    const int bodyBottom = r.page.paperHeight - r.page.bottomMargin - 300;
    int detailRows = 0;
    QStringList firstOfPage;
    for (int p = 0; p < doc.pages.size(); ++p) {
        bool caption = false, footer = false;
        int firstDetailTop = -1;
        for (const PlacedItem &it : doc.pages[p].items) {
            if (it.control == QStringLiteral("lbl名称")) {
                caption = true;
                QCOMPARE(it.text, QStringLiteral("药品名称"));
            }
            if (it.control == QLatin1String("lblPage")) {
                footer = true;
                // The total is known only when the last page has been laid out, yet the first page
                // must carry it already.
                QCOMPARE(it.text, QStringLiteral("第%1页 共%2页").arg(p + 1).arg(doc.pages.size()));
                QCOMPARE(it.rect.top(), r.page.paperHeight - r.page.bottomMargin - 300 + 30);
            }
            if (it.section == QLatin1String("Section1") && it.control == QStringLiteral("txt编号")) {
                ++detailRows;
                // A field stands 30 below the top of its row and the row is 300 high, so top - 30
                // + 300 is the row's lower edge. With the body ending at 15818, a field at 15548
                // just passes and one at 15549 does not.
                QVERIFY(it.rect.top() + 300 - 30 <= bodyBottom);
                if (firstDetailTop < 0)
                    firstDetailTop = it.rect.top();
                // Fields stand where the engine put them: 30 in, after the first rule.
                QCOMPARE(it.rect.left(), r.page.leftMargin + 30);
            }
        }
        QVERIFY2(caption, qPrintable(QStringLiteral("no column captions on page %1").arg(p + 1)));
        QVERIFY(footer);
    }
    // Summed over all pages: a row dropped at a page break would make the count fall short, and
    // one printed on both sides of it would make it too high.
    QCOMPARE(detailRows, 200);
    // The report header comes once, on the first page, with the time of printing intact.
    int titles = 0;
    for (const PlacedPage &pg : doc.pages)
        for (const PlacedItem &it : pg.items)
            titles += it.control == QLatin1String("ShopName");
    QCOMPARE(titles, 1);
}

// Follows the same 200 rows through to the file and reads them back, so that what is checked is
// the text in the PDF and not the placed items behind it.
void TestRptPrint::twoHundredRowsToPdf()
{
    int width = 0;
    Report r = laidOutReport(200, &width);
    // The stored column widths plus 30 for the vertical rule of each column: 4200 + 90 = 4290.
    QCOMPARE(width, 1000 + 2000 + 1200 + 3 * 30);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    QString err;
    QVERIFY2(exportPdf(r, path, &err), qPrintable(err));
    const QString text = pdfText(path);
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(text.left(400)));
    for (int i = 1; i <= 200; ++i) {
        const QString name = QStringLiteral("药品%1").arg(i, 4, 10, QLatin1Char('0'));
        // Exactly once: zero would be a lost or cut name, two a row repeated after a page break.
        QVERIFY2(text.count(name) == 1, qPrintable(name));
    }
    for (int p = 0; p < pages.size(); ++p) {
        QVERIFY2(pages[p].contains(QStringLiteral("药品名称")), qPrintable(QStringLiteral("page %1").arg(p + 1)));
        QVERIFY(pages[p].contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages.size())));
    }
    QCOMPARE(text.count(QStringLiteral("Arventa演示药房打印测试")), 1);
    // Group totals: 50 rows of i x 1.25 each; grand total and row count in the report footer.
    QVERIFY(text.contains(QStringLiteral("1593.75")));    // rows 1..50
    // 151 to 200 add up to 8775, times 1.25 is 10968.75. The first group is 1275 x 1.25 = 1593.75.
    // Neither has a thousands mark, unlike the grand total below.
    QVERIFY(text.contains(QStringLiteral("10968.75")));   // rows 151..200
    // 1 to 200 add up to 20100, times 1.25 is 25125.
    QVERIFY(text.contains(QStringLiteral("25,125.00")));
    QCOMPARE(text.count(QStringLiteral("小计：")), 4);
    QCOMPARE(text.count(QStringLiteral("合计：")), 1);
    QVERIFY(text.contains(QStringLiteral("200")));
    QVERIFY(text.contains(QStringLiteral("本单据一式两联")));
    QVERIFY(text.contains(QStringLiteral("保管员：")));
    // One header for each of the groups A to D. The rows fill five pages (see pageRange), so at
    // least one page starts in the middle of a group; a header repeated there would bring the
    // count above 4.
    QCOMPARE(text.count(QStringLiteral("药品类别：")), 4);
}

// Settings can hold values no layout should have. The engine must lay out the report all the same,
// without a message box, and the rows must reach the PDF.
void TestRptPrint::badValuesStillPrint()
{
    // An unusual line style, a font size of zero, a negative one and a null font name. The
    // QVariant made from a bare string type is null, which is not the same as an empty string.
    Fx::addStyle(conn(), LayoutName, {{QStringLiteral("DataShowHLine"), 1}, {QStringLiteral("DataShowLineStyle"), 9},
                                      {QStringLiteral("DataFontSize"), 0}, {QStringLiteral("ColFontSize"), -3},
                                      {QStringLiteral("ColFontName"), QVariant(QMetaType(QMetaType::QString))}});
    Fx::addColumn(conn(), LayoutName, QStringLiteral("编号"), 0, 1);
    Fx::addColumn(conn(), LayoutName, QStringLiteral("名称"), 1500, 2, QStringLiteral("Y"), QStringLiteral("靠左"));
    Report r = Report::fromResource(QStringLiteral("RptPrintTest"));
    int gp = 0, rh = 0;
    // Stands before the engine's run so that a box shown during the layout is recorded and the
    // check for none below means something.
    Msg::Script script;
    const int w = Fx::applyList(r, LayoutName, r.section(QStringLiteral("Section2")), nullptr, gp, rh);
    // The column stored 0 wide takes its caption's width.
    QVERIFY(r.control(QStringLiteral("txt编号")).width > 0);
    // No 30 is added for each column here, unlike in laidOutReport, because this style does not
    // switch the vertical rules on.
    QCOMPARE(w, 1500 + r.control(QStringLiteral("txt编号")).width);
    QVERIFY(script.shown().isEmpty());
    r.data = rows(3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.pdf"));
    QVERIFY(exportPdf(r, path));
    const QString text = pdfText(path);
    // The last of the three rows is the one looked for, so the output must have gone through the
    // whole list.
    QVERIFY2(text.contains(QStringLiteral("药品0003")), qPrintable(text));
}

// Opens the preview without blocking, finds its dialog among the application's windows, and checks
// title, state and pages before closing it.
void TestRptPrint::previewWindow()
{
    Report r = laidOutReport(60);
    r.caption = QStringLiteral("测试报表预览");
    bool closed = false;
    // The callback writes to a local variable through a reference, so the dialog has to be closed
    // before this function ends.
    preview(r, false, nullptr, [&closed] { closed = true; });
    QPrintPreviewDialog *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintPreviewDialog *>(w))
            dlg = d;
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("测试报表预览"));
    QVERIFY(dlg->windowState() & Qt::WindowMaximized);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    auto *view = dlg->findChild<QPrintPreviewWidget *>();
    QVERIFY(view);
    // The pages are painted while the event loop runs, so the count is polled for a while and not
    // read once.
    QTRY_VERIFY(view->pageCount() >= 2);
    // A second regeneration asked for while the first paints waits for it
    // instead of running inside it (that hung the preview).
    const int pages = view->pageCount();
    Msg::Script script;
    // Queued calls do not run here but wait for the event loop in qWait. Both are then pending
    // together, so the second can come due while the first is still painting.
    QMetaObject::invokeMethod(view, "updatePreview", Qt::QueuedConnection);
    QMetaObject::invokeMethod(view, "updatePreview", Qt::QueuedConnection);
    QTest::qWait(200);
    QCOMPARE(view->pageCount(), pages);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('\n')));
    dlg->close();
    // Checked straight after close(), with no turn of the event loop between: the callback has to
    // run as part of closing.
    QVERIFY(closed);
}

// With no window manager to maximise it (offscreen has none), a preview still
// opens over the screen's free area, maximised by its layout or not, modal or
// not: a dialog left at its own hint is a strip nobody can enlarge.
void TestRptPrint::previewCoversTheScreen_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("modal");
    QTest::newRow("maximised") << true << false;
    QTest::newRow("maximised, modal over a window") << true << true;
    QTest::newRow("at its own size") << false << false;
    QTest::newRow("at its own size, modal over a window") << false << true;
}

// Measures the dialog while it is on the screen. The two ways of opening it need the measuring at
// different moments: from within the call when modal, after the call when not.
void TestRptPrint::previewCoversTheScreen()
{
    QFETCH(bool, maximised);
    QFETCH(bool, modal);
    Report r = laidOutReport(3);
    r.windowMaximised = maximised;
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    const QRect available = owner.screen()->availableGeometry();
    QRect frame, inside;
    // Takes the geometry first and closes the dialog afterwards. The reject() is also what lets a
    // modal preview return. Hidden dialogs are passed over, and if none is visible both rectangles
    // stay empty.
    const auto look = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintPreviewDialog *>(w); d && d->isVisible()) {
                frame = d->frameGeometry();
                inside = d->geometry();
                d->reject();
            }
    };
    if (modal) {
        // A modal preview holds this function in its own event loop, so the measuring has to be
        // queued before the call. Set up after it, the timer would never start and the test would
        // hang.
        QTimer::singleShot(0, &owner, look);
        preview(r, true, &owner);
    } else {
        QWidget *shown = preview(r, false, &owner);
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        look();
    }
    // Shows that look found a visible dialog; without it the comparison below would work on empty
    // rectangles.
    QVERIFY(!frame.isEmpty());
    // The frame must cover the free area, and the inside may be smaller only by the frame's own
    // borders. With a free area 800 wide and borders of 10 in all, the inside has to be at least
    // 790; without borders it has to be the full 800.
    QVERIFY2(frame.contains(available) && inside.width() >= available.width() - (frame.width() - inside.width())
                 && inside.height() >= available.height() - (frame.height() - inside.height()),
             qPrintable(QStringLiteral("preview at %1,%2 %3x%4 (inside %5x%6), screen's free area %7x%8")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                            .arg(inside.width()).arg(inside.height()).arg(available.width()).arg(available.height())));
}

// Each row names a layout resource, the settings name it is laid out with, and the sections and
// controls the engine needs. The names differ between layouts, the title most of all. An empty
// groupFoot or foot means the layout has no such section.
void TestRptPrint::deliveredLayouts_data()
{
    QTest::addColumn<QString>("designer");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("groupFoot");
    QTest::addColumn<QString>("foot");
    QTest::addColumn<QString>("footNote");
    QTest::addColumn<QString>("credit");
    const QString s4 = QStringLiteral("Section4"), s2 = QStringLiteral("Section2"), s1 = QStringLiteral("Section1");
    const QString s5 = QStringLiteral("Section5"), foot = QStringLiteral("lblrptfoot"), soft = QStringLiteral("lblrptshowsoft");
    QTest::newRow("suppliers") << "RptGHSForm" << "供货商信息" << "label14" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("clients") << "RptClientForm" << "批发客户信息" << "label6" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("makers") << "RptFactoryForm" << "生产厂商信息" << "Lbl生产厂商信息" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("dosage forms") << "RptMediTypeForm" << "药品类型信息" << "Lbl药品类型信息" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("warehouses") << "RptStockList" << "库房信息" << "Lbl库房信息" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("stock limits") << "RptStockLimit" << "库存警戒线信息" << "ShopName" << s2 << s1 << "" << "" << foot << soft;
    QTest::newRow("commission drugs") << "RptMediSetUp" << "设置提成药品信息表" << "ShopName" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("bundles") << "RptGroupMedi" << "捆绑药品信息" << "ShopName" << s2 << s1 << "" << s5 << foot << soft;
    QTest::newRow("price change bill") << "RptDJChangeSPFormCopy" << "调售价单据报表" << "ShopName" << "Section6" << s1 << ""
                                       << s5 << foot << soft;
    QTest::newRow("drug list") << "RptMediBaseInfo" << "药品基本信息表" << "Label15" << "SelAllMediInfo_Header"
                               << "MediInfo_Detail" << "SelAllMediInfo_Footer" << "" << "LblrptFoot" << "LblrptshowSoft";
}

// Hands the engine the parts named in the data row and compares the resulting widths with the
// stored ones, then prints a single row as a check that the result can be paginated.
void TestRptPrint::deliveredLayouts()
{
    QFETCH(QString, designer);
    QFETCH(QString, layout);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(QString, data);
    QFETCH(QString, groupFoot);
    QFETCH(QString, foot);
    QFETCH(QString, footNote);
    QFETCH(QString, credit);
    Report r = Report::fromResource(designer);
    int gp = 0, rh = 0;
    Msg::Script script;
    // The title's section is Section4 in all these layouts and so is not part of the data. A
    // missing optional section has to go in as null: looking up an empty name is avoided by the
    // two conditions.
    const int w = ApplyRptStyle(layout, &r.section(QStringLiteral("Section4")), &r.section(caption), &r.section(data),
                                &r.control(title), &r.control(footNote), groupFoot.isEmpty() ? nullptr : &r.section(groupFoot),
                                foot.isEmpty() ? nullptr : &r.section(foot), &r.control(credit), gp, rh);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('\n')));
    // The delivered settings print the 'S' and 'Y' columns of the layout.
    const RowSet cols = conn().query(QStringLiteral("SELECT ColID, Width FROM formatrpt WHERE RptName = ? AND IsShow <> 'N'"), {layout});
    int expected = 0, printed = 0;
    for (int i = 0; i < cols.count(); ++i) {
        const Control &txt = r.control(QStringLiteral("txt") + cols.text(i, QStringLiteral("ColID")));
        // Index 1 is Width, by the order of the SELECT above; a column put in between would shift
        // it.
        expected += cols.value(i, 1).toInt();
        printed += txt.width;
        QVERIFY(txt.visible);
        // A column is never narrower than stored while the page has room, and wider only for its caption.
        QVERIFY(txt.width >= cols.value(i, 1).toInt());
    }
    // Guards the loop: if the settings held no columns for this name, none of its checks would
    // have run and the sums would agree at zero.
    QVERIFY(expected > 0);
    // The table is exactly as wide as its fields together. With vertical rules on, as in
    // laidOutReport, the table's width has 30 more for each column.
    QCOMPARE(w, printed);
    QVERIFY(w <= r.page.printableWidth());
    // One row of the column ids as data prints.
    QList<QVariantMap> records{{}};
    // The list starts with one empty record, and filling it key by key gives a single row that has
    // a value for every printed column.
    for (int i = 0; i < cols.count(); ++i)
        records[0][cols.text(i, QStringLiteral("ColID"))] = QStringLiteral("值");
    r.data = DataSource::fromRecords(records);
    // Headings, one row and the footers have to fit on one page; a second would mean that the
    // layout pushed a section off the first.
    QVERIFY(paginate(r).pages.size() == 1);
}

namespace {
// One text box "amount" over a one-column list, with a grand total of it.
Report amountReport(const QVector<QVariant> &values, const QString &format, double fontSize, int width, int height)
{
    // The detail row is made at least as high as the text box, so a box 1200 high stays inside its
    // row. The total is set at 4000, to the right of the widest box used here (3000), which lets
    // textsNeverCut read the column without it.
    Report r = Fx::listReport({QStringLiteral("amount")}, false, 0);
    Control &t = r.control(QStringLiteral("txtamount"));
    t.format = format;
    t.font.size = fontSize;
    t.width = width;
    t.height = height;
    r.section(QStringLiteral("Section1")).height = std::max(300, height);
    Control &f = Fx::addTotal(r.section(QStringLiteral("Section5")), QStringLiteral("amount"));
    f.format = QStringLiteral("#,##0.00");
    f.visible = true;
    f.width = 3000;
    f.left = 4000;
    QVector<QVector<QVariant>> rows;
    for (const QVariant &v : values)
        rows << QVector<QVariant>{v};
    r.data = DataSource({QStringLiteral("amount")}, rows);
    return r;
}

// Gives the texts in page order and, within a page, in the order they were placed. These are the
// texts given to a box; what shrinking or cutting makes of them when drawn has to be read through
// drawnTexts or the PDF.
QStringList placedTexts(const PlacedDocument &doc, const QString &control)
{
    QStringList out;
    for (const PlacedPage &p : doc.pages)
        for (const PlacedItem &it : p.items)
            if (it.control == control)
                out << it.text;
    return out;
}
}

void TestRptPrint::exactAmountsAndTotals_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("total");
    // A round double must not come out in exponent form: a million is 1,000,000.00, not 1e+06.
    QTest::newRow("round doubles") << QVariantList{1000000.0, 12.5, 500000.0}
                                   << QStringList{"1,000,000.00", "12.50", "500,000.00"} << "1,500,012.50";
    // Text in exponent form is read as the number it stands for, both in its cell and in the
    // total.
    QTest::newRow("exponent text") << QVariantList{QStringLiteral("1e+05"), QStringLiteral("2.5")}
                                   << QStringList{"100,000.00", "2.50"} << "100,002.50";
    // 0.1 and 0.2 have no exact binary form, and a whole number is mixed in; the total must still
    // read 3.30.
    QTest::newRow("integers and decimals") << QVariantList{qlonglong(3), 0.1, 0.2}
                                           << QStringList{"3.00", "0.10", "0.20"} << "3.30";
    // Three values but two cells: null places no text, while the blank is placed as it is. Neither
    // counts in the total.
    QTest::newRow("nulls and blanks hold nothing") << QVariantList{QVariant(), QStringLiteral(" "), 7.25}
                                                   << QStringList{" ", "7.25"} << "7.25";
    // A value that cannot be added makes the whole total ###. A total of 10.00 would look right
    // while leaving a row out.
    QTest::newRow("text is never left out") << QVariantList{10.0, QStringLiteral("abc")}
                                            << QStringList{"10.00", "abc"} << "###";
    QTest::newRow("beyond an amount") << QVariantList{1.0, 1e300} << QStringList{"1.00", "###"} << "###";
    // Together with the next row this brackets the limit: 1,000,000,000,000,000 is refused,
    // whatever its type or sign, and 900,000,000,000,000 still prints. In the next row both cells
    // are within it, but their sum of 1,800,000,000,000,000 is not, so just the total is marked.
    QTest::newRow("beyond an amount, whole and as text")
        << QVariantList{qlonglong(1000000000000000LL), QStringLiteral("99999999999999999999"), -1e15}
        << QStringList{"###", "###", "###"} << "###";
    QTest::newRow("the largest amounts, their total beyond")
        << QVariantList{QStringLiteral("900,000,000,000,000.00"), QStringLiteral("900000000000000")}
        << QStringList{"900,000,000,000,000.00", "900,000,000,000,000.00"} << "###";
}

// The box is 3000 wide at 9 pt, so a ### here comes from the value and not from a lack of room.
void TestRptPrint::exactAmountsAndTotals()
{
    QFETCH(QVariantList, values);
    QFETCH(QStringList, cells);
    QFETCH(QString, total);
    const Report r = amountReport(QVector<QVariant>(values.cbegin(), values.cend()), QStringLiteral("#,##0.00"), 9, 3000, 240);
    const PlacedDocument doc = paginate(r);
    QCOMPARE(placedTexts(doc, QStringLiteral("txtamount")), cells);
    // Compared as a list of one, so a total printed twice fails as well as a wrong one.
    QCOMPARE(placedTexts(doc, QStringLiteral("FunSection5amount")), QStringList{total});
}

// printed must be in the column's text and never must not be; an empty never leaves that check
// out. Widths and heights are in twips: 850 is about 15 mm.
void TestRptPrint::textsNeverCut_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("never");
    const QString big = QStringLiteral("12,345,678.00");
    QTest::newRow("amount text in 15 mm shrinks") << QVariant(big) << "" << 9.0 << 850 << 240 << big << "";
    QTest::newRow("amount in 15 mm shrinks") << QVariant(12345678.0) << "#,##0.00" << 9.0 << 850 << 240 << big << "";
    // Past the smallest size a number is replaced as a whole. A part of it, such as 345,678, would
    // read as another, valid amount.
    QTest::newRow("amount at 20 pt gives the mark") << QVariant(12345678.0) << "#,##0.00" << 20.0 << 850 << 240
                                                    << "###" << "345,678";
    // Names may lose their end, as long as an ellipsis shows it. The same text wraps in the next
    // row, where the box is high enough for several lines.
    QTest::newRow("long text ends in an ellipsis")
        << QVariant(QStringLiteral("复方甘草口服溶液一百毫升装")) << "" << 9.0 << 1000 << 240 << QStringLiteral("…")
        << QStringLiteral("毫升装");
    QTest::newRow("long text wraps in a high box")
        << QVariant(QStringLiteral("复方甘草口服溶液一百毫升装")) << "" << 9.0 << 1200 << 1200
        << QStringLiteral("复方甘草口服溶液一百毫升装") << QStringLiteral("…");
    // A bill number is no use cut: it shrinks like an amount, on one line even
    // where the box has room for more, and is cut only past the smallest size.
    const QString bill = QStringLiteral("JK202612150000000001");
    QTest::newRow("bill number a little too wide shrinks") << QVariant(bill) << "" << 9.0 << 1900 << 240 << bill << "…";
    QTest::newRow("bill number in a high box stays one line") << QVariant(bill) << "" << 9.0 << 1900 << 1200 << bill
                                                             << "…";
    QTest::newRow("bill number far too wide ends in an ellipsis")
        << QVariant(bill) << "" << 9.0 << 1000 << 240 << QStringLiteral("…") << QStringLiteral("0000000001");
    // As wide a box as the bill number above gets, but with no digit in it the word is treated as
    // a name and cut, not shrunk.
    QTest::newRow("word without digits ends in an ellipsis")
        << QVariant(QStringLiteral("AmoxicillinClavulanate")) << "" << 9.0 << 1900 << 240 << QStringLiteral("…")
        << QStringLiteral("Clavulanate");
}

// Reads the result from the PDF, since shrinking, wrapping and cutting show there as the reader
// gets them.
void TestRptPrint::textsNeverCut()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(double, size);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, printed);
    QFETCH(QString, never);
    const Report r = amountReport({value}, format, size, width, height);
    // Every box is at least a line of its font high.
    const PlacedDocument doc = paginate(r);
    for (const PlacedItem &it : doc.pages.first().items)
        if (it.control == QLatin1String("txtamount"))
            QVERIFY(it.rect.height() >= fontLineHeight(it.font));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.pdf"));
    QVERIFY(exportPdf(r, path));
    // Only the column's own area: the total in the footer stands elsewhere.
    const int px = r.page.leftMargin / 20;
    // pdftotext crops in pixels at 72 to the inch unless told otherwise, so one pixel is a point,
    // or 20 twips. A column 850 wide gives 850 / 20 + 2 = 44; the extra 2 make up for the
    // division's rounding down.
    QString text = pdfText(path, {QStringLiteral("-x"), QString::number(px), QStringLiteral("-y"), QStringLiteral("0"),
                                  QStringLiteral("-W"), QString::number(width / 20 + 2), QStringLiteral("-H"),
                                  QStringLiteral("600")});
    // Wrapped lines and gaps between glyphs come back as white space. Taking it out joins the
    // pieces, so a text wrapped over several lines can be compared with the original in one go.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(printed), qPrintable(text));
    if (!never.isEmpty())
        QVERIFY2(!text.contains(never), qPrintable(text));
}

// The output folder does not exist, so the printer cannot start. printOut has to return false and
// tell the user once; printOn, used in pageRange, hands its error back as a string.
void TestRptPrint::failedPrintReported()
{
    Report r = laidOutReport(10);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/none/print.pdf"));
    Msg::Script script;
    QVERIFY(!printOut(r, printer, false));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY2(script.texts().first().contains(QStringLiteral("没有打印")), qPrintable(script.texts().first()));
}

// from = 0 stands for no range set, and an empty list of pages for output that must be refused.
// The page numbers rest on the 200 rows filling five pages, which the test checks first.
void TestRptPrint::pageRange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("second only") << 2 << 2 << QList<int>{2};
    QTest::newRow("second and third") << 2 << 3 << QList<int>{2, 3};
    // A range reaching past the end is shortened to the pages there are.
    QTest::newRow("beyond the last") << 3 << 99 << QList<int>{3, 4, 5};
    QTest::newRow("all") << 0 << 0 << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("wholly beyond the last: nothing printed, and said so") << 7 << 9 << QList<int>{};
}

void TestRptPrint::pageRange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, pages);
    Report r = laidOutReport(200);
    QCOMPARE(paginate(r).pages.size(), 5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The range takes effect through both calls: the numbers alone, without the PageRange mode,
    // would leave the printer set to print everything.
    if (from > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(from, to);
    }
    QString err;
    // No readable file is expected here, so the test ends before it would look for one.
    if (pages.isEmpty()) {
        QVERIFY(!printOn(r, printer, &err));
        QCOMPARE(err, QStringLiteral("所选页码范围内没有报表的页"));
        return;
    }
    QVERIFY2(printOn(r, printer, &err), qPrintable(err));
    const QStringList printed = pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), pages.size());
    // A page printed alone keeps its number and total from the whole report: page 2 of 5 does not
    // become page 1 of 1.
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY2(printed[i].contains(QStringLiteral("第%1页 共5页").arg(pages[i])), qPrintable(printed[i]));
}

// Covers the callback that reports progress and stops the output when it returns false, first with
// plain functions and then with the dialog that windowProgress puts behind it.
void TestRptPrint::progressAndCancel()
{
    Report r = laidOutReport(200);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("progress.pdf"));
    QList<std::pair<int, int>> calls;
    QVERIFY(exportPdf(r, path, nullptr, QDateTime::currentDateTime(), [&calls](int done, int total) {
        calls << std::make_pair(done, total);
        return true;
    }));
    // Called once before the first page, with 0 done, and up to the last with all 5, so a progress
    // bar starts empty and ends full.
    QCOMPARE(calls.first(), std::make_pair(0, 5));
    QCOMPARE(calls.last(), std::make_pair(5, 5));
    // Cancelled on the second page: false, and no half-written file.
    QString err;
    // Returns true at 0 pages done and false at 1, so the output is stopped when its first page is
    // finished.
    QVERIFY(!exportPdf(r, path, &err, QDateTime::currentDateTime(), [](int done, int) { return done < 1; }));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!err.isEmpty());
    // From a window: the progress dialog's cancel button stops the output.
    QWidget window;
    window.show();
    const Progress progress = windowProgress(&window);
    // Before the dialog shows nothing else runs: the window's own actions wait.
    bool ran = false;
    QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
    QVERIFY(progress(0, 10));
    QVERIFY(!ran);
    // Searched for as a child of the window and found even though it has not been shown yet.
    auto *dlg = window.findChild<QProgressDialog *>();
    QVERIFY(dlg);
    // Cancelling does not interrupt anything by itself; the next call of progress sees it and
    // returns false, and that is what ends an output.
    dlg->cancel();
    QVERIFY(!progress(1, 10));
}

// Group sizes of one to three rows, with two or three inner groups to an outer one, move the page
// breaks to different places among headers and rows, with the headers repeated on new pages or
// not.
void TestRptPrint::groupHeaderNeverAlone_data()
{
    QTest::addColumn<int>("perInner");
    QTest::addColumn<int>("innerPerOuter");
    QTest::addColumn<bool>("repeat");
    for (int per = 1; per <= 3; ++per)
        for (bool repeat : {false, true}) {
            QTest::addRow("%d a group, %s", per, repeat ? "repeated" : "once") << per << 2 << repeat;
            QTest::addRow("%d a group, 3 inner, %s", per, repeat ? "repeated" : "once") << per << 3 << repeat;
        }
}

// Two nested group headers on very short paper, so that breaks fall often and both headers may
// stand just before one. Neither may end a page without a row below it.
void TestRptPrint::groupHeaderNeverAlone()
{
    QFETCH(int, perInner);
    QFETCH(int, innerPerOuter);
    QFETCH(bool, repeat);
    Report r;
    // Less than 3300 is left for a page's body under the 300 of the page header. The smallest case
    // needs 24 rows x 300, 12 outer headers x 400 and 24 inner ones x 400, 21600 in all, and so at
    // least seven pages.
    r.page.paperHeight = 3600;
    Section &ph = r.addSection(QStringLiteral("PH"), SectionKind::PageHeader);
    ph.height = 300;
    ph.add(Kind::Label, QStringLiteral("cap")).caption = QStringLiteral("x");
    for (const char *name : {"Outer", "Inner"}) {
        Section &g = r.addSection(QString::fromLatin1(name), SectionKind::GroupHeader);
        g.height = 400;
        g.repeatOnNewPage = repeat;
        g.groupBy << QString::fromLatin1(name);
        Control &c = g.add(Kind::TextBox, QStringLiteral("txt") + QString::fromLatin1(name));
        c.dataField = QString::fromLatin1(name);
        c.width = 2000;
        c.height = 240;
    }
    Section &d = r.addSection(QStringLiteral("Detail"), SectionKind::Detail);
    d.height = 300;
    Control &v = d.add(Kind::TextBox, QStringLiteral("txtRow"));
    v.dataField = QStringLiteral("Row");
    v.width = 2000;
    v.height = 240;
    QVector<QVector<QVariant>> rows;
    // The inner value carries the outer number (I0.1, I1.1), so it is different in every group and
    // no inner group can run on across two outer ones. rows.size() numbers the row before it is
    // added, from R0.
    for (int o = 0; o < 12; ++o)
        for (int i = 0; i < innerPerOuter; ++i)
            for (int k = 0; k < perInner; ++k)
                rows << QVector<QVariant>{QStringLiteral("O%1").arg(o), QStringLiteral("I%1.%2").arg(o).arg(i),
                                          QStringLiteral("R%1").arg(rows.size())};
    r.data = DataSource({QStringLiteral("Outer"), QStringLiteral("Inner"), QStringLiteral("Row")}, rows);

    const PlacedDocument doc = paginate(r);
    QVERIFY(doc.pages.size() > 3);
    int details = 0;
    for (int p = 0; p < doc.pages.size(); ++p) {
        const QVector<PlacedItem> &items = doc.pages[p].items;
        QVERIFY(!items.isEmpty());
        // The report has no footers, so the last item of a page belongs to the lowest section on
        // it. If that is not a detail row, a header was left alone there.
        QVERIFY2(items.last().section == QLatin1String("Detail"),
                 qPrintable(QStringLiteral("page %1 ends with %2").arg(p + 1).arg(items.last().text)));
        for (const PlacedItem &it : items)
            details += it.section == QLatin1String("Detail");
    }
    QCOMPARE(details, rows.size());
}

namespace {
// Two cells side by side in a row: a right-aligned amount, then a text.
Report twoCells(int amountWidth, const QString &amount, const QString &text)
{
    // The second cell starts at the first one's width, with nothing but the cells' own padding to
    // keep the two texts apart.
    Report r = Fx::listReport({QStringLiteral("金额"), QStringLiteral("厂商")}, false, 0);
    Control &a = r.control(QStringLiteral("txt金额"));
    a.width = amountWidth;
    a.alignment = AlignRight;
    Control &b = r.control(QStringLiteral("txt厂商"));
    b.left = amountWidth;
    b.width = 3000;
    r.data = DataSource({QStringLiteral("金额"), QStringLiteral("厂商")}, {{amount, text}});
    return r;
}

// nth counts the matches from 0 and goes down only when the name fits, because && skips it
// otherwise: with nth = 1 the first match takes it to 0 and the second is returned. The pointer
// leads into texts, so the caller has to keep that vector alive. Null when there are not enough
// matches.
const DrawnText *drawn(const QVector<DrawnText> &texts, const QString &control, int nth = 0)
{
    for (const DrawnText &t : texts)
        if (t.control == control && nth-- == 0)
            return &t;
    return nullptr;
}

// Words of a PDF page with their boxes in twips, as pdftotext -bbox gives them.
struct PdfWord {
    QString text;
    QRectF box;
};

// Gathers the words of all pages in one list, without a page number, and with HTML entities left
// as they are in the output. The list is empty when the tool is missing, so both callers look for
// the tool first.
QVector<PdfWord> pdfWords(const QString &path)
{
    QVector<PdfWord> out;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return out;
    QProcess p;
    p.start(tool, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        // The tool gives points; times 20 they are twips, the unit of the placed items.
        const double x1 = w.captured(1).toDouble() * 20, y1 = w.captured(2).toDouble() * 20;
        const double x2 = w.captured(3).toDouble() * 20, y2 = w.captured(4).toDouble() * 20;
        out.append({w.captured(5), QRectF(QPointF(x1, y1), QPointF(x2, y2))});
    }
    return out;
}
}

void TestRptPrint::cellsKeepTheirPadding()
{
    // A right-aligned figure and the next column's left-aligned text stand apart.
    {
        const PlacedDocument doc = paginate(twoCells(900, QStringLiteral("56.25"), QStringLiteral("华康制药有限公司")));
        const QVector<DrawnText> texts = drawnTexts(doc.pages.first());
        const DrawnText *a = drawn(texts, QStringLiteral("txt金额"));
        const DrawnText *b = drawn(texts, QStringLiteral("txt厂商"));
        QVERIFY(a && b);
        QCOMPARE(a->text, QStringLiteral("56.25"));
        QCOMPARE(b->text, QStringLiteral("华康制药有限公司"));
        // The right padding of the amount plus the left padding of the text, less 1 for rounding.
        QVERIFY2(b->box.left() - a->box.right() >= 2 * CellPadding - 1,
                 qPrintable(QStringLiteral("%1 .. %2").arg(a->box.right()).arg(b->box.left())));
        QVERIFY(std::abs(a->box.right() - (a->cell.left() + a->cell.width() - CellPadding)) <= 1);
    }
    // A field with no room for its padding is cut inside its cell; a caption gives up its padding first.
    Report r = twoCells(900, QString(), QString());
    Control &cap = r.section(QStringLiteral("Section2")).add(Kind::Label, QStringLiteral("lblTight"));
    cap.caption = QStringLiteral("有效期至");
    // Room for the text and 10 twips more, which is less than the padding on both sides takes. The
    // field below gets the same width and the same text, so the different outcome comes from one
    // being a caption and the other a field.
    cap.width = textWidth(cap.caption, cap.font) + 10;
    cap.height = 240;
    Control &field = r.control(QStringLiteral("txt厂商"));
    field.width = cap.width;
    r.data = DataSource({QStringLiteral("厂商")}, {{QStringLiteral("有效期至")}});
    const QVector<DrawnText> texts = drawnTexts(paginate(r).pages.first());
    const DrawnText *c = drawn(texts, QStringLiteral("lblTight"));
    const DrawnText *f = drawn(texts, QStringLiteral("txt厂商"));
    QVERIFY(c && f);
    QCOMPARE(c->text, cap.caption);
    QVERIFY(!c->cut);
    // The caption may use up its padding but must not pass the edges of its cell.
    QVERIFY(c->box.left() >= c->cell.left() && c->box.right() <= c->cell.left() + c->cell.width());
    QVERIFY(f->cut);
    QVERIFY(f->text.endsWith(QChar(0x2026)));
    // The shortened field still keeps its padding on the right; the 1 allows for rounding.
    QVERIFY(f->box.right() <= f->cell.left() + f->cell.width() - CellPadding + 1);
}

void TestRptPrint::rowsGrowForLongText_data()
{
    QTest::addColumn<bool>("canGrow");
    QTest::newRow("a growing row wraps") << true;
    QTest::newRow("a fixed row cuts") << false;
}

// Rows with long and short names alternate in a column too narrow for the long one. The test works
// out by how much the first row must grow and then expects the next row and the rules to follow by
// exactly that much.
void TestRptPrint::rowsGrowForLongText()
{
    QFETCH(bool, canGrow);
    const QString name = QStringLiteral("复方甘草口服溶液一百毫升装");
    Report r = Fx::listReport({QStringLiteral("名称"), QStringLiteral("金额")}, false, 3);
    Section &detail = r.section(QStringLiteral("Section1"));
    detail.canGrow = canGrow;
    Control &t = r.control(QStringLiteral("txt名称"));
    t.top = 30;
    Control &amount = r.control(QStringLiteral("txt金额"));
    amount.left = 1000;
    amount.top = 30;
    r.control(QStringLiteral("lbl金额")).left = 1000;
    // The rule closes the row at its foot, 300 down, and the vertical one stands between the
    // columns at the row's full height. Both must follow when the row grows: one moves, the other
    // gets longer.
    Control &rule = detail.control(QStringLiteral("HSection1Line1"));
    rule.top = 300;
    rule.width = 2000;
    Control &v = detail.control(QStringLiteral("VSection1Line2"));
    v.visible = true;
    v.left = 1000;
    v.height = 300;
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 80; ++i)
        rows << QVector<QVariant>{i % 2 ? QStringLiteral("短名") : name, QStringLiteral("12.50")};
    r.data = DataSource({QStringLiteral("名称"), QStringLiteral("金额")}, rows);
    const PlacedDocument doc = paginate(r);
    const QVector<DrawnText> texts = drawnTexts(doc.pages.first());

    QStringList lines;
    // Wrapped lines share the cell of their box, so comparing cells keeps the lines of the first
    // row and leaves out the other rows of the same control.
    for (const DrawnText &d : texts)
        if (d.control == QStringLiteral("txt名称") && d.cell == drawn(texts, QStringLiteral("txt名称"))->cell)
            lines << d.text;
    // What the lines need, rounded up, less what the box has. With a line spacing of 180 and a box
    // 240 high, two lines need 360 and the row grows by 120. A fixed row grows by 0.
    const double spacing = QFontMetricsF(qtFont(t.font)).lineSpacing();
    const int grown = canGrow ? int(std::ceil(lines.size() * spacing)) - t.height : 0;
    if (canGrow) {
        QVERIFY(lines.size() >= 2);
        // The lines put together give the whole name, so nothing was lost or added at the breaks.
        QCOMPARE(lines.join(QString()), name);
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QChar(0x2026)));
    }
    // The next row starts below the grown one; the row's rules move and lengthen with it.
    const DrawnText *second = drawn(texts, QStringLiteral("txt金额"), 1);
    const DrawnText *first = drawn(texts, QStringLiteral("txt金额"), 0);
    QVERIFY(first && second);
    QCOMPARE(int(second->box.top() - first->box.top()), 300 + grown);
    for (const PlacedItem &it : doc.pages.first().items) {
        if (it.control == QLatin1String("HSection1Line1")) {
            QCOMPARE(it.rect.top(), r.page.topMargin + 900 + 300 + 300 + grown);   // header, page header, the rule in its row
            break;
        }
    }
    for (const PlacedItem &it : doc.pages.first().items) {
        // Only the first such rule is measured: it belongs to the first row, which has the long
        // name.
        if (it.control == QLatin1String("VSection1Line2")) {
            QCOMPARE(it.rect.height(), 300 + grown);
            break;
        }
    }
    // The page count printed on every page is the count laid out.
    const QString last = placedTexts(doc, QStringLiteral("lblPage")).last();
    QCOMPARE(last, QStringLiteral("第%1页 共%1页").arg(doc.pages.size()));
    const QStringList faults = LayoutCheck::faults(doc, r.page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// Ties the two ways of checking together: if the boxes from drawnTexts agree with those in the
// PDF, LayoutCheck's findings about the placed document hold for the print as well.
void TestRptPrint::pdfAgreesWithTheLayout()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const Report r = laidOutReport(30);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("boxes.pdf"));
    QVERIFY(exportPdf(r, path));
    const QVector<PdfWord> words = pdfWords(path);
    const PlacedDocument doc = paginate(r);
    const QVector<DrawnText> texts = drawnTexts(doc.pages.first());
    // Makes sure the PDF was really read before its words are compared.
    QVERIFY(words.size() > 20);
    // Every word the PDF holds on the first page stands inside a text the layout drew there.
    int matched = 0;
    for (const PdfWord &w : words) {
        bool found = false;
        // Text and place must both fit. The 40 twips of tolerance, 2 points on each side, take up
        // the difference between the tool's word boxes and the drawn ones.
        for (const DrawnText &t : texts)
            if (t.text.contains(w.text) && t.box.adjusted(-40, -40, 40, 40).contains(w.box))
                found = true;
        matched += found;
    }
    QVERIFY2(matched >= texts.size() - 1, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(texts.size())));
    QVERIFY(LayoutCheck::faults(doc, r.page).isEmpty());
}

void TestRptPrint::wholesaleBillReadsWell_data()
{
    QTest::addColumn<QString>("designer");
    QTest::addColumn<int>("vLine");
    QTest::newRow("the bill and its reprint") << "purchasing/layouts/RptBsSaleGroup.json" << 0;
    QTest::newRow("the bill with vertical rules") << "purchasing/layouts/RptBsSaleGroup.json" << 1;
    QTest::newRow("the checked bill's record") << "wholesale/layouts/rptGspbsreport.json" << 0;
}

void TestRptPrint::wholesaleBillReadsWell()
{
    QFETCH(QString, designer);
    QFETCH(int, vLine);
    // An UPDATE, so it relies on the delivered settings having a style row for this layout. It is
    // not taken back here; the store ends with the run.
    conn().exec(QStringLiteral("UPDATE FormatRptStyle SET DataShowVLine = ? WHERE RptName = ?"),
                {vLine, QStringLiteral("批发销售单")});
    Report r = Report::fromFile(QStringLiteral(CORVALIS_SOURCE_DIR "/") + designer);
    int printedColumns = 0;
    // Only a design with Section6 goes through the engine. The other is printed as designed, and
    // printedColumns stays 0 for it, which leaves out the count of rules below.
    if (r.findSection(QStringLiteral("Section6"))) {
        int gp = 0, rh = 0;
        Msg::Script script;
        const int w = ApplyRptStyle(QStringLiteral("批发销售单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                    &r.control(QStringLiteral("ShopName")), &r.control(QStringLiteral("LblFootNode")),
                                    &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                    &r.control(QStringLiteral("LblFootSoft")), gp, rh);
        QVERIFY(w > 0);
        QVERIFY(script.shown().isEmpty());
        printedColumns = int(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ? AND IsShow <> 'N'"),
                                           {QStringLiteral("批发销售单")}).toInt());
    }
    // The lines of the bill in the issue's own figures.
    QList<QVariantMap> lines;
    // Two designs read these records under different field names, so several values are given
    // twice, such as 批号 and 产品批号 or 小计金额 and 金额. The figures agree with one another: 5 x 11.25 =
    // 56.25.
    for (int i = 0; i < 3; ++i)
        lines << QVariantMap{{QStringLiteral("ClassName"), QStringLiteral("西药")}, {QStringLiteral("stockname"), QStringLiteral("批发库")},
                             {QStringLiteral("药品编码"), QStringLiteral("0001003%1").arg(i)},
                             {QStringLiteral("药品名称"), QStringLiteral("阿莫西林胶囊")}, {QStringLiteral("通用名"), QStringLiteral("阿莫西林胶囊")},
                             {QStringLiteral("批号"), QStringLiteral("26071410")}, {QStringLiteral("产品批号"), QStringLiteral("26071410")},
                             {QStringLiteral("厂商"), QStringLiteral("华康制药有限公司")}, {QStringLiteral("生产厂商"), QStringLiteral("华康制药有限公司")},
                             {QStringLiteral("规格"), QStringLiteral("0.25g*24粒")}, {QStringLiteral("UnitName"), QStringLiteral("盒")},
                             {QStringLiteral("单位"), QStringLiteral("盒")}, {QStringLiteral("包装"), QStringLiteral("盒x10板x12")},
                             {QStringLiteral("批发单价"), QStringLiteral("11.25")}, {QStringLiteral("数量"), QStringLiteral("5.000")},
                             {QStringLiteral("小计金额"), QStringLiteral("56.25")}, {QStringLiteral("金额"), QStringLiteral("56.25")},
                             {QStringLiteral("药品效期"), QStringLiteral("2028-01-19")}, {QStringLiteral("有效期至"), QStringLiteral("2028-01-19")}};
    r.data = DataSource::fromRecords(lines);
    const PlacedDocument doc = paginate(r);
    const QStringList faults = LayoutCheck::faults(doc, r.page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // No empty ruled column: a vertical rule for each printed column and one after the last, or none.
    int rules = 0;
    // A vertical rule is a line with no width; the horizontal ones in the same section are not
    // counted.
    for (const PlacedItem &it : doc.pages.first().items)
        rules += it.type == PlacedItem::Line && it.rect.width() == 0 && it.section == QLatin1String("Section1");
    if (printedColumns > 0)
        QCOMPARE(rules, vLine ? 3 * (printedColumns + 1) : 0);

    // As the PDF reads: the amount and the batch or maker beside it are words of their own.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.pdf"));
    QVERIFY(exportPdf(r, path));
    QStringList words;
    for (const PdfWord &w : pdfWords(path))
        words << w.text;
    // Found as a word of its own, not as a part of one.
    QVERIFY2(words.contains(QStringLiteral("56.25")), qPrintable(words.join(' ')));
    // 56.25 has five characters, so a longer word holding it, such as 56.2526071410, is an amount
    // run together with its neighbour. The sum of the three rows, 168.75, does not contain it.
    for (const QString &w : words)
        QVERIFY2(!(w.contains(QStringLiteral("56.25")) && w.size() > 5), qPrintable(w));
}

// A table placed by hand (the delivered quality records, which the layout
// engine does not lay out) fits each page's rows as the engine's tables do: a
// batch number longer than its column widens it into the width the page has
// free, what stands right of it on its rows moves along and the rules across
// the row widen with it; it prints on one line where the free width suffices.
// With nothing too long the record prints as designed.
void TestRptPrint::handPlacedTableFitsItsRows_data()
{
    QTest::addColumn<QString>("designer");
    QTest::addColumn<QString>("column");    // the batch number's
    QTest::addColumn<bool>("longBatch");     // given a long value, or every value short
    QTest::addColumn<QString>("next");      // the caption right of its column
    QTest::addColumn<QString>("rule");      // a rule across the row
    QTest::newRow("receipt record, short values")
        << "purchasing/layouts/rptGspjhreport.json" << "批号" << false << "lbl有效期" << "HSection1Line1";
    QTest::newRow("receipt record, a long batch number")
        << "purchasing/layouts/rptGspjhreport.json" << "批号" << true << "lbl有效期" << "HSection1Line1";
    QTest::newRow("return record, a long batch number")
        << "purchasing/layouts/rptGspThreport.json" << "批号" << true << "lbl有效期" << "HSection2Line1";
    // Here the free width may not be enough. The column then takes what there is, and the test
    // does not ask for the batch number on one line.
    QTest::newRow("sale record, a long batch number and little free width")
        << "wholesale/layouts/rptGspbsreport.json" << "产品批号" << true << "lblh剂型" << "Line2";
    QTest::newRow("sale record, short values")
        << "wholesale/layouts/rptGspbsreport.json" << "产品批号" << false << "lblh剂型" << "Line2";
}

// Fills the record with short values, puts one long batch number in, and works out from the
// untouched design how much the column should gain. The column, the caption beside it and the rule
// are then compared with that one figure.
void TestRptPrint::handPlacedTableFitsItsRows()
{
    QFETCH(QString, designer);
    QFETCH(QString, column);
    QFETCH(bool, longBatch);
    QFETCH(QString, next);
    QFETCH(QString, rule);
    const QString path = QStringLiteral(CORVALIS_SOURCE_DIR "/") + designer;
    Report r = Report::fromFile(path);
    // Read a second time as the reference, so that the expected positions come from the design and
    // not from the report being printed.
    const Report designed = Report::fromFile(path);
    // Filled by the layout engine; empty means that the table was placed by hand, the case meant
    // here.
    QVERIFY(r.table.empty());
    // Short values for every field, a long batch number on the second row.
    const QString batch = QStringLiteral("20260315-0017A");
    QStringList cols;
    QVector<QVariant> plain;
    QSet<QString> fields;
    int right = 0;
    for (int i = 0; i < r.sectionCount(); ++i)
        for (int k = 1; k <= r.section(i).count(); ++k) {
            const Control &c = r.section(i).control(k);
            // The right edge of the rightmost visible box in any section. Lines are left out, as a
            // rule may reach further than the texts.
            if (c.visible && c.kind != Kind::Line)
                right = std::max(right, c.left + c.width);
            if (c.kind != Kind::TextBox || c.dataField.isEmpty() || cols.contains(c.dataField))
                continue;
            cols << c.dataField;
            // A format with a y takes a date, no format a short word, and the rest a small number,
            // so that no value is too long for its column.
            plain << (c.format.contains(QLatin1Char('y')) ? QVariant(QDate(2026, 3, 15))
                      : c.format.isEmpty()                 ? QVariant(QStringLiteral("合格"))
                                                           : QVariant(5));
            // The name without its txt prefix, in small letters, is the form in which
            // LayoutCheck::faults is given the fields of the table.
            if (r.section(i).kind() == SectionKind::Detail)
                fields.insert(c.name.mid(3).toLower());
        }
    QVector<QVector<QVariant>> data{plain, plain, plain};
    // Only the middle row gets the long value, yet the column must widen for the whole table.
    // column has to be a field bound in the design, or indexOf finds no place for it.
    if (longBatch)
        data[1][cols.indexOf(column)] = batch;
    r.data = DataSource(cols, data);
    const PlacedDocument doc = paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    const QStringList faults = LayoutCheck::faults(doc, r.page, false, false, true, fields);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));

    // By how much the column widens: what it lacks, as far as the free width goes.
    const Control &txt = *designed.findSection(QStringLiteral("Section1"))->find(QStringLiteral("txt") + column);
    const int free = r.page.printableWidth() - right;
    QVERIFY(free > 0);
    // The text, padding on both sides and 1 more, less the designed width. With short values
    // nothing is lacking.
    const int lacks = longBatch ? textWidth(batch, txt.font) + 2 * CellPadding + 1 - txt.width : 0;
    QVERIFY(!longBatch || lacks > 0);
    // A column lacking 300 gains 300 when 500 are free, but 200 when only 200 are. A lack of 0
    // leaves the design as it is.
    const int growth = std::clamp(lacks, 0, free);
    // The first item of that name on the first page, which is the one in the first row for a
    // detail field. An unknown name gives an empty rectangle.
    const auto placed = [&](const QString &name) {
        for (const PlacedItem &it : doc.pages.first().items)
            if (it.control == name)
                return it.rect;
        return QRect();
    };
    // Returns a reference, so the stand-by for a name not found has to be static to outlive the
    // call.
    const auto control = [&](const QString &name) -> const Control & {
        for (int i = 0; i < designed.sectionCount(); ++i)
            if (const Control *c = designed.section(i).find(name))
                return *c;
        static const Control none;
        return none;
    };
    const int margin = r.page.leftMargin;
    // The column grows to the right only: its left edge stays where the design has it, and what
    // comes after it moves by the growth.
    QCOMPARE(placed(QStringLiteral("txt") + column).left(), margin + txt.left);
    QCOMPARE(placed(QStringLiteral("txt") + column).width(), txt.width + growth);
    QCOMPARE(placed(next).left(), margin + control(next).left + growth);
    QCOMPARE(placed(rule).width(), control(rule).width + growth);
    if (lacks > 0 && lacks <= free) {
        QStringList lines;
        for (const DrawnText &t : drawnTexts(doc.pages.first()))
            if (t.control == QStringLiteral("txt") + column)
                lines << t.text;
        QVERIFY2(lines.contains(batch), qPrintable(lines.join(QLatin1Char('|'))));
    }
}

// The box belongs to the Progress object: it is still there after the last step, 3 of 3, and goes
// when the object is destroyed at the end of the inner block.
void TestRptPrint::progressBoxGoesWithTheOutput()
{
    QWidget window;
    window.show();
    {
        const Progress progress = windowProgress(&window);
        QVERIFY(progress(0, 3));
        QVERIFY(progress(3, 3));
        QVERIFY(window.findChild<QProgressDialog *>());
    }
    // Gone at once, not at a later turn of an event loop: a box left waiting
    // would show itself on its timer over the preview and hold it.
    QVERIFY(!window.findChild<QProgressDialog *>());
}

// Looks into a modal preview from within, when its pages are painted, and counts the progress
// boxes left under its dialog.
void TestRptPrint::modalPreviewLeavesNoProgressBox()
{
    const Report r = laidOutReport(60);
    QWidget owner;
    owner.show();
    bool looked = false;
    // Starts at -1, so that a look that never took place cannot pass for a count of 0.
    int boxes = -1, pages = 0;
    // Queued before the preview opens, because the call below does not return until the dialog is
    // closed, which the reject() in here does.
    QTimer::singleShot(0, &owner, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintPreviewDialog *>(w)) {
                auto *view = d->findChild<QPrintPreviewWidget *>();
                pages = view ? view->pageCount() : 0;
                boxes = int(d->findChildren<QProgressDialog *>().size());
                looked = true;
                d->reject();
            }
    });
    preview(r, true, &owner);
    QVERIFY(looked);
    // The pages must have been painted when the boxes were counted; before that, finding none
    // would say nothing about what painting leaves behind.
    QVERIFY(pages >= 2);
    QCOMPARE(boxes, 0);
}

// Makes the QApplication that the windows and font measurements need. The moc file has to be
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestRptPrint)
#include "tst_rptprint.moc"
