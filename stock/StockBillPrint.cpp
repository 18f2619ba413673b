/*
 * Prints loss bills and stock corrections as grouped reports with a sum per group and a grand
 * total. Each print function first makes sure that stored settings exist for its layout, then
 * reads the bill's rows from a view, and passes both to buildReport, whose result goes to the
 * preview. The layout name steers all of this: it selects the column table, the report's name and
 * the stored settings. That table gives both the first settings and the controls, so its ids have
 * to match the view's column names.
 */
#include "StockBillPrint.h"
#include "Connection.h"
#include "DataEnv.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "PrintLayoutServer.h"
#include "RptRender.h"
#include "modFunction.h"

#include <QFontMetrics>
#include <QVector>

// When set, receives the finished report in place of the preview window.
std::function<void(const Rpt::Report &)> StockBillPrint::onPreview;

namespace {
// One column of a bill, used for the stored layout as well as for the report's controls. Widths
// are in twips, 1440 to the inch, so 1134 is about 2 cm.
struct Col {
    const char *id;
    int width;    // twips
    char align;   // 'L', 'C', 'R'
    char show;    // 'S' always, 'Y' shown, 'N' offered in the column window
    int decimals; // -1 text, else a Money column printed with these places
};

// Built on the first call and shared afterwards. The order here is the order in which seed writes
// the columns and buildReport creates them.
const QVector<Col> &lossCols()
{
    static const QVector<Col> c{{"药品编码", 1134, 'L', 'S', -1}, {"药品名称", 1985, 'L', 'S', -1},
                                {"批号", 1134, 'L', 'Y', -1},     {"单位", 567, 'C', 'Y', -1},
                                {"成本价", 851, 'R', 'Y', 3},     {"数量", 851, 'R', 'Y', 3},
                                {"小计金额", 1134, 'R', 'Y', 2},  {"规格", 1134, 'L', 'Y', -1},
                                {"生产厂商", 1701, 'L', 'N', -1}, {"customid", 851, 'L', 'N', -1},
                                {"有效期", 1134, 'C', 'Y', -1}};
    return c;
}

const QVector<Col> &correctionCols()
{
    static const QVector<Col> c{{"药品编码", 1134, 'L', 'S', -1},  {"店内码", 1134, 'L', 'N', -1},
                                {"药品名称", 1985, 'L', 'S', -1},  {"规格", 1134, 'L', 'Y', -1},
                                {"生产厂家", 1701, 'L', 'N', -1},  {"批号", 1134, 'L', 'Y', -1},
                                {"单位", 567, 'C', 'Y', -1},       {"校正前数量", 1134, 'R', 'Y', 3},
                                {"校正后数量", 1134, 'R', 'Y', 3}, {"损益数量", 851, 'R', 'Y', 3},
                                {"成本价", 851, 'R', 'Y', 3},      {"损益金额", 1134, 'R', 'Y', 2}};
    return c;
}

// The stored layout holds the alignment as a word. Letters other than C and R count as left.
const char *alignWord(char a)
{
    switch (a) {
    case 'C': return "中";
    case 'R': return "右";
    default: return "左";
    }
}

// Writes the starting settings of a layout once. If the name is already stored, it leaves without
// a commit and without having written anything, so settings changed since then are not
// overwritten. The check and the writing share one transaction, and an exception on the way skips
// the commit.
void seed(Connection &c, const QString &name, const QVector<Col> &cols)
{
    Transaction t(c);
    if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid())
        return;
    std::vector<PrintLayoutServer::LayoutColumn> rows;
    for (const Col &col : cols)
        rows.push_back({col.id, col.width, alignWord(col.align), col.show == 'S' ? "S" : col.show == 'Y' ? "Y" : "N"});
    PrintLayoutServer::writeLayoutRows(c, name, rows);
    t.commit();
}

// Every name other than 库存校正单 gets the loss columns, so loss bills can be printed under several
// layout names, each with settings of its own.
const QVector<Col> &colsOf(const QString &layoutName)
{
    return layoutName == QStringLiteral("库存校正单") ? correctionCols() : lossCols();
}

Rpt::Control &label(Rpt::Section &s, const QString &name, const QString &caption, int left, int top, int width,
                    int height = 240)
{
    Rpt::Control &c = s.add(Rpt::Kind::Label, name);
    c.caption = caption;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

// The report of a bill: groups by `groupField`, sums `amountCol` per group and in all.
Rpt::Report buildReport(const QString &layoutName, const QString &groupField, const QString &groupCaption,
                        const QString &amountCol, const StockBillPrint::Header &h, const RowSet &rs,
                        bool signatures)
{
    using namespace Rpt;
    const QVector<Col> &cols = colsOf(layoutName);
    Report r;
    r.name = layoutName == QStringLiteral("库存校正单") ? QStringLiteral("rptDjStockJz") : QStringLiteral("RptDJLossFormCopy");
    r.caption = layoutName;
    r.tag = layoutName;

    Section &s4 = r.addSection(QStringLiteral("Section4"), SectionKind::ReportHeader);
    s4.height = 1400;
    Control &title = label(s4, QStringLiteral("ShopName"), h.shopTitle, 0, 100, 6000, 450);
    title.font.size = 16;
    title.font.bold = true;
    label(s4, QStringLiteral("FormNo"), h.formNo, 0, 700, 3600);
    label(s4, QStringLiteral("CreateDate"), h.createDate, 3700, 700, 3000);
    label(s4, QStringLiteral("GHS"), h.stock, 0, 1000, 3600);
    label(s4, QStringLiteral("LblOperater"), h.operatorText, 3700, 1000, 3000);
    s4.add(Kind::Line, QStringLiteral("HSection4Line1")).top = 1380;

    Section &s6 = r.addSection(QStringLiteral("Section6"), SectionKind::GroupHeader);
    s6.height = 600;
    // The field that forms the groups is also the one printed in the group header, so it has to be
    // a column of the view.
    s6.groupBy << groupField;
    label(s6, QStringLiteral("LblGroupBy"), groupCaption, 0, 0, 1100);
    Control &g = s6.add(Kind::TextBox, QStringLiteral("txtGroupByClass"));
    g.dataField = groupField;
    g.left = 1100;
    g.width = 3000;
    g.height = 240;
    Section &s1 = r.addSection(QStringLiteral("Section1"), SectionKind::Detail);
    s1.height = 300;
    // The heading and the text box take the table's width, but all start at the left edge until
    // the layout is applied further down.
    for (const Col &col : cols) {
        const QString id = QString::fromUtf8(col.id);
        label(s6, QStringLiteral("lbl") + id, id, 0, 300, col.width);
        Control &t = s1.add(Kind::TextBox, QStringLiteral("txt") + id);
        t.dataField = id;
        t.width = col.width;
        t.height = 240;
    }
    s6.add(Kind::Line, QStringLiteral("HSection6Line1"));
    s6.add(Kind::Line, QStringLiteral("HSection6Line2"));
    s1.add(Kind::Line, QStringLiteral("HSection1Line1"));
    // One hidden vertical rule for each column edge: the 11 loss columns get 12, the 12 correction
    // columns 13.
    for (int i = 1; i <= cols.size() + 1; ++i) {
        s6.add(Kind::Line, QStringLiteral("VSection6Line%1").arg(i)).visible = false;
        s1.add(Kind::Line, QStringLiteral("VSection1Line%1").arg(i)).visible = false;
    }

    Section &s7 = r.addSection(QStringLiteral("Section7"), SectionKind::GroupFooter);
    s7.height = 320;
    label(s7, QStringLiteral("LblGroupSum"), QStringLiteral("小计金额：(元)"), 0, 40, 1600);
    // The sum reads amountCol from the report data, once per group here and once for the whole
    // bill in the report footer. amountCol must therefore name a column the view returns.
    Control &f7 = s7.add(Kind::Function, QStringLiteral("FunSection7") + amountCol);
    f7.dataField = amountCol;
    f7.format = QStringLiteral("0.00");
    f7.width = 1134;
    f7.height = 240;

    Section &s5 = r.addSection(QStringLiteral("Section5"), SectionKind::ReportFooter);
    s5.height = 1500;
    label(s5, QStringLiteral("LblGroupTotal"), QStringLiteral("合计金额：(元)"), 0, 40, 1600);
    Control &f5 = s5.add(Kind::Function, QStringLiteral("FunSection5") + amountCol);
    f5.dataField = amountCol;
    f5.format = QStringLiteral("0.00");
    f5.width = 1134;
    f5.height = 240;
    s5.add(Kind::Line, QStringLiteral("HSection5Line1")).top = 330;
    label(s5, QStringLiteral("LblNoteN_1"), h.memo, 0, 400, 6000);
    if (signatures) {
        label(s5, QStringLiteral("LblSign1"), QStringLiteral("校正人："), 0, 750, 2000);
        label(s5, QStringLiteral("LblSign2"), QStringLiteral("保管员："), 3000, 750, 2000);
        label(s5, QStringLiteral("LblSign3"), QStringLiteral("复核人："), 6000, 750, 2000);
    }
    label(s5, QStringLiteral("LblRptFoot"), QString(), 0, 1050, 6000);
    label(s5, QStringLiteral("LblRptShowSoft"), QString(), 0, 1300, 3000, 200);

    int goPaper = 0, rowHeight = 0;
    // Called when all sections and controls exist, since it takes them as arguments. The title
    // already has its caption, but its width is measured only afterwards, in the font the styling
    // leaves.
    const int width = ApplyRptStyle(layoutName, &s4, &s6, &s1, &title, &r.control(QStringLiteral("LblRptFoot")), &s7,
                                    &s5, &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    // Done after the styling, so that the styling cannot show the label again on a report with
    // signature lines.
    if (signatures)
        r.control(QStringLiteral("LblRptShowSoft")).visible = false;
    const QFontMetrics fm(Rpt::qtFont(title.font));
    const int titleWidth = fm.horizontalAdvance(title.caption) + 120;
    title.width = titleWidth;
    // Centres the title on the styled width: 9000 with a title of 5000 gives 2000. A title that is
    // too wide starts at the left edge.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;

    // Money columns print as exact texts in their places; totals add them up.
    QStringList names = rs.columns();
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        QVector<QVariant> row;
        // All columns of the view are passed on, not only the printed ones, which keeps the group
        // field available. A column not found in the table keeps -1 and goes through as it is.
        for (const QString &name : names) {
            const QVariant v = rs.value(i, name);
            int decimals = -1;
            for (const Col &col : cols)
                if (name == QString::fromUtf8(col.id))
                    decimals = col.decimals;
            // By the table, a 数量 of 12.5 becomes 12.500 and a 小计金额 of 12.5 becomes 12.50. Nulls
            // stay null and do not turn into a zero amount.
            if (decimals >= 0 && !v.isNull())
                row << Money::fromStored(v).toString(decimals);
            else if (name.contains(QStringLiteral("有效期")) && !v.isNull())
                row << FormatByType(v, 4).toString();
            else
                row << v;
        }
        rows << row;
    }
    r.data = Rpt::DataSource(names, rows);
    return r;
}

bool show(QWidget *parent, const Rpt::Report &r)
{
    if (StockBillPrint::onPreview)
        StockBillPrint::onPreview(r);
    else
        Rpt::preview(r, true, parent);
    return true;
}

// The error is logged in every case, under the module name given. The message box appears only
// with tell set; without it the caller's false result is the only sign.
void reportFailure(const QString &module, const std::exception &e, bool tell)
{
    QString text = QString::fromUtf8(e.what());
    if (const auto *re = dynamic_cast<const Rpt::RptError *>(&e))
        text = re->text();
    WriteErrLog(module, QStringLiteral("cmdPrint_Click"), text);
    if (tell)
        Msg::box(QStringLiteral("数据库出错\n") + text, Msg::OK, Msg::Information, QStringLiteral("提示"));
}
}

// Catches nothing itself, so a database failure goes to the caller. The print functions below call
// it inside their try blocks for that reason.
void StockBillPrint::ensureLayout(const QString &layoutName)
{
    seed(DataEnv::instance().Conn(), layoutName, colsOf(layoutName));
}

// The caller chooses the layout name, but 库存校正单 must not be used here, as it would select the
// correction columns. Rows are sorted by Classid and grouped by ClassName, so a class stays
// together while the name is what prints.
bool StockBillPrint::printLoss(QWidget *parent, const QString &layoutName, const QString &formNo, const Header &h)
{
    try {
        ensureLayout(layoutName);
        const RowSet rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT * FROM V_RptDjLossByClass WHERE Lossformno = ? ORDER BY Classid, Seq"), {formNo});
        return show(parent, buildReport(layoutName, QStringLiteral("ClassName"), QStringLiteral("药品类别："),
                                        QStringLiteral("小计金额"), h, rs, false));
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("frmLossForm"), e, true);
        return false;
    }
}

// Groups the bill by 货位名称 and sums 损益金额, with the three signature lines at the end. A failure is
// logged without a message, so the caller has to act on false.
bool StockBillPrint::printCorrection(QWidget *parent, const QString &formNo, const Header &h)
{
    const QString layoutName = QStringLiteral("库存校正单");
    try {
        ensureLayout(layoutName);
        const RowSet rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT * FROM vRptDJPhForm WHERE 校正单号 = ? ORDER BY 货位名称, Seq"), {formNo});
        return show(parent, buildReport(layoutName, QStringLiteral("货位名称"), QStringLiteral("货位名称："),
                                        QStringLiteral("损益金额"), h, rs, true));
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("FrmRight"), e, false);
        return false;
    }
}
