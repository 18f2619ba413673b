// The rows of the receipt's print-outs: the receipt by warehouse, the same
// goods as the supplier's sale bill by drug class and warehouse, and the GSP
// acceptance record. Amounts go out as exact decimal texts, which the report
// runtime sums as Money.
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReceiptServer.h"

#include <QDate>
#include <QDateTime>
#include <vector>

namespace {
// For stored amounts and quantities that are printed as they are. Values that enter a calculation
// are first taken as Money in the row loops and turned into text only at the end, so no sum is
// built from formatted text.
QString dec(const QVariant &stored)
{
    return Money::fromStored(stored).toString(4);
}

// One select feeds all three prints, so they agree on which lines a receipt has. It ends after the
// WHERE with a space, because each caller appends its own ORDER BY. A line needs its header and
// its drug; the other joins are outer, so a missing name never drops goods from the paper, and a
// warehouse or unit without a name shows its code. MediPriceInfo is joined on drug and unit, and
// must hold one row per pair or the line would print twice.
const char *const LineSelect =
    "SELECT F.JHFormNO, F.CreateDate, F.Memo, F.UserID, COALESCE(U.UserName, '') AS UserName, F.CheckerID, "
    "COALESCE(CU.UserName, '') AS CheckerName, G.GHSName, "
    "D.stockid, COALESCE(SL.StockName, D.stockid) AS StockName, D.MediID, M.MediName, D.BatchNo, M.Spec, "
    "COALESCE(FA.FactoryName, '') AS FactoryName, D.UnitID, COALESCE(MU.UnitName, D.UnitID) AS UnitName, "
    "D.UsefulDate, D.Quantity, D.JHPrice, M.AllowNo, D.MaxConvert, D.saleprice, D.zlzk, D.ysjl, M.Hwh, "
    "COALESCE(T.TypeName, '') AS TypeName, COALESCE(C.ClassName, '') AS ClassName, COALESCE(M.ClassID, '') AS ClassID, "
    "COALESCE(P.BatchPrice, 0) AS BatchPrice, COALESCE(UC.Name, '') AS RuleName, M.CustomID "
    "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
    "INNER JOIN MediInfo M ON M.MediID = D.MediID "
    "LEFT JOIN GHS G ON G.GHSID = F.GHSID "
    "LEFT JOIN Users U ON U.UserID = F.UserID "
    "LEFT JOIN Users CU ON CU.UserID = F.CheckerID "
    "LEFT JOIN StockList SL ON SL.StockID = D.stockid "
    "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
    "LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID "
    "LEFT JOIN MediType T ON T.TypeID = M.TypeID "
    "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
    "LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID "
    "LEFT JOIN UnitConvertForm UC ON UC.UnitConvertID = M.UnitConvertID "
    "WHERE D.JHFormNo = ? ";

// Cuts a date-time to its day. A NULL expiry, which hsp_JHFormDetailAdd stores when it gets no
// readable date, becomes an invalid QDate and so prints as empty text.
QString dateText(const QVariant &v)
{
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Lsp_RptDJJHForm(@JHFormNo): the receipt's lines, grouped by warehouse.
ProcResult Lsp_RptDJJHForm(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // The warehouse leads the sort so that its lines stand together for the grouping; DetailID
    // comes last to keep several batches of one drug in the order they were entered. A number
    // without lines gives a result with columns and no rows, not an error.
    const RowSet rs = c.query(QString::fromUtf8(LineSelect) + QStringLiteral("ORDER BY D.stockid, D.MediID, D.DetailID"), {no});
    // Names and values meet by position only: the 27 names here must keep the order of the 27
    // values pushed for each row below. A column added to one list and not the other shifts
    // everything after it.
    const QStringList cols{
        QStringLiteral("进货单号"), QStringLiteral("stockid"), QStringLiteral("stockname"), QStringLiteral("药品编码"),
        QStringLiteral("药品名称"), QStringLiteral("批号"), QStringLiteral("规格"), QStringLiteral("厂家"),
        QStringLiteral("单位"), QStringLiteral("有效期"), QStringLiteral("数量"), QStringLiteral("进价"),
        QStringLiteral("批准文号"), QStringLiteral("baserate"), QStringLiteral("MaxConvert"), QStringLiteral("小计金额"),
        QStringLiteral("自定义编码"), QStringLiteral("进销差额"), QStringLiteral("零售金额"), QStringLiteral("转换规则"),
        QStringLiteral("零售价"), QStringLiteral("批发价"), QStringLiteral("货位号"), QStringLiteral("质量状况"),
        QStringLiteral("剂型"), QStringLiteral("验收结论"), QStringLiteral("储藏条件")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        // Fetches a text by column name from the current row, so the select's column order can
        // change without touching the rows. The names are plain ASCII, which is why Latin-1 is
        // enough.
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)); };
        const Money qty = Money::fromStored(rs.value(i, QStringLiteral("Quantity")));
        const Money price = Money::fromStored(rs.value(i, QStringLiteral("JHPrice")));
        const Money sale = Money::fromStored(rs.value(i, QStringLiteral("saleprice")));
        // With quantity 10, cost 2.5 and sale price 3, the line amount is 25, the margin (3 - 2.5)
        // * 10 = 5 and the retail amount 30; a sale price of 0 gives a margin of -25. The line
        // amount goes through Money::lineAmount, as in hsp_JHFormCheck, so the printed lines add
        // up to the header amount. The closing empty text fills 储藏条件, for which the select has no
        // column.
        rows.push_back({t("JHFormNO"), t("stockid"), t("StockName"), t("MediID"), t("MediName"), t("BatchNo"), t("Spec"),
                        t("FactoryName"), t("UnitName"), dateText(rs.value(i, QStringLiteral("UsefulDate"))),
                        qty.toString(4), price.toString(4), t("AllowNo"), t("RuleName"),
                        dec(rs.value(i, QStringLiteral("MaxConvert"))), Money::lineAmount(price, qty).toString(4), t("CustomID"),
                        ((sale - price) * qty).toString(4), (sale * qty).toString(4), t("RuleName"), sale.toString(4),
                        dec(rs.value(i, QStringLiteral("BatchPrice"))), t("Hwh"), t("zlzk"), t("TypeName"), t("ysjl"),
                        QString()});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// Lsp_RptJhToBSSaleForm(@JHFormNo): the receipt's lines as sale lines, keyed
// by the receipt number, grouped by drug class and warehouse.
ProcResult Lsp_RptJhToBSSaleForm(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // ClassName and StockName are the select's aliases, so the sort uses the coalesced texts:
    // drugs without a class share the empty name and stay together, and a nameless warehouse sorts
    // by its code.
    const RowSet rs = c.query(QString::fromUtf8(LineSelect) + QStringLiteral("ORDER BY ClassName, StockName, D.MediID, D.DetailID"),
                              {no});
    const QStringList cols{QStringLiteral("批发单号"), QStringLiteral("stockname"), QStringLiteral("ClassName"),
                           QStringLiteral("ClassID"), QStringLiteral("药品编码"), QStringLiteral("药品名称"),
                           QStringLiteral("批号"), QStringLiteral("厂商"), QStringLiteral("规格"),
                           QStringLiteral("批发单价"), QStringLiteral("数量"), QStringLiteral("小计金额"),
                           QStringLiteral("件数"), QStringLiteral("包装"), QStringLiteral("UnitName"),
                           QStringLiteral("参考零售价"), QStringLiteral("参考批发价"), QStringLiteral("药品效期"),
                           QStringLiteral("转换规则")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)); };
        const Money qty = Money::fromStored(rs.value(i, QStringLiteral("Quantity")));
        const Money price = Money::fromStored(rs.value(i, QStringLiteral("JHPrice")));
        // The supplier's selling price is the receipt's purchase price, so 批发单价 takes JHPrice,
        // while the retail and wholesale prices appear only as references. 件数 is MaxConvert, the
        // quantity converted to the last level of the packaging rule when the line was saved. The
        // values follow the 19 names above in order.
        rows.push_back({t("JHFormNO"), t("StockName"), t("ClassName"), t("ClassID"), t("MediID"), t("MediName"),
                        t("BatchNo"), t("FactoryName"), t("Spec"), price.toString(4), qty.toString(4),
                        Money::lineAmount(price, qty).toString(4), dec(rs.value(i, QStringLiteral("MaxConvert"))), t("RuleName"),
                        t("UnitName"), dec(rs.value(i, QStringLiteral("saleprice"))),
                        dec(rs.value(i, QStringLiteral("BatchPrice"))), dateText(rs.value(i, QStringLiteral("UsefulDate"))),
                        t("RuleName")});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// hsp_RPTGspJhReport(@JHFormNo): the GSP purchase acceptance record.
ProcResult hsp_RPTGspJhReport(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // The acceptance record is not grouped by warehouse, so the lines run by drug and then in
    // order of entry.
    const RowSet rs = c.query(QString::fromUtf8(LineSelect) + QStringLiteral("ORDER BY D.MediID, D.DetailID"), {no});
    const QStringList cols{QStringLiteral("进货单号"), QStringLiteral("入库日期"), QStringLiteral("到货日期"),
                           QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("生产厂家"),
                           QStringLiteral("供货单位"), QStringLiteral("批号"), QStringLiteral("有效期"),
                           QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("质量状况"),
                           QStringLiteral("验收结论"), QStringLiteral("验收人"), QStringLiteral("采购员"),
                           QStringLiteral("备注")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)); };
        // Both the storage date and the arrival date take the header's CreateDate; the moment of
        // checking, kept in CheckDate, is not part of the select.
        const QString day = dateText(rs.value(i, QStringLiteral("CreateDate")));
        // The acceptor is the checker and the buyer is the operator who saved the receipt, so
        // before the check the acceptor's name is empty. Quality state and conclusion belong to
        // the line, while the memo comes from the header and repeats on each row.
        rows.push_back({t("JHFormNO"), day, day, t("MediName"), t("Spec"), t("FactoryName"), t("GHSName"), t("BatchNo"),
                        dateText(rs.value(i, QStringLiteral("UsefulDate"))), t("UnitName"),
                        dec(rs.value(i, QStringLiteral("Quantity"))), t("zlzk"), t("ysjl"), t("CheckerName"),
                        t("UserName"), t("Memo")});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// The delivered column settings of the two designer layouts.
void seedReceiptLayouts(Connection &c)
{
    // A vector holds the columns because the two layouts differ in length, 24 against 15.
    const struct {
        const char *name;
        std::vector<PrintLayoutServer::LayoutColumn> cols;
    } layouts[] = {
        {"进货入库单",
         {{"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
          {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"有效期", 1000, "中", "Y"},
          {"数量", 800, "右", "S"}, {"单价", 800, "右", "Y"}, {"金额", 1000, "右", "S"},
          {"生产厂商", 1600, "左", "Y"}, {"件数", 600, "右", "N"}, {"包装", 800, "左", "N"},
          {"自定义编码", 800, "左", "N"}, {"转换规则", 1000, "左", "N"}, {"批发价", 800, "右", "N"},
          {"零售价", 800, "右", "N"}, {"进销差额", 900, "右", "N"}, {"零售金额", 900, "右", "N"},
          {"货位号", 800, "左", "N"}, {"质量状况", 800, "左", "N"}, {"批准文号", 1200, "左", "N"},
          {"剂型", 600, "左", "N"}, {"验收结论", 800, "左", "N"}, {"储藏条件", 800, "左", "N"}}},
        {"批发销售单",
         {{"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
          {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"药品效期", 1000, "中", "Y"},
          {"数量", 800, "右", "S"}, {"批发单价", 800, "右", "Y"}, {"小计金额", 1000, "右", "S"},
          {"厂商", 1600, "左", "Y"}, {"件数", 600, "右", "N"}, {"包装", 800, "左", "N"},
          {"参考零售价", 800, "右", "N"}, {"参考批发价", 800, "右", "N"}, {"转换规则", 1000, "左", "N"}}},
    };
    // The layout names are Chinese narrow literals, so they need fromUtf8; Latin-1 would garble
    // the key under which the rows are stored.
    for (const auto &l : layouts)
        PrintLayoutServer::writeLayoutRows(c, QString::fromUtf8(l.name), l.cols);
}
}

// Binds the three print procedures to the names they are called by, and hands the layouts to the
// migrations as step 2 of "receipts", so they are written by the migration run and not at printing
// time.
void ReceiptServer::registerPrints()
{
    Procedures::add(QStringLiteral("Lsp_RptDJJHForm"), Lsp_RptDJJHForm);
    Procedures::add(QStringLiteral("Lsp_RptJhToBSSaleForm"), Lsp_RptJhToBSSaleForm);
    Procedures::add(QStringLiteral("hsp_RPTGspJhReport"), hsp_RPTGspJhReport);
    Migrations::add(QStringLiteral("receipts"), 2, seedReceiptLayouts);
}
