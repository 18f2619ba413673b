#pragma once
// Steps the sale and the return sheet print-outs share: the centred title,
// the sale-type and member captions, where the finished report goes and how
// a failed print-out is told.
#include "SalePrint.h"

#include <QString>

#include <exception>

class Connection;
namespace Rpt {
struct Control;
}

namespace SalePrintSupport {

// "现金金额:" … for sale types 0-3, else empty.
QString saleTypeCaption(const QString &saleType);

// How the member's points print: fixed two decimals or the plain decimal.
enum class Points { TwoDecimals, Plain };

// The member line, read on the member connection; empty when the member or
// the connection cannot be read (logged under module/routine), so the
// print-out never stops for it.
QString memberLine(const QString &hyId, Points points, const QString &module, const QString &routine);

// To the test hook when set, else to the preview (PrePrint) or the printer.
void deliver(const Rpt::Report &report, const SalePrintOutput &output, std::function<void()> onClose = {});

// Logs the failure under module/routine and shows "打印失败 …".
void reportFailure(const std::exception &e, Connection &c, const QString &module, const QString &routine);

} // namespace SalePrintSupport
