#pragma once
// System settings ("系统设置"): the store's data, the reminder days and member
// points with the member-day rules, the retail counter, branches and
// wholesale, and the general switches. A save tests every box first, then
// writes the database part in one transaction and the workstation keys of
// "Velmora.Ini"; any failure leaves both as they were.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

class frmSetSysInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmSetSysInfo(QWidget *parent = nullptr);

    // Asks the current user's own password before the store id may change;
    // tests replace it. The default shows the password prompt.
    static void setPasswordPrompt(std::function<bool()> prompt);

    QTabWidget *tabs = nullptr;
    QLabel *lblTitle = nullptr;
    // store data
    QLineEdit *TxtUnitName, *TxtYfNo, *TxtTelePhone, *TxtAddress, *TxtGsp, *TxtZtcNo, *TxtZtcIp, *TxtZtcDk;
    QPushButton *cmdChange, *CmdSetup;
    // reminder days and members
    QLineEdit *txtBeforeDays, *txtLargeDays, *txtOrderBeforeDays, *txtOrderLargeDays, *TxtMoney, *TxtJf;
    QComboBox *CmbHyr;
    QLabel *Label15, *Label29;
    QLineEdit *TxtDate, *TxtZk, *TxtJb;
    QDateTimeEdit *DtpBegintime, *DtpEndTime;
    QCheckBox *ChkSbJf;
    QListWidget *LisHy;
    QPushButton *CmdAdd, *CmdDel;
    // retail
    QCheckBox *ChkPrint, *ChkPrePrint, *ChkPrint57, *ChkQx, *ChkCutPaper, *ChkSaleKc, *ChkSaleDnm, *ChkMediCf,
        *ChkMediDz, *chkSaleZp, *chkSalePrice;
    QComboBox *CboSalePrintType, *CmbStockType0, *DkName, *cmbSalePrice;
    QLineEdit *TxtDays, *txtCopy, *TxtRow, *TxtBfb;
    QRadioButton *OptLpt, *OptUsb;
    // branches and wholesale
    QCheckBox *ChkPrintFdJsd, *ChkDisPlayClientPrice;
    QComboBox *CmbStockType1;
    QLineEdit *TxtAddDotPrice, *TxtAddDotPriced;
    // general
    QCheckBox *ChkMediHwh, *ChkHySalePrice, *ChkJmd, *ChkAutoGHS, *ChkAutoMediid, *chkShowDnm, *chkShowMedi,
        *ChkHelpWord2, *ChkDiaoBo, *ChkFu, *ChkUnit, *ChkGSP;
    QGroupBox *fraFd;
    QComboBox *CmbFdDb, *CmbDk, *cboDefaultHelpWord, *cboReportUnitLevel;
    QLineEdit *TxtTmDm, *TxtQhDays, *TxtBrowDays;
    QComboBox *cboSaleStockID;
    QPushButton *cmdOK, *cmdCancel;

    void LoadValues();
    // True when everything was written.
    bool Save();
    void cmdOK_Click();
    void cmdChange_Click();
    void CmdSetup_Click();
    void ApplyLinks();
    void CmbHyr_Click();
    void CmdAdd_Click();
    void CmdDel_Click();
    void FillMemberDays();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool testBoxes();
    void writeDatabase();
    void writeIni();

    // Values as loaded of the rows saved only when changed.
    QString m_browDays;
    int m_diaoBo = 0, m_fu = 0, m_autoMediId = 0, m_jmd = 1, m_hySalePrice = 0, m_mediHwh = 0;
};
