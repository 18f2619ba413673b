#pragma once
// The drug catalogue's field filter: the relations it offers, the text it
// shows for a condition, and the bound condition over the browse view
// VBrowMediInfo (aliased B) that the filter procedure runs.
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace CatalogueFilter {
// Relation numbers, in the order of relations().
enum Relation { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Contains };
const QStringList &relations();
// "[field] op 'value'" ("LIKE '%value%'" for Contains; no quotes when numeric).
QString text(const QString &field, int relation, const QString &value, bool numeric);
// Only 基本成本价 compares as a number (money).
bool isNumeric(const QString &field);

struct Where {
    QString sql;
    QVariantList args;
};
// Throws DbError for a field outside the catalogue's columns, a bad relation,
// or a numeric field given no number (or "含有").
Where where(const QString &field, int relation, const QString &value);
}
