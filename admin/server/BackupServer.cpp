// The backup list and the procedures that write backups and record them.
#include "DataEnv.h"
#include "DbError.h"
#include "MaintenanceServer.h"
#include "Migrations.h"
#include "Procedures.h"
#include "StoreBackup.h"

#include <QDateTime>
#include <QFile>

namespace {
const char *const BackUpFileV1 = R"SQL(
CREATE TABLE BackUpFile (
    ID {AUTOID},
    DBName VARCHAR(50),
    FileName VARCHAR(100),
    BackUpDate TIMESTAMP
);
)SQL";

// hsp_BackUpData(@File, @Name, @Memo): writes the backup of the store to the
// file and records it. The file must be the backup folder's file of the name.
ProcResult hsp_BackUpData(Connection &c, QVariantList &args)
{
    const QString name = Procedures::argText(args, 1).trimmed();
    const QString file = Procedures::argText(args, 0);
    const QString check = StoreBackup::checkName(name);
    if (!check.isEmpty())
        throw DbError(check);
    if (file != StoreBackup::backupFile(name))
        throw DbError(QStringLiteral("备份文件只能写在备份文件夹中。"));
    // Every listed backup restores its own state: a name in use is refused,
    // never written over.
    const QString inUse = StoreBackup::nameInUse(c, name);
    if (!inUse.isEmpty())
        throw DbError(inUse);
    StoreBackup::backup(c, file);
    // Another workstation may have recorded the name in another letter case
    // while this copy was written: asked again where the row is written, with
    // the recording backups taking turns on one counter row, and the copy
    // given up when the name is taken.
    Transaction t(c);
    const QString key = QStringLiteral("BackUpFile");
    c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, '') ON CONFLICT (FormType) DO NOTHING"),
           {key});
    c.scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = ?") + Dialect::forUpdate(c.engine()), {key});
    const QString taken = StoreBackup::nameInList(c, name);
    if (!taken.isEmpty()) {
        QFile::remove(file);
        throw DbError(taken);
    }
    c.exec(QStringLiteral("INSERT INTO BackUpFile (DBName, FileName, BackUpDate) VALUES (?, ?, ?)"),
           {c.values().database, name, QDateTime::currentDateTime()});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_refreshbackupfile(@FileName, @DBName, @BackUpDate): records a backup
// again after a restore, once.
ProcResult hsp_refreshbackupfile(Connection &c, QVariantList &args)
{
    const QString name = Procedures::argText(args, 0).trimmed();
    const QString db = Procedures::argText(args, 1).trimmed();
    const QDateTime when = args.value(2).toDateTime();
    Transaction t(c);
    if (!c.scalar(QStringLiteral("SELECT 1 FROM BackUpFile WHERE FileName = ? AND DBName = ? AND BackUpDate = ?"),
                  {name, db, when})
             .isValid())
        c.exec(QStringLiteral("INSERT INTO BackUpFile (DBName, FileName, BackUpDate) VALUES (?, ?, ?)"), {db, name, when});
    t.commit();
    return ProcResult::ok(0);
}
}

void MaintenanceServer::registerBackup()
{
    Migrations::add(QStringLiteral("adminbackup"), 1, QString::fromUtf8(BackUpFileV1));
    Procedures::add(QStringLiteral("hsp_BackUpData"), hsp_BackUpData);
    Procedures::add(QStringLiteral("hsp_refreshbackupfile"), hsp_refreshbackupfile);
    DataEnv::addCommand({QStringLiteral("BrowBackupFile"), CmdKind::Select,
                         QStringLiteral("SELECT DBName AS \"数据库名称\", FileName AS \"备份文件名称\", "
                                        "BackUpDate AS \"备份日期\" FROM BackUpFile ORDER BY ID"),
                         {}, true});
    DataEnv::addCommand({QStringLiteral("BackUpData"), CmdKind::Procedure, QStringLiteral("hsp_BackUpData"),
                         {{QStringLiteral("@File"), ParamType::Text, 1000},
                          {QStringLiteral("@Name"), ParamType::Text, 100},
                          {QStringLiteral("@Memo"), ParamType::Text, 100}},
                         false});
    DataEnv::addCommand({QStringLiteral("refreshbackupfile"), CmdKind::Procedure, QStringLiteral("hsp_refreshbackupfile"),
                         {{QStringLiteral("@FileName"), ParamType::Text, 100},
                          {QStringLiteral("@DBName"), ParamType::Text, 50},
                          {QStringLiteral("@BackUpDate"), ParamType::DateTime}},
                         false});
}
