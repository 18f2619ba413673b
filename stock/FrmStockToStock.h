#pragma once
// Stock comparison: a chosen store's stock beside this store's, from the
// stores' snapshots of a cut-off date kept at the head office. Read only.
#include <QDialog>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

// Opens the head office's database on the remote connection for the store
// chosen in the combo: "请选择分店编号！" without a store, "没有总店信息！"
// without the head office's row, "远程连接服务器时失败，请检查远程服务器的设置！"
// when it cannot be reached. The password goes into the connection values
// only; no message or log holds it.
bool OpenHeadOfficeFor(QComboBox *cmbFdid);

class FrmStockToStock : public QDialog {
    Q_OBJECT
public:
    explicit FrmStockToStock(QWidget *parent = nullptr);

    QGroupBox *fraInfo = nullptr;
    QComboBox *CmbFdid = nullptr;
    QDateEdit *DtpDate = nullptr;
    QPushButton *CmdSearch = nullptr;
    FlexGrid *grdData = nullptr;
    QPushButton *cmdExit = nullptr;

    void CmdSearch_Click();

private:
    void setUp();
};
