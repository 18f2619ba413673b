/*
 * Takes payments against open bills, either whole bill by whole bill or drug line by drug line
 * within one source bill. A chosen partner decides which bills may be settled, and each amount
 * typed is split into a settled part, a part left open and a written-off part that together make
 * up the due. A base window holds the partner box, the split, the total, loading and printing. The
 * two derived windows supply the grid columns, the tests before saving and the procedure
 * arguments. Both work from a settings structure, which must be in place before the grid is built.
 */
#include "SettleEntry.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RowSet.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
Money absM(Money m)
{
    return m < Money() ? -m : m;
}

Connection &settleConn()
{
    return DataEnv::instance().Conn();
}

QVariant mv(Money m)
{
    return QVariant::fromValue(m);
}

QString day(const QVariant &v)
{
    // A null or invalid date gives an empty string, so the cell stays blank.
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Enter in a partner box: the typed text looked up, then the choice taken.
bool isEnter(QEvent *event)
{
    // The type is tested before the cast, which is valid for key events only. Return is the main
    // key and Enter the keypad's, and both count.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}

Money typedSettleAmount(const QString &text)
{
    // Rounded to two places before any comparison with the due, so the split works on the same
    // amount that is later shown.
    return leadingMoney(text.trimmed()).rounded(2);
}

// Splits a due so that settle + last + erase equals it. With 100 due, typing 120 settles 100.
// Typing 80 asks about the missing 20: Yes writes it off as erase, No leaves it open as last, and
// Cancel returns nothing, so the caller must leave the line alone.
std::optional<SettleSplit> splitSettlement(Money typed, Money due, bool isReturn)
{
    // A return bill owes in the other direction, so its amount is made negative whichever sign was
    // typed. With -50 due, typing 30 gives -30 and a remainder of -20, while typing 60 gives -60,
    // which is cut to -50.
    const Money v = isReturn ? -absM(typed) : typed;
    SettleSplit s{v, Money(), Money()};
    // Never more than is owed: an amount beyond the due, in the due's
    // direction, is cut to the due.
    if (isReturn ? v <= due : v >= due) {
        s.settle = due;
        return s;
    }
    const int answer = Msg::box(QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？"),
                                Msg::YesNoCancel | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"));
    if (answer == Msg::AnsYes)
        s.erase = due - v;
    else if (answer == Msg::AnsNo)
        s.last = due - v;
    else
        return std::nullopt;
    return s;
}

// Reads the dues again, writes them into the grid and returns the rows whose due differs from the
// one shown. A due of 100 that is now 60 is listed. One that is now 0 is stored but not listed, so
// the caller has to test for zero itself. A DbError from a read goes on to the caller.
QVector<int> refreshDues(FlexGrid *g, const QString &query, int colForm, int colDue)
{
    QVector<int> changed;
    if (g->textMatrix(1, colForm).trimmed().isEmpty())
        return changed;
    // All read first: a failed read leaves every line as it was, so a due
    // changed meanwhile is still found at the next save.
    QVector<Money> dues;
    // The last grid row is the blank entry line, so the lines run from 1 to rows() - 2. The list
    // of dues counts from 0, hence r - 1 in the second loop.
    for (int r = 1; r <= g->rows() - 2; ++r) {
        const RowSet rs = DataEnv::instance().open(query, {g->textMatrix(r, colForm).trimmed()});
        dues << (rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))));
    }
    for (int r = 1; r <= g->rows() - 2; ++r) {
        const Money due = dues.at(r - 1);
        if (due != g->cellMoney(r, colDue) && !due.isZero())
            changed << r;
        g->setCellMoney(r, colDue, due);
    }
    return changed;
}

// Tells sale from return by the first two characters of the number, ignoring case. A number of
// neither kind gives an empty string, which callers take as not settleable here.
QString settleKindOf(const SettlePartner &p, const QString &formNo)
{
    const QString k = formNo.trimmed().left(2).toUpper();
    return k == p.saleKind || k == p.returnKind ? k : QString();
}

// ============================================================ both windows

SettleWindow::SettleWindow(QWidget *parent) : BillWindow(parent) {}

void SettleWindow::buildPartnerBox(const SettleSpec &spec)
{
    // Only the address is kept, so the structure must live as long as the window. Both derived
    // windows therefore pass their own member copy and not the parameter they were given.
    m_settle = &spec;
    lblFormNO->setText(QStringLiteral("结款单号:"));
    lblDate->setText(QStringLiteral("结款日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));
    cboPartner = new QComboBox(fraFormInfo);
    cboPartner->setObjectName(spec.partner.boxName);
    cboPartner->setEditable(true);
    // Text confirmed with Enter is not added to the list, which keeps holding just the partners it
    // was filled with.
    cboPartner->setInsertPolicy(QComboBox::NoInsert);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    // Qt sends activated for a choice made by the user, not for setCurrentIndex. The box can thus
    // be put back from code without running partnerClick again.
    connect(cboPartner, qOverload<int>(&QComboBox::activated), this, [this](int) { partnerClick(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) printSettlement(); });
    for (QObject *o : {static_cast<QObject *>(cboPartner), static_cast<QObject *>(cboPartner->lineEdit()),
                       static_cast<QObject *>(txtMemo)})
        o->installEventFilter(this);
    if (spec.partner.fill)
        spec.partner.fill(cboPartner);
}

// Prefers the partner last accepted by takePartner or loaded with a bill over text typed since.
// The box itself is read only while no partner has been accepted.
QString SettleWindow::partnerCode() const
{
    return GetItemCode(m_lastPartner.isEmpty() ? cboPartner->currentText().trimmed() : m_lastPartner);
}

// The columns must exist before the base class sets up the grid. The total is worked out last so
// that the label matches the new lines.
void SettleWindow::newGrid()
{
    grdData->setCols(m_settle->columns.size());
    SetGridStyle(grdData);
    IniGridCols(grdData, m_settle->columns);
    BillWindow::newGrid();
    ShowTotal();
}

void SettleWindow::ShowTotal()
{
    Money sum;
    // With no key in the first line there is nothing to add, and the label shows 0.00.
    if (!grdData->textMatrix(1, keyColumn()).trimmed().isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            sum += grdData->cellMoney(r, settleColumn());
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

// Turns the typed text into the three amounts of the line. On false the edit has been cancelled
// and the cells keep their old amounts, so the caller must stop there without touching total or
// state.
bool SettleWindow::enterSettled(QString &value, int row, bool isReturn)
{
    FlexGrid *g = grdData;
    const Money typed = typedSettleAmount(value);
    // With refuseNegative set, zero passes and a minus amount is refused. Without it only zero is
    // refused here, and the sign is left to the split and to Test.
    if (m_settle->refuseNegative ? typed < Money() : typed.isZero()) {
        ShowMsg(QStringLiteral("结款金额"), 11);
        mclsEdit->CancelInput();
        return false;
    }
    const auto split = splitSettlement(typed, g->cellMoney(row, dueColumn()), isReturn);
    if (!split) {
        mclsEdit->CancelInput();
        return false;
    }
    // The caller's text is replaced by the amount really settled: 120 typed against 100 due comes
    // back as 100.00.
    value = split->settle.toString(2);
    g->setCellMoney(row, settleColumn(), split->settle);
    g->setCellMoney(row, lastColumn(), split->last);
    g->setCellMoney(row, eraseColumn(), split->erase);
    return true;
}

// Accepts the partner now in the box and returns whether it holds. Choosing the same partner again
// is accepted without a question. If unsaved lines exist the user is asked first: No goes on
// without saving, while Cancel or a failed save puts the old partner back and returns false.
bool SettleWindow::takePartner()
{
    // Text and index are read before anything else, because starting a new bill empties the box
    // through forgetPartner. They are put back from these copies.
    const QString now = cboPartner->currentText().trimmed();
    const int index = cboPartner->currentIndex();
    if (now == m_lastPartner)
        return true;
    if (changed() && !m_lastPartner.isEmpty()) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1))) {
            // The index goes first, as setting it also replaces the edit text. The text set
            // afterwards keeps a partner that is not in the list, whose index is -1.
            cboPartner->setCurrentIndex(m_lastPartnerIndex);
            cboPartner->setEditText(m_lastPartner);
            return false;
        }
    }
    // Another partner starts a new bill: the lines and the number of a
    // saved one do not belong to it.
    if (!txtFormNo->text().isEmpty() || state() != 1 || changed()) {
        setChanged(false);
        SetState(1);
        cboPartner->setCurrentIndex(index);
        cboPartner->setEditText(now);
    }
    // Must come after SetState, since the new bill clears the remembered partner.
    m_lastPartner = now;
    m_lastPartnerIndex = index;
    return true;
}

// Shows a partner and counts it as accepted, so that takePartner does not see a change when a
// loaded bill brings its own partner. A text missing from the list gets index -1 and is still
// shown.
void SettleWindow::rememberPartner(const QString &text)
{
    m_lastPartner = text;
    m_lastPartnerIndex = cboPartner->findText(text);
    cboPartner->setCurrentIndex(m_lastPartnerIndex);
    cboPartner->setEditText(text);
}

// Clearing the remembered name as well makes the next choice count as a first one, which
// takePartner accepts without offering to save.
void SettleWindow::forgetPartner()
{
    cboPartner->setCurrentIndex(-1);
    cboPartner->setEditText(QString());
    m_lastPartner.clear();
    m_lastPartnerIndex = -1;
}

void SettleWindow::lookUpPartner()
{
    if (m_settle->partner.search)
        m_settle->partner.search(cboPartner);
    // Called directly because a search that fills the box from code does not send activated.
    partnerClick();
}

void SettleWindow::showLoadedHeader(const RowSet &head, const QString &noColumn)
{
    txtFormNo->setText(head.text(0, noColumn).trimmed());
    dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
    rememberPartner(head.text(0, m_settle->loadPartner).trimmed());
    txtMemo->setText(head.text(0, QStringLiteral("Memo")));
    txtUsers->setText(head.text(0, QStringLiteral("Users")));
}

// Only a return of 0 from the command counts as checked.
bool SettleWindow::applyCheck(int)
{
    return DataEnv::instance().execute(m_settle->checkCommand, {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool SettleWindow::cellFilled(int row, int col) const
{
    // An amount of zero counts as empty although the cell may show 0.00 as text.
    if (col == settleColumn())
        return !grdData->cellMoney(row, col).isZero();
    return BillWindow::cellFilled(row, col);
}

bool SettleWindow::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void SettleWindow::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

void SettleWindow::browseBills()
{
    browseAndLoad([this] { return Procedures::call(settleConn(), m_settle->browseProc, QVariantList{}).rows; }, windowTitle(),
                  m_settle->browseWidths, m_settle->browseAligns, [this](const QString &no) { LoadBill(no); });
}

// Prints the rows read from the database for the number shown, under captions taken from the
// window. If the read fails, its message is shown and nothing is printed.
void SettleWindow::printSettlement()
{
    const SettlePrint &p = m_settle->print;
    const QString no = txtFormNo->text().trimmed();
    RowSet rows;
    try {
        rows = DataEnv::instance().open(p.data, {no});
    } catch (const DbError &e) {
        Msg::info(e.text());
        return;
    }
    const QString partner = cboPartner->currentText().trimmed();
    const QString oper = txtUsers->text().trimmed();
    SettleCaptions captions{
        {QStringLiteral("LblShopName"), lblShopName->text()},
        {p.noLabel, QStringLiteral("结款单号：") + no},
        {QStringLiteral("Lbl结款日期"), QStringLiteral("结款日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"))},
        {p.partnerLabel, m_settle->partner.caption + QStringLiteral("：") + (p.partnerNameOnly ? GetItemName(partner) : partner)},
        {QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + (p.operatorCodeOnly ? GetItemCode(oper) : oper)}};
    // The derived window appends its own captions after the common ones.
    addPrintCaptions(captions);
    // The button stays off while the print runs. The error is caught and logged before the last
    // line, so a failed print does not leave it off.
    SetCmdEnabled(cmdPrint, false);
    try {
        showPrint(p, captions, rows);
    } catch (const std::exception &e) {
        WriteErrLog(config().errModule, QStringLiteral("cmdprint_Click"), QString::fromUtf8(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}

// ============================================================ by bill

SettleByBillWindow::SettleByBillWindow(QWidget *parent) : SettleWindow(parent) {}

void SettleByBillWindow::initSettle(const SettleByBillSpec &spec, const BillConfig &config)
{
    // The copy is made first, since buildPartnerBox keeps a pointer to it. initWindow comes after
    // the boxes, because setting up a new bill uses the partner and memo boxes.
    m_spec = spec;
    buildPartnerBox(m_spec);
    auto *box = new QGridLayout(fraFormInfo);
    box->setContentsMargins(4, 2, 4, 2);
    box->addWidget(new QLabel(spec.partner.caption + QLatin1Char(':'), fraFormInfo), 0, 0);
    box->addWidget(cboPartner, 0, 1);
    box->addWidget(new QLabel(QStringLiteral("备注:"), fraFormInfo), 1, 0);
    box->addWidget(txtMemo, 1, 1);
    fraFormInfo->resize(fraFormInfo->width(), 64);
    initWindow(config);
    // A bill number typed that is no open bill reaches the line entry, which
    // names it in its own message.
    mclsEdit->KeepUnlisted = true;
}

// A number of neither kind is treated like a sale, so its amount keeps the sign typed.
bool SettleByBillWindow::isReturn(const QString &formNo) const
{
    return settleKindOf(m_spec.partner, formNo) == m_spec.partner.returnKind;
}

// Opens the editor for the current cell. Only the bill and settled columns can be edited, and a
// line needs its bill before its amount, so a key in another column of a blank line leads back to
// the bill column.
void SettleByBillWindow::grdData_KeyPress(short &key)
{
    if (m_openBills.isEmpty())
        return;
    if (cboPartner->currentText().trimmed().isEmpty()) {
        ShowMsg(m_spec.partner.caption, 1);
        cboPartner->setFocus();
        return;
    }
    // isHidden asks about the mark itself and not its parents, so the answer holds even while the
    // window is not on screen.
    if (!imgCheck->isHidden())
        return;
    const int r = grdData->row();
    const int c = grdData->col();
    if (c != ColForm && grdData->textMatrix(r, ColForm).trimmed().isEmpty()) {
        ShowMsg(m_spec.keyItem, 1);
        moveTo(r, ColForm);
        return;
    }
    if (c == ColForm) {
        // A bill taken on another line is not offered again.
        QStringList offered;
        for (const QString &no : std::as_const(m_openBills))
            if (!billOnOtherLine(no.trimmed(), r))
                offered << no;
        mclsEdit->ShowComboBox(key, &offered, 1, 20, true);
    }
    else if (c == ColSettle)
        mclsEdit->ShowText(key, 3, 0, false, false);
}

// The comparison is exact, so the number has to be passed in trimmed. The row being edited is left
// out, or a line would clash with itself.
bool SettleByBillWindow::billOnOtherLine(const QString &formNo, int row) const
{
    for (int r = 1; r < grdData->rows(); ++r)
        if (r != row && grdData->textMatrix(r, ColForm).trimmed() == formNo)
            return true;
    return false;
}

// Takes a finished cell. A bill number is checked against the database and fills the line, and an
// amount goes through enterSettled. Refused input returns early, leaving total and state as they
// were.
void SettleByBillWindow::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // Compatibility normalization turns full-width characters into plain ones, so digits typed as
    // １２ are read as 12.
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    if (col == ColForm) {
        value = value.trimmed().toUpper();
        // Confirming the bill already on the line only moves on. Reading it again would wipe the
        // amounts typed for it.
        if (!value.isEmpty() && value == g->textMatrix(row, ColForm).trimmed()) {
            moveTo(row, ColSettle);
            return;
        }
        RowSet rs;
        try {
            // A failed read leaves the set empty and ends in the same message as a bill that is
            // not open.
            rs = DataEnv::instance().open(m_spec.billInfo, {value});
        } catch (const DbError &) {
        }
        // Only the chosen partner's open bills are settled here.
        const QString partner = cboPartner->currentText().trimmed();
        if (rs.isEmpty() || rs.text(0, m_spec.partner.column).trimmed() != GetItemCode(partner)) {
            Msg::info(m_spec.partner.caption + QStringLiteral("‘") + partner + QStringLiteral("’不存在‘") + value
                      + QStringLiteral("’未结款单据！！"));
            mclsEdit->CancelInput();
            return;
        }
        if (billOnOtherLine(value, row)) {
            // The grid's own words for a key entered twice, under the column's caption.
            Msg::info(g->textMatrix(0, ColForm) + QStringLiteral("为‘") + value + QStringLiteral("’的药品已存在，请重新输入！！"));
            mclsEdit->CancelInput();
            return;
        }
        // The number is taken as the database spells it, so later comparisons between lines match.
        value = rs.text(0, QStringLiteral("FormNo")).trimmed();
        g->setTextMatrix(row, ColForm, value);
        g->setTextMatrix(row, ColDate, day(rs.value(0, QStringLiteral("CreateDate"))));
        g->setCellMoney(row, ColMoney, Money::fromStored(rs.value(0, QStringLiteral("FormMoney"))));
        g->setCellMoney(row, ColDue, Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))));
        // The line may have held another bill before, and amounts split from that bill's due must
        // not stay beside the new one.
        for (int c : {ColSettle, ColLast, ColErase})
            g->setCellMoney(row, c, Money());
        billTaken(row, value);
        moveTo(row, ColSettle);
        // Keeps one blank line at the end, on which the loops up to rows() - 2 rely. Filling row 1
        // of a two-row grid makes it three rows, and those loops then cover exactly row 1.
        if (row == g->rows() - 1) {
            g->setRows(g->rows() + 1);
            g->setRowHeight(g->rows() - 1, g->rowHeight(0));
        }
        SetRowNo(g, true);
    } else if (col == ColSettle) {
        if (!enterSettled(value, row, isReturn(g->textMatrix(row, ColForm))))
            return;
        moveTo(std::min(row + 1, g->rows() - 1), ColForm);
    }
    ShowTotal();
    SetState(8);
}

// Fills the list offered in the bill column. An empty box is no error and leaves the list alone. A
// failed read looks the same as a partner with nothing open: message, empty list and false.
bool SettleByBillWindow::LoadOpenBillNos()
{
    const QString text = cboPartner->currentText().trimmed();
    if (text.isEmpty())
        return true;
    m_openBills.clear();
    RowSet rs;
    try {
        rs = DataEnv::instance().open(m_spec.openBills, {GetItemCode(text)});
    } catch (const DbError &) {
    }
    for (int i = 0; i < rs.count(); ++i)
        m_openBills << rs.text(i, QStringLiteral("FormNo"));
    if (m_openBills.isEmpty()) {
        Msg::info(m_spec.partner.caption + QStringLiteral("‘") + text + QStringLiteral("’没有未结款单据！！"));
        return false;
    }
    return true;
}

void SettleByBillWindow::partnerClick()
{
    // If the change of partner was declined, the old partner is back in the box and the list still
    // fits it.
    if (takePartner())
        LoadOpenBillNos();
}

// An empty box opens its list, a partner with open bills passes on to the memo, and one without
// keeps the focus in the box.
void SettleByBillWindow::partnerEnter()
{
    lookUpPartner();
    if (cboPartner->currentText().trimmed().isEmpty()) {
        if (cboPartner->count() > 0)
            cboPartner->showPopup();
    } else if (!m_openBills.isEmpty()) {
        txtMemo->setFocus();
    }
}

// Sees the keys before the boxes do. Returning true swallows the key, which for Tab also stops the
// focus from moving on.
bool SettleByBillWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The box and its inner edit are both watched, so either can be the source. The box is tested
    // for null first, as events can arrive before it has been built.
    const bool inBox = watched == cboPartner || (cboPartner && watched == cboPartner->lineEdit());
    const bool rightTakes = inBox && m_spec.partner.rightTakes && event->type() == QEvent::KeyPress
                            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Right;
    if ((isEnter(event) || rightTakes) && inBox) {
        partnerEnter();
        return true;
    }
    // Into the first cell of the lines, not wherever the grid's cursor stood
    // (the row-number column of a new bill, where a typed value is no line's).
    if (isEnter(event) && watched == txtMemo) {
        enterGrid();
        return true;
    }
    // Leaving the box with Tab takes the partner typed; one with nothing
    // open keeps the focus, as there is nothing to settle with it.
    if (inBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            MatchComboText(cboPartner);
            partnerClick();
            if (!cboPartner->currentText().trimmed().isEmpty() && m_openBills.isEmpty())
                return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

void SettleByBillWindow::stateChanged(int st)
{
    if (st == 1) {
        fraDJ->setEnabled(false);
        txtMemo->clear();
        forgetPartner();
        // The offered bills belong to the partner just cleared, so they go with it.
        m_openBills.clear();
        ShowTotal();
        // A new settlement starts at the client.
        cboPartner->setFocus();
    }
}

// Clears the amounts of each line whose due changed, because they were split from the old one. If
// 100 settled in full now has 60 due, keeping 100 would settle more than is owed.
QVector<int> SettleByBillWindow::RefreshRestMoney()
{
    const QVector<int> changed = refreshDues(grdData, m_spec.billInfo, ColForm, ColDue);
    for (int r : changed)
        for (int c : {ColSettle, ColLast, ColErase})
            grdData->setCellMoney(r, c, Money());
    if (!changed.isEmpty())
        ShowTotal();
    return changed;
}

// Runs before saving and puts the cursor on the first line refused. The dues are read again before
// the lines are tested, so each amount is compared with what is owed now.
bool SettleByBillWindow::Test()
{
    if (cboPartner->currentText().trimmed().isEmpty()) {
        ShowMsg(m_spec.partner.caption, 1);
        cboPartner->setFocus();
        return false;
    }
    FlexGrid *g = grdData;
    if (g->textMatrix(1, ColForm).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        g->setFocus();
        return false;
    }
    QVector<int> changed;
    try {
        changed = RefreshRestMoney();
    } catch (const DbError &e) {
        Msg::info(e.text());
        return false;
    }
    // Another settlement of a bill was checked since its amounts were typed:
    // they are asked for again against the due now owed.
    if (!changed.isEmpty()) {
        QStringList bills;
        for (int r : changed)
            bills << QStringLiteral("‘") + g->textMatrix(r, ColForm).trimmed() + QStringLiteral("’");
        Msg::info(QStringLiteral("单据") + bills.join(QStringLiteral("、"))
                  + QStringLiteral("的应结金额已改变，已重新读取，请重新输入结款金额！！"));
        SetState(8);
        failAt(changed.first(), ColSettle);
        return false;
    }
    for (int r = 1; r <= g->rows() - 2; ++r) {
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            failAt(r, col);
            return false;
        };
        const QString no = g->textMatrix(r, ColForm).trimmed();
        if (no.isEmpty())
            return refuse(m_spec.noBillText, ColForm);
        // Return bills are left out, as their settled amounts are negative.
        if (!isReturn(no) && g->cellMoney(r, ColSettle) <= Money())
            return refuse(QStringLiteral("结款金额不能小于或等于零！！"), ColSettle);
        const Money due = g->cellMoney(r, ColDue);
        // Catches a bill fully settled elsewhere in the meantime, which the refresh stores as 0
        // but does not list as changed.
        if (due.isZero())
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’应结金额为0！！"), ColForm);
        // Sizes are compared so that one test serves both signs. With 100 due, 80 settled and 20
        // written off pass, while 90 and 20 make 110 and are refused.
        if (absM(g->cellMoney(r, ColSettle)) + absM(g->cellMoney(r, ColErase)) > absM(due))
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’结款金额大于应结金额！！"), ColSettle);
        // What stays open is the rest of the due just read.
        g->setCellMoney(r, ColLast, due - g->cellMoney(r, ColSettle) - g->cellMoney(r, ColErase));
    }
    return true;
}

// The totals keep their signs: a bill of 100 and a return of -30 add up to 70. The procedure takes
// its arguments by position, so addHeaderArgs comes after the fixed ones.
void SettleByBillWindow::saveHeader(const BillSaveArgs &a)
{
    Money rest, settle, last, erase;
    for (int r : lineRows()) {
        rest += grdData->cellMoney(r, ColDue);
        settle += grdData->cellMoney(r, ColSettle);
        last += grdData->cellMoney(r, ColLast);
        erase += grdData->cellMoney(r, ColErase);
    }
    QVariantList args{a.formNo, partnerCode(), mv(rest), mv(settle), mv(last), mv(erase), a.operId, txtMemo->text().trimmed(),
                      a.newEdit, 0};
    addHeaderArgs(args);
    Procedures::call(settleConn(), m_spec.headerProc, args);
}

void SettleByBillWindow::saveLine(const BillSaveArgs &a, int r)
{
    // Due, settled and open go as sizes, the write-off with its sign.
    FlexGrid *g = grdData;
    // A return with -50 due, -30 settled and -20 written off is sent as 50, 30, 0 and -20.
    Procedures::call(settleConn(), m_spec.lineProc,
                     {a.formNo, g->textMatrix(r, ColForm).trimmed(), mv(absM(g->cellMoney(r, ColDue))),
                      mv(absM(g->cellMoney(r, ColSettle))), mv(absM(g->cellMoney(r, ColLast))), mv(g->cellMoney(r, ColErase)),
                      a.operId, 0});
}

void SettleByBillWindow::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [this](const QString &no) { return DataEnv::instance().open(m_spec.loadHeader, {no}); };
    load.lines = [this](const QString &no) { return DataEnv::instance().open(m_spec.loadLines, {no}); };
    load.showHeader = [this](const RowSet &head) { showLoadedHeader(head, m_spec.loadNo); };
    load.showLine = [this](const RowSet &lines, int i, int r) {
        FlexGrid *g = grdData;
        g->setTextMatrix(r, ColForm, lines.text(i, QStringLiteral("FormNo")));
        g->setTextMatrix(r, ColDate, day(lines.value(i, QStringLiteral("CreateDate"))));
        const QStringList cols{m_spec.loadMoney, QStringLiteral("RestMoney"), QStringLiteral("SettleMoney"),
                               QStringLiteral("LastMoney"), QStringLiteral("EraseMoney")};
        // The names follow the order of the grid columns starting at ColMoney. Those five columns
        // must stay next to each other in this order, or amounts land under the wrong heading.
        for (int k = 0; k < cols.size(); ++k)
            g->setCellMoney(r, ColMoney + k, Money::fromStored(lines.value(i, cols.at(k))));
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    loadBillWith(formNo, load);
}

// ============================================================ by drug line

SettleByLineWindow::SettleByLineWindow(QWidget *parent) : SettleWindow(parent) {}

void SettleByLineWindow::initSettle(const SettleByLineSpec &spec, const BillConfig &config)
{
    m_spec = spec;
    buildPartnerBox(m_spec);
    txtJHFormNo = new QLineEdit(fraFormInfo);
    txtJHFormNo->setObjectName(QStringLiteral("txtJHFormNo"));
    txtJHFormNo->installEventFilter(this);
    cmdBrowJTH = new QPushButton(QStringLiteral("检索(&F)"), fraFormInfo);
    cmdBrowJTH->setObjectName(QStringLiteral("cmdBrowJTH"));
    // In a dialog Qt lets an auto-default button answer Enter, which here has its own meaning in
    // the boxes.
    cmdBrowJTH->setAutoDefault(false);
    connect(cmdBrowJTH, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrowJTH_Click(); });
    auto *box = new QGridLayout(fraFormInfo);
    box->setContentsMargins(4, 2, 4, 2);
    box->addWidget(new QLabel(spec.partner.caption + QLatin1Char(':'), fraFormInfo), 0, 0);
    box->addWidget(cboPartner, 0, 1);
    box->addWidget(new QLabel(spec.billLabel, fraFormInfo), 0, 2);
    box->addWidget(txtJHFormNo, 0, 3);
    box->addWidget(cmdBrowJTH, 0, 4);
    box->addWidget(new QLabel(spec.memoLabel, fraFormInfo), 1, 0);
    box->addWidget(txtMemo, 1, 1, 1, 4);
    fraFormInfo->resize(fraFormInfo->width(), 64);
    initWindow(config);
}

QString SettleByLineWindow::billKind(const QString &formNo) const
{
    return settleKindOf(m_spec.partner, formNo);
}

// Gives the due for lines fresh from a source bill. A saved settlement shows its stored due
// instead and does not pass through here.
Money SettleByLineWindow::offeredDue(const RowSet &lines, int index) const
{
    return Money::fromStored(lines.value(index, QStringLiteral("restmoney")));
}

bool SettleByLineWindow::isReturnBill() const
{
    // Goes by the bill whose lines are shown, not by the box, which may hold a number typed but
    // not yet taken.
    return billKind(m_shownBill) == m_spec.partner.returnKind;
}

void SettleByLineWindow::grdData_KeyPress(short &key)
{
    if (cboPartner->currentText().trimmed().isEmpty()) {
        ShowMsg(m_spec.partner.caption, 1);
        cboPartner->setFocus();
        return;
    }
    if (!imgCheck->isHidden())
        return;
    // After the last amount the cursor stands on the blank line, so the next key there leads to
    // the save button.
    if (grdData->textMatrix(grdData->row(), ColMedi).trimmed().isEmpty()) {
        cmdSave->setFocus();
        return;
    }
    if (grdData->col() == ColSettle)
        mclsEdit->ShowText(key, 3, 0, false, false);
}

void SettleByLineWindow::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    if (col == ColSettle) {
        if (!enterSettled(value, row, isReturnBill()))
            return;
        moveTo(std::min(row + 1, g->rows() - 1), ColSettle);
    }
    ShowTotal();
    SetState(8);
}

// Only accepts the partner. The source bill is chosen separately, by number or with the browse
// button.
void SettleByLineWindow::partnerClick()
{
    takePartner();
}

// True means the current lines may be replaced: nothing changed, the user gave them up, or they
// were saved. Any other answer, or a failed save, returns false.
bool SettleByLineWindow::saveBeforeBill()
{
    if (!changed())
        return true;
    const short answer = ShowMsg(QString(), 10);
    return answer == Msg::AnsNo || (answer == Msg::AnsYes && saveThenOfferCheck(1));
}

void SettleByLineWindow::cmdBrowJTH_Click()
{
    if (!saveBeforeBill())
        return;
    const QString text = cboPartner->currentText().trimmed();
    if (text.isEmpty()) {
        ShowMsg(m_spec.partner.caption, 1);
        cboPartner->setFocus();
        return;
    }
    // A cancelled picker empties the bill box: the lines shown then belong to
    // no bill, and a save asks for one.
    LoadBillLines(pickBill(GetItemCode(text)));
    txtMemo->setFocus();
}

// Fills the columns shared by a fresh source bill and a saved settlement, so both queries must
// deliver these names. The due and its three parts are left to the caller.
void SettleByLineWindow::showDrugLine(const RowSet &lines, int i, int r)
{
    FlexGrid *g = grdData;
    auto money = [&](const char *col) { return Money::fromStored(lines.value(i, QString::fromLatin1(col))); };
    for (const auto &[col, name] : {std::pair{ColMedi, "mediid"}, std::pair{ColName, "mediname"}, std::pair{ColSpec, "spec"},
                                    std::pair{ColBatch, "batchno"}, std::pair{ColFactory, "factory"}, std::pair{ColUnit, "unit"}})
        g->setTextMatrix(r, col, lines.text(i, QString::fromLatin1(name)));
    g->setTextMatrix(r, ColQty, money("quantity").toString(3));
    g->setCellMoney(r, ColMoney, money("formmoney"));
}

// Replaces the lines with those of a source bill. A number of neither kind clears m_shownBill but
// leaves the grid, and Test then refuses to save. A bill with nothing open, or one that cannot be
// read, leaves the lines shown and their bill in force.
bool SettleByLineWindow::LoadBillLines(const QString &formNo)
{
    const QString no = formNo.trimmed();
    txtJHFormNo->setText(no);
    if (billKind(no).isEmpty()) {
        m_shownBill.clear();
        return false;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(m_spec.sourceLines, sourceArgs(no));
    } catch (const DbError &) {
    }
    if (rs.isEmpty()) {
        Msg::info(m_spec.nothingOpen, QStringLiteral("提示："));
        // The box names the bill whose lines the grid shows.
        txtJHFormNo->setText(m_shownBill);
        return false;
    }
    m_shownBill = no;
    takeLines(rs.count(), [&](int i, int r) {
        FlexGrid *g = grdData;
        showDrugLine(rs, i, r);
        const Money due = offeredDue(rs, i);
        g->setCellMoney(r, ColDue, due);
        // With offerInFull a due of 100 starts as 100 settled and 0 open, otherwise as 0 settled
        // and 100 open. Either way the parts add up to the due before anything is typed.
        g->setCellMoney(r, ColSettle, m_spec.offerInFull ? due : Money());
        g->setCellMoney(r, ColErase, Money());
        g->setCellMoney(r, ColLast, m_spec.offerInFull ? Money() : due);
        lineShown(rs, i, r, false);
    });
    ShowTotal();
    return true;
}

bool SettleByLineWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnter(event)) {
        if (watched == txtJHFormNo) {
            billBoxEnter();
            return true;
        }
        if (watched == cboPartner || watched == cboPartner->lineEdit()) {
            lookUpPartner();
            if (!cboPartner->currentText().trimmed().isEmpty())
                txtJHFormNo->setFocus();
            return true;
        }
        if (watched == txtMemo) {
            // Only the column is set, so the cursor stays on its row and lands where an amount can
            // be typed.
            grdData->setCol(ColSettle);
            grdData->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

void SettleByLineWindow::stateChanged(int st)
{
    if (st == 1) {
        txtJHFormNo->clear();
        // Without this a new bill would still count as having a source, and Test would not ask for
        // one.
        m_shownBill.clear();
        txtMemo->clear();
        forgetPartner();
        ShowTotal();
    }
    if (st == 1 || st == 4)
        fraDJ->setEnabled(false);
}

// Zero is allowed on single lines here, since lineRows leaves out those that neither settle nor
// write off. At least one line must remain, or there would be a header without lines.
bool SettleByLineWindow::Test()
{
    if (cboPartner->currentText().trimmed().isEmpty()) {
        ShowMsg(m_spec.partner.caption, 1);
        cboPartner->setFocus();
        return false;
    }
    // The lines belong to the bill they were taken from; a number typed into
    // the box since, without Enter, does not take them over.
    if (m_shownBill.isEmpty()) {
        Msg::info(m_spec.chooseBill, QStringLiteral("提示："));
        txtJHFormNo->setFocus();
        return false;
    }
    txtJHFormNo->setText(m_shownBill);
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        cmdBrowJTH->setFocus();
        return false;
    }
    if (!isReturnBill()) {
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (grdData->cellMoney(r, ColSettle) < Money()) {
                Msg::info(QStringLiteral("结款金额不能小于零！！"));
                failAt(r, ColSettle);
                return false;
            }
        }
    }
    if (lineRows().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        return false;
    }
    return true;
}

// Lines are written when they settle or write off something: a full
// write-off with nothing paid is booked too.
QVector<int> SettleByLineWindow::lineRows() const
{
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!grdData->cellMoney(r, ColSettle).isZero() || !grdData->cellMoney(r, ColErase).isZero())
            rows << r;
    return rows;
}

// Adds up every line shown, not just those lineRows picks, so untouched dues stay visible in the
// totals. With dues of 100 and 50 and only the first settled, it sends 150 due, 100 settled and 50
// open.
void SettleByLineWindow::saveHeader(const BillSaveArgs &a)
{
    Money due, settle, last, erase;
    bool allDone = true;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        due += grdData->cellMoney(r, ColDue);
        settle += grdData->cellMoney(r, ColSettle);
        last += grdData->cellMoney(r, ColLast);
        erase += grdData->cellMoney(r, ColErase);
        // One line with something left open is enough to send 0 in place of fullMark for the whole
        // bill.
        allDone = allDone && grdData->cellMoney(r, ColLast).isZero();
    }
    QVariantList args{a.formNo,     m_shownBill, partnerCode(), mv(due),   mv(settle), mv(last), mv(erase), a.operId,
                      txtMemo->text().trimmed(), allDone ? m_spec.fullMark : 0, a.newEdit, 0};
    addHeaderArgs(args);
    Procedures::call(settleConn(), m_spec.headerProc, args);
}

// Drug and batch together name the line. The amounts keep their signs, and the mark depends on
// this line's open part alone. Extra arguments go after the fixed ones, as the procedure reads
// them by position.
void SettleByLineWindow::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    const Money last = g->cellMoney(r, ColLast);
    QVariantList args{a.formNo, g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                      mv(g->cellMoney(r, ColDue)), mv(g->cellMoney(r, ColSettle)), mv(last),
                      mv(g->cellMoney(r, ColErase)), last.isZero() ? m_spec.fullMark : 0, a.operId, 0};
    addLineArgs(args, r);
    Procedures::call(settleConn(), m_spec.lineProc, args);
}

void SettleByLineWindow::addPrintCaptions(SettleCaptions &captions)
{
    captions.append({m_spec.billLabelName, m_spec.billCaption + m_shownBill});
}

void SettleByLineWindow::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [this](const QString &no) { return DataEnv::instance().open(m_spec.loadHeader, {no}); };
    load.lines = [this](const QString &no) { return DataEnv::instance().open(m_spec.loadLines, {no}); };
    load.showHeader = [this](const RowSet &head) {
        showLoadedHeader(head, QStringLiteral("jkmformno"));
        // Restored from the header so that isReturnBill, Test and the print caption work for a
        // loaded settlement as they do for a new one.
        m_shownBill = head.text(0, m_spec.loadSource).trimmed();
        txtJHFormNo->setText(m_shownBill);
    };
    load.showLine = [this](const RowSet &lines, int i, int r) {
        FlexGrid *g = grdData;
        auto money = [&](const char *col) { return Money::fromStored(lines.value(i, QString::fromLatin1(col))); };
        showDrugLine(lines, i, r);
        g->setCellMoney(r, ColDue, money("restmoney"));
        g->setCellMoney(r, ColSettle, money("settlemoney"));
        g->setCellMoney(r, ColErase, money("erasemoney"));
        g->setCellMoney(r, ColLast, money("lastmoney"));
        // The last argument tells the derived window that the line comes from a saved settlement,
        // where LoadBillLines passes false.
        lineShown(lines, i, r, true);
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const DbError &) {
        // A bill that cannot be read is not shown.
    }
}
