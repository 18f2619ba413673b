// Branch stores (FdInfo): read one for the dialog, save, the new row for the
// list, and the price rows a new store starts with.
//
// The database password stays readable in FdInfo (the exchange copies the
// table and the connection to a store needs it back), but it never leaves
// the table through these commands: the dialog learns only whether one is
// stored, and an edit keeps it unless a new one is given.
#include "DataEnv.h"
#include "DbError.h"
#include "PartnersServer.h"
#include "Procedures.h"

namespace {
using Procedures::argText;

const CmdParam FdIdParam{QStringLiteral("@FdID"), ParamType::Text, 10};

// hsp_UpdatePayMode(@fdID, @fdName, @address, @telephone, @iporwebname,
// @memo, @fdtype 0-2, @localflag, @NewEdit 1 new / 0 edit, @UserID,
// @FddataBase, @PWD (NULL keeps the stored one), @DataPort, @UserName,
// @TimeOut). A new store never replaces an existing one. Errors name no value
// of the row, since the row holds the password.
ProcResult hsp_UpdatePayMode(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    bool ok = false;
    const int type = argText(args, 6).trimmed().toInt(&ok);
    const bool isNew = args.value(8).toInt() == 1;
    if (id.isEmpty())
        throw DbError(QStringLiteral("分店编号不能为空。"));
    if (!ok || type < 0 || type > 2)
        throw DbError(QStringLiteral("分店类型不正确，请选择分店类型。"));
    const QVariant pwd = args.value(11).isNull() ? QVariant() : QVariant(argText(args, 11));
    const int localFlag = args.value(7).toInt() != 0 ? 1 : 0;
    QVariantList values{argText(args, 1).trimmed(), argText(args, 2).trimmed(),  argText(args, 3).trimmed(),
                        argText(args, 4).trimmed(), argText(args, 5).trimmed(),  type,
                        localFlag,                  argText(args, 10).trimmed(), argText(args, 12).trimmed(),
                        argText(args, 13).trimmed(), args.value(14).isNull() ? QVariant() : QVariant(args.value(14).toInt())};
    Transaction t(c);
    if (isNew) {
        if (c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?") + Dialect::forUpdate(c.engine()), {id})
                .isValid())
            throw DbError(QStringLiteral("已有此分店编号（%1）...").arg(id));
        values.prepend(id);
        values << pwd;
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, address, telephone, iporwebname, memo, FdType, "
                              "localflag, FdDatabase, DataPort, Loginname, TimeOut, PWD) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values);
    } else {
        int changed = 0;
        if (pwd.isNull()) {
            values << id;
            changed = c.exec(QStringLiteral("UPDATE FdInfo SET FdName = ?, address = ?, telephone = ?, iporwebname = ?, "
                                            "memo = ?, FdType = ?, localflag = ?, FdDatabase = ?, DataPort = ?, "
                                            "Loginname = ?, TimeOut = ? WHERE FdID = ?"),
                             values);
        } else {
            values << pwd << id;
            changed = c.exec(QStringLiteral("UPDATE FdInfo SET FdName = ?, address = ?, telephone = ?, iporwebname = ?, "
                                            "memo = ?, FdType = ?, localflag = ?, FdDatabase = ?, DataPort = ?, "
                                            "Loginname = ?, TimeOut = ?, PWD = ? WHERE FdID = ?"),
                             values);
        }
        if (changed != 1)
            throw DbError(QStringLiteral("分店 '%1' 不存在。").arg(id));
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_UpdateFdPrice(@FdID): the store's price row of every drug unit it
// lacks, copied from the drug's own prices, in one statement.
ProcResult Hsp_UpdateFdPrice(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    if (!c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?"), {id}).isValid())
        throw DbError(QStringLiteral("分店 '%1' 不存在。").arg(id));
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "SELECT ?, P.MediID, P.UnitID, P.SalePrice, P.BatchPrice, P.BatchPrice1, P.BatchPrice2 "
                          "FROM MediPriceInfo P WHERE NOT EXISTS (SELECT 1 FROM MediPriceByFd B "
                          "WHERE B.FdID = ? AND B.MediID = P.MediID AND B.UnitID = P.UnitID)"),
           {id, id});
    return ProcResult::ok(0);
}

// The branch-store list's columns; the password only as a mask.
QString storeListSelect()
{
    return QStringLiteral("SELECT FdID AS \"分店编号\", FdName AS \"分店名称\", address AS \"地址\", "
                          "telephone AS \"电话\", iporwebname AS \"域名\", FdType AS \"总店标志\", "
                          "localflag AS \"本店标志\", FdDatabase AS \"分店数据库\", Loginname AS \"用户名\", "
                          "CASE WHEN PWD IS NULL OR PWD = '' THEN '' ELSE '******' END AS \"数据库密码\", "
                          "DataPort AS \"数据库端口\", TimeOut AS \"数据延时\", memo AS \"备注\" FROM FdInfo ");
}
}

void PartnersServer::registerStores()
{
    Procedures::add(QStringLiteral("hsp_UpdatePayMode"), hsp_UpdatePayMode);
    Procedures::add(QStringLiteral("Hsp_UpdateFdPrice"), Hsp_UpdateFdPrice);

    // Everything the dialog shows; HasPwd says whether a password is stored.
    DataEnv::addCommand({QStringLiteral("SelPayMode"), CmdKind::Select,
                         QStringLiteral("SELECT FdID, FdName, address, telephone, iporwebname, memo, FdType, localflag, "
                                        "FdDatabase, DataPort, Loginname, TimeOut, "
                                        "CASE WHEN PWD IS NULL OR PWD = '' THEN 0 ELSE 1 END AS HasPwd "
                                        "FROM FdInfo WHERE FdID = ?"),
                         {FdIdParam}, true});
    DataEnv::addCommand({QStringLiteral("PayModeSel"), CmdKind::Select, storeListSelect() + QStringLiteral("WHERE FdID = ?"),
                         {FdIdParam}, true});
    DataEnv::addCommand({QStringLiteral("UpatePayMode"), CmdKind::Procedure, QStringLiteral("hsp_UpdatePayMode"),
                         {{QStringLiteral("@fdID"), ParamType::Text, 10},
                          {QStringLiteral("@fdName"), ParamType::Text, 255},
                          {QStringLiteral("@address"), ParamType::Text, 255},
                          {QStringLiteral("@telephone"), ParamType::Text, 255},
                          {QStringLiteral("@iporwebname"), ParamType::Text, 255},
                          {QStringLiteral("@memo"), ParamType::Text, 255},
                          {QStringLiteral("@fdtype"), ParamType::Text, 6},
                          {QStringLiteral("@localflag"), ParamType::Byte},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 4},
                          {QStringLiteral("@FddataBase"), ParamType::Text, 50},
                          {QStringLiteral("@PWD"), ParamType::Text, 50},
                          {QStringLiteral("@DataPort"), ParamType::Text, 50},
                          {QStringLiteral("@UserName"), ParamType::Text, 50},
                          {QStringLiteral("@TimeOut"), ParamType::Int}},
                         false});
    DataEnv::addCommand(
        {QStringLiteral("UpdateFdPrice"), CmdKind::Procedure, QStringLiteral("Hsp_UpdateFdPrice"), {FdIdParam}, false});
}
