#pragma once
// The program's three connections and the small routines around them.
#include "Connection.h"

// The connection to another store (head office or a branch).
Connection &gRemoteConn();
// The member connection.
Connection &gHyConn();

bool OpenLocalConn();
bool OpenRemoteConn();
bool OpenHyConn();
bool OpenFdConn(const QString &server, const QString &database, const QString &user,
                const QString &password, const QString &port, short timeout);

// Makes sure the main connection is open before a command runs again.
void ResetDataEnvRs();
// The main connection, opened again first when it has been closed (a failed
// commit that could not reconnect, a restore): what a window's action works on.
Connection &MainConn();
// Closes every connection of the command table; false (after showing the error) on failure.
bool CloseDataEnv();
// The server's time "hh-mm-ss" when `flag` is not 0, else its date "yyyy-MM-dd";
// the workstation's date when the server cannot be asked.
QString GetServerTime(int flag);
// The store's type from FdInfo; see the implementation for a store without a row.
short GetFdType(const QString &shopId);
