#pragma once
// The sheet print-out of one retail return bill ("药品零退单" layout), one
// group per stock room that took lines back, quantities and amounts printed
// negative. Only a checked bill has rows. Errors show "打印失败 …" and are
// logged; the caller goes on.
#include "SalePrint.h"

#include <QString>

class RowSet;

namespace SaleTHPrint {
// The money line of a first print; a reprint leaves the figures empty.
struct Amounts {
    QString total;
    QString paid;
    QString change;
};

// `title`: the window's title text, centred at the top.
// `onClose` runs when the preview window closes.
void print(const QString &formNo, const QString &title, bool againPrint, const Amounts &amounts,
           std::function<void()> onClose = {});

// The bill's lines as printed: ClassID, ClassName, 零退单号, 药品编码, 药品名称,
// 批号, 生产厂商, 单位, 规格, 单价, 数量, 小计金额, CustomID, THSALERID (the
// quantity and amount negative, as exact decimal texts). Throws DbError.
RowSet rows(const QString &formNo);

// Where the finished report goes instead of the preview or the printer
// (tests); an empty function restores the normal output.
void setOutput(SalePrintOutput output);
}
