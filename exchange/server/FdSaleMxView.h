#pragma once
// The head office's view of the sale lines its branches sent, one row per
// line with the store, the drug as the head office knows it, the line's unit
// and quantity and the sale's time; and the branch sales query over it.
#include "RowSet.h"

#include <QDateTime>
#include <QString>

class Connection;

namespace FdSaleMxView {
void registerSchema();

// The summed quantities of the lines sold from `from` up to the end of the
// second `to` shows (DayRange), one row per store and drug line (分店编号, 分店名称, 药品编码,
// 店内码, 药品名称, 规格, 生产厂家, 单位, 销售数量 as stored counts; two
// stores of one name are two rows), in store order, for
// one store or, with an empty `storeId`, for every store. The drug text
// matches literally anywhere in the drug code, the in-store code, the name,
// the help code or the manufacturer, case not counting; an empty text
// matches every line that has any of them. Throws DbError.
RowSet branchSales(Connection &c, const QString &storeId, const QDateTime &from, const QDateTime &to,
                   const QString &mediText);
}
