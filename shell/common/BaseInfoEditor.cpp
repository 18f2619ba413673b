/*
 * Carries the shared behaviour of modal master-data dialogs: focus handling, the button row and
 * the database steps behind reading, saving and deleting a record. Showing a dialog runs its Load
 * before the base class handles the event. Whether the dialog adds or edits is kept as a property
 * on the OK button, written by setNewMode and read by isNewMode. The database helpers catch
 * DbError themselves, so a failure ends as a message, a log entry or both instead of reaching the
 * caller.
 */
#include "BaseInfoEditor.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "RowSet.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

void WriteNewToForm(const QString &caption, const RowSet &rs)
{
    // A window that is not open, or is no BaseInfoList, makes the cast null and the row is
    // skipped.
    if (auto *list = dynamic_cast<BaseInfoList *>(WindowRegistry::find(QStringLiteral("frmBaseInfo:") + caption)))
        list->WriteNew(rs);
}

BaseInfoDialog::BaseInfoDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
}

void BaseInfoDialog::watchTextBoxes()
{
    // Finds only the boxes that exist at the time of the call, so it has to run after the dialog's
    // controls are built.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->installEventFilter(this);
}

void BaseInfoDialog::showModal()
{
    // The registry closes its windows for good; these dialogs are shown again
    // and again, so closing only hides them.
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetFormIcon(this);
    CenterForm(this);
    exec();
}

void BaseInfoDialog::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // A plain text edit keeps Enter for its line breaks, and Enter with a modifier goes on to
    // QDialog.
    if (enter && e->modifiers() == Qt::NoModifier && !qobject_cast<QPlainTextEdit *>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool BaseInfoDialog::eventFilter(QObject *o, QEvent *e)
{
    // The selection waits for the next turn of the event loop, because a mouse press that gives
    // the focus goes on to place the cursor and would clear it. With the box as context, the timer
    // is dropped if the box is destroyed first. The event itself is passed on, never swallowed.
    if (e->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QLineEdit *>(o))
            QTimer::singleShot(0, box, [box] { SelAllText(box); });
    }
    return QDialog::eventFilter(o, e);
}

void BaseInfoDialog::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // refilling then would overwrite what the user has typed.
    if (!e->spontaneous())
        Load();
    QDialog::showEvent(e);
}

QHBoxLayout *BaseInfoDialog::addButtonRow(QBoxLayout *layout, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // click one.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return row;
}

void BaseInfoDialog::addEditButtons(QBoxLayout *layout, QPushButton *&ok, QPushButton *&del, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("添加(&A)"), this);
    del = new QPushButton(QStringLiteral("删除(D)"), this);
    cancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    del->setObjectName(QStringLiteral("CmdDel"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    addButtonRow(layout, {ok, del, cancel});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool BaseInfoDialog::isNewMode(const QPushButton *ok)
{
    // A button without the property yields an empty string and so counts as editing.
    return ok->property("Tag").toString() == QLatin1String("New");
}

void BaseInfoDialog::setNewMode(bool fresh, QPushButton *ok, QPushButton *del)
{
    del->setEnabled(!fresh);
    ok->setProperty("Tag", fresh ? QStringLiteral("New") : QStringLiteral("Edit"));
    ok->setText(fresh ? QStringLiteral("添加(&A)") : QStringLiteral("确定(&Q)"));
}

RowSet BaseInfoDialog::readRecord(const QString &command, const QString &key, const QString &failText)
{
    RowSet rs;
    try {
        rs = DataEnv::instance().open(command, {key});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("InitForm"), e.text(), &e.dbErrors());
    }
    // A database error leaves the rows empty, so it shows the same text as a missing record; the
    // details go only to the log.
    if (rs.isEmpty())
        Msg::box(failText, Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
    return rs;
}

bool BaseInfoDialog::codeIsFree(const QString &command, const QString &code, const QString &what, QWidget *box,
                                const QString &logModule)
{
    try {
        if (!DataEnv::instance().open(command, {code}).isEmpty()) {
            Msg::box(QStringLiteral("已有此") + what + QStringLiteral("（") + code + QStringLiteral("）..."), Msg::OK,
                     Msg::Exclamation, QStringLiteral("提示"));
            if (box)
                box->setFocus();
            return false;
        }
    } catch (const DbError &e) {
        if (!logModule.isEmpty())
            WriteErrLog(logModule, QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Information, QStringLiteral("提示"));
        // A failed lookup counts as not free, so an unchecked code is not reported as usable.
        return false;
    }
    return true;
}

bool BaseInfoDialog::saveRecord(const QString &module, const QString &command, QVariantList args,
                                const QString &readBack, const QString &code, RowSet *added)
{
    try {
        Transaction t(DataEnv::instance().Conn());
        DataEnv::instance().execute(command, args);
        t.commit();
        // The read-back comes after the commit, so it returns the record as stored, including
        // values the database filled in.
        if (added && !readBack.isEmpty())
            *added = DataEnv::instance().open(readBack, {code});
    } catch (const DbError &e) {
        WriteErrLog(module, QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
        return false;
    }
    return true;
}

bool BaseInfoDialog::saveGuarded(QPushButton *ok, const QString &module, const std::function<bool()> &save,
                                 const std::function<void()> &then)
{
    ok->setEnabled(false);
    bool saved = false;
    try {
        saved = save();
        // If this follow-up throws, the error is logged but the result stays true, since the save
        // itself succeeded.
        if (saved && then)
            then();
    } catch (const std::exception &e) {
        WriteErrLog(module, QStringLiteral("cmdOK_Click"), QString::fromStdString(e.what()));
    }
    // Reached after an exception as well, so the user can correct the input and try again.
    ok->setEnabled(true);
    return saved;
}

void BaseInfoDialog::deleteRecord(QPushButton *del, const QString &question, const QString &command,
                                  const QString &code, const QString &deleted, const QString &inUse)
{
    del->setEnabled(false);
    // Stays at -1 when the user declines, the head office check refuses or the command fails;
    // neither branch below then runs and the dialog stays open.
    int result = -1;
    try {
        // No is the default answer, so a stray Enter deletes nothing, and the head office check
        // runs only after a Yes.
        if (Msg::box(question, Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示")) == Msg::AnsYes
            && TestHeadOfficeWrite())
            result = DataEnv::instance().execute(command, {code});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("CmdDel_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    del->setEnabled(true);
    if (result == 0) {
        Msg::box(deleted, Msg::OK, Msg::Information, QStringLiteral("提示"));
        accept();
    } else if (result > 0) {
        Msg::box(inUse, Msg::OK, Msg::Information, QStringLiteral("提示"));
    }
}
