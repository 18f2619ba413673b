#pragma once
// The counter's retail sale window ("零售单", bill kind 10, "SF"): sale type,
// member, drug lines, payment and the confirm that saves, checks (the stock
// taken through the ledger) and books the member in one transaction.
#include "BillWindow.h"
#include "Money.h"
#include "RetailSale.h"

#include <QVector>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SaleLineEntry;
class SaleMembers;

class frmSaleForm : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp2, ColName, ColBatch, ColUnit, ColSpec, ColClass, ColPrice, ColQty, ColGift,
        ColDiscount, ColAmount, ColBatchSale, ColStockQty, ColCost, ColBind, ColStock, ColSaler, ColFlag, ColCount
    };

    explicit frmSaleForm(QWidget *parent = nullptr);
    ~frmSaleForm() override;

    // ---- controls
    QFrame *Frame1 = nullptr;
    QComboBox *cboSaleType = nullptr;
    QLineEdit *TxtHyCode = nullptr;
    QPushButton *CmdNewHy = nullptr;
    QLabel *LblHyJf = nullptr;
    QPushButton *CmdZp = nullptr;
    FlexGrid *grdHy = nullptr;
    QFrame *fraMoney = nullptr;
    QLineEdit *txtTotalMoney = nullptr;
    QLineEdit *txtPayMoney = nullptr;
    QLineEdit *txtChargeMoney = nullptr;
    QPushButton *CmdBrowGd = nullptr;
    QPushButton *CmdSearchMedi = nullptr;
    QPushButton *cmdStockTostock = nullptr;
    QPushButton *CmdOpenQx = nullptr;
    QPushButton *CmdKq = nullptr;
    QFrame *StatusBar1 = nullptr;
    QVector<QLabel *> panels;
    // Hidden holders the confirm reads.
    QComboBox *cboStock = nullptr;
    QLineEdit *TxtSaler = nullptr;
    QLineEdit *txtDiscountRate = nullptr;
    QLineEdit *txtDiscountMoney = nullptr;
    QLineEdit *txtEraseMoney = nullptr;

    // The bill the browsers ask to reprint.
    QString PrintFormNo;
    // Set while a cell editor is open (Esc then belongs to the editor).
    bool Editing = false;

    // ---- window routines
    void InitSaleGrid();
    // Recomputes the money boxes from the sold lines.
    void SumMoney();
    // Sum of price x quantity of the sold lines, unrounded (last SumMoney).
    Money grossMoney() const { return m_gross; }
    // Save-first road: save, then offer the check; true when the bill is stored.
    bool SaveAndCheck(int withTrans);
    // The line tests before any write; shows its own message.
    bool ValidateSaleLines();

    void cboSaleType_Click();
    void cboSaleType_KeyDown();
    void cboSaleType_LostFocus();
    void txtPayMoney_Change();
    void CmdSearchMedi_Click();
    void cmdStockTostock_Click();
    void CmdOpenQx_Click();
    void CmdBrowGd_Click();
    void CmdKq_Click();

    SaleLineEntry *lineEntry() const { return m_lines.get(); }
    SaleMembers *members() const { return m_members.get(); }

    // ---- BillWindow
    void cmdCheck_Click() override;
    void cmdNew_Click() override;
    void cmdDelete_Click() override;
    // 单据浏览: reprint a bill chosen in the sale bill browser.
    void cmdBrow_Click() override;
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void mclsEdit_OverGrdInput(int row, int col) override;
    void mclsEdit_InterruptEvent() override;
    void grdData_KeyPress(short &keyAscii) override;
    // At the counter F2 is the settlement and F4 the members wherever the
    // cashier is, the sale's grid included.
    bool gridTakesKey(int key) const override { return key != Qt::Key_F2 && key != Qt::Key_F4; }
    // A sale starts at the first drug code, not in its header.
    QWidget *firstHeaderBox() const override { return nullptr; }
    bool beforeCheckInTransaction() override;
    void afterCheckCommitted() override;
    void showStockAfterSale();
    CheckStep saveAndCheckInTransaction() override;

protected:
    bool saveAnswered() override;
    void layoutWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    RetailSale::Header gatherHeader() const;
    QVector<RetailSale::Line> gatherLines() const;
    Money storedDue() const;
    Money memberAmount() const;
    // Lines priced for a member go back to plain prices once the member box
    // has been emptied; remembers the member the lines were priced for.
    void memberMaybeRemoved();
    bool paidCoversDue();
    bool hasAuditRows(const QString &formNo) const;
    bool auditBeforeConfirm();
    bool auditSavedBill();
    bool auditRefused();
    void bookMemberAfterCommit(const QString &formNo);
    void recordAudit(const QString &formNo);
    void printSale(const QString &formNo);
    void printReceipts(const QString &formNo);
    void installKeyPreview();
    void moveTo(int row, int col);
    void focusFirstCell();

    std::unique_ptr<SaleLineEntry> m_lines;
    std::unique_ptr<SaleMembers> m_members;
    Money m_gross;
    QString m_lastSaleType;
    QString m_pricedMemberCode;
    QString m_pricedMemberTag;
    int m_lastSaleTypeIndex = 0;
    // The member was booked inside the transaction that committed last.
    bool m_memberBooked = false;
    bool m_inSumMoney = false;
    bool m_confirming = false;
    // The number drawn for the audit of this new bill; the confirm stores the
    // bill under it.
    QString m_auditedNo;
    // The bill whose audit passed in this confirm: its sale's transaction
    // marks the record owed.
    QString m_recordOwedNo;
    bool m_saleTypeByChain = false;
    bool m_tabKey = false;   // the last key pressed in the window was Tab
};
