#pragma once
// The dosage-form dialog "药品类型信息管理": adds, edits or deletes one row of
// MediType; the edit dialog of the dosage-form list.
#include "BaseInfoEditor.h"

class QLineEdit;
class QPushButton;

class frmAddMediType : public BaseInfoDialog, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit frmAddMediType(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests).
    bool prepare(const QString &mFiledID);

    QLineEdit *txtTypeID;
    QLineEdit *txtTypeName;
    QLineEdit *TxtTypeCode;
    QPushButton *cmdOK;
    QPushButton *CmdDel;
    QPushButton *cmdCancel;

public slots:
    void cmdOK_Click();
    void CmdDel_Click();

private:
    bool TestMediTypeInput();
    bool SaveMediType();
};
