/*
 * Builds the stocktaking and opening stock print-outs as banded reports and hands them to the
 * preview. Both take the same path: skeleton creates the sections and controls from a column
 * table, the caller fills in the captions, applyStyle shapes the result by its layout name, and
 * dataOf turns the query rows into report data. The column table ties these steps together, since
 * its ids name the text boxes, their data fields and the data columns alike. Errors travel as
 * exceptions up to the printing functions, which tell the user and return false.
 */
#include "PdPrint.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "modFunction.h"

#include <QFontMetrics>

// Empty by default. When set, show calls it in place of the preview window, and the onClose
// callback is then not run.
std::function<void(const Rpt::Report &)> PdPrint::onPreview;

namespace {
// One printed column. id must be the same in the controls and in the data, while field is looked
// up in the query's rows and may differ, as with 药品编码 and MediID.
struct Col {
    const char *id;     // column id of the layout
    const char *field;  // field of the rows
    int decimals;       // -1 text, else an amount printed with these places
};

// The sheet columns, by column id and the print views' fields.
const Col SheetCols[] = {
    {"药品编码", "MediID", -1},       {"药品名称", "MediName", -1},     {"单位", "Unit", -1},
    {"规格", "Spec", -1},             {"生产厂商", "FacName", -1},      {"批号", "batchno", -1},
    {"自定义编码", "customid", -1},   {"现成本价", "CostPrice", 3},     {"当前库存数量", "StockQuan", 3},
    {"上次库存", "UpStockQuan", 3},   {"进货数量", "jhquan", 3},        {"退货数量", "THQuan", 3},
    {"升溢数量", "Risequan", 3},      {"报损数量", "lossquan", 3},      {"调入数量", "transinquan", 3},
    {"调出数量", "transOutquan", 3},  {"销售数量", "SaleQuan", 3},      {"销售退货数量", "SaleTHQuan", 3}};

// The opening stock rows already carry the printed names, so id and field are equal here. The cost
// amount has two places, quantity and cost price three.
const Col InitCols[] = {
    {"药品编码", "药品编码", -1}, {"药品名称", "药品名称", -1}, {"药品批号", "药品批号", -1},
    {"规格", "规格", -1},         {"单位名称", "单位名称", -1}, {"生产厂商", "生产厂商", -1},
    {"数量", "数量", 3},          {"成本价", "成本价", 3},      {"有效日期", "有效日期", -1},
    {"成本金额", "成本金额", 2}};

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

// Makes the sections and controls both print-outs share, still without title text or rows. title
// is set to point into the report, so it may be used only as long as that report lives. The caller
// has to set its caption before applyStyle, which measures it.
template <size_t N>
Rpt::Report skeleton(const QString &name, const QString &layoutName, const Col (&cols)[N], const QString &groupField,
                     const QString &groupCaption, Rpt::Control *&title)
{
    using namespace Rpt;
    Report r;
    r.name = name;
    r.caption = layoutName;
    r.tag = layoutName;
    Section &s4 = r.addSection(QStringLiteral("Section4"), SectionKind::ReportHeader);
    s4.height = 1300;
    title = &label(s4, QStringLiteral("ShopName"), QString(), 0, 100, 6000, 450);
    title->font.size = 16;
    title->font.bold = true;
    label(s4, QStringLiteral("FormNo"), QString(), 0, 700, 3600);
    label(s4, QStringLiteral("CreateDate"), QString(), 3700, 700, 3000);
    label(s4, QStringLiteral("lblStock"), QString(), 0, 1000, 3600);
    label(s4, QStringLiteral("lblUser"), QString(), 3700, 1000, 3000);
    s4.add(Kind::Line, QStringLiteral("HSection4Line1")).top = 1280;
    r.addSection(QStringLiteral("Section2"), SectionKind::PageHeader).height = 0;

    Section &s6 = r.addSection(QStringLiteral("Section6"), SectionKind::GroupHeader);
    s6.height = 600;
    s6.groupBy << groupField;
    label(s6, QStringLiteral("LblGroupByClass"), groupCaption, 0, 0, 1100);
    Control &g = s6.add(Kind::TextBox, QStringLiteral("TxtGroupByClass"));
    // Grouping by Classid prints the class name in place of the id; another group field prints
    // itself. The field chosen here must be among the names passed to dataOf as keep.
    g.dataField = groupField == QLatin1String("Classid") ? QStringLiteral("ClassName") : groupField;
    g.left = 1100;
    g.width = 4000;
    g.height = 240;
    Section &s1 = r.addSection(QStringLiteral("Section1"), SectionKind::Detail);
    s1.height = 300;
    // Each column gets a heading in the group header and a text box in the detail band. They all
    // start at the left edge with a provisional width of 1000; nothing later in this function
    // spreads them out.
    for (const Col &col : cols) {
        const QString id = QString::fromUtf8(col.id);
        label(s6, QStringLiteral("Lbl") + id, id, 0, 300, 1000);
        Control &t = s1.add(Kind::TextBox, QStringLiteral("txt") + id);
        t.dataField = id;
        t.width = 1000;
        t.height = 240;
    }
    s6.add(Kind::Line, QStringLiteral("HSection6Line1"));
    s6.add(Kind::Line, QStringLiteral("HSection6Line2"));
    s1.add(Kind::Line, QStringLiteral("HSection1Line1"));
    // The vertical rules start hidden. Twenty are enough for the widest table: the eighteen sheet
    // columns have nineteen edges.
    for (int i = 1; i <= 20; ++i) {
        s6.add(Kind::Line, QStringLiteral("VSection6Line%1").arg(i)).visible = false;
        s1.add(Kind::Line, QStringLiteral("VSection1Line%1").arg(i)).visible = false;
    }
    // The group footer starts with no height and no controls. initStockReport gives it a height
    // and a sum, and the stocktaking sheets leave it empty.
    r.addSection(QStringLiteral("Section7"), SectionKind::GroupFooter).height = 0;
    r.addSection(QStringLiteral("Section3"), SectionKind::PageFooter).height = 0;
    Section &s5 = r.addSection(QStringLiteral("Section5"), SectionKind::ReportFooter);
    s5.height = 1000;
    s5.add(Kind::Line, QStringLiteral("HSection5Line1")).top = 20;
    label(s5, QStringLiteral("LblNoteN_1"), QString(), 0, 100, 6000);
    label(s5, QStringLiteral("LblRptFoot"), QString(), 0, 450, 6000);
    label(s5, QStringLiteral("LblRptShowSoft"), QString(), 0, 750, 3000, 200);
    return r;
}

// Lays the report out by its layout name and centres the title.
void applyStyle(Rpt::Report &r, const QString &layoutName, Rpt::Control *title, bool groupFoot)
{
    int goPaper = 0, rowHeight = 0;
    // The group footer is passed only when the report has group sums; otherwise the call gets a
    // null pointer for it.
    const int width = ApplyRptStyle(layoutName, &r.section(QStringLiteral("Section4")), &r.section(QStringLiteral("Section6")),
                                    &r.section(QStringLiteral("Section1")), title, &r.control(QStringLiteral("LblRptFoot")),
                                    groupFoot ? &r.section(QStringLiteral("Section7")) : nullptr,
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);
    // Measured after the styling, so that a title font changed by it counts. With a width of 10000
    // and a title of 4000 the title starts at 3000; a title wider than the report starts at 0.
    const QFontMetrics fm(Rpt::qtFont(title->font));
    const int titleWidth = fm.horizontalAdvance(title->caption) + 120;
    title->width = titleWidth;
    title->left = width < titleWidth ? 0 : (width - titleWidth) / 2;
}

// Rows under the layout's column ids, amounts as exact texts.
template <size_t N>
Rpt::DataSource dataOf(const RowSet &rs, const Col (&cols)[N], const QStringList &keep)
{
    // The names are the kept fields followed by the column ids, and each row below is filled in
    // the same order. The two must stay in step, because values are matched to names by position.
    QStringList names = keep;
    for (const Col &col : cols)
        names << QString::fromUtf8(col.id);
    QVector<int> keepIdx;
    for (const QString &k : keep)
        keepIdx << rs.columnIndex(k);
    QVector<int> idx;
    for (const Col &col : cols)
        idx << rs.columnIndex(QString::fromUtf8(col.field));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (int k : keepIdx)
            row << (k >= 0 ? rs.value(r, k) : QVariant());
        for (size_t i = 0; i < N; ++i) {
            // A text column the rows lack is filled with a single blank, whereas a missing kept
            // field becomes null.
            const QVariant v = idx[int(i)] >= 0 ? rs.value(r, idx[int(i)]) : QVariant(QStringLiteral(" "));
            // A value that is already Money is used directly, anything else is converted from its
            // stored form. With three places 2.5 becomes 2.500. Nulls are not turned into amounts.
            if (cols[i].decimals >= 0 && !v.isNull())
                row << (v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::fromStored(v)).toString(cols[i].decimals);
            else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                row << FormatByType(v, 4);
            else
                row << v;
        }
        rows << row;
    }
    return Rpt::DataSource(names, rows);
}

// Returns true whenever it returns, so a failed preview can reach the caller only as an exception.
bool show(QWidget *parent, const Rpt::Report &r, std::function<void()> onClose = {})
{
    if (PdPrint::onPreview)
        PdPrint::onPreview(r);
    else
        Rpt::preview(r, true, parent, std::move(onClose));
    return true;
}

// Report and database errors carry their own text, which is preferred; for other exceptions what()
// is read as UTF-8.
QString errorText(const std::exception &e)
{
    if (const auto *re = dynamic_cast<const Rpt::RptError *>(&e))
        return re->text();
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromUtf8(e.what());
}

// Both sheets come through here and differ in view, report name and title, but they share one
// layout name and so the same stored settings. h.onClose is handed on only to show: if the report
// cannot be built, the function returns false without running it.
bool printSheet(QWidget *parent, const QString &formNo, int unitLevel, const PdPrint::Header &h, bool byBatch)
{
    const QString proc = byBatch ? QStringLiteral("PrintBatchNoByClass") : QStringLiteral("PrintByClass");
    try {
        static const char *const levels[3] = {"Min", "Base", "Max"};
        // Must stand before levels is indexed. The exception is caught below, so a wrong level is
        // shown and logged like a database error.
        if (unitLevel < 1 || unitLevel > 3)
            throw DbError(QStringLiteral("盘点单位[%1]无效。").arg(unitLevel));
        // Level 2 by batch gives V_RptPdBaseByBatch. The name is put together from fixed words
        // only, and the sheet number is bound as a parameter.
        const QString view = QStringLiteral("V_RptPd%1By%2").arg(QLatin1String(levels[unitLevel - 1]),
                                                                  byBatch ? QStringLiteral("Batch") : QStringLiteral("Class"));
        // Ordering by Classid brings the rows of a class together for the group header, with Seq
        // giving the order inside it.
        const RowSet rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT * FROM %1 WHERE pdformno = ? ORDER BY Classid, Seq").arg(view), {formNo});
        const QString layoutName = QStringLiteral("盘点单据报表");
        Rpt::Control *title = nullptr;
        Rpt::Report r = skeleton(byBatch ? QStringLiteral("RptDJPDByBatch") : QStringLiteral("RptDJPDFormCOPY"), layoutName,
                                 SheetCols, QStringLiteral("Classid"), QStringLiteral("药品类别："), title);
        // The captions have to be in place before applyStyle, as the title's width is taken from
        // its text.
        title->caption = h.shopName + (byBatch ? QStringLiteral("按批号盘点单据报表") : QStringLiteral("无批号盘点单据报表"));
        r.control(QStringLiteral("FormNo")).caption = h.formNo;
        r.control(QStringLiteral("lblStock")).caption = h.stock;
        r.control(QStringLiteral("CreateDate")).caption = h.createDate;
        r.control(QStringLiteral("lblUser")).caption = h.user;
        r.control(QStringLiteral("LblNoteN_1")).caption = h.money;
        applyStyle(r, layoutName, title, false);
        r.data = dataOf(rs, SheetCols, {QStringLiteral("Classid"), QStringLiteral("ClassName"), QStringLiteral("pdformno")});
        return show(parent, r, h.onClose);
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        Msg::box(QStringLiteral("错误") + text, Msg::OK, Msg::Information, QStringLiteral("打印错误"));
        const auto *db = dynamic_cast<const DbError *>(&e);
        WriteErrLog(QStringLiteral("frmPDForm"), proc, text, db ? &db->dbErrors() : nullptr);
        return false;
    }
}
}

bool PdPrint::PrintByClass(QWidget *parent, const QString &formNo, int unitLevel, const Header &h)
{
    return printSheet(parent, formNo, unitLevel, h, false);
}

bool PdPrint::PrintBatchNoByClass(QWidget *parent, const QString &formNo, int unitLevel, const Header &h)
{
    return printSheet(parent, formNo, unitLevel, h, true);
}

// Groups by 库房 alone; StockID and ClassName travel along as data without a group of their own. The
// rows are used in the order given, so the caller must already have those of a warehouse together.
Rpt::Report PdPrint::initStockReport(const RowSet &rows)
{
    const QString layoutName = QStringLiteral("期初库存信息");
    Rpt::Control *title = nullptr;
    Rpt::Report r = skeleton(QStringLiteral("RptInitStockGroup"), layoutName, InitCols, QStringLiteral("库房"),
                             QString(), title);
    title->caption = gSysPara.ShopName + layoutName;
    // Sums of the cost amount per group and in all.
    Rpt::Section &s7 = r.section(QStringLiteral("Section7"));
    s7.height = 320;
    label(s7, QStringLiteral("LblGroupSum"), QStringLiteral("成本小计：(元)"), 0, 40, 1600);
    // Adds up the 成本金额 column of the report data, which dataOf has already turned into texts with
    // two places, so the sums work from the printed figures.
    Rpt::Control &f7 = s7.add(Rpt::Kind::Function, QStringLiteral("FunSection7成本金额"));
    f7.dataField = QStringLiteral("成本金额");
    f7.format = QStringLiteral("0.00");
    f7.width = 1134;
    f7.height = 240;
    Rpt::Section &s5 = r.section(QStringLiteral("Section5"));
    label(s5, QStringLiteral("LblGroupTotal"), QStringLiteral("成本合计：(元)"), 0, 150, 1600);
    Rpt::Control &f5 = s5.add(Rpt::Kind::Function, QStringLiteral("FunSection5成本金额"));
    f5.dataField = QStringLiteral("成本金额");
    f5.format = QStringLiteral("0.00");
    f5.width = 1134;
    f5.height = 240;
    applyStyle(r, layoutName, title, true);
    r.data = dataOf(rows, InitCols, {QStringLiteral("库房"), QStringLiteral("StockID"), QStringLiteral("ClassName")});
    return r;
}

// Failures are shown in a box without a title and, unlike those of the sheets, are not written to
// the error log.
bool PdPrint::PrintInitStock(QWidget *parent, const RowSet &rows)
{
    try {
        return show(parent, initStockReport(rows));
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Information, QString());
        return false;
    }
}
