#pragma once
// What the wholesale report kinds print beyond their straight layouts: the
// region of the distribution reports in their header, and one preview at a
// time of the wholesale orders by class.
namespace WholesaleKinds {
void registerPrintHooks();
}
