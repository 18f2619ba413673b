/*
 * Lists the unchecked bills of many kinds, shows a bill's lines and deletes a bill with its lines,
 * all driven by one table of kinds. A caller's number picks a row of that table, which supplies
 * the tables, keys, joins, filters and columns for the SQL; the bill number itself is always bound
 * as a parameter. Listing builds a select list in column order, runs it, then turns the rows into
 * display text by position, so column order must agree from the table to the result. Deletion
 * shares the table but not the listing's joins: it removes the header on condition that it is
 * unchecked, and then the lines, in one transaction.
 */
#include "BillDelServer.h"
#include "Connection.h"
#include "CostPriceServer.h"
#include "DbError.h"
#include "Money.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QStringList>
#include <vector>

namespace {
// How a field is shown: text, money ("0.00"), quantity ("0.000"), date and time.
enum Fmt : char { T = 't', M = 'm', Q = 'q', D = 'd' };

// A displayed column. The same entry feeds the SQL through src and the result through caption,
// width and fmt, so the two sides can't drift apart.
struct Col {
    const char *caption;
    // Handed to the caller unchanged. A width of 0, as on the supplier code of kind 2, still
    // selects and returns the value.
    int width;
    const char *src;   // "H.x" header column, "D.x" line column, else a join's column
    char fmt;
};

// What the shared queries need to know about a kind of bill. The texts go into SQL as they stand,
// so they must be fixed strings and never user input.
struct Kind {
    int sign;
    const char *header;
    // Written without an alias, because the list puts "H." before it while the delete uses it
    // bare.
    const char *headerKey;
    const char *lines;
    // Kept apart from headerKey since the two tables may spell the column differently, as kind 16
    // does with JkbsbymediNO and JkBSbyMediNo.
    const char *lineKey;
    // Use "" for no filter, not a null pointer, because the first character is read to test it. A
    // filter must start with "H." and name no second aliased column: the delete cuts off just
    // those two characters.
    const char *headerFilter;   // besides the empty checker, e.g. the loss/overflow type
    // Header joins refer to the header as H and line joins to the lines as D. An alias used in
    // list or detail, such as S or G, must be brought in here or the query fails.
    const char *headerJoins;
    const char *lineJoins;
    // Narrows the displayed lines only; the delete doesn't apply it. "" means none, and null isn't
    // allowed.
    const char *lineFilter;
    std::vector<Col> list;
    std::vector<Col> detail;
};

// The inner join leaves out a line whose drug has no MediInfo row.
const char *const Medi = "INNER JOIN MediInfo M ON M.MediID = D.MediID";
// The unit is a left join, so a line with an unmatched unit still shows, with an empty unit name.
const char *const MediUnit = "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID";
const char *const Ghs = "INNER JOIN GHS G ON G.GHSID = H.GHSID";
const char *const Client = "INNER JOIN Client C ON C.ClientID = H.ClientID";
// A wholesale bill takes each line from its own room and may leave the
// header's room empty.
const char *const ClientStock = "INNER JOIN Client C ON C.ClientID = H.ClientID LEFT JOIN StockList S ON S.StockID = H.StockID";

// The key comes with its "H." alias, and nameSrc must name a column that the kind's headerJoins
// supply.
std::vector<Col> settleHeader(const char *key, const char *nameCaption, const char *nameSrc)
{
    return {{"结款单号", 1500, key, T},        {nameCaption, 1200, nameSrc, T},    {"结款日期", 2000, "H.CreateDate", D},
            {"应结帐款", 1200, "H.RestMoney", M}, {"已结帐款", 1200, "H.SettleMoney", M}, {"抹零金额", 1200, "H.EraseMoney", M},
            {"剩余金额", 1200, "H.LastMoney", M}, {"操作员", 800, "H.UserID", T},        {"备注", 2000, "H.Memo", T}};
}

std::vector<Col> settleLines(const char *key, const char *formCaption, const char *formSrc)
{
    return {{"结款单号", 1500, key, T},         {formCaption, 1200, formSrc, T},      {"应结帐款", 1200, "D.RestMoney", M},
            {"已结帐款", 1200, "D.SettleMoney", M}, {"剩余金额", 1200, "D.LastMoney", M}, {"抹零金额", 1200, "D.EraseMoney", M}};
}

// The formSrc may point at D or H. Kind 14 passes "H.jhformno", which works because its lineJoins
// join the header back in as H.
std::vector<Col> byMediLines(const char *key, const char *formCaption, const char *formSrc)
{
    return {{"结款单号", 1500, key, T},           {formCaption, 1200, formSrc, T},        {"药品编码", 1200, "D.MediId", T},
            {"药品名称", 1200, "M.MediName", T},    {"药品批号", 1200, "D.BatchNo", T},      {"合计金额", 1200, "D.SumMoney", M},
            {"应结帐款", 1200, "D.RestMoney", M},   {"已结帐款", 1200, "D.SettleMoney", M}, {"剩余金额", 1200, "D.LastMoney", M},
            {"抹零金额", 1200, "D.EraseMoney", M}};
}

std::vector<Col> stockLines(const char *key, const char *keyCaption, const char *qtyCaption, const char *qtySrc)
{
    return {{keyCaption, 1500, key, T},       {"药品编码", 1200, "D.MediID", T}, {"药品名称", 1200, "M.MediName", T},
            {"药品批号", 1200, "D.BatchNo", T}, {"单位名称", 1200, "U.UnitName", T}, {qtyCaption, 1200, qtySrc, Q}};
}

std::vector<Col> lossHeader(const char *no, const char *stock, const char *date)
{
    return {{no, 1500, "H.FormNo", T}, {stock, 1200, "S.StockName", T}, {date, 2000, "H.CreateDate", D},
            {"操作员", 800, "H.OperID", T}, {"备注", 2000, "H.Memo", T}};
}

// Each entry follows the field order of Kind. Kinds 19 and 20 share the same tables and differ by
// the TypeID in their header filter, so that filter must stay for both listing and deleting.
const std::vector<Kind> &kinds()
{
    // Built once, on the first call, and never changed, so the pointers kindOf hands out stay
    // valid.
    static const std::vector<Kind> all{
        {2, "OrderForm", "OrderFormNO", "OrderFormDetail", "OrderFormNO", "", Ghs, MediUnit, "",
         {{"订货单号", 1500, "H.OrderFormNO", T}, {"供货商编号", 0, "H.GHSID", T}, {"供货商", 2000, "G.GHSName", T},
          {"订货金额", 1000, "H.OrderMoney", M}, {"订货日期", 1200, "H.OrderDate", D}, {"有效日期", 2000, "H.CreateDate", D},
          {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         {{"订货单号", 1600, "D.OrderFormNO", T}, {"药品编码", 1800, "D.MediID", T}, {"药品名称", 1800, "M.MediName", T},
          {"单位名称", 1600, "U.UnitName", T}, {"订货单价", 1600, "D.OrderPrice", M}, {"订货数量", 1600, "D.Quantity", Q}}},
        // A receipt keeps its warehouses on the lines; its header's is empty.
        {3, "JHForm", "JHFormNO", "JHFormDetail", "JHFormNo", "",
         "INNER JOIN GHS G ON G.GHSID = H.GHSID LEFT JOIN StockList S ON S.StockID = H.StockID", MediUnit, "",
         {{"进货单号", 1500, "H.JHFormNO", T}, {"订货单号", 1500, "H.OrderFormNO", T}, {"库房", 1200, "S.StockName", T},
          {"供货商", 2000, "G.GHSName", T}, {"进货金额", 1200, "H.JHMoney", M}, {"进货日期", 2000, "H.CreateDate", D},
          {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         {{"进货单号", 1600, "D.JHFormNo", T}, {"药品编码", 1800, "D.MediID", T}, {"药品名称", 1800, "M.MediName", T},
          {"药品批号", 1600, "D.BatchNo", T}, {"单位名称", 1600, "U.UnitName", T}, {"进货单价", 1600, "D.JHPrice", M},
          {"进货数量", 1600, "D.Quantity", Q}, {"有效期", 1600, "D.UsefulDate", D}}},
        // A return's header warehouse is empty when its lines leave several.
        {4, "THForm", "THFormNo", "THFormDetail", "THFormNo", "",
         "INNER JOIN GHS G ON G.GHSID = H.GHSID LEFT JOIN StockList S ON S.StockID = H.StockID", MediUnit, "",
         {{"退货单号", 1500, "H.THFormNo", T}, {"进货单号", 1500, "H.JHFormNo", T}, {"库房", 1200, "S.StockName", T},
          {"供货商", 2000, "G.GHSName", T}, {"退货金额", 1200, "H.THMoney", M}, {"退货日期", 2000, "H.CreateDate", D},
          {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         {{"退货单号", 1600, "D.THFormNo", T}, {"药品编码", 1800, "D.MediID", T}, {"药品名称", 1800, "M.MediName", T},
          {"药品批号", 1600, "D.BatchNo", T}, {"单位名称", 1600, "U.UnitName", T}, {"退货单价", 1600, "D.THPrice", M},
          {"退货数量", 1600, "D.THQuan", Q}}},
        {8, "BSOrderForm", "BSOrderFormNo", "BSOrderFormDetail", "BSOrderFormNo", "", Client, MediUnit, "",
         {{"批发订货单号", 1500, "H.BSOrderFormNo", T}, {"批发客户", 1500, "C.ClientName", T}, {"订货金额", 1200, "H.OrderMoney", M},
          {"订货日期", 2000, "H.CreateDate", D}, {"有效日期", 2000, "H.RealDate", D}, {"操作员", 800, "H.UserID", T},
          {"备注", 2000, "H.Memo", T}},
         {{"批发订货单号", 1600, "D.BSOrderFormNo", T}, {"药品编码", 1800, "D.MediID", T}, {"药品名称", 1800, "M.MediName", T},
          {"单位名称", 1600, "U.UnitName", T}, {"订货单价", 1600, "D.OrderPrice", M}, {"订货数量", 1600, "D.OrderQuan", Q}}},
        {9, "BSForm", "BSFormNo", "BSFormDetail", "BSFormNo", "", ClientStock, MediUnit, "",
         {{"批发销售单号", 1500, "H.BSFormNo", T}, {"批发订货单号", 1500, "H.BSOrderFormNo", T}, {"批发客户", 2000, "C.ClientName", T},
          {"库房", 1200, "S.StockName", T}, {"批销金额", 1200, "H.SaleMoney", M}, {"批销日期", 2000, "H.CreateDate", D},
          {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         {{"批发销售单号", 1600, "D.BSFormNo", T}, {"批发订货单号", 1600, "D.OrderFormNo", T}, {"药品编码", 1800, "D.MediID", T},
          {"药品名称", 1800, "M.MediName", T}, {"药品批号", 1600, "D.BatchNo", T}, {"单位名称", 1600, "U.UnitName", T},
          {"销售单价", 1600, "D.BatchPrice", M}, {"销售数量", 1600, "D.Quantity", Q}}},
        {10, "BTForm", "BTFormNo", "BTFormDetail", "BTFormNo", "", ClientStock, MediUnit, "",
         {{"批销退货单号", 1500, "H.BTFormNo", T}, {"批发销售单号", 1500, "H.BSFormNo", T}, {"批发客户", 2000, "C.ClientName", T},
          {"库房", 1200, "S.StockName", T}, {"退货金额", 2000, "H.THMoney", M}, {"退货日期", 2000, "H.CreateDate", D},
          {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         {{"批销退货单号", 1600, "D.BTFormNo", T}, {"药品编码", 1800, "D.MediID", T}, {"药品名称", 1800, "M.MediName", T},
          {"药品批号", 1600, "D.BatchNo", T}, {"单位名称", 1600, "U.UnitName", T}, {"退货单价", 1600, "D.THPrice", M},
          {"退货数量", 1600, "D.THQuantity", Q}}},
        {11, "ChangePriceForm", "CSPFormNo", "ChangePriceFormDetail", "CSPFormNo", "", "",
         "INNER JOIN MediInfo M ON M.MediID = D.MediID INNER JOIN MediUnit U ON U.UnitID = D.UnitID", "",
         {{"调价单号", 1500, "H.CSPFormNo", T}, {"调价日期", 2000, "H.CreateDate", D}, {"操作员", 800, "H.UserID", T},
          {"备注", 2000, "H.Memo", T}},
         {{"售价调整单号", 1500, "D.CSPFormNo", T}, {"药品编码", 1200, "D.MediID", T}, {"药品名称", 1200, "M.MediName", T},
          {"单位名称", 1200, "U.UnitName", T}, {"零售价", 1200, "D.OldSalePrice", M}, {"参考零售价", 1200, "D.OldBatchPrice1", M},
          {"零售限价", 1200, "D.OldSaleLimitPrice", M}, {"批发价", 1200, "D.OldBatchPrice", M},
          {"参考批发价", 1200, "D.OldBatchPrice2", M}, {"批发限价", 1200, "D.OldBsLimitPrice", M},
          {"新零售价", 1200, "D.NewSalePrice", M}, {"新参考零售价", 1200, "D.NewBatchPrice1", M},
          {"新零售限价", 1200, "D.NewSaleLimitPrice", M}, {"新批发价", 1200, "D.NewBatchPrice", M},
          {"新参考批发价", 1200, "D.NewBatchPrice2", M}, {"新批发限价", 1200, "D.NewBsLimitPrice", M}}},
        {13, "JKForm", "JKFormNo", "JKFormDetail", "JKFormNo", "", Ghs, "", "",
         settleHeader("H.JKFormNo", "供货商", "G.GHSName"), settleLines("D.JKFormNo", "进货单号", "D.FormNo")},
        // The by-drug supplier settlement names its receipt on the header.
        {14, "jkmform", "jkmformno", "jkmformdetail", "jkmformno", "", "INNER JOIN GHS G ON G.GHSID = H.ghsid",
         "INNER JOIN jkmform H ON H.jkmformno = D.jkmformno INNER JOIN MediInfo M ON M.MediID = D.mediid", "",
         settleHeader("H.jkmformno", "供货商", "G.GHSName"), byMediLines("D.jkmformno", "进货单号", "H.jhformno")},
        {15, "BJForm", "BJFormNo", "BJFormDetail", "BJFormNo", "", Client, "", "",
         settleHeader("H.BJFormNo", "批发客户", "C.ClientName"), settleLines("D.BJFormNo", "销售单号", "D.FormNo")},
        {16, "JkBsformByMedi", "JkbsbymediNO", "JKBsFormByMediDetail", "JkBSbyMediNo", "", Client, Medi,
         "D.checkfLag = 'N'", settleHeader("H.JkbsbymediNO", "批发客户", "C.ClientName"),
         byMediLines("D.JkBSbyMediNo", "销售单号", "D.BSFormNo")},
        {18, "TransForm", "TransFormNo", "TransFormDetail", "TransFormNo", "",
         "INNER JOIN StockList S ON S.StockID = H.FromStockID INNER JOIN StockList T ON T.StockID = H.ToStockID", MediUnit, "",
         {{"调拨单号", 1500, "H.TransFormNo", T}, {"源库房", 1200, "S.StockName", T}, {"目的库房", 1200, "T.StockName", T},
          {"调拨日期", 2000, "H.CreateDate", D}, {"操作员", 800, "H.UserID", T}, {"备注", 2000, "H.Memo", T}},
         stockLines("D.TransFormNo", "调拨单号", "调拨数量", "D.Quantity")},
        {19, "LossForm", "FormNo", "LossFormDetail", "FormNo", "H.TypeID = 0",
         "INNER JOIN StockList S ON S.StockID = H.StockID", MediUnit, "", lossHeader("报损单号", "报损库房", "报损日期"),
         stockLines("D.FormNo", "报损单号", "报损数量", "D.Quantity")},
        {20, "LossForm", "FormNo", "LossFormDetail", "FormNo", "H.TypeID = 1",
         "INNER JOIN StockList S ON S.StockID = H.StockID", MediUnit, "", lossHeader("升溢单号", "升溢库房", "升溢日期"),
         stockLines("D.FormNo", "升溢单号", "升溢数量", "D.Quantity")},
    };
    return all;
}

// Returns null for an unknown number; callers must test it before use. The first match wins, so a
// number must not be used twice in the table.
const Kind *kindOf(int sign)
{
    for (const Kind &k : kinds())
        if (k.sign == sign)
            return &k;
    return nullptr;
}

// Ignores case, since databases differ in how they report the case of table names. The names are
// read from the database anew on each call.
bool hasTable(Connection &c, const QString &table)
{
    const QStringList tables = c.database().tables();
    for (const QString &t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasColumn(const QSqlRecord &rec, const QString &column)
{
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QSqlRecord recordOf(Connection &c, const char *table)
{
    QSqlRecord rec = c.database().record(QString::fromLatin1(table));
    // Some drivers look names up by exact case and hold them in lower case, so "TransForm" is
    // tried again as "transform". If both fail the record is empty, and selectList then gives NULL
    // for that table's columns.
    if (rec.isEmpty())
        rec = c.database().record(QString::fromLatin1(table).toLower());
    return rec;
}

// The select list: a column of the bill's own tables that this store lacks
// (a later addition) shows empty instead of failing the whole list.
QString selectList(const std::vector<Col> &cols, const QSqlRecord &header, const QSqlRecord &lines)
{
    QStringList parts;
    for (const Col &col : cols) {
        const QString src = QString::fromLatin1(col.src);
        // Takes the part after the dot: "H.Memo" gives "Memo". Sources with other aliases, such as
        // "S.StockName", are not checked and go into the SQL as they are.
        const QString name = src.section(QLatin1Char('.'), 1);
        if ((src.startsWith(QLatin1String("H.")) && !hasColumn(header, name))
            || (src.startsWith(QLatin1String("D.")) && !hasColumn(lines, name)))
            parts << QStringLiteral("NULL");
        else
            parts << src;
    }
    // A lacking column leaves NULL in its place instead of being dropped, because shape reads
    // values by position. Without H.Memo, kind 18 ends in "H.UserID, NULL" and still has six
    // columns.
    return parts.join(QStringLiteral(", "));
}

// Every value leaves as text, and null as an empty string, so an absent amount stays blank and
// isn't shown as zero.
QString shown(const QVariant &v, char fmt)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (fmt) {
    case M:
        return Money::fromStored(v).toString(2);
    case Q:
        return Money::fromStored(v).toString(3);
    case D: {
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Some databases return dates as text. "2024-01-05T08:30:00.000" becomes "2024-01-05
        // 08:30:00": the T turns into a space and 19 characters keep the time to the second.
        QString s = v.toString();
        s.replace(QLatin1Char('T'), QLatin1Char(' '));
        return s.left(19);
    }
    default:
        return v.toString().trimmed();
    }
}

// Renames the result's columns to the captions and formats each cell. The captions and widths are
// appended to columns, which isn't cleared first, and are given even when there are no rows.
RowSet shape(const RowSet &rs, const std::vector<Col> &cols, QVector<BillDel::Column> *columns)
{
    QStringList names;
    for (const Col &col : cols) {
        names << QString::fromUtf8(col.caption);
        if (columns)
            columns->push_back({QString::fromUtf8(col.caption), col.width});
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (int i = 0; i < static_cast<int>(cols.size()); ++i)
            row.push_back(shown(rs.value(r, i), cols[i].fmt));
        rows.push_back(std::move(row));
    }
    return RowSet(names, std::move(rows));
}

QString headerWhere(const Kind &k)
{
    // COALESCE makes a null checker count as empty; a plain comparison would miss those bills.
    // Kind 19 gets "COALESCE(H.CheckerID, '') = '' AND H.TypeID = 0".
    QString where = QStringLiteral("COALESCE(H.CheckerID, '') = ''");
    if (*k.headerFilter)
        where += QStringLiteral(" AND ") + QString::fromLatin1(k.headerFilter);
    return where;
}
}

// Asks only whether the number is in the table; the store may still lack the kind's tables, which
// kindAvailable tests.
bool BillDel::isKnownKind(int sign)
{
    return kindOf(sign) != nullptr;
}

bool BillDel::kindAvailable(Connection &c, int sign)
{
    const Kind *k = kindOf(sign);
    return k && hasTable(c, QString::fromLatin1(k->header)) && hasTable(c, QString::fromLatin1(k->lines));
}

RowSet BillDel::listBills(Connection &c, int sign, QVector<Column> *columns)
{
    const Kind *k = kindOf(sign);
    // Leaves columns untouched when it returns here, so the caller gets neither rows nor captions.
    if (!k || !kindAvailable(c, sign))
        return RowSet();
    // All five parts go in through one arg call, which fills the places in a single pass; a
    // percent sign inside an inserted part is not taken for a place marker.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 H %3 WHERE %4 ORDER BY H.%5")
                            .arg(selectList(k->list, recordOf(c, k->header), recordOf(c, k->lines)),
                                 QString::fromLatin1(k->header), QString::fromLatin1(k->headerJoins), headerWhere(*k),
                                 QString::fromLatin1(k->headerKey));
    return shape(c.query(sql), k->list, columns);
}

// Selects by bill number alone and doesn't look at the checker, so the lines of a checked bill are
// returned too.
RowSet BillDel::listLines(Connection &c, int sign, const QString &formNo, QVector<Column> *columns)
{
    const Kind *k = kindOf(sign);
    if (!k || !kindAvailable(c, sign))
        return RowSet();
    QString where = QStringLiteral("D.%1 = ?").arg(QString::fromLatin1(k->lineKey));
    if (*k->lineFilter)
        where += QStringLiteral(" AND ") + QString::fromLatin1(k->lineFilter);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 D %3 WHERE %4 ORDER BY D.%5")
                            .arg(selectList(k->detail, recordOf(c, k->header), recordOf(c, k->lines)),
                                 QString::fromLatin1(k->lines), QString::fromLatin1(k->lineJoins), where,
                                 QString::fromLatin1(k->lineKey));
    return shape(c.query(sql, {formNo.trimmed()}), k->detail, columns);
}

// Returns true only when a header was removed and the transaction committed.
bool BillDel::deleteBill(Connection &c, int sign, const QString &formNo)
{
    const Kind *k = kindOf(sign);
    const QString no = formNo.trimmed();
    if (!k || no.isEmpty() || !kindAvailable(c, sign))
        return false;
    Transaction t(c);
    // The header goes only while it is still unchecked; a bill checked since
    // it was listed keeps every row.
    QString where = QStringLiteral("%1 = ? AND COALESCE(CheckerID, '') = ''").arg(QString::fromLatin1(k->headerKey));
    // The DELETE has no alias, so "H.TypeID = 0" is cut to "TypeID = 0". This keeps a kind 19
    // request from removing a kind 20 bill.
    if (*k->headerFilter)
        where += QStringLiteral(" AND ") + QString::fromLatin1(k->headerFilter).mid(2);
    const int n = c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QString::fromLatin1(k->header), where), {no});
    // Zero means no such number, a bill already checked, or one of the other type. Leaving here,
    // before the lines are touched, is what keeps such a bill whole.
    if (n == 0)
        return false;
    // Must follow the header's delete, whose count is the proof that the bill was unchecked. The
    // line filter isn't used, so lines hidden from the detail list go as well.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QString::fromLatin1(k->lines), QString::fromLatin1(k->lineKey)),
           {no});
    t.commit();
    return true;
}

// Edition 0 and 1 each get their own choice of type codes, and other values get every row. For
// example '0201' shows for 0 but not 1, '0203' for 1 but not 0. Rows aren't checked against the
// kinds table, so test a t_sign with isKnownKind or kindAvailable.
RowSet BillDel::billKinds(Connection &c, int edition)
{
    const QString cols = QStringLiteral("SELECT t_typeid AS typeid, t_typename AS typename, t_sign FROM t_billno");
    if (edition == 0)
        return c.query(cols + QStringLiteral(" WHERE t_typeid IN ('01', '0102', '0103', '02', '0201', '0202', '0206', "
                                             "'03', '0301') OR t_typeid LIKE '04%' ORDER BY t_typeid"));
    if (edition == 1)
        return c.query(cols + QStringLiteral(" WHERE t_typeid LIKE '01%' OR t_typeid IN ('02', '0203', '0204', '0205', "
                                             "'0206') OR t_typeid LIKE '03%' OR t_typeid LIKE '04%' ORDER BY t_typeid"));
    return c.query(cols + QStringLiteral(" ORDER BY t_typeid"));
}

void CostBills::registerBillDel()
{
}
