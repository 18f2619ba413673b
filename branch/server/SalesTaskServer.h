#pragma once
// The sales tasks set for the stores: table FdRwMang, the overlap test and
// the writer of a task, the listing and the deletion by condition.
namespace SalesTaskServer {
void registerAll();
}
