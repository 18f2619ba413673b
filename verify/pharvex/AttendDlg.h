#pragma once
// The attendance window ("考勤"): always on top, hidden rather than closed.
// Its worker identifies the pharmacist by fingerprint; the window then sends
// the pharmacist to the attendance service and shows the service's reply.
#include "AttendanceThread.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <functional>

class CAttendSocket;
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
    bool hasPicture() const { return !m_picture.isNull(); }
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
    void onMatched(const QString &name, const QString &entCode, const QString &idCard);

    Setup m_setup;
    CAttendSocket *m_socket = nullptr;
    std::shared_ptr<AttendanceFlags> m_flags;
    QPointer<AttendanceThread> m_worker;
    FingerFunctions m_fn;
    bool m_libsLoaded = false;
    int m_matchState = 2;
    QString m_entCode, m_idCard;
    QImage m_picture;
};
