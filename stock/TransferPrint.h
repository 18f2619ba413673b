#pragma once
// The print-outs of a transfer bill: the bill grouped by drug class, laid out
// by the layout engine under "调拨管理单", and the quality record of the
// transfer, one block per line (the shared layout of GspDbRecord).
#include "RptModel.h"

#include <QDate>
#include <functional>

class QWidget;

namespace TransferPrint {
// The bill. `title` is the window's title (store name and "药品调拨单").
Rpt::Report bill(const QString &formNo, const QString &title, const QDate &date, const QString &fromStock,
                 const QString &toStock, const QString &operId);
// The quality record ("药品内部出（入）库复核记录").
Rpt::Report gspRecord(const QString &formNo, const QString &shopName);
// Shows the report in the preview window; tests put their own hook here.
// `onClose` runs when the preview window closes.
void show(const Rpt::Report &report, bool modal, QWidget *parent, std::function<void()> onClose = {});
extern std::function<void(const Rpt::Report &, bool modal)> onShow;
}
