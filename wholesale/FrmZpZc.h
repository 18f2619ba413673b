#pragma once
// The gifts-out bill (kind 22, "ZC"): goods handed out of the gift stock for
// own use, as a give-away, for other purposes or to a member against points.
// Saving writes the bill; the check takes the gifts out of the gift stock on
// the server and, for a member gift, the points off the member's account
// (see GiftBill for the two roads of the points). The window keeps the base's
// states, questions and transactions; it supplies the use and member boxes,
// the line entry on gift stock, the points total, validation and procedures.
#include "BillWindow.h"
#include "GiftBill.h"
#include "Money.h"
#include "RowSet.h"
#include "RptModel.h"

#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;

class FrmZpZc : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColFactory, ColBatch, ColSpec, ColRule, ColUnit, ColQty, ColPoints, ColEmpty, ColAmount,
        ColRoom, ColClass, ColOrderPrice, ColOrderQty, ColBatchSale, ColOrderNo, ColStock, ColBind, ColPrice, ColCount
    };
    explicit FrmZpZc(QWidget *parent = nullptr);

    QLineEdit *TxtSaler = nullptr;
    QLabel *LblSaler = nullptr;
    QComboBox *CmbJkStyle = nullptr;
    QLabel *lbljf = nullptr;
    QLineEdit *txtHyInfo = nullptr;
    QLabel *lblHyJf = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    bool memberUse() const;
    // The store's gift room ("id-name"), the first of them; empty when none.
    QString giftRoom() const;
    // The bill's points (whole) and the member's, as the labels hold them.
    Money billPoints() const { return m_billPoints; }
    Money memberPoints() const { return m_memberPoints; }
    void ShowTotal();
    void LoadBill(const QString &formNo);
    bool TxtSaler_Enter();
    void CmbJkStyle_Enter();
    void CmbJkStyle_Leave();
    void txtHyInfo_Enter();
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
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void mclsEdit_InterruptEvent() override;

protected:
    bool saveAnswered() override;
    void afterCheckCommitted() override;
    bool checkStands() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Money qtyOf(int row) const;
    void resetPoints();
    void showMember(const RowSet &rs);
    bool readMember(const QString &hyId);
    GiftBill::MemberDb memberDb();
    void settlePending();
    RowSet unitStock(int row, const QString &batch, const QString &unitCode) const;
    void setStock(int row, const RowSet &urs);
    bool acceptDrug(QString &value, int row);
    bool acceptBatch(QString &value, int row);
    bool acceptUnit(QString &value, int row);
    bool acceptQuantity(QString &value, int row);
    bool acceptPoints(QString &value, int row);
    QString m_salerTag;
    QString m_hyId;           // the member of the bill (also one loaded but not read)
    bool m_memberRead = false;
    Money m_memberPoints;
    Money m_billPoints;
    bool m_memberIsStore = false;
    bool m_undone = false;
};
