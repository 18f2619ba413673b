// Settlement procedures: the items and location summaries of a period, the
// header and row writers of the cashier settlement ("UJ"), the day close
// ("RJ") and its stock settlement ("SJ").
//
// A settlement counts the checked sales and returns it took (marked with its
// number when it was saved); before that, the ones no settlement holds yet.
// Amounts are the lines' amounts, so the items, the location summary and the
// retail lines always agree.
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "RetailSettleImpl.h"

#include <QHash>

namespace {
using Procedures::argMoney;
using Procedures::argText;

// A null QString and an empty one are different values when bound. Passing optional texts through
// here makes the inserts give '' for a missing one.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A missing argument is handled like an unreadable one: args.value() gives an invalid value,
// toTime an invalid time, and the error is raised. Procedures also call this without using the
// result, just to refuse a bad start.
QDateTime argTime(const QVariantList &args, int i)
{
    const QDateTime t = RetailSettleImpl::toTime(args.value(i));
    if (!t.isValid())
        throw DbError(QStringLiteral("结算时间'%1'无效。").arg(argText(args, i)));
    return t;
}

// Sales money per sale type code, in code order.
QVector<QPair<QString, qint64>> salesByType(Connection &c, const RetailSettleImpl::Scope &scope)
{
    // The inner join and the grouping give a row just for types that occur among the scope's
    // bills, so a type without sales is absent, not zero. The amounts are sums of the detail rows,
    // not of a header total.
    QVariantList args;
    const QString cond = RetailSettleImpl::billCondition(scope, QStringLiteral("F"), QStringLiteral("SaleTime"), args);
    const RowSet rs = c.query(QStringLiteral("SELECT F.saletype, CAST(SUM(D.Amount) AS BIGINT) FROM SaleForm F "
                                             "INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
                                             "WHERE %1 GROUP BY F.saletype ORDER BY F.saletype")
                                  .arg(cond),
                              args);
    QVector<QPair<QString, qint64>> out;
    for (int i = 0; i < rs.count(); ++i)
        out.push_back({rs.value(i, 0).toString().trimmed(), rs.value(i, 1).toLongLong()});
    return out;
}

// The sum is positive, and callers subtract it from the sales. COALESCE makes it 0 when the scope
// holds no returns, where SUM alone would give NULL.
qint64 returnsMoney(Connection &c, const RetailSettleImpl::Scope &scope)
{
    QVariantList args;
    const QString cond = RetailSettleImpl::billCondition(scope, QStringLiteral("F"), QStringLiteral("THTime"), args);
    return c.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(D.Amount), 0) AS BIGINT) FROM SaleTHForm F "
                                   "INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo WHERE %1")
                        .arg(cond),
                    args)
        .toLongLong();
}

// The code is the position in the list of names: "0" gives the first. A code that is no number or
// lies outside the list is returned as it is, so its money still shows under some name.
QString typeName(const QString &code)
{
    const QStringList names = RetailSettleImpl::saleTypeNames();
    bool ok = false;
    const int i = code.toInt(&ok);
    return ok && i >= 0 && i < names.size() ? names[i] : code;
}

// Keeps the sort of room names and codes by byte value on Postgres, independent of the database's
// locale.
QString collate(Connection &c)
{
    return c.engine() == Engine::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString();
}

// Items: heading 销售, one row per sale type that occurs, heading 退货,
// 退货金额, 合计金额 (sales less returns). A settlement number as the last
// argument gives the bills that settlement took; without it the checked bills
// no settlement holds yet, dated up to the period end.
ProcResult hsp_UserDayJs(Connection &c, QVariantList &args)
{
    // Checked here because an empty cashier would otherwise match bills with an empty user id, and
    // give a plausible but wrong result of zero.
    if (argText(args, 0).trimmed().isEmpty())
        throw DbError(QStringLiteral("收款员不能为空。"));
    // The start is checked for being a time and then dropped; the scope has no lower bound, so
    // bills stamped earlier but still open are included.
    argTime(args, 1);
    return ProcResult::withRows(RetailSettleImpl::items(
        c, {false, argText(args, 0).trimmed(), argText(args, 3).trimmed(), argTime(args, 2)}));
}

ProcResult hsp_DayReport(Connection &c, QVariantList &args)
{
    // The store's close counts every cashier; the user id only names the closer.
    argTime(args, 1);
    // With the first field true the scope works on the day close's mark and adds no cashier
    // condition, so its user id stays empty.
    return ProcResult::withRows(RetailSettleImpl::items(c, {true, QString(), argText(args, 3).trimmed(), argTime(args, 2)}));
}

// Here the period comes first and the user third, while hsp_UserDayJs takes the user first. The
// settlement number is fourth in both.
ProcResult Lsp_BrowSaleJsByStockByUser(Connection &c, QVariantList &args)
{
    const QString userId = argText(args, 2).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("收款员不能为空。"));
    argTime(args, 0);
    return ProcResult::withRows(RetailSettleImpl::byStock(c, {false, userId, argText(args, 3).trimmed(), argTime(args, 1)}));
}

ProcResult Lsp_BrowSaleJsByStock(Connection &c, QVariantList &args)
{
    // Refuses an invalid start, which is not used further.
    argTime(args, 0);
    // Arguments as the cashier's: the third (a user) is not used here.
    return ProcResult::withRows(RetailSettleImpl::byStock(c, {true, QString(), argText(args, 3).trimmed(), argTime(args, 1)}));
}

// Describes what differs between the three settlement headers, so that addHeader, addItem and
// requireHeader can serve them all. Table and key are spliced into the SQL as text and must
// therefore be fixed names, not input.
struct HeaderTable {
    const char *table;
    const char *key;
    // Decides whether the one settlement a day is counted per cashier or for the whole store, and
    // which mark column is used.
    bool perUser;
    bool marks;              // the settlement takes its bills
};
const HeaderTable UserHeader{"UserJsForm", "UserJsFormNo", true, true};
const HeaderTable DayHeader{"DayJsForm", "DayJsFormNo", false, true};
// A stock settlement takes no bills: its day close marks them in DayJsFormNo, and a bill has room
// there for one number. Its rows are found through the day close's mark instead.
const HeaderTable StockHeader{"StockJsForm", "StockJsFormNo", false, false};

// Used by the test before the insert and by the handler after it, so the user reads the same
// message whichever of the two finds the earlier settlement.
QString alreadyText(const HeaderTable &h, const QString &userId)
{
    return h.perUser ? QStringLiteral("收款员[%1]今日已经结算，每天只能结算一次！").arg(userId)
                     : QStringLiteral("今日已经做过日结算，每天只能做一次日结算！");
}

// Writes a settlement header dated the server's day. A second settlement of
// the day (of the same user for a cashier) is refused, also when another
// workstation wins the race for the unique key.
void addHeader(Connection &c, const HeaderTable &h, QVariantList &args)
{
    // The tests run before the first write, so a refused call leaves header and bills unchanged.
    const QString formNo = argText(args, 0).trimmed();
    const QDateTime from = argTime(args, 1);
    const QDateTime to = argTime(args, 2);
    const QString userId = argText(args, 3).trimmed();
    if (formNo.isEmpty())
        throw DbError(QStringLiteral("结算单号不能为空。"));
    if (formNo.size() > 20)
        throw DbError(QStringLiteral("结算单号[%1]太长。").arg(formNo));
    if (h.perUser && userId.isEmpty())
        throw DbError(QStringLiteral("收款员不能为空。"));
    // Equal bounds are allowed, so a settlement can be made in the very second in which the last
    // one ended.
    if (to < from)
        throw DbError(QStringLiteral("结算时间到不能早于结算时间从。"));
    // The date comes from the server, so workstations with different clocks agree on which day is
    // being settled.
    const QDate today = c.serverNow().date();
    const QString table = QString::fromLatin1(h.table);
    const QString key = QString::fromLatin1(h.key);
    // The result is tested with isValid(), as a scalar without a row gives no valid value.
    const QVariant found
        = h.perUser ? c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE UserId = ? AND CreateDate = ?").arg(key, table),
                               {userId, today})
                    : c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE CreateDate = ?").arg(key, table), {today});
    if (found.isValid())
        throw DbError(alreadyText(h, userId));
    if (c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(key, table), {formNo}).isValid())
        throw DbError(QStringLiteral("结算单号[%1]已经存在。").arg(formNo));
    // A period starting before the end of an earlier settlement (a window
    // opened before it was saved) would count that settlement's bills again.
    const QVariant earlier
        = h.perUser ? c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE UserId = ? AND JsDateTo > ?").arg(key, table),
                               {userId, from})
                    : c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE JsDateTo > ?").arg(key, table), {from});
    if (earlier.isValid())
        throw DbError(QStringLiteral("结算时间从[%1]早于结算单[%2]的结算时间到，本次结算未保存。")
                          .arg(from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), earlier.toString().trimmed()));
    try {
        c.exec(QStringLiteral("INSERT INTO %1 (%2, JsDateFrom, JsDateTo, UserId, CreateDate, SendFlag) "
                              "VALUES (?, ?, ?, ?, ?, 0)")
                   .arg(table, key),
               {formNo, from, to, nn(userId), today});
    } catch (const DbError &e) {
        // Only the day's unique key can fail here: another workstation saved first.
        throw DbError(alreadyText(h, userId), e.number(), e.dbErrors());
    }
    if (h.marks) {
        // The settlement takes the checked bills no settlement of its kind
        // holds yet, dated up to its end; a bill committed later, however
        // early its stamp, stays for the next one.
        const RetailSettleImpl::Scope open{!h.perUser, userId, QString(), to};
        // Cashier settlement and day close each have a mark column, so a bill is taken once by
        // either kind without one hindering the other.
        const QString mark = h.perUser ? QStringLiteral("UserJsFormNo") : QStringLiteral("DayJsFormNo");
        // Sales and returns differ just in table and time column, so both are marked by the same
        // statement.
        for (const auto &[bill, time] : {std::pair{QStringLiteral("SaleForm"), QStringLiteral("SaleTime")},
                                         std::pair{QStringLiteral("SaleTHForm"), QStringLiteral("THTime")}}) {
            // These are new values that hide the procedure's arguments. The number goes first
            // because the question mark in SET comes before those of the condition.
            QVariantList args{formNo};
            // The table's own name serves as the prefix, since the UPDATE gives it no alias.
            const QString cond = RetailSettleImpl::billCondition(open, bill, time, args);
            c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(bill, mark, cond), args);
        }
    }
}

// Refuses a detail row whose settlement does not exist, with a message that names the number.
void requireHeader(Connection &c, const HeaderTable &h, const QString &formNo)
{
    if (!c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(QString::fromLatin1(h.key), QString::fromLatin1(h.table)),
                  {formNo})
             .isValid())
        throw DbError(QStringLiteral("结算单[%1]不存在。").arg(formNo));
}

// An item row: number, Xmid, Xmname, flag ("a"/"b"), je.
void addItem(Connection &c, const HeaderTable &h, QVariantList &args)
{
    // The flag is tested because readers depend on it: printing selects the rows with "b", so
    // another letter would drop an amount from the printout unnoticed.
    const QString formNo = argText(args, 0).trimmed();
    const QString flag = argText(args, 3).trimmed();
    if (flag != QLatin1String("a") && flag != QLatin1String("b"))
        throw DbError(QStringLiteral("结算项目标志'%1'无效。").arg(flag));
    requireHeader(c, h, formNo);
    // The item name is stored untrimmed, unlike number, id and flag. The money goes in as its
    // stored count, the form in which storedItems reads it back.
    c.exec(QStringLiteral("INSERT INTO %1Detail (%2, Xmid, Xmname, flag, je) VALUES (?, ?, ?, ?, ?)")
               .arg(QString::fromLatin1(h.table), QString::fromLatin1(h.key)),
           {formNo, nn(argText(args, 1).trimmed()), nn(argText(args, 2)), flag, argMoney(args, 4).toStored()});
}

ProcResult hsp_UserJsFormAdd(Connection &c, QVariantList &args)
{
    addHeader(c, UserHeader, args);
    return ProcResult::ok(0);
}
ProcResult hsp_UserJsFormDetailAdd(Connection &c, QVariantList &args)
{
    addItem(c, UserHeader, args);
    return ProcResult::ok(0);
}
ProcResult hsp_DayJsFormAdd(Connection &c, QVariantList &args)
{
    addHeader(c, DayHeader, args);
    return ProcResult::ok(0);
}
ProcResult hsp_DayJsFormDetailAdd(Connection &c, QVariantList &args)
{
    addItem(c, DayHeader, args);
    return ProcResult::ok(0);
}
ProcResult hsp_StockJsFormAdd(Connection &c, QVariantList &args)
{
    addHeader(c, StockHeader, args);
    return ProcResult::ok(0);
}

// A stock settlement row: number, room name, drug, unit name, stock, sold
// quantity (base units), sold money.
ProcResult hsp_StockJsFormDetailAdd(Connection &c, QVariantList &args)
{
    // Writes a single row after testing drug and header; writeStockRows fills the same columns for
    // many rows at once. An unknown room or unit is stored as an empty text, but a row without a
    // drug is refused.
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 2).trimmed();
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空。"));
    requireHeader(c, StockHeader, formNo);
    c.exec(QStringLiteral("INSERT INTO StockJsFormDetail (StockJsFormNo, StockName, MediId, UnitName, StockQuan, SaleQuan, "
                          "SaleMoney) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {formNo, nn(argText(args, 1).trimmed()), mediId, nn(argText(args, 3).trimmed()), argMoney(args, 4).toStored(),
            argMoney(args, 5).toStored(), argMoney(args, 6).toStored()});
    return ProcResult::ok(0);
}
}

namespace RetailSettleImpl {

// Brings a time to whole seconds whatever form it arrives in. Callers must test the result with
// isValid(), as missing or unreadable input gives an invalid time and no error.
QDateTime toTime(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        QDateTime t = v.toDateTime();
        // Rebuilt from date, hour, minute and second, which drops the milliseconds. The clock
        // reading is kept as it stands and becomes local time without conversion.
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    QString s = v.toString().trimmed();
    // Accepts the ISO form with a T between date and time. The first 19 characters then hold date
    // and time to the second, so 08:30:15.250 reads as 08:30:15.
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    QDateTime t = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Ten characters can hold a date without a time, which is taken as midnight at its start.
    if (!t.isValid() && s.size() == 10)
        t = QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return t;
}

// Adds its values to `args` in the order of its question marks, so the caller must place the text
// in the query at the matching position. `bill` is a table name or alias, and the columns are
// prefixed with it.
QString billCondition(const Scope &scope, const QString &bill, const QString &timeColumn, QVariantList &args)
{
    const QString a = bill + QLatin1Char('.');
    const QString mark = a + (scope.day ? QStringLiteral("DayJsFormNo") : QStringLiteral("UserJsFormNo"));
    // Holds for settled and open bills alike: a bill without a checker is not counted.
    QString cond = a + QStringLiteral("CheckerID <> ''");
    // Once bills are marked, the mark alone identifies them. Cashier and time are left out, so a
    // later look at the settlement finds the same bills.
    if (!scope.formNo.isEmpty()) {
        cond += QStringLiteral(" AND %1 = ?").arg(mark);
        args << scope.formNo;
        return cond;
    }
    if (!scope.day) {
        cond += QStringLiteral(" AND %1UserID = ?").arg(a);
        args << scope.userId;
    }
    // For an open cashier scope on F and SaleTime the whole condition reads F.CheckerID <> '' AND
    // F.UserID = ? AND F.UserJsFormNo = '' AND F.SaleTime <= ?, with the user bound before the
    // time.
    cond += QStringLiteral(" AND %1 = '' AND %2%3 <= ?").arg(mark, a, timeColumn);
    args << scope.to;
    return cond;
}

// Builds the rows in the order they are shown and stored. With sales of 100 and 50 in two types
// and returns of 30, they are a heading, 100, 50, a heading, 30 and the total of 120.
RowSet items(Connection &c, const Scope &scope)
{
    const auto sales = salesByType(c, scope);
    const qint64 returned = returnsMoney(c, scope);
    qint64 sold = 0;
    QVector<QVector<QVariant>> rows;
    // The amount is kept as a whole count; it becomes Money in the callers that need it.
    auto row = [&rows](const QString &id, const QString &name, const char *flag, qint64 je) {
        rows.push_back({id, name, QString::fromLatin1(flag), QVariant::fromValue<qlonglong>(je)});
    };
    // Headings carry a zero amount and are written even when no sale or return follows.
    row(QStringLiteral("XS"), QStringLiteral("销售"), "a", 0);
    for (const auto &[code, money] : sales) {
        // The code is part of the row id, so type "0" gets the id XS0 and types sharing a name
        // stay distinct.
        row(QStringLiteral("XS") + code, typeName(code), "b", money);
        sold += money;
    }
    row(QStringLiteral("TH"), QStringLiteral("退货"), "a", 0);
    row(QStringLiteral("THJE"), QStringLiteral("退货金额"), "b", returned);
    // Less than zero when more was returned than sold.
    row(QStringLiteral("HJJE"), QStringLiteral("合计金额"), "b", sold - returned);
    return RowSet({QStringLiteral("Xmid"), QStringLiteral("Xmname"), QStringLiteral("flag"), QStringLiteral("je")}, rows);
}

// The rows show the same money twice, by room and by sale type, so they must not be added up. If
// room A sells 100 and takes back 30 and room B sells 50, the rooms read 70 and 50, the types
// together 150, returns 30 and the total 120.
RowSet byStock(Connection &c, const Scope &scope)
{
    // One list serves both conditions. The sales condition must be built first, because it stands
    // first in the query.
    QVariantList args;
    const QString saleCond = billCondition(scope, QStringLiteral("F"), QStringLiteral("SaleTime"), args);
    const QString returnCond = billCondition(scope, QStringLiteral("F"), QStringLiteral("THTime"), args);
    // Returns enter with a minus sign, so a room shows its net money. UNION ALL is needed: UNION
    // would merge two detail rows with the same room and amount and lose money. A room without a
    // StockList row appears under its id.
    const RowSet rooms = c.query(
        QStringLiteral("SELECT COALESCE(S.StockName, r.sid) AS name, CAST(SUM(r.m) AS BIGINT) AS je FROM ("
                       "SELECT D.StockID AS sid, D.Amount AS m FROM SaleForm F "
                       "INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo WHERE %1 "
                       "UNION ALL SELECT D.THStockID, -D.Amount FROM SaleTHForm F "
                       "INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo WHERE %2) r "
                       "LEFT JOIN StockList S ON S.StockID = r.sid "
                       "GROUP BY COALESCE(S.StockName, r.sid) ORDER BY COALESCE(S.StockName, r.sid)%3")
            .arg(saleCond, returnCond, collate(c)),
        args);
    QVector<QVector<QVariant>> rows;
    auto row = [&rows](const QString &name, qint64 je) {
        rows.push_back({name, QVariant::fromValue<qlonglong>(je), QStringLiteral("")});
    };
    for (int i = 0; i < rooms.count(); ++i)
        row(rooms.value(i, 0).toString().trimmed(), rooms.value(i, 1).toLongLong());
    qint64 sold = 0;
    // Sale types show sales before returns, while the rooms above are already net; the returns row
    // bridges the two.
    for (const auto &[code, money] : salesByType(c, scope)) {
        row(typeName(code), money);
        sold += money;
    }
    const qint64 returned = returnsMoney(c, scope);
    row(QStringLiteral("退货金额"), returned);
    row(QStringLiteral("合计金额"), sold - returned);
    return RowSet({QStringLiteral("项目名称"), QStringLiteral("金额"), QStringLiteral("备注")}, rows);
}

// The counterpart of billCondition for the view, with the same choice between a settlement's bills
// and the open ones. Column names have no prefix, so it belongs in a query that reads the view
// alone.
QString mxCondition(const Scope &scope, QVariantList &args)
{
    if (!scope.formNo.isEmpty()) {
        args << scope.formNo;
        return scope.day ? QStringLiteral("dayjsformno = ?") : QStringLiteral("userjsformno = ?");
    }
    QString cond;
    if (!scope.day) {
        cond = QStringLiteral("userid = ? AND ");
        args << scope.userId;
    }
    // Added after the user id, as the time's question mark comes last. An open day scope gives
    // dayjsformno = '' AND saletime <= ? with a single value.
    args << scope.to;
    return cond + (scope.day ? QStringLiteral("dayjsformno") : QStringLiteral("userjsformno"))
           + QStringLiteral(" = '' AND saletime <= ?");
}

// writeStockRows reads these columns by position, so their order must not change without it.
RowSet stockRows(Connection &c, const Scope &scope)
{
    QVariantList args;
    // The inner query first reduces the sales to one row per room and drug. Stock is then fetched
    // by a subquery, since a join to Stock would repeat the row for each batch; a room without
    // stock of the drug gives 0.
    const QString cond = mxCondition(scope, args);
    // Stock is summed only for the drugs sold, over all their batches.
    return c.query(
        QStringLiteral("SELECT COALESCE(S.StockName, a.stockid) AS stockname, a.mediid AS mediid, "
                       "COALESCE(BU.UnitName, '') AS unitname, "
                       "CAST(COALESCE((SELECT SUM(K.BaseConvert) FROM Stock K WHERE K.StockID = a.stockid "
                       "AND K.MediID = a.mediid), 0) AS BIGINT) AS stockquan, a.salequan AS salequan, "
                       "a.salemoney AS salemoney FROM ("
                       "SELECT stockid, mediid, CAST(SUM(baseconvert) AS BIGINT) AS salequan, "
                       "CAST(SUM(salemoney) AS BIGINT) AS salemoney FROM VbrowSaleMx "
                       "WHERE %2 GROUP BY stockid, mediid) a "
                       "LEFT JOIN MediInfo M ON M.MediID = a.mediid "
                       "LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1 "
                       "LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID "
                       "LEFT JOIN StockList S ON S.StockID = a.stockid "
                       "ORDER BY COALESCE(S.StockName, a.stockid)%1, COALESCE(M.HelpWord2, '')%1, a.mediid%1")
            .arg(collate(c), cond),
        args);
}

// The names must match those that RetailSettle passes to Procedures::call. They are plain text on
// both sides, so the compiler does not notice a difference.
void registerProcedures()
{
    Procedures::add(QStringLiteral("hsp_UserDayJs"), hsp_UserDayJs);
    Procedures::add(QStringLiteral("hsp_DayReport"), hsp_DayReport);
    Procedures::add(QStringLiteral("Lsp_BrowSaleJsByStockByUser"), Lsp_BrowSaleJsByStockByUser);
    Procedures::add(QStringLiteral("Lsp_BrowSaleJsByStock"), Lsp_BrowSaleJsByStock);
    Procedures::add(QStringLiteral("hsp_UserJsFormAdd"), hsp_UserJsFormAdd);
    Procedures::add(QStringLiteral("hsp_UserJsFormDetailAdd"), hsp_UserJsFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_DayJsFormAdd"), hsp_DayJsFormAdd);
    Procedures::add(QStringLiteral("hsp_DayJsFormDetailAdd"), hsp_DayJsFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_StockJsFormAdd"), hsp_StockJsFormAdd);
    Procedures::add(QStringLiteral("hsp_StockJsFormDetailAdd"), hsp_StockJsFormDetailAdd);
}

}
