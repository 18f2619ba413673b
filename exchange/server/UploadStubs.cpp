// Until the upload is built it says so.
#include "BranchUpload.h"

namespace {
// Being [[noreturn]], it lets the functions below that promise a value or a reference end without
// a return statement; control leaves them only by the exception.
[[noreturn]] void notBuilt(const char *what)
{
    // The caller's name leads the text, so a call to runsAt gives "runsAt is not built yet".
    throw DbError(QString::fromLatin1(what) + QStringLiteral(" is not built yet"));
}
}
namespace BranchUpload {
const QVector<Kind> &order() { notBuilt("order"); }
bool runsAt(const QString &, Kind) { notBuilt("runsAt"); }
int uploadKind(Connection &, Connection &, const QString &, Kind, const QDate &, const QString &,
               const Exchange::Progress &) { notBuilt("uploadKind"); }
QStringList replayBills(Connection &, Kind, const QString &, const QString &, const QString &)
{
    notBuilt("replayBills");
}
// Throws before either argument or connection is used, so no stock row changes.
int replayStock(Connection &, const QString &, const QDate &, const QString &) { notBuilt("replayStock"); }
int resendDay(Connection &, Connection &, const QString &, Kind, const QDate &, const QString &,
              const Exchange::Progress &) { notBuilt("resendDay"); }
}
