#pragma once
// The transfer bill window: drugs move from a source warehouse to a target
// warehouse of the store. Lines are entered against the source's stock; the
// stock moves when the bill is checked on the server.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include <QHash>

class QComboBox;
class QLineEdit;
class QToolButton;

class frmTransForm : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColInCode, ColBatch, ColName, ColUnit, ColSpec, ColClass, ColStock, ColQty, ColBatchFlag,
        ColSalePrice, ColBatchPrice, ColCostPrice, ColSaleMoney, ColBatchMoney, ColCostMoney, ColUsefulDate, ColCount
    };

    explicit frmTransForm(QWidget *parent = nullptr);

    QComboBox *cboFromStock = nullptr;
    QComboBox *cboToStock = nullptr;
    QToolButton *Command1 = nullptr;
    QLineEdit *txtMemo = nullptr;

    // The index of the source warehouse the lines were entered under (-1 none).
    int FromStockIndex = -1;

    bool TestStock() override;
    bool Test() override;
    void LoadBill(const QString &formNo);

    // A window whose line is short of stock opens this one: the add-warehouse
    // button is locked and, given a warehouse, the target is preset and locked
    // for the life of the window.
    Q_INVOKABLE void presetByCaller(const QString &targetStock);

    // Print button: the quality record or, with "GSPReport" 0, the bill.
    void cmdPrint_Click();
    void PrintBill(const QString &formNo);
    void PrintGspRecord(const QString &formNo);

    // Warehouse choice.
    void cboFromStock_Click();
    void Command1_Click();

protected:
    void newGrid() override;
    void stateChanged(int state) override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void browseBills() override;
    void grdData_KeyPress(short &keyAscii) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    QVector<int> entryCols(int row) const override;
    void layoutWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartEdit(short keyAscii);
    void finishMedi(QString &value, int row);
    void finishBatch(QString &value, int row);
    void finishUnit(QString &value, int row);
    void finishQuantity(QString &value, int row);
    void fillStockCombos();
    void comboEnter(QComboBox *combo);
    QString fromCode() const;
    QString toCode() const;

    // Smallest units in one of a line's unit, as read with its stock.
    QHash<QString, Money> m_perUnit;
    Money perUnit(int row) const;
    // The line's stock from a stock row of its unit: kept in smallest units
    // when the row gives them.
    void setStock(int row, const RowSet &urs);
    // The stock of the line's drug, batch and unit in the source, read
    // without messages; false when the source holds no such row.
    bool readUnitStock(int row);
    // A quantity above the stock becomes the stock, exactly.
    void capQuantity(int row);
    // The unit's sale, wholesale and cost prices, whenever drug, batch or
    // unit is set.
    void fillPrices(int row);

    QString m_presetTarget;   // the caller's target warehouse, kept over New
    bool m_loading = false;
};
