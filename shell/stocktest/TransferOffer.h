#pragma once
// The transfer window as the sale, wholesale and gift windows open it when a
// line's drug is short in their warehouse and the user accepted the offer.
#include <QString>

class QWidget;

// Opens (or brings forward) the transfer window and writes the log entry; it
// locks the window's add-warehouse button and, given a warehouse item text
// ("code-name"), presets the target warehouse and locks it. Returns the
// window, or nullptr when it is not registered or the user may not open it.
QWidget *OpenTransferWindow(const QString &targetStock = QString());
