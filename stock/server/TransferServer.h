#pragma once
// Transfers between the warehouses of a store, and the stock snapshots of the
// stores kept at the head office: schema, procedures and commands.
namespace TransferServer {
void registerAll();
}
