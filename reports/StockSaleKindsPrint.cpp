#include "StockSaleKindsPrint.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "ReportKinds.h"
#include "StockSaleKindsServer.h"
#include "modReport.h"

#include <QDateTime>
#include <stdexcept>

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The program's own input box, as every question is asked. An empty answer
// and 取消 give nothing (every row); an answer that is not a whole number
// fails the print.
std::optional<int> askInBox(const QString &title, const QString &prompt)
{
    const QString answer = Msg::input(prompt, title, QStringLiteral("0")).trimmed();
    if (answer.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int days = answer.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("天数不是整数：%1").arg(answer).toStdString());
    return days;
}
}

std::function<std::optional<int>(const QString &, const QString &)> StockSaleKindsPrint::askDays = askInBox;

void StockSaleKindsPrint::registerHooks()
{
    const struct {
        int kind;
        const char *prompt;
    } kinds[] = {{491, "请指定库存药品可调拨的最小天数，全部打印请输入0！"},
                 {494, "请指定库存药品可销售的最小天数，全部打印请输入0！"}};
    for (const auto &k : kinds) {
        const int kind = k.kind;
        const QString prompt = QString::fromUtf8(k.prompt);
        modReport::PrintHook hook;
        hook.before = [kind, prompt](RowSet &rows, const modReport::PrintContext &context) {
            // Cancel asks for every row, as 0 does; the number is bound, never spliced.
            const int days = askDays ? askDays(QStringLiteral("选择打印记录"), prompt).value_or(0) : 0;
            const ReportKinds::Kind *k = ReportKinds::find(kind);
            const RowSet read = StockSaleKindsServer::planRows(
                DataEnv::instance().Conn(), kind, QDateTime::fromString(context.start, DateTimeFormat),
                QDateTime::fromString(context.end, DateTimeFormat), std::max(0, days));
            rows = k ? read.withMoney(k->definition.moneyColumns) : read;
            return true;
        };
        modReport::setPrintHook(kind, std::move(hook));
    }
}
