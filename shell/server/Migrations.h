#pragma once
// Schema steps per subsystem, applied in order at start-up in one transaction.
// A new, empty database comes out complete; an up-to-date one is left alone.
#include "Connection.h"
#include "DbError.h"

#include <functional>

namespace Migrations {
using StepFn = std::function<void(Connection &)>;

// The store database does not fit this program: it was laid out by a newer
// program, or it needs steps that this login may not run. The text is the
// whole message for the user.
class Refused : public DbError {
public:
    using DbError::DbError;
};

// Registers step `version` (1, 2, ...) of a subsystem. Scripts may write
// {AUTOID} for a self-numbering key column. Registering the same step again
// (same script, or same C++ function) changes nothing; another step under a
// number already taken throws std::logic_error.
void add(const QString &subsystem, int version, const QString &script);
void add(const QString &subsystem, int version, StepFn fn);

// A digest of the registered steps, in order: subsystem, version and script
// text (a step written in C++ counts by its name and version only).
QByteArray fingerprint();

// Drops a subsystem's registered steps (its tables stay as they are).
void remove(const QString &subsystem);

// Applies every missing step; returns the number applied. The versions are
// read first, so an up-to-date database runs no schema statement at all.
// `underLock`, when given, runs afterwards in the same transaction, while the
// other workstations wait (first rows that must be written only once).
// Throws Refused when the database is newer than the program or when a step
// is missing and this login may not create tables; throws DbError and leaves
// the database as it was when a step fails.
int apply(Connection &c, const StepFn &underLock = {});

// Inside the caller's transaction: waits until no other workstation migrates
// or lays out first rows, and keeps them waiting until the transaction ends.
void lock(Connection &c);

// The version recorded for a subsystem, 0 when none.
int version(Connection &c, const QString &subsystem);
}
