/*
 * Builds and runs the queries behind the document lists, their line details and the reprints of
 * single documents. A caller asks GetDocListSql for the list of a kind, or GetDocDetailSql for the
 * lines of a document number, and gets a Statement: SQL or a procedure name, its bound arguments,
 * the columns that hold money and an optional finishing step. run executes that Statement in a
 * fixed order: read, turn the money columns into Money, then finish, because the finishers for
 * line amounts work on Money values. The reprint procedures go another way, through
 * groupByTopClass, and leave prices and amounts as stored counts. registerAll has to come before
 * the drug ledger is run, since its Statement names a procedure that is looked up by name.
 */
#include "DocListServer.h"
#include "BillKinds.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <map>

namespace {
// Both migrations added in registerAll are filed under this one name, so their numbers 1 and 2
// belong together.
const QString Module = QStringLiteral("doclist");

// The day part of a stored date or timestamp as "yyyy-MM-dd", on both engines.
QString day(const QString &column)
{
    // The cast to 19 characters leaves room for "yyyy-MM-dd HH:mm:ss" and the first 10 of them are
    // the date: 2024-03-05 14:07:09 becomes 2024-03-05. The result is text, no longer a date. The
    // column is pasted into the SQL as it stands, so pass a fixed column expression here and bind
    // values elsewhere.
    return QStringLiteral("SUBSTR(CAST(%1 AS VARCHAR(19)), 1, 10)").arg(column);
}

// One listable kind of document. GetDocListSql appends the range and the order to select, so
// select must end after its joins, with no WHERE or ORDER BY of its own at the outer level. Its
// first column has to be the one to sort by, because the order is stated as column 1. It may hold
// %DAY(x)% marks, which expand replaces.
struct ListKind {
    int kind;
    const char *caption;
    const char *select;      // columns and FROM with its joins
    const char *dateColumn;  // "" for no range
    // These names go to withMoney in run and must match the quoted aliases in select character for
    // character. An empty list leaves the values as they were read.
    QStringList money;
};

// The maker (U) and the checker (Us) of a bill: an unchecked bill is listed
// with an empty 复核.
#define MAKER_CHECKER " INNER JOIN Users U ON b.UserID = U.UserID LEFT JOIN Users Us ON b.CheckerID = Us.UserID"
// Settlements list checked ones only: the checker is joined inner.
#define MAKER_CHECKED " INNER JOIN Users U ON b.UserID = U.UserID INNER JOIN Users Cu ON b.CheckerID = Cu.UserID"

// The table is built on the first call and never changed afterwards, so the reference returned
// here and the pointers findKind hands out stay valid until the program ends.
const std::vector<ListKind> &listKinds()
{
    static const std::vector<ListKind> list = [] {
        std::vector<ListKind> l;
        // The header table needs the alias b in the rows that end in one of the two macros,
        // because the macros join on b.UserID and b.CheckerID. The compiler glues the macro's text
        // to the string before it, and the blank that starts the macro keeps the two joins apart.
        l.push_back({1100, "进货订货单报表 ",
                     "SELECT b.OrderFormNO AS \"订货单号\", b.JHFormNo AS \"进货单号\", G.GHSName AS \"供货商名称\", "
                     "b.OrderMoney AS \"订货金额\", %DAY(b.CreateDate)% AS \"订货时间\", %DAY(b.OrderDate)% AS \"有效期\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM OrderForm b INNER JOIN GHS G ON b.GHSID = G.GHSID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("订货金额")}});
        // The room column is a constant empty text: the list keeps the column, but the receipt's
        // header gives no value for it. The rooms of a receipt are shown with its lines, in the JH
        // branch of GetDocDetailSql.
        l.push_back({1101, "进货单报表 ",
                     "SELECT b.JHFormNO AS \"进货单号\", b.OrderFormNO AS \"进货订单\", G.GHSName AS \"供货商名称\", "
                     "'' AS \"进货货位\", b.JHMoney AS \"进货金额\", %DAY(b.CreateDate)% AS \"进货时间\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM JHForm b INNER JOIN GHS G ON b.GHSID = G.GHSID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("进货金额")}});
        l.push_back({1102, "进货退货单报表 ",
                     "SELECT b.THFormNO AS \"退货单号\", b.JHFormNO AS \"进货单号\", G.GHSName AS \"供货商名称\", "
                     "b.THMoney AS \"退货金额\", %DAY(b.CreateDate)% AS \"退货时间\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM THForm b INNER JOIN GHS G ON b.GHSID = G.GHSID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("退货金额")}});
        // The ordered amount comes after the two dates here, while kind 1100 has it before them.
        // Nothing depends on that position, as money columns are found by name.
        l.push_back({1200, "批发订货单报表 ",
                     "SELECT b.BSOrderFormNo AS \"订货单号\", b.BSSaleFormNo AS \"批发单号\", C.ClientName AS \"客户名称\", "
                     "%DAY(b.CreateDate)% AS \"订货时间\", %DAY(b.OrderDate)% AS \"有效期\", b.OrderMoney AS \"订货金额\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM BSOrderForm b INNER JOIN Client C ON b.ClientID = C.ClientID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("订货金额")}});
        l.push_back({1201, "批发销售单报表 ",
                     "SELECT b.BSFormNO AS \"批发单号\", b.BSOrderFormNO AS \"批发订单\", C.ClientName AS \"客户名称\", "
                     "b.SaleMoney AS \"销售金额\", %DAY(b.CreateDate)% AS \"销售时间\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM BSForm b INNER JOIN Client C ON b.ClientID = C.ClientID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("销售金额")}});
        // A return's header keeps no room (its lines have theirs): the room
        // shown is the header's, else the one room all its lines went back to.
        l.push_back({1202, "批发销退单报表 ",
                     "SELECT b.BTFormNO AS \"批退单号\", b.BSFormNO AS \"批发单号\", C.ClientName AS \"客户名称\", "
                     "b.THMoney AS \"退货金额\", %DAY(b.CreateDate)% AS \"退货时间\", "
                     "COALESCE(S.StockName, (SELECT CASE WHEN MIN(SL.StockName) = MAX(SL.StockName) "
                     "THEN MIN(SL.StockName) END FROM BTFormDetail D INNER JOIN StockList SL ON SL.StockID = D.thstockid "
                     "WHERE D.BTFormNO = b.BTFormNO), '') AS \"退回货位\", "
                     "U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM BTForm b LEFT JOIN StockList S ON b.StockID = S.StockID "
                     "INNER JOIN Client C ON b.ClientID = C.ClientID" MAKER_CHECKER,
                     "b.CreateDate", {QStringLiteral("退货金额")}});
        // The receiving user of a retail bill is its cashier (UserID).
        l.push_back({1203, "零售单报表 ",
                     "SELECT b.SaleFormNo AS \"零售单号\", '' AS \"货位\", b.TotalMoney AS \"总计金额\", "
                     "b.DiscountRate AS \"折扣率\", b.DiscountMoney AS \"折扣金额\", b.EraseMoney AS \"抹零金额\", "
                     "b.PayMoney AS \"收款金额\", b.ChargeMoney AS \"找零金额\", b.SaleTime AS \"销售时间\", "
                     "Us.UserName AS \"开票\" "
                     "FROM SaleForm b LEFT JOIN Users Us ON b.UserID = Us.UserID",
                     "b.SaleTime",
                     {QStringLiteral("总计金额"), QStringLiteral("折扣金额"), QStringLiteral("抹零金额"),
                      QStringLiteral("收款金额"), QStringLiteral("找零金额")}});
        // The room is joined inner and the cashier left: a return without a Users row still
        // appears, with an empty 开票, while one whose StockID has no StockList row is not listed.
        // The time is shown whole, without %DAY.
        l.push_back({1204, "零退单报表 ",
                     "SELECT b.SaleTHFormNo AS \"零退单号\", b.SaleFormNo AS \"零售单号\", S.StockName AS \"零退货位\", "
                     "b.THMoney AS \"退货金额\", b.THTime AS \"退货时间\", Us.UserName AS \"开票\" "
                     "FROM SaleTHForm b INNER JOIN StockList S ON b.StockID = S.StockID "
                     "LEFT JOIN Users Us ON b.UserID = Us.UserID",
                     "b.THTime", {QStringLiteral("退货金额")}});
        // StockList is joined twice, as S for the room the goods leave and as Sd for the room they
        // go to. A transfer header shows no amounts, so the money list stays empty. GetDocListSql
        // gives this kind an order of its own, newest first.
        l.push_back({1301, "调拔单报表",
                     "SELECT b.TransFormNo AS \"调拔单号\", S.StockName AS \"源库房\", Sd.StockName AS \"目的库房\", "
                     "b.CreateDate AS \"调拔时间\", U.UserName AS \"制单\", Us.UserName AS \"复核\", b.Memo AS \"备注\" "
                     "FROM TransForm b INNER JOIN StockList S ON b.FromStockID = S.StockID "
                     "INNER JOIN StockList Sd ON b.ToStockID = Sd.StockID" MAKER_CHECKER,
                     "b.CreateDate", {}});
        // The type of the settled bill is read from its number: one that starts with TH is a
        // return, and whatever else is there counts as a receipt. The money list is left empty
        // here because the loop at the end fills it for kinds 1401 to 1404.
        l.push_back({1401, "供货商结款单报表",
                     "SELECT b.jkmformno AS \"结款单号\", b.jhformno AS \"单据号\", "
                     "CASE WHEN SUBSTR(b.jhformno, 1, 2) = 'TH' THEN '退货单' ELSE '进货单' END AS \"单据类型\", "
                     "G.GHSName AS \"供货商名称\", b.createdate AS \"结款时间\", b.RestMoney AS \"应结金额\", "
                     "b.SettleMoney AS \"结款金额\", b.LastMoney AS \"剩余金额\", b.EraseMoney AS \"抹零金额\", "
                     "b.memo AS \"备注\", U.UserName AS \"制单人\", Cu.UserName AS \"复核人\" "
                     "FROM jkmform b INNER JOIN GHS G ON b.ghsid = G.GHSID" MAKER_CHECKED,
                     "b.createdate", {}});
        // The test runs the other way round than in 1401: here BS marks the sale, and a number
        // with another start counts as a wholesale return.
        l.push_back({1402, "批发结款单报表",
                     "SELECT b.jkmformno AS \"结款单号\", b.formno AS \"单据号\", "
                     "CASE WHEN SUBSTR(b.formno, 1, 2) = 'BS' THEN '批发单' ELSE '批退单' END AS \"单据类型\", "
                     "C.ClientName AS \"批发客户名称\", b.createdate AS \"结款时间\", b.RestMoney AS \"应结金额\", "
                     "b.SettleMoney AS \"结款金额\", b.LastMoney AS \"剩余金额\", b.EraseMoney AS \"抹零金额\", "
                     "b.memo AS \"备注\", U.UserName AS \"制单人\", Cu.UserName AS \"复核人\" "
                     "FROM bjkmform b INNER JOIN Client C ON b.clientid = C.ClientID" MAKER_CHECKED,
                     "b.createdate", {}});
        // One row per settlement, without a bill number, since such a settlement can cover several
        // bills. They are listed by the JK branch of GetDocDetailSql.
        l.push_back({1403, "按结款单据报表",
                     "SELECT b.JKFormNO AS \"结款单号\", G.GHSName AS \"供货商名称\", b.CreateDate AS \"结款时间\", "
                     "b.RestMoney AS \"应结金额\", b.SettleMoney AS \"结款金额\", b.LastMoney AS \"剩余金额\", "
                     "b.EraseMoney AS \"抹零金额\", b.Memo AS \"备注\", U.UserName AS \"制单\", Cu.UserName AS \"复核\" "
                     "FROM JKForm b INNER JOIN GHS G ON b.GHSID = G.GHSID" MAKER_CHECKED,
                     "b.CreateDate", {}});
        // The caption is the same as that of 1403, so tell the two kinds apart by their number and
        // not by their text.
        l.push_back({1404, "按结款单据报表",
                     "SELECT b.BJFormNO AS \"结款单号\", C.ClientName AS \"批发客户名称\", b.CreateDate AS \"结款时间\", "
                     "b.RestMoney AS \"应结金额\", b.SettleMoney AS \"结款金额\", b.LastMoney AS \"剩余金额\", "
                     "b.EraseMoney AS \"抹零金额\", b.Memo AS \"备注\", U.UserName AS \"制单\", Cu.UserName AS \"复核\" "
                     "FROM BJForm b INNER JOIN Client C ON b.ClientID = C.ClientID" MAKER_CHECKED,
                     "b.CreateDate", {}});
        // With an empty date column GetDocListSql adds no range, whatever dates the caller passes,
        // and orders by the first column, the drug code.
        l.push_back({1601, "库存药品明细报表",
                     "SELECT MediID AS \"药品编码\", MediName AS \"药品名称\", Spec AS \"规格\", "
                     "FactoryName AS \"生产厂家\", AllowNo AS \"批准文号\", UnitName AS \"计量单位\", "
                     "HelpWord1 AS \"助记符1\", HelpWord2 AS \"助记符2\", HelpWord3 AS \"商品码\", "
                     "TypeName AS \"剂型\", Name AS \"包装规则\" FROM vMediInfo",
                     "", {}});
        // In SQL, joining text with a NULL gives NULL, so without COALESCE a settlement whose user
        // has no Users row would lose its user id as well. With it, user A01 without a name shows
        // as "A01-". This kind and 2002 are the two whose range is bound as plain dates.
        l.push_back({2001, "收款员结算日报表",
                     "SELECT b.UserJsFormNo AS \"结算单号\", b.CreateDate AS \"结算时间\", b.JsDateFrom AS \"结算时间从\", "
                     "b.JsDateTo AS \"结算时间到\", b.UserId || '-' || COALESCE(a.UserName, '') AS \"收款人\" "
                     "FROM UserJsForm b LEFT JOIN Users a ON b.UserId = a.UserID",
                     "b.CreateDate", {}});
        l.push_back({2002, "日结算报表",
                     "SELECT b.DayJsFormNo AS \"结算单号\", b.CreateDate AS \"结算时间\", b.JsDateFrom AS \"结算时间从\", "
                     "b.JsDateTo AS \"结算时间到\", b.UserId || '-' || COALESCE(a.UserName, '') AS \"收款人\" "
                     "FROM DayJsForm b LEFT JOIN Users a ON b.UserId = a.UserID",
                     "b.CreateDate", {}});
        // This overwrites the empty lists given above for the four settlement kinds. The same four
        // names stand in SettleMoney for the detail queries. A new settlement kind outside 1401 to
        // 1404 needs its own money list.
        for (ListKind &k : l) {
            // Settlement amounts are money too.
            if (k.kind >= 1401 && k.kind <= 1404)
                k.money = {QStringLiteral("应结金额"), QStringLiteral("结款金额"), QStringLiteral("剩余金额"),
                           QStringLiteral("抹零金额")};
        }
        return l;
    }();
    return list;
}

// A plain search by number, which also answers isKind. The result points into the table of
// listKinds and must not be deleted. An unknown kind gives nullptr, so a caller has to test it
// before use, as caption and GetDocListSql do.
const ListKind *findKind(int kind)
{
    for (const ListKind &k : listKinds())
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// "%DAY(x)%" stands for the day part of column x.
QString expand(const char *text)
{
    // The texts hold Chinese aliases, so they are read as UTF-8. Reading them as Latin-1 would
    // garble the column names that the money lists and finishers look for.
    QString s = QString::fromUtf8(text);
    // One mark is replaced in each turn, and the loop ends when none is left. It does end, because
    // the text day puts in contains no new mark.
    for (;;) {
        const qsizetype at = s.indexOf(QStringLiteral("%DAY("));
        if (at < 0)
            return s;
        // The opening "%DAY(" is 5 characters long and the closing ")%" is 2. For
        // "%DAY(b.CreateDate)%" at position 0, close is 17, the column is the 12 characters from
        // position 5, and 19 characters are replaced. Each mark must be closed, and the column
        // expression must not contain ")%" itself.
        const qsizetype close = s.indexOf(QStringLiteral(")%"), at);
        const QString column = s.mid(at + 5, close - at - 5);
        s.replace(at, close + 2 - at, day(column));
    }
}

// ---------------------------------------------------------------- details

// The drug, its unit and its maker of a document line D.
const char *const DrugJoins = " INNER JOIN MediInfo M ON D.MediID = M.MediID INNER JOIN MediUnit U ON D.UnitID = U.UnitID "
                              "INNER JOIN Factory f ON M.FactID = f.FactoryID ";

// Sets column `target` to price x quantity (x the rate in percent when given).
std::function<void(RowSet &)> lineAmount(const QString &target, const QString &price, const QString &quantity,
                                         const QString &rate = QString())
{
    // The names are captured by copy, because the function returned here runs later, in run, when
    // the caller's strings are gone.
    return [=](RowSet &rs) {
        // Columns are looked up by name when the rows arrive, so the order of the select list may
        // change freely. The target must already exist in the rows: the queries that use this put
        // a placeholder there, mostly "0 AS" the amount.
        const int t = rs.columnIndex(target), p = rs.columnIndex(price), q = rs.columnIndex(quantity);
        // The -1 marks that no rate was asked for, and selects the product of price and quantity
        // alone further down.
        const int r = rate.isEmpty() ? -1 : rs.columnIndex(rate);
        QVector<QVector<QVariant>> rows;
        rows.reserve(rs.count());
        for (int i = 0; i < rs.count(); ++i) {
            QVector<QVariant> row = rs.row(i);
            // The cells are read as Money, so price, quantity and rate must be in the Statement's
            // money list. A cell still holding another type that cannot be converted would yield a
            // default Money and so a wrong amount, without an error. For example, price 12.50 and
            // quantity 4 give 50.00.
            const Money amount = r < 0 ? Money::lineAmount(row.at(p).value<Money>(), row.at(q).value<Money>())
                                       : Money::lineAmount(row.at(p).value<Money>(), row.at(q).value<Money>(),
                                                           row.at(r).value<Money>());
            row[t] = QVariant::fromValue(amount);
            rows << row;
        }
        // The rows are collected first and the whole set replaced at the end, with the same
        // columns in the same order.
        rs = RowSet(rs.columns(), std::move(rows));
    };
}

// Puts together a Statement for the lines of one document. The SQL must have exactly one
// placeholder, for the document number. Without a finish the function stays empty, and run skips
// it.
DocListServer::Statement lines(const QString &sql, const QString &no, const QStringList &money,
                               std::function<void(RowSet &)> finish = {})
{
    DocListServer::Statement s;
    s.sql = sql;
    s.args = {no};
    s.money = money;
    s.finish = std::move(finish);
    return s;
}

// The JK and BJ queries and byDrugLine use exactly these aliases. Rename one here and it must be
// renamed in their SQL as well, and in the settlement columns of listKinds.
const QStringList SettleMoney{QStringLiteral("应结金额"), QStringLiteral("结款金额"), QStringLiteral("剩余金额"),
                              QStringLiteral("抹零金额")};

// A settlement by drug line: each settled line once, with the quantity and
// amount of the settled bill's lines of the same drug and batch (summed over
// the rooms the bill holds them in, each line's amount as the bill gives it).
DocListServer::Statement byDrugLine(const QString &no, const char *settle, const char *head, const char *billCol,
                                    const char *bill, const char *billKey, const char *lineTable, const char *qty,
                                    const char *price, const char *qtyName, const char *amountName)
{
    // The joins lead from the settled line to its settlement, on to the bill, and to the bill's
    // lines of the same drug and batch. They are left joins, so a settled line stays even when no
    // bill line matches. The quantity is selected twice: the second copy, under the amount's name,
    // is a placeholder that lineAmount overwrites. Ordering by lineid brings the rows of one
    // settled line together, which the merging below relies on. The fragments become part of the
    // SQL, so they must be fixed texts; the number is bound.
    const QString sql =
        QStringLiteral("SELECT jd.DetailID AS lineid, bd.DetailID AS billline, jd.mediid AS \"药品编码\", m.MediName AS \"药品名称\", "
                       "m.Spec AS \"规格\", m.FactID || '-' || COALESCE(f.FactoryName, '') AS \"生产厂家\", "
                       "jd.batchno AS \"批号\", bd.UnitID || '-' || COALESCE(u.UnitName, '') AS \"单位\", "
                       "bd.%7 AS \"%9\", bd.%8 AS price, bd.%7 AS \"%10\", jd.restmoney AS \"应结金额\", "
                       "jd.settlemoney AS \"结款金额\", jd.lastmoney AS \"剩余金额\", jd.erasemoney AS \"抹零金额\" "
                       "FROM %1 jd LEFT JOIN MediInfo m ON jd.mediid = m.MediID "
                       "LEFT JOIN Factory f ON m.FactID = f.FactoryID "
                       "LEFT JOIN %2 jk ON jd.jkmformno = jk.jkmformno "
                       "LEFT JOIN %4 bh ON jk.%3 = bh.%5 "
                       "LEFT JOIN %6 bd ON bh.%5 = bd.%5 AND jd.mediid = bd.MediID AND jd.batchno = bd.BatchNo "
                       "LEFT JOIN MediUnit u ON bd.UnitID = u.UnitID WHERE jd.jkmformno = ? ORDER BY lineid, billline")
            .arg(QString::fromLatin1(settle), QString::fromLatin1(head), QString::fromLatin1(billCol),
                 QString::fromLatin1(bill), QString::fromLatin1(billKey), QString::fromLatin1(lineTable),
                 QString::fromLatin1(qty), QString::fromLatin1(price), QString::fromUtf8(qtyName),
                 QString::fromUtf8(amountName));
    const QString amount = QString::fromUtf8(amountName);
    const QString quantity = QString::fromUtf8(qtyName);
    // The price is in the money list although the grid never shows it, because lineAmount reads it
    // as Money. It is dropped again once the amounts are worked out.
    return lines(sql, no, QStringList{quantity, amount, QStringLiteral("price")} + SettleMoney,
                 [amount, quantity](RowSet &rs) {
                     // Amounts are computed per bill line before the lines are merged, because
                     // lines in different rooms may have different prices. With 3 at 2.00 and 5 at
                     // 2.10 the amounts 6.00 and 10.50 add up to 16.50 for a quantity of 8;
                     // multiplying the merged quantity by one price would give another figure.
                     lineAmount(amount, QStringLiteral("price"), quantity)(rs);
                     QStringList cols = rs.columns();
                     const int id = rs.columnIndex(QStringLiteral("lineid"));
                     const int bill = rs.columnIndex(QStringLiteral("billline"));
                     const int price = rs.columnIndex(QStringLiteral("price"));
                     const int q = rs.columnIndex(quantity), a = rs.columnIndex(amount);
                     // Adds v only when it really is a Money, so an empty cell from a left join
                     // without a match leaves the sum untouched. A sum that is not yet a Money
                     // starts from a default one.
                     const auto add = [](QVariant &sum, const QVariant &v) {
                         if (v.metaType() == QMetaType::fromType<Money>())
                             sum = QVariant::fromValue((sum.metaType() == QMetaType::fromType<Money>() ? sum.value<Money>()
                                                                                                  : Money())
                                                       + v.value<Money>());
                     };
                     // One row a settled line: its bill lines in several rooms add up.
                     QVector<QVector<QVariant>> rows;
                     // It is still invalid at the first row; the test for empty rows below keeps
                     // that row from being taken as a repeat.
                     QVariant last;
                     for (int i = 0; i < rs.count(); ++i) {
                         // Lines with the ids 7, 7 and 9 become two rows: the second 7 adds its
                         // quantity and amount to the first and is dropped. The settlement's own
                         // amounts repeat on both rows and are kept from the first, so they are
                         // not counted twice.
                         QVector<QVariant> row = rs.row(i);
                         if (!rows.isEmpty() && row.at(id) == last) {
                             add(rows.last()[q], row.at(q));
                             add(rows.last()[a], row.at(a));
                             continue;
                         }
                         // Compare with the row before is enough because the query sorts by
                         // lineid. Without that order a settled line could appear more than once.
                         last = row.at(id);
                         rows << row;
                     }
                     // The helper columns stay out of the grid.
                     std::array<int, 3> helpers{id, bill, price};
                     // Sorted from the highest index down, so that removing one column does not
                     // move those still to be removed. In the query's order the helpers are at 9,
                     // 1 and 0; removing 0 first would shift the price from 9 to 8.
                     std::sort(helpers.rbegin(), helpers.rend());
                     for (const int c : helpers) {
                         for (QVector<QVariant> &row : rows)
                             row.remove(c);
                         // The heading goes in the same step as the cells of that column, which
                         // keeps headings and cells aligned.
                         cols.removeAt(c);
                     }
                     rs = RowSet(cols, std::move(rows));
                 });
}

// ---------------------------------------------------------------- the drug ledger

// hsp_RptMediinoutstockByDetail(@Start, @End, @MediID): the drug's booked
// movements in the range (@End's second whole), oldest first: time, bill
// kind, number, room, batch, quantity in and out (smallest units, stored
// counts) and the unit.
ProcResult hsp_RptMediinoutstockByDetail(Connection &c, QVariantList &args)
{
    // A missing argument gives an empty value here instead of reading past the end of the list.
    // The value is bound as it came, without a check.
    const QVariant start = args.value(0);
    // An excluded upper bound, to go with the "<" in the query. Changing one of them means
    // changing the other.
    const QDateTime before = ReportKinds::endArg(args, 1);
    const QString mediId = Procedures::argText(args, 2).trimmed();
    // The left joins keep a movement whose room, drug or unit has no row: the room then shows its
    // code and the unit stays empty. Movements booked at the same moment are ordered by their ID,
    // so the sequence is the same at each call.
    const RowSet rs = c.query(
        QStringLiteral("SELECT B.BookTime, B.BillKind, B.FormNo, COALESCE(S.StockName, B.StockID) AS StockName, "
                       "B.BatchNo, B.MinQuan, COALESCE(U.UnitName, '') AS UnitName "
                       "FROM StockBooking B LEFT JOIN StockList S ON S.StockID = B.StockID "
                       "LEFT JOIN MediInfo M ON M.MediID = B.MediID LEFT JOIN MediUnit U ON U.UnitID = M.MinUnitID "
                       "WHERE B.MediID = ? AND B.BookTime >= ? AND B.BookTime < ? ORDER BY B.BookTime, B.ID"),
        {mediId, start, before});
    // The headings stand in the order in which the loop fills the cells. The names of the two
    // quantity columns are also listed as money in the ledger branch of GetDocDetailSql and must
    // agree with it.
    const QStringList cols{QStringLiteral("时间"), QStringLiteral("单据类型"), QStringLiteral("单号"),
                           QStringLiteral("库房"), QStringLiteral("批号"), QStringLiteral("入库数量"),
                           QStringLiteral("出库数量"), QStringLiteral("单位")};
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        // The sign of the booked quantity decides the column: 12 gives 12 in and 0 out, -12 gives
        // 0 in and 12 out. The out quantity is therefore shown without a sign, and a booking of 0
        // shows 0 in both.
        const qint64 q = rs.value(i, 5).toLongLong();
        rows.push_back({rs.value(i, 0), DocListServer::billKindText(rs.value(i, 1).toInt()), rs.value(i, 2),
                        rs.value(i, 3), rs.value(i, 4), q > 0 ? q : 0, q < 0 ? -q : 0, rs.value(i, 6)});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// JHPrint(@JHFormNo): the lines of a checked goods receipt as the receipt's
// own print-out reads them, grouped by stock room; an unchecked receipt has none.
ProcResult JHPrint(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // A number that does not exist, an empty checker and a NULL one all end as empty text here, so
    // the three are treated alike and give no lines.
    const QString checker = c.scalar(QStringLiteral("SELECT CheckerID FROM JHForm WHERE JHFormNO = ?"), {no}).toString();
    QVariantList inner{no};
    // The lines are fetched even when the receipt is unchecked, because the result's columns are
    // needed: the caller then gets an empty set with the usual headings.
    RowSet rs = Procedures::call(c, QStringLiteral("Lsp_RptDJJHForm"), inner).rows;
    if (checker.trimmed().isEmpty())
        rs = RowSet(rs.columns(), {});
    return ProcResult::withRows(rs);
}

// Lsp_RptDocByClass(@Prefix, @FormNo): the lines of a document for its
// reprint, grouped by the top-level class of their drugs (GroupClassID,
// GroupClassName), read in one snapshot; prices, quantities and amounts as
// stored counts. Prefixes OF, DB, BO, TH, BS, SF and ST; a retail return has
// lines only when it is checked out.
ProcResult Lsp_RptDocByClass(Connection &c, QVariantList &args)
{
    const QString prefix = Procedures::argText(args, 0).trimmed();
    const QString no = Procedures::argText(args, 1).trimmed();
    // Each source chosen below must offer the drug code under this name, since groupByTopClass
    // joins the drug's class through it.
    const QString drug = QStringLiteral("药品编码");
    // The line order for the branches that do not set their own. Only OF and DB replace it, with
    // lineno and seq.
    QString sql, order = QStringLiteral("detailid");
    if (prefix == QLatin1String("OF")) {
        sql = QStringLiteral("SELECT * FROM vRptDJOrderForm WHERE \"订货单号\" = ?");
        order = QStringLiteral("lineno");
    } else if (prefix == QLatin1String("DB")) {
        // The number column is written with 拨 here, while the transfer list and its detail lines
        // use 拔 in their headings. Take the spelling from the view and not from those queries.
        sql = QStringLiteral("SELECT * FROM vRptDJTransForm WHERE \"调拨单号\" = ?");
        order = QStringLiteral("seq");
    } else if (prefix == QLatin1String("BO")) {
        sql = QStringLiteral("SELECT * FROM vRptDjBSOrderForm WHERE \"订货单号\" = ?");
    } else if (prefix == QLatin1String("TH")) {
        // The view is created by the first migration in registerAll; its text is ThByClassViewV1
        // below.
        sql = QStringLiteral("SELECT * FROM V_RptThByClassForm WHERE \"退货单号\" = ?");
    } else if (prefix == QLatin1String("BS")) {
        sql = QStringLiteral("SELECT * FROM vRptDJBSSaleForm WHERE \"批发单号\" = ?");
    } else if (prefix == QLatin1String("SF")) {
        sql = QStringLiteral("SELECT * FROM vRptSaleForm WHERE \"零售单号\" = ?");
    } else if (prefix == QLatin1String("ST")) {
        // This branch spells out its query instead of reading a view that holds the number. The
        // condition on Checkerout sits on the return's header, which is why the header is joined
        // although none of its columns are shown. The inner joins leave out a line whose drug or
        // unit has no row.
        sql = QStringLiteral("SELECT B.SaleTHFormNo AS \"零退单号\", B.DetailID AS detailid, B.MediID AS \"药品编码\", "
                             "V.MediName AS \"药品名称\", B.BatchNo AS \"批号\", V.FactoryName AS \"生产厂商\", "
                             "M.UnitName AS \"单位\", V.Spec AS \"规格\", B.THPrice AS \"单价\", B.Quantity AS \"数量\", "
                             "V.CustomID AS CustomID FROM SaleTHFormDetail B "
                             "INNER JOIN vMediInfo V ON B.MediID = V.MediID INNER JOIN MediUnit M ON B.UnitID = M.UnitID "
                             "INNER JOIN SaleTHForm BSF ON B.SaleTHFormNo = BSF.SaleTHFormNo "
                             "WHERE BSF.Checkerout = '1' AND B.SaleTHFormNo = ?");
    } else {
        // An unknown prefix is an error here, while GetDocDetailSql answers one with an empty
        // Statement. A new prefix needs a branch above, with exactly one placeholder in its SQL.
        throw DbError(QStringLiteral("单据类型'%1'无效。").arg(prefix));
    }
    return ProcResult::withRows(DocListServer::groupByTopClass(c, sql, {no}, drug, order));
}

// Lsp_RptDocHead(@Prefix, @FormNo): what a reprint's header needs beyond the
// list row: a retail return's amount paid back and change (ST), a settlement
// by drug line's partner, date and settled bill (JM, BM).
ProcResult Lsp_RptDocHead(Connection &c, QVariantList &args)
{
    const QString prefix = Procedures::argText(args, 0).trimmed();
    const QString no = Procedures::argText(args, 1).trimmed();
    // A number that is not found gives a result without rows, not an error; the error at the end
    // is for the prefix alone.
    if (prefix == QLatin1String("ST"))
        return ProcResult::withRows(c.query(
            QStringLiteral("SELECT PayMoney, ChargeMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), {no}));
    // The bill number is renamed to formno so that JM and BM return the same three columns, and a
    // reader needs no case for each. The left join keeps the row, with an empty partner, when the
    // supplier has no row.
    if (prefix == QLatin1String("JM"))
        return ProcResult::withRows(c.query(QStringLiteral("SELECT G.GHSName AS partner, J.createdate, J.jhformno AS formno "
                                                           "FROM jkmform J LEFT JOIN GHS G ON J.ghsid = G.GHSID "
                                                           "WHERE J.jkmformno = ?"),
                                            {no}));
    if (prefix == QLatin1String("BM"))
        return ProcResult::withRows(c.query(QStringLiteral("SELECT C.ClientName AS partner, J.createdate, J.formno "
                                                           "FROM bjkmform J LEFT JOIN Client C ON J.clientid = C.ClientID "
                                                           "WHERE J.jkmformno = ?"),
                                            {no}));
    // Reached by every prefix other than ST, JM and BM, also by those Lsp_RptDocByClass accepts,
    // such as BS.
    throw DbError(QStringLiteral("单据类型'%1'无效。").arg(prefix));
}

// The lines of a return to a supplier with the drug's class, for the
// reprint grouped by top-level class. Prices and quantities are stored counts.
const char *const ThByClassViewV1 = R"SQL(
CREATE VIEW V_RptThByClassForm AS
SELECT D.THFormNo AS "退货单号", D.DetailID AS DetailID, D.MediID AS "药品编码", M.MediName AS "药品名称",
       D.BatchNo AS "批号", COALESCE(SUBSTR(CAST(JD.UsefulDate AS VARCHAR(19)), 1, 10), '') AS "有效期",
       COALESCE(C.ClassName, '') AS "药品类别", COALESCE(M.ClassID, '') AS classid,
       COALESCE(U.UnitName, D.UnitID) AS "单位", COALESCE(M.Spec, '') AS "规格",
       COALESCE(F.FactoryName, '') AS "生产厂家", D.THPrice AS "退货单价", D.THQuan AS "退货数量",
       COALESCE(F.ShortName, F.FactoryName, '') AS "厂家", 0 AS maxconvert, 0 AS baserate,
       COALESCE(U.UnitName, D.UnitID) AS UnitName, COALESCE(M.CustomID, '') AS "自定义编码",
       COALESCE(SL.StockName, D.thstockid) AS "退货货位"
FROM THFormDetail D
INNER JOIN THForm H ON H.THFormNO = D.THFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN StockList SL ON SL.StockID = D.thstockid
LEFT JOIN (SELECT JHFormNo, MediID, BatchNo, MIN(UsefulDate) AS UsefulDate FROM JHFormDetail
           GROUP BY JHFormNo, MediID, BatchNo) JD
       ON JD.JHFormNo = H.JHFormNO AND JD.MediID = D.MediID AND JD.BatchNo = D.BatchNo;
CREATE INDEX IX_StockBooking_Medi ON StockBooking (MediID, BookTime);
)SQL";

// The delivered column rows of the reprint layouts no bill window delivers.
void seedLayouts(Connection &c)
{
    // A layout is written only when neither table has a row under its name, so columns that were
    // changed earlier are not overwritten and a second run adds nothing. Both tables must be
    // asked: a layout found in just one of them already counts as present.
    const auto seedIfNew = [&c](const QString &name, const std::vector<PrintLayoutServer::LayoutColumn> &cols) {
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            return;
        PrintLayoutServer::writeLayoutRows(c, name, cols);
    };
    // Each entry gives the column's heading, a width, the alignment (左 left, 中 centre, 右 right)
    // and a flag. The entries stand in the order they are passed on to writeLayoutRows.
    seedIfNew(QStringLiteral("药品零售单"),
              {{"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
               {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"零售单价", 800, "右", "S"},
               {"折扣率", 700, "右", "Y"}, {"数量", 800, "右", "S"}, {"小计金额", 1000, "右", "S"},
               {"生产厂商", 1600, "左", "Y"}, {"自定义编码", 800, "左", "N"}});
    // Compared with the sale there is no discount rate and no custom code, and the price is headed
    // 单价, the alias that the ST query of Lsp_RptDocByClass gives it.
    seedIfNew(QStringLiteral("药品零退单"),
              {{"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
               {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"单价", 800, "右", "S"},
               {"数量", 800, "右", "S"}, {"小计金额", 1000, "右", "S"}, {"生产厂商", 1600, "左", "Y"}});
}
}

namespace DocListServer {

// Call this during start-up, before any of these procedures is asked for by name and before the
// migrations are applied.
void registerAll()
{
    Procedures::add(QStringLiteral("hsp_RptMediinoutstockByDetail"), hsp_RptMediinoutstockByDetail);
    Procedures::add(QStringLiteral("JHPrint"), JHPrint);
    Procedures::add(QStringLiteral("Lsp_RptDocByClass"), Lsp_RptDocByClass);
    Procedures::add(QStringLiteral("Lsp_RptDocHead"), Lsp_RptDocHead);
    // JHPrint is the one procedure here that also gets a named command; the other three are
    // reached through their procedure names.
    DataEnv::addCommand({QStringLiteral("JHPrint"), CmdKind::Procedure, QStringLiteral("JHPrint"),
                         {{QStringLiteral("JHFormNo"), ParamType::Text, 20}}, true});
    // The SQL text holds Chinese column names, so it is converted as UTF-8. To change the view
    // later, add a migration with a higher number: a database that already has number 1 would not
    // be expected to run it again.
    Migrations::add(Module, 1, QString::fromUtf8(ThByClassViewV1));
    Migrations::add(Module, 2, seedLayouts);
}

// The kinds come in the order of the table, from 1100 to 2002, so moving a row there changes the
// order callers see.
QList<int> kinds()
{
    QList<int> out;
    for (const ListKind &k : listKinds())
        out << k.kind;
    return out;
}

bool isKind(int kind)
{
    return findKind(kind) != nullptr;
}

// Returned exactly as stored: several captions, such as that of 1100, end in a blank, which
// matters when comparing or joining them. An unknown kind gives a null text.
QString caption(int kind)
{
    const ListKind *k = findKind(kind);
    return k ? QString::fromUtf8(k->caption) : QString();
}

// The list for 1200 is not empty: it has one entry, a null text. Other kinds, unknown ones
// included, give a list with no entries, so test the list and not its first text.
QStringList mergeList(int kind)
{
    return kind == 1200 ? QStringList{QString()} : QStringList();
}

// Turns a kind and a range into a Statement by adding a condition and an order to the kind's
// select. For an unknown kind the Statement stays empty, and run then returns an empty row set
// without asking the database.
Statement GetDocListSql(int kind, const QDateTime &start, const QDateTime &end)
{
    Statement s;
    const ListKind *k = findKind(kind);
    if (!k)
        return s;
    s.sql = expand(k->select);
    s.money = k->money;
    const QString dateColumn = QString::fromLatin1(k->dateColumn);
    // The range applies only when the kind has a date column and both ends are valid. With just
    // one valid end it is ignored and the whole list is read, without a message. A plain WHERE can
    // be appended because the one in kind 1202 stands inside a subquery.
    if (!dateColumn.isEmpty() && start.isValid() && end.isValid()) {
        s.sql += QStringLiteral(" WHERE ") + dateColumn;
        if (kind == 2001 || kind == 2002) {
            // Whole dates: a settlement of the day is listed whatever the times.
            s.sql += QStringLiteral(" BETWEEN ? AND ?");
            // The times are cut off before binding: a range from 2024-03-05 18:00 to 2024-03-06
            // 09:00 binds 2024-03-05 and 2024-03-06, and BETWEEN includes both ends.
            s.args << start.date() << end.date();
        } else {
            // The end's second is whole: a time kept to the millisecond
            // (23:59:59.5) still belongs to the range that ends at 23:59:59,
            // and where the clocks go back at midnight the day keeps its last
            // hour (the drug ledger beside the list reads the same range).
            s.sql += QStringLiteral(" >= ? AND ") + dateColumn + QStringLiteral(" < ?");
            // The two values must follow the order of the placeholders, lower bound first.
            s.args << start << ReportKinds::afterEndSecond(end);
        }
    }
    // A stated order on both engines: by the date, then the number (the
    // first column); the transfers newest first; the drugs by their code.
    if (kind == 1301)
        s.sql += QStringLiteral(" ORDER BY b.CreateDate DESC, 1 DESC");
    else if (dateColumn.isEmpty())
        s.sql += QStringLiteral(" ORDER BY 1");
    else
        s.sql += QStringLiteral(" ORDER BY ") + dateColumn + QStringLiteral(", 1");
    // The rate is left out of this kind's money list on purpose of this step: the cell must still
    // hold the stored count when it arrives here, because fromStored reads it.
    if (kind == 1203) {
        // The discount rate reads as a percentage text.
        s.finish = [](RowSet &rs) {
            const int c = rs.columnIndex(QStringLiteral("折扣率"));
            QVector<QVector<QVariant>> rows;
            rows.reserve(rs.count());
            for (int i = 0; i < rs.count(); ++i) {
                QVector<QVariant> row = rs.row(i);
                // Four decimals are written and then the idle ones cut: 95.0000 loses its zeros
                // and its point and becomes 95, and 98.5000 becomes 98.5. The loop stops once the
                // point is gone, so 100.0000 ends as 100 and keeps the zeros that belong to the
                // number.
                QString t = Money::fromStored(row.at(c)).toString(4);
                while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
                    t.chop(1);
                // From here the column is text with a full-width percent sign, so it can no longer
                // be used in sums.
                row[c] = t + QStringLiteral("％");
                rows << row;
            }
            rs = RowSet(rs.columns(), std::move(rows));
        };
    }
    return s;
}

// The first two letters of no decide which line table is read. The range is used for the ledger
// alone, and no2 has two meanings: the drug's code for the ledger, and the number of the settled
// bill for JM and BM.
Statement GetDocDetailSql(const QString &no, const QString &no2, const QDateTime &start, const QDateTime &end,
                          bool ledger)
{
    if (ledger) {
        Statement s;
        s.procedure = QStringLiteral("hsp_RptMediinoutstockByDetail");
        // The order must be that of the procedure's parameters: start, end, drug. The ledger does
        // not look at no.
        s.args = {start, end, no2.trimmed()};
        s.money = {QStringLiteral("入库数量"), QStringLiteral("出库数量")};
        return s;
    }
    // The number is taken as it stands, so it must begin with its two letters, in capitals and
    // without blanks before them.
    const QString prefix = no.left(2);
    // The joins refer to D.MediID and D.UnitID, so the line table needs the alias D in the
    // branches that use them. They are inner joins: a line whose drug, unit or maker has no row
    // does not appear.
    const QString joins = QString::fromLatin1(DrugJoins);
    const QString drug = QStringLiteral("D.MediID AS \"药品编码\", M.MediName AS \"药品名称\", M.Spec AS \"规格\", "
                                        "f.FactoryName AS \"生产厂商\", ");
    // The amount is selected as 0 to reserve its column, and lineAmount fills it with price times
    // quantity. Lines of equal LineNo are ordered by drug code.
    if (prefix == QLatin1String("OF"))
        return lines(QStringLiteral("SELECT D.OrderFormNO AS \"单号\", ") + drug
                         + QStringLiteral("U.UnitName AS \"单位\", D.OrderPrice AS \"订货价\", D.Quantity AS \"数量\", "
                                          "0 AS \"订货金额\" FROM OrderFormDetail D")
                         + joins + QStringLiteral("WHERE D.OrderFormNO = ? ORDER BY D.LineNo, D.MediID"),
                     no, {QStringLiteral("订货价"), QStringLiteral("数量"), QStringLiteral("订货金额")},
                     lineAmount(QStringLiteral("订货金额"), QStringLiteral("订货价"), QStringLiteral("数量")));
    // The room is joined left, so a line without a known room is still shown, with an empty room
    // name. The expiry date is cut to its day part and is text in the result.
    if (prefix == QLatin1String("JH"))
        return lines(QStringLiteral("SELECT D.JHFormNo AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.JHPrice AS \"进货价\", "
                                          "D.Quantity AS \"数量\", 0 AS \"进货金额\", ")
                         + day(QStringLiteral("D.UsefulDate"))
                         + QStringLiteral(" AS \"有效期\", sl.StockName AS \"货位名称\" FROM JHFormDetail D "
                                          "LEFT JOIN StockList sl ON D.stockid = sl.StockID")
                         + joins + QStringLiteral("WHERE D.JHFormNo = ? ORDER BY D.DetailID"),
                     no, {QStringLiteral("进货价"), QStringLiteral("数量"), QStringLiteral("进货金额")},
                     lineAmount(QStringLiteral("进货金额"), QStringLiteral("进货价"), QStringLiteral("数量")));
    if (prefix == QLatin1String("TH"))
        return lines(QStringLiteral("SELECT D.THFormNo AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.THPrice AS \"退货价\", "
                                          "sl.StockName AS \"退货货位\", D.THQuan AS \"退货数量\", 0 AS \"退货金额\" "
                                          "FROM THFormDetail D LEFT JOIN StockList sl ON D.thstockid = sl.StockID")
                         + joins + QStringLiteral("WHERE D.THFormNo = ? ORDER BY D.DetailID"),
                     no, {QStringLiteral("退货价"), QStringLiteral("退货数量"), QStringLiteral("退货金额")},
                     lineAmount(QStringLiteral("退货金额"), QStringLiteral("退货价"), QStringLiteral("退货数量")));
    // A transfer has no prices, so there is no amount to work out and no finish; just the quantity
    // is converted.
    if (prefix == QLatin1String("DB"))
        return lines(QStringLiteral("SELECT D.TransFormNo AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.Quantity AS \"调拔数量\" "
                                          "FROM TransFormDetail D")
                         + joins + QStringLiteral("WHERE D.TransFormNo = ? ORDER BY D.Seq"),
                     no, {QStringLiteral("调拔数量")});
    if (prefix == QLatin1String("BO"))
        return lines(QStringLiteral("SELECT D.BSOrderFormNO AS \"单号\", ") + drug
                         + QStringLiteral("U.UnitName AS \"单位\", D.OrderQuan AS \"订货数量\", "
                                          "D.OrderPrice AS \"订货单价\", 0 AS \"订货金额\" FROM BSOrderFormDetail D")
                         + joins + QStringLiteral("WHERE D.BSOrderFormNO = ? ORDER BY D.DetailID"),
                     no, {QStringLiteral("订货数量"), QStringLiteral("订货单价"), QStringLiteral("订货金额")},
                     lineAmount(QStringLiteral("订货金额"), QStringLiteral("订货单价"), QStringLiteral("订货数量")));
    // The amount is that of the quantity sold; the quantity already returned is shown beside it
    // and not deducted. With price 10.00, quantity 5 and 2 returned, the amount reads 50.00.
    if (prefix == QLatin1String("BS"))
        return lines(QStringLiteral("SELECT D.BSFormNO AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.BatchPrice AS \"批价\", "
                                          "D.Quantity AS \"数量\", 0 AS \"金额\", D.THQuan AS \"已退数量\" "
                                          "FROM BSFormDetail D")
                         + joins + QStringLiteral("WHERE D.BSFormNO = ? ORDER BY D.DetailID"),
                     no,
                     {QStringLiteral("批价"), QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("已退数量")},
                     lineAmount(QStringLiteral("金额"), QStringLiteral("批价"), QStringLiteral("数量")));
    // Unlike the other priced documents, the amount is read from the stored THMoney and not
    // computed, so there is no finish.
    if (prefix == QLatin1String("BT"))
        return lines(QStringLiteral("SELECT D.BTFormNO AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.THPrice AS \"退货价\", "
                                          "D.THQuantity AS \"退货数量\", D.THMoney AS \"退货金额\" FROM BTFormDetail D")
                         + joins + QStringLiteral("WHERE D.BTFormNO = ? ORDER BY D.DetailID"),
                     no, {QStringLiteral("退货价"), QStringLiteral("退货数量"), QStringLiteral("退货金额")});
    // The rate is in percent and enters the product: 3 at 10.00 with a rate of 90 give 27.00. It
    // must stay in the money list, because lineAmount reads it as Money like the price and the
    // quantity.
    if (prefix == QLatin1String("SF"))
        return lines(QStringLiteral("SELECT D.SaleFormNo AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.SalePrice AS \"售价\", "
                                          "D.Quantity AS \"数量\", D.DiscountRate AS \"打折率\", 0 AS \"金额\", "
                                          "D.THQuan AS \"已退数量\", sl.StockName AS \"货位\" FROM SaleFormDetail D "
                                          "LEFT JOIN StockList sl ON D.StockID = sl.StockID")
                         + joins + QStringLiteral("WHERE D.SaleFormNo = ? ORDER BY D.DetailID"),
                     no,
                     {QStringLiteral("售价"), QStringLiteral("数量"), QStringLiteral("打折率"), QStringLiteral("金额"),
                      QStringLiteral("已退数量")},
                     lineAmount(QStringLiteral("金额"), QStringLiteral("售价"), QStringLiteral("数量"),
                                QStringLiteral("打折率")));
    if (prefix == QLatin1String("ST"))
        return lines(QStringLiteral("SELECT D.SaleTHFormNo AS \"单号\", ") + drug
                         + QStringLiteral("D.BatchNo AS \"批号\", U.UnitName AS \"单位\", D.THPrice AS \"退价\", "
                                          "D.Quantity AS \"数量\", 0 AS \"退货金额\" FROM SaleTHFormDetail D")
                         + joins + QStringLiteral("WHERE D.SaleTHFormNo = ? ORDER BY D.DetailID"),
                     no, {QStringLiteral("退价"), QStringLiteral("数量"), QStringLiteral("退货金额")},
                     lineAmount(QStringLiteral("退货金额"), QStringLiteral("退价"), QStringLiteral("数量")));
    // One row per settled bill, without any drug data, so the shared drug columns and joins are
    // not used. The type follows the rule of list kind 1401: TH is a return, another start a
    // receipt.
    if (prefix == QLatin1String("JK"))
        return lines(QStringLiteral("SELECT JKFormNo AS \"结款单号\", FormNo AS \"单据号\", CASE WHEN SUBSTR(FormNo, 1, 2) "
                                    "= 'TH' THEN '退货单' ELSE '进货单' END AS \"单据类型\", RestMoney AS \"应结金额\", "
                                    "SettleMoney AS \"结款金额\", LastMoney AS \"剩余金额\", EraseMoney AS \"抹零金额\" "
                                    "FROM JKFormDetail WHERE JKFormNo = ? ORDER BY DetailID"),
                     no, SettleMoney);
    if (prefix == QLatin1String("BJ"))
        return lines(QStringLiteral("SELECT BJFormNo AS \"结款单号\", FormNo AS \"单据号\", CASE WHEN SUBSTR(FormNo, 1, 2) "
                                    "= 'BS' THEN '批发单' ELSE '批退单' END AS \"单据类型\", RestMoney AS \"应结金额\", "
                                    "SettleMoney AS \"结款金额\", LastMoney AS \"剩余金额\", EraseMoney AS \"抹零金额\" "
                                    "FROM BJFormDetail WHERE BJFormNo = ? ORDER BY DetailID"),
                     no, SettleMoney);
    // The settled bill's number decides which bill tables a settlement by drug line is matched
    // with, as the settlement's own number does not tell whether a sale or a return was settled.
    const QString billPrefix = no2.trimmed().left(2);
    if (prefix == QLatin1String("JM")) {
        // Both branches read the same settlement tables and differ in the bill: a receipt has its
        // quantity in Quantity and its price in JHPrice, a return in THQuan and THPrice. The last
        // two texts become column headings and also the names by which the finish finds its
        // columns.
        if (billPrefix == QLatin1String("JH"))
            return byDrugLine(no, "jkmformdetail", "jkmform", "jhformno", "JHForm", "JHFormNo", "JHFormDetail", "Quantity",
                              "JHPrice", "进货数量", "进货金额");
        if (billPrefix == QLatin1String("TH"))
            return byDrugLine(no, "jkmformdetail", "jkmform", "jhformno", "THForm", "THFormNo", "THFormDetail", "THQuan",
                              "THPrice", "退货数量", "退货金额");
        // An empty Statement: with no SQL and no procedure, run returns a row set without columns
        // or rows.
        return {};
    }
    if (prefix == QLatin1String("BM")) {
        if (billPrefix == QLatin1String("BS"))
            return byDrugLine(no, "bjkmformdetail", "bjkmform", "formno", "BSForm", "BSFormNO", "BSFormDetail", "Quantity",
                              "BatchPrice", "批发数量", "批发金额");
        // The wholesale return keeps its quantity in THQuantity, while the supplier return above
        // has THQuan; the two names are easily confused when copying a call.
        if (billPrefix == QLatin1String("BT"))
            return byDrugLine(no, "bjkmformdetail", "bjkmform", "formno", "BTForm", "BTFormNO", "BTFormDetail",
                              "THQuantity", "THPrice", "退货数量", "退货金额");
        return {};
    }
    // Of the settlement's detail rows only those flagged b are listed, in the order of Xmid.
    if (prefix == QLatin1String("UJ"))
        return lines(QStringLiteral("SELECT UserJsFormNo AS \"结算单号\", Xmname AS \"项目名称\", je AS \"金额\" "
                                    "FROM UserJsFormDetail WHERE flag = 'b' AND UserJsFormNo = ? ORDER BY Xmid"),
                     no, {QStringLiteral("金额")});
    if (prefix == QLatin1String("RJ"))
        return lines(QStringLiteral("SELECT DayJsFormNo AS \"结算单号\", Xmname AS \"项目名称\", je AS \"金额\" "
                                    "FROM DayJsFormDetail WHERE flag = 'b' AND DayJsFormNo = ? ORDER BY Xmid"),
                     no, {QStringLiteral("金额")});
    // LS, SY, TJ, PD and any other number: no lines.
    return {};
}

// Executes a Statement. The conversion to Money must come before finish, because lineAmount and
// the merging in byDrugLine read Money values, and run the other way they would work on default
// amounts. The finish changes the rows in place.
RowSet run(Connection &c, const Statement &s)
{
    RowSet rs;
    // A procedure takes precedence: when one is named, the SQL text is not looked at.
    if (!s.procedure.isEmpty()) {
        // The procedure gets a copy of the arguments, so the Statement stays as it was and can be
        // run again.
        QVariantList args = s.args;
        rs = Procedures::call(c, s.procedure, args).rows;
    } else if (!s.sql.isEmpty()) {
        rs = c.query(s.sql, s.args);
    }
    if (!s.money.isEmpty())
        rs = std::move(rs).withMoney(s.money);
    if (s.finish)
        s.finish(rs);
    return rs;
}

// Returns the lines of linesSql sorted into blocks by top-level class, with the class id and name
// added as the last two columns. linesSql is used as a subquery in two queries, each given the
// same args, so its placeholders must match args exactly. Sorting belongs in orderColumn, since
// the outer query sets the order.
RowSet groupByTopClass(Connection &c, const QString &linesSql, const QVariantList &args, const QString &mediColumn,
                       const QString &orderColumn)
{
    // Both queries must see the same data, so the snapshot is held until the function returns.
    // Without it, a line added between them could have a class that the first query did not list,
    // and the loop below would leave it out.
    Snapshot snapshot(c);
    const QString medi = QStringLiteral("L.") + Dialect::quoteIdent(mediColumn);
    // The top-level class is the first two characters of the drug's class: 010203 belongs to 01,
    // and the name is taken from the row of 01 itself. A drug without a class, or without a row in
    // MediInfo, falls into the group with the empty id, which sorts first.
    const RowSet classes = c.query(
        QStringLiteral("SELECT DISTINCT SUBSTR(COALESCE(M.ClassID, ''), 1, 2) AS cid, COALESCE(C.ClassName, '') AS cname "
                       "FROM (%1) L LEFT JOIN MediInfo M ON M.MediID = %2 "
                       "LEFT JOIN MediClass C ON C.ClassID = SUBSTR(M.ClassID, 1, 2) ORDER BY cid")
            .arg(linesSql, medi),
        args);
    // groupclass must stay the last selected column, because the code below finds it by position
    // and removes it from the end. It is computed by the same expression as cid, so the two texts
    // match exactly.
    const RowSet lines = c.query(QStringLiteral("SELECT L.*, SUBSTR(COALESCE(M.ClassID, ''), 1, 2) AS groupclass "
                                                "FROM (%1) L LEFT JOIN MediInfo M ON M.MediID = %2 ORDER BY L.%3")
                                     .arg(linesSql, medi, Dialect::quoteIdent(orderColumn)),
                                 args);
    QStringList cols = lines.columns();
    const int key = static_cast<int>(cols.size()) - 1;
    cols.removeLast();
    cols << QStringLiteral("GroupClassID") << QStringLiteral("GroupClassName");
    QVector<QVector<QVariant>> rows;
    rows.reserve(lines.count());
    // The classes are walked in order and the lines searched for each, so the lines keep their own
    // order inside a class. Lines of classes 02, 01, 02 come out as 01, 02, 02.
    for (int g = 0; g < classes.count(); ++g) {
        const QString id = classes.text(g, QStringLiteral("cid"));
        // If a class id comes back with two different names, DISTINCT keeps both rows, and without
        // this test the lines of that class would be put out twice. Sorting by cid places such
        // rows next to each other, so looking one back is enough.
        if (g > 0 && id == classes.text(g - 1, QStringLiteral("cid")))
            continue;
        for (int i = 0; i < lines.count(); ++i) {
            if (lines.value(i, key).toString() != id)
                continue;
            QVector<QVariant> row = lines.row(i);
            // The helper value goes before the id and name are added, in step with the change made
            // to the headings above.
            row.removeLast();
            row << id << classes.text(g, QStringLiteral("cname"));
            rows << row;
        }
    }
    return RowSet(cols, std::move(rows));
}

// Gives the wording for a kind of stock movement, as the drug ledger shows it.
QString billKindText(int billKind)
{
    static const std::map<int, const char *> names{
        {BillKinds::OpeningStock, "期初"},      {BillKinds::Receipt, "进货"},        {BillKinds::SupplierReturn, "进货退货"},
        {BillKinds::Transfer, "调拨"},          {BillKinds::Loss, "报损"},           {BillKinds::Overflow, "报溢"},
        {BillKinds::RetailSale, "零售"},        {BillKinds::RetailReturn, "零售退货"}, {BillKinds::WholesaleSale, "批发"},
        {BillKinds::WholesaleReturn, "批发退货"}, {BillKinds::StockCorrection, "库存修正"}, {BillKinds::GiftOut, "赠品出库"},
        // A transfer to a branch (FD) and its confirmation (AC), as their numbers are drawn.
        {25, "分店调拨"}, {26, "分店调拨确认"}};
    const auto it = names.find(billKind);
    // A kind without an entry shows its number, so the ledger row still tells what was booked
    // instead of having an empty cell.
    return it == names.end() ? QString::number(billKind) : QString::fromUtf8(it->second);
}
}
