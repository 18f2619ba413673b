#pragma once
// Registers this subsystem's windows with the window registry: the master-data
// lists ("frmBaseInfo:<caption>") and the warehouse dialogs.
namespace PartnersWindows {
void registerAll();
}
