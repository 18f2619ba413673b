#pragma once
// The transfer to a branch or franchise store (kind 25, "FD"): goods leave
// this store's stock rooms, line by line from the room and batch picked, for
// a receiving location at the receiving store. Saving writes the bill; the
// check on the server takes the goods out of stock and books what was
// delivered against the requisition the bill was filled from. The window
// keeps the base's states, questions and transactions; it supplies the
// receiving store, the line entry with its stock tests and the prices by the
// receiving store's type, validation, the fills (from a requisition at the
// head office, from the slow-selling stock elsewhere) and the void.
//
// A checked bill is final: no cell takes an edit and it is never saved again;
// a fill on it starts a new bill. Any accepted edit or fill marks the bill
// changed. The requisition number belongs to the bill: a load takes it from
// the header's memo, a fill that wrote a line sets it, New clears it.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include "TransferFill.h"
#include "TransferPrint.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmFdTrans : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp2, ColBatch, ColName, ColUnit, ColSpec, ColClass, ColStock, ColQty, ColBatchSale,
        ColCost, ColSale, ColPrice, ColSaleMoney, ColMoney, ColCostMoney, ColUseful, ColFromStock, ColToStock, ColCount
    };
    static constexpr int RightMenu = 73;
    static constexpr int RightSaveCheck = 76;
    static constexpr int RightBrowse = 77;
    static constexpr int RightVoid = 78;

    explicit FrmFdTrans(QWidget *parent = nullptr);

    QLabel *Label7 = nullptr;
    QComboBox *cboToStock = nullptr;
    QPushButton *Command1 = nullptr;   // the store list (F3)
    QLabel *lblMemo = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblHJ = nullptr;
    QLabel *lblMoney = nullptr;
    QPushButton *cmdBrowQh = nullptr;
    QPushButton *CmdDjZf = nullptr;
    QPushButton *Command2 = nullptr;

    // The requisition number the bill carries (empty when none).
    QString requisitionNo() const { return m_reqNo; }
    // The type of the store that runs the window (1 at the head office).
    int ownType() const { return m_ownType; }
    // The receiving store's code.
    QString toStoreCode() const;
    // The bill's total: the sum of the lines' transfer amounts.
    Money total() const;
    void ShowTotal();
    void LoadBill(const QString &formNo);
    // The bill shown is voided: stamped "已作废", final, and not voided again.
    bool voided() const { return m_voided; }

    // The fills. Each replaces every line of the grid (a checked bill gives
    // way to a new one first) and marks the bill changed; an empty list keeps
    // the bill as it is. `requisition`, when given, becomes the bill's
    // requisition number when at least one line was written.
    bool takeOverLines(const std::vector<TransferFillLine> &lines, const QString &requisition);
    // The slow-selling stock picker's rows: the bill's lines become them,
    // each with its whole stock; an empty list keeps the bill.
    bool takeOverStock(const std::vector<SlowSeller> &rows);

    void cmdBrowQh_Click();
    void CmdDjZf_Click();
    void Command1_Click();
    void cmdPrint_Click();
    void Command2_Click();

    // Opens the slow-selling stock picker modally; tests replace it.
    std::function<void(FrmFdTrans &)> openSlowSellers;
    // ---- BillWindow
    bool Test() override;
    bool TestStock() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdBrow_Click() override;
    void cmdDelete_Click() override;
    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutWindow() override;
    bool saveAnswered() override;

private:
    Money qtyOf(int row) const;
    // The three amounts of a line from its kept prices and quantity.
    void lineAmounts(int row);
    // Column 8 from a unit stock row, kept exactly; the quantity is cut down
    // to it when it is not below.
    void setStock(int row, const RowSet &urs, bool cutQuantity);
    int receivingType() const;
    bool fillFromRequisition();
    bool acceptDrug(QString &value, int row);
    bool acceptBatch(QString &value, int row);
    bool acceptUnit(QString &value, int row);
    bool acceptQuantity(QString &value, int row);
    bool acceptPrice(QString &value, int row);
    bool acceptToStock(QString &value, int row);
    void refillStores();
    // What the print-outs take from the window.
    TransferPrint::Inputs printInputs() const;
    // Replaces every line by the fill's (a checked bill first gives way to a
    // new one for the same store) and marks the bill changed.
    void writeLines(const std::vector<TransferFillLine> &lines);
    // The cost and the prices of the line's drug in a unit for the receiving
    // store; false (with the message when `report`) when the transfer price
    // would fall below the cost. `costPlaces`: how the cost cell shows it,
    // three places for a cost the head office looked up, one ("0.0") where
    // there is none.
    bool unitPrices(int row, const QString &unitCode, bool report, Money &cost, Money &sale, Money &price,
                    bool &pricesKnown, int &costPlaces);

    // Shows the bill as voided: the stamp reads "已作废", nothing of it can
    // be written, checked or voided; New or another bill ends it.
    void showVoided();

    QString m_reqNo;
    int m_ownType = -1;
    bool m_voided = false;
};
