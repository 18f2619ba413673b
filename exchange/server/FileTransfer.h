#pragma once
// Moving tables between stores as files over a shared folder: the send list
// of the send window (its nodes, items and queries), the folders on both
// sides, the copy into the receiver's folder, and the receive that replays
// chosen files into the local tables.
//
// An item's name is its file's name. Its first letter tells the receiver the
// table: a bill letter (A, D, S, L, T, K, B, F, H, P, M, N, Y, U), O for a
// stock room, C for a whole base table whose name follows the "-"
// ("C供应商表-GHs"). Only the send list's letters and tables are accepted,
// so a file can name no other table and no path.
#include "Connection.h"
#include "DbError.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace FileTransfer {

// A name, folder or file the transfer refuses; the text says why.
class TransferError : public DbError {
public:
    using DbError::DbError;
};

// One node of the send tree under its group.
struct SendNode {
    QString group;        // "基本信息管理", "调拨数据", "销售数据", "报损报溢数据", "库存表"
    QString caption;      // the node's text
    QStringList items;    // what a click adds to the list, in order
    bool dated = false;   // its queries take the date range
    bool stockRoom = false;   // and a stock room ("调拨数据", "库存表")
};

// The tree's root caption and its groups in order.
QString rootCaption();
QStringList groups();
// Every node, in tree order.
const QVector<SendNode> &sendNodes();
// The node of that caption; nullptr for groups and unknown texts.
const SendNode *findNode(const QString &caption);
// True for the items of the send list.
bool isSendItem(const QString &item);

// The table a C item carries (the text after "-"); empty for other items.
QString itemTable(const QString &item);
// The local table the receiver fills for an item (by its first letter).
QString targetTable(const QString &item);

// A statement and its bound arguments.
struct SendSql {
    QString sql;
    QVariantList args;
    QString table;   // the table the rows come from (their column types)
};

// The query of an item: a whole base table for a C item; for the bills this
// store's own (number ending with `storeId`) of the days from `from` to `to`;
// the transfers into `stockRoom` only; the stock of `stockRoom`. Throws
// TransferError for an item that is not on the send list.
SendSql GetSendSql(const QString &item, const QDate &from, const QDate &to, const QString &stockRoom,
                   const QString &storeId);

// The target table of a received file, from its base name: a bill or stock
// letter, or "C…-Table" with a table of the send list; empty (refused) for
// anything else, and for a path that holds a ".." part.
QString AcceptTableName(const QString &path);

// A server name the send may use in a path: a host name of letters, digits,
// "-" and "." that starts with neither "." nor "-" and holds no "..".
bool isServerName(const QString &name);
// A store id fit for a folder name: letters and digits.
bool isStoreId(const QString &storeId);

// "TRANDATA/{store id}/Send" under the program folder, created when missing
// (readable by its owner alone). Throws TransferError.
QString sendFolder(const QString &storeId);
// "TRANDATA/{store id}/ACCEPT" under the program folder, where the receive
// window's file dialog starts (not created).
QString localAcceptFolder(const QString &storeId);
// The workstation setting "TranShareRoot" of "Velmora.Ini" (section
// "Station"), where the receivers' shares are mounted; "/mnt" when unset;
// a relative one below the program folder.
QString shareRoot();
// "{share root}/{server}/TRANDATA/{store id}/ACCEPT". Throws TransferError
// for a bad server name or store id.
QString receiverFolder(const QString &server, const QString &storeId);
// Creates the receiver folder and the folders above it below the share
// root. Throws TransferError.
void makeReceiverFolder(const QString &server, const QString &storeId);

// Writes the item's rows into the local send folder (under the name of the
// table they belong to), copies the file into `toFolder` as the item under a
// temporary name and renames it there (a reader never sees half a file), then
// deletes the local file. Throws TransferError or DbError. Returns the path
// of the file in `toFolder`.
QString sendRows(Connection &c, const QString &item, const SendSql &query, const RowSet &rows,
                 const QString &storeId, const QString &toFolder);

// The outcome of a receive.
struct ReceiveResult {
    bool ok = false;
    int rows = 0;              // rows that went in (ok), or had gone in before the failure
    int files = 0;             // files replayed before the failure
    QString failedFile;        // the file that failed
    QString error;             // why (no password)
    bool outcomeUnknown = false;   // the commit failed: the rows may or may not be in
};

// Replays the files of store `storeId` (this store) in one transaction on
// `c`, each read a batch at a time: bill files add their bills (a file whose
// every bill is here already is passed over; one holding some of them is
// refused, naming a bill); a stock file sets the stock rooms of its rows; a C
// file replaces its whole table, except MediPriceInfo, which gains the price
// rows it lacks and keeps those it has. A file another store wrote, or a bill
// whose number is not this store's, is refused. Any failure rolls everything
// back; the files are deleted only after the commit. `progress` is told
// after each file.
ReceiveResult receiveFiles(Connection &c, const QStringList &paths, const QString &storeId,
                           const std::function<void(int done)> &progress = {});

}
