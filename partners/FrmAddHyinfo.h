#pragma once
// The member windows. FrmAddHyinfo "会员信息管理" is the edit dialog of the
// member list (add, edit, delete on the main connection; writes only at a
// head office or franchise store). FrmHyAdd "会员卡发放管理" issues one new
// card from the counter and writes it through the member connection, so a
// counter at an ordinary branch creates the member in the head office's data.
#include "PartnerDialog.h"

#include <QDateTime>
#include <QVector>

class Connection;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;

// The fields and checks both member windows share.
class MemberDialogBase : public PartnerDialog {
    Q_OBJECT
public:
    explicit MemberDialogBase(QWidget *parent = nullptr);

    // 0 code, 1 name, 2 identity card, 3 telephone, 4 address, 5 balance,
    // 6 points, 7 memo.
    QVector<QLineEdit *> txtGHSInfo;
    QComboBox *CmbSex;
    QDateEdit *DtpAge;
    QDateEdit *DtpCreateDate;
    QComboBox *CmbUsingFlag;
    QComboBox *CmbFdid;
    QTabWidget *TabGHS;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

    // Enables or disables the member-code box, coloured to match.
    void EnableButton(bool enabled);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    // Resets every field for a new member.
    void resetFields();
    // Field tests and the store test; the focus goes to a failing field.
    bool testFields();
    // The code part of the store box, a store id typed alone included.
    QString storeCode() const;
    // The own store's "id-name" item, empty when the store is missing.
    QString ownStoreItem();
    void fillAllStores();
    // The fifteen arguments of hsp_UpdateHy; balance and points as given.
    QVariantList saveArgs(const QVariant &money, const QVariant &points, bool isNew) const;
    QString code() const;
    // The creation time as loaded: the box shows its day only.
    QDateTime m_loadedCreated;
};

class FrmAddHyinfo : public MemberDialogBase, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit FrmAddHyinfo(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests);
    // false when it would not be shown.
    bool prepare(const QString &mFiledID);

    QPushButton *CmdDel;

public slots:
    void cmdOK_Click();
    void CmdDel_Click();

private:
    bool TestInput();
    bool SaveHyInfo(int newEdit);
    void ClearInput();
    // Balance and points are hand-edited only with their right; the values
    // as loaded tell an untouched box from a changed one.
    QString m_loadedMoney;
    QString m_loadedPoints;
};

class FrmHyAdd : public MemberDialogBase, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit FrmHyAdd(QWidget *parent = nullptr);
    // Prepares a new card for an empty code and does not show the window:
    // the caller writes the code into txtGHSInfo[0] and shows it modally.
    // A non-empty code changes nothing.
    void InitForm(const QString &mFiledID = QString()) override;

    QLabel *lblShopName;

public slots:
    void cmdOK_Click();

private:
    bool TestInput();
    bool m_storeMissing = false;
};
