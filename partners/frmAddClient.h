#pragma once
// frmAddClient "批发客户信息管理": the edit dialog of the wholesale client
// list. Adds (the code always comes from the counter "CLIENTAA"), edits and
// deletes clients; writes only at the head office.
#include "PartnerDialog.h"

#include <QVector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

class frmAddClient : public PartnerDialog, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit frmAddClient(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests);
    // false when the client cannot be read.
    bool prepare(const QString &mFiledID);

    // Box i of the nine: 0 code, 1 name, 2 help code, 3 link man, 4
    // telephone, 5 fax, 6 area, 7 address (multi-line), 8 memo (multi-line).
    QString boxText(int i) const;
    void setBoxText(int i, const QString &text);
    QWidget *box(int i) const { return txtClientInfo.value(i); }

    QVector<QWidget *> txtClientInfo;
    QComboBox *cboBatchLevel;
    QTabWidget *TabClient;
    QPushButton *cmdOK;
    QPushButton *CmdDel;
    QPushButton *cmdCancel;

public slots:
    void cmdOK_Click();
    void CmdDel_Click();

protected:
    // Down and Up move to the next and the previous enabled box.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool CheckClientInput();
    bool SaveClient(bool isNew);
    void ClearClientInput();
    void proposeCode();
    QString code() const { return boxText(0); }
};
