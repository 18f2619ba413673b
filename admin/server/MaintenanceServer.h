#pragma once
// The database side of data initialisation and of backup and restore.
#include <QString>

namespace MaintenanceServer {
void registerAll();
// Data initialisation: hsp_DeleteBaseInfo, hsp_DeleteUseData, the counter
// resets and their commands.
void registerDataInit();
// Whether the operator may initialise the users: only the first
// administrator, whose account alone stays. Empty when he may, else why not.
QString usersInitRefusal(const QString &operId);
// The backup list (BackUpFile), hsp_BackUpData, hsp_refreshbackupfile.
void registerBackup();
// The lists of the reminder windows and their print layouts.
void registerDailyTip();
}
