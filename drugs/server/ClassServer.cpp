// Drug classes: the procedure and commands of the class dialog.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "Procedures.h"

namespace {
// hsp_UpdateMediClass(@ClassID, @ClassName, @NewEdit, @UserID): inserts the
// class (1) or renames it (0). A code never changes once the class exists.
ProcResult hsp_UpdateMediClass(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString name = Procedures::argText(args, 1).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("类别编码和类别名称不能为空。"));
    if (args.value(2).toInt() == 1) {
        c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {id, name});
        return ProcResult::ok(0);
    }
    if (c.exec(QStringLiteral("UPDATE MediClass SET ClassName = ? WHERE ClassID = ?"), {name, id}) == 0)
        throw DbError(QStringLiteral("药品类别'%1'不存在。").arg(id));
    return ProcResult::ok(0);
}
}

void DrugsServer::registerClasses()
{
    Procedures::add(QStringLiteral("hsp_UpdateMediClass"), hsp_UpdateMediClass);
    const CmdParam classId{QStringLiteral("ClassID"), ParamType::Text, 6};
    DataEnv::addCommand({QStringLiteral("SelMediClass"), CmdKind::Select,
                         QStringLiteral("SELECT ClassID, ClassName FROM MediClass WHERE ClassID = ?"), {classId}, true});
    // Any row means drugs are filed directly under the class.
    DataEnv::addCommand({QStringLiteral("TestLastClass"), CmdKind::Select,
                         QStringLiteral("SELECT MediID FROM MediInfo WHERE ClassID = ? LIMIT 1"),
                         {{QStringLiteral("ClassID"), ParamType::Text, 10}}, true});
    DataEnv::addCommand({QStringLiteral("MediClassName"), CmdKind::Select,
                         QStringLiteral("SELECT ClassName FROM MediClass WHERE ClassID = ?"), {classId}, true});
    // The name is passed at the width the dialog accepts and the column holds (80).
    DataEnv::addCommand({QStringLiteral("UpdateMediClass"), CmdKind::Procedure, QStringLiteral("hsp_UpdateMediClass"),
                         {{QStringLiteral("@ClassID"), ParamType::Text, 6},
                          {QStringLiteral("@ClassName"), ParamType::Text, 80},
                          {QStringLiteral("@NewEdit"), ParamType::Byte, 0},
                          {QStringLiteral("@UserID"), ParamType::Text, 4}},
                         false});
}
