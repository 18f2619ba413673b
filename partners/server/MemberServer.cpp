// Members (HyInfo): read one, the free-code test, save (insert or update),
// the new row for the list and the delete that the member's in-use list
// guards. The member data may live in another store's database: the save
// runs on whichever connection the caller gives it.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "UseList.h"

#include <QDate>
#include <QDateTime>

namespace {
using Procedures::argText;

// One definition of the member id parameter for all the commands below that take it. Its length of
// 18 is the width of HyInfo.HyID and has to change together with that column.
const CmdParam HyIdParam{QStringLiteral("@HyID"), ParamType::Text, 18};

// A null, an empty text or anything else that does not convert to a valid date becomes a null that
// still has the date type, so an unknown birthday is stored as NULL and does not stop the save.
QVariant dateOrNull(const QVariant &v)
{
    const QDate d = v.toDate();
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// The same rule as dateOrNull for a value with a time part; the save uses it for Createdate.
QVariant dateTimeOrNull(const QVariant &v)
{
    const QDateTime d = v.toDateTime();
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDateTime>());
}

// hsp_UpdateHy(@HyID, @HyName, @Sex, @CsDate, @CardId, @TelePhone, @Address,
// @HyXfMoney, @HyJf, @Createdate, @UsingFlag, @UserID, @Fdid, @Memo,
// @NewEdit 1 new / 0 edit). A new member never replaces an existing one.
// Balance and points given as NULL keep the stored values (0 for a new
// member), so a counter's booking between opening and saving survives; a
// balance or points value that changes is written to the operation log.
ProcResult hsp_UpdateHy(Connection &c, QVariantList &args)
{
    // The id is trimmed here and in the read and delete procedures, so " 1001 " and "1001" name
    // the same member.
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    // Only 1 means a new member. A missing, null or other value is handled as an edit and then
    // fails if the id has no row.
    const bool isNew = args.value(14).toInt() == 1;
    const QString user = argText(args, 11).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("会员编号和姓名不能为空。"));
    // The null test is kept apart from the amount because the two mean different things: a given 0
    // overwrites the stored balance, while NULL leaves it as it is.
    const bool hasMoney = !args.value(7).isNull();
    const bool hasPoints = !args.value(8).isNull();
    const Money money = Money::fromStored(args.value(7));
    const Money points = Money::fromStored(args.value(8));
    // These eleven values follow the column order of both statements below. The INSERT puts the id
    // in front and the two amounts behind; the UPDATE adds the two amounts and then the id for its
    // WHERE. A new column has to be added at the same place in this list and in both statements.
    const QVariantList values{name,
                              argText(args, 2).trimmed(),
                              dateOrNull(args.value(3)),
                              argText(args, 4).trimmed(),
                              argText(args, 5).trimmed(),
                              argText(args, 6).trimmed(),
                              dateTimeOrNull(args.value(9)),
                              argText(args, 10).trimmed(),
                              user,
                              argText(args, 12).trimmed(),
                              argText(args, 13).trimmed()};
    Transaction t(c);
    // The old amounts are read inside the transaction, with the suffix that Dialect::forUpdate
    // gives for the engine, because an edit with NULL amounts writes these very values back. A
    // booking that slipped in between this read and the UPDATE would be lost.
    const RowSet old = c.query(QStringLiteral("SELECT HyXfMoney, HyJf FROM HyInfo WHERE HyID = ?")
                                   + Dialect::forUpdate(c.engine()),
                               {id});
    // For a new member both stay 0, so an opening balance counts as a change and is logged as a
    // step up from 0.
    Money oldMoney, oldPoints;
    if (isNew) {
        if (!old.isEmpty())
            throw DbError(QStringLiteral("已有此会员编号（%1）...").arg(id));
        QVariantList row = values;
        row.prepend(id);
        row << money.toStored() << points.toStored();
        c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, Sex, CsDate, CardId, TelePhone, Address, Createdate, "
                              "UsingFlag, UserID, FdID, Memo, HyXfMoney, HyJf) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               row);
    } else {
        if (old.isEmpty())
            throw DbError(QStringLiteral("会员 '%1' 不存在。").arg(id));
        oldMoney = Money::fromStored(old.value(0, 0));
        oldPoints = Money::fromStored(old.value(0, 1));
        QVariantList row = values;
        // With a stored balance of 500000 (50 in ten-thousandths) and NULL given, 500000 is
        // written again; with 300000 given, that replaces it.
        row << (hasMoney ? money : oldMoney).toStored() << (hasPoints ? points : oldPoints).toStored() << id;
        c.exec(QStringLiteral("UPDATE HyInfo SET HyName = ?, Sex = ?, CsDate = ?, CardId = ?, TelePhone = ?, Address = ?, "
                              "Createdate = ?, UsingFlag = ?, UserID = ?, FdID = ?, Memo = ?, HyXfMoney = ?, HyJf = ? "
                              "WHERE HyID = ?"),
               row);
    }
    const Money newMoney = hasMoney ? money : oldMoney;
    const Money newPoints = hasPoints ? points : oldPoints;
    // A change of either amount logs both pairs. Balance 50 to 30 with NULL points and 12 stored
    // gives 50.00→30.00 and 12.00→12.00.
    if (newMoney != oldMoney || newPoints != oldPoints) {
        const QString entry = QStringLiteral("会员%1 消费金额%2→%3 积分%4→%5")
                                  .arg(id, oldMoney.toString(2), newMoney.toString(2), oldPoints.toString(2),
                                       newPoints.toString(2));
        // The entry is written on the same connection before the commit, so it belongs to the same
        // transaction as the member row.
        Procedures::call(c, QStringLiteral("hsp_WriteOperationLog"), {entry.left(100), user});
    }
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_SelHyInfo(@HyID): the member under the member list's column names.
ProcResult Lsp_SelHyInfo(Connection &c, QVariantList &args)
{
    // The filter uses the view's Chinese column name, so renaming that column in VBrowHyInfo
    // breaks this read. An unknown id gives no rows.
    RowSet rs = c.query(QStringLiteral("SELECT * FROM VBrowHyInfo WHERE \"会员编号\" = ?"), {argText(args, 0).trimmed()});
    return ProcResult::withRows(
        std::move(rs).withMoney({QStringLiteral("剩余消费金额"), QStringLiteral("会员积分")}));
}

// Lsp_DelHyInfo(@HyID): 0 when deleted, 1 when a table of the member's in-use
// list names it (then nothing is deleted).
ProcResult Lsp_DelHyInfo(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    return ProcResult::ok(UseList::deleteUnlessUsed(c, QStringLiteral("HyID"), QStringLiteral("HyInfo"), id) ? 0 : 1);
}
}

void PartnersServer::registerMembers()
{
    Procedures::add(QStringLiteral("hsp_UpdateHy"), hsp_UpdateHy);
    Procedures::add(QStringLiteral("Lsp_SelHyInfo"), Lsp_SelHyInfo);
    Procedures::add(QStringLiteral("Lsp_DelHyInfo"), Lsp_DelHyInfo);

    // The LEFT JOIN keeps a member whose store is unknown: fdinfo is then the bare FdID, otherwise
    // id and name such as "01-Name". COALESCE is needed because joining a NULL name would make the
    // whole text NULL.
    DataEnv::addCommand({QStringLiteral("HyUInfoSel"), CmdKind::Select,
                         QStringLiteral("SELECT A.HyID, A.HyName, A.Sex, A.CsDate, A.CardId, A.TelePhone, A.Address, "
                                        "A.HyXfMoney, A.HyJf, A.Createdate, A.UsingFlag, A.UserID, A.FdID, A.Memo, "
                                        "CASE WHEN B.FdID IS NULL THEN A.FdID ELSE B.FdID || '-' || COALESCE(B.FdName, '') "
                                        "END AS fdinfo FROM HyInfo A LEFT JOIN FdInfo B ON A.FdID = B.FdID WHERE A.HyID = ?"),
                         {HyIdParam}, true});
    DataEnv::addCommand({QStringLiteral("HyInfoSel"), CmdKind::Select,
                         QStringLiteral("SELECT HyID, HyName, HyXfMoney, HyJf FROM HyInfo WHERE HyID = ?"), {HyIdParam},
                         true});
    // hsp_UpdateHy reads its arguments by position, so this order is fixed: @HyXfMoney is argument
    // 7, @HyJf 8 and @NewEdit 14. The text lengths equal the widths of the HyInfo columns.
    DataEnv::addCommand({QStringLiteral("UpdateHyinfo"), CmdKind::Procedure, QStringLiteral("hsp_UpdateHy"),
                         {HyIdParam,
                          {QStringLiteral("@HyName"), ParamType::Text, 20},
                          {QStringLiteral("@Sex"), ParamType::Text, 2},
                          {QStringLiteral("@CsDate"), ParamType::Date},
                          {QStringLiteral("@CardId"), ParamType::Text, 20},
                          {QStringLiteral("@TelePhone"), ParamType::Text, 255},
                          {QStringLiteral("@Address"), ParamType::Text, 255},
                          {QStringLiteral("@HyXfMoney"), ParamType::Money},
                          {QStringLiteral("@HyJf"), ParamType::Money},
                          {QStringLiteral("@Createdate"), ParamType::DateTime},
                          {QStringLiteral("@UsingFlag"), ParamType::Text, 1},
                          {QStringLiteral("@UserID"), ParamType::Text, 10},
                          {QStringLiteral("@Fdid"), ParamType::Text, 10},
                          {QStringLiteral("@Memo"), ParamType::Text, 255},
                          {QStringLiteral("@NewEdit"), ParamType::Byte}},
                         false});
    DataEnv::addCommand(
        {QStringLiteral("SelHyInfo"), CmdKind::Procedure, QStringLiteral("Lsp_SelHyInfo"), {HyIdParam}, true});
    DataEnv::addCommand(
        {QStringLiteral("DelHyInfo"), CmdKind::Procedure, QStringLiteral("Lsp_DelHyInfo"), {HyIdParam}, false});
}
