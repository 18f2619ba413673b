// Until the download and the base-data refresh are built they say so.
#include "BaseInfoRefresh.h"
#include "BranchDownload.h"

namespace {
// Throws a DbError that names the call, so a caller sees a failed run and not an empty success.
// Being noreturn, it lets the functions with a result end without a return statement.
[[noreturn]] void notBuilt(const char *what)
{
    throw DbError(QString::fromLatin1(what) + QStringLiteral(" is not built yet"));
}
}
namespace BranchDownload {
void fullUpdate(Connection &, Connection &, const Options &) { notBuilt("fullUpdate"); }
QStringList differentialUpdate(Connection &, Connection &, const Options &) { notBuilt("differentialUpdate"); }
int AddMissingRows(Connection &, Connection &, const QString &, const QString &, const QString &, const Options &,
                   const QString &) { notBuilt("AddMissingRows"); }
int PullPriceChanges(Connection &, Connection &, const Options &, const QString &) { notBuilt("PullPriceChanges"); }
}
// Throws like the others, so it gives no false result to test for, and the last argument is left
// untouched.
bool UpdateBaseInfo(Connection &, Connection &, const QString &, short, const QString &, const QString &, QString *)
{
    notBuilt("UpdateBaseInfo");
}
