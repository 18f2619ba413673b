#pragma once
// "药品管理": one drug's record, its prices per unit of its packaging rule,
// its codes, checks, save and delete. The quick drug editor "药品添加管理"
// (FrmMediAdd) is the same window in its quick mode: opened by the drug
// picker for a new drug, it tells no catalogue, lets a new drug share a
// location number, and is the opener of the quick dialogs tagged "MediAdd".
#include "MediAddTarget.h"

#include <QDialog>
#include <QHash>
#include <functional>

#include "RowSet.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class clsEditGrid;

class frmMedi : public QDialog, public MediAddTarget {
    Q_OBJECT
public:
    explicit frmMedi(QWidget *parent = nullptr) : frmMedi(false, parent) {}

    // Opens the window modally: an empty code starts a new drug, any other
    // loads that drug; the class is accepted and not used. Returns when the
    // window closes.
    void InitForm(const QString &mFiledID, const QString &mClassID);
    // InitForm without showing: false when the window cannot open (its lists
    // failed, or the drug is not found).
    bool LoadForm(const QString &mFiledID, const QString &mClassID);
    bool editFlag = false;

    bool isQuick() const { return m_quick; }
    bool isNew() const;

    // The routines the window runs itself; public for the catalogue's use.
    void JudgeEnable(const QString &mediId);
    QString GetClassId(int sType);
    void SetMediNo();
    void CheckTypeCode();
    bool ConfirmPrice(const QString &value, int row, int col);
    void ComputePrice(int col);
    bool Test();
    bool Update(int NewEdit);
    void ShowFactory(const QString &text);
    void ShowStock(const QString &text);
    void ShowSearchUnit(const QString &text);
    void CtrRefresh();
    void FullCboClassID();
    void FullFactory();
    void FullMediType();
    void FullUnitConvert();
    void FullStock();
    void FullGz();
    void SetUnitConvert(const QString &ruleId);
    void ClearFields();
    // Enter in the sales-level combo: a fresh in-store code.
    void MakeHelpWord2();
    // Starts a price entry on the current cell with the key (13 for Enter).
    void EditPriceCell(short keyAscii);

    // MediAddTarget
    QComboBox *cboFactID() override { return m_cboFactID; }
    QComboBox *CmbStock() override { return m_CmbStock; }
    QWidget *CboSaleType() override;
    QWidget *txtMemo() override;

    QTabWidget *tabMedi;
    QGroupBox *fraMedi;
    QLineEdit *txtMediID, *txtMediName, *txtEMediName, *txtLMediName, *txtHelpWord1, *txtHelpWord2, *txtHelpWord3;
    QLineEdit *txtSpec, *m_txtMemo, *txtAllowNO, *TXTYHMonth, *TxtHwh, *TxtHyJf, *TxtXq, *TxtTcbl, *txtCbBl;
    QLineEdit *TxtEth_Id, *TxtEth_UnitCode, *txtEdit;
    QComboBox *cboClassID, *cboTypeID, *m_cboFactID, *cboUnitConvertID, *m_CboSaleType, *CmbSaleJb, *CmbTj;
    QComboBox *CmbJyFs, *m_CmbStock, *CmbLsGz, *CmbCfLb, *CmbBzh, *CmbSms, *CmbHpJ, *CmbWjpw, *CmbZlbz;
    QCheckBox *chkBatchSale, *chkIsBind;
    QLabel *lblIsBind;
    QDateEdit *DtpYpzcz, *DtpGmp, *DtpSbZcz;
    FlexGrid *grdData;
    QPushButton *cmdOk, *cmdCancer, *CmdDel, *CmdBdMedi, *CmdFactory, *CmdUnit, *Cmdstock;
    clsEditGrid *mclsEdit;

public slots:
    void cmdOk_Click();
    void CmdDel_Click();
    void CmdBdMedi_Click();
    void CmdFactory_Click();
    void Cmdstock_Click();
    void CmdUnit_Click();

protected:
    frmMedi(bool quick, QWidget *parent);
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    bool SetInfo();
    void SetPriceGrid();
    void FinishInput(QString &value, int row, int col);
    void copyRecord(const RowSet &rs);
    void loadPrices(const QString &mediId);
    void searchFactory();
    void searchStock();
    void searchUnit();
    void focusStartBox();
    void openQuickDialog(const QString &name);
    bool fieldOk(QLineEdit *box, const QString &caption, int kind, short size, bool required);
    bool comboOk(QComboBox *box, const QString &caption);
    QVariantList saveArgs(int NewEdit) const;
    void logError(const QString &routine, const QString &text, const QStringList &dbErrors = {});
    QString module() const;
    void keyed(QWidget *w, std::function<bool(int key)> handler);

    bool m_quick = false;
    // The in-store code drawn on Enter and its prefix: the save takes it
    // again inside its transaction, since another editor may have been shown it too.
    QString m_drawnHelp2;
    QString m_drawnPrefix;
    bool m_loaded = false;
    RowSet m_rules;      // the packaging rules of the last fill, searched when typed
    RowSet m_factories;
    QHash<QWidget *, std::function<bool(int)>> m_keys;
};

// The quick drug editor of the drug picker.
class FrmMediAdd : public frmMedi {
    Q_OBJECT
public:
    explicit FrmMediAdd(QWidget *parent = nullptr) : frmMedi(true, parent) {}
};
