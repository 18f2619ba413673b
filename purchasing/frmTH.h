#pragma once
// The return-to-supplier window: goods sent back against one checked receipt
// of the supplier. The lines are the receipt's returnable lines, each with
// the warehouse its goods lie in; only the return price and quantity are
// entered. Saving writes header and lines; checking (on the server) takes
// the goods out of stock and books the return on the receipt and supplier.
#include "BillWindow.h"
#include "Money.h"
#include "RptModel.h"

#include <functional>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class frmTH : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColBatch, ColUnit, ColSpec, ColUseful, ColClass, ColFactory, ColJHPrice, ColJHQty,
        ColPrice, ColQty, ColAmount, ColBatchSale, ColAllow, ColStock, ColStockQty, ColSalePrice, ColJxce, ColCount
    };

    explicit frmTH(QWidget *parent = nullptr);

    QComboBox *cboGHS = nullptr;
    QLineEdit *txtJHFormNo = nullptr;
    QPushButton *cmdBrowJHForm = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;
    // The one-warehouse variant only: the warehouse of the whole bill, the
    // day of the receipts listed and the list of the day's checked receipts.
    QComboBox *cboStock = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    FlexGrid *MSHFlexGrid1 = nullptr;

    // Fills the grid with the receipt's returnable lines; a number of 16
    // characters or fewer (a cancelled picker) changes nothing.
    void LoadJHLines(const QString &jhFormNo);
    // Fills the window with a saved return; nothing for an unknown number.
    void LoadBill(const QString &formNo);
    void PrintBill(const QString &formNo);
    void PrintGspRecord(const QString &formNo);
    // Receives each print-out instead of the preview or the printer (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

    void ShowTotal();
    void SetLineAmount(int row, int col);
    // The receipt number typed by hand, checked when the box is left.
    bool txtJHFormNo_Validate();
    void cmdBrowJHForm_Click();
    void cmdPrint_Click();
    void cboGHS_Click();
    // Lists the checked receipts of the supplier and warehouse on the chosen day.
    void ListJHForms();
    // A receipt chosen in the day's list (double click).
    void MSHFlexGrid1_DblClick(int row);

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
    QVector<int> entryCols(int row) const override;
    void mclsEdit_InterruptEvent() override;
    void grdData_KeyPress(short &keyAscii) override;
    bool saveAnswered() override;

protected:
    // The one-warehouse variant.
    frmTH(bool oneStock, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    bool askSaveBefore(int code);
    void moveTo(int row, int col);
    void show(const Rpt::Report &r, bool modal, std::function<void()> onClose = {});
    QString stockCode() const;
    Money stockQty(const QString &stockId, const QString &mediId, const QString &batchNo, const QString &unitId) const;

    // Smallest units in one unit of a row's line; quantity cells keep their
    // exact count in smallest units for it.
    Money perUnit(int row) const;
    void setPerUnit(int row, Money perUnit);
    Money lineTotal() const;

    QVector<Money> m_perUnit;
    bool m_oneStock = false;
    bool m_loading = false;
    QString m_lastGHS;
    int m_lastGHSIndex = -1;
};
