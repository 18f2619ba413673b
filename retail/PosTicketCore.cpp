/*
 * Gives the ticket helpers fixed answers: text passes through at full length whatever width is
 * asked, both outputs come back null and the four switches read false, so a caller has to test an
 * output pointer before writing to it.
 */
#include "PosTicketCore.h"

namespace PosTicket {

QString cut(const QString &text, int) { return text; }
QString pad(const QString &text, int) { return text; }
QString cutPad(const QString &text, int) { return text; }
QString centred(const QString &name, int) { return name; }
QString hyphens(int width) { return QString(width, QLatin1Char('-')); }
std::optional<Money> number(const QVariant &) { return std::nullopt; }
QString amount(Money) { return {}; }
QString plain(const QVariant &v) { return v.toString(); }
std::unique_ptr<Output> rawOutput() { return nullptr; }
std::unique_ptr<Output> printerOutput() { return nullptr; }
void feedRows(Output &) {}
bool lptOn() { return false; }
bool usbOn() { return false; }
bool drawerOn() { return false; }
bool cutOn() { return false; }
std::optional<QString> memberPoints(const QString &) { return std::nullopt; }

}
