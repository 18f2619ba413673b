#pragma once
// The program's MDI frame.
#include <QMainWindow>

class QMdiArea;
class QLabel;
class QAction;
class QTimer;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The one main window; created on first use.
    static frmMain *instance();
    static bool exists();

    QMdiArea *mdiArea() const { return m_mdi; }
    // Applies the current user's rights to the window and refreshes the status bar.
    void SetMenu();
    // Status-bar panel by key ("Content", "No", "ServerName", "Operater", "Data", "Time").
    QLabel *panel(const QString &key) const;

    QAction *mnuRelogin;
    QAction *mnuLock;
    QAction *mnuExit;

public slots:
    void mnuRelogin_Click();
    void mnuLock_Click();
    void mnuExit_Click();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    explicit frmMain(QWidget *parent = nullptr);
    void buildStatusBar();
    void updateClock();

    QMdiArea *m_mdi;
    QTimer *m_clock;
};

// Closes every window of the program (the keyboard locks are left as they are:
// this platform gives no call to switch Num Lock).
void UnloadAllForms();
