#pragma once
// Schema steps, procedures and commands of this subsystem's store database.
namespace DrugsServer {
void registerAll();
// The drug tables and views (migration steps of subsystem "drugs").
void registerSchema();
void registerCommands();
// Units and packaging rules; drug classes.
void registerUnitConvert();
void registerClasses();
// Dosage forms and manufacturers: their procedures and commands.
void registerBaseInfo();
// The drug record of the drug editors.
void registerMedi();
// Commission drugs and drug bundles.
void registerDeduct();
void registerGroupMedi();
// The drug catalogue window's views, procedures and commands.
void registerCatalogue();
}
