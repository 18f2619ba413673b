#pragma once
// Supplier settlement by drug line: the open drug lines of one receipt or
// return of a supplier, and per line what is paid now, written off and left
// open. Bills of kind 17 ("JM"); the purchase invoice window writes the same
// bills under its own captions.
#include "BillWindow.h"
#include "Money.h"
#include "RptModel.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmGHSJkByMedi : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColSpec, ColBatch, ColFactory, ColUnit, ColQty, ColMoney, ColDue, ColSettle, ColErase,
        ColLast, ColTh, ColCount
    };

    explicit FrmGHSJkByMedi(QWidget *parent = nullptr);
    // The purchase invoice window: its captions, texts and right.
    struct Texts {
        QString caption = QStringLiteral("供货商按药品结款");
        QString operLogOpen = QStringLiteral("进入供货商按药品结款管理系统！！");
        int rightSave = 28;
        bool invoice = false;
    };
    FrmGHSJkByMedi(const Texts &texts, QWidget *parent);

    QComboBox *cboGHS = nullptr;
    QLineEdit *txtJHFormNo = nullptr;
    QPushButton *cmdBrowJTH = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    // The open lines of a receipt or return into the grid; false (nothing
    // changed) for another prefix or when none is open.
    bool LoadReceiptLines(const QString &formNo);
    void ShowTotal();
    void LoadBill(const QString &formNo);
    // Enter in the source-bill box.
    virtual void txtJHFormNo_KeyDown();
    void cmdBrowJTH_Click();
    void cboGHS_Click();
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
    void build(const Texts &texts);
    void moveTo(int row, int col);
    bool isReturnBill() const;

    bool m_invoice = false;
    QString m_lastGHS;
    int m_lastGHSIndex = -1;
};
