#pragma once
// The banded report layout: named sections holding named controls, with every
// position and size in twips. Layouts are data (JSON in the program's
// resources, under ":/layouts/<designer name>.json"); the layout engine edits
// a loaded layout, the paginator places it, the renderer paints it.
#include "RptData.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Rpt {

// An error of the layout itself (a control or section it lacks, a bad file).
class RptError : public std::runtime_error {
public:
    explicit RptError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct Font {
    QString name = QStringLiteral("宋体");
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class Kind { Label, TextBox, Line, Function };
// The designer's alignment numbers.
enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
// The designer's line-style numbers; any other stored number draws solid.
enum LineStyle { LineSolid = 1, LineDash = 2, LineDashDot = 4 };
enum class FunctionKind { Sum, Count, Avg, Min, Max };

struct Control {
    Kind kind = Kind::Label;
    QString name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    QString caption;        // label; "%d" "%D" "%t" "%T" print the time of printing, "%p" "%P" the page and page count
    int alignment = AlignLeft;
    Font font;
    int borderStyle = LineSolid;   // line
    QString dataField;      // text box, function
    QString format;         // text box, function: "0.00", "#,##0.000", "yyyy-MM-dd", ...
    FunctionKind function = FunctionKind::Sum;
};

enum class SectionKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };
enum class PageBreak { None = 0, Before = 1, After = 2, BeforeAndAfter = 3 };

class Report;

class Section {
public:
    Section(QString name, SectionKind kind) : m_name(std::move(name)), m_kind(kind) {}
    QString Name() const { return m_name; }
    SectionKind kind() const { return m_kind; }
    // The report that holds the section; nullptr for a section standing alone.
    Report *report() const { return m_report; }

    int height = 0;
    bool visible = true;
    // The section grows for a row whose text does not fit its box: the text
    // wraps over more lines and what stands below it moves down.
    bool canGrow = false;
    PageBreak forcePageBreak = PageBreak::None;
    // Group header: printed again at the top of a page that continues the group.
    bool repeatOnNewPage = false;
    // Group header: the fields whose change starts a new group.
    QStringList groupBy;

    int count() const { return int(m_controls.size()); }
    // By index, 1 .. count; throws RptError outside.
    Control &control(int index);
    const Control &control(int index) const;
    // By name, without regard to case; nullptr when missing.
    Control *find(const QString &name);
    const Control *find(const QString &name) const;
    // By name; throws RptError when the section lacks it.
    Control &control(const QString &name);
    Control &add(Kind kind, const QString &name);

private:
    friend class Report;
    QString m_name;
    SectionKind m_kind;
    Report *m_report = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls;
};

struct PageSetup {
    // Paper in twips (A4 portrait by default) and the margins printed round it.
    int paperWidth = 11906;
    int paperHeight = 16838;
    int leftMargin = 567;
    int topMargin = 567;
    int rightMargin = 567;
    int bottomMargin = 567;
    // A table wider than the page may turn the page to landscape.
    bool mayTurn = true;
    // A table narrower than the page is spread over its width.
    bool spread = false;
    // The room between the margins.
    int printableWidth() const { return paperWidth - leftMargin - rightMargin; }
};

// The table a layout engine laid out in a report: its printed columns left
// to right and the sections they stand in, so that a print-out can give each
// page's columns the widths its rows need (see placeTable).
struct TableLayout {
    struct Column {
        QString id;       // lbl<id> in the caption section, txt<id> in the data section
        int width = 0;    // as the columns stand now
        int designed = 0; // as the engine laid it out
    };
    std::vector<Column> columns;
    int ruleStep = 0;     // twips of the vertical rule before each column
    int width = 0;        // of the printed row as the columns stand now
    QString titleSection, captionSection, dataSection, groupFootSection, footSection;
    QString titleLabel, creditLabel;
    bool empty() const { return columns.empty(); }
};

class Report {
public:
    Report() = default;
    Report(const Report &other);
    Report &operator=(const Report &other);

    // Reads a layout file; throws RptError when it cannot be read or is malformed.
    static Report fromFile(const QString &path);
    // ":/layouts/<designer>.json" from the program's resources.
    static Report fromResource(const QString &designer);
    static Report fromJson(const QByteArray &json, const QString &origin = QString());

    QString name;           // designer name, e.g. "RptGHSForm"
    QString caption;        // caption of the preview window
    QString tag;            // free text a caller may hang on it (the layout name, as a rule)
    PageSetup page;
    bool windowMaximised = true;
    // The rows the detail section prints.
    DataSource data;
    // The columns the layout engine placed; empty for a report printed as designed.
    TableLayout table;

    int sectionCount() const { return int(m_sections.size()); }
    Section &section(int index);               // 0-based, in print order
    const Section &section(int index) const;
    Section *findSection(const QString &name); // without regard to case
    const Section *findSection(const QString &name) const;
    Section &section(const QString &name);     // throws RptError when missing
    Section &addSection(const QString &name, SectionKind kind);
    // The first control of that name in any section; nullptr when none.
    Control *findControl(const QString &name);
    Control &control(const QString &name);     // throws RptError when missing

    // Group levels, outermost first: a header and/or a footer each.
    struct Group {
        QString header;
        QString footer;
    };
    std::vector<Group> groups() const;

private:
    std::vector<std::unique_ptr<Section>> m_sections;
};

// Places the table's columns again at these widths (one a column), as the
// layout engine places them: captions, fields, totals and vertical rules side
// by side, the rules across the printed row as wide as it, and the title,
// credit line and signatures that stood where the engine put them moved with
// its width.
void placeTable(Report &report, const std::vector<int> &widths);

}
