#pragma once
#include "Money.h"
#include "RowSet.h"
#include <QHash>
// The stock correction bill ("盘点库存校正", kind 19, "RT"): for one warehouse,
// the quantities counted at a stocktaking against the book, line by line,
// with the cost value of each difference. The check on the server books the
// differences into stock.
#include "BillWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmRight : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp, ColName, ColSpec, ColFactory, ColBatch, ColClass, ColUnit, ColCost, ColBook,
        ColBookTotal, ColReal, ColDiff, ColBatchSale, ColMemo, ColValue, ColCount
    };
    explicit FrmRight(QWidget *parent = nullptr);

    QComboBox *cboStock = nullptr;
    QPushButton *Command1 = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblHJ = nullptr;
    QLabel *lblMoney = nullptr;

    void ClearGrid();
    void UpdateTotal();
    bool ValidateBill() { return Test(); }
    void LoadBill(const QString &formNo);
    void FunJH(const QString &formNo);
    QString stockId() const;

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
    void cmdBrow_Click() override;

    void cboStock_Click();
    void Command1_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool askSave(int msgCode);
    void startNewWith(int index);
    void rememberStock();
    void restoreStock();
    void moveTo(int row, int col);
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &text);
    // Difference and its cost value of a line from its counted and book quantities.
    void recompute(int row);
    void readBook(int row);
    void readCost(int row);
    // The book quantity from a stock row (Quantity, MinQuantity, PerUnit).
    void setBook(int row, const RowSet &rs);
    // Smallest units in one of the line's unit, as last read for its drug and unit.
    Money perUnit(int row) const;
    QHash<QString, Money> m_perUnit;
    QString m_rememberedText;
    int m_rememberedIndex = -1;
};
