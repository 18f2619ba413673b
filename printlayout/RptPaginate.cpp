#include "RptPaginate.h"
#include "Money.h"
#include "RptRender.h"

#include <QDate>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <map>
#include <stdexcept>

namespace Rpt {

namespace {

bool isNumericFormat(const QString &f)
{
    if (f.isEmpty())
        return false;
    for (QChar ch : f)
        if (ch != QLatin1Char('0') && ch != QLatin1Char('#') && ch != QLatin1Char(',') && ch != QLatin1Char('.'))
            return false;
    return true;
}

QString groupThousands(const QString &plain)
{
    const bool neg = plain.startsWith(QLatin1Char('-'));
    QString digits = neg ? plain.mid(1) : plain;
    const int dot = digits.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString frac = dot < 0 ? QString() : digits.mid(dot);
    for (int i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, QLatin1Char(','));
    return (neg ? QStringLiteral("-") : QString()) + intPart + frac;
}

QString formatMoney(Money m, const QString &format)
{
    if (!isNumericFormat(format)) {
        // No format: the exact figure without trailing zeros.
        return m.toPlainString();
    }
    const int dot = format.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : std::min<int>(4, format.size() - dot - 1);
    const QString s = m.toString(decimals);
    return format.contains(QLatin1Char(',')) ? groupThousands(s) : s;
}

// Text of a double in fixed notation with the four places a Money holds:
// "1e+06" from a default conversion is no number to Money::parse.
std::optional<Money> moneyOfDouble(double d)
{
    if (!std::isfinite(d) || std::fabs(d) >= 9.0e14)
        return std::nullopt;
    return Money::parse(QString::number(d, 'f', 4));
}

// A value as an amount: integers and doubles exactly, text when it reads as a
// number. Null and blank values hold no amount (`blank` set); anything else
// that is no number gives nullopt with `blank` cleared.
std::optional<Money> asMoney(const QVariant &v, bool *blank = nullptr)
{
    if (blank)
        *blank = false;
    if (v.isNull() || !v.isValid()) {
        if (blank)
            *blank = true;
        return std::nullopt;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt: {
        const qlonglong n = v.toLongLong();
        if (n > 900000000000000LL || n < -900000000000000LL)
            return std::nullopt;
        return Money::fromInt(n);
    }
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        if (n > 900000000000000ULL)
            return std::nullopt;
        return Money::fromInt(qlonglong(n));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return moneyOfDouble(v.toDouble());
    default: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) {
            if (blank)
                *blank = true;
            return std::nullopt;
        }
        if (const std::optional<Money> m = Money::parse(t))
            return m;
        // Exponent notation as other programs write numbers ("1e+06").
        bool ok = false;
        const double d = QLocale::c().toDouble(t, &ok);
        return ok ? moneyOfDouble(d) : std::nullopt;
    }
    }
}

bool looksNumeric(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9,]*(\\.[0-9]*)?%?$|^[-+]?\\.[0-9]+$"));
    return !text.isEmpty() && number.match(text).hasMatch();
}

QString plainText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

struct Level {
    const Section *header = nullptr;
    const Section *footer = nullptr;
    QStringList keys;
    bool open = false;
    int start = 0;
    int end = 0;
};

// A total that cannot be figured (a value that is no number, or beyond the
// amounts the program holds), or such an amount under a number format, prints
// as this mark rather than a wrong figure.
const QString NoTotal = QStringLiteral("###");

// A table placed by hand in a layout the engine did not lay out: a row of
// fields of the detail section, each under a caption label of its own left
// and width. Each page fits it to its rows as it fits the engine's tables;
// what stands right of a column on the caption and field rows moves with the
// column, and the rules and titles that span the row widen with it.
struct DesignedTable {
    struct Column {
        Control *txt = nullptr;
        Control *lbl = nullptr;
        std::vector<Control *> totals;   // under the column in a footer
        int left = 0;
        int width = 0;
    };
    struct Moved {
        Control *control = nullptr;
        int left = 0;
        size_t after = 0;   // the columns wholly left of it
    };
    struct Spanning {
        Control *control = nullptr;
        int width = 0;
    };
    std::vector<Column> columns;   // left to right
    std::vector<Moved> moved;
    std::vector<Spanning> spanning;
    int right = 0;                 // where the printed row ends, as designed
};

// The tables of a layout placed by hand: fields side by side at one height of
// the detail section, at least three, each under a label of its own left and
// width (in the detail section above it, or in a page or group heading) that
// heads no other row of fields.
std::vector<DesignedTable> designedTables(Report &r)
{
    std::vector<DesignedTable> out;
    if (!r.table.empty())
        return out;
    int dataIndex = -1;
    for (int i = 0; i < r.sectionCount() && dataIndex < 0; ++i)
        if (r.section(i).kind() == SectionKind::Detail)
            dataIndex = i;
    if (dataIndex < 0)
        return out;
    Section &data = r.section(dataIndex);
    const auto shows = [](const Control &c) { return c.visible && c.width > 0 && c.kind != Kind::Line; };
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    const auto across = [](const Control &c, int top, int bottom) {
        return c.top < bottom && top < c.top + std::max(1, c.height);
    };
    struct Found {
        Control *txt;
        Control *lbl;
    };
    // By the fields' top, the captions' section and the captions' top.
    std::map<std::tuple<int, int, int>, std::vector<Found>> rows;
    for (int i = 1; i <= data.count(); ++i) {
        Control &t = data.control(i);
        if (t.kind != Kind::TextBox || !shows(t) || t.dataField.isEmpty())
            continue;
        Control *own = nullptr, *heading = nullptr;
        int headingIndex = -1;
        for (int s = 0; s < r.sectionCount(); ++s) {
            Section &sec = r.section(s);
            if (s != dataIndex && sec.kind() != SectionKind::PageHeader && sec.kind() != SectionKind::GroupHeader)
                continue;
            for (int k = 1; k <= sec.count(); ++k) {
                Control &l = sec.control(k);
                if (l.kind != Kind::Label || !shows(l) || l.caption.trimmed().isEmpty() || !near(l.left, t.left)
                    || !near(l.width, t.width))
                    continue;
                if (s == dataIndex) {
                    if (l.top + l.height <= t.top && (!own || l.top > own->top))
                        own = &l;
                } else if (!heading) {
                    heading = &l;
                    headingIndex = s;
                }
            }
        }
        if (Control *lbl = own ? own : heading)
            rows[{t.top, own ? dataIndex : headingIndex, lbl->top}].push_back({&t, lbl});
    }
    // Rows of fields side by side; a caption over two rows of fields places
    // neither of them (the rows could not both follow it).
    QHash<const Control *, int> captionUses;
    for (auto it = rows.begin(); it != rows.end();) {
        std::vector<Found> &found = it->second;
        std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.txt->left < b.txt->left; });
        bool apart = found.size() >= 3;
        for (size_t i = 1; apart && i < found.size(); ++i)
            apart = found[i - 1].txt->left + found[i - 1].txt->width <= found[i].txt->left + 1;
        if (!apart) {
            it = rows.erase(it);
            continue;
        }
        for (const Found &f : found)
            ++captionUses[f.lbl];
        ++it;
    }
    for (auto &[key, found] : rows) {
        if (std::any_of(found.cbegin(), found.cend(), [&](const Found &f) { return captionUses.value(f.lbl) > 1; }))
            continue;
        DesignedTable t;
        QSet<const Control *> own;
        int fieldBottom = 0, captionBottom = 0;
        for (const Found &f : found) {
            DesignedTable::Column c;
            c.txt = f.txt;
            c.lbl = f.lbl;
            c.left = f.txt->left;
            c.width = f.txt->width;
            for (int s = 0; s < r.sectionCount(); ++s) {
                Section &sec = r.section(s);
                if (sec.kind() == SectionKind::GroupFooter || sec.kind() == SectionKind::ReportFooter
                    || sec.kind() == SectionKind::PageFooter)
                    for (int k = 1; k <= sec.count(); ++k) {
                        Control &fun = sec.control(k);
                        if (fun.kind == Kind::Function && near(fun.left, c.left) && near(fun.width, c.width))
                            c.totals.push_back(&fun);
                    }
            }
            own << c.txt << c.lbl;
            for (const Control *fun : c.totals)
                own << fun;
            fieldBottom = std::max(fieldBottom, f.txt->top + std::max(1, f.txt->height));
            captionBottom = std::max(captionBottom, f.lbl->top + std::max(1, f.lbl->height));
            t.right = std::max(t.right, c.left + c.width);
            t.columns.push_back(c);
        }
        const int fieldTop = std::get<0>(key), captionTop = std::get<2>(key);
        Section &capSec = r.section(std::get<1>(key));
        // What else stands on the caption and field rows.
        std::vector<Control *> beside;
        for (Section *sec : {&capSec, &data}) {
            for (int k = 1; k <= sec->count(); ++k) {
                Control &c = sec->control(k);
                const bool onRow = (sec == &data && across(c, fieldTop, fieldBottom))
                                   || (sec == &capSec && across(c, captionTop, captionBottom));
                if (!c.visible || own.contains(&c) || !onRow)
                    continue;
                if (std::find(beside.begin(), beside.end(), &c) != beside.end())
                    continue;
                beside.push_back(&c);
                if (shows(c))
                    t.right = std::max(t.right, c.left + c.width);
            }
        }
        const int left = t.columns.front().left;
        const auto spans = [&](const Control &c) {
            return (c.kind == Kind::Label || (c.kind == Kind::Line && c.height == 0)) && c.left <= left + 1
                   && near(c.left + c.width, t.right);
        };
        for (Control *c : beside) {
            if (spans(*c)) {
                t.spanning.push_back({c, c->width});
                continue;
            }
            size_t after = 0;
            while (after < t.columns.size() && t.columns[after].left + t.columns[after].width <= c->left + 1)
                ++after;
            t.moved.push_back({c, c->left, after});
        }
        for (int s = 0; s < r.sectionCount(); ++s) {
            Section &sec = r.section(s);
            for (int k = 1; k <= sec.count(); ++k) {
                Control &c = sec.control(k);
                if (c.visible && !own.contains(&c) && std::find(beside.begin(), beside.end(), &c) == beside.end() && spans(c))
                    t.spanning.push_back({&c, c.width});
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Lays the report out one page at a time. Run once without a sink to count
// the pages (nothing is placed), then with one: every finished page goes to
// the sink and is dropped, so memory does not grow with the rows.
class Paginator {
public:
    Paginator(Report &r, QSize paper, const QDateTime &when, std::vector<DesignedTable> designed = {})
        : m_r(r), m_when(when), m_designed(std::move(designed))
    {
        m_paperWidth = paper.width();
        m_paperHeight = paper.height();
        for (int i = 0; i < r.sectionCount(); ++i) {
            const Section &s = r.section(i);
            switch (s.kind()) {
            case SectionKind::ReportHeader: m_rh = &s; break;
            case SectionKind::PageHeader: m_ph = &s; break;
            case SectionKind::Detail: m_detail = &s; break;
            case SectionKind::PageFooter: m_pf = &s; break;
            case SectionKind::ReportFooter: m_rf = &s; break;
            default: break;
            }
        }
        for (const Report::Group &g : r.groups()) {
            Level l;
            l.header = g.header.isEmpty() ? nullptr : r.findSection(g.header);
            l.footer = g.footer.isEmpty() ? nullptr : r.findSection(g.footer);
            l.keys = l.header && !l.header->groupBy.isEmpty() ? l.header->groupBy
                     : l.footer ? l.footer->groupBy : QStringList();
            m_levels.push_back(l);
        }
        const DataSource &d = r.data;
        for (Level &l : m_levels) {
            QVector<int> cols;
            for (const QString &k : l.keys)
                cols << d.column(k);
            m_keyCols.push_back(cols);
        }
    }

    // The number of pages; -1 when the sink stopped the run.
    // The first run (without a sink) counts the pages and notes where each
    // turns and which rows each holds; the second turns them at the same
    // places, each page with its columns fitted to its own rows (which never
    // makes a row higher).
    int run(const PageSink *sink, int pageCount)
    {
        reset();
        m_sink = sink;
        m_turnAt = 0;
        m_growth = Growth();
        if (!sink) {
            m_turns.clear();
            m_pageRows.clear();
        }
        m_pageCount = pageCount;
        const int n = m_r.data.rowCount();
        newPage(true);
        for (int i = 0; i < n && !m_stopped; ++i) {
            int changed = int(m_levels.size());
            if (i == 0)
                changed = 0;
            else
                for (int L = 0; L < int(m_levels.size()); ++L)
                    if (keyDiffers(L, i - 1, i)) {
                        changed = L;
                        break;
                    }
            if (i > 0)
                for (int L = int(m_levels.size()) - 1; L >= changed; --L)
                    closeLevel(L, i);
            openLevels(changed, i);
            if (sectionShows(m_detail)) {
                ensure(heightOf(*m_detail, i, i, i + 1));
                place(*m_detail, i, i, i + 1);
            }
            m_lastRow = i;
        }
        if (m_stopped)
            return -1;
        if (n > 0)
            for (int L = int(m_levels.size()) - 1; L >= 0; --L)
                closeLevel(L, n);
        if (sectionShows(m_rf)) {
            breakBefore(m_rf);
            ensure(heightOf(*m_rf, std::max(0, n - 1), 0, n));
            place(*m_rf, std::max(0, n - 1), 0, n);
        }
        finishPage();
        return m_stopped ? -1 : m_pageNo;
    }

private:
    static bool sectionShows(const Section *s) { return s && s->visible && s->height > 0; }

    void reset()
    {
        for (Level &l : m_levels)
            l = Level{l.header, l.footer, l.keys};
        m_page = PlacedPage();
        m_pageNo = 0;
        m_y = m_bodyTop = m_pageFirstRow = 0;
        m_lastRow = -1;
        m_pendingBreak = false;
        m_stopped = false;
    }

    bool keyDiffers(int level, int a, int b) const
    {
        for (int L = 0; L <= level; ++L)
            for (int col : m_keyCols[size_t(L)])
                if (plainText(m_r.data.value(a, col)) != plainText(m_r.data.value(b, col)))
                    return true;
        return false;
    }

    int groupEnd(int level, int from) const
    {
        int e = from + 1;
        while (e < m_r.data.rowCount() && !keyDiffers(level, e - 1, e))
            ++e;
        return e;
    }

    int bodyBottom() const
    {
        return m_paperHeight - m_r.page.bottomMargin - (sectionShows(m_pf) ? m_pf->height : 0);
    }

    // Opens the groups from level `from` inward at a row. A group header never
    // ends a page: each header is placed only where it, the headers opened
    // after it and the first detail row all fit.
    void openLevels(int from, int row)
    {
        const int levels = int(m_levels.size());
        std::vector<int> below(size_t(levels) + 1, sectionShows(m_detail) ? heightOf(*m_detail, row, row, row + 1) : 0);
        for (int L = levels - 1; L >= from; --L) {
            const Section *h = m_levels[size_t(L)].header;
            below[size_t(L)] = below[size_t(L) + 1] + (sectionShows(h) ? heightOf(*h, row, row, groupEnd(L, row)) : 0);
        }
        for (int L = from; L < levels; ++L) {
            Level &l = m_levels[size_t(L)];
            l.start = row;
            l.end = groupEnd(L, row);
            if (sectionShows(l.header)) {
                breakBefore(l.header);
                ensure(below[size_t(L)]);
                place(*l.header, row, l.start, l.end);
                breakAfter(l.header);
            }
            l.open = true;
        }
    }

    void closeLevel(int L, int endRow)
    {
        Level &l = m_levels[size_t(L)];
        if (!l.open)
            return;
        l.open = false;
        if (sectionShows(l.footer)) {
            breakBefore(l.footer);
            ensure(heightOf(*l.footer, std::max(l.start, endRow - 1), l.start, endRow));
            place(*l.footer, std::max(l.start, endRow - 1), l.start, endRow);
            breakAfter(l.footer);
        }
    }

    void breakBefore(const Section *s)
    {
        if (m_pendingBreak || s->forcePageBreak == PageBreak::Before || s->forcePageBreak == PageBreak::BeforeAndAfter) {
            m_pendingBreak = false;
            if (decide(m_y > m_bodyTop))
                turnPage();
        }
    }

    // A page turn decided by the counting run, and followed by the placing one.
    bool decide(bool turn)
    {
        if (!m_sink) {
            m_turns.push_back(turn ? 1 : 0);
            return turn;
        }
        return m_turnAt < m_turns.size() ? m_turns[m_turnAt++] != 0 : turn;
    }

    void breakAfter(const Section *s)
    {
        if (s->forcePageBreak == PageBreak::After || s->forcePageBreak == PageBreak::BeforeAndAfter)
            m_pendingBreak = true;
    }

    void ensure(int h)
    {
        if (m_pendingBreak) {
            m_pendingBreak = false;
            if (decide(m_y > m_bodyTop)) {
                turnPage();
                return;
            }
        }
        // A section taller than a whole page is placed anyway rather than looping.
        if (decide(m_y + h > bodyBottom() && m_y > m_bodyTop))
            turnPage();
    }

    void turnPage()
    {
        finishPage();
        newPage(false);
    }

    void startPage()
    {
        m_page.items.clear();
        ++m_pageNo;
        m_y = m_r.page.topMargin;
        if (m_sink)
            fitTable(m_pageNo - 1);
    }

    // A column as the fitting sees it: its field, caption and totals.
    struct FitColumn {
        const Control *txt = nullptr;
        const Control *lbl = nullptr;
        std::vector<const Control *> totals;
        int designed = 0;
    };

    // The widths the table's columns take on one page: a column that cuts a
    // text of the page's rows widens into the width the page has free right
    // of the table, then into the width of the columns empty on every row of
    // the page (down to their captions); the designed widths otherwise.
    std::vector<int> pageWidths(int first, int last) const
    {
        const TableLayout &t = m_r.table;
        std::vector<int> widths;
        for (const TableLayout::Column &c : t.columns)
            widths.push_back(c.designed);
        const Section *cap = m_r.findSection(t.captionSection);
        const Section *dat = m_r.findSection(t.dataSection);
        if (!cap || !dat || first > last)
            return widths;
        const Section *groupFoot = t.groupFootSection.isEmpty() ? nullptr : m_r.findSection(t.groupFootSection);
        const Section *foot = t.footSection.isEmpty() ? nullptr : m_r.findSection(t.footSection);
        int extent = t.ruleStep * int(widths.size());
        for (int w : widths)
            extent += w;
        QSet<const Control *> own;
        std::vector<FitColumn> cols;
        for (const TableLayout::Column &c : t.columns) {
            FitColumn f;
            f.txt = dat->find(QStringLiteral("txt") + c.id);
            f.lbl = cap->find(QStringLiteral("lbl") + c.id);
            for (const Section *s : {groupFoot, foot})
                if (const Control *fun = s ? s->find(QStringLiteral("Fun%1%2").arg(s->Name(), c.id)) : nullptr)
                    f.totals.push_back(fun);
            f.designed = c.designed;
            own.insert(f.txt);
            cols.push_back(f);
        }
        // What else the data row holds right of the table stays where it is.
        for (int i = 1; i <= dat->count(); ++i) {
            const Control &c = dat->control(i);
            if (c.visible && c.kind != Kind::Line && !own.contains(&c))
                extent = std::max(extent, c.left + c.width);
        }
        return fitWidths(cols, std::max(0, m_paperWidth - m_r.page.leftMargin - m_r.page.rightMargin - extent), first, last);
    }

    // The widths columns take for the rows `first` to `last`: a column that
    // cuts a text widens into `free`, then into the width of the columns
    // empty on every row (down to their captions).
    std::vector<int> fitWidths(const std::vector<FitColumn> &cols, long long free, int first, int last) const
    {
        const size_t n = cols.size();
        std::vector<int> widths;
        for (const FitColumn &c : cols)
            widths.push_back(c.designed);
        std::vector<long long> deficit(n, 0), spare(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const Control *txt = cols[i].txt;
            const Control *lbl = cols[i].lbl;
            if (!txt || !txt->visible)
                continue;
            const int col = m_r.data.column(txt->dataField);
            const QFontMetricsF fm(qtFont(txt->font));
            int need = 0;
            bool any = false;
            for (int row = first; col >= 0 && row <= last; ++row) {
                const QString text = formatValue(m_r.data.value(row, col), txt->format);
                // A blank (a column the rows' query fills with a space) shows nothing.
                if (text.trimmed().isEmpty())
                    continue;
                any = true;
                need = std::max(need, int(std::ceil(fm.horizontalAdvance(text))) + 2 * CellPadding + 1);
            }
            bool total = false;
            for (const Control *fun : cols[i].totals)
                if (fun->visible) {
                    total = true;
                    need = std::max(need, totalWidth(*fun));
                }
            if (any || total) {
                deficit[i] = std::max(0, need - widths[i]);
                continue;
            }
            const int least = lbl && lbl->visible && !lbl->caption.trimmed().isEmpty()
                                  ? textWidth(lbl->caption.trimmed(), lbl->font) + 2 * CellPadding + 1
                                  : 2 * CellPadding;
            spare[i] = std::max(0, widths[i] - least);
        }
        long long wanted = 0, spareAll = 0;
        for (size_t i = 0; i < n; ++i) {
            wanted += deficit[i];
            spareAll += spare[i];
        }
        const long long give = std::min(wanted, free + spareAll);
        if (give <= 0)
            return widths;
        // Each cut column its share of what there is, all of it when there is enough.
        long long given = 0;
        for (size_t i = 0; i < n; ++i) {
            const long long add = deficit[i] * give / wanted;
            widths[i] += int(add);
            given += add;
        }
        for (size_t i = 0; given < give && i < n; ++i)
            if (deficit[i] > 0 && widths[i] < cols[i].designed + deficit[i]) {
                ++widths[i];
                ++given;
            }
        // The empty columns give what the free width does not cover.
        long long owed = give - std::min(give, free);
        for (size_t i = 0; owed > 0 && i < n; ++i) {
            if (spare[i] == 0)
                continue;
            const long long g = std::min({owed, spare[i], (spare[i] * (give - std::min(give, free)) + spareAll - 1) / spareAll});
            widths[i] -= int(g);
            owed -= g;
        }
        return widths;
    }

    // The room a column's total needs: that of the total over every row,
    // which no group's total exceeds in width as a rule. Figured once.
    int totalWidth(const Control &fun) const
    {
        auto it = m_totalWidths.constFind(&fun);
        if (it == m_totalWidths.cend()) {
            const QString text = functionText(fun, 0, m_r.data.rowCount());
            it = m_totalWidths.insert(&fun, text.isEmpty() ? 0 : textWidth(text, fun.font) + 2 * CellPadding + 1);
        }
        return *it;
    }

    void fitTable(int page)
    {
        TableLayout &t = m_r.table;
        if (page < int(m_pageRows.size()) && page > 0
            && m_pageRows[size_t(page)].first > m_pageRows[size_t(page)].second)
            return;   // a page of totals only goes on with the table above it
        if (t.empty()) {
            fitDesigned(page);
            return;
        }
        std::vector<int> widths;
        if (page < int(m_pageRows.size()))
            widths = pageWidths(m_pageRows[size_t(page)].first, m_pageRows[size_t(page)].second);
        else
            for (const TableLayout::Column &c : t.columns)
                widths.push_back(c.designed);
        bool same = true;
        for (size_t i = 0; i < widths.size(); ++i)
            same = same && widths[i] == t.columns[i].width;
        if (!same)
            placeTable(m_r, widths);
    }

    // The tables placed by hand, fitted to the page's rows as the engine's
    // are, each from its designed places.
    void fitDesigned(int page)
    {
        QHash<Control *, int> widen;
        for (const DesignedTable &t : m_designed) {
            std::vector<FitColumn> cols;
            for (const DesignedTable::Column &c : t.columns)
                cols.push_back({c.txt, c.lbl, std::vector<const Control *>(c.totals.cbegin(), c.totals.cend()), c.width});
            std::vector<int> widths;
            for (const DesignedTable::Column &c : t.columns)
                widths.push_back(c.width);
            if (page < int(m_pageRows.size()) && m_pageRows[size_t(page)].first <= m_pageRows[size_t(page)].second)
                widths = fitWidths(cols,
                                   std::max(0, m_paperWidth - m_r.page.leftMargin - m_r.page.rightMargin - t.right),
                                   m_pageRows[size_t(page)].first, m_pageRows[size_t(page)].second);
            // How far each column moves: the growth of the columns left of it.
            std::vector<int> shift(t.columns.size() + 1, 0);
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const DesignedTable::Column &c = t.columns[i];
                for (Control *x : c.totals) {
                    x->left = c.left + shift[i];
                    x->width = widths[i];
                }
                c.txt->left = c.lbl->left = c.left + shift[i];
                c.txt->width = c.lbl->width = widths[i];
                shift[i + 1] = shift[i] + widths[i] - c.width;
            }
            for (const DesignedTable::Moved &m : t.moved)
                m.control->left = m.left + shift[m.after];
            for (const DesignedTable::Spanning &sp : t.spanning) {
                sp.control->width = sp.width;
                widen[sp.control] = std::max(widen.value(sp.control), shift.back());
            }
        }
        for (auto it = widen.cbegin(); it != widen.cend(); ++it)
            it.key()->width += it.value();
    }

    void newPage(bool first)
    {
        startPage();
        m_pageFirstRow = m_lastRow + 1;
        const int row = std::min(m_lastRow + 1, std::max(0, m_r.data.rowCount() - 1));
        if (first && sectionShows(m_rh)) {
            place(*m_rh, 0, 0, m_r.data.rowCount());
            if (m_rh->forcePageBreak == PageBreak::After || m_rh->forcePageBreak == PageBreak::BeforeAndAfter) {
                finishPage();
                startPage();
            }
        }
        if (sectionShows(m_ph))
            place(*m_ph, row, m_pageFirstRow, m_pageFirstRow);
        // Continued groups show their captions again.
        for (const Level &l : m_levels)
            if (l.open && sectionShows(l.header) && l.header->repeatOnNewPage)
                place(*l.header, row, l.start, l.end);
        m_bodyTop = m_y;
    }

    void finishPage()
    {
        if (!m_sink)
            m_pageRows.push_back({m_pageFirstRow, m_lastRow});
        if (sectionShows(m_pf)) {
            m_y = m_paperHeight - m_r.page.bottomMargin - m_pf->height;
            place(*m_pf, std::max(0, m_lastRow), m_pageFirstRow, m_lastRow + 1);
        }
        if (m_sink && !m_stopped && !(*m_sink)(m_page, m_pageNo - 1, m_pageCount))
            m_stopped = true;
        m_page.items.clear();
    }

    QString functionText(const Control &c, int from, int to) const
    {
        const int col = m_r.data.column(c.dataField);
        if (c.function == FunctionKind::Count) {
            int count = 0;
            for (int i = from; i < to; ++i)
                if (col < 0 ? true : !m_r.data.value(i, col).isNull())
                    ++count;
            return formatMoney(Money::fromInt(count), c.format);
        }
        if (col < 0)
            return QString();
        Money sum, best;
        int count = 0;
        try {
            for (int i = from; i < to; ++i) {
                bool blank = false;
                const std::optional<Money> m = asMoney(m_r.data.value(i, col), &blank);
                if (!m) {
                    if (blank)
                        continue;
                    return NoTotal;   // never a total that silently leaves a row out
                }
                if (count == 0)
                    best = *m;
                else if ((c.function == FunctionKind::Min && *m < best) || (c.function == FunctionKind::Max && *m > best))
                    best = *m;
                sum += *m;
                ++count;
            }
        } catch (const std::exception &) {
            return NoTotal;   // beyond the range of an amount
        }
        switch (c.function) {
        case FunctionKind::Sum: return formatMoney(sum, c.format);
        case FunctionKind::Avg: return count ? formatMoney(sum / count, c.format) : QString();
        default: return count ? formatMoney(best, c.format) : QString();
        }
    }

    int lineHeight(const Control &c)
    {
        auto it = m_lineHeights.constFind(&c);
        if (it == m_lineHeights.cend())
            it = m_lineHeights.insert(&c, fontLineHeight(c.font));
        return *it;
    }

    double lineSpacing(const Control &c)
    {
        auto it = m_lineSpacings.constFind(&c);
        if (it == m_lineSpacings.cend())
            it = m_lineSpacings.insert(&c, QFontMetricsF(qtFont(c.font)).lineSpacing());
        return *it;
    }

    // The text a label, text box or function prints for a row (its group
    // running over the rows from `from` to `to`), and whether it is an amount.
    QString textOf(const Control &c, int row, int from, int to, bool *number) const
    {
        *number = false;
        switch (c.kind) {
        case Kind::Label: return fillCodes(c.caption, m_when, m_pageNo, m_pageCount);
        case Kind::TextBox: {
            const QVariant v = m_r.data.value(row, c.dataField);
            const QString text = formatValue(v, c.format);
            const int t = v.typeId();
            *number = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
                      || t == QMetaType::ULongLong || t == QMetaType::Double || t == QMetaType::Float
                      || looksNumeric(text.trimmed());
            return text;
        }
        case Kind::Function: *number = true; return functionText(c, from, to);
        case Kind::Line: break;
        }
        return QString();
    }

    // How a growing section grows for one row: each field that does not fit
    // its box on one line takes the lines it wraps to; what stands below a
    // grown field moves down by all the growth above it, and a rule beside it
    // lengthens. Kept for the last row asked.
    struct Growth {
        const Section *section = nullptr;
        int row = -1, from = -1, to = -1, page = -1;
        int extra = 0;
        QHash<const Control *, int> own;     // by how much a field's box grows
        QHash<const Control *, int> shift;   // by how much a control moves down
        QHash<const Control *, int> longer;  // by how much a vertical rule lengthens
    };

    const Growth &growth(const Section &s, int row, int from, int to)
    {
        Growth &g = m_growth;
        if (g.section == &s && g.row == row && g.from == from && g.to == to && g.page == m_pageNo)
            return g;
        g = Growth{&s, row, from, to, m_pageNo, 0, {}, {}, {}};
        if (!s.canGrow || s.kind() == SectionKind::PageHeader || s.kind() == SectionKind::PageFooter)
            return g;
        for (int i = 1; i <= s.count(); ++i) {
            const Control &c = s.control(i);
            if (!c.visible || c.kind != Kind::TextBox || c.width <= 0)
                continue;
            bool number = false;
            const QString text = textOf(c, row, from, to, &number);
            if (number || text.isEmpty())
                continue;
            const QStringList lines = wrappedLines(text, c.font, c.width);
            if (lines.size() < 2)
                continue;
            const int need = int(std::ceil(lines.size() * lineSpacing(c)));
            if (need > c.height)
                g.own.insert(&c, need - c.height);
        }
        if (g.own.isEmpty())
            return g;
        // From the top down: a control moves below every grown field above it.
        std::vector<const Control *> order;
        for (int i = 1; i <= s.count(); ++i)
            if (s.control(i).visible)
                order.push_back(&s.control(i));
        std::stable_sort(order.begin(), order.end(), [](const Control *a, const Control *b) { return a->top < b->top; });
        for (const Control *c : order) {
            int down = 0;
            for (auto o = g.own.cbegin(); o != g.own.cend(); ++o) {
                const Control *x = o.key();
                if (x != c && g.shift.contains(x) && c->top >= x->top + x->height)
                    down = std::max(down, g.shift.value(x) + o.value());
            }
            g.shift.insert(c, down);
        }
        // A vertical rule beside a grown field reaches down to its new foot.
        for (const Control *c : order) {
            const int down = g.shift.value(c);
            if (c->kind == Kind::Line && c->width == 0) {
                int reach = 0;
                for (auto o = g.own.cbegin(); o != g.own.cend(); ++o) {
                    const int bottom = o.key()->top + o.key()->height;
                    if (c->top < bottom && c->top + c->height >= bottom)
                        reach = std::max(reach, g.shift.value(o.key()) + o.value());
                }
                if (reach > down)
                    g.longer.insert(c, reach - down);
            }
            g.extra = std::max(g.extra, down + g.own.value(c) + g.longer.value(c));
        }
        return g;
    }

    int heightOf(const Section &s, int row, int from, int to) { return s.height + growth(s, row, from, to).extra; }

    void place(const Section &s, int row, int from, int to)
    {
        const Growth &g = growth(s, row, from, to);
        // Counting pages needs only the heights.
        if (!m_sink) {
            m_y += s.height + g.extra;
            return;
        }
        for (int i = 1; i <= s.count(); ++i) {
            const Control &c = s.control(i);
            if (!c.visible)
                continue;
            PlacedItem it;
            it.section = s.Name();
            it.control = c.name;
            QRect rect(m_r.page.leftMargin + c.left, m_y + c.top, c.width, c.height);
            if (g.extra > 0) {
                rect.translate(0, g.shift.value(&c));
                rect.setHeight(rect.height() + g.own.value(&c) + g.longer.value(&c));
            }
            it.rect = rect;
            it.font = c.font;
            it.alignment = c.alignment;
            it.lineStyle = c.borderStyle;
            if (c.kind == Kind::Line) {
                if (c.width == 0 && c.height == 0)
                    continue;
                it.type = PlacedItem::Line;
            } else {
                it.text = textOf(c, row, from, to, &it.number);
                it.label = c.kind == Kind::Label;
                if (it.text.isEmpty())
                    continue;
                // A box lower than its font's line takes the line's height, about its middle.
                const int lh = lineHeight(c);
                if (it.rect.height() < lh) {
                    const int grow = lh - it.rect.height();
                    it.rect.setTop(std::max(m_y, it.rect.top() - grow / 2));
                    it.rect.setHeight(lh);
                }
            }
            m_page.items.append(it);
        }
        m_y += s.height + g.extra;
    }

    static QString fillCodes(QString text, const QDateTime &when, int page, int pages)
    {
        if (!text.contains(QLatin1Char('%')))
            return text;
        text.replace(QLatin1String("%d"), when.toString(QStringLiteral("yyyy-MM-dd")));
        text.replace(QLatin1String("%D"), when.toString(QStringLiteral("yyyy年M月d日")));
        text.replace(QLatin1String("%t"), when.toString(QStringLiteral("hh:mm")));
        text.replace(QLatin1String("%T"), when.toString(QStringLiteral("hh:mm:ss")));
        text.replace(QLatin1String("%p"), QString::number(page));
        text.replace(QLatin1String("%P"), QString::number(pages));
        return text;
    }

    Report &m_r;
    QDateTime m_when;
    std::vector<DesignedTable> m_designed;
    std::vector<char> m_turns;
    size_t m_turnAt = 0;
    std::vector<std::pair<int, int>> m_pageRows;
    mutable QHash<const Control *, int> m_totalWidths;
    int m_paperWidth = 0;
    int m_paperHeight = 0;
    const PageSink *m_sink = nullptr;
    PlacedPage m_page;
    int m_pageNo = 0;
    int m_pageCount = 0;
    bool m_stopped = false;
    const Section *m_rh = nullptr, *m_ph = nullptr, *m_detail = nullptr, *m_pf = nullptr, *m_rf = nullptr;
    std::vector<Level> m_levels;
    std::vector<QVector<int>> m_keyCols;
    QHash<const Control *, int> m_lineHeights;
    QHash<const Control *, double> m_lineSpacings;
    Growth m_growth;
    int m_y = 0;
    int m_bodyTop = 0;
    int m_pageFirstRow = 0;
    int m_lastRow = -1;
    bool m_pendingBreak = false;
};
}

QString formatValue(const QVariant &v, const QString &format)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (format.isEmpty())
        return plainText(v);
    if (isNumericFormat(format)) {
        if (const std::optional<Money> m = asMoney(v))
            return formatMoney(*m, format);
        // A number beyond the amounts the program holds gets the mark, never
        // its unformatted digits or exponent ("1e+15").
        bool number = false;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: number = true; break;
        default: QLocale::c().toDouble(v.toString().trimmed(), &number); break;
        }
        return number ? NoTotal : plainText(v);
    }
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return v.toDateTime().toString(format);
    const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (dt.isValid())
        return dt.toString(format);
    return plainText(v);
}

namespace {
bool drawsText(const Control &c)
{
    return c.visible && c.kind != Kind::Line && !(c.kind == Kind::Label && c.caption.isEmpty());
}

// A heading's label (a field of a bill's header, a condition line) or field
// (a group's caption) is as wide as its text: it widens into the free room beside it, up to the next
// thing on its line or the margin, rightwards as it reads left, leftwards as
// it reads right. The table's captions keep their columns.
void widenLabels(Report &r, int paperWidth, const std::vector<DesignedTable> &designed)
{
    const int room = paperWidth - r.page.leftMargin - r.page.rightMargin;
    QSet<const Control *> captions;
    // A table placed by hand keeps its captions and what moves or widens with it.
    for (const DesignedTable &t : designed) {
        for (const DesignedTable::Column &c : t.columns)
            captions.insert(c.lbl);
        for (const DesignedTable::Moved &m : t.moved)
            captions.insert(m.control);
        for (const DesignedTable::Spanning &sp : t.spanning)
            captions.insert(sp.control);
    }
    if (Section *cap = r.findSection(r.table.captionSection))
        for (const TableLayout::Column &col : r.table.columns)
            captions.insert(cap->find(QStringLiteral("lbl") + col.id));
    // First every label whose text fits takes no more than its text: the
    // text stands where it stood, and the room it left is free for others.
    // The title and the credit line stay as the table placed them.
    QSet<const Control *> placed;
    if (Section *title = r.findSection(r.table.titleSection))
        placed.insert(title->find(r.table.titleLabel));
    if (!r.table.creditLabel.isEmpty())
        placed.insert(r.findControl(r.table.creditLabel));
    for (int s = 0; s < r.sectionCount(); ++s) {
        Section &sec = r.section(s);
        if (sec.kind() == SectionKind::Detail)
            continue;
        for (int i = 1; i <= sec.count(); ++i) {
            Control &c = sec.control(i);
            if (c.kind != Kind::Label || !drawsText(c) || captions.contains(&c) || placed.contains(&c)
                || c.caption.contains(QLatin1Char('%'))
                || c.caption.contains(QLatin1Char('\n')) || c.width < 4 * CellPadding)
                continue;
            const int want = textWidth(c.caption, c.font) + 2 * CellPadding + 1;
            if (want >= c.width)
                continue;
            if (c.alignment == AlignRight)
                c.left += c.width - want;
            else if (c.alignment == AlignCenter)
                c.left += (c.width - want) / 2;
            c.width = want;
        }
    }
    for (int s = 0; s < r.sectionCount(); ++s) {
        Section &sec = r.section(s);
        if (sec.kind() == SectionKind::Detail)
            continue;
        for (int i = 1; i <= sec.count(); ++i) {
            Control &c = sec.control(i);
            if ((c.kind != Kind::Label && c.kind != Kind::TextBox) || !drawsText(c) || captions.contains(&c)
                || c.caption.contains(QLatin1Char('%')) || c.left < 0 || c.left + c.width > room)
                continue;
            int text = 0;
            if (c.kind == Kind::Label) {
                text = textWidth(c.caption, c.font);
            } else {
                // A field of a group's heading: as wide as its widest value.
                const int col = r.data.column(c.dataField);
                if (col < 0)
                    continue;
                const QFontMetricsF fm(qtFont(c.font));
                for (int row = 0; row < r.data.rowCount(); ++row)
                    text = std::max(text, int(std::ceil(fm.horizontalAdvance(formatValue(r.data.value(row, col), c.format)))));
            }
            if (text <= c.width)
                continue;
            const int want = text + 2 * CellPadding + 1;
            int leftLimit = 0, rightLimit = room;
            for (int j = 1; j <= sec.count(); ++j) {
                const Control &d = sec.control(j);
                if (j == i || !d.visible || d.top >= c.top + std::max(1, c.height) || c.top >= d.top + std::max(1, d.height))
                    continue;
                if (d.kind == Kind::Line ? d.width != 0 : !drawsText(d))
                    continue;
                if (d.left >= c.left + c.width)
                    rightLimit = std::min(rightLimit, d.left);
                else if (d.left + d.width <= c.left)
                    leftLimit = std::max(leftLimit, d.left + d.width);
            }
            const int grow = want - c.width;
            int toRight = std::max(0, rightLimit - (c.left + c.width));
            int toLeft = std::max(0, c.left - leftLimit);
            int right = 0, left = 0;
            if (c.alignment == AlignRight) {
                left = std::min(grow, toLeft);
                right = std::min(grow - left, toRight);
            } else if (c.alignment == AlignCenter) {
                left = right = std::min({grow / 2, toLeft, toRight});
                right += std::min(grow - 2 * left, toRight - right);
                left += std::min(grow - left - right, toLeft - left);
            } else {
                right = std::min(grow, toRight);
                left = std::min(grow - right, toLeft);
            }
            c.left -= left;
            c.width += left + right;
            // Still short: what follows on its line moves right into the room
            // left at the line's end, unless a column's caption stands there.
            int short_ = want - c.width;
            if (short_ <= 0)
                continue;
            std::vector<Control *> after;
            int lineEnd = c.left + c.width;
            bool fixed = false;
            for (int j = 1; j <= sec.count(); ++j) {
                Control &d = sec.control(j);
                if (j == i || !drawsText(d) || d.left < c.left + c.width || d.top >= c.top + std::max(1, c.height)
                    || c.top >= d.top + std::max(1, d.height))
                    continue;
                fixed = fixed || captions.contains(&d);
                after.push_back(&d);
                lineEnd = std::max(lineEnd, d.left + d.width);
            }
            const int shift = fixed ? 0 : std::min(short_, room - lineEnd);
            if (shift <= 0)
                continue;
            for (Control *d : after)
                d->left += shift;
            c.width += shift;
        }
    }
}
}

int layOutPages(const Report &report, QSize paperTwips, const QDateTime &printedAt, const PageSink &onPage)
{
    if (paperTwips.isEmpty())
        paperTwips = QSize(report.page.paperWidth, report.page.paperHeight);
    // Fitting moves controls: the caller's report stays as it was laid out.
    Report work = report;
    std::vector<DesignedTable> designed = designedTables(work);
    widenLabels(work, paperTwips.width(), designed);
    Paginator p(work, paperTwips, printedAt, std::move(designed));
    // The page count ("%P") is known only after a first pass.
    const int pages = p.run(nullptr, 0);
    return p.run(&onPage, pages);
}

PlacedDocument paginate(const Report &report, QSize paperTwips, const QDateTime &printedAt)
{
    PlacedDocument doc;
    if (paperTwips.isEmpty())
        paperTwips = QSize(report.page.paperWidth, report.page.paperHeight);
    doc.paperWidth = paperTwips.width();
    doc.paperHeight = paperTwips.height();
    layOutPages(report, paperTwips, printedAt, [&doc](const PlacedPage &page, int, int) {
        doc.pages.append(page);
        return true;
    });
    return doc;
}

}
