#pragma once
// The database side of data initialisation and of backup and restore.
namespace MaintenanceServer {
void registerAll();
// Data initialisation: hsp_DeleteBaseInfo, hsp_DeleteUseData, the counter
// resets and their commands.
void registerDataInit();
// The backup list (BackUpFile), hsp_BackUpData, hsp_refreshbackupfile.
void registerBackup();
// The lists of the reminder windows and their print layouts.
void registerDailyTip();
}
