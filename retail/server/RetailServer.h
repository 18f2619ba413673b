#pragma once
// Schema steps, procedures and commands of the retail counter.
namespace RetailServer {
void registerAll();
}
