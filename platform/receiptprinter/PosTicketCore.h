#pragma once
// Shared pieces of the counter's tickets: fitting texts by characters, the
// number formats, the two outputs, the settings that switch them, and the
// member's points.
#include "DbError.h"
#include "Money.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace PosTicket {

// Fitting by characters: a Chinese character counts as one. A value longer
// than its width is printed whole by pad().
QString cut(const QString &text, int n);
QString pad(const QString &text, int n);
QString cutPad(const QString &text, int n);
// The shop name centred over `width` columns, every character counted as two.
QString centred(const QString &name, int width);
QString hyphens(int width);

// A number read from a cell: Money, integer, floating or numeric text;
// nothing when it cannot be read.
std::optional<Money> number(const QVariant &v);
// "######.00" (amounts) and "#######.00" (bill totals): two decimals, no digit
// before the point when the whole part is 0 (0.5 is ".50", 0 is ".00").
QString amount(Money m);
// A number's shortest decimal text (2, 1.5, 12.5); other values as text.
QString plain(const QVariant &v);

// A value a line needs that cannot be read: the line is left out.
struct Unreadable {};
// The number in a cell; Unreadable when it holds none.
Money needNumber(const QVariant &v);
QString spaces(qsizetype n);

// One ticket on one output; lines are written as they come.
class Output {
public:
    virtual ~Output() = default;
    virtual void line(const QString &text) = 0;
    virtual void feed() = 0;   // an empty line (the prefix and CR LF alone on the port)
    // Printer only: the font of the following lines; an empty family keeps
    // the printer's current font.
    virtual void setFont(const QString &family, int points) = 0;
    virtual void finish() = 0; // closes the port or ends the document
};
// The receipt port DKNAME; a ticket the port did not take within its time
// limit is reported by portFailed("PrintReceipt", "小票打印失败", …).
std::unique_ptr<Output> rawOutput();
// A send to the receipt port that failed (receipt, drawer or cut): the
// reason goes to "Error.txt" and to the cashier, and the counter goes on.
void portFailed(const QString &routine, const QString &what, const QString &error);
// While one lives, the failures of one print run (every copy with its drawer
// and cut) are all logged but shown to the cashier once: a printer that is
// off says so one time, not once for each ticket, drawer and cut.
class OnePortNotice {
public:
    OnePortNotice();
    ~OnePortNotice();
    OnePortNotice(const OnePortNotice &) = delete;
    OnePortNotice &operator=(const OnePortNotice &) = delete;
};
std::unique_ptr<Output> printerOutput();  // the default printer

// Writes the line `build` makes; a line whose values cannot be read is left
// out and the ticket goes on with the next one.
template <typename Build>
void put(Output &out, Build build)
{
    QString text;
    try {
        text = build();
    } catch (const Unreadable &) {
        return;
    } catch (const DbError &) {
        return;
    }
    out.line(text);
}

// The `Row` feed lines that end every ticket.
void feedRows(Output &out);

// Station switches: LPT and USB read "true" (any case) or a non-zero number as
// on; QXGL as the number 1; CUTPAPER 1.
bool lptOn();
bool usbOn();
bool drawerOn();
bool cutOn();

// The member's current points from the member connection; nothing when the
// member has no row or the connection cannot be opened (then the message
// "远程连接服务器时失败，不能使用会员！" is shown once).
std::optional<QString> memberPoints(const QString &hyid);

}
