/*
 * Serves the purchasing reports: grouped sums of orders, receipts and returns to suppliers, plus
 * reports read straight from views, two record prints and the delivered print layouts. One table
 * of summary kinds drives both the procedures and the report kinds: a kind's query calls its
 * procedure by name, the procedure has the database group the checked lines, and the result is
 * rearranged into the columns that report shows. The view kinds build a SELECT from the request's
 * range and filter instead. Amounts and quantities travel as stored counts, and the money columns
 * are named beside the kind. Registration adds the views, the layouts and an index as numbered
 * migrations before it adds the procedures and the kinds, and some queries cannot run without that
 * index.
 */
#include "PurchaseKindsServer.h"
#include "MoneySql.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "PeriodSums.h"
#include "Procedures.h"
#include "ReceiptServer.h"
#include "ReportKinds.h"

#include <QDateTime>

#include <optional>

using ReportKinds::KindDefinition;
using ReportKinds::KindRequest;
using ReportKinds::KindStatement;
using ReportKinds::RangeRule;

namespace {
const QString Module = QStringLiteral("rptpurchase");

// Gives SQL text, not a value: the expression for one line's amount, built from column names that
// carry the alias of the query it goes into.
QString amount(const char *price, const char *quantity)
{
    return PurchaseKindsServer::lineAmountSql(QString::fromLatin1(price), QString::fromLatin1(quantity));
}

// ---------------------------------------------------------------- views

// Bills count once checked; amounts are the lines' own amounts.
QString viewsV1()
{
    // The receipt and return amounts are built once and placed in several views. They come from
    // the same function that the summary procedures use, so a line's amount is calculated alike in
    // a view and in a summary.
    const QString jh = amount("D.JHPrice", "D.Quantity");
    const QString th = amount("D.THPrice", "D.THQuan");
    QString s;
    // The left joins keep an order line whose drug has no master row or no class; it falls under
    // the empty class code. The test on the checker also drops a bill whose checker is NULL,
    // because comparing NULL with '' is not true.
    s += QStringLiteral(
             "CREATE VIEW VBbrowOrder AS "
             "SELECT F.CreateDate AS realdate, F.OrderFormNO AS \"订货单号\", COALESCE(M.ClassID, '') AS \"类别编码\", "
             "COALESCE(C.ClassName, '') AS \"类别名称\", %1 AS \"小计金额\" "
             "FROM OrderFormDetail D INNER JOIN OrderForm F ON F.OrderFormNO = D.OrderFormNO "
             "LEFT JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
             "WHERE F.CheckerID <> '';\n")
             .arg(amount("D.OrderPrice", "D.Quantity"));
    // Settlement bills with clients and with suppliers, checked or not (复核人 tells).
    s += QStringLiteral(
        "CREATE VIEW VBrowClientJkReport AS "
        "SELECT B.ClientID AS \"批发客户编码\", COALESCE(CL.ClientName, '') AS \"批发客户名称\", "
        "COALESCE(U.UserName, B.UserID) AS \"制单人\", B.BJFormNO AS \"结款单号\", B.Memo AS \"备注\", "
        "B.CreateDate AS \"结款时间\", COALESCE(K.UserName, B.CheckerID) AS \"复核人\", B.SettleMoney AS \"结款金额\", "
        "B.RestMoney AS \"应结金额\", B.EraseMoney AS \"抹零金额\", B.LastMoney AS \"剩余金额\" "
        "FROM BJForm B LEFT JOIN Client CL ON CL.ClientID = B.ClientID LEFT JOIN Users U ON U.UserID = B.UserID "
        "LEFT JOIN Users K ON K.UserID = B.CheckerID;\n");
    // After the party's code and name the columns are the same as in the client view, so kinds 20
    // and 29 can name the same money columns. Where no user matches an id, the id itself is shown
    // in place of the name.
    s += QStringLiteral(
        "CREATE VIEW VBrowGhsJkReport AS "
        "SELECT B.GHSID AS \"供货商编码\", COALESCE(G.GHSName, '') AS \"供货商名称\", "
        "COALESCE(U.UserName, B.UserID) AS \"制单人\", B.JKFormNO AS \"结款单号\", B.Memo AS \"备注\", "
        "B.CreateDate AS \"结款时间\", COALESCE(K.UserName, B.CheckerID) AS \"复核人\", B.SettleMoney AS \"结款金额\", "
        "B.RestMoney AS \"应结金额\", B.EraseMoney AS \"抹零金额\", B.LastMoney AS \"剩余金额\" "
        "FROM JKForm B LEFT JOIN GHS G ON G.GHSID = B.GHSID LEFT JOIN Users U ON U.UserID = B.UserID "
        "LEFT JOIN Users K ON K.UserID = B.CheckerID;\n");
    // The acceptance record: one row per checked receipt line, with the
    // receipt and order numbers its record prints take.
    s += QStringLiteral(
             "CREATE VIEW VBRowJHDetail AS "
             "SELECT F.CreateDate AS \"到货日期\", D.stockid AS \"库房编号\", F.GHSID AS \"供货商编码\", "
             "COALESCE(G.GHSName, '') AS \"供货商名称\", F.JHFormNO AS \"入库单号\", F.OrderFormNO AS \"订单号\", "
             "D.MediID AS \"编码\", M.MediName AS \"品名\", COALESCE(M.LMediName, '') AS \"通用名称\", "
             "COALESCE(T.TypeName, '') AS \"剂型\", COALESCE(M.Spec, '') AS \"规格\", COALESCE(U.UnitName, D.UnitID) AS \"单位\", "
             "COALESCE(G.GHSName, '') AS \"供货单位\", COALESCE(FA.FactoryName, '') AS \"生产企业\", D.BatchNo AS \"生产批号\", "
             "COALESCE(M.AllowNo, '') AS \"批准文号\", D.UsefulDate AS \"有效期\", D.zlzk AS \"质量状况\", "
             "D.ysjl AS \"验收结论\", D.Quantity AS \"数量\", D.JHPrice AS \"进货单价\", %1 AS \"进货金额\", "
             "COALESCE(M.Bzh, '') AS \"包装标识\", COALESCE(K.UserName, F.CheckerID) AS \"验收人\", "
             "COALESCE(US.UserName, F.UserID) AS \"签收人\" "
             "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
             "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediType T ON T.TypeID = M.TypeID "
             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID LEFT JOIN GHS G ON G.GHSID = F.GHSID "
             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN Users K ON K.UserID = F.CheckerID "
             "LEFT JOIN Users US ON US.UserID = F.UserID WHERE F.CheckerID <> '';\n")
             .arg(jh);
    // Receipts and returns per bill and stock room: the room summary sums them.
    s += QStringLiteral(
             "CREATE VIEW VBrowJhHzByStock AS "
             "SELECT F.CreateDate AS \"时间\", D.stockid AS \"库房编码\", COALESCE(S.StockName, '') AS \"库房名称\", "
             "CAST(SUM(%1) AS BIGINT) AS \"进货金额\", CAST(0 AS BIGINT) AS \"退货金额\", CAST(1 AS BIGINT) AS \"票数\" "
             "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
             "LEFT JOIN StockList S ON S.StockID = D.stockid WHERE F.CheckerID <> '' "
             "GROUP BY F.JHFormNO, F.CreateDate, D.stockid, S.StockName "
             "UNION ALL "
             "SELECT F.CreateDate, D.thstockid, COALESCE(S.StockName, ''), CAST(0 AS BIGINT), CAST(SUM(%2) AS BIGINT), "
             "CAST(1 AS BIGINT) "
             "FROM THFormDetail D INNER JOIN THForm F ON F.THFormNO = D.THFormNo "
             "LEFT JOIN StockList S ON S.StockID = D.thstockid WHERE F.CheckerID <> '' "
             "GROUP BY F.THFormNO, F.CreateDate, D.thstockid, S.StockName;\n")
             .arg(jh, th);
    // The warehousing notice: checked receipt lines at their retail price, by room.
    s += QStringLiteral(
             "CREATE VIEW VbrowMediOut AS "
             "SELECT F.CreateDate AS \"到货日期\", D.stockid AS \"库房编码\", COALESCE(S.StockName, '') AS \"库房名称\", "
             "F.JHFormNO AS \"编码\", D.MediID AS \"药品编码\", M.MediName AS \"药品名称\", D.BatchNo AS \"生产批号\", "
             "COALESCE(FA.FactoryName, '') AS \"生产厂商\", COALESCE(M.Spec, '') AS \"规格\", "
             "COALESCE(U.UnitName, D.UnitID) AS \"单位\", D.saleprice AS \"零售价\", D.UsefulDate AS \"有效期\", "
             "D.Quantity AS \"数量\", %1 AS \"小计金额\" "
             "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
             "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN StockList S ON S.StockID = D.stockid "
             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
             "WHERE F.CheckerID <> '';\n")
             .arg(amount("D.saleprice", "D.Quantity"));
    // The drugs each supplier delivered on checked receipts.
    s += QStringLiteral(
        "CREATE VIEW VBrowGhSSaleMedi AS "
        "SELECT DISTINCT F.GHSID AS \"供货商编码\", COALESCE(G.GHSName, '') AS \"供货商名称\", "
        "COALESCE(G.LinkMan, '') AS \"联系人\", COALESCE(G.Telephone, '') AS \"联系电话\", D.MediID AS \"药品编码\", "
        "M.MediName AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", COALESCE(FA.FactoryName, '') AS \"生产厂商\", "
        "COALESCE(C.ClassName, '') AS \"药品类别\" "
        "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
        "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN GHS G ON G.GHSID = F.GHSID "
        "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
        "WHERE F.CheckerID <> '';\n");
    // Checked sale-price change bills, one row per drug.
    s += QStringLiteral(
        "CREATE VIEW VbrowChangeSPForm AS "
        "SELECT F.CSPFormNo AS \"调价单号\", F.CreateDate AS \"调价时间\", D.MediID AS \"药品编码\", "
        "COALESCE(M.MediName, '') AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", COALESCE(U.UnitName, D.UnitID) AS \"单位\", "
        "D.OldSalePrice AS \"原零售价\", D.NewSalePrice AS \"新零售价\", D.OldBatchPrice AS \"原批发价\", "
        "D.NewBatchPrice AS \"新批发价\", D.StockQuan AS \"库存数量\", COALESCE(US.UserName, F.UserID) AS \"操作员\", "
        "COALESCE(K.UserName, F.CheckerID) AS \"复核人\", COALESCE(F.Memo, '') AS \"备注\" "
        "FROM ChangePriceFormDetail D INNER JOIN ChangePriceForm F ON F.CSPFormNo = D.CSPFormNo "
        "LEFT JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
        "LEFT JOIN Users US ON US.UserID = F.UserID LEFT JOIN Users K ON K.UserID = F.CheckerID "
        "WHERE COALESCE(F.CheckerID, '') <> '';\n");
    // Gifts received: checked receipt lines booked into a gift stock room (type 3).
    s += QStringLiteral(
             "CREATE VIEW VBRowZpJHDetailByGhs AS "
             "SELECT F.CreateDate AS \"到货日期\", F.JHFormNO AS \"编码\", D.MediID AS \"编号\", M.MediName AS \"药品名称\", "
             "COALESCE(M.LMediName, '') AS \"通用名称\", COALESCE(T.TypeName, '') AS \"剂型\", COALESCE(M.Spec, '') AS \"规格\", "
             "COALESCE(U.UnitName, D.UnitID) AS \"单位\", D.BatchNo AS \"生产批号\", D.UsefulDate AS \"有效期\", "
             "D.Quantity AS \"数量\", D.JHPrice AS \"进货单价\", %1 AS \"金额\", D.saleprice AS \"统一售价\", "
             "%2 - %1 AS \"进销差价\", F.GHSID AS \"供货商编码\", COALESCE(G.GHSName, '') AS \"供货单位\", "
             "COALESCE(FA.FactoryName, '') AS \"生产厂商\", COALESCE(M.AllowNo, '') AS \"批准文号\", F.Memo AS \"备注\" "
             "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
             "INNER JOIN StockList S ON S.StockID = D.stockid AND S.StockType = 3 "
             "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediType T ON T.TypeID = M.TypeID "
             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID LEFT JOIN GHS G ON G.GHSID = F.GHSID "
             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID WHERE F.CheckerID <> '';\n")
             .arg(jh, amount("D.saleprice", "D.Quantity"));
    // Nine CREATE VIEW statements in one text, each closed by its own semicolon. The quoted column
    // names are what the kinds below use for ranges, sorting, money columns and layouts, so a
    // renamed column has to be changed there too.
    return s;
}

// ---------------------------------------------------------------- the summary procedures

// A bill family's lines: their table, head, date and checker, price and quantity.
struct Source {
    // These strings go into the SQL text as they are and are not bound as values, so they have to
    // stay constants of the program.
    const char *lines;
    const char *head;
    // Written without quotes in the SQL, so its case does not matter: JHFormNO also finds the
    // lines' JHFormNo.
    const char *key;        // the head's number column, the lines' is the same name
    // Price and quantity carry the alias D, which the queries give to the lines' table.
    const char *price;
    const char *quantity;
};
const Source Orders{"OrderFormDetail", "OrderForm", "OrderFormNO", "D.OrderPrice", "D.Quantity"};
// The grouping by drug recognises the receipts by the address of this object, not by its contents.
// A copy of it would still give sums, but without the kept period sums and the index queries.
const Source Receipts{"JHFormDetail", "JHForm", "JHFormNO", "D.JHPrice", "D.Quantity"};
const Source Returns{"THFormDetail", "THForm", "THFormNO", "D.THPrice", "D.THQuan"};

// What a summary groups by. It also fixes which columns the sums return and in what order, so the
// shapes further down depend on it. Both groupings by drug also group by unit: a drug received in
// boxes and in bottles gives two rows, and their quantities are not mixed.
enum class By { Medi, Class, Ghs, GhsMedi };

// How much of the receipts a range holds, on the embedded engine (the
// server engine's plans do not depend on it).
enum class Share { Few, Quarter, Most };
// Picks a query plan for the receipts by drug; it has no say in which lines count. It counts bills
// rather than lines, unchecked ones included, which is enough for an estimate.
Share receiptShare(Connection &c, const QDateTime &start, const QDateTime &before)
{
    if (c.engine() == Engine::Postgres)
        return Share::Few;
    const qint64 all = c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toLongLong();
    const qint64 inRange =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm WHERE CreateDate >= ? AND CreateDate < ?"), {start, before})
            .toLongLong();
    // Multiplying keeps the comparison in whole numbers. Of 100 bills, 24 in the range give 96 <
    // 100, so Few; 25 give 100, so Quarter. An empty table has to be caught here, since 0 >= 0
    // would otherwise come out as Most below.
    if (all == 0 || inRange * 4 < all)
        return Share::Few;
    // Exactly three quarters already counts as Most: of 100 bills, 75 give 300 >= 300, while 74
    // give 296 and stay Quarter.
    return inRange * 4 >= all * 3 ? Share::Most : Share::Quarter;
}

// Codes in the order of their bytes on both engines (the server's own
// collation would sort them by language rules, and more slowly).
QString codeOrder(const Connection &c, std::initializer_list<const char *> columns)
{
    QStringList out;
    // The collation is put after each column on its own, so a caller lists the sort terms
    // separately and may pass a whole expression such as a COALESCE. The embedded engine gets no
    // suffix, as its default text comparison already goes by bytes.
    for (const char *col : columns)
        out << QString::fromLatin1(col) + (c.engine() == Engine::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString());
    return out.join(QStringLiteral(", "));
}

// The exact sum of a whole-number expression over a group. The server engine
// adds 64-bit numbers in 128 bits and hands each parallel worker's part over
// as bytes; the sums of the numbers' three parts (the top 24 bits signed, the
// two lower parts of 20 bits not) add in 64 bits, and a year's lines group
// about a tenth faster. Each part fits 32 bits for any 64-bit line, so no
// line, however large, makes the report fail.
QString exactSum(const Connection &c, const QString &e)
{
    // The embedded engine adds integers as 64-bit integers, so the plain sum is exact there.
    if (c.engine() != Engine::Postgres)
        return QStringLiteral("CAST(SUM(%1) AS BIGINT)").arg(e);
    // For 3145733 the parts are 0, 3 and 5, and 3 x 1048576 + 5 gives it back. Negative lines work
    // too, which the subtracted pieces below need: -1 splits into -1, 1048575 and 1048575, and
    // -1099511627776 + 1099510579200 + 1048575 is -1 again. That holds because the shift keeps the
    // sign while the two masks give parts from 0 to 1048575. The expression has to be a whole
    // number for the shifts to work.
    return QStringLiteral("(SUM(CAST((%1) >> 40 AS INTEGER)) * CAST(1099511627776 AS BIGINT) "
                          "+ SUM(CAST(((%1) >> 20) & 1048575 AS INTEGER)) * 1048576 "
                          "+ SUM(CAST((%1) & 1048575 AS INTEGER)))")
        .arg(e);
}

// The sums of a family's checked lines from `start` to before `before`,
// grouped, with the names joined after the grouping.
RowSet sums(Connection &c, const Source &src, By by, const QDateTime &start, const QDateTime &before)
{
    // The database groups the lines first and looks names up afterwards, so the joins to the name
    // tables run once per group and not once per line. Grouping by drug has several ways to reach
    // the same sums; the other groupings have one.
    const QString amt = PurchaseKindsServer::lineAmountSql(QString::fromLatin1(src.price), QString::fromLatin1(src.quantity));
    const QString from = QStringLiteral("FROM %1 D INNER JOIN %2 F ON F.%3 = D.%3 ").arg(QString::fromLatin1(src.lines), QString::fromLatin1(src.head), QString::fromLatin1(src.key));
    // The range includes its start and leaves out its end. The text holds two placeholders, so
    // wherever it is used the arguments need one more pair of start and end, in the order in which
    // the pieces stand in the finished SQL.
    const QString where = QStringLiteral("WHERE F.CreateDate >= ? AND F.CreateDate < ? AND F.CheckerID <> '' ");
    const QString sumCols = QStringLiteral("%1 AS q, %2 AS a ").arg(exactSum(c, QString::fromLatin1(src.quantity)), exactSum(c, amt));
    QString sql;
    QVariantList args{start, before};
    switch (by) {
    case By::Medi: {
        // The plain form, used for orders and returns, for the server engine when no kept sums
        // apply, and for a range with few of the receipts.
        QString grouped = QStringLiteral("SELECT D.MediID, D.UnitID, ") + sumCols + from + where
            + QStringLiteral("GROUP BY D.MediID, D.UnitID");
        // The receipts are kept summed by month and year (JHPeriodSum).
        const std::optional<PeriodSums::Cover> cover = &src == &Receipts ? PeriodSums::cover(start, before) : std::nullopt;
        // The two counts are run only for receipts that the kept sums cannot cover. Orders and
        // returns have to stay at Few, because the queries for the other two shares name the
        // receipts' tables and index directly.
        const Share share = &src == &Receipts && !cover ? receiptShare(c, start, before) : Share::Few;
        if (cover) {
            // A drug whose lines are all taken off is left out.
            args.clear();
            // Placeholders are matched by position, and therefore the argument list starts out
            // empty here. The text of the kept rows stands first, so coverRows gets the list
            // before the pieces below add their own bounds. The count n is carried along only for
            // the HAVING at the end.
            grouped = QStringLiteral("SELECT T.MediID, T.UnitID, %1 AS q, %2 AS a "
                                     "FROM (SELECT P.MediID, P.UnitID, P.LineCount AS n, P.Quantity AS q, P.Amount AS a FROM (%3) P")
                          .arg(exactSum(c, QStringLiteral("T.q")), exactSum(c, QStringLiteral("T.a")),
                               PeriodSums::coverRows(ReceiptServer::periodSums(), *cover, args));
            // A piece is a stretch of single lines that corrects the kept sums, either added to
            // them or taken off. If the kept rows hold 40 lines of a drug and a piece takes off 3,
            // n adds up to 37 and the drug stays; if it takes off all 40, n is 0 and the drug
            // drops out instead of showing as a row of zeros.
            for (const PeriodSums::Cover::Piece &p : cover->pieces) {
                const QString sign = p.add ? QString() : QStringLiteral("-");
                // The minus sign is merely written in front of the amount, so the amount
                // expression has to bind as a single term.
                grouped += QStringLiteral(" UNION ALL SELECT D.MediID, D.UnitID, %1 1, %1 D.Quantity, %1 %2 ").arg(sign, amt)
                    + from + where;
                args << p.from << p.before;
            }
            // Integer sums group faster on the server engine than its numeric
            // ones; a year's count of one drug's lines fits 32 bits.
            grouped += QStringLiteral(") T GROUP BY T.MediID, T.UnitID HAVING SUM(CAST(T.n AS INTEGER)) > 0");
        } else if (share == Share::Quarter) {
            // The embedded engine sorts every line to group them; over much of
            // the receipts, reading them in drug order from their own index and
            // testing the bill against the range's bills needs no sort.
            grouped = QStringLiteral("SELECT D.MediID, D.UnitID, ") + sumCols
                + QStringLiteral("FROM JHFormDetail D INDEXED BY IX_JHFormDetail_MediUnit WHERE +D.JHFormNo IN "
                                 "(SELECT F.JHFormNO FROM JHForm F ") + where
                + QStringLiteral(") GROUP BY D.MediID, D.UnitID");
        } else if (share == Share::Most) {
            // Over most of the receipts, testing each line's bill costs more
            // than summing every line from the drug index and taking off the
            // lines of the few bills the range leaves out: those outside it or
            // unchecked, and lines whose bill is gone. A drug whose lines are
            // all taken off is left out.
            const QString linesOf = QStringLiteral(
                "SELECT D.MediID, D.UnitID, COUNT(*) AS n, CAST(SUM(D.Quantity) AS BIGINT) AS q, CAST(SUM(%1) AS BIGINT) AS a "
                "FROM JHFormDetail D ").arg(amt);
            // With 50 lines of a drug and 4 of them on bills left out, n is 50 - 4 = 46 and the
            // quantity and amount shrink in the same way. IS NOT 1 also catches bills whose date
            // or checker is NULL; a plain NOT would yield NULL for them and leave their lines in
            // the sum. The text has a single pair of placeholders, so the arguments stay as they
            // were. This branch runs on the embedded engine alone, which is why plain sums do.
            grouped = QStringLiteral("SELECT T.MediID, T.UnitID, CAST(SUM(T.q) AS BIGINT) AS q, CAST(SUM(T.a) AS BIGINT) AS a "
                                     "FROM (")
                + linesOf + QStringLiteral("INDEXED BY IX_JHFormDetail_MediUnit GROUP BY D.MediID, D.UnitID UNION ALL "
                                           "SELECT X.MediID, X.UnitID, -X.n, -X.q, -X.a FROM (")
                + linesOf
                + QStringLiteral("WHERE D.JHFormNo IN (SELECT F.JHFormNO FROM JHForm F WHERE (F.CreateDate >= ? AND "
                                 "F.CreateDate < ? AND F.CheckerID <> '') IS NOT 1 "
                                 "UNION SELECT L.JHFormNo FROM (SELECT DISTINCT JHFormNo FROM JHFormDetail) L "
                                 "WHERE NOT EXISTS (SELECT 1 FROM JHForm F WHERE F.JHFormNO = L.JHFormNo)) "
                                 "GROUP BY D.MediID, D.UnitID) X) T GROUP BY T.MediID, T.UnitID HAVING SUM(T.n) > 0");
        }
        // Returned positions: 0 drug, 1 name, 2 and 3 class code and name, 4 manufacturer, 5 unit,
        // 6 specification, 7 quantity, 8 amount. The shapes refer to these numbers, so a column
        // added in the middle shifts their tables. A drug without a master row is left out by the
        // inner join, while a missing class, manufacturer or unit name is not a reason to drop a
        // row. Sorting by manufacturer and class code keeps the rows of one manufacturer and class
        // together.
        sql = QStringLiteral("SELECT S.MediID, M.MediName, COALESCE(M.ClassID, ''), COALESCE(C.ClassName, ''), "
                             "COALESCE(FA.FactoryName, ''), COALESCE(U.UnitName, S.UnitID), COALESCE(M.Spec, ''), S.q, S.a "
                             "FROM (") + grouped
            + QStringLiteral(") S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                             "LEFT JOIN MediClass C ON C.ClassID = M.ClassID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                             "LEFT JOIN MediUnit U ON U.UnitID = S.UnitID "
                             "ORDER BY ") + codeOrder(c, {"COALESCE(M.FactID, '')", "COALESCE(M.ClassID, '')", "S.MediID", "S.UnitID"});
        break;
    }
    case By::Class:
        // The class belongs to the drug's master row, so that join has to come before the grouping
        // here. Drugs without a class are summed together under the empty code. The positions are
        // 0 code, 1 name, 2 quantity and 3 amount.
        sql = QStringLiteral("SELECT S.ClassID, COALESCE(C.ClassName, ''), S.q, S.a "
                             "FROM (SELECT COALESCE(M.ClassID, '') AS ClassID, ") + sumCols + from
            + QStringLiteral("INNER JOIN MediInfo M ON M.MediID = D.MediID ") + where
            + QStringLiteral("GROUP BY COALESCE(M.ClassID, '')) S LEFT JOIN MediClass C ON C.ClassID = S.ClassID "
                             "ORDER BY ") + codeOrder(c, {"S.ClassID"});
        break;
    case By::Ghs:
        // The supplier is on the bill's head, so no drug join is needed, and lines whose drug has
        // no master row are counted here, unlike in the groupings by drug or class. The positions
        // are the same as for the classes.
        sql = QStringLiteral("SELECT S.GHSID, COALESCE(G.GHSName, ''), S.q, S.a FROM (SELECT F.GHSID, ") + sumCols + from
            + where + QStringLiteral("GROUP BY F.GHSID) S LEFT JOIN GHS G ON G.GHSID = S.GHSID ORDER BY ")
            + codeOrder(c, {"S.GHSID"});
        break;
    case By::GhsMedi:
        // The supplier's code and name come first and push the drug's columns back by two, so the
        // quantity is at 9 and the amount at 10.
        sql = QStringLiteral("SELECT S.GHSID, COALESCE(G.GHSName, ''), S.MediID, M.MediName, COALESCE(M.ClassID, ''), "
                             "COALESCE(C.ClassName, ''), COALESCE(FA.FactoryName, ''), COALESCE(U.UnitName, S.UnitID), "
                             "COALESCE(M.Spec, ''), S.q, S.a FROM (SELECT F.GHSID, D.MediID, D.UnitID, ") + sumCols + from + where
            + QStringLiteral("GROUP BY F.GHSID, D.MediID, D.UnitID) S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                             "LEFT JOIN GHS G ON G.GHSID = S.GHSID LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN MediUnit U ON U.UnitID = S.UnitID "
                             "ORDER BY ") + codeOrder(c, {"S.GHSID", "COALESCE(M.FactID, '')", "COALESCE(M.ClassID, '')", "S.MediID", "S.UnitID"});
        break;
    }
    return c.query(sql, args);
}

// The average price of a sum: amount ÷ quantity to four places, 0 for no quantity.
qlonglong average(const QVariant &amountCount, const QVariant &quantityCount)
{
    // Both values are stored counts, and so is the result. An amount of 100 and a quantity of 3
    // arrive as 1000000 and 30000 and give 33.3333, returned as 333333. The test for zero comes
    // first because the division has no meaning without a quantity.
    const Money q = Money::fromStored(quantityCount);
    if (q.isZero())
        return 0;
    return (Money::fromStored(amountCount) / q).raw();
}

// Column sets of the summaries. Codes and names first; the merge names
// (生产厂家, 药品类别) beside the designers' own.
enum class Shape { OrderMedi, JhMedi, ThMedi, Class, Ghs, OrderGhsMedi, JhGhsMedi, ThGhsMedi };

// The grouping and the shape have to belong together, since a shape is a list of positions in the
// columns of one grouping. The first argument is the start of the range and the second its end,
// which endArg turns into the limit that the sums exclude.
ProcResult summary(Connection &c, QVariantList &args, const Source &src, By by, Shape shape, const QString &amountName)
{
    RowSet rs = sums(c, src, by, ReportKinds::rangeArg(args, 0), ReportKinds::endArg(args, 1));
    const auto L = [](const char *s) { return QString::fromUtf8(s); };
    // Each shown column's column of the sums; Average is the average price
    // of the row's amount and quantity.
    constexpr int Average = -1;
    // The two lists run side by side: the header at place i shows the sums' column whose number
    // stands at place i of the other list. They have to stay equally long.
    QStringList cols;
    QVector<int> from;
    // These fit the grouping by drug; the shapes by supplier and drug set 10 and 9 instead. Class
    // and supplier shapes show no average, so the values do not matter to them.
    int amountAt = 8, quantityAt = 7;
    switch (shape) {
    case Shape::OrderMedi:
        // The manufacturer's name, column 4, is shown twice: first under the name used for merging
        // cells and last under the designer's own name.
        cols = {L("生产厂家"), L("药品类别"), L("药品编码"), L("药品名称"), L("UnitName"), L("平均单价"), L("数量"),
                L("小计金额"), L("规格"), L("生产厂商")};
        from = {4, 3, 0, 1, 5, Average, 7, 8, 6, 4};
        break;
    case Shape::JhMedi:
    case Shape::ThMedi: {
        const bool jh = shape == Shape::JhMedi;
        cols = {L("药品编码"), L("药品名称"), L("ClsName"), L("UnitName"), jh ? L("平均进价") : L("退货单价"),
                jh ? L("进货数量") : L("退货数量"), L("小计金额"), L("规格"), L("生产厂商")};
        from = {0, 1, 3, 5, Average, 7, 8, 6, 4};
        // Returns get the two merge columns in front, and receipts do not. Both lists have to be
        // extended alike, or the headers would shift against their values.
        if (!jh) {
            cols = QStringList{L("生产厂家"), L("药品类别")} + cols;
            from = QVector<int>{4, 3} + from;
        }
        break;
    }
    case Shape::Class:
        cols = {L("类别编码"), L("类别名称"), amountName};
        // The quantity at position 2 is summed by the query but not shown.
        from = {0, 1, 3};
        break;
    case Shape::Ghs:
        cols = {L("供货商编码"), L("供货商名称"), amountName};
        from = {0, 1, 3};
        break;
    case Shape::OrderGhsMedi:
    case Shape::ThGhsMedi: {
        const bool order = shape == Shape::OrderGhsMedi;
        cols = {L("供货商编码"), L("供货商名称"), L("生产厂家"), L("药品类别"), L("药品编码"), L("药品名称"), L("UnitName"),
                order ? L("平均单价") : L("退货单价"), order ? L("数量") : L("退货数量"), amountName, L("规格")};
        // Read against the columns by supplier and drug: 6 is the manufacturer, 5 the class name,
        // 2 and 3 the drug, 7 the unit and 8 the specification. Orders repeat the manufacturer at
        // the end, so their row has 12 cells where that of the returns has 11.
        from = {0, 1, 6, 5, 2, 3, 7, Average, 9, 10, 8};
        if (order) {
            cols << L("生产厂商");
            from << 6;
        }
        amountAt = 10;
        quantityAt = 9;
        break;
    }
    case Shape::JhGhsMedi:
        cols = {L("供货商编码"), L("供货商名称"), L("药品编码"), L("药品名称"), L("单位"), L("平均进价"), L("进货数量"),
                L("进货金额"), L("规格"), L("生产厂商")};
        from = {0, 1, 2, 3, 7, Average, 9, 10, 8, 6};
        amountAt = 10;
        quantityAt = 9;
        break;
    }
    // Reshaped row by row in place: a year's 100,000 rows are not copied.
    QVector<QVector<QVariant>> rows = std::move(rs).takeRows();
    // A spare row is needed because the positions jump about. For receipts by drug, cell 6 takes
    // column 8 and cell 7 then takes column 6; written straight into the row, column 6 would
    // already be overwritten. The spare is allocated once and filled again for each row.
    QVector<QVariant> shaped(from.size());
    for (QVector<QVariant> &row : rows) {
        for (qsizetype i = 0; i < from.size(); ++i)
            shaped[i] = from[i] == Average ? QVariant(average(row.at(amountAt), row.at(quantityAt))) : row.at(from[i]);
        // The row may shrink or grow: a class row goes from 4 cells to 3, and an order row by
        // supplier and drug from 11 to 12. The resize has to wait until the spare holds what is
        // needed, since shrinking throws cells away.
        row.resize(from.size());
        for (qsizetype i = 0; i < from.size(); ++i)
            row[i] = std::move(shaped[i]);
    }
    return ProcResult::withRows(RowSet(cols, std::move(rows)));
}

// One summary report. The procedure and its named command are registered from this row, and the
// report kind is defined from it, so the two sides cannot differ in name or grouping.
struct SummaryKind {
    int kind;
    const char *procedure;
    // The name of the command's first parameter; the second is EndDate throughout. The procedure
    // itself reads its arguments by position.
    const char *firstParam;   // StartDate or BeginDate
    const Source *source;
    By by;
    Shape shape;
    // The header of the amount in the class and supplier shapes and in the orders and returns by
    // supplier and drug. The shapes by drug and the receipts by supplier and drug have their
    // amount header fixed in the shape.
    const char *amountName;
    const char *designer;
    const char *moneyColumns;   // comma-separated
};

// Kind 12, orders by class, is not in this table; it sums a view and is defined separately. The
// money columns have to repeat the shape's headers exactly. Each kind listed also needs an entry
// in the catalogue, because its caption is read from there without a test.
const SummaryKind Summaries[] = {
    {11, "hsp_RptOrderByMedi", "StartDate", &Orders, By::Medi, Shape::OrderMedi, "小计金额", "RptOrderByMedi",
     "平均单价,数量,小计金额"},
    {13, "hsp_RptOrderByGHS", "StartDate", &Orders, By::Ghs, Shape::Ghs, "小计金额", "RptOrderByGHS", "小计金额"},
    {14, "hsp_RptOrderByGHSDetail", "StartDate", &Orders, By::GhsMedi, Shape::OrderGhsMedi, "小计金额",
     "RptOrderByGHSDetail", "平均单价,数量,小计金额"},
    {21, "hsp_RptJHByMedi", "BeginDate", &Receipts, By::Medi, Shape::JhMedi, "小计金额", "RptJHByMedi",
     "平均进价,进货数量,小计金额"},
    {22, "hsp_RptJHByClass", "BeginDate", &Receipts, By::Class, Shape::Class, "进货金额", "RptJHByClass", "进货金额"},
    {23, "hsp_RptJHByGHS", "BeginDate", &Receipts, By::Ghs, Shape::Ghs, "进货金额", "RptJHByGHS", "进货金额"},
    {24, "hsp_RptJHByGHSDetail", "BeginDate", &Receipts, By::GhsMedi, Shape::JhGhsMedi, "进货金额", "RptJHByGHSDetail",
     "平均进价,进货数量,进货金额"},
    {31, "hsp_RptTHByMedi", "BeginDate", &Returns, By::Medi, Shape::ThMedi, "小计金额", "RptTHByMedi",
     "退货单价,退货数量,小计金额"},
    {32, "hsp_RptTHByClass", "BeginDate", &Returns, By::Class, Shape::Class, "退货金额", "RptTHByClass", "退货金额"},
    {33, "hsp_RptTHByGHS", "BeginDate", &Returns, By::Ghs, Shape::Ghs, "退货金额", "RptTHByGHS", "退货金额"},
    {34, "hsp_RptTHByGHSDetail", "BeginDate", &Returns, By::GhsMedi, Shape::ThGhsMedi, "退货金额", "RptTHByGHSDetail",
     "退货单价,退货数量,退货金额"},
};

QStringList split(const char *list)
{
    // Skipping empty parts makes an empty text an empty list, not a list with one empty name.
    return QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------- the view kinds

struct ViewKind {
    int kind;
    const char *view;
    const char *rangeColumn;      // empty: not by date
    RangeRule range;
    const char *orderBy;          // result columns, quoted
    const char *moneyColumns;
    const char *designer;
    const char *layoutName;
};

// Range and sort columns are the views' own output names and go into the SQL as text; the sort
// columns bring their quotes with them. Kind 30 names neither a designer nor a layout, and the
// delivered layouts have no entry for it.
const ViewKind Views[] = {
    {20, "VBrowClientJkReport", "结款时间", RangeRule::DateTime, "\"批发客户编码\", \"结款时间\", \"结款单号\"",
     "结款金额,应结金额,抹零金额,剩余金额", "RptClientJkReport", "批发客户结款单据明细"},
    {27, "VbrowMediOut", "到货日期", RangeRule::DateTime, "\"库房编码\", \"编码\", \"药品编码\"", "零售价,数量,小计金额",
     "RptOutStockGroup", "药品内部调拨单"},
    {29, "VBrowGhsJkReport", "结款时间", RangeRule::DateTime, "\"供货商编码\", \"结款时间\", \"结款单号\"",
     "结款金额,应结金额,抹零金额,剩余金额", "RptGhsJkReport", "供货商结款单据明细"},
    // The end moment belongs to the range, as in every other kind.
    {30, "VbrowChangeSPForm", "调价时间", RangeRule::DateTime, "\"调价单号\", \"药品编码\"",
     "原零售价,新零售价,原批发价,新批发价,库存数量", "", ""},
    // The last day counts whole.
    {902, "VBRowZpJHDetailByGhs", "到货日期", RangeRule::WholeDays, "\"编码\", \"编号\", \"生产批号\"",
     "数量,进货单价,金额,统一售价,进销差价", "RptBrowJhDByGhs", "赠品入库记录"},
};

KindDefinition viewKind(const ViewKind &v)
{
    KindDefinition d;
    const QString view = QString::fromLatin1(v.view);
    const QString column = QString::fromUtf8(v.rangeColumn);
    const QString orderBy = QString::fromUtf8(v.orderBy);
    // The statement is put together from left to right: the range directly after WHERE, then the
    // request's filter, and the sort order last. The lambda holds its own copies of the three
    // texts, so it does not depend on the table row it was made from.
    d.query = [view, column, orderBy](Connection &c, const KindRequest &r) {
        KindStatement s(r);
        s.text(QStringLiteral("SELECT * FROM ") + view + QStringLiteral(" WHERE "))
            .range(column)
            .filter()
            .text(QStringLiteral(" ORDER BY ") + orderBy);
        return s.run(c);
    };
    d.moneyColumns = split(v.moneyColumns);
    d.range = v.range;
    d.designer = QString::fromLatin1(v.designer);
    d.layoutName = QString::fromUtf8(v.layoutName);
    return d;
}

void defineKinds()
{
    for (const SummaryKind &k : Summaries) {
        const QString procedure = QString::fromLatin1(k.procedure);
        KindDefinition d;
        // The procedure is looked up by name when the report runs, not when the kind is defined.
        // Start and end go over in the order in which the procedure reads them.
        d.query = [procedure](Connection &c, const KindRequest &r) {
            QVariantList args{r.start, r.end};
            return Procedures::call(c, procedure, args).rows;
        };
        d.moneyColumns = split(k.moneyColumns);
        d.designer = QString::fromLatin1(k.designer);
        // The caption serves as the layout name, and the delivered layouts with an empty name take
        // theirs from the same place. That is how a summary finds its layout rows.
        d.layoutName = ReportKinds::catalogued(k.kind)->caption;
        ReportKinds::define(k.kind, std::move(d));
    }
    for (const ViewKind &v : Views)
        ReportKinds::define(v.kind, viewKind(v));

    // Orders by class: the view's lines of the range summed, the filter on the sums.
    KindDefinition byClass;
    // The range has to be inside the grouped query, as the date is gone after the grouping, and
    // the filter outside it. Two order lines of 30 and 40 in one class thus pass a filter for
    // amounts above 50 with their sum of 70. The condition 1 = 1 gives the filter a WHERE to
    // follow, and the cast keeps the sum a 64-bit integer on the server engine.
    byClass.query = [](Connection &c, const KindRequest &r) {
        KindStatement s(r);
        s.text(QStringLiteral("SELECT * FROM (SELECT \"类别编码\", \"类别名称\", CAST(SUM(\"小计金额\") AS BIGINT) AS \"小计金额\" "
                              "FROM VBbrowOrder WHERE "))
            .range(QStringLiteral("realdate"))
            .text(QStringLiteral(" GROUP BY \"类别编码\", \"类别名称\") k WHERE 1 = 1"))
            .filter()
            .text(QStringLiteral(" ORDER BY \"类别编码\""));
        return s.run(c);
    };
    byClass.moneyColumns = QStringList{QStringLiteral("小计金额")};
    byClass.designer = QStringLiteral("RptOrderByClass");
    byClass.layoutName = ReportKinds::catalogued(12)->caption;
    ReportKinds::define(12, std::move(byClass));

    // The acceptance record leaves out the special rooms 9999 and 1000.
    KindDefinition record;
    // The two room numbers are bound as values and come after the range, so they have to be passed
    // at that point of the chain to match their placeholders.
    record.query = [](Connection &c, const KindRequest &r) {
        KindStatement s(r);
        s.text(QStringLiteral("SELECT * FROM VBRowJHDetail WHERE "))
            .range(QStringLiteral("到货日期"))
            .text(QStringLiteral(" AND \"库房编号\" <> ? AND \"库房编号\" <> ?"), {QStringLiteral("9999"), QStringLiteral("1000")})
            .filter()
            .text(QStringLiteral(" ORDER BY \"供货商编码\", \"到货日期\", \"入库单号\", \"编码\""));
        return s.run(c);
    };
    record.moneyColumns = split("数量,进货单价,进货金额");
    record.designer = QStringLiteral("RptJhByYsDetail");
    record.layoutName = QStringLiteral("进货质量验收明细表");
    ReportKinds::define(25, std::move(record));

    // Receipts and returns by stock room: the bills of the range summed per room.
    KindDefinition byRoom;
    // The view holds one row per bill and room with a 1 for the bill, so the sum of 票数 counts
    // bills. A receipt with lines in two rooms counts once in each of them, and return bills are
    // counted in the same column as receipts.
    byRoom.query = [](Connection &c, const KindRequest &r) {
        KindStatement s(r);
        s.text(QStringLiteral("SELECT * FROM (SELECT \"库房编码\", \"库房名称\", CAST(SUM(\"进货金额\") AS BIGINT) AS \"进货金额\", "
                              "CAST(SUM(\"退货金额\") AS BIGINT) AS \"退货金额\", CAST(SUM(\"票数\") AS BIGINT) AS \"票数\" "
                              "FROM VBrowJhHzByStock WHERE "))
            .range(QStringLiteral("时间"))
            .text(QStringLiteral(" GROUP BY \"库房编码\", \"库房名称\") k WHERE 1 = 1"))
            .filter()
            .text(QStringLiteral(" ORDER BY \"库房编码\""));
        return s.run(c);
    };
    byRoom.moneyColumns = split("进货金额,退货金额");
    byRoom.designer = QStringLiteral("RptJhHzByStock");
    byRoom.layoutName = QStringLiteral("进货记录明细报表");
    ReportKinds::define(26, std::move(byRoom));

    // Drugs per supplier: no rows until a filter is applied.
    KindDefinition perSupplier;
    // The period of the request plays no part here. Without a filter the condition 1 = 0 gives a
    // result that has the columns but no rows, so the report can still show its headers.
    perSupplier.query = [](Connection &c, const KindRequest &r) {
        KindStatement s(r);
        s.text(QStringLiteral("SELECT * FROM VBrowGhSSaleMedi WHERE "))
            .text(r.noRows ? QStringLiteral("1 = 0") : QStringLiteral("1 = 1"))
            .filter()
            .text(QStringLiteral(" ORDER BY \"供货商编码\", \"药品编码\""));
        return s.run(c);
    };
    perSupplier.designer = QStringLiteral("RptGhsMediReport");
    perSupplier.layoutName = QStringLiteral("供货商经营药品明细报表");
    perSupplier.emptyUntilFiltered = true;
    ReportKinds::define(28, std::move(perSupplier));
}

// ---------------------------------------------------------------- record prints of the acceptance record

const char *const RecordSelect =
    "SELECT F.JHFormNO, F.CreateDate, M.MediName, COALESCE(M.Spec, ''), COALESCE(FA.FactoryName, ''), "
    "COALESCE(G.GHSName, F.GHSID), D.BatchNo, D.UsefulDate, COALESCE(U.UnitName, D.UnitID), D.Quantity, D.zlzk, D.ysjl, "
    "COALESCE(K.UserName, F.CheckerID), COALESCE(US.UserName, F.UserID), F.Memo "
    "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo INNER JOIN MediInfo M ON M.MediID = D.MediID "
    "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN GHS G ON G.GHSID = F.GHSID "
    "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID LEFT JOIN Users K ON K.UserID = F.CheckerID "
    "LEFT JOIN Users US ON US.UserID = F.UserID ";

// Both record prints use these 16 columns, so the rows built below must have 16 cells in exactly
// this order, with an empty text where a print has nothing to show.
QStringList recordColumns()
{
    QStringList cols;
    for (const char *c : {"进货单号", "入库日期", "到货日期", "药品名称", "规格", "生产厂家", "供货单位", "批号", "有效期", "单位",
                          "数量", "质量状况", "验收结论", "验收人", "采购员", "备注"})
        cols << QString::fromUtf8(c);
    return cols;
}

QString dayText(const QVariant &v)
{
    // The time of day is cut off, and a NULL date becomes an empty text.
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// hsp_RPTGspJhReportbyMedi(@JHFormNo, @MediID, @BatchNo): the acceptance
// record of one receipt line, in the columns of the receipt's record.
ProcResult hsp_RPTGspJhReportbyMedi(Connection &c, QVariantList &args)
{
    // Receipt, drug and batch need not name a single line: if the same batch stands on a receipt
    // twice, both lines come back in the order of their line ids.
    const RowSet rs = c.query(QString::fromUtf8(RecordSelect)
                                  + QStringLiteral("WHERE D.JHFormNo = ? AND D.MediID = ? AND D.BatchNo = ? ORDER BY D.DetailID"),
                              {Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed(),
                               Procedures::argText(args, 2).trimmed()});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        // A receipt has one date, and it fills both the warehousing and the arrival column.
        const QString day = dayText(rs.value(i, 1));
        rows.push_back({rs.value(i, 0), day, day, rs.value(i, 2), rs.value(i, 3), rs.value(i, 4), rs.value(i, 5),
                        rs.value(i, 6), dayText(rs.value(i, 7)), rs.value(i, 8),
                        Money::fromStored(rs.value(i, 9)).toString(3), rs.value(i, 10), rs.value(i, 11), rs.value(i, 12),
                        rs.value(i, 13), rs.value(i, 14)});
    }
    return ProcResult::withRows(RowSet(recordColumns(), rows));
}

// hsp_RPTGspJhbyOrderReportbyMediid(@OrderFormNo, @MediID): the arrival
// notice of one drug of an order: the quantity ordered, the order's due date.
ProcResult hsp_RPTGspJhbyOrderReportbyMediid(Connection &c, QVariantList &args)
{
    // The drug alone selects the line within the order, so an order that lists it twice gives two
    // rows.
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.OrderFormNO, F.CreateDate, F.OrderDate, M.MediName, COALESCE(M.Spec, ''), "
                       "COALESCE(FA.FactoryName, ''), COALESCE(G.GHSName, F.GHSID), COALESCE(U.UnitName, D.UnitID), "
                       "D.Quantity, COALESCE(US.UserName, F.UserID), D.Memo "
                       "FROM OrderFormDetail D INNER JOIN OrderForm F ON F.OrderFormNO = D.OrderFormNO "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN GHS G ON G.GHSID = F.GHSID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN Users US ON US.UserID = F.UserID WHERE D.OrderFormNO = ? AND D.MediID = ? "
                       "ORDER BY D.MediID"),
        {Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed()});
    QVector<QVector<QVariant>> rows;
    // The order's date and due date stand in the columns for warehousing and arrival. Batch,
    // expiry, quality, conclusion and inspector are left empty, since an order line supplies none
    // of them, and the order's user takes the purchaser's column. Quantities are turned into text
    // with three decimals, as in the record of a receipt line.
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), dayText(rs.value(i, 1)), dayText(rs.value(i, 2)), rs.value(i, 3), rs.value(i, 4),
                        rs.value(i, 5), rs.value(i, 6), QString(), QString(), rs.value(i, 7),
                        Money::fromStored(rs.value(i, 8)).toString(3), QString(), QString(), QString(), rs.value(i, 9),
                        rs.value(i, 10)});
    return ProcResult::withRows(RowSet(recordColumns(), rows));
}

void registerProcedures()
{
    for (const SummaryKind &k : Summaries) {
        // This points into the constant table and not at a loop variable, so the procedure can go
        // on using it after the loop has ended.
        const SummaryKind *kind = &k;
        Procedures::add(QString::fromLatin1(k.procedure), [kind](Connection &c, QVariantList &args) {
            return summary(c, args, *kind->source, kind->by, kind->shape, QString::fromUtf8(kind->amountName));
        });
        // The named command of the same name without "hsp_".
        const QString command = QString::fromLatin1(k.procedure).mid(4);
        // "hsp_RptJHByMedi" becomes the command "RptJHByMedi". The parameters are listed start
        // first and end second, the order in which the summary takes its arguments.
        DataEnv::addCommand({command, CmdKind::Procedure, QString::fromLatin1(k.procedure),
                             {{QString::fromLatin1(k.firstParam), ParamType::DateTime},
                              {QStringLiteral("EndDate"), ParamType::DateTime}},
                             true});
    }
    Procedures::add(QStringLiteral("hsp_RPTGspJhReportbyMedi"), hsp_RPTGspJhReportbyMedi);
    Procedures::add(QStringLiteral("hsp_RPTGspJhbyOrderReportbyMediid"), hsp_RPTGspJhbyOrderReportbyMediid);
}

// ---------------------------------------------------------------- delivered layout rows

using Col = PrintLayoutServer::DeliveredColumn;
// The delivered columns of one print-out. Their names have to match headers in the kind's result;
// a layout may leave some out, as the one for kind 11 does with the manufacturer's merge column.
struct Layout {
    const char *name;   // empty: the kind's caption
    // Used to look up the caption when the name is empty; where a name is given, it just tells
    // which kind the row belongs to.
    int kind;
    std::vector<Col> cols;
};

const std::vector<Layout> &layouts()
{
    // Built at the first call and kept from then on, so callers may hold references to its
    // entries.
    static const std::vector<Layout> all{
        {"", 11, {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 1000, 'L', 'Y'},
                  {"UnitName", 600, 'C', 'Y'}, {"平均单价", 1000, 'R', 'Y'}, {"数量", 1000, 'R', 'S'},
                  {"小计金额", 1200, 'R', 'S'}, {"规格", 1000, 'L', 'Y'}, {"生产厂商", 1600, 'L', 'Y'}}},
        {"", 12, {{"类别编码", 1200, 'L', 'S'}, {"类别名称", 2000, 'L', 'S'}, {"小计金额", 1400, 'R', 'S'}}},
        {"", 13, {{"供货商编码", 1200, 'L', 'S'}, {"供货商名称", 2400, 'L', 'S'}, {"小计金额", 1400, 'R', 'S'}}},
        {"", 14, {{"供货商编码", 1000, 'L', 'S'}, {"供货商名称", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'S'},
                  {"药品名称", 1600, 'L', 'S'}, {"UnitName", 600, 'C', 'Y'}, {"平均单价", 1000, 'R', 'Y'},
                  {"数量", 900, 'R', 'S'}, {"小计金额", 1100, 'R', 'S'}, {"规格", 900, 'L', 'Y'},
                  {"生产厂商", 1400, 'L', 'Y'}}},
        {"", 21, {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"ClsName", 1000, 'L', 'Y'},
                  {"UnitName", 600, 'C', 'Y'}, {"平均进价", 1000, 'R', 'Y'}, {"进货数量", 1000, 'R', 'S'},
                  {"小计金额", 1200, 'R', 'S'}, {"规格", 1000, 'L', 'Y'}, {"生产厂商", 1600, 'L', 'Y'}}},
        {"", 22, {{"类别编码", 1200, 'L', 'S'}, {"类别名称", 2000, 'L', 'S'}, {"进货金额", 1400, 'R', 'S'}}},
        {"", 23, {{"供货商编码", 1200, 'L', 'S'}, {"供货商名称", 2400, 'L', 'S'}, {"进货金额", 1400, 'R', 'S'}}},
        {"", 24, {{"供货商编码", 1000, 'L', 'S'}, {"供货商名称", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'S'},
                  {"药品名称", 1600, 'L', 'S'}, {"单位", 600, 'C', 'Y'}, {"平均进价", 1000, 'R', 'Y'},
                  {"进货数量", 900, 'R', 'S'}, {"进货金额", 1100, 'R', 'S'}, {"规格", 900, 'L', 'Y'},
                  {"生产厂商", 1400, 'L', 'Y'}}},
        {"", 31, {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"ClsName", 1000, 'L', 'Y'},
                  {"UnitName", 600, 'C', 'Y'}, {"退货单价", 1000, 'R', 'Y'}, {"退货数量", 1000, 'R', 'S'},
                  {"小计金额", 1200, 'R', 'S'}, {"规格", 1000, 'L', 'Y'}, {"生产厂商", 1600, 'L', 'Y'}}},
        {"", 32, {{"类别编码", 1200, 'L', 'S'}, {"类别名称", 2000, 'L', 'S'}, {"退货金额", 1400, 'R', 'S'}}},
        {"", 33, {{"供货商编码", 1200, 'L', 'S'}, {"供货商名称", 2400, 'L', 'S'}, {"退货金额", 1400, 'R', 'S'}}},
        {"", 34, {{"供货商编码", 1000, 'L', 'S'}, {"供货商名称", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'S'},
                  {"药品名称", 1600, 'L', 'S'}, {"UnitName", 600, 'C', 'Y'}, {"退货单价", 1000, 'R', 'Y'},
                  {"退货数量", 900, 'R', 'S'}, {"退货金额", 1100, 'R', 'S'}, {"规格", 900, 'L', 'Y'}}},
        {"批发客户结款单据明细", 20,
         {{"批发客户编码", 1000, 'L', 'S'}, {"批发客户名称", 1600, 'L', 'S'}, {"制单人", 700, 'L', 'Y'},
          {"结款单号", 2000, 'L', 'S'}, {"备注", 1000, 'L', 'N'}, {"结款时间", 1800, 'C', 'Y'},
          {"复核人", 700, 'L', 'Y'}, {"结款金额", 1000, 'R', 'S'}, {"应结金额", 1000, 'R', 'Y'},
          {"抹零金额", 900, 'R', 'Y'}, {"剩余金额", 1000, 'R', 'Y'}}},
        {"供货商结款单据明细", 29,
         {{"供货商编码", 1000, 'L', 'S'}, {"供货商名称", 1600, 'L', 'S'}, {"制单人", 700, 'L', 'Y'},
          {"结款单号", 2000, 'L', 'S'}, {"备注", 1000, 'L', 'N'}, {"结款时间", 1800, 'C', 'Y'},
          {"复核人", 700, 'L', 'Y'}, {"结款金额", 1000, 'R', 'S'}, {"应结金额", 1000, 'R', 'Y'},
          {"抹零金额", 900, 'R', 'Y'}, {"剩余金额", 1000, 'R', 'Y'}}},
        {"进货质量验收明细表", 25,
         {{"到货日期", 1000, 'C', 'S'}, {"编码", 900, 'L', 'Y'}, {"品名", 1400, 'L', 'S'}, {"通用名称", 1200, 'L', 'N'},
          {"剂型", 600, 'L', 'Y'}, {"规格", 900, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"供货单位", 1400, 'L', 'Y'},
          {"生产企业", 1400, 'L', 'Y'}, {"生产批号", 900, 'L', 'Y'}, {"批准文号", 1200, 'L', 'N'},
          {"有效期", 1000, 'C', 'Y'}, {"质量状况", 700, 'L', 'Y'}, {"验收结论", 700, 'L', 'Y'}, {"数量", 800, 'R', 'S'},
          {"进货单价", 800, 'R', 'Y'}, {"进货金额", 1000, 'R', 'S'}, {"包装标识", 700, 'L', 'N'},
          {"验收人", 700, 'L', 'Y'}, {"签收人", 700, 'L', 'Y'}}},
        {"进货记录明细报表", 26,
         {{"库房编码", 1200, 'L', 'S'}, {"库房名称", 2000, 'L', 'S'}, {"进货金额", 1400, 'R', 'S'},
          {"退货金额", 1400, 'R', 'S'}, {"票数", 800, 'R', 'Y'}}},
        {"药品内部调拨单", 27,
         {{"药品编码", 1000, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"生产批号", 1000, 'L', 'Y'},
          {"生产厂商", 1600, 'L', 'Y'}, {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"零售价", 900, 'R', 'Y'},
          {"有效期", 1000, 'C', 'Y'}, {"数量", 900, 'R', 'S'}, {"小计金额", 1100, 'R', 'S'}}},
        {"供货商经营药品明细报表", 28,
         {{"供货商编码", 1000, 'L', 'S'}, {"供货商名称", 1600, 'L', 'S'}, {"联系人", 800, 'L', 'Y'},
          {"联系电话", 1200, 'L', 'Y'}, {"药品编码", 1000, 'L', 'S'}, {"药品名称", 1600, 'L', 'S'},
          {"规格", 1000, 'L', 'Y'}, {"生产厂商", 1600, 'L', 'Y'}, {"药品类别", 1000, 'L', 'Y'}}},
        {"赠品入库记录", 902,
         {{"编号", 1000, 'L', 'S'}, {"药品名称", 1600, 'L', 'S'}, {"通用名称", 1200, 'L', 'N'}, {"剂型", 600, 'L', 'N'},
          {"规格", 900, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产批号", 900, 'L', 'Y'}, {"有效期", 1000, 'C', 'Y'},
          {"数量", 800, 'R', 'S'}, {"进货单价", 800, 'R', 'Y'}, {"金额", 1000, 'R', 'S'}, {"统一售价", 800, 'R', 'Y'},
          {"进销差价", 900, 'R', 'Y'}, {"供货单位", 1400, 'L', 'Y'}, {"生产厂商", 1400, 'L', 'Y'},
          {"批准文号", 1200, 'L', 'N'}, {"备注", 1000, 'L', 'N'}}},
    };
    return all;
}

QString layoutName(const Layout &l)
{
    // Tests the first character, so an empty name leads to the caption. The names written out in
    // the table have to equal the layout names set in the kinds, or the delivered rows would not
    // be found under the kind's name.
    return *l.name ? QString::fromUtf8(l.name) : ReportKinds::catalogued(l.kind)->caption;
}
}

QString PurchaseKindsServer::lineAmountSql(const QString &price, const QString &quantity)
{
    // The one place where this server gets its amount expression. A change here reaches the
    // summaries at once, but the views keep the expression they were created with.
    return MoneySql::lineAmount(price, quantity);
}

RowSet PurchaseKindsServer::warehousingNoticeRows(Connection &c, const QString &start, const QString &end)
{
    // Text in another format than this gives an invalid date-time, so callers have to pass both
    // date and time.
    const QDateTime from = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime to = QDateTime::fromString(end, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The end is excluded by the comparison, so it is first moved on by afterEndSecond. Sorting by
    // room name and then by room code keeps two rooms of the same name apart, so each room's lines
    // stand together for the grouped notice.
    return c.query(QStringLiteral("SELECT * FROM VbrowMediOut WHERE \"到货日期\" >= ? AND \"到货日期\" < ? "
                                  "ORDER BY \"库房名称\", \"库房编码\", \"编码\", \"药品编码\""),
                   {from, ReportKinds::afterEndSecond(to)})
        .withMoney(split("零售价,数量,小计金额"));
}

QStringList PurchaseKindsServer::layoutNames()
{
    QStringList names;
    for (const Layout &l : layouts())
        names << layoutName(l);
    return names;
}

void PurchaseKindsServer::seedLayouts(Connection &c)
{
    // Rows already there, delivered or set up by the user, stay as they are.
    for (const Layout &l : layouts()) {
        const QString name = layoutName(l);
        // An invalid value means that no row was found. A name present in either of the two tables
        // is enough to skip the layout, so a second run adds nothing to a layout that is already
        // there.
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            continue;
        PrintLayoutServer::writeLayoutRows(c, name, l.cols);
    }
}

void PurchaseKindsServer::registerAll()
{
    // The order of the steps counts. The views come first and the layouts second. The third step's
    // index is named outright in the receipt queries, and the embedded engine refuses such a
    // statement when the index does not exist. The index holds the five columns those queries read
    // from the lines, so they need not go to the table itself.
    Migrations::add(Module, 1, viewsV1());
    Migrations::add(Module, 2, seedLayouts);
    // The receipts by drug read over a long range in drug order.
    Migrations::add(Module, 3,
                    QStringLiteral("CREATE INDEX IX_JHFormDetail_MediUnit ON JHFormDetail (MediID, UnitID, JHFormNo, JHPrice, Quantity);"));
    // The summary kinds call these procedures by name, so the procedures have to be in place
    // before such a report is run.
    registerProcedures();
    defineKinds();
}
