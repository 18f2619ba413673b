/*
 * Answers the program's message and input boxes, either from the running script or with a real Qt
 * dialog. Both box() and input() first hand their request to recordRequest, which counts it and,
 * under a script, files it as shown or as a violation. The script in force is one global pointer
 * that Script's constructor sets and its destructor puts back, so scripts may nest but must end in
 * the reverse order of their creation.
 */
#include "MessageService.h"
#include "Connections.h"
#include "DataEnv.h"

#include <QApplication>
#include <QInputDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {
Msg::Script *g_script = nullptr;
int g_requests = 0;

QWidget *parentWindow()
{
    // This is null while no window of the program is active; the dialog then opens without a
    // parent.
    return QApplication::activeWindow();
}
}

namespace Msg {

bool transactionOpen()
{
    return DataEnv::instance().Conn().inTransaction() || gRemoteConn().inTransaction() || gHyConn().inTransaction();
}

int requestCount()
{
    return g_requests;
}

// Records a request of the running script; false when it was made inside an
// open transaction (refused, kept apart from the shown ones).
bool recordRequest(const Request &r)
{
    // Counted before the transaction test, so a refused request moves requestCount() as well.
    ++g_requests;
    if (transactionOpen()) {
        qWarning("message requested inside an open transaction: %s", qPrintable(r.text));
        if (g_script) {
            g_script->m_violations << r;
            return false;
        }
        // Without a script the fault is only logged: box() and input() ignore this result and
        // still show their dialog.
        return true;
    }
    if (g_script)
        g_script->m_shown << r;
    return true;
}

Script::Script() : m_previous(g_script) { g_script = this; }
Script::~Script() { g_script = m_previous; }

Script &Script::answer(int a)
{
    m_answers << a;
    return *this;
}

Script &Script::answerText(const QString &t)
{
    m_texts << t;
    return *this;
}

QStringList Script::texts() const
{
    QStringList l;
    for (const Request &r : m_shown)
        l << r.text;
    return l;
}

int box(const QString &text, int buttons, int icon, const QString &title)
{
    // The default flag is split off first, so that the switches below can compare the plain button
    // set: 260 becomes YesNo (4) with default button 2.
    const int defaultButton = (buttons & DefaultButton2) ? 2 : 1;
    buttons &= ~DefaultButton2;
    if (g_script) {
        Request r{Request::Box, text, title, buttons, icon, {}, defaultButton};
        if (recordRequest(r) && g_script->onShow)
            g_script->onShow(r);
        // onShow has already run here, so it can still queue the answer to this very request. A
        // refused request uses up an answer too, which keeps the queue in step with the calls.
        if (!g_script->m_answers.isEmpty())
            return g_script->m_answers.takeFirst();
        switch (buttons) {
        case YesNo:
        case YesNoCancel: return defaultButton == 2 ? AnsNo : AnsYes;
        case OKCancel: return defaultButton == 2 ? AnsCancel : AnsOK;
        default: return AnsOK;
        }
    }
    recordRequest({Request::Box, text, title, buttons, icon, {}, defaultButton});
    QMessageBox mb(parentWindow());
    mb.setWindowTitle(title);
    mb.setText(text);
    switch (icon) {
    case Critical: mb.setIcon(QMessageBox::Critical); break;
    case Question: mb.setIcon(QMessageBox::Question); break;
    case Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case Information: mb.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (buttons) {
    case OKCancel: mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case YesNoCancel: mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case YesNo: mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: mb.setStandardButtons(QMessageBox::Ok); break;
    }
    // Captions can be set only once the standard buttons exist; button() gives null for those
    // outside the chosen set, and they are skipped.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Ok, QStringLiteral("确定")}, {QMessageBox::Cancel, QStringLiteral("取消")},
        {QMessageBox::Yes, QStringLiteral("是(&Y)")}, {QMessageBox::No, QStringLiteral("否(&N)")}};
    for (const auto &[b, caption] : captions)
        if (QAbstractButton *btn = mb.button(b))
            btn->setText(caption);
    if (defaultButton == 2) {
        // The second button is Cancel in OKCancel and No in both yes/no sets. A box with OK alone
        // has no No button, so its default stays as it is.
        if (QAbstractButton *btn = mb.button(buttons == OKCancel ? QMessageBox::Cancel : QMessageBox::No))
            mb.setDefaultButton(qobject_cast<QPushButton *>(btn));
    }
    switch (mb.exec()) {
    case QMessageBox::Yes: return AnsYes;
    case QMessageBox::No: return AnsNo;
    case QMessageBox::Cancel: return AnsCancel;
    // OK ends up here as well: sets without Yes and No give AnsOK, the two with them give
    // AnsCancel.
    default: return buttons == YesNo || buttons == YesNoCancel ? AnsCancel : AnsOK;
    }
}

QString input(const QString &prompt, const QString &title, const QString &defaultText)
{
    if (g_script) {
        Request r{Request::Input, prompt, title, OKCancel, NoIcon, defaultText};
        if (recordRequest(r) && g_script->onShow)
            g_script->onShow(r);
        return g_script->m_texts.isEmpty() ? QString() : g_script->m_texts.takeFirst();
    }
    recordRequest({Request::Input, prompt, title, OKCancel, NoIcon, defaultText});
    QInputDialog dlg(parentWindow());
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling and confirming an empty field both give an empty text, so isEmpty() cannot tell a
    // caller which it was.
    return dlg.exec() == QDialog::Accepted ? dlg.textValue() : QString();
}

}
