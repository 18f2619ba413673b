#pragma once
// Supplier settlement by drug line: the open drug lines of one receipt or
// return of a supplier, and per line what is paid now, written off and left
// open, on the settlement flow every partner shares. Bills of kind 17 ("JM");
// the purchase invoice window writes the same bills under its own captions.
#include "RptModel.h"
#include "SettleEntry.h"

#include <functional>

class FrmGHSJkByMedi : public SettleByLineWindow {
    Q_OBJECT
public:
    // ColTh: what was returned of a receipt line.
    enum { ColTh = ColOwn, ColCount };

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

    // The open lines of a receipt or return into the grid; false (nothing
    // changed) for another prefix or when none is open.
    bool LoadReceiptLines(const QString &formNo) { return LoadBillLines(formNo); }
    // Enter in the source-bill box.
    virtual void txtJHFormNo_KeyDown();
    void cboGHS_Click() { partnerClick(); }
    void PrintBill() { printSettlement(); }
    static std::function<void(const Rpt::Report &)> onPreview;

protected:
    QString pickBill(const QString &partnerCode) override;
    void billBoxEnter() override { txtJHFormNo_KeyDown(); }
    QString billKind(const QString &formNo) const override;
    QVariantList sourceArgs(const QString &formNo) const override;
    Money offeredDue(const RowSet &lines, int index) const override;
    void lineShown(const RowSet &lines, int index, int row, bool loaded) override;
    void addHeaderArgs(QVariantList &args) override;
    void showPrint(const SettlePrint &print, const SettleCaptions &captions, const RowSet &rows) override;

private:
    void build(const Texts &texts);

    bool m_invoice = false;
};
