#pragma once
// Helpers of the tests that drive the whole start-up and the main window.
#include "Login.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Logs in through whatever login window is open, as a user would.
inline void loginWhenShown(const QString &id, const QString &pwd)
{
    QTimer::singleShot(50, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *login = qobject_cast<frmLogin *>(w); login && login->isVisible()) {
                login->txtUserID->setText(id);
                login->txtPassword->setText(pwd);
                login->cmdOk->click();
                return;
            }
        }
        loginWhenShown(id, pwd);
    });
}

// A stand-in for a window of another subsystem.
class Dummy : public QWidget {
public:
    explicit Dummy(const QString &name) { setObjectName(name); resize(300, 200); }
};

// A sub-window that refuses to close, as a bill window with unsaved changes can.
class Stubborn : public QWidget {
protected:
    void closeEvent(QCloseEvent *e) override { e->ignore(); }
};
