#pragma once
// A field of a record's first row that the record may lack (a lookup record
// without stock, the shorter record of a bundle drug): null, empty text or
// zero when the column or the row is not there.
#include "Money.h"
#include "RowSet.h"

QVariant field(const RowSet &rs, const QString &name);
QString fieldText(const RowSet &rs, const QString &name);
Money fieldMoney(const RowSet &rs, const QString &name);
// A value of a read row as Money: a Money value as it is, otherwise its text
// read as an amount ("12.50"); zero when it holds none.
Money moneyOfValue(const QVariant &v);
