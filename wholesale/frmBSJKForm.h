#pragma once
// Client settlement by bill: the client's checked wholesale sale and return
// bills that are still open, and per bill what is settled now, left open and
// written off. Saving writes the bill; checking (on the server) books it.
#include "BillWindow.h"
#include "Money.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

class frmBSJKForm : public BillWindow {
    Q_OBJECT
public:
    enum Col { ColNo, ColForm, ColDate, ColMoney, ColDue, ColSettle, ColLast, ColErase, ColCount };

    explicit frmBSJKForm(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    // The client's open bill numbers, offered by the bill-number cell.
    const QStringList &openBills() const { return m_openBills; }
    // Lists the chosen client's open bills; false (its message shown) when
    // there are none.
    bool LoadOpenBillNos();
    void RefreshRestMoney();
    void ShowTotal();
    void LoadBill(const QString &formNo);

    void cboClient_Click();
    void cboClient_KeyDown();
    void cmdPrint_Click();
    // Receives the print-out instead of the preview (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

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
    void grdData_KeyPress(short &keyAscii) override;
    bool saveAnswered() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(int row, int col);
    void restoreClient();
    void rememberClient();

    QStringList m_openBills;
    QString m_lastClient;
    int m_lastClientIndex = -1;
};
