#pragma once
#include "Money.h"
// The cost-price correction bill ("修改成本价格", kind 20, "MC"): drugs with a
// unit, the unit's cost price now and the price it is to have. Checking the
// bill on the server sets the drugs' cost prices; no stock moves and the bill
// has no print-out.
#include "BillWindow.h"

class QDateEdit;
class QLabel;
class QLineEdit;

class FrmMediCostPriceModify : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColUnit, ColSpec, ColClass, ColFactory, ColOldCost, ColNewCost, ColStock, ColHidden, ColCount
    };
    explicit FrmMediCostPriceModify(QWidget *parent = nullptr);

    QLineEdit *txtMemo = nullptr;
    QDateEdit *dtpOrderDate = nullptr;
    QLabel *lblHJ = nullptr;
    QLabel *lblMoney = nullptr;

    void InitGrid();
    bool TestInput() { return Test(); }
    void LoadBill(const QString &formNo);

    bool Test() override;
    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdSave_Click() override;
    void cmdNew_Click() override;
    void cmdDelete_Click() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool saveAnswered() override { return saveThenOfferCheck(1); }

private:
    void moveTo(int row, int col);
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &text);
    Money unitCost(const QString &mediId, const QString &unitText) const;
};
