/*
 * Composes customer receipts and in-store tickets from the rows of one bill and sends them to the
 * raw port or the default printer. The PrintSale and PrintSaleTH routines read the bill once and
 * pass the same rows to a layout wrapper for each output that is on; the wrappers merely fix
 * width, price padding and output kind for receipt() or detail(). Both of those walk the rows in
 * order and close a subtotal when the next row names another salesperson, so they rely on the sort
 * order of the query. Cells throws on a value it cannot read, which costs the ticket that line and
 * not the rest. Drawer and cutter commands go out after the ticket is finished.
 */
#include "mod76PosPrint.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "PosTicketCore.h"
#include "ReceiptPrinter.h"
#include "RowSet.h"


using namespace PosTicket;

namespace {

const QString Module = QStringLiteral("mod76PosPrint");

// Reads the cells of one row; every failure leaves out the line being built.
class Cells {
public:
    // Keeps a reference, so the row set must outlive this object. The row number is not checked
    // here but at each read, which lets a caller construct one for an empty set.
    Cells(const RowSet &rs, int row) : m_rs(rs), m_row(row) {}
    // A null cell is an empty text here, not a failure; the line still prints with its label.
    QString text(const QString &column) const
    {
        const QVariant v = cell(column);
        return v.isNull() ? QString() : plain(v).trimmed();
    }
    Money money(const QString &column) const { return needNumber(cell(column)); }
    QString amountOf(const QString &column) const { return amount(money(column)); }
    // The plain text of a number cell (a price's width counts these characters).
    QString plainOf(const QString &column) const
    {
        // Unlike text(), a null throws, so a missing quantity removes the whole line instead of
        // leaving a gap after the label.
        const QVariant v = cell(column);
        if (v.isNull())
            throw Unreadable{};
        return plain(v).trimmed();
    }

private:
    QVariant cell(const QString &column) const
    {
        // Turns a row outside the set into the same exception as an unreadable cell, so callers
        // need one way of handling both.
        if (m_row < 0 || m_row >= m_rs.count())
            throw Unreadable{};
        return m_rs.value(m_row, column);
    }
    const RowSet &m_rs;
    int m_row;
};

// Never throws, because the grouping calls it outside put(). A missing name and an unreadable one
// both come back empty and so fall into the same group.
QString salesperson(const RowSet &rs, int row)
{
    try {
        return Cells(rs, row).text(QStringLiteral("销售员"));
    } catch (...) {
        return {};
    }
}

// Header amounts are repeated on every row of the bill, so the first row is enough. A failed read
// gives a default Money, and the receipt goes on.
Money moneyOr0(const RowSet &rs, const QString &column)
{
    try {
        return Cells(rs, 0).money(column);
    } catch (...) {
        return {};
    }
}

QString textOr(const RowSet &rs, const QString &column)
{
    try {
        return Cells(rs, 0).text(column);
    } catch (...) {
        return {};
    }
}

// The two widths and two outputs of one ticket.
struct Layout {
    int width = 40;      // 40 or 32 columns
    // Example: a price whose plain text is "12.5" has 4 characters, so with a pad of 8 it is
    // followed by 4 spaces. The count is taken from the plain text, not from the formatted amount
    // that is printed.
    int pricePad = 8;    // the count the price's plain text is padded to
    bool printer = false;
    bool wide() const { return width == 40; }
};

// Any kind other than "1" or "2" throws, as does a missing first row. Callers therefore build this
// line inside put(), which leaves it out.
QString timeLine(const RowSet &rs, const QString &kind)
{
    const QString at = Cells(rs, 0).text(QStringLiteral("销售时间"));
    if (kind == QLatin1String("1"))
        return QStringLiteral("销售时间：") + at;
    if (kind == QLatin1String("2"))
        return QStringLiteral("退货时间：") + at;
    throw Unreadable{};
}

QString code(const Cells &c)
{
    // The station setting decides which of the two codes is shown as the ID; there is no fallback
    // to the other when the chosen one is empty.
    return gStation.SaleDnm != 0 ? c.text(QStringLiteral("店内码")) : c.text(QStringLiteral("药品编码"));
}

// The lines of one drug.
void drugLines(Output &out, const RowSet &rs, int r, const Layout &l)
{
    // Each line has its own put(), so an unreadable price loses the price line while the drug's
    // other lines still print.
    const Cells c(rs, r);
    const QString price = QStringLiteral("零售单价");
    if (l.wide()) {
        put(out, [&] { return QStringLiteral("ID：") + pad(code(c), 13) + QStringLiteral("监管码：") + c.text(QStringLiteral("监管码")); });
        put(out, [&] { return QStringLiteral("通用名：") + cutPad(c.text(QStringLiteral("药品名称")), 10) + QStringLiteral("批号：") + c.text(QStringLiteral("批号")); });
        put(out, [&] { return QStringLiteral("生产厂家：") + pad(cut(c.text(QStringLiteral("厂商")), 8), 9) + QStringLiteral("规格：") + c.text(QStringLiteral("规格")); });
        put(out, [&] {
            return QStringLiteral("单价：") + c.amountOf(price) + spaces(l.pricePad - int(c.plainOf(price).size()))
                + QStringLiteral("数量：") + pad(c.plainOf(QStringLiteral("数量")), 4) + QStringLiteral("金额：")
                + c.amountOf(QStringLiteral("小计金额"));
        });
        return;
    }
    // The narrow layout spreads the same facts over five lines instead of four. The drug name gets
    // a line to itself and is cut at 20 instead of 10.
    put(out, [&] { return QStringLiteral("ID:") + pad(code(c), 6) + QStringLiteral("监管码:") + c.text(QStringLiteral("监管码")); });
    put(out, [&] { return QStringLiteral("通用名:") + cut(c.text(QStringLiteral("药品名称")), 20); });
    put(out, [&] { return QStringLiteral("生产厂家:") + cut(c.text(QStringLiteral("厂商")), 11); });
    put(out, [&] { return QStringLiteral("批号:") + pad(cut(c.text(QStringLiteral("批号")), 12), 13) + QStringLiteral("规格:") + cut(c.text(QStringLiteral("规格")), 10); });
    put(out, [&] {
        return QStringLiteral("单价:") + c.amountOf(price) + spaces(l.pricePad - int(c.plainOf(price).size()))
            + QStringLiteral("数量:") + pad(c.plainOf(QStringLiteral("数量")), 4) + QStringLiteral("金额:")
            + c.amountOf(QStringLiteral("小计金额"));
    });
}

// The read throws before the addition takes place, so a failure leaves the sum as it was, and the
// subtotal covers the readable rows.
void addAmount(Money &sum, const RowSet &rs, int r)
{
    try {
        sum += Cells(rs, r).money(QStringLiteral("小计金额"));
    } catch (...) {
        // An unreadable amount adds nothing.
    }
}

// For salespersons A, A, B the groups end at rows 1 and 2. It compares neighbours only: an order
// of A, B, A would give three groups, which is why the query sorts by salesperson.
bool groupEnds(const RowSet &rs, int r)
{
    return r + 1 >= rs.count() || salesperson(rs, r + 1) != salesperson(rs, r);
}

// Prints one customer receipt: heading, bill data, the drugs grouped by salesperson, totals and
// footer. The header values are read up front with the forgiving helpers, so a bad one cannot stop
// the ticket halfway.
void receipt(Output &out, const RowSet &rs, const QString &kind, const QString &footer, const Layout &l)
{
    const QString saleType = textOr(rs, QStringLiteral("销售方式"));
    const Money total = moneyOr0(rs, QStringLiteral("合计金额"));
    const Money paid = moneyOr0(rs, QStringLiteral("实收金额"));
    const Money change = moneyOr0(rs, QStringLiteral("找零金额"));
    const QString hyid = textOr(rs, QStringLiteral("会员号"));
    // Stays unset when there is no member or the lookup yields nothing; the two layouts below
    // react differently to that.
    std::optional<QString> points;
    if (!hyid.isEmpty())
        points = memberPoints(hyid);

    const QString shop = gSysPara.ShopName;
    if (l.printer && l.wide())
        out.setFont(QString(), 9);
    else if (l.printer)
        out.setFont(QString(), 10);
    // The wide layout uses a fixed indent of 10 for the shop name, the narrow one centres it. On
    // the printer the wide layout then switches to a smaller face for everything after the name.
    if (l.wide()) {
        out.line(spaces(10) + shop);
        if (l.printer)
            out.setFont(QStringLiteral("黑体"), 8);
    } else {
        out.line(centred(shop, l.width));
    }
    const int titleLead = l.wide() ? 13 : 8;
    // Another kind prints neither a title nor a time, but the rest of the receipt follows.
    if (kind == QLatin1String("1") || kind == QLatin1String("2")) {
        out.line(spaces(titleLead) + (kind == QLatin1String("1") ? QStringLiteral("销  售  凭  据") : QStringLiteral("退  货  凭  据")));
        put(out, [&] { return timeLine(rs, kind); });
    }
    const Cells first(rs, 0);
    if (l.wide()) {
        put(out, [&] {
            return QStringLiteral("操作员：") + pad(first.text(QStringLiteral("收银员")), 5) + QStringLiteral("单据号：")
                + first.text(QStringLiteral("零售单号"));
        });
        // Without a member the wide layout prints the line with blanks to fill in; with a member
        // whose points are unknown it prints no member line at all.
        if (hyid.isEmpty())
            out.line(QStringLiteral("会员号：") + spaces(15) + QStringLiteral("会员积分："));
        else if (points)
            out.line(QStringLiteral("会员号：") + pad(hyid, 15) + QStringLiteral("会员积分：") + *points);
    } else {
        put(out, [&] { return QStringLiteral("单据号：") + first.text(QStringLiteral("零售单号")); });
        // The narrow layout leaves the member lines out when there is no member, and still shows
        // the number when the points are unknown.
        if (!hyid.isEmpty()) {
            out.line(QStringLiteral("会员号：") + hyid);
            if (points)
                out.line(QStringLiteral("会员积分：") + *points);
        }
    }
    out.line(hyphens(l.width));

    // Starts empty, so a heading appears whenever a name differs from the row before; leading rows
    // without a salesperson get no heading but still get a subtotal.
    QString group;
    Money subtotal;
    for (int r = 0; r < rs.count(); ++r) {
        const QString saler = salesperson(rs, r);
        if (saler != group) {
            group = saler;
            subtotal = Money();
            const Cells c(rs, r);
            if (l.wide())
                put(out, [&] { return QStringLiteral("营业员：") + saler; });
            else
                put(out, [&] { return QStringLiteral("营业员：") + pad(saler, 5) + QStringLiteral("操作员：") + c.text(QStringLiteral("收银员")); });
        }
        drugLines(out, rs, r, l);
        addAmount(subtotal, rs, r);
        // Tested after the row's amount was added, so the subtotal includes the last row of its
        // group.
        if (groupEnds(rs, r))
            out.line(QStringLiteral("小计金额：") + amount(subtotal));
    }
    out.line(hyphens(l.width));

    static const QStringList totalLabels{QStringLiteral("现金合计："), QStringLiteral("市保合计："),
                                         QStringLiteral("省保合计："), QStringLiteral("铁保合计：")};
    bool digit = false;
    const int type = saleType.toInt(&digit);
    // Accepts exactly one digit from 0 to 3: "1" selects the second label, while "01", "7" and an
    // empty text print no total line. The size test is what rejects "01", which toInt() would read
    // as 1.
    if (digit && saleType.size() == 1 && type >= 0 && type < totalLabels.size())
        out.line(totalLabels.at(type) + amount(total));
    out.line(QStringLiteral("实收金额：") + amount(paid));
    out.line(QStringLiteral("找零金额：") + amount(change));
    out.line(footer);
    feedRows(out);
    // The ticket is completed before the drawer and the cutter are addressed; cutting first would
    // cut ahead of the text.
    out.finish();
    // Applies to returns as well as sales. Both commands go to the port DKNAME even when the
    // ticket itself went to the default printer.
    if (drawerOn())
        OpenQx();
    if (cutOn())
        CutPaper();
}

// Prints one section per salesperson, each with its own title, time and bill number, so that the
// slip can be read by section. The sale type is taken from the first row and holds for all
// sections.
void detail(Output &out, const RowSet &rs, const QString &kind, const Layout &l)
{
    const QString saleType = textOr(rs, QStringLiteral("销售方式"));
    static const QStringList amountLabels{QStringLiteral("现金金额："), QStringLiteral("市保金额："),
                                          QStringLiteral("省保金额："), QStringLiteral("铁保金额：")};
    bool digit = false;
    const int type = saleType.toInt(&digit);
    // The same one-digit rule as on the receipt; when it fails, the sections end without a sum
    // line.
    const bool typed = digit && saleType.size() == 1 && type >= 0 && type < amountLabels.size();

    if (l.printer && !l.wide())
        out.setFont(QString(), 10);
    QString section;
    Money sum;
    for (int r = 0; r < rs.count(); ++r) {
        const Cells c(rs, r);
        const QString saler = salesperson(rs, r);
        if (saler != section) {
            section = saler;
            sum = Money();
            out.line(spaces(l.wide() ? 13 : 8) + QStringLiteral("店  内  凭  据"));
            put(out, [&] { return timeLine(rs, kind); });
            if (l.wide()) {
                out.line(hyphens(l.width));
                put(out, [&] {
                    return QStringLiteral("操作员：") + pad(c.text(QStringLiteral("收银员")), 5) + QStringLiteral("单据号：")
                        + c.text(QStringLiteral("零售单号"));
                });
                out.line(QStringLiteral("营业员：") + saler);
            } else {
                put(out, [&] { return QStringLiteral("单据号：") + c.text(QStringLiteral("零售单号")); });
                out.line(hyphens(l.width));
                put(out, [&] { return QStringLiteral("营业员：") + pad(saler, 9) + QStringLiteral("操作员：") + c.text(QStringLiteral("收银员")); });
            }
        }
        drugLines(out, rs, r, l);
        // Stock is shown only when the station asks for it. The dispatchers print details for
        // sales, and sales are the bills read with this column.
        if (gStation.Salekc != 0)
            put(out, [&] { return QStringLiteral("库存：") + c.plainOf(QStringLiteral("库存")); });
        addAmount(sum, rs, r);
        if (groupEnds(rs, r)) {
            if (typed)
                out.line(amountLabels.at(type) + amount(sum));
            // Separates two sections; after the last one the closing rule below does that job.
            if (r + 1 < rs.count())
                out.line(hyphens(l.width));
        }
    }
    out.line(hyphens(l.width));
    feedRows(out);
    out.finish();
    if (cutOn())
        CutPaper();
}

void printReceipt(bool printer, int width, int pricePad, const RowSet &rs, const QString &kind, const QString &footer)
{
    auto out = printer ? printerOutput() : rawOutput();
    // Layout is filled by position, so this list has to follow the order of its fields.
    receipt(*out, rs, kind, footer, Layout{width, pricePad, printer});
}

void printDetail(bool printer, int width, int pricePad, const RowSet &rs, const QString &kind)
{
    auto out = printer ? printerOutput() : rawOutput();
    detail(*out, rs, kind, Layout{width, pricePad, printer});
}

// Columns of both bill views that the tickets read.
const char *const BillColumns =
    "SELECT \"零售单号\", \"销售员\", \"药品编码\", \"店内码\", \"监管码\", \"药品名称\", \"规格\", \"厂商\", \"批号\", "
    "\"零售单价\", \"数量\", \"小计金额\", \"折扣率\", \"收银员\", saletype AS \"销售方式\", saletime AS \"销售时间\", "
    "hyid AS \"会员号\", \"合计金额\", \"实收金额\", \"找零金额\"";

// The bill's rows, amounts as money; empty (and logged) when it cannot be read.
RowSet readBill(const QString &view, bool withStock, const QString &formNo, const QString &routine)
{
    QString sql = QString::fromUtf8(BillColumns);
    if (withStock)
        sql += QStringLiteral(", \"库存\"");
    // The view name goes into the text because a placeholder cannot stand for a table; the
    // dispatchers pass it as a literal. The bill number is bound as a parameter. Sorting by
    // salesperson is what keeps each group in one piece.
    sql += QStringLiteral(" FROM %1 WHERE \"零售单号\" = ? ORDER BY \"零售单号\", \"销售员\", \"药品编码\"").arg(view);
    QStringList money{QStringLiteral("零售单价"), QStringLiteral("数量"), QStringLiteral("小计金额"), QStringLiteral("折扣率"),
                      QStringLiteral("合计金额"), QStringLiteral("实收金额"), QStringLiteral("找零金额")};
    if (withStock)
        money << QStringLiteral("库存");
    try {
        return DataEnv::instance().Conn().query(sql, {formNo}).withMoney(money);
    } catch (const DbError &e) {
        WriteErrLog(Module, routine, e.text());
        return {};
    }
}

// A null footer or a failed query gives an empty text: the error is logged, and the receipt still
// prints with a blank line in the footer's place.
QString receiptFooter()
{
    try {
        const QVariant v = DataEnv::instance().Conn().scalar(
            QStringLiteral("SELECT footfootnode FROM FormatRptStyle WHERE RptName = ?"), {QStringLiteral("药品零售单")});
        return v.isNull() ? QString() : v.toString();
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("PrintSale"), e.text());
        return {};
    }
}

using Receipt = void (*)(const RowSet &, const QString &, const QString &);
using Detail = void (*)(const RowSet &, const QString &);

// Reads the bill once and uses the same rows for each output, so with both switched on the
// customer receipt is printed twice, from identical data.
void printSale(const QString &formNo, Receipt usb, Detail usbDetail, Receipt lpt, Detail lptDetail, const QString &routine)
{
    const RowSet rs = readBill(QStringLiteral("vRptSaleForm"), true, formNo, routine);
    // A number without rows is no bill: nothing prints and the drawer stays shut.
    if (rs.isEmpty())
        return;
    const QString footer = receiptFooter();
    if (usbOn()) {
        usb(rs, QStringLiteral("1"), footer);
        // Despite its name, this setting governs the detail ticket for the 80MM routines too, as
        // both widths pass through here.
        if (gStation.Print57MMDetail != 0)
            usbDetail(rs, QStringLiteral("1"));
    }
    if (lptOn()) {
        lpt(rs, QStringLiteral("1"), footer);
        if (gStation.Print57MMDetail != 0)
            lptDetail(rs, QStringLiteral("1"));
    }
}

// Returns get no detail ticket and no footer, and their view is read without the stock column.
void printReturn(const QString &formNo, Receipt usb, Receipt lpt, const QString &routine)
{
    const RowSet rs = readBill(QStringLiteral("vRptSaleTHForm"), false, formNo, routine);
    if (rs.isEmpty())
        return;
    if (usbOn())
        usb(rs, QStringLiteral("2"), QString());
    if (lptOn())
        lpt(rs, QStringLiteral("2"), QString());
}

// Waits for the send, so a port that takes nothing holds the caller for the port time limit plus
// up to a second. A failure is passed on with its reason and not returned.
void sendToPort(const QByteArray &bytes, const QString &routine, const QString &what)
{
    QString error;
    if (!ReceiptPrinter::sendCommand(gStation.DKNAME, bytes, &error))
        PosTicket::portFailed(routine, what, error);
}

}

void PrintReceipt80MMLpt(const RowSet &rs, const QString &kind, const QString &footer)
{
    printReceipt(false, 40, 8, rs, kind, footer);
}

void PrintReceipt80MMUsb(const RowSet &rs, const QString &kind, const QString &footer)
{
    printReceipt(true, 40, 8, rs, kind, footer);
}

void PrintReceipt57MMLpt(const RowSet &rs, const QString &kind, const QString &footer)
{
    // This variant pads the price to 5; the other narrow ones use 4.
    printReceipt(false, 32, 5, rs, kind, footer);
}

void PrintReceipt57MMUsb(const RowSet &rs, const QString &kind, const QString &footer)
{
    printReceipt(true, 32, 4, rs, kind, footer);
}

void PrintDetail80MMLpt(const RowSet &rs, const QString &kind)
{
    printDetail(false, 40, 8, rs, kind);
}

void PrintDetail80MMUsb(const RowSet &rs, const QString &kind)
{
    printDetail(true, 40, 8, rs, kind);
}

void PrintDetail57MMLpt(const RowSet &rs, const QString &kind)
{
    printDetail(false, 32, 4, rs, kind);
}

void PrintDetail57MMUsb(const RowSet &rs, const QString &kind)
{
    printDetail(true, 32, 4, rs, kind);
}

void OpenQx()
{
    sendToPort(ReceiptPrinter::drawerBytes(), QStringLiteral("OpenQx"), QStringLiteral("打开钱箱失败"));
}

void CutPaper()
{
    sendToPort(ReceiptPrinter::cutBytes(), QStringLiteral("CutPaper"), QStringLiteral("切纸失败"));
}

void PrintSale80MM(const QString &formNo, bool /*againPrint*/)
{
    // The order is printer receipt, printer detail, port receipt, port detail. The Usb and Lpt
    // functions have the same types, so swapping them would still compile.
    printSale(formNo, PrintReceipt80MMUsb, PrintDetail80MMUsb, PrintReceipt80MMLpt, PrintDetail80MMLpt,
              QStringLiteral("PrintSale80MM"));
}

void PrintSale57MM(const QString &formNo, bool /*againPrint*/)
{
    printSale(formNo, PrintReceipt57MMUsb, PrintDetail57MMUsb, PrintReceipt57MMLpt, PrintDetail57MMLpt,
              QStringLiteral("PrintSale57MM"));
}

void PrintSaleTH80MM(const QString &formNo, bool /*againPrint*/)
{
    printReturn(formNo, PrintReceipt80MMUsb, PrintReceipt80MMLpt, QStringLiteral("PrintSaleTH80MM"));
}

void PrintSaleTH57MM(const QString &formNo, bool /*againPrint*/)
{
    printReturn(formNo, PrintReceipt57MMUsb, PrintReceipt57MMLpt, QStringLiteral("PrintSaleTH57MM"));
}
