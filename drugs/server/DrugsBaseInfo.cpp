// Dosage forms and manufacturers: the save and delete procedures behind
// their dialogs, and the commands of their dialogs and of the master-data list.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "Procedures.h"

#include <QDate>

namespace {
using Procedures::argText;

// The dosage form and manufacturer codes are typed or drawn at the width the
// dialogs accept; the parameters are as wide, so nothing is cut on the way.
const CmdParam TypeIdParam{QStringLiteral("@TypeID"), ParamType::Text, 10};
const CmdParam FactoryIdParam{QStringLiteral("@FactoryID"), ParamType::Text, 20};

// Gives the date argument at position i, or a NULL that still carries the date type, so the bound
// value keeps its column's type even when there is no date.
QVariant dateArg(const QVariantList &args, int i)
{
    // The size test has to come first: args[i] may only be read once i is known to be inside the
    // list. A short argument list therefore counts as "no date".
    if (i >= args.size() || args[i].isNull() || !args[i].isValid())
        return QVariant(QMetaType::fromType<QDate>());
    // Text that is no real date converts to an invalid QDate and ends up as NULL instead of
    // raising an error, for example "2024-02-30".
    const QDate d = args[i].toDate();
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// Text or SQL NULL for an empty optional text.
QVariant optText(const QString &s)
{
    // A QVariant built from a type alone is null but typed. The callers trim first, so a field
    // holding only blanks becomes NULL too.
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// hsp_UpdateMediType(@TypeID, @TypeName, @TypeCode, @NewEdit 1 new / 0 edit, @UserID)
ProcResult hsp_UpdateMediType(Connection &c, QVariantList &args)
{
    // The key is trimmed before it is compared or stored, so " 01 " and "01" are the same dosage
    // form.
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    const QString code = argText(args, 2).trimmed();
    // Only 1 means new. value(3) gives an invalid QVariant when the argument is missing, which
    // reads as 0, so a missing flag is treated as an edit.
    const bool isNew = args.value(3).toInt() == 1;
    // Tested after trimming and before any statement runs, so a name of blanks is refused with the
    // tables untouched.
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("剂型编号和名称不能为空。"));
    if (isNew) {
        // Looking the code up first turns a duplicate into a message that names it. A valid scalar
        // means a row was found.
        if (c.scalar(QStringLiteral("SELECT TypeID FROM MediType WHERE TypeID = ?"), {id}).isValid())
            throw DbError(QStringLiteral("已有此剂型编码（%1）...").arg(id));
        // TypeCode is bound as it is, without optText, unlike the optional texts of a
        // manufacturer.
        c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES (?, ?, ?)"), {id, name, code});
    } else if (c.exec(QStringLiteral("UPDATE MediType SET TypeName = ?, TypeCode = ? WHERE TypeID = ?"),
                      {name, code, id}) != 1) {
        // The UPDATE reports how many rows it touched. Anything but 1 lands here, for instance
        // when the form was deleted while its dialog was open.
        throw DbError(QStringLiteral("剂型 '%1' 不存在。").arg(id));
    }
    return ProcResult::ok(0);
}

// 0 when the row of `id` is deleted from `table`, 1 when a drug names it in
// `drugColumn` (then nothing is deleted). The test and the delete run in one
// transaction, so no drug can take the row up in between.
ProcResult deleteUnlessDrugNames(Connection &c, const QString &id, const QString &drugColumn, const QString &table,
                                 const QString &keyColumn)
{
    Transaction t(c);
    // Table and column names cannot be bound, so they are put into the text; they must stay
    // literals of the callers, as they are below. The id is only ever bound. One hit is enough to
    // refuse the delete, hence LIMIT 1.
    if (c.scalar(QStringLiteral("SELECT %1 FROM MediInfo WHERE %1 = ? LIMIT 1").arg(drugColumn), {id}).isValid()) {
        // Nothing was changed on this path; the commit only ends the transaction before the early
        // return.
        t.commit();
        return ProcResult::ok(1);
    }
    // The number of deleted rows is not looked at, so an id that has no row also returns 0.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, keyColumn), {id});
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_DelMediType(@TypeID): 0 when deleted, 1 when a drug names the form.
ProcResult Lsp_DelMediType(Connection &c, QVariantList &args)
{
    return deleteUnlessDrugNames(c, argText(args, 0).trimmed(), QStringLiteral("TypeID"), QStringLiteral("MediType"),
                                 QStringLiteral("TypeID"));
}

// hsp_UpdateFactory(@FactoryID, @FactoryName, @ShortName, @Memo, @NewEdit,
// @UserID, @Xkzbh, @xkzyxq, @YyZzBh, @YyZyxq, @GMpZsBh, @GmpZsYxq)
ProcResult hsp_UpdateFactory(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("厂商编号和名称不能为空。"));
    const bool isNew = args.value(4).toInt() == 1;
    // One list serves both statements, so its order must match both. The id comes last because the
    // UPDATE has it in its WHERE; the INSERT names FactoryID last for the same reason. Arguments 4
    // and 5, the flag and the user, are no columns and are skipped, which is why the certificates
    // start at 6.
    const QVariantList values{name,
                              optText(argText(args, 2).trimmed()),
                              optText(argText(args, 3).trimmed()),
                              optText(argText(args, 6).trimmed()),
                              dateArg(args, 7),
                              optText(argText(args, 8).trimmed()),
                              dateArg(args, 9),
                              optText(argText(args, 10).trimmed()),
                              dateArg(args, 11),
                              id};
    if (isNew) {
        if (c.scalar(QStringLiteral("SELECT FactoryID FROM Factory WHERE FactoryID = ?"), {id}).isValid())
            throw DbError(QStringLiteral("已有此厂房编码（%1）...").arg(id));
        // Ten columns, ten placeholders and ten values: a new column has to be added here, in the
        // UPDATE and in the list above, before the id.
        c.exec(QStringLiteral("INSERT INTO Factory (FactoryName, ShortName, Memo, Xkzbh, xkzyxq, YyZzBh, YyZyxq, "
                              "GMpZsBh, GmpZsYxq, FactoryID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values);
    } else if (c.exec(QStringLiteral("UPDATE Factory SET FactoryName = ?, ShortName = ?, Memo = ?, Xkzbh = ?, "
                                     "xkzyxq = ?, YyZzBh = ?, YyZyxq = ?, GMpZsBh = ?, GmpZsYxq = ? "
                                     "WHERE FactoryID = ?"),
                      values) != 1) {
        // An edit overwrites all nine other columns, so a field sent empty clears what was stored.
        throw DbError(QStringLiteral("生产厂商 '%1' 不存在。").arg(id));
    }
    return ProcResult::ok(0);
}

// Lsp_DelFactory(@FactoryID): 0 when deleted, 1 when a drug names the maker.
ProcResult Lsp_DelFactory(Connection &c, QVariantList &args)
{
    // The drug table calls this column FactID while the manufacturer table's own key is FactoryID,
    // so the two names must not be swapped.
    return deleteUnlessDrugNames(c, argText(args, 0).trimmed(), QStringLiteral("FactID"), QStringLiteral("Factory"),
                                 QStringLiteral("FactoryID"));
}

// Shared by the full list and the single-row command, so both show the same headings. The literal
// holds Chinese text and is read back with fromUtf8.
const char *const FactoryListColumns =
    "FactoryID AS \"厂商编号\", FactoryName AS \"厂商名称\", ShortName AS \"简记名称\", Memo AS \"备注\", "
    "Xkzbh AS \"许可证编号\", xkzyxq AS \"许可证有效期\", YyZzBh AS \"营业执照编号\", YyZyxq AS \"营业执照有效期\", "
    "GMpZsBh AS \"GMP证书编号\", GmpZsYxq AS \"GMP证书有效期\"";
}

void DrugsServer::registerBaseInfo()
{
    // The procedure commands below refer to these by name, so each name must be spelled the same
    // in both places.
    Procedures::add(QStringLiteral("hsp_UpdateMediType"), hsp_UpdateMediType);
    Procedures::add(QStringLiteral("Lsp_DelMediType"), Lsp_DelMediType);
    Procedures::add(QStringLiteral("hsp_UpdateFactory"), hsp_UpdateFactory);
    Procedures::add(QStringLiteral("Lsp_DelFactory"), Lsp_DelFactory);

    // The last field is true for commands that return rows and false for those that only save or
    // delete.
    DataEnv::addCommand({QStringLiteral("BrowMediType"), CmdKind::Select,
                         QStringLiteral("SELECT TypeID AS \"剂型编号\", TypeName AS \"剂型名称\", TypeCode AS \"剂型码\" "
                                        "FROM MediType ORDER BY TypeID"),
                         {}, true});
    DataEnv::addCommand({QStringLiteral("SelMediType"), CmdKind::Select,
                         QStringLiteral("SELECT TypeID, TypeName, TypeCode AS typecode FROM MediType WHERE TypeID = ?"),
                         {TypeIdParam}, true});
    // Same columns and headings as BrowMediType, for one code; change the two together.
    DataEnv::addCommand({QStringLiteral("MediTypeSel"), CmdKind::Select,
                         QStringLiteral("SELECT TypeID AS \"剂型编号\", TypeName AS \"剂型名称\", TypeCode AS \"剂型码\" "
                                        "FROM MediType WHERE TypeID = ?"),
                         {TypeIdParam}, true});
    // The procedure reads its arguments by position, so this order is fixed: the flag must stay at
    // 3.
    DataEnv::addCommand({QStringLiteral("UpdateMediType"), CmdKind::Procedure, QStringLiteral("hsp_UpdateMediType"),
                         {TypeIdParam,
                          {QStringLiteral("@TypeName"), ParamType::Text, 40},
                          {QStringLiteral("@TypeCode"), ParamType::Text, 10},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 4}},
                         false});
    // A form still in use comes back as result 1, not as an error, so the caller has to check the
    // result.
    DataEnv::addCommand({QStringLiteral("DelMediType"), CmdKind::Procedure, QStringLiteral("Lsp_DelMediType"),
                         {TypeIdParam}, false});

    DataEnv::addCommand({QStringLiteral("BrowFactoryInfo"), CmdKind::Select,
                         QStringLiteral("SELECT %1 FROM Factory ORDER BY FactoryID").arg(QString::fromUtf8(FactoryListColumns)),
                         {}, true});
    DataEnv::addCommand({QStringLiteral("SelFactoryInfo"), CmdKind::Select,
                         QStringLiteral("SELECT FactoryID, FactoryName, ShortName, Memo, Xkzbh, xkzyxq, YyZzBh, YyZyxq, "
                                        "GMpZsBh, GmpZsYxq FROM Factory WHERE FactoryID = ?"),
                         {FactoryIdParam}, true});
    DataEnv::addCommand({QStringLiteral("FactoryInfoSel"), CmdKind::Select,
                         QStringLiteral("SELECT %1 FROM Factory WHERE FactoryID = ?").arg(QString::fromUtf8(FactoryListColumns)),
                         {FactoryIdParam}, true});
    // @NewEdit and @UserID sit in the middle, at 4 and 5. Removing or moving either would shift
    // the licence and certificate arguments that hsp_UpdateFactory reads from 6 to 11.
    DataEnv::addCommand({QStringLiteral("UpdateFactoryInfo"), CmdKind::Procedure, QStringLiteral("hsp_UpdateFactory"),
                         {FactoryIdParam,
                          {QStringLiteral("@FactoryName"), ParamType::Text, 80},
                          {QStringLiteral("@ShortName"), ParamType::Text, 80},
                          {QStringLiteral("@Memo"), ParamType::Text, 255},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 4},
                          {QStringLiteral("@Xkzbh"), ParamType::Text, 255},
                          {QStringLiteral("@xkzyxq"), ParamType::Date},
                          {QStringLiteral("@YyZzBh"), ParamType::Text, 255},
                          {QStringLiteral("@YyZyxq"), ParamType::Date},
                          {QStringLiteral("@GMpZsBh"), ParamType::Text, 255},
                          {QStringLiteral("@GmpZsYxq"), ParamType::Date}},
                         false});
    DataEnv::addCommand({QStringLiteral("DelFactoryInfo"), CmdKind::Procedure, QStringLiteral("Lsp_DelFactory"),
                         {FactoryIdParam}, false});
}
