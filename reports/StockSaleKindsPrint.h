#pragma once
// The prompt before the transfer-stock (491) and buying-plan (494) reports
// print: the smallest number of days the stock must last ("选择打印记录"),
// then the kind's rows for that number read afresh.
#include <QString>
#include <functional>
#include <optional>

namespace StockSaleKindsPrint {
// Sets the kinds' print hooks (at start-up).
void registerHooks();

// Asks for the number of days, 0 to 9999; nothing when cancelled. Tests
// replace it; by default an integer input box.
extern std::function<std::optional<int>(const QString &title, const QString &prompt)> askDays;
}
