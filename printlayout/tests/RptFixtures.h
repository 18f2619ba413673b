/*
 * Gives a test both halves of a print-out: the stored layout rows and an in-memory report to lay
 * out with them. addStyle and addColumn insert the rows under a layout name, listReport builds the
 * sections and controls, addTotal can extend a foot section, and applyList hands the parts to
 * ApplyRptStyle under the layout name. The halves meet through names: applyList finds sections and
 * controls by the exact names listReport gave them, so a rename must be made in both.
 */
#pragma once
// Small fixtures shared by the print-layout tests: style and column rows, and
// a list layout carrying every control the engine looks for.
#include "Connection.h"
#include "PrintLayout.h"
#include "RptModel.h"

#include <QVariantMap>

namespace Fx {

// A style row with plain defaults (rules off, row height 300); `values` overrides columns.
inline void addStyle(Connection &c, const QString &name, const QVariantMap &values = {})
{
    // FootMyFootNode is set here although RptStore::updateStyle does not accept it as a column to
    // write.
    QVariantMap v{{QStringLiteral("CaptalFontName"), QStringLiteral("宋体")}, {QStringLiteral("CaptalFontSize"), 16},
                  {QStringLiteral("CaptalFontBold"), 1}, {QStringLiteral("ColFontName"), QStringLiteral("宋体")},
                  {QStringLiteral("ColFontSize"), 10}, {QStringLiteral("DataFontName"), QStringLiteral("宋体")},
                  {QStringLiteral("DataFontSize"), 9}, {QStringLiteral("FootFontName"), QStringLiteral("宋体")},
                  {QStringLiteral("FootFontSize"), 9}, {QStringLiteral("DataRowHeigh"), 300},
                  {QStringLiteral("CaptalLine"), 0}, {QStringLiteral("CaptalLineStyle"), 1},
                  {QStringLiteral("ColShowHLine"), 0}, {QStringLiteral("ColShowHLineStyle"), 1},
                  {QStringLiteral("DataShowVLine"), 0}, {QStringLiteral("DataShowHLine"), 0},
                  {QStringLiteral("DataShowLineStyle"), 1}, {QStringLiteral("FootHLine"), 0},
                  {QStringLiteral("FootHlineStyle"), 1}, {QStringLiteral("FootFootNodeFlag"), 0},
                  {QStringLiteral("FootFootNode"), QString()}, {QStringLiteral("FootMyFootNode"), 0},
                  {QStringLiteral("GoPaper"), 0}};
    // An entry replaces the default of the same key or adds a further column: DataRowHeigh 450
    // takes the place of 300. Map keys are case-sensitive, so use the spelling above; another one
    // would list the column twice.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        v[it.key()] = it.value();
    // RptName starts the three lists, which then grow together so that each mark meets its value.
    // It comes from the parameter and must not appear in values as well.
    QStringList cols{QStringLiteral("RptName")};
    QStringList marks{QStringLiteral("?")};
    QVariantList args{name};
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        args << it.value();
    }
    // Column names become part of the statement text, while values are bound; the keys must be
    // real columns of the table.
    c.exec(QStringLiteral("INSERT INTO FormatRptStyle (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), args);
}

// Without a caption the column id is stored as caption. The test is isValid, not emptiness, so an
// empty string passed on purpose is stored as such. Width, show mark and alignment are variants,
// so a test can also store unusual values.
inline void addColumn(Connection &c, const QString &name, const QString &colId, const QVariant &width, int sort,
                      const QVariant &isShow = QStringLiteral("Y"), const QVariant &align = QStringLiteral("左"),
                      const QVariant &caption = QVariant())
{
    c.exec(QStringLiteral("INSERT INTO formatrpt (RptName, ColID, RptType, Caption, Align, Width, Sort, IsShow) "
                          "VALUES (?, ?, 'P', ?, ?, ?, ?, ?)"),
           {name, colId, caption.isValid() ? caption : QVariant(colId), align, width, sort, isShow});
}

// Report header Section4, page header Section2 (captions), detail Section1,
// optional group header Section6 / footer Section7, page footer Section3 and
// report footer Section5, with `vRules` vertical rules in caption and detail.
inline Rpt::Report listReport(const QStringList &colIds, bool grouped = false, int vRules = 8)
{
    using namespace Rpt;
    Report r;
    r.name = QStringLiteral("RptTestList");
    r.caption = QStringLiteral("测试报表");
    Section &s4 = r.addSection(QStringLiteral("Section4"), SectionKind::ReportHeader);
    s4.height = 900;
    Control &title = s4.add(Kind::Label, QStringLiteral("ShopName"));
    title.top = 100; title.width = 6000; title.height = 400;
    Control &other = s4.add(Kind::Label, QStringLiteral("LblOperater"));
    // Starts hidden, unlike the title above it.
    other.top = 550; other.width = 3000; other.height = 240; other.visible = false;
    Control &h4 = s4.add(Kind::Line, QStringLiteral("HSection4Line1"));
    // 20 twips above the foot of the 900 high section, clear of the title, which ends at 500, and
    // the hidden label, which ends at 790.
    h4.top = 880;
    Section &s2 = r.addSection(QStringLiteral("Section2"), SectionKind::PageHeader);
    s2.height = 300;
    // Captions stand in the page header, or in the group header when grouped; Section2 then stays
    // without controls. The pointer is used after further sections were added, so addSection must
    // leave earlier sections where they are.
    Section *capSec = &s2;
    if (grouped) {
        Section &s6 = r.addSection(QStringLiteral("Section6"), SectionKind::GroupHeader);
        s6.height = 300;
        s6.groupBy << QStringLiteral("类别");
        Control &g = s6.add(Kind::TextBox, QStringLiteral("txtGroup类别"));
        g.dataField = QStringLiteral("类别");
        g.width = 2000; g.height = 240;
        capSec = &s6;
    }
    Section &s1 = r.addSection(QStringLiteral("Section1"), SectionKind::Detail);
    s1.height = 300;
    // Each id yields a pair, lbl<id> for the caption and txt<id> for the field bound to it. No
    // left edge is set, and the width of 1000 is the same for each, so real column positions have
    // to come from the layout.
    for (const QString &id : colIds) {
        Control &l = capSec->add(Kind::Label, QStringLiteral("lbl") + id);
        l.caption = id; l.width = 1000; l.height = 240;
        Control &t = s1.add(Kind::TextBox, QStringLiteral("txt") + id);
        t.dataField = id; t.width = 1000; t.height = 240;
    }
    // The rule names carry the caption section's name: an ungrouped list has HSection2Line1 and
    // VSection2Line1, a grouped one HSection6Line1 and VSection6Line1.
    const QString cap = capSec->Name();
    capSec->add(Kind::Line, QStringLiteral("H%1Line1").arg(cap));
    capSec->add(Kind::Line, QStringLiteral("H%1Line2").arg(cap));
    s1.add(Kind::Line, QStringLiteral("HSection1Line1"));
    // Numbered from 1 in both sections, so rule i of the captions pairs with rule i of the detail.
    // They start hidden; vRules 0 adds none.
    for (int i = 1; i <= vRules; ++i) {
        capSec->add(Kind::Line, QStringLiteral("V%1Line%2").arg(cap).arg(i)).visible = false;
        s1.add(Kind::Line, QStringLiteral("VSection1Line%1").arg(i)).visible = false;
    }
    if (grouped) {
        Section &s7 = r.addSection(QStringLiteral("Section7"), SectionKind::GroupFooter);
        s7.height = 400;
        // The same field as in the group header, so that header and footer enclose the same group.
        s7.groupBy << QStringLiteral("类别");
        Control &l = s7.add(Kind::Label, QStringLiteral("LblGroupMoney"));
        l.caption = QStringLiteral("小计："); l.width = 1000; l.height = 240;
        Control &ln = s7.add(Kind::Line, QStringLiteral("HSection7Line1"));
        ln.top = 380;
    }
    Section &s3 = r.addSection(QStringLiteral("Section3"), SectionKind::PageFooter);
    s3.height = 300;
    Control &pg = s3.add(Kind::Label, QStringLiteral("lblPage"));
    pg.caption = QStringLiteral("第%p页 共%P页"); pg.width = 3000; pg.height = 240;
    Section &s5 = r.addSection(QStringLiteral("Section5"), SectionKind::ReportFooter);
    // The parts are stacked without touching: the total's label is 240 high, the rule is at 500,
    // the foot text runs from 600 to 840 and the last label from 900 to 1100, within the 1200.
    s5.height = 1200;
    Control &lg = s5.add(Kind::Label, QStringLiteral("LblGroup合计"));
    lg.caption = QStringLiteral("合计："); lg.width = 1000; lg.height = 240;
    Control &h5 = s5.add(Kind::Line, QStringLiteral("HSection5Line1"));
    h5.top = 500;
    Control &foot = s5.add(Kind::Label, QStringLiteral("lblrptfoot"));
    foot.top = 600; foot.width = 5000; foot.height = 240;
    Control &soft = s5.add(Kind::Label, QStringLiteral("lblrptshowsoft"));
    soft.top = 900; soft.width = 2000; soft.height = 200;
    return r;
}

// Lays a list layout out by the names listReport (and RptPrintTest) give its
// parts: title Section4, detail Section1, report footer Section5.
inline int applyList(Rpt::Report &r, const QString &name, Rpt::Section &caption, Rpt::Section *groupFoot,
                     int &goPaper, int &rowHeight)
{
    // caption must be the section that holds the captions: Section2 for a plain list, Section6 for
    // a grouped one. groupFoot, goPaper and rowHeight are passed straight on, and the result is
    // that of ApplyRptStyle.
    return ApplyRptStyle(name, &r.section(QStringLiteral("Section4")), &caption, &r.section(QStringLiteral("Section1")),
                         &r.control(QStringLiteral("ShopName")), &r.control(QStringLiteral("lblrptfoot")), groupFoot,
                         &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("lblrptshowsoft")), goPaper,
                         rowHeight);
}

// Adds a total of a column to a foot section.
inline Rpt::Control &addTotal(Rpt::Section &s, const QString &colId, int height = 240)
{
    // Section5 and column 金额 give the name FunSection5金额, so a second total of the same column in
    // one section would repeat the name. Both parts are filled in by one arg call, so a percent
    // sign in the id is not taken for a place marker.
    Rpt::Control &f = s.add(Rpt::Kind::Function, QStringLiteral("Fun%1%2").arg(s.Name(), colId));
    f.dataField = colId;
    f.width = 1000;
    f.height = height;
    // Added hidden and without a position; the returned reference lets the test change either.
    f.visible = false;
    return f;
}

}
