/*
 * Gates writes by the type of the current store, represents an unknown date in a date box, and
 * runs saves and deletes with their error reporting. A save opens a transaction, executes the
 * command and commits; a database error ends in a message and a false result, so the caller can
 * keep its entries. A delete asks first, applies the gate, then uses the command's result code to
 * decide what to show and whether to close.
 */
#include "PartnerDialog.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"

#include <QDate>
#include <QDateEdit>
#include <QPushButton>

namespace {
const QDate NoDate(1900, 1, 1);
}

bool TestHeadOfficeType()
{
    if (GetFdType(gShopId) == 1)
        return true;
    Msg::info(QStringLiteral("本店不是总店,没有建立基本信息的权限！"));
    return false;
}

bool TestMemberStoreType()
{
    const short type = GetFdType(gShopId);
    if (type == 1 || type == 2)
        return true;
    Msg::info(QStringLiteral("本店没有建立会员的权限！"));
    return false;
}

QDateEdit *makeOptionalDate(QWidget *owner, const QString &name)
{
    auto *d = new QDateEdit(owner);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(NoDate);
    // Qt shows this text in place of the minimum date, and an empty string would switch the
    // feature off; hence the blank.
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(NoDate);
    return d;
}

void setOptionalDate(QDateEdit *box, const QVariant &value)
{
    const QDate d = value.isNull() ? QDate() : value.toDate();
    // A stored 1900-01-01 or an earlier day also counts as empty.
    box->setDate(d.isValid() && d > NoDate ? d : NoDate);
}

QVariant optionalDate(const QDateEdit *box)
{
    return box->date() > NoDate ? QVariant(box->date()) : QVariant(QMetaType::fromType<QDate>());
}

QString errorWithoutDetails(const QString &text)
{
    QString t = text;
    // Each cut works on what the previous one left: "refused DETAIL: row 7" becomes "refused".
    for (const QString &cut : {QStringLiteral("\n"), QStringLiteral("DETAIL"), QStringLiteral("Failing row")}) {
        const qsizetype k = t.indexOf(cut);
        if (k >= 0)
            t = t.left(k);
    }
    return t.trimmed();
}

bool PartnerDialog::savePartner(const QString &module, const QString &command, const QVariantList &args,
                                Connection *conn, bool quiet)
{
    QString failure;
    bool duplicate = false;
    try {
        Connection &c = conn ? *conn : DataEnv::instance().Conn();
        Transaction t(c);
        if (conn) {
            // On a passed connection the command is looked up and called directly. A name missing
            // from the table throws, and so takes the same failure path as a database error.
            const Command *cmd = DataEnv::command(command);
            if (!cmd)
                throw DbError(QStringLiteral("命令表中没有命令 '%1'。").arg(command), 3265);
            QVariantList bound = DataEnv::bindArgs(*cmd, args);
            Procedures::call(c, cmd->text, bound);
        } else {
            QVariantList a = args;
            DataEnv::instance().execute(command, a);
        }
        t.commit();
        return true;
    } catch (const DbError &e) {
        duplicate = e.text().startsWith(QStringLiteral("已有此"));
        failure = quiet ? errorWithoutDetails(e.text()) : e.text();
        if (!duplicate)
            WriteErrLog(module, QStringLiteral("cmdOK_Click"), failure, quiet ? nullptr : &e.dbErrors());
    }
    // The transaction is over before anything is shown.
    if (duplicate)
        Msg::box(failure, Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
    else
        Msg::error(failure);
    return false;
}

void PartnerDialog::deletePartner(QPushButton *del, const QString &question, bool (*gate)(), const QString &command,
                                  const QString &code, const QString &deleted, const QString &inUse)
{
    del->setEnabled(false);
    // Stays -1 when the user says no, the gate refuses or the command throws, so neither result
    // message below appears.
    int result = -1;
    QString failure;
    try {
        if (Msg::box(question, Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示")) == Msg::AnsYes
            && gate())
            result = DataEnv::instance().execute(command, {code});
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("CmdDel_Click"), e.text(), &e.dbErrors());
        failure = e.text();
    }
    del->setEnabled(true);
    if (!failure.isEmpty())
        Msg::error(failure);
    if (result == 0) {
        Msg::box(deleted, Msg::OK, Msg::Information, QStringLiteral("提示"));
        accept();
    } else if (result > 0) {
        Msg::box(inUse, Msg::OK, Msg::Information, QStringLiteral("提示"));
    }
}
