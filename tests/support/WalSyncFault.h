#pragma once
// A stand-in for a disk that fails to sync: a file-system layer of the
// embedded store, put in front of the real one as the default, that makes the
// next syncs of a write-ahead log ("-wal") fail with an I/O error. The pages
// written before the sync stay in the log file, as on a disk whose sync failed.
#include <QString>

namespace WalSyncFault {
// Registers the layer as the default (once); connections opened afterwards use it.
void install();
// The next `count` syncs of a log fail, of the store file `storeFile` only
// when one is named (its full path, as the engine opened it); 0 disarms.
void failNextSyncs(int count, const QString &storeFile = QString());
// Syncs that failed since the last failNextSyncs.
int failedSyncs();
// While on, the store named in the last failNextSyncs cannot be opened at
// all, as on a disk that has gone on failing; connections already open are
// left as they are.
void failOpens(bool on);
}
