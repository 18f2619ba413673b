#pragma once
// The opening stock entry ("期初库存管理"): adds opening rows one after another
// (the dialog stays open, keeping the warehouse), or changes or deletes the
// row of one warehouse, drug and batch. Each save or delete is one server
// procedure that also sets the key's stock, in one transaction.
#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class frmAddStockInit : public QDialog {
    Q_OBJECT
public:
    explicit frmAddStockInit(QWidget *parent = nullptr);

    // Called with the prepared dialog in place of its modal loop (tests).
    static std::function<void(frmAddStockInit &)> onShown;

    QComboBox *cboStockID = nullptr;
    QLineEdit *txtMediID = nullptr;
    QLabel *lblMediName = nullptr;
    QLabel *lblSpec = nullptr;
    QLabel *lblFactory = nullptr;
    QLineEdit *txtBatchNO = nullptr;
    QLineEdit *txtPrice = nullptr;
    QComboBox *cboUnit = nullptr;
    QDateEdit *dtpUsefulDate = nullptr;
    QLineEdit *txtQuan = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *CmdDel = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *CmdStock = nullptr;
    QPushButton *CmdMediCode = nullptr;

    // Empty warehouse: add; otherwise change the row of the key. False when
    // the row to change is missing (the dialog is then not shown).
    bool InitForm(const QString &stock, const QString &mediId, const QString &batchNo);
    void SetcboUnit(const QString &unit);
    void ClearInput();
    void ResetInput();
    bool ValidateInput();
    bool SaveStockInit();
    bool isEdit() const;

    void txtMediID_Enter();
    void cmdOK_Click();
    void CmdDel_Click();
    void CmdStock_Click();
    void CmdMediCode_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
