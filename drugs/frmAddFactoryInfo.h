#pragma once
// The manufacturer dialog "生产厂商信息管理" (edit dialog of the manufacturer
// list) and the boxes it shares with the quick manufacturer dialog.
#include "BaseInfoEditor.h"

#include <QVariantList>

class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The ten boxes of a manufacturer; the name fills the help code on every change.
struct FactoryFields {
    QLineEdit *txtFactoryID = nullptr;
    QLineEdit *txtFactoryName = nullptr;
    QLineEdit *txtShortName = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLineEdit *TxtXkzbh = nullptr;
    QDateEdit *Dtpxkzyxq = nullptr;
    QLineEdit *TxtYyZzBh = nullptr;
    QDateEdit *DtpYyZyxq = nullptr;
    QLineEdit *TxtGMpZsBh = nullptr;
    QDateEdit *DtpGmpZsYxq = nullptr;

    // Creates the boxes in `owner` and lays them out in `form`. The name and
    // help-code boxes take `nameBytes` and `helpBytes` at most.
    void build(QWidget *owner, QFormLayout *form, int nameChars, int helpChars);
    // The twelve arguments of UpdateFactoryInfo.
    QVariantList saveArgs(bool isNew) const;
    // Field checks with the given byte limits; focuses the box that failed.
    bool test(int nameBytes, int helpBytes) const;
};

class frmAddFactoryInfo : public BaseInfoDialog, public BaseInfoEditor, public FactoryFields {
    Q_OBJECT
public:
    explicit frmAddFactoryInfo(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests).
    bool prepare(const QString &mFiledID);

    QTabWidget *tabMain;
    QPushButton *cmdOK;
    QPushButton *CmdDel;
    QPushButton *cmdCancel;

public slots:
    void cmdOK_Click();
    void CmdDel_Click();

private:
    bool TestFactoryInput();
    bool SaveFactory();
    void NewFactory();
};
