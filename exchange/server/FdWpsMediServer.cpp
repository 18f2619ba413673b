/*
 * Builds, reads and clears the rows behind a per-drug comparison of uploaded stock, unconfirmed
 * transfers and live branch stock. A window takes a key from newWindowKey, and the work-table
 * statements filter on it or store it. fillWorkTables loads two of the three work tables from the
 * given connection; the third is meant for rows shaped by branchStock, which runs on a store's own
 * database reached with the values from pullStores. rows then reads the view that joins the three
 * by drug. registerAll has to run before the migrations are applied, since it supplies the tables
 * and the view.
 */
#include "FdWpsMediServer.h"
#include "Connection.h"
#include "DataInitTables.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"

#include <QSysInfo>
#include <QUuid>

namespace {
const QString Sub = QStringLiteral("fdwpsmedi");

// The view takes its drugs from a UNION of the three tables, so a drug found in just one of them
// still gets a line, and a drug found in all three gets one line, not three. The sums are
// subqueries rather than joins, because joined rows would multiply each other: snapshot batches of
// 10 and 5 with pulled rows of 3 and 4 give 15, 0 and 7. A drug without a MediInfo row shows its
// code as its name.
const char *const WorkTables = R"SQL(
CREATE TABLE StockByFdTmp (
    Workstation VARCHAR(64) NOT NULL,
    OpenID VARCHAR(40) NOT NULL,
    Fdid VARCHAR(10) NOT NULL,
    createdate VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    usefuldate DATE,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_StockByFdTmp_Window ON StockByFdTmp (Workstation, OpenID, MediID);
CREATE TABLE FdTransNoInputStock (
    Workstation VARCHAR(64) NOT NULL,
    OpenID VARCHAR(40) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    baseconvert BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_FdTransNoInputStock_Window ON FdTransNoInputStock (Workstation, OpenID, mediid);
CREATE TABLE StockFdByDetail (
    Workstation VARCHAR(64) NOT NULL,
    OpenID VARCHAR(40) NOT NULL,
    fdid VARCHAR(10) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    baseconvert BIGINT
);
CREATE INDEX IX_StockFdByDetail_Window ON StockFdByDetail (Workstation, OpenID, mediid);
CREATE VIEW VbrowStockandFdStocDb AS
SELECT K.Workstation AS Workstation, K.OpenID AS OpenID, K.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.MediName, K.MediID) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(FA.FactoryName, '') AS "生产厂家", COALESCE(U.UnitName, M.BaseUnitID, '') AS "单位",
       COALESCE((SELECT CAST(SUM(T.BaseConvert) AS BIGINT) FROM StockByFdTmp T
                 WHERE T.Workstation = K.Workstation AND T.OpenID = K.OpenID AND T.MediID = K.MediID), 0) AS "库存数量",
       COALESCE((SELECT CAST(SUM(N.baseconvert) AS BIGINT) FROM FdTransNoInputStock N
                 WHERE N.Workstation = K.Workstation AND N.OpenID = K.OpenID AND N.mediid = K.MediID), 0) AS "未配送数量",
       COALESCE((SELECT CAST(SUM(B.baseconvert) AS BIGINT) FROM StockFdByDetail B
                 WHERE B.Workstation = K.Workstation AND B.OpenID = K.OpenID AND B.mediid = K.MediID), 0) AS "分店数量"
FROM (SELECT Workstation, OpenID, MediID FROM StockByFdTmp
      UNION SELECT Workstation, OpenID, mediid FROM FdTransNoInputStock
      UNION SELECT Workstation, OpenID, mediid FROM StockFdByDetail) K
LEFT JOIN MediInfo M ON M.MediID = K.MediID
LEFT JOIN MediUnit U ON U.UnitID = M.BaseUnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID;
)SQL";

using Col = PrintLayoutServer::DeliveredColumn;

// The column names here are the view's aliases, so renaming one in the view means renaming it here
// and in moneyColumns.
void seedLayout(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("分店未配送药品报表"),
        std::vector<Col>{{"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'Y'}, {"药品名称", 1900, 'L', 'S'},
                         {"规格", 1100, 'L', 'Y'},     {"生产厂家", 1700, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
                         {"库存数量", 1000, 'R', 'Y'}, {"未配送数量", 1000, 'R', 'Y'}, {"分店数量", 1000, 'R', 'Y'}});
}

// Binds the workstation first and the opening second, the order in which callers build their key
// lists.
const char *const KeyWhere = "Workstation = ? AND OpenID = ?";
}

namespace FdWpsMediServer {

// Step 1 creates the tables and the view, step 2 writes the report layout whose columns name that
// view's aliases.
void registerAll()
{
    Migrations::add(Sub, 1, QString::fromUtf8(WorkTables));
    Migrations::add(Sub, 2, seedLayout);
    DataInitTables::addUseData(
        {QStringLiteral("StockByFdTmp"), QStringLiteral("FdTransNoInputStock"), QStringLiteral("StockFdByDetail")});
}

// The host name is cut to the 64 characters of the Workstation column; the UUID without braces has
// 36 and fits OpenID's 40. The fresh UUID keeps two windows on one workstation apart.
WindowKey newWindowKey()
{
    return {QSysInfo::machineHostName().left(64), QUuid::createUuid().toString(QUuid::WithoutBraces)};
}

QStringList moneyColumns()
{
    return {QStringLiteral("库存数量"), QStringLiteral("未配送数量"), QStringLiteral("分店数量")};
}

QStringList keyColumns()
{
    return {QStringLiteral("Workstation"), QStringLiteral("OpenID")};
}

// Leaves StockFdByDetail alone, so stock already pulled for the window survives a refill. The
// cut-off date narrows the snapshot but not the transfers.
void fillWorkTables(Connection &c, const WindowKey &key, const QString &storeId, const QDate &cutOff)
{
    const QVariantList k{key.workstation, key.opening};
    // createdate is a ten-character text column matched by equality, so the date must be spelled
    // exactly like this, for example 2024-03-05.
    const QString day = cutOff.toString(QStringLiteral("yyyy-MM-dd"));
    Transaction t(c);
    c.exec(QStringLiteral("DELETE FROM StockByFdTmp WHERE ") + QLatin1String(KeyWhere), k);
    c.exec(QStringLiteral("DELETE FROM FdTransNoInputStock WHERE ") + QLatin1String(KeyWhere), k);
    const QString snapshot = QStringLiteral(
        "INSERT INTO StockByFdTmp (Workstation, OpenID, Fdid, createdate, StockID, MediID, BatchNo, usefuldate, "
        "MinConvert, BaseConvert, MaxConvert) "
        "SELECT CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(40)), Fdid, createdate, StockID, MediID, BatchNo, usefuldate, "
        "MinConvert, BaseConvert, MaxConvert FROM StockByFd WHERE createdate = ? AND ");
    const QString undelivered = QStringLiteral(
        "INSERT INTO FdTransNoInputStock (Workstation, OpenID, mediid, baseconvert) "
        "SELECT CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(40)), b.MediID, CAST(SUM(b.BaseConvert) AS BIGINT) "
        "FROM FdTransForm a INNER JOIN FdTransFormDetail b ON a.TransFormNo = b.TransFormNo "
        "WHERE a.FdCheckFlag <> '1'");
    // Values are bound in the order of the placeholders: the two key values of the select list,
    // then the day for the snapshot, then the store. A store is matched as Fdid in the snapshot
    // but as the destination ToFd in the transfers.
    if (storeId.isEmpty()) {
        c.exec(snapshot + QStringLiteral("Fdid <> '1000'"), k + QVariantList{day});
        c.exec(undelivered + QStringLiteral(" GROUP BY b.MediID"), k);
    } else {
        c.exec(snapshot + QStringLiteral("Fdid = ?"), k + QVariantList{day, storeId});
        c.exec(undelivered + QStringLiteral(" AND a.ToFd = ? GROUP BY b.MediID"), k + QVariantList{storeId});
    }
    t.commit();
}

RowSet rows(Connection &c, const WindowKey &key)
{
    return c
        .query(QStringLiteral("SELECT * FROM VbrowStockandFdStocDb WHERE ") + QLatin1String(KeyWhere)
                   + QStringLiteral(" ORDER BY 药品编码"),
               {key.workstation, key.opening})
        .withMoney(moneyColumns());
}

// Pulled rows keep counting in 分店数量 until this or clearWindow removes them, as fillWorkTables does
// not.
void clearPulled(Connection &c, const WindowKey &key)
{
    c.exec(QStringLiteral("DELETE FROM StockFdByDetail WHERE ") + QLatin1String(KeyWhere), {key.workstation, key.opening});
}

void clearWindow(Connection &c, const WindowKey &key)
{
    const QVariantList k{key.workstation, key.opening};
    Transaction t(c);
    // A table name cannot be a bound parameter, so it is put into the text from this fixed list.
    for (const char *table : {"StockByFdTmp", "FdTransNoInputStock", "StockFdByDetail"})
        c.exec(QStringLiteral("DELETE FROM %1 WHERE ").arg(QLatin1String(table)) + QLatin1String(KeyWhere), k);
    t.commit();
}

QVector<Store> pullStores(Connection &c, const QString &storeId, const QString &ownId)
{
    const QString cols = QStringLiteral("SELECT FdID, iporwebname, FdDatabase, Loginname, PWD, DataPort, TimeOut FROM FdInfo ");
    // ownId matters just for the empty storeId; a named store is returned even if it equals ownId,
    // and an unknown one gives an empty list.
    const RowSet rs = storeId.isEmpty() ? c.query(cols + QStringLiteral("WHERE FdID <> ? ORDER BY FdID"), {ownId})
                                        : c.query(cols + QStringLiteral("WHERE FdID = ?"), {storeId});
    QVector<Store> out;
    for (int i = 0; i < rs.count(); ++i) {
        Store s;
        s.fdId = rs.text(i, QStringLiteral("FdID")).trimmed();
        s.values.server = rs.text(i, QStringLiteral("iporwebname")).trimmed();
        s.values.database = rs.text(i, QStringLiteral("FdDatabase")).trimmed();
        s.values.user = rs.text(i, QStringLiteral("Loginname")).trimmed();
        // Not trimmed like its neighbours, because blanks can be part of a password.
        s.values.password = rs.text(i, QStringLiteral("PWD"));
        s.values.port = rs.text(i, QStringLiteral("DataPort")).trimmed();
        // A NULL or non-numeric timeout becomes "0".
        s.values.timeout = QString::number(rs.value(i, QStringLiteral("TimeOut")).toInt());
        out << s;
    }
    return out;
}

RowSet branchStock(Connection &branch, const WindowKey &key, const QString &fdId)
{
    // The key and store id are selected as constants because the branch database knows nothing of
    // the window; the rows then already have StockFdByDetail's columns. Batches of a drug are
    // summed into one row, so 30 and 20 give 50, and a drug with no line above zero has no row.
    return branch.query(QStringLiteral("SELECT CAST(? AS VARCHAR(64)) AS Workstation, CAST(? AS VARCHAR(40)) AS OpenID, "
                                       "CAST(? AS VARCHAR(10)) AS fdid, MediID AS mediid, "
                                       "CAST(SUM(BaseConvert) AS BIGINT) AS baseconvert "
                                       "FROM Stock WHERE MinConvert > 0 GROUP BY MediID ORDER BY MediID"),
                        {key.workstation, key.opening, fdId});
}

}
