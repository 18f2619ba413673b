#pragma once
// The counter's roll printer. Raw tickets are written to the receipt port
// named by the station setting DKNAME, one line at a time as the printer's
// control prefix, the text in GBK and CR LF; the drawer and the cutter open
// the same port for one command each. The printer-driven tickets go to the
// default Qt printer (or to PDF files, for tests).
#include <QByteArray>
#include <QString>

namespace ReceiptPrinter {

// The file a port name stands for: "LPT1" to "LPT3" (any case) are the
// parallel ports /dev/lp0 to /dev/lp2; anything else is a path, relative to
// the program folder when not absolute.
QString portPath(const QString &dkname);

// The bytes of one ticket line: 1C 21 00, the text in GBK, 0D 0A.
QByteArray lineBytes(const QString &text);

}
