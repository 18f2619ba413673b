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

// Asks for the number of days; nothing when the answer is empty or cancelled,
// and throws when it is not a whole number. By default the program's input
// box (Msg::input); tests may replace it.
extern std::function<std::optional<int>(const QString &title, const QString &prompt)> askDays;
}
