#pragma once
// The requisition window: the drugs and quantities a store asks the head
// office to send. Lines are typed or taken over from the shortage list; a
// checked requisition is final and goes to the head office with the branch
// exchange.
#include "BillWindow.h"
#include "RowSet.h"
#include "RptModel.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QStatusBar;

class FrmQhOrder : public BillWindow {
    Q_OBJECT
public:
    enum Col { ColNo, ColMedi, ColHelp2, ColName, ColUnit, ColSpec, ColFactory, ColPrice, ColQty, ColStock, ColMemo, ColCount };

    explicit FrmQhOrder(QWidget *parent = nullptr);

    QDateEdit *dtpOrderDate = nullptr;
    QPushButton *CmdQhBrow = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QVector<QLabel *> panels;   // the seven status-bar panels

    // The shortage list's rows replace the grid's lines (drug, in-store
    // code, name, unit, specification, maker, retail price, quantity to ask
    // for, stock); the bill is marked changed. False for no rows.
    bool takeOverShortages(const RowSet &rs);
    // Starts a new bill; only then opens the shortage list.
    void CmdQhBrow_Click();
    void LoadBill(const QString &formNo);
    void cmdPrint_Click();
    // The bill's print-out, laid out and filled.
    Rpt::Report billReport(const QString &formNo);
    void RefreshStatusBar();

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
    void grdData_KeyPress(short &keyAscii) override;

    // Opens the shortage list modally; tests replace it.
    std::function<void(FrmQhOrder &)> openShortages;

private:
    bool m_settingDate = false;
};
