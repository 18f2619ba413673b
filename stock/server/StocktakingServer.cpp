// Stocktaking sheets on the database side: the take, the save procedures of
// both kinds, the loads, the browse list, the stock as of a date and the
// print views. A sheet is a record only: saving it books no stock.
//
// Sheet lines keep their ten quantities in smallest units, with the drug's
// units and smallest units per base and largest unit at the time of the
// take, so a sheet reads back and prints at any of the three unit levels.
#include "BillKinds.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "SqliteHandle.h"
#include "StockLedger.h"
#include "Stocktaking.h"
#include "UnitCost.h"

#include <QHash>
#include <QSqlDriver>
#include <array>
#include <optional>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {
// The ten quantity columns, in the sheet's order.
const char *const QtyCols[10] = {"UpStockQuan", "JHQuan",       "THQuan",   "RiseQuan",   "LossQuan",
                                 "TransInQuan", "TransOutQuan", "SaleQuan", "SaleTHQuan", "StockQuan"};
// The names the take and the loads give them (the sheet grid reads these).
const char *const QtyOut[10] = {"UpStockQuan", "JHQUan",       "Thquan",   "RiseQuan",   "LossQuan",
                                "TransInQuan", "TransOutQuan", "SaleQuan", "SaleTHQuan", "StockQuan"};

QString detailColumns(bool byBatch)
{
    QString s = QStringLiteral(
        "    PDFormNo VARCHAR(20) NOT NULL,\n"
        "    Seq INTEGER NOT NULL,\n"
        "    MediID VARCHAR(20) NOT NULL,\n");
    if (byBatch)
        s += QStringLiteral("    BatchNo VARCHAR(20) NOT NULL DEFAULT '',\n");
    s += QStringLiteral(
        "    UnitID VARCHAR(10),\n"
        "    CostPrice BIGINT NOT NULL DEFAULT 0,\n");
    for (const char *q : QtyCols)
        s += QStringLiteral("    %1 BIGINT NOT NULL DEFAULT 0,\n").arg(QLatin1String(q));
    s += QStringLiteral(
        "    MinUnitID VARCHAR(10),\n"
        "    BaseUnitID VARCHAR(10),\n"
        "    MaxUnitID VARCHAR(10),\n"
        "    BasePer BIGINT NOT NULL DEFAULT 10000,\n"
        "    MaxPer BIGINT NOT NULL DEFAULT 10000,\n"
        "    MinCost BIGINT NOT NULL DEFAULT 0,\n"
        "    BaseCost BIGINT NOT NULL DEFAULT 0,\n"
        "    MaxCost BIGINT NOT NULL DEFAULT 0,\n"
        "    OperID VARCHAR(4),\n"
        "    PRIMARY KEY (PDFormNo, Seq)\n");
    return s;
}

QString headerTable(const QString &name)
{
    return QStringLiteral("CREATE TABLE %1 (\n"
                          "    PDFormNo VARCHAR(20) NOT NULL PRIMARY KEY,\n"
                          "    StockID VARCHAR(10) NOT NULL,\n"
                          "    UnitType SMALLINT NOT NULL DEFAULT 3,\n"
                          "    CreateDate TIMESTAMP,\n"
                          "    UserID VARCHAR(4)\n"
                          ");\n")
        .arg(name);
}

// round(num / den) half away from zero, in integers on both engines.
QString roundDiv(const QString &num, const QString &den)
{
    return QStringLiteral("(CASE WHEN (%1) < 0 THEN -((-(%1) + (%2) / 2) / (%2)) ELSE ((%1) + (%2) / 2) / (%2) END)").arg(num, den);
}

// A print view of one kind and unit level: quantities (stored in smallest
// units) in that level's unit, its cost price and unit name.
QString printView(const QString &name, bool byBatch, int level)
{
    const QString per = level == 1 ? QString() : level == 2 ? QStringLiteral("D.BasePer") : QStringLiteral("D.MaxPer");
    const QString unit = level == 1 ? QStringLiteral("D.MinUnitID") : level == 2 ? QStringLiteral("D.BaseUnitID") : QStringLiteral("D.MaxUnitID");
    const QString cost = level == 1 ? QStringLiteral("D.MinCost") : level == 2 ? QStringLiteral("D.BaseCost") : QStringLiteral("D.MaxCost");
    static const char *const printNames[10] = {"UpStockQuan", "jhquan",       "THQuan",   "Risequan",   "lossquan",
                                               "transinquan", "transOutquan", "SaleQuan", "SaleTHQuan", "StockQuan"};
    QString s = QStringLiteral("CREATE VIEW %1 AS\nSELECT COALESCE(M.ClassID, '') AS Classid, COALESCE(C.ClassName, '') AS ClassName, "
                               "D.PDFormNo AS pdformno, D.Seq AS Seq, D.MediID AS MediID, M.MediName AS MediName, "
                               "COALESCE(U.UnitName, %2) AS Unit, M.Spec AS Spec, COALESCE(F.FactoryName, '') AS FacName, ")
                    .arg(name, unit);
    if (byBatch)
        s += QStringLiteral("D.BatchNo AS batchno, ");
    s += QStringLiteral("M.CustomID AS customid, %1 AS CostPrice").arg(cost);
    for (int i = 0; i < 10; ++i) {
        const QString col = QStringLiteral("D.") + QLatin1String(QtyCols[i]);
        s += QStringLiteral(", %1 AS %2").arg(per.isEmpty() ? col : roundDiv(col + QStringLiteral(" * 10000"), per),
                                                 QLatin1String(printNames[i]));
    }
    s += QStringLiteral("\nFROM %1 D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                        "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                        "LEFT JOIN MediUnit U ON U.UnitID = %2 "
                        "LEFT JOIN Factory F ON F.FactoryID = M.FactID;\n")
             .arg(byBatch ? QStringLiteral("PdByBatchNodetail") : QStringLiteral("PDFormDetail"), unit);
    return s;
}

// Opening-stock amounts are Money counts; the cost amount is rounded to the fen.
const char *const InitStockView = R"SQL(
CREATE VIEW vBrowInitStock AS
SELECT I.StockID AS StockID,
       COALESCE(S.StockName, '') AS 库房名称,
       I.StockID || '-' || COALESCE(S.StockName, '') AS 库房编码,
       I.MediID AS 药品编码,
       M.MediName AS 药品名称,
       I.BatchNo AS 药品批号,
       M.Spec AS 规格,
       COALESCE(U.UnitName, '') AS 单位名称,
       COALESCE(I.UnitID, '') || '-' || COALESCE(U.UnitName, '') AS 单位,
       COALESCE(F.FactoryName, '') AS 生产厂商,
       I.Price AS 成本价,
       I.Quantity AS 数量,
       (CASE WHEN I.Price * I.Quantity < 0 THEN -((-(I.Price * I.Quantity) + 500000) / 1000000) ELSE (I.Price * I.Quantity + 500000) / 1000000 END) * 100 AS 成本金额,
       I.UsefulDate AS 有效日期,
       COALESCE(M.HelpWord1, '') AS 助记符1,
       COALESCE(M.HelpWord2, '') AS 助记符2,
       COALESCE(M.HelpWord3, '') AS 商品码,
       COALESCE(F.ShortName, '') AS 生产厂商助记符
FROM StockInit I
INNER JOIN MediInfo M ON M.MediID = I.MediID
LEFT JOIN StockList S ON S.StockID = I.StockID
LEFT JOIN MediUnit U ON U.UnitID = I.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
)SQL";

void schemaV1(Connection &c)
{
    QString s = headerTable(QStringLiteral("PDForm")) + headerTable(QStringLiteral("PdByBatchNo"));
    s += QStringLiteral("CREATE TABLE PDFormDetail (\n") + detailColumns(false) + QStringLiteral(");\n");
    s += QStringLiteral("CREATE TABLE PdByBatchNodetail (\n") + detailColumns(true) + QStringLiteral(");\n");
    s += QString::fromUtf8(InitStockView) + QStringLiteral(";\n");
    const char *const levels[3] = {"Min", "Base", "Max"};
    for (int level = 1; level <= 3; ++level) {
        s += printView(QStringLiteral("V_RptPd%1ByClass").arg(QLatin1String(levels[level - 1])), false, level);
        s += printView(QStringLiteral("V_RptPd%1ByBatch").arg(QLatin1String(levels[level - 1])), true, level);
    }
    c.execScript(s);
}

// The delivered column rows of the two print-outs.
void seedLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("期初库存信息"),
                                       {{"药品编码", 1100, "左", "S"}, {"药品名称", 1900, "左", "S"}, {"药品批号", 1000, "左", "Y"},
                                        {"规格", 1000, "左", "Y"}, {"单位名称", 600, "中", "Y"}, {"生产厂商", 1600, "左", "N"},
                                        {"数量", 900, "右", "Y"}, {"成本价", 900, "右", "Y"}, {"有效日期", 1000, "中", "Y"},
                                        {"成本金额", 1100, "右", "Y"}});
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("盘点单据报表"),
                                       {{"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"单位", 500, "中", "Y"},
                                        {"规格", 900, "左", "Y"}, {"生产厂商", 1500, "左", "N"}, {"批号", 1000, "左", "Y"},
                                        {"自定义编码", 900, "左", "N"}, {"现成本价", 900, "右", "Y"},
                                        {"当前库存数量", 1000, "右", "Y"}, {"上次库存", 900, "右", "Y"},
                                        {"进货数量", 900, "右", "Y"}, {"退货数量", 900, "右", "N"}, {"升溢数量", 900, "右", "N"},
                                        {"报损数量", 900, "右", "N"}, {"调入数量", 900, "右", "N"}, {"调出数量", 900, "右", "N"},
                                        {"销售数量", 900, "右", "Y"}, {"销售退货数量", 900, "右", "N"}});
}

// ---- packaging rules of many drugs at once

struct RuleInfo {
    PackRule rule;
    QStringList units;   // unit codes, smallest first
    QStringList names;   // their names
};

const char *const RulesSql =
    "SELECT d.UnitConvertId, d.Quantity, d.IsBase, d.UnitID, COALESCE(u.UnitName, '') FROM UnitConvertDetail d "
    "LEFT JOIN MediUnit u ON u.UnitID = d.UnitID ";

// Packaging rules by rule id (drugs share them, so each is built once).
// Unusable rules are left out; their drugs' lines read as missing.
QHash<QString, RuleInfo> loadRules(Connection &c, const QString &where, const QVariantList &args)
{
    const RowSet rs = c.query(QString::fromLatin1(RulesSql) + where + QStringLiteral(" ORDER BY d.UnitConvertId, d.Levels"), args);
    QHash<QString, RuleInfo> out;
    std::vector<PackRule::Level> levels;
    RuleInfo info;
    QString current;
    auto flush = [&]() {
        if (!current.isEmpty() && !levels.empty()) {
            try {
                info.rule = PackRule::fromLevels(levels);
                out.insert(current, info);
            } catch (const DbError &) {
            }
        }
        levels.clear();
        info = RuleInfo();
    };
    for (int i = 0; i < rs.count(); ++i) {
        const QString id = rs.value(i, 0).toString();
        if (id != current) {
            flush();
            current = id;
        }
        PackRule::Level l;
        l.unitId = rs.value(i, 3).toString().trimmed();
        l.quantity = levels.empty() ? Money::fromInt(1) : Stocktaking::moneyArg(rs.value(i, 1));
        l.isBase = rs.value(i, 2).toInt() != 0;
        levels.push_back(l);
        info.units << l.unitId;
        info.names << rs.value(i, 4).toString().trimmed();
    }
    flush();
    return out;
}

int levelIndex(const PackRule &r, int unitType)
{
    if (unitType == 1)
        return 0;
    if (unitType == 2)
        return r.indexOf(StockLedgerTypes::UnitLevel::Base);
    return r.levelCount() - 1;
}

int unitTypeArg(const QVariant &v)
{
    const int t = v.toInt();
    if (t < 1 || t > 3)
        throw DbError(QStringLiteral("盘点单位[%1]无效。").arg(v.toString()));
    return t;
}

QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// ---- the take

RowSet takeRows(Connection &c, const QString &stockId, int unitType, bool byBatch, const QDate &asOf)
{
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    QDate day = asOf;
    if (!day.isValid())
        day = c.serverNow().date();
    // Day bounds: a date text compares right against both stored time forms
    // of the embedded engine ("T" or blank between date and time).
    const auto bound = [&](const QDate &d) -> QVariant {
        return c.engine() == Engine::Postgres ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(d.toString(QStringLiteral("yyyy-MM-dd")));
    };
    const QVariant from = bound(QDate(day.year(), day.month(), 1));
    // Bookings from `until` on are after the snapshot.
    const QVariant until = bound(asOf.isValid() ? asOf.addDays(1) : QDate(9999, 12, 31));
    using namespace BillKinds;
    const QString inPeriod = QStringLiteral("BookTime < ? AND ");
    // Three lean reads joined here: the warehouse's stock rows, the drugs
    // once each, and only the keys that were booked since the 1st.
    const RowSet stock = c.query(QStringLiteral("SELECT MediID, BatchNo, MinConvert FROM Stock WHERE StockID = ? "
                                                "ORDER BY MediID, BatchNo"),
                                 {stockId});
    const RowSet drugRows = c.query(
        QStringLiteral("SELECT M.MediID, M.MediName, M.Spec, COALESCE(F.FactoryName, ''), "
                       "COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, ''), M.MinCostPrice, M.BaseCostPrice, "
                       "M.MaxCostPrice, COALESCE(M.HelpWord1, ''), COALESCE(M.HelpWord2, ''), COALESCE(M.UnitConvertID, '') "
                       "FROM MediInfo M LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                       "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                       "WHERE M.MediID IN (SELECT MediID FROM Stock WHERE StockID = ?)"),
        {stockId});
    QHash<QString, int> drugAt;
    drugAt.reserve(drugRows.count());
    for (int i = 0; i < drugRows.count(); ++i)
        drugAt.insert(drugRows.value(i, 0).toString(), i);
    const QString bookSql =
        QStringLiteral(
            "SELECT MediID, BatchNo, SUM(MinQuan) AS AllQ, "
            "SUM(CASE WHEN BookTime >= ? THEN MinQuan ELSE 0 END) AS AfterQ, "
            "SUM(CASE WHEN %1BillKind = %2 THEN MinQuan ELSE 0 END) AS JH, "
            "SUM(CASE WHEN %1BillKind = %3 THEN -MinQuan ELSE 0 END) AS TH, "
            "SUM(CASE WHEN %1(BillKind = %4 OR (BillKind = %11 AND MinQuan > 0)) THEN MinQuan ELSE 0 END) AS Rise, "
            "SUM(CASE WHEN %1(BillKind = %5 OR (BillKind = %11 AND MinQuan < 0)) THEN -MinQuan ELSE 0 END) AS Loss, "
            "SUM(CASE WHEN %1BillKind = %6 AND MinQuan > 0 THEN MinQuan ELSE 0 END) AS TIn, "
            "SUM(CASE WHEN %1BillKind = %6 AND MinQuan < 0 THEN -MinQuan ELSE 0 END) AS TOut, "
            "SUM(CASE WHEN %1BillKind IN (%7, %9) THEN -MinQuan ELSE 0 END) AS Sale, "
            "SUM(CASE WHEN %1BillKind IN (%8, %10) THEN MinQuan ELSE 0 END) AS SaleTH "
            "FROM StockBooking WHERE StockID = ? AND BookTime >= ? GROUP BY MediID, BatchNo")
            .arg(inPeriod)
            .arg(Receipt)
            .arg(SupplierReturn)
            .arg(Overflow)
            .arg(Loss)
            .arg(Transfer)
            .arg(RetailSale)
            .arg(RetailReturn)
            .arg(WholesaleSale)
            .arg(WholesaleReturn)
            .arg(StockCorrection);
    QVariantList args{until};
    for (int i = 0; i < 8; ++i)
        args << until;
    args << stockId << from;
    const RowSet booked = c.query(bookSql, args);
    QHash<QString, int> bookedAt;
    for (int i = 0; i < booked.count(); ++i)
        bookedAt.insert(booked.value(i, 0).toString() + QChar(0x1f) + booked.value(i, 1).toString(), i);
    const QHash<QString, RuleInfo> rules =
        loadRules(c, QStringLiteral("WHERE d.UnitConvertId IN (SELECT M.UnitConvertID FROM MediInfo M "
                                    "WHERE M.MediID IN (SELECT MediID FROM Stock WHERE StockID = ?))"),
                  {stockId});

    QStringList cols{QStringLiteral("MediId"), QStringLiteral("MediName"), QStringLiteral("unit"),
                     QStringLiteral("spec"), QStringLiteral("facName")};
    if (byBatch)
        cols << QStringLiteral("BatchNo");
    cols << QStringLiteral("ClassInfo") << QStringLiteral("CostPrice");
    for (const char *q : QtyOut)
        cols << QString::fromLatin1(q);
    cols << QStringLiteral("HelpWord1") << QStringLiteral("HelpWord2");
    // The ten quantities again in smallest units, exactly: what a sheet stores.
    for (const char *q : QtyOut)
        cols << QString::fromLatin1(q) + QStringLiteral("Min");

    // Smallest units of one output row: stock now, all since the 1st, after
    // the snapshot, and the eight movements.
    struct Acc {
        QString medi;
        QString batch;
        Money v[11];
    };
    QVector<QVector<QVariant>> out;
    out.reserve(stock.count());
    Acc acc;
    QString key;
    auto flushRow = [&]() {
        if (key.isEmpty())
            return;
        const int d = drugAt.value(acc.medi, -1);
        if (d < 0)
            return;
        const QVector<QVariant> &src = drugRows.row(d);
        const auto it = rules.constFind(src.at(10).toString());
        if (it == rules.constEnd())
            return;   // a drug without a usable rule has no unit to count in
        const PackRule &rule = it->rule;
        const int idx = levelIndex(rule, unitType);
        const Money stockNow = acc.v[0] - acc.v[2];
        // Last month's stock is what the shown movements leave unexplained, so
        // every row adds up: opening stock entered this month (and any booking
        // without a column of its own) counts in it.
        const Money moved = acc.v[3] - acc.v[4] + acc.v[5] - acc.v[6] + acc.v[7] - acc.v[8] - acc.v[9] + acc.v[10];
        const Money upStock = stockNow - moved;
        QVector<QVariant> row;
        row.reserve(cols.size());
        row << acc.medi << src.at(1).toString().trimmed() << it->units.at(idx) + QLatin1Char('-') + it->names.at(idx)
            << src.at(2).toString().trimmed() << src.at(3).toString().trimmed();
        if (byBatch)
            row << acc.batch;
        row << src.at(4).toString().trimmed()
            << money(UnitCost::forLevel(rule, idx, Stocktaking::moneyArg(src.at(5)), Stocktaking::moneyArg(src.at(6)),
                                        Stocktaking::moneyArg(src.at(7))));
        row << money(rule.fromMin(upStock, idx));
        for (int k = 3; k < 11; ++k)
            row << money(rule.fromMin(acc.v[k], idx));
        row << money(rule.fromMin(stockNow, idx));
        row << src.at(8) << src.at(9);
        row << money(upStock);
        for (int k = 3; k < 11; ++k)
            row << money(acc.v[k]);
        row << money(stockNow);
        out << row;
    };
    for (int r = 0; r < stock.count(); ++r) {
        const QVector<QVariant> &src = stock.row(r);
        const QString medi = src.at(0).toString();
        const QString batch = src.at(1).toString();
        const QString k = byBatch ? medi + QChar(0x1f) + batch : medi;
        if (k != key) {
            flushRow();
            key = k;
            acc = Acc();
            acc.medi = medi;
            acc.batch = batch;
        }
        acc.v[0] += Money::fromStored(src.at(2));
        const int b = bookedAt.isEmpty() ? -1 : bookedAt.value(medi + QChar(0x1f) + batch, -1);
        if (b >= 0)
            for (int j = 0; j < 10; ++j)
                acc.v[1 + j] += Money::fromStored(booked.value(b, 2 + j));
    }
    flushRow();
    return RowSet(cols, out);
}

ProcResult hsp_SelPDInfo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(Stocktaking::take(c, Procedures::argText(args, 0).trimmed(), unitTypeArg(args.value(1)), false));
}

ProcResult Lsp_SelPDByBatchNo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(Stocktaking::take(c, Procedures::argText(args, 0).trimmed(), unitTypeArg(args.value(1)), true));
}

// Lsp_Browcurstockquan(@StockID, @UnitType, @Date yyyy-MM-dd): one row per
// drug and batch, as of the end of that day.
ProcResult Lsp_Browcurstockquan(Connection &c, QVariantList &args)
{
    const QString text = Procedures::argText(args, 2).trimmed();
    QDate d = args.value(2).toDate();
    if (!d.isValid())
        d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw DbError(QStringLiteral("日期'%1'无效。").arg(text));
    return ProcResult::withRows(Stocktaking::take(c, Procedures::argText(args, 0).trimmed(), unitTypeArg(args.value(1)), true, d));
}

// ---- saving

const QString &table(bool byBatch, bool detail)
{
    static const QString t[4] = {QStringLiteral("PDForm"), QStringLiteral("PDFormDetail"), QStringLiteral("PdByBatchNo"),
                                 QStringLiteral("PdByBatchNodetail")};
    return t[(byBatch ? 2 : 0) + (detail ? 1 : 0)];
}

// Header of a new sheet (args: number, warehouse, unit level, operator).
ProcResult addHeader(Connection &c, QVariantList &args, bool byBatch)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString stockId = Procedures::argText(args, 1).trimmed();
    const int unitType = unitTypeArg(args.value(2));
    const QString operId = Procedures::argText(args, 3).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("单据号不能为空。"));
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    if (c.scalar(QStringLiteral("SELECT PDFormNo FROM PDForm WHERE PDFormNo = ? UNION ALL "
                                "SELECT PDFormNo FROM PdByBatchNo WHERE PDFormNo = ?"),
                 {no, no})
            .isValid())
        throw DbError(QStringLiteral("单据[%1]已经存在。").arg(no));
    c.exec(QStringLiteral("INSERT INTO %1 (PDFormNo, StockID, UnitType, CreateDate, UserID) VALUES (?, ?, ?, ?, ?)")
               .arg(table(byBatch, false)),
           {no, stockId, unitType, c.serverNow(), operId});
    return ProcResult::ok(0);
}

ProcResult Hsp_PDFormAdd(Connection &c, QVariantList &args) { return addHeader(c, args, false); }
ProcResult Lsp_PDBatchNoAdd(Connection &c, QVariantList &args) { return addHeader(c, args, true); }

// The lines of a call: the size its list arguments share (a single value
// stands for every line), or one line when none is a list. Any argument may
// be the list, so a count read from one would drop or refuse the others'.
int lineCount(const QVariantList &args, int columns)
{
    int n = -1;
    for (int pos = 1; pos < columns; ++pos) {
        const int k = Procedures::listSize(args.value(pos));
        if (k < 0)
            continue;
        if (n >= 0 && k != n)
            throw DbError(QStringLiteral("盘点明细的参数个数不符。"));
        n = k;
    }
    return n < 0 ? 1 : n;
}

// A text field of COPY's text form: backslash, tab, newline and carriage
// return escaped, so a value never ends its field or row.
void copyText(QByteArray &out, const QString &t)
{
    const QByteArray utf8 = t.toUtf8();
    for (const char ch : utf8) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
}

// Rows into a table through COPY on the connection's own session, inside
// its open transaction (PostgreSQL): the rows travel as data in COPY's text
// form, never as SQL, and the server reads them much faster than one
// bound value per cell. The table and column names are the program's own.
class CopyIn {
public:
    CopyIn(Connection &c, const QString &table, const QStringList &cols)
    {
        const QVariant handle = c.database().driver()->handle();
        // The driver's handle is the session's PGconn (named by its struct in Qt 6).
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
            m_pg = *static_cast<PGconn *const *>(handle.data());
        if (!m_pg)
            throw DbError(QStringLiteral("数据库连接不支持批量写入。"));
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, cols.join(QStringLiteral(", "))).toUtf8();
        PGresult *r = PQexec(m_pg, sql.constData());
        const bool ready = PQresultStatus(r) == PGRES_COPY_IN;
        const QString error = ready ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ready)
            throw DbError(error);
    }
    ~CopyIn()
    {
        // Left unfinished (a line refused): the server ends the copy with an
        // error, and the transaction is rolled back by its owner.
        if (m_pg && !m_done) {
            PQputCopyEnd(m_pg, "canceled");
            drain();
        }
    }
    CopyIn(const CopyIn &) = delete;
    CopyIn &operator=(const CopyIn &) = delete;

    // One row's fields in turn, then rowDone(); sent when the buffer grows past a chunk.
    void number(qint64 v) { field() += QByteArray::number(v); }
    void text(const QString &v) { copyText(field(), v); }
    void rowDone()
    {
        m_rows += '\n';
        m_first = true;
        if (m_rows.size() >= (1 << 20))
            send();
    }
    void finish()
    {
        send();
        m_done = true;
        if (PQputCopyEnd(m_pg, nullptr) != 1)
            throw DbError(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
        const QString error = drain();
        if (!error.isEmpty())
            throw DbError(error);
    }

private:
    QByteArray &field()
    {
        if (!m_first)
            m_rows += '\t';
        m_first = false;
        return m_rows;
    }
    void send()
    {
        if (!m_rows.isEmpty() && PQputCopyData(m_pg, m_rows.constData(), int(m_rows.size())) != 1)
            throw DbError(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
        m_rows.clear();
    }
    // The copy's results; the first error, if any.
    QString drain()
    {
        QString error;
        while (PGresult *r = PQgetResult(m_pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        return error;
    }

    PGconn *m_pg = nullptr;
    QByteArray m_rows;
    bool m_first = true;
    bool m_done = false;
};

// Rows into a table on the embedded engine: one single-row INSERT prepared
// on the connection's own handle, inside its open transaction, its values
// bound and the statement stepped per row. The SQL driver's binding keeps
// books per value that cost more than the engine's own insert when a sheet
// brings 200,000 lines of 29 values. Values are bound, never spliced; the
// table and column names are the program's own.
class SqliteRowsIn {
public:
    SqliteRowsIn(Connection &c, const QString &table, const QStringList &cols)
    {
        m_db = sqliteHandle(c.database());
        if (!m_db)
            throw DbError(QStringLiteral("数据库连接不支持批量写入。"));
        QString marks = QStringLiteral("?");
        for (int k = 1; k < cols.size(); ++k)
            marks += QStringLiteral(", ?");
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), marks).toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteRowsIn() { sqlite3_finalize(m_stmt); }
    SqliteRowsIn(const SqliteRowsIn &) = delete;
    SqliteRowsIn &operator=(const SqliteRowsIn &) = delete;

    void number(qint64 v) { check(sqlite3_bind_int64(m_stmt, ++m_col, v)); }
    // A null text is stored as NULL, as the SQL driver binds it.
    void text(const QString &v)
    {
        if (v.isNull()) {
            check(sqlite3_bind_null(m_stmt, ++m_col));
            return;
        }
        const QByteArray utf8 = v.toUtf8();
        check(sqlite3_bind_text(m_stmt, ++m_col, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void rowDone()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            fail();
        m_col = 0;
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() { throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_errcode(m_db)); }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    int m_col = 0;
};

// One argument of every line: a list argument carries one value per line.
QVariantList lineColumn(const QVariantList &args, int pos, int n)
{
    const QVariant v = args.value(pos);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    if (v.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString &t : v.toStringList())
            out << t;
        return out;
    }
    return QVariantList(n, v);
}

// Lines of a sheet: (number, drug, cost, unit, [batch,] ten quantities,
// WithTrans, OperID[, InMin]). Each argument but the number may be a list
// holding one value per line, so a whole sheet goes in one call and few
// statements. InMin 1: the quantities are in smallest units already (the
// take's exact figures); otherwise they are in the line's unit.
ProcResult addLines(Connection &c, QVariantList &args, bool byBatch)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const int q0 = byBatch ? 5 : 4;
    const int n = lineCount(args, q0 + 10);
    const QString operId = Procedures::lineArg(args, q0 + 11, 0).toString().trimmed();
    const bool inMin = args.value(q0 + 12).toInt() == 1;
    std::vector<QVariantList> in;
    for (int pos = 0; pos < q0 + 10; ++pos)
        in.push_back(lineColumn(args, pos, n));
    for (const QVariantList &col : in)
        if (col.size() < n)
            throw DbError(QStringLiteral("盘点明细的参数个数不符。"));
    Transaction t(c);
    const RowSet head = c.query(QStringLiteral("SELECT PDFormNo FROM %1 WHERE PDFormNo = ?").arg(table(byBatch, false)), {no});
    if (head.isEmpty())
        throw DbError(QStringLiteral("单据[%1]不存在。").arg(no));
    int seq = c.scalar(QStringLiteral("SELECT COALESCE(MAX(Seq), 0) FROM %1 WHERE PDFormNo = ?").arg(table(byBatch, true)), {no}).toInt();

    // Rule ids and cost prices of the lines' drugs: all at once for a big sheet.
    struct Drug {
        QString ruleId;
        std::array<Money, 3> costs;
    };
    QHash<QString, Drug> drugs;
    auto loadDrugs = [&](const QString &where, const QVariantList &a) {
        const RowSet rs = c.query(QStringLiteral("SELECT MediID, COALESCE(UnitConvertID, ''), MinCostPrice, BaseCostPrice, "
                                                 "MaxCostPrice FROM MediInfo ") + where, a);
        for (int i = 0; i < rs.count(); ++i)
            drugs.insert(rs.value(i, 0).toString(), {rs.value(i, 1).toString(), {Money::fromStored(rs.value(i, 2)),
                                                     Money::fromStored(rs.value(i, 3)), Money::fromStored(rs.value(i, 4))}});
    };
    QHash<QString, RuleInfo> rules;
    if (n > 64) {
        loadDrugs(QString(), {});
        rules = loadRules(c, QString(), {});
    } else {
        for (int i = 0; i < n; ++i) {
            const QString medi = in[1].at(i).toString().trimmed();
            if (!drugs.contains(medi)) {
                loadDrugs(QStringLiteral("WHERE MediID = ?"), {medi});
                rules.insert(loadRules(c, QStringLiteral("WHERE d.UnitConvertId IN (SELECT UnitConvertID FROM MediInfo WHERE MediID = ?)"),
                                       {medi}));
            }
        }
    }

    QStringList cols{QStringLiteral("PDFormNo"), QStringLiteral("Seq"), QStringLiteral("MediID")};
    if (byBatch)
        cols << QStringLiteral("BatchNo");
    cols << QStringLiteral("UnitID") << QStringLiteral("CostPrice");
    for (const char *q : QtyCols)
        cols << QString::fromLatin1(q);
    cols << QStringLiteral("MinUnitID") << QStringLiteral("BaseUnitID") << QStringLiteral("MaxUnitID") << QStringLiteral("BasePer")
         << QStringLiteral("MaxPer") << QStringLiteral("MinCost") << QStringLiteral("BaseCost") << QStringLiteral("MaxCost")
         << QStringLiteral("OperID");

    // PostgreSQL takes the rows through COPY, the embedded engine through one
    // prepared single-row statement.
    std::optional<CopyIn> copy;
    std::optional<SqliteRowsIn> insert;
    if (c.engine() == Engine::Postgres)
        copy.emplace(c, table(byBatch, true), cols);
    else
        insert.emplace(c, table(byBatch, true), cols);
    const auto whole = [&](qint64 v) {
        if (copy)
            copy->number(v);
        else
            insert->number(v);
    };
    const auto num = [&](Money m) { whole(m.raw()); };
    const auto text = [&](const QString &v) {
        if (copy)
            copy->text(v);
        else
            insert->text(v);
    };
    for (int i = 0; i < n; ++i) {
        const QString medi = in[1].at(i).toString().trimmed();
        const QString unitId = in[3].at(i).toString().trimmed();
        if (medi.isEmpty())
            throw DbError(QStringLiteral("第%1行没有药品编码。").arg(i + 1));
        const auto d = drugs.constFind(medi);
        const auto it = d == drugs.constEnd() ? rules.constEnd() : rules.constFind(d->ruleId);
        if (it == rules.constEnd())
            throw DbError(QStringLiteral("编码为[%1]的药品不存在或没有包装规则。").arg(medi));
        const PackRule &rule = it->rule;
        const int idx = rule.indexOf(unitId);
        if (idx < 0)
            throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, medi));
        const Money cost = Stocktaking::moneyArg(in[2].at(i));
        const std::array<Money, 3> &dc = d->costs;
        const int baseIdx = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
        const int maxIdx = rule.levelCount() - 1;
        Money lvCost[3] = {UnitCost::forLevel(rule, 0, dc[0], dc[1], dc[2]), UnitCost::forLevel(rule, baseIdx, dc[0], dc[1], dc[2]),
                           UnitCost::forLevel(rule, maxIdx, dc[0], dc[1], dc[2])};
        // The sheet's own level keeps the cost it showed.
        if (idx == 0)
            lvCost[0] = cost;
        if (idx == baseIdx)
            lvCost[1] = cost;
        if (idx == maxIdx)
            lvCost[2] = cost;
        text(no);
        whole(++seq);
        text(medi);
        if (byBatch)
            text(in[4].at(i).toString());
        text(unitId);
        num(cost);
        for (int k = 0; k < 10; ++k)
            num(inMin ? Stocktaking::moneyArg(in[q0 + k].at(i)) : rule.toMin(Stocktaking::moneyArg(in[q0 + k].at(i)), idx));
        text(it->units.at(0));
        text(it->units.at(baseIdx));
        text(it->units.at(maxIdx));
        num(rule.minPerBase());
        num(rule.minPerMax());
        num(lvCost[0]);
        num(lvCost[1]);
        num(lvCost[2]);
        text(operId);
        if (copy)
            copy->rowDone();
        else
            insert->rowDone();
    }
    if (copy)
        copy->finish();
    // Finalized before the commit: a commit that fails closes the store and
    // opens it again, and a statement still prepared on its handle keeps it
    // from closing.
    insert.reset();
    t.commit();
    return ProcResult::ok(0);
}

ProcResult Hsp_PDFormDetailAdd(Connection &c, QVariantList &args) { return addLines(c, args, false); }
ProcResult Lsp_PDBatchNoDetailAdd(Connection &c, QVariantList &args) { return addLines(c, args, true); }

// ---- loading

// The lines of a sheet at unit level 1 to 3, with the sheet grid's columns.
RowSet loadLines(Connection &c, const QString &no, int unitType, bool byBatch)
{
    const QString per = unitType == 1 ? QStringLiteral("10000") : unitType == 2 ? QStringLiteral("D.BasePer") : QStringLiteral("D.MaxPer");
    const QString unit = unitType == 1 ? QStringLiteral("D.MinUnitID") : unitType == 2 ? QStringLiteral("D.BaseUnitID") : QStringLiteral("D.MaxUnitID");
    const QString cost = unitType == 1 ? QStringLiteral("D.MinCost") : unitType == 2 ? QStringLiteral("D.BaseCost") : QStringLiteral("D.MaxCost");
    QString sql = QStringLiteral("SELECT D.MediID, M.MediName, %1 || '-' || COALESCE(U.UnitName, '') AS unit, M.Spec, "
                                 "COALESCE(F.FactoryName, '') AS facName, %2COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, '') "
                                 "AS ClassInfo, %3 AS CostPrice, %4 AS Per")
                      .arg(unit, byBatch ? QStringLiteral("D.BatchNo, ") : QString(), cost, per);
    for (const char *q : QtyCols)
        sql += QStringLiteral(", D.") + QLatin1String(q);
    sql += QStringLiteral(" FROM %1 D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                          "LEFT JOIN MediClass C ON C.ClassID = M.ClassID LEFT JOIN MediUnit U ON U.UnitID = %2 "
                          "LEFT JOIN Factory F ON F.FactoryID = M.FactID WHERE D.PDFormNo = ? ORDER BY D.Seq")
               .arg(table(byBatch, true), unit);
    const RowSet rs = c.query(sql, {no});
    QStringList cols{QStringLiteral("MediId"), QStringLiteral("MediName"), QStringLiteral("unit"), QStringLiteral("spec"),
                     QStringLiteral("facName")};
    if (byBatch)
        cols << QStringLiteral("BatchNo");
    cols << QStringLiteral("ClassInfo") << QStringLiteral("CostPrice");
    for (const char *q : QtyOut)
        cols << QString::fromLatin1(q);
    const int fixed = byBatch ? 7 : 6;
    QVector<QVector<QVariant>> out;
    out.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (int k = 0; k < fixed; ++k)
            row << rs.value(r, k);
        row << money(Money::fromStored(rs.value(r, fixed)));
        const Money p = Money::fromStored(rs.value(r, fixed + 1));
        for (int k = 0; k < 10; ++k) {
            const Money minQ = Money::fromStored(rs.value(r, fixed + 2 + k));
            row << money(p > Money() ? minQ / p : minQ);
        }
        out << row;
    }
    return RowSet(cols, out);
}

ProcResult hsp_BrowPDDetail(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(loadLines(c, Procedures::argText(args, 0).trimmed(), unitTypeArg(args.value(1)), false));
}

ProcResult Lsp_BrowPDByBatchNoDetail(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(loadLines(c, Procedures::argText(args, 0).trimmed(), unitTypeArg(args.value(1)), true));
}

const char *const BrowSql =
    "SELECT P.PDFormNo AS 单据号, P.StockID || '-' || COALESCE(S.StockName, '') AS 库房, "
    "SUBSTR(CAST(P.CreateDate AS VARCHAR(30)), 1, 10) AS 日期, "
    "COALESCE(P.UserID, '') || '-' || COALESCE(U.UserName, '') AS 操作员 FROM %1 P "
    "LEFT JOIN StockList S ON S.StockID = P.StockID LEFT JOIN Users U ON U.UserID = P.UserID";

ProcResult Lsp_BrowPDForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QString::fromUtf8(BrowSql).arg(QStringLiteral("PDForm")) + QStringLiteral(" UNION ALL ")
                                        + QString::fromUtf8(BrowSql).arg(QStringLiteral("PdByBatchNo"))
                                        + QStringLiteral(" ORDER BY 1 DESC")));
}
}

Money Stocktaking::moneyArg(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (v.typeId() == QMetaType::QString) {
        const auto m = Money::parse(v.toString().trimmed());
        if (!m)
            throw DbError(QStringLiteral("数值'%1'无效。").arg(v.toString()));
        return *m;
    }
    return Money::fromStored(v);
}

RowSet Stocktaking::withAmounts(RowSet rs, const QStringList &columns)
{
    return rs.withMoney(columns);
}

RowSet Stocktaking::take(Connection &c, const QString &stockId, int unitType, bool byBatch, const QDate &asOf)
{
    return takeRows(c, stockId, unitType, byBatch, asOf);
}

void Stocktaking::registerAll()
{
    Migrations::add(QStringLiteral("stocktaking"), 1, schemaV1);
    Migrations::add(QStringLiteral("stocktaking"), 2, seedLayouts);
    registerInitStock();
    Procedures::add(QStringLiteral("hsp_SelPDInfo"), hsp_SelPDInfo);
    Procedures::add(QStringLiteral("Lsp_SelPDByBatchNo"), Lsp_SelPDByBatchNo);
    Procedures::add(QStringLiteral("Lsp_Browcurstockquan"), Lsp_Browcurstockquan);
    Procedures::add(QStringLiteral("Hsp_PDFormAdd"), Hsp_PDFormAdd);
    Procedures::add(QStringLiteral("Lsp_PDBatchNoAdd"), Lsp_PDBatchNoAdd);
    Procedures::add(QStringLiteral("Hsp_PDFormDetailAdd"), Hsp_PDFormDetailAdd);
    Procedures::add(QStringLiteral("Lsp_PDBatchNoDetailAdd"), Lsp_PDBatchNoDetailAdd);
    Procedures::add(QStringLiteral("hsp_BrowPDDetail"), hsp_BrowPDDetail);
    Procedures::add(QStringLiteral("Lsp_BrowPDByBatchNoDetail"), Lsp_BrowPDByBatchNoDetail);
    Procedures::add(QStringLiteral("Lsp_BrowPDForm"), Lsp_BrowPDForm);

    const CmdParam no{QStringLiteral("PDFormNo"), ParamType::Text, 20};
    DataEnv::addCommand(
        {QStringLiteral("SelPDForm"), CmdKind::Select,
         QStringLiteral("SELECT P.PDFormNo, P.CreateDate, P.StockID, RTRIM(U.UserID) || '-' || RTRIM(U.UserName) AS UserInfo, "
                        "P.UnitType FROM PDForm P INNER JOIN Users U ON P.UserID = U.UserID WHERE P.PDFormNo = ?"),
         {no}, true});
    DataEnv::addCommand(
        {QStringLiteral("SelPDByBatchNo"), CmdKind::Select,
         QStringLiteral("SELECT P.PDFormNo, P.CreateDate, P.StockID, P.UserID, RTRIM(U.UserID) || '-' || RTRIM(U.UserName) AS UserInfo, "
                        "P.UnitType FROM PdByBatchNo P INNER JOIN Users U ON P.UserID = U.UserID WHERE P.PDFormNo = ?"),
         {no}, true});
    DataEnv::addCommand({QStringLiteral("BrowPDDetail"), CmdKind::Procedure, QStringLiteral("hsp_BrowPDDetail"),
                         {no, {QStringLiteral("UnitType"), ParamType::Byte}}, true});
}
