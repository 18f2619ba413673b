// Sales tasks of the stores (FdRwMang): per store, drug and period a task
// quantity in a unit and a commission amount. A store's tasks of one drug
// never share a day; a task is known by its store, drug and start.
//
// Quantities and amounts are BIGINT counts of ten-thousandths (Money); the
// dates are DATE columns, bound from C++.
#include "DataEnv.h"
#include "DbError.h"
#include "MediServer.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "SalesTaskServer.h"
#include "UseList.h"

#include <QDate>

namespace {
const char *const TaskTablesV1 = R"SQL(
CREATE TABLE FdRwMang (
    FdID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL DEFAULT '',
    Quantity BIGINT NOT NULL DEFAULT 0,
    DeductMoney BIGINT NOT NULL DEFAULT 0,
    StartTime DATE NOT NULL,
    EndTime DATE NOT NULL,
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    PRIMARY KEY (FdID, MediID, StartTime)
);
CREATE INDEX IX_FdRwMang_Medi ON FdRwMang (MediID);
CREATE INDEX IX_FdRwMang_Period ON FdRwMang (FdID, StartTime, EndTime);
)SQL";

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// The open end of a commission setting in the date tests.
const QDate kOpenEnd(2045, 1, 1);

QDate argDate(const QVariantList &args, int i)
{
    if (i >= args.size() || args[i].isNull())
        return {};
    const QVariant &v = args[i];
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), kDateFormat);
}

QDate storedDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), kDateFormat);
}

QString dateText(const QVariant &v)
{
    const QDate d = storedDate(v);
    return d.isValid() ? d.toString(kDateFormat) : QString();
}

QString contains(const QString &text)
{
    return QLatin1Char('%') + Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
}

QString startsWith(const QString &text)
{
    return Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
}

// The drug text anywhere in the named columns of M (any case, literally).
QString textCondition(const QStringList &columns, const QString &text, QVariantList &binds)
{
    QStringList parts;
    for (const QString &col : columns) {
        parts << QStringLiteral("UPPER(COALESCE(M.%1, '')) LIKE ? ESCAPE '!'").arg(col);
        binds << contains(text);
    }
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// psp_checkFdRw(@Fdid, @MediID, @StartTime, @EndTime, @UserID): one row,
// `tolvern` 100 when another task of the store for the drug shares a day
// with the period, else 0. The task stored with this very start and end is
// the one being saved again and does not count. Runs inside the saving
// transaction, before the write of the task.
ProcResult psp_checkFdRw(Connection &c, QVariantList &args)
{
    const QString fdId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QDate start = argDate(args, 2);
    const QDate end = argDate(args, 3);
    if (!start.isValid() || !end.isValid())
        throw DbError(QStringLiteral("任务的开始时间或结束时间不是有效的日期！"));
    // The store's row is held until the saving transaction ends, so two
    // workstations setting the store's tasks test and write one after the other.
    c.query(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?") + Dialect::forUpdate(c.engine()), {fdId});
    const QVariant other = c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdRwMang WHERE FdID = ? AND MediID = ? "
                                                   "AND StartTime <= ? AND EndTime >= ? "
                                                   "AND NOT (StartTime = ? AND EndTime = ?)"),
                                    {fdId, mediId, end, start, start, end});
    return ProcResult::withRows(
        RowSet({QStringLiteral("tolvern")}, {{other.toLongLong() > 0 ? 100 : 0}}));
}

// hsp_UpdateFdRw(@Fdid, @MediID, @UnitID, @DeductMoney, @StartTime, @EndTime,
// @Quantity, @UserID): stores the task; one of the store, drug and start is
// replaced.
ProcResult hsp_UpdateFdRw(Connection &c, QVariantList &args)
{
    const QString fdId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const Money amount = Procedures::argMoney(args, 3);
    const QDate start = argDate(args, 4);
    const QDate end = argDate(args, 5);
    const Money quantity = Procedures::argMoney(args, 6);
    const QString userId = Procedures::argText(args, 7).trimmed();

    if (fdId.isEmpty())
        throw DbError(QStringLiteral("请选择分店！"));
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    if (unitId.isEmpty())
        throw DbError(QStringLiteral("药品单位不能为空！！"));
    if (quantity <= Money())
        throw DbError(QStringLiteral("是必须登记任务数量！"));
    if (!start.isValid())
        throw DbError(QStringLiteral("必须登记开始时间！"));
    if (!end.isValid())
        throw DbError(QStringLiteral("必须登记结束时间！"));
    if (end < start)
        throw DbError(QStringLiteral("结束时间不能小于开始时间！"));

    Transaction t(c);
    c.exec(QStringLiteral("DELETE FROM FdRwMang WHERE FdID = ? AND MediID = ? AND StartTime = ?"),
           {fdId, mediId, start});
    c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, DeductMoney, StartTime, EndTime, "
                          "UserID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {fdId, mediId, unitId, quantity.toStored(), amount.toStored(), start, end, userId});
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_BrowFdRw(@Option, @Fdid, @From, @To, @MediFilter, @Text): the rows of
// the task window. Options 0, 1 and 3: the store's tasks lying within the
// period (1 with the drug filter); 2: the drugs whose commission setting of
// the store has ended. Filter: 0 none, 1 drug text, 2 in-store code prefix.
// Quantities and amounts come as Money, the dates as "yyyy-MM-dd" texts.
ProcResult Lsp_BrowFdRw(Connection &c, QVariantList &args)
{
    const int option = Procedures::argInt(args, 0);
    const QString fdId = Procedures::argText(args, 1).trimmed();
    const QDate from = argDate(args, 2);
    const QDate to = argDate(args, 3);
    const int filter = Procedures::argInt(args, 4);
    const QString text = Procedures::argText(args, 5).trimmed();
    const bool drugs = option == 2;

    QString sql = QStringLiteral(
        "SELECT D.MediID, COALESCE(M.HelpWord2, ''), COALESCE(U.UnitID, '') || '-' || COALESCE(U.UnitName, ''), "
        "COALESCE(M.MediName, ''), COALESCE(M.Spec, ''), COALESCE(F.FactoryName, ''), %1, D.DeductMoney, "
        "D.StartTime, D.EndTime, M.BaseCostPrice, P.SalePrice, D.Quantity ");
    QVariantList binds{fdId};
    if (drugs) {
        sql = sql.arg(QStringLiteral("NULL"))
            + QStringLiteral("FROM MediInfo M INNER JOIN DeductMedi D ON D.MediID = M.MediID "
                             "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
                             "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                             "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
                             "WHERE D.FdID = ? AND D.EndTime IS NOT NULL AND D.EndTime < ?");
        binds << c.serverNow().date();
    } else {
        sql = sql.arg(QStringLiteral("D.Quantity"))
            + QStringLiteral("FROM FdRwMang D LEFT JOIN MediInfo M ON M.MediID = D.MediID "
                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                             "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                             "LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID "
                             "WHERE D.FdID = ? AND D.StartTime >= ? AND D.EndTime <= ?");
        binds << from << to;
    }
    QString order = QStringLiteral(" ORDER BY D.MediID, D.StartTime");
    if (option == 1 || option == 2) {
        if (filter == 1) {
            QStringList cols{QStringLiteral("MediID"), QStringLiteral("HelpWord1"), QStringLiteral("HelpWord3"),
                             QStringLiteral("MediName"), QStringLiteral("EMediName")};
            QString cond = textCondition(cols, text, binds);
            if (drugs) {
                cond.chop(1);
                cond += QStringLiteral(" OR UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!')");
                binds << startsWith(text);
            }
            sql += QStringLiteral(" AND ") + cond;
            order = QStringLiteral(" ORDER BY M.HelpWord2, M.MediID, D.StartTime");
        } else if (filter == 2) {
            sql += QStringLiteral(" AND UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!'");
            binds << startsWith(text);
            order = QStringLiteral(" ORDER BY M.HelpWord2, M.MediID, D.StartTime");
        }
    }
    const RowSet rs = c.query(sql + order, binds);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (int k = 0; k < 6; ++k)
            row << rs.value(r, k).toString().trimmed();
        const Money cost = Money::fromStored(rs.value(r, 10));
        const Money sale = Money::fromStored(rs.value(r, 11));
        const Money quantity = Money::fromStored(rs.value(r, 12));
        row << (rs.value(r, 6).isNull() ? QVariant() : QVariant::fromValue(quantity))
            << QVariant::fromValue(Money::fromStored(rs.value(r, 7))) << dateText(rs.value(r, 8))
            << dateText(rs.value(r, 9)) << QVariant::fromValue(cost) << QVariant::fromValue(sale)
            << QVariant::fromValue(sale - cost) << QVariant::fromValue(Money::lineAmount(cost, quantity))
            << QVariant::fromValue(Money::lineAmount(sale, quantity));
        rows.push_back(std::move(row));
    }
    return ProcResult::withRows(RowSet(
        {QStringLiteral("mediid"), QStringLiteral("helpword2"), QStringLiteral("unit"), QStringLiteral("mediname"),
         QStringLiteral("spec"), QStringLiteral("factory"), QStringLiteral("quantity"), QStringLiteral("deductmoney"),
         QStringLiteral("StartTime"), QStringLiteral("endtime"), QStringLiteral("basecostprice"),
         QStringLiteral("saleprice"), QStringLiteral("cjprice"), QStringLiteral("costmoney"),
         QStringLiteral("salemoney")},
        std::move(rows)));
}

// hsp_ClearFdRw(@Option, @Fdid, @From, @To, @MediFilter, @Text): deletes the
// store's tasks meeting the drug condition (1 drug text, 2 in-store code
// prefix or help code 3 text), for options 0 to 2 only those lying within
// the period; the count deleted. A deletion without a drug condition is
// refused: the window asks for one.
ProcResult hsp_ClearFdRw(Connection &c, QVariantList &args)
{
    const int option = Procedures::argInt(args, 0);
    const QString fdId = Procedures::argText(args, 1).trimmed();
    const QDate from = argDate(args, 2);
    const QDate to = argDate(args, 3);
    const int filter = Procedures::argInt(args, 4);
    const QString text = Procedures::argText(args, 5).trimmed();
    if (fdId.isEmpty())
        throw DbError(QStringLiteral("请输入分店名称！"));
    if (filter < 0 || filter > 2)
        throw DbError(QStringLiteral("请输入要删除的任务设置条件！"));
    QString sql = QStringLiteral("DELETE FROM FdRwMang WHERE FdID = ?");
    QVariantList binds{fdId};
    if (option != 3) {
        if (!from.isValid() || !to.isValid())
            throw DbError(QStringLiteral("任务的开始时间或结束时间不是有效的日期！"));
        sql += QStringLiteral(" AND StartTime >= ? AND EndTime <= ?");
        binds << from << to;
    }
    if (filter == 1) {
        sql += QStringLiteral(" AND MediID IN (SELECT M.MediID FROM MediInfo M WHERE ")
             + textCondition({QStringLiteral("MediID"), QStringLiteral("HelpWord1"), QStringLiteral("HelpWord2"),
                              QStringLiteral("HelpWord3"), QStringLiteral("MediName"), QStringLiteral("EMediName")},
                             text, binds)
             + QLatin1Char(')');
    } else if (filter == 2) {
        sql += QStringLiteral(" AND MediID IN (SELECT M.MediID FROM MediInfo M WHERE "
                              "UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!' "
                              "OR UPPER(COALESCE(M.HelpWord3, '')) LIKE ? ESCAPE '!')");
        binds << startsWith(text) << contains(text);
    }
    Transaction t(c);
    const int n = c.exec(sql, binds);
    t.commit();
    return ProcResult::ok(n);
}

// The delivered column settings of the task print-out.
void seedTaskLayout(Connection &c)
{
    const std::vector<PrintLayoutServer::LayoutColumn> cols{
        {"药品编码", 1134, "左", "S"}, {"店内码", 1134, "左", "Y"},   {"药品名称", 2268, "左", "S"},
        {"规格", 1134, "左", "Y"},     {"生产厂家", 2268, "左", "Y"}, {"单位", 851, "中", "Y"},
        {"任务数量", 851, "右", "Y"},  {"提成金额", 851, "右", "Y"},  {"开始时间", 1134, "中", "Y"},
        {"结束时间", 1134, "中", "Y"}};
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("分店任务管理"), cols);
}

CmdParam text(const char *name, int size)
{
    return {QString::fromLatin1(name), ParamType::Text, size};
}
CmdParam byte(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Byte, 0};
}
CmdParam date(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Date, 0};
}
CmdParam money(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Money, 0};
}
}

void SalesTaskServer::registerAll()
{
    Migrations::add(QStringLiteral("branch_tasks"), 1, QString::fromUtf8(TaskTablesV1));
    Migrations::add(QStringLiteral("branch_tasks"), 2, seedTaskLayout);
    UseList::add(MediServer::useKey(), QStringLiteral("FdRwMang"), QStringLiteral("MediID"));

    Procedures::add(QStringLiteral("psp_checkFdRw"), psp_checkFdRw);
    Procedures::add(QStringLiteral("hsp_UpdateFdRw"), hsp_UpdateFdRw);
    Procedures::add(QStringLiteral("Lsp_BrowFdRw"), Lsp_BrowFdRw);
    Procedures::add(QStringLiteral("hsp_ClearFdRw"), hsp_ClearFdRw);

    auto proc = [](const char *name, const char *procName, QVector<CmdParam> params, bool rows) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Procedure, QString::fromLatin1(procName), params, rows});
    };
    proc("checkFdRw", "psp_checkFdRw",
         {text("@Fdid", 10), text("@MediID", 20), date("@StartTime"), date("@EndTime"), text("@UserID", 10)}, true);
    proc("UpdateFdRw", "hsp_UpdateFdRw",
         {text("@Fdid", 10), text("@MediID", 20), text("@UnitID", 10), money("@DeductMoney"), date("@StartTime"),
          date("@EndTime"), money("@Quantity"), text("@UserID", 10)},
         false);
    proc("BrowFdRw", "Lsp_BrowFdRw",
         {byte("@Option"), text("@Fdid", 10), date("@From"), date("@To"), byte("@MediFilter"), text("@Text", 80)}, true);
    proc("ClearFdRw", "hsp_ClearFdRw",
         {byte("@Option"), text("@Fdid", 10), date("@From"), date("@To"), byte("@MediFilter"), text("@Text", 80)},
         false);
    // The typed drug's row at its default unit, and its commission setting.
    DataEnv::addCommand({QStringLiteral("FdRwMedi"), CmdKind::Select,
                         QStringLiteral("SELECT M.MediID, M.MediName, COALESCE(M.HelpWord2, '') AS helpword2, "
                                        "COALESCE(M.Spec, '') AS Spec, COALESCE(F.FactoryName, '') AS Factory, "
                                        "COALESCE(U.UnitID, '') || '-' || COALESCE(U.UnitName, '') AS unit, "
                                        "M.BaseCostPrice, P.SalePrice FROM MediInfo M "
                                        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                                        "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
                                        "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
                                        "WHERE M.MediID = ?"),
                         {text("MediID", 20)}, true});
    DataEnv::addCommand({QStringLiteral("FdRwDeduct"), CmdKind::Select,
                         QStringLiteral("SELECT D.MediID, D.BaseMoney AS basemoney, M.BaseCostPrice AS basecostprice "
                                        "FROM DeductMedi D LEFT JOIN MediInfo M ON M.MediID = D.MediID "
                                        "WHERE D.MediID = ? ORDER BY D.StartTime DESC LIMIT 1"),
                         {text("MediID", 20)}, true});
}
