// The rows of the return's print-outs: the return bill grouped by drug class
// and the GSP record of the goods sent back. Amounts go out as exact decimal
// texts, which the report runtime sums as Money.
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReturnServer.h"

#include <QDate>
#include <vector>

namespace {
// Both print procedures run this one SELECT for a single return number, append their own ORDER BY
// (hence the trailing space), and turn each row into display texts under the field names of the
// report. The receipt line is left-joined, so a return line without one still prints, lacking only
// the expiry date, zlzk and piece count. Registration also adds a migration step that writes the
// default column layout of the return bill.
const char *const LineSelect =
    "SELECT F.THFormNO, F.JHFormNO, F.CreateDate, F.Memo, COALESCE(U.UserName, '') AS UserName, "
    "COALESCE(CU.UserName, '') AS CheckerName, G.GHSName, D.thstockid, COALESCE(SL.StockName, D.thstockid) AS StockName, "
    "D.MediID, M.MediName, D.BatchNo, M.Spec, COALESCE(FA.FactoryName, '') AS FactoryName, "
    "COALESCE(MU.UnitName, D.UnitID) AS UnitName, D.THQuan, D.THPrice, D.saleprice, M.Hwh, M.CustomID, "
    "COALESCE(M.ClassID, '') AS ClassID, COALESCE(C.ClassName, '') AS ClassName, COALESCE(UC.Name, '') AS RuleName, "
    "JD.UsefulDate, JD.MaxConvert, JD.Quantity AS JHQuan, JD.zlzk "
    "FROM THFormDetail D INNER JOIN THForm F ON F.THFormNO = D.THFormNo "
    "INNER JOIN MediInfo M ON M.MediID = D.MediID "
    "LEFT JOIN JHFormDetail JD ON JD.JHFormNo = F.JHFormNO AND JD.MediID = D.MediID AND JD.BatchNo = D.BatchNo "
    "AND JD.stockid = D.thstockid "
    "LEFT JOIN GHS G ON G.GHSID = F.GHSID "
    "LEFT JOIN Users U ON U.UserID = F.UserID "
    "LEFT JOIN Users CU ON CU.UserID = F.CheckerID "
    "LEFT JOIN StockList SL ON SL.StockID = D.thstockid "
    "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
    "LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID "
    "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
    "LEFT JOIN UnitConvertForm UC ON UC.UnitConvertID = M.UnitConvertID "
    "WHERE D.THFormNo = ? ";

// Drops the time of day from a timestamp; a missing date gives an empty text.
QString dateText(const QVariant &v)
{
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Lsp_RptDJTHForm(@THFormNo): the lines of a return by drug class, with the
// grouping fields ClassID, ClassName and 退货单号.
ProcResult Lsp_RptDJTHForm(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // The class comes first so that the lines of one class stand together for the report's
    // grouping. Drugs without a class sort under the empty code.
    const RowSet rs = c.query(QString::fromUtf8(LineSelect) + QStringLiteral("ORDER BY ClassID, D.MediID, D.DetailID"), {no});
    // Names and row values are matched by position only, so a field added here needs its value at
    // the same place below. Two names mislead: baserate carries the name of the packaging rule,
    // and maxconvert the piece count worked out for this return.
    const QStringList cols{QStringLiteral("ClassID"), QStringLiteral("ClassName"), QStringLiteral("退货单号"),
                           QStringLiteral("货位号"), QStringLiteral("批号"), QStringLiteral("药品编码"),
                           QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("厂家"),
                           QStringLiteral("单位"), QStringLiteral("退货数量"), QStringLiteral("退货单价"),
                           QStringLiteral("baserate"), QStringLiteral("maxconvert"), QStringLiteral("小计金额"),
                           QStringLiteral("进销差价"), QStringLiteral("自定义编码")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)); };
        const Money qty = Money::fromStored(rs.value(i, QStringLiteral("THQuan")));
        const Money price = Money::fromStored(rs.value(i, QStringLiteral("THPrice")));
        const Money sale = Money::fromStored(rs.value(i, QStringLiteral("saleprice")));
        // Pieces of the largest unit in the returned quantity, by the receipt line's ratio.
        const Money jhQuan = Money::fromStored(rs.value(i, QStringLiteral("JHQuan")));
        const Money maxConv = Money::fromStored(rs.value(i, QStringLiteral("MaxConvert")));
        // A receipt line of 100 boxes with MaxConvert 5 and 40 boxes returned gives 5 * 40 / 100 =
        // 2 pieces. A zero receipt quantity gives 0 instead of a division by zero.
        const Money pieces = jhQuan == Money() ? Money() : maxConv * qty / jhQuan;
        // The line amount uses the same Money::lineAmount as the check, so the printed lines add
        // up to the header's THMoney. The margin may be negative: sale 12, price 10 and quantity 3
        // give 6, but sale 9 gives -3.
        rows.push_back({t("ClassID"), t("ClassName"), t("THFormNO"), t("Hwh"), t("BatchNo"), t("MediID"), t("MediName"),
                        t("Spec"), t("FactoryName"), t("UnitName"), qty.toString(4), price.toString(4), t("RuleName"),
                        pieces.toString(4), Money::lineAmount(price, qty).toString(4), ((sale - price) * qty).toString(4),
                        t("CustomID")});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// hsp_RPTGspThReport(@THFormNo): the GSP record of the goods returned.
ProcResult hsp_RPTGspThReport(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const RowSet rs = c.query(QString::fromUtf8(LineSelect) + QStringLiteral("ORDER BY D.MediID, D.DetailID"), {no});
    const QStringList cols{QStringLiteral("退货单号"), QStringLiteral("出库日期"), QStringLiteral("药品名称"),
                           QStringLiteral("规格"), QStringLiteral("生产厂家"), QStringLiteral("供货单位"),
                           QStringLiteral("批号"), QStringLiteral("有效期"), QStringLiteral("单位"),
                           QStringLiteral("数量"), QStringLiteral("质量状况"), QStringLiteral("退货原因"),
                           QStringLiteral("复核人"), QStringLiteral("采购员"), QStringLiteral("备注")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)); };
        // 出库日期 is the day the return was created, not the day it was checked. Memo fills both 退货原因
        // and 备注, and the checker's name stays empty until the check stamps one.
        rows.push_back({t("THFormNO"), dateText(rs.value(i, QStringLiteral("CreateDate"))), t("MediName"), t("Spec"),
                        t("FactoryName"), t("GHSName"), t("BatchNo"), dateText(rs.value(i, QStringLiteral("UsefulDate"))),
                        t("UnitName"), Money::fromStored(rs.value(i, QStringLiteral("THQuan"))).toString(4), t("zlzk"),
                        t("Memo"), t("CheckerName"), t("UserName"), t("Memo")});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// The delivered column settings of the return bill's layout.
void seedReturnLayout(Connection &c)
{
    // These titles are the layout's own and differ in part from the fields of Lsp_RptDJTHForm: 数量
    // here is 退货数量 there, and 单价 is 退货单价.
    const std::vector<PrintLayoutServer::LayoutColumn> cols{
        {"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
        {"单位", 500, "中", "Y"},     {"批号", 1000, "左", "Y"},     {"数量", 800, "右", "S"},
        {"单价", 800, "右", "Y"},     {"小计金额", 1000, "右", "S"}, {"生产厂商", 1600, "左", "Y"},
        {"进销差价", 900, "右", "N"}, {"件数", 600, "右", "N"},     {"包装", 800, "左", "N"},
        {"货位号", 800, "左", "N"},   {"自定义编码", 800, "左", "N"}};
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("进货退货单"), cols);
}
}

void ReturnServer::registerPrints()
{
    Procedures::add(QStringLiteral("Lsp_RptDJTHForm"), Lsp_RptDJTHForm);
    Procedures::add(QStringLiteral("hsp_RPTGspThReport"), hsp_RPTGspThReport);
    // The layout is seeded as step 2 of the returns migrations, by a function rather than an SQL
    // text like the receipts' step 1.
    Migrations::add(QStringLiteral("returns"), 2, seedReturnLayout);
}
