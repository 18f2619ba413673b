/*
 * Gives the master-data dialogs their shared keyboard and focus behaviour, and routes a saved
 * record through the window registry to the list that shows it. The event filter works only on
 * boxes that watchTextBoxes has registered.
 */
#include "BaseInfoEditor.h"
#include "RowSet.h"
#include "WindowRegistry.h"
#include "modFunction.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

void WriteNewToForm(const QString &caption, const RowSet &rs)
{
    if (auto *list = dynamic_cast<BaseInfoList *>(WindowRegistry::find(QStringLiteral("frmBaseInfo:") + caption)))
        list->WriteNew(rs);
}

BaseInfoDialog::BaseInfoDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
}

void BaseInfoDialog::watchTextBoxes()
{
    // The search covers only boxes that exist at this moment, so call this after the controls are
    // built.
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
    if (enter && e->modifiers() == Qt::NoModifier && !qobject_cast<QPlainTextEdit *>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool BaseInfoDialog::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        // Selecting is put off to the next event loop turn, because the mouse press that brought
        // the focus would otherwise clear the selection again.
        if (auto *box = qobject_cast<QLineEdit *>(o))
            QTimer::singleShot(0, box, [box] { SelAllText(box); });
    }
    return QDialog::eventFilter(o, e);
}
