#pragma once
// What the order and receipt windows share about a drug being bought: the
// catalogue lookup of a typed text (with the picker and the offer to add a
// new drug) and the purchase-price figures of a drug in one unit.
#include "MediLookup.h"
#include "Money.h"
#include "RowSet.h"

#include <QString>
#include <optional>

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
