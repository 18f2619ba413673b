#pragma once
// The loss bill (kind 0, "LS") and the overflow bill (kind 1, "SY") of one
// warehouse. One class serves both kinds; `intFormType` decides every
// difference and never changes after the window is built. The lines only
// record what is lost or found: the check on the server moves the stock.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLossForm : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp, ColBatch, ColName, ColClass, ColSpec, ColUnit, ColCost, ColStock, ColQty,
        ColMoney, ColBatchSale, ColExpiry, ColCount
    };
    // mFormType: 0 loss, 1 overflow.
    explicit frmLossForm(int mFormType, QWidget *parent = nullptr);

    const int intFormType;
    bool isLoss() const { return intFormType == 0; }

    QLabel *lblStock = nullptr;
    QComboBox *cboStock = nullptr;
    QPushButton *Command1 = nullptr;   // the warehouse list (F3)
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoneyTitle = nullptr;
    QLabel *lblMoney = nullptr;

    void InitGrid();
    void CalcMoney(int row);
    bool Test() override;
    void LoadBill(const QString &formNo);
    void PrintBill(const QString &formNo);
    // The warehouse code of the combo.
    QString stockId() const;

    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    bool cellFilled(int row, int col) const override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;

    void cboStock_Click();
    void Command1_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString kindText() const { return isLoss() ? QStringLiteral("报损") : QStringLiteral("升溢"); }
    void acceptDrug(QString &value, int row);
    void acceptBatch(QString &value, int row);
    void acceptUnit(QString &value, int row);
    void acceptQuantity(QString &value, int row);
    int m_prevStock = -1;
    // Smallest units in one of a line's unit, as read with its stock.
    QHash<QString, Money> m_perUnit;
    Money perUnit(int row) const;
    // The line's stock from a stock row: kept in smallest units when the row gives them.
    void setStock(int row, const RowSet &urs);
    void capQuantity(int row);
};
