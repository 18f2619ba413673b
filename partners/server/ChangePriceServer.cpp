// Sale-price change bills on the database side. A bill is one header call and
// a call for its lines, one line or all of them at once (a line stores the
// unit's prices as they stand as the old ones). Checking applies the new
// prices at the own store, and handing the bill to a store (or to every
// other store at once) leaves one waiting price row per drug and unit for the
// exchange and sets that store's prices. A checked bill is final: it is never
// written, applied or handed over again.
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PartnersServer.h"
#include "Procedures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <optional>

namespace {
using Procedures::argText;
using Procedures::lineArg;

const QString AllStores = QStringLiteral("全部分店");

// The bill window finds a saved bill by FormNo through vChangePriceFormNo.
// The bill number is as long as GetNextFormNo draws it; the lines keep their
// grid order.
void widenFormNo(Connection &c)
{
    // The embedded engine keeps any length in a VARCHAR column.
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("ALTER TABLE ChangePriceForm ALTER COLUMN CSPFormNo TYPE VARCHAR(20);\n"
                                    "ALTER TABLE ChangePriceFormDetail ALTER COLUMN CSPFormNo TYPE VARCHAR(20);\n"));
    c.execScript(QStringLiteral("ALTER TABLE ChangePriceFormDetail ADD COLUMN Seq INTEGER NOT NULL DEFAULT 0;\n"));
}

// A bill for every store changes a drug's row of each store. On PostgreSQL
// room left on the pages of the stores' prices lets such a change stay on
// its page, with no new index entry, which halves the pages a check writes
// (and logs). New pages take it; a row on a page filled before moves once,
// at its first change. The embedded engine writes rows in place anyway.
void roomForPriceChanges(Connection &c)
{
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("ALTER TABLE MediPriceByFd SET (fillfactor = 80);\n"));
}

// One waiting row per store, drug and unit: the key becomes unique.
const char *const WaitingKey = R"SQL(
DROP INDEX IX_FdMediPriceInfo_Fd;
CREATE UNIQUE INDEX IX_FdMediPriceInfo_Fd ON FdMediPriceInfo (FdID, MediID, UnitID);
)SQL";

const char *const PriceBillViews = R"SQL(
CREATE VIEW vChangePriceFormNo AS
SELECT CSPFormNo AS FormNo FROM ChangePriceForm;
CREATE VIEW VBrowFdTjPriceINfo AS
SELECT T.MediID AS MediID,
       M.MediName AS MediName,
       T.UnitID || '-' || COALESCE(U.UnitName, '') AS unit,
       M.Spec AS Spec,
       COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, '') AS Class,
       COALESCE(P.SalePrice, 0) AS YSalePrice,
       COALESCE(P.BatchPrice, 0) AS YBatchPrice,
       COALESCE(P.BatchPrice1, 0) AS YBatchPrice1,
       COALESCE(P.BatchPrice2, 0) AS YBatchPrice2,
       T.SalePrice AS SalePrice,
       T.BatchPrice AS BatchPrice,
       T.BatchPrice1 AS BatchPrice1,
       T.BatchPrice2 AS BatchPrice2
FROM FdMediPrice_tmp T
INNER JOIN MediInfo M ON M.MediID = T.MediID
LEFT JOIN MediUnit U ON U.UnitID = T.UnitID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediPriceInfo P ON P.MediID = T.MediID AND P.UnitID = T.UnitID;
CREATE VIEW vRptDJChangeSPForm AS
SELECT D.CSPFormNo AS 调售价单号,
       D.Seq AS Seq,
       COALESCE(M.ClassID, '') AS Classid,
       COALESCE(C.ClassName, '') AS classname,
       D.MediID AS 药品编码,
       M.MediName AS 药品名称,
       COALESCE(U.UnitName, D.UnitID) AS 单位,
       M.Spec AS 规格,
       COALESCE(F.FactoryName, '') AS 生产厂商,
       D.OldSalePrice AS 售价,
       D.OldBatchPrice AS 批发价1,
       D.OldBatchPrice1 AS 批发价2,
       D.OldBatchPrice2 AS 批发价3,
       D.NewSalePrice AS 新售价,
       D.NewBatchPrice AS 新批发价1,
       D.NewBatchPrice1 AS 新批发价2,
       D.NewBatchPrice2 AS 新批发价3,
       D.JhPrice AS 最后进价,
       D.StockQuan AS 库存数量,
       D.NewSalePrice - D.JhPrice AS 调价后零售进销差价,
       D.NewBatchPrice - D.JhPrice AS 调价后批发进销差价,
       M.CustomID AS customid,
       COALESCE(M.HelpWord2, '') AS 店内码
FROM ChangePriceFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID;
)SQL";

// The header of a bill that may still be written, or DbError.
void requireOpenBill(Connection &c, const QString &no)
{
    // Locked: a second save or check of the same bill waits, then sees it checked.
    const RowSet rs = c.query(QStringLiteral("SELECT CheckerID FROM ChangePriceForm WHERE CSPFormNo = ?")
                                  + Dialect::forUpdate(c.engine()),
                              {no});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("调价单[%1]不存在。").arg(no));
    if (!rs.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        throw DbError(QStringLiteral("调价单[%1]已经复核，不能再修改或复核。").arg(no));
}

// A new price: not negative, at most 99999999.
Money checkedPrice(Money m, const QString &mediId)
{
    if (m < Money() || m > Money::fromInt(99999999))
        throw DbError(QStringLiteral("药品[%1]的价格无效。").arg(mediId));
    return m;
}

// hsp_ChangePriceFormAdd(@CSPFormNO, @Memo, @NewEdit, @WithTrans, @OperID,
// @FdId). NewEdit 1 creates the bill; 0 replaces the header values of an
// unchecked bill and drops its lines, which the line calls give back.
ProcResult hsp_ChangePriceFormAdd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString memo = argText(args, 1).trimmed();
    const int newEdit = args.value(2).toInt();
    const QString operId = argText(args, 4).trimmed();
    const QString fdId = argText(args, 5).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("单据号不能为空。"));
    if (fdId != AllStores && !c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?"), {fdId}).isValid())
        throw DbError(QStringLiteral("分店[%1]不存在。").arg(fdId));
    Transaction t(c);
    if (newEdit == 1) {
        if (c.scalar(QStringLiteral("SELECT CSPFormNo FROM ChangePriceForm WHERE CSPFormNo = ?"), {no}).isValid())
            throw DbError(QStringLiteral("调价单[%1]已经存在。").arg(no));
        c.exec(QStringLiteral("INSERT INTO ChangePriceForm (CSPFormNo, CreateDate, UserID, CheckerID, Memo, FdId) "
                              "VALUES (?, ?, ?, '', ?, ?)"),
               {no, c.serverNow(), operId, memo, fdId});
    } else {
        requireOpenBill(c, no);
        c.exec(QStringLiteral("UPDATE ChangePriceForm SET Memo = ?, UserID = ?, FdId = ? WHERE CSPFormNo = ?"),
               {memo, operId, fdId, no});
        c.exec(QStringLiteral("DELETE FROM ChangePriceFormDetail WHERE CSPFormNo = ?"), {no});
    }
    t.commit();
    return ProcResult::ok(0);
}

// The reason a line of a bill was not written, in the order a line's own
// call tests it.
DbError lineRefusal(Connection &c, const QString &no, const QString &mediId, const QString &unitId)
{
    requireOpenBill(c, no);
    if (!c.scalar(QStringLiteral("SELECT UnitID FROM vMediInfoUnit WHERE MediID = ? AND UnitID = ?"), {mediId, unitId})
             .isValid())
        return DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    if (!c.scalar(QStringLiteral("SELECT UnitID FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {mediId, unitId})
             .isValid())
        return DbError(QStringLiteral("药品[%1]没有单位[%2]的价格信息，不能调价。").arg(mediId, unitId));
    return DbError(QStringLiteral("调价单中已有药品[%1]单位[%2]。").arg(mediId, unitId));
}

// hsp_ChangePriceFormDetailAdd(@CSPFormNO, @MediID, @UnitID, @NewSalePrice,
// @NewBatchPrice, @NewBatchPrice1, @NewBatchPrice2, @WithTrans, @OperID,
// @JhPrice, @stockquan): a bill's lines. Each argument but the number is one
// value (one line) or a list of one value per line (the lines of a whole
// bill). One statement writes them in order, only into an unchecked bill that
// lacks the drug and unit, for a unit of the drug's rule that has prices,
// with those prices as the old ones (a line without them could never be
// checked); the lines travel as one JSON value, bound, which the statement
// reads row by row. A line that cannot be written refuses the whole call
// with its own reason, the first such line in order, and nothing of the call
// is kept.
ProcResult hsp_ChangePriceFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const int listed = Procedures::listSize(args.value(1));
    const int n = listed < 0 ? 1 : listed;
    for (int pos : {2, 3, 4, 5, 6, 9, 10})
        if (const int k = Procedures::listSize(args.value(pos)); k >= 0 && k != n)
            throw DbError(QStringLiteral("调价单明细的参数个数不符。"));
    if (n == 0)
        return ProcResult::ok(0);

    // What the call itself shows before writing: a price out of range, or a
    // drug and unit an earlier line of the call already holds. The lines
    // before the first such one are still written, so that a line the store
    // refuses earlier in order gives its reason first.
    std::optional<DbError> refusal;
    QJsonArray rows;
    QSet<QString> seen;
    for (int i = 0; i < n && !refusal; ++i) {
        const QString mediId = lineArg(args, 1, i).toString().trimmed();
        const QString unitId = lineArg(args, 2, i).toString().trimmed();
        const auto money = [&](int pos) { return Procedures::argMoney({lineArg(args, pos, i)}, 0); };
        try {
            QJsonArray row{i, mediId, unitId};
            for (int pos : {3, 4, 5, 6})
                row << static_cast<qint64>(checkedPrice(money(pos), mediId).raw());
            for (int pos : {9, 10})
                row << static_cast<qint64>(money(pos).raw());
            const QString key = mediId + QChar(0x1f) + unitId;
            if (seen.contains(key))
                throw DbError(QStringLiteral("调价单中已有药品[%1]单位[%2]。").arg(mediId, unitId));
            seen.insert(key);
            rows << row;
        } catch (const DbError &e) {
            refusal = e;
        }
    }
    if (rows.isEmpty())
        throw *refusal;

    Transaction t(c);
    requireOpenBill(c, no);
    const int seq = c.scalar(QStringLiteral("SELECT COALESCE(MAX(Seq), 0) FROM ChangePriceFormDetail WHERE CSPFormNo = ?"),
                             {no})
                        .toInt();
    const bool pg = c.engine() == Engine::Postgres;
    const auto field = [pg](int k, bool text) {
        if (pg)
            return text ? QStringLiteral("(e->>%1)").arg(k) : QStringLiteral("CAST(e->>%1 AS BIGINT)").arg(k);
        return QStringLiteral("json_extract(e.value, '$[%1]')").arg(k);
    };
    const QString lines = pg ? QStringLiteral("jsonb_array_elements(CAST(? AS jsonb)) AS e") : QStringLiteral("json_each(?) AS e");
    const int written = c.exec(
        QStringLiteral("INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID, OldSalePrice, NewSalePrice, "
                       "OldBatchPrice, NewBatchPrice, OldBatchPrice1, NewBatchPrice1, OldBatchPrice2, NewBatchPrice2, "
                       "JhPrice, StockQuan, Seq) "
                       "SELECT F.CSPFormNo, V.MediID, V.UnitID, P.SalePrice, L.s, P.BatchPrice, L.b, P.BatchPrice1, L.b1, "
                       "P.BatchPrice2, L.b2, L.jh, L.q, ? + L.i + 1 "
                       "FROM (SELECT %1 AS i, %2 AS m, %3 AS u, %4 AS s, %5 AS b, %6 AS b1, %7 AS b2, %8 AS jh, %9 AS q "
                       "FROM %10) L "
                       "INNER JOIN ChangePriceForm F ON F.CSPFormNo = ? AND COALESCE(F.CheckerID, '') = '' "
                       "INNER JOIN vMediInfoUnit V ON V.MediID = L.m AND V.UnitID = L.u "
                       "INNER JOIN MediPriceInfo P ON P.MediID = V.MediID AND P.UnitID = V.UnitID "
                       "WHERE NOT EXISTS (SELECT 1 FROM ChangePriceFormDetail D WHERE D.CSPFormNo = F.CSPFormNo "
                       "AND D.MediID = V.MediID AND D.UnitID = V.UnitID)")
            .arg(field(0, false), field(1, true), field(2, true), field(3, false), field(4, false), field(5, false),
                 field(6, false), field(7, false), field(8, false))
            .arg(lines),
        {seq, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)), no});
    if (written != rows.size()) {
        // The first line not written, and why.
        const RowSet done = c.query(QStringLiteral("SELECT Seq FROM ChangePriceFormDetail WHERE CSPFormNo = ? AND Seq > ?"),
                                    {no, seq});
        QVector<bool> in(rows.size(), false);
        for (int r = 0; r < done.count(); ++r) {
            const int i = done.value(r, 0).toInt() - seq - 1;
            if (i >= 0 && i < in.size())
                in[i] = true;
        }
        for (int i = 0; i < rows.size(); ++i)
            if (!in.at(i))
                throw lineRefusal(c, no, rows.at(i).toArray().at(1).toString(), rows.at(i).toArray().at(2).toString());
    }
    if (refusal)
        throw *refusal;
    t.commit();
    return ProcResult::ok(0);
}

// hsp_ChangePriceCheck(@CSPFormNO, @WithTrans, @OperID): the bill's new
// prices at the own store; a line without a price row is refused. The
// received changes that the bill applied stop waiting.
ProcResult hsp_ChangePriceCheck(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    Transaction t(c);
    requireOpenBill(c, no);
    const RowSet missing = c.query(
        QStringLiteral("SELECT D.MediID, D.UnitID FROM ChangePriceFormDetail D WHERE D.CSPFormNo = ? AND NOT EXISTS "
                       "(SELECT 1 FROM MediPriceInfo P WHERE P.MediID = D.MediID AND P.UnitID = D.UnitID) ORDER BY D.Seq"),
        {no});
    if (!missing.isEmpty())
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]的价格信息，不能调价。")
                          .arg(missing.text(0, QStringLiteral("MediID")), missing.text(0, QStringLiteral("UnitID"))));
    if (!c.scalar(QStringLiteral("SELECT MediID FROM ChangePriceFormDetail WHERE CSPFormNo = ? LIMIT 1"), {no}).isValid())
        throw DbError(QStringLiteral("调价单[%1]没有明细，不能复核。").arg(no));
    // Every line has its price row (tested above): this only updates them.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "SELECT MediID, UnitID, NewSalePrice, NewBatchPrice, NewBatchPrice1, NewBatchPrice2 "
                          "FROM ChangePriceFormDetail WHERE CSPFormNo = ? "
                          "ON CONFLICT (MediID, UnitID) DO UPDATE SET SalePrice = excluded.SalePrice, "
                          "BatchPrice = excluded.BatchPrice, BatchPrice1 = excluded.BatchPrice1, "
                          "BatchPrice2 = excluded.BatchPrice2"),
           {no});
    const QString inBill = QStringLiteral(" WHERE MediID IN (SELECT MediID FROM ChangePriceFormDetail WHERE CSPFormNo = ?) "
                                          "AND EXISTS (SELECT 1 FROM ChangePriceFormDetail D WHERE D.CSPFormNo = ? "
                                          "AND D.MediID = %1.MediID AND D.UnitID = %1.UnitID)");
    const QString tmp = QStringLiteral("FdMediPrice_tmp");
    c.exec(QStringLiteral("DELETE FROM FdMediPrice_tmp") + inBill.arg(tmp), {no, no});
    t.commit();
    return ProcResult::ok(0);
}

// Hands a bill to one store (`store`), or to every store but that one
// (`allBut`). Per drug and unit a store keeps one waiting row (a later bill
// replaces it), and the store's own price row takes the new prices, since the
// branch's transfer confirmation copies those rows back into the branch. One
// statement a table, setting the rows that exist and adding the others; the
// stores' rows are taken in key order.
void handOver(Connection &c, const QString &no, const QString &store, bool allBut)
{
    Transaction t(c);
    requireOpenBill(c, no);
    for (const char *table : {"FdMediPriceInfo", "MediPriceByFd"})
        c.exec(QStringLiteral("INSERT INTO %1 (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "SELECT S.FdID, D.MediID, D.UnitID, D.NewSalePrice, D.NewBatchPrice, D.NewBatchPrice1, "
                              "D.NewBatchPrice2 FROM ChangePriceFormDetail D INNER JOIN FdInfo S ON S.FdID %2 ? "
                              "WHERE D.CSPFormNo = ? ORDER BY S.FdID, D.MediID, D.UnitID "
                              "ON CONFLICT (FdID, MediID, UnitID) DO UPDATE SET SalePrice = excluded.SalePrice, "
                              "BatchPrice = excluded.BatchPrice, BatchPrice1 = excluded.BatchPrice1, "
                              "BatchPrice2 = excluded.BatchPrice2")
                   .arg(QString::fromLatin1(table), allBut ? QStringLiteral("<>") : QStringLiteral("=")),
               {store, no});
    t.commit();
}

// hsp_ChangePriceFdAdd(@FdID, @CSPFormNO): hands the bill to a store.
ProcResult hsp_ChangePriceFdAdd(Connection &c, QVariantList &args)
{
    const QString fdId = argText(args, 0).trimmed();
    const QString no = argText(args, 1).trimmed();
    if (!c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?"), {fdId}).isValid())
        throw DbError(QStringLiteral("分店[%1]不存在。").arg(fdId));
    handOver(c, no, fdId, false);
    return ProcResult::ok(0);
}

// hsp_ChangePriceFdAddAll(@CSPFormNO, @FdID): hands the bill to every store
// but the own one (@FdID) at once.
ProcResult hsp_ChangePriceFdAddAll(Connection &c, QVariantList &args)
{
    handOver(c, argText(args, 0).trimmed(), argText(args, 1).trimmed(), true);
    return ProcResult::ok(0);
}

// hsp_ChangePriceFormChecked(@CSPFormNO, @OperID): stamps the checker on a
// bill that has none; a bill already stamped is refused.
ProcResult hsp_ChangePriceFormChecked(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString operId = argText(args, 1).trimmed();
    if (operId.isEmpty())
        throw DbError(QStringLiteral("复核员不能为空。"));
    const int n = c.exec(QStringLiteral("UPDATE ChangePriceForm SET CheckerID = ? WHERE CSPFormNo = ? "
                                        "AND (CheckerID IS NULL OR CheckerID = '')"),
                         {operId, no});
    if (n != 1)
        throw DbError(QStringLiteral("调价单[%1]不存在或已经复核。").arg(no));
    return ProcResult::ok(0);
}

// Lsp_SelMediUnit(@MediID, @UnitID): the unit's four prices; no row when the
// drug has no such unit or the unit has no prices (zeros would pass for real
// prices).
ProcResult Lsp_SelMediUnit(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(
        c.query(QStringLiteral("SELECT P.SalePrice AS SalePrice, P.BatchPrice AS BatchPrice, "
                               "P.BatchPrice1 AS BatchPrice1, P.BatchPrice2 AS BatchPrice2 "
                               "FROM vMediInfoUnit V INNER JOIN MediPriceInfo P ON P.MediID = V.MediID AND P.UnitID = V.UnitID "
                               "WHERE V.MediID = ? AND V.UnitID = ?"),
                {argText(args, 0).trimmed(), argText(args, 1).trimmed()}));
}

// Lsp_BrowChangePriceForm: the saved bills, newest first.
ProcResult Lsp_BrowChangePriceForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT F.CSPFormNo AS 单据号, SUBSTR(CAST(F.CreateDate AS VARCHAR(30)), 1, 10) AS 日期, "
        "COALESCE(F.Memo, '') AS 备注, COALESCE(F.UserID, '') || '-' || COALESCE(U.UserName, '') AS 操作员, "
        "CASE WHEN COALESCE(F.CheckerID, '') = '' THEN '' ELSE F.CheckerID || '-' || COALESCE(K.UserName, '') END AS 复核员 "
        "FROM ChangePriceForm F LEFT JOIN Users U ON U.UserID = F.UserID LEFT JOIN Users K ON K.UserID = F.CheckerID "
        "ORDER BY F.CSPFormNo DESC")));
}
}

void PartnersServer::registerPriceBills()
{
    Migrations::add(QStringLiteral("pricebills"), 1, widenFormNo);
    Migrations::add(QStringLiteral("pricebills"), 2, QString::fromUtf8(PriceBillViews));
    Migrations::add(QStringLiteral("pricebills"), 3, QString::fromUtf8(WaitingKey));
    Migrations::add(QStringLiteral("pricebills"), 4, roomForPriceChanges);

    Procedures::add(QStringLiteral("hsp_ChangePriceFormAdd"), hsp_ChangePriceFormAdd);
    Procedures::add(QStringLiteral("hsp_ChangePriceFormDetailAdd"), hsp_ChangePriceFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_ChangePriceCheck"), hsp_ChangePriceCheck);
    Procedures::add(QStringLiteral("hsp_ChangePriceFdAdd"), hsp_ChangePriceFdAdd);
    Procedures::add(QStringLiteral("hsp_ChangePriceFdAddAll"), hsp_ChangePriceFdAddAll);
    Procedures::add(QStringLiteral("hsp_ChangePriceFormChecked"), hsp_ChangePriceFormChecked);
    Procedures::add(QStringLiteral("Lsp_SelMediUnit"), Lsp_SelMediUnit);
    Procedures::add(QStringLiteral("Lsp_BrowChangePriceForm"), Lsp_BrowChangePriceForm);

    const CmdParam no{QStringLiteral("@CSPFormNO"), ParamType::Text, 20};
    const CmdParam withTrans{QStringLiteral("@WithTrans"), ParamType::Byte};
    const CmdParam operId{QStringLiteral("@OperID"), ParamType::Text, 4};
    const CmdParam mediId{QStringLiteral("@MediID"), ParamType::Text, 20};
    const CmdParam unitId{QStringLiteral("@UnitID"), ParamType::Text, 10};
    auto money = [](const char *name) { return CmdParam{QString::fromUtf8(name), ParamType::Money}; };
    DataEnv::addCommand({QStringLiteral("ChangePriceFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_ChangePriceFormAdd"),
                         {no, {QStringLiteral("@Memo"), ParamType::Text, 200}, {QStringLiteral("@NewEdit"), ParamType::Byte},
                          withTrans, operId, {QStringLiteral("@FdId"), ParamType::Text, 10}},
                         false});
    DataEnv::addCommand({QStringLiteral("ChangePriceFormDetailAdd"), CmdKind::Procedure,
                         QStringLiteral("hsp_ChangePriceFormDetailAdd"),
                         {no, mediId, unitId, money("@NewSalePrice"), money("@NewBatchPrice"), money("@NewBatchPrice1"),
                          money("@NewBatchPrice2"), withTrans, operId, money("@JhPrice"), money("@stockquan")},
                         false});
    DataEnv::addCommand({QStringLiteral("ChangePriceCheck"), CmdKind::Procedure, QStringLiteral("hsp_ChangePriceCheck"),
                         {no, withTrans, operId}, false});
    DataEnv::addCommand({QStringLiteral("ChangePriceFdAdd"), CmdKind::Procedure, QStringLiteral("hsp_ChangePriceFdAdd"),
                         {{QStringLiteral("@FdID"), ParamType::Text, 10}, no}, false});
    DataEnv::addCommand({QStringLiteral("ChangePriceFdAddAll"), CmdKind::Procedure,
                         QStringLiteral("hsp_ChangePriceFdAddAll"), {no, {QStringLiteral("@FdID"), ParamType::Text, 10}},
                         false});
    DataEnv::addCommand({QStringLiteral("ChangePriceFormChecked"), CmdKind::Procedure,
                         QStringLiteral("hsp_ChangePriceFormChecked"), {no, operId}, false});
    DataEnv::addCommand({QStringLiteral("SelMediUnit"), CmdKind::Procedure, QStringLiteral("Lsp_SelMediUnit"),
                         {mediId, unitId}, true});
    DataEnv::addCommand({QStringLiteral("BrowChangePriceForm"), CmdKind::Procedure, QStringLiteral("Lsp_BrowChangePriceForm"),
                         {}, true});
    DataEnv::addCommand(
        {QStringLiteral("SelChangePriceForm"), CmdKind::Select,
         QStringLiteral("SELECT F.CSPFormNo, F.CreateDate, COALESCE(F.UserID, '') || '-' || COALESCE(U.UserName, '') AS UserInfo, "
                        "F.CheckerID, F.Memo, F.FdId AS Fdid FROM ChangePriceForm F "
                        "LEFT JOIN Users U ON U.UserID = F.UserID WHERE F.CSPFormNo = ?"),
         {no}, true});
    DataEnv::addCommand(
        {QStringLiteral("SelChangePriceFormDetail"), CmdKind::Select,
         QStringLiteral("SELECT D.MediID, M.MediName, M.ClassInfo, D.UnitID || '-' || COALESCE(U.UnitName, '') AS UnitInfo, "
                        "M.Spec, D.OldSalePrice, D.OldBatchPrice, D.OldBatchPrice1, D.OldBatchPrice2, D.NewSalePrice, "
                        "D.NewBatchPrice, D.NewBatchPrice1, D.NewBatchPrice2, D.StockQuan, D.JhPrice "
                        "FROM ChangePriceFormDetail D INNER JOIN vMediInfo M ON M.MediID = D.MediID "
                        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID WHERE D.CSPFormNo = ? ORDER BY D.Seq"),
         {no}, true});
    // The price changes a branch received from the head office.
    DataEnv::addCommand({QStringLiteral("FdMediPriceTmp"), CmdKind::Select,
                         QStringLiteral("SELECT MediID, UnitID FROM FdMediPrice_tmp LIMIT 1"), {}, true});
    DataEnv::addCommand({QStringLiteral("BrowFdTjPriceInfo"), CmdKind::Select,
                         QStringLiteral("SELECT * FROM VBrowFdTjPriceINfo ORDER BY MediID, unit"), {}, true});
    // The print: one row per drug class of the bill, and the bill's lines.
    DataEnv::addCommand({QStringLiteral("RptChangePriceClasses"), CmdKind::Select,
                         QStringLiteral("SELECT DISTINCT Classid, classname, 调售价单号 FROM vRptDJChangeSPForm "
                                        "WHERE 调售价单号 = ? ORDER BY Classid"),
                         {no}, true});
    DataEnv::addCommand({QStringLiteral("RptChangePriceLines"), CmdKind::Select,
                         QStringLiteral("SELECT * FROM vRptDJChangeSPForm WHERE 调售价单号 = ? ORDER BY Classid, Seq"), {no},
                         true});
}
