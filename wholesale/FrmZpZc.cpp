/*
 * Runs the window for bills that give goods away, charging points when the gift goes to a member.
 * Enter in the header boxes is caught by eventFilter; in the grid, grdData_KeyPress opens an
 * editor and mclsEdit_FinishInput sends the typed value to the accept method of its column. The
 * accept methods fill the line and lean on ShowTotal, which keeps m_billPoints, while readMember
 * fills m_hyId, m_memberRead and m_memberPoints. Test() compares the two point figures and looks
 * up the stock again. After a check is committed, afterCheckCommitted settles points held in a
 * separate member database and may find the check undone.
 */
#include "FrmZpZc.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GiftPrint.h"
#include "Globals.h"
#include "GridCols.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RptRender.h"
#include "StockTests.h"
#include "TransferOffer.h"
#include "WholesaleEntry.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "RowField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// memberUse() compares the box's text with this string, so it has to match one of the
// GiftBill::useText items letter for letter; otherwise no bill would count as a member gift.
const QString MemberItem = QStringLiteral("3-会员赠出");
// Slack allowed when a quantity is held against the stock: with 5 in stock, 5.001 still passes and
// 5.002 does not.
const Money Tolerance = Money::fromRaw(10);   // 0.001

Connection &conn()
{
    return DataEnv::instance().Conn();
}

QString pointsText(Money p)
{
    return p.toPlainString() + QStringLiteral("分");
}
}

FrmZpZc::FrmZpZc(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmZpZc"));
    resize(960, 640);
    lblFormNO->setText(QStringLiteral("赠出单号:"));
    lblDate->setText(QStringLiteral("赠出日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    TxtSaler = new QLineEdit(fraFormInfo);
    TxtSaler->setObjectName(QStringLiteral("TxtSaler"));
    TxtSaler->setMaxLength(4);
    LblSaler = new QLabel(fraFormInfo);
    LblSaler->setObjectName(QStringLiteral("LblSaler"));
    CmbJkStyle = new QComboBox(fraFormInfo);
    CmbJkStyle->setObjectName(QStringLiteral("CmbJkStyle"));
    CmbJkStyle->addItems({GiftBill::useText(0), GiftBill::useText(1), GiftBill::useText(2), GiftBill::useText(3)});
    lbljf = new QLabel(pointsText(Money()), fraFormInfo);
    lbljf->setObjectName(QStringLiteral("lbljf"));
    txtHyInfo = new QLineEdit(fraFormInfo);
    txtHyInfo->setObjectName(QStringLiteral("txtHyInfo"));
    lblHyJf = new QLabel(QStringLiteral("0分"), fraFormInfo);
    lblHyJf->setObjectName(QStringLiteral("lblHyJf"));
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    WholesaleEntry::limitMemo(txtMemo);
    auto *info = new QGridLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(new QLabel(QStringLiteral("销售员："), fraFormInfo), 0, 0);
    info->addWidget(TxtSaler, 0, 1);
    info->addWidget(LblSaler, 0, 2);
    info->addWidget(new QLabel(QStringLiteral("使用方式："), fraFormInfo), 0, 3);
    info->addWidget(CmbJkStyle, 0, 4);
    info->addWidget(new QLabel(QStringLiteral("当前积分："), fraFormInfo), 0, 5);
    info->addWidget(lbljf, 0, 6);
    info->addWidget(new QLabel(QStringLiteral("会员编号："), fraFormInfo), 1, 0);
    info->addWidget(txtHyInfo, 1, 1, 1, 2);
    info->addWidget(lblHyJf, 1, 3);
    info->addWidget(new QLabel(QStringLiteral("备  注："), fraFormInfo), 1, 4);
    info->addWidget(txtMemo, 1, 5, 1, 2);
    info->setColumnStretch(2, 1);
    info->setColumnStretch(5, 1);
    fraFormInfo->resize(fraFormInfo->width(), twipsToPixelsY(800));

    lblMoney = new QLabel(QStringLiteral("合计金额:0分"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    // An edit still open in the grid is committed first; if that fails, nothing is printed.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            cmdPrint_Click();
    });
    // These four boxes have no key handlers of their own: eventFilter gives them their Enter and
    // arrow keys, so a new header box that needs them must be added here too.
    for (QWidget *w : {static_cast<QWidget *>(TxtSaler), static_cast<QWidget *>(CmbJkStyle),
                       static_cast<QWidget *>(txtHyInfo), static_cast<QWidget *>(txtMemo)})
        w->installEventFilter(this);

    try {
        // For shop types 1 and 2 the members are in the shop's own database, and memberDb() then
        // uses the main connection. A type that cannot be read counts as a separate member
        // database.
        const short type = GetFdType(gShopId);
        m_memberIsStore = type == 1 || type == 2;
    } catch (const std::exception &) {
        m_memberIsStore = false;
    }

    BillConfig cfg(QStringLiteral("ZpZcForm"), QStringLiteral("BSFormNO"));
    cfg.billKind = 22;
    // Saving and checking hang on the same right, so whoever may save a gift bill may also check
    // it.
    cfg.rightSave = GiftBill::Right;
    cfg.rightCheck = GiftBill::Right;
    cfg.caption = QStringLiteral("赠出管理");
    cfg.title = QStringLiteral("赠品赠出管理单");
    cfg.errModule = QStringLiteral("FrmZpZc");
    cfg.operLogOpen = QStringLiteral("进入赠品赠出管理系统！！");
    cfg.operLogClose = QStringLiteral("退出赠出管理系统！！");
    initWindow(cfg);
    // Points a crash or an unreachable member database left for later.
    settlePending();
}

// ------------------------------------------------------------------ helpers

Money FrmZpZc::qtyOf(int row) const
{
    return grdData->cellQtyInUnit(row, ColQty);
}

bool FrmZpZc::memberUse() const
{
    return CmbJkStyle->currentText() == MemberItem;
}

GiftBill::MemberDb FrmZpZc::memberDb()
{
    // Gives the connection to charge points on and whether it is the shop's own. A separate member
    // database that is not open comes back as a null pointer: this method does not open it, which
    // is why settlePending calls OpenHyConn first.
    if (m_memberIsStore)
        return {&conn(), true};
    return {gHyConn().isOpen() ? &gHyConn() : nullptr, false};
}

void FrmZpZc::settlePending()
{
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelZpPending"), {});
        // The pending count is asked on the main connection first, so the member database is
        // contacted only when something waits. If it cannot be opened the marks stay for a later
        // try.
        if (rs.isEmpty() || rs.value(0, 0).toInt() == 0 || !OpenHyConn())
            return;
        GiftBill::settle(conn(), memberDb(), gCurUser.UserID);
    } catch (const std::exception &e) {
        // Logged and not shown: the constructor calls this, and a failed settlement must not keep
        // the window from opening.
        WriteErrLog(QStringLiteral("FrmZpZc"), QStringLiteral("settle"), QString::fromUtf8(e.what()));
    }
}

// The running total, rounded to whole points after each line (halves to even).
void FrmZpZc::ShowTotal()
{
    Money total;
    if (!cell(1, ColMedi).isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            total = GiftBill::addLinePoints(total, qtyOf(r), grdData->cellMoney(r, ColPoints));
    m_billPoints = total;
    lbljf->setText(pointsText(total));
    lblMoney->setText(QStringLiteral("合计金额:") + pointsText(total));
    // This warns and leaves the line in place; Test() is what stops the save. A bill already
    // checked, with imgCheck showing, gives no warning, since loading one comes through here as
    // well.
    if (memberUse() && m_memberPoints < total && imgCheck->isHidden() && !cell(1, ColMedi).isEmpty())
        Msg::box(QStringLiteral("当前赠出物品积分已经超出会员现有积分！"), Msg::OK, Msg::Information, QStringLiteral("积分提示"));
}

void FrmZpZc::resetPoints()
{
    m_memberPoints = Money();
    // Tells a member not read yet from one read with zero points; Test() reads the member again
    // when this is false.
    m_memberRead = false;
    m_hyId.clear();
    lblHyJf->setText(QStringLiteral("0分"));
    lbljf->setText(pointsText(Money()));
    // The lines' own points are not touched here, so the bill's total stays at zero until the next
    // ShowTotal() adds them up again.
    m_billPoints = Money();
}

// ------------------------------------------------------------------ grid

void FrmZpZc::newGrid()
{
    // The lambda returns a copy of the shared table's entry, so the new captions for points and
    // order quantity below stay in this window.
    auto col = [](int entry) { return gGridCols[entry]; };
    GridColInfo points = col(10);
    points.Caption = QStringLiteral("积分");
    GridColInfo orderQty = col(27);
    orderQty.Caption = QStringLiteral("订货数量");
    const GridColInfo none{QString(), 0, 1};
    const QVector<GridColInfo> cols{col(1),   col(2),  col(3),  col(8),  col(4),  col(5),  col(35),
                                    col(6),   col(10), points,  none,    col(27), col(33), col(27),
                                    col(27),  orderQty, col(27), none,   col(30), col(27), col(27)};
    grdData->setCols(ColCount);
    grdData->setRows(2);
    CmbJkStyle->setCurrentIndex(0);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    int row = 1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
    ShowTotal();
}

void FrmZpZc::stateChanged(int state)
{
    if (state == 1) {
        TxtSaler->clear();
        m_salerTag.clear();
        LblSaler->clear();
        txtMemo->clear();
        txtHyInfo->clear();
        CmbJkStyle->setCurrentIndex(0);
        txtHyInfo->setEnabled(false);
        resetPoints();
        ShowTotal();
        // A new gift bill starts at the salesperson.
        TxtSaler->setFocus();
    } else if (state == 4) {
        txtInput1->hide();
    }
    // The member box opens in these states only when the use is the member one and the header
    // frame itself is enabled, so a locked header keeps it closed.
    if (state == 1 || state == 3)
        txtHyInfo->setEnabled(memberUse() && fraFormInfo->isEnabled());
}

// ------------------------------------------------------------------ header boxes

bool FrmZpZc::TxtSaler_Enter()
{
    const QString id = TxtSaler->text().trimmed();
    // m_salerTag holds the last number refused. A second Enter on the same number ends here
    // without repeating the message; a different number is looked up again.
    if (id.isEmpty() || id == m_salerTag)
        return false;
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {id});
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("没有编号为'") + id + QStringLiteral("'的销售员，请重新输入。"), Msg::OK, Msg::Information,
                 QStringLiteral("提示："));
        TxtSaler->setFocus();
        TxtSaler->selectAll();
        m_salerTag = id;
        return false;
    }
    // An accepted number shows the name and clears the refusal mark. The focus then depends on the
    // grid: with no drug yet it goes on to the use, otherwise to the button for a new bill.
    LblSaler->setText(rs.text(0, QStringLiteral("UserName")).trimmed());
    m_salerTag.clear();
    if (cell(1, ColMedi).isEmpty())
        CmbJkStyle->setFocus();
    else
        cmdNew->setFocus();
    return true;
}

// Applies the chosen use to the whole bill. The member is dropped, each line gets its drug's own
// points for a member gift or zero for any other use, and points typed by hand are replaced in
// doing so.
void FrmZpZc::CmbJkStyle_Enter()
{
    txtHyInfo->clear();
    resetPoints();
    txtHyInfo->setEnabled(memberUse());
    // Lines entered under another use carry the points of the new one.
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        Money each;
        if (memberUse()) {
            const RowSet x = DataEnv::instance().open(QStringLiteral("SelZpMediExtra"), {cell(r, ColMedi)});
            each = Money::fromStored(field(x, QStringLiteral("HyJf")));
        }
        grdData->setCellMoney(r, ColPoints, each, 0);
        // Written after setCellMoney, so the cell shows the plain figure and not one formatted
        // with 0 decimals. acceptDrug, acceptPoints and LoadBill fill the points cell in the same
        // order.
        grdData->setTextMatrix(r, ColPoints, each.toPlainString());
    }
    // Has to follow the loop: resetPoints() has zeroed the total, and the new one depends on the
    // points just put into the lines.
    ShowTotal();
    if (memberUse())
        txtHyInfo->setFocus();
    else
        txtMemo->setFocus();
}

void FrmZpZc::CmbJkStyle_Leave()
{
    txtHyInfo->clear();
    resetPoints();
    txtHyInfo->setEnabled(memberUse());
}

void FrmZpZc::showMember(const RowSet &rs)
{
    // The field names are the aliases given in readMember's query, so the two have to change
    // together.
    m_hyId = fieldText(rs, QStringLiteral("会员编号"));
    m_memberRead = true;
    m_memberPoints = Money::fromStored(field(rs, QStringLiteral("会员积分")));
    // Shown as id, hyphen, name; txtHyInfo_Enter cuts at the first hyphen to get the id back, so
    // "1001-X" is read as "1001" when Enter is pressed on it again.
    txtHyInfo->setText(m_hyId + QStringLiteral("-") + fieldText(rs, QStringLiteral("会员姓名")));
    lblHyJf->setText(QStringLiteral("积分：") + pointsText(m_memberPoints));
}

// The member on the member database; false (nothing changed) when it cannot
// be asked, with the message.
bool FrmZpZc::readMember(const QString &hyId)
{
    RowSet rs;
    try {
        // A connection that will not open is turned into an exception, so it ends in the same
        // message and the same false as a query that fails.
        if (!OpenHyConn())
            throw DbError(GiftBill::unreachableText());
        rs = gHyConn().query(QStringLiteral("SELECT HyID AS \"会员编号\", HyName AS \"会员姓名\", HyJf AS \"会员积分\", "
                                            "HyXfMoney AS \"剩余金额\", TelePhone AS \"联系电话\" FROM HyInfo WHERE HyID = ?"),
                             {hyId});
    } catch (const std::exception &) {
        Msg::box(GiftBill::unreachableText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    // An unknown id is still an answer from the database, hence true. False is kept for a database
    // that could not be asked, which is what Test() and LoadBill react to.
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("会员编号不存在！"), Msg::OK, Msg::Information, QStringLiteral("会员错误提示"));
        txtHyInfo->clear();
        txtHyInfo->setFocus();
        return true;
    }
    showMember(rs);
    return true;
}

void FrmZpZc::txtHyInfo_Enter()
{
    // The member id as typed, or the id of a member already shown ("id-name").
    QString text = txtHyInfo->text().trimmed();
    if (text.contains(QLatin1Char('-')))
        text = text.left(text.indexOf(QLatin1Char('-'))).trimmed();
    if (text.isEmpty())
        return;
    if (!readMember(text)) {
        txtHyInfo->clear();
        return;
    }
    if (!m_memberRead)
        return;
    ShowTotal();
    // Without a current line the cursor goes to the first one; row 0 is the heading and takes no
    // entry.
    moveTo(grdData->row() < 1 ? 1 : grdData->row(), ColMedi);
    grdData->setFocus();
}

bool FrmZpZc::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key, so Enter does not travel on to the box or the window. For
    // the use box, a loss of focus to its own drop-down list, or to txtHyInfo or txtMemo, where
    // CmbJkStyle_Enter sends it, does not count as leaving; otherwise the member would be emptied
    // as soon as the use was confirmed.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == TxtSaler && enter) {
            TxtSaler_Enter();
            return true;
        }
        if (watched == CmbJkStyle && enter) {
            CmbJkStyle_Enter();
            return true;
        }
        if (watched == txtHyInfo && enter) {
            txtHyInfo_Enter();
            return true;
        }
        if (watched == txtMemo && (enter || key == Qt::Key_Right)) {
            grdData->setFocus();
            moveTo(grdData->row() < 1 ? 1 : grdData->row(), ColMedi);
            return true;
        }
        if (watched == txtMemo && key == Qt::Key_Left) {
            CmbJkStyle->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == CmbJkStyle
               && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && focusWidget() != txtHyInfo
               && focusWidget() != txtMemo) {
        // Leaving the use by any other way empties the member.
        CmbJkStyle_Leave();
    }
    return BillWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ editing

// Drug, batch (a drug sold by batch), unit, quantity and, for a member
// gift, points: the cells the key press below opens, in order.
QVector<int> FrmZpZc::entryCols(int row) const
{
    // The conditions are those grdData_KeyPress tests before it opens a cell. They must agree, or
    // the cursor would be led to a cell that takes no key.
    QVector<int> cols{ColMedi};
    if (cell(row, ColBatchSale).toInt() > 0)
        cols << ColBatch;
    if (cell(row, ColOrderNo).isEmpty())
        cols << ColUnit;
    cols << ColQty;
    if (memberUse())
        cols << ColPoints;
    return cols;
}

void FrmZpZc::grdData_KeyPress(short &keyAscii)
{
    // imgCheck showing marks a checked bill, whose lines can no longer be edited.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // Cells are filled from left to right, because the later ones look things up by the earlier
    // ones: a key in the quantity column of a line without a drug reports the missing drug and
    // puts the cursor there.
    if (col > ColMedi && cell(row, ColMedi).isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        failAt(row, ColMedi);
        return;
    }
    const bool batched = cell(row, ColBatchSale).toInt() > 0;
    // The same rule for the batch, but only for a drug sold by batch; for others the empty batch
    // is normal and the key goes on.
    if (col > ColBatch && cell(row, ColBatch).isEmpty() && batched) {
        ShowMsg(QStringLiteral("生产批号"), 1);
        failAt(row, ColBatch);
        return;
    }
    switch (col) {
    case ColMedi:
        cmdSave->setEnabled(true);
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColBatch:
        if (!batched)
            break;
        // The room cell holds code and name together, so the code is cut out before the batches of
        // that room are listed.
        FillZpBatchNoCbo(cboInput1, GetItemCode(cell(row, ColRoom)), cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 0, true);
        break;
    case ColUnit:
        // A line that carries an order number keeps its unit. acceptDrug empties that number, so a
        // newly entered line can change it.
        if (!cell(row, ColOrderNo).isEmpty())
            break;
        FillMediUnitCbo(cboInput1, cell(row, ColMedi));
        mclsEdit->ShowComboBox(keyAscii, nullptr, 1, 20, true);
        break;
    case ColQty:
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    case ColPoints:
        if (memberUse())
            mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    default:
        break;
    }
}

void FrmZpZc::mclsEdit_FinishInput(QString &value, int row, int col)
{
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    // The accept methods change value by reference to give back the tidied text, and call refuse()
    // themselves when they turn it down. Their database calls may throw; caught here, that shows
    // the error and refuses the input like a wrong value.
    try {
        switch (col) {
        case ColMedi: acceptDrug(value, row); break;
        case ColBatch: acceptBatch(value, row); break;
        case ColUnit: acceptUnit(value, row); break;
        case ColQty: acceptQuantity(value, row); break;
        case ColPoints: acceptPoints(value, row); break;
        default: break;
        }
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        refuse();
    }
}

void FrmZpZc::mclsEdit_InterruptEvent()
{
    OpenTransferWindow();
    WriteOperLog(QStringLiteral("进入调拨单的管理系统！！"));
    mclsEdit->Interrupt = false;
}

// The gift-stock row of the line's room and batch in a unit.
RowSet FrmZpZc::unitStock(int row, const QString &batch, const QString &unitCode) const
{
    // Room and drug are read from the line's cells, so both must be set before this is called. The
    // batch and the unit come from the caller, the unit already cut to its code; an empty result
    // means there is no stock row for that combination.
    return Procedures::call(conn(), QStringLiteral("Lsp_ZpUnitStock"),
                            QVariantList{GetItemCode(cell(row, ColRoom)), cell(row, ColMedi), batch, unitCode})
        .rows;
}

void FrmZpZc::setStock(int row, const RowSet &urs)
{
    const Money per = Money::fromStored(field(urs, QStringLiteral("PerUnit")));
    // PerUnit is the number of smallest units in the line's unit. At 10 per unit, a MinQuantity of
    // 25 stands for 2.5 units. With no such figure nothing can be converted, and the row's
    // Quantity is shown as it is.
    if (per.isZero())
        grdData->setCellMoney(row, ColStock, Money::fromStored(field(urs, QStringLiteral("Quantity"))), 3);
    else
        grdData->setCellQty(row, ColStock, Money::fromStored(field(urs, QStringLiteral("MinQuantity"))), per, 3);
}

QString FrmZpZc::giftRoom() const
{
    // Takes the gift room (StockType 3) with the lowest id and joins code and name with a hyphen,
    // so that GetItemCode can cut it like the room text of a line. Without such a room the text is
    // empty.
    const RowSet rs = conn().query(QStringLiteral("SELECT StockID, StockName FROM StockList WHERE StockType = 3 ORDER BY StockID LIMIT 1"));
    return rs.isEmpty() ? QString()
                        : rs.text(0, QStringLiteral("StockID")).trimmed() + QLatin1Char('-') + rs.text(0, QStringLiteral("StockName")).trimmed();
}

bool FrmZpZc::acceptDrug(QString &value, int row)
{
    RowSet rs;
    QString typed = value.trimmed();
    if (!SearchZpMedi(typed, rs, QStringLiteral("allstockid")) || rs.isEmpty()) {
        refuse();
        return false;
    }
    const QString medi = fieldText(rs, QStringLiteral("MediID"));
    // The room and batch picked are held by the shared picker and not by the rows in rs, so they
    // are taken from it right after the search.
    const frmSelHelpWord &picker = frmSelHelpWord::instance();
    // A drug the picker found in no gift room is looked for in the store's
    // gift room, which its messages then name.
    const QString roomText = picker.StockId.trimmed().isEmpty() ? giftRoom() : picker.StockId.trimmed();
    const QString batch = picker.BatchNo.trimmed();
    // Lines are compared by drug, batch and room together: the same drug may stand twice if its
    // batch or its room differs.
    if (FindSameMedi(3, grdData, medi, ColMedi, batch, ColBatch, roomText, ColRoom)) {
        refuse();
        return false;
    }
    // A bundle skips the stock test here, in acceptQuantity and in Test(), and its stock cell is
    // set to 0 below.
    const bool bundle = field(rs, QStringLiteral("IsBind")).toInt() == 1;
    const QString unit = fieldText(rs, QStringLiteral("Unit"));
    if (!bundle) {
        // The gift stock of the picked room and batch.
        const RowSet urs = Procedures::call(conn(), QStringLiteral("Lsp_ZpUnitStock"),
                                            QVariantList{GetItemCode(roomText), medi, batch, GetItemCode(unit)})
                               .rows;
        // A missing row and a row at zero or below both count as no stock here; the two are told
        // apart further down.
        const bool none = urs.isEmpty() || Money::fromStored(field(urs, QStringLiteral("MinQuantity"))) <= Money();
        if (none) {
            const QString lead = QStringLiteral("在库房编码为[") + GetItemCode(roomText) + QStringLiteral("]的库房中没有")
                + QStringLiteral("\r\n") + QStringLiteral("编码为[") + medi;
            // With Fu at 1 gifts may take the stock below zero; any other value refuses a drug
            // without stock at this point.
            if (gSysPara.Fu != 1) {
                Msg::info(lead + QStringLiteral("]的药品，请重试..."));
                refuse();
                return false;
            }
            // A row that exists at zero or below goes on without a question here, as
            // acceptQuantity asks once the amount is known. Without any row the user is asked and
            // a zero row is made, yet the entry is still refused, because the lookup above was
            // done before that row existed.
            if (urs.isEmpty()) {
                if (Msg::box(lead + QStringLiteral("]的药品，出售将出现负库存，是否继续？"), Msg::YesNo | Msg::DefaultButton2,
                             Msg::Question, QStringLiteral("提示"))
                    != Msg::AnsYes) {
                    refuse();
                    return false;
                }
                // The zero row goes into the room the drug was picked in; the
                // next Enter takes it.
                Procedures::call(conn(), QStringLiteral("Lsp_InsZpZeroStock"), QVariantList{GetItemCode(roomText), medi});
                refuse();
                return false;
            }
        }
    }
    const RowSet extra = DataEnv::instance().open(QStringLiteral("SelZpMediExtra"), {medi});
    // The line is written from here on, after the tests that can refuse the drug, so a refused one
    // leaves the cells as they were.
    value = medi;
    setCell(row, ColBind, bundle ? QStringLiteral("1") : QStringLiteral("0"));
    setCell(row, ColMedi, medi);
    setCell(row, ColBatch, batch);
    setCell(row, ColName, fieldText(rs, QStringLiteral("MediName")));
    setCell(row, ColUnit, unit);
    setCell(row, ColSpec, fieldText(rs, QStringLiteral("Spec")));
    setCell(row, ColClass, fieldText(rs, QStringLiteral("Class")));
    setCell(row, ColRoom, roomText);
    setCell(row, ColRule, fieldText(extra, QStringLiteral("name")));
    setCell(row, ColFactory, fieldText(rs, QStringLiteral("Factory")));
    setCell(row, ColBatchSale, fieldText(rs, QStringLiteral("BatchSale")));
    // A drug's points are charged to members alone, so under any other use the line starts with
    // zero.
    const Money each = memberUse() ? Money::fromStored(field(extra, QStringLiteral("HyJf"))) : Money();
    grdData->setCellMoney(row, ColPoints, each, 0);
    setCell(row, ColPoints, each.toPlainString());
    WholesaleEntry::setPriceCell(grdData, row, ColPrice, Money::fromStored(field(rs, QStringLiteral("BatchPrice"))));
    if (bundle) {
        setCell(row, ColStock, QStringLiteral("0"));
    } else if (!batch.isEmpty() || cell(row, ColBatchSale).toInt() == 0) {
        // Comes after the room and drug cells are set, since unitStock reads them from the grid. A
        // drug sold by batch with no batch picked is passed over here and gets its stock from
        // acceptBatch.
        const RowSet urs = unitStock(row, batch, GetItemCode(unit));
        if (urs.isEmpty())
            grdData->setCellMoney(row, ColStock, Money(), 3);
        else
            setStock(row, urs);
    }
    setCell(row, ColOrderNo, QString());
    moveTo(row, cell(row, ColBatchSale).toInt() == 1 ? ColBatch : ColUnit);
    if (row == grdData->rows() - 1)
        grdData->setRows(grdData->rows() + 1);
    SetRowNo(grdData, true);
    ShowTotal();
    SetState(8);
    return true;
}

bool FrmZpZc::acceptBatch(QString &value, int row)
{
    // A drug not sold by batch has nothing to accept; this returns without refuse() and without a
    // message.
    if (cell(row, ColBatchSale).toInt() == 0)
        return false;
    value = value.trimmed();
    if (value.isEmpty()) {
        ShowMsg(QStringLiteral("药品批号"), 1);
        refuse();
        return false;
    }
    if (FindSameMedi(3, grdData, cell(row, ColMedi), ColMedi, value, ColBatch, cell(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    const bool bundle = cell(row, ColBind) == QLatin1String("1");
    const RowSet urs = unitStock(row, value, GetItemCode(cell(row, ColUnit)));
    // A batch with no stock row is refused even when Fu allows negative stock; Fu at 1 only lets
    // through a row that stands at zero or below. Bundles pass either way.
    if (!bundle && (urs.isEmpty() || (gSysPara.Fu != 1 && Money::fromStored(field(urs, QStringLiteral("MinQuantity"))) <= Money()))) {
        Msg::info(QStringLiteral("在库房编码为[") + GetItemCode(cell(row, ColRoom)) + QStringLiteral("]的库房中没有编码为[")
                  + cell(row, ColMedi) + QStringLiteral("]\r\n批号为[") + value + QStringLiteral("]的药品，请重试..."));
        refuse();
        return false;
    }
    setCell(row, ColBatch, value);
    if (!bundle) {
        setStock(row, urs);
        // A quantity entered before the batch is cut down to what the new batch holds: 10 on a
        // batch with 6 becomes 6. The stock cell must be set first, as it is the limit.
        if (!cell(row, ColQty).isEmpty() && qtyOf(row) >= grdData->cellQtyInUnit(row, ColStock))
            grdData->setCellMoney(row, ColQty, grdData->cellQtyInUnit(row, ColStock), 3);
    }
    ShowTotal();
    SetState(8);
    moveTo(row, ColUnit);
    return true;
}

bool FrmZpZc::acceptUnit(QString &value, int row)
{
    if (cell(row, ColBind) == QLatin1String("1")) {
        value = cell(row, ColUnit);   // a bundle keeps its unit
        moveTo(row, ColQty);
        return true;
    }
    // Only the code goes into the lookup, while the cell further down keeps the whole text,
    // because GetItemCode and GetItemName take it apart again later. Nothing in the line changes
    // when the unit has no stock row.
    const RowSet urs = unitStock(row, cell(row, ColBatch), GetItemCode(value));
    if (urs.isEmpty()) {
        Msg::info(QStringLiteral("在库房编码为[") + GetItemCode(cell(row, ColRoom)) + QStringLiteral("]的库房中没有编码为[")
                  + cell(row, ColMedi) + QStringLiteral("]\r\n批号为[") + cell(row, ColBatch) + QStringLiteral("]的药品，请重试..."));
        refuse();
        return false;
    }
    setCell(row, ColUnit, value);
    // The stock shown follows the unit, so the comparison with the quantity below is made in the
    // new unit.
    setStock(row, urs);
    // The unit's price has its own column: the bundle flag stays as it is.
    WholesaleEntry::setPriceCell(grdData, row, ColPrice, Money::fromStored(field(urs, QStringLiteral("BatchPrice"))));
    if (!cell(row, ColQty).isEmpty() && qtyOf(row) >= grdData->cellQtyInUnit(row, ColStock))
        grdData->setCellMoney(row, ColQty, grdData->cellQtyInUnit(row, ColStock), 3);
    moveTo(row, ColQty);
    return true;
}

bool FrmZpZc::acceptQuantity(QString &value, int row)
{
    const std::optional<Money> q = Money::parse(value.trimmed());
    // Text that is not a number, zero, negative amounts and anything above 21000000 are turned
    // away; 21000000 itself is accepted.
    if (!q || *q <= Money() || *q > Money::fromInt(21000000)) {
        ShowMsg(QStringLiteral("批发数量"), 11);
        refuse();
        return false;
    }
    // Both figures are in the line's unit. Beyond the tolerance, Fu at 1 asks whether to go below
    // zero, with No as the default button, and any other setting refuses.
    if (cell(row, ColBind) != QLatin1String("1") && *q - grdData->cellQtyInUnit(row, ColStock) > Tolerance) {
        const QString text = QStringLiteral("在当前库房中，编码为[") + cell(row, ColMedi) + QStringLiteral("]的药品可")
            + QStringLiteral("\r\n") + QStringLiteral("销售的数量最大为") + cell(row, ColStock) + QStringLiteral("(")
            + GetItemName(cell(row, ColUnit));
        if (gSysPara.Fu == 1) {
            if (Msg::box(text + QStringLiteral("),继续将出现负库存，是否继续？"), Msg::YesNo | Msg::DefaultButton2, Msg::Question,
                         QStringLiteral("提示"))
                != Msg::AnsYes) {
                refuse();
                return false;
            }
        } else {
            Msg::info(text + QStringLiteral(")！！"));
            refuse();
            return false;
        }
    }
    if (FindSameMedi(3, grdData, cell(row, ColMedi), ColMedi, cell(row, ColBatch), ColBatch, cell(row, ColRoom), ColRoom)) {
        refuse();
        return false;
    }
    value = q->toString(3);
    grdData->setCellMoney(row, ColQty, *q, 3);
    ShowTotal();
    SetState(8);
    // A member gift goes on to the points cell, and acceptPoints then moves to the next line;
    // other uses skip the points and go there directly. The next row exists, because acceptDrug
    // adds one when the last is filled.
    if (memberUse()) {
        moveTo(row, ColPoints);
    } else {
        moveTo(row + 1, ColMedi);
        mclsEdit->InterruptSetp = true;
    }
    return true;
}

bool FrmZpZc::acceptPoints(QString &value, int row)
{
    const std::optional<Money> p = Money::parse(value.trimmed());
    // Zero is accepted, unlike for the quantity, so a single line can be given to a member without
    // points. The figure typed here replaces the drug's own until the use is confirmed again.
    if (!p || *p < Money()) {
        ShowMsg(QStringLiteral("积分"), 11);
        refuse();
        return false;
    }
    value = p->toPlainString();
    grdData->setCellMoney(row, ColPoints, *p, 0);
    setCell(row, ColPoints, value);
    ShowTotal();
    SetState(8);
    moveTo(row + 1, ColMedi);
    mclsEdit->InterruptSetp = true;
    return true;
}

// ------------------------------------------------------------------ validation

bool FrmZpZc::Test()
{
    // Goes from the header to the cells and then to one stock lookup per line, so those lookups
    // start only once the lines are complete. Any exception on the way is shown and counts as a
    // failed test, so the bill is not saved on a doubtful answer.
    try {
        if (!WholesaleEntry::memoFits(txtMemo))
            return false;
        if (memberUse()) {
            // A loaded member that could not be read is read now, or the save waits.
            if (!m_hyId.isEmpty() && !m_memberRead && !readMember(m_hyId))
                return false;
            if (m_hyId.isEmpty()) {
                ShowMsg(QStringLiteral("会员编号"), 1);
                txtHyInfo->setFocus();
                return false;
            }
            // m_billPoints is the figure left by the last ShowTotal(). A member whose points equal
            // the total passes: 100 against 100 is enough, 99 is not.
            if (m_memberPoints < m_billPoints) {
                Msg::info(GiftBill::shortText());
                return false;
            }
        }
        const QString saler = TxtSaler->text().trimmed();
        if (saler.isEmpty()) {
            Msg::box(QStringLiteral("请添入销售员编号！"), Msg::OK, Msg::Information, QStringLiteral("提示："));
            TxtSaler->setFocus();
            return false;
        }
        if (DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {saler}).isEmpty()) {
            Msg::box(QStringLiteral("没有编号为'") + saler + QStringLiteral("'的销售员，请重新输入。"), Msg::OK,
                     Msg::Information, QStringLiteral("提示："));
            TxtSaler->setFocus();
            TxtSaler->selectAll();
            return false;
        }
        // Two rows are the heading and the blank entry row, which means that no line was entered;
        // the loops below would then find nothing to object to.
        if (grdData->rows() == 2 && cell(1, ColMedi).isEmpty()) {
            Msg::info(QStringLiteral("请先输入数据！！"));
            grdData->setFocus();
            return false;
        }
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (cell(r, ColMedi).isEmpty()) {
                Msg::info(QStringLiteral("药品编码不能为空！！"));
                failAt(r, ColMedi);
                return false;
            }
            if (cell(r, ColBatchSale).toInt() == 1 && cell(r, ColBatch).isEmpty()) {
                Msg::info(QStringLiteral("请输入药品批号！！"));
                failAt(r, ColBatch);
                return false;
            }
            if (qtyOf(r) <= Money()) {
                Msg::info(QStringLiteral("批发销售数量不能小于等于0！！"));
                failAt(r, ColQty);
                return false;
            }
        }
        // A second pass asks the database for the stock of each line again instead of trusting the
        // stock cell, which holds the figure from the time of entry.
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (cell(r, ColBind) == QLatin1String("1"))
                continue;
            const RowSet urs = unitStock(r, cell(r, ColBatch), GetItemCode(cell(r, ColUnit)));
            if (urs.isEmpty()) {
                Msg::info(QStringLiteral("在库房编码为[") + GetItemCode(cell(r, ColRoom)) + QStringLiteral("]的库房中没有编码为[")
                          + cell(r, ColMedi) + QStringLiteral("]\r\n批号为[") + cell(r, ColBatch)
                          + QStringLiteral("]的药品，请重试..."));
                grdData->setFocus();
                return false;
            }
            const Money per = Money::fromStored(field(urs, QStringLiteral("PerUnit")));
            // Compared in smallest units: 3 of a unit with 10 each need 30, so a MinQuantity of 25
            // stops the save. With Fu at 1 the amount is not tested, though the stock row must
            // still exist.
            if (gSysPara.Fu != 1 && !per.isZero()
                && Money::fromStored(field(urs, QStringLiteral("MinQuantity"))) < grdData->cellMinQty(r, ColQty, per)) {
                Msg::box(QStringLiteral("编码为:") + cell(r, ColMedi) + QStringLiteral("的药品在此库房\r\n可销售的最大数量是:")
                             + Money::fromStored(field(urs, QStringLiteral("Quantity"))).toString(3),
                         Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
                grdData->setFocus();
                return false;
            }
        }
        return true;
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        return false;
    }
}

// ------------------------------------------------------------------ save, check

void FrmZpZc::saveHeader(const BillSaveArgs &args)
{
    // The values go by position and must stay in the order of the command's parameters. The points
    // are the total from the last ShowTotal(), and the member's id is sent only for a member gift,
    // so an id left over from another use is not stored.
    DataEnv::instance().execute(QStringLiteral("ZpZcFormAdd"),
                                {args.formNo, QString(), QString(), 0, QString(), txtMemo->text().trimmed(), args.newEdit,
                                 args.withTrans, args.operId, TxtSaler->text().trimmed(),
                                 GetItemCode(CmbJkStyle->currentText()), QVariant::fromValue(m_billPoints),
                                 memberUse() ? m_hyId : QString()});
}

void FrmZpZc::saveLine(const BillSaveArgs &args, int row)
{
    // The points saved are the line's own figure, not multiplied by the quantity, and zero for a
    // use other than the member one. Unit and room are sent as codes.
    DataEnv::instance().execute(QStringLiteral("ZpZcFormDetailAdd"),
                                {args.formNo, cell(row, ColMedi), cell(row, ColBatch), GetItemCode(cell(row, ColUnit)),
                                 QVariant::fromValue(grdData->cellMoney(row, ColPrice)), QVariant::fromValue(qtyOf(row)),
                                 cell(row, ColOrderNo), args.operId, args.withTrans, GetItemCode(cell(row, ColRoom)),
                                 QVariant::fromValue(memberUse() ? grdData->cellMoney(row, ColPoints) : Money())});
}

bool FrmZpZc::applyCheck(int)
{
    // Only a 0 from GiftBill::check counts as success. Points in a separate member database are
    // followed up in afterCheckCommitted, once this has been committed.
    return GiftBill::check(conn(), txtFormNo->text().trimmed(), gCurUser.UserID, memberDb()) == 0;
}

void FrmZpZc::afterCheckCommitted()
{
    // Cleared before each settlement, since checkStands() reads it afterwards and a refusal from
    // an earlier bill would otherwise count against this one.
    m_undone = false;
    // When the members are in the shop's own database there is no second database to settle with.
    if (m_memberIsStore)
        return;
    try {
        const GiftBill::Settled s = GiftBill::settle(conn(), memberDb(), gCurUser.UserID);
        // The settlement reports the bills it had to undo by number, so this bill is looked for
        // among them before its check is taken as standing.
        m_undone = s.undone.contains(txtFormNo->text().trimmed());
    } catch (const std::exception &e) {
        // The mark stays; the next check or opening settles it.
        WriteErrLog(QStringLiteral("FrmZpZc"), QStringLiteral("settle"), QString::fromUtf8(e.what()));
    }
    // The member database refused the points after the commit: the check was
    // undone there, and the window says so instead of reporting a success.
    if (m_undone)
        Msg::info(GiftBill::shortText());
}

bool FrmZpZc::checkStands() const
{
    return !m_undone;
}

void FrmZpZc::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

bool FrmZpZc::saveAnswered()
{
    return saveThenOfferCheck(1);
}

// ------------------------------------------------------------------ browse, load

void FrmZpZc::browseBills()
{
    // Six columns, with widths and alignments matched by position; the second has width 0. The
    // number picked goes to LoadBill.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowZpZcForm"), QVariantList{}).rows; },
                  QStringLiteral("赠出管理"), {1300, 0, 1200, 1300, 1300, 1300}, {1, 1, 1, 1, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void FrmZpZc::LoadBill(const QString &formNo)
{
    // The load is described by callbacks that loadBillWith runs: two read the header and the
    // lines, two put them into the window, and the last one finishes the display.
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelZpZcForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelZpZcFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("BSFormNO")).trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        const QString saler = head.text(0, QStringLiteral("saler")).trimmed();
        TxtSaler->setText(GetItemCode(saler));
        LblSaler->setText(GetItemName(saler));
        m_salerTag.clear();
        // A stored use that is not in the list gives -1 from findText, which becomes the first
        // item.
        CmbJkStyle->setCurrentIndex(std::max(0, CmbJkStyle->findText(head.text(0, QStringLiteral("jkfs")).trimmed())));
        // Must come before the stored member is taken over, because it empties m_hyId along with
        // the points.
        resetPoints();
        txtHyInfo->clear();
        // The stored member stays with the bill even when it cannot be read
        // now; a save or check then reads it first.
        m_hyId = head.text(0, QStringLiteral("Hyid")).trimmed();
        if (!m_hyId.isEmpty()) {
            // readMember may overwrite m_hyId through showMember, so the stored id is kept aside
            // and put back afterwards, whatever the answer was. When the member database cannot be
            // asked, the box shows the bare id without a name.
            const QString id = m_hyId;
            if (!readMember(id))
                txtHyInfo->setText(id);
            m_hyId = id;
        }
    };
    // i counts the rows read and r the grid's rows. The short helper fetches a field by name and
    // trims it.
    load.showLine = [this](const RowSet &lines, int i, int r) {
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("BatchPrice")));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        const Money each = Money::fromStored(lines.value(i, QStringLiteral("zpjf")));
        setCell(r, ColMedi, t("MediID"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColFactory, t("FactoryInfo"));
        setCell(r, ColBatch, t("BatchNo"));
        setCell(r, ColSpec, t("Spec"));
        setCell(r, ColRule, t("Name"));
        setCell(r, ColUnit, t("Unit"));
        grdData->setCellMoney(r, ColQty, qty, 3);
        grdData->setCellMoney(r, ColPoints, each, 0);
        setCell(r, ColPoints, each.toPlainString());
        WholesaleEntry::setPriceCell(grdData, r, ColPrice, price);
        // The amount is worked out from price and quantity at load and is not read from the stored
        // line.
        grdData->setCellMoney(r, ColAmount, Money::lineAmount(price, qty), 2);
        setCell(r, ColRoom, t("stockid"));
        setCell(r, ColClass, t("ClassInfo"));
        setCell(r, ColBatchSale, t("BatchSale"));
        setCell(r, ColBind, t("IsBind"));
    };
    // The total is formed once the lines are in, as the header step has reset it to zero.
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()), QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ print

void FrmZpZc::cmdPrint_Click()
{
    printBillOrRecord([this](const QString &no) {
        try {
            // With SalePrint at 0 a report is built under a heading taken from what the window
            // shows, and goes to the onPreview hook if one is set, otherwise to the preview. Any
            // other value prints tickets from the bill number alone.
            if (gStation.SalePrint == 0) {
                GiftPrint::Heading h;
                h.shopName = gSysPara.ShopName;
                h.formNo = no;
                h.date = dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
                h.use = CmbJkStyle->currentText();
                h.operId = GetItemCode(txtUsers->text().trimmed());
                h.salerId = TxtSaler->text().trimmed();
                h.hyId = m_hyId;
                h.hyText = txtHyInfo->text().trimmed();
                const Rpt::Report r = GiftPrint::groupedBill(h);
                if (onPreview)
                    onPreview(r);
                else
                    Rpt::preview(r, true, this);
            } else {
                GiftPrint::tickets(no);
            }
        } catch (const std::exception &e) {
            // A failed print is written to the error log and gives the user no message.
            WriteErrLog(QStringLiteral("FrmZpZc"), QStringLiteral("cmdPrint_Click"), QString::fromUtf8(e.what()));
        }
    });
}
