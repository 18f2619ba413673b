/*
 * Builds and copies the report tree of sections and controls, reads it from a JSON layout, and
 * moves its table when column widths change. fromResource and fromFile both lead to fromJson,
 * which fills the tree through addSection and add, so defaults set there hold unless the JSON
 * overrides them. Sections and controls are owned by pointer, so references to them survive
 * further additions but not an assignment to the report. Lookups by name ignore case and come in
 * pairs: the find functions return null on a miss, the others throw RptError. placeTable works on
 * the finished tree and the table record that the report carries.
 */
#include "RptModel.h"

#include <QFile>
#include <cmath>
#include <cstdlib>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Rpt {

// Controls count from 1, so index 1 is element 0 of the vector, whereas Report::section(int)
// counts from 0.
Control &Section::control(int index)
{
    if (index < 1 || index > count())
        throw RptError(QStringLiteral("节“%1”没有第 %2 个控件").arg(m_name).arg(index));
    return *m_controls[size_t(index - 1)];
}

const Control &Section::control(int index) const
{
    // Casting const away is sound here because the non-const lookup changes nothing; the result is
    // const again for the caller. The other const overloads work the same way.
    return const_cast<Section *>(this)->control(index);
}

// With duplicate names the control added first is returned.
Control *Section::find(const QString &name)
{
    for (auto &c : m_controls)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

const Control *Section::find(const QString &name) const
{
    return const_cast<Section *>(this)->find(name);
}

Control &Section::control(const QString &name)
{
    if (Control *c = find(name))
        return *c;
    throw RptError(QStringLiteral("节“%1”中没有控件“%2”").arg(m_name, name));
}

Control &Section::add(Kind kind, const QString &name)
{
    auto c = std::make_unique<Control>();
    c->kind = kind;
    c->name = name;
    // Totals start out right-aligned; fromJson passes this value to readAlign as the default, so a
    // function without an "align" entry keeps it.
    if (kind == Kind::Function)
        c->alignment = AlignRight;
    m_controls.push_back(std::move(c));
    return *m_controls.back();
}

Report::Report(const Report &other)
{
    *this = other;
}

Report &Report::operator=(const Report &other)
{
    // Without this test, assigning a report to itself would clear the sections it is about to
    // copy.
    if (this == &other)
        return *this;
    name = other.name;
    caption = other.caption;
    tag = other.tag;
    page = other.page;
    windowMaximised = other.windowMaximised;
    data = other.data;
    table = other.table;
    // Destroys the old sections, so pointers and references into the previous tree are invalid
    // from here on.
    m_sections.clear();
    for (const auto &s : other.m_sections) {
        auto copy = std::make_unique<Section>(s->m_name, s->m_kind);
        // The back pointer must name the new owner; copying the source's pointer would tie the
        // section to the other report.
        copy->m_report = this;
        copy->height = s->height;
        copy->visible = s->visible;
        copy->canGrow = s->canGrow;
        copy->forcePageBreak = s->forcePageBreak;
        copy->repeatOnNewPage = s->repeatOnNewPage;
        copy->groupBy = s->groupBy;
        // Each control is cloned, so changing the copy's layout leaves the source report
        // untouched.
        for (const auto &c : s->m_controls)
            copy->m_controls.push_back(std::make_unique<Control>(*c));
        m_sections.push_back(std::move(copy));
    }
    return *this;
}

Section &Report::section(int index)
{
    if (index < 0 || index >= sectionCount())
        throw RptError(QStringLiteral("报表没有第 %1 节").arg(index));
    return *m_sections[size_t(index)];
}

const Section &Report::section(int index) const
{
    return const_cast<Report *>(this)->section(index);
}

Section *Report::findSection(const QString &sectionName)
{
    for (auto &s : m_sections)
        if (s->Name().compare(sectionName, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

const Section *Report::findSection(const QString &sectionName) const
{
    return const_cast<Report *>(this)->findSection(sectionName);
}

Section &Report::section(const QString &sectionName)
{
    if (Section *s = findSection(sectionName))
        return *s;
    throw RptError(QStringLiteral("报表“%1”中没有节“%2”").arg(name, sectionName));
}

Section &Report::addSection(const QString &sectionName, SectionKind kind)
{
    m_sections.push_back(std::make_unique<Section>(sectionName, kind));
    m_sections.back()->m_report = this;
    return *m_sections.back();
}

Control *Report::findControl(const QString &controlName)
{
    for (auto &s : m_sections)
        if (Control *c = s->find(controlName))
            return c;
    return nullptr;
}

Control &Report::control(const QString &controlName)
{
    if (Control *c = findControl(controlName))
        return *c;
    throw RptError(QStringLiteral("报表“%1”中没有控件“%2”").arg(name, controlName));
}

// Pairs each group header with its footer by nesting depth, outermost group first, not by name.
std::vector<Report::Group> Report::groups() const
{
    // Headers stand outermost first before the detail, footers innermost first after it.
    std::vector<QString> headers, footers;
    for (const auto &s : m_sections) {
        if (s->kind() == SectionKind::GroupHeader)
            headers.push_back(s->Name());
        else if (s->kind() == SectionKind::GroupFooter)
            footers.push_back(s->Name());
    }
    std::vector<Group> out(std::max(headers.size(), footers.size()));
    for (size_t i = 0; i < headers.size(); ++i)
        out[i].header = headers[i];
    // Footers are filled from the back: with headers A, B and footers b, a, footer b goes to entry
    // 1 beside B and a to entry 0 beside A. If there are fewer footers than headers, the innermost
    // groups get them and the outer footer names stay empty.
    for (size_t i = 0; i < footers.size(); ++i)
        out[out.size() - 1 - i].footer = footers[i];
    return out;
}

// ---- reading a layout file ----

namespace {
// An unknown kind throws, naming the layout by its origin, while the align, function and break
// readers below fall back to a default.
SectionKind sectionKind(const QString &k, const QString &origin)
{
    static const std::pair<const char *, SectionKind> kinds[] = {
        {"reportHeader", SectionKind::ReportHeader}, {"pageHeader", SectionKind::PageHeader},
        {"groupHeader", SectionKind::GroupHeader},   {"detail", SectionKind::Detail},
        {"groupFooter", SectionKind::GroupFooter},   {"pageFooter", SectionKind::PageFooter},
        {"reportFooter", SectionKind::ReportFooter}};
    for (const auto &p : kinds)
        if (k.compare(QLatin1String(p.first), Qt::CaseInsensitive) == 0)
            return p.second;
    throw RptError(QStringLiteral("%1：未知的节类型“%2”").arg(origin, k));
}

// Changes only what the object mentions and returns the rest of f as passed in, so an absent
// "font" object yields the inherited font unchanged.
Font readFont(const QJsonObject &o, Font f)
{
    if (o.contains(QLatin1String("name")))
        f.name = o.value(QLatin1String("name")).toString();
    if (o.contains(QLatin1String("size")))
        f.size = o.value(QLatin1String("size")).toDouble();
    f.bold = o.value(QLatin1String("bold")).toBool(f.bold);
    f.italic = o.value(QLatin1String("italic")).toBool(f.italic);
    f.underline = o.value(QLatin1String("underline")).toBool(f.underline);
    return f;
}

int readAlign(const QJsonValue &v, int dflt)
{
    // A number is taken as the alignment value itself, without a range check; words are matched
    // below, and anything else gives the default.
    if (v.isDouble())
        return v.toInt();
    const QString s = v.toString().toLower();
    if (s == QLatin1String("right"))
        return AlignRight;
    if (s == QLatin1String("center") || s == QLatin1String("centre"))
        return AlignCenter;
    if (s == QLatin1String("left"))
        return AlignLeft;
    return dflt;
}

FunctionKind readFunction(const QString &s)
{
    const QString f = s.toLower();
    if (f == QLatin1String("count"))
        return FunctionKind::Count;
    if (f == QLatin1String("avg") || f == QLatin1String("average"))
        return FunctionKind::Avg;
    if (f == QLatin1String("min"))
        return FunctionKind::Min;
    if (f == QLatin1String("max"))
        return FunctionKind::Max;
    // Sum also covers an empty or unknown word, so controls that are not functions get it too.
    return FunctionKind::Sum;
}

PageBreak readBreak(const QString &s)
{
    const QString b = s.toLower();
    if (b == QLatin1String("before"))
        return PageBreak::Before;
    if (b == QLatin1String("after"))
        return PageBreak::After;
    if (b == QLatin1String("beforeandafter") || b == QLatin1String("both"))
        return PageBreak::BeforeAndAfter;
    return PageBreak::None;
}
}

// Builds the report in one pass; origin serves only to name the layout in error messages. Any
// RptError abandons the whole report, so a caller does not receive a half-read one.
Report Report::fromJson(const QByteArray &json, const QString &origin)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        throw RptError(QStringLiteral("%1：报表格式文件有误（%2）").arg(origin, pe.errorString()));
    const QJsonObject root = doc.object();
    Report r;
    r.name = root.value(QLatin1String("name")).toString();
    r.caption = root.value(QLatin1String("caption")).toString();
    r.windowMaximised = root.value(QLatin1String("maximised")).toBool(true);
    const QJsonObject pg = root.value(QLatin1String("page")).toObject();
    // Each page entry falls back to the value a new Report already has, so a layout needs to state
    // only what differs.
    r.page.paperWidth = pg.value(QLatin1String("width")).toInt(r.page.paperWidth);
    r.page.paperHeight = pg.value(QLatin1String("height")).toInt(r.page.paperHeight);
    // Turns the paper only if it is still upright: 2000 by 3000 becomes 3000 by 2000, while a size
    // already given as wider than high stays. The margins are read afterwards and are not turned
    // with it.
    if (pg.value(QLatin1String("orientation")).toString().compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0
        && r.page.paperWidth < r.page.paperHeight)
        std::swap(r.page.paperWidth, r.page.paperHeight);
    r.page.leftMargin = pg.value(QLatin1String("left")).toInt(r.page.leftMargin);
    r.page.topMargin = pg.value(QLatin1String("top")).toInt(r.page.topMargin);
    r.page.rightMargin = pg.value(QLatin1String("right")).toInt(r.page.rightMargin);
    r.page.bottomMargin = pg.value(QLatin1String("bottom")).toInt(r.page.bottomMargin);
    r.page.mayTurn = pg.value(QLatin1String("mayTurn")).toBool(r.page.mayTurn);
    r.page.spread = pg.value(QLatin1String("spread")).toBool(r.page.spread);
    // The report's font is the starting point for each control's font: with a base of size 9, a
    // control that states only "bold" prints in size 9 bold.
    const Font baseFont = readFont(root.value(QLatin1String("font")).toObject(), Font());

    for (const QJsonValue &sv : root.value(QLatin1String("sections")).toArray()) {
        const QJsonObject so = sv.toObject();
        Section &s = r.addSection(so.value(QLatin1String("name")).toString(),
                                  sectionKind(so.value(QLatin1String("kind")).toString(), origin));
        s.height = so.value(QLatin1String("height")).toInt();
        s.visible = so.value(QLatin1String("visible")).toBool(true);
        s.forcePageBreak = readBreak(so.value(QLatin1String("pageBreak")).toString());
        s.repeatOnNewPage = so.value(QLatin1String("repeat")).toBool(false);
        s.canGrow = so.value(QLatin1String("canGrow")).toBool(false);
        for (const QJsonValue &g : so.value(QLatin1String("groupBy")).toArray())
            s.groupBy << g.toString();
        for (const QJsonValue &cv : so.value(QLatin1String("controls")).toArray()) {
            const QJsonObject co = cv.toObject();
            const QString type = co.value(QLatin1String("type")).toString().toLower();
            // The type must be given: a missing one reads as an empty string, which is not "label"
            // and therefore throws.
            Kind kind = Kind::Label;
            if (type == QLatin1String("text") || type == QLatin1String("textbox"))
                kind = Kind::TextBox;
            else if (type == QLatin1String("line"))
                kind = Kind::Line;
            else if (type == QLatin1String("function"))
                kind = Kind::Function;
            else if (type != QLatin1String("label"))
                throw RptError(QStringLiteral("%1：未知的控件类型“%2”").arg(origin, type));
            Control &c = s.add(kind, co.value(QLatin1String("name")).toString());
            c.left = co.value(QLatin1String("left")).toInt();
            c.top = co.value(QLatin1String("top")).toInt();
            c.width = co.value(QLatin1String("width")).toInt();
            c.height = co.value(QLatin1String("height")).toInt();
            c.visible = co.value(QLatin1String("visible")).toBool(true);
            c.caption = co.value(QLatin1String("caption")).toString();
            c.alignment = readAlign(co.value(QLatin1String("align")), c.alignment);
            c.font = readFont(co.value(QLatin1String("font")).toObject(), baseFont);
            c.borderStyle = co.value(QLatin1String("style")).toInt(LineSolid);
            c.dataField = co.value(QLatin1String("field")).toString();
            c.format = co.value(QLatin1String("format")).toString();
            c.function = readFunction(co.value(QLatin1String("function")).toString());
        }
    }
    return r;
}

Report Report::fromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RptError(QStringLiteral("无法读取报表格式文件 %1").arg(path));
    return fromJson(f.readAll(), path);
}

Report Report::fromResource(const QString &designer)
{
    return fromFile(QStringLiteral(":/layouts/%1.json").arg(designer));
}

namespace {
// Whole twips, halves to the even neighbour, as the layout engine rounds.
int evenRound(double v)
{
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 becomes 2 and 3.5
    // becomes 4.
    return int(std::nearbyint(v));
}

// One twip of slack absorbs the difference between halving with truncation and halving with
// rounding.
bool near(int a, int b)
{
    return std::abs(a - b) <= 1;
}
}

// Moves an already laid out table to new column widths, one width per entry of t.columns in the
// same order. It returns without changing anything if the counts differ or the caption or data
// section is absent. Items outside the columns are moved only if they still stand where the old
// width would have put them, so those placed elsewhere keep their position.
void placeTable(Report &report, const std::vector<int> &widths)
{
    TableLayout &t = report.table;
    if (t.empty() || widths.size() != t.columns.size())
        return;
    Section *cap = report.findSection(t.captionSection);
    Section *dat = report.findSection(t.dataSection);
    if (!cap || !dat)
        return;
    Section *groupFoot = t.groupFootSection.isEmpty() ? nullptr : report.findSection(t.groupFootSection);
    Section *foot = t.footSection.isEmpty() ? nullptr : report.findSection(t.footSection);
    // The old width must be kept before t.width is overwritten, because the checks further down
    // compare positions against it.
    const int oldWidth = t.width;
    // Rules are found by number, counted from 1; a section lacking one is skipped.
    const auto rule = [](Section &sec, int n, int left) {
        if (Control *v = sec.find(QStringLiteral("V%1Line%2").arg(sec.Name()).arg(n)))
            v->left = left;
    };
    int x = 0, n = 1;
    for (size_t i = 0; i < widths.size(); ++i) {
        const QString &id = t.columns[i].id;
        const int w = widths[i];
        // Each vertical rule takes ruleStep twips before its column. With a step of 10 and widths
        // 1000 and 500, the rules go to 0, 1010 and 1520, the columns to 10 and 1020, and the row
        // becomes 1520 wide.
        if (t.ruleStep > 0) {
            rule(*cap, n, x);
            rule(*dat, n, x);
            x += t.ruleStep;
        }
        // Caption, data field and both totals share one left edge and width, which keeps a column
        // aligned through all sections; those a layout lacks are null and skipped.
        for (Control *c : {cap->find(QStringLiteral("lbl") + id), dat->find(QStringLiteral("txt") + id),
                           groupFoot ? groupFoot->find(QStringLiteral("Fun%1%2").arg(groupFoot->Name(), id)) : nullptr,
                           foot ? foot->find(QStringLiteral("Fun%1%2").arg(foot->Name(), id)) : nullptr})
            if (c) {
                c->left = x;
                c->width = w;
            }
        t.columns[i].width = w;
        x += w;
        ++n;
    }
    // Closes the right edge: n is now one past the column count, and this last rule adds no step
    // to the width.
    if (t.ruleStep > 0) {
        rule(*cap, n, x);
        rule(*dat, n, x);
    }
    const int newWidth = x;
    t.width = newWidth;
    // With the total unchanged, everything below would be put back where it already is, even if
    // single columns have changed.
    if (newWidth == oldWidth)
        return;
    // The rules across the printed row.
    for (int s = 0; s < report.sectionCount(); ++s) {
        Section &sec = report.section(s);
        for (int i = 1; i <= sec.count(); ++i) {
            Control &c = sec.control(i);
            // Only horizontal lines that start at the left edge and span exactly the old row are
            // stretched; shorter or indented ones keep their length.
            if (c.kind == Kind::Line && c.height == 0 && c.left == 0 && c.width == oldWidth)
                c.width = newWidth;
        }
    }
    // A title centred over the row stays centred; a credit line ending at its
    // right edge still ends there.
    if (Section *title = report.findSection(t.titleSection))
        if (Control *c = title->find(t.titleLabel); c && near(c->left, std::max(0, (oldWidth - c->width) / 2)))
            c->left = std::max(0, (newWidth - c->width) / 2);
    if (Control *c = t.creditLabel.isEmpty() ? nullptr : report.findControl(t.creditLabel);
        c && c->left == std::max(0, oldWidth - c->width))
        c->left = std::max(0, newWidth - c->width);
    // The signatures at equal shares of the width.
    if (foot)
        for (int i = 1; i <= foot->count(); ++i) {
            Control &c = foot->control(i);
            const QString name = c.name.toLower();
            // The name must have the form lblnote, one digit, underscore, number; the length test
            // comes first so that reading position 8 stays within the string.
            if (c.kind != Kind::Label || !name.startsWith(QLatin1String("lblnote")) || name.size() < 10
                || name.at(8) != QLatin1Char('_'))
                continue;
            const int k = name.at(7).digitValue();
            const int nth = name.mid(9).toInt();
            // Rejects a non-digit count (digitValue gives -1), an unreadable number (toInt gives
            // 0) and a position beyond the count; it also keeps k from being zero in the divisions
            // below.
            if (k <= 0 || nth <= 0 || nth > k)
                continue;
            // Signature 2 of 3 stands at 50 + 9000 / 3 = 3050 on a row 9000 wide and moves to 4050
            // at 12000. The match is exact, so the rounding here has to agree with the one that
            // placed the label.
            if (c.left == evenRound(50 + double(nth - 1) * oldWidth / k))
                c.left = evenRound(50 + double(nth - 1) * newWidth / k);
        }
}

}
