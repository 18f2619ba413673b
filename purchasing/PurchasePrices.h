#pragma once
// What the order and receipt windows share about a drug being bought: the
// catalogue lookup of a typed text (with the picker and the offer to add a
// new drug) and the purchase-price figures of a drug in one unit.
#include "Money.h"
#include "RowSet.h"

#include <QString>
#include <optional>

// Looks a drug up in the whole catalogue: a text beginning with a digit by
// code, anything else by help code; several candidates open the picker.
// True with `rs` holding the chosen drug's record (one row: Class, MediID,
// MediName, Unit, Spec, SalePrice, ..., IsBind, factoryName, basestock,
// helpword2). Nothing found: users who may open the drug catalogue are
// offered to add the drug; false. `stockId` and `oneRecord` are not read.
bool MediInfoTest(const QString &text, RowSet &rs, const QString &stockId = QString(), bool oneRecord = false);

// Purchase-price figures of a drug in a unit (checked receipts only).
struct JhPriceFigures {
    std::optional<Money> highest;
    std::optional<Money> lowest;
    std::optional<Money> average;
    bool hasLast = false;           // Return_LastPrice gave a row
    std::optional<Money> last;
};
// Throws DbError.
JhPriceFigures ReadJhPriceFigures(const QString &mediId, const QString &unitId);

// The texts of the seven status-bar panels of a bill line (empty drug code:
// seven empty texts). Throws DbError.
QStringList JhPricePanels(const QString &mediId, const QString &mediName, const QString &unitText);
