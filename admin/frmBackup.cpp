/*
 * Backs up the store database, restores it from a backup file, and removes the stores that earlier
 * restores set aside. A backup is one database command run on the open connection. A restore
 * passes through the right check, the file check, a confirmation and an administrator login before
 * RestoreDb() closes the connections, runs StoreBackup::restore on a worker thread and opens the
 * main connection again. The login box hands its result back through askLogin, which restore and
 * removal share. While m_restoring is set the restore window refuses to close, because the
 * worker's retry callback points to it.
 */
#include "frmBackup.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Migrations.h"
#include "StoreBackup.h"
#include "StoreDetach.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace {
// Backups and restores alike need the right of their menu items.
const int RightBackup = 38;

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLabel *wrapped(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Returns true when the user must be stopped, having already shown the message, so a caller only
// has to return. Backup, restore and the removal of kept stores each call it first.
bool refusedRight()
{
    if (JudgeRight(RightBackup))
        return false;
    Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
    return true;
}
}

// ---- frmBackup

frmBackup::frmBackup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("数据库备份"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(wrapped(this, QStringLiteral("数据库备份将整个数据库备份记载下来，以备一旦数据被破坏可以将数据恢复到备份时的状态。")));
    lay->addWidget(wrapped(this, QStringLiteral("请输入备份文件的文件名（只能包含字母和数字）：")));
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->installEventFilter(this);
    lay->addWidget(txtFileName);
    cmdOK = button(this, QStringLiteral("cmdOK"), QStringLiteral("确定(&Q)"));
    cmdCencal = button(this, QStringLiteral("cmdCencal"), QStringLiteral("放弃(&C)"));
    // Enter backs up (the name box first hands the focus to 确定); Escape
    // leaves as 放弃 does.
    cmdOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCencal);
    lay->addLayout(buttons);
    LblMemo = new QLabel(this);
    LblMemo->setObjectName(QStringLiteral("LblMemo"));
    lay->addWidget(LblMemo);
    connect(cmdOK, &QPushButton::clicked, this, &frmBackup::cmdOK_Click);
    connect(cmdCencal, &QPushButton::clicked, this, &QDialog::close);
    resize(460, sizeHint().height());
    SetFormIcon(this);
    CenterForm(this);
    txtFileName->setFocus();
}

// Selects the whole name when the box gains focus and takes Enter when a name is present. Taking
// it moves the focus to the button without pressing it, so a second Enter starts the backup. With
// an empty box Enter goes on to the default button, and cmdOK_Click() runs its checks.
bool frmBackup::eventFilter(QObject *o, QEvent *e)
{
    if (o == txtFileName) {
        if (e->type() == QEvent::FocusIn)
            SelAllText(txtFileName);
        else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !txtFileName->text().isEmpty()) {
                cmdOK->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

bool frmBackup::TestFileName()
{
    const QString why = StoreBackup::checkName(txtFileName->text());
    if (why.isEmpty())
        return true;
    Msg::box(why, Msg::OK, txtFileName->text().isEmpty() ? Msg::Information : Msg::Critical,
             txtFileName->text().isEmpty() ? QStringLiteral("提示") : QStringLiteral("错误"));
    return false;
}

// Runs the backup on the GUI thread, so the window is blocked until the database command returns.
// Success closes the window; a database error leaves it open with the name still in the box for
// another try.
void frmBackup::cmdOK_Click()
{
    // The right is tested first and || stops there, so a user without it sees one message and not
    // a second about the name.
    if (refusedRight() || !TestFileName())
        return;
    const QString name = txtFileName->text().trimmed();
    SetHourglass(true);
    QString failure;
    const QString file = StoreBackup::backupFile(name);
    try {
        Connection &c = DataEnv::instance().Conn();
        // The connection may be closed at this point, so it is opened on demand. Failing that, the
        // throw joins the same path as a database error: logged, then shown below.
        if (!c.isOpen() && !OpenLocalConn())
            throw DbError(QStringLiteral("不能连接数据库。"));
        LblMemo->setText(QStringLiteral(" 正在备份数据库，请等待........"));
        // Lets the label repaint before the blocking call. User input is held back, so a second
        // click on the button cannot start another backup from inside this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        DataEnv::instance().execute(QStringLiteral("BackUpData"), {file, name, QString()});
    } catch (const DbError &e) {
        failure = e.text();
        WriteErrLog(QStringLiteral("frmBackup"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
    }
    SetHourglass(false);
    if (!failure.isEmpty()) {
        LblMemo->clear();
        Msg::box(failure, Msg::OK, Msg::Exclamation, QStringLiteral("错误"));
        return;
    }
    LblMemo->setText(QStringLiteral(" 数据库备份成功!"));
    // The user is told where the file went: it is what a restore, or a copy
    // to another disk, starts from.
    Msg::box(QStringLiteral("数据库备份成功...\n备份文件：") + QDir::toNativeSeparators(file), Msg::OK, Msg::Information,
             QStringLiteral("提示"));
    close();
}

// ---- frmDBUser

frmDBUser::frmDBUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDBUser"));
    setWindowTitle(QStringLiteral("数据库用户登陆"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *grid = new QGridLayout(this);
    // The box says whose login it wants: without a window manager its title
    // is not seen.
    const ConnValues store = readLocalValues();
    lblLogin = wrapped(this, store.isEmbedded()
                                 ? QStringLiteral("请输入系统管理员组（0001）中一个用户的用户编号和密码：")
                                 : QStringLiteral("请输入数据库服务器上可以管理数据库“%1”的登录名和密码：").arg(store.database));
    lblLogin->setObjectName(QStringLiteral("lblLogin"));
    grid->addWidget(lblLogin, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("用户名："), this), 1, 0);
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    grid->addWidget(txtUserName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码："), this), 2, 0);
    txtpassword = new QLineEdit(this);
    txtpassword->setObjectName(QStringLiteral("txtpassword"));
    txtpassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(txtpassword, 2, 1);
    cmdOK = button(this, QStringLiteral("cmdOK"), QStringLiteral("确定(&Q)"));
    cmdOK->setDefault(true);
    CancelButton = button(this, QStringLiteral("CancelButton"), QStringLiteral("取消(&C)"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(420);
    connect(cmdOK, &QPushButton::clicked, this, &frmDBUser::cmdOK_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmDBUser::CancelButton_Click);
    txtUserName->installEventFilter(this);
    txtpassword->installEventFilter(this);
    SetFormIcon(this);
    CenterForm(this);
}

// Serves both boxes; events of other objects go straight to QDialog. Enter is consumed here, since
// letting it through would also press the default button cmdOK: the login would be handled twice,
// or the move to the password box would be followed at once by a refusal for the empty password.
bool frmDBUser::eventFilter(QObject *o, QEvent *e)
{
    if (o != txtUserName && o != txtpassword)
        return QDialog::eventFilter(o, e);
    auto *box = static_cast<QLineEdit *>(o);
    if (e->type() == QEvent::FocusIn) {
        SelAllText(box);
    } else if (e->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(e);
        const int key = ke->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the name goes on to the password; only Enter there
            // (or the button) asks for the login.
            if (box == txtUserName)
                txtpassword->setFocus(Qt::TabFocusReason);
            else
                cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Fills DBUserName and DBPassword only when both boxes hold something other than spaces, then ends
// exec() with Accepted. The caller reads the two fields after that; the password box is emptied
// first.
void frmDBUser::cmdOK_Click()
{
    if (txtUserName->text().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("用户名不能为空"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        txtUserName->setFocus();
        return;
    }
    // A login is not tried without its password: the box stays for it.
    if (txtpassword->text().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("密码不能为空"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        txtpassword->setFocus();
        return;
    }
    DBUserName = txtUserName->text().trimmed();
    DBPassword = txtpassword->text().trimmed();
    txtpassword->clear();
    accept();
}

// Empties both results, so a cancelled box leaves no login behind in its fields. Escape goes to
// reject() directly, where the fields are still empty because only cmdOK_Click() fills them.
void frmDBUser::CancelButton_Click()
{
    DBUserName.clear();
    DBPassword.clear();
    txtpassword->clear();
    reject();
}

// ---- frmRestore

std::function<bool(QString *, QString *)> frmRestore::askLogin = [](QString *user, QString *password) {
    // The box stands over the restore window (it asks for the restore or a
    // removal there), which takes the keys back when it closes.
    QWidget *over = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<frmRestore *>(w) && w->isVisible())
            over = w;
    frmDBUser d(over);
    // Both outputs are written only on success, so after false the caller's strings are as they
    // were.
    if (d.exec() != QDialog::Accepted || d.DBUserName.isEmpty())
        return false;
    *user = d.DBUserName;
    *password = d.DBPassword;
    return true;
};

std::function<QString()> frmRestore::chooseFile = [] {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("选择备份文件"),
                                        StoreBackup::backupFolder(), QStringLiteral("(*.bak *.Bak *.BAK);;(*.*)"));
};

frmRestore::frmRestore(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("数据恢复"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(wrapped(this, QStringLiteral("数据恢复是在数据遭到破坏后，将数据恢复到破坏前的备份时的状态。该操作会将覆盖掉现有的数据，在使用时一定要谨慎！")));
    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    lay->addWidget(grdData, 1);
    lay->addWidget(wrapped(this, QStringLiteral("请选择要恢复的备份文件名：")));
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->installEventFilter(this);
    lay->addWidget(txtFileName);
    cmdOK = button(this, QStringLiteral("cmdOK"), QStringLiteral("确定(&Q)"));
    cmdCencal = button(this, QStringLiteral("cmdCencal"), QStringLiteral("放弃(&C)"));
    cmdOK->setDefault(true);   // it asks before it restores
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCencal);
    lay->addLayout(buttons);
    LblMemo = new QLabel(this);
    LblMemo->setObjectName(QStringLiteral("LblMemo"));
    lay->addWidget(LblMemo);
    // Each restore keeps the store it replaced (in the data folder, or on the
    // store server as a database); here they can be removed.
    lay->addWidget(wrapped(this, QStringLiteral("恢复前保留的原数据库（确认不再需要后可以删除）：")));
    lstKept = new QListWidget(this);
    lstKept->setObjectName(QStringLiteral("lstKept"));
    lstKept->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstKept->setMaximumHeight(110);
    lay->addWidget(lstKept);
    cmdDelKept = button(this, QStringLiteral("cmdDelKept"), QStringLiteral("删除所选原数据库(&D)"));
    auto *keptButtons = new QHBoxLayout;
    keptButtons->addStretch();
    keptButtons->addWidget(cmdDelKept);
    lay->addLayout(keptButtons);
    connect(cmdOK, &QPushButton::clicked, this, &frmRestore::cmdOK_Click);
    connect(cmdCencal, &QPushButton::clicked, this, &QDialog::close);
    connect(grdData, &QAbstractItemView::clicked, this, &frmRestore::grdData_Click);
    connect(cmdDelKept, &QPushButton::clicked, this, &frmRestore::cmdDelKept_Click);
    resize(560, 560);
    SetFormIcon(this);
    CenterForm(this);
    LoadBackupFiles();
    LoadKeptStores();
    txtFileName->setFocus();
}

// Enter in an empty box opens the file dialog; with a name in it Enter passes on to the default
// button and so to cmdOK_Click(). A cancelled dialog returns no path and gets the same message as
// a path that is not a file, and the box is left as it was.
bool frmRestore::eventFilter(QObject *o, QEvent *e)
{
    if (o == txtFileName) {
        if (e->type() == QEvent::FocusIn)
            SelAllText(txtFileName);
        else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && txtFileName->text().trimmed().isEmpty()) {
                const QString chosen = chooseFile ? chooseFile() : QString();
                if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
                    Msg::box(QStringLiteral("备份文件名不正确，不能恢复！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
                else
                    txtFileName->setText(chosen);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

// Shows the recorded backups with row numbers in column 0. Column 2 is the one grdData_Click()
// copies into the name box, so a change to the column order of BrowBackupFile has to be matched
// there.
void frmRestore::LoadBackupFiles()
{
    try {
        SetGridStyle(grdData);
        const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowBackupFile"));
        FillGridByRs(grdData, rs, 1, 1, QStringLiteral("noTotals"));
        // The backups alone: no empty total row, no empty row without one.
        grdData->setRows(rs.count() + 1);
        grdData->setTextMatrix(0, 0, QStringLiteral("序号"));
        grdData->setColWidth(0, 460);
        grdData->setColWidth(1, 0);
        grdData->setColWidth(2, 2000);
        grdData->setColWidth(3, 2300);
        SetRowNo(grdData, true);
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("LoadBackupFiles"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
    }
}

void frmRestore::grdData_Click()
{
    // Row 0 is the header, and a row without a file name is passed over, so a click there leaves
    // the name box unchanged.
    const int r = grdData->row();
    if (r >= 1 && r < grdData->rows() && !grdData->textMatrix(r, 2).isEmpty())
        txtFileName->setText(grdData->textMatrix(r, 2));
}

QString frmRestore::TestBackupFile()
{
    if (txtFileName->text().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("备份文件名不能为空！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return QString();
    }
    const QString file = StoreBackup::findBackup(txtFileName->text());
    if (file.isEmpty())
        Msg::box(QStringLiteral("不存在此备份文件或名称不正确，不能恢复数据库！ "), Msg::OK, Msg::Information,
                 QStringLiteral("提示"));
    return file;
}

// The steps before RestoreDb() can still stop without having replaced the store: the right, the
// file, the confirmation and the login, in that order. The window closes only after a restore that
// succeeded, so after a failure the user can pick another file.
void frmRestore::cmdOK_Click()
{
    if (refusedRight())
        return;
    const QString file = TestBackupFile();
    if (file.isEmpty())
        return;
    if (Msg::box(QStringLiteral("请关闭服务器以外正在运行的药房管理系统，否则不能恢复！\n该操作将覆盖现有数据，是否确定进行该操作？"),
                 Msg::YesNo, Msg::Question, QStringLiteral("是否确定"))
        != Msg::AnsYes)
        return;
    QString user, password;
    if (!askLogin || !askLogin(&user, &password))
        return;
    const bool done = RestoreDb(file, user, password);
    password.fill(QLatin1Char(' '));
    if (done)
        close();
}

// Returns true when the login is accepted. refusalText carries %1 as a place for the user name and
// is handed to StoreDetach, while the box shown here uses the refusal that comes back, or a
// general text when that is empty.
bool frmRestore::checkAdmin(const ConnValues &store, const QString &user, const QString &password,
                            const QString &refusalText)
{
    // The login is checked as the detach tool checks it, and not kept.
    StoreDetach check(store);
    check.operatorId = gCurUser.UserID;
    check.refusalText = refusalText;
    // The window is disabled whenever the check reports that it is waiting, so no button can start
    // a second action during it.
    check.waiting = [this](bool waiting) { setEnabled(!waiting); };
    QString refusal;
    if (check.connectAdmin(user, password, &refusal))
        return true;
    Msg::box(refusal.isEmpty() ? QStringLiteral("数据库管理员的用户名或密码不正确，不能恢复数据库！") : refusal, Msg::OK,
             Msg::Critical, QStringLiteral("提示"));
    return false;
}

// Returns true only for the outcome Restored. The order matters: the login is checked and the
// backup list read before the connections are closed; then the store is replaced, the main
// connection opened again, and the schema and the list brought up to date.
bool frmRestore::RestoreDb(const QString &file, const QString &user, const QString &password)
{
    const ConnValues store = readLocalValues();
    if (!checkAdmin(store, user, password, QStringLiteral("数据恢复失败：管理员 %1 的用户名或密码错误")))
        return false;
    // The backups made after the one restored are listed again afterwards.
    QVector<QVariantList> known;
    // The list lives in the store about to be replaced, so it has to be read now. With backups A,
    // B and C, restoring A brings back the list as it was when A was made; the rows kept here let
    // B and C be entered again. A failed read is logged and the restore goes on without them.
    try {
        const RowSet rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT FileName, DBName, BackUpDate FROM BackUpFile ORDER BY ID"));
        for (int r = 0; r < rs.count(); ++r)
            known.append({rs.value(r, 0), rs.value(r, 1), rs.value(r, 2)});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
    }

    setEnabled(false);
    SetHourglass(true);
    LblMemo->setText(QStringLiteral("正在关闭所有用户数据库连接......."));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Both of the program's own connections are closed before the worker starts, so neither still
    // holds the store while it is replaced.
    CloseDataEnv();
    gHyConn().close();

    StoreBackup::RestoreRequest req;
    req.store = store;
    req.admin.user = user;
    req.admin.password = password;
    req.file = file;
    // The restore, its tries and the pauses between them run on a thread of
    // their own: the window keeps drawing and answering meanwhile (its
    // controls stay disabled, and no other window takes input while the
    // store is away). The tries are few and each step has its time limit.
    req.onRetry = [this] {
        // onRetry is called from the restore, which runs on the worker thread, and widgets may be
        // touched only on the GUI thread. The queued call carries the label change over, and the
        // loop below delivers it.
        QMetaObject::invokeMethod(
            this, [this] { LblMemo->setText(QStringLiteral("重新恢复数据库，请等待.......")); }, Qt::QueuedConnection);
    };
    LblMemo->setText(QStringLiteral("正在恢复数据库......."));
    QString error;
    StoreBackup::RestoreOutcome outcome = StoreBackup::RestoreOutcome::Failed;
    {
        QEventLoop wait;
        // The lambda holds req, error and outcome by reference, so these must outlive the thread.
        std::unique_ptr<QThread> worker(QThread::create([&] { outcome = StoreBackup::restore(req, &error); }));
        // The queued connection posts the quit to this thread. A worker that finishes before
        // exec() starts therefore still ends the loop, because the event waits in the queue.
        connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
        m_restoring = true;
        worker->start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        // finished is emitted shortly before the thread has really ended. wait() covers that gap,
        // so the results can be read and the QThread destroyed, which is fatal for a running
        // thread.
        worker->wait();
        m_restoring = false;
    }
    req.admin.password.fill(QLatin1Char(' '));

    // The main connection comes back after a failure as well as after success.
    const bool reopened = OpenLocalConn();
    if (outcome == StoreBackup::RestoreOutcome::Restored && reopened) {
        try {
            // An older backup is brought up to this program's schema.
            Migrations::apply(DataEnv::instance().Conn());
            for (QVariantList &row : known)
                DataEnv::instance().execute(QStringLiteral("refreshbackupfile"), row);
        } catch (const DbError &e) {
            WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("RestoreDb"), e.text(), &e.dbErrors());
        }
    }
    SetHourglass(false);
    setEnabled(true);
    // Restored is the only case that returns true. Failed leaves the switch and shows the error
    // text from the worker, while NotABackup and InUse show fixed messages and put that text only
    // in the log.
    switch (outcome) {
    case StoreBackup::RestoreOutcome::Restored:
        LblMemo->setText(QStringLiteral("数据库恢复成功！"));
        Msg::box(QStringLiteral("数据恢复成功..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return true;
    case StoreBackup::RestoreOutcome::NotABackup:
        LblMemo->clear();
        WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("RestoreDb"), error);
        Msg::box(QStringLiteral("备份文件已损坏，不能恢复！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    case StoreBackup::RestoreOutcome::InUse:
        LblMemo->clear();
        WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("RestoreDb"), error);
        Msg::box(QStringLiteral("可能有其他用户正在连接数据库!  \n如果要恢复数据库，请在试一次！"), Msg::OK, Msg::Critical,
                 QStringLiteral("提示"));
        return false;
    case StoreBackup::RestoreOutcome::Failed:
        break;
    }
    LblMemo->clear();
    WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("RestoreDb"), error);
    Msg::box(error, Msg::OK, Msg::Critical, QStringLiteral("提示"));
    return false;
}

void frmRestore::closeEvent(QCloseEvent *e)
{
    // The window waits for its restore to end before it goes.
    if (m_restoring) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape reaches the dialog through reject() and not through a close event, so the same guard is
// needed here.
void frmRestore::reject()
{
    if (!m_restoring)
        QDialog::reject();
}

void frmRestore::LoadKeptStores()
{
    lstKept->clear();
    try {
        Connection &c = DataEnv::instance().Conn();
        if (!c.isOpen() && !OpenLocalConn())
            return;
        lstKept->addItems(StoreBackup::keptStores(c, readLocalValues()));
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("LoadKeptStores"), e.text(), &e.dbErrors());
    }
    cmdDelKept->setEnabled(lstKept->count() > 0);
}

// Removes the selected stores after the right, a confirmation that names them and an administrator
// login. The login is asked and checked once for the whole selection, and each store is then
// removed on its own.
void frmRestore::cmdDelKept_Click()
{
    if (refusedRight())
        return;
    QStringList names;
    for (const QListWidgetItem *item : lstKept->selectedItems())
        names << item->text();
    if (names.isEmpty()) {
        Msg::box(QStringLiteral("请选择要删除的原数据库！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    // DefaultButton2 puts the default on No, so pressing Enter by habit does not delete.
    if (Msg::box(QStringLiteral("确定删除所选的 %1 个原数据库吗？\n%2\n删除后不能再恢复！").arg(names.size()).arg(names.join(QLatin1Char('\n'))),
                 Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"))
        != Msg::AnsYes)
        return;
    QString user, password;
    if (!askLogin || !askLogin(&user, &password))
        return;
    const ConnValues store = readLocalValues();
    if (!checkAdmin(store, user, password, QStringLiteral("删除原数据库失败：管理员 %1 的用户名或密码错误")))
        return;
    ConnValues admin;
    admin.user = user;
    admin.password = password;
    QStringList failures;
    int removed = 0;
    // One store that cannot be removed does not stop the rest. With three selected and one
    // refused, removed ends at 2, failures holds one entry, and the message reports both.
    for (const QString &name : std::as_const(names)) {
        QString error;
        if (StoreBackup::removeKeptStore(store, admin, name, &error)) {
            ++removed;
        } else {
            failures << name + QStringLiteral("：") + error;
            WriteErrLog(QStringLiteral("frmRestore"), QStringLiteral("cmdDelKept_Click"), error);
        }
    }
    admin.password.fill(QLatin1Char(' '));
    password.fill(QLatin1Char(' '));
    LoadKeptStores();
    if (failures.isEmpty())
        Msg::box(QStringLiteral("已删除 %1 个原数据库。").arg(removed), Msg::OK, Msg::Information, QStringLiteral("提示"));
    else
        Msg::box(QStringLiteral("已删除 %1 个原数据库，以下原数据库未能删除：\n%2").arg(removed).arg(failures.join(QLatin1Char('\n'))),
                 Msg::OK, Msg::Critical, QStringLiteral("提示"));
}
