#pragma once
// The goods receipt window: drugs received from one supplier, each line into
// its own warehouse. Saving writes header and lines; checking (on the server)
// books the stock in. A receipt may be taken over from a checked purchase
// order of its supplier, and turned into a checked arrival notice.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmJH : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp2, ColName, ColBatch, ColUnit, ColSpec, ColUseful, ColClass, ColFactory,
        ColOrderPrice, ColOrderQty, ColPrice, ColQty, ColAmount, ColBatchSale, ColZlzk, ColYsjl, ColStock,
        ColLookupName, ColSalePrice, ColJxce, ColCount
    };

    explicit frmJH(QWidget *parent = nullptr);

    QLabel *Label6 = nullptr;
    QLineEdit *txtOrderFormNo = nullptr;
    QComboBox *cboGHS = nullptr;
    QPushButton *CmdAddSupp = nullptr;
    QPushButton *Command1 = nullptr;   // adds a warehouse (F3)
    QComboBox *cboStock = nullptr;
    QComboBox *CmbJkStyle = nullptr;
    QComboBox *cmbJhStyle = nullptr;
    QComboBox *CmbYwy = nullptr;
    QLineEdit *TxtLink = nullptr;
    QLineEdit *txtMemo = nullptr;
    QPushButton *cmdOrderJH = nullptr;
    QPushButton *CmdCreatOrder = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *CmdTmPrint = nullptr;
    QLabel *lblMoney = nullptr;
    QWidget *StatusBar1 = nullptr;
    QLabel *panels[7] = {};

    // Prints receipt `formNo` ("进货入库单", grouped by warehouse), as a
    // preview that does not block.
    void FunJH(const QString &formNo);
    // The GSP acceptance record of the receipt (fixed layout), modal.
    void PrintGspRecord(const QString &formNo);
    // The goods of the receipt as the supplier's sale bill ("批发销售单").
    void PrintSaleBill(const QString &formNo);
    // Receives each print-out instead of the preview (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

    // Fills the window with a saved receipt; nothing for an unknown number.
    void LoadBill(const QString &formNo);
    // Takes the lines of an order (the picker's result) into the grid.
    void FillFromOrder(const RowSet &lines);
    void ShowTotal();
    void SetLineAmount(int row, int col);
    // Refreshes the purchase-price panels for the current row.
    void ShowDrugPanels();

    void cmdOrderJH_Click();
    void cmdPrint_Click();
    void Command2_Click();
    void CmdCreatOrder_Click();
    void CmdTmPrint_Click();
    // Choosing a supplier from the list (Click).
    void cboGHS_Click();
    // Enter or Right in the supplier box.
    void cboGHS_KeyDown();
    // The supplier list of the main window, then the supplier box refilled.
    void CmdAddSupp_Click();
    // The warehouse list of the main window, then the lines' warehouse list refilled.
    void Command1_Click();

    // ---- BillWindow
    void cmdSave_Click() override;
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void mclsEdit_OverGrdInput(int row, int col) override;
    void grdData_KeyPress(short &keyAscii) override;
    bool saveAnswered() override;
    QVector<int> entryCols(int row) const override;
    QList<QWidget *> headerPath() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Money lineTotal() const;
    bool amountFits(int row, Money price, Money qty);
    void finishCell(int row, int col);
    void moveTo(int row, int col);
    Money retailPrice(const QString &mediId, const QString &unitId) const;
    bool createOrder(QString &failure);
    void show(const Rpt::Report &report, bool modal, std::function<void()> onClose = {});

    QString m_lastGHS;
    int m_lastGHSIndex = -1;
};
