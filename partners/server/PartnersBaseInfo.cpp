// The master-data lists (suppliers, clients, branch stores, warehouses,
// members), the warehouse save and delete, and the member points reset.
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "UseList.h"

namespace {
using Procedures::argText;

// Shared by the warehouse commands that take an id; the length equals the width of
// StockList.StockID.
const CmdParam StockIdParam{QStringLiteral("@StockID"), ParamType::Text, 10};

// The member list under the column names of its command; "Refresh" of the
// member list reads it.
const char *const MemberViewV3 = R"SQL(
CREATE VIEW VBrowHyInfo AS
SELECT H.HyID AS "会员编号", H.HyName AS "会员姓名", H.Sex AS "性别", H.CsDate AS "出生日期",
       H.CardId AS "身份证号", H.TelePhone AS "电话", H.Address AS "住址", H.HyXfMoney AS "剩余消费金额",
       H.HyJf AS "会员积分", H.Createdate AS "创建日期",
       CASE H.UsingFlag WHEN '0' THEN '0-正在使用' WHEN '1' THEN '1-停止使用' WHEN '2' THEN '2-暂停使用'
            ELSE H.UsingFlag END AS "使用状态",
       H.UserID AS "办理人",
       CASE WHEN H.FdID IS NULL THEN NULL ELSE H.FdID || '-' || COALESCE(F.FdName, '') END AS "分店编号",
       H.Memo AS "备注"
FROM HyInfo H
LEFT JOIN FdInfo F ON F.FdID = H.FdID;
)SQL";

// This expression is pasted into several SELECT texts in place of %1. Its four codes are the ones
// Hsp_UpdateStockList accepts, so a new type needs a change in both. A code outside them is shown
// as its bare number.
const char *const StockTypeText =
    "CASE StockType WHEN 0 THEN '0-零售库房' WHEN 1 THEN '1-批发库房' WHEN 2 THEN '2-储药库房' "
    "WHEN 3 THEN '3-赠品库房' ELSE CAST(StockType AS VARCHAR(6)) END";

// Column names are given in the query because the caller sees them as they are. The four amounts
// come out of the table as ten-thousandths, and withMoney finds them by these names, so a renamed
// alias has to be changed in both places.
ProcResult Lsp_BrowGHSInfo(Connection &c, QVariantList &)
{
    RowSet rs = c.query(QStringLiteral(
        "SELECT GHSID AS \"供货商编号\", GHSName AS \"供货商名称\", HelpCode AS \"助记符\", CreateDate AS \"创建日期\", "
        "LocalInfo AS \"所在区域\", LinkMan AS \"联系人\", Fax AS \"传真\", Telephone AS \"电话\", Address AS \"地址\", "
        "THMoney AS \"退货金额\", JHMoney AS \"进货金额\", SettleMoney AS \"结帐金额\", EraseMoney AS \"抹零金额\", "
        "Memo AS \"备注\", GhsType AS \"供货商类型\", Yyzz AS \"营业执照\", MediJyzXkz AS \"药品经营许可证\", "
        "Gsp AS \"GSP认证\", SwDjz AS \"税务登记证\", Zlbzxy AS \"质量保证协议\", Sptmz AS \"商品条码证\", "
        "YlqxScxkz AS \"医疗器械生产许可证\", YlqxJyxkz AS \"医疗器械经营许可证\", Wsxkz AS \"卫生许可证\", "
        "Hgghfda AS \"合格供货方档案\", Zltxzm AS \"质量体系证明\", Ybnsr AS \"一般纳税人\", "
        "Zzjgdmz AS \"组织机构代码证\", Ypscxkz AS \"药品生产许可证\", XkZBh AS \"许可证编号\", "
        "Yyzzbh AS \"营业执照编号\", GspGmpBh AS \"gspgmp编号\", HtFrom AS \"合同开始时间\", HtTo AS \"合同结束时间\" "
        "FROM GHS ORDER BY GHSID"));
    return ProcResult::withRows(std::move(rs).withMoney({QStringLiteral("退货金额"), QStringLiteral("进货金额"),
                                               QStringLiteral("结帐金额"), QStringLiteral("抹零金额")}));
}

// The shown batch level is one higher than the stored one: BatchLevel 0 appears as "1-一级批发价" and 2
// as "3-三级批发价". Code that takes a level back from this text must subtract one.
ProcResult Lsp_BrowClientInfo(Connection &c, QVariantList &)
{
    RowSet rs = c.query(QStringLiteral(
        "SELECT ClientID AS \"客户编号\", ClientName AS \"客户名称\", HelpCode AS \"助记符\", CreateDate AS \"创建日期\", "
        "LocalInfo AS \"所在区域\", LinkMan AS \"联系人\", Fax AS \"传真\", Telephone AS \"电话\", "
        "CASE BatchLevel WHEN 0 THEN '1-一级批发价' WHEN 1 THEN '2-二级批发价' WHEN 2 THEN '3-三级批发价' "
        "ELSE CAST(BatchLevel AS VARCHAR(6)) END AS \"批发级别\", "
        "Address AS \"地址\", SaleMoney AS \"销售金额\", THMoney AS \"退货金额\", SettleMoney AS \"结帐金额\", "
        "EraseMoney AS \"抹零金额\", Memo AS \"备注\" FROM Client ORDER BY ClientID"));
    return ProcResult::withRows(std::move(rs).withMoney({QStringLiteral("销售金额"), QStringLiteral("退货金额"),
                                               QStringLiteral("结帐金额"), QStringLiteral("抹零金额")}));
}

// The member list reads the view, so the list and its "Refresh" agree.
ProcResult Lsp_BrowHyInfo(Connection &c, QVariantList &)
{
    // The view itself has no order, so the sort is made here. HyID is text, so ids sort as text
    // and "10" comes before "9".
    RowSet rs = c.query(QStringLiteral("SELECT * FROM VBrowHyInfo WHERE 1=1 ORDER BY \"会员编号\""));
    return ProcResult::withRows(std::move(rs).withMoney({QStringLiteral("剩余消费金额"), QStringLiteral("会员积分")}));
}

// Hsp_UpdateStockList(@StockID, @StockName, @StockType 0-3, @Memo, @NewEdit 1 new / 0 edit, @UserID)
ProcResult Hsp_UpdateStockList(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    bool ok = false;
    // The type arrives as text and must be a plain number. "2" is accepted, while an empty text or
    // a label such as "2-储药库房" leaves ok false and is refused below, so a caller has to cut the
    // label off first.
    const int type = argText(args, 2).trimmed().toInt(&ok);
    const QString memo = argText(args, 3).trimmed();
    const bool isNew = args.value(4).toInt() == 1;
    // All input checks come before the first statement, so refused input leaves the table as it
    // was.
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("库房编号和名称不能为空。"));
    if (!ok || type < 0 || type > 3)
        throw DbError(QStringLiteral("库房类型不正确。"));
    if (isNew) {
        // StockID is the primary key and cannot be NULL, so a valid value here means that the row
        // exists. The check gives the user a clear message in place of the key error that the
        // INSERT would raise.
        if (c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {id}).isValid())
            throw DbError(QStringLiteral("已有此库房编码（%1）...").arg(id));
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType, Memo) VALUES (?, ?, ?, ?)"),
               {id, name, type, memo});
    } else if (c.exec(QStringLiteral("UPDATE StockList SET StockName = ?, StockType = ?, Memo = ? WHERE StockID = ?"),
                      {name, type, memo, id}) != 1) {
        // The key matches one row at most, so a count other than 1 is taken as a missing
        // warehouse. An edit never creates one.
        throw DbError(QStringLiteral("库房 '%1' 不存在。").arg(id));
    }
    return ProcResult::ok(0);
}

// Lsp_DelStockList(@StockID): 0 when deleted, 1 when a row of the warehouse's
// in-use list names it (then nothing is deleted).
ProcResult Lsp_DelStockList(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    // The first argument picks the in-use list that registerBaseInfo fills under "StockID"; a true
    // result means the row was deleted and becomes 0 for the caller.
    return ProcResult::ok(UseList::deleteUnlessUsed(c, QStringLiteral("StockID"), QStringLiteral("StockList"), id) ? 0 : 1);
}

// Lsp_ClearHyJf(@UserID, @Operation): every member's points become 0 (their
// consumption amounts stay), with one operation-log entry, all or nothing.
ProcResult Lsp_ClearHyJf(Connection &c, QVariantList &args)
{
    // The reset and its log entry share this transaction. If writing the log throws, the commit is
    // not reached.
    Transaction t(c);
    // There is no WHERE on purpose of the command: members of every store and every status are
    // reset, and the old points are not kept in the log entry.
    c.exec(QStringLiteral("UPDATE HyInfo SET HyJf = 0"));
    // The log procedure takes the text first and the user second, the reverse of this procedure's
    // own arguments.
    Procedures::call(c, QStringLiteral("hsp_WriteOperationLog"), {argText(args, 1), argText(args, 0)});
    t.commit();
    return ProcResult::ok(0);
}
}

void PartnersServer::registerBaseInfo()
{
    // Step 3 continues the "partners" series whose steps 1 and 2 registerSchema adds. The view
    // reads HyInfo from step 1 and also FdInfo, which is not one of that step's tables and has to
    // be there as well.
    Migrations::add(QStringLiteral("partners"), 3, QString::fromUtf8(MemberViewV3));

    // Stock, gift stock, opening stock and the drugs' storage place and
    // counter group name warehouses; bill tables are added by their subsystems.
    // The stock bills' tables are named here: their library sits below this list.
    for (const char *table : {"Stock", "StockZp", "StockInit", "LossForm", "PHForm", "PDForm", "PdByBatchNo"})
        UseList::add(QStringLiteral("StockID"), QString::fromLatin1(table), QStringLiteral("StockID"));
    // A transfer names two warehouses, so each column gets its own entry. Being the source or the
    // target of one transfer is enough to keep a warehouse from being deleted.
    UseList::add(QStringLiteral("StockID"), QStringLiteral("TransForm"), QStringLiteral("FromStockID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("TransForm"), QStringLiteral("ToStockID"));
    // The last argument is the column that holds the warehouse id. MediInfo has it under two names
    // of its own, and a new table that refers to a warehouse needs an entry here too, or the
    // delete would not notice it.
    UseList::add(QStringLiteral("StockID"), QStringLiteral("MediInfo"), QStringLiteral("Stock"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("MediInfo"), QStringLiteral("LsGz"));

    // The commands below find these procedures by name, so each text must be the same in both
    // places.
    Procedures::add(QStringLiteral("Lsp_BrowGHSInfo"), Lsp_BrowGHSInfo);
    Procedures::add(QStringLiteral("Lsp_BrowClientInfo"), Lsp_BrowClientInfo);
    Procedures::add(QStringLiteral("Lsp_BrowHyInfo"), Lsp_BrowHyInfo);
    Procedures::add(QStringLiteral("Hsp_UpdateStockList"), Hsp_UpdateStockList);
    Procedures::add(QStringLiteral("Lsp_DelStockList"), Lsp_DelStockList);
    Procedures::add(QStringLiteral("Lsp_ClearHyJf"), Lsp_ClearHyJf);

    DataEnv::addCommand({QStringLiteral("BrowGHSInfo"), CmdKind::Procedure, QStringLiteral("Lsp_BrowGHSInfo"), {}, true});
    DataEnv::addCommand(
        {QStringLiteral("BrowClientInfo"), CmdKind::Procedure, QStringLiteral("Lsp_BrowClientInfo"), {}, true});
    DataEnv::addCommand({QStringLiteral("BrowHyInfo"), CmdKind::Procedure, QStringLiteral("Lsp_BrowHyInfo"), {}, true});
    // The database password of a store never leaves the table through the list.
    DataEnv::addCommand({QStringLiteral("BrowPayMode"), CmdKind::Select,
                         QStringLiteral("SELECT FdID AS \"分店编号\", FdName AS \"分店名称\", address AS \"地址\", "
                                        "telephone AS \"电话\", iporwebname AS \"域名\", FdType AS \"总店标志\", "
                                        "localflag AS \"本店标志\", FdDatabase AS \"分店数据库\", Loginname AS \"用户名\", "
                                        "CASE WHEN PWD IS NULL OR PWD = '' THEN '' ELSE '******' END AS \"数据库密码\", "
                                        "DataPort AS \"数据库端口\", TimeOut AS \"数据延时\", memo AS \"备注\" "
                                        "FROM FdInfo ORDER BY FdID"),
                         {}, true});

    // The text ends with a space and without a condition, so that the two commands below can
    // append ORDER BY or WHERE to it.
    const QString stockList = QStringLiteral("SELECT StockID AS \"库房编码\", StockName AS \"库房名称\", %1 AS \"库房类型\", "
                                             "Memo AS \"备注\" FROM StockList ")
                                  .arg(QString::fromUtf8(StockTypeText));
    DataEnv::addCommand({QStringLiteral("BrowStockList"), CmdKind::Select, stockList + QStringLiteral("ORDER BY StockID"),
                         {}, true});
    // Built on the same text as BrowStockList, so a single warehouse read again has the same
    // columns as its row in the list.
    DataEnv::addCommand({QStringLiteral("StockListSel"), CmdKind::Select, stockList + QStringLiteral("WHERE StockID = ?"),
                         {StockIdParam}, true});
    // Here the columns keep their table names, but stocktype is still the labelled text, such as
    // "1-批发库房", and not the stored number.
    DataEnv::addCommand({QStringLiteral("SelStockList"), CmdKind::Select,
                         QStringLiteral("SELECT StockID, StockName, %1 AS stocktype, Memo FROM StockList WHERE StockID = ?")
                             .arg(QString::fromUtf8(StockTypeText)),
                         {StockIdParam}, true});
    // The order is the one in which Hsp_UpdateStockList reads its arguments. @StockType is text
    // because the procedure does its own number check.
    DataEnv::addCommand({QStringLiteral("UpdateStockList"), CmdKind::Procedure, QStringLiteral("Hsp_UpdateStockList"),
                         {StockIdParam,
                          {QStringLiteral("@StockName"), ParamType::Text, 40},
                          {QStringLiteral("@StockType"), ParamType::Text, 6},
                          {QStringLiteral("@Memo"), ParamType::Text, 255},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 4}},
                         false});
    DataEnv::addCommand({QStringLiteral("DelStockList"), CmdKind::Procedure, QStringLiteral("Lsp_DelStockList"),
                         {StockIdParam}, false});
    // @UserID comes first and @Operation second, as Lsp_ClearHyJf reads them by position.
    DataEnv::addCommand({QStringLiteral("ClearHyJf"), CmdKind::Procedure, QStringLiteral("Lsp_ClearHyJf"),
                         {{QStringLiteral("@UserID"), ParamType::Text, 4},
                          {QStringLiteral("@Operation"), ParamType::Text, 100}},
                         false});
}
