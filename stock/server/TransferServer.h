#pragma once
// Transfers between the warehouses of a store, and the stock snapshots of the
// stores kept at the head office: schema, procedures and commands.
#include "Procedures.h"

namespace TransferServer {
void registerAll();
// Another bill kind whose quality record hsp_RPTGspDBReport gives: a number
// starting with `prefix` is answered by `rows` (same arguments, same columns).
void addGspReportSource(const QString &prefix, ProcFn rows);
}
