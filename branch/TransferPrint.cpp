/*
 * Builds two reports from the lines of one transfer bill and shows them as previews. Each builder
 * loads a report resource, lets ApplyRptStyle lay it out, reads its lines from vRptDJFDTransForm
 * by bill number, reshapes them into the columns of the report and then sets the captions. The
 * print functions wrap the builders: they pass the result to show and turn exceptions into a log
 * entry and false. Captions and positions are set after ApplyRptStyle, because they build on the
 * page width and the layout it yields.
 */
#include "TransferPrint.h"
#include "Connection.h"
#include "ErrLog.h"
#include "Globals.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "modFunction.h"

#include <QFontMetrics>
#include <algorithm>
#include <map>

namespace TransferPrint {
namespace {
const QString Module = QStringLiteral("frmFdTrans");

// Trimmed so that padded database values print cleanly and compare equal when they serve as group
// keys.
QString text(const RowSet &rs, int row, const QString &field)
{
    return rs.text(row, field).trimmed();
}

// Gives formatted text, not a number: the decimals are fixed here, before the report sees the
// value.
QString money(const RowSet &rs, int row, const QString &field, int decimals)
{
    return Money::fromStored(rs.value(row, field)).toString(decimals);
}

// With onPreview set no window opens, and parent and modal play no part.
void show(QWidget *parent, const Rpt::Report &r, bool modal)
{
    if (onPreview)
        onPreview(r);
    else
        Rpt::preview(r, modal, parent);
}
}

// Runs two queries, one for the groups and one for the lines, and joins them in memory so that the
// lines of a group follow one another. Errors from the database or the layout are left to the
// caller.
Rpt::Report transferBill(Connection &c, const Inputs &in)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptDjFDTransForm"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("分店调拨管理单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);

    // One group a receiving location and information text, the bill's lines
    // there in location-number order.
    const RowSet groups = c.query(QStringLiteral("SELECT DISTINCT \"分店货位\", \"调拨单号\", \"信息\" FROM vRptDJFDTransForm "
                                                 "WHERE \"调拨单号\" = ? ORDER BY \"分店货位\", \"信息\""),
                                  {in.formNo});
    // DetailID settles the order of lines that share a location number, so repeated prints of a
    // bill agree.
    const RowSet lines = c.query(QStringLiteral("SELECT * FROM vRptDJFDTransForm WHERE \"调拨单号\" = ? "
                                                "ORDER BY \"货位号\", DetailID"),
                                 {in.formNo});
    // Holds line indexes by receiving location and information text. Appending in query order
    // keeps the location-number order within each group.
    std::map<std::pair<QString, QString>, QVector<int>> byGroup;
    for (int i = 0; i < lines.count(); ++i)
        byGroup[{text(lines, i, QStringLiteral("分店货位")), text(lines, i, QStringLiteral("信息"))}].append(i);
    const QStringList texts{QStringLiteral("调拨单号"), QStringLiteral("分店货位"), QStringLiteral("信息"),
                            QStringLiteral("货位号"),   QStringLiteral("药品编码"), QStringLiteral("店内码"),
                            QStringLiteral("药品名称"), QStringLiteral("规格"),     QStringLiteral("生产厂商"),
                            QStringLiteral("单位"),     QStringLiteral("批号"),     QStringLiteral("有效期"),
                            QStringLiteral("药品类别"), QStringLiteral("剂型"),     QStringLiteral("自定义编码"),
                            QStringLiteral("包装"),     QStringLiteral("换算规则"), QStringLiteral("质量状况"),
                            QStringLiteral("验收结论")};
    // Stored counts shown with their places: quantities three, money two.
    const QList<std::pair<QString, int>> figures{{QStringLiteral("数量"), 3},     {QStringLiteral("件数"), 3},
                                                 {QStringLiteral("零售价"), 2},   {QStringLiteral("批发价"), 2},
                                                 {QStringLiteral("成本价"), 2},   {QStringLiteral("合计金额"), 2},
                                                 {QStringLiteral("批发金额"), 2}};
    // Text columns come first, then the figures; each row below must be filled in this same order,
    // since values are matched to columns by position. With 19 texts, 数量 has index 19 and 批发金额
    // index 25.
    QStringList cols = texts;
    for (const auto &f : figures)
        cols << f.first;
    QVector<QVector<QVariant>> rows;
    // Walks the groups query rather than the map, so the groups print in the database's sort order
    // and not in that of QString comparison.
    for (int g = 0; g < groups.count(); ++g) {
        const auto it = byGroup.find({text(groups, g, QStringLiteral("分店货位")), text(groups, g, QStringLiteral("信息"))});
        // The groups and lines come from separate queries, so a group may find no lines; it is
        // then left out.
        if (it == byGroup.end())
            continue;
        for (int i : it->second) {
            QVector<QVariant> row;
            for (const QString &f : texts)
                row << text(lines, i, f);
            for (const auto &f : figures)
                row << money(lines, i, f.first, f.second);
            rows << row;
        }
    }
    r.data = Rpt::DataSource::fromRowSet(RowSet(cols, rows));

    r.tag = QStringLiteral("调拔单据报表");
    // The caption must be set before centring, which works from the title's text and the width
    // returned by ApplyRptStyle.
    title.caption = in.title;
    Rpt::centreTitle(title, width);
    r.control(QStringLiteral("FormNo")).caption = QStringLiteral("单号：") + in.formNo;
    r.control(QStringLiteral("CreateDate")).caption = QStringLiteral("日期：") + in.billDate.toString(QStringLiteral("yyyy-MM-dd"));
    r.control(QStringLiteral("lblOperater")).caption = QString();
    r.control(QStringLiteral("lblNote3_1")).caption = QString();
    // The subtotal caption, and under it the signatures of the group: a
    // label prints on one line, so the second line is a label of its own.
    Rpt::Control &subtotal = r.control(QStringLiteral("LblGroupMOney"));
    subtotal.caption = QStringLiteral("小计金额：(元)");
    Rpt::Control &signatures = r.control(QStringLiteral("LblOperNote"));
    // Only the id part of the operator box is printed. The other names and the tick boxes stay
    // blank, to be filled in by hand on paper.
    signatures.caption = QStringLiteral("开票员:") + GetItemCode(in.users)
                         + QStringLiteral("     保管员:                   复核人:                  验收人:               "
                                          "验收结论：口 合格    口 不合格     质量状况：符合规定 口     不符合规定 口");
    // Font, left edge and visibility follow the subtotal label, so a layout that changes or hides
    // the subtotal does the same to the signatures.
    signatures.font = subtotal.font;
    signatures.left = subtotal.left;
    // Starts below the subtotal or the row height, whichever reaches further down: top 60, height
    // 240 and row height 360 give max(300, 360) + 40 = 400.
    signatures.top = std::max(subtotal.top + subtotal.height, rowHeight) + 40;
    signatures.visible = subtotal.visible;
    Rpt::Section &groupFoot = r.section(QStringLiteral("Section7"));
    Rpt::Control &rule = r.control(QStringLiteral("HSection7Line1"));
    // The rule moves below the signatures and the section grows to hold it, but never shrinks.
    // Signatures at 400 with height 240 put the rule at 700 and need a section height of at least
    // 740.
    rule.top = signatures.top + signatures.height + 60;
    groupFoot.height = std::max(groupFoot.height, rule.top + 40);
    // Has to follow ApplyRptStyle, which is given this label too and could otherwise decide its
    // visibility.
    r.control(QStringLiteral("LblRptShowSoft")).visible = false;
    return r;
}

// Lists the lines ungrouped, one query being enough; that is why ApplyRptStyle gets nullptr where
// the transfer bill passes its group foot.
Rpt::Report herbalRecord(Connection &c, const Inputs &in)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptZyZdReport"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("中药装斗记录"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), nullptr, &r.section(QStringLiteral("Section5")),
                                    &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    const RowSet lines = c.query(QStringLiteral("SELECT \"药品名称\", \"规格\", \"生产厂商\", \"单位\", \"数量\" "
                                                "FROM vRptDJFDTransForm WHERE \"调拨单号\" = ? ORDER BY \"货位号\", DetailID"),
                                 {in.formNo});
    // The report's own column names, some differing from the view's: 药品名称 becomes 品名, 生产厂商 becomes
    // 生产厂家 and 数量 becomes 装斗数量.
    const QStringList cols{QStringLiteral("品名"), QStringLiteral("规格"),     QStringLiteral("生产厂家"),
                           QStringLiteral("生产日期"), QStringLiteral("单位"), QStringLiteral("装斗数量"),
                           QStringLiteral("备注"), QStringLiteral("操作人"),   QStringLiteral("质量状况"),
                           QStringLiteral("复核人")};
    QVector<QVector<QVariant>> rows;
    // Values are matched to cols by position. Production date, remark, operator, quality and
    // checker have no source in the query and stay empty, yet need their places or the later
    // values would shift.
    for (int i = 0; i < lines.count(); ++i)
        rows << QVector<QVariant>{text(lines, i, QStringLiteral("药品名称")), text(lines, i, QStringLiteral("规格")),
                                  text(lines, i, QStringLiteral("生产厂商")), QString(),
                                  text(lines, i, QStringLiteral("单位")), money(lines, i, QStringLiteral("数量"), 3),
                                  QString(), QString(), QString(), QString()};
    r.data = Rpt::DataSource::fromRowSet(RowSet(cols, rows));

    r.tag = in.caption;
    // Uses the name part of the receiving store, whereas printTransferBill looks the store up by
    // its code part.
    title.caption = GetItemName(in.toStore) + QStringLiteral("中药装斗记录");
    Rpt::centreTitle(title, width);
    r.control(QStringLiteral("lblCondition")).caption = QString();
    r.control(QStringLiteral("Label8")).caption = QStringLiteral("装斗日期：") + in.billDate.toString(QStringLiteral("yyyy-MM-dd"));
    r.windowMaximised = true;
    return r;
}

// The preview is shown before the settlement sheet is considered, so false can also mean that the
// preview opened and a later step failed. True doesn't tell whether a sheet was printed.
bool printTransferBill(QWidget *parent, Connection &c, const Inputs &in)
{
    try {
        show(parent, transferBill(c, in), false);
        // The settlement sheet follows for a franchise store, when the
        // workstation asks for it; the store's type is the stored one.
        if (gSysPara.PrintFdDbJsd == 1) {
            // A store not found in FdInfo gives an invalid value, and any type but 2 fails the
            // test; in both cases the sheet is left out and the call still succeeds.
            const QVariant type = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {GetItemCode(in.toStore)});
            if (type.isValid() && type.toInt() == 2)
                PrintDjText(in.formNo, QStringLiteral("2"), gCurUser.UserID);
        }
        return true;
    } catch (const std::exception &e) {
        // Only exceptions derived from std::exception are caught here; others pass on to the
        // caller.
        WriteErrLog(Module, QStringLiteral("cmdPrint_Click"), QString::fromUtf8(e.what()));
        return false;
    }
}

// Differs from printTransferBill in its modal preview and in having no settlement sheet after it.
bool printHerbalRecord(QWidget *parent, Connection &c, const Inputs &in)
{
    try {
        show(parent, herbalRecord(c, in), true);
        return true;
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("Command2_Click"), QString::fromUtf8(e.what()));
        return false;
    }
}
}
