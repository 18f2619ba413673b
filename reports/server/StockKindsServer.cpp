#include "StockKindsServer.h"
#include "MoneySql.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DataInitTables.h"
#include "Migrations.h"
#include "Money.h"
#include "PeriodSums.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"
#include "SoldCost.h"
#include "BillKinds.h"
#include "StockLedger.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using ReportKinds::KindDefinition;
using ReportKinds::KindRequest;
using ReportKinds::KindStatement;
using ReportKinds::RangeRule;

namespace {
// The rooms that hold no stock of the shop floor or the store (returns in
// transit, the head office's own room): left out of the per-room lists.
const QString TransitRoom = QStringLiteral("9999");
const QString OfficeRoom = QStringLiteral("1000");

// Quantities and prices are stored counts (1/10000): an amount is their
// product over 10000, rounded half away from zero, in integers on both engines.
QString amount(const QString &qty, const QString &price)
{
    return QStringLiteral("(CASE WHEN (%1) * (%2) < 0 THEN -((-((%1) * (%2)) + 5000) / 10000) "
                          "ELSE ((%1) * (%2) + 5000) / 10000 END)")
        .arg(qty, price);
}

struct Level {
    const char *suffix;     // view name ending
    const char *quantity;   // Stock column
    const char *cost;       // MediInfo cost price column
    const char *unit;       // MediInfo unit column
};
// The view endings as the kinds name them (the batch views spell "base" small).
const std::array<Level, 3> Levels{{{"Min", "MinConvert", "MinCostPrice", "MinUnitID"},
                                   {"Base", "BaseConvert", "BaseCostPrice", "BaseUnitID"},
                                   {"Max", "MaxConvert", "MaxCostPrice", "MaxUnitID"}}};

QString viewName(const char *stem, int level, bool smallBase = false)
{
    QString suffix = QString::fromLatin1(Levels.at(size_t(level - 1)).suffix);
    if (smallBase && level == 2)
        suffix = QStringLiteral("base");
    return QString::fromLatin1(stem) + suffix;
}

// The drug's joins at a unit level: class, factory, the level's unit and its sale price.
QString drugJoins(const Level &l)
{
    return QStringLiteral("INNER JOIN MediInfo M ON M.MediID = S.MediID "
                          "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                          "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                          "LEFT JOIN MediUnit U ON U.UnitID = M.%1 "
                          "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.%1 ")
        .arg(QString::fromLatin1(l.unit));
}

QString priceColumns(const Level &l, const QString &qty)
{
    const QString cost = QStringLiteral("M.") + QString::fromLatin1(l.cost);
    return QStringLiteral("%1 AS \"成本价\", %2 AS \"成本金额\", COALESCE(P.SalePrice, 0) AS \"售价\", "
                          "%3 AS \"销售金额\", ")
        .arg(cost, amount(qty, cost), amount(qty, QStringLiteral("COALESCE(P.SalePrice, 0)")));
}

// The stock summed by `by` (its key): smallest units and each level's own
// figures, as S, for levelQty() with the drug M and factorJoins().
QString stockGroup(const QString &by)
{
    return QStringLiteral("(SELECT %1, CAST(SUM(MinConvert) AS BIGINT) AS MinQty, CAST(SUM(BaseConvert) AS BIGINT) AS BaseQty, "
                          "CAST(SUM(MaxConvert) AS BIGINT) AS MaxQty FROM Stock GROUP BY %1) S ")
        .arg(by);
}

// The packaging rule's levels 2 and 3 of the drug M.
QString factorJoins()
{
    return QStringLiteral("LEFT JOIN UnitConvertDetail D2 ON D2.UnitConvertId = M.UnitConvertID AND D2.Levels = 2 "
                          "LEFT JOIN UnitConvertDetail D3 ON D3.UnitConvertId = M.UnitConvertID AND D3.Levels = 3 ");
}

// A drug's summed stock at a level: the smallest units summed and converted
// once, rounded half away from zero, so that twelve batches of 10 of 120 a
// box make 1 box, not twelve rounded 0.0833. The smallest units per base and
// per largest unit are the rule's levels 2 and 3 multiplied out as the rule
// does, where the drug's own base and largest units sit on those levels;
// otherwise (no such rule) the rows' own level figures are summed.
QString levelQty(int level)
{
    if (level == 1)
        return QStringLiteral("S.MinQty");
    const QString both = QStringLiteral("((D2.Quantity * D3.Quantity + 5000) / 10000)");
    const auto converted = [](const QString &per) {
        // Integer division truncates toward zero on both engines.
        return QStringLiteral("CASE WHEN S.MinQty < 0 THEN -((-S.MinQty * 20000 + %1) / (2 * %1)) "
                              "ELSE (S.MinQty * 20000 + %1) / (2 * %1) END")
            .arg(per);
    };
    if (level == 3)
        return QStringLiteral("CAST(CASE WHEN D3.UnitID = M.MaxUnitID AND D2.Quantity > 0 AND D3.Quantity > 0 THEN %1 "
                              "WHEN D3.UnitConvertId IS NULL AND D2.UnitID = M.MaxUnitID AND D2.Quantity > 0 THEN %2 "
                              "ELSE S.MaxQty END AS BIGINT)")
            .arg(converted(both), converted(QStringLiteral("D2.Quantity")));
    return QStringLiteral(
               "CAST(CASE WHEN D2.UnitID = M.BaseUnitID AND D2.IsBase <> 0 AND D2.Quantity > 0 THEN %1 "
               "WHEN D3.UnitID = M.BaseUnitID AND D3.IsBase <> 0 AND D2.Quantity > 0 AND D3.Quantity > 0 THEN %2 "
               "WHEN M.BaseUnitID = M.MinUnitID AND COALESCE(D2.IsBase, 0) = 0 AND COALESCE(D3.IsBase, 0) = 0 THEN S.MinQty "
               "ELSE S.BaseQty END AS BIGINT)")
        .arg(converted(QStringLiteral("D2.Quantity")), converted(both));
}

QString totalView(int level)
{
    const Level &l = Levels.at(size_t(level - 1));
    return QStringLiteral("CREATE VIEW %1 AS\n"
                          "SELECT M.MediID AS \"药品编码\", M.HelpWord2 AS \"店内码\", M.MediName AS \"药品名称\", "
                          "COALESCE(C.ClassName, '') AS \"药品类别\", COALESCE(F.FactoryName, '') AS \"生产厂商\", "
                          "COALESCE(U.UnitName, '') AS \"单位\", M.Spec AS \"规格\", %5 AS \"库存数量\", "
                          "%6 AS \"件数\", %2"
                          "COALESCE(U.UnitName, '') AS \"UnitName\", COALESCE(C.ClassName, '') AS \"ClsName\", "
                          "M.HelpWord1 AS \"药品助记符1\", M.HelpWord3 AS \"药品助记符3\", "
                          "F.ShortName AS \"生产厂商助记符\"\n"
                          "FROM %3%4%7;\n")
        .arg(viewName("VRptStockByTotal", level), priceColumns(l, levelQty(level)), stockGroup(QStringLiteral("MediID")),
             drugJoins(l), levelQty(level), levelQty(3), factorJoins());
}

QString roomView(int level)
{
    const Level &l = Levels.at(size_t(level - 1));
    return QStringLiteral("CREATE VIEW %1 AS\n"
                          "SELECT S.StockID AS \"库房编码\", K.StockName AS \"库房名称\", M.MediID AS \"药品编码\", "
                          "M.HelpWord2 AS \"店内码\", M.MediName AS \"药品名称\", "
                          "COALESCE(C.ClassName, '') AS \"药品类别\", COALESCE(F.FactoryName, '') AS \"生产厂商\", "
                          "COALESCE(U.UnitName, '') AS \"单位\", M.Spec AS \"规格\", M.AllowNo AS \"批准文号\", "
                          "%5 AS \"库存数量\", %2"
                          "COALESCE(U.UnitName, '') AS \"UnitName\", COALESCE(C.ClassName, '') AS \"ClsName\", "
                          "M.HelpWord1 AS \"药品助记符1\", M.HelpWord3 AS \"药品助记符3\", "
                          "F.ShortName AS \"生产厂商助记符\", R.Name AS \"转换规则\", M.Memo AS \"备注\", "
                          "M.Hwh AS \"货位号\"\n"
                          "FROM %3"
                          "%4%6LEFT JOIN StockList K ON K.StockID = S.StockID "
                          "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID;\n")
        .arg(viewName("VRptStockByStock", level), priceColumns(l, levelQty(level)),
             stockGroup(QStringLiteral("StockID, MediID")), drugJoins(l), levelQty(level), factorJoins());
}

QString batchView(const char *stem, const char *table, int level)
{
    const Level &l = Levels.at(size_t(level - 1));
    const QString qty = QStringLiteral("S.") + QString::fromLatin1(l.quantity);
    return QStringLiteral("CREATE VIEW %1 AS\n"
                          "SELECT S.StockID AS \"库房编码\", K.StockName AS \"库房名称\", M.MediID AS \"药品编码\", "
                          "M.HelpWord2 AS \"店内码\", M.MediName AS \"药品名称\", S.BatchNo AS \"批号\", "
                          "S.usefuldate AS \"有效期\", COALESCE(C.ClassName, '') AS \"药品类别\", "
                          "COALESCE(F.FactoryName, '') AS \"生产厂商\", COALESCE(U.UnitName, '') AS \"单位\", "
                          "M.Spec AS \"规格\", %2 AS \"库存数量\", CAST(NULL AS BIGINT) AS \"手盘数量\", %3"
                          "COALESCE(U.UnitName, '') AS \"UnitName\", COALESCE(C.ClassName, '') AS \"ClsName\", "
                          "M.HelpWord1 AS \"药品助记符1\", M.HelpWord2 AS \"药品助记符2\", "
                          "M.HelpWord3 AS \"药品助记符3\", F.ShortName AS \"生产厂商助记符\"\n"
                          "FROM %4 S %5LEFT JOIN StockList K ON K.StockID = S.StockID;\n")
        .arg(viewName(stem, level, true), qty, priceColumns(l, qty), QString::fromLatin1(table), drugJoins(l));
}

// The stock value per room: each drug's base quantity in the room (its
// smallest units converted once) at its base cost and sale price.
const char *const StockYeView = R"SQL(
CREATE VIEW VBrowStockYe AS
SELECT V.StockID AS "库房编码", K.StockName AS "库房名称", V.CostMoney AS "库存成本余额",
       V.SaleMoney AS "库存零售余额", V.SaleMoney - V.CostMoney AS "进销差额"
FROM (SELECT S.StockID AS StockID, CAST(SUM(%1) AS BIGINT) AS CostMoney, CAST(SUM(%2) AS BIGINT) AS SaleMoney
      FROM %3INNER JOIN MediInfo M ON M.MediID = S.MediID
      LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.BaseUnitID
      %4GROUP BY S.StockID) V
LEFT JOIN StockList K ON K.StockID = V.StockID;
)SQL";

// The checked stock correction lines and cost price correction lines.
const char *const CorrectionViews = R"SQL(
CREATE VIEW VBRowStockModify AS
SELECT P.FormNo AS "校正单号", P.CreateTime AS "校正日期", K.StockName AS "校正库房", D.MediID AS "药品编码",
       M.MediName AS "药品名称", T.TypeName AS "剂型", M.Spec AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位",
       F.FactoryName AS "生产企业", D.BatchNo AS "生产批号", D.StockQuan AS "原库存数量", D.RealQuan AS "校正数量",
       D.RealQuan - D.StockQuan AS "差额数量", COALESCE(O.UserName, P.OperID) AS "经手人", D.Memo AS "备注"
FROM PHFormDetail D
INNER JOIN PHForm P ON P.FormNo = D.FormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList K ON K.StockID = P.StockID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN Users O ON O.UserID = P.OperID
WHERE P.CheckerID <> '';
CREATE VIEW VBRowCostPriceModify AS
SELECT D.MediID AS "药品编码", M.MediName AS "药品名称", T.TypeName AS "剂型", M.Spec AS "规格",
       COALESCE(U.UnitName, D.UnitID) AS "单位", F.FactoryName AS "生产企业", D.OldCostPrice AS "旧成本价",
       D.NewCostPrice AS "新成本价", H.CreateDate AS "校正日期", COALESCE(O.UserName, H.UserID) AS "经手人",
       H.Memo AS "备注"
FROM ModifyCPFormDetail D
INNER JOIN ModifyCPForm H ON H.ModifyCPFormNo = D.ModifyCPFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN Users O ON O.UserID = H.UserID
WHERE H.CheckerID <> '';
CREATE INDEX IX_PHForm_CreateTime ON PHForm (CreateTime);
CREATE INDEX IX_ModifyCPForm_CreateDate ON ModifyCPForm (CreateDate);
CREATE INDEX IX_Stock_MediQty ON Stock (MediID, MinConvert, BaseConvert, MaxConvert);
CREATE INDEX IX_StockBooking_Report ON StockBooking (BillKind, BookTime, StockID, MediID, FormNo, MinQuan);
)SQL";

// A margin in percent of the price, two decimals, as a stored count:
// 100 x difference / price, rounded half away from zero; 0 when the price is 0.
QString margin(const QString &diff, const QString &price)
{
    return QStringLiteral("(CASE WHEN (%2) = 0 THEN 0 "
                          "WHEN ((%1) < 0 AND (%2) > 0) OR ((%1) > 0 AND (%2) < 0) "
                          "THEN -((20000 * ABS(%1) + ABS(%2)) / (2 * ABS(%2))) * 100 "
                          "ELSE ((20000 * ABS(%1) + ABS(%2)) / (2 * ABS(%2))) * 100 END)")
        .arg(diff, price);
}

QString priceInfoView(int level)
{
    const Level &l = Levels.at(size_t(level - 1));
    const QString cost = QStringLiteral("M.") + QString::fromLatin1(l.cost);
    const QString sale = QStringLiteral("COALESCE(P.SalePrice, 0)");
    const QString batch = QStringLiteral("COALESCE(P.BatchPrice, 0)");
    return QStringLiteral("CREATE VIEW %1 AS\n"
                          "SELECT M.MediID AS \"药品编码\", M.HelpWord2 AS \"店内码\", M.MediName AS \"药品名称\", "
                          "COALESCE(C.ClassName, '') AS \"药品类别\", M.Spec AS \"规格\", "
                          "COALESCE(U.UnitName, '') AS \"单位\", COALESCE(F.FactoryName, '') AS \"生产企业\", "
                          "%2 AS \"成本价\", %3 AS \"零售价\", %3 - %2 AS \"零售差价\", %4 AS \"零售毛利率\", "
                          "CAST(NULL AS BIGINT) AS \"零售限价\", %5 AS \"批发价\", %5 - %2 AS \"批发差价\", "
                          "%6 AS \"批发毛利率\", COALESCE(P.BatchPrice1, 0) AS \"批发限价\"\n"
                          "FROM MediInfo M LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                          "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                          "LEFT JOIN MediUnit U ON U.UnitID = M.%7 "
                          "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.%7;\n")
        .arg(viewName("VBRowMediPriceInfoBy", level), cost, sale, margin(sale + QStringLiteral(" - ") + cost, sale),
             batch, margin(batch + QStringLiteral(" - ") + cost, batch), QString::fromLatin1(l.unit));
}

QString checkView(int level)
{
    const Level &l = Levels.at(size_t(level - 1));
    return QStringLiteral("CREATE VIEW %1 AS\n"
                          "SELECT S.StockID AS \"库房编号\", K.StockName AS \"库房名称\", M.MediID AS \"药品编码\", "
                          "M.MediName AS \"通用名称\", M.MediName AS \"商品名称\", M.Spec AS \"规格\", "
                          "COALESCE(U.UnitName, '') AS \"单位\", COALESCE(F.FactoryName, '') AS \"生产厂家\", "
                          "M.AllowNo AS \"批准文号\", S.BatchNo AS \"批号\", S.usefuldate AS \"有效期\", "
                          "S.%2 AS \"库存数量\", '' AS \"外观包装\", '' AS \"其他质量问题\", '' AS \"处理方法\", "
                          "'' AS \"处理结果\", '' AS \"检查人\", '' AS \"备注\"\n"
                          "FROM Stock S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                          "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                          "LEFT JOIN MediUnit U ON U.UnitID = M.%3 "
                          "LEFT JOIN StockList K ON K.StockID = S.StockID;\n")
        .arg(viewName("VRptStockMediCheck", level), QString::fromLatin1(l.quantity), QString::fromLatin1(l.unit));
}

QString schemaV1()
{
    QString s;
    for (int level = 1; level <= 3; ++level) {
        s += totalView(level);
        s += roomView(level);
        s += batchView("VRptStockByBatchNo", "Stock", level);
        s += batchView("VRptStockZpByBatchNo", "StockZp", level);
        s += priceInfoView(level);
        s += checkView(level);
    }
    s += QString::fromUtf8(StockYeView)
             .arg(amount(levelQty(2), QStringLiteral("M.BaseCostPrice")),
                  amount(levelQty(2), QStringLiteral("COALESCE(P.SalePrice, 0)")),
                  stockGroup(QStringLiteral("StockID, MediID")), factorJoins());
    s += QString::fromUtf8(CorrectionViews);
    return s;
}

// ---------------------------------------------------------------- movements

// What a bill kind's lines are worth, per room and drug, for the bills that
// booked stock of that kind in the range: the line table, its bill number,
// the room, the amount of a line and the joins they need.
struct LineAmount {
    int billKind;
    const char *from;     // line table L (and header H)
    const char *formNo;   // the line's bill number
    const char *room;
    const char *amount;   // "" when worked out from quantity x price below
    const char *qty;
    const char *price;
};
const LineAmount LineAmounts[] = {
    {2, "JHFormDetail L", "L.JHFormNo", "L.stockid", "", "L.Quantity", "L.JHPrice"},
    {3, "THFormDetail L", "L.THFormNo", "L.thstockid", "", "L.THQuan", "L.THPrice"},
    {5, "LossFormDetail L INNER JOIN LossForm H ON H.FormNo = L.FormNo", "L.FormNo", "H.StockID", "", "L.Quantity",
     "L.CostPrice"},
    {6, "LossFormDetail L INNER JOIN LossForm H ON H.FormNo = L.FormNo", "L.FormNo", "H.StockID", "", "L.Quantity",
     "L.CostPrice"},
    // Sales and returns keep each line's amount and room: a wholesale bill
    // leaves its header's room empty, a return line may name another room.
    {10, "SaleFormDetail L", "L.SaleFormNo", "L.StockID", "L.Amount", "", ""},
    {11, "SaleTHFormDetail L", "L.SaleTHFormNo", "L.THStockID", "L.Amount", "", ""},
    {12, "BSFormDetail L", "L.BSFormNO", "L.stockid", "L.Amount", "", ""},
    {13, "BTFormDetail L", "L.BTFormNO", "L.thstockid", "L.THMoney", "", ""},
};

// A bundle books its parts, not itself: its lines' amounts (sales and
// returns, whose bills keep each line's room) go to the parts they took.
struct BundleAmount {
    int billKind;
    const char *from;
    const char *formNo;
    const char *room;
    const char *qty;      // what the line took, in its unit
    const char *amount;
};
const BundleAmount BundleAmounts[] = {
    {10, "SaleFormDetail L", "L.SaleFormNo", "L.StockID", "L.Quantity + L.ZpQuan", "L.Amount"},
    {11, "SaleTHFormDetail L", "L.SaleTHFormNo", "L.THStockID", "L.Quantity + L.ZpQuan", "L.Amount"},
    {12, "BSFormDetail L", "L.BSFormNO", "L.stockid", "L.Quantity", "L.Amount"},
    {13, "BTFormDetail L", "L.BTFormNO", "L.thstockid", "L.THQuantity", "L.THMoney"},
};

// A bill line's amount as the bills work it out (Money::lineAmount).
QString billLineAmount(const QString &qty, const QString &price)
{
    return MoneySql::lineAmount(price, qty);
}

enum class MoveReport { OutByDrug, InByRoom, OutByRoom };

// A column pair of a movement report: its bill kind and captions.
struct MoveColumn {
    int billKind;
    const char *quantity;
    const char *amount;   // nullptr: quantity only (transfers)
};
const MoveColumn OutColumns[] = {
    {3, "退货数量", "退货金额"}, {5, "报损数量", "报损金额"}, {10, "销售数量", "销售金额"}, {12, "批发数量", "批发金额"}};
const MoveColumn InColumns[] = {{2, "进货数量", "进货金额"},
                                {6, "升溢数量", "升溢金额"},
                                {11, "销售退货数量", "销售退货金额"},
                                {13, "批发退货数量", "批发退货金额"}};

// The bookings of the goods-out kinds summed by month and year per drug and
// bill kind, for goods out by drug over long ranges. Every sale books stock,
// so through a log, as the sales' lines: one page more for the counter
// instead of one sums page per drug (kept on the embedded engine only).
PeriodSums::Family outSums()
{
    QStringList kinds;
    for (const MoveColumn &col : OutColumns)
        kinds << QString::number(col.billKind);
    return {.table = QStringLiteral("StockOutPeriodSum"),
            .prefix = QStringLiteral("stockoutsum"),
            .date = QStringLiteral("BookTime"),
            .lines = QStringLiteral("StockBooking"),
            .inputs = {QStringLiteral("MinQuan")},
            .values = {{QStringLiteral("MinQuan"), QStringLiteral("S.MinQuan")}},
            .log = QStringLiteral("StockOutPeriodLog"),
            .key = QStringLiteral("BillKind"),
            .keyType = QStringLiteral("INTEGER"),
            .where = QStringLiteral("%1.BillKind IN (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')')};
}

// A drug's unit at the report's level: its name and how many smallest units it holds.
struct ReportUnit {
    QString name;
    PackRule rule;
    int index = -1;   // -1: no usable rule, quantities stay in smallest units
};

// The units at a level of every packaging rule, read in one statement.
QHash<QString, ReportUnit> reportUnits(Connection &c, int level)
{
    const auto chosen = level == 1 ? StockLedgerTypes::UnitLevel::Min
                                   : (level == 3 ? StockLedgerTypes::UnitLevel::Max : StockLedgerTypes::UnitLevel::Base);
    struct Step {
        int level;
        PackRule::Level unit;
        QString name;
    };
    QHash<QString, std::vector<Step>> ladders;   // by rule
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitConvertId, D.Levels, D.UnitID, D.Quantity, D.IsBase, "
                                             "COALESCE(U.UnitName, D.UnitID) FROM UnitConvertDetail D "
                                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID"));
    for (int r = 0; r < rs.count(); ++r)
        ladders[rs.value(r, 0).toString().trimmed()].push_back(
            {rs.value(r, 1).toInt(),
             {rs.value(r, 2).toString().trimmed(), Money::fromStored(rs.value(r, 3)), rs.value(r, 4).toInt() == 1},
             rs.value(r, 5).toString()});
    QHash<QString, ReportUnit> byRule;
    for (auto it = ladders.begin(); it != ladders.end(); ++it) {
        std::vector<Step> &steps = it.value();
        std::sort(steps.begin(), steps.end(), [](const Step &x, const Step &y) { return x.level < y.level; });
        std::vector<PackRule::Level> levels;
        for (const Step &st : steps)
            levels.push_back(st.unit);
        ReportUnit u;
        try {
            u.rule = PackRule::fromLevels(levels);
            u.index = u.rule.indexOf(chosen);
            if (u.index >= 0)
                u.name = steps.at(size_t(u.index)).name;
        } catch (const DbError &) {
            u.index = -1;
        }
        byRule.insert(it.key(), u);
    }
    return byRule;
}

// The range's checked movements (bookings are written when a bill is
// checked) summed per room and drug, or per drug, with the quantities in the
// store's report unit and the lines' amounts. One statement sums the
// bookings of every bill kind side by side, with the drug's names; one per
// bill kind sums the lines' amounts of the bills booked in the range. The
// range runs from `start` to before `before`.
RowSet movements(Connection &c, const QDateTime &start, const QDateTime &before, MoveReport report)
{
    const bool byRoom = report != MoveReport::OutByDrug;
    const bool in = report == MoveReport::InByRoom;
    std::vector<MoveColumn> columns;
    if (in)
        columns.assign(std::begin(InColumns), std::end(InColumns));
    else
        columns.assign(std::begin(OutColumns), std::end(OutColumns));

    // Per kind the net quantity in smallest units, signed as the report
    // counts it; transfers only in the report's own direction; a count of
    // the bookings that make the row.
    // Goods out by drug over a month or more adds the month and year sums
    // and the bookings between the range's ends and the month starts
    // nearest to them; each source row counts LineCount bookings.
    const std::optional<PeriodSums::Cover> cover = !byRoom && PeriodSums::kept(c, outSums())
                                                       ? PeriodSums::cover(start, before)
                                                       : std::nullopt;
    const QString count = cover ? QStringLiteral("LineCount") : QStringLiteral("1");
    // The server engine adds to each sum only the rows it takes (a CASE for
    // every sum and row cost it a tenth of the statement).
    const auto sumOf = [&](const QString &value, const QString &condition) {
        return c.engine() == Engine::Postgres
                   ? QStringLiteral("CAST(COALESCE(SUM(%1) FILTER (WHERE %2), 0) AS BIGINT)").arg(value, condition)
                   : QStringLiteral("CAST(SUM(CASE WHEN %2 THEN %1 ELSE 0 END) AS BIGINT)").arg(value, condition);
    };
    QStringList sums;
    QVariantList sumArgs;
    QVariantList kinds;
    QStringList marks;
    const QString sign = in ? QString() : QStringLiteral("-");
    for (const MoveColumn &col : columns) {
        sums << sumOf(sign + QStringLiteral("MinQuan"), QStringLiteral("BillKind = ?"));
        sumArgs << col.billKind;
        kinds << col.billKind;
        marks << QStringLiteral("?");
    }
    const QString transferSide = in ? QStringLiteral("MinQuan > 0") : QStringLiteral("MinQuan < 0");
    if (byRoom) {
        sums << sumOf(sign + QStringLiteral("MinQuan"), QStringLiteral("BillKind = ? AND ") + transferSide);
        sumArgs << BillKinds::Transfer;
        kinds << BillKinds::Transfer;
        marks << QStringLiteral("?");
    }
    sums << sumOf(count, QStringLiteral("BillKind <> ? OR ") + transferSide);
    sumArgs << BillKinds::Transfer;
    const QString key = byRoom ? QStringLiteral("StockID, MediID") : QStringLiteral("MediID");
    // By the codes' bytes on both engines.
    const QString order = byRoom ? ReportKinds::sameOrder(c, QStringLiteral("B.StockID")) + QStringLiteral(", ")
                                       + ReportKinds::sameOrder(c, QStringLiteral("B.MediID"))
                                 : ReportKinds::sameOrder(c, QStringLiteral("B.MediID"));
    QString source = QStringLiteral("StockBooking WHERE BillKind IN (%1) AND BookTime >= ? AND BookTime < ? ")
                         .arg(marks.join(QStringLiteral(", ")));
    QVariantList args = sumArgs + kinds + QVariantList{start, before};
    if (cover) {
        // A drug whose bookings are all taken off is left out.
        args = sumArgs;
        source = QStringLiteral("(%1) T GROUP BY MediID HAVING SUM(LineCount) > 0 ")
                     .arg(PeriodSums::rangeRows(outSums(), *cover, args));
    } else {
        source += QStringLiteral("GROUP BY ") + key;
    }
    // The lines' amounts per bill kind (and the bundles' per part), read
    // beside the bookings: they do not need the bookings' rows.
    struct AmountRead {
        size_t column;
        const BundleAmount *bundle;   // nullptr: a line table's own amounts
    };
    std::vector<AmountRead> amountReads;
    std::vector<ReportKinds::ReadBeside::Read> amountStatements;
    for (size_t k = 0; k < columns.size(); ++k) {
        for (const LineAmount &la : LineAmounts) {
            if (la.billKind != columns[k].billKind)
                continue;
            const QString lineAmount = *la.amount ? QString::fromLatin1(la.amount)
                                                  : billLineAmount(QString::fromLatin1(la.qty), QString::fromLatin1(la.price));
            const QString room = byRoom ? QString::fromLatin1(la.room) : QStringLiteral("''");
            amountReads.push_back({k, nullptr});
            amountStatements.push_back({
                // A semi-join: the server engine takes the range's bookings
                // without first making their bill numbers distinct.
                QStringLiteral("SELECT %1, L.MediID, CAST(SUM(%2) AS BIGINT) FROM %3 WHERE %4 IN "
                               "(SELECT FormNo FROM StockBooking WHERE BillKind = ? AND BookTime >= ? "
                               "AND BookTime < ?) GROUP BY %5L.MediID")
                    .arg(room, lineAmount, QString::fromLatin1(la.from), QString::fromLatin1(la.formNo),
                         byRoom ? room + QStringLiteral(", ") : QString()),
                QVariantList{columns[k].billKind, start, before}});
        }
        for (const BundleAmount &ba : BundleAmounts) {
            if (ba.billKind != columns[k].billKind)
                continue;
            const QString room = byRoom ? QString::fromLatin1(ba.room) : QStringLiteral("''");
            amountReads.push_back({k, &ba});
            // Bundles are few: their lines are found by drug (the embedded
            // engine keeps the written join order), and the range's bills
            // are read only when there are such lines.
            amountStatements.push_back({
                QStringLiteral("SELECT %1, L.MediID, L.UnitID, CAST(SUM(%2) AS BIGINT), CAST(SUM(%3) AS BIGINT) "
                               "FROM MediInfo G CROSS JOIN %4 WHERE L.MediID = G.MediID AND G.IsBind = 1 "
                               "AND %5 IN (SELECT FormNo FROM StockBooking WHERE BillKind = ? AND BookTime >= ? "
                               "AND BookTime < ?) "
                               "GROUP BY %6L.MediID, L.UnitID")
                    .arg(room, QString::fromLatin1(ba.qty), QString::fromLatin1(ba.amount), QString::fromLatin1(ba.from),
                         QString::fromLatin1(ba.formNo), byRoom ? room + QStringLiteral(", ") : QString()),
                QVariantList{columns[k].billKind, start, before}});
        }
    }
    ReportKinds::ReadBeside amounts(c, std::move(amountStatements));

    const RowSet booked = c.query(
        QStringLiteral("SELECT %1, M.MediName, COALESCE(C.ClassName, ''), COALESCE(F.FactoryName, ''), M.Spec, "
                       "M.UnitConvertID, B.* FROM (SELECT %2, %3 FROM %4) B "
                       "LEFT JOIN MediInfo M ON M.MediID = B.MediID LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                       "LEFT JOIN Factory F ON F.FactoryID = M.FactID ORDER BY %5")
            .arg(byRoom ? QStringLiteral("B.StockID, B.MediID") : QStringLiteral("B.MediID"), key,
                 sums.join(QStringLiteral(", ")), source, order),
        args);
    if (booked.isEmpty())
        return RowSet();
    const int first = byRoom ? 2 : 1;       // drug name and the rest after the key
    const int sumAt = first + 5 + (byRoom ? 2 : 1);   // the sums after B's key columns

    // The lines' amounts per kind, by row.
    QHash<QString, int> rowOf;
    rowOf.reserve(booked.count());
    const auto keyOf = [&](const QVariant &room, const QVariant &medi) {
        return (byRoom ? room.toString().trimmed() : QString()) + QChar(0x1f) + medi.toString().trimmed();
    };
    for (int r = 0; r < booked.count(); ++r)
        rowOf.insert(keyOf(byRoom ? booked.value(r, 0) : QVariant(), booked.value(r, first - 1)), r);
    std::vector<std::array<Money, 4>> money(size_t(booked.count()));
    SoldCost::Bundles bundles(c);
    const std::vector<RowSet> amountRows = amounts.take();
    for (size_t a = 0; a < amountReads.size(); ++a) {
        const size_t k = amountReads[a].column;
        const RowSet &rs = amountRows.at(a);
        if (!amountReads[a].bundle) {
            for (int r = 0; r < rs.count(); ++r) {
                const auto it = rowOf.constFind(keyOf(rs.value(r, 0), rs.value(r, 1)));
                if (it != rowOf.constEnd())
                    money[size_t(*it)][k] += Money::fromStored(rs.value(r, 2));
            }
            continue;
        }
        for (int r = 0; r < rs.count(); ++r) {
            const QVector<SoldCost::Part> parts
                = bundles.parts(rs.value(r, 1).toString(), rs.value(r, 2).toString(), Money::fromStored(rs.value(r, 3)));
            if (parts.isEmpty())
                continue;
            // By the parts' cost; by their quantities while none has a cost.
            QVector<__int128> weights;
            __int128 total = 0;
            for (const SoldCost::Part &p : parts) {
                weights << p.cost;
                total += p.cost;
            }
            if (total == 0)
                for (int i = 0; i < parts.size(); ++i)
                    weights[i] = parts.at(i).minQty.raw();
            const QVector<Money> shares = SoldCost::spread(Money::fromStored(rs.value(r, 4)), weights);
            for (int i = 0; i < parts.size(); ++i) {
                const auto it = rowOf.constFind(keyOf(rs.value(r, 0), parts.at(i).mediId));
                if (it != rowOf.constEnd())
                    money[size_t(*it)][k] += shares.at(i);
            }
        }
    }

    const QHash<QString, ReportUnit> units = reportUnits(c, StockKindsServer::unitLevel(c));
    QHash<QString, QString> rooms;
    const RowSet roomRows = c.query(QStringLiteral("SELECT StockID, StockName FROM StockList"));
    for (int r = 0; r < roomRows.count(); ++r)
        rooms.insert(roomRows.value(r, 0).toString().trimmed(), roomRows.value(r, 1).toString());

    QStringList names;
    if (byRoom)
        names << QStringLiteral("库房编码") << QStringLiteral("库房名称");
    names << QStringLiteral("药品编码") << QStringLiteral("药品名称") << QStringLiteral("药品类别")
          << QStringLiteral("生产厂商") << QStringLiteral("规格") << QStringLiteral("单位");
    for (const MoveColumn &col : columns)
        names << QString::fromUtf8(col.quantity) << QString::fromUtf8(col.amount);
    if (byRoom)
        names << QStringLiteral("调拨数量");
    names << QStringLiteral("UnitName") << QStringLiteral("ClsName");

    QVector<QVector<QVariant>> rows;
    rows.reserve(booked.count());
    const ReportUnit none;
    const int quantities = int(columns.size()) + (byRoom ? 1 : 0);
    for (int r = 0; r < booked.count(); ++r) {
        const QVector<QVariant> &b = booked.row(r);
        if (b.at(sumAt + quantities).toLongLong() == 0)
            continue;   // a transfer of the other direction only
        const auto unitIt = units.constFind(b.at(first + 4).toString().trimmed());
        const ReportUnit &u = unitIt != units.constEnd() ? *unitIt : none;
        const auto inUnit = [&](const QVariant &minQty) {
            const Money q = Money::fromStored(minQty);
            return (u.index >= 0 ? u.rule.fromMin(q, u.index) : q).toStored();
        };
        QVector<QVariant> row;
        row.reserve(names.size());
        if (byRoom) {
            const QString room = b.at(0).toString().trimmed();
            row << room << rooms.value(room);
        }
        row << b.at(first - 1).toString().trimmed() << b.at(first) << b.at(first + 1) << b.at(first + 2)
            << b.at(first + 3) << u.name;
        for (size_t k = 0; k < columns.size(); ++k)
            row << inUnit(b.at(sumAt + int(k))) << money[size_t(r)][k].toStored();
        if (byRoom)
            row << inUnit(b.at(sumAt + int(columns.size())));
        row << u.name << b.at(first + 1);
        rows << row;
    }
    return RowSet(names, rows);
}

QDateTime argTime(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    QDateTime t = v.toDateTime();
    if (!t.isValid())
        t = QDateTime::fromString(v.toString().trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        throw DbError(QStringLiteral("日期'%1'无效。").arg(v.toString()));
    return t;
}

ProcFn movementProcedure(MoveReport report)
{
    return [report](Connection &c, QVariantList &args) {
        // The end second counts whole (see ReportKinds::afterEndSecond).
        return ProcResult::withRows(movements(c, argTime(args, 0), ReportKinds::afterEndSecond(argTime(args, 1)), report));
    };
}

// The drugs in stock with their batches, for the maintenance record and its
// reminder: one row per room, drug and batch holding stock, in base units,
// with the day the batch last came into the room by a checked receipt (the
// receipt's lines name the room; its header's stays empty).
ProcResult hsp_RptStockMediYH(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT S.StockID AS \"库房编号\", M.MediName AS \"品名\", M.MediName AS \"通用名称\", M.Spec AS \"规格\", "
        "COALESCE(U.UnitName, '') AS \"单位\", S.BaseConvert AS \"数量\", COALESCE(F.FactoryName, '') AS \"生产企业\", "
        "S.BatchNo AS \"生产批号\", S.usefuldate AS \"有效期\", "
        "(SELECT SUBSTR(CAST(MAX(H.CheckDate) AS VARCHAR(30)), 1, 10) FROM JHFormDetail L "
        " INNER JOIN JHForm H ON H.JHFormNO = L.JHFormNo WHERE L.MediID = S.MediID AND L.BatchNo = S.BatchNo "
        " AND L.stockid = S.StockID AND H.CheckerID <> '') AS \"到货日期\", "
        "K.StockName AS \"存放地点\", '' AS \"外观包装\", '' AS \"质量状况\", '' AS \"处理意见\", '' AS \"备注\" "
        "FROM Stock S INNER JOIN MediInfo M ON M.MediID = S.MediID "
        "LEFT JOIN Factory F ON F.FactoryID = M.FactID LEFT JOIN MediUnit U ON U.UnitID = M.BaseUnitID "
        "LEFT JOIN StockList K ON K.StockID = S.StockID "
        "WHERE S.MinConvert > 0 ORDER BY S.StockID, S.MediID, S.BatchNo")));
}

// ---------------------------------------------------------------- kinds

// The columns of a stock list with the cost figures as 0 when the store sees none.
QString stockColumns(const QStringList &columns, bool cost)
{
    QStringList out;
    for (const QString &col : columns) {
        if (!cost && (col == QStringLiteral("成本价") || col == QStringLiteral("成本金额")))
            out << QStringLiteral("0 AS ") + Dialect::quoteIdent(col);
        else
            out << Dialect::quoteIdent(col);
    }
    return out.join(QStringLiteral(", "));
}

const QStringList TotalColumns{"药品编码", "店内码", "药品名称", "药品类别", "生产厂商", "单位", "规格", "库存数量", "件数",
                               "成本价", "成本金额", "售价", "销售金额", "UnitName", "ClsName", "药品助记符1", "药品助记符3",
                               "生产厂商助记符"};
const QStringList RoomColumns{"库房编码", "库房名称", "药品编码", "店内码", "药品名称", "药品类别", "生产厂商", "单位",
                              "规格", "批准文号", "库存数量", "成本价", "成本金额", "售价", "销售金额", "UnitName",
                              "ClsName", "药品助记符1", "药品助记符3", "生产厂商助记符", "转换规则", "备注", "货位号"};
const QStringList BatchColumns{"库房编码", "库房名称", "药品编码", "店内码", "药品名称", "批号", "有效期", "药品类别",
                               "生产厂商", "单位", "规格", "库存数量", "手盘数量", "成本价", "成本金额", "售价", "销售金额",
                               "UnitName", "ClsName", "药品助记符1", "药品助记符2", "药品助记符3", "生产厂商助记符"};

// A stock list over a level's view: the store's cost rule, the stock choice
// and the filter on the result's own columns, the rooms left out, the order.
RowSet stockList(Connection &c, const KindRequest &r, const QString &view, const QStringList &columns, bool costRule,
                 bool leaveOutRooms, const QStringList &order)
{
    const bool cost = !costRule || StockKindsServer::showsCost(c, r.shopId);
    // The server engine sorts whole rows and reads a term it adds after a
    // row's own columns by stepping over every column before it, at each
    // comparison: over the stock summary's 18 columns that was a sixth of its
    // statement. There the rows are sorted in an inner query whose first
    // columns are the order's terms, and the outer order, met by the rows as
    // they come, takes no second sort.
    const bool leadingTerms = c.engine() == Engine::Postgres && !order.isEmpty();
    QStringList terms;
    for (int i = 0; i < order.size(); ++i)
        terms << QStringLiteral("%1 AS ord%2").arg(order.at(i)).arg(i + 1);
    KindStatement st(r);
    if (leadingTerms)
        st.text(QStringLiteral("SELECT %1 FROM (SELECT %2, %3 FROM (SELECT %3 FROM %4) q WHERE 1 = 1")
                    .arg(stockColumns(columns, true), terms.join(QStringLiteral(", ")), stockColumns(columns, cost), view));
    else
        st.text(QStringLiteral("SELECT * FROM (SELECT %1 FROM %2) q WHERE 1 = 1").arg(stockColumns(columns, cost), view));
    st.stock(QStringLiteral("库存数量")).filter();
    if (leaveOutRooms)
        st.text(QStringLiteral(" AND \"库房编码\" <> ? AND \"库房编码\" <> ?"), {TransitRoom, OfficeRoom});
    if (leadingTerms) {
        QStringList keys;
        for (int i = 1; i <= order.size(); ++i)
            keys << QStringLiteral("ord%1").arg(i);
        st.text(QStringLiteral(" ORDER BY %1) s ORDER BY %1").arg(keys.join(QStringLiteral(", "))));
    } else if (!order.isEmpty()) {
        st.text(QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
    }
    return st.run(c);
}

const QStringList StockMoney{"库存数量", "件数", "手盘数量", "成本价", "成本金额", "售价", "销售金额"};

void defineKinds()
{
    ReportKinds::define(41, KindDefinition{[](Connection &c, const KindRequest &r) {
                                               // By class and maker, whose equal cells the window merges.
                                               const QStringList order{
                                                   ReportKinds::sameOrder(c, QStringLiteral("COALESCE(\"药品类别\", '')")),
                                                   ReportKinds::sameOrder(c, QStringLiteral("COALESCE(\"生产厂商\", '')")),
                                                   ReportKinds::sameOrder(c, QStringLiteral("\"药品编码\""))};
                                               return stockList(c, r, viewName("VRptStockByTotal", StockKindsServer::unitLevel(c)),
                                                                TotalColumns, true, false, order);
                                           },
                                           StockMoney, RangeRule::DateTime, QStringLiteral("RptStockByTotal"),
                                           QStringLiteral("库存报表(库存汇总)")});
    ReportKinds::define(
        42, KindDefinition{[](Connection &c, const KindRequest &r) {
                               // A head office lists by location first, a branch by room.
                               const bool office = StockKindsServer::showsCost(c, r.shopId);
                               QStringList order{QStringLiteral("\"库房编码\""), QStringLiteral("COALESCE(\"店内码\", '')"),
                                                 QStringLiteral("\"药品编码\"")};
                               if (office)
                                   order.prepend(QStringLiteral("COALESCE(\"货位号\", '')"));
                               return stockList(c, r, viewName("VRptStockByStock", StockKindsServer::unitLevel(c)),
                                                RoomColumns, true, true, order);
                           },
                           StockMoney, RangeRule::DateTime, QStringLiteral("RptStockByStock"),
                           QStringLiteral("库存报表(按库房汇总)")});
    ReportKinds::define(43, KindDefinition{[](Connection &c, const KindRequest &r) {
                                               return stockList(c, r,
                                                                viewName("VRptStockByBatchNo", StockKindsServer::unitLevel(c), true),
                                                                BatchColumns, true, true,
                                                                {QStringLiteral("\"库房编码\""), QStringLiteral("COALESCE(\"店内码\", '')"),
                                                                 QStringLiteral("\"药品编码\""), QStringLiteral("\"批号\"")});
                                           },
                                           StockMoney, RangeRule::DateTime, QStringLiteral("RptStockByBatchNo"),
                                           QStringLiteral("库存报表(按批号汇总)")});
    ReportKinds::define(901, KindDefinition{[](Connection &c, const KindRequest &r) {
                                                return stockList(c, r,
                                                                 viewName("VRptStockZpByBatchNo", StockKindsServer::unitLevel(c), true),
                                                                 BatchColumns, false, false,
                                                                 {QStringLiteral("\"库房编码\""), QStringLiteral("\"药品编码\""),
                                                                  QStringLiteral("\"批号\"")});
                                            },
                                            StockMoney, RangeRule::DateTime, QStringLiteral("RptStockByBatchNo"),
                                            QStringLiteral("库存报表(按批号汇总)")});
    // The value per room is the stock of now, whatever the range.
    ReportKinds::define(44, KindDefinition{[](Connection &c, const KindRequest &r) {
                                               return KindStatement(r)
                                                   .text(QStringLiteral("SELECT * FROM VBrowStockYe WHERE \"库房编码\" <> ? "
                                                                        "AND \"库房编码\" <> ? ORDER BY \"库房编码\""),
                                                         {TransitRoom, OfficeRoom})
                                                   .run(c);
                                           },
                                           {QStringLiteral("库存成本余额"), QStringLiteral("库存零售余额"), QStringLiteral("进销差额")},
                                           RangeRule::DateTime, QStringLiteral("RptStockYe"),
                                           QStringLiteral("库房库存余额报表")});

    const auto movement = [](const char *procedure) {
        return [name = QString::fromLatin1(procedure)](Connection &c, const KindRequest &r) {
            return Procedures::call(c, name, {r.start, r.end}).rows;
        };
    };
    QStringList outMoney;
    for (const MoveColumn &col : OutColumns)
        outMoney << QString::fromUtf8(col.quantity) << QString::fromUtf8(col.amount);
    QStringList inMoney;
    for (const MoveColumn &col : InColumns)
        inMoney << QString::fromUtf8(col.quantity) << QString::fromUtf8(col.amount);
    ReportKinds::define(45, KindDefinition{movement("hsp_RptStockByOut"), outMoney, RangeRule::DateTime,
                                           QStringLiteral("RptStockByOut"), QStringLiteral("库存报表(出库汇总)")});
    ReportKinds::define(46, KindDefinition{movement("hsp_RptStockByInStock"), inMoney + QStringList{QStringLiteral("调拨数量")},
                                           RangeRule::DateTime, QStringLiteral("RptStockByInStock"),
                                           QStringLiteral("库存报表(按库房入库汇总)")});
    ReportKinds::define(47, KindDefinition{movement("hsp_RptStockByOutStock"), outMoney + QStringList{QStringLiteral("调拨数量")},
                                           RangeRule::DateTime, QStringLiteral("RptStockByOutStock"),
                                           QStringLiteral("库存报表(按库房出库汇总)")});

    // The corrections of whole days, the last one included.
    const auto corrections = [](const char *view, const char *order) {
        return [view = QString::fromLatin1(view), order = QString::fromUtf8(order)](Connection &c, const KindRequest &r) {
            return KindStatement(r)
                .text(QStringLiteral("SELECT * FROM %1 WHERE ").arg(view))
                .range(QStringLiteral("校正日期"))
                .filter()
                .text(QStringLiteral(" ORDER BY \"校正日期\", ") + order)
                .run(c);
        };
    };
    ReportKinds::define(411, KindDefinition{corrections("VBRowStockModify", "\"校正单号\", \"药品编码\", \"生产批号\""),
                                            {QStringLiteral("原库存数量"), QStringLiteral("校正数量"), QStringLiteral("差额数量")},
                                            RangeRule::WholeDays, QStringLiteral("RptStockModify"),
                                            QStringLiteral("库存校正明细报表")});
    ReportKinds::define(412, KindDefinition{corrections("VBRowCostPriceModify", "\"药品编码\""),
                                            {QStringLiteral("旧成本价"), QStringLiteral("新成本价")}, RangeRule::WholeDays,
                                            QStringLiteral("RptMediCostPriceModify"),
                                            QStringLiteral("成本校正明细报表")});

    ReportKinds::define(413, KindDefinition{[](Connection &c, const KindRequest &r) {
                                                return KindStatement(r)
                                                    .text(QStringLiteral("SELECT * FROM %1 WHERE 1 = 1")
                                                              .arg(viewName("VBRowMediPriceInfoBy", StockKindsServer::unitLevel(c))))
                                                    .filter()
                                                    .text(QStringLiteral(" ORDER BY \"药品编码\""))
                                                    .run(c);
                                            },
                                            {QStringLiteral("成本价"), QStringLiteral("零售价"), QStringLiteral("零售差价"),
                                             QStringLiteral("零售毛利率"), QStringLiteral("零售限价"), QStringLiteral("批发价"),
                                             QStringLiteral("批发差价"), QStringLiteral("批发毛利率"), QStringLiteral("批发限价")},
                                            RangeRule::DateTime, QStringLiteral("RptMediPriceDetail"),
                                            QStringLiteral("药品利润明细报表")});
    ReportKinds::define(495, KindDefinition{[](Connection &c, const KindRequest &r) {
                                                return KindStatement(r)
                                                    .text(QStringLiteral("SELECT * FROM %1 WHERE 1 = 1")
                                                              .arg(viewName("VRptStockMediCheck", StockKindsServer::unitLevel(c))))
                                                    .stock(QStringLiteral("库存数量"))
                                                    .filter()
                                                    .text(QStringLiteral(" ORDER BY \"库房编号\", \"药品编码\", \"批号\""))
                                                    .run(c);
                                            },
                                            {QStringLiteral("库存数量")}, RangeRule::DateTime,
                                            QStringLiteral("RptStockMediCheck"),
                                            QStringLiteral("陈列储存药品质量检查表")});
    ReportKinds::define(496, KindDefinition{[](Connection &c, const KindRequest &) {
                                                return Procedures::call(c, QStringLiteral("hsp_RptStockMediYH"), {}).rows;
                                            },
                                            {QStringLiteral("数量")}, RangeRule::DateTime,
                                            QStringLiteral("RptStockMediYH"), QStringLiteral("库存药品养护档案")});
}

using Col = PrintLayoutServer::DeliveredColumn;
struct Seed {
    const char *name;
    std::vector<Col> cols;
};
const std::vector<Seed> &seeds()
{
    static const std::vector<Seed> s{
        {"库存报表(库存汇总)",
         {{"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'N'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'N'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"库存数量", 900, 'R', 'Y'}, {"成本价", 900, 'R', 'Y'},
          {"成本金额", 1100, 'R', 'Y'}, {"售价", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'}, {"生产厂商", 1500, 'L', 'Y'}}},
        {"库存报表(按库房汇总)",
         {{"库房编码", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'N'},
          {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'N'}, {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
          {"转换规则", 1200, 'L', 'N'}, {"库存数量", 900, 'R', 'Y'}, {"成本价", 900, 'R', 'Y'}, {"成本金额", 1100, 'R', 'Y'},
          {"售价", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'}, {"生产厂商", 1500, 'L', 'Y'}, {"货位号", 800, 'L', 'Y'},
          {"备注", 1000, 'L', 'N'}}},
        {"库存报表(按批号汇总)",
         {{"库房编码", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'N'},
          {"药品名称", 1800, 'L', 'S'}, {"批号", 1000, 'L', 'Y'}, {"有效期", 1000, 'C', 'Y'}, {"药品类别", 900, 'L', 'N'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"库存数量", 900, 'R', 'Y'}, {"手盘数量", 900, 'R', 'N'},
          {"成本价", 900, 'R', 'Y'}, {"成本金额", 1100, 'R', 'Y'}, {"售价", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'},
          {"生产厂商", 1500, 'L', 'Y'}}},
        {"库房库存余额报表",
         {{"库房编码", 1000, 'L', 'Y'}, {"库房名称", 1500, 'L', 'S'}, {"库存成本余额", 1500, 'R', 'Y'},
          {"库存零售余额", 1500, 'R', 'Y'}, {"进销差额", 1500, 'R', 'Y'}}},
        {"库存报表(出库汇总)",
         {{"药品编码", 1000, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'N'}, {"规格", 1000, 'L', 'Y'},
          {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'N'}, {"退货数量", 900, 'R', 'Y'}, {"退货金额", 1000, 'R', 'Y'},
          {"报损数量", 900, 'R', 'Y'}, {"报损金额", 1000, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1000, 'R', 'Y'},
          {"批发数量", 900, 'R', 'Y'}, {"批发金额", 1000, 'R', 'Y'}}},
        {"库存报表(按库房入库汇总)",
         {{"库房编码", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'N'}, {"进货数量", 900, 'R', 'Y'},
          {"进货金额", 1000, 'R', 'Y'}, {"升溢数量", 900, 'R', 'Y'}, {"升溢金额", 1000, 'R', 'Y'},
          {"销售退货数量", 900, 'R', 'Y'}, {"销售退货金额", 1000, 'R', 'Y'}, {"批发退货数量", 900, 'R', 'Y'},
          {"批发退货金额", 1000, 'R', 'Y'}, {"调拨数量", 900, 'R', 'Y'}}},
        {"库存报表(按库房出库汇总)",
         {{"库房编码", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'N'}, {"退货数量", 900, 'R', 'Y'},
          {"退货金额", 1000, 'R', 'Y'}, {"报损数量", 900, 'R', 'Y'}, {"报损金额", 1000, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'},
          {"销售金额", 1000, 'R', 'Y'}, {"批发数量", 900, 'R', 'Y'}, {"批发金额", 1000, 'R', 'Y'}, {"调拨数量", 900, 'R', 'Y'}}},
        {"库存校正明细报表",
         {{"校正单号", 1300, 'L', 'Y'}, {"校正日期", 1900, 'C', 'Y'}, {"校正库房", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'},
          {"药品名称", 1800, 'L', 'S'}, {"剂型", 700, 'L', 'N'}, {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
          {"生产企业", 1500, 'L', 'N'}, {"生产批号", 1000, 'L', 'Y'}, {"原库存数量", 1000, 'R', 'Y'},
          {"校正数量", 1000, 'R', 'Y'}, {"差额数量", 1000, 'R', 'Y'}, {"经手人", 800, 'L', 'Y'}, {"备注", 1000, 'L', 'N'}}},
        {"成本校正明细报表",
         {{"药品编码", 1000, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'}, {"剂型", 700, 'L', 'N'}, {"规格", 1000, 'L', 'Y'},
          {"单位", 500, 'C', 'Y'}, {"生产企业", 1500, 'L', 'Y'}, {"旧成本价", 1000, 'R', 'Y'}, {"新成本价", 1000, 'R', 'Y'},
          {"校正日期", 1900, 'C', 'Y'}, {"经手人", 800, 'L', 'Y'}, {"备注", 1000, 'L', 'N'}}},
        {"药品利润明细报表",
         {{"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'N'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'N'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产企业", 1500, 'L', 'N'}, {"成本价", 900, 'R', 'Y'},
          {"零售价", 900, 'R', 'Y'}, {"零售差价", 900, 'R', 'Y'}, {"零售毛利率", 1000, 'R', 'Y'}, {"零售限价", 900, 'R', 'N'},
          {"批发价", 900, 'R', 'Y'}, {"批发差价", 900, 'R', 'Y'}, {"批发毛利率", 1000, 'R', 'Y'}, {"批发限价", 900, 'R', 'N'}}},
        {"陈列储存药品质量检查表",
         {{"库房编号", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'N'}, {"药品编码", 1000, 'L', 'Y'}, {"通用名称", 1500, 'L', 'S'},
          {"商品名称", 1500, 'L', 'N'}, {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产厂家", 1500, 'L', 'Y'},
          {"批准文号", 1300, 'L', 'N'}, {"批号", 1000, 'L', 'Y'}, {"有效期", 1000, 'C', 'Y'}, {"库存数量", 900, 'R', 'Y'},
          {"外观包装", 900, 'L', 'Y'}, {"其他质量问题", 1200, 'L', 'Y'}, {"处理方法", 900, 'L', 'N'},
          {"处理结果", 900, 'L', 'N'}, {"检查人", 800, 'L', 'Y'}, {"备注", 1000, 'L', 'N'}}},
        {"库存药品养护档案",
         {{"品名", 1500, 'L', 'S'}, {"通用名称", 1500, 'L', 'N'}, {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
          {"数量", 900, 'R', 'Y'}, {"生产企业", 1500, 'L', 'Y'}, {"生产批号", 1000, 'L', 'Y'}, {"有效期", 1000, 'C', 'Y'},
          {"到货日期", 1000, 'C', 'Y'}, {"存放地点", 1000, 'L', 'Y'}, {"外观包装", 900, 'L', 'Y'}, {"质量状况", 900, 'L', 'Y'},
          {"处理意见", 900, 'L', 'N'}, {"备注", 1000, 'L', 'N'}}},
    };
    return s;
}
}

int StockKindsServer::unitLevel(Connection &c)
{
    const int level = c.scalar(QStringLiteral("SELECT ReportUnitLevel FROM SysInfo")).toInt();
    return level >= 1 && level <= 3 ? level : 2;
}

bool StockKindsServer::showsCost(Connection &c, const QString &shopId)
{
    const QVariant type = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {shopId.trimmed()});
    return type.isValid() && !type.isNull() && (type.toInt() == 1 || type.toInt() == 2);
}

void StockKindsServer::seedLayouts(Connection &c)
{
    for (const Seed &s : seeds()) {
        const QString name = QString::fromUtf8(s.name);
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            continue;
        PrintLayoutServer::writeLayoutRows(c, name, s.cols);
    }
}

void StockKindsServer::registerAll()
{
    Migrations::add(QStringLiteral("rptstock"), 1, schemaV1());
    Migrations::add(QStringLiteral("rptstock"), 2, seedLayouts);
    Migrations::add(QStringLiteral("rptstock"), 3, [](Connection &c) { PeriodSums::create(c, outSums()); });
    // Emptied after the bookings, whose deletion writes to the log.
    DataInitTables::addStock({QStringLiteral("StockOutPeriodLog"), QStringLiteral("StockOutPeriodSum")});
    Procedures::add(QStringLiteral("hsp_RptStockByOut"), movementProcedure(MoveReport::OutByDrug));
    Procedures::add(QStringLiteral("hsp_RptStockByInStock"), movementProcedure(MoveReport::InByRoom));
    Procedures::add(QStringLiteral("hsp_RptStockByOutStock"), movementProcedure(MoveReport::OutByRoom));
    Procedures::add(QStringLiteral("hsp_RptStockMediYH"), hsp_RptStockMediYH);
    const QVector<CmdParam> range{{QStringLiteral("@StartDate"), ParamType::DateTime},
                                  {QStringLiteral("@EndDate"), ParamType::DateTime}};
    DataEnv::addCommand({QStringLiteral("RptStockByOut"), CmdKind::Procedure, QStringLiteral("hsp_RptStockByOut"), range, true});
    DataEnv::addCommand(
        {QStringLiteral("RptStockByInStock"), CmdKind::Procedure, QStringLiteral("hsp_RptStockByInStock"), range, true});
    DataEnv::addCommand(
        {QStringLiteral("RptStockByOutStock"), CmdKind::Procedure, QStringLiteral("hsp_RptStockByOutStock"), range, true});
    defineKinds();
}
