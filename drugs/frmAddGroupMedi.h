#pragma once
// "捆绑药品信息管理" (dialog): adds components to a bundle one after the
// other, or changes the unit and quantity of one component. Added rows go
// to the open bundle window at once.
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class frmAddGroupMedi : public QDialog {
    Q_OBJECT
public:
    explicit frmAddGroupMedi(QWidget *parent = nullptr);

    // bAdd true: new components of bundle mFiledID; false: change component mGrdTxt.
    void InitForm(const QString &mFiledID, const QString &mGrdTxt, bool bAdd);
    // InitForm without showing; false when the dialog is not to be shown.
    bool prepare(const QString &mFiledID, const QString &mGrdTxt, bool bAdd);
    void SetcmbParentID();
    QString GetParentID() const;
    // Tests act on the dialog instead of its modal loop.
    static std::function<void(frmAddGroupMedi &)> onShown;

    QComboBox *cmbParentID, *cboUnit;
    QLineEdit *txtChildID, *txtQuan;
    QLabel *lblMediName, *LblSpec, *Lblfactory;
    QToolButton *CmdUnit;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
    // The component code left with a text: look the drug up.
    void txtChildID_LostFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool TestGroupInput();
    bool SaveGroupMedi(int NewEdit);
    void ClearChildInput();
    void selectParent(const QString &code);
};
