/*
 * Wires the drug subsystem into the program's shared registries through one call. The schema steps
 * are registered ahead of the procedures and commands that query those tables, and the table
 * groups for data initialisation come last.
 */
#include "DrugsServer.h"
#include "DrugsLookup.h"
#include "DataInitTables.h"

void DrugsServer::registerAll()
{
    registerSchema();
    registerCommands();
    registerLookups();
    registerUnitConvert();
    registerClasses();
    registerBaseInfo();
    registerMedi();
    registerDeduct();
    registerGroupMedi();
    registerCatalogue();
    // What data initialisation empties of the drug master data, dependants first.
    DataInitTables::addBase(QStringLiteral("MediInfo"), {QStringLiteral("MediPriceByFd"), QStringLiteral("Ethicals"), QStringLiteral("MediInfo")});
    DataInitTables::addBase(QStringLiteral("MediPriceInfo"), {QStringLiteral("MediPriceInfo")});
    DataInitTables::addBase(QStringLiteral("DeductMedi"), {QStringLiteral("DeductMedi")});
    DataInitTables::addBase(QStringLiteral("BaseRate"), {QStringLiteral("baserate")});
    DataInitTables::addBase(QStringLiteral("MediUnit"), {QStringLiteral("MediUnit")});
    // Detail rows refer to their rule by UnitConvertId, but the schema declares no foreign key
    // between the two tables, so deleting a rule cascades to nothing and both tables have to be
    // named.
    DataInitTables::addBase(QStringLiteral("UnitConvertForm"), {QStringLiteral("UnitConvertDetail"), QStringLiteral("UnitConvertForm")});
    DataInitTables::addBase(QStringLiteral("MediClass"), {QStringLiteral("MediClass")});
    DataInitTables::addBase(QStringLiteral("MediType"), {QStringLiteral("MediType")});
    DataInitTables::addBase(QStringLiteral("Factory"), {QStringLiteral("Factory")});
    DataInitTables::addBase(QStringLiteral("GroupMedi"), {QStringLiteral("GroupMedi")});
}
