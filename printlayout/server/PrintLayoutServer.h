#pragma once
// Schema steps of this subsystem's store database: the two layout tables and
// the rows delivered with a new database.
namespace PrintLayoutServer {
void registerAll();
}
