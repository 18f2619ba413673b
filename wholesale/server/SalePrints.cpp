// The rows of the sale bill's print-outs: the bill grouped by stock room and
// drug class (two bound reads of the print view, grouped here), and the
// sale-out check record, one block per line. Amounts go out as exact decimal
// texts, which the report runtime sums as Money; a line's amount is the one
// stored with it.
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "Procedures.h"
#include "WholesaleBills.h"
#include "WholesaleServer.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace {
// The print view: one row per line with the names the layouts bind; money
// and quantities stay stored counts, the procedures turn them into texts.
const char *const SalePrintViewV2 = R"SQL(
CREATE VIEW vRptDJBSSaleForm AS
SELECT D.BSFormNO AS "批发单号", D.DetailID AS DetailID,
       COALESCE(SL.StockName, D.stockid) AS stockname, COALESCE(C.ClassName, '') AS ClassName,
       D.MediID AS "药品编码", M.MediName AS "药品名称", D.BatchNo AS "批号",
       COALESCE(FA.FactoryName, '') AS "厂商", COALESCE(M.Spec, '') AS "规格",
       COALESCE(MU.UnitName, D.UnitID) AS UnitName, D.Quantity AS "数量", D.BatchPrice AS "批发单价",
       D.Amount AS "小计金额", D.MaxConvert AS "件数", COALESCE(UC.Name, '') AS "包装",
       COALESCE(P.SalePrice, 0) AS "参考零售价", COALESCE(P.BatchPrice, 0) AS "参考批发价",
       COALESCE(BU.UnitName, '') AS BaseUnit, D.BaseConvert AS BaseCount,
       COALESCE(BP.SalePrice, 0) AS BaseSalePrice, COALESCE(BP.BatchPrice, 0) AS BaseBatchPrice,
       COALESCE(BP.BatchPrice1, 0) AS BaseBatchPrice1, COALESCE(BP.BatchPrice2, 0) AS BaseBatchPrice2,
       S.usefuldate AS "药品效期", COALESCE(UC.Name, '') AS "转换规则"
FROM BSFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList SL ON SL.StockID = D.stockid
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID
LEFT JOIN UnitConvertForm UC ON UC.UnitConvertID = M.UnitConvertID
LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID
LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1
LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID
LEFT JOIN MediPriceInfo BP ON BP.MediID = D.MediID AND BP.UnitID = B.UnitID
LEFT JOIN Stock S ON S.StockID = D.stockid AND S.MediID = D.MediID AND S.BatchNo = D.BatchNo;
)SQL";

// Stored values count ten-thousandths, so 12500 stands for 1.25. The default of four places
// therefore shows the full stored precision; a caller asks for fewer only where the print needs
// it.
QString dec(const QVariant &stored, int places = 4)
{
    return Money::fromStored(stored).toString(places);
}

// For the three prices of the check record. The number of places is left to priceText, whereas dec
// has it fixed by its caller.
QString price(const QVariant &stored)
{
    return WholesaleBills::priceText(Money::fromStored(stored));
}

// A null value converts to an invalid QDate, whose text is empty, so a line without a matching
// stock row prints a blank expiry instead of failing. A timestamp loses its time of day.
QString dateText(const QVariant &v)
{
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Lsp_RptBSSaleForm(@BSFormNo): the bill's lines, group by group (stock room,
// then drug class), each group's lines in bill order.
ProcResult Lsp_RptBSSaleForm(Connection &c, QVariantList &args)
{
    // Trimmed because both reads compare the bill number exactly.
    const QString no = Procedures::argText(args, 0).trimmed();
    // This read alone decides the order of the groups. They are formed by name, not by number, so
    // two rooms with the same name print as one group. A line whose drug has no class falls under
    // an empty class name, which the view supplies in place of null.
    const RowSet groups = c.query(QStringLiteral("SELECT DISTINCT stockname, ClassName FROM vRptDJBSSaleForm "
                                                 "WHERE \"批发单号\" = ? ORDER BY stockname, ClassName"),
                                  {no});
    // DetailID order is the order in which the lines were written, and the grouping below relies
    // on it.
    const RowSet lines = c.query(QStringLiteral("SELECT * FROM vRptDJBSSaleForm WHERE \"批发单号\" = ? ORDER BY DetailID"), {no});
    // Maps each group to the row indexes of its lines. The hash has no order of its own, so it is
    // only looked up by key and never walked.
    QHash<QString, QVector<int>> byGroup;
    // Indexes are appended in ascending order, which keeps each group in bill order without a
    // sort. The control character between the two names keeps pairs apart that would otherwise
    // join to the same text, such as 'A' with 'BC' and 'AB' with 'C'.
    for (int i = 0; i < lines.count(); ++i)
        byGroup[lines.text(i, QStringLiteral("stockname")) + QChar(1) + lines.text(i, QStringLiteral("ClassName"))] << i;

    // These columns are copied as text. Each name here and in the next list must be a column of
    // the view, since it serves both to read the value and to head the result.
    const QStringList text{QStringLiteral("批发单号"), QStringLiteral("stockname"), QStringLiteral("ClassName"),
                           QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("批号"),
                           QStringLiteral("厂商"), QStringLiteral("规格"), QStringLiteral("UnitName"),
                           QStringLiteral("包装"), QStringLiteral("BaseUnit"), QStringLiteral("转换规则")};
    // Stored counts that must be turned into decimal text. 件数 is the line's quantity at the last
    // level of the packaging rule: 30 boxes at 10 to a case give 3. BaseCount is the same quantity
    // at the base level.
    const QStringList money{QStringLiteral("数量"), QStringLiteral("批发单价"), QStringLiteral("小计金额"),
                            QStringLiteral("件数"), QStringLiteral("参考零售价"), QStringLiteral("参考批发价"),
                            QStringLiteral("BaseCount"), QStringLiteral("BaseSalePrice"), QStringLiteral("BaseBatchPrice"),
                            QStringLiteral("BaseBatchPrice1"), QStringLiteral("BaseBatchPrice2")};
    // Prices keep their stored places; the layout prints them as given.
    const QStringList prices{QStringLiteral("批发单价"), QStringLiteral("参考零售价"), QStringLiteral("参考批发价")};
    // The order here fixes the order of the cells: text, then money, then expiry. The loop below
    // fills each row in that sequence, so a column added in one place needs its cell in the other.
    QStringList cols = text + money;
    cols << QStringLiteral("药品效期");
    QVector<QVector<QVariant>> rows;
    rows.reserve(lines.count());
    for (int g = 0; g < groups.count(); ++g) {
        // Must be built exactly like the key above, separator included; a key that differs finds
        // an empty list and its lines would be left out of the print.
        const QString key = groups.text(g, QStringLiteral("stockname")) + QChar(1) + groups.text(g, QStringLiteral("ClassName"));
        for (int i : byGroup.value(key)) {
            QVector<QVariant> row;
            for (const QString &t : text)
                row << lines.text(i, t);
            // Only the three columns in `prices` go through priceText. Quantities, the amount and
            // the base unit's prices are written by dec with four places.
            for (const QString &m : money)
                row << (prices.contains(m) ? WholesaleBills::priceText(Money::fromStored(lines.value(i, m)), 2)
                                           : dec(lines.value(i, m)));
            // The expiry belongs to the stock row of the same room, drug and batch, and stays
            // blank when there is none.
            row << dateText(lines.value(i, QStringLiteral("药品效期")));
            rows << row;
        }
    }
    // A bill number without lines gives the headings and no rows, not an error.
    return ProcResult::withRows(RowSet(cols, rows));
}

// hsp_RPTGspReport(@BSFormNo): the sale-out check record, one row per line.
ProcResult hsp_RPTGspReport(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // The line's own price and amount are those stored at the sale, but SalePrice and
    // ListBatchPrice are read from the current price table, so a later reprint can show other list
    // prices beside the same amount. Client, salesperson, operator and unit fall back to their
    // numbers when the name row is missing, so the line still prints.
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.BSFormNO, F.CreateDate, COALESCE(CL.ClientName, F.ClientID) AS ClientName, "
                       "COALESCE(CL.LocalInfo, '') AS LocalInfo, COALESCE(SU.UserName, F.salerid) AS SalerName, "
                       "COALESCE(OU.UserName, F.UserID) AS UserName, M.MediName, COALESCE(M.LMediName, '') AS LMediName, "
                       "COALESCE(M.Spec, '') AS Spec, COALESCE(MU.UnitName, D.UnitID) AS UnitName, D.Quantity, D.BatchPrice, "
                       "D.Amount, COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice, 0) AS ListBatchPrice, "
                       "COALESCE(UC.Name, '') AS RuleName, D.BatchNo, COALESCE(T.TypeName, '') AS TypeName, "
                       "COALESCE(FA.FactoryName, '') AS FactoryName, COALESCE(M.AllowNo, '') AS AllowNo, S.usefuldate "
                       "FROM BSFormDetail D INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                       "LEFT JOIN Client CL ON CL.ClientID = F.ClientID "
                       "LEFT JOIN Users SU ON SU.UserID = F.salerid "
                       "LEFT JOIN Users OU ON OU.UserID = F.UserID "
                       "LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID "
                       "LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID "
                       "LEFT JOIN UnitConvertForm UC ON UC.UnitConvertID = M.UnitConvertID "
                       "LEFT JOIN MediType T ON T.TypeID = M.TypeID "
                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN Stock S ON S.StockID = D.stockid AND S.MediID = D.MediID AND S.BatchNo = D.BatchNo "
                       "WHERE D.BSFormNO = ? ORDER BY D.DetailID"),
        {no});
    // Matched to the values below by position alone, 21 of each. 销售价 is the price charged on the
    // line, while 批发价 and 零售价 are the list prices for its unit.
    const QStringList cols{QStringLiteral("用户名称"), QStringLiteral("区号"), QStringLiteral("销售员"),
                           QStringLiteral("销售日期"), QStringLiteral("通用名"), QStringLiteral("商品名"),
                           QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("数量"),
                           QStringLiteral("销售价"), QStringLiteral("批发价"), QStringLiteral("零售价"),
                           QStringLiteral("包装"), QStringLiteral("金额"), QStringLiteral("产品批号"),
                           QStringLiteral("剂型"), QStringLiteral("生产厂商"), QStringLiteral("批准文号"),
                           QStringLiteral("有效期至"), QStringLiteral("制单人"), QStringLiteral("单号")};
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    // The bill's own data is repeated on each row, because each line prints as a complete block.
    for (int i = 0; i < rs.count(); ++i) {
        // Latin-1 is enough for the names, as this query returns plain ASCII column names, unlike
        // the view with its Chinese ones. Trimming also lets a name of blanks count as empty in
        // the next step.
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)).trimmed(); };
        // A drug without a trade name shows its generic name in both columns, so the trade name is
        // not left blank.
        const QString trade = t("LMediName").isEmpty() ? t("MediName") : t("LMediName");
        // The amount is the stored one and is not worked out again from the printed quantity and
        // price, which may show fewer places than were stored.
        rows.push_back({t("ClientName"), t("LocalInfo"), t("SalerName"), dateText(rs.value(i, QStringLiteral("CreateDate"))),
                        t("MediName"), trade, t("Spec"), t("UnitName"), dec(rs.value(i, QStringLiteral("Quantity")), 3),
                        price(rs.value(i, QStringLiteral("BatchPrice"))), price(rs.value(i, QStringLiteral("ListBatchPrice"))),
                        price(rs.value(i, QStringLiteral("SalePrice"))), t("RuleName"), dec(rs.value(i, QStringLiteral("Amount")), 2),
                        t("BatchNo"), t("TypeName"), t("FactoryName"), t("AllowNo"),
                        dateText(rs.value(i, QStringLiteral("usefuldate"))), t("UserName"), t("BSFormNO")});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}
}

// Has to run before either print is called, since both are reached by their registered names.
void SaleServer::registerPrints()
{
    // Lsp_RptBSSaleForm selects from this view, so it can only run in a database where this step
    // has been applied. hsp_RPTGspReport reads the tables directly and does not depend on it.
    Migrations::add(QStringLiteral("wholesale_sale"), 2, QString::fromUtf8(SalePrintViewV2));
    Procedures::add(QStringLiteral("Lsp_RptBSSaleForm"), Lsp_RptBSSaleForm);
    Procedures::add(QStringLiteral("hsp_RPTGspReport"), hsp_RPTGspReport);
}
