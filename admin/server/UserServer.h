#pragma once
// Users, groups and their rights on the database side: the table of named
// rights, the save and delete procedures and their commands. Every procedure
// tests its operator again, so calling it directly grants nothing the user
// administration window would refuse.
#include <QString>
#include <functional>

class Connection;

namespace UserServer {
// The administrators' group and first administrator, both protected.
inline const QString AdminGroup = QStringLiteral("0001");
inline const QString AdminUser = QStringLiteral("0001");
// The right that opens the user administration, and the purge of the log.
constexpr int RightUserAdmin = 32;
constexpr int RightDelOperLog = 85;

void registerAll();

// The rights string of an enabled user's group (empty when the user is
// disabled or missing, or the group is missing).
QString userRights(Connection &c, const QString &userId);
// The group of a user, empty when the user is missing.
QString userGroup(Connection &c, const QString &userId);
// True when position `right` (from 1) of the string is "1".
bool holds(const QString &rights, int right);
// Tests: runs inside the group delete between its two statements.
void setAfterUsersDeleted(std::function<void(Connection &)> hook);
}
