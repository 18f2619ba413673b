/*
 * Builds the two print-outs of a transfer confirmation and sends them to the preview. bill and
 * record each load a layout, attach rows read from the database and return the finished report
 * without showing it. printBill and printRecord call them, pass the result to show, and are where
 * exceptions stop. show is the single way out, so a test that sets onPreview receives both kinds
 * of report.
 */
#include "AcTransPrint.h"
#include "Connection.h"
#include "ErrLog.h"
#include "Globals.h"
#include "GspDbRecord.h"
#include "Money.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"
#include "modFunction.h"

#include <map>

namespace AcTransPrint {
namespace {
// Trimming matters for the grouping in bill as well as for display: "A1" and "A1 " must count as
// one location.
QString text(const RowSet &rs, int row, const QString &field)
{
    return rs.text(row, field).trimmed();
}

void show(QWidget *parent, const Rpt::Report &r, bool modal)
{
    if (onPreview)
        onPreview(r, modal);
    else
        Rpt::preview(r, modal, parent);
}
}

Rpt::Report bill(Connection &c, const Inputs &in)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptDjFDAcTransForm"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    // Works on this report's own sections and controls, which are passed in by reference or
    // address. The width it returns is needed later to centre the title.
    const int width = ApplyRptStyle(QStringLiteral("分店调拨确认单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);

    // One group a receiving location, the bill's lines there.
    const RowSet lines = c.query(QStringLiteral("SELECT * FROM vRptDJFDAcTransForm WHERE \"确认单号\" = ? "
                                                "ORDER BY \"分店货位\", DetailID"),
                                 {in.formNo});
    const QStringList texts{QStringLiteral("确认单号"), QStringLiteral("分店货位"), QStringLiteral("药品编码"),
                            QStringLiteral("店内码"),   QStringLiteral("药品名称"), QStringLiteral("规格"),
                            QStringLiteral("生产厂商"), QStringLiteral("单位"),     QStringLiteral("批号"),
                            QStringLiteral("有效期"),   QStringLiteral("药品类别"), QStringLiteral("自定义编码"),
                            QStringLiteral("包装"),     QStringLiteral("换算规则")};
    // Stored counts shown with their places: quantities three, money two.
    const QList<std::pair<QString, int>> figures{{QStringLiteral("数量"), 3},     {QStringLiteral("件数"), 3},
                                                 {QStringLiteral("零售价"), 2},   {QStringLiteral("批发价"), 2},
                                                 {QStringLiteral("成本价"), 2},   {QStringLiteral("合计金额"), 2},
                                                 {QStringLiteral("批发金额"), 2}, {QStringLiteral("成本金额"), 2}};
    // The column names are the texts followed by the figures. The row loop below adds its values
    // in that same order, so a field added to either list lands under its own name.
    QStringList cols = texts;
    for (const auto &f : figures)
        cols << f.first;
    // Collects row numbers by trimmed location, so a location's lines stand together whatever
    // order the database sorts the names in. Rows 0 "B1", 1 "A1" and 2 "B1 " become A1: 1 and B1:
    // 0, 2. Within a location the query's order is kept.
    std::map<QString, QVector<int>> byRoom;
    for (int i = 0; i < lines.count(); ++i)
        byRoom[text(lines, i, QStringLiteral("分店货位"))].append(i);
    QVector<QVector<QVariant>> rows;
    for (const auto &[room, members] : byRoom) {
        for (int i : members) {
            QVector<QVariant> row;
            for (const QString &f : texts)
                row << text(lines, i, f);
            for (const auto &f : figures)
                row << Money::fromStored(lines.value(i, f.first)).toString(f.second);
            rows << row;
        }
    }
    r.data = Rpt::DataSource::fromRowSet(RowSet(cols, rows));

    r.tag = QStringLiteral("调拔单据报表");
    title.caption = in.title;
    Rpt::centreTitle(title, width);
    r.control(QStringLiteral("FormNo")).caption = QStringLiteral("单号：") + in.formNo;
    r.control(QStringLiteral("CreateDate")).caption = QStringLiteral("日期：") + in.billDate.toString(QStringLiteral("yyyy-MM-dd"));
    r.control(QStringLiteral("Stock")).caption = QStringLiteral("调拨来源：") + in.source.trimmed();
    r.control(QStringLiteral("lblOperater")).caption = QStringLiteral("操作员：") + GetItemCode(in.users).trimmed();
    // Set after ApplyRptStyle, which was also given this control, so it ends up hidden whatever
    // the style did to it.
    r.control(QStringLiteral("LblRptShowSoft")).visible = false;
    return r;
}

// Trims the number and the shop's name itself, whereas bill uses the number as it is given.
Rpt::Report record(Connection &c, const QString &formNo, const QString &shopName)
{
    Rpt::Report r = GspDbRecord::layout(shopName.trimmed());
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(c, QStringLiteral("hsp_RPTGspDBReport"), QVariantList{formNo.trimmed()}).rows);
    return r;
}

// True means that the report was built and passed on, not that anything was printed.
bool printBill(QWidget *parent, Connection &c, const Inputs &in)
{
    try {
        show(parent, bill(c, in), false);
        return true;
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("FrmFDACTrans"), QStringLiteral("cmdPrint_Click"), QString::fromUtf8(e.what()));
        return false;
    }
}

// The shop's name is read from gSysPara at the time of the call, while printBill takes its title
// from Inputs. The caller gets no sign of a failure.
void printRecord(QWidget *parent, Connection &c, const QString &formNo)
{
    try {
        show(parent, record(c, formNo, gSysPara.ShopName), true);
    } catch (const std::exception &) {
        // The quality record is a courtesy print: its errors end it quietly.
    }
}
}
