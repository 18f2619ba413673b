#pragma once
// Line entry of the retail sale window: opening a cell editor, finishing a
// cell (drug lookup, stock tests, unit price with member price, member-day
// discount and price floor, quantity limits), the line amount, the gift
// toggle key and the purchase-price status bar. The window owns the grid,
// the editor and the flags; this class works on them through the host.
//
// Sale grid columns: 1 药品编码, 2 店内码, 3 药品名称, 4 药品批号, 5 单位,
// 6 规格, 7 class (hidden), 8 零售价, 9 销售数量, 10 赠品数量, 11 折扣,
// 12 销售金额, 13 batch-sold flag (hidden), 14 库存数量, 15 cost price
// (hidden), 16 bundle flag (hidden), 17 货位编号 (stock room), 18 销售员,
// 19 标志 ("积" sold, "赠" gift).
#include "Money.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

class FlexGrid;
class clsEditGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class RowSet;

struct SaleLineHost {
    FlexGrid *grid = nullptr;
    clsEditGrid *editor = nullptr;
    // Panels 1 to 7 of the purchase-price status bar; empty when none.
    QVector<QLabel *> statusPanels;
    std::function<QString()> memberCode;   // code part of TxtHyCode, empty: no member
    std::function<QString()> memberTag;    // points Tag of LblHyJf, empty: no member
    std::function<bool()> isChecked;       // imgCheck visible: no editor opens
    std::function<void()> sumMoney;        // frmSaleForm::SumMoney
    std::function<void(int)> setState;     // frmSaleForm::SetState
    std::function<void(bool)> setEditing;  // the window's Editing flag
    QComboBox *combo = nullptr;            // cboInput1, the combo editor bound to `editor`
    QLineEdit *text = nullptr;             // txtInput1, the text editor bound to `editor`
    std::function<void()> focusPayMoney;   // OverGrdInput on the drug code: to txtPayMoney
    std::function<QDateTime()> now;        // empty: the machine's clock (member days)
};

class SaleLineEntry {
public:
    explicit SaleLineEntry(SaleLineHost host);

    // KeyPress of the grid with the typed character; DblClick passes 13.
    void StartCellEdit(short keyAscii);
    // The editor's FinishInput for the cell; refuses with CancelInput.
    void FinishInput(QString &value, int row, int col);
    // F9: toggles the current line between sold ("积") and gift ("赠").
    void ToggleGift();
    // The member was taken off the bill (its code and points Tag before):
    // lines priced by the member rules are priced without them.
    void MemberRemoved(const QString &oldCode, const QString &oldTag);
    // Refreshes the status bar for the current row.
    void RefreshStatusBar();
    // The editor's OverGrdInput: Enter on an empty drug code ends line entry.
    void OverGrdInput(int row, int col);

    // Column 12 = price x quantity x discount / 100 ("0.00") when col is 8, 9 or 11.
    static void LineAmount(FlexGrid *grid, int row, int col);

    // Column 12 of a line: price x quantity x discount / 100, rounded half
    // away from zero to the fen.
    static Money lineMoney(Money price, Money quantity, Money discount);

private:
    bool finishMedi(QString &value, int row);
    bool finishBatch(QString &value, int row);
    void finishUnit(QString &value, int row);
    bool finishPrice(QString &value, int row);
    bool finishQuantity(QString &value, int row);
    bool finishGift(QString &value, int row);
    bool finishDiscount(QString &value, int row);
    bool finishSaler(QString &value, int row);
    bool finishFlag(QString &value, int row);
    bool floorAllows(int row, Money net, const RowSet &priceRow);
    static bool belowRetailAllowed(Money net, Money retail);
    RowSet priceRow(int row) const;
    void setGift(int row, bool gift);
    Money memberDayDiscount(const QString &medi, const QString &tag) const;
    static Money unitPriceFor(Money salePrice, Money memberPrice, const QString &customId, const QString &member);
    void refuse();
    void resetEditorText(QString &value, const QString &text);
    void moveTo(int row, int col);
    Money unitPrice(Money salePrice, Money memberPrice, const QString &customId) const;
    QDateTime now() const;

    SaleLineHost m_host;
};
