#pragma once
// Supplier settlement by bill: the supplier's checked receipts and returns
// that are still open, and per bill what is paid now, left open and written
// off, on the settlement flow every partner shares. Saving writes the bill;
// checking (on the server) books it.
#include "RptModel.h"
#include "SettleEntry.h"

#include <functional>

class QPushButton;

class frmJK : public SettleByBillWindow {
    Q_OBJECT
public:
    // ColTh: what was returned of a receipt.
    enum { ColTh = ColOwn, ColCount };

    explicit frmJK(QWidget *parent = nullptr);

    QComboBox *cboGHS = nullptr;
    QPushButton *CmdClear = nullptr;

    void cboGHS_Click() { partnerClick(); }
    void cboGHS_KeyDown() { partnerEnter(); }
    void cmdPrint_Click() { printSettlement(); }
    void CmdClear_Click();
    // Receives the print-out instead of the preview (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

protected:
    void billTaken(int row, const QString &formNo) override;
    void addHeaderArgs(QVariantList &args) override;
    void addPrintCaptions(SettleCaptions &captions) override;
    void showPrint(const SettlePrint &print, const SettleCaptions &captions, const RowSet &rows) override;
};
