// Time and peak memory to lay out a 100,000-row, 10-column print-out from
// stored settings and render it to PDF (target: under 10 s and under 200 MB
// peak), on the engine under test. --quick runs 1,000 rows once.
#include "DataEnv.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace Rpt;

namespace {
// Stores a print style with ten columns, builds a matching report in memory, has ApplyRptStyle lay
// it out from the stored rows and exports it to a temporary PDF. The settings must be stored
// before the layout step, which finds them by Name. The ids from colId tie the parts together:
// they are the stored ColID, the tail of the control names and the data field names, so a change
// there must reach all three. Layout and rendering are timed apart and added up for the target.
const QString Name = QStringLiteral("性能测试报表");
const int Columns = 10;

QString colId(int c)
{
    return QStringLiteral("列%1").arg(c + 1);
}

void storeSettings(Connection &conn)
{
    conn.exec(QStringLiteral("INSERT INTO FormatRptStyle (RptName, CaptalFontName, CaptalFontSize, CaptalFontBold, "
                             "CaptalLine, CaptalLineStyle, ColFontName, ColFontSize, ColShowHLine, ColShowHLineStyle, "
                             "DataFontName, DataFontSize, DataRowHeigh, DataShowVLine, DataShowHLine, DataShowLineStyle, "
                             "FootFontName, FootFontSize, FootHLine, FootHlineStyle, FootFootNodeFlag, FootMyFootNode, GoPaper) "
                             "VALUES (?, '宋体', 16, 1, 1, 1, '宋体', 10, 1, 1, '宋体', 9, 300, 1, 1, 1, '宋体', 9, 1, 1, 0, 0, 0)"),
              {Name});
    // The second column is 2000 wide and the others 1000, 11000 in all, which fits the 16838 paper
    // width set in makeReport. Alignment follows the data: the three text columns stand left, the
    // seven amounts right.
    for (int c = 0; c < Columns; ++c)
        conn.exec(QStringLiteral("INSERT INTO formatrpt (RptName, ColID, RptType, Caption, Align, Width, Sort, IsShow) "
                                 "VALUES (?, ?, 'P', ?, ?, ?, ?, 'Y')"),
                  {Name, colId(c), QStringLiteral("第%1列").arg(c + 1), c < 3 ? QStringLiteral("左") : QStringLiteral("右 "),
                   c == 1 ? 2000.0 : 1000.0, c + 1});
}

Control &addLabel(Section &s, const QString &name, const QString &caption, int width, int height)
{
    Control &l = s.add(Kind::Label, name);
    l.caption = caption;
    l.width = width;
    l.height = height;
    return l;
}

// Builds the report before any styling: five named sections, their controls and `rows` generated
// data rows. main looks up sections and controls by these names, so they have to stay the same in
// both places.
Report makeReport(int rows)
{
    Report r;
    r.name = QStringLiteral("RptBench");
    r.page.paperWidth = 16838;   // A4 landscape: ten columns fit
    r.page.paperHeight = 11906;
    // The section references are used again after more sections are added, so addSection must not
    // move the earlier ones.
    Section &s4 = r.addSection(QStringLiteral("Section4"), SectionKind::ReportHeader);
    s4.height = 800;
    addLabel(s4, QStringLiteral("ShopName"), QStringLiteral("Arventa演示药房性能测试报表"), 6000, 400);
    s4.add(Kind::Line, QStringLiteral("HSection4Line1")).top = 780;
    Section &s2 = r.addSection(QStringLiteral("Section2"), SectionKind::PageHeader);
    Section &s1 = r.addSection(QStringLiteral("Section1"), SectionKind::Detail);
    s1.height = 300;
    Section &s3 = r.addSection(QStringLiteral("Section3"), SectionKind::PageFooter);
    s3.height = 300;
    addLabel(s3, QStringLiteral("lblPage"), QStringLiteral("第%p页 共%P页"), 3000, 240);
    Section &s5 = r.addSection(QStringLiteral("Section5"), SectionKind::ReportFooter);
    s5.height = 800;
    addLabel(s5, QStringLiteral("LblGroup合计"), QStringLiteral("合计："), 1000, 240);
    // Each column gets a heading label, a bound text box and a hidden function control in the
    // report footer. The format 0.00 starts at index 3, where the amounts begin in the data below.
    for (int c = 0; c < Columns; ++c) {
        Control &l = s2.add(Kind::Label, QStringLiteral("lbl") + colId(c));
        l.height = 240;
        Control &t = s1.add(Kind::TextBox, QStringLiteral("txt") + colId(c));
        t.height = 240;
        t.dataField = colId(c);
        t.format = c >= 3 ? QStringLiteral("0.00") : QString();
        Control &f = s5.add(Kind::Function, QStringLiteral("FunSection5") + colId(c));
        f.dataField = colId(c);
        f.format = QStringLiteral("#,##0.00");
        f.height = 240;
        f.visible = false;
    }
    for (const QString &n : {QStringLiteral("HSection2Line1"), QStringLiteral("HSection2Line2")})
        s2.add(Kind::Line, n);
    s1.add(Kind::Line, QStringLiteral("HSection1Line1"));
    // Ten columns have eleven vertical edges, hence Columns + 1 lines in the heading and in the
    // detail, numbered from 1 and hidden at first.
    for (int i = 1; i <= Columns + 1; ++i) {
        s2.add(Kind::Line, QStringLiteral("VSection2Line%1").arg(i)).visible = false;
        s1.add(Kind::Line, QStringLiteral("VSection1Line%1").arg(i)).visible = false;
    }
    s5.add(Kind::Label, QStringLiteral("lblrptfoot")).width = 4000;
    s5.add(Kind::Label, QStringLiteral("lblrptshowsoft")).width = 2000;

    // Names and values are matched by position: each row below must hold its ten values in this
    // order, three texts and then seven amounts.
    QStringList cols;
    for (int c = 0; c < Columns; ++c)
        cols << colId(c);
    QVector<QVector<QVariant>> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVector<QVariant> row;
        row << QStringLiteral("Y%1").arg(i, 6, 10, QLatin1Char('0')) << QStringLiteral("阿莫西林胶囊%1").arg(i)
            << QStringLiteral("0.25g*24粒");
        // Row 100 in column index 4 gives 3 * 1.5 + 4 = 8.5; the amounts repeat every 97 rows and
        // stay at or below 153.
        for (int c = 3; c < Columns; ++c)
            row << (i % 97) * 1.5 + c;   // amounts arrive as doubles
        data << row;
    }
    r.data = DataSource(cols, data);
    return r;
}
}

namespace {
// The system reports the highest resident size since the process started, so the figure also
// covers the database setup and the generated rows, not just the rendering.
double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;   // kilobytes on Linux
}
}

int main(int argc, char **argv)
{
    // Keeps a platform the caller has set and falls back to offscreen; QApplication reads the
    // variable when it is constructed, so this comes first.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int rows = quick ? 1000 : 100000;
    const double targetMs = 10000, targetMb = 200;
    TestEnv env;
    TestDb db(QStringLiteral("bench"));
    Connection &conn = DataEnv::instance().Conn();
    db.migrate(conn);
    storeSettings(conn);
    // The directory and the PDF in it are removed when main returns, so the file size is read
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));

    // Built before the timer starts: generating the rows costs memory in the peak but no time in
    // the total.
    Report r = makeReport(rows);
    QElapsedTimer t;
    t.start();
    int gp = 0, rh = 0;
    // The width returned doubles as the success sign, zero or less being treated as failure below.
    // gp and rh are needed for the call and not read afterwards.
    const int w = ApplyRptStyle(Name, &r.section(QStringLiteral("Section4")), &r.section(QStringLiteral("Section2")),
                                &r.section(QStringLiteral("Section1")), &r.control(QStringLiteral("ShopName")),
                                &r.control(QStringLiteral("lblrptfoot")), nullptr, &r.section(QStringLiteral("Section5")),
                                &r.control(QStringLiteral("lblrptshowsoft")), gp, rh);
    const double layoutMs = t.nsecsElapsed() / 1e6;
    if (w <= 0) {
        std::fprintf(stderr, "layout failed\n");
        return 1;
    }
    t.restart();
    QString err;
    int pages = 0;
    // The callback's second argument is kept as the page count for the printed line; pages stays 0
    // if it is never called.
    if (!exportPdf(r, path, &err, QDateTime::currentDateTime(), [&pages](int, int total) {
            pages = total;
            return true;
        })) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const double pdfMs = t.nsecsElapsed() / 1e6;
    const double total = layoutMs + pdfMs;
    const double peak = peakMegabytes();
    std::printf("engine: %s\n", testingPostgres() ? "PostgreSQL" : "SQLite");
    std::printf("print-out: %d rows x %d columns, %d pages, %lld bytes of PDF\n", rows, Columns, pages,
                qlonglong(QFileInfo(path).size()));
    std::printf("layout from stored settings: %.1f ms\n", layoutMs);
    std::printf("pagination and PDF rendering: %.1f ms\n", pdfMs);
    // A quick run returns 0 whatever it measured, since the targets are set for 100,000 rows.
    if (quick) {
        std::printf("total: %.1f ms, peak memory %.0f MB (quick run; the targets, under %.0f ms and %.0f MB, "
                    "are for 100,000 rows)\n", total, peak, targetMs, targetMb);
        conn.close();
        return 0;
    }
    std::printf("total: %.1f ms (target under %.0f ms)\n", total, targetMs);
    std::printf("peak memory: %.0f MB (target under %.0f MB)\n", peak, targetMb);
    conn.close();
    // Both limits are strict, and a missed target returns 2 to tell it from the 1 of a failed
    // layout or export.
    return total < targetMs && peak < targetMb ? 0 : 2;
}
