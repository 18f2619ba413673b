/*
 * Runs the window for returning goods to a supplier against one goods receipt, either across the
 * receipt's warehouses or, when m_oneStock is set, for a single warehouse. A receipt number that
 * is typed, browsed or double-clicked ends in LoadJHLines, which fills the grid with returnable
 * lines at quantity zero. The user then types prices and quantities, which mclsEdit_FinishInput
 * checks against the limits. Saving relies on Test to read those limits again before saveHeader
 * and saveLine write the bill. Quantities are compared in smallest units through m_perUnit, which
 * is indexed by grid row and must be rebuilt whenever the rows are. m_lastGHS holds the supplier
 * the lines belong to, and m_loading keeps the receipt number from being validated while code
 * fills it in.
 */
#include "frmTH.h"
#include "PrintLayoutServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridCols.h"
#include "GhsSearch.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"
#include "clsEditGrid.h"
#include "frmTHByJH.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// While this is set, show() hands the finished report to it instead of printing or previewing. It
// is static, so one assignment affects each window of this class.
std::function<void(const Rpt::Report &)> frmTH::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Rights numbers: the first is needed to save a return and is tested again in saveAnswered, the
// second is needed to check one.
constexpr int RightTH = 9;
constexpr int RightTHCheck = 10;
// Bill numbers: prefix, day, six digits and the store id.
constexpr int FormNoLength = 20;

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A result column may already hold a Money or still hold the raw database value. A Money is passed
// on untouched and anything else is converted with fromStored, so callers need not know which one
// a procedure delivers.
Money rowMoney(const RowSet &rs, int i, const char *name)
{
    const QVariant v = rs.value(i, QString::fromLatin1(name));
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}
}

frmTH::frmTH(QWidget *parent) : frmTH(false, parent)
{
}

frmTH::frmTH(bool oneStock, QWidget *parent) : BillWindow(parent), m_oneStock(oneStock)
{
    // The object name tells the two variants apart, while the rights, captions and bill table set
    // below are the same for both.
    setObjectName(oneStock ? QStringLiteral("frmTHNew") : QStringLiteral("frmTH"));
    // build has to come before initWindow, because newGrid, stateChanged and ShowTotal write to
    // widgets that are created there.
    build();
    BillConfig cfg(QStringLiteral("THForm"), QStringLiteral("THFormNO"));
    cfg.billKind = 3;
    cfg.rightSave = RightTH;
    cfg.rightCheck = RightTHCheck;
    cfg.caption = QStringLiteral("药品退货单");
    cfg.title = QStringLiteral("药品退货单");
    cfg.errModule = QStringLiteral("frmTH");
    cfg.errSaveRoutine = QStringLiteral("Save");
    cfg.errCheckRoutine = QStringLiteral("check");
    cfg.operLogOpen = QStringLiteral("进入退货单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出退货单管理系统！！");
    // Lines of nothing returned are not written.
    cfg.noLinesText = QStringLiteral("请输入退货数量！");
    initWindow(cfg);
}

void frmTH::build()
{
    lblFormNO->setText(QStringLiteral("退货单号:"));
    lblDate->setText(QStringLiteral("退货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    // The layout takes over the widgets of fraFormInfo: supplier and receipt in row 0, memo in row
    // 1. The one-warehouse variant adds rows 2 and 3, and the frame height at the end of each
    // branch has to leave room for them.
    auto *ghs = new QGridLayout(fraFormInfo);
    ghs->setContentsMargins(4, 2, 4, 2);
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    txtJHFormNo = new QLineEdit(fraFormInfo);
    txtJHFormNo->setObjectName(QStringLiteral("txtJHFormNo"));
    txtJHFormNo->setMaxLength(FormNoLength);
    cmdBrowJHForm = new QPushButton(QStringLiteral("浏览进货单(&F)"), fraFormInfo);
    cmdBrowJHForm->setObjectName(QStringLiteral("cmdBrowJHForm"));
    cmdBrowJHForm->setAutoDefault(false);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    ghs->addWidget(label(QStringLiteral("Label4"), QStringLiteral("供货商:"), fraFormInfo), 0, 0);
    ghs->addWidget(cboGHS, 0, 1);
    ghs->addWidget(label(QStringLiteral("Label6"), QStringLiteral("进货单号:"), fraFormInfo), 0, 2);
    ghs->addWidget(txtJHFormNo, 0, 3);
    ghs->addWidget(cmdBrowJHForm, 0, 4);
    ghs->addWidget(label(QStringLiteral("Label5"), QStringLiteral("备注:"), fraFormInfo), 1, 0);
    ghs->addWidget(txtMemo, 1, 1, 1, 4);
    // cboStock, DTPicker1 and MSHFlexGrid1 are created for the one-warehouse variant alone. Code
    // that touches them must test m_oneStock first, as the other methods do.
    if (m_oneStock) {
        cboStock = new QComboBox(fraFormInfo);
        cboStock->setObjectName(QStringLiteral("cboStock"));
        DTPicker1 = new QDateEdit(fraFormInfo);
        DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
        DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        DTPicker1->setCalendarPopup(true);
        MSHFlexGrid1 = new FlexGrid(fraFormInfo);
        MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
        ghs->addWidget(label(QStringLiteral("Label7"), QStringLiteral("库房:"), fraFormInfo), 2, 0);
        ghs->addWidget(cboStock, 2, 1);
        ghs->addWidget(label(QStringLiteral("Label8"), QStringLiteral("进货时间:"), fraFormInfo), 2, 2);
        ghs->addWidget(DTPicker1, 2, 3);
        ghs->addWidget(MSHFlexGrid1, 3, 0, 1, 5);
        fraFormInfo->resize(fraFormInfo->width(), 200);
        FillStockCbo(cboStock);
        connect(MSHFlexGrid1, &FlexGrid::DblClick, this, [this] { MSHFlexGrid1_DblClick(MSHFlexGrid1->row()); });
        // The activated signal comes from a choice by the user, not from setCurrentIndex. The
        // resets in stateChanged, cboGHS_Click and LoadBill therefore do not run this clearing.
        connect(cboStock, qOverload<int>(&QComboBox::activated), this, [this](int) {
            // Another warehouse: the lines of the old one do not belong to it.
            if (changed() && ShowMsg(QString(), 2) == Msg::AnsYes && !saveThenOfferCheck(1))
                return;
            const QString now = cboStock->currentText();
            setChanged(false);
            newGrid();
            txtFormNo->clear();
            txtJHFormNo->clear();
            cmdNew->setProperty("Tag", QStringLiteral("NEW"));
            cboStock->setCurrentIndex(cboStock->findText(now));
        });
    } else {
        fraFormInfo->resize(fraFormInfo->width(), 64);
    }

    lblMoney = label(QStringLiteral("lblMoney"), QStringLiteral("0.00元"), this);

    // A cell that is still being edited is committed first. If commitPendingEdit returns false the
    // click does nothing, so a bill is not printed or replaced with an entry left open.
    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(cmdBrowJHForm, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrowJHForm_Click(); });
    connect(cboGHS, qOverload<int>(&QComboBox::activated), this, [this](int) { cboGHS_Click(); });
    // editingFinished is raised by Return and by loss of focus. A refused number takes the focus
    // back with its text selected, so the next typing replaces it. The m_loading test skips
    // numbers that the window fills in itself.
    connect(txtJHFormNo, &QLineEdit::editingFinished, this, [this] {
        if (!m_loading && !txtJHFormNo_Validate()) {
            txtJHFormNo->setFocus();
            txtJHFormNo->selectAll();
        }
    });
    // In an editable combo box the keys arrive at the inner line edit, so the filter is installed
    // on both and eventFilter accepts either as the supplier box.
    cboGHS->installEventFilter(this);
    cboGHS->lineEdit()->installEventFilter(this);
    txtMemo->installEventFilter(this);
    txtJHFormNo->installEventFilter(this);
    FillGHSCbo(cboGHS);
}

// ================================================================ grid

void frmTH::newGrid()
{
    // The one-warehouse grid ends before ColStock. The warehouse, stock quantity, sale price and
    // margin columns do not exist there, which is why each access to them elsewhere is guarded by
    // m_oneStock.
    const int count = m_oneStock ? ColStock : ColCount;
    grdData->setCols(count);
    struct Def { const char *cap; int width; int align; };
    // The table is indexed by column number, so its order must follow the column constants.
    // Columns of width 0 carry data without showing it, such as the ColBatchSale flag that Test
    // reads.
    static const Def defs[ColCount] = {
        {"序号", 460, 4},       {"药品编码", 1000, 1}, {"药品名称", 1500, 1}, {"药品批号", 1200, 1},
        {"单位", 800, 1},       {"规格", 1000, 1},     {"保质期", 1300, 4},   {"隐藏列", 0, 1},
        {"生产厂家", 1500, 1},  {"进货单价", 1200, 7}, {"进货数量", 800, 7},  {"退货单价", 1200, 7},
        {"退货数量", 800, 7},   {"退货金额", 1200, 7}, {"隐藏列", 0, 1},      {"可退数量", 800, 7},
        {"退货货位", 1100, 1},  {"货位数量", 800, 7},  {"零售价", 1200, 7},   {"进销差额", 1200, 7}};
    QVector<GridColInfo> cols;
    for (int c = 0; c < count; ++c)
        cols.append(GridColInfo{QString::fromUtf8(defs[c].cap), defs[c].width, defs[c].align});
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    if (m_oneStock) {
        // One row leaves just the headings. The nine headings must stay in step with the column
        // numbers ListJHForms writes, and column 1 has to remain the receipt number because
        // MSHFlexGrid1_DblClick reads it from there.
        MSHFlexGrid1->setRows(1);
        MSHFlexGrid1->setCols(9);
        const char *caps[] = {"序号", "进货单号", "供货商", "库房名称", "进货金额", "进货时间", "备注", "操作员", "审核人"};
        for (int c = 0; c < 9; ++c)
            MSHFlexGrid1->setTextMatrix(0, c, QString::fromUtf8(caps[c]));
        MSHFlexGrid1->setColWidth(1, 2400);   // a whole receipt number
        DTPicker1->setDate(QDate::currentDate());
    }
    ShowTotal();
}

Money frmTH::perUnit(int row) const
{
    // The number of smallest units in one shown unit. A row without a factor, or with a zero or
    // negative one, counts as 1, so its shown quantity and its smallest-unit quantity are the
    // same. With a factor of 7, a quantity of 2 means 14 smallest units.
    const Money one = Money::fromInt(1);
    return row >= 0 && row < m_perUnit.size() && m_perUnit[row] > Money() ? m_perUnit[row] : one;
}

void frmTH::setPerUnit(int row, Money perUnit)
{
    // The list is indexed by grid row, so entry 0 belongs to the heading and stays unused. Rows
    // skipped when the list grows hold a zero, which perUnit reads as 1. The row must not be
    // negative.
    if (m_perUnit.size() <= row)
        m_perUnit.resize(row + 1);
    m_perUnit[row] = perUnit;
}

// The sum of the line amounts, as the server books it.
Money frmTH::lineTotal() const
{
    Money sum;
    // A first line without a drug code means an empty grid, and the total is zero.
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return sum;
    // The last grid row is the blank line after the data, hence rows() - 2: a grid of 4 rows has
    // its lines in rows 1 and 2. The same bound is used in Test, lineRows and LoadBill.
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellQtyInUnit(r, ColQty));
    return sum;
}

void frmTH::ShowTotal()
{
    lblMoney->setText(lineTotal().toString(2) + QStringLiteral("元"));
}

void frmTH::SetLineAmount(int row, int col)
{
    // The amount depends on price and quantity alone. It must use the same formula as lineTotal,
    // which computes from those two cells again and does not add up the amounts shown here.
    if (col != ColPrice && col != ColQty)
        return;
    grdData->setCellMoney(row, ColAmount,
                          Money::lineAmount(grdData->cellMoney(row, ColPrice), grdData->cellQtyInUnit(row, ColQty)), 2);
}

void frmTH::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

QString frmTH::stockCode() const
{
    // The variant without a single warehouse returns an empty code; there each line names its own
    // warehouse in ColStock.
    return m_oneStock ? GetItemCode(cboStock->currentText().trimmed()) : QString();
}

Money frmTH::stockQty(const QString &stockId, const QString &mediId, const QString &batchNo, const QString &unitId) const
{
    // The arguments are codes, not the combined code and name texts of the grid, so callers run
    // GetItemCode first. No row in the answer counts as no stock, which makes LoadJHLines drop the
    // line in the one-warehouse variant.
    const RowSet rs = Procedures::call(conn(), QStringLiteral("Lsp_GetStockbyUnit"), {stockId, mediId, batchNo, unitId}).rows;
    if (rs.isEmpty())
        return Money();
    return rowMoney(rs, 0, "Quantity");
}

void frmTH::grdData_KeyPress(short &key)
{
    // Supplier, warehouse and receipt must be present before a cell can be edited, and they are
    // asked for in that order. Each refusal sends the focus to the box that is still empty.
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    if (m_oneStock && cboStock->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("库房"), 1);
        cboStock->setFocus();
        return;
    }
    if (txtJHFormNo->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("进货单号"), 1);
        txtJHFormNo->setFocus();
        return;
    }
    // A checked bill, recognised by its visible check mark, and state 4 are read-only. isHidden
    // reports an explicit hide, so the test does not depend on whether the window itself is on
    // screen.
    if (!imgCheck->isHidden() || state() == 4)
        return;
    const int r = grdData->row();
    const int c = grdData->col();
    // Without a drug code there is no line to price or count, so the cursor is sent back to the
    // code column.
    if (c != ColMedi && grdData->textMatrix(r, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(r, ColMedi);
        return;
    }
    // Price and quantity are the two cells that open an editor; a key in another column is
    // ignored. This has to match entryCols.
    if (c == ColPrice)
        mclsEdit->ShowText(key, 2, 0, false, false);
    else if (c == ColQty)
        mclsEdit->ShowText(key, 2, 0, true, false);
}

// The lines come from the receipt: the price and the quantity are typed.
QVector<int> frmTH::entryCols(int) const
{
    return {ColPrice, ColQty};
}

void frmTH::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // Compatibility normalisation turns full-width input into plain characters, so １２．５ typed
    // through an input method is read as 12.5.
    value = value.normalized(QString::NormalizationForm_KC);
    // Cleared for each entry and set again further down when the quantity of the last line has
    // been accepted.
    mclsEdit->Interrupt = false;
    FlexGrid *g = grdData;
    if (col == ColPrice) {
        const Money price = g->enteredMoney(row, col, value);
        // A negative price is refused, while zero is accepted.
        if (price < Money()) {
            ShowMsg(QStringLiteral("退货单价"), 11);
            mclsEdit->CancelInput();
            return;
        }
        // Returning goods for more than they cost is allowed, but needs an explicit Yes. Another
        // answer, or closing the box, cancels the entry and the old price stays.
        if (price > g->cellMoney(row, ColJHPrice)
            && Msg::box(QStringLiteral("退货价格高于进货价？\n是否继续？"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                   != Msg::AnsYes) {
            mclsEdit->CancelInput();
            return;
        }
        g->setCellMoney(row, ColPrice, price, 3);
        moveTo(row, ColQty);
    } else if (col == ColQty) {
        Money qty = leadingMoney(value.trimmed());
        if (qty < Money()) {
            ShowMsg(QStringLiteral("退货数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        // Compared and taken in smallest units: an offered limit that the
        // shown unit cannot hold exactly (6 片 of a 7-片 盒) is taken whole.
        const Money pu = perUnit(row);
        Money qtyMin = qty * pu;
        const Money allow = g->cellMinQty(row, ColAllow, pu);
        // The one-warehouse grid has no stock column, so the returnable quantity stands in for the
        // stock and the second comparison has no effect there.
        const Money onHand = m_oneStock ? allow : g->cellMinQty(row, ColStockQty, pu);
        // With a factor of 7, 20 returnable and 15 in stock, an entry of 3 becomes 21 and exceeds
        // both limits. After a Yes the smaller limit, 15, is taken.
        if (qtyMin > allow || qtyMin > onHand) {
            const QString unitName = GetItemName(g->textMatrix(row, ColUnit).trimmed());
            QString text = QStringLiteral("编码为:[") + g->textMatrix(row, ColMedi).trimmed() + QStringLiteral("] 品名为:[")
                           + g->textMatrix(row, ColName).trimmed() + QStringLiteral("] 批号为:[")
                           + g->textMatrix(row, ColBatch) + QStringLiteral("]的药品 \r\n") + QStringLiteral("最大可退货数量为:[")
                           + g->textMatrix(row, ColAllow).trimmed() + unitName + QStringLiteral("]\n");
            if (!m_oneStock)
                text += QStringLiteral("最大库存数量为:[") + g->textMatrix(row, ColStockQty).trimmed() + unitName
                        + QStringLiteral("]\n");
            text += QStringLiteral("是否按最大可退货数量处理？");
            if (Msg::box(text, Msg::YesNo, Msg::Information, QStringLiteral("提示")) != Msg::AnsYes) {
                mclsEdit->CancelInput();
                return;
            }
            qtyMin = onHand < allow ? onHand : allow;
        }
        // The cell receives the count in smallest units together with the factor. A count of 15 at
        // factor 7 shows as about 2.143, yet 15 is what later comparisons and saveLine read back.
        g->setCellQty(row, ColQty, qtyMin, pu, 3);
        // Read back from the cell because the limit may have replaced the typed quantity; the
        // margin below has to use the quantity really taken.
        qty = g->cellQtyInUnit(row, ColQty);
        if (!m_oneStock)
            g->setTextMatrix(row, ColJxce, ((g->cellMoney(row, ColSalePrice) - g->cellMoney(row, ColPrice)) * qty).toPlainString());
        // The value goes back to the editor by reference. Without this the typed text could
        // overwrite a quantity that was cut down to the limit.
        value = g->textMatrix(row, ColQty);
        // The row before the blank one is the last line: row 2 in a grid of 4 rows. Interrupt is
        // then set so that entry ends there, otherwise the cursor goes on to the price of the next
        // line.
        if (g->rows() == row + 2)
            mclsEdit->Interrupt = true;
        else
            moveTo(row + 1, ColPrice);
    } else {
        return;
    }
    // Reached by an accepted price or quantity; refused entries and other columns have returned
    // above. The cell must already hold its new value, since the amount and the total are read
    // from the grid.
    SetLineAmount(row, col);
    ShowTotal();
    SetState(8);
}

void frmTH::mclsEdit_InterruptEvent()
{
    // Entry has run past the last line, so the focus goes on to the save button.
    cmdSave->setFocus();
}

// ================================================================ supplier and receipt

void frmTH::cboGHS_Click()
{
    // List choice, Enter, and a receipt of another supplier all come through here. The same
    // supplier again changes nothing, so a repeated call does not ask or clear.
    const QString now = cboGHS->currentText();
    if (now.trimmed() == m_lastGHS.trimmed())
        return;
    // Yes goes on after a successful save, and No gives up the changes. A failed save or a cancel
    // puts the former supplier back, both index and text, because a typed name may have no index
    // in the list.
    if (changed() && !m_lastGHS.isEmpty()) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsYes) {
            if (!saveThenOfferCheck(1)) {
                cboGHS->setCurrentIndex(m_lastGHSIndex);
                cboGHS->setEditText(m_lastGHS);
                return;
            }
        } else if (answer != Msg::AnsNo) {
            cboGHS->setCurrentIndex(m_lastGHSIndex);
            cboGHS->setEditText(m_lastGHS);
            return;
        }
    }
    // Another supplier starts a new return: the lines and number of the old
    // one do not belong to it, and its save must draw a number of its own.
    if (!m_lastGHS.isEmpty() || !txtFormNo->text().isEmpty() || state() != 1) {
        // State 1 empties the supplier and warehouse boxes in stateChanged, so the new choice is
        // kept here and put back afterwards.
        const int index = cboGHS->currentIndex();
        const QString stock = m_oneStock ? cboStock->currentText() : QString();
        setChanged(false);
        SetState(1);
        cboGHS->setCurrentIndex(index);
        cboGHS->setEditText(now);
        if (m_oneStock)
            cboStock->setCurrentIndex(cboStock->findText(stock));
    }
    // Set last, because state 1 also clears the remembered supplier. On the first choice in a
    // blank new bill this is the sole effect, and a receipt number already typed is kept.
    m_lastGHS = now.trimmed();
    m_lastGHSIndex = cboGHS->currentIndex();
}

bool frmTH::txtJHFormNo_Validate()
{
    QString no = txtJHFormNo->text().trimmed().toUpper();
    // An empty box passes, so the user can leave it and pick the receipt from the list.
    if (no.isEmpty())
        return true;
    txtJHFormNo->setText(no);
    // The length is counted in bytes. Since letters are put in upper case first, a number typed
    // with a small jh passes too.
    if (!no.startsWith(QLatin1String("JH")) || GetByteLen(no) != FormNoLength) {
        Msg::info(QStringLiteral("进货单号不正确！！"));
        return false;
    }
    // Already offered: leaving the box again changes nothing.
    if (no == grdData->property("jhFormNo").toString() && !grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return true;
    RowSet rs;
    try {
        // The warehouse code narrows the search in the one-warehouse variant. A database error
        // refuses the number just as an unknown receipt does.
        rs = DataEnv::instance().open(QStringLiteral("SelJHByFormNo"), {no, stockCode()});
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        return false;
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此进货单中不存在可退货药品\n或不存在此进货单！！"));
        return false;
    }
    const QString ghsId = rs.text(0, QStringLiteral("GHSID")).trimmed();
    // The receipt decides the supplier, so a different one in the box is replaced. The index stays
    // -1 when the supplier is not in the list, and cboGHS_Click is then not run.
    if (GetItemCode(cboGHS->currentText().trimmed()) != ghsId) {
        int index = -1;
        for (int i = 0; i < cboGHS->count(); ++i)
            if (GetItemCode(cboGHS->itemText(i)) == ghsId)
                index = i;
        cboGHS->setCurrentIndex(index);
        if (index >= 0)
            cboGHS_Click();
    }
    // The number is passed from the local copy because cboGHS_Click may have started a new bill
    // and emptied the receipt box. LoadJHLines writes it back.
    LoadJHLines(no);
    return true;
}

void frmTH::cmdBrowJHForm_Click()
{
    // Picking a receipt replaces the lines, so unsaved changes are settled before the list opens.
    if (!askSaveBefore(10))
        return;
    const QString ghs = GetItemCode(cboGHS->currentText().trimmed());
    if (ghs.isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    try {
        // LoadJHLines ignores a text too short to be a receipt number, so an empty result from the
        // list leaves the grid as it was.
        LoadJHLines(frmTHByJH::Init(ghs));
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmTH"), QStringLiteral("cmdBrowJHForm_Click"), errorText(e));
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
    }
    if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        txtMemo->setFocus();
}

// Yes / No / Cancel before the current bill is left; false stops the caller.
bool frmTH::askSaveBefore(int code)
{
    if (!changed())
        return true;
    const short answer = ShowMsg(QString(), code);
    if (answer == Msg::AnsYes)
        return saveThenOfferCheck(1);
    // No lets the caller go on and lose the changes; anything else counts as Cancel.
    return answer == Msg::AnsNo;
}

void frmTH::LoadJHLines(const QString &jhFormNo)
{
    const QString no = jhFormNo.trimmed();
    // A text of 16 bytes or fewer, including an empty one, is not taken as a receipt number, and
    // nothing is changed.
    if (GetByteLen(no) <= 16)
        return;
    m_loading = true;
    txtJHFormNo->setText(no);
    m_loading = false;
    // The receipt is read before the grid is cleared. If this call throws, the previous lines are
    // still there.
    const RowSet rs = Procedures::call(conn(), QStringLiteral("Hsp_BrowJHDetail"), {no}).rows;
    // An open cell editor is closed before its row is cleared and filled with another line.
    mclsEdit->StopInput();
    FlexGrid *g = grdData;
    g->setRedraw(false);
    // Two rows are the empty state: headings and one blank line. The unit factors belong to row
    // numbers and must be cleared together with the rows.
    g->setRows(2);
    int first = 1;
    ClearGridRow(g, first);
    m_perUnit.clear();
    const QString only = stockCode();
    // The grid row is counted apart from the result row, so lines skipped below leave no gaps. If
    // the second of three is skipped, the third goes to row 2.
    int r = 1;
    for (int i = 0; i < rs.count(); ++i) {
        const QString stock = rs.text(i, QStringLiteral("STOCK"));
        const QString mediId = rs.text(i, QStringLiteral("MediID"));
        const QString batch = rs.text(i, QStringLiteral("BatchNo"));
        const QString unit = rs.text(i, QStringLiteral("Unit"));
        // The variant offers only its warehouse's lines that still have stock.
        const Money onHand = stockQty(GetItemCode(stock), mediId, batch, GetItemCode(unit));
        if (m_oneStock && (GetItemCode(stock) != only || onHand <= Money()))
            continue;
        const Money price = rowMoney(rs, i, "JHPrice");
        g->setTextMatrix(r, ColMedi, mediId);
        g->setTextMatrix(r, ColName, rs.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColUnit, unit);
        g->setTextMatrix(r, ColSpec, rs.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColBatch, batch);
        g->setTextMatrix(r, ColClass, rs.text(i, QStringLiteral("Class")));
        g->setTextMatrix(r, ColUseful, rs.value(i, QStringLiteral("UsefulDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        g->setTextMatrix(r, ColFactory, rs.text(i, QStringLiteral("Factory")));
        // A return line takes the receipt line's stored price exactly; the
        // quantities keep their count in smallest units.
        const Money pu = rowMoney(rs, i, "PerUnit");
        // The factor is stored for the row because Test, lineRows and saveLine need it later to
        // read the quantity in smallest units.
        setPerUnit(r, pu);
        g->setCellMoney(r, ColJHPrice, price, 3);
        g->setTextMatrix(r, ColJHQty, rowMoney(rs, i, "BaseConvert").toString(3));
        g->setCellMoney(r, ColPrice, price, 3);
        // Lines start with nothing returned. Those left at zero are passed over by lineRows, so
        // the user fills in just what goes back.
        g->setTextMatrix(r, ColQty, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColAmount, QStringLiteral("0.00"));
        // What may still be returned arrives as a count in smallest units, and the factor turns it
        // into the shown unit: 21 at factor 7 shows as 3.
        g->setCellQty(r, ColAllow, rowMoney(rs, i, "OpenMin"), pu, 3);
        g->setTextMatrix(r, ColBatchSale, rs.text(i, QStringLiteral("BatchSale")));
        if (!m_oneStock) {
            g->setTextMatrix(r, ColStock, stock);
            g->setTextMatrix(r, ColSalePrice, rowMoney(rs, i, "saleprice").toPlainString());
            g->setCellQty(r, ColStockQty, rowMoney(rs, i, "StockMin"), pu, 3);
        }
        // Adds the next blank row. After the last line it remains as the trailing row that the
        // rows() - 2 loops leave out.
        g->setRows(g->rows() + 1);
        ++r;
    }
    // Remembers which receipt the lines came from, so txtJHFormNo_Validate does not load it again
    // and wipe the typed quantities.
    g->setProperty("jhFormNo", no);
    SetRowNo(g, true);
    g->setRedraw(true);
    ShowTotal();
    // Loaded lines count as a change even before a quantity is typed, so leaving them brings up
    // the save question.
    setChanged(true);
}

void frmTH::ListJHForms()
{
    if (!m_oneStock)
        return;
    const QString ghs = GetItemCode(cboGHS->currentText().trimmed());
    const QString stock = stockCode();
    // The old list goes first, so a missing supplier or warehouse leaves an empty list and not the
    // receipts of an earlier choice.
    MSHFlexGrid1->setRows(1);
    if (ghs.isEmpty() || stock.isEmpty())
        return;
    const QDate day = DTPicker1->date();
    // The join yields one row per receipt line in the warehouse, and DISTINCT folds them into one
    // per receipt. Receipts without a checker are left out. The day runs from its midnight up to
    // but not including the next, so 23:59:59 is still in. The warehouse comes first in the
    // arguments because its placeholder stands in the join.
    const RowSet rs = conn().query(
        QStringLiteral("SELECT DISTINCT F.JHFormNO, G.GHSName, SL.StockName, F.JHMoney, F.CreateDate, F.Memo, F.UserID, "
                       "F.CheckerID FROM JHForm F INNER JOIN JHFormDetail D ON D.JHFormNo = F.JHFormNO AND D.stockid = ? "
                       "LEFT JOIN GHS G ON G.GHSID = F.GHSID LEFT JOIN StockList SL ON SL.StockID = D.stockid "
                       "WHERE F.GHSID = ? AND F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? "
                       "ORDER BY F.JHFormNO"),
        {stock, ghs, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
    for (int i = 0; i < rs.count(); ++i) {
        const int r = i + 1;
        MSHFlexGrid1->setRows(r + 1);
        MSHFlexGrid1->setTextMatrix(r, 0, QString::number(r));
        // The result is read by position, so the order of the selected fields must match the
        // headings set in newGrid, shifted by one for the row number.
        MSHFlexGrid1->setTextMatrix(r, 1, rs.value(i, 0).toString());
        MSHFlexGrid1->setTextMatrix(r, 2, rs.value(i, 1).toString());
        MSHFlexGrid1->setTextMatrix(r, 3, rs.value(i, 2).toString());
        MSHFlexGrid1->setTextMatrix(r, 4, Money::fromStored(rs.value(i, 3)).toString(2));
        MSHFlexGrid1->setTextMatrix(r, 5, rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        MSHFlexGrid1->setTextMatrix(r, 6, rs.value(i, 5).toString());
        MSHFlexGrid1->setTextMatrix(r, 7, rs.value(i, 6).toString());
        MSHFlexGrid1->setTextMatrix(r, 8, rs.value(i, 7).toString());
    }
}

void frmTH::MSHFlexGrid1_DblClick(int row)
{
    // Row 0 is the heading line and holds no receipt.
    if (!m_oneStock || row < 1 || row >= MSHFlexGrid1->rows())
        return;
    if (!askSaveBefore(10))
        return;
    LoadJHLines(MSHFlexGrid1->textMatrix(row, 1));
    if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        moveTo(1, ColPrice);
}

bool frmTH::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enterKey = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter and Right look up the typed supplier. The key is swallowed, so Right does not move
        // the text cursor in this box.
        if ((watched == cboGHS || watched == cboGHS->lineEdit()) && (enterKey || key == Qt::Key_Right)) {
            cboGHS_Click();
            SearchGhsCombo(cboGHS);
            // The search may replace the typed text with a list entry. Recording the result here
            // keeps the next cboGHS_Click from taking it for another supplier and clearing the
            // bill.
            m_lastGHS = cboGHS->currentText().trimmed();
            m_lastGHSIndex = cboGHS->currentIndex();
            // An empty box opens the list, Enter with a supplier moves on to the next field, and
            // Right with a supplier stays in the box.
            if (cboGHS->currentText().trimmed().isEmpty() && cboGHS->count() > 0)
                cboGHS->showPopup();
            else if (enterKey && !cboGHS->currentText().trimmed().isEmpty())
                focusNextChild();
            return true;
        }
        if (watched == txtJHFormNo) {
            // While the bill holds unsaved changes every key asks first.
            if (changed()) {
                const short answer = ShowMsg(QString(), 10);
                // Returning true drops the key, so after a Cancel or a failed save the receipt
                // number stays as it was.
                if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1)))
                    return true;
            }
            // The line edit does not see this key, so Return itself raises no editingFinished.
            // Moving the focus away does, and that runs txtJHFormNo_Validate.
            if (enterKey) {
                if (txtJHFormNo->text().trimmed().isEmpty())
                    cmdBrowJHForm->setFocus();
                else
                    focusNextChild();
                return true;
            }
        }
        if (watched == txtMemo && enterKey) {
            // Enter in the memo leads to the next step of each variant: the list of that day's
            // receipts for one warehouse, or the price column of the grid.
            if (m_oneStock) {
                ListJHForms();
            } else {
                grdData->setCol(ColPrice);
                grdData->setFocus();
            }
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ================================================================ states

void frmTH::stateChanged(int st)
{
    switch (st) {
    // State 1 is a blank new bill. Clearing the remembered receipt and supplier matters as much as
    // clearing the boxes: a leftover supplier would make the next choice look like a change of
    // supplier.
    case 1:
        cmdPrint->setEnabled(false);
        fraDJ->setEnabled(false);
        m_loading = true;
        txtJHFormNo->clear();
        m_loading = false;
        grdData->setProperty("jhFormNo", QString());
        txtMemo->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        m_lastGHS.clear();
        m_lastGHSIndex = -1;
        cmdBrowJHForm->setEnabled(true);
        if (m_oneStock)
            cboStock->setCurrentIndex(-1);
        ShowTotal();
        break;
    case 2:
        // Once the bill names its receipt, another one cannot be browsed in.
        cmdBrowJHForm->setEnabled(txtJHFormNo->text().trimmed().isEmpty());
        break;
    case 4:
        // State 4 locks the header here, while grdData_KeyPress tests the same state to lock the
        // grid.
        fraDJ->setEnabled(false);
        fraFormInfo->setEnabled(false);
        break;
    default:
        break;
    }
}

// ================================================================ save and check

bool frmTH::Test()
{
    FlexGrid *g = grdData;
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return false;
    }
    if (m_oneStock && cboStock->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("库房"), 1);
        cboStock->setFocus();
        return false;
    }
    if (g->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        g->setFocus();
        return false;
    }
    const QString jh = txtJHFormNo->text().trimmed();
    // What each line may still return is read afresh; a failure to read it
    // fails the test.
    try {
        for (int r = 1; r <= g->rows() - 2; ++r) {
            const QString medi = g->textMatrix(r, ColMedi).trimmed();
            if (medi.isEmpty())
                continue;
            // The limit is read per warehouse: the chosen one in the one-warehouse variant,
            // otherwise the one named on the line.
            const QString stock = m_oneStock ? stockCode() : GetItemCode(g->textMatrix(r, ColStock).trimmed());
            const RowSet rs = DataEnv::instance().open(
                QStringLiteral("SetJHQuanByUnit"),
                {jh, medi, g->textMatrix(r, ColBatch).trimmed(), GetItemCode(g->textMatrix(r, ColUnit).trimmed()), stock});
            if (rs.isEmpty()) {
                Msg::info(QStringLiteral("进货单‘") + jh + QStringLiteral("’中不存在可退药品‘") + medi + QStringLiteral("’"));
                moveTo(r, ColMedi);
                return false;
            }
            // The factor is stored before the next line uses it. Going through perUnit there turns
            // a zero factor into 1.
            setPerUnit(r, rowMoney(rs, 0, "PerUnit"));
            g->setCellQty(r, ColAllow, rowMoney(rs, 0, "OpenMin"), perUnit(r), 3);
        }
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        return false;
    }
    // Single lines may stay at zero, but at least one must return something, otherwise lineRows
    // would give nothing to write.
    bool any = false;
    for (int r = 1; r <= g->rows() - 2; ++r)
        any = any || g->cellMinQty(r, ColQty, perUnit(r)) > Money();
    if (!any) {
        Msg::info(QStringLiteral("请输入退货数量！"));
        moveTo(1, ColQty);
        g->setFocus();
        return false;
    }
    for (int r = 1; r <= g->rows() - 2; ++r) {
        // Shows the reason, puts the cursor on the cell to correct, and returns false so that the
        // caller can return the result directly.
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            moveTo(r, col);
            g->setFocus();
            return false;
        };
        const QString medi = g->textMatrix(r, ColMedi).trimmed();
        if (medi.isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        // A ColBatchSale of 1 marks a drug that needs a batch number. This is checked for lines
        // with quantity zero as well.
        if (g->cellMoney(r, ColBatchSale) == Money::fromInt(1) && g->textMatrix(r, ColBatch).trimmed().isEmpty())
            return refuse(QStringLiteral("请输入药品批号！！"), ColBatch);
        const Money pu = perUnit(r);
        const Money qty = g->cellMinQty(r, ColQty, pu);
        const Money allow = g->cellMinQty(r, ColAllow, pu);
        // Lines that return nothing are not held to the limits, since they are not written. The
        // rest are compared in smallest units: 15 against a limit of 14 is refused, with no
        // rounding of the shown figures in between.
        if (qty > Money() && (qty > allow || (!m_oneStock && qty > g->cellMinQty(r, ColStockQty, pu))))
            return refuse(QStringLiteral("药品‘") + medi + QStringLiteral("’最大退货数量为") + g->textMatrix(r, ColAllow).trimmed(),
                          ColQty);
    }
    return true;
}

void frmTH::saveHeader(const BillSaveArgs &a)
{
    // The arguments are positional and must follow the parameters of THFormAdd. The remembered
    // supplier goes before the box text, because the box can be typed over without the change
    // having been accepted.
    QVariantList args{a.formNo,
                      txtJHFormNo->text().trimmed(),
                      GetItemCode(m_lastGHS.isEmpty() ? cboGHS->currentText().trimmed() : m_lastGHS),
                      stockCode(),
                      QVariant::fromValue(lineTotal()),
                      a.operId,
                      txtMemo->text().trimmed(),
                      a.newEdit,
                      0};
    // A result other than 0 becomes an exception, so the save does not go on to the lines as if
    // the header had been stored.
    if (DataEnv::instance().execute(QStringLiteral("THFormAdd"), args) != 0)
        throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
}

void frmTH::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    QVariantList args{a.formNo,
                      g->textMatrix(r, ColMedi).trimmed(),
                      g->textMatrix(r, ColBatch).trimmed(),
                      GetItemCode(g->textMatrix(r, ColUnit).trimmed()),
                      QVariant::fromValue(g->cellMoney(r, ColJHPrice)),
                      QVariant::fromValue(g->cellMoney(r, ColJHQty)),
                      QVariant::fromValue(g->cellMoney(r, ColPrice)),
                      QVariant::fromValue(g->cellQtyInUnit(r, ColQty)),
                      a.operId,
                      0};
    // In the one-warehouse variant the warehouse goes with the header, so the line sends an empty
    // one and a sale price of zero; the grid has no columns for them. Both branches must add two
    // arguments to keep the positions right.
    if (!m_oneStock)
        args << GetItemCode(g->textMatrix(r, ColStock).trimmed()) << QVariant::fromValue(g->cellMoney(r, ColSalePrice));
    else
        args << QString() << QVariant::fromValue(Money());
    // The exact count is sent beside the shown quantity because the latter may be rounded: 15 at
    // factor 7 shows as 2.143, and 2.143 times 7 gives 15.001.
    args << QVariant::fromValue(g->cellMinQty(r, ColQty, perUnit(r)));
    Procedures::call(conn(), QStringLiteral("hsp_THFormDetailAdd"), args);
}

// Only lines with a return quantity are written.
QVector<int> frmTH::lineRows() const
{
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (grdData->cellMinQty(r, ColQty, perUnit(r)) > Money())
            rows.append(r);
    return rows;
}

bool frmTH::applyCheck(int)
{
    // The transaction argument is not used here. A result other than 0 is reported to the caller
    // as false, without a message.
    return DataEnv::instance().execute(QStringLiteral("THFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool frmTH::saveAnswered()
{
    // The right to save is checked before the save starts, and a refusal is returned to the caller
    // as a save that did not happen.
    if (!hasRight(RightTH)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return false;
    }
    return saveThenOfferCheck(1);
}

void frmTH::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void frmTH::browseBills()
{
    // The two lists give a width and an alignment per column of the result and run in parallel,
    // seven entries each. A column added to the procedure needs an entry in both.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowTHForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1200, 1300, 1300, 1300}, {1, 1, 1, 7, 4, 1, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void frmTH::LoadBill(const QString &formNo)
{
    // The callbacks below share these locals by reference and must not be kept after loadBillWith
    // returns. showHeader sets the receipt number, showLine collects the smallest-unit counts, and
    // shown uses both.
    QString jh;
    QVector<Money> keptMin;
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadTHForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadTHFormDetail"), {no}); };
    load.showHeader = [&](const RowSet &head) {
        m_loading = true;
        txtFormNo->setText(head.text(0, QStringLiteral("THFormNO")));
        jh = head.text(0, QStringLiteral("JHFormNO")).trimmed();
        txtJHFormNo->setText(jh);
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        const QString ghs = head.text(0, QStringLiteral("GHS"));
        // A supplier missing from the list gives index -1; the text set afterwards still shows
        // what the bill holds.
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        // Remembered so that choosing the same supplier again is no change, and so that saveHeader
        // writes the supplier of this bill.
        m_lastGHS = ghs.trimmed();
        m_lastGHSIndex = cboGHS->currentIndex();
        if (m_oneStock)
            cboStock->setCurrentIndex(cboStock->findText(head.text(0, QStringLiteral("Stock"))));
        txtMemo->setText(head.text(0, QStringLiteral("Memo")));
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
        m_loading = false;
        // The factors of the previous bill must not be applied to the new rows. Until shown fills
        // them in, perUnit answers 1.
        m_perUnit.clear();
    };
    load.showLine = [&, g = grdData](const RowSet &lines, int i, int r) {
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("THPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("THQuan")));
        const Money qtyMin = Money::fromStored(lines.value(i, QStringLiteral("MinTHQuan")));
        const Money sale = Money::fromStored(lines.value(i, QStringLiteral("saleprice")));
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("MediID")));
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColBatch, lines.text(i, QStringLiteral("BatchNo")));
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("Unit")));
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColUseful, lines.value(i, QStringLiteral("UsefulDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        g->setTextMatrix(r, ColClass, lines.text(i, QStringLiteral("MediClass")));
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("Factory")));
        g->setCellMoney(r, ColJHPrice, Money::fromStored(lines.value(i, QStringLiteral("JHPrice"))), 3);
        g->setTextMatrix(r, ColJHQty, Money::fromStored(lines.value(i, QStringLiteral("JHQuan"))).toString(3));
        g->setCellMoney(r, ColPrice, price, 3);
        // Until its unit is known the quantity is kept as stored; the exact
        // count in smallest units follows below.
        g->setCellMoney(r, ColQty, qty, 3);
        // One count is added per line, in line order, because shown finds the count of row r at
        // position r - 1.
        keptMin.append(qtyMin);
        g->setCellMoney(r, ColAmount, Money::lineAmount(price, qty), 2);
        g->setTextMatrix(r, ColBatchSale, lines.text(i, QStringLiteral("BatchSale")));
        if (m_oneStock) {
            g->setTextMatrix(r, ColAllow, QStringLiteral("0.00"));
        } else {
            g->setTextMatrix(r, ColAllow, Money::fromStored(lines.value(i, QStringLiteral("allowthquan"))).toString(3));
            const QString stock = lines.text(i, QStringLiteral("stock"));
            g->setTextMatrix(r, ColStock, stock);
            g->setTextMatrix(r, ColSalePrice, sale.toPlainString());
            // The margin of the line is sale price less return price, times the quantity: 12 less
            // 10 for 3 units gives 6.
            g->setTextMatrix(r, ColJxce, ((sale - price) * qty).toString(3));
            g->setTextMatrix(r, ColStockQty, QStringLiteral("0.000"));
        }
    };
    load.shown = [&, g = grdData](const RowSet &, const RowSet &) {
        // The receipt line as it stands now; a line it no longer matches keeps
        // what the bill gave.
        for (int r = 1; r <= g->rows() - 2; ++r) {
            // Each line has its own try block. A DbError on one leaves that line with the values
            // of the bill, and the loop goes on to the next; other exceptions are passed on.
            try {
                const QString stock = m_oneStock ? stockCode() : GetItemCode(g->textMatrix(r, ColStock).trimmed());
                const RowSet rs = DataEnv::instance().open(
                    QStringLiteral("SetJHQuanByUnit"), {jh, g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                                                        GetItemCode(g->textMatrix(r, ColUnit).trimmed()), stock});
                if (rs.isEmpty())
                    continue;
                const Money pu = rowMoney(rs, 0, "PerUnit");
                setPerUnit(r, pu);
                g->setCellMoney(r, ColJHPrice, rowMoney(rs, 0, "JHPrice"), 3);
                g->setTextMatrix(r, ColJHQty, rowMoney(rs, 0, "JHQuan").toString(3));
                g->setCellQty(r, ColAllow, rowMoney(rs, 0, "OpenMin"), pu, 3);
                // Lines saved before the smallest-unit count was kept have none:
                // their shown quantity stands.
                const Money qtyMin = r - 1 < keptMin.size() ? keptMin[r - 1] : Money();
                if (!m_oneStock)
                    g->setCellQty(r, ColStockQty, rowMoney(rs, 0, "StockMin"), pu, 3);
                // A kept count is used exactly as saved. Without one it is worked out from the
                // shown quantity, so 2 at factor 7 becomes 14.
                if (qtyMin > Money())
                    g->setCellQty(r, ColQty, qtyMin, pu, 3);
                else
                    g->setCellQty(r, ColQty, g->cellQtyInUnit(r, ColQty) * pu, pu, 3);
            } catch (const DbError &) {
            }
        }
        // Marks the receipt as already loaded. Otherwise leaving its box would load it afresh and
        // set the saved quantities to zero.
        g->setProperty("jhFormNo", jh);
        ShowTotal();
    };
    loadBillWith(formNo, load);
}

// ================================================================ prints

void frmTH::show(const Rpt::Report &report, bool modal, std::function<void()> onClose)
{
    // The hook comes first, then direct printing for the one-warehouse variant, then the preview.
    // onClose is passed on by the preview alone, so work that must always happen does not belong
    // in it.
    if (onPreview)
        onPreview(report);
    else if (m_oneStock)
        Rpt::printOut(report, false, this);
    else
        Rpt::preview(report, modal, this, std::move(onClose));
}

void frmTH::PrintBill(const QString &formNo)
{
    const QString no = formNo.trimmed();
    // The print button stays off while the report is built. It is switched on again after the
    // catch block, so an error does not leave it disabled.
    SetCmdEnabled(cmdPrint, false);
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJTHFormCopy"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        // Applies the stored print style to the sections and returns the width in which the title
        // is centred below.
        const int width = ApplyRptStyle(QStringLiteral("进货退货单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(
            Procedures::call(conn(), QStringLiteral("Lsp_RptDJTHForm"), QVariantList{no}).rows);
        r.tag = QStringLiteral("进货退货单据报表");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("药品退货单");
        Rpt::centreTitle(title, width);
        // The receipt number, date, supplier and user come from the window, while the lines come
        // from the database by bill number. The bill being printed must therefore be the one on
        // display.
        r.control(QStringLiteral("FormNo")).caption =
            QStringLiteral("退货单号：") + no + QStringLiteral(" 进货单号：") + txtJHFormNo->text().trimmed();
        r.control(QStringLiteral("CreateDate")).caption =
            QStringLiteral("退货日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
        QString supplier = QStringLiteral("供货商：") + GetItemName(cboGHS->currentText());
        if (m_oneStock)
            supplier += QStringLiteral(" 库房：") + GetItemName(cboStock->currentText());
        r.control(QStringLiteral("GHS")).caption = supplier;
        r.control(QStringLiteral("lblOperater")).caption = QStringLiteral("操作员：") + GetItemCode(txtUsers->text());
        // The checker is read from the stored bill and not from the window.
        signChecker(r, PrintLayoutServer::billChecker(conn(), QStringLiteral("THForm"), QStringLiteral("THFormNO"), no));
        show(r, false, focusNewOnPreviewClose());
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        WriteErrLog(QStringLiteral("frmTH"), QStringLiteral("cmdPrint_Click"), errorText(e));
    }
    SetCmdEnabled(cmdPrint, true);
}

void frmTH::PrintGspRecord(const QString &formNo)
{
    try {
        // The controls are found by name and given their captions here, so the names must match
        // the layout resource. Unlike PrintBill, nothing is taken from the boxes of the window;
        // the bill number is enough.
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspThreport"));
        r.data = Rpt::DataSource::fromRowSet(
            Procedures::call(conn(), QStringLiteral("hsp_RPTGspThReport"), QVariantList{formNo.trimmed()}).rows);
        r.tag = QStringLiteral("药品退货出库记录");
        r.control(QStringLiteral("lblshopname")).caption = gSysPara.ShopName.trimmed() + QStringLiteral("药品退货通知单");
        r.control(QStringLiteral("LblStyple")).caption = QString();
        r.control(QStringLiteral("Label5")).caption = QStringLiteral("出库日期：");
        r.control(QStringLiteral("Label10")).caption = QStringLiteral("数量");
        r.control(QStringLiteral("Label4")).visible = true;
        r.control(QStringLiteral("Label23")).caption = QStringLiteral("采购员：");
        r.control(QStringLiteral("Text3")).visible = false;
        r.control(QStringLiteral("Label21")).caption = QStringLiteral("备注");
        // Shown modally, with no follow-up when the preview closes.
        show(r, true);
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        WriteErrLog(QStringLiteral("frmTH"), QStringLiteral("cmdPrint_Click"), errorText(e));
    }
}

void frmTH::cmdPrint_Click()
{
    // The return of one warehouse has no quality record.
    std::function<void(const QString &)> record;
    if (!m_oneStock)
        record = [this](const QString &no) { PrintGspRecord(no); };
    // For one warehouse the second function is empty. It has to be tested before it is called,
    // since calling an empty std::function throws.
    printBillOrRecord([this](const QString &no) { PrintBill(no); }, record);
}
