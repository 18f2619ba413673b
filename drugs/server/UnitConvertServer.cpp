// Units and packaging rules: the procedures and commands of the unit and
// packaging-rule window. Quantities travel as Money (stored ten-thousandths).
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "FormNoServer.h"
#include "Money.h"
#include "Procedures.h"

namespace {
const QString kPackKey = QStringLiteral("PACK");
constexpr int kMaxPackCode = 10;
// More taken codes in a row than this means the counter is far behind the
// rules (a data initialisation put it back); the drawer gives up then rather
// than walking on for ever.
constexpr int kMaxSkips = 100000;

int argInt(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toInt() : 0;
}

bool ruleCodeTaken(Connection &c, const QString &code)
{
    return c.scalar(QStringLiteral("SELECT UnitConvertID FROM UnitConvertForm WHERE UnitConvertID = ?"), {code})
        .isValid();
}

QString checkedPackCode(const QString &code)
{
    if (code.size() > kMaxPackCode)
        throw DbError(QStringLiteral("包装规则编号已经用完。"));
    return code;
}

// The next rule code without using it up: the counter's value, or the first
// code after it that no rule holds. A missing counter reads as its start.
QString peekPackCode(Connection &c)
{
    QString code = c.scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = ?"), {kPackKey})
                       .toString()
                       .trimmed();
    if (code.isEmpty())
        code = QStringLiteral("00001");
    for (int i = 0; i < kMaxSkips && ruleCodeTaken(c, code); ++i)
        code = FormNoServer::nextCode(code);
    return checkedPackCode(code);
}

// Draws a rule code in the caller's transaction; the counter row is remade
// when missing. Codes that rules already hold (a counter put back) are
// passed over, so a drawn code is always free.
QString drawPackCode(Connection &c)
{
    Transaction t(c);
    QString code = FormNoServer::drawCode(c, kPackKey);
    for (int i = 0; i < kMaxSkips && ruleCodeTaken(c, code); ++i)
        code = FormNoServer::drawCode(c, kPackKey);
    checkedPackCode(code);
    t.commit();
    return code;
}

// Lsp_SelUnitPackCode [@Draw]: one row "PackCode"; 1 draws, anything else peeks.
ProcResult Lsp_SelUnitPackCode(Connection &c, QVariantList &args)
{
    const QString code = argInt(args, 0) == 1 ? drawPackCode(c) : peekPackCode(c);
    return ProcResult::withRows(RowSet({QStringLiteral("PackCode")}, {{QVariant(code)}}));
}

// hsp_UpdateUnit(@UnitID, @UnitName, @NewEdit, @UserID)
ProcResult hsp_UpdateUnit(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString name = Procedures::argText(args, 1).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("单位编码和单位名称不能为空。"));
    if (argInt(args, 2) == 1) {
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {id, name});
        return ProcResult::ok(0);
    }
    if (c.exec(QStringLiteral("UPDATE MediUnit SET UnitName = ? WHERE UnitID = ?"), {name, id}) == 0)
        throw DbError(QStringLiteral("单位'%1'不存在。").arg(id));
    return ProcResult::ok(0);
}

// hsp_UpdateUnitConvert(UnitConvertID, UnitConvertName, @NewEdit, UserID, HelpCode):
// 0 when the header was inserted or updated, 1 when an edited rule is gone.
ProcResult hsp_UpdateUnitConvert(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString name = Procedures::argText(args, 1).trimmed();
    const QString help = Procedures::argText(args, 4).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("包装规则编号和名称不能为空。"));
    if (argInt(args, 2) == 1) {
        c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
               {id, name, help});
        return ProcResult::ok(0);
    }
    const int n = c.exec(QStringLiteral("UPDATE UnitConvertForm SET Name = ?, HelpCode = ? WHERE UnitConvertID = ?"),
                         {name, help, id});
    return ProcResult::ok(n == 0 ? 1 : 0);
}

// hsp_UpdateUnitDetail(UnitConvertID, UnitID, Levels, Quan, IsBase, UserID):
// writes one level; 0 when written.
ProcResult hsp_UpdateUnitDetail(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString unit = Procedures::argText(args, 1).trimmed();
    const int level = argInt(args, 2);
    const Money quan = Money::fromStored(args.value(3));
    if (id.isEmpty() || unit.isEmpty() || level < 1)
        throw DbError(QStringLiteral("包装规则的级别不完整。"));
    if (quan < Money::fromInt(1))
        throw DbError(QStringLiteral("单位不能小于上一级单位"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {id, unit, level, quan.toStored(), argInt(args, 4) == 1 ? 1 : 0});
    return ProcResult::ok(0);
}

// Lsp_DelConvertID(@ConvertId): 0 deleted, 1 in use (a drug is packed by it).
ProcResult Lsp_DelConvertID(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    Transaction t(c);
    // Locked before the test: a drug being saved with this rule share-locks it
    // (Hsp_UpdateMediInfo), so this test sees that drug once it is committed.
    c.query(QStringLiteral("SELECT UnitConvertID FROM UnitConvertForm WHERE UnitConvertID = ?") + Dialect::forUpdate(c.engine()),
            {id});
    if (c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE UnitConvertID = ? LIMIT 1"), {id}).isValid()) {
        t.commit();   // nothing written; the caller's transaction goes on
        return ProcResult::ok(1);
    }
    c.exec(QStringLiteral("DELETE FROM UnitConvertDetail WHERE UnitConvertId = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM UnitConvertForm WHERE UnitConvertID = ?"), {id});
    t.commit();
    return ProcResult::ok(0);
}

// The levels of a rule as the level grid shows them, the quantity exact.
ProcResult Lsp_BrowUnitConertDetail(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitID, U.UnitName, D.Quantity, D.IsBase FROM UnitConvertDetail D "
                                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                                             "WHERE D.UnitConvertId = ? ORDER BY D.Levels"),
                              {Procedures::argText(args, 0).trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        rows.push_back({rs.value(r, 0).toString().trimmed(), rs.value(r, 1).toString().trimmed(),
                        QVariant::fromValue(Money::fromStored(rs.value(r, 2))),
                        rs.value(r, 3).toInt() == 0 ? QStringLiteral("否") : QStringLiteral("是")});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("单位编码"), QStringLiteral("单位名称"), QStringLiteral("数量"),
                                        QStringLiteral("是否为基本单位")},
                                       std::move(rows)));
}

CmdParam text(const char *name, int size)
{
    return {QString::fromLatin1(name), ParamType::Text, size};
}
CmdParam byte(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Byte, 0};
}
}

void DrugsServer::registerUnitConvert()
{
    Procedures::add(QStringLiteral("Lsp_SelUnitPackCode"), Lsp_SelUnitPackCode);
    Procedures::add(QStringLiteral("hsp_UpdateUnit"), hsp_UpdateUnit);
    Procedures::add(QStringLiteral("hsp_UpdateUnitConvert"), hsp_UpdateUnitConvert);
    Procedures::add(QStringLiteral("hsp_UpdateUnitDetail"), hsp_UpdateUnitDetail);
    Procedures::add(QStringLiteral("Lsp_DelConvertID"), Lsp_DelConvertID);
    Procedures::add(QStringLiteral("Lsp_BrowUnitConertDetail"), Lsp_BrowUnitConertDetail);

    auto sel = [](const char *name, const char *sql, QVector<CmdParam> params = {}) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Select, QString::fromUtf8(sql), params, true});
    };
    auto proc = [](const char *name, const char *procName, QVector<CmdParam> params, bool rows = false) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Procedure, QString::fromLatin1(procName), params, rows});
    };

    sel("MediUnit", "SELECT UnitID, UnitName FROM MediUnit ORDER BY UnitID");
    sel("SelUnit", "SELECT UnitID, UnitName FROM MediUnit WHERE UnitID = ?", {text("UnitID", 2)});
    proc("UpdateUnit", "hsp_UpdateUnit",
         {text("@UnitID", 4), text("@UnitName", 80), byte("@NewEdit"), text("@UserID", 4)});
    // A unit is in use while any level of any rule names it.
    sel("UnitInUse", "SELECT UnitConvertId FROM UnitConvertDetail WHERE UnitID = ? LIMIT 1", {text("UnitID", 10)});
    sel("DelUnit", "DELETE FROM MediUnit WHERE UnitID = ?", {text("UnitID", 10)});

    sel("UnitConvertForm", "SELECT UnitConvertID, Name, HelpCode FROM UnitConvertForm ORDER BY Name");
    sel("UnitConvertHelpCode", "SELECT HelpCode FROM UnitConvertForm WHERE UnitConvertID = ?",
        {text("UnitConvertID", 10)});
    proc("BrowUnitConertDetail", "Lsp_BrowUnitConertDetail", {text("UnitConvertID", 20)}, true);
    sel("SelUnitConvert", "SELECT UnitConvertID, Name FROM UnitConvertForm WHERE UnitConvertID = ?",
        {text("UnitConvertID", 10)});
    sel("UnitConvertByName", "SELECT Name FROM UnitConvertForm WHERE Name = ?", {text("Name", 50)});
    proc("SelUnitPackCode", "Lsp_SelUnitPackCode", {byte("@Draw")}, true);
    proc("UpdateUnitConvert", "hsp_UpdateUnitConvert",
         {text("UnitConvertID", 10), text("UnitConvertName", 100), byte("@NewEdit"), text("UserID", 20),
          text("HelpCode", 50)});
    proc("UpdateUnitDetail", "hsp_UpdateUnitDetail",
         {text("UnitConvertID", 10), text("UnitID", 10), byte("Levels"), {QStringLiteral("Quan"), ParamType::Money, 0},
          byte("IsBase"), text("UserID", 20)});
    proc("DelConvertID", "Lsp_DelConvertID", {text("ConvertId", 10)});
}
