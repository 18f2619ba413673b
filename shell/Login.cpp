/*
 * Checks user ids and passwords and provides the windows that ask for them: login, password
 * change, password confirmation and screen lock. Password checks here run through guardedCheck,
 * which lets the throttle call userWithPassword and hands back either the user's single row or no
 * rows. For a login, checkUser then turns that row into gCurUser; the other windows only test
 * whether a row came back. The lock window stays up until its prompt, either frmInputPSW or one
 * installed through setPrompt, reports success.
 */
#include "Login.h"
#include "AppPaths.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "Password.h"
#include "PasswordThrottle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A reference to a local static: setLoggedInHook assigns through it and cmdOk_Click calls through
// it. The function is empty until one is set, so test it before calling.
std::function<void()> &loggedInHook()
{
    static std::function<void()> hook;
    return hook;
}

// Shared by all lock windows in the same way. While it is empty, TestPassword shows frmInputPSW
// instead.
std::function<bool()> &lockPrompt()
{
    static std::function<bool()> p;
    return p;
}

QLineEdit *passwordBox(QWidget *parent, const QString &name, int maxLen)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(maxLen);
    return e;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus. With this off, only a button given setDefault(true) acts as the
    // dialog's default.
    b->setAutoDefault(false);
    return b;
}

void centre(QWidget *w)
{
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        // The size must be settled before the move, since the position is derived from it. On an
        // available area of 1920x1040 at the origin, a 340x160 window goes to 959-169, 519-79,
        // that is 790, 440.
        w->adjustSize();
        const QRect r = s->availableGeometry();
        w->move(r.center() - w->rect().center());
    }
}
}

// Turns full-width characters into their ASCII counterparts, as an input method may leave them in
// the id box. The range FF01 to FF5E lies exactly FEE0 above 21 to 7E, so a full-width A, FF21,
// becomes 41. The ideographic space lies outside that range and has its own case. The text is
// built in a local string, so `text` and `result` may be the same object. The return value is
// always true.
bool ConvertNarrow(const QString &text, QString &result)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    result = out;
    return true;
}

namespace {
// The user's row when the password is right, else no rows: one answer for an
// unknown id and a wrong password, so neither is revealed, and an unknown id
// takes as long as a known one.
RowSet userWithPassword(const QString &userId, const QString &password)
{
    // This runs inside the throttle's callback, possibly after a wait, so the connection is tested
    // again here.
    ResetDataEnvRs();
    const RowSet users = DataEnv::instance().open(QStringLiteral("SelUser"), {userId});
    // Ids compare without regard to case; of two ids that differ only in case,
    // the one typed exactly is meant.
    QVector<int> candidates;
    // With rows "ab1" and "AB1", typing "AB1" leaves only the second as a candidate. Typing "Ab1"
    // matches neither exactly, so both are tried and the first whose password fits is the user.
    for (int r = 0; r < users.count(); ++r)
        if (users.text(r, QStringLiteral("UserID")) == userId)
            candidates << r;
    if (candidates.isEmpty())
        for (int r = 0; r < users.count(); ++r)
            candidates << r;
    if (candidates.isEmpty()) {
        verifyNoUser(password, PasswordCost::stored(DataEnv::instance().Conn()));
        return RowSet();
    }
    // The result keeps the original columns around one row, so callers can go on reading fields by
    // name from row 0.
    for (int r : candidates)
        if (verifyPassword(users.text(r, QStringLiteral("Password")), password))
            return RowSet(users.columns(), {users.row(r)});
    return RowSet();
}

// A password check of one of the windows, through the one throttle: after
// earlier failures for this id it first waits its turn (the window takes no
// input meanwhile); a refusal is logged under `refusal`. Throws DbError.
RowSet guardedCheck(QWidget *window, const QString &userId, const QString &password, const QString &refusal)
{
    // Filled by the callback below: the throttle only learns whether the check succeeded, while
    // the caller receives the row.
    RowSet user;
    LoginThrottle::Attempt attempt;
    attempt.userId = userId;
    attempt.logUser = userId;
    attempt.refusal = refusal;
    // CheckLogin passes no window, so there is nothing to disable during a wait.
    if (window)
        attempt.waiting = [window](bool waiting) { window->setEnabled(!waiting); };
    // The throttle is handed the main connection itself, before the callback has run, so it has to
    // be reopened here first.
    ResetDataEnvRs();
    LoginThrottle::instance().check(DataEnv::instance().Conn(), attempt, [&] {
        user = userWithPassword(userId, password);
        return !user.isEmpty();
    });
    return user;
}

// The emptiness test must come first, as the later lines read row 0. An Enable value that does not
// convert to 1 counts as disabled. gCurUser is assigned last, so a refusal or a DbError from the
// group lookup leaves the previous user in place.
LoginCheck checkUser(const RowSet &user)
{
    if (user.isEmpty())
        return LoginCheck::WrongIdOrPassword;
    if (user.value(0, QStringLiteral("Enable")).toInt() != 1)
        return LoginCheck::Disabled;
    LoginUser u;
    u.UserID = user.text(0, QStringLiteral("UserID"));
    u.UserName = user.text(0, QStringLiteral("UserName"));
    u.GroupID = user.text(0, QStringLiteral("GroupID"));
    const RowSet groups = DataEnv::instance().open(QStringLiteral("UserGroup")).filtered(QStringLiteral("GroupID"), u.GroupID);
    u.RightIndex = groups.isEmpty() ? QString() : groups.text(0, QStringLiteral("RightIndex"));
    gCurUser = u;
    return LoginCheck::Ok;
}

// Shared by CheckLogin and the login window, so a refused login is logged with the same words from
// either.
const QString kLoginRefused = QStringLiteral("登录失败：用户编号或密码错误");
}

// Login without a window. On success it also replaces gCurUser; a DbError is left to the caller,
// and the id is used as given, without ConvertNarrow.
LoginCheck CheckLogin(const QString &userId, const QString &password)
{
    return checkUser(guardedCheck(nullptr, userId, password, kLoginRefused));
}

// ---------------------------------------------------------------- frmLogin

frmLogin::frmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录"));
    // CustomizeWindowHint turns off the default title bar buttons, and only the title is asked for
    // again.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("请输入登录系统的用户编号和密码:"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("用户编号:"), this), 1, 0);
    txtUserID = new QLineEdit(this);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    txtUserID->setMaxLength(4);
    grid->addWidget(txtUserID, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密    码:"), this), 2, 0);
    txtPassword = passwordBox(this, QStringLiteral("txtPassword"), 20);
    grid->addWidget(txtPassword, 2, 1, 1, 2);
    cmdOk = button(this, QStringLiteral("cmdOk"), QStringLiteral("确 认(&Q)"));
    cmdCancel = button(this, QStringLiteral("cmdCancel"), QStringLiteral("退 出(&X)"));
    cmdModify = button(this, QStringLiteral("cmdModify"), QStringLiteral("修改密码(&M)"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdModify);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(cmdOk, &QPushButton::clicked, this, &frmLogin::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(cmdModify, &QPushButton::clicked, this, &frmLogin::cmdModify_Click);
    // Both fields report to eventFilter, which handles Enter and the move into the password box.
    txtUserID->installEventFilter(this);
    txtPassword->installEventFilter(this);
    setWindowIcon(QApplication::windowIcon());
    // The larger value wins in each direction: a hint of 300x180 gives 340x180.
    setFixedSize(sizeHint().expandedTo(QSize(340, 160)));
    centre(this);
}

// Replaces any earlier hook; it applies to every login window, not to one instance.
void frmLogin::setLoggedInHook(std::function<void()> hook)
{
    loggedInHook() = std::move(hook);
}

bool frmLogin::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        if (o == txtPassword && txtUserID->text().isEmpty()) {
            Msg::box(QStringLiteral("请添入用户编号!"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            txtUserID->setFocus();
            // Returning false lets the password box finish its own focus-in handling, although the
            // focus has already been sent back.
            return false;
        }
        // Queued so that it runs after the mouse click that gave the focus; the click places the
        // cursor and would otherwise clear the selection.
        if (auto *le = qobject_cast<QLineEdit *>(o))
            QMetaObject::invokeMethod(le, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == txtUserID)
                txtPassword->setFocus();
            else
                cmdOk_Click();
            // Enter is consumed here, so neither the field nor the dialog acts on it a second
            // time.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmLogin::cmdOk_Click()
{
    QString narrow;
    ConvertNarrow(txtUserID->text(), narrow);
    // The box shows the id that is really checked. The password is passed on as typed.
    txtUserID->setText(narrow);
    LoginCheck r;
    try {
        r = checkUser(guardedCheck(this, narrow, txtPassword->text(), kLoginRefused));
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmLogin"), QStringLiteral("cmdOk_Click"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    if (r == LoginCheck::WrongIdOrPassword) {
        Msg::box(QStringLiteral("用户编号或密码错误!"), Msg::OK, Msg::Exclamation, QStringLiteral("错误"));
        return;
    }
    if (r == LoginCheck::Disabled) {
        Msg::box(QStringLiteral("该用户已经被禁用！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    // Runs while the dialog is still open, so a caller waiting in exec() continues only after the
    // hook has finished.
    if (loggedInHook())
        loggedInHook()();
    accept();
}

void frmLogin::cmdCancel_Click()
{
    if (m_relogin) {
        // Ends the program at once, as at start-up.
        QCoreApplication::exit(0);
    }
    // Still needed after exit(), which only asks the event loop to end and then returns; this
    // closes the dialog and sets its result.
    done(QDialog::Rejected);
}

void frmLogin::closeEvent(QCloseEvent *e)
{
    // The window has no close box; only its buttons end it.
    e->ignore();
}

// InitFrom blocks until the password window is gone, so the login window reappears only then. The
// new window takes this one's parent, because this one is hidden meanwhile.
void frmLogin::cmdModify_Click()
{
    hide();
    frmModify m(parentWidget());
    m.InitFrom(true);
    show();
    txtUserID->setFocus();
}

// ---------------------------------------------------------------- frmModify

frmModify::frmModify(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModify"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto *grid = new QGridLayout(this);
    // Creation order matters: it sets the initial tab order, which focusNextChild follows when
    // Enter is pressed in eventFilter.
    txtUserID = new QLineEdit(this);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    txtUserID->setMaxLength(4);
    txtPassword = passwordBox(this, QStringLiteral("txtPassword"), 20);
    txtNewPassword = passwordBox(this, QStringLiteral("txtNewPassword"), 20);
    txtReNewPassword = passwordBox(this, QStringLiteral("txtReNewPassword"), 20);
    const QList<QPair<QString, QLineEdit *>> rows = {
        {QStringLiteral("用户编号:"), txtUserID}, {QStringLiteral("原 密 码:"), txtPassword},
        {QStringLiteral("新 密 码:"), txtNewPassword}, {QStringLiteral("确认密码:"), txtReNewPassword}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
        rows[i].second->installEventFilter(this);
    }
    cmdOk = button(this, QStringLiteral("cmdOk"), QStringLiteral("确 定(&Q)"));
    cmdCancel = button(this, QStringLiteral("cmdCancel"), QStringLiteral("放 弃(&M)"));
    // Enter on a button accepts; Escape leaves as 放 弃 does.
    cmdOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, rows.size(), 0, 1, 2);
    connect(cmdOk, &QPushButton::clicked, this, &frmModify::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    centre(this);
}

void frmModify::InitFrom(bool mNew)
{
    Q_UNUSED(mNew);   // the login window shows itself again once this one is gone
    exec();
}

bool frmModify::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The field after the repeated password is 确 定 itself.
            if (o == txtReNewPassword)
                cmdOk->click();
            else
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmModify::cmdOk_Click()
{
    try {
        const RowSet user = guardedCheck(this, txtUserID->text(), txtPassword->text(),
                                         QStringLiteral("修改密码失败：用户编号或密码错误"));
        if (user.isEmpty()) {
            Msg::box(QStringLiteral("用户编号或密码错误!"), Msg::OK, Msg::Exclamation, QStringLiteral("错误"));
            return;
        }
        // Compared only after the old password has been accepted, and before anything is written,
        // so a mismatch leaves the stored password alone.
        if (txtNewPassword->text() != txtReNewPassword->text()) {
            Msg::box(QStringLiteral("两次输入密码不一致!"), Msg::OK, Msg::Exclamation, QStringLiteral("错误"));
            return;
        }
        // The id as stored: the change reaches exactly the user whose password was checked.
        const QString id = user.text(0, QStringLiteral("UserID"));
        DataEnv::instance().execute(QStringLiteral("UpdateUserPassword"), {id, txtNewPassword->text().trimmed(), id});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmModify"), QStringLiteral("cmdOk_Click"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    Msg::box(QStringLiteral("修改密码成功!"), Msg::OK, Msg::Information, QStringLiteral("成功"));
    // InitFrom ignores the result of exec(), so reject() serves simply to close the window.
    reject();
}

// ---------------------------------------------------------------- frmInputPSW

frmInputPSW::frmInputPSW(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputPSW"));
    setWindowTitle(QStringLiteral("输入密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("请输入用户密码:"), this);
    QFont f(QStringLiteral("仿宋_GB2312"));
    f.setPointSizeF(10.5);
    f.setBold(true);
    label->setFont(f);
    lay->addWidget(label);
    txtPassword = passwordBox(this, QStringLiteral("txtPassword"), 20);
    lay->addWidget(txtPassword);
    cmdOk = button(this, QStringLiteral("cmdOk"), QStringLiteral("确定(&Q)"));
    cmdExit = button(this, QStringLiteral("cmdExit"), QStringLiteral("退出(&X)"));
    // Enter in the password box reaches the dialog and presses this button, so this window needs
    // no event filter.
    cmdOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdExit);
    lay->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmInputPSW::cmdOk_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmInputPSW::cmdExit_Click);
    centre(this);
}

// Shows the prompt and blocks until it ends. The result is cleared first, so only a password
// accepted during this call can make it true.
bool frmInputPSW::IsRight()
{
    m_result = false;
    exec();
    return m_result;
}

void frmInputPSW::cmdOk_Click()
{
    // Only a returned row turns this true. A database error therefore ends in the same refusal as
    // a wrong password, and the prompt stays open for another try.
    bool right = false;
    try {
        // A user whose row has gone cannot prove anything: refused.
        right = !guardedCheck(this, gCurUser.UserID, txtPassword->text(),
                              QStringLiteral("密码确认失败：密码错误")).isEmpty();
    } catch (const DbError &) {
        right = false;
    }
    if (!right) {
        Msg::box(QStringLiteral("密码错误！请重试。"), Msg::OK, Msg::Exclamation, QStringLiteral("错误"));
        txtPassword->selectAll();
        return;
    }
    m_result = true;
    // Set before done(), since closeEvent turns away a close while this is false.
    m_closing = true;
    done(QDialog::Accepted);
}

void frmInputPSW::cmdExit_Click()
{
    m_result = false;
    m_closing = true;
    done(QDialog::Rejected);
}

// cmdExit_Click ends the dialog through done(), not reject(), so this override does not call
// itself.
void frmInputPSW::reject()
{
    // Esc presses the cancel button.
    cmdExit_Click();
}

void frmInputPSW::closeEvent(QCloseEvent *e)
{
    if (!m_closing)
        e->ignore();
}

// ---------------------------------------------------------------- frmLock

frmLock::frmLock(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLock"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(pal);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgLock"));
    // The configured picture comes first, then one named after the screen size, such as
    // bmp/1920x1080.jpg, and last the 1024x768 one.
    QString file = gSysPara.LockScreen;
    if (file.isEmpty() || !QFile::exists(file)) {
        const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
        file = programFile(QStringLiteral("bmp/%1x%2.jpg").arg(screen.width()).arg(screen.height()));
        if (!QFile::exists(file))
            file = programFile(QStringLiteral("bmp/1024x768.jpg"));
    }
    QPixmap pm(file);
    // If no picture could be loaded the label stays empty and the window shows its plain
    // background colour.
    if (!pm.isNull()) {
        m_picture->setPixmap(pm);
        m_picture->resize(pm.size());
    }
    setWindowState(Qt::WindowMaximized);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        // The full screen geometry, not the available one, so the area of a taskbar is covered
        // too.
        const QRect r = s->geometry();
        setGeometry(r);
        // Centred vertically; horizontally centred and moved right by 350 twips.
        const int twips = logicalDpiX() > 0 ? 350 * logicalDpiX() / 1440 : 23;
        // There are 1440 twips to the inch, so at 96 dpi the shift is 350 * 96 / 1440 = 23 pixels,
        // the same as the fallback. A 1024x768 picture on a 1920x1080 screen lands at 448 + 23 =
        // 471, 156. A picture larger than the screen gets a negative offset and is cropped at its
        // edges.
        m_picture->move((r.width() - m_picture->width()) / 2 + twips, (r.height() - m_picture->height()) / 2);
    }
}

// Applies to all lock windows. Passing an empty function brings back the built-in password prompt.
void frmLock::setPrompt(std::function<bool()> prompt)
{
    lockPrompt() = std::move(prompt);
}

void frmLock::TestPassword()
{
    // The prompt runs its own event loop, so another key or click can arrive here before it
    // returns; without this test a second prompt would open on top of the first.
    if (m_testing)
        return;
    m_testing = true;
    bool ok = false;
    if (lockPrompt()) {
        ok = lockPrompt()();
    } else {
        frmInputPSW prompt(this);
        ok = prompt.IsRight();
    }
    // Cleared whatever the answer, so that after a refusal the next key or click can ask again.
    m_testing = false;
    if (ok) {
        // Must be set before done(), as closeEvent ignores a close until then.
        m_unlocked = true;
        done(QDialog::Accepted);
    }
}

// Any key brings up the prompt. The event is not passed to QDialog, whose own handler would let
// Esc reject the dialog and so lift the lock.
void frmLock::keyPressEvent(QKeyEvent *)
{
    TestPassword();
}

void frmLock::mousePressEvent(QMouseEvent *)
{
    TestPassword();
}

// Holds off a close from the keyboard or the window manager until TestPassword has succeeded.
void frmLock::closeEvent(QCloseEvent *e)
{
    if (!m_unlocked)
        e->ignore();
}
