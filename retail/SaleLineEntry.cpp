/*
 * Drives typing in the sale grid: StartCellEdit opens the editor a column needs, and FinishInput
 * checks the typed text, fills the line and moves the cursor on. A column's finish method returns
 * true to ask for the shared closing steps (line amount, status bar, bill total, state) and false
 * when it refused the input or there is nothing to close; a unit change does its own closing. The
 * window is reached only through m_host, whose callbacks are tested before use. Prices, typed or
 * lowered by a discount, pass the station's floor and the user's rights, and MemberRemoved takes
 * member prices back.
 */
#include "SaleLineEntry.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockTests.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "RowField.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <utility>

namespace {
// These are the grid's real column positions, so a change of order here has to be made in the grid
// as well. ColMoney is derived from price, quantity and discount and has no editor of its own.
enum Col {
    ColMedi = 1,
    ColInCode = 2,
    ColName = 3,
    ColBatch = 4,
    ColUnit = 5,
    ColSpec = 6,
    ColClass = 7,
    ColPrice = 8,
    ColQty = 9,
    ColGift = 10,
    ColDz = 11,
    ColMoney = 12,
    ColBatchSale = 13,
    ColStock = 14,
    ColCost = 15,
    ColBind = 16,
    ColRoom = 17,
    ColSaler = 18,
    ColFlag = 19
};

const QString Module = QStringLiteral("frmSaleForm");
const QString Routine = QStringLiteral("mclsEdit_FinishInput");
const QString Tip = QStringLiteral("提示");
// The two marks are data as well as display: they are written into the flag column and compared
// there to tell a sold line from a gift line.
const QString Sold = QStringLiteral("积");
const QString Gift = QStringLiteral("赠");

// The drug's stock rows in one room whatever they hold: after a sale into
// negative stock was accepted the room may hold only its empty (or already
// negative) row, which the ordinary lookup leaves out.
const char *const StockRowsAnyQuantitySql =
    "SELECT S.StockID, COALESCE(L.StockName, '') AS StockName, S.BatchNo, S.MediID, "
    "COALESCE(V.xsflag, '') || '-' || COALESCE(M.HelpWord2, '') AS helpword2, "
    "M.MediName, "
    "COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, '') AS Class, "
    "COALESCE(M.DefaultUnit, '') || '-' || COALESCE(U.UnitName, '') AS Unit, "
    "M.BatchSale, M.BaseCostPrice, S.BaseConvert AS Quantity, "
    "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice2, 0) AS BatchPrice2, "
    "M.Spec, M.CustomID AS customid "
    "FROM Stock S "
    "INNER JOIN MediInfo M ON M.MediID = S.MediID "
    "LEFT JOIN StockList L ON L.StockID = S.StockID "
    "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
    "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
    "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
    "LEFT JOIN VBrowMediSaleDj V ON V.MediID = M.MediID "
    "WHERE S.StockID = ? AND S.MediID = ? "
    "ORDER BY S.MinConvert, S.BatchNo";

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The numeric value of a cell's text, as the grid's number columns read.
Money cellMoney(const QString &text)
{
    return leadingMoney(text.trimmed());
}

QString qtyText(Money m)
{
    return m.toString(3);
}

int cellInt(const QString &text)
{
    // Rounded to a whole number first, because toLongLong gives 0 for a text with a decimal point
    // in it.
    return static_cast<int>(cellMoney(text).rounded(0).toString(0).toLongLong());
}

// Number cells keep their exact value beside the text: prices and costs with
// three places shown, quantities in the line's own unit, amounts to the fen,
// a discount as the number it is.
void setPrice(FlexGrid *g, int r, int c, Money m)
{
    g->setCellMoney(r, c, m, 3);
}

void setQty(FlexGrid *g, int r, int c, Money q)
{
    g->setCellQty(r, c, q, Money::fromInt(1), 3);
}

// The places a number needs to be shown exactly.
int placesOf(Money m)
{
    const QString plain = m.toPlainString();
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    // 12.5 needs one place, 100 needs none.
    return point < 0 ? 0 : static_cast<int>(plain.size() - point - 1);
}

void setDiscount(FlexGrid *g, int r, Money dz)
{
    // A discount of 87.5 is shown as 87.5 and one of 95 as 95, without filling zeros.
    g->setCellMoney(r, ColDz, dz, placesOf(dz));
}

// A quantity the gift key moves is shown as the plain number it is.
void setPlainQty(FlexGrid *g, int r, int c, Money q)
{
    g->setCellQty(r, c, q, Money::fromInt(1), placesOf(q));
}

Money num(FlexGrid *g, int r, int c)
{
    return g->cellMoney(r, c);
}
}

SaleLineEntry::SaleLineEntry(SaleLineHost host) : m_host(std::move(host)) {}

QDateTime SaleLineEntry::now() const
{
    // The host may supply the clock; the member-day discount depends on both the day and the time
    // it gives.
    return m_host.now ? m_host.now() : QDateTime::currentDateTime();
}

Money SaleLineEntry::lineMoney(Money price, Money quantity, Money discount)
{
    return Money::lineAmount(price, quantity, discount);
}

void SaleLineEntry::LineAmount(FlexGrid *grid, int row, int col)
{
    // FinishInput passes the column of whatever was edited, and columns that cannot change the
    // amount drop out here. Any one of the three is enough to recompute from all of them.
    if (!grid || (col != ColPrice && col != ColQty && col != ColDz))
        return;
    grid->setCellMoney(row, ColMoney, lineMoney(num(grid, row, ColPrice), num(grid, row, ColQty), num(grid, row, ColDz)));
}

// ---- opening an editor

void SaleLineEntry::StartCellEdit(short keyAscii)
{
    FlexGrid *grid = m_host.grid;
    clsEditGrid *editor = m_host.editor;
    if (!grid || !editor)
        return;
    // A bill the host reports as checked is closed to typing, so no editor opens.
    if (m_host.isChecked && m_host.isChecked())
        return;
    const auto editing = [this](bool on) {
        if (m_host.setEditing)
            m_host.setEditing(on);
    };
    // Set before the editor opens; the branches that open none take it back.
    editing(true);
    const int row = grid->row();
    const QString medi = grid->textMatrix(row, ColMedi).trimmed();
    try {
        switch (grid->col()) {
        case ColMedi:
            editor->ShowText(keyAscii, 1, 13, true, false);
            break;
        case ColBatch:
            // A zero here means the drug is not sold by batch, so there is no batch to choose.
            if (cellMoney(grid->textMatrix(row, ColBatchSale)) == Money()) {
                editing(false);
                break;
            }
            // The list is filled for this room and drug before the editor shows it. finishBatch
            // later counts its entries to decide where the cursor goes.
            FillBatchNoCbo(m_host.combo, GetItemCode(grid->textMatrix(row, ColRoom)), medi);
            editor->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColUnit:
            FillMediUnitCbo(m_host.combo, medi);
            editor->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColPrice:
            editor->ShowText(keyAscii, 2, 0, false, false);
            break;
        case ColQty:
        case ColGift:
            // Negative numbers reach the line's own test and its message.
            editor->ShowText(keyAscii, 3, 0, true, false);
            break;
        case ColDz:
            editor->ShowText(keyAscii, 4, 0, true, false);
            break;
        case ColSaler:
            FillSalerCbo(m_host.combo);
            editor->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        case ColFlag:
            FillZpTypeCbo(m_host.combo);
            editor->ShowComboBox(keyAscii, nullptr, 1, 0, true);
            break;
        default:
            editing(false);
            break;
        }
    } catch (const DbError &e) {
        Msg::box(e.text() + QString::number(e.number()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    } catch (const std::exception &e) {
        Msg::box(QString::fromStdString(e.what()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
}

void SaleLineEntry::OverGrdInput(int, int col)
{
    // Only the drug column hands the focus to the paid amount; for other columns the call does
    // nothing.
    if (col == ColMedi && m_host.focusPayMoney)
        m_host.focusPayMoney();
}

// ---- finishing a cell

void SaleLineEntry::refuse()
{
    // The finish methods call this and then return false, so FinishInput leaves the line amount
    // and the bill total alone.
    if (m_host.editor)
        m_host.editor->CancelInput();
}

void SaleLineEntry::resetEditorText(QString &value, const QString &text)
{
    // Both the caller's value and the text box are changed, so neither keeps the refused text.
    value = text;
    if (m_host.text)
        m_host.text->setText(text);
}

void SaleLineEntry::moveTo(int row, int col)
{
    FlexGrid *grid = m_host.grid;
    // finishSaler and finishFlag ask for the row after the current one, which may not exist. In a
    // grid of 5 rows, row 5 is held at row 4.
    if (row >= grid->rows())
        row = grid->rows() - 1;
    if (row != grid->row())
        grid->setRow(row);
    grid->setCol(col);
    ShowGridCol(grid, col);
}

Money SaleLineEntry::unitPrice(Money salePrice, Money memberPrice, const QString &customId) const
{
    // Without a member callback the member code is empty, which gives the retail price.
    return unitPriceFor(salePrice, memberPrice, customId, m_host.memberCode ? m_host.memberCode() : QString());
}

Money SaleLineEntry::unitPriceFor(Money salePrice, Money memberPrice, const QString &customId, const QString &member)
{
    // The member price needs all three: the setting at 1, a member on the bill and a drug whose
    // CustomID is "否". A member price of zero counts as not set: retail 10 with member price 8
    // gives 8, with member price 0 it gives 10.
    if (gSysPara.HYSALEPRICE == 1 && !member.trimmed().isEmpty() && customId.trimmed() == QStringLiteral("否"))
        return memberPrice == Money() ? salePrice : memberPrice;
    return salePrice;
}

void SaleLineEntry::FinishInput(QString &value, int row, int col)
{
    FlexGrid *grid = m_host.grid;
    if (!grid)
        return;
    QString narrow;
    // Done before the switch so that each column's method reads the converted text; when the
    // conversion reports false, the text stays as typed.
    if (ConvertNarrow(value, narrow))
        value = narrow;
    try {
        bool endSteps = false;
        switch (col) {
        case ColMedi: endSteps = finishMedi(value, row); break;
        case ColBatch: endSteps = finishBatch(value, row); break;
        case ColUnit: finishUnit(value, row); break;
        case ColPrice: endSteps = finishPrice(value, row); break;
        case ColQty: endSteps = finishQuantity(value, row); break;
        case ColGift: endSteps = finishGift(value, row); break;
        case ColDz: endSteps = finishDiscount(value, row); break;
        case ColSaler: endSteps = finishSaler(value, row); break;
        case ColFlag: endSteps = finishFlag(value, row); break;
        default: break;
        }
        if (!endSteps)
            return;
        // The line's amount is settled first because sumMoney, called below, adds up the bill.
        LineAmount(grid, row, col);
        RefreshStatusBar();
        if (m_host.sumMoney)
            m_host.sumMoney();
        if (m_host.setState)
            m_host.setState(8);
        if (m_host.setEditing)
            m_host.setEditing(false);
    } catch (const DbError &e) {
        WriteErrLog(Module, Routine, e.text(), &e.dbErrors());
        // A line half filled by a failed lookup is not taken as finished.
        refuse();
    } catch (const std::exception &e) {
        WriteErrLog(Module, Routine, QString::fromStdString(e.what()));
        refuse();
    }
}

bool SaleLineEntry::finishMedi(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    // The code already in the line was entered again: nothing is looked up or overwritten, so a
    // price or quantity typed earlier survives. The cursor only moves on, to the batch for a drug
    // sold by batch, else to the unit.
    const QString present = grid->textMatrix(row, ColMedi).trimmed();
    if (!present.isEmpty() && value.trimmed() == present) {
        moveTo(row, cellInt(grid->textMatrix(row, ColBatchSale)) != 1 ? ColUnit : ColBatch);
        return false;
    }

    RowSet rs;
    QString typed = value;
    if (!SearchMedi(typed, rs, QStringLiteral("allstockid"), gSysPara.SaleStockType) || rs.isEmpty()) {
        refuse();
        return false;
    }
    const QString medi = fieldText(rs, QStringLiteral("MediID"));
    // A drug already on the bill is refused before any cell is written, so the line keeps what it
    // held.
    if (FindSameMedi(3, grid, medi, ColMedi, grid->textMatrix(row, ColBatch), ColBatch, grid->textMatrix(row, ColRoom),
                     ColRoom)) {
        refuse();
        return false;
    }
    const int isBind = fieldText(rs, QStringLiteral("IsBind")).toInt();
    // Whatever was typed to find the drug is replaced by the drug's own code.
    value = medi;

    // Room and batch come from the shared picker and not from the rows found. They are copied at
    // once, before the stock questions below.
    const frmSelHelpWord &picker = frmSelHelpWord::instance();
    QString roomText = picker.StockId.trimmed();
    QString batch = picker.BatchNo.trimmed();
    // A bundle skips the stock test and its line is filled from the search row. For other drugs a
    // branch that goes on swaps rs for a stock row, since the cells below are filled from it; a
    // transfer or a refusal leaves without writing a cell.
    if (isBind == 0) {
        RowSet stock;
        short answer = OfferNone;
        if (TestSaleStock(GetItemCode(roomText), medi, stock, true, 1, answer)) {
            rs = stock;
        } else if (answer == OfferTransfer) {
            // The window opens the transfer once the editor has closed.
            if (m_host.editor)
                m_host.editor->Interrupt = true;
            return false;
        } else if (answer == OfferNegative) {
            // The empty row goes into the room the drug was picked in (the
            // counter's room when the picker had none), and the line reads it
            // back, empty as it is.
            QString room = GetItemCode(roomText);
            if (room.isEmpty())
                room = GetItemCode(gStation.RetailStock);
            if (room.isEmpty())
                throw DbError(QStringLiteral("没有可出售负库存的库房。"));
            InsZeroStock(room, medi);
            const RowSet zero = conn().query(QString::fromUtf8(StockRowsAnyQuantitySql), {room, medi});
            if (zero.isEmpty())
                throw DbError(QStringLiteral("库房[%1]中没有药品[%2]的库存记录。").arg(room, medi));
            // If either is missing both are replaced, so that room and batch name the same stock
            // row.
            if (roomText.isEmpty() || batch.isEmpty()) {
                roomText = room + QLatin1Char('-') + fieldText(zero, QStringLiteral("StockName"));
                batch = fieldText(zero, QStringLiteral("BatchNo"));
            }
            rs = zero;
        } else {
            if (m_host.editor)
                m_host.editor->Interrupt = false;
            refuse();
            return false;
        }
    }

    // Written with the rest of the line: a refused code leaves the line's
    // bundle flag as it was.
    grid->setTextMatrix(row, ColBind, QString::number(isBind));
    grid->setTextMatrix(row, ColMedi, fieldText(rs, QStringLiteral("MediID")));
    grid->setTextMatrix(row, ColName, fieldText(rs, QStringLiteral("MediName")));
    grid->setTextMatrix(row, ColUnit, fieldText(rs, QStringLiteral("Unit")));
    grid->setTextMatrix(row, ColSpec, fieldText(rs, QStringLiteral("Spec")));
    grid->setTextMatrix(row, ColClass, fieldText(rs, QStringLiteral("Class")));
    grid->setTextMatrix(row, ColRoom, roomText);
    grid->setTextMatrix(row, ColBatchSale, fieldText(rs, QStringLiteral("BatchSale")));
    grid->setTextMatrix(row, ColBatch, batch);

    const Money price = unitPrice(fieldMoney(rs, QStringLiteral("SalePrice")), fieldMoney(rs, QStringLiteral("BatchPrice2")),
                                  fieldText(rs, QStringLiteral("customid")));
    setPrice(grid, row, ColPrice, price);
    // A new line starts with one sold and no gift. The amount below is computed with that same
    // quantity and must follow a change made here.
    setQty(grid, row, ColQty, Money::fromInt(1));
    setQty(grid, row, ColGift, Money());

    // Full price unless a member-day rule gives less; the amount shown is
    // the amount stored, discount included.
    const Money dz = memberDayDiscount(medi, m_host.memberTag ? m_host.memberTag() : QString());
    setDiscount(grid, row, dz);
    grid->setCellMoney(row, ColMoney, lineMoney(price, Money::fromInt(1), dz));
    grid->setTextMatrix(row, ColInCode, fieldText(rs, QStringLiteral("helpword2")));
    grid->setTextMatrix(row, ColFlag, Sold);

    // A bundle has no stock figure of its own and shows zero, which is why finishQuantity leaves
    // bundles out of its stock test.
    if (cellMoney(grid->textMatrix(row, ColBind)) > Money()) {
        setQty(grid, row, ColStock, Money());
    } else {
        ResetDataEnvRs();
        // The stock shown is asked for by the room and batch now in the line, not taken from the
        // row that filled the other cells.
        const RowSet onHand = DataEnv::instance().open(
            QStringLiteral("SelStockByBatchNo"), {GetItemCode(roomText), medi, grid->textMatrix(row, ColBatch).trimmed()});
        setQty(grid, row, ColStock, fieldMoney(onHand, QStringLiteral("Quantity")));
    }
    setPrice(grid, row, ColCost, fieldMoney(rs, QStringLiteral("BaseCostPrice")));

    moveTo(row, ColQty);
    // The last row is the blank entry line. Once it is filled a new one is added below with the
    // header row's height, so the grid keeps ending in a blank row; MemberRemoved counts on that
    // when it stops one row early.
    if (row == grid->rows() - 1) {
        grid->setRows(grid->rows() + 1);
        grid->setRowHeight(grid->rows() - 1, grid->rowHeight(0));
    }
    SetRowNo(grid, true);
    return true;
}

bool SaleLineEntry::finishBatch(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    // A line not sold by batch is left as it is, with no message and without cancelling the
    // editor.
    if (cellMoney(grid->textMatrix(row, ColBatchSale)) == Money())
        return false;
    value = value.trimmed();
    if (value.isEmpty()) {
        ShowMsg(QStringLiteral("药品批号"), 1);
        refuse();
        return false;
    }
    const QString medi = grid->textMatrix(row, ColMedi).trimmed();
    // The duplicate test takes the typed batch, not the one still in the cell, because the typed
    // one is what the line is about to become.
    if (FindSameMedi(3, grid, medi, ColMedi, value, ColBatch, grid->textMatrix(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    RowSet rs;
    if (!TestBatchStock(GetItemCode(grid->textMatrix(row, ColRoom)), medi, value, rs, true)) {
        refuse();
        return false;
    }
    const Money stock = fieldMoney(rs, QStringLiteral("Quantity"));
    const QString unit = fieldText(rs, QStringLiteral("Unit"));
    // The batch is counted in the drug's own unit: a line that was in another
    // unit takes that unit's price and cost back with it.
    if (GetItemCode(unit) != GetItemCode(grid->textMatrix(row, ColUnit))) {
        const RowSet info =
            conn().query(QStringLiteral("SELECT CustomID, BaseCostPrice FROM MediInfo WHERE MediID = ?"), {medi});
        const Money price = unitPrice(fieldMoney(rs, QStringLiteral("SalePrice")),
                                      fieldMoney(rs, QStringLiteral("BatchPrice2")), fieldText(info, QStringLiteral("CustomID")));
        setPrice(grid, row, ColPrice, price);
        setPrice(grid, row, ColCost, fieldMoney(info, QStringLiteral("BaseCostPrice")));
    }
    grid->setTextMatrix(row, ColBatch, value);
    grid->setTextMatrix(row, ColUnit, unit);
    setQty(grid, row, ColStock, stock);
    // The quantity is held down to what the batch has: 5 in the line and 3 in the batch gives 3. A
    // bundle keeps its quantity.
    if (cellInt(grid->textMatrix(row, ColBind)) != 1 && num(grid, row, ColQty) >= stock)
        setQty(grid, row, ColQty, stock);
    // A capped quantity or a new price changes the line at once.
    LineAmount(grid, row, ColQty);
    // The combo still holds the batches StartCellEdit listed. With fewer than two the cursor goes
    // straight to the quantity, otherwise to the unit.
    const int batches = m_host.combo ? m_host.combo->count() : 0;
    moveTo(row, batches < 2 ? ColQty : ColUnit);
    return true;
}

// Returns nothing, so FinishInput stops right after it; the line amount, status bar and bill total
// are therefore brought up to date at the end of this method.
void SaleLineEntry::finishUnit(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    value = value.trimmed();
    if (value.isEmpty()) {
        ShowMsg(QStringLiteral("药品单位"), 1);
        refuse();
        return;
    }
    const QString medi = grid->textMatrix(row, ColMedi).trimmed();
    const QString unit = GetItemCode(value);
    const bool bundle = cellInt(grid->textMatrix(row, ColBind)) == 1;
    RowSet rs;
    if (bundle) {
        // A bundle gets the new unit's price without a stock test, and its quantity is not capped.
        rs = Procedures::call(conn(), QStringLiteral("Lsp_SelMediUnit"), {medi, unit}).rows;
    } else {
        if (!TestUnitStock(GetItemCode(grid->textMatrix(row, ColRoom)), medi, grid->textMatrix(row, ColBatch).trimmed(),
                           unit, rs, true, true)) {
            refuse();
            return;
        }
        grid->setTextMatrix(row, ColUnit, value);
        if (!rs.isEmpty()) {
            const Money stock = fieldMoney(rs, QStringLiteral("Quantity"));
            setQty(grid, row, ColStock, stock);
            // The quantity is not converted to the new unit, only capped by the stock counted in
            // it: 10 in the line with 4 in stock becomes 4, while 3 stays 3.
            if (num(grid, row, ColQty) >= stock)
                setQty(grid, row, ColQty, stock);
        }
    }
    // With no row for the unit the line takes the new unit but keeps its price and cost.
    if (!rs.isEmpty()) {
        const QString customId = fieldText(rs, QStringLiteral("customid"));
        const Money price = unitPrice(fieldMoney(rs, QStringLiteral("SalePrice")),
                                      fieldMoney(rs, QStringLiteral("BatchPrice2")), customId);
        setPrice(grid, row, ColPrice, price);
        // A row set without this column leaves the cost already in the line.
        if (rs.columnIndex(QStringLiteral("CostPrice")) >= 0)
            setPrice(grid, row, ColCost, fieldMoney(rs, QStringLiteral("CostPrice")));
    }
    grid->setTextMatrix(row, ColUnit, value);
    moveTo(row, ColQty);
    // The new unit's price changes the line and the bill's totals at once.
    LineAmount(grid, row, ColQty);
    RefreshStatusBar();
    if (m_host.sumMoney)
        m_host.sumMoney();
}

// The price floor of the station for a line's net price; shows its message
// when the price is below it.
bool SaleLineEntry::floorAllows(int row, Money net, const RowSet &priceRow)
{
    // Zero switches the floor off for the station.
    if (gStation.Salepricesx == 0)
        return true;
    FlexGrid *grid = m_host.grid;
    const QString medi = grid->textMatrix(row, ColMedi).trimmed();
    const QString unit = GetItemCode(grid->textMatrix(row, ColUnit));
    // Stays empty when the style is unknown or its figures are not found, and an empty floor lets
    // the price pass.
    std::optional<Money> floor;
    const Money rate = Money::fromInt(gStation.SXBL);
    // Style 1 takes SXBL percent of the retail price: 20 at 80 gives a floor of 16. Style 0 adds
    // SXBL percent to the last purchase price: 10 at 15 gives 11.5. Style 2 uses the line's cost
    // as it stands, without the rate.
    switch (gStation.SXStyle) {
    case 1:
        if (!priceRow.isEmpty())
            floor = fieldMoney(priceRow, QStringLiteral("saleprice")) * rate / 100;
        break;
    case 0:
        // A database without this procedure gives no floor and no error.
        if (Procedures::has(QStringLiteral("Return_LastPrice"))) {
            const RowSet last = Procedures::call(conn(), QStringLiteral("Return_LastPrice"), {medi, unit}).rows;
            if (!last.isEmpty())
                floor = fieldMoney(last, QStringLiteral("最近进价")) * (Money::fromInt(100) + rate) / 100;
        }
        break;
    case 2:
        floor = num(grid, row, ColCost);
        break;
    default:
        break;
    }
    // A price equal to the floor may still be sold.
    if (floor && net < *floor) {
        Msg::box(gStation.SXStyle == 2 ? QStringLiteral("销售单价低于销售成本，不能销售！")
                                       : QStringLiteral("销售单价低于销售低限，不能销售！"),
                 Msg::OK, Msg::Information, Tip);
        return false;
    }
    return true;
}

// Selling below the retail price needs right 57, and with right 58 the
// cashier confirms it.
bool SaleLineEntry::belowRetailAllowed(Money net, Money retail)
{
    if (net >= retail)
        return true;
    if (!JudgeRight(57)) {
        Msg::box(QStringLiteral("您没有修改药品销售价格权限,如果想修改,请联系系统管理元！"), Msg::OK, Msg::Information, Tip);
        return false;
    }
    // Without right 58 no question is asked and the price passes. With it only Yes lets the price
    // through, and No is the preset button.
    return !JudgeRight(58)
           || Msg::box(QStringLiteral("销售价格低于指定零售价！\n是否继续？"), Msg::YesNo | Msg::DefaultButton2,
                       Msg::Question, Tip)
                  == Msg::AnsYes;
}

// Looks up the prices by drug and by the unit the line has now, so it follows a unit change. The
// result can be empty: finishPrice then refuses, finishDiscount falls back on the line's own
// price.
RowSet SaleLineEntry::priceRow(int row) const
{
    FlexGrid *grid = m_host.grid;
    return conn().query(QStringLiteral("SELECT saleprice, batchprice, BatchPrice1, BatchPrice2 FROM MediPriceInfo "
                                       "WHERE mediid = ? AND unitid = ?"),
                        {grid->textMatrix(row, ColMedi).trimmed(), GetItemCode(grid->textMatrix(row, ColUnit))});
}

bool SaleLineEntry::finishPrice(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    const Money price = cellMoney(value);
    if (price < Money()) {
        ShowMsg(QStringLiteral("销售单价"), 11);
        refuse();
        return false;
    }
    // Read once and used for both the floor and the retail comparison. The retail figure is not
    // used until the row is known to exist.
    const RowSet prices = priceRow(row);
    const Money retail = fieldMoney(prices, QStringLiteral("saleprice"));
    // The floor holds for the price the line sells at, its discount taken off.
    const Money dz = grid->textMatrix(row, ColDz).trimmed().isEmpty() ? Money::fromInt(100) : num(grid, row, ColDz);
    // A blank discount counts as 100. A price of 10 at a discount of 90 is tested against the
    // floor as 9.
    if (!floorAllows(row, price * dz / 100, prices)) {
        refuse();
        return false;
    }
    if (prices.isEmpty()) {
        Msg::box(QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！"), Msg::OK, Msg::Information,
                 QStringLiteral("错误提示"));
        resetEditorText(value, grid->textMatrix(row, ColPrice));
        refuse();
        return false;
    }
    // Compared before the discount is taken off. The net price meets this same test in
    // finishDiscount when the discount is changed.
    if (!belowRetailAllowed(price, retail)) {
        // The editor is offered the retail price here, whereas missing price data above brings
        // back the price the line had.
        resetEditorText(value, qtyText(retail));
        refuse();
        return false;
    }
    setPrice(grid, row, ColPrice, price);
    moveTo(row, ColSaler);
    return true;
}

bool SaleLineEntry::finishQuantity(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    Money quantity = cellMoney(value);
    // On a gift line the typed quantity is its gift: a gift line sells nothing.
    const bool giftLine = grid->textMatrix(row, ColFlag).trimmed() == Gift;
    const Money gift = giftLine ? Money() : num(grid, row, ColGift);
    // A negative sold quantity is no sale, whatever the gift adds.
    if (quantity < Money() || quantity + gift <= Money()) {
        ShowMsg(QStringLiteral("销售数量"), 11);
        refuse();
        return false;
    }
    const Money stock = num(grid, row, ColStock);
    // Sold and gift quantities come out of the same stock, so it has to cover both. A bundle is
    // not limited by it.
    if (stock < quantity + gift && cellInt(grid->textMatrix(row, ColBind)) != 1) {
        const QString text = QStringLiteral("药品‘") + grid->textMatrix(row, ColMedi).trimmed()
            + grid->textMatrix(row, ColName).trimmed() + QStringLiteral("’最大可销售数量为 ")
            + grid->textMatrix(row, ColStock).trimmed() + QStringLiteral("\n是否按最大可销售数量处理？");
        if (Msg::box(text, Msg::YesNo, Msg::Information, Tip) == Msg::AnsYes) {
            // The gift comes out of the same stock; an empty (or negative)
            // room leaves nothing to sell.
            quantity = stock - gift;
            // With stock 5, gift 2 and 6 typed, Yes leaves 3 to sell. With stock 1 and gift 2 the
            // result is -1 and the line is refused after all.
            if (quantity < Money() || quantity + gift <= Money()) {
                ShowMsg(QStringLiteral("销售数量"), 11);
                refuse();
                return false;
            }
        } else if (gSysPara.Fu != 1) {
            // After No the typed quantity stands only where Fu is 1, which lets the sale go below
            // the stock; any other setting refuses it.
            refuse();
            return false;
        }
    }
    if (giftLine) {
        // The typed number replaces the old gift and is not added to it, which is why the gift
        // counted as zero in the tests above.
        setQty(grid, row, ColGift, quantity);
        setQty(grid, row, ColQty, Money());
    } else {
        setQty(grid, row, ColQty, quantity);
    }
    // A missing price is asked for first. After that the cursor goes to the gift or the discount
    // if the station uses them, else to the salesperson.
    int next = ColSaler;
    if (num(grid, row, ColPrice) <= Money())
        next = ColPrice;
    else if (gStation.SalerZp != 0)
        next = ColGift;
    else if (gStation.SaleMediDz != 0)
        next = ColDz;
    moveTo(row, next);
    return true;
}

bool SaleLineEntry::finishGift(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    const Money gift = cellMoney(value);
    if (gift < Money()) {
        ShowMsg(QStringLiteral("赠品数量"), 11);
        refuse();
        return false;
    }
    // Stock 10 with 8 sold covers a gift of 2 but not 3. Here there is no offer to reduce the
    // number, as there is for the sold quantity.
    if (num(grid, row, ColStock) < num(grid, row, ColQty) + gift) {
        Msg::box(QStringLiteral("药品库存数量不足,请重新输入！"), Msg::OK, Msg::Information, QStringLiteral("库存提示"));
        refuse();
        return false;
    }
    setQty(grid, row, ColGift, gift);
    // The discount column is visited only where the station allows discounts.
    moveTo(row, gStation.SaleMediDz != 0 ? ColDz : ColSaler);
    return true;
}

bool SaleLineEntry::finishDiscount(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    const Money dz = cellMoney(value);
    // The discount is the percentage of the price that is paid: 100 is the full price and 0 is
    // free.
    if (dz < Money() || dz > Money::fromInt(100)) {
        Msg::box(QStringLiteral("药品折扣率应在‘0--100’之间！！"), Msg::OK, Msg::Information, Tip);
        refuse();
        return false;
    }
    // A discount lowers the price the line sells at: the floor and the
    // rights of a lower price hold for that net price as for a typed one.
    const Money price = num(grid, row, ColPrice);
    const Money net = price * dz / 100;
    // A discount left unchanged is not tested or asked about again, nor is one that does not lower
    // the price.
    if (dz != num(grid, row, ColDz) && net < price) {
        const RowSet prices = priceRow(row);
        // Without a price row the line's own price serves as the retail price, so a lower net
        // price still needs the rights.
        const Money retail = prices.isEmpty() ? price : fieldMoney(prices, QStringLiteral("saleprice"));
        // The floor comes first, so the cashier is not asked to confirm a price that would be
        // refused anyway. A line at 25 with retail 20 and a discount of 90 sells at 22.5, which is
        // not below retail and passes without a question.
        if (!floorAllows(row, net, prices) || !belowRetailAllowed(net, std::min(price, retail))) {
            resetEditorText(value, grid->textMatrix(row, ColDz));
            refuse();
            return false;
        }
    }
    setDiscount(grid, row, dz);
    moveTo(row, ColSaler);
    return true;
}

bool SaleLineEntry::finishSaler(QString &value, int row)
{
    FlexGrid *grid = m_host.grid;
    if (value.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("销售员"), 1);
        refuse();
        return false;
    }
    // Tested once more as the line is left, with the batch and room it has now.
    if (FindSameMedi(3, grid, grid->textMatrix(row, ColMedi), ColMedi, grid->textMatrix(row, ColBatch), ColBatch,
                     grid->textMatrix(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    grid->setTextMatrix(row, ColSaler, value.trimmed());
    // Ends the line: the cursor goes to the drug column of the next row, or of the same row if it
    // is the last.
    moveTo(row + 1, ColMedi);
    return true;
}

bool SaleLineEntry::finishFlag(QString &value, int row)
{
    if (value.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("标志"), 1);
        refuse();
        return false;
    }
    // The flag moves the quantities as the gift key does.
    const bool gift = value.trimmed() == Gift;
    // setGift runs only on a real change. On a line already sold, 5 sold with a gift of 1 would be
    // turned into 1 sold, since setGift takes the gift as the quantity coming back.
    if (gift != (m_host.grid->textMatrix(row, ColFlag).trimmed() == Gift))
        setGift(row, gift);
    m_host.grid->setTextMatrix(row, ColFlag, value);
    moveTo(row + 1, ColMedi);
    return true;
}

// ---- gift toggle and status bar

// A gift line carries its whole quantity as gift and costs nothing; a sold
// line takes it back as sold quantity at the line's price and discount.
void SaleLineEntry::setGift(int row, bool gift)
{
    FlexGrid *grid = m_host.grid;
    // Both are read before either cell is written. 5 sold with a gift of 1 becomes a gift of 6;
    // switched back it is 6 sold and no gift, so the earlier split is not restored.
    const Money quantity = num(grid, row, ColQty);
    const Money given = num(grid, row, ColGift);
    if (gift) {
        grid->setTextMatrix(row, ColFlag, Gift);
        setPlainQty(grid, row, ColGift, quantity + given);
        setPlainQty(grid, row, ColQty, Money());
        grid->setCellMoney(row, ColMoney, Money());
    } else {
        grid->setTextMatrix(row, ColFlag, Sold);
        setPlainQty(grid, row, ColQty, given);
        setPlainQty(grid, row, ColGift, Money());
        grid->setCellMoney(row, ColMoney, lineMoney(num(grid, row, ColPrice), given, num(grid, row, ColDz)));
    }
}

void SaleLineEntry::ToggleGift()
{
    FlexGrid *grid = m_host.grid;
    if (!grid)
        return;
    const int row = grid->row();
    // Only a line marked as sold turns into a gift; any other flag text goes to sold.
    setGift(row, grid->textMatrix(row, ColFlag).trimmed() == Sold);
    if (m_host.sumMoney)
        m_host.sumMoney();
}

// The member-day discount of a drug for the member with points `tag`: 100
// when no member-day rule applies (no member, no rule, or a store whose
// member days are kept neither by day of month nor by weekday).
Money SaleLineEntry::memberDayDiscount(const QString &medi, const QString &tag) const
{
    const QDateTime at = now();
    short day = 0;
    // Qt counts Monday as 1 and Sunday as 7. The remainder by 7 plus 1 makes Sunday 1 (7 gives 0,
    // plus 1) and Saturday 7 (6 plus 1).
    if (gSysPara.HYR == 0)
        day = static_cast<short>(at.date().day());
    else if (gSysPara.HYR == 1)
        day = static_cast<short>(at.date().dayOfWeek() % 7 + 1);
    else
        return Money::fromInt(100);
    // The time of day goes along with the day, so the same drug can get another discount at
    // another hour.
    return Money::fromInt(GetHyDayZk(day, MemberDayTime(at.time()), medi, tag));
}

// The member was taken off the bill: a line whose price is the member's
// price, or whose discount is the member's day discount, goes back to what
// it is without the member. Prices and discounts typed by hand stay.
void SaleLineEntry::MemberRemoved(const QString &oldCode, const QString &oldTag)
{
    FlexGrid *grid = m_host.grid;
    if (!grid)
        return;
    // The host is asked for the member as it is now, so it must have taken the member off before
    // this call; who it was comes in the arguments.
    const QString code = m_host.memberCode ? m_host.memberCode().trimmed() : QString();
    const QString tag = m_host.memberTag ? m_host.memberTag() : QString();
    bool changedAny = false;
    for (int r = 1; r <= grid->rows() - 2; ++r) {
        const QString medi = grid->textMatrix(r, ColMedi).trimmed();
        if (medi.isEmpty())
            continue;
        const RowSet prices = priceRow(r);
        if (!prices.isEmpty() && !oldCode.trimmed().isEmpty() && code.isEmpty()) {
            const QString customId =
                conn().scalar(QStringLiteral("SELECT CustomID FROM MediInfo WHERE MediID = ?"), {medi}).toString();
            const Money sale = fieldMoney(prices, QStringLiteral("saleprice"));
            const Money member = fieldMoney(prices, QStringLiteral("BatchPrice2"));
            const Money was = unitPriceFor(sale, member, customId, oldCode);
            const Money now = unitPriceFor(sale, member, customId, code);
            // With retail 10 and member price 8, a line at 8 goes back to 10, while one typed at
            // 7.5 stays. Where both prices are equal there is nothing to undo.
            if (was != now && num(grid, r, ColPrice) == was) {
                setPrice(grid, r, ColPrice, now);
                changedAny = true;
            }
        }
        // Judged apart from the price, so a line can lose its member discount and keep a typed
        // price, or the other way round.
        if (!oldTag.isEmpty() && tag.isEmpty()) {
            const Money was = memberDayDiscount(medi, oldTag);
            const Money now = memberDayDiscount(medi, tag);
            if (was != now && num(grid, r, ColDz) == was) {
                setDiscount(grid, r, now);
                changedAny = true;
            }
        }
        // A gift line keeps the zero amount setGift gave it.
        if (grid->textMatrix(r, ColFlag).trimmed() != Gift)
            LineAmount(grid, r, ColPrice);
    }
    if (changedAny && m_host.sumMoney)
        m_host.sumMoney();
}

void SaleLineEntry::RefreshStatusBar()
{
    FlexGrid *grid = m_host.grid;
    if (!grid)
        return;
    // Panels are numbered from 1 but the list starts at 0. A panel the window does not have is
    // passed over.
    const auto panel = [this](int i, const QString &text) {
        if (i - 1 < m_host.statusPanels.size() && m_host.statusPanels.at(i - 1))
            m_host.statusPanels.at(i - 1)->setText(text);
    };
    const int row = grid->row();
    const QString medi = grid->textMatrix(row, ColMedi).trimmed();
    // On the blank entry line all seven panels are emptied, so figures of the previous line do not
    // stay on show.
    if (medi.isEmpty()) {
        for (int i = 1; i <= 7; ++i)
            panel(i, QString());
        return;
    }
    const QString unitText = grid->textMatrix(row, ColUnit).trimmed();
    const QString unit = GetItemCode(unitText);
    panel(1, QStringLiteral("编码：") + medi);
    panel(2, QStringLiteral("名称：") + grid->textMatrix(row, ColName).trimmed());
    panel(3, QStringLiteral("单位:") + GetItemName(unitText));
    try {
        const auto figure = [](const RowSet &rs, const QString &name) {
            const QVariant v = field(rs, name);
            // A value that is null or not found is shown as 0.00.
            return (v.isNull() || !v.isValid()) ? QStringLiteral("0.00") : Money::fromStored(v).toString(2);
        };
        // A branch's own purchase prices are the prices at which it received the drug.
        const QString jh = GetFdType(gShopId) != 1 ? QStringLiteral("Return_JHPriceByFd") : QStringLiteral("Return_JHPrice");
        // If the database lacks the procedure the three price panels are blanked, so they do not
        // keep another drug's figures.
        if (Procedures::has(jh)) {
            const RowSet rs = Procedures::call(conn(), jh, {medi, unit}).rows;
            panel(4, QStringLiteral("最高进价:") + figure(rs, QStringLiteral("最高进价")));
            panel(5, QStringLiteral("最低进价:") + figure(rs, QStringLiteral("最低进价")));
            panel(6, QStringLiteral("平均进价:") + figure(rs, QStringLiteral("平均进价")));
        } else {
            panel(4, QString());
            panel(5, QString());
            panel(6, QString());
        }
        if (Procedures::has(QStringLiteral("Return_LastPrice"))) {
            const RowSet rs = Procedures::call(conn(), QStringLiteral("Return_LastPrice"), {medi, unit}).rows;
            // No row at all is reported as not found, while a row without a price shows 0.00.
            panel(7, rs.isEmpty() ? QStringLiteral("未找到最近的进价")
                                  : QStringLiteral("最近进价:") + figure(rs, QStringLiteral("最近进价")));
        } else {
            panel(7, QString());
        }
    } catch (const DbError &e) {
        // Caught here so that a failed price lookup does not reach FinishInput, whose handler
        // would cancel a line that is already filled.
        Msg::box(e.text(), Msg::OK, Msg::NoIcon, QString());
    } catch (const std::exception &e) {
        Msg::box(QString::fromStdString(e.what()), Msg::OK, Msg::NoIcon, QString());
    }
}
