#pragma once
// Client settlement by drug line: the open lines of one wholesale sale or
// return bill of a client, each offered in full, and per line what is
// settled now, written off and left open, on the settlement flow every
// partner shares. Bills of kind 18 ("BM").
#include "RptModel.h"
#include "SettleEntry.h"

#include <functional>

class FrmBSJkByMedi : public SettleByLineWindow {
    Q_OBJECT
public:
    // ColRoom: the source line's stock room, since one bill may hold a drug
    // and batch from two rooms.
    enum { ColRoom = ColOwn, ColCount };

    explicit FrmBSJkByMedi(QWidget *parent = nullptr);

    QComboBox *cboClient = nullptr;

    // Enter in the bill box: the client's bill, its open lines.
    void txtJHFormNo_KeyDown();
    void cboClient_Click() { partnerClick(); }
    void PrintBill() { printSettlement(); }
    static std::function<void(const Rpt::Report &)> onPreview;

protected:
    QString pickBill(const QString &partnerCode) override;
    void billBoxEnter() override { txtJHFormNo_KeyDown(); }
    QVariantList sourceArgs(const QString &formNo) const override;
    void lineShown(const RowSet &lines, int index, int row, bool loaded) override;
    void addLineArgs(QVariantList &args, int row) override;
    void showPrint(const SettlePrint &print, const SettleCaptions &captions, const RowSet &rows) override;
};
