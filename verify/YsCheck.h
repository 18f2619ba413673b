#pragma once
// The interfaces of the pharmacist verification libraries as the counter
// calls them, and each library's C factory.
//
// "Ordwell" (libOrdwell.so) audits the prescription lines of a sale and
// records a committed one; "Pharvex" (libPharvex.so) keeps the pharmacists'
// attendance. Each library exports a C factory that makes one object and a
// function that destroys it; the caller loads the library at run time and
// keeps the object for the run. Both sides are built from this header with
// the same compiler and Qt, so the objects are passed as C++ interfaces.
//
// Connection texts never hold a password: the user and the password travel in
// their own arguments, and the library must not log or show the password.
#include <QString>

class IYsCheck {
public:
    virtual ~IYsCheck() = default;
    // Starts a new batch: keeps the texts and the type and empties the list
    // of lines. Type 3 audits lines before a sale is committed, type 4 records
    // a committed sale.
    virtual void YsdaClear(int type, const QString &connection, const QString &user, const QString &password,
                           const QString &storeNo, const QString &shopNo) = 0;
    // Appends one sale line (ten texts, trimmed by the library).
    virtual void CheckRx2(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                          const QString &genericName, const QString &mediId, const QString &dosageForm,
                          const QString &spec, const QString &unit, const QString &quantity,
                          const QString &salePrice) = 0;
    // Runs the batch: a code from 0 to 11, "*+*", a first text, "*+*", a
    // second text. Only codes 2 and 9 carry texts, the first naming the
    // pharmacist. It may wait for the pharmacist before it returns.
    virtual QString YsdaCheck() = 0;
    // Appends one sale line without its price (nine texts, trimmed).
    virtual void CheckRX(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                         const QString &genericName, const QString &mediId, const QString &dosageForm,
                         const QString &spec, const QString &unit, const QString &quantity) = 0;
    // The library's version text.
    virtual QString GetVer() = 0;
    // Withdraws what an audit queued for a bill whose sale never committed
    // (its MessageQueue row and lines), on the database of the last
    // YsdaClear: "0*+**+*" when done (also when nothing was queued),
    // "10*+**+*" when the database failed.
    virtual QString YsdaWithdraw(const QString &formNo) = 0;
};

class IYsApoCheck {
public:
    virtual ~IYsApoCheck() = default;
    // Keeps the store database's connection (with its user and password
    // apart), the attendance service's address and port for ApothecaryCheck.
    virtual void InitCheckWithSql(const QString &connection, const QString &user, const QString &password,
                                  const QString &address, int port) = 0;
    // The same with the pharmacists kept on a MariaDB server: its address,
    // the database, the user and the password.
    virtual void InitCheckWithMySql(const QString &server, const QString &database, const QString &user,
                                    const QString &password, const QString &address, int port) = 0;
    // Opens the attendance window, or brings it to the front; returns at once.
    // 0 when the database named by the last Init call cannot be reached.
    virtual int ApothecaryCheck() = 0;
};

// The factories each library exports (with C linkage, so they are found by
// these names).
#define YSCHECK_CREATE "CreateYsCheck"
#define YSCHECK_DESTROY "DestroyYsCheck"
#define YSAPOCHECK_CREATE "CreateYsApoCheck"
#define YSAPOCHECK_DESTROY "DestroyYsApoCheck"

extern "C" {
using CreateYsCheckFn = IYsCheck *(*)();
using DestroyYsCheckFn = void (*)(IYsCheck *);
using CreateYsApoCheckFn = IYsApoCheck *(*)();
using DestroyYsApoCheckFn = void (*)(IYsApoCheck *);

// Ordwell
IYsCheck *CreateYsCheck();
void DestroyYsCheck(IYsCheck *object);
// Pharvex
IYsApoCheck *CreateYsApoCheck();
void DestroyYsApoCheck(IYsApoCheck *object);
}
