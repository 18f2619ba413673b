#pragma once
// The exchange windows, registered by name.
namespace ExchangeWindows {
void registerAll();
}
