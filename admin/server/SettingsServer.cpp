/*
 * Stores the shop's own row, its named settings, the local store mark and the member-day rules.
 * registerAll adds each procedure under a name, and registerCommands then adds the commands that
 * refer to those names. Arguments are read by position, so a command's parameter order has to
 * match the indexes its procedure uses. The member-day procedures share the HyRZk table and the
 * mode kept in the HYR settings row: rules of one mode are not added beside rules of the other,
 * and the listing turns each rule into text through memberDayLine.
 */
#include "SettingsServer.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"

namespace {
// Text that is not a whole number, or does not fit an int, becomes 0 without an error: "12" gives
// 12, while "1.5" and an empty text give 0.
int argInt(const QVariantList &args, int i)
{
    return Procedures::argText(args, i).trimmed().toInt();
}

// hsp_UpdateSysInfo(@SaleStockID, @ReportUnitLevel, @ShopName, @telephone,
// @address, @gspno): the store's one row; 0 on success.
ProcResult hsp_UpdateSysInfo(Connection &c, QVariantList &args)
{
    // One list serves both statements below, so their columns must stay in this same order.
    const QVariantList values{Procedures::argText(args, 0).trimmed(), argInt(args, 1),
                              Procedures::argText(args, 2).trimmed(), Procedures::argText(args, 3).trimmed(),
                              Procedures::argText(args, 4).trimmed(), Procedures::argText(args, 5).trimmed()};
    Transaction t(c);
    // The update has no WHERE because the table is meant to hold one row; it reports 0 only when
    // the table is empty, and then the row is inserted.
    if (c.exec(QStringLiteral("UPDATE SysInfo SET SaleStockID = ?, ReportUnitLevel = ?, ShopName = ?, telephone = ?, "
                              "address = ?, gspno = ?"),
               values) == 0)
        c.exec(QStringLiteral("INSERT INTO SysInfo (SaleStockID, ReportUnitLevel, ShopName, telephone, address, gspno) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               values);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_SetFdBh(@FdID): marks the store with this id as the local one, adding
// its row when the store list does not hold it yet.
ProcResult hsp_SetFdBh(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    if (id.isEmpty())
        throw DbError(QStringLiteral("本店编号不能为空"));
    Transaction t(c);
    // A new store gets its id as its name too, and FdType 1 only when the id is 1000. Its
    // localflag starts at 0 because the update below sets the mark.
    if (!c.scalar(QStringLiteral("SELECT 1 FROM FdInfo WHERE FdID = ?"), {id}).isValid())
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES (?, ?, ?, 0)"),
               {id, id, id == QLatin1String("1000") ? 1 : 0});
    // Setting and clearing happen in one statement over the whole table, so the previous local
    // store loses its mark as the new one gains it.
    c.exec(QStringLiteral("UPDATE FdInfo SET localflag = CASE WHEN FdID = ? THEN 1 ELSE 0 END"), {id});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_SetSysPara(@Name, @Value): one settings row, added when it is missing.
ProcResult hsp_SetSysPara(Connection &c, QVariantList &args)
{
    const QString name = Procedures::argText(args, 0).trimmed();
    const int value = argInt(args, 1);
    Transaction t(c);
    // The two statements bind the same values in opposite order: value first here, name first in
    // the insert.
    if (c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {value, name}) == 0)
        c.exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES (?, ?)"), {name, value});
    t.commit();
    return ProcResult::ok(0);
}

// An invalid day selects every rule. The mode comes from the caller, not from the rule's flag, so
// a rule for day 1 reads as Sunday in mode 1 and as the first of the month in mode 0.
RowSet ruleLines(Connection &c, int mode, const QVariant &day)
{
    const RowSet rs = day.isValid()
        ? c.query(QStringLiteral("SELECT HyDate, HyZk, begintime, endtime, sbjf FROM HyRZk WHERE HyDate = ?"), {day})
        : c.query(QStringLiteral("SELECT HyDate, HyZk, begintime, endtime, sbjf FROM HyRZk ORDER BY HyDate"));
    // Each row pairs the display text with the bare day number, so the day need not be read back
    // out of the text.
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r)
        rows.append({SettingsServer::memberDayLine(mode, rs.value(r, 0).toInt(), rs.value(r, 1).toInt(),
                                                   rs.text(r, QStringLiteral("begintime")).trimmed(),
                                                   rs.text(r, QStringLiteral("endtime")).trimmed(),
                                                   rs.value(r, 4).toLongLong()),
                     rs.value(r, 0).toInt()});
    return RowSet({QStringLiteral("sm"), QStringLiteral("HyDate")}, rows);
}

// hsp_HyRList(@Mode, @HyDate): the list lines of every rule, or of one day.
ProcResult hsp_HyRList(Connection &c, QVariantList &args)
{
    // Only an empty text asks for all rules. A day of 0 is still a valid value and looks for rules
    // of day 0.
    const QString day = Procedures::argText(args, 1).trimmed();
    return ProcResult::withRows(ruleLines(c, argInt(args, 0), day.isEmpty() ? QVariant() : QVariant(day.toInt())));
}

// A rule whose flag is NULL is not counted, since SQL's comparison with NULL is not true.
int otherModeRules(Connection &c, int mode)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM HyRZk WHERE flag <> ?"), {mode}).toInt();
}

// hsp_SetHyr(@Mode): stores the mode; the result is the number of rules made
// in the other mode (the caller warns when there are any).
ProcResult hsp_SetHyr(Connection &c, QVariantList &args)
{
    // Anything but 1 counts as 0, which keeps the stored mode to the two values that rules carry
    // in flag.
    const int mode = argInt(args, 0) == 1 ? 1 : 0;
    Transaction t(c);
    // The memo is written only with a new row; an existing row keeps the one it has.
    if (c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = 'HYR'"), {mode}) == 0)
        c.exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES ('HYR', ?, ?)"), {mode, QStringLiteral("每月")});
    // The count does not stop the change: with three rules of mode 0, switching to 1 stores 1 and
    // returns 3.
    const int others = otherModeRules(c, mode);
    t.commit();
    return ProcResult::ok(others);
}

// hsp_AddHyRule(@HyDate, @HyZk, @begintime, @endtime, @sbjf, @flag): adds a
// rule. 1: rules of the other mode exist; 2: the day has a rule already.
// Both are asked inside the writing transaction.
ProcResult hsp_AddHyRule(Connection &c, QVariantList &args)
{
    const int day = argInt(args, 0);
    const int mode = argInt(args, 5) == 1 ? 1 : 0;
    Transaction t(c);
    // Rules are added one at a time across workstations.
    c.query(QStringLiteral("SELECT Value FROM SysPara WHERE name = 'HYR'") + Dialect::forUpdate(c.engine()));
    // Both checks must stay after the locking read above; ahead of it, two workstations could each
    // find the day free and both insert. This one comes first, so 1 is returned even when the day
    // is taken as well. Nothing has been written when either check returns.
    if (otherModeRules(c, mode) > 0)
        return ProcResult::ok(1);
    if (c.scalar(QStringLiteral("SELECT 1 FROM HyRZk WHERE HyDate = ?"), {day}).isValid())
        return ProcResult::ok(2);
    // The times are stored as they were passed; ruleLines trims them when it builds the list.
    c.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) VALUES (?, ?, ?, ?, ?, ?)"),
           {day, argInt(args, 1), Procedures::argText(args, 2), Procedures::argText(args, 3),
            static_cast<qint64>(argInt(args, 4)), mode});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_DelHyRule(@HyDate): every rule of the day.
ProcResult hsp_DelHyRule(Connection &c, QVariantList &args)
{
    // The mode is not looked at, and a day without rules also gives 0.
    c.exec(QStringLiteral("DELETE FROM HyRZk WHERE HyDate = ?"), {argInt(args, 0)});
    return ProcResult::ok(0);
}

CmdParam text(const char *name, int size)
{
    return {QString::fromUtf8(name), ParamType::Text, size};
}

CmdParam whole(const char *name)
{
    return {QString::fromUtf8(name), ParamType::Int};
}

void registerCommands()
{
    // The closing flag is true for the commands here that read rows and false for those that
    // write.
    DataEnv::addCommand({QStringLiteral("UpdateSysInfo"), CmdKind::Procedure, QStringLiteral("hsp_UpdateSysInfo"),
                         {text("@SaleStockID", 10), {QStringLiteral("@ReportUnitLevel"), ParamType::Byte},
                          text("@ShopName", 50), text("@telephone", 255), text("@address", 255), text("@gspno", 50)},
                         false});
    DataEnv::addCommand({QStringLiteral("SetFdBh"), CmdKind::Procedure, QStringLiteral("hsp_SetFdBh"),
                         {text("@FdID", 10)}, false});
    DataEnv::addCommand({QStringLiteral("SetSysPara"), CmdKind::Procedure, QStringLiteral("hsp_SetSysPara"),
                         {text("@Name", 30), whole("@Value")}, false});
    DataEnv::addCommand({QStringLiteral("SelSysPara"), CmdKind::Select,
                         QStringLiteral("SELECT Value FROM SysPara WHERE name = ?"), {text("Param1", 30)}, true});
    // The day is passed as text, unlike in the other rule commands, so that an empty value can
    // mean every day.
    DataEnv::addCommand({QStringLiteral("HyRList"), CmdKind::Procedure, QStringLiteral("hsp_HyRList"),
                         {whole("@Mode"), text("@HyDate", 10)}, true});
    DataEnv::addCommand({QStringLiteral("SetHyr"), CmdKind::Procedure, QStringLiteral("hsp_SetHyr"),
                         {whole("@Mode")}, false});
    DataEnv::addCommand({QStringLiteral("AddHyRule"), CmdKind::Procedure, QStringLiteral("hsp_AddHyRule"),
                         {whole("@HyDate"), whole("@HyZk"), text("@begintime", 12), text("@endtime", 12),
                          whole("@sbjf"), whole("@flag")},
                         false});
    DataEnv::addCommand({QStringLiteral("DelHyRule"), CmdKind::Procedure, QStringLiteral("hsp_DelHyRule"),
                         {whole("@HyDate")}, false});
}
}

namespace SettingsServer {
// Mode 1, day 1, discount 90, 08:00 to 12:00 and 2 points give "星期日，会员2倍积分,折扣为：90 时间从：08:00
// 到12:00". In mode 0 a one-digit day is padded to two places, so day 5 starts "每月5 日".
QString memberDayLine(int mode, int day, int discount, const QString &begin, const QString &end, qint64 points)
{
    static const char *const weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    QString head;
    // Weekdays count from 1 for Sunday to 7 for Saturday. The range test keeps the array index
    // within 0 to 6; another day, such as 20, is shown as its number.
    if (mode == 1)
        head = (day >= 1 && day <= 7 ? QString::fromUtf8(weekdays[day - 1]) : QString::number(day)) + QStringLiteral("，会员");
    else
        head = QStringLiteral("每月") + QString::number(day).leftJustified(2, QLatin1Char(' ')) + QStringLiteral("日，会员");
    // Zero and negative points read as normal points; 1 is already written out as a multiple.
    const QString pointsPart = points > 0 ? QString::number(points) + QStringLiteral("倍积分") : QStringLiteral("正常积分");
    return head + pointsPart + QStringLiteral(",折扣为：") + QString::number(discount) + QStringLiteral(" 时间从：") + begin
        + QStringLiteral(" 到") + end;
}

void registerAll()
{
    // These names must match those in registerCommands letter for letter, as the commands find
    // their procedures by them.
    Procedures::add(QStringLiteral("hsp_UpdateSysInfo"), hsp_UpdateSysInfo);
    Procedures::add(QStringLiteral("hsp_SetFdBh"), hsp_SetFdBh);
    Procedures::add(QStringLiteral("hsp_SetSysPara"), hsp_SetSysPara);
    Procedures::add(QStringLiteral("hsp_HyRList"), hsp_HyRList);
    Procedures::add(QStringLiteral("hsp_SetHyr"), hsp_SetHyr);
    Procedures::add(QStringLiteral("hsp_AddHyRule"), hsp_AddHyRule);
    Procedures::add(QStringLiteral("hsp_DelHyRule"), hsp_DelHyRule);
    registerCommands();
}
}
