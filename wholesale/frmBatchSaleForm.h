#pragma once
// The wholesale sale bill (kind 12, "BS"): a client at its wholesale price
// level, a salesperson, the settlement mode and lines taken from a stock room
// and batch. Saving writes the bill; the check on the server takes the goods
// out of stock and books the client's sales. The window keeps the base's
// states, questions and transactions; it supplies its grid, the line entry
// with the stock tests and price floors, validation and its procedures.
//
// A wholesale order is taken over through the order picker registered as
// "frmSaleBSOrder": its slot Init(QString client) returns a QVariantList of
// QVariantMap lines (MediID, MediName, Factory, batchno, Spec, Unit,
// Quantity and OrderPrice as Money, MediClass, BatchSale, IsBind,
// OrderFormNo); an empty list when nothing was chosen. Until a picker is
// registered the button stays disabled.
#include "BillWindow.h"
#include "Money.h"
#include "RowSet.h"
#include "RptModel.h"

#include <QHash>
#include <QVariantList>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class frmBatchSaleForm : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColFactory, ColBatch, ColSpec, ColRule, ColUnit, ColQty, ColPrice, ColMoney, ColRoom,
        ColClass, ColOrderPrice, ColOrderQty, ColBatchSale, ColOrderNo, ColStock, ColBind, ColCount
    };
    explicit frmBatchSaleForm(QWidget *parent = nullptr);

    QLineEdit *txtOrderFormNo = nullptr;
    QComboBox *cboClient = nullptr;
    QPushButton *Command1 = nullptr;   // the client list (F5)
    QLineEdit *TxtSaler = nullptr;
    QLabel *LblSaler = nullptr;
    QComboBox *CmbJkStyle = nullptr;
    QLineEdit *TxtLxfs = nullptr;
    QLineEdit *txtMemo = nullptr;
    QPushButton *cmdOrderJH = nullptr;
    QLabel *lblMoney = nullptr;
    QStatusBar *BarPrice = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 6> clientPanels{};

    // The price field of the client's level: "BatchPrice", "BatchPrice1" or "BatchPrice2".
    QString priceField();
    void ShowTotal();
    void LoadBill(const QString &formNo);
    // Fills the grid with an order's lines (the picker's result).
    void takeOverOrder(const QVariantList &lines);
    // The price hint for a purchase price.
    void ShowPriceBar(const Money &cost);
    // The client's last purchase of the row's drug.
    void ShowClientPrice(int row);

    // Enter in the client combo, the salesperson box and the buttons.
    void cboClient_Enter();
    bool TxtSaler_Enter();
    void cmdOrderJH_Click();
    void cmdPrint_Click();
    void Command1_Click();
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
    // The save stands: the bill's write count it made becomes the one the
    // next save names.
    void saveCommitted() override;
    // A lost commit that stored the bill: its write count as the store holds it.
    void learnStoredBill(const QString &formNo) override;
    void layoutWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Money qtyOf(int row) const;
    Money priceOf(int row) const { return cellMoneyOf(row, ColPrice); }
    Money cellMoneyOf(int row, int col) const;
    void lineAmount(int row);
    // The price row of the drug in the unit; empty when there is none.
    RowSet priceRow(const QString &medi, const QString &unitCode) const;
    // The price a line of the drug takes for the bill's client: the level's
    // field (priceField) of its price row in the unit, the drug's default unit
    // when none is named.
    Money clientPrice(const QString &medi, const QString &unitCode, const QString &levelField) const;
    // The floor of a price row by right 58, and whether a price is below it.
    Money floorOf(const RowSet &prices) const;
    QString floorRefusal() const;
    // The line's stock from a unit stock row, kept in smallest units when known.
    void setStock(int row, const RowSet &urs);
    Money perUnit(int row) const;
    bool acceptDrug(QString &value, int row);
    bool acceptBatch(QString &value, int row);
    // Another stock room for the line: one that holds the drug; its batch is
    // the line's when the room has it, else the first the room holds.
    bool acceptRoom(QString &value, int row);
    // The stock rows a typed drug is offered from (the lookup of the store's
    // sale stock kind), of that drug only.
    RowSet stockRowsOf(const QString &mediId) const;
    // A line taken over from an order, placed as a typed line is: a room and
    // batch holding the drug (the order's batch when it names one), the
    // packaging rule and the batch's stock in the line's unit.
    void placeOrderLine(int row, const QString &orderBatch);
    void showRoomStock(int row);
    bool acceptUnit(QString &value, int row);
    bool acceptQuantity(QString &value, int row);
    bool acceptPrice(QString &value, int row);
    QString clientCode() const;
    QString m_salerTag;      // the wrong salesperson id already reported
    QHash<QString, Money> m_perUnit;
    // The header's write count as loaded or last saved here (0: none, a new
    // bill), and the one the save under way made: a rewrite names the first,
    // and the server refuses it when the bill was written elsewhere since.
    int m_editNo = 0;
    int m_writtenEditNo = 0;
};
