#pragma once
// Registers the database side (schema, procedures, commands) of every subsystem.
void registerAllServers();
