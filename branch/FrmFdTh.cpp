/*
 * Books the return of drugs that one store received on a transfer confirmation. A store is chosen
 * first, then a confirmation number is picked or typed; LoadReturnLines fills the grid from it,
 * and the user types how much of each line goes back. mclsEdit_FinishInput holds each typed
 * quantity to what is returnable and in stock, and ValidateReturnBill reads the returnable
 * quantities again before saveHeader and saveLine write. Quantity cells carry their factor to the
 * smallest unit, so limits are compared in smallest units whatever unit the line shows. The
 * remembered store (m_storeText, m_storeIndex) tells a real change of store from a repeated click,
 * and a bill whose imgCheck mark is shown is closed to editing.
 */
#include "FrmFdTh.h"
#include "BranchWindowSupport.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmFdThByDb.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RowField.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <numeric>

namespace {
const QString Caption = QStringLiteral("分店返货管理");

// Asks DataEnv at each use instead of keeping the connection in a variable of this file.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// One grid column, found by its position: the rows of Cols must stay in the order of the Col enum.
// Adding a column to the enum without a row here leaves an empty caption and a width of 0. A width
// of 0 hides the column while its cells go on holding values the code reads.
struct ColDef {
    const char *caption;
    int width;
    int align;
};
// Widths of the price columns 9, 11 and 13 depend on the store's type.
const ColDef Cols[FrmFdTh::ColCount] = {
    {"序号", 460, 4},       {"药品编码", 1000, 1}, {"药品名称", 1500, 1}, {"药品批号", 1200, 1}, {"单位", 800, 1},
    {"规格", 1000, 1},      {"有效期", 1300, 4},   {"隐藏列", 0, 1},      {"生产厂家", 1500, 1}, {"调入价格", 1200, 7},
    {"调入数量", 800, 7},   {"退货单价", 1200, 7}, {"退货数量", 800, 7},  {"退货金额", 1200, 7}, {"隐藏列", 0, 1},
    {"可退数量", 800, 7},   {"退货货位", 2000, 1}, {"货位数量", 800, 7},  {"接收货位", 2000, 1}, {"零售价", 1200, 7},
    {"进销差额", 0, 1},     {"隐藏列", 0, 1},
};
}

// Builds the widgets, then reads the store type, fills the store list and connects the signals.
// initWindow comes last, because the overrides of this class work on these widgets and on
// m_ownType.
FrmFdTh::FrmFdTh(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdTh"));
    resize(1000, 640);
    lblFormNO->setText(QStringLiteral("返货单号:"));
    lblDate->setText(QStringLiteral("返货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto label = [this](const QString &text, const char *name) {
        auto *l = new QLabel(text, fraFormInfo);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblDbFormno = label(QStringLiteral("调拨单号:"), "lblDbFormno");
    TxtDbFormno = new QLineEdit(fraFormInfo);
    TxtDbFormno->setObjectName(QStringLiteral("TxtDbFormno"));
    TxtDbFormno->setReadOnly(true);
    lblGHS = label(QStringLiteral("调拨来源:"), "lblGHS");
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    // Text typed into the editable box must not become a new entry of the store list when Enter is
    // pressed.
    cboGHS->setInsertPolicy(QComboBox::NoInsert);
    cboGHS->setMinimumContentsLength(12);
    lblJHFormNo = label(QStringLiteral("调拨单号:"), "lblJHFormNo");
    txtJHFormNo = new QLineEdit(fraFormInfo);
    txtJHFormNo->setObjectName(QStringLiteral("txtJHFormNo"));
    cmdBrowJHForm = new QPushButton(QStringLiteral("浏览调拨单(&F)"), fraFormInfo);
    cmdBrowJHForm->setObjectName(QStringLiteral("cmdBrowJHForm"));
    cmdBrowJHForm->setAutoDefault(false);
    lblMemo = label(QStringLiteral("备注:"), "lblMemo");
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    // Two rows, so that the frame fits a 1024-pixel screen beside the bill's own.
    auto *info = new QGridLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->setVerticalSpacing(2);
    info->addWidget(lblGHS, 0, 0);
    info->addWidget(cboGHS, 0, 1);
    info->addWidget(lblJHFormNo, 0, 2);
    info->addWidget(txtJHFormNo, 0, 3);
    info->addWidget(cmdBrowJHForm, 0, 4);
    info->addWidget(lblDbFormno, 1, 0);
    info->addWidget(TxtDbFormno, 1, 1);
    info->addWidget(lblMemo, 1, 2);
    info->addWidget(txtMemo, 1, 3, 1, 2);
    info->setColumnStretch(1, 2);
    info->setColumnStretch(3, 3);
    fraFormInfo->resize(fraFormInfo->width(), info->sizeHint().height());

    CmdDjZf = new QPushButton(QStringLiteral("单据作废(&Z)"), fraCommand);
    CmdDjZf->setObjectName(QStringLiteral("CmdDjZf"));
    addCommandButton(CmdDjZf, cmdExit);
    CmdDjZf->hide();

    lblHJ = new QLabel(QStringLiteral("合计金额:"), this);
    lblHJ->setObjectName(QStringLiteral("lblHJ"));
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    // If the type cannot be read, the window still opens and counts the store as type 1, which
    // hides the prices and the total.
    try {
        m_ownType = GetFdType(gShopId);
    } catch (const std::exception &) {
        m_ownType = 1;
    }
    // Prices and amounts are shown at a franchise store only.
    lblHJ->setVisible(m_ownType == 2);
    lblMoney->setVisible(m_ownType == 2);

    try {
        FillFdCbo(cboGHS, gShopId);
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
    // activated comes from the user's choice and not from setCurrentIndex, so restoreStore,
    // stateChanged and LoadReturnBill can set the box without running cboGHS_Click again.
    connect(cboGHS, &QComboBox::activated, this, [this](int) { cboGHS_Click(); });
    // A quantity still open in the cell editor is dealt with first; if commitPendingEdit answers
    // false, the click does nothing.
    connect(cmdBrowJHForm, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdBrowJHForm_Click();
    });
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdPrint_Click();
    });
    cboGHS->installEventFilter(this);
    txtJHFormNo->installEventFilter(this);
    txtMemo->installEventFilter(this);

    // Uses the registered picker window if there is one of this type, otherwise a picker of its
    // own that lives until the number is returned. An empty answer means that nothing was picked.
    // As the picker is held in a function object, it can be exchanged, and cmdBrowJHForm_Click
    // therefore tests that one is set.
    pickConfirmation = [this](const QString &store) {
        auto *picker = qobject_cast<FrmFdThByDb *>(WindowRegistry::instance(QStringLiteral("FrmFdThByDb")));
        std::unique_ptr<FrmFdThByDb> own;
        if (!picker) {
            own = std::make_unique<FrmFdThByDb>(this);
            picker = own.get();
        }
        const QString no = picker->Init(store, QString(), QString());
        if (!no.isEmpty())
            txtMemo->setFocus();
        return no;
    };

    BillConfig cfg(QStringLiteral("FdTransForm"), QStringLiteral("TransFormNo"));
    cfg.billKind = 25;
    cfg.rightCheck = RightCheck;
    cfg.caption = Caption;
    cfg.title = QStringLiteral("分店药品返货单");
    cfg.errModule = QStringLiteral("frmFdTh");
    cfg.operLogOpen = QStringLiteral("进入分店药品返货单管理！！");
    cfg.operLogClose = QStringLiteral("退出退货单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    // Lines of nothing returned are not written.
    cfg.noLinesText = QStringLiteral("请输入退货数量！");
    initWindow(cfg);
}

// ------------------------------------------------------------------ helpers

QString FrmFdTh::storeCode() const
{
    // The code comes from the text and not from the list index, as the box is editable and a
    // loaded bill may name a store that is not in the list.
    return GetItemCode(cboGHS->currentText().trimmed()).trimmed();
}

// Smallest units in one unit of the line (kept beside its returnable quantity).
Money FrmFdTh::perUnit(int row) const
{
    // The three quantity cells are tried in turn and the first positive factor wins. A line
    // without any gets 1, so that callers can multiply by the result without a test.
    for (int c : {ColAllow, ColStockQty, ColThQty})
        if (const std::optional<CellQty> q = grdData->gridModel()->qty(row, c); q && q->perUnit > Money())
            return q->perUnit;
    return Money::fromInt(1);
}

// The most of `cap` smallest units a line can carry: whole smallest units
// (nothing books part of a 片), and of those a number whose quantity in the
// line's unit has four places at most, as the bill keeps it: 125 片 goes as
// 123 片 (1.025 盒; 124 片 would be 1.03333 盒).
Money FrmFdTh::carried(Money cap, Money per)
{
    // Without a usable factor the cap goes back as it is; a negative cap becomes zero.
    if (per <= Money() || cap <= Money())
        return std::max(cap, Money());
    // A factor with a fraction has no whole step, so the quantity in the line's unit is cut to
    // Money's own precision and multiplied back. The product is formed in 128 bits because cap
    // times Scale can pass 64. A cap of 11 with 2.5 to the unit gives 4.4 units and so 11 again.
    if (per.raw() % Money::Scale != 0) {
        const auto inUnit = static_cast<int64_t>(static_cast<__int128>(cap.raw()) * Money::Scale / per.raw());
        return Money::fromRaw(inUnit) * per;
    }
    // The step is the smallest count of pieces that makes a quantity of at most four places. With
    // 120 to the unit the common divisor with 10000 is 40, so the step is 120 / 40 = 3; 125 leaves
    // a remainder of 2 and becomes 123.
    const int64_t pieces = per.raw() / Money::Scale;
    const int64_t step = pieces / std::gcd(pieces, Money::Scale);
    // The integer division drops any part of a smallest unit before the step is applied: 125.5
    // counts as 125.
    int64_t units = cap.raw() / Money::Scale;
    units -= units % step;
    return Money::fromInt(units);
}

// Gives a quantity cell in smallest units, so that returned, returnable and stock quantities of
// one row can be compared directly.
Money FrmFdTh::minQty(int row, int col) const
{
    return grdData->cellMinQty(row, col, perUnit(row));
}

Money FrmFdTh::total() const
{
    Money sum;
    if (cell(1, ColMedi).isEmpty())
        return sum;
    // The bill's total adds the lines' own amounts, as stored and shown.
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!cell(r, ColMedi).isEmpty())
            sum += grdData->cellMoney(r, ColThMoney);
    return sum;
}

void FrmFdTh::UpdateTotal()
{
    if (lblMoney)
        lblMoney->setText(total().toString(2) + QStringLiteral("元"));
}

// Price and quantity are the two factors of the amount, so other columns change nothing. Call this
// before UpdateTotal, which adds up the amount cells and does not multiply again.
void FrmFdTh::UpdateLineAmount(int row, int col)
{
    if (col != ColThPrice && col != ColThQty)
        return;
    grdData->setCellMoney(row, ColThMoney,
                          Money::lineAmount(grdData->cellMoney(row, ColThPrice), grdData->cellQtyInUnit(row, ColThQty)), 2);
}

// The stock of the line's batch at its branch location, in the line's unit.
void FrmFdTh::setStockCell(int row)
{
    // Location, drug, batch and unit must already be in the row, as they are the arguments of the
    // query. No record means a stock of zero, shown with the factor the line already has; a factor
    // of zero or less is replaced by 1.
    const RowSet urs = Procedures::call(conn(), QStringLiteral("Lsp_GetStockbyUnit"),
                                        QVariantList{GetItemCode(cell(row, ColStock)), cell(row, ColMedi), cell(row, ColBatch),
                                                     GetItemCode(cell(row, ColUnit))})
                           .rows;
    const Money per = urs.isEmpty() ? perUnit(row) : fieldMoney(urs, QStringLiteral("PerUnit"));
    grdData->setCellQty(row, ColStockQty, urs.isEmpty() ? Money() : fieldMoney(urs, QStringLiteral("MinQuantity")),
                        per > Money() ? per : Money::fromInt(1), 3);
}

// Keeps the text beside the index, because a store that is not in the list has index -1 and can be
// told by its text alone.
void FrmFdTh::rememberStore()
{
    m_storeText = cboGHS->currentText().trimmed();
    m_storeIndex = cboGHS->currentIndex();
}

void FrmFdTh::restoreStore()
{
    // The index goes first: setting it to -1 empties the edit text, so the remembered text has to
    // be written afterwards.
    cboGHS->setCurrentIndex(m_storeIndex);
    if (m_storeIndex < 0)
        cboGHS->setEditText(m_storeText);
}

// The store comes first: false (message shown, the list focused) when none
// is chosen.
bool FrmFdTh::storeChosen()
{
    if (!cboGHS->currentText().trimmed().isEmpty())
        return true;
    ShowMsg(QStringLiteral("调拨来源"), 1);
    cboGHS->setFocus();
    return false;
}

// The drug's own cells of a line, alike in a confirmation's returnable lines
// and in a saved bill's lines (which name the class column apart).
void FrmFdTh::showDrugCells(int row, const RowSet &rs, int i, const QString &classField)
{
    auto t = [&](const QString &name) { return rs.text(i, name).trimmed(); };
    setCell(row, ColMedi, t(QStringLiteral("MediID")));
    setCell(row, ColName, t(QStringLiteral("MediName")));
    setCell(row, ColBatch, t(QStringLiteral("BatchNo")));
    setCell(row, ColUnit, t(QStringLiteral("Unit")));
    setCell(row, ColSpec, t(QStringLiteral("Spec")));
    setCell(row, ColUseful, dateText(rs.value(i, QStringLiteral("UsefulDate"))));
    setCell(row, ColClass, t(classField));
    setCell(row, ColFactory, t(QStringLiteral("Factory")));
}

// The lines go with their confirmation.
void FrmFdTh::emptyLines()
{
    // The cell editor is closed before the grid is rebuilt, or it would stay open over a line that
    // is gone.
    if (mclsEdit)
        mclsEdit->StopInput();
    InitReturnGrid();
    txtJHFormNo->clear();
}

// ------------------------------------------------------------------ grid and states

void FrmFdTh::InitReturnGrid()
{
    // Resets the grid to the captions and one empty row, and sets the widths again from the store
    // type.
    grdData->setCols(ColCount);
    grdData->setRows(2);
    SetGridStyle(grdData);
    const bool prices = m_ownType == 2;
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        // At a store of another type the three price columns get width 0 but keep their values,
        // and saveLine still sends the return price from its hidden cell.
        const bool price = c == ColJhPrice || c == ColThPrice || c == ColThMoney;
        grdData->setColWidth(c, price && !prices ? 0 : Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    // The class name is needed here: a plain newGrid() would call this class's own version, which
    // calls InitReturnGrid, and the two would call each other without end.
    BillWindow::newGrid();
    UpdateTotal();
}

void FrmFdTh::newGrid()
{
    InitReturnGrid();
}

void FrmFdTh::stateChanged(int state)
{
    switch (state) {
    // State 1 forgets the remembered store together with the fields. Otherwise the next choice in
    // cboGHS_Click would be compared with the store of the previous bill.
    case 1:
        txtJHFormNo->clear();
        txtMemo->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        m_storeText.clear();
        m_storeIndex = -1;
        cmdBrowJHForm->setEnabled(true);
        UpdateTotal();
        if (isVisible())
            cboGHS->setFocus();
        break;
    case 2:
        // Another confirmation can be browsed for only while the bill has no number yet.
        cmdBrowJHForm->setEnabled(txtJHFormNo->text().trimmed().isEmpty());
        break;
    case 3:
        grdData->setEnabled(true);
        break;
    case 4:
        txtInput1->hide();
        break;
    default:
        break;
    }
}

void FrmFdTh::layoutWindow()
{
    BillWindow::layoutWindow();
    // The total is placed only when both labels exist; UpdateTotal makes a like test before it
    // writes.
    if (!lblHJ || !lblMoney)
        return;
    placeTotal(lblHJ, lblMoney);
}

// Lets Enter lead through the heading fields and takes a typed store or number when its field is
// left. A key answered with true goes no further; what is not handled here goes on to BillWindow.
bool FrmFdTh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == cboGHS && (enter || key == Qt::Key_Right)) {
            // The store change is handled first, then the text is matched with the list. If the
            // box is still empty, the list opens instead of the focus moving on. Right does the
            // same work but returns false, so the box still moves its cursor.
            cboGHS_Click();
            MatchComboText(cboGHS);
            if (cboGHS->currentText().trimmed().isEmpty() && cboGHS->count() > 0)
                cboGHS->showPopup();
            else if (enter)
                focusNextChild();
            return enter;
        }
        // After a successful take, moving the focus raises FocusOut and calls takeTypedNumber
        // again. That call finds the number already loaded and returns at once.
        if (watched == txtJHFormNo && enter) {
            if (txtJHFormNo->text().trimmed().isEmpty())
                cmdBrowJHForm->setFocus();
            else if (takeTypedNumber())
                focusNextChild();
            return true;
        }
        if (watched == txtMemo && enter) {
            grdData->setCol(ColThPrice);
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == txtJHFormNo) {
        txtJHFormNo->selectAll();
    } else if (event->type() == QEvent::FocusOut && watched == txtJHFormNo) {
        // Leaving by mouse or Tab takes the number just as Enter does. The answer is not needed,
        // since takeTypedNumber shows its own messages and puts the focus back where it must.
        takeTypedNumber();
    } else if (event->type() == QEvent::FocusOut && watched == cboGHS
               && !cboGHS->currentText().trimmed().isEmpty()) {
        MatchComboText(cboGHS);
    }
    return BillWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ store and confirmation

void FrmFdTh::cboGHS_Click()
{
    // Decides what a choice of store does to the bill. With nothing unsaved, another store simply
    // drops the lines, which belong to a confirmation of the former one. With unsaved changes the
    // user is asked first, and any answer but yes or no puts the former store back.
    const QString text = cboGHS->currentText().trimmed();
    if (!changed()) {
        if (text != m_storeText)
            emptyLines();
        rememberStore();
        if (state() != 3 && state() != 4)
            txtFormNo->clear();
        return;
    }
    // Changes made before any store was remembered belong to no other store, so the first choice
    // is taken without a question.
    if (m_storeText.isEmpty()) {
        rememberStore();
        return;
    }
    if (text == m_storeText)
        return;
    // Kept now, because saving or starting a new bill may reset the box before the choice is
    // applied.
    const int chosen = cboGHS->currentIndex();
    switch (ShowMsg(QString(), 2)) {
    case Msg::AnsYes:
        if (SaveAndOfferCheck()) {
            cboGHS->setCurrentIndex(chosen);
            rememberStore();
            emptyLines();
            // stateChanged(1) empties both the box and the remembered store, so the choice is set
            // and remembered once more after this call.
            SetState(1);
            cboGHS->setCurrentIndex(chosen);
            rememberStore();
        } else {
            restoreStore();
        }
        break;
    case Msg::AnsNo:
        // The user has given up the changes, so the mark is cleared before cmdNew_Click. The
        // chosen store is put back afterwards because a new bill starts with an empty box.
        setChanged(false);
        cmdNew_Click();
        cboGHS->setCurrentIndex(chosen);
        rememberStore();
        break;
    default:
        restoreStore();
        break;
    }
}

void FrmFdTh::cmdBrowJHForm_Click()
{
    if (!askSaveFirst(10))
        return;
    if (!storeChosen())
        return;
    if (!pickConfirmation)
        return;
    const QString no = pickConfirmation(storeCode());
    // An empty number means the picker was left without a choice; the present lines then stay.
    if (!no.trimmed().isEmpty())
        LoadReturnLines(no);
}

bool FrmFdTh::takeTypedNumber()
{
    // The message boxes and focus changes below can raise FocusOut on the number field and lead
    // back here; m_takingTyped ends such a nested call. True means that nothing stands against
    // moving on, not that lines were loaded.
    if (m_takingTyped || state() == 4)
        return true;
    // emptyLines leaves TxtDbFormno filled, so the test below also asks for a line in the grid.
    // The same number typed again after a change of store is thus loaded anew.
    const QString typed = txtJHFormNo->text().trimmed().toUpper();
    // The number the lines came from: nothing to take.
    if (typed.isEmpty() || (typed == TxtDbFormno->text().trimmed() && !cell(1, ColMedi).isEmpty()))
        return true;
    m_takingTyped = true;
    // Clears the flag on each way out, the early returns and an exception included. A flag left
    // set would make later numbers go unread.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_takingTyped};
    if (!storeChosen())
        return false;
    if (!askSaveFirst(10)) {
        txtJHFormNo->setFocus();
        return false;
    }
    if (!LoadReturnLines(typed)) {
        Msg::info(QStringLiteral("此进货单中不存在可退货药品\n或不存在此进货单！！"));
        txtJHFormNo->setFocus();
        return false;
    }
    return true;
}

bool FrmFdTh::LoadReturnLines(const QString &acFormNo)
{
    const QString no = acFormNo.trimmed();
    // The number must be longer than 16 bytes; a shorter one is turned down without asking the
    // server. Up to the point where records have arrived, a failure leaves the fields and lines as
    // they were.
    if (GetByteLen(no) <= 16)
        return false;
    RowSet rs;
    try {
        rs = Procedures::call(conn(), QStringLiteral("Hsp_BrowFDAcDetail"), QVariantList{no, storeCode()}).rows;
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    if (rs.isEmpty())
        return false;
    txtJHFormNo->setText(no);
    // This is the number as the server returns it. It is the one stored with the bill and the one
    // later typing is compared with.
    TxtDbFormno->setText(rs.text(0, QStringLiteral("Acformno")).trimmed());
    try {
        // i counts the records and r is the grid row that takes the record.
        takeLines(rs.count(), [&](int i, int r) {
            auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)).trimmed(); };
            auto money = [&](const char *name) { return Money::fromStored(rs.value(i, QString::fromLatin1(name))); };
            showDrugCells(r, rs, i, QStringLiteral("Class"));
            grdData->setCellMoney(r, ColJhPrice, money("batchprice"), 3);
            grdData->setCellMoney(r, ColThPrice, money("batchprice"), 3);
            grdData->setCellMoney(r, ColJhQty, money("BaseConvert"), 3);
            // Lines start with nothing returned. Those left at zero are passed over by lineRows
            // when the bill is saved.
            setCell(r, ColThQty, QStringLiteral("0.00"));
            setCell(r, ColThMoney, QStringLiteral("0.00"));
            setCell(r, ColBatchSale, t("BatchSale"));
            // Set before setStockCell, which falls back on the factor kept in this cell when the
            // server has no stock record.
            grdData->setCellQty(r, ColAllow, money("AllowMin"), money("PerUnit"), 3);
            setCell(r, ColStock, t("STOCK"));
            setCell(r, ColToStock, t("FromSTOCK"));
            grdData->setCellMoney(r, ColSale, money("saleprice"), 2);
            grdData->setCellMoney(r, ColCost, money("CostPrice"), 3);
            setStockCell(r);
        });
    } catch (const std::exception &e) {
        // An error halfway would leave some lines filled and others not, so the grid and the
        // number are emptied together.
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        InitReturnGrid();
        txtJHFormNo->clear();
        return false;
    }
    UpdateTotal();
    return true;
}

// ------------------------------------------------------------------ entry

void FrmFdTh::grdData_KeyPress(short &keyAscii)
{
    GridEditKey(keyAscii);
}

// Opens the editor on the returned quantity alone, once a store, a confirmation number and a drug
// in the row are there. The first thing missing is named to the user and gets the focus.
void FrmFdTh::GridEditKey(short &keyAscii)
{
    if (!storeChosen())
        return;
    if (txtJHFormNo->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("调拨单号"), 1);
        txtJHFormNo->setFocus();
        return;
    }
    // A checked bill is final.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    if (col != ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(row, ColMedi);
        return;
    }
    if (col == ColThQty)
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
}

// The lines come from the transfer: the quantity returned is typed.
QVector<int> FrmFdTh::entryCols(int) const
{
    return {ColThQty};
}

// Checks the typed quantity, writes it to the grid, and hands the final text back through value. A
// refused entry leaves by refuse() and does not move to another line.
void FrmFdTh::mclsEdit_FinishInput(QString &value, int row, int col)
{
    if (col != ColThQty)
        return;
    // Digits typed in full width are turned into narrow ones before parsing; if the conversion
    // answers false, the text is parsed as typed.
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    // Cleared at each entry, so that the flag is set only by an entry on the last line.
    mclsEdit->Interrupt = false;
    // isHidden tells the state of the mark itself. isVisible would also be false while the whole
    // window is hidden, and a checked bill would then look open.
    if (!imgCheck->isHidden()) {
        refuse();
        return;
    }
    const std::optional<Money> q = Money::parse(value.trimmed());
    // Zero is accepted and means that the line is not returned; text that is no number and
    // negative quantities are refused.
    if (!q || *q < Money()) {
        ShowMsg(QStringLiteral("退货数量"), 11);
        refuse();
        return;
    }
    const Money per = perUnit(row);
    // With 120 smallest units to the unit, a typed 1.5 becomes 180, which can be compared with
    // both limits.
    const Money wanted = (*q * per).rounded(4);
    const Money allow = minQty(row, ColAllow);
    const Money stock = minQty(row, ColStockQty);
    if (allow < wanted || stock < wanted) {
        const QString question = QStringLiteral("编码为:[") + cell(row, ColMedi) + QStringLiteral("] 品名为:[")
                                 + cell(row, ColName) + QStringLiteral("] 批号为:[") + cell(row, ColBatch)
                                 + QStringLiteral("]的药品 \r\n最大可退货数量为:[") + cell(row, ColAllow)
                                 + GetItemName(cell(row, ColUnit)) + QStringLiteral("]\n最大库存数量为:[")
                                 + cell(row, ColStockQty) + GetItemName(cell(row, ColUnit))
                                 + QStringLiteral("]\n是否按最大可退货数量处理？");
        // Any answer but yes sets the quantity to 0 and works out the amount and the total again,
        // so that no amount stays from an earlier entry.
        if (Msg::box(question, Msg::YesNo, Msg::Information, QStringLiteral("提示")) != Msg::AnsYes) {
            setCell(row, ColThQty, QStringLiteral("0"));
            UpdateLineAmount(row, ColThQty);
            UpdateTotal();
            refuse();
            return;
        }
        // The lower of the two limits counts. With 120 to the unit, 125 returnable and 200 in
        // stock, a typed 2 asks for 240; yes gives carried(125, 120) = 123, or 1.025 units.
        grdData->setCellQty(row, ColThQty, carried(std::min(allow, stock), per), per, 3);
    } else {
        grdData->setCellQty(row, ColThQty, wanted, per, 3);
    }
    // The editor gets the text as the grid now shows it, which may differ from what was typed when
    // the quantity was cut.
    value = grdData->textMatrix(row, ColThQty);
    // Row rows - 2 is the last line: in a grid of 5 rows that is row 3. Interrupt is then set; on
    // an earlier line the cursor goes to the quantity of the next one.
    if (grdData->rows() == row + 2)
        mclsEdit->Interrupt = true;
    else
        moveTo(row + 1, ColThQty);
    // Works on the row passed in, since moveTo may already have moved the grid's current row on.
    UpdateLineAmount(row, ColThQty);
    UpdateTotal();
    SetState(8);
}

// Once entry has ended, the focus goes to the save button, so the bill can be saved from the
// keyboard.
void FrmFdTh::mclsEdit_InterruptEvent()
{
    if (isVisible())
        cmdSave->setFocus();
}

void FrmFdTh::cmdDelete_Click()
{
    // A checked bill is final.
    if (!imgCheck->isHidden())
        return;
    // The total is worked out after the base class has finished, because it is read from the lines
    // left in the grid.
    BillWindow::cmdDelete_Click();
    UpdateTotal();
}

// ------------------------------------------------------------------ validation, save, check

bool FrmFdTh::Test()
{
    return ValidateReturnBill();
}

// Answers whether the bill may be written; a false shows its reason, except for a checked bill,
// which is turned down silently. The returnable quantities are refreshed before the line tests,
// because those tests compare with the refreshed cells.
bool FrmFdTh::ValidateReturnBill()
{
    // A checked bill is final: it is never written again.
    if (!imgCheck->isHidden())
        return false;
    if (!storeChosen())
        return false;
    if (cell(1, ColMedi).isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    const int last = grdData->rows() - 2;
    try {
        // What is returnable now, read again just before the write.
        for (int r = 1; r <= last; ++r) {
            if (cell(r, ColMedi).isEmpty())
                continue;
            const RowSet q = DataEnv::instance().open(
                QStringLiteral("SetFHQuanByUnit"),
                {txtJHFormNo->text().trimmed(), cell(r, ColMedi), cell(r, ColBatch), GetItemCode(cell(r, ColUnit)),
                 GetItemCode(cell(r, ColStock))});
            // No record means the confirmation has nothing returnable for this drug, batch, unit
            // and location; one such line stops the whole save, even if its quantity is zero.
            if (q.isEmpty()) {
                Msg::info(QStringLiteral("分店调拨确认单‘") + TxtDbFormno->text().trimmed() + QStringLiteral("’中不存在可退药品‘")
                          + cell(r, ColMedi) + QStringLiteral("’"));
                return false;
            }
            grdData->setCellQty(r, ColAllow, fieldMoney(q, QStringLiteral("AllowMin")), fieldMoney(q, QStringLiteral("PerUnit")),
                                3);
        }
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    // Single lines may stay at zero, but at least one must return something, or the bill would
    // have no line to write.
    bool any = false;
    for (int r = 1; r <= last; ++r)
        any = any || (!cell(r, ColMedi).isEmpty() && grdData->cellQtyInUnit(r, ColThQty) > Money());
    if (!any) {
        Msg::info(QStringLiteral("请输入退货数量！"));
        failAt(1, ColThQty);
        return false;
    }
    for (int r = 1; r <= last; ++r) {
        if (cell(r, ColMedi).isEmpty()) {
            Msg::info(QStringLiteral("药品编码不能为空！！"));
            failAt(r, ColMedi);
            return false;
        }
        // A drug whose BatchSale value is 1 needs a batch number.
        if (cell(r, ColBatchSale).toInt() == 1 && cell(r, ColBatch).isEmpty()) {
            Msg::info(QStringLiteral("请输入药品批号！！"));
            failAt(r, ColBatch);
            return false;
        }
        const Money q = grdData->cellQtyInUnit(r, ColThQty);
        if (q < Money()) {
            Msg::info(QStringLiteral("退货数量不能小于0！！"));
            failAt(r, ColThQty);
            return false;
        }
        // Both limits apply: with 30 returnable and 20 in stock, 25 is refused. A line at zero
        // skips the test, so a drug that is out of stock does not hold up the others.
        if (q > Money() && (minQty(r, ColThQty) > minQty(r, ColAllow) || minQty(r, ColThQty) > minQty(r, ColStockQty))) {
            Msg::info(QStringLiteral("药品‘") + cell(r, ColMedi) + QStringLiteral("’最大退货数量为") + cell(r, ColAllow));
            failAt(r, ColThQty);
            return false;
        }
    }
    // The remark is stored with the bill: at most what the transfer's takes.
    QString memo = txtMemo->text();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

QVector<int> FrmFdTh::lineRows() const
{
    // Lines with nothing to return are not written.
    QVector<int> rows;
    // The base class is named because a plain lineRows() would call this method again without end.
    // The lines left out have a quantity of zero, so they take no goods out of the bill.
    for (int r : BillWindow::lineRows())
        if (!cell(r, ColMedi).isEmpty() && grdData->cellQtyInUnit(r, ColThQty) > Money())
            rows << r;
    return rows;
}

// The arguments go by position and must keep the procedure's order. The bill names this store, the
// chosen store and the server's form of the confirmation number; the total is the sum of the
// amount cells, as shown in the window.
void FrmFdTh::saveHeader(const BillSaveArgs &args)
{
    DataEnv::instance().execute(QStringLiteral("FdTransFormAdd"),
                                {args.formNo, QString(), gShopId, storeCode(), QString(), args.newEdit, args.withTrans,
                                 args.operId, QVariant::fromValue(total()), TxtDbFormno->text().trimmed(),
                                 txtMemo->text().trimmed()});
}

// The quantity goes out in the line's own unit, not in smallest units: 1.5 units of 120 are sent
// as 1.5 together with the unit code. Of the two locations the receiving one comes first; swapping
// them would still compile.
void FrmFdTh::saveLine(const BillSaveArgs &args, int row)
{
    DataEnv::instance().execute(QStringLiteral("FDTransFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), cell(row, ColBatch), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(grdData->cellQtyInUnit(row, ColThQty)), args.withTrans, args.operId,
                                 QVariant::fromValue(grdData->cellMoney(row, ColSale)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColThPrice)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColCost)), cell(row, ColUseful),
                                 GetItemCode(cell(row, ColToStock)), GetItemCode(cell(row, ColStock))});
}

bool FrmFdTh::SaveReturnBill(int ownTrans)
{
    return SaveBill(ownTrans);
}

bool FrmFdTh::CheckReturnBill(int withTrans)
{
    return CheckBill(withTrans);
}

// Returns true or throws; it does not answer false. An exception that is not a DbError passes to
// the caller without being logged here.
bool FrmFdTh::applyCheck(int)
{
    try {
        // The server reads the road, the stores and the confirmation from
        // the bill; it works inside the caller's transaction.
        DataEnv::instance().execute(QStringLiteral("FDTransFormCheck"),
                                    {txtFormNo->text().trimmed(), TxtDbFormno->text().trimmed(), 0, gCurUser.UserID,
                                     m_ownType});
        return true;
    } catch (const DbError &e) {
        // Written once the transaction has ended, like the messages.
        const QString text = e.text();
        const QStringList errors = e.dbErrors();
        // The text and the errors are captured by value because the exception is gone when this
        // runs. The pointer given to WriteErrLog points to the lambda's own copy of the list.
        notify([text, errors] {
            WriteErrLog(QStringLiteral("frmFdTh"), QStringLiteral("check"), text, errors.isEmpty() ? nullptr : &errors);
        });
        // The same exception goes on to the caller, who holds the transaction and has to learn
        // that the check failed.
        throw;
    }
}

bool FrmFdTh::SaveAndOfferCheck()
{
    return saveThenOfferCheck(1);
}

void FrmFdTh::cmdSave_Click()
{
    // A quantity still in the cell editor has to reach the grid before the lines are tested and
    // written. If it is refused, nothing is saved.
    if (!commitPendingEdit())
        return;
    saveClickThenOfferCheck();
}

bool FrmFdTh::saveAnswered()
{
    return SaveAndOfferCheck();
}

// ------------------------------------------------------------------ browse, load, print

void FrmFdTh::browseBills()
{
    try {
        // The two number lists run in step, with one entry for each of the six columns. The chosen
        // number goes to LoadReturnBill, which shows its own errors.
        browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowFHForm"), QVariantList{}).rows; }, Caption,
                      {1500, 1500, 1200, 1200, 1300, 1300}, {1, 1, 1, 7, 4, 1},
                      [this](const QString &no) { LoadReturnBill(no); });
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void FrmFdTh::LoadReturnBill(const QString &formNo)
{
    // Hands loadBillWith the parts that differ for this bill: the two queries, and the functions
    // that show the heading, a line and the finished bill.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadFhForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadFhFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("TransFormNO")).trimmed());
        const QString ac = head.text(0, QStringLiteral("AcFormNO")).trimmed();
        TxtDbFormno->setText(ac);
        // Both fields get the stored number, so leaving the number field afterwards is not taken
        // as a newly typed confirmation.
        txtJHFormNo->setText(ac);
        const QVariant d = head.value(0, QStringLiteral("CreateDate"));
        // The value may arrive as a date with a time or as a plain date; the date alone is shown.
        dtpCreateDate->setDate(d.userType() == QMetaType::QDateTime ? d.toDateTime().date() : d.toDate());
        const QString ghs = head.text(0, QStringLiteral("GHS")).trimmed();
        int i = -1;
        // Stores are matched by code, so one whose name has changed since the bill was saved is
        // still found. The first match ends the search.
        for (int k = 0; k < cboGHS->count() && i < 0; ++k)
            if (GetItemCode(cboGHS->itemText(k)) == GetItemCode(ghs))
                i = k;
        cboGHS->setCurrentIndex(i);
        // A store that is no longer in the list is shown as stored. This follows
        // setCurrentIndex(-1), which empties the text.
        if (i < 0)
            cboGHS->setEditText(ghs);
        // Without this the next click on the same store would look like a change and drop the
        // loaded lines.
        rememberStore();
        txtMemo->setText(head.text(0, QStringLiteral("Remark")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("Users")).trimmed());
    };
    load.showLine = [this](const RowSet &lines, int i, int r) {
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        auto money = [&](const char *name) { return Money::fromStored(lines.value(i, QString::fromLatin1(name))); };
        const Money per = money("PerUnit");
        showDrugCells(r, lines, i, QStringLiteral("MediClass"));
        grdData->setCellMoney(r, ColJhPrice, money("JHPrice"), 3);
        grdData->setCellMoney(r, ColJhQty, money("JHQuan"), 3);
        grdData->setCellMoney(r, ColThPrice, money("ThPrice"), 3);
        grdData->setCellQty(r, ColThQty, money("THMin"), per, 3);
        // The amount is shown as stored and not multiplied again, so the total agrees with the
        // saved bill.
        grdData->setCellMoney(r, ColThMoney, money("ThMoney"), 2);
        setCell(r, ColBatchSale, t("BatchSale"));
        // Without a returnable quantity the cell stays unset rather than showing zero. perUnit
        // then finds the factor in the stock or returned quantity cell.
        if (!lines.value(i, QStringLiteral("AllowMin")).isNull())
            grdData->setCellQty(r, ColAllow, money("AllowMin"), per, 3);
        setCell(r, ColStock, t("stock"));
        setCell(r, ColToStock, t("Fromstock"));
        grdData->setCellMoney(r, ColSale, money("saleprice"), 2);
        grdData->setCellMoney(r, ColCost, money("CostPrice"), 3);
    };
    load.shown = [this](const RowSet &, const RowSet &lines) {
        // The stock query reads its arguments from the cells, so it runs after the lines are
        // shown. Record 0 stands in grid row 1, hence i + 1.
        for (int i = 0; i < lines.count(); ++i)
            setStockCell(i + 1);
        UpdateTotal();
    };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void FrmFdTh::cmdPrint_Click()
{
    printBillOrRecord([this](const QString &no) { PrintReturnBill(no); });
}

void FrmFdTh::PrintReturnBill(const QString &formNo)
{
    // The number is passed in; the date, title, user and store are read from the window, so the
    // bill to be printed must be the one shown.
    TransferPrint::Inputs in;
    in.formNo = formNo;
    in.billDate = dtpCreateDate->date();
    in.title = lblShopName->text();
    in.users = txtUsers->text().trimmed();
    in.toStore = cboGHS->currentText().trimmed();
    in.caption = windowTitle();
    TransferPrint::printTransferBill(this, conn(), in);
}
