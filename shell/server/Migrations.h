#pragma once
// Schema steps per subsystem, applied in order at start-up in one transaction.
// A new, empty database comes out complete; an up-to-date one is left alone.
#include "Connection.h"

#include <functional>

namespace Migrations {
using StepFn = std::function<void(Connection &)>;

// Registers step `version` (1, 2, ...) of a subsystem. Scripts may write
// {AUTOID} for a self-numbering key column. Registering the same step twice
// keeps the first.
void add(const QString &subsystem, int version, const QString &script);
void add(const QString &subsystem, int version, StepFn fn);

// Drops a subsystem's registered steps (its tables stay as they are).
void remove(const QString &subsystem);

// Applies every missing step; returns the number applied. Throws DbError and
// leaves the database as it was when a step fails.
int apply(Connection &c);

// The version recorded for a subsystem, 0 when none.
int version(Connection &c, const QString &subsystem);
}
