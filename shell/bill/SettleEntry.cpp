#include "SettleEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "RowSet.h"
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

void refreshDues(FlexGrid *g, const QString &query, int colForm, int colDue)
{
    if (g->textMatrix(1, colForm).trimmed().isEmpty())
        return;
    for (int r = 1; r <= g->rows() - 2; ++r) {
        const RowSet rs = DataEnv::instance().open(query, {g->textMatrix(r, colForm).trimmed()});
        g->setTextMatrix(r, colDue, rs.isEmpty() ? QStringLiteral("0.00")
                                                 : Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))).toString(2));
    }
}
