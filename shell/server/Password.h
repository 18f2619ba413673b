#pragma once
// User passwords are kept only as Argon2id hashes and checked in the program.
#include <QString>
#include <cstddef>

class Connection;

// The Argon2id cost of new hashes. A store may keep its own in SysPara
// ("PwdHashOps": passes, "PwdHashMemKiB": memory); without those rows the
// standard interactive cost holds. A stored hash carries the cost it was made
// with, so a change applies to passwords set afterwards.
struct PasswordCost {
    unsigned long long ops = 0;
    std::size_t memBytes = 0;
    static PasswordCost standard();
    // The store's cost; values outside what Argon2id allows fall back to the standard.
    static PasswordCost stored(Connection &c);
    bool operator==(const PasswordCost &o) const { return ops == o.ops && memBytes == o.memBytes; }
};

// Blanks around a password are not part of it: the same rule when it is
// stored and when it is typed, so a password kept is a password that works.
QString hashPassword(const QString &plain, const PasswordCost &cost = PasswordCost::standard());
// False for a wrong password and for anything that is not one of our hashes.
bool verifyPassword(const QString &hash, const QString &plain);
// Spends the time of a real check at `cost` for an id that has no row, so the
// answer time does not tell which ids exist. Always false.
bool verifyNoUser(const QString &plain, const PasswordCost &cost = PasswordCost::standard());
