#pragma once
// The wholesale order bill (kind 9, "BO"): a client at its wholesale price
// level, a valid-until date, a memo and one line per drug with its order
// price and quantity. Saving writes the order; the check on the server only
// confirms it (no stock moves), after which a sale bill of the client can
// take it over. The window keeps the base's states, questions and
// transactions; it supplies its grid, the line entry, validation and its
// procedures.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class frmBSOrderForm : public BillWindow {
    Q_OBJECT
public:
    enum Col { ColNo, ColMedi, ColName, ColBatch, ColUnit, ColSpec, ColClass, ColFactory, ColPrice, ColQty, ColMoney, ColStock,
               ColCount };
    explicit frmBSOrderForm(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;
    QPushButton *Command1 = nullptr;   // the client list (F5)
    QLineEdit *txtMemo = nullptr;
    QFrame *fraDate = nullptr;
    QDateEdit *dtpOrderDate = nullptr;
    QLabel *lblMoney = nullptr;

    // The price field of the client's level: "BatchPrice", "BatchPrice1" or "BatchPrice2".
    QString priceField() const;
    void ShowTotal();
    void LoadBill(const QString &formNo);
    void cboClient_Enter();
    void Command1_Click();
    void cmdPrint_Click();
    // Print-outs go here instead of the preview when set (tests).
    static inline std::function<void(const Rpt::Report &)> onPreview;

    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdSave_Click() override;
    void grdData_KeyPress(short &keyAscii) override;
    QVector<int> entryCols(int row) const override;
    // A price or quantity the save would refuse (0 or less) is not passed by Enter.
    bool cellFilled(int row, int col) const override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;

protected:
    bool saveAnswered() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void lineAmount(int row);
    QString clientCode() const;
    bool acceptDrug(QString &value, int row);
    bool acceptUnit(QString &value, int row);
    bool acceptNumber(QString &value, int row, int col);
};
