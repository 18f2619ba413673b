#include "PrintLayout.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "RptData.h"
#include "RptRender.h"
#include "RptStore.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Rpt;

namespace {
const int VRuleStep = 30;       // twips a vertical rule takes before each column
const int Indent = 10;          // group captions and total labels with vertical rules on
const int RuleGap = 100;        // between a total label and the rule under it
const int FirstSignature = 50;  // left edge of the first signature label
const double CreditSize = 8;
const QString Song = QStringLiteral("宋体");
const QString AppTitle = QStringLiteral("Arventa药房管理系统");

// Whole twips, halves to the even neighbour.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// The offset that centres a height h in a room R; none when it does not fit.
int centring(int R, int h)
{
    return R - h > 0 ? roundEven((R - h) / 2.0) : 0;
}

bool begins(const QString &name, const char *prefix)
{
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

int flag(const RowSet &rs, const char *col)
{
    const QVariant v = rs.value(0, QLatin1String(col));
    return v.isNull() ? 0 : v.toInt();
}

struct Style {
    Font title, col, data, foot;
    int captalLine = 0, captalLineStyle = 0, colShowHLine = 0, colShowHLineStyle = 0;
    int dataShowVLine = 0, dataShowHLine = 0, dataShowLineStyle = 0;
    int footHLine = 0, footHlineStyle = 0, footFootNodeFlag = 0, footMyFootNode = 0;
    double dataRowHeigh = 0;
    int goPaper = 0;
    QString footFootNode;
};

Font readFont(const RowSet &rs, const QString &prefix)
{
    Font f;
    f.name = rs.value(0, prefix + QStringLiteral("FontName")).toString();
    f.size = rs.value(0, prefix + QStringLiteral("FontSize")).toDouble();
    f.bold = rs.value(0, prefix + QStringLiteral("FontBold")).toInt() == 1;
    f.italic = rs.value(0, prefix + QStringLiteral("FontItalic")).toInt() == 1;
    f.underline = rs.value(0, prefix + QStringLiteral("FontUnderLine")).toInt() == 1;
    return f;
}

Style readStyle(const RowSet &rs)
{
    Style s;
    s.title = readFont(rs, QStringLiteral("Captal"));
    s.col = readFont(rs, QStringLiteral("Col"));
    s.data = readFont(rs, QStringLiteral("Data"));
    s.foot = readFont(rs, QStringLiteral("Foot"));
    s.captalLine = flag(rs, "CaptalLine");
    s.captalLineStyle = flag(rs, "CaptalLineStyle");
    s.colShowHLine = flag(rs, "ColShowHLine");
    s.colShowHLineStyle = flag(rs, "ColShowHLineStyle");
    s.dataShowVLine = flag(rs, "DataShowVLine");
    s.dataShowHLine = flag(rs, "DataShowHLine");
    s.dataShowLineStyle = flag(rs, "DataShowLineStyle");
    s.footHLine = flag(rs, "FootHLine");
    s.footHlineStyle = flag(rs, "FootHlineStyle");
    s.footFootNodeFlag = flag(rs, "FootFootNodeFlag");
    s.footMyFootNode = flag(rs, "FootMyFootNode");
    s.dataRowHeigh = rs.value(0, QStringLiteral("DataRowHeigh")).toDouble();
    s.goPaper = flag(rs, "GoPaper");
    s.footFootNode = rs.value(0, QStringLiteral("FootFootNode")).toString();
    return s;
}

// The summary font reaches the report footer without its underline.
void setFootFont(Control &c, const Font &f)
{
    c.font.name = f.name;
    c.font.size = f.size;
    c.font.bold = f.bold;
    c.font.italic = f.italic;
}

int alignOf(const QString &word)
{
    if (word == QStringLiteral("中"))
        return AlignCenter;
    if (word == QStringLiteral("右"))
        return AlignRight;
    return AlignLeft;   // "左" and any other word
}

// A section or control the caller must hand over.
template <class T>
T &need(T *p, const char *role)
{
    if (!p)
        throw RptError(QStringLiteral("报表缺少%1").arg(QString::fromUtf8(role)));
    return *p;
}

bool isTextual(const Control &c)
{
    return c.kind == Kind::Label || c.kind == Kind::TextBox;
}

// The vertical rules of a caption or data row (V<section>Line<n>): the engine
// shows those that stand at the edges of printed columns; the rest stand for
// no column and stay hidden, whatever the designer left visible.
void hideColumnRules(Section &sec)
{
    const QString prefix = QStringLiteral("V%1Line").arg(sec.Name());
    for (int i = 1; i <= sec.count(); ++i) {
        Control &c = sec.control(i);
        if (c.kind != Kind::Line || !c.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        bool number = false;
        c.name.mid(prefix.size()).toInt(&number);
        if (number)
            c.visible = false;
    }
}

// The room a section keeps under a rule the engine puts in it.
const int UnderRule = 30;

// A total's rule under its caption: the section grows to hold it, or the rule
// would print over whatever follows the section.
void holdRule(Section &sec, Control &rule, int top)
{
    rule.top = top;
    if (rule.visible)
        sec.height = std::max(sec.height, top + UnderRule);
}

// One printed column and the controls the engine placed for it.
struct Column {
    QString id;
    QString caption;
    int width = 0;
    int alignment = AlignLeft;
    Control *lbl = nullptr;
    Control *txt = nullptr;
    Control *groupTotal = nullptr;
    Control *grandTotal = nullptr;
};

// Fonts step down by whole points, never below this size.
const double SmallestFont = 7;

double smallerSize(double size, int steps)
{
    return size <= SmallestFont ? size : std::max(SmallestFont, size - steps);
}

// The widths a table takes on a page: `changed` when they differ from the
// stored ones; `smaller` points less for the column fonts; `turn` when the
// page turns to landscape for it.
struct TableFit {
    bool changed = false;
    bool turn = false;
    int smaller = 0;
    std::vector<int> widths;
};

// Widths of at least `mins` that fill `room` when the stored widths `w` are
// too wide: each shrinks in proportion until it reaches its minimum. Nothing
// when even the minimums do not fit.
std::optional<std::vector<int>> shrinkTo(const std::vector<int> &w, const std::vector<int> &mins, int room)
{
    long long least = 0;
    for (int m : mins)
        least += m;
    if (least > room)
        return std::nullopt;
    const auto total = [&](double scale) {
        long long sum = 0;
        for (size_t i = 0; i < w.size(); ++i)
            sum += std::max<long long>(mins[i], (long long)std::floor(w[i] * scale));
        return sum;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (total(mid) <= room ? lo : hi) = mid;
    }
    std::vector<int> out(w.size());
    long long sum = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        out[i] = std::max(mins[i], int(std::floor(w[i] * lo)));
        sum += out[i];
    }
    // The twips rounding left over go to the columns above their minimum.
    for (size_t i = 0; sum < room && i < out.size(); ++i)
        if (out[i] > mins[i] || w[i] > mins[i]) {
            ++out[i];
            ++sum;
        }
    return out;
}

// Widths a table of these columns takes between the margins of `page`, each
// column `ruleStep` twips more: stored widths where they fit, a column widened
// to its caption while the page has room, columns shrunk in proportion down
// to their captions, then smaller fonts, then the page turned where it may.
TableFit fitTable(const std::vector<Column> &cols, const PageSetup &page, int ruleStep)
{
    TableFit fit;
    std::vector<int> w;
    for (const Column &c : cols)
        w.push_back(c.width);
    fit.widths = w;
    // Steps down until every column font stands at the smallest size.
    int steps = 0;
    for (const Column &c : cols)
        for (const Control *f : {c.lbl, c.txt, c.groupTotal, c.grandTotal})
            if (f)
                steps = std::max(steps, int(std::ceil(f->font.size - SmallestFont)));
    const auto minimums = [&](int smaller) {
        std::vector<int> mins;
        for (const Column &c : cols) {
            Font f = c.lbl->font;
            f.size = smallerSize(f.size, smaller);
            mins.push_back(textWidth(c.caption.trimmed(), f) + 2 * CellPadding + 1);
        }
        return mins;
    };
    const auto roomOn = [&](int paperWidth) {
        return paperWidth - page.leftMargin - page.rightMargin - ruleStep * int(cols.size());
    };
    const bool portrait = page.paperWidth < page.paperHeight;
    const int turns = portrait && page.mayTurn ? 2 : 1;
    for (int t = 0; t < turns; ++t) {
        const int room = roomOn(t == 0 ? page.paperWidth : page.paperHeight);
        for (int smaller = 0; smaller <= steps; ++smaller) {
            const std::vector<int> mins = minimums(smaller);
            std::vector<int> wide(w.size());
            long long need = 0;
            for (size_t i = 0; i < w.size(); ++i) {
                wide[i] = std::max(w[i], mins[i]);
                need += wide[i];
            }
            std::optional<std::vector<int>> out;
            if (need <= room) {
                out = wide;
                if (page.spread && need < room) {
                    // Spread in proportion; the rounding goes to the last column.
                    long long sum = 0;
                    for (size_t i = 0; i < wide.size(); ++i)
                        sum += (*out)[i] = int(double(wide[i]) * room / need);
                    out->back() += int(room - sum);
                }
            } else {
                out = shrinkTo(w, mins, room);
            }
            if (out) {
                fit.changed = *out != w || smaller > 0 || t > 0;
                fit.widths = *out;
                fit.smaller = smaller;
                fit.turn = t > 0;
                return fit;
            }
        }
    }
    // No room for every caption even so: the widest page there is, the
    // smallest font, and the columns shrunk in proportion to fill it.
    fit.turn = turns == 2;
    fit.smaller = steps;
    const int room = std::max(1, roomOn(fit.turn ? page.paperHeight : page.paperWidth));
    fit.widths = *shrinkTo(w, std::vector<int>(w.size(), 1), std::max(room, int(w.size())));
    fit.changed = true;
    return fit;
}

int layout(bool sale, const QString &rptName, Section *pTitle, Section *pCaption, Section *pData, Control *pTitleLbl,
           Control *pFootNote, Section *secGroupFoot, Section *secFoot, Control *pCredit, int &GoPaper, int &RowHeight)
{
    try {
        Section &secTitle = need(pTitle, "标题节");
        Section &secCaption = need(pCaption, "列标题节");
        Section &secData = need(pData, "数据节");
        Control &lblTitle = need(pTitleLbl, "标题标签");
        Control &lblFootNote = need(pFootNote, "脚注标签");
        Control &lblCredit = need(pCredit, "页脚标签");
        if (sale)
            need(secGroupFoot, "分组页脚节");
        const QString name = rptName.trimmed();
        Connection &conn = DataEnv::instance().Conn();
        // A print-out fits only the columns of a layout that went through.
        if (Report *report = secData.report())
            report->table = TableLayout();

        // 1. the style
        const RowSet styleRows = RptStore::readStyle(conn, name);
        std::optional<Style> st;
        if (!styleRows.isEmpty())
            st = readStyle(styleRows);

        // 2. where the caption row starts
        const bool oneSection = secTitle.Name().compare(secCaption.Name(), Qt::CaseInsensitive) == 0;
        int top = oneSection ? secTitle.control(QStringLiteral("HSectionGroup")).top : 0;
        for (int i = 1; i <= secCaption.count(); ++i)
            if (begins(secCaption.control(i).name, "LBLG")) {
                top += secCaption.control(i).height;
                break;
            }

        hideColumnRules(secCaption);
        hideColumnRules(secData);

        // 3. fonts, visibility and the outputs
        int R = 0;
        if (st) {
            R = roundEven(st->dataRowHeigh);
            GoPaper = st->goPaper;
            RowHeight = R;
            if (top != 0)
                top = sale ? roundEven(st->dataRowHeigh + top) : R;
            secCaption.height = R + top;
            // A data row is never lower than the row height, or a large font
            // would run into the next row.
            if (R > secData.height)
                secData.height = R;
            lblTitle.font = st->title;
            for (int i = 1; i <= secTitle.count(); ++i) {
                Control &c = secTitle.control(i);
                if (sale) {
                    if (c.kind == Kind::Label && &c != &lblTitle && begins(c.name, "CAP")) {
                        c.font = st->col;
                        c.visible = true;
                    }
                    continue;
                }
                if (c.kind == Kind::Label && &c != &lblTitle) {
                    c.font = st->col;
                    c.visible = true;
                } else if (c.kind == Kind::Line && begins(c.name, "H")) {
                    c.visible = st->captalLine == 1;
                }
            }
            for (int i = 1; i <= secCaption.count(); ++i) {
                Control &c = secCaption.control(i);
                if (c.kind == Kind::TextBox || (c.kind == Kind::Label && !(sale && begins(c.name, "CAP"))))
                    c.visible = false;
                else if (c.kind == Kind::Line && begins(c.name, "H"))
                    c.visible = st->dataShowHLine == 1;
            }
            for (int i = 1; i <= secData.count(); ++i) {
                Control &c = secData.control(i);
                if (isTextual(c)) {
                    c.visible = false;
                } else if (c.kind == Kind::Line && begins(c.name, "H")) {
                    c.borderStyle = st->dataShowLineStyle;
                    c.visible = st->dataShowHLine == 1;
                }
            }
            if (secGroupFoot)
                for (int i = 1; i <= secGroupFoot->count(); ++i) {
                    Control &c = secGroupFoot->control(i);
                    if (c.kind == Kind::Line) {
                        if (begins(c.name, "H"))
                            c.visible = st->dataShowHLine == 1;
                    } else {
                        c.visible = false;
                    }
                }
            if (st->footFootNodeFlag == 1) {
                lblFootNote.caption = st->footFootNode;
                lblFootNote.font.name = Song;
                if (sale)
                    lblFootNote.font.size = CreditSize;
                lblFootNote.visible = true;
            }
            if (st->footMyFootNode == 1) {
                lblCredit.visible = true;
                lblCredit.font.name = Song;
                lblCredit.font.size = CreditSize;
                lblCredit.caption = RptCreditText();
            } else {
                lblCredit.visible = false;
            }
            if (secFoot)
                for (int i = 1; i <= secFoot->count(); ++i) {
                    Control &c = secFoot->control(i);
                    if (isTextual(c))
                        setFootFont(c, st->foot);
                    else if (c.kind == Kind::Line && begins(c.name, "H"))
                        c.visible = st->dataShowHLine == 1;
                    else if (c.kind == Kind::Function)
                        c.visible = false;
                }
        }

        // 4. the printed columns
        TableLayout placed;
        const RowSet cols = RptStore::readPrintedColumns(conn, name);
        int W = 0;   // stays 0 when no column prints
        if (!cols.isEmpty()) {
            // 5. placing them
            const bool vRules = st && st->dataShowVLine == 1;
            const QString cap = secCaption.Name();
            const QString dat = secData.Name();
            int dataX = 0, capX = 0, n = 1;
            Control &hCap1 = secCaption.control(QStringLiteral("H%1Line1").arg(cap));
            hCap1.left = 0;
            hCap1.top = top;
            Control &hCap2 = secCaption.control(QStringLiteral("H%1Line2").arg(cap));
            hCap2.left = 0;
            hCap2.top = top + R;
            Control &hData = secData.control(QStringLiteral("H%1Line1").arg(dat));
            hData.left = 0;
            hData.top = R;

            const int bandTop = sale ? FirstSignature + secTitle.control(QStringLiteral("HSectionGroup")).top : 0;
            for (int i = 1; i <= secCaption.count(); ++i) {
                Control &c = secCaption.control(i);
                if (c.name.toUpper().mid(3, 5) != QLatin1String("GROUP"))
                    continue;
                if (st)
                    c.font = st->col;
                if (begins(c.name, "LBL"))
                    c.left = vRules ? Indent : 0;
                c.top = sale ? bandTop : centring(top, c.height);
                c.visible = true;
            }

            // A vertical rule of the caption or data row; the closing pair keeps its designed style.
            const auto vRule = [&](Section &sec, int k, int ruleTop, int left) -> Control & {
                Control &v = sec.control(QStringLiteral("V%1Line%2").arg(sec.Name()).arg(k));
                v.top = ruleTop;
                v.left = left;
                v.height = R;
                v.width = 0;
                v.visible = true;
                return v;
            };
            // A column's total in a foot section, under its field; nullptr when the foot has none.
            // A group total is centred in the row, the row in a grand total.
            const auto placeTotal = [&](Section *foot, bool grand, const QString &colId, const Control &txt) {
                Control *f = foot ? foot->find(QStringLiteral("Fun%1%2").arg(foot->Name(), colId)) : nullptr;
                if (!f)
                    return f;
                f->top = grand ? centring(f->height, R) : centring(R, f->height);
                f->left = dataX;
                f->width = txt.width;
                f->alignment = txt.alignment;
                if (st)
                    f->font = st->foot;
                f->visible = txt.visible;
                return f;
            };

            // One printed column at the running places, `w` twips wide.
            const auto placeColumn = [&](Column &col, int w) {
                if (vRules) {
                    vRule(secCaption, n, top, capX).borderStyle = st->dataShowLineStyle;
                    capX += VRuleStep;
                }
                Control &lbl = secCaption.control(QStringLiteral("lbl") + col.id);
                lbl.top = top + centring(R, lbl.height);
                lbl.left = capX;
                lbl.width = w;
                lbl.alignment = col.alignment;
                lbl.caption = col.caption;
                if (st)
                    lbl.font = st->col;
                lbl.visible = true;
                if (vRules) {
                    vRule(secData, n, 0, dataX).borderStyle = st->dataShowLineStyle;
                    dataX += VRuleStep;
                }
                Control &txt = secData.control(QStringLiteral("txt") + col.id);
                txt.top = centring(R, txt.height);
                txt.left = dataX;
                txt.width = w;
                txt.alignment = col.alignment;
                if (st)
                    txt.font = st->data;
                txt.visible = true;
                capX += w;
                col.lbl = &lbl;
                col.txt = &txt;
                col.groupTotal = placeTotal(secGroupFoot, false, col.id, txt);
                col.grandTotal = placeTotal(secFoot, true, col.id, txt);
                dataX += w;
                ++n;
            };

            std::vector<Column> laid;
            for (int r = 0; r < cols.count(); ++r) {
                Column col;
                col.id = cols.text(r, QStringLiteral("ColID")).trimmed();
                const QVariant capV = cols.value(r, QStringLiteral("Caption"));
                const QVariant widthV = cols.value(r, QStringLiteral("Width"));
                if (capV.isNull())
                    throw RptError(QStringLiteral("列“%1”的显示标题为空（Null）").arg(col.id));
                if (widthV.isNull())
                    throw RptError(QStringLiteral("列“%1”的宽度为空（Null）").arg(col.id));
                col.width = roundEven(widthV.toDouble());
                col.alignment = alignOf(cols.text(r, QStringLiteral("Align")).trimmed());
                col.caption = capV.toString();
                placeColumn(col, col.width);
                laid.push_back(col);
            }
            if (vRules) {
                vRule(secCaption, n, top, capX);
                vRule(secData, n, 0, dataX);
            }

            // A table that does not suit its page is placed again at the widths
            // (and the font) that fit it; the page may turn for it.
            if (Report *report = secData.report()) {
                const TableFit fit = fitTable(laid, report->page, vRules ? VRuleStep : 0);
                if (fit.changed) {
                    if (fit.turn)
                        std::swap(report->page.paperWidth, report->page.paperHeight);
                    dataX = capX = 0;
                    n = 1;
                    for (size_t i = 0; i < laid.size(); ++i)
                        placeColumn(laid[i], fit.widths[i]);
                    if (vRules) {
                        vRule(secCaption, n, top, capX);
                        vRule(secData, n, 0, dataX);
                    }
                    if (fit.smaller > 0)
                        for (Column &col : laid)
                            for (Control *c : {col.lbl, col.txt, col.groupTotal, col.grandTotal})
                                if (c)
                                    c->font.size = smallerSize(c->font.size, fit.smaller);
                }
            }
            {
                TableLayout &t = placed;
                for (const Column &col : laid)
                    t.columns.push_back({col.id, col.txt->width, col.txt->width});
                t.ruleStep = vRules ? VRuleStep : 0;
                t.width = dataX;
                t.titleSection = secTitle.Name();
                t.captionSection = secCaption.Name();
                t.dataSection = secData.Name();
                t.groupFootSection = secGroupFoot ? secGroupFoot->Name() : QString();
                t.footSection = secFoot ? secFoot->Name() : QString();
                t.titleLabel = lblTitle.name;
                t.creditLabel = lblCredit.name;
            }
            bool groupMark = false, grandMark = false;
            for (const Column &col : laid) {
                groupMark = groupMark || col.groupTotal;
                grandMark = grandMark || col.grandTotal;
            }
            W = dataX;
            // A horizontal rule across the printed row, shown and styled by its area's settings.
            const auto rowRule = [&](Control &h, int Style::*shown, int Style::*style) {
                h.width = W;
                if (st)
                    h.borderStyle = (*st).*style;
                h.visible = st && (*st).*shown == 1;
            };
            rowRule(secTitle.control(QStringLiteral("H%1Line1").arg(secTitle.Name())), &Style::captalLine,
                    &Style::captalLineStyle);
            rowRule(hCap1, &Style::colShowHLine, &Style::colShowHLineStyle);
            rowRule(hCap2, &Style::colShowHLine, &Style::colShowHLineStyle);
            rowRule(hData, &Style::dataShowHLine, &Style::dataShowLineStyle);

            const auto footRule = [&](Control &c) {
                rowRule(c, &Style::footHLine, &Style::footHlineStyle);
                if (c.visible)
                    c.left = 0;
            };
            if (secGroupFoot) {
                Control *lastLine = nullptr, *lastLabel = nullptr;
                for (int i = 1; i <= secGroupFoot->count(); ++i) {
                    Control &c = secGroupFoot->control(i);
                    if (c.kind == Kind::Line) {
                        footRule(c);
                        lastLine = &c;
                    } else if (c.kind == Kind::Label) {
                        c.top = centring(R, c.height);
                        c.left = vRules ? Indent : 0;
                        c.visible = groupMark;
                        if (groupMark && st)
                            c.font = st->foot;
                        lastLabel = &c;
                    }
                }
                if (lastLine && lastLabel)
                    holdRule(*secGroupFoot, *lastLine, lastLabel->top + lastLabel->height + RuleGap);
            }
            if (secFoot) {
                int k = 0;
                Control *lastLine = nullptr, *lastLabel = nullptr;
                for (int i = 1; i <= secFoot->count(); ++i) {
                    Control &c = secFoot->control(i);
                    if (c.kind == Kind::Line) {
                        footRule(c);
                        lastLine = &c;
                    } else if (c.kind == Kind::Label && begins(c.name, "LBLGROUP")) {
                        c.top = centring(c.height, R);
                        c.left = vRules ? Indent : 0;
                        c.visible = grandMark;
                        lastLabel = &c;
                    } else if (c.kind == Kind::Label && begins(c.name, "LBLNOTE")) {
                        const QChar d = c.name.size() >= 8 ? c.name.at(7) : QChar();
                        k = d.isDigit() && d.unicode() < 128 ? d.digitValue() : 0;
                    }
                }
                if (lastLine && lastLabel)
                    holdRule(*secFoot, *lastLine, lastLabel->top + lastLabel->height + RuleGap);
                for (int i = 1; i <= k; ++i)
                    secFoot->control(QStringLiteral("lblNote%1_%2").arg(k).arg(i)).left =
                        roundEven(FirstSignature + double(i - 1) * W / k);
            }
        }

        // 6. the credit line ends at the right edge of the printed row
        if (sale)
            lblFootNote.font.size = CreditSize;
        lblCredit.font.size = CreditSize;
        lblCredit.left = std::max(0, W - lblCredit.width);
        if (sale) {
            Control &group = secTitle.control(QStringLiteral("HSectionGroup"));
            group.left = 0;
            group.width = W;
            Control &apart = secGroupFoot->control(QStringLiteral("HSectionApart"));
            apart.borderStyle = LineDash;
            apart.left = 0;
            apart.width = W;
        }
        if (Report *report = secData.report())
            report->table = placed;
        return W;
    } catch (const RptError &e) {
        Msg::box(e.text(), Msg::OK, Msg::NoIcon, AppTitle);
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::NoIcon, AppTitle);
    } catch (const std::exception &e) {
        Msg::box(QString::fromLocal8Bit(e.what()), Msg::OK, Msg::NoIcon, AppTitle);
    }
    return 0;
}
}

void signChecker(Report &report, const QString &checker)
{
    const QString who = checker.trimmed();
    if (who.isEmpty() || who == QLatin1String("-"))
        return;
    static const QString Caption = QStringLiteral("复核员：");
    for (int s = 0; s < report.sectionCount(); ++s) {
        Section &sec = report.section(s);
        for (int i = 1; i <= sec.count(); ++i) {
            Control &c = sec.control(i);
            const int at = c.kind == Kind::Label ? c.caption.indexOf(Caption) : -1;
            if (at < 0)
                continue;
            const int after = at + Caption.size();
            int blanks = 0;
            while (after + blanks < c.caption.size() && c.caption.at(after + blanks) == QLatin1Char(' '))
                ++blanks;
            // On a line of several signatures the name takes the room left to
            // sign in, keeping two blanks before the next caption.
            const QString rest = c.caption.mid(after + blanks);
            const QString gap = rest.isEmpty() ? QString() : QString(std::max(2, blanks - 2 * int(who.size())), QLatin1Char(' '));
            c.caption = c.caption.left(after) + who + gap + rest;
        }
    }
}

QString RptCreditText()
{
    return AppTitle;
}

int ApplyRptStyle(const QString &RptName, Section *secTitle, Section *secCaption, Section *secData, Control *lblTitle,
                  Control *lblFootNote, Section *secGroupFoot, Section *secFoot, Control *lblCredit, int &GoPaper,
                  int &RowHeight)
{
    return layout(false, RptName, secTitle, secCaption, secData, lblTitle, lblFootNote, secGroupFoot, secFoot,
                  lblCredit, GoPaper, RowHeight);
}

int ApplyRptStyleSale(const QString &RptName, Section *secTitle, Section *secCaption, Section *secData,
                      Control *lblTitle, Control *lblFootNote, Section *secGroupFoot, Section *secFoot,
                      Control *lblCredit, int &GoPaper, int &RowHeight)
{
    return layout(true, RptName, secTitle, secCaption, secData, lblTitle, lblFootNote, secGroupFoot, secFoot,
                  lblCredit, GoPaper, RowHeight);
}

int SetRptPaper(Report *, int, int, int, int, int, int)
{
    return 0;
}

Report layOutPlainBill(const QString &resource, const QString &layoutName, const QStringList &sections, const QString &tag,
                       const QVector<QPair<QString, QString>> &captions, const RowSet &rows)
{
    Report r = Report::fromResource(resource);
    Control &title = r.control(QStringLiteral("LblShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(layoutName, &r.section(sections.value(0)), &r.section(sections.value(1)),
                                    &r.section(sections.value(2)), &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                    &r.section(sections.value(3)), &r.control(QStringLiteral("lblRptShowSoft")), goPaper,
                                    rowHeight);
    r.data = DataSource::fromRowSet(rows);
    r.tag = tag;
    for (const auto &[label, caption] : captions)
        r.control(label).caption = caption;
    centreTitle(title, width);
    return r;
}
