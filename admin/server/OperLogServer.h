#pragma once
// The operation log's browser rows and its purge. A purge marks entries as
// removed (IsDel 1); nothing is deleted from the table.
#include <QString>

namespace OperLogServer {
void registerAll();
// The entry the purge leaves behind, naming its range.
QString purgeEntry(const QString &start, const QString &end);
}
