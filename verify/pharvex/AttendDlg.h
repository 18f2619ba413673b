#pragma once
// The attendance window ("考勤"): always on top, hidden rather than closed.
// Its worker identifies the pharmacist by fingerprint; the window then sends
// the pharmacist to the attendance service and shows the service's reply.
#include "AuditHandler.h"
#include "FingerPicture.h"
#include "FingerprintCompareThread.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

class CAttendSocket;

// Where the pharmacists are read: the store's engine, MariaDB, or nowhere
// (no database was named). The worker reads them over a connection of its
// own, kept for the window's life.
struct PharmacistSource {
    enum class Kind { None, Store, MySql };
    Kind kind = Kind::None;
    QString connection, user, password; // Store
    QString server, database;           // MySql (with user and password)
    int timeLimit = 5;                  // seconds, a connect and each statement
};
class QListWidget;
class QPushButton;

class CAttendDlg : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QString hostFolder;
        QString address;
        int port = 0;
        int waitSeconds = 10;
        PharmacistSource source;
        // Shows a failure box (title "错误"); never waits for the user.
        std::function<void(const QString &text, bool warning)> messenger;
    };
    explicit CAttendDlg(Setup setup);
    ~CAttendDlg() override;

    // Empties the status lines and asks the worker for a new capture.
    void OnStartAttend();
    // Sends the identified pharmacist to the service.
    void SendAttendance();
    // Raises the window above all others without moving it.
    void showOnTop();

    QStringList statusLines() const;
    bool hasPicture() const { return m_picture.isLoaded(); }
    QString entCode() const { return m_entCode; }
    QString idCard() const { return m_idCard; }

    QListWidget *lstStatus = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdAttend = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;
    void accept() override;

private:
    void addLine(const QString &line);
    void startWorker();
    void stopWorker();
    void onMatched();

    Setup m_setup;
    CAttendSocket *m_socket = nullptr;
    std::shared_ptr<CompareFlags> m_flags;
    std::shared_ptr<fpreader::FpReader> m_reader;
    QPointer<FingerprintCompareThread> m_worker;
    FingerprintEntries m_entries;
    int m_matchState = 2;
    QString m_entCode, m_idCard;
    CFingerPicture m_picture;
    // Hides the window a second after a recorded attendance; a new attempt
    // started in that second keeps it shown.
    QTimer m_hideAfterSuccess;
};
