#include "SaleTHPrint.h"

#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <QFontMetrics>

namespace {
SalePrintOutput g_output;

const QString Module = QStringLiteral("frmsaleTHform");

// The member line read on the member connection; empty when the member or
// the connection cannot be read, so the print-out never stops for it.
QString memberLine(const QString &hyId)
{
    if (hyId.trimmed().isEmpty())
        return QString();
    try {
        if (!OpenHyConn())
            return QString();
        const RowSet rs = gHyConn().query(QStringLiteral("SELECT HyID, HyName, HyJf FROM HyInfo WHERE HyID = ?"),
                                          {hyId.trimmed()});
        if (rs.isEmpty())
            return QString();
        return QStringLiteral("编号：") + hyId.trimmed() + QStringLiteral("-") + rs.text(0, QStringLiteral("HyName")).trimmed()
               + QStringLiteral(" ") + QStringLiteral("积分：")
               + Money::fromStored(rs.value(0, QStringLiteral("HyJf"))).toPlainString();
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("PrintSaleTH"), e.text(), &e.dbErrors());
        return QString();
    }
}

QString saleTypeCaption(const QString &saleType)
{
    bool ok = false;
    const int t = saleType.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    switch (t) {
    case 0: return QStringLiteral("现金金额:");
    case 1: return QStringLiteral("市保金额:");
    case 2: return QStringLiteral("省保金额:");
    case 3: return QStringLiteral("铁保金额:");
    default: return QString();
    }
}
}

void SaleTHPrint::setOutput(SalePrintOutput output)
{
    g_output = std::move(output);
}

RowSet SaleTHPrint::rows(const QString &formNo)
{
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    const RowSet lines = c.query(
        QStringLiteral("SELECT D.THStockID AS ClassID, COALESCE(C.StockName, D.THStockID) AS ClassName, "
                       "D.SaleTHFormNo AS no, D.MediID, M.MediName, D.BatchNo, COALESCE(FA.FactoryName, '') AS FactoryName, "
                       "COALESCE(U.UnitName, D.UnitID) AS UnitName, COALESCE(M.Spec, '') AS Spec, D.THPrice, D.Quantity, "
                       "M.CustomID, D.THSalerID "
                       "FROM SaleTHFormDetail D "
                       "INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                       "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN StockList C ON C.StockID = D.THStockID "
                       "WHERE F.Checkerout = '1' AND D.SaleTHFormNo = ? ORDER BY D.DetailID"),
        {no});
    const QStringList cols{QStringLiteral("ClassID"), QStringLiteral("ClassName"), QStringLiteral("零退单号"),
                           QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("批号"),
                           QStringLiteral("生产厂商"), QStringLiteral("单位"), QStringLiteral("规格"),
                           QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("小计金额"),
                           QStringLiteral("CustomID"), QStringLiteral("THSALERID")};
    // One group per room, in the order the rooms first appear.
    QStringList rooms;
    for (int i = 0; i < lines.count(); ++i)
        if (!rooms.contains(lines.value(i, 0).toString()))
            rooms << lines.value(i, 0).toString();
    QVector<QVector<QVariant>> out;
    for (const QString &room : rooms) {
        for (int i = 0; i < lines.count(); ++i) {
            if (lines.value(i, 0).toString() != room)
                continue;
            const Money price = Money::fromStored(lines.value(i, QStringLiteral("THPrice")));
            const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
            out.push_back({room, lines.value(i, 1).toString().trimmed(), no, lines.text(i, QStringLiteral("MediID")).trimmed(),
                           lines.text(i, QStringLiteral("MediName")).trimmed(),
                           lines.text(i, QStringLiteral("BatchNo")).trimmed(),
                           lines.text(i, QStringLiteral("FactoryName")).trimmed(),
                           lines.text(i, QStringLiteral("UnitName")).trimmed(),
                           lines.text(i, QStringLiteral("Spec")).trimmed(), price.toPlainString(),
                           (-qty).toPlainString(), (-(price * qty)).toString(4),
                           lines.text(i, QStringLiteral("CustomID")).trimmed(),
                           lines.text(i, QStringLiteral("THSalerID")).trimmed()});
        }
    }
    return RowSet(cols, out);
}

void SaleTHPrint::print(const QString &formNo, const QString &title, bool againPrint, const Amounts &amounts)
{
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptSaleThGroupByCaption"));
        Rpt::Section &s6 = r.section(QStringLiteral("Section6"));
        Rpt::Control &cap = r.control(QStringLiteral("capShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyleSale(QStringLiteral("药品零退单"), &s6, &s6, &r.section(QStringLiteral("Section1")),
                                            &cap, &r.control(QStringLiteral("lblrptfoot")),
                                            &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                            &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(rows(no));
        r.tag = QStringLiteral("销售退货单据报表");

        cap.caption = title;
        const QFontMetrics fm(Rpt::qtFont(cap.font));
        const int titleWidth = pixelsToTwipsX(fm.horizontalAdvance(cap.caption)) + 120;
        cap.width = titleWidth;
        cap.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
        r.control(QStringLiteral("capFormNo")).caption = QStringLiteral("退货单号：") + no;

        const RowSet head = c.query(
            QStringLiteral("SELECT UserID, SalerThID, Hyid, saletype FROM SaleTHForm WHERE SaleTHFormNo = ? AND Checkerout = '1'"),
            {no});
        QString hyId;
        QString saleType;
        QString clerk;
        if (!head.isEmpty()) {
            hyId = head.text(0, QStringLiteral("Hyid")).trimmed();
            saleType = head.text(0, QStringLiteral("saletype"));
            clerk = head.text(0, QStringLiteral("SalerThID")).trimmed();
            // The header's clerk may be empty: the first line's clerk then.
            if (clerk.isEmpty()) {
                const RowSet first = c.query(QStringLiteral("SELECT THSalerID FROM SaleTHFormDetail WHERE SaleTHFormNo = ? "
                                                            "ORDER BY DetailID LIMIT 1"),
                                             {no});
                if (!first.isEmpty())
                    clerk = first.value(0, 0).toString().trimmed();
            }
        }
        r.control(QStringLiteral("capGHS")).caption =
            QStringLiteral("操作员：") + (head.isEmpty() ? QString() : head.text(0, QStringLiteral("UserID")).trimmed());
        r.control(QStringLiteral("caplblsalerthid")).caption = QStringLiteral("退货员：") + clerk;
        r.control(QStringLiteral("Fun备注")).caption =
            againPrint ? QStringLiteral("应返金额：     ") + QStringLiteral("  实返金额：     ") + QStringLiteral("  找零金额：     ")
                       : QStringLiteral("应返金额：") + amounts.total + QStringLiteral("  实返金额：") + amounts.paid
                             + QStringLiteral("  找零金额：") + amounts.change;
        r.control(QStringLiteral("LblGroup合计金额")).caption = saleTypeCaption(saleType);
        r.control(QStringLiteral("Fun会员积分")).caption = memberLine(hyId);

        const bool toPreview = gStation.PrePrint != 0;
        if (g_output)
            g_output(r, toPreview);
        else if (toPreview)
            Rpt::preview(r, false);
        else
            Rpt::printOut(r, false);
    } catch (const std::exception &e) {
        QString text;
        QStringList dbErrors = c.lastErrors();
        if (const auto *db = dynamic_cast<const DbError *>(&e)) {
            text = db->text();
            dbErrors = db->dbErrors();
        } else {
            text = QString::fromUtf8(e.what());
        }
        WriteErrLog(Module, QStringLiteral("cmdcheck_Click"), text, &dbErrors);
        Msg::box(QStringLiteral("打印失败 ") + QStringLiteral("\n") + text, Msg::OK, Msg::Information,
                 QStringLiteral("警告"));
    }
}
