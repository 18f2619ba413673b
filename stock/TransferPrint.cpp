/*
 * Builds the two print-outs of a transfer bill and hands a finished report to the preview or to a
 * hook. bill() loads a stored layout, lets ApplyRptStyle shape it, then attaches rows and
 * captions, while gspRecord() joins a shared layout to the rows of a stored procedure. Neither
 * shows anything; the caller passes the result to show(). Database errors are not caught here, so
 * they reach the caller.
 */
#include "TransferPrint.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "GspDbRecord.h"
#include "Money.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"

#include <QFontMetrics>

std::function<void(const Rpt::Report &, bool)> TransferPrint::onShow;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The extra 120 twips (6 points) keep the text from filling the control to its very edge.
int titleWidth(const Rpt::Control &title)
{
    // Report fonts are sized in twips, so the advance is twips already.
    const QFontMetrics fm(Rpt::qtFont(title.font));
    return fm.horizontalAdvance(title.caption) + 120;
}
}

Rpt::Report TransferPrint::bill(const QString &formNo, const QString &title, const QDate &date, const QString &fromStock,
                                const QString &toStock, const QString &operId)
{
    Rpt::Report report = Rpt::Report::fromResource(QStringLiteral("RptDjTransFormCopy"));
    Rpt::Control &shopName = report.control(QStringLiteral("ShopName"));
    shopName.caption = title;
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(
        QStringLiteral("调拨管理单"), &report.section(QStringLiteral("Section4")), &report.section(QStringLiteral("Section6")),
        &report.section(QStringLiteral("Section1")), &shopName, &report.control(QStringLiteral("LblRptFoot")),
        &report.section(QStringLiteral("Section7")), &report.section(QStringLiteral("Section5")),
        &report.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    // Measured after ApplyRptStyle, which is given this control. With a report width of 9000 and a
    // title of 3000, left becomes 3000; a title wider than the report starts at 0, not at a
    // negative position.
    const int tw = titleWidth(shopName);
    shopName.width = tw;
    shopName.left = std::max(0, (width - tw) / 2);

    // One row per line, ordered by class; quantities and prices as exact
    // text, the amount rounded to the fen.
    const RowSet rs = conn().query(QStringLiteral("SELECT * FROM vRptDJTransForm WHERE \"调拨单号\" = ? ORDER BY ClassID, Seq"),
                                   {formNo.trimmed()});
    // The amount is appended last both to the names here and to each row below; the two orders
    // must stay the same.
    QStringList cols = rs.columns();
    cols << QStringLiteral("合计金额");
    const QStringList moneyCols{QStringLiteral("数量"), QStringLiteral("零售价"), QStringLiteral("批发价"),
                                QStringLiteral("成本价")};
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        for (const QString &c : moneyCols) {
            const int i = rs.columnIndex(c);
            row[i] = Money::fromStored(row[i]).toString(4);
        }
        // Multiplied from the stored values, not from the texts just put into the row, so rounding
        // happens once, on the product.
        const Money amount = Money::fromStored(rs.value(r, QStringLiteral("数量")))
            * Money::fromStored(rs.value(r, QStringLiteral("成本价")));
        row << amount.toString(2);
        rows << row;
    }
    report.data = Rpt::DataSource(cols, rows);
    report.tag = QStringLiteral("调拔单据报表");
    report.control(QStringLiteral("FormNo")).caption = QStringLiteral("单号：") + formNo.trimmed();
    report.control(QStringLiteral("CreateDate")).caption = QStringLiteral("日期：") + date.toString(QStringLiteral("yyyy-MM-dd"));
    report.control(QStringLiteral("Stock")).caption =
        QStringLiteral("源库：") + fromStock.trimmed() + QStringLiteral(" 目的库：") + toStock.trimmed();
    report.control(QStringLiteral("lblOperater")).caption = QStringLiteral("操作员：") + operId.trimmed();
    report.control(QStringLiteral("LblRptShowSoft")).visible = false;
    // The group and bill totals sum the column computed above. They line up under the detail
    // column when the settings show it, and otherwise keep their place in the layout.
    for (const char *fun : {"FunSection7合计金额", "FunSection5合计金额"}) {
        Rpt::Control &f = report.control(QString::fromUtf8(fun));
        f.dataField = QStringLiteral("合计金额");
        f.visible = true;
        const Rpt::Control *col = report.findControl(QStringLiteral("txt合计金额"));
        if (col && col->visible) {
            f.left = col->left;
            f.width = col->width;
        }
    }
    return report;
}

Rpt::Report TransferPrint::gspRecord(const QString &formNo, const QString &shopName)
{
    Rpt::Report report = GspDbRecord::layout(shopName);
    report.data = Rpt::DataSource::fromRowSet(
        Procedures::call(conn(), QStringLiteral("hsp_RPTGspDBReport"), {formNo.trimmed()}).rows);
    return report;
}

void TransferPrint::show(const Rpt::Report &report, bool modal, QWidget *parent, std::function<void()> onClose)
{
    // With a hook set no window opens, and onClose is dropped without being run.
    if (onShow) {
        onShow(report, modal);
        return;
    }
    Rpt::preview(report, modal, parent, std::move(onClose));
}
