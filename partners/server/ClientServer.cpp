// Wholesale clients: read one, save (insert or update), the new row for the
// list, and the delete that the client's in-use list guards.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "UseList.h"

#include <QDateTime>

namespace {
using Procedures::argText;

// Shared by the four commands registered below, so the client number has one name, type and length
// in each of them.
const CmdParam ClientIdParam{QStringLiteral("@ClientID"), ParamType::Text, 10};

// hsp_UpdateClient(@ClientID, @ClientName, @LocalInfo, @LinkMan, @Fax,
// @TelePhone, @AddRess, @Memo, @BatchLevel 0-2, @NewEdit 1 new / 0 edit,
// @UserID, @HelpCode). A new client never replaces an existing one.
ProcResult hsp_UpdateClient(Connection &c, QVariantList &args)
{
    // Arguments are read by position, in the parameter order of the UpdateClientInfo command: 0 is
    // the number, 8 the batch level, 9 the new/edit flag, 11 the help code. A parameter moved
    // there must be moved here too.
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    bool ok = false;
    // Text that is empty or not a number converts to 0, which is a valid level, so ok has to be
    // tested along with the range.
    const int level = argText(args, 8).trimmed().toInt(&ok);
    // Any value but 1, a missing one included, counts as an edit and so never inserts a row.
    const bool isNew = args.value(9).toInt() == 1;
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("客户编号和名称不能为空。"));
    if (!ok || level < 0 || level > 2)
        throw DbError(QStringLiteral("批发级别不正确。"));
    // The nine values that both statements share, in the column order from ClientName to HelpCode.
    // Each branch only adds what its own placeholders need around them.
    QVariantList values{name, argText(args, 2).trimmed(), argText(args, 3).trimmed(), argText(args, 4).trimmed(),
                        argText(args, 5).trimmed(), argText(args, 6).trimmed(), argText(args, 7).trimmed(), level,
                        argText(args, 11).trimmed()};
    // The existence test and the write share one transaction, and each refusal below throws before
    // the commit.
    Transaction t(c);
    if (isNew) {
        if (c.scalar(QStringLiteral("SELECT ClientID FROM Client WHERE ClientID = ?") + Dialect::forUpdate(c.engine()),
                     {id})
                .isValid())
            throw DbError(QStringLiteral("已有此客户编码（%1）...").arg(id));
        // With the number in front and the creation time at the end, the nine values become the
        // eleven that the INSERT binds.
        values.prepend(id);
        // Only a new client gets a creation time; the UPDATE leaves the column out, so an edit
        // keeps the first one.
        values << QDateTime::currentDateTime();
        c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, LocalInfo, LinkMan, Fax, Telephone, Address, "
                              "Memo, BatchLevel, HelpCode, CreateDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values);
    } else {
        // The number goes last here, as the tenth value, because the WHERE clause holds the last
        // placeholder.
        values << id;
        // The row count doubles as the existence test: 0 means that no client has this number.
        // PostgreSQL counts matched rows, so saving unchanged values still gives 1.
        if (c.exec(QStringLiteral("UPDATE Client SET ClientName = ?, LocalInfo = ?, LinkMan = ?, Fax = ?, Telephone = ?, "
                                  "Address = ?, Memo = ?, BatchLevel = ?, HelpCode = ? WHERE ClientID = ?"),
                   values)
            != 1)
            throw DbError(QStringLiteral("客户 '%1' 不存在。").arg(id));
    }
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_SelClientInfo(@ClientID): the client under the client list's column names.
ProcResult Lsp_SelClientInfo(Connection &c, QVariantList &args)
{
    // Stored levels count from 0 and the labels from 1, so level 1 reads '2-二级批发价'; another number
    // is shown as it stands. An unknown client gives no row.
    RowSet rs = c.query(
        QStringLiteral(
            "SELECT ClientID AS \"客户编号\", ClientName AS \"客户名称\", HelpCode AS \"助记符\", CreateDate AS \"创建日期\", "
            "LocalInfo AS \"所在区域\", LinkMan AS \"联系人\", Fax AS \"传真\", Telephone AS \"电话\", "
            "CASE BatchLevel WHEN 0 THEN '1-一级批发价' WHEN 1 THEN '2-二级批发价' WHEN 2 THEN '3-三级批发价' "
            "ELSE CAST(BatchLevel AS VARCHAR(6)) END AS \"批发级别\", "
            "Address AS \"地址\", SaleMoney AS \"销售金额\", THMoney AS \"退货金额\", SettleMoney AS \"结帐金额\", "
            "EraseMoney AS \"抹零金额\", Memo AS \"备注\" FROM Client WHERE ClientID = ?"),
        {argText(args, 0).trimmed()});
    // These names must equal the column aliases of the SELECT above. The row set is moved from, so
    // rs must not be read afterwards.
    return ProcResult::withRows(std::move(rs).withMoney(
        {QStringLiteral("销售金额"), QStringLiteral("退货金额"), QStringLiteral("结帐金额"), QStringLiteral("抹零金额")}));
}

// Lsp_DelClient(@ClientID): 0 when deleted, 1 when a table of the client's
// in-use list names it (then nothing is deleted).
ProcResult Lsp_DelClient(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    // A client in use is reported through the result code, not a DbError as in hsp_UpdateClient,
    // so the caller has to look at the code.
    return ProcResult::ok(UseList::deleteUnlessUsed(c, QStringLiteral("ClientID"), QStringLiteral("Client"), id) ? 0 : 1);
}
}

void PartnersServer::registerClients()
{
    Procedures::add(QStringLiteral("hsp_UpdateClient"), hsp_UpdateClient);
    Procedures::add(QStringLiteral("Lsp_SelClientInfo"), Lsp_SelClientInfo);
    Procedures::add(QStringLiteral("Lsp_DelClient"), Lsp_DelClient);

    // Gives the table's own column names and the bare level number, where SelClientInfo gives list
    // headings and a level label. The closing flag is true for the commands here that return rows.
    DataEnv::addCommand({QStringLiteral("ClientInfoSel"), CmdKind::Select,
                         QStringLiteral("SELECT ClientID, ClientName, CreateDate, LocalInfo, LinkMan, Fax, Telephone, "
                                        "BatchLevel, Address, SaleMoney, THMoney, SettleMoney, EraseMoney, Memo, HelpCode "
                                        "FROM Client WHERE ClientID = ?"),
                         {ClientIdParam}, true});
    DataEnv::addCommand({QStringLiteral("UpdateClientInfo"), CmdKind::Procedure, QStringLiteral("hsp_UpdateClient"),
                         {ClientIdParam,
                          {QStringLiteral("@ClientName"), ParamType::Text, 80},
                          {QStringLiteral("@LocalInfo"), ParamType::Text, 40},
                          {QStringLiteral("@LinkMan"), ParamType::Text, 100},
                          {QStringLiteral("@Fax"), ParamType::Text, 100},
                          {QStringLiteral("@TelePhone"), ParamType::Text, 100},
                          {QStringLiteral("@AddRess"), ParamType::Text, 90},
                          {QStringLiteral("@Memo"), ParamType::Text, 255},
                          {QStringLiteral("@BatchLevel"), ParamType::Byte},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 4},
                          {QStringLiteral("@HelpCode"), ParamType::Text, 20}},
                         false});
    DataEnv::addCommand(
        {QStringLiteral("SelClientInfo"), CmdKind::Procedure, QStringLiteral("Lsp_SelClientInfo"), {ClientIdParam}, true});
    DataEnv::addCommand(
        {QStringLiteral("DelClient"), CmdKind::Procedure, QStringLiteral("Lsp_DelClient"), {ClientIdParam}, false});
}
