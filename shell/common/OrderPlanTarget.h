#pragma once
// What the head office's requisition plan writes into the purchase order that
// opened it: the order window implements it, the plan finds it in the window
// registry as "frmOrder" and hands it its lines.
#include "Money.h"

#include <QString>
#include <optional>
#include <vector>

struct OrderPlanLine {
    QString mediId, help2, name, unit, spec, className, factory;
    std::optional<Money> price;    // none: never bought
    Money quantity;
    std::optional<Money> amount;   // none: never bought
    Money stock;
};

class OrderPlanTarget {
public:
    virtual ~OrderPlanTarget() = default;
    // Replaces every line of the order with the plan's and marks the order
    // changed, so closing or a new order asks first.
    virtual void takePlanLines(const std::vector<OrderPlanLine> &lines) = 0;
};
