#pragma once
// Backup and restore of the store database: "数据库备份", "数据恢复" and the
// administrator login the restore asks for ("数据库用户登陆").
#include "ConnValues.h"

#include <QDialog>
#include <functional>

class FlexGrid;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

class frmBackup : public QDialog {
    Q_OBJECT
public:
    explicit frmBackup(QWidget *parent = nullptr);
    // The name check; shows why a name cannot be used.
    bool TestFileName();

    QLineEdit *txtFileName;
    QPushButton *cmdOK;
    QPushButton *cmdCencal;
    QLabel *LblMemo;

public slots:
    void cmdOK_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

// Asks for a login at each restore; nothing is preset or kept.
class frmDBUser : public QDialog {
    Q_OBJECT
public:
    explicit frmDBUser(QWidget *parent = nullptr);
    QString DBUserName;
    QString DBPassword;

    QLabel *lblLogin;   // which login the box wants
    QLineEdit *txtUserName;
    QLineEdit *txtpassword;
    QPushButton *cmdOK;
    QPushButton *CancelButton;

public slots:
    void cmdOK_Click();
    void CancelButton_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

class frmRestore : public QDialog {
    Q_OBJECT
public:
    explicit frmRestore(QWidget *parent = nullptr);
    void LoadBackupFiles();
    // The backup file to restore from; empty (after showing why) when there is none.
    QString TestBackupFile();

    FlexGrid *grdData;
    QLineEdit *txtFileName;
    QPushButton *cmdOK;
    QPushButton *cmdCencal;
    QLabel *LblMemo;
    // The stores that restores (and the detach tool) set aside, which the
    // user may remove.
    QListWidget *lstKept;
    QPushButton *cmdDelKept;
    void LoadKeptStores();

    // The administrator login of a restore: false when cancelled. Tests
    // replace it; by default frmDBUser asks.
    static std::function<bool(QString *user, QString *password)> askLogin;
    // The file dialog of an empty name; tests replace it.
    static std::function<QString()> chooseFile;

public slots:
    void cmdOK_Click();
    void grdData_Click();
    void cmdDelKept_Click();

    void reject() override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_restoring = false;
    bool RestoreDb(const QString &file, const QString &user, const QString &password);
    // The administrator's login, checked as the detach tool checks it; false
    // (after saying why) when refused.
    bool checkAdmin(const ConnValues &store, const QString &user, const QString &password, const QString &refusalText);
};
