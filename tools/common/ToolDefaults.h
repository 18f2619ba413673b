#pragma once
// Defaults shared by the database tools: what a box shows while its setting is
// missing or empty.
#include "ConnValues.h"

#include <QString>

namespace ToolDefaults {
// The database password offered by default: the installation's own, from
// "Velmora.Ini" (section "Setup", key "DefaultDbPassword"); empty without it.
QString defaultDbPassword();

// The defaults of one set of connection values: the embedded database ".",
// PostgreSQL's port and administrator for when a host is given.
ConnValues defaultValues(bool remote);

// The local values of the per-user settings, each empty one replaced by its default.
ConnValues localValuesOrDefaults();
}
