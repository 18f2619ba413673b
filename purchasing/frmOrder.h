#pragma once
// The purchase order window: what the pharmacy orders from a supplier. Lines
// are drug, unit, order price and quantity; the window shows the purchase
// history of any drug and the purchase-price figures of the current line.
// A checked order is read-only and may be taken over by a goods receipt.
#include "Money.h"
#include "BillWindow.h"
#include "OrderPlanTarget.h"
#include "RowSet.h"
#include "RptModel.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class frmOrder : public BillWindow, public OrderPlanTarget {
    Q_OBJECT
public:
    // Column numbers of the line grid.
    enum Col {
        ColNo, ColMedi, ColHelp2, ColName, ColUnit, ColSpec, ColClass, ColFactory, ColSalePrice, ColPrice, ColQty,
        ColAmount, ColStock, ColMemo, ColCount
    };

    explicit frmOrder(QWidget *parent = nullptr);

    QComboBox *cboGHS = nullptr;
    QPushButton *CmdAddSupp = nullptr;
    QLineEdit *TxtLxfs = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLineEdit *TxtMediHelp = nullptr;
    QDateEdit *dtpOrderDate = nullptr;
    QPushButton *Command1 = nullptr;
    QLabel *lblMoney = nullptr;
    FlexGrid *grdDisplayData = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QVector<QLabel *> panels;     // the seven status-bar panels

    void LoadBill(const QString &formNo);
    void PrintBill(const QString &formNo);
    // The order print-out, laid out and filled, ready to preview or export.
    Rpt::Report orderReport(const QString &formNo);
    void PrintGspRecord(const QString &formNo);
    // The arrival notice of the order on the receipts' acceptance-record layout.
    Rpt::Report gspReport(const QString &formNo);
    void ShowTotal();
    void takePlanLines(const std::vector<OrderPlanLine> &lines) override;
    // The purchase history of the text in TxtMediHelp.
    void ShowMediHistory();
    // Refreshes the status bar for the current line.
    void RefreshStatusBar();
    // Supplier chosen (list or typed): the re-selection rule.
    void cboGHS_Click();
    // Enter or Right in the supplier box.
    void cboGHS_KeyDown();
    // Opens the supplier list of the main window, then refills the box.
    void CmdAddSupp_Click();

    void cmdPrint_Click();

    // ---- BillWindow
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdSave_Click() override;
    bool saveAnswered() override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    // F2 is the supplier's button while it may add one.
    bool gridTakesKey(int key) const override;
    void grdData_KeyPress(short &keyAscii) override;

protected:
    void layoutWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    Money lineTotal() const;
    bool amountFits(int row, Money price, Money qty);
    void SetLineAmount(int row, int col);
    void showHistoryWindow(const QString &mediId, const QString &unitId);
    RowSet history(const QString &mediId, const QString &unitId);
    QString m_lastGhs;
    int m_lastGhsIndex = -1;
    bool m_settingSupplier = false;
};
