#pragma once
// Client settlement by drug line: the open lines of one wholesale sale or
// return bill of a client, each offered in full, and per line what is
// settled now, written off and left open. Bills of kind 18 ("BM").
#include "BillWindow.h"
#include "Money.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmBSJkByMedi : public BillWindow {
    Q_OBJECT
public:
    // ColRoom: the source line's stock room, since one bill may hold a drug
    // and batch from two rooms.
    enum Col {
        ColNo, ColMedi, ColName, ColSpec, ColBatch, ColFactory, ColUnit, ColQty, ColMoney, ColDue, ColSettle, ColErase,
        ColLast, ColRoom, ColCount
    };

    explicit FrmBSJkByMedi(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;
    QLineEdit *txtJHFormNo = nullptr;
    QPushButton *cmdBrowJTH = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    // The client's bill's open lines into the grid, each offered in full;
    // false (its message shown, the grid as it was) when none is open.
    bool LoadBillLines(const QString &formNo);
    void ShowTotal();
    void LoadBill(const QString &formNo);
    // Enter in the bill box.
    void txtJHFormNo_KeyDown();
    void cmdBrowJTH_Click();
    void cboClient_Click();
    void PrintBill();
    static std::function<void(const Rpt::Report &)> onPreview;

    // ---- BillWindow
    void cmdSave_Click() override;
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    QVector<int> lineRows() const override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void grdData_KeyPress(short &keyAscii) override;
    bool saveAnswered() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(int row, int col);
    bool isReturnBill() const;

    QString m_lastClient;
    int m_lastClientIndex = -1;
};
