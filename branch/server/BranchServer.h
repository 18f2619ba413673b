#pragma once
// Schema steps, procedures and commands of the branch bills.
namespace BranchServer {
void registerAll();
}
