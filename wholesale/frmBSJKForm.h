#pragma once
// Client settlement by bill: the client's checked wholesale sale and return
// bills that are still open, and per bill what is settled now, left open and
// written off, on the settlement flow every partner shares. Saving writes the
// bill; checking (on the server) books it.
#include "RptModel.h"
#include "SettleEntry.h"

#include <functional>

class frmBSJKForm : public SettleByBillWindow {
    Q_OBJECT
public:
    enum { ColCount = ColOwn };

    explicit frmBSJKForm(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;

    void cboClient_Click() { partnerClick(); }
    void cboClient_KeyDown() { partnerEnter(); }
    void cmdPrint_Click() { printSettlement(); }
    // Receives the print-out instead of the preview (tests).
    static std::function<void(const Rpt::Report &)> onPreview;

protected:
    void addPrintCaptions(SettleCaptions &captions) override;
    void showPrint(const SettlePrint &print, const SettleCaptions &captions, const RowSet &rows) override;
};
