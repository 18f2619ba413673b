#include "StockSaleKindsPrint.h"
#include "DataEnv.h"
#include "ReportKinds.h"
#include "StockSaleKindsServer.h"
#include "frmMain.h"
#include "modReport.h"

#include <QDateTime>
#include <QInputDialog>

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

std::optional<int> askInBox(const QString &title, const QString &prompt)
{
    bool ok = false;
    QWidget *owner = frmMain::exists() ? frmMain::instance() : nullptr;
    const int days = QInputDialog::getInt(owner, title, prompt, 0, 0, 9999, 1, &ok);
    return ok ? std::optional<int>(days) : std::nullopt;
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
