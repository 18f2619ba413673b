/*
 * Reads and writes the style rows of FormatRptStyle and the column rows of formatrpt through the
 * caller's Connection, keeping no state between calls. Both updates turn a map of settings into
 * one UPDATE: each key is checked against a fixed list of columns, the values are bound, and an
 * unknown key throws DbError before anything is written. The setup tree's lists go the other way:
 * fixed names and patterns say what an edition may see, and the query keeps those that the store
 * really holds.
 */
#include "RptStore.h"
#include "DbError.h"

#include <algorithm>

namespace {
// Prefix patterns: 库存报表% takes each layout whose name begins with 库存报表. The bracket in 利润报表(按药品%
// stays open because the rest of the name, its closing part included, falls to the %.
const QStringList RetailLikes = {
    QStringLiteral("进货报表%"), QStringLiteral("进货结款报表%"), QStringLiteral("库存报表%"),
    QStringLiteral("利润报表(按药品%"), QStringLiteral("利润报表(统计销售%"), QStringLiteral("销售报表%"),
    QStringLiteral("退货报表%"), QStringLiteral("期初库存信息%")};
// Exact names. One without a row in FormatRptStyle is simply missing from the result, so listing a
// name here does not create a layout.
const QStringList RetailNames = {
    QStringLiteral("生产厂商信息"), QStringLiteral("库房信息"), QStringLiteral("药品类型信息"),
    QStringLiteral("药品基本信息表"), QStringLiteral("供货商信息"), QStringLiteral("进货入库单"),
    QStringLiteral("进货退货单"), QStringLiteral("进退货结款单"), QStringLiteral("盘点单据报表"),
    QStringLiteral("升溢单据报表"), QStringLiteral("药品进货单"), QStringLiteral("药品零售单"),
    QStringLiteral("药品零退单"), QStringLiteral("调售价单据报表"), QStringLiteral("调拨管理报表"),
    QStringLiteral("调拨管理单")};
// 期初库存信息 is an exact name here but a prefix in RetailLikes, so a longer name beginning with it
// reaches the retail list and not this one.
const QStringList WholesaleNames = {
    QStringLiteral("报警到期订单信息"), QStringLiteral("报警到期批发订单信息"), QStringLiteral("报警到期药品信息"),
    QStringLiteral("报警库存不足药品"), QStringLiteral("报损单据报表"), QStringLiteral("调拨管理报表"),
    QStringLiteral("调拨管理单"), QStringLiteral("调售价单据报表"), QStringLiteral("供货商结款单"),
    QStringLiteral("供货商信息"), QStringLiteral("进货订货单"), QStringLiteral("进货入库单"),
    QStringLiteral("进货退货单"), QStringLiteral("进退货结款单"), QStringLiteral("库存警戒线信息"),
    QStringLiteral("库房信息"), QStringLiteral("盘点单据报表"), QStringLiteral("批发订货单"),
    QStringLiteral("批发结款单"), QStringLiteral("批发客户信息"), QStringLiteral("批发销售单"),
    QStringLiteral("批销退货单"), QStringLiteral("期初库存信息"), QStringLiteral("升溢单据报表"),
    QStringLiteral("生产厂商信息"), QStringLiteral("药品基本信息表"), QStringLiteral("药品类型信息"),
    QStringLiteral("药品销售价格报表"), QStringLiteral("分店调拨管理单"), QStringLiteral("分店调拨确认单"),
    QStringLiteral("中药装斗记录"),
    // The head office's print-outs of what its branches uploaded.
    QStringLiteral("药品零售信息报表"), QStringLiteral("药品零退信息报表"), QStringLiteral("分店库存结算信息报表"),
    QStringLiteral("分店日结算信息报表"), QStringLiteral("收银员结算信息报表"), QStringLiteral("日库存变动信息报表"),
    QStringLiteral("药品销售利润信息报表"), QStringLiteral("营业员销售利润信息报表"),
    QStringLiteral("销售员提成明细信息报表"), QStringLiteral("销售员提成汇总信息报表"),
    QStringLiteral("会员销售汇总信息报表"), QStringLiteral("会员销售明细信息报表"), QStringLiteral("会员赠品汇总信息报表"),
    QStringLiteral("会员赠品明细信息报表"), QStringLiteral("分店药品报损信息报表"), QStringLiteral("分店药品升溢信息报表")};
// 利润报表(统计% is wider than the retail 利润报表(统计销售%: it also takes names where other words follow 统计.
const QStringList WholesaleLikes = {
    QStringLiteral("订货报表%"), QStringLiteral("进货报表%"), QStringLiteral("进货结款报表%"),
    QStringLiteral("库存报表%"), QStringLiteral("利润报表(按药品%"), QStringLiteral("利润报表(统计%"),
    QStringLiteral("批发订货报表%"), QStringLiteral("批发结款报表%"), QStringLiteral("批发销售报表%"),
    QStringLiteral("退货报表%"), QStringLiteral("销售报表%")};

// The first column of every row, as text.
QStringList firstColumn(const RowSet &rs)
{
    // Reads by position, so a query passed here must select the name first. No rows give an empty
    // list.
    QStringList out;
    for (int i = 0; i < rs.count(); ++i)
        out << rs.value(i, 0).toString();
    return out;
}

// One statement for a list of exact names and LIKE patterns, every one bound.
QStringList namesMatching(Connection &c, const QStringList &names, const QStringList &likes)
{
    // Conditions and arguments grow in step, names before patterns, because the marks are bound by
    // position. Two names and one pattern give "RptName IN (?,?) OR RptName LIKE ?" with three
    // arguments. At least one of the lists must hold an entry, as WHERE needs a condition.
    QStringList conds;
    QVariantList args;
    // An IN with empty brackets is not valid in standard SQL, so without names the condition is
    // left out.
    if (!names.isEmpty()) {
        QStringList marks;
        for (const QString &n : names) {
            marks << QStringLiteral("?");
            args << n;
        }
        conds << QStringLiteral("RptName IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    for (const QString &l : likes) {
        conds << QStringLiteral("RptName LIKE ?");
        args << l;
    }
    // The conditions are joined by OR in one SELECT, so a row that meets several of them still
    // comes back once.
    return firstColumn(c.query(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE %1 ORDER BY RptName")
                                   .arg(conds.join(QStringLiteral(" OR "))),
                               args));
}

// The columns of FormatRptStyle that a window may write.
const QStringList &styleColumns()
{
    // RptName is absent, so updateStyle cannot move a style row to another layout. These spellings
    // go into the statement as they stand and must match the table's, DataRowHeigh and
    // CaptalFontName included. The list is static, so the iterators updateStyle takes from
    // separate calls belong to the same list.
    static const QStringList cols = {
        QStringLiteral("CaptalFontName"), QStringLiteral("CaptalFontSize"), QStringLiteral("CaptalFontBold"),
        QStringLiteral("CaptalFontItalic"), QStringLiteral("CaptalFontUnderLine"), QStringLiteral("CaptalLine"),
        QStringLiteral("CaptalLineStyle"), QStringLiteral("ColFontName"), QStringLiteral("ColFontSize"),
        QStringLiteral("ColFontBold"), QStringLiteral("ColFontItalic"), QStringLiteral("ColFontUnderLine"),
        QStringLiteral("ColShowHLine"), QStringLiteral("ColShowHLineStyle"), QStringLiteral("DataFontName"),
        QStringLiteral("DataFontSize"), QStringLiteral("DataFontBold"), QStringLiteral("DataFontItalic"),
        QStringLiteral("DataFontUnderLine"), QStringLiteral("DataRowHeigh"), QStringLiteral("DataShowVLine"),
        QStringLiteral("DataShowHLine"), QStringLiteral("DataShowLineStyle"), QStringLiteral("FootFontName"),
        QStringLiteral("FootFontSize"), QStringLiteral("FootFontBold"), QStringLiteral("FootFontItalic"),
        QStringLiteral("FootFontUnderLine"), QStringLiteral("FootHLine"), QStringLiteral("FootHlineStyle"),
        QStringLiteral("FootFootNodeFlag"), QStringLiteral("FootFootNode"), QStringLiteral("GoPaper")};
    return cols;
}
}

// Only the argument is trimmed, not the stored name. An unknown layout gives a set without rows.
RowSet RptStore::readStyle(Connection &c, const QString &rptName)
{
    return c.query(QStringLiteral("SELECT * FROM FormatRptStyle WHERE RptName = ?"), {rptName.trimmed()});
}

RowSet RptStore::readPrintedColumns(Connection &c, const QString &rptName)
{
    return c.query(QStringLiteral("SELECT * FROM formatrpt WHERE IsShow <> 'N' AND RptType = 'P' "
                                  "AND RptName = ? ORDER BY Sort"),
                   {rptName.trimmed()});
}

// Takes the name untrimmed and compares the type through UPPER, just as updateColumn does, so a
// row listed here can be found again by the update.
RowSet RptStore::readSetupColumns(Connection &c, const QString &rptName)
{
    return c.query(QStringLiteral("SELECT ColID AS 列名, Caption AS 显示标题, Align AS 对齐方式, Width AS 宽度, "
                                  "Sort AS 序号, IsShow AS 显示 FROM formatrpt "
                                  "WHERE RptName = ? AND UPPER(RptType) = 'P' ORDER BY Sort"),
                   {rptName});
}

int RptStore::updateColumn(Connection &c, const QString &rptName, const QString &colId, const QVariantMap &values)
{
    static const QStringList columns = {QStringLiteral("Caption"), QStringLiteral("Align"), QStringLiteral("Width"),
                                        QStringLiteral("Sort"), QStringLiteral("IsShow")};
    QStringList sets;
    QVariantList args;
    // Each pass adds one assignment and its value at the same position. Caption "A" and Width 900
    // give "Caption = ?, Width = ?" with "A", 900. Keys must not differ in letter case alone, or
    // one column would be assigned twice.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto known = std::find_if(columns.cbegin(), columns.cend(), [&](const QString &s) {
            return s.compare(it.key(), Qt::CaseInsensitive) == 0;
        });
        // Thrown while the statement is still being built, so one bad key leaves the whole row as
        // it was.
        if (known == columns.cend())
            throw DbError(QStringLiteral("formatrpt 没有可写的列 %1").arg(it.key()));
        // Writes the list's own spelling, not the caller's key, so no text from the map enters the
        // statement.
        sets << *known + QStringLiteral(" = ?");
        args << it.value();
    }
    // An UPDATE needs at least one assignment; an empty map counts as no row changed.
    if (sets.isEmpty())
        return 0;
    // The marks of WHERE follow those of SET, so name and id must be appended last, in this order.
    args << rptName << colId;
    return c.exec(QStringLiteral("UPDATE formatrpt SET %1 WHERE RptName = ? AND ColID = ? AND UPPER(RptType) = 'P'")
                      .arg(sets.join(QStringLiteral(", "))),
                  args);
}

QStringList RptStore::layoutNames(Connection &c, int edition)
{
    if (edition == 0)
        return namesMatching(c, RetailNames, RetailLikes);
    if (edition == 1)
        return namesMatching(c, WholesaleNames, WholesaleLikes);
    // Any other edition number gets the names found in formatrpt instead of FormatRptStyle. That
    // table has a row per column, hence DISTINCT. A layout with a style row but no columns is
    // therefore missing here.
    return firstColumn(
        c.query(QStringLiteral("SELECT DISTINCT RptName FROM formatrpt WHERE UPPER(RptType) = 'P' ORDER BY RptName")));
}

// Works like updateColumn, but selects by name alone, so each style row stored under that name is
// changed and counted. The name is not trimmed here, unlike in readStyle.
int RptStore::updateStyle(Connection &c, const QString &rptName, const QVariantMap &values)
{
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Column names come from the program, never from input; still, only
        // the table's own columns may reach the statement text.
        const auto known = std::find_if(styleColumns().cbegin(), styleColumns().cend(), [&](const QString &s) {
            return s.compare(it.key(), Qt::CaseInsensitive) == 0;
        });
        if (known == styleColumns().cend())
            throw DbError(QStringLiteral("FormatRptStyle 没有列 %1").arg(it.key()));
        sets << *known + QStringLiteral(" = ?");
        args << it.value();
    }
    if (sets.isEmpty())
        return 0;
    args << rptName;
    return c.exec(QStringLiteral("UPDATE FormatRptStyle SET %1 WHERE RptName = ?").arg(sets.join(QStringLiteral(", "))),
                  args);
}
