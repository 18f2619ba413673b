#pragma once
// The sale-price change bill (kind 8, "TJ"). A bill names its target, every
// store ("全部分店") or one store, and holds one line per drug and unit with
// the old and new prices. Checking it sets the new prices at the own store
// and hands the bill to the targeted stores. At a branch the target is the
// branch itself and "调价信息(&T)" takes the changes received from the head
// office. A checked bill is final: changes need a new bill.
#include "BillWindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class frmChangeSalePrice : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColClass, ColUnit, ColSpec, ColSale, ColBatch, ColBatch1, ColBatch2, ColNewSale,
        ColNewBatch, ColNewBatch1, ColNewBatch2, ColJhPrice, ColStock, ColCount
    };
    explicit frmChangeSalePrice(QWidget *parent = nullptr);

    QComboBox *cboToStock = nullptr;
    QLineEdit *txtMemo = nullptr;
    QPushButton *Command1 = nullptr;        // 批量调价(&B)
    QPushButton *CmdBrowTjPrice = nullptr;  // 调价信息(&T)

    static const QString AllStores;         // "全部分店"

    bool Test() override;
    void LoadBill(const QString &formNo);
    void PrintBill();
    // The target as the procedures take it: "全部分店" or a store id.
    QString target() const;

    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    void saveLines(const BillSaveArgs &args, const QVector<int> &rows) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;

    void CmdBrowTjPrice_Click();
    void cmdPrint_Click();
    void Command1_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool headOffice() const;
    void setPrice(int row, int col, const QVariant &stored);
    // Last purchase price and stock of the row's drug in its unit.
    void fillUnitFacts(int row);
    void acceptDrug(QString &value, int row);
    void acceptUnit(QString &value, int row);
    void acceptPrice(QString &value, int row, int col);
};
