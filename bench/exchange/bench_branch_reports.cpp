// The head office's branch reports over one day of 500 branches (--quick: 5)
// in its copies, shaped as the replay benchmark's day: 1,000 sales of 5 lines
// and 50 returns of 100 lines a branch (2,500,000 sale lines), over 2,000
// drugs. Timed, 90th percentile of a few runs, each for another branch, on
// the engine under test (PostgreSQL when CORVALIS_TEST_PG is set):
// - 药品零售信息 of the day narrowed to one branch by a condition on
//   分店名称, as the report query window runs it (its statement wrapped, the
//   condition on the wrapped result, the value bound), rows read with their
//   amounts; target under 3 s;
// - "分店销售查询" for one branch with an empty drug text, query and grid
//   with its total row; target under 2 s.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DataEnv.h"
#include "FdSaleViews.h"
#include "FlexGrid.h"
#include "FrmZpMang.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int Drugs = 2000;
constexpr int SalesPerBranch = 1000;
constexpr int LinesPerSale = 5;
constexpr int ReturnsPerBranch = 50;
constexpr int LinesPerReturn = 100;

using BenchStore::overNumbers;

// A time of the day `seconds` after 08:00 (spread over twelve hours).
QString timeOfDay(Engine e, const QString &day, const QString &seconds)
{
    return e == Engine::Postgres
        ? QStringLiteral("(TIMESTAMP '%1 08:00:00' + (%2) * INTERVAL '1 second')").arg(day, seconds)
        : QStringLiteral("datetime('%1 08:00:00', '+' || (%2) || ' seconds')").arg(day, seconds);
}

void fill(Connection &c, int branches, const QDate &day)
{
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    const Engine e = c.engine();
    const QString fd = QStringLiteral("CAST(1001 + %1 AS VARCHAR(10))");
    Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('HE', '盒')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一制药厂')"));
    overNumbers(c, Drugs,
                QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, Spec) "
                            "SELECT 'M' || CAST(i AS VARCHAR(10)), '药品' || CAST(i AS VARCHAR(10)), 'F1', "
                            "'YP' || CAST(i AS VARCHAR(10)), 'D' || CAST(i AS VARCHAR(10)), '0.25g' FROM N"));
    overNumbers(c, branches,
                QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) SELECT %1, '分店' || %1, 0 FROM N")
                 .arg(fd.arg(QStringLiteral("i"))));
    // A bill's branch and time by its number.
    const QString branchOfBill = fd.arg(QStringLiteral("i % ") + QString::number(branches));
    const QString timeOfBill = timeOfDay(e, d, QStringLiteral("i % 43200"));
    const int sales = branches * SalesPerBranch;
    overNumbers(c, sales,
                QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, TotalMoney, PayMoney, ChargeMoney, UserID, "
                            "SalerID, StockID, SaleTime, saletype, Hyid, CheckerID, CheckDate) "
                            "SELECT %1, 'SF' || CAST(i AS VARCHAR(12)), 600000, 600000, 0, '0002', '0002', '01', %2, "
                            "'0', '', '0002', %2 FROM N")
                 .arg(branchOfBill, timeOfBill));
    const int lines = sales * LinesPerSale;
    const QString sale = QStringLiteral("(i / %1)").arg(LinesPerSale);
    overNumbers(c, lines,
                QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, DetailID, SaleFormNo, MediID, BatchNo, UnitID, "
                            "CostPrice, SalePrice, Quantity, DiscountRate, Amount, StockID, SalerID) "
                            "SELECT %1, i, 'SF' || CAST(%2 AS VARCHAR(12)), 'M' || CAST((i * 7) % %3 AS VARCHAR(10)), "
                            "'B1', 'HE', 100000, 120000, 10000, 1000000, 120000, '01', '0002' FROM N")
                 .arg(fd.arg(sale + QStringLiteral(" % ") + QString::number(branches)), sale, QString::number(Drugs)));
    const int returns = branches * ReturnsPerBranch;
    overNumbers(c, returns,
                QStringLiteral("INSERT INTO FdSaleTHForm (Fdid, SaleTHFormNo, THMoney, UserID, SalerThID, StockID, THTime, "
                            "saletype, Hyid, CheckerID, CheckDate, Checkerout) "
                            "SELECT %1, 'ST' || CAST(i AS VARCHAR(12)), 120000, '0002', '0002', '01', %2, '0', '', "
                            "'0002', %2, '1' FROM N")
                 .arg(branchOfBill, timeOfBill));
    const QString ret = QStringLiteral("(i / %1)").arg(LinesPerReturn);
    overNumbers(c, returns * LinesPerReturn,
                QStringLiteral("INSERT INTO FdSaleTHFormDetail (Fdid, DetailID, SaleTHFormNo, MediID, BatchNo, UnitID, "
                            "CostPrice, THPrice, Quantity, Amount, THStockID, THSalerID) "
                            "SELECT %1, i, 'ST' || CAST(%2 AS VARCHAR(12)), 'M' || CAST((i * 11) % %3 AS VARCHAR(10)), "
                            "'B1', 'HE', 100000, 120000, 10000, 120000, '01', '0002' FROM N")
                 .arg(fd.arg(ret + QStringLiteral(" % ") + QString::number(branches)), ret, QString::number(Drugs)));
    t.commit();
    // The planner's figures, as a store server's routine maintenance keeps them.
    c.execScript(QStringLiteral("ANALYZE"));
}

// 药品零售信息 of the day, narrowed to one branch as the report window
// applies a condition: the kind's statement wrapped, the value bound.
int drugSales(Connection &c, const QDateTime &from, const QDateTime &to, const QString &branchName)
{
    const QString base = QStringLiteral("select  * from VBRowSaleByDetailByfd  where 销售时间  >= ? and  销售时间  <= ?  ");
    const RowSet rs = c.query(QStringLiteral("SELECT * FROM (%1) Q WHERE Q.\"分店名称\" = ?").arg(base),
                              {from, to, branchName})
                          .withMoney(FdSaleViews::moneyColumns(QStringLiteral("VBRowSaleByDetailByfd")));
    return rs.count();
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int branches = quick ? 5 : 500;
    TestStore store;
    Connection &c = store.conn();
    const QDate day = c.serverNow().date();
    QElapsedTimer gen;
    gen.start();
    fill(c, branches, day);
    const qint64 lines = c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail")).toLongLong();
    std::printf("copies of one day of %d branches: %lld sale lines, %d return lines, written in %.1f s\n", branches,
                lines, branches * ReturnsPerBranch * LinesPerReturn, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    Msg::Script script;

    const QDateTime from(day, QTime(0, 0, 1));
    const QDateTime to(day, QTime(23, 59, 59));
    const int runs = quick ? 3 : 10;
    std::vector<double> filtered, zpmang;
    bool rowsRight = true;
    FrmZpMang w;
    w.show();
    QApplication::processEvents();
    for (int run = 0; run < runs; ++run) {
        const int branch = (run * 97) % branches;
        const QString id = QString::number(1001 + branch);
        QElapsedTimer t;
        t.start();
        const int n = drugSales(c, from, to, QStringLiteral("分店") + id);
        filtered.push_back(double(t.nsecsElapsed()) / 1e9);
        rowsRight = rowsRight && n == SalesPerBranch * LinesPerSale;

        const int item = w.CmbFdInfo->findText(id, Qt::MatchStartsWith);
        w.CmbFdInfo->setCurrentIndex(item);
        w.dtpStart->setDateTime(from);
        w.dtpEnd->setDateTime(to);
        w.TxtMedi->clear();
        t.restart();
        w.cmdPrint_Click();
        QApplication::processEvents();
        zpmang.push_back(double(t.nsecsElapsed()) / 1e9);
        rowsRight = rowsRight && item >= 0 && w.grdData->rows() > 2 && script.shown().isEmpty();
        if (!rowsRight)
            std::printf("run %d: item %d of %d, grid rows %d, messages: %s\n", run, item, w.CmbFdInfo->count(),
                        w.grdData->rows(), qPrintable(script.texts().join(QLatin1Char('|'))));
    }
    const char *engine = c.engine() == Engine::Postgres ? "PostgreSQL" : "SQLite";
    const double s = Bench::percentile(filtered, 90), z = Bench::percentile(zpmang, 90);
    std::printf("%s: 药品零售信息 narrowed to one branch by 分店名称 %.2f s (target < 3 s) %s; "
                "分店销售查询 for one branch, empty drug text, query and grid %.2f s (target < 2 s) %s "
                "(90th percentile of %d runs)%s\n",
                engine, s, s < 3.0 ? "ok" : "SLOW", z, z < 2.0 ? "ok" : "SLOW", runs,
                rowsRight ? "" : "; ROWS WRONG");
    return rowsRight ? 0 : 1;
}
