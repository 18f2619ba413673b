#pragma once
// The shell's part of the store database: its tables, the first rows of a new
// store, its procedures and its commands.
#include <QString>

class Connection;

namespace ShellServer {
// Registers the schema steps, procedures and commands. Call once at start-up
// (and in tests) before the migration runner.
void registerAll();

// Adds the parameter rows with their defaults that the store database lacks;
// a row another workstation adds at the same moment is kept. Throws DbError.
void addDefaultParas(Connection &c);

// The rights string of an enabled user's group: empty for a disabled or
// unknown user, so that no right tested through it is granted to either. Every
// procedure that tests its operator's rights asks here. Throws DbError.
QString enabledUserRights(Connection &c, const QString &userId);
// Whether an enabled user holds right `right` (counted from 1).
bool enabledUserHolds(Connection &c, const QString &userId, int right);
// Refuses (DbError) unless the operator is a known, enabled user holding
// right `right`: the procedures that write or book bills test it themselves,
// whatever the calling window tested.
void requireRight(Connection &c, const QString &userId, int right);

// The administrator's password on a new store database, from the environment
// variable CORVALIS_ADMIN_PASSWORD; "admin" when it is not set.
QString initialAdminPassword();
}
