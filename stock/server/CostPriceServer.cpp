// Cost-price correction bills on the database side. A line names a drug, a
// unit of its packaging rule, the unit's cost price when the line was entered
// and the price it is to have. Checking the bill sets the drug's three stored
// cost prices (smallest, base and largest unit) from the line's unit by the
// rule; no stock moves. A checked bill is never written or checked again.
#include "CostPriceServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UnitCost.h"

namespace {
// Amounts are Money counts of 1/10000 (BIGINT). A bill is checked once its
// CheckerID is not empty. Allocation shares are kept at the three levels of
// the drug's rule; the expiry is the "yyyy-MM-dd" text of the stock row.
// The by-drug settlement tables are keyed by the number their lists show.
const char *const SchemaV1 = R"SQL(
CREATE TABLE ModifyCPForm (
    ModifyCPFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP
);
CREATE TABLE ModifyCPFormDetail (
    ModifyCPFormNo VARCHAR(20) NOT NULL,
    Seq INTEGER NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    OldCostPrice BIGINT NOT NULL DEFAULT 0,
    NewCostPrice BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (ModifyCPFormNo, Seq)
);
CREATE INDEX IX_ModifyCPFormDetail_Medi ON ModifyCPFormDetail (MediID);
CREATE TABLE mediassign (
    mediid VARCHAR(20) NOT NULL,
    batchno VARCHAR(20) NOT NULL,
    usefuldate VARCHAR(10) NOT NULL,
    salerid VARCHAR(4) NOT NULL,
    minquan BIGINT NOT NULL DEFAULT 0,
    basequan BIGINT NOT NULL DEFAULT 0,
    maxquan BIGINT NOT NULL DEFAULT 0,
    operid VARCHAR(4) NOT NULL DEFAULT '',
    createdate TIMESTAMP,
    PRIMARY KEY (mediid, batchno, usefuldate, salerid)
);
CREATE TABLE t_billno (
    t_typeid VARCHAR(10) NOT NULL PRIMARY KEY,
    t_typename VARCHAR(50) NOT NULL,
    t_sign INTEGER
);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('01', '采购单据', 0);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0101', '采购订单', 2);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0102', '进货入库单', 3);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0103', '进货退货单', 4);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('02', '结款单据', 0);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0201', '进退货结款单', 13);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0202', '进退货按药品结款单', 14);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0203', '批发结款单', 15);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0204', '批发按药品结款单', 16);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('03', '调价及批发单据', 0);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0301', '售价调整单', 11);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0302', '批发订货单', 8);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0303', '批发销售单', 9);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0304', '批发退货单', 10);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('04', '库房单据', 0);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0401', '调拨单', 18);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0402', '报损单', 19);
INSERT INTO t_billno (t_typeid, t_typename, t_sign) VALUES ('0403', '升溢单', 20);
CREATE TABLE JkformByMedi (
    BjbymediNO VARCHAR(20) NOT NULL PRIMARY KEY,
    clientid VARCHAR(10) NOT NULL,
    createdate TIMESTAMP,
    restmoney BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    erasemoney BIGINT NOT NULL DEFAULT 0,
    lastmoney BIGINT NOT NULL DEFAULT 0,
    userid VARCHAR(4) NOT NULL DEFAULT '',
    checkerid VARCHAR(4) NOT NULL DEFAULT '',
    memo VARCHAR(255) NOT NULL DEFAULT ''
);
CREATE TABLE JKFormByMediDetail (
    BjByMediNo VARCHAR(20) NOT NULL,
    JHFormNo VARCHAR(20) NOT NULL DEFAULT '',
    MediId VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    SumMoney BIGINT NOT NULL DEFAULT 0,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    checkfLag VARCHAR(1) NOT NULL DEFAULT 'N'
);
CREATE INDEX IX_JKFormByMediDetail_No ON JKFormByMediDetail (BjByMediNo);
CREATE TABLE JkBsformByMedi (
    JkbsbymediNO VARCHAR(20) NOT NULL PRIMARY KEY,
    clientid VARCHAR(10) NOT NULL,
    createdate TIMESTAMP,
    restmoney BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    erasemoney BIGINT NOT NULL DEFAULT 0,
    lastmoney BIGINT NOT NULL DEFAULT 0,
    userid VARCHAR(4) NOT NULL DEFAULT '',
    checkerid VARCHAR(4) NOT NULL DEFAULT '',
    memo VARCHAR(255) NOT NULL DEFAULT ''
);
CREATE TABLE JKBsFormByMediDetail (
    JkBSbyMediNo VARCHAR(20) NOT NULL,
    BSFormNo VARCHAR(20) NOT NULL DEFAULT '',
    MediId VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    SumMoney BIGINT NOT NULL DEFAULT 0,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    checkfLag VARCHAR(1) NOT NULL DEFAULT 'N'
);
CREATE INDEX IX_JKBsFormByMediDetail_No ON JKBsFormByMediDetail (JkBSbyMediNo);
)SQL";

// The administrators' group holds the rights of the expiring-drug allocation
// (82) and the clearing of unchecked bills (81).
void grantAdminRights(Connection &c)
{
    // RightIndex is one text with a character per right. Right n sits at index n - 1, so the two
    // rights granted here are indexes 80 and 81.
    const RowSet rs = c.query(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'"));
    // Without the group's row there is nothing to grant, and the step ends normally instead of
    // failing.
    if (rs.isEmpty())
        return;
    QString rights = rs.value(0, 0).toString();
    // Assigning past the end of the text must not happen, so a short one is padded first: 60
    // characters get 22 zeros appended. A text of 82 or more keeps its length, and the other
    // rights keep their values.
    if (rights.size() < 82)
        rights = rights.leftJustified(82, QLatin1Char('0'));
    rights[80] = QLatin1Char('1');
    rights[81] = QLatin1Char('1');
    c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0001'"), {rights});
}

// The bill's header row locked; DbError when it is missing or checked.
void openBill(Connection &c, const QString &no)
{
    // Unlike the stock correction bills, no header column is needed afterwards, so the returned
    // state goes straight into the test. The first message is for a missing bill, the second for a
    // checked one.
    Procedures::requireOpenBill(Procedures::billHeader(c, QStringLiteral("ModifyCPForm"), QStringLiteral("ModifyCPFormNo"), no),
                                QStringLiteral("单据[%1]不存在。").arg(no),
                                QStringLiteral("单据[%1]已经复核，不能再修改或复核。").arg(no));
}

// hsp_ModifyCPFormAdd(@FormNo, @UserID, @Memo, @NewEdit, @WithTrans). NewEdit 1
// creates the bill; 0 re-writes an unchecked bill: its lines are dropped and
// the line calls that follow give the whole content again.
ProcResult hsp_ModifyCPFormAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString user = Procedures::argText(args, 1).trimmed();
    const QString memo = Procedures::argText(args, 2).trimmed();
    // An absent or non-numeric value reads as 0, so anything but 1 takes the re-write branch and
    // needs an existing bill.
    const int newEdit = args.value(3).toInt();
    if (no.isEmpty())
        throw DbError(QStringLiteral("单据号不能为空。"));
    // Header change and line removal belong together. A throw further down leaves before commit()
    // is reached.
    Transaction t(c);
    if (newEdit == 1) {
        // The lookup gives a readable message for a number already used; the primary key still
        // refuses the second of two simultaneous creations.
        if (c.scalar(QStringLiteral("SELECT ModifyCPFormNo FROM ModifyCPForm WHERE ModifyCPFormNo = ?"), {no}).isValid())
            throw DbError(QStringLiteral("单据[%1]已经存在。").arg(no));
        // CheckerID '' is what marks the bill as unchecked, and CheckDate stays NULL until the
        // check.
        c.exec(QStringLiteral("INSERT INTO ModifyCPForm (ModifyCPFormNo, Memo, CreateDate, UserID, CheckerID) "
                              "VALUES (?, ?, ?, ?, '')"),
               {no, memo, c.serverNow(), user});
    } else {
        // Must come before the two writes: neither statement tests CheckerID itself, so this call
        // alone keeps a checked bill from being changed. CreateDate is left as it was at creation.
        openBill(c, no);
        c.exec(QStringLiteral("UPDATE ModifyCPForm SET Memo = ?, UserID = ? WHERE ModifyCPFormNo = ?"), {memo, user, no});
        // From here until the first line call the bill has no lines, and hsp_ModifyCPFormCheck
        // refuses it in that state. Line numbering starts again at 1.
        c.exec(QStringLiteral("DELETE FROM ModifyCPFormDetail WHERE ModifyCPFormNo = ?"), {no});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_ModifyCPFormDetailAdd(@FormNo, @MediID, @UnitID, @OldCostPrice,
// @NewCostPrice, @WithTrans): one line of an unchecked bill.
ProcResult hsp_ModifyCPFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const Money oldCost = Procedures::argMoney(args, 3);
    const Money newCost = Procedures::argMoney(args, 4);
    openBill(c, no);
    StockLedger ledger(c);
    // A unit outside the drug's rule gives a negative index. It is refused at entry because the
    // check could not scale its price to the other units.
    if (ledger.rule(mediId).indexOf(unitId) < 0)
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    // Zero is refused as well as negative prices. The old price is not tested: it is kept for
    // display, and the check never reads it.
    if (newCost <= Money())
        throw DbError(QStringLiteral("药品[%1]的新成本价须大于0。").arg(mediId));
    c.exec(QStringLiteral("INSERT INTO ModifyCPFormDetail (ModifyCPFormNo, Seq, MediID, UnitID, OldCostPrice, NewCostPrice) "
                          "VALUES (?, (SELECT COALESCE(MAX(Seq), 0) + 1 FROM ModifyCPFormDetail WHERE ModifyCPFormNo = ?), "
                          "?, ?, ?, ?)"),
           {no, no, mediId, unitId, oldCost.toStored(), newCost.toStored()});
    return ProcResult::ok(0);
}

// hsp_ModifyCPFormCheck(@FormNo, @CheckerID, @WithTrans): sets every line's
// drug's cost prices from the line's unit, then stamps the checker.
ProcResult hsp_ModifyCPFormCheck(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString checker = Procedures::argText(args, 1).trimmed();
    // An empty checker would write '' into CheckerID, and the bill would still count as unchecked
    // after its prices had been booked.
    if (checker.isEmpty())
        throw DbError(QStringLiteral("复核员不能为空。"));
    Transaction t(c);
    // Inside the transaction, so that the tested state, the price updates and the checker's stamp
    // stand or fall together.
    openBill(c, no);
    // Seq order decides when a drug appears twice: each line overwrites all three prices, so the
    // last one entered wins, even if the lines name different units.
    const RowSet rs = c.query(QStringLiteral("SELECT MediID, UnitID, NewCostPrice FROM ModifyCPFormDetail "
                                             "WHERE ModifyCPFormNo = ? ORDER BY Seq"),
                              {no});
    // Stamping an empty bill would change no price and yet close it to further editing.
    if (rs.isEmpty())
        throw DbError(QStringLiteral("单据[%1]没有明细，不能复核。").arg(no));
    StockLedger ledger(c);
    for (int r = 0; r < rs.count(); ++r) {
        const QString mediId = rs.value(r, 0).toString().trimmed();
        const QString unitId = rs.value(r, 1).toString().trimmed();
        // The rule is read again rather than relied on from entry, since the drug may have been
        // given another one since. A unit no longer found stops the whole bill, including lines
        // already worked through.
        const PackRule &rule = ledger.rule(mediId);
        const int index = rule.indexOf(unitId);
        if (index < 0)
            throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
        // Only the new price counts. It is not compared with the drug's present cost, so a change
        // made after the line was entered is overwritten.
        const CostBills::CostPrices p = CostBills::costsFromUnit(rule, index, Money::fromStored(rs.value(r, 2)));
        c.exec(QStringLiteral("UPDATE MediInfo SET MinCostPrice = ?, BaseCostPrice = ?, MaxCostPrice = ? WHERE MediID = ?"),
               {p.minCost.toStored(), p.baseCost.toStored(), p.maxCost.toStored(), mediId});
    }
    // Last step before the commit: once CheckerID is filled, openBill turns away every later edit
    // or check of this bill.
    c.exec(QStringLiteral("UPDATE ModifyCPForm SET CheckerID = ?, CheckDate = ? WHERE ModifyCPFormNo = ?"),
           {checker, c.serverNow(), no});
    t.commit();
    return ProcResult::ok(0);
}

// The left joins keep bills whose operator or checker is not in Users; the name part is then
// empty, as in "0001-". FormNo is text, so the descending order is by character, not by numeric
// value.
ProcResult Lsp_BrowModifyCPForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT F.ModifyCPFormNo AS 单据号, SUBSTR(CAST(F.CreateDate AS VARCHAR(30)), 1, 10) AS 日期, "
        "F.UserID || '-' || COALESCE(U.UserName, '') AS 操作员, "
        "CASE WHEN F.CheckerID = '' THEN '' ELSE F.CheckerID || '-' || COALESCE(K.UserName, '') END AS 复核员, "
        "F.Memo AS 备注 FROM ModifyCPForm F LEFT JOIN Users U ON U.UserID = F.UserID "
        "LEFT JOIN Users K ON K.UserID = F.CheckerID ORDER BY F.ModifyCPFormNo DESC")));
}

// hsp_GetMediUnitPriceInfo(@MediID, @UnitID): one row for any drug and unit;
// the cost is 0 when the unit is not part of the drug's rule.
ProcResult hsp_GetMediUnitPriceInfo(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString unitId = Procedures::argText(args, 1).trimmed();
    // A refused lookup and a lookup without a price both end as an empty value and are returned as
    // 0. The caller gets its row either way, but cannot tell these cases from a stored cost of 0.
    std::optional<Money> cost;
    try {
        cost = UnitCost::unitCostPrice(c, mediId, unitId);
    } catch (const DbError &) {
        cost.reset();
    }
    return ProcResult::withRows(
        RowSet({QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("Unitcostprice")},
               {{mediId, unitId, cost.value_or(Money()).toStored()}}));
}
}

// Turns the price of one unit into the prices of the smallest, base and largest unit, in
// proportion to how many smallest units each holds. With 10 in the base unit and 100 in the
// largest, a base price of 5.00 gives 0.50, 5.00 and 50.00. levelIndex must be a valid level of
// the rule, so callers test indexOf first.
CostBills::CostPrices CostBills::costsFromUnit(const PackRule &rule, int levelIndex, Money cost)
{
    const Money per = rule.minPer(levelIndex);
    const auto scaled = [&](Money target) {
        // The line's own unit keeps its price as entered, and so does any other level of the same
        // size.
        if (target == per)
            return cost;
        // The product of two 64-bit counts can exceed 64 bits, hence the wider type; the division
        // brings it back to 1/10000. Rounding can lose value: 1.00 for a unit of 120 gives 83.33,
        // stored as 0.0083, and a price of 0.0001 for that unit gives 0 for the smallest.
        return Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(cost.raw()) * target.raw(), per.raw()));
    };
    // Each level is scaled from the entered price, not from its neighbour, so rounding errors do
    // not add up.
    return {scaled(rule.minPer(0)), scaled(rule.minPerBase()), scaled(rule.minPerMax())};
}

void CostBills::registerCostPrice()
{
    // The names are the link between the parts: the commands below refer to their procedure by
    // this text, so the two spellings must agree.
    Procedures::add(QStringLiteral("hsp_ModifyCPFormAdd"), hsp_ModifyCPFormAdd);
    Procedures::add(QStringLiteral("hsp_ModifyCPFormDetailAdd"), hsp_ModifyCPFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_ModifyCPFormCheck"), hsp_ModifyCPFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowModifyCPForm"), Lsp_BrowModifyCPForm);
    Procedures::add(QStringLiteral("hsp_GetMediUnitPriceInfo"), hsp_GetMediUnitPriceInfo);

    // Shared by the commands below. The lengths match the VARCHAR(20) and VARCHAR(4) columns the
    // values go into.
    const CmdParam no{QStringLiteral("ModifyCPFormNo"), ParamType::Text, 20};
    const CmdParam user{QStringLiteral("UserID"), ParamType::Text, 4};
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    // The handlers read their arguments by position, so this order has to match the indexes in
    // hsp_ModifyCPFormAdd: number 0, user 1, memo 2, NewEdit 3.
    DataEnv::addCommand({QStringLiteral("ModifyCPFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_ModifyCPFormAdd"),
                         {no, user, {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte}, withTrans},
                         false});
    // The second parameter is declared as UserID, but the handler takes it as the checker.
    DataEnv::addCommand({QStringLiteral("ModifyCPFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_ModifyCPFormCheck"),
                         {no, user, withTrans}, false});
    // CheckerID is returned bare, without a name, so an empty value shows directly that the bill
    // is unchecked.
    DataEnv::addCommand(
        {QStringLiteral("LoadModifyCPForm"), CmdKind::Select,
         QStringLiteral("SELECT F.ModifyCPFormNo, F.Memo, F.CreateDate AS CReateDate, "
                        "F.UserID || '-' || COALESCE(U.UserName, '') AS Users, F.CheckerID "
                        "FROM ModifyCPForm F LEFT JOIN Users U ON U.UserID = F.UserID WHERE F.ModifyCPFormNo = ?"),
         {no}, true});
    // Lines come sorted by drug, not by Seq as they were entered and as the check works through
    // them. A unit missing from MediUnit still shows its code, while the drug itself has to be in
    // vMediInfo.
    DataEnv::addCommand(
        {QStringLiteral("LoadModifyCPFormDetail"), CmdKind::Select,
         QStringLiteral("SELECT D.ModifyCPFormNo AS ModifyCPFormNO, D.MediID, M.MediName, M.ClassInfo AS MediClass, "
                        "D.UnitID || '-' || COALESCE(U.UnitName, '') AS Unit, M.Spec, D.OldCostPrice AS OldcostPrice, "
                        "D.NewCostPrice AS NewcostPrice, M.FactoryInfo AS Factory "
                        "FROM ModifyCPFormDetail D INNER JOIN vMediInfo M ON M.MediID = D.MediID "
                        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID WHERE D.ModifyCPFormNo = ? ORDER BY D.MediID"),
         {no}, true});
}

void CostBills::registerAll()
{
    const QString key = QStringLiteral("costbills");
    // The schema text holds Chinese bill names as UTF-8, so it is converted explicitly. It also
    // creates tables beyond the cost-price bills, among them `t_billno`, which the bill clearing
    // reads its kinds from.
    Migrations::add(key, 1, QString::fromUtf8(SchemaV1));
    // A function rather than SQL text, because the new rights text depends on the length and
    // content of the one already stored.
    Migrations::add(key, 2, grantAdminRights);
    registerCostPrice();
    registerDqAssign();
    registerBillDel();
}
