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

class RowSet;
class QLineEdit;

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

protected:
    // Every text box below the dialog selects its text on focus.
    void watchTextBoxes();
    // Runs the modal loop; the instance stays (the registry keeps one).
    void showModal();
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};
