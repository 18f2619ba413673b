// Gift-out and settlement tickets.
#include "mod76PosPrint.h"
#include "DbError.h"
#include "Globals.h"
#include "PosTicketCore.h"
#include "RowSet.h"

#include <QDateTime>

using namespace PosTicket;

namespace {

// A cell read at the start of a ticket: nothing when the row or column is missing.
QVariant cell(const RowSet &rs, int row, const QString &column)
{
    const int c = rs.columnIndex(column);
    if (row < 0 || row >= rs.count() || c < 0)
        return {};
    return rs.value(row, c);
}

// The end of every ticket: feed lines, the port closed or the document
// ended, then the cutter.
void finishTicket(Output &out)
{
    feedRows(out);
    out.finish();
}

// Called after the ticket's output has been finished and released, so the cut comes behind the
// last feed line.
void cutWhenOn()
{
    if (cutOn())
        CutPaper();
}

// Writes a header from row 0, then the gifts grouped by storeroom with a subtotal each, then the
// footer. Values used for decisions are read with cell(), which yields an empty value for a
// missing cell; values that only fill a line are read inside put(), so a failed read costs that
// one line.
void giftOutLines(const RowSet &rs, Output &out, int width)
{
    const bool wide = width == 40;
    const QString use = cell(rs, 0, QStringLiteral("使用方式")).toString();
    const QVariant totalCell = cell(rs, 0, QStringLiteral("合计积分"));
    const QString total = number(totalCell) ? plain(totalCell) : QStringLiteral("0");
    const QString hyid = cell(rs, 0, QStringLiteral("会员编号")).toString();
    // Looked up before the first line is written, since the lookup may stop to show a message.
    // Without a member number no lookup is made.
    std::optional<QString> points;
    if (!hyid.isEmpty())
        points = memberPoints(hyid);

    out.line(centred(gSysPara.ShopName, width));
    out.line(spaces(wide ? 13 : 8) + QStringLiteral("赠  品  管  理"));
    put(out, [&] { return QStringLiteral("赠出时间：") + plain(rs.value(0, QStringLiteral("赠出时间"))); });
    if (wide) {
        put(out, [&] {
            return QStringLiteral("操作员：") + pad(rs.text(0, QStringLiteral("经办人")), 5) + QStringLiteral("单据号：")
                + rs.text(0, QStringLiteral("赠出单号"));
        });
        put(out, [&] { return QStringLiteral("使用方式：") + rs.text(0, QStringLiteral("使用方式")); });
        // The wide ticket drops the whole member line when the points are unknown; the narrow one
        // still prints the number and leaves out only the points.
        if (!hyid.isEmpty() && points)
            out.line(QStringLiteral("会员号：") + pad(hyid, 15) + QStringLiteral("当前积分：") + *points);
    } else {
        put(out, [&] {
            return QStringLiteral("操作员：") + pad(rs.text(0, QStringLiteral("经办人")), 5) + QStringLiteral("使用方式：")
                + rs.text(0, QStringLiteral("使用方式"));
        });
        put(out, [&] { return QStringLiteral("单据号：") + rs.text(0, QStringLiteral("赠出单号")); });
        if (!hyid.isEmpty()) {
            out.line(QStringLiteral("会员号:") + hyid);
            if (points)
                out.line(QStringLiteral("当前积分:") + *points);
        }
    }
    out.line(hyphens(width));

    const QString roomColumn = QStringLiteral("赠出库房");
    // The station setting chooses which code column is shown as the ID; 0 means the gift's own
    // code.
    const QString codeColumn = gStation.SaleDnm != 0 ? QStringLiteral("店内码") : QStringLiteral("赠品编码");
    QString room;
    Money subtotal;
    for (int r = 0; r < rs.count(); ++r) {
        const QString rowRoom = cell(rs, r, roomColumn).toString();
        // A new group starts when the room differs from the previous row's, so rows must arrive
        // sorted by room: A, B, A would give two separate A blocks. As the room starts out empty,
        // leading rows without a room get no heading.
        if (rowRoom != room) {
            room = rowRoom;
            subtotal = Money();
            out.line(QStringLiteral("赠出库房：") + room);
        }
        put(out, [&] {
            return QStringLiteral("ID:") + pad(rs.text(r, codeColumn), 8) + QStringLiteral("赠品名称:")
                + rs.text(r, QStringLiteral("赠品名称"));
        });
        put(out, [&] {
            const QVariant each = rs.value(r, QStringLiteral("积分"));
            const QVariant qty = rs.value(r, QStringLiteral("数量"));
            const QVariant sub = rs.value(r, QStringLiteral("小计积分"));
            // All three numbers are checked before the text is built, so one unreadable value
            // leaves out the whole line rather than printing part of it.
            needNumber(each);
            needNumber(qty);
            needNumber(sub);
            return QStringLiteral("积分:") + pad(plain(each), 8) + QStringLiteral("数量:") + pad(plain(qty), 4)
                + QStringLiteral("小计:") + plain(sub);
        });
        // Read again on its own, so a row whose line was left out above still counts in the
        // subtotal if its points can be read.
        if (const std::optional<Money> m = number(cell(rs, r, QStringLiteral("小计积分")))) {
            try {
                subtotal += *m;
            } catch (const DbError &) {
                // Points beyond the range add nothing; the ticket goes on.
            }
        }
        // Looks one row ahead to close the group. With rooms A, A, B the subtotals follow rows 1
        // and 2.
        if (r == rs.count() - 1 || cell(rs, r + 1, roomColumn).toString() != room)
            out.line(QStringLiteral("小计积分：") + amount(subtotal));
    }

    out.line(hyphens(width));
    // The overall total is printed only for gifts given to members; its value is "0" when the cell
    // holds no number.
    if (use == QStringLiteral("会员赠出"))
        out.line(QStringLiteral("合计积分：") + total);
    finishTicket(out);
}

// Writes a settlement report: heading, cashier, period and one line per item. Kind "1" is the
// cashier's report and "2" the daily summary; any other kind prints neither a title nor the print
// time.
void settlementLines(const RowSet &rs, Output &out, int width, const QString &kind, const QString &formNo,
                     const QString &userName, const QString &start, const QString &end)
{
    const bool wide = width == 40;
    // The wide ticket indents the name by a fixed 10 columns. The narrow one centres it: four
    // characters count as 8 columns, giving (32 - 8) / 2 = 12 spaces.
    out.line(wide ? spaces(10) + gSysPara.ShopName : centred(gSysPara.ShopName, width));
    QString title;
    if (kind == QStringLiteral("1"))
        title = QStringLiteral("收银员结算报表");
    else if (kind == QStringLiteral("2"))
        title = QStringLiteral("日汇总结算报表");
    if (!title.isEmpty()) {
        out.line(spaces(wide ? 13 : 8) + title);
        // Read once so that the date and the time belong to the same moment, even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        out.line(QStringLiteral("打印时间：") + now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                 + now.time().toString(QStringLiteral("HH:mm:ss")));
    }
    if (wide) {
        out.line(QStringLiteral("收银员：") + userName + QLatin1Char(' ') + QStringLiteral("单据号：") + formNo);
    } else {
        out.line(QStringLiteral("收银员：") + userName);
        out.line(QStringLiteral("单据号：") + formNo);
    }
    out.line(QStringLiteral("结算时间从：") + start);
    out.line(QStringLiteral("结算时间到：") + end);
    out.line(hyphens(width));
    out.line(QStringLiteral("项目名称") + spaces(16) + QStringLiteral("金额") + (wide ? spaces(8) + QStringLiteral("备注") : QString()));
    for (int r = 0; r < rs.count(); ++r) {
        put(out, [&] {
            // Null and unreadable differ here: a null amount prints as ".00", while text that is
            // no number makes needNumber() throw and the line is left out.
            const QVariant v = rs.value(r, QStringLiteral("金额"));
            // An item without an amount counts as nothing settled.
            const QString a = amount(v.isNull() ? Money() : needNumber(v));
            // The gap and the amount together fill 20 columns after the name: "12.50" has 5
            // characters and gets 15 spaces. An amount of 20 or more characters follows the name
            // directly.
            return rs.text(r, QStringLiteral("项目名称")) + spaces(20 - a.size()) + a;
        });
    }
    out.line(hyphens(width));
    finishTicket(out);
}

// The output lives only inside the if, so it is destroyed before the cutter is called. The empty
// family keeps the printer's font and sets just the size; the raw port has no font to set.
void giftOut(const RowSet &rs, int width, bool printer)
{
    if (std::unique_ptr<Output> out = printer ? printerOutput() : rawOutput()) {
        if (printer)
            out->setFont({}, 10);
        giftOutLines(rs, *out, width);
    }
    cutWhenOn();
}

// Follows the same order as giftOut(): write, finish, release the output, then cut.
void settlement(const RowSet &rs, int width, bool printer, const QString &kind, const QString &formNo,
                const QString &userName, const QString &start, const QString &end)
{
    if (std::unique_ptr<Output> out = printer ? printerOutput() : rawOutput()) {
        if (printer)
            out->setFont({}, 10);
        settlementLines(rs, *out, width, kind, formNo, userName, start, end);
    }
    // The 40-column printer ticket is cut like its three twins.
    cutWhenOn();
}

}

// The entry points differ only in width and target: 80 mm paper has 40 columns and 57 mm has 32,
// Lpt writes to the raw port and Usb prints through the default printer. The two unnamed arguments
// are ignored; everything printed comes from the rows, the settings and the member lookup.
void PrintZpZc80MMLpt(const RowSet &rs, const QString &, const QString &) { giftOut(rs, 40, false); }
void PrintZpZc80MMUsb(const RowSet &rs, const QString &, const QString &) { giftOut(rs, 40, true); }
void PrintZpZc57MMLpt(const RowSet &rs, const QString &, const QString &) { giftOut(rs, 32, false); }
void PrintZpZc57MMUsb(const RowSet &rs, const QString &, const QString &) { giftOut(rs, 32, true); }

// The four settlement entry points pair width and target in the same way, and pass the texts on
// unchanged.
void PrintJs80MMLpt(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end)
{
    settlement(rs, 40, false, kind, formNo, userName, start, end);
}

void PrintJs80MMUsb(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end)
{
    settlement(rs, 40, true, kind, formNo, userName, start, end);
}

void PrintJs57MMLpt(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end)
{
    settlement(rs, 32, false, kind, formNo, userName, start, end);
}

void PrintJs57MMUsb(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end)
{
    settlement(rs, 32, true, kind, formNo, userName, start, end);
}
