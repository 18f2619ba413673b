#include "SettleEntry.h"
#include "MessageService.h"
#include "modFunction.h"

namespace {
Money absM(Money m)
{
    return m < Money() ? -m : m;
}
}

Money typedSettleAmount(const QString &text)
{
    return leadingMoney(text.trimmed()).rounded(2);
}

std::optional<SettleSplit> splitSettlement(Money typed, Money due, bool isReturn)
{
    const Money v = isReturn ? -absM(typed) : absM(typed);
    SettleSplit s{v, Money(), Money()};
    // Never more than is owed: a larger amount is cut to the amount due.
    if (absM(v) >= absM(due)) {
        s.settle = due;
        return s;
    }
    const int answer = Msg::box(QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？"),
                                Msg::YesNoCancel | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"));
    if (answer == Msg::AnsYes)
        s.erase = due - v;
    else if (answer == Msg::AnsNo)
        s.last = due - v;
    else
        return std::nullopt;
    return s;
}
