// Transfer bills: a header and its lines; the check moves each line's
// quantity out of the source warehouse and the same smallest-unit quantity,
// same batch and the source row's expiry, into the target warehouse, all
// through the stock ledger and all or nothing.
//
// The stock snapshots of the stores (`StockByFd`) live in the head office's
// database, filled by the branches' upload; the stock comparison reads them.
#include "TransferServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "BillKinds.h"
#include "StockLedger.h"

#include <QDateTime>
#include <QHash>
#include <map>

namespace {
// Money columns are counts of 1/10000 (BIGINT). `usefuldate` keeps the text
// the stock row gave ("yyyy-MM-dd", empty for drugs without batches).
const char *const SchemaV1 = R"SQL(
CREATE TABLE TransForm (
    TransFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    FromStockID VARCHAR(10) NOT NULL,
    ToStockID VARCHAR(10) NOT NULL,
    Memo VARCHAR(255),
    CreateDate TIMESTAMP,
    UserID VARCHAR(4),
    CheckerID VARCHAR(4) NOT NULL DEFAULT ''
);
CREATE TABLE TransFormDetail (
    TransFormNo VARCHAR(20) NOT NULL,
    Seq INTEGER NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    saleprice BIGINT NOT NULL DEFAULT 0,
    batchprice BIGINT NOT NULL DEFAULT 0,
    costprice BIGINT NOT NULL DEFAULT 0,
    usefuldate VARCHAR(20),
    PRIMARY KEY (TransFormNo, Seq)
);
CREATE TABLE StockByFd (
    Fdid VARCHAR(10) NOT NULL,
    createdate VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    usefuldate DATE,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (Fdid, createdate, StockID, MediID, BatchNo)
);
CREATE INDEX IX_StockByFd_Medi ON StockByFd (MediID);
CREATE VIEW vRptDJTransForm AS
SELECT D.TransFormNo AS "调拨单号", M.ClassID AS ClassID, C.ClassName AS ClassName, D.Seq AS Seq,
       D.MediID AS "药品编码", M.MediName AS "药品名称", D.BatchNo AS "批号", U.UnitName AS "单位",
       C.ClassName AS "药品类别", D.Quantity AS "数量", M.Spec AS "规格", F.FactoryName AS "生产厂商",
       M.CustomID AS "自定义编码", R.Name AS "包装", '' AS "件数", R.Name AS "换算规则",
       D.saleprice AS "零售价", D.batchprice AS "批发价", D.costprice AS "成本价", D.usefuldate AS "有效期"
FROM TransFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID;
)SQL";

const CmdParam FormNoParam{QStringLiteral("TransFormNo"), ParamType::Text, 20};
const CmdParam StockIdParam{QStringLiteral("StockID"), ParamType::Text, 10};
const CmdParam MediIdParam{QStringLiteral("MediID"), ParamType::Text, 20};
const CmdParam BatchNoParam{QStringLiteral("BatchNo"), ParamType::Text, 20};
const CmdParam UnitIdParam{QStringLiteral("UnitID"), ParamType::Text, 10};
const CmdParam OperParam{QStringLiteral("OperID"), ParamType::Text, 4};
const CmdParam WithTransParam{QStringLiteral("WithTrans"), ParamType::Byte};

bool stockExists(Connection &c, const QString &stockId)
{
    return c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid();
}

// The bill's header row (FromStockID, ToStockID, CheckerID); DbError when it
// is missing or already checked.
RowSet openBill(Connection &c, const QString &formNo)
{
    const Procedures::BillHeaderState head =
        Procedures::billHeader(c, QStringLiteral("TransForm"), QStringLiteral("TransFormNo"), formNo, true,
                               {QStringLiteral("FromStockID"), QStringLiteral("ToStockID")});
    Procedures::requireOpenBill(head, QStringLiteral("调拨单[%1]不存在。").arg(formNo),
                                QStringLiteral("调拨单[%1]已经复核，不能再修改或复核。").arg(formNo));
    return head.row;
}

void testStockPair(Connection &c, const QString &from, const QString &to)
{
    if (from.isEmpty() || to.isEmpty())
        throw DbError(QStringLiteral("源库房和目的库房不能为空。"));
    for (const QString &id : {from, to})
        if (!stockExists(c, id))
            throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(id));
    if (from == to)
        throw DbError(QStringLiteral("目的库房不能是源库房。"));
}

// hsp_TransFormAdd(no, from, to, memo, NewEdit, WithTrans, OperID). NewEdit 1
// creates the bill; 0 rewrites its header and drops its lines, which the save
// then sends again (a number the store does not hold yet is created).
ProcResult hsp_TransFormAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString from = Procedures::argText(args, 1).trimmed();
    const QString to = Procedures::argText(args, 2).trimmed();
    const QString memo = Procedures::argText(args, 3).trimmed();
    const int newEdit = args.value(4).toInt();
    const QString oper = Procedures::argText(args, 6).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("调拨单号不能为空。"));
    testStockPair(c, from, to);
    Transaction t(c);
    const bool exists =
        c.scalar(QStringLiteral("SELECT TransFormNo FROM TransForm WHERE TransFormNo = ?"), {no}).isValid();
    if (exists && newEdit == 1)
        throw DbError(QStringLiteral("调拨单号[%1]已经存在。").arg(no));
    if (exists) {
        openBill(c, no);
        c.exec(QStringLiteral("UPDATE TransForm SET FromStockID = ?, ToStockID = ?, Memo = ? WHERE TransFormNo = ?"),
               {from, to, memo, no});
        c.exec(QStringLiteral("DELETE FROM TransFormDetail WHERE TransFormNo = ?"), {no});
    } else {
        c.exec(QStringLiteral("INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, Memo, CreateDate, UserID, CheckerID) "
                              "VALUES (?, ?, ?, ?, ?, ?, '')"),
               {no, from, to, memo, c.serverNow(), oper});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_TransFormDetailAdd(no, MediID, BatchNo, UnitID, Quantity, WithTrans,
// OperID, saleprice, batchprice, costprice, usefuldate[, MinQuan]): appends
// one line. MinQuan, when given, is the quantity in smallest units exactly and
// is what the check moves (the unit cannot always hold it: 50 of 120 a box).
ProcResult hsp_TransFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    QString batchNo = Procedures::argText(args, 2).trimmed();
    if (batchNo.isNull())   // drugs without batches: the empty batch, never NULL
        batchNo = QStringLiteral("");
    const QString unitId = Procedures::argText(args, 3).trimmed();
    const Money qty = Procedures::argMoney(args, 4);
    const QVariant minArg = args.value(11);
    const bool hasMin = minArg.isValid() && !minArg.isNull();
    const Money minQty = hasMin ? Procedures::argMoney(args, 11) : Money();
    openBill(c, no);
    StockLedger ledger(c);
    if (ledger.rule(mediId).indexOf(unitId) < 0)   // rule() refuses an unknown drug
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    if (qty <= Money() || (hasMin && minQty <= Money()))
        throw DbError(QStringLiteral("药品[%1]的调拨数量必须大于0。").arg(mediId));
    c.exec(QStringLiteral("INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, BatchNo, UnitID, Quantity, saleprice, "
                          "batchprice, costprice, usefuldate, MinQuan) VALUES (?, (SELECT COALESCE(MAX(Seq), 0) + 1 FROM "
                          "TransFormDetail WHERE TransFormNo = ?), ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS BIGINT))"),
           {no, no, mediId, batchNo, unitId, qty.toStored(), Procedures::argMoney(args, 7).toStored(), Procedures::argMoney(args, 8).toStored(),
            Procedures::argMoney(args, 9).toStored(), Procedures::argText(args, 10).trimmed(),
            hasMin ? QVariant(minQty.toStored()) : QVariant()});
    return ProcResult::ok(0);
}

// hsp_TransFormCheck(no, WithTrans, OperID): takes every line from the source
// (one ledger call, "Fu" deciding on negative stock), adds the same lines to
// the target with the source row's expiry, and stamps the checker. A short
// line raises the ledger's text and nothing is booked.
ProcResult hsp_TransFormCheck(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString oper = Procedures::argText(args, 2).trimmed();
    if (oper.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    Transaction t(c);
    const RowSet head = openBill(c, no);
    const QString from = head.text(0, QStringLiteral("FromStockID")).trimmed();
    const QString to = head.text(0, QStringLiteral("ToStockID")).trimmed();
    testStockPair(c, from, to);
    const RowSet rs = c.query(QStringLiteral("SELECT MediID, BatchNo, UnitID, Quantity, usefuldate, MinQuan FROM TransFormDetail "
                                             "WHERE TransFormNo = ? ORDER BY Seq"),
                              {no});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("调拨单[%1]没有明细，不能复核。").arg(no));

    // Expiry of each source row, read before the take changes anything.
    const RowSet expiries = c.query(
        QStringLiteral("SELECT S.MediID, S.BatchNo, S.usefuldate FROM Stock S WHERE S.StockID = ? AND EXISTS "
                       "(SELECT 1 FROM TransFormDetail D WHERE D.TransFormNo = ? AND D.MediID = S.MediID AND D.BatchNo = S.BatchNo)"),
        {from, no});
    QHash<QString, QDate> expiryOf;
    for (int r = 0; r < expiries.count(); ++r)
        expiryOf.insert(expiries.text(r, QStringLiteral("MediID")) + QChar(0x1f) + expiries.text(r, QStringLiteral("BatchNo")),
                        expiries.value(r, QStringLiteral("usefuldate")).toDate());

    std::vector<StockLine> out;
    out.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        StockLine l;
        l.stockId = from;
        l.mediId = rs.text(r, QStringLiteral("MediID")).trimmed();
        l.batchNo = rs.text(r, QStringLiteral("BatchNo")).trimmed();
        // A line saved with its smallest-unit count moves exactly that;
        // older lines move their quantity in their unit.
        const QVariant minQty = rs.value(r, QStringLiteral("MinQuan"));
        if (minQty.isNull()) {
            l.unitId = rs.text(r, QStringLiteral("UnitID")).trimmed();
            l.quantity = Money::fromStored(rs.value(r, QStringLiteral("Quantity")));
        } else {
            l.quantity = Money::fromStored(minQty);
            l.level = StockLedgerTypes::UnitLevel::Min;
        }
        const auto found = expiryOf.constFind(l.mediId + QChar(0x1f) + l.batchNo);
        l.usefulDate = found != expiryOf.cend() && found->isValid()
            ? *found
            : QDate::fromString(rs.text(r, QStringLiteral("usefuldate")).trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
        out.push_back(l);
    }
    // Both rooms' rows of the bill are locked in the ledger's key order before
    // anything is booked: locking the target rows only when adding deadlocks
    // against a transfer the other way.
    // One statement, byte order as the ledger sorts its keys.
    if (!Dialect::forUpdate(c.engine()).isEmpty())
        c.query(QStringLiteral("SELECT S.MinConvert FROM Stock S WHERE S.StockID IN (?, ?) AND EXISTS (SELECT 1 FROM "
                               "TransFormDetail D WHERE D.TransFormNo = ? AND D.MediID = S.MediID AND D.BatchNo = S.BatchNo) "
                               "ORDER BY S.StockID COLLATE \"C\", S.MediID COLLATE \"C\", S.BatchNo COLLATE \"C\"")
                    + Dialect::forUpdate(c.engine()),
                {from, to, no});
    StockLedger ledger(c);
    ledger.setBill(BillKinds::Transfer, no);
    const TakeResult taken = ledger.take(out, StockLedger::NegativeStock::FromSysPara);
    if (!taken.ok)
        throw DbError(taken.message());
    std::vector<StockLine> in = out;
    for (StockLine &l : in)
        l.stockId = to;
    ledger.add(in);
    c.exec(QStringLiteral("UPDATE TransForm SET CheckerID = ? WHERE TransFormNo = ?"), {oper, no});
    t.commit();
    return ProcResult::ok(0);
}

QString stockText(const QString &id, const QString &name)
{
    return id.isEmpty() ? QString() : id + QLatin1Char('-') + name;
}

// Lsp_BrowTransForm: every transfer bill, newest first: number, source,
// target, cost amount, memo, operator, then date and checker.
ProcResult Lsp_BrowTransForm(Connection &c, QVariantList &)
{
    const RowSet heads = c.query(QStringLiteral(
        "SELECT T.TransFormNo, T.FromStockID, A.StockName AS FromName, T.ToStockID, B.StockName AS ToName, T.Memo, "
        "T.UserID, U.UserName, T.CreateDate, T.CheckerID FROM TransForm T "
        "LEFT JOIN StockList A ON A.StockID = T.FromStockID LEFT JOIN StockList B ON B.StockID = T.ToStockID "
        "LEFT JOIN Users U ON U.UserID = T.UserID ORDER BY T.TransFormNo DESC"));
    const RowSet lines = c.query(QStringLiteral("SELECT TransFormNo, Quantity, costprice FROM TransFormDetail"));
    QHash<QString, Money> amount;
    for (int r = 0; r < lines.count(); ++r)
        amount[lines.value(r, 0).toString()] += (Money::fromStored(lines.value(r, 1)) * Money::fromStored(lines.value(r, 2))).rounded(2);
    QVector<QVector<QVariant>> rows;
    rows.reserve(heads.count());
    for (int r = 0; r < heads.count(); ++r) {
        const QString no = heads.value(r, 0).toString();
        rows.push_back(QVector<QVariant>{no, stockText(heads.value(r, 1).toString(), heads.value(r, 2).toString()), stockText(heads.value(r, 3).toString(), heads.value(r, 4).toString()),
                        QVariant::fromValue(amount.value(no)), heads.value(r, 5),
                        stockText(heads.value(r, 6).toString(), heads.value(r, 7).toString()),
                        heads.value(r, 8).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), heads.value(r, 9)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("源库房"), QStringLiteral("目的库房"),
                                        QStringLiteral("金额"), QStringLiteral("备注"), QStringLiteral("操作员"),
                                        QStringLiteral("日期"), QStringLiteral("复核员")},
                                       rows));
}

// hsp_RPTGspDBReport(no): the quality record of a transfer, one row per line,
// amounts as text rounded to the fen. The price captioned 进价 is the line's
// cost price; quality condition and conclusion are left for the pen.
QHash<QString, ProcFn> &gspSources()
{
    static QHash<QString, ProcFn> sources;
    return sources;
}

ProcResult hsp_RPTGspDBReport(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    for (auto it = gspSources().cbegin(); it != gspSources().cend(); ++it)
        if (no.startsWith(it.key(), Qt::CaseInsensitive))
            return it.value()(c, args);
    const RowSet rs = c.query(
        QStringLiteral("SELECT T.FromStockID, T.ToStockID, T.CreateDate, D.Quantity, D.saleprice, D.batchprice, "
                       "D.costprice, D.BatchNo, D.usefuldate, M.MediName, M.LMediName, M.Spec, U.UnitName, R.Name, "
                       "Y.TypeName, F.FactoryName, M.AllowNo, T.UserID, US.UserName "
                       "FROM TransFormDetail D INNER JOIN TransForm T ON T.TransFormNo = D.TransFormNo "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID "
                       "LEFT JOIN MediType Y ON Y.TypeID = M.TypeID LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                       "LEFT JOIN Users US ON US.UserID = T.UserID WHERE D.TransFormNo = ? ORDER BY D.Seq"),
        {no});
    const QStringList cols{QStringLiteral("区号"),   QStringLiteral("销售日期"), QStringLiteral("单号"),
                           QStringLiteral("通用名"), QStringLiteral("商品名"),   QStringLiteral("规格"),
                           QStringLiteral("单位"),   QStringLiteral("数量"),     QStringLiteral("销售价"),
                           QStringLiteral("批发价"), QStringLiteral("零售价"),   QStringLiteral("包装"),
                           QStringLiteral("金额"),   QStringLiteral("产品批号"), QStringLiteral("剂型"),
                           QStringLiteral("生产厂商"), QStringLiteral("批准文号"), QStringLiteral("有效期至"),
                           QStringLiteral("质量状况"), QStringLiteral("验收结论"), QStringLiteral("制单人")};
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const auto money = [&](int i) { return Money::fromStored(rs.value(r, i)); };
        const QString generic = rs.value(r, 10).toString().trimmed().isEmpty() ? rs.value(r, 9).toString() : rs.value(r, 10).toString();
        rows.push_back(QVector<QVariant>{rs.value(r, 0).toString() + QStringLiteral("→") + rs.value(r, 1).toString(),
                        rs.value(r, 2).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), no, generic, rs.value(r, 9).toString(),
                        rs.value(r, 11), rs.value(r, 12), money(3).toString(3), money(6).toString(3),
                        money(5).toString(2), money(4).toString(2), rs.value(r, 13),
                        (money(3) * money(6)).toString(2), rs.value(r, 7), rs.value(r, 14), rs.value(r, 15),
                        rs.value(r, 16), rs.value(r, 8), QString(), QString(),
                        rs.value(r, 17).toString() + QLatin1Char('-') + rs.value(r, 18).toString()});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// Hsp_StockToStoc(store, this store, date): one row per drug in either
// store's snapshot of that date, in base units, 0 where a store has none.
ProcResult Hsp_StockToStoc(Connection &c, QVariantList &args)
{
    const QString other = Procedures::argText(args, 0).trimmed();
    const QString self = Procedures::argText(args, 1).trimmed();
    const QString date = Procedures::argText(args, 2).trimmed().left(10);
    // Smallest units are summed first, then turned into base units once.
    const RowSet sums = c.query(
        QStringLiteral("SELECT Fdid, MediID, CAST(SUM(MinConvert) AS BIGINT) FROM StockByFd "
                       "WHERE createdate = ? AND (Fdid = ? OR Fdid = ?) GROUP BY Fdid, MediID"),
        {date, other, self});
    std::map<QString, std::pair<Money, Money>> perDrug;   // ordered by drug code
    for (int r = 0; r < sums.count(); ++r) {
        auto &pair = perDrug[sums.value(r, 1).toString().trimmed()];
        const Money q = Money::fromStored(sums.value(r, 2));
        const QString fd = sums.value(r, 0).toString().trimmed();
        if (fd == other)
            pair.first += q;
        if (fd == self)
            pair.second += q;
    }
    const QStringList cols{QStringLiteral("MediID"), QStringLiteral("helpword2"), QStringLiteral("MediName"),
                           QStringLiteral("Spec"), QStringLiteral("unitname"), QStringLiteral("Factoryname"),
                           QStringLiteral("stockquan"), QStringLiteral("Fdstockquan"), QStringLiteral("BatchNo")};
    QVector<QVector<QVariant>> rows;
    StockLedger ledger(c);
    for (const auto &[mediId, q] : perDrug) {
        const RowSet info = c.query(QStringLiteral("SELECT HelpWord2, MediName, Spec, UnitName, FactoryName FROM vMediInfo "
                                                   "WHERE MediID = ?"),
                                    {mediId});
        Money a = q.first, b = q.second;
        try {
            const PackRule &rule = ledger.rule(mediId);
            const int base = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
            a = rule.fromMin(a, base);
            b = rule.fromMin(b, base);
        } catch (const DbError &) {
            // A drug the head office does not know: its quantities stay as sent.
        }
        const auto infoText = [&](int i) { return info.isEmpty() ? QString() : info.value(0, i).toString(); };
        rows.push_back(QVector<QVariant>{mediId, infoText(0), infoText(1), infoText(2), infoText(3), infoText(4), a.toStored(),
                        b.toStored(), QString()});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// The delivered layout rows of the transfer bill ("调拨管理单"): the style (宋体
// throughout) and one column row per printable column, the usual ones shown.
void seedTransferLayout(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("调拨管理单"), {
        {"药品编码", 1134, "左", "S"}, {"药品名称", 1701, "左", "S"}, {"批号", 1134, "左", "Y"},
        {"单位", 567, "中", "Y"},      {"药品类别", 1134, "左", "N"}, {"数量", 851, "右", "Y"},
        {"规格", 1134, "左", "Y"},     {"生产厂商", 1701, "左", "Y"}, {"自定义编码", 1134, "左", "N"},
        {"包装", 851, "左", "N"},      {"件数", 567, "右", "N"},      {"换算规则", 1134, "左", "N"},
        {"零售价", 851, "右", "Y"},    {"批发价", 851, "右", "N"},    {"成本价", 851, "右", "Y"},
        {"有效期", 1134, "中", "Y"},   {"合计金额", 1134, "右", "Y"},
    });
}
}

void TransferServer::addGspReportSource(const QString &prefix, ProcFn rows)
{
    gspSources().insert(prefix, std::move(rows));
}

void TransferServer::registerAll()
{
    Migrations::add(QStringLiteral("transfers"), 1, QString::fromUtf8(SchemaV1));
    // A line's quantity in smallest units, exactly (NULL on older lines).
    Migrations::add(QStringLiteral("transfers"), 2, QStringLiteral("ALTER TABLE TransFormDetail ADD COLUMN MinQuan BIGINT;"));
    // A step of the print layouts, so it runs after their tables exist.
    Migrations::add(QStringLiteral("printlayout"), 3, seedTransferLayout);
    Procedures::add(QStringLiteral("hsp_TransFormAdd"), hsp_TransFormAdd);
    Procedures::add(QStringLiteral("hsp_TransFormDetailAdd"), hsp_TransFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_TransFormCheck"), hsp_TransFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowTransForm"), Lsp_BrowTransForm);
    Procedures::add(QStringLiteral("hsp_RPTGspDBReport"), hsp_RPTGspDBReport);
    Procedures::add(QStringLiteral("Hsp_StockToStoc"), Hsp_StockToStoc);

    DataEnv::addCommand({QStringLiteral("TransFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_TransFormAdd"),
                         {FormNoParam, StockIdParam, StockIdParam, {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte}, WithTransParam, OperParam},
                         false});
    DataEnv::addCommand({QStringLiteral("TransFormDetailAdd"), CmdKind::Procedure, QStringLiteral("hsp_TransFormDetailAdd"),
                         {FormNoParam, MediIdParam, BatchNoParam, UnitIdParam,
                          {QStringLiteral("Quantity"), ParamType::Money}, WithTransParam, OperParam,
                          {QStringLiteral("saleprice"), ParamType::Money}, {QStringLiteral("batchprice"), ParamType::Money},
                          {QStringLiteral("costprice"), ParamType::Money}, {QStringLiteral("usefuldate"), ParamType::Text, 20},
                          {QStringLiteral("MinQuan"), ParamType::Money}},
                         false});
    DataEnv::addCommand({QStringLiteral("TransFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_TransFormCheck"),
                         {FormNoParam, WithTransParam, OperParam}, false});
    DataEnv::addCommand(
        {QStringLiteral("SelTransForm"), CmdKind::Select,
         QStringLiteral("SELECT T.TransFormNo, T.FromStockID, T.ToStockID, T.CreateDate, T.CheckerID, T.Memo, "
                        "TRIM(U.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS UserInfo FROM TransForm T "
                        "INNER JOIN Users U ON T.UserID = U.UserID WHERE T.TransFormNo = ?"),
         {FormNoParam}, true});
    // Amounts are worked out by the window from the exact prices and quantity.
    DataEnv::addCommand(
        {QStringLiteral("SelTransFormDetail"), CmdKind::Select,
         QStringLiteral("SELECT D.BatchNo, D.Quantity, V.MediID, V.MediName, V.ClassInfo, V.BatchSale, "
                        "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS UnitInfo, V.Spec, D.saleprice, D.batchprice, "
                        "D.costprice, D.usefuldate, D.MinQuan FROM TransFormDetail D INNER JOIN MediUnit U ON D.UnitID = U.UnitID "
                        "INNER JOIN vMediInfo V ON D.MediID = V.MediID WHERE D.TransFormNo = ? ORDER BY D.Seq"),
         {FormNoParam}, true});
}
