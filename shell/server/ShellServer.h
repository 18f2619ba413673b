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

// The administrator's password on a new store database, from the environment
// variable CORVALIS_ADMIN_PASSWORD; "admin" when it is not set.
QString initialAdminPassword();
}
