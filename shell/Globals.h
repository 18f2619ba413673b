/*
 * Declares the state that the windows and the connection routines share without passing it along.
 * A successful login replaces gCurUser, which the password prompt later reads to know whose
 * password to ask for. Opening the main connection fills in the server names, and the lock window
 * takes its picture from gSysPara. The members have defaults, so the records can be read before
 * anything is loaded.
 */
#pragma once
// The global records of the main program, each a single instance for the run.
#include <QString>

struct VersionInfo {
    float VersionNumber = 0.0f;
    int Edition = 0;    // 0 retail, 1 wholesale, 2 full
    int UserMode = 0;   // 0 single user, 1 network
};

// Written as a whole by checkUser. RightIndex comes from the user's group, not the user's own row,
// and is empty when the group has no row.
struct LoginUser {
    QString UserID;
    QString UserName;
    QString RightIndex;
    QString GroupID;
};

// ServerName follows the last successful OpenLocalConn. LockScreen may be empty or name a file
// that does not exist; frmLock then falls back to a bundled picture.
struct SysParaInfo {
    QString ShopName;
    short DefaultHelpWord = 0;
    short ReportUnitLevel = 0;
    short BeforeDays = 0;
    short LargeDays = 0;
    QString SaleStockID;
    short ShowTip = 0;
    QString LockScreen;
    short OrderBeforeDays = 0;
    short OrderLargeDays = 0;
    QString ServerName;
    short DiaoBo = 0;
    short Fu = 0;
    short ShowNavigation = 0;
    short ShowUnit = 0;
    short GSPReport = 0;
    short AddDotPrice = 0;
    short AddDotPriced = 0;
    short HYJFChange = 0;
    short SaleStockType = 0;
    short BsSaleStockType = 0;
    QString Telephone;
    QString Address;
    QString GspNo;
    short DisPlayClientPrice = 0;
    short SalePrintCopy = 0;
    short AutoHelpWord2 = 0;
    QString QhDays;
    short ShowMedi = 0;
    short ShowDnm = 0;
    short AutoMediId = 0;
    QString ZtcNo;
    QString ZtcIp;
    QString ZtcDk;
    short PrintFdDbJsd = 0;
    short AutoGHS = 0;
    short HYJF = 0;
    short HYR = 0;
    short FDDB = 0;
    short JMDCK = 0;
    short HYSALEPRICE = 0;
    short MEDIHWH = 0;
};

struct StationInfo {
    QString RetailStock;
    QString RetailTHStock;
    bool RetailPrint = false;
    short PrePrint = 0;
    short BrowDays = 0;
    short SalePrint = 0;
    short Print57MMDetail = 0;
    short SaleMediDz = 0;
    short SalerZp = 0;
    short MediCf = 0;
    short SaleDnm = 0;
    short Salekc = 0;
    QString PrintPort;
    QString TmDm;
    QString QXGL;
    QString LPT;
    QString USB;
    QString DKNAME;
    QString Row;
    short CUTPAPER = 0;
    short Salepricesx = 0;
    short SXStyle = 0;
    short SXBL = 0;
};

extern VersionInfo gVersion;
extern LoginUser gCurUser;
extern SysParaInfo gSysPara;
extern StationInfo gStation;
extern QString gShopId;
extern QString gLocalServer;
extern short gShowTip;
extern bool gRightJhPrice;
extern bool gRightEditPrice;
extern bool gRightLowPrice;
