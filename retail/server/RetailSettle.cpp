// Cashier settlements and the day close in the store database (see RetailSettle.h).
#include "RetailSettle.h"

#include "DbError.h"
#include "FormNoServer.h"
#include "Procedures.h"
#include "RetailSettleImpl.h"

namespace RetailSettle {
namespace {
using RetailSettleImpl::toTime;

// Both texts come back from the location summary as the text of a chosen row, so they must stay
// equal to the names RetailSettleImpl::byStock gives its last two rows. Otherwise the total row
// would be taken for a room of that name.
const QString Total = QStringLiteral("合计金额");
const QString Returns = QStringLiteral("退货金额");

// Callers also build the detail table's name from it by appending "Detail": UserJsForm leads to
// UserJsFormDetail.
QString headerTable(Kind k)
{
    return k == Kind::User ? QStringLiteral("UserJsForm") : QStringLiteral("DayJsForm");
}
// The key column has the same name in the header and its detail table, so it serves the queries on
// both.
QString headerKey(Kind k)
{
    return k == Kind::User ? QStringLiteral("UserJsFormNo") : QStringLiteral("DayJsFormNo");
}

// Postgres sorts text by the database's locale unless told otherwise; the C collation sorts by
// byte value, so the row order does not depend on the locale. The text goes straight behind a sort
// expression, hence the leading space.
QString collate(Connection &c)
{
    return c.engine() == Engine::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString();
}

// The wildcards go outside the escaped text, so a search for 5% looks for those two characters
// anywhere in the code. A query that binds the result has to declare the escape character with
// ESCAPE '!'.
QString likeAny(const QString &search)
{
    return QLatin1Char('%') + Dialect::likeEscape(search) + QLatin1Char('%');
}

// `where` brings its own WHERE word or is empty, and needs as many question marks as `args` has
// values. The sort puts the latest creation date first and, within a day, the latest end, so LIMIT
// 1 picks the newest settlement.
std::optional<Settlement> settlementOf(Connection &c, Kind kind, const QString &where, const QVariantList &args)
{
    // The outer join keeps a settlement whose user has no row in Users.
    const RowSet rs = c.query(QStringLiteral("SELECT a.%1 AS FormNo, a.JsDateFrom, a.JsDateTo, a.UserId, a.CreateDate, "
                                             "u.UserName FROM %2 a LEFT JOIN Users u ON u.UserID = a.UserId %3 "
                                             "ORDER BY a.CreateDate DESC, a.JsDateTo DESC LIMIT 1")
                                  .arg(headerKey(kind), headerTable(kind), where),
                              args);
    if (rs.isEmpty())
        return std::nullopt;
    Settlement s;
    s.formNo = rs.text(0, QStringLiteral("FormNo")).trimmed();
    s.from = toTime(rs.value(0, QStringLiteral("JsDateFrom")));
    s.to = toTime(rs.value(0, QStringLiteral("JsDateTo")));
    s.userId = rs.text(0, QStringLiteral("UserId")).trimmed();
    s.userName = s.userId + QLatin1Char('-') + rs.text(0, QStringLiteral("UserName")).trimmed();
    s.createDate = toTime(rs.value(0, QStringLiteral("CreateDate"))).date();
    return s;
}

bool isSaleType(const QString &text)
{
    return RetailSettleImpl::saleTypeNames().contains(text);
}

// A call as the error log shows it (the values themselves travel bound).
QString callText(const QString &name, const QVariantList &args)
{
    // Integers and money go in bare, everything else in quotes with inner quotes doubled: a
    // procedure P with the values a'b and 0 reads P 'a''b', 0.
    QStringList parts;
    for (const QVariant &a : args) {
        if (a.typeId() == QMetaType::Int || a.typeId() == QMetaType::LongLong)
            parts << a.toString();
        else if (a.typeId() == QMetaType::QDateTime)
            parts << QLatin1Char('\'') + a.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
        else if (a.userType() == qMetaTypeId<Money>())
            parts << a.value<Money>().toPlainString();
        else
            parts << QLatin1Char('\'') + a.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    return name + QLatin1Char(' ') + parts.join(QStringLiteral(", "));
}

// Sends the rows one by one in the order the item procedure gave them, on which storedItems relies
// when it sorts by DetailID.
void writeItems(Connection &c, const QString &proc, const QString &formNo, const RowSet &items, SaveResult &r)
{
    for (int i = 0; i < items.count(); ++i) {
        // je arrives as a stored count. It travels as Money, and addItem turns it back into the
        // count it inserts.
        QVariantList args{formNo, items.text(i, QStringLiteral("Xmid")).trimmed(), items.text(i, QStringLiteral("Xmname")),
                          items.text(i, QStringLiteral("flag")).trimmed(),
                          QVariant::fromValue(Money::fromStored(items.value(i, QStringLiteral("je")))), 0};
        // Set before the call, so that when the call raises an error the log names the statement
        // that failed and not the one before it.
        r.lastStatement = callText(proc, args);
        Procedures::call(c, proc, args);
        r.step = 2;
    }
}

// The stock settlement rows, many to a statement.
void writeStockRows(Connection &c, const QString &formNo, const RowSet &rows, SaveResult &r)
{
    // Seven values a row and at most 400 rows keep a statement to 2800 bound values. 950 rows go
    // out as 400, 400 and 150; with no rows no statement is sent.
    constexpr int Columns = 7;
    constexpr int Chunk = 400;
    for (int first = 0; first < rows.count(); first += Chunk) {
        const int n = std::min(Chunk, rows.count() - first);
        QStringList marks;
        QVariantList args;
        args.reserve(n * Columns);
        for (int i = first; i < first + n; ++i) {
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            // Columns are read by position, in the order RetailSettleImpl::stockRows selects them:
            // room, drug, unit, stock, sold quantity, sold money. The last three are counts
            // already and go in unconverted.
            args << formNo << rows.value(i, 0).toString().trimmed() << rows.value(i, 1).toString().trimmed()
                 << rows.value(i, 2).toString().trimmed() << QVariant::fromValue(rows.value(i, 3).toLongLong())
                 << QVariant::fromValue(rows.value(i, 4).toLongLong()) << QVariant::fromValue(rows.value(i, 5).toLongLong());
        }
        // Writes the table directly, without the header test of hsp_StockJsFormDetailAdd; save has
        // written the header earlier in the same transaction.
        const QString sql = QStringLiteral("INSERT INTO StockJsFormDetail (StockJsFormNo, StockName, MediId, UnitName, "
                                           "StockQuan, SaleQuan, SaleMoney) VALUES ")
                            + marks.join(QStringLiteral(", "));
        // The log gets a short form: the row count with the room and drug that open the block.
        r.lastStatement = QStringLiteral("INSERT INTO StockJsFormDetail ... (%1 rows from %2, %3)")
                              .arg(n)
                              .arg(rows.value(first, 0).toString().trimmed(), rows.value(first, 1).toString().trimmed());
        c.exec(sql, args);
        r.step = 2;
    }
}

QString localShopId(Connection &c)
{
    // If several shops carry the local flag, the sort settles on the lowest FdID.
    return c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1 ORDER BY FdID")).toString().trimmed();
}
}

QDateTime periodStart(Connection &c, Kind kind, const QString &userId)
{
    // Sorted as in settlementOf, so the open period starts where the settlement returned by
    // latest() ends.
    const QVariant v
        = kind == Kind::User
              ? c.scalar(QStringLiteral("SELECT JsDateTo FROM UserJsForm WHERE UserId = ? ORDER BY CreateDate DESC, "
                                        "JsDateTo DESC LIMIT 1"),
                         {userId.trimmed()})
              : c.scalar(QStringLiteral("SELECT JsDateTo FROM DayJsForm ORDER BY CreateDate DESC, JsDateTo DESC LIMIT 1"));
    // Without an earlier settlement there is no value, which toTime turns into an invalid time;
    // the fixed early date then serves as the first start.
    const QDateTime t = toTime(v);
    return t.isValid() ? t : QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0));
}

std::optional<Settlement> latest(Connection &c, Kind kind, const QString &userId)
{
    // A cashier's id is matched trimmed because addHeader stores it trimmed. A day close belongs
    // to the store, whoever made it.
    if (kind == Kind::User)
        return settlementOf(c, kind, QStringLiteral("WHERE a.UserId = ?"), {userId.trimmed()});
    return settlementOf(c, kind, QString(), {});
}

std::optional<Settlement> onDate(Connection &c, Kind kind, const QDate &date, const QString &userId)
{
    // CreateDate is the server's day, set by addHeader, so `date` should come from the server's
    // clock too, as it does in save.
    if (kind == Kind::User)
        return settlementOf(c, kind, QStringLiteral("WHERE a.CreateDate = ? AND a.UserId = ?"), {date, userId.trimmed()});
    return settlementOf(c, kind, QStringLiteral("WHERE a.CreateDate = ?"), {date});
}

RowSet liveItems(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to)
{
    // With three arguments the settlement number is left out, so the procedure counts the bills
    // still open up to `to`. The start is tested for being a valid time but filters nothing: an
    // open bill stamped before it is counted as well.
    const ProcResult r = Procedures::call(c, kind == Kind::User ? QStringLiteral("hsp_UserDayJs") : QStringLiteral("hsp_DayReport"),
                                          {userId.trimmed(), from, to});
    return r.rows.withMoney({QStringLiteral("je")});
}

RowSet storedItems(Connection &c, Kind kind, const QString &formNo)
{
    // The table and column names come from the kind alone and are spliced in; the number travels
    // bound.
    return c.query(QStringLiteral("SELECT Xmid, Xmname, flag, je FROM %1Detail WHERE %2 = ? ORDER BY DetailID")
                       .arg(headerTable(kind), headerKey(kind)),
                   {formNo.trimmed()})
        .withMoney({QStringLiteral("je")});
}

RowSet printItems(Connection &c, Kind kind, const QString &formNo)
{
    // Flag 'b' leaves out the two headings. A settlement with two sale types therefore prints four
    // rows: the two types, the returns and the total.
    return c.query(QStringLiteral("SELECT Xmname AS \"项目名称\", je AS \"金额\", '' AS \"备注\" FROM %1Detail "
                                  "WHERE flag = 'b' AND %2 = ? ORDER BY DetailID")
                       .arg(headerTable(kind), headerKey(kind)),
                   {formNo.trimmed()})
        .withMoney({QStringLiteral("金额")});
}

RowSet byStock(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to,
              const QString &formNo)
{
    // These procedures take the period first and the user third, unlike hsp_UserDayJs. The day
    // close passes an empty user to keep the settlement number in fourth place.
    const ProcResult r
        = kind == Kind::User
              ? Procedures::call(c, QStringLiteral("Lsp_BrowSaleJsByStockByUser"), {from, to, userId.trimmed(), formNo.trimmed()})
              : Procedures::call(c, QStringLiteral("Lsp_BrowSaleJsByStock"), {from, to, QString(), formNo.trimmed()});
    return r.rows.withMoney({QStringLiteral("金额")});
}

RowSet saleLines(Connection &c, const QString &userId, const QDateTime &from, const QDateTime &to,
                 const QString &rowText, const QString &search, const QString &formNo)
{
    // The start does not narrow the rows. A bill is open when its mark is empty, and one committed
    // late with an early stamp has to show here because the next settlement will count it.
    Q_UNUSED(from);
    // An empty user means the day close's view: its mark decides which bills are open, and no
    // cashier is tested.
    const bool day = userId.trimmed().isEmpty();
    // Question marks are filled by position, so a value must be added in the same order as its
    // condition.
    QStringList where;
    QVariantList args;
    const QString mark = day ? QStringLiteral("DayJsFormNo") : QStringLiteral("UserJsFormNo");
    // A settlement number decides alone, since the bills it took carry it as their mark; time and
    // cashier matter just for open bills.
    if (!formNo.trimmed().isEmpty()) {
        where << mark + QStringLiteral(" = ?");
        args << formNo.trimmed();
    } else {
        where << mark + QStringLiteral(" = ''") << QStringLiteral("\"销售时间\" <= ?");
        args << to;
        if (!day) {
            where << QStringLiteral("\"收款员\" = ?");
            args << userId.trimmed();
        }
    }
    // The text is tried as returns, then as a sale type, then as a room name. An empty text or the
    // total adds no condition.
    const QString row = rowText.trimmed();
    if (row == Returns) {
        where << QStringLiteral("\"类别\" = '退货'");
    } else if (isSaleType(row)) {
        where << QStringLiteral("\"销售类型\" = ?");
        args << row;
    } else if (!row.isEmpty() && row != Total) {
        where << QStringLiteral("\"货位\" = ?");
        args << row;
    }
    // The same text is bound twice, once for each column. The brackets keep the OR from undoing
    // the conditions before it.
    if (!search.isEmpty()) {
        where << QStringLiteral("(\"助记符\" LIKE ? ESCAPE '!' OR \"店内码\" LIKE ? ESCAPE '!')");
        args << likeAny(search) << likeAny(search);
    }
    return c.query(QStringLiteral("SELECT \"单据号\", \"销售时间\", \"收款员\", \"助记符\", \"店内码\", \"货位\", \"类别\", "
                                  "\"销售类型\", \"药品编码\", \"药品名称\", \"规格\", \"单位\", \"数量\", \"单价\", \"金额\" "
                                  "FROM VBrowSaleJs WHERE %1 ORDER BY \"销售时间\", \"单据号\"")
                       .arg(where.join(QStringLiteral(" AND "))),
                   args)
        .withMoney({QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")});
}

// Reads saved rows or sums the open bills. Both branches give the same column names in the same
// order, and both call the drug table M, so the money conversion and the search condition fit
// either one.
RowSet stockSummary(Connection &c, const QDate &date, const QDateTime &from, const QDateTime &to,
                    const QString &rowText, const QString &search)
{
    const QString row = rowText.trimmed();
    // The total and the returns name no room, so they show the whole store, as an empty text does.
    const bool byRoom = !row.isEmpty() && row != Total && row != Returns;
    const QStringList money{QStringLiteral("库存数量"), QStringLiteral("销售数量"), QStringLiteral("销售金额")};
    // An empty result means that no stock settlement was saved on that date and leads to the live
    // branch.
    const QString saved
        = c.scalar(QStringLiteral("SELECT StockJsFormNo FROM StockJsForm WHERE CreateDate = ? ORDER BY StockJsFormNo"), {date})
              .toString()
              .trimmed();
    QStringList where;
    QVariantList args;
    QString sql;
    QString mx;
    if (!saved.isEmpty()) {
        where << QStringLiteral("a.StockJsFormNo = ?");
        args << saved;
        if (byRoom) {
            where << QStringLiteral("a.StockName = ?");
            args << row;
        }
        // Room, unit, quantities and money are those stored at the close, while drug name,
        // specification, factory and codes come from the current master tables. A drug missing
        // there keeps its row, with empty texts.
        sql = QStringLiteral("SELECT a.StockName AS \"货位名称\", COALESCE(M.HelpWord2, '') AS \"店内码\", "
                             "COALESCE(M.MediName, '') AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                             "COALESCE(FA.FactoryName, '') AS \"生产厂家\", a.UnitName AS \"单位\", "
                             "a.StockQuan AS \"库存数量\", a.SaleQuan AS \"销售数量\", a.SaleMoney AS \"销售金额\", "
                             "a.MediId AS \"药品编码\", COALESCE(M.HelpWord1, '') AS \"助记符\" "
                             "FROM StockJsFormDetail a LEFT JOIN MediInfo M ON M.MediID = a.MediId "
                             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID WHERE %1 "
                             "ORDER BY a.StockName%2, COALESCE(M.HelpWord2, '')%2, a.DetailID");
    } else {
        // Has to run before the room and search values are added, because its question mark stands
        // in the inner query, ahead of theirs.
        mx = RetailSettleImpl::mxCondition({true, QString(), QString(), to}, args);
        // This is the expression stockRows stores as StockName, so a room without a StockList row
        // is found by its id in both branches.
        if (byRoom) {
            where << QStringLiteral("COALESCE(S.StockName, a.stockid) = ?");
            args << row;
        }
        // Drugs sold from a room that holds no stock row for them show stock 0.
        sql = QStringLiteral("SELECT COALESCE(S.StockName, a.stockid) AS \"货位名称\", COALESCE(M.HelpWord2, '') AS \"店内码\", "
                             "COALESCE(M.MediName, '') AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                             "COALESCE(FA.FactoryName, '') AS \"生产厂家\", COALESCE(BU.UnitName, '') AS \"单位\", "
                             "CAST(COALESCE((SELECT SUM(K.BaseConvert) FROM Stock K WHERE K.StockID = a.stockid "
                             "AND K.MediID = a.mediid), 0) AS BIGINT) AS \"库存数量\", a.quantity AS \"销售数量\", "
                             "a.salemoney AS \"销售金额\", a.mediid AS \"药品编码\", COALESCE(M.HelpWord1, '') AS \"助记符\" "
                             "FROM (SELECT stockid, mediid, CAST(SUM(baseconvert) AS BIGINT) AS quantity, "
                             "CAST(SUM(salemoney) AS BIGINT) AS salemoney FROM VbrowSaleMx WHERE ")
              + mx + QStringLiteral(" GROUP BY stockid, mediid) a "
                             "LEFT JOIN MediInfo M ON M.MediID = a.mediid "
                             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                             "LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1 "
                             "LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID "
                             "LEFT JOIN StockList S ON S.StockID = a.stockid %1 "
                             "ORDER BY COALESCE(S.StockName, a.stockid)%2, COALESCE(M.HelpWord2, '')%2, a.mediid");
    }
    if (!search.isEmpty()) {
        where << QStringLiteral("(M.HelpWord1 LIKE ? ESCAPE '!' OR M.HelpWord2 LIKE ? ESCAPE '!')");
        args << likeAny(search) << likeAny(search);
    }
    QString cond = where.join(QStringLiteral(" AND "));
    // The saved query has WHERE in its text because the settlement number is a condition there in
    // every case. The live one needs the word just when a room or a search is given.
    if (saved.isEmpty() && !cond.isEmpty())
        cond.prepend(QStringLiteral("WHERE "));
    // Marker %2 occurs twice in the sort, and both places receive the collation.
    return c.query(sql.arg(cond, collate(c)), args).withMoney(money);
}

// Joins a fixed head, one of three column sets and a sum per room and drug. The sum covers the
// bills of the day close `formNo` or, when that is empty, the open ones up to `to`.
RowSet stockChanges(Connection &c, const QDateTime &from, const QDateTime &to, bool blankStock, const QString &rowText,
                    const QString &formNo)
{
    Q_UNUSED(from);
    const QString row = rowText.trimmed();
    // Without blankStock the row text is ignored and the whole store is reported.
    const bool oneRoom = blankStock && !row.isEmpty() && row != Total && row != Returns;
    const QString head = QStringLiteral("SELECT COALESCE(S.StockName, a.stockid) AS \"货位名称\", COALESCE(M.HelpWord2, '') AS \"店内码\", "
                                        "COALESCE(M.MediName, '') AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                                        "COALESCE(FA.FactoryName, '') AS \"生产厂家\", COALESCE(BU.UnitName, '') AS \"单位\", "
                                        "P.SalePrice AS \"销售价\", ");
    QString cols;
    // These columns are numbers in all three sets. Stock and gift quantity are added below where
    // they are selected as counts; elsewhere they are empty text, which is no amount to convert.
    QStringList money{QStringLiteral("销售价"), QStringLiteral("销售数量"), QStringLiteral("销售金额")};
    if (!blankStock) {
        cols = QStringLiteral("CAST(COALESCE((SELECT SUM(K.BaseConvert) FROM Stock K WHERE K.StockID = a.stockid "
                              "AND K.MediID = a.mediid), 0) AS BIGINT) AS \"库存数量\", a.quantity AS \"销售数量\", "
                              "a.zpquantity AS \"赠品数量\", a.salemoney AS \"销售金额\", ");
        money << QStringLiteral("库存数量") << QStringLiteral("赠品数量");
    } else if (oneRoom) {
        // For one room the blank gift column stands behind the sales money; in the other two sets
        // it stands before it.
        cols = QStringLiteral("'' AS \"库存数量\", a.quantity AS \"销售数量\", a.salemoney AS \"销售金额\", '' AS \"赠品数量\", ");
    } else {
        cols = QStringLiteral("'' AS \"库存数量\", a.quantity AS \"销售数量\", '' AS \"赠品数量\", a.salemoney AS \"销售金额\", ");
    }
    QVariantList args;
    // Adds its value first, as its question mark precedes the room's in the finished query.
    const QString mx = RetailSettleImpl::mxCondition({true, QString(), formNo.trimmed(), to}, args);
    // The trailing space parts the condition from ORDER BY, which follows the marker directly.
    QString where;
    if (oneRoom) {
        where = QStringLiteral("WHERE COALESCE(S.StockName, a.stockid) = ? ");
        args << row;
    }
    // arg() applies to the last literal alone and not to the whole sum, so a marker placed in the
    // head, the columns or the inner condition would stay unfilled.
    return c.query(head + cols
                       + QStringLiteral("a.mediid AS \"药品编码\" FROM (SELECT stockid, mediid, CAST(SUM(baseconvert) AS BIGINT) "
                                        "AS quantity, CAST(SUM(ZpBaseConvert) AS BIGINT) AS zpquantity, "
                                        "CAST(SUM(salemoney) AS BIGINT) AS salemoney FROM VbrowSaleMx WHERE ")
                       + mx + QStringLiteral(" GROUP BY stockid, mediid) a "
                                        "LEFT JOIN MediInfo M ON M.MediID = a.mediid "
                                        "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                                        "LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1 "
                                        "LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID "
                                        "LEFT JOIN MediPriceInfo P ON P.MediID = a.mediid AND P.UnitID = M.DefaultUnit "
                                        "LEFT JOIN StockList S ON S.StockID = a.stockid %1"
                                        "ORDER BY COALESCE(S.StockName, a.stockid)%2, COALESCE(M.HelpWord2, '')%2, a.mediid")
                             .arg(where, collate(c)),
                   args)
        .withMoney(money);
}

// The order is numbers, header, items, stock rows. The header must precede the rest because
// addHeader marks the open bills with the new number, and items and stock rows are then counted by
// that mark. What is stored is thus exactly what was taken.
SaveResult save(Connection &c, Kind kind, const QString &userId, const QDateTime &from, const QDateTime &to)
{
    // Declared outside the try, so the step and statement reached are still known after an error.
    SaveResult r;
    const QString user = userId.trimmed();
    // Both bounds are cut to whole seconds, the precision in which addHeader compares them with
    // earlier settlements.
    const QDateTime start = toTime(from);
    const QDateTime end = toTime(to);
    // Still invalid after a failure when the server's clock could not be read; there is then no
    // day to look up below.
    QDate today;
    try {
        Transaction t(c);
        today = c.serverNow().date();
        // Leaves before a number is drawn or a row written. addHeader makes the same test again
        // when it writes.
        if (onDate(c, kind, today, user)) {
            r.outcome = SaveOutcome::AlreadySettled;
            return r;
        }
        // An error while drawing is caught here and becomes NoNumber with its text kept, instead
        // of reaching the outer handler as Failed.
        try {
            const QString shop = localShopId(c);
            r.formNo = FormNoServer::drawBillNo(c, kind == Kind::User ? QStringLiteral("UJ") : QStringLiteral("RJ"), shop,
                                                today)
                           .trimmed();
            if (kind == Kind::Day)
                r.stockFormNo = FormNoServer::drawBillNo(c, QStringLiteral("SJ"), shop, today).trimmed();
        } catch (const DbError &e) {
            r.error = e.text();
        }
        // Covers a raised error and an empty number alike. A day close needs both numbers, so if
        // the second is missing the first is dropped too.
        if (r.formNo.isEmpty() || (kind == Kind::Day && r.stockFormNo.isEmpty())) {
            r.formNo.clear();
            r.stockFormNo.clear();
            r.outcome = SaveOutcome::NoNumber;
            return r;
        }
        const QString headerProc = kind == Kind::User ? QStringLiteral("hsp_UserJsFormAdd") : QStringLiteral("hsp_DayJsFormAdd");
        QVariantList args{r.formNo, start, end, user, 0};
        r.lastStatement = callText(headerProc, args);
        Procedures::call(c, headerProc, args);
        // The stock settlement has a header of its own, with the same tests for its day, number
        // and period.
        if (kind == Kind::Day) {
            QVariantList sargs{r.stockFormNo, start, end, user, 0};
            r.lastStatement = callText(QStringLiteral("hsp_StockJsFormAdd"), sargs);
            Procedures::call(c, QStringLiteral("hsp_StockJsFormAdd"), sargs);
        }
        // Reached when the header, or both headers of a day close, are written.
        r.step = 1;
        const QString itemProc = kind == Kind::User ? QStringLiteral("hsp_UserDayJs") : QStringLiteral("hsp_DayReport");
        // The fourth argument makes the procedure count the bills just marked; liveItems leaves it
        // out and gets the open ones.
        QVariantList iargs{user, start, end, r.formNo};
        r.lastStatement = callText(itemProc, iargs);
        const RowSet items = Procedures::call(c, itemProc, iargs).rows;
        writeItems(c, kind == Kind::User ? QStringLiteral("hsp_UserJsFormDetailAdd") : QStringLiteral("hsp_DayJsFormDetailAdd"),
                   r.formNo, items, r);
        if (kind == Kind::Day) {
            r.lastStatement = QStringLiteral("stock settlement rows");
            // The bills are looked up by the day close's number, which is their mark, while the
            // rows are stored under the stock settlement's own number.
            writeStockRows(c, r.stockFormNo, RetailSettleImpl::stockRows(c, {true, QString(), r.formNo, end}), r);
        }
        t.commit();
        r.outcome = SaveOutcome::Saved;
        return r;
    } catch (const DbError &e) {
        r.error = e.text();
        if (!e.dbErrors().isEmpty())
            r.error += QLatin1Char('\n') + e.dbErrors().join(QLatin1Char('\n'));
    }
    // Rolled back: the numbers go back to their counters and are forgotten.
    r.formNo.clear();
    r.stockFormNo.clear();
    r.outcome = SaveOutcome::Failed;
    // If this lookup fails as well, its error is dropped, so the outcome stays Failed and r.error
    // keeps the first cause.
    try {
        // Another workstation may have saved the day's settlement first.
        if (today.isValid() && onDate(c, kind, today, user))
            r.outcome = SaveOutcome::AlreadySettled;
    } catch (const DbError &) {
    }
    return r;
}

void registerAll()
{
    RetailSettleImpl::registerSchema();
    RetailSettleImpl::registerProcedures();
}

}
