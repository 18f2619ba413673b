#pragma once
// Loading the system parameters and the workstation settings.

// Fills gSysPara from the database and "Velmora.Ini"; false after showing why.
bool LoadSysPara();
// Fills gStation from "Velmora.Ini"; a key that cannot be read keeps its value.
void LoadStationInfo();
