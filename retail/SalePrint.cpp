/*
 * Builds the sheet for one retail bill and sends it to the preview, the printer or the test hook.
 * PrintSaleGroupByCaption loads the report form, applies the sale layout, takes the line rows from
 * SalePrintRows and then fills the captions from the bill's head and the member. The layout step
 * comes first because the title is centred in the width it returns. Delivery is the last step, so
 * a query that throws on the way leaves no half-filled sheet. The hook g_output is shared by all
 * calls and stays until it is replaced.
 */
#include "SalePrint.h"
#include "SalePrintSupport.h"

#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>

namespace {
using SalePrintSupport::memberLine;
using SalePrintSupport::saleTypeCaption;

SalePrintOutput g_output;

// Exact decimal text without trailing zeros: a quantity of 1.5 prints 1.5,
// 2 prints 2.
QString plainDecimal(const QVariant &stored)
{
    return Money::fromStored(stored).toPlainString();
}

// Fixed two decimals for the money captions: a stored 12.5 prints 12.50, where plainDecimal would
// print 12.5.
QString moneyText(const QVariant &stored)
{
    return Money::fromStored(stored).toString(2);
}

// Null prints nothing, a value that converts to a date prints as year-month-day, and other text
// prints as it is stored, so an expiry entered in words is not lost.
QString dateText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
}

// The member-day mark of the title: the day of the month with its time
// window, or the weekday (Sunday 1 .. Saturday 7, the whole day) when the
// rules go by weekday.
QString memberDayMark()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (gSysPara.HYR == 1) {
        // Qt counts Monday 1 to Sunday 7, the rules count Sunday 1 to Saturday 7: Sunday gives 7 %
        // 7 + 1 = 1, Wednesday 3 + 1 = 4, Saturday 6 + 1 = 7.
        const short weekday = static_cast<short>(now.date().dayOfWeek() % 7 + 1);
        const QVariant n = DataEnv::instance().Conn().scalar(
            QStringLiteral("SELECT COUNT(*) FROM HyRZk WHERE HyDate = ?"), {weekday});
        return n.toInt() > 0 ? QStringLiteral("(会员日)") : QString();
    }
    return GetHyDayText(static_cast<short>(now.date().day()), now.time().toString(QStringLiteral("HH:mm:ss")));
}

void setCaption(Rpt::Report &r, const QString &name, const QString &text)
{
    r.control(name).caption = text;
}
}

void SetSalePrintOutput(SalePrintOutput output)
{
    g_output = std::move(output);
}

// Reads the rooms and the lines with one query each and joins them in memory. A bill number that
// matches nothing gives a row set with columns and no rows.
RowSet SalePrintRows(const QString &formNo)
{
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    // One group per stock room of the bill, in the order the rooms appear.
    const RowSet groups = c.query(
        QStringLiteral("SELECT DISTINCT v.classid AS ClassID, COALESCE(c.StockName, v.stockid) AS ClassName "
                       "FROM vRptSaleForm v LEFT JOIN StockList c ON v.stockid = c.StockID "
                       "WHERE v.零售单号 = ? ORDER BY 1, 2"),
        {no});
    // The room name is built with the same COALESCE as in the group query, because the two texts
    // are compared below; a room without a StockList entry goes by its stock ID in both.
    const RowSet lines = c.query(
        QStringLiteral("SELECT v.*, v.classid AS ClassID, COALESCE(c.StockName, v.stockid) AS ClassName "
                       "FROM vRptSaleForm v LEFT JOIN StockList c ON v.stockid = c.StockID "
                       "WHERE v.零售单号 = ? ORDER BY v.DetailID"),
        {no});
    // The names pair up by position with the values pushed below: a column added, dropped or moved
    // here needs the same change there.
    const QStringList cols{QStringLiteral("ClassID"), QStringLiteral("ClassName"), QStringLiteral("零售单号"),
                           QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("批号"),
                           QStringLiteral("生产厂商"), QStringLiteral("厂商"), QStringLiteral("药品类别"),
                           QStringLiteral("单位"), QStringLiteral("规格"), QStringLiteral("零售单价"),
                           QStringLiteral("折扣率"), QStringLiteral("数量"), QStringLiteral("小计金额"),
                           QStringLiteral("UnitName"), QStringLiteral("自定义编码"), QStringLiteral("参考零售价"),
                           QStringLiteral("药品效期"), QStringLiteral("销售员"), QStringLiteral("监管码")};
    // A column the view does not have gives an empty text here and a null value in the next
    // helper, so a view without one of the optional columns still prints.
    auto text = [&](int i, const QString &name) {
        return lines.columnIndex(name) < 0 ? QString() : lines.text(i, name).trimmed();
    };
    auto value = [&](int i, const QString &name) {
        return lines.columnIndex(name) < 0 ? QVariant() : lines.value(i, name);
    };
    QVector<QVector<QVariant>> rows;
    for (int g = 0; g < groups.count(); ++g) {
        const QString id = groups.text(g, QStringLiteral("ClassID"));
        const QString name = groups.text(g, QStringLiteral("ClassName"));
        for (int i = 0; i < lines.count(); ++i) {
            // Both texts are compared as read, since id and name were taken untrimmed too;
            // trimming one side only would drop lines.
            if (lines.text(i, QStringLiteral("ClassID")) != id || lines.text(i, QStringLiteral("ClassName")) != name)
                continue;
            rows.push_back({id, name, text(i, QStringLiteral("零售单号")), text(i, QStringLiteral("药品编码")),
                            text(i, QStringLiteral("药品名称")), text(i, QStringLiteral("批号")),
                            text(i, QStringLiteral("生产厂商")), text(i, QStringLiteral("厂商")),
                            text(i, QStringLiteral("药品类别")), text(i, QStringLiteral("单位")),
                            text(i, QStringLiteral("规格")), plainDecimal(value(i, QStringLiteral("零售单价"))),
                            plainDecimal(value(i, QStringLiteral("折扣率"))), plainDecimal(value(i, QStringLiteral("数量"))),
                            Money::fromStored(value(i, QStringLiteral("小计金额"))).toString(4),
                            text(i, QStringLiteral("UnitName")), text(i, QStringLiteral("自定义编码")),
                            plainDecimal(value(i, QStringLiteral("参考零售价"))),
                            dateText(value(i, QStringLiteral("药品效期"))), text(i, QStringLiteral("销售员")),
                            text(i, QStringLiteral("监管码"))});
        }
    }
    return RowSet(cols, rows);
}

void PrintSaleGroupByCaption(const QString &formNo, bool reprint, QLineEdit *)
{
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptRetailGroupByCaption"));
        Rpt::Section &s6 = r.section(QStringLiteral("Section6"));
        Rpt::Control &title = r.control(QStringLiteral("CapLblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyleSale(QStringLiteral("药品零售单"), &s6, &s6, &r.section(QStringLiteral("Section1")),
                                            &title, &r.control(QStringLiteral("lblrptfoot")),
                                            &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                            &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);

        // The view has a row per bill line with the head fields repeated, so one row is enough.
        // The money columns come from SaleForm by a left join and are null when that row is
        // absent.
        const RowSet head = c.query(
            QStringLiteral("SELECT sf.TotalMoney, sf.EraseMoney, sf.PayMoney, sf.ChargeMoney, v.receiverid, v.hyid, v.saletype "
                           "FROM vRptSaleForm v LEFT JOIN SaleForm sf ON v.零售单号 = sf.SaleFormNo "
                           "WHERE v.零售单号 = ? LIMIT 1"),
            {no});
        r.data = Rpt::DataSource::fromRowSet(SalePrintRows(no));
        r.tag = QStringLiteral("销售单据报表");

        // The member-day mark follows the moment of printing, not the day of the sale, so a
        // reprint can carry another mark than the first print.
        title.caption = gSysPara.ShopName.trimmed()
                        + (reprint ? QStringLiteral("(补)药品零售单") : QStringLiteral("药品零售单")) + memberDayMark();
        Rpt::centreTitle(title, width);
        const QDateTime now = QDateTime::currentDateTime();
        setCaption(r, QStringLiteral("CapLblFormNo"),
                   QStringLiteral("单号：") + no + QStringLiteral("  时间：") + now.date().toString(QStringLiteral("yyyy-MM-dd"))
                       + QStringLiteral(" ") + now.time().toString(QStringLiteral("HH:mm:ss")));
        // Both stay empty when the head query finds nothing; the sale type and member captions
        // then come out empty too, and the money caption keeps the text of the report form.
        QString hyId;
        QVariant saleType;
        if (!head.isEmpty()) {
            setCaption(r, QStringLiteral("CapLblOperater"),
                       QStringLiteral("操作员：") + head.text(0, QStringLiteral("receiverid")).trimmed());
            setCaption(r, QStringLiteral("Fun备注"),
                       QStringLiteral("应收金额：") + moneyText(head.value(0, QStringLiteral("TotalMoney")))
                           + QStringLiteral(" 抹零金额：") + moneyText(head.value(0, QStringLiteral("EraseMoney")))
                           + QStringLiteral(" 收款金额：") + moneyText(head.value(0, QStringLiteral("PayMoney")))
                           + QStringLiteral(" 找零金额：") + moneyText(head.value(0, QStringLiteral("ChargeMoney"))));
            hyId = head.text(0, QStringLiteral("hyid")).trimmed();
            saleType = head.value(0, QStringLiteral("saletype"));
        } else {
            setCaption(r, QStringLiteral("CapLblOperater"), QStringLiteral("操作员："));
        }
        setCaption(r, QStringLiteral("LblGroup合计金额"), saleTypeCaption(saleType.toString()));
        setCaption(r, QStringLiteral("Fun会员积分"),
                   memberLine(hyId, SalePrintSupport::Points::Plain, QStringLiteral("frmSaleForm"),
                              QStringLiteral("PrintSaleGroupByCaption")));
        SalePrintSupport::deliver(r, g_output);
    } catch (const std::exception &e) {
        SalePrintSupport::reportFailure(e, c, QStringLiteral("frmSaleForm"), QStringLiteral("PrintSaleGroupByCaption"));
    }
}
