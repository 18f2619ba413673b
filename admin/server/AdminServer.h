#pragma once
// Schema steps, procedures and commands of administration.
namespace AdminServer {
void registerAll();
}
