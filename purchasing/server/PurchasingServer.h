#pragma once
// Schema steps, procedures and commands of the purchasing subsystem.
namespace PurchasingServer {
void registerAll();
}
