#pragma once
// The counter's settlements in the store database: a cashier's settlement
// of his own takings ("UJ", kind 23) and the store's day close ("RJ", kind
// 24, with its stock settlement "SJ", kind 27), the items and summaries they
// store and show, and the retail lines behind them.
//
// A settlement takes the checked sales and returns that no settlement of its
// kind holds yet (the cashier's own for a cashier's settlement, all for the
// day close), dated up to its end, and marks them with its number, so every
// bill is counted by exactly one. Its period (start, end, to the second) says
// when it was made; the stored end is the next start.
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace RetailSettle {

enum class Kind { User, Day };

// The start of the open period: the end of the latest settlement (of the user
// for Kind::User, of anybody for Kind::Day), 2000-01-01 00:00:00 when none.
QDateTime periodStart(Connection &c, Kind kind, const QString &userId = QString());

struct Settlement {
    QString formNo;
    QDateTime from;
    QDateTime to;
    QString userId;
    QString userName;        // "id-name" as the windows show the settler
    QDate createDate;
};
// The latest settlement (by creation date, then end), and the one made on a
// date; the user id is ignored for Kind::Day.
std::optional<Settlement> latest(Connection &c, Kind kind, const QString &userId = QString());
std::optional<Settlement> onDate(Connection &c, Kind kind, const QDate &date, const QString &userId = QString());

// Items of a period as the item procedures give them (hsp_UserDayJs for the
// user, hsp_DayReport for the store): Xmid, Xmname, flag ("a" heading, "b"
// amount), je (Money), in the procedure's order.
RowSet liveItems(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to);
// The stored items of a settlement, in stored order (same columns).
RowSet storedItems(Connection &c, Kind kind, const QString &formNo);
// The stored amount rows for printing: 项目名称, 金额 (Money), 备注.
RowSet printItems(Connection &c, Kind kind, const QString &formNo);
// The location summary (Lsp_BrowSaleJsByStockByUser / Lsp_BrowSaleJsByStock):
// 项目名称, 金额 (Money), 备注 — one row per stock room, per sale type,
// 退货金额 and 合计金额.
// `formNo`: the bills of that settlement; empty: the open ones up to `to`.
RowSet byStock(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to,
               const QString &formNo = QString());

// The retail lines of a period (view VBrowSaleJs), ordered by 销售时间, for
// the user (empty: every cashier), narrowed by the summary row's text
// (empty or 合计金额: all; 退货金额: returns; a sale type name: that type;
// anything else: that room) and by a search text matched literally against
// 助记符 or 店内码.
// `formNo` as for byStock (a cashier's settlement, or the day close when the
// user is empty).
RowSet saleLines(Connection &c, const QString &userId, const QDateTime &from, const QDateTime &to,
                 const QString &rowText, const QString &search, const QString &formNo = QString());

// The stock settlement rows of the day-close summary view: the one saved on
// `date` when there is one, otherwise computed live for the period; columns
// 货位名称, 店内码, 药品名称, 规格, 生产厂家, 单位, 库存数量, 销售数量, 销售金额,
// 药品编码, 助记符; narrowed by row text and search as the windows say.
RowSet stockSummary(Connection &c, const QDate &date, const QDateTime &from, const QDateTime &to,
                    const QString &rowText, const QString &search);
// The stock change report's rows for the period (blankStock: the
// "变动打印库存显示空" box, with the row text naming a room or not).
RowSet stockChanges(Connection &c, const QDateTime &from, const QDateTime &to, bool blankStock,
                    const QString &rowText, const QString &formNo = QString());

enum class SaveOutcome { Saved, NoNumber, AlreadySettled, Failed };
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    QString formNo;          // "UJ"/"RJ" number (forgotten unless Saved)
    QString stockFormNo;     // "SJ" number of a day close
    QString error;           // database error text
    int step = 0;            // 1 header(s) written, 2 items/rows written
    QString lastStatement;   // the last call sent, for the error log
};
// Saves a settlement in one transaction of its own: the number(s) drawn, the
// header(s), the items as the procedure gives them now and, for the day
// close, the stock settlement rows. A second settlement of the same user
// (Kind::User) or the same date (Kind::Day) is refused (AlreadySettled).
SaveResult save(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to);

// Schema steps, procedures (hsp_UserDayJs, Lsp_BrowSaleJsByStockByUser,
// hsp_UserJsFormAdd, hsp_UserJsFormDetailAdd, hsp_DayReport,
// Lsp_BrowSaleJsByStock, hsp_DayJsFormAdd, hsp_DayJsFormDetailAdd,
// hsp_StockJsFormAdd, hsp_StockJsFormDetailAdd) and print-layout seeds.
void registerAll();

}
