#pragma once
// User passwords are kept only as Argon2id hashes and checked in the program.
#include <QString>

QString hashPassword(const QString &plain);
// False for a wrong password and for anything that is not one of our hashes.
bool verifyPassword(const QString &hash, const QString &plain);
