#pragma once
// Demo rows of the requisitions: recent counter sales that leave one drug
// short at the store, and requisitions received from two branches today with
// the last purchase prices of their drugs, for the head office's plan.
#include "Connection.h"
#include "Money.h"

#include <QStringList>
#include <vector>

namespace DemoRequisitions {
struct Drug {
    QString mediId;
    QString counter;   // its retail counter
    Money baseCost;    // purchase price per base unit
};
// `shortDrug` holds exactly `ShortStock` base units on its counter; it sells
// nine in the last three days, leaving two. `asked` are requested by the
// branches beyond the store's whole stock.
constexpr int ShortStock = 11;
void seed(Connection &c, const Drug &shortDrug, const std::vector<Drug> &asked);
}
