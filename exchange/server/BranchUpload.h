#pragma once
// The upload of a store to the head office: its checked bills, stock, users
// and closings, kind by kind, through exchange files of the "Send" folder.
//
// At the head office the bills of one kind go in within one transaction,
// the store's upload held meanwhile (a second workstation of the store waits
// for it): a bill already there stays as it is (checked bills are final, and
// the head office's own marks on its copies must survive) but for the marks
// later bills of the store put on it, a missing bill comes in with all its
// lines. Only after that commit are exactly the sent bills marked sent here,
// so a run stopped anywhere is repaired by the next one.
#include "ExchangeFile.h"

#include <QDate>
#include <functional>

namespace BranchUpload {

enum class Kind { SendQh, Trans, Sale, SaleTh, Stock, ZpInfo, UserInfo, SyyJs, DayJsInfo, StockJs, Loss };

// Every kind, in the order the upload runs them.
const QVector<Kind> &order();
// True when the kind runs at the store: at the head office ("1000") only Stock.
bool runsAt(const QString &storeId, Kind kind);

// Uploads one kind from this store (`local`) to the head office (`head`):
// - bills: the ready bills not yet sent, header and lines, as above; a
//   return's sale and the sales and returns of a cashier's or day closing
//   go again with them, so the head office's copies take the marks the
//   return (THQuan) and the closing (UserJsFormNo, DayJsFormNo) put on them;
// - Stock: the rows with a quantity in smallest units above 0, as the store's
//   snapshot of `today`, replacing a snapshot of that day;
// - UserInfo: the store's users replace its users at the head office, without
//   their passwords.
// Files go to `sendFolder` and are deleted once the head office committed.
// Throws (DbError, Exchange::FileError) on failure: the kind's bills stay
// unmarked and the head office keeps nothing of that run of the kind.
// Returns the number of bills sent (rows for Stock and UserInfo).
int uploadKind(Connection &local, Connection &head, const QString &storeId, Kind kind, const QDate &today,
               const QString &sendFolder, const Exchange::Progress &progress = {});

// The head office's side of one bill kind: replays the header and detail
// files that store `storeId` wrote, a batch at a time, in one transaction of
// its own (or the caller's) holding the store's upload; a bill already there
// stays as it is, a missing one comes in whole, one held without any of its
// lines gets them. With `refreshMarks` the held bills also take the marks
// the files carry (the closings' numbers on sales and returns, the returned
// quantity on a sale's line); nothing else of them changes. Returns the
// numbers of the bills added or completed. Throws on failure (nothing of the
// files stays).
QStringList replayBills(Connection &head, Kind kind, const QString &storeId, const QString &headerFile,
                        const QString &detailFile, bool refreshMarks = false);
// The head office's side of Stock: the file's rows replace the store's
// snapshot of `day`, in one transaction holding the store's upload. Returns
// the rows. Throws on failure.
int replayStock(Connection &head, const QString &storeId, const QDate &day, const QString &file);

// Sends one day's bills of SendQh, Sale or SaleTh again that are marked sent,
// the day being that of the bill's time (CreateDate, SaleTime, THTime) from
// midnight to midnight: the head office adds those it lacks and brings the
// marks of those it holds up to the store's; nothing is deleted there and
// nothing is marked here. Other kinds send nothing. Throws on failure.
// Returns the number of bills the head office did not have.
int resendDay(Connection &local, Connection &head, const QString &storeId, Kind kind, const QDate &day,
              const QString &sendFolder, const Exchange::Progress &progress = {});


// Tests: told of the points of a replay at the head office, with the store:
// "locked" once the store's upload is held, "replayed" once everything is
// written and before the commit. Empty to stop.
void setReplayHook(std::function<void(const QString &point, const QString &storeId)> hook);

}
