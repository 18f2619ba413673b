#pragma once
// The branch return bill ("分店返货管理"): a branch sends goods back to the
// store that transferred them, against the confirmation with which it booked
// them in. The lines come from the confirmation's returnable lines (the
// picker, or a confirmation number typed in); only the return quantity is
// entered, bounded by what is still returnable and by the stock at the
// branch location. The bill is a transfer-table bill ("FD") carrying the
// confirmation number; its check on the server takes the goods out of the
// branch locations and counts them as returned on the confirmation.
//
// A checked bill is final. The grid's lines and the confirmation number in
// txtJHFormNo always belong together: choosing another store or another
// confirmation replaces the lines.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmFdTh : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColBatch, ColUnit, ColSpec, ColUseful, ColClass, ColFactory, ColJhPrice, ColJhQty,
        ColThPrice, ColThQty, ColThMoney, ColBatchSale, ColAllow, ColStock, ColStockQty, ColToStock, ColSale, ColDiff,
        ColCost, ColCount
    };
    static constexpr int RightCheck = 79;

    explicit FrmFdTh(QWidget *parent = nullptr);

    QLabel *lblDbFormno = nullptr;
    QLineEdit *TxtDbFormno = nullptr;
    QLabel *lblGHS = nullptr;
    QComboBox *cboGHS = nullptr;
    QLabel *lblJHFormNo = nullptr;
    QLineEdit *txtJHFormNo = nullptr;
    QPushButton *cmdBrowJHForm = nullptr;
    QLabel *lblMemo = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblHJ = nullptr;
    QLabel *lblMoney = nullptr;
    QPushButton *CmdDjZf = nullptr;   // kept hidden

    // Chooses a confirmation of goods from `store`; empty when none was
    // chosen. Opens the picker modally; tests replace it.
    std::function<QString(const QString &store)> pickConfirmation;

    int ownType() const { return m_ownType; }
    QString storeCode() const;
    // The bill's total: the lines' return amounts.
    Money total() const;

    void InitReturnGrid();
    void GridEditKey(short &keyAscii);
    // Fills the grid with the returnable lines of a confirmation of the
    // chosen store; false (nothing changed) when it has none.
    bool LoadReturnLines(const QString &acFormNo);
    void LoadReturnBill(const QString &formNo);
    bool ValidateReturnBill();
    bool SaveReturnBill(int ownTrans);
    bool CheckReturnBill(int withTrans);
    bool SaveAndOfferCheck();
    void UpdateLineAmount(int row, int col);
    void UpdateTotal();
    void PrintReturnBill(const QString &formNo);

    void cmdBrowJHForm_Click();
    void cboGHS_Click();
    // A confirmation number typed into txtJHFormNo, taken like a pick; false
    // (message shown, focus kept) when it has nothing to return.
    bool takeTypedNumber();
    void cmdPrint_Click();

    // ---- BillWindow
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    QVector<int> lineRows() const override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdSave_Click() override;
    void cmdDelete_Click() override;
    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    void mclsEdit_InterruptEvent() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutWindow() override;
    bool saveAnswered() override;

private:
    Money perUnit(int row) const;
    Money minQty(int row, int col) const;
    static Money carried(Money cap, Money per);
    void setStockCell(int row);
    bool storeChosen();
    void showDrugCells(int row, const RowSet &rs, int i, const QString &classField);
    void rememberStore();
    void restoreStore();
    void emptyLines();

    int m_ownType = 1;
    QString m_storeText;
    int m_storeIndex = -1;
    bool m_takingTyped = false;
};
