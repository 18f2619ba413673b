#pragma once
// frmAddPayMode "分店信息管理": the edit dialog of the branch-store list.
// Adds and edits stores (no delete) at the head office; a new store gets its
// drug prices in the same transaction as its row, while the frame FrmJd shows
// its notice. The database password is never loaded into the dialog: the
// password box shows a mask when one is stored and replaces it only when a
// new one is typed.
#include "PartnerDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

class frmAddPayMode : public PartnerDialog, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit frmAddPayMode(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests);
    // false when the store cannot be read.
    bool prepare(const QString &mFiledID);

    QLineEdit *txtFdID;
    QLineEdit *txtFdName;
    QLineEdit *TxtFdAddress;
    QLineEdit *TxtFdTelePhone;
    QLineEdit *TxtFdWebName;
    QLineEdit *TxtMemo;
    QComboBox *cmbType;
    QCheckBox *chkFlag;
    QLineEdit *TxtDataBase;
    QLineEdit *TxtPWd;
    QLineEdit *TxtDataPort;
    QLineEdit *TxtUsername;
    QLineEdit *TxtTimeOut;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QFrame *FrmJd;

    // Called while the new store's prices are generated, the notice shown (tests).
    static std::function<void(frmAddPayMode *)> onGenerating;

public slots:
    void cmdOK_Click();

private:
    bool CheckFdInput();
    // Saves the store and, for a new one, its prices, all or nothing.
    bool SaveFd(bool isNew);
    void ClearFdInput();
    QString id() const;
};
