#pragma once
// The retail settings of one workstation ("零售设置"): counter and return
// stock rooms, how retail bills print, the browsers' period, and the money
// that earns one member point.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSaleSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSaleSetup(QWidget *parent = nullptr);

    // ---- controls
    QGroupBox *Frame1 = nullptr;
    QComboBox *CboStockID = nullptr;
    QComboBox *CboThStock = nullptr;
    QComboBox *CboSalePrintType = nullptr;
    QCheckBox *ChkPrint = nullptr;
    QCheckBox *ChkPrePrint = nullptr;
    QLineEdit *TxtDays = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLineEdit *TxtMoney = nullptr;
    QLabel *LblHint = nullptr;
    QPushButton *CmdOk = nullptr;
    QPushButton *CmdQuit = nullptr;

    // ---- window routines
    // Fills the stock-room lists and shows the values in force.
    void Load();
    void ChkPrint_Click();
    // The field tests of the two number boxes; false (focus kept) when refused.
    bool TxtDays_Validate();
    bool TxtMoney_Validate();
    // Checks, saves and closes on a complete save.
    void CmdOk_Click();
    // Writes the settings file, the running records and the member-point rate.
    // Every part is tried; each one that fails is shown ("错误") and keeps its
    // old value. True when everything was written.
    bool SaveSaleSetup();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_validating = false;
    bool m_holdClick = false;
};
