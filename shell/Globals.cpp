/*
 * Defines the program's shared global variables once, each with its starting value, for every
 * source to use.
 */
#include "Globals.h"
#include "ReportFilter.h"

VersionInfo gVersion;
LoginUser gCurUser;
SysParaInfo gSysPara;
StationInfo gStation;
QString gShopId;
QString gLocalServer;
short gShowTip = 0;
bool gRightJhPrice = false;
bool gRightEditPrice = false;
bool gRightLowPrice = false;
QString gReportFilter;   // ReportFilter.h
