#pragma once
// Schema steps and procedures of the exchange between stores.
namespace ExchangeServer {
void registerAll();
}
