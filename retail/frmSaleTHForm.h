#pragma once
// The counter's retail return window ("零售退货管理", bill kind 11, "ST"):
// the sale bill taken back, its returnable lines at their net price, the
// quantity, room and clerk per line, the member, the refund, and the confirm
// that saves, checks (the goods back into each line's room) and reverses the
// member's points in one transaction.
#include "BillWindow.h"
#include "Money.h"
#include "RetailReturn.h"

#include <QVector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RowSet;

class frmSaleTHForm : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp2, ColName, ColBatch, ColUnit, ColSpec, ColClass, ColPrice, ColQty, ColGift,
        ColAmount, ColStock, ColSaler, ColBatchSale, ColCost, ColCount
    };

    explicit frmSaleTHForm(QWidget *parent = nullptr);
    ~frmSaleTHForm() override;

    // ---- controls
    QFrame *fraGHS = nullptr;
    QComboBox *cboSaleType = nullptr;
    QLineEdit *TxtHyCode = nullptr;
    QLabel *LblHyJf = nullptr;
    QLineEdit *txtSaleFormNo = nullptr;
    QToolButton *cmdBrowSaleOrder = nullptr;
    QLabel *LblSaleStock = nullptr;
    QLineEdit *TxtSaler = nullptr;
    QLabel *LblSaler = nullptr;
    QFrame *Frame1 = nullptr;
    QComboBox *cboStock = nullptr;
    QLabel *LblStock = nullptr;
    QLineEdit *TxtTHsaler = nullptr;
    QLabel *LblTHsaler = nullptr;
    FlexGrid *grdHy = nullptr;
    QFrame *fraMoney = nullptr;
    QLineEdit *txtTotalMoney = nullptr;
    QLineEdit *txtPayMoney = nullptr;
    QLineEdit *txtChargeMoney = nullptr;
    QPushButton *CmdOpenQx = nullptr;

    // The return bill the browser hands back for a reprint.
    QString PrintFormNo;
    // Set while a cell editor is open (Esc then belongs to the editor).
    bool Editing = false;

    // ---- window routines
    void SetupReturnGrid();
    void SumReturnMoney();
    void CalcLineMoney(int row);
    void StartCellEdit(short keyAscii);
    void LoadSaleLines(const RowSet &rs);
    static void LayoutMemberGrid(FlexGrid *grid, const RowSet &rs);
    // Tests the number in txtSaleFormNo and shows the sale's room and
    // salesperson; false for "SF" alone, a malformed number or a sale
    // without returnable lines (with its message).
    bool TestFormNo();
    // Leaving the sale-bill box: false keeps the focus there.
    bool txtSaleFormNo_Validate();
    // A key in the sale-bill box (save-first question); false drops the key.
    bool txtSaleFormNo_KeyPress(int key);
    void cmdBrowSaleOrder_Click();
    void TxtTHsaler_Enter();
    void TxtHyCode_Enter();
    void grdHy_Take();
    void txtPayMoney_Enter();
    void cboSaleType_Click();
    void cboStock_Click();
    void cboSaleType_LostFocus();
    void CmdOpenQx_Click();

    // ---- confirm and print
    bool ValidateReturnLines();
    void PrintSaleTH(const QString &formNo, bool againPrint);

    // ---- BillWindow
    void cmdCheck_Click() override;
    void cmdNew_Click() override;
    void cmdDelete_Click() override;
    void cmdBrow_Click() override;
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    QVector<int> lineRows() const override;
    QString returnRoom() const;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void afterCheckCommitted() override;
    CheckStep saveAndCheckInTransaction() override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    void mclsEdit_OverGrdInput(int row, int col) override;
    void mclsEdit_InterruptEvent() override;
    void grdData_KeyPress(short &keyAscii) override;

protected:
    bool saveAnswered() override;
    void layoutWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    RetailReturn::Header gatherHeader() const;
    RetailReturn::Line gatherLine(int row) const;
    Money memberAmount() const;
    bool memberBookable() const;
    void bookMemberAfterCommit(const QString &formNo);
    void printReturn(const QString &formNo, bool again);
    void moveTo(int row, int col);
    void clearLines();
    bool comboSwitch(QComboBox *combo, QString &lastText, int &lastIndex);
    bool findSameLine(int row, const QString &batch, const QString &stock);
    void takeMember(const QString &id, const QString &name, const QString &points);
    void refuseCell();
    void loadSale(const QString &saleFormNo);
    void showSaleMember(const QString &hyId);
    QString memberId() const;
    bool memberAllowed(const QString &id);
    Money dueMoney() const;

    QString m_lastSaleType;
    int m_lastSaleTypeIndex = -1;
    QString m_lastStock;
    int m_lastStockIndex = -1;
    QString m_defaultStockId;
    bool m_memberBooked = false;
    // The member of the sale on show (m_saleLoaded: a sale's lines were loaded).
    QString m_saleMember;
    bool m_saleLoaded = false;
    bool m_validating = false;
};
