/*
 * Builds the sheet for one retail return bill and sends it out by the same route as the sale
 * sheet. print() loads and styles the report form, takes its lines from rows(), adds the captions
 * from the bill's header and the caller's amounts, and delivers last, so an error on the way
 * leaves nothing printed. Lines and header are read only for a checked bill; for another bill the
 * sheet has no lines, and its clerk, sale type and member stay empty. The output hook here is
 * separate from the one of the sale sheet.
 */
#include "SaleTHPrint.h"
#include "SalePrintSupport.h"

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
}

void SaleTHPrint::setOutput(SalePrintOutput output)
{
    g_output = std::move(output);
}

RowSet SaleTHPrint::rows(const QString &formNo)
{
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    // The inner joins drop a line whose medicine is not in MediInfo, and Checkerout = '1' drops
    // the lines of an unchecked bill. Unit, factory and room are left joins: without a match the
    // unit and the room print their ID and the factory prints empty.
    const RowSet lines = c.query(
        QStringLiteral("SELECT D.THStockID AS ClassID, COALESCE(C.StockName, D.THStockID) AS ClassName, "
                       "D.SaleTHFormNo AS no, D.MediID, M.MediName, D.BatchNo, COALESCE(FA.FactoryName, '') AS FactoryName, "
                       "COALESCE(U.UnitName, D.UnitID) AS UnitName, COALESCE(M.Spec, '') AS Spec, D.THPrice, D.Quantity, "
                       "D.Amount, M.CustomID, D.THSalerID "
                       "FROM SaleTHFormDetail D "
                       "INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                       "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN StockList C ON C.StockID = D.THStockID "
                       "WHERE F.Checkerout = '1' AND D.SaleTHFormNo = ? ORDER BY D.DetailID"),
        {no});
    // These names match the values pushed below by position, so both lists must change together.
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
            // The price keeps its sign and only quantity and amount are turned: 2 pieces at 12.75
            // with a stored amount of 25.5 print as 12.75, -2 and -25.5000.
            const Money price = Money::fromStored(lines.value(i, QStringLiteral("THPrice")));
            const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
            out.push_back({room, lines.value(i, 1).toString().trimmed(), no, lines.text(i, QStringLiteral("MediID")).trimmed(),
                           lines.text(i, QStringLiteral("MediName")).trimmed(),
                           lines.text(i, QStringLiteral("BatchNo")).trimmed(),
                           lines.text(i, QStringLiteral("FactoryName")).trimmed(),
                           lines.text(i, QStringLiteral("UnitName")).trimmed(),
                           lines.text(i, QStringLiteral("Spec")).trimmed(), price.toPlainString(),
                           // The line's stored refund, as the bill's total adds it.
                           (-qty).toPlainString(),
                           (-Money::fromStored(lines.value(i, QStringLiteral("Amount")))).toString(4),
                           lines.text(i, QStringLiteral("CustomID")).trimmed(),
                           lines.text(i, QStringLiteral("THSalerID")).trimmed()});
        }
    }
    return RowSet(cols, out);
}

void SaleTHPrint::print(const QString &formNo, const QString &title, bool againPrint, const Amounts &amounts,
                        std::function<void()> onClose)
{
    // Taken outside the try block because the handler passes it on for its error list.
    Connection &c = DataEnv::instance().Conn();
    const QString no = formNo.trimmed();
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptSaleThGroupByCaption"));
        Rpt::Section &s6 = r.section(QStringLiteral("Section6"));
        Rpt::Control &cap = r.control(QStringLiteral("capShopName"));
        int goPaper = 0, rowHeight = 0;
        // The returned width is what the title is centred in, so this call comes before
        // centreTitle.
        const int width = ApplyRptStyleSale(QStringLiteral("药品零退单"), &s6, &s6, &r.section(QStringLiteral("Section1")),
                                            &cap, &r.control(QStringLiteral("lblrptfoot")),
                                            &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                            &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(rows(no));
        r.tag = QStringLiteral("销售退货单据报表");

        cap.caption = title;
        Rpt::centreTitle(cap, width);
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
            // The text is trimmed first, so a clerk field of spaces counts as empty and the lookup
            // in the lines runs.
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
        // A reprint ignores amounts and prints the three labels with blanks; on a first print the
        // caller's texts go in unchanged, with no formatting here.
        r.control(QStringLiteral("Fun备注")).caption =
            againPrint ? QStringLiteral("应返金额：     ") + QStringLiteral("  实返金额：     ") + QStringLiteral("  找零金额：     ")
                       : QStringLiteral("应返金额：") + amounts.total + QStringLiteral("  实返金额：") + amounts.paid
                             + QStringLiteral("  找零金额：") + amounts.change;
        r.control(QStringLiteral("LblGroup合计金额")).caption = SalePrintSupport::saleTypeCaption(saleType);
        // An empty member ID gives an empty caption without touching the member connection; a
        // failed read is logged under this module's name.
        r.control(QStringLiteral("Fun会员积分")).caption = SalePrintSupport::memberLine(
            hyId, SalePrintSupport::Points::Plain, Module, QStringLiteral("PrintSaleTH"));
        // onClose is moved away here and is of use only when the report goes to the preview.
        SalePrintSupport::deliver(r, g_output, std::move(onClose));
    } catch (const std::exception &e) {
        SalePrintSupport::reportFailure(e, c, Module, QStringLiteral("cmdcheck_Click"));
    }
}
