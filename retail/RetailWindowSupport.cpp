#include "RetailWindowSupport.h"

#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "RowSet.h"
#include "modFunction.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

namespace RetailWindow {

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

Money cell(FlexGrid *g, int r, int c)
{
    return g->cellMoney(r, c);
}

Money moneyOf(const QVariant &v)
{
    if (v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}

QString fieldText(const RowSet &rs, int row, const QString &name)
{
    return rs.columnIndex(name) < 0 ? QString() : rs.text(row, name);
}

short memberDay(const QDate &today)
{
    if (gSysPara.HYR == 0)
        return static_cast<short>(today.day());
    if (gSysPara.HYR == 1)
        return static_cast<short>(today.dayOfWeek() % 7 + 1);
    return 0;
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromLocal8Bit(e.what());
}

} // namespace RetailWindow
