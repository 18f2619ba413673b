#pragma once
// Schema steps, procedures and commands of the retail counter.
#include "Money.h"

namespace RetailServer {
void registerAll();
void registerSchema();
void registerProcedures();
void registerCommands();
// A sale line's amount: price x quantity x discount percent / 100, to the cent.
Money lineAmount(Money price, Money quantity, Money discountRate);
}
