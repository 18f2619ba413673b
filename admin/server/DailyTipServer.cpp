// The lists of the reminder windows: drugs near expiry, orders falling due,
// stock outside its limits, drugs due for care and members' birthdays. Day
// differences are counted here from dates, the same on both engines, and
// quantities and amounts stay exact.
#include "DataEnv.h"
#include "DbError.h"
#include "MaintenanceServer.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "UnitCost.h"

#include <QDate>
#include <QSqlDatabase>

namespace {

// Wraps the amount as a Money value, not as a double, so quantities and amounts reach the row set
// without binary rounding.
QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// Turns a stored date into ISO text for the lists. A null becomes an empty string rather than a
// null cell, so a batch without an expiry date or an order without a creation date shows a blank.
QVariant dayText(const QVariant &v)
{
    return v.isNull() ? QVariant(QString()) : QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// hsp_DQMediInfo(@Days, @NoTipDays, @DqDate): the batches in stock that
// expire within `Days` days, and those past expiry until `NoTipDays`
// (negative) days after.
ProcResult hsp_DQMediInfo(Connection &c, QVariantList &args)
{
    // The arguments are read by position, in the order registerDailyTip declares them. A missing
    // number reads as 0, and with both at 0 only batches expiring on the very day pass the window
    // below.
    const int days = args.value(0).toInt();
    const int noTipDays = args.value(1).toInt();
    // The reference day comes from the caller; a null or unreadable date falls back to the
    // server's current day.
    const QDate today = args.value(2).toDate().isValid() ? args.value(2).toDate() : QDate::currentDate();
    // The left joins keep a batch whose drug has no class, factory or level 1 unit, with an empty
    // string in that column. Batches without an expiry date must be left out here: daysTo returns
    // 0 for an invalid date, so they would look as if they expired today.
    const RowSet rs = c.query(QStringLiteral(
        "SELECT COALESCE(C.ClassName, ''), M.MediName, S.BatchNo, COALESCE(U.UnitName, ''), "
        "COALESCE(F.FactoryName, ''), S.usefuldate, S.MinConvert, M.Spec, S.MediID, COALESCE(D.UnitID, '') "
        "FROM Stock S JOIN MediInfo M ON M.MediID = S.MediID "
        "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "LEFT JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID AND D.Levels = 1 "
        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
        "WHERE S.usefuldate IS NOT NULL AND S.MinConvert > 0 ORDER BY S.usefuldate, M.MediName, S.BatchNo"));
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // Positive while the batch is still good, negative once it is past expiry. The order lists
        // below count the other way round.
        const int d = static_cast<int>(today.daysTo(rs.value(r, 5).toDate()));
        // Both ends are included. With Days 30 and NoTipDays -10, a batch expiring in 30 days or
        // expired 10 days ago is listed; one with 31 days left or 11 days past is not.
        if (d < noTipDays || d > days)
            continue;
        const Money qty = Money::fromStored(rs.value(r, 6));
        // The cost is asked for the same level 1 unit whose name the row shows. When no cost is
        // found it counts as zero, so the batch is still listed.
        const Money cost = UnitCost::unitCostPrice(c, rs.value(r, 8).toString(), rs.value(r, 9).toString()).value_or(Money());
        // An expired batch shows 0 days left instead of a negative number: d = -4 gives 0. The
        // empty string fills the supplier column, which the query does not supply.
        rows.append({rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), rs.value(r, 3), rs.value(r, 4), dayText(rs.value(r, 5)),
                     money(qty), money(Money::lineAmount(cost, qty)), std::max(d, 0), QString(), money(cost),
                     rs.value(r, 7).toString()});
    }
    // The headings pair with the row values by position, so a column added or moved here needs the
    // same change in the append above.
    return ProcResult::withRows(RowSet({QStringLiteral("类别"), QStringLiteral("药品名称"), QStringLiteral("批号"),
                                        QStringLiteral("单位"), QStringLiteral("生产厂商"), QStringLiteral("到期时间"),
                                        QStringLiteral("数量"), QStringLiteral("小计金额"), QStringLiteral("距保质期天数"),
                                        QStringLiteral("供货企业"), QStringLiteral("成本价格"), QStringLiteral("规格")},
                                       rows));
}

// Looks the table up in the connection's own table list, so a caller can skip a query that would
// fail on a missing table. Case is ignored because an engine may report an unquoted name in folded
// case.
bool hasTable(Connection &c, const QString &table)
{
    const QStringList tables = c.database().tables();
    for (const QString &t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Orders not yet taken over by a bill whose day difference d (from the order's
// date to today) lies in P2..P1: due within -P2 days or overdue by at most P1.
QVector<QVector<QVariant>> dueOrders(Connection &c, const QString &sql, int p1, int p2, bool sale)
{
    // Both callers must select the same five columns in this order: order number, partner name,
    // amount, due date, creation date. The rows are read by index, and the order of the query is
    // kept.
    const RowSet rs = c.query(sql);
    const QDate today = QDate::currentDate();
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // An order without a due date can be neither due nor overdue and is left out. Its day
        // difference would otherwise come out as 0, as if it were due today.
        const QDate due = rs.value(r, 3).toDate();
        if (!due.isValid())
            continue;
        // Negative before the due date, positive after it. With P1 = 5 and P2 = -3, an order due
        // in 3 days (d = -3) or 5 days overdue (d = 5) is listed, while -4 and 6 are dropped.
        const int d = static_cast<int>(due.daysTo(today));
        if (d < p2 || d > p1)
            continue;
        const QVariant created = dayText(rs.value(r, 4));
        // Splits the signed difference into two counts that are never negative: d = 5 gives over 5
        // and left 0, d = -3 gives over 0 and left 3, and an order due today has 0 in both.
        const int over = d > 0 ? d : 0, left = d < 0 ? -d : 0;
        const QVariant amount = money(Money::fromStored(rs.value(r, 2)));
        // The two lists order their columns differently, the last two being swapped as well. Each
        // branch must match the headings of its caller, BrowDQSale for sale and BrowDQOrder
        // otherwise.
        if (sale)
            rows.append({rs.value(r, 0), rs.value(r, 1), created, dayText(rs.value(r, 3)), amount, left, over});
        else
            rows.append({rs.value(r, 0), rs.value(r, 1), amount, dayText(rs.value(r, 3)), created, over, left});
    }
    return rows;
}

// BrowDQOrder(P1, P2): purchase orders without a receipt.
ProcResult BrowDQOrder(Connection &c, QVariantList &args)
{
    // An order counts as open while its receipt number is null or empty; COALESCE folds both into
    // one test. An order whose supplier is not found stays in the list with an empty name.
    const auto rows = dueOrders(c, QStringLiteral(
        "SELECT O.OrderFormNO, COALESCE(G.GHSName, ''), O.OrderMoney, O.OrderDate, O.CreateDate FROM OrderForm O "
        "LEFT JOIN GHS G ON G.GHSID = O.GHSID WHERE COALESCE(O.JHFormNo, '') = '' ORDER BY O.OrderDate, O.OrderFormNO"),
        args.value(0).toInt(), args.value(1).toInt(), false);
    return ProcResult::withRows(RowSet({QStringLiteral("订单号"), QStringLiteral("供货商"), QStringLiteral("订单金额"),
                                        QStringLiteral("到期日期"), QStringLiteral("创建日期"), QStringLiteral("过期天数"),
                                        QStringLiteral("距到期天数")},
                                       rows));
}

// BrowDQSale(P1, P2): wholesale orders without a sale bill; nothing while the
// store has no wholesale orders table.
ProcResult BrowDQSale(Connection &c, QVariantList &args)
{
    // Stays empty when the table is absent, and the result still carries its headings, so the
    // caller gets an empty list instead of an error.
    QVector<QVector<QVariant>> rows;
    if (hasTable(c, QStringLiteral("BSOrderForm")))
        rows = dueOrders(c, QStringLiteral(
            "SELECT O.BSOrderFormNo, COALESCE(K.ClientName, ''), O.OrderMoney, O.OrderDate, O.CreateDate "
            "FROM BSOrderForm O LEFT JOIN Client K ON K.ClientID = O.ClientID "
            "WHERE COALESCE(O.BSSaleFormNo, '') = '' ORDER BY O.OrderDate, O.BSOrderFormNo"),
            args.value(0).toInt(), args.value(1).toInt(), true);
    return ProcResult::withRows(RowSet({QStringLiteral("销售订单号"), QStringLiteral("销售客户"), QStringLiteral("创建日期"),
                                        QStringLiteral("到期日期"), QStringLiteral("订货金额"), QStringLiteral("距到期天数"),
                                        QStringLiteral("过期天数")},
                                       rows));
}

// hsp_RptMediStockLimit: the drugs whose stock (in their base unit, all
// warehouses) is below the lowest limit or above a highest one.
ProcResult hsp_RptMediStockLimit(Connection &c, QVariantList &)
{
    // The stock is summed in a subquery, so several batches of a drug do not multiply its limit
    // row. A drug without any stock row sums to 0 and can still be reported as short.
    const RowSet rs = c.query(QStringLiteral(
        "SELECT M.MediID, M.MediName, COALESCE(U.UnitName, ''), L.LowLimit, L.HiLimit, COALESCE(M.Spec, ''), "
        "COALESCE(F.FactoryName, ''), L.UnitID, "
        "(SELECT COALESCE(SUM(S.BaseConvert), 0) FROM Stock S WHERE S.MediID = M.MediID) "
        "FROM StockLimit L JOIN MediInfo M ON M.MediID = L.MediID "
        "LEFT JOIN MediUnit U ON U.UnitID = L.UnitID LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "ORDER BY M.MediID"));
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const Money low = Money::fromStored(rs.value(r, 3)), high = Money::fromStored(rs.value(r, 4));
        const Money now = Money::fromStored(rs.value(r, 8));
        // Stock exactly at a limit is within it. With limits 10 and 50, a stock of 4 is short by 6
        // and a stock of 60 is over by 10, while 10 and 50 themselves give zero in both.
        const Money shortBy = now < low ? low - now : Money();
        // A highest limit of zero means no upper limit; without the first test, every drug in
        // stock with such a limit would be reported as over.
        const Money overBy = high > Money() && now > high ? now - high : Money();
        // Drugs within their limits leave before the cost lookup, which is then made only for rows
        // that are listed.
        if (shortBy.isZero() && overBy.isZero())
            continue;
        const Money cost = UnitCost::unitCostPrice(c, rs.value(r, 0).toString(), rs.value(r, 7).toString()).value_or(Money());
        // The three empty strings at the end hold the places of the supplier and the two price
        // enquiry columns, keeping the row as long as its headings.
        rows.append({rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), money(now), money(low), money(high), money(shortBy),
                     money(overBy), rs.value(r, 5), rs.value(r, 6), money(cost), QString(), QString(), QString()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品单位"),
                                        QStringLiteral("当前库存数量"), QStringLiteral("最低库存数量"),
                                        QStringLiteral("最高库存数量"), QStringLiteral("库存不足数量"),
                                        QStringLiteral("超出库存数量"), QStringLiteral("规格"), QStringLiteral("生产厂家"),
                                        QStringLiteral("最后进价"), QStringLiteral("供货商"), QStringLiteral("询价价格"),
                                        QStringLiteral("询价供货商")},
                                       rows));
}

// hsp_RptStockMediYH: the care record of the drugs in stock.
ProcResult hsp_RptStockMediYH(Connection &c, QVariantList &)
{
    // One row for each stock row with a positive quantity, whatever its expiry date. Drugs missing
    // a factory, unit or warehouse name are kept with an empty string there.
    const RowSet rs = c.query(QStringLiteral(
        "SELECT M.MediName, COALESCE(U.UnitName, ''), S.MinConvert, S.usefuldate, S.BatchNo, COALESCE(M.Spec, ''), "
        "COALESCE(F.FactoryName, ''), COALESCE(W.StockName, '') FROM Stock S JOIN MediInfo M ON M.MediID = S.MediID "
        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "LEFT JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID AND D.Levels = 1 "
        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID LEFT JOIN StockList W ON W.StockID = S.StockID "
        "WHERE S.MinConvert > 0 ORDER BY M.MediName, S.BatchNo"));
    QVector<QVector<QVariant>> rows;
    // The empty strings stand for columns the query has no value for, such as quality, packaging
    // and arrival date. They must stay in place, since the values after them are matched to the
    // headings by position.
    for (int r = 0; r < rs.count(); ++r)
        rows.append({rs.value(r, 0), QString(), rs.value(r, 1), money(Money::fromStored(rs.value(r, 2))),
                     dayText(rs.value(r, 3)), QString(), rs.value(r, 4), rs.value(r, 5), rs.value(r, 6), QString(),
                     rs.value(r, 7), QString(), QString(), QString()});
    return ProcResult::withRows(RowSet({QStringLiteral("品名"), QStringLiteral("质量状况"), QStringLiteral("单位"),
                                        QStringLiteral("数量"), QStringLiteral("有效期"), QStringLiteral("外观包装"),
                                        QStringLiteral("生产批号"), QStringLiteral("规格"), QStringLiteral("生产企业"),
                                        QStringLiteral("到货日期"), QStringLiteral("存放地点"), QStringLiteral("处理意见"),
                                        QStringLiteral("通用名称"), QStringLiteral("备注")},
                                       rows));
}

// VbrowHySr: the members whose birthday is today (29 February on 28 February
// in other years).
ProcResult VbrowHySr(Connection &c, QVariantList &)
{
    // Read once before the loop, so all members are compared with the same day even if midnight
    // passes meanwhile.
    const QDate today = QDate::currentDate();
    const RowSet rs = c.query(QStringLiteral(
        "SELECT HyID, HyName, COALESCE(Sex, ''), CsDate, COALESCE(TelePhone, ''), COALESCE(Address, '') FROM HyInfo "
        "WHERE CsDate IS NOT NULL ORDER BY HyID"));
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const QDate b = rs.value(r, 3).toDate();
        // True only for a member born on 29 February when the current year has no such day. Born
        // 2000-02-29, the member is listed on 28 February in 2023 but on 29 February in 2024,
        // where the plain comparison applies.
        const bool leapDay = b.month() == 2 && b.day() == 29 && !QDate::isLeapYear(today.year());
        const bool match = leapDay ? (today.month() == 2 && today.day() == 28)
                                   : (b.month() == today.month() && b.day() == today.day());
        if (match)
            rows.append({rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), dayText(rs.value(r, 3)), rs.value(r, 4),
                         rs.value(r, 5)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("性别"),
                                        QStringLiteral("出生日期"), QStringLiteral("联系电话"), QStringLiteral("联系地址")},
                                       rows));
}

// Writes the starting print layouts of five reminder lists. The column names repeat the headings
// of the procedures above, so a heading renamed there has to be renamed here too. A layout may
// leave columns out and order them in its own way.
void seedLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("报警到期药品信息"),
        {{"类别", 900, "左", "Y"}, {"药品名称", 1800, "左", "Y"}, {"规格", 1000, "左", "Y"}, {"批号", 1000, "左", "Y"},
         {"单位", 500, "中", "Y"}, {"生产厂商", 1600, "左", "Y"}, {"到期时间", 1000, "中", "Y"},
         {"数量", 800, "右", "S"}, {"小计金额", 900, "右", "S"}, {"距保质期天数", 800, "右", "Y"}});
    // These two order layouts carry all seven columns of their lists, in the same order as
    // BrowDQOrder and BrowDQSale return them.
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("报警到期订单信息"),
        {{"订单号", 2000, "左", "Y"}, {"供货商", 2200, "左", "Y"}, {"订单金额", 1200, "右", "S"},
         {"到期日期", 1200, "中", "Y"}, {"创建日期", 1200, "中", "Y"}, {"过期天数", 800, "右", "Y"},
         {"距到期天数", 800, "右", "Y"}});
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("报警到期批发订单信息"),
        {{"销售订单号", 2000, "左", "Y"}, {"销售客户", 2200, "左", "Y"}, {"创建日期", 1200, "中", "Y"},
         {"到期日期", 1200, "中", "Y"}, {"订货金额", 1200, "右", "S"}, {"距到期天数", 800, "右", "Y"},
         {"过期天数", 800, "右", "Y"}});
    // Has the shortage but not the excess quantity, although hsp_RptMediStockLimit also returns
    // drugs that are only above their highest limit.
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("报警库存不足药品"),
        {{"药品编码", 1000, "左", "Y"}, {"药品名称", 1800, "左", "Y"}, {"规格", 1000, "左", "Y"},
         {"药品单位", 600, "中", "Y"}, {"当前库存数量", 900, "右", "Y"}, {"最低库存数量", 900, "右", "Y"},
         {"最高库存数量", 900, "右", "Y"}, {"库存不足数量", 900, "右", "Y"}, {"生产厂家", 1600, "左", "Y"}});
    // The quality and handling columns are part of the layout although hsp_RptStockMediYH returns
    // them empty.
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("库存药品养护档案"),
        {{"品名", 1800, "左", "Y"}, {"规格", 1000, "左", "Y"}, {"单位", 500, "中", "Y"}, {"数量", 800, "右", "Y"},
         {"生产批号", 1000, "左", "Y"}, {"有效期", 1000, "中", "Y"}, {"生产企业", 1600, "左", "Y"},
         {"存放地点", 1000, "左", "Y"}, {"质量状况", 800, "左", "Y"}, {"处理意见", 800, "左", "Y"}});
}
}

// Ties the layouts, procedures and commands of the reminder windows together. A command finds its
// procedure by the registered name, so both spellings must agree.
void MaintenanceServer::registerDailyTip()
{
    Migrations::add(QStringLiteral("admintip"), 1, seedLayouts);
    Procedures::add(QStringLiteral("hsp_DQMediInfo"), hsp_DQMediInfo);
    Procedures::add(QStringLiteral("BrowDQOrder"), BrowDQOrder);
    Procedures::add(QStringLiteral("BrowDQSale"), BrowDQSale);
    Procedures::add(QStringLiteral("hsp_RptMediStockLimit"), hsp_RptMediStockLimit);
    Procedures::add(QStringLiteral("hsp_RptStockMediYH"), hsp_RptStockMediYH);
    Procedures::add(QStringLiteral("VbrowHySr"), VbrowHySr);
    // Shared by the two order commands. P1 must come before P2, because the procedures read them
    // by position as the overdue and the ahead limit.
    const CmdParam p1{QStringLiteral("P1"), ParamType::Int}, p2{QStringLiteral("P2"), ParamType::Int};
    DataEnv::addCommand({QStringLiteral("BrowDQMedi"), CmdKind::Procedure, QStringLiteral("hsp_DQMediInfo"),
                         {{QStringLiteral("Days"), ParamType::Int}, {QStringLiteral("NoTipDays"), ParamType::Int},
                          {QStringLiteral("DqDate"), ParamType::Date}},
                         true});
    DataEnv::addCommand({QStringLiteral("BrowDQOrder"), CmdKind::Procedure, QStringLiteral("BrowDQOrder"), {p1, p2}, true});
    DataEnv::addCommand({QStringLiteral("BrowDQSale"), CmdKind::Procedure, QStringLiteral("BrowDQSale"), {p1, p2}, true});
    DataEnv::addCommand({QStringLiteral("RptMediStockLimit"), CmdKind::Procedure, QStringLiteral("hsp_RptMediStockLimit"),
                         {}, true});
    // A second command name for the same procedure, so both names return the same rows and a
    // change to the procedure reaches both.
    DataEnv::addCommand({QStringLiteral("VbrowMedistockLimit"), CmdKind::Procedure, QStringLiteral("hsp_RptMediStockLimit"),
                         {}, true});
    DataEnv::addCommand({QStringLiteral("RptStockMediYH"), CmdKind::Procedure, QStringLiteral("hsp_RptStockMediYH"), {}, true});
    DataEnv::addCommand({QStringLiteral("VbrowHySr"), CmdKind::Procedure, QStringLiteral("VbrowHySr"), {}, true});
}
