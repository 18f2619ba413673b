#pragma once
// Money::lineAmount's rule in SQL, for statements that sum line amounts on
// the server: quantities and prices are stored counts (ten-thousandths), so a
// product is in 1e-8; the amount is that product rounded once to the fen,
// half away from zero, as a stored count. Integer arithmetic on both engines.
#include <QString>

namespace MoneySql {
// The fen-rounded amount of a product of two stored counts (SQL text).
QString fenOfProduct(const QString &product);
// price × quantity as a line's amount (SQL text).
QString lineAmount(const QString &price, const QString &quantity);
}
