#pragma once
// The windows that guard the program's use: login, password change, screen
// lock and the password prompt.
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QLabel;

// Full-width digits, letters and signs become their narrow forms. Returns
// false (with the text unchanged in `result`) only when nothing could be done.
bool ConvertNarrow(const QString &text, QString &result);

// Outcome of checking a user id and password against table Users.
enum class LoginCheck { Ok, WrongIdOrPassword, Disabled };
// On Ok, fills gCurUser (with the group's rights string). Throws DbError.
LoginCheck CheckLogin(const QString &userId, const QString &password);

class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    // Called after every successful login (applies the rights to the main window).
    static void setLoggedInHook(std::function<void()> hook);
    // "退 出(&X)" during a re-login ends the program; at start-up it only
    // closes the window, and start-up ends because nobody logged in.
    void setRelogin(bool relogin) { m_relogin = relogin; }

    QLineEdit *txtUserID;
    QLineEdit *txtPassword;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;
    QPushButton *cmdModify;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdModify_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override {}

private:
    bool m_relogin = false;
};

class frmModify : public QDialog {
    Q_OBJECT
public:
    explicit frmModify(QWidget *parent = nullptr);
    // Shows the window modally; `mNew` when opened from the login window.
    void InitFrom(bool mNew);

    QLineEdit *txtUserID;
    QLineEdit *txtPassword;
    QLineEdit *txtNewPassword;
    QLineEdit *txtReNewPassword;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;

public slots:
    void cmdOk_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

class frmInputPSW : public QDialog {
    Q_OBJECT
public:
    explicit frmInputPSW(QWidget *parent = nullptr);
    // True only when the current user's password was typed.
    bool IsRight();

    QLineEdit *txtPassword;
    QPushButton *cmdOk;
    QPushButton *cmdExit;

public slots:
    void cmdOk_Click();
    void cmdExit_Click();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    bool m_result = false;
    bool m_closing = false;
};

// The screen lock: covers the screen and blocks every window until the
// current user's password is typed.
class frmLock : public QDialog {
    Q_OBJECT
public:
    explicit frmLock(QWidget *parent = nullptr);
    void TestPassword();
    bool isUnlocked() const { return m_unlocked; }
    // Test hook: the prompt used by TestPassword (a real prompt by default).
    static void setPrompt(std::function<bool()> prompt);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override {}

private:
    QLabel *m_picture;
    bool m_unlocked = false;
    bool m_testing = false;
};
