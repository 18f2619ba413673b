#pragma once
// The attendance object behind CreateYsApoCheck: keeps the database and the
// service named by the last Init call, connects on the first ApothecaryCheck
// and opens the attendance window, kept for the life of the object.
#include "DBHandler.h"
#include "OdbcDatabase.h"
#include "YsCheck.h"

#include <functional>
#include <memory>

class CAttendDlg;

class CYsApoCheck : public IYsApoCheck {
public:
    CYsApoCheck();
    ~CYsApoCheck() override;
    CYsApoCheck(const CYsApoCheck &) = delete;
    CYsApoCheck &operator=(const CYsApoCheck &) = delete;

    void InitCheckWithSql(const QString &connection, const QString &user, const QString &password,
                          const QString &address, int port) override;
    void InitCheckWithMySql(const QString &server, const QString &database, const QString &user,
                            const QString &password, const QString &address, int port) override;
    int ApothecaryCheck() override;
    // The Oracle variant: the data source, user and password.
    void InitCheck2(const QString &dataSource, const QString &user, const QString &password, const QString &address,
                    int port);
    // Kept for callers of old: they change nothing.
    void InitCheck(const QString &dataSource, const QString &user, const QString &password, const QString &endId,
                   const QString &address, int port);
    void UnInitCheck();

    // Shows a failure to the user (title "错误"); by default a box that does
    // not wait when the program has windows, otherwise only the log.
    using Messenger = std::function<void(const QString &text, bool warning)>;
    void setMessenger(Messenger m) { m_messenger = std::move(m); }
    CAttendDlg *window() const { return m_dlg.get(); }
    int waitSeconds() const { return m_time; }
    // The time limit of a connect and of each statement, in seconds.
    int timeLimit() const { return m_limit; }

private:
    enum class Mode { None, Oracle, SqlServer, MySql };
    bool connect();
    QString noAnswer() const;
    void show(const QString &text, bool warning);

    QString m_hostFolder;
    int m_time = 10;
    int m_initPort = 10;
    int m_limit = 5;
    Mode m_mode = Mode::None;
    QString m_ds, m_user, m_pwd, m_server;
    QString m_address;
    int m_port = 0;
    CDBHandler m_db{QStringLiteral("Pharvex")};
    CMySqlDBHandler m_mysql;
    Messenger m_messenger;
    std::unique_ptr<CAttendDlg> m_dlg;
};
