/*
 * Sets up the shell's part of a store database and answers questions about an operator's rights.
 * registerAll hands the tables, the first rows, the procedure bodies and the named commands to
 * their registries, which are tied together by name: a procedure command finds its body only when
 * both strings match. Rights belong to the group, not the user: a string holding '1' at each
 * granted position, read by enabledUserRights and tested by the two functions built on it.
 * addDefaultParas stands apart from the schema steps and can run again and again, since it adds
 * only what is absent.
 */
#include "ShellServer.h"
#include "DataEnv.h"
#include "DataInitTables.h"
#include "DbError.h"
#include "FormNoServer.h"
#include "Migrations.h"
#include "Password.h"
#include "PasswordThrottle.h"
#include "Procedures.h"

#include <QDateTime>
#include <QSysInfo>

namespace {
// Step 1 of the schema. seedStore fills these tables as step 2 and names their columns literally,
// so a column renamed here must be renamed there too. {AUTOID} is a placeholder and not SQL, so
// the text cannot be executed just as it stands.
const char *const SchemaV1 = R"SQL(
CREATE TABLE SysInfo (
    ShopName VARCHAR(100),
    SaleStockID VARCHAR(20),
    ReportUnitLevel SMALLINT NOT NULL DEFAULT 2,
    telephone VARCHAR(50),
    address VARCHAR(255),
    gspno VARCHAR(50)
);
CREATE TABLE SysPara (
    name VARCHAR(30) NOT NULL PRIMARY KEY,
    Value INTEGER,
    Memo VARCHAR(100)
);
CREATE TABLE UsersGroup (
    GroupID VARCHAR(4) NOT NULL PRIMARY KEY,
    GroupName VARCHAR(20),
    RightIndex VARCHAR(100)
);
CREATE TABLE Users (
    UserID VARCHAR(4) NOT NULL PRIMARY KEY,
    UserName VARCHAR(20),
    CreateDate TIMESTAMP,
    Enable SMALLINT NOT NULL DEFAULT 1,
    Password VARCHAR(128) NOT NULL,
    GroupID VARCHAR(4)
);
CREATE TABLE FdInfo (
    FdID VARCHAR(10) NOT NULL PRIMARY KEY,
    FdName VARCHAR(255),
    address VARCHAR(255),
    telephone VARCHAR(255),
    iporwebname VARCHAR(255),
    memo VARCHAR(255),
    FdType INTEGER NOT NULL DEFAULT 0,
    localflag SMALLINT NOT NULL DEFAULT 0,
    FdDatabase VARCHAR(50),
    PWD VARCHAR(50),
    DataPort VARCHAR(50),
    Loginname VARCHAR(50),
    TimeOut INTEGER
);
CREATE TABLE OperationLog (
    LogID {AUTOID},
    UserID VARCHAR(4),
    MechineName VARCHAR(64),
    Operation VARCHAR(100),
    CreateDate TIMESTAMP,
    IsDel SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_OperationLog_Date ON OperationLog (IsDel, CreateDate);
CREATE TABLE FormNoBase (
    FormType VARCHAR(20) NOT NULL PRIMARY KEY,
    FormNo VARCHAR(20) NOT NULL
);
)SQL";

// The rows every store database needs before anyone can log in.
void seedStore(Connection &c)
{
    c.exec(QStringLiteral("INSERT INTO SysInfo (ShopName, SaleStockID, ReportUnitLevel, telephone, address, gspno) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("Arventa演示药房"), QString(), 2, QString(), QString(), QString()});
    c.exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES (?, ?, ?)"),
           {QStringLiteral("DiaoBo"), 1, QStringLiteral("零售库存不足时提示调拨")});
    c.exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES (?, ?, ?)"),
           {QStringLiteral("Fu"), 0, QStringLiteral("允许负库存")});
    // One hundred '1' characters fill RightIndex to its full width, which grants rights 1 to 100;
    // right 101 would already lie past the end and be refused by enabledUserHolds.
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
           {QStringLiteral("0001"), QStringLiteral("系统管理员"), QString(100, QLatin1Char('1'))});
    // The id and group "0001" are fixed points: hsp_UpdateUserPassword tests for both, and the
    // keep conditions in registerAll name them. Password takes the hash, never the plain text.
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, CreateDate, Enable, Password, GroupID) "
                          "VALUES (?, ?, ?, 1, ?, ?)"),
           {QStringLiteral("0001"), QStringLiteral("系统管理员"), QDateTime::currentDateTime(),
            hashPassword(ShellServer::initialAdminPassword()), QStringLiteral("0001")});
    // The two literal ones are FdType and localflag; the latter marks this row as the store's own,
    // which the keep condition in registerAll relies on.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag, iporwebname, FdDatabase) "
                          "VALUES (?, ?, 1, 1, ?, ?)"),
           {QStringLiteral("1000"), QStringLiteral("总店"), QStringLiteral("."), QStringLiteral("Corvalis")});
}

struct DefaultPara {
    const char *name;
    int value;
    const char *memo;
};

// Parameters that later versions added; a store database gets them at start-up.
const DefaultPara kDefaultParas[] = {
    {"HYJFChange", 1, "积分转换"}, {"HYJF", 1, "几个积分"}, {"HYR", 0, "每月"},
    {"AutoMediId", 0, "手动生成药品编码"}, {"FDDB", 0, "分店调拨出库方式"}, {"JMDCK", 0, "加盟店出库方式"},
    {"HYSALEPRICE", 0, "会员销售执行会员价"}, {"MEDIHWH", 0, "药品信息货位号允许重复"},
};

// hsp_UpdateUserPassword(@UserID, @Password, @OperID): stores the hash of the
// new password of the user with exactly this id ("ab01" is not "AB01"). One
// row changes or none. The operator changes his own password (also while
// disabled); an enabled administrator (group "0001") also another's, but only
// "0001" changes that of "0001".
ProcResult hsp_UpdateUserPassword(Connection &c, QVariantList &args)
{
    // Kept untrimmed for the update, which must match the stored id exactly. The comparisons below
    // trim it, so "0001" padded with blanks still counts as the protected account.
    const QString user = Procedures::argText(args, 0);
    const QString pwd = Procedures::argText(args, 1);
    const QString oper = Procedures::argText(args, 2).trimmed();
    // Hashed before the transaction: nothing waits while the write lock is held.
    const QString hash = hashPassword(pwd, PasswordCost::stored(c));
    // The operator's row is read inside the same transaction as the update, and both refusals
    // throw before the commit.
    Transaction t(c);
    const RowSet op = c.query(QStringLiteral("SELECT GroupID, Enable FROM Users WHERE UserID = ?"), {oper});
    const bool enabled = !op.isEmpty() && op.value(0, 1).toInt() == 1;
    const bool admin = enabled && op.text(0, QStringLiteral("GroupID")).trimmed() == QLatin1String("0001");
    // Needs an existing operator row but not an enabled one, which is what lets a disabled user
    // change his own password.
    const bool self = !op.isEmpty() && oper == user.trimmed();
    // Traced: "0001" changing "0001" passes as self; an administrator "0002" changing "0003"
    // passes as admin; "0002" changing "0001" is refused, and so is a user outside group "0001"
    // changing anyone else.
    if (!self && (!admin || user.trimmed() == QLatin1String("0001")))
        throw DbError(QStringLiteral("该用户无此权力"));
    // UserID is the primary key, so the count is 1 or, for an unknown id, 0.
    const int n = c.exec(QStringLiteral("UPDATE Users SET Password = ? WHERE UserID = ?"), {hash, user});
    if (n != 1)
        throw DbError(QStringLiteral("用户 '%1' 不存在。").arg(user));
    t.commit();
    return ProcResult::ok(0);
}

// hsp_WriteOperationLog(@Operation, @UserID): one operation-log entry, stamped
// with the time and the workstation it came from.
ProcResult hsp_WriteOperationLog(Connection &c, QVariantList &args)
{
    // The arguments arrive as operation, then user, but the columns take the user first, hence
    // index 1 before index 0. The host name is cut to the 64 characters MechineName holds.
    c.exec(QStringLiteral("INSERT INTO OperationLog (UserID, MechineName, Operation, CreateDate, IsDel) "
                          "VALUES (?, ?, ?, ?, 0)"),
           {Procedures::argText(args, 1).trimmed(), QSysInfo::machineHostName().left(64),
            Procedures::argText(args, 0).trimmed(), QDateTime::currentDateTime()});
    return ProcResult::ok(0);
}

// Lsp_Addsaler: the users who can be named as salesperson on a bill.
ProcResult Lsp_Addsaler(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT UserID AS userid, UserName AS username FROM Users WHERE Enable = 1 ORDER BY UserID")));
}

void registerCommands()
{
    DataEnv::addCommand({QStringLiteral("GetSysInfo"), CmdKind::Select,
                         QStringLiteral("SELECT ShopName, SaleStockID, ReportUnitLevel, telephone, address, gspno FROM SysInfo"),
                         {}, true});
    // The password is checked in the program against the stored hash, so the
    // command selects by user id alone. Ids compare without regard to case.
    DataEnv::addCommand({QStringLiteral("SelUser"), CmdKind::Select,
                         QStringLiteral("SELECT UserID, UserName, CreateDate, Enable, Password, GroupID FROM Users "
                                        "WHERE UPPER(UserID) = UPPER(?)"),
                         {{QStringLiteral("Param1"), ParamType::Text, 4}}, true});
    // For a table command the third field is a table name instead of SQL; note that the command is
    // UserGroup while the table is UsersGroup.
    DataEnv::addCommand({QStringLiteral("UserGroup"), CmdKind::Table, QStringLiteral("UsersGroup"), {}, true});
    DataEnv::addCommand({QStringLiteral("Users"), CmdKind::Table, QStringLiteral("Users"), {}, true});
    // The parameters must stay in this order, because the procedure reads them by position: 0 the
    // user, 1 the password, 2 the operator.
    DataEnv::addCommand({QStringLiteral("UpdateUserPassword"), CmdKind::Procedure,
                         QStringLiteral("hsp_UpdateUserPassword"),
                         {{QStringLiteral("@UserID"), ParamType::Text, 10},
                          {QStringLiteral("@Password"), ParamType::Text, 20},
                          {QStringLiteral("@OperID"), ParamType::Text, 10}},
                         false});
    DataEnv::addCommand({QStringLiteral("WriteOperationLog"), CmdKind::Procedure,
                         QStringLiteral("hsp_WriteOperationLog"),
                         {{QStringLiteral("@Operation"), ParamType::Text, 100},
                          {QStringLiteral("@UserID"), ParamType::Text, 4}},
                         false});
}
}

QString ShellServer::enabledUserRights(Connection &c, const QString &userId)
{
    // The inner join drops a user whose group is missing, so he ends up with no rights, as a
    // disabled one does. The id is matched with its case, unlike in SelUser.
    const QVariant rights = c.scalar(QStringLiteral("SELECT g.RightIndex FROM Users u JOIN UsersGroup g ON g.GroupID = u.GroupID "
                                                    "WHERE u.UserID = ? AND u.Enable = 1"),
                                     {userId.trimmed()});
    return rights.isValid() ? rights.toString().trimmed() : QString();
}

bool ShellServer::enabledUserHolds(Connection &c, const QString &userId, int right)
{
    const QString rights = enabledUserRights(c, userId);
    // Rights count from 1 and the string from 0. With "1101", right 3 reads index 2, a '0', and is
    // refused; right 5 exceeds the length and is refused before at() could read past the end. An
    // empty string refuses every right.
    return right >= 1 && right <= rights.size() && rights.at(right - 1) == QLatin1Char('1');
}

void ShellServer::requireRight(Connection &c, const QString &userId, int right)
{
    if (!enabledUserHolds(c, userId, right))
        throw DbError(QStringLiteral("用户[%1]没有此权限！！").arg(userId.trimmed()));
}

QString ShellServer::initialAdminPassword()
{
    // Read when seedStore hashes it into the first user's row; changing the variable afterwards
    // leaves that stored hash as it is.
    const QString p = qEnvironmentVariable("CORVALIS_ADMIN_PASSWORD");
    return p.isEmpty() ? QStringLiteral("admin") : p;
}

void ShellServer::addDefaultParas(Connection &c)
{
    for (const DefaultPara &d : kDefaultParas) {
        const QString name = QString::fromUtf8(d.name);
        // A parameter that exists is skipped whatever its value, so a store's own setting survives
        // each run.
        if (c.scalar(QStringLiteral("SELECT 1 FROM SysPara WHERE name = ?"), {name}).isValid())
            continue;
        // Another workstation starting at the same moment may add it first.
        c.exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES (?, ?, ?) ON CONFLICT (name) DO NOTHING"),
               {name, d.value, QString::fromUtf8(d.memo)});
    }
}

void ShellServer::registerAll()
{
    // The step numbers carry the order: step 2 inserts into the tables that step 1 creates.
    Migrations::add(QStringLiteral("shell"), 1, QString::fromUtf8(SchemaV1));
    Migrations::add(QStringLiteral("shell"), 2, seedStore);
    // The names here must equal those given to the procedure commands in registerCommands.
    Procedures::add(QStringLiteral("hsp_UpdateUserPassword"), hsp_UpdateUserPassword);
    Procedures::add(QStringLiteral("hsp_WriteOperationLog"), hsp_WriteOperationLog);
    Procedures::add(QStringLiteral("Lsp_Addsaler"), Lsp_Addsaler);
    registerCommands();
    FormNoServer::registerAll();
    LoginThrottle::registerSchema();
    // Data initialisation keeps the administrator, its group and this store's own row.
    DataInitTables::addBaseKeeping(QStringLiteral("Users"), QStringLiteral("Users"), QStringLiteral("UserID = '0001'"));
    DataInitTables::addBaseKeeping(QStringLiteral("UsersGroup"), QStringLiteral("UsersGroup"), QStringLiteral("GroupID = '0001'"));
    // Matches the row seeded with localflag 1; a branch added with the column's default of 0 does
    // not match and is not kept.
    DataInitTables::addBaseKeeping(QStringLiteral("FdInfo"), QStringLiteral("FdInfo"), QStringLiteral("localflag = 1"));
}
