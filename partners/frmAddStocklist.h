#pragma once
// The warehouse dialogs: frmAddStocklist "库房信息管理" (edit dialog of the
// warehouse list: add, edit, delete) and the quick FrmAddNewStock "添加库房"
// of the drug editors, which puts a new warehouse into its opener's combo.
#include "BaseInfoEditor.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The boxes and checks both warehouse dialogs share.
class StockDialogBase : public BaseInfoDialog {
    Q_OBJECT
public:
    explicit StockDialogBase(QWidget *parent = nullptr);

    QLineEdit *txtStockNO;
    QLineEdit *txtStockName;
    QComboBox *CmbStockType;
    QPlainTextEdit *txtMemo;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

    // The four type items "0-零售库房" .. "3-赠品库房".
    static const QStringList &stockTypes();

protected:
    // Field checks, then the head-office test, then (new) the free code.
    bool CheckStockInput(const QString &module);
    // Runs the save; false after showing a database error.
    bool SaveStock(bool isNew, const QString &module);
    QString code() const;
    QString itemText() const;
};

class frmAddStocklist : public StockDialogBase, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit frmAddStocklist(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests).
    bool prepare(const QString &mFiledID);

    QPushButton *CmdDel;

public slots:
    void cmdOK_Click();
    void CmdDel_Click();

private:
    void ClearStockInput();
};

class FrmAddNewStock : public StockDialogBase {
    Q_OBJECT
public:
    explicit FrmAddNewStock(QWidget *parent = nullptr);
    // Empties the boxes; done each time the dialog is shown.
    void Load() override;

public slots:
    void cmdOK_Click();
};
