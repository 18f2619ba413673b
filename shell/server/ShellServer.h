#pragma once
// The shell's part of the store database: its tables, the first rows of a new
// store, its procedures and its commands.
#include <QString>

namespace ShellServer {
// Registers the schema steps, procedures and commands. Call once at start-up
// (and in tests) before the migration runner.
void registerAll();

// The administrator's password on a new store database, from the environment
// variable CORVALIS_ADMIN_PASSWORD; "admin" when it is not set.
QString initialAdminPassword();
}
