#pragma once
// The prescription-audit object behind CreateYsCheck: keeps the batch's
// connection values and lines, and audits (odd types) or records (even
// types) them on the store's engine (3, 4) or MariaDB (5, 6).
#include "DBHandler.h"
#include "OdbcDatabase.h"
#include "YsCheck.h"

#include <QList>
#include <functional>

class CYsCheck : public IYsCheck {
public:
    CYsCheck();
    ~CYsCheck() override = default;

    void YsdaClear(int type, const QString &connection, const QString &user, const QString &password,
                   const QString &storeNo, const QString &shopNo) override;
    void CheckRx2(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                  const QString &genericName, const QString &mediId, const QString &dosageForm, const QString &spec,
                  const QString &unit, const QString &quantity, const QString &salePrice) override;
    QString YsdaCheck() override;
    void CheckRX(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                 const QString &genericName, const QString &mediId, const QString &dosageForm, const QString &spec,
                 const QString &unit, const QString &quantity) override;
    QString GetVer() override;
    QString YsdaWithdraw(const QString &formNo) override;

    // Shows a failure to the user (title "错误"); by default a message box
    // that does not wait when the program has windows, otherwise only the log.
    using Messenger = std::function<void(const QString &text, bool warning)>;
    void setMessenger(Messenger m) { m_messenger = std::move(m); }
    // True when the last YsdaCheck could not connect.
    bool connectFailed() const { return m_connectFailed; }
    int waitSeconds() const { return m_time; }
    // The time limit of a connect and of each statement, in seconds.
    int timeLimit() const { return m_limit; }
    QString hostFolder() const { return m_hostFolder; }
    CDBHandler &dbHandler() { return m_db; }
    CMySqlDBHandler &mySqlHandler() { return m_mysql; }
    // How the audit window's worker reads the pharmacists of a batch's
    // database: over a connection of its own, opened on copies of the values
    // at the first read and kept for the reader's life (it may run after the
    // batch is gone). Empty for a type without one.
    static std::function<int(const ApothecaryCallback &)> apothecaryReader(int type, const QString &connection,
                                                                           const QString &user,
                                                                           const QString &password,
                                                                           int timeLimit = 5);

private:
    // Opens the handler of the batch's type; null (the failure shown, the
    // answer in `failed`) when it cannot, or for a type without a database.
    CAuditHandler *connectBatch(QString &failed);
    QString audit(CAuditHandler &h);
    QString record(CAuditHandler &h);
    // Counts the lines and the prescription lines; false when a lookup failed.
    bool countLines(CAuditHandler &h, int &n, int &p);
    QString tableFailed(const QString &text);
    // The failure shown to the user: `text`, or that the server did not
    // answer when a time limit ran out.
    QString failureText(const QString &text) const;
    void show(const QString &text, bool warning);

    QString m_hostFolder;
    int m_time = 10;
    int m_limit = 5;
    int m_type = 1;
    QString m_ds, m_user, m_pwd, m_dpNo, m_entId;
    QList<SaleLine> m_lines;
    CDBHandler m_db{QStringLiteral("Ordwell")};
    CMySqlDBHandler m_mysql;
    // The handler of the batch in hand.
    CAuditHandler *m_handler = nullptr;
    Messenger m_messenger;
    bool m_connectFailed = false;
};
