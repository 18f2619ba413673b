#pragma once
// The pharmacist verification tables of the store database.
namespace VerifyServer {
// Registers the schema steps; after the retail counter's, whose drug list
// they extend.
void registerAll();
}
