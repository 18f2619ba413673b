#pragma once
// The wholesale return window: goods a client sends back from one checked
// wholesale sale bill. The lines are the sale bill's returnable lines, each
// going back into the sale line's room; only the return price and quantity
// are entered, quantities kept exactly in smallest units. Saving writes
// header and lines (then offers the check); checking, on the server, puts the
// goods back into stock and books the return on the sale line and the client.
#include "BillWindow.h"
#include "Money.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmBSTH : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColBatch, ColUnit, ColSpec, ColClass, ColFactory, ColBSPrice, ColBSQty, ColPrice, ColQty,
        ColAmount, ColBatchSale, ColAllow, ColStock, ColCount
    };

    explicit frmBSTH(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;
    QLineEdit *txtBSFormNo = nullptr;
    QPushButton *cmdBrowJHForm = nullptr;
    QLineEdit *TxtSaler = nullptr;
    QLabel *LblSaler = nullptr;
    QLineEdit *TxtTHsaler = nullptr;
    QLabel *LblTHsaler = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    // Receives the print-out instead of the preview (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

    // Fills the grid with the returnable lines of the client's sale bill; a
    // number of 16 bytes or fewer (nothing chosen) changes nothing.
    void ShowBSDetail(const QString &bsFormNo);
    // Fills the window with a saved return; nothing for an unknown number.
    void ShowBTForm(const QString &formNo);
    void printer(const QString &formNo);
    void ShowTotal();
    void SetLineMoney(int row, int col);
    bool HasReturnQuan() const;

    void cboClient_Click();
    // The sale-bill number typed and left; false keeps the focus in the box.
    bool txtBSFormNo_Validate();
    void txtBSFormNo_Enter();
    void TxtTHsaler_Enter();
    void cmdBrowJHForm_Click();

    // ---- BillWindow
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    QVector<int> lineRows() const override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void stateChanged(int state) override;
    void browseBills() override;
    void cmdSave_Click() override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void mclsEdit_InterruptEvent() override;
    void grdData_KeyPress(short &keyAscii) override;
    QVector<int> entryCols(int row) const override;
    void lineDone(int row) override;

protected:
    bool saveAnswered() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    bool askSaveBefore(int code);
    void moveTo(int row, int col);
    void rememberClient();
    void restoreClient();
    // Smallest units in one unit of a row's line.
    Money perUnit(int row) const;
    void setPerUnit(int row, Money perUnit);
    Money lineTotal() const;

    QVector<Money> m_perUnit;
    QString m_lastClient;
    int m_lastClientIndex = -1;
    bool m_loading = false;
    // The sale number last refused: the same text is not refused again.
    QString m_refusedNo;
    // A sale number typed before the client: the bill's client is taken.
    bool takeClientOf(const QString &saleNo);
};
