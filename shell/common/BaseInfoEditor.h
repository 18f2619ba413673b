#pragma once
// The master-data list window ("frmBaseInfo:<caption>") and the edit dialogs
// it hosts meet through two small interfaces. The list finds its dialog in
// the window registry by name and calls InitForm; a dialog that saved a new
// record hands it to the open list of its caption with WriteNewToForm.
//
// BaseInfoDialog is the common frame of these dialogs: modal, Enter moves on
// as Tab does, a text box selects its whole text when it gets the focus, and
// a free tag the opener may set ("MediAdd" for the quick drug editor).
#include <QDialog>
#include <QString>
#include <QVariantList>

#include <functional>
#include <initializer_list>

class RowSet;
class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

class BaseInfoEditor {
public:
    virtual ~BaseInfoEditor() = default;
    // Shows the dialog modally, for a new record when the key is empty, else
    // for that record; returns when the dialog closes.
    virtual void InitForm(const QString &mFiledID = QString()) = 0;
};

class BaseInfoList {
public:
    virtual ~BaseInfoList() = default;
    // Shows the first record of the rows as a new grid row.
    virtual void WriteNew(const RowSet &rs) = 0;
};

// Shows a newly saved record in the open list window of that caption; does
// nothing when no such list is open.
void WriteNewToForm(const QString &caption, const RowSet &rs);

class BaseInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit BaseInfoDialog(QWidget *parent = nullptr);

    QString Tag;

    // Refills the dialog; called each time it is shown. The quick dialogs
    // start every add afresh; the others are filled by whoever opens them.
    virtual void Load() {}

protected:
    // Every text box below the dialog selects its text on focus.
    void watchTextBoxes();
    // Runs the modal loop; the instance stays (the registry keeps one).
    void showModal();
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

    // Puts `buttons` in a right-aligned row below what `layout` holds and
    // keeps the dialog at its fixed size. Enter moves on, so no button is
    // the default one.
    QHBoxLayout *addButtonRow(QBoxLayout *layout, std::initializer_list<QPushButton *> buttons);
    // The row of add, delete and cancel buttons of the list dialogs; cancel rejects.
    void addEditButtons(QBoxLayout *layout, QPushButton *&ok, QPushButton *&del, QPushButton *&cancel);

    // The OK button's tag says whether the dialog adds ("New") or edits.
    static bool isNewMode(const QPushButton *ok);
    // Switches the OK and delete buttons between adding and editing.
    static void setNewMode(bool fresh, QPushButton *ok, QPushButton *del);
    // The record of `key` read by `command`; empty after telling the user `failText`.
    RowSet readRecord(const QString &command, const QString &key, const QString &failText);
    // True when `command` finds no record of `code`; else says so (the
    // existing code named as `what`), focusing `box` when given.
    bool codeIsFree(const QString &command, const QString &code, const QString &what, QWidget *box = nullptr,
                    const QString &logModule = QString());
    // Runs the update in one transaction; with `readBack` the new record is
    // then read by its code into `added`. False after showing a database error.
    bool saveRecord(const QString &module, const QString &command, QVariantList args,
                    const QString &readBack = QString(), const QString &code = QString(), RowSet *added = nullptr);
    // Runs `save` with OK disabled, so a double click saves once; anything
    // unexpected is logged. `then` runs after a save that succeeded.
    bool saveGuarded(QPushButton *ok, const QString &module, const std::function<bool()> &save,
                     const std::function<void()> &then = {});
    // The delete button: asks, checks the head office, runs `command` for
    // `code` (0 deleted, above 0 in use) and closes once the record is gone.
    void deleteRecord(QPushButton *del, const QString &question, const QString &command, const QString &code,
                      const QString &deleted, const QString &inUse);
};
