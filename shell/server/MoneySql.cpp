/*
 * Builds SQL text that rounds products to the fen.
 */
#include "MoneySql.h"

QString MoneySql::fenOfProduct(const QString &product)
{
    // A product of 1500000 gives 2000000 / 1000000 = 2 fen, stored as 200.
    return QStringLiteral("((CASE WHEN (%1) < 0 THEN -((-(%1) + 500000) / 1000000) ELSE ((%1) + 500000) / 1000000 END) * 100)")
        .arg(product);
}

QString MoneySql::lineAmount(const QString &price, const QString &quantity)
{
    return fenOfProduct(QStringLiteral("(%1) * (%2)").arg(price, quantity));
}
