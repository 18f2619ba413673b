#pragma once
// What the client, branch-store and member dialogs share beyond the common
// master-data frame: the store-type gates, a save that tells a taken code
// apart from other failures, and the guarded delete.
#include "BaseInfoEditor.h"

class Connection;
class QDateEdit;

// Partner master data is written only at a store whose own type is 1 (head
// office); elsewhere (a store missing from FdInfo too) "本店不是总店,没有建立
// 基本信息的权限！" is shown and the answer is false.
bool TestHeadOfficeType();
// Members are written only at types 1 and 2; elsewhere "本店没有建立会员的权限！".
bool TestMemberStoreType();

// A date box that may be empty: the empty state shows no text and reads as a
// null date, so an unknown date is stored as NULL rather than as a made-up day.
QDateEdit *makeOptionalDate(QWidget *owner, const QString &name);
void setOptionalDate(QDateEdit *box, const QVariant &value);
QVariant optionalDate(const QDateEdit *box);

class PartnerDialog : public BaseInfoDialog {
    Q_OBJECT
public:
    using BaseInfoDialog::BaseInfoDialog;

protected:
    // Runs `command` in one transaction on `conn` (the main connection when
    // null). A refusal of a taken code ("已有此…") is shown as the duplicate
    // message; any other failure as an error box "错误". With `quiet` the
    // error text is cut to its first line and the connection's own texts are
    // not logged: the failing row's details may hold a secret.
    bool savePartner(const QString &module, const QString &command, const QVariantList &args,
                     Connection *conn = nullptr, bool quiet = false);
    // The delete button: asks, applies `gate`, runs `command` for `code`
    // (0 deleted, above 0 in use) and closes once the record is gone.
    void deletePartner(QPushButton *del, const QString &question, bool (*gate)(), const QString &command,
                       const QString &code, const QString &deleted, const QString &inUse);
};

// The first line of an error text, without a failing row's details.
QString errorWithoutDetails(const QString &text);
