#include "frmBSTH.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridCols.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "WholesaleBills.h"
#include "WholesaleEntry.h"
#include "clsEditGrid.h"
#include "frmSelBSForm.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

std::function<void(const Rpt::Report &)> frmBSTH::onPreview;

namespace {
constexpr int RightBT = 26;
constexpr int RightBTCheck = 27;
constexpr int BillKindBT = 13;
// Bill numbers: prefix, day, six digits and the store id.
constexpr int FormNoLength = 20;

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

Money rowMoney(const RowSet &rs, int i, const char *name)
{
    const QVariant v = rs.value(i, QString::fromLatin1(name));
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}
}

frmBSTH::frmBSTH(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmBSTH"));
    build();
    BillConfig cfg(QStringLiteral("BTForm"), QStringLiteral("BTFormNO"));
    cfg.billKind = BillKindBT;
    cfg.rightSave = RightBT;
    cfg.rightCheck = RightBTCheck;
    cfg.caption = QStringLiteral("批发退货");
    cfg.title = QStringLiteral("批发退货单");
    cfg.errModule = QStringLiteral("frmBSTH");
    cfg.errSaveRoutine = QStringLiteral("Save");
    cfg.errCheckRoutine = QStringLiteral("check");
    cfg.operLogOpen = QStringLiteral("进入批发退货单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出退货单管理系统！！");
    // Lines of nothing returned are not written.
    cfg.noLinesText = QStringLiteral("请输入退货数量！");
    initWindow(cfg);
}

void frmBSTH::build()
{
    lblFormNO->setText(QStringLiteral("退货单号:"));
    lblDate->setText(QStringLiteral("退货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *box = new QGridLayout(fraFormInfo);
    box->setContentsMargins(4, 2, 4, 2);
    cboClient = new QComboBox(fraFormInfo);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setEditable(true);
    txtBSFormNo = new QLineEdit(fraFormInfo);
    txtBSFormNo->setObjectName(QStringLiteral("txtBSFormNo"));
    txtBSFormNo->setMaxLength(FormNoLength);
    cmdBrowJHForm = new QPushButton(QStringLiteral("浏览批发单(&F)"), fraFormInfo);
    cmdBrowJHForm->setObjectName(QStringLiteral("cmdBrowJHForm"));
    cmdBrowJHForm->setAutoDefault(false);
    TxtSaler = new QLineEdit(fraFormInfo);
    TxtSaler->setObjectName(QStringLiteral("TxtSaler"));
    TxtSaler->setReadOnly(true);
    TxtSaler->setMaximumWidth(60);
    LblSaler = label(QStringLiteral("LblSaler"), QString(), fraFormInfo);
    TxtTHsaler = new QLineEdit(fraFormInfo);
    TxtTHsaler->setObjectName(QStringLiteral("TxtTHsaler"));
    TxtTHsaler->setMaxLength(4);
    TxtTHsaler->setMaximumWidth(60);
    LblTHsaler = label(QStringLiteral("LblTHsaler"), QString(), fraFormInfo);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    box->addWidget(label(QStringLiteral("Label4"), QStringLiteral("批发客户:"), fraFormInfo), 0, 0);
    box->addWidget(cboClient, 0, 1, 1, 2);
    box->addWidget(label(QStringLiteral("Label6"), QStringLiteral("批发单号:"), fraFormInfo), 0, 3);
    box->addWidget(txtBSFormNo, 0, 4, 1, 2);
    box->addWidget(cmdBrowJHForm, 0, 6);
    box->addWidget(label(QStringLiteral("Label7"), QStringLiteral("销售员:"), fraFormInfo), 1, 0);
    box->addWidget(TxtSaler, 1, 1);
    box->addWidget(LblSaler, 1, 2);
    box->addWidget(label(QStringLiteral("Label8"), QStringLiteral("退货员:"), fraFormInfo), 1, 3);
    box->addWidget(TxtTHsaler, 1, 4);
    box->addWidget(LblTHsaler, 1, 5);
    box->addWidget(label(QStringLiteral("Label5"), QStringLiteral("备  注:"), fraFormInfo), 2, 0);
    box->addWidget(txtMemo, 2, 1, 1, 6);
    box->setColumnStretch(2, 1);
    box->setColumnStretch(5, 1);
    fraFormInfo->resize(fraFormInfo->width(), 96);

    lblMoney = label(QStringLiteral("lblMoney"), QStringLiteral("0.00元"), this);

    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (commitPendingEdit())
            printBillOrRecord([this](const QString &no) { printer(no); });
    });
    connect(cmdBrowJHForm, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrowJHForm_Click(); });
    connect(cboClient, qOverload<int>(&QComboBox::activated), this, [this](int) { cboClient_Click(); });
    connect(txtBSFormNo, &QLineEdit::textEdited, this, [this] { m_refusedNo.clear(); });
    connect(txtBSFormNo, &QLineEdit::editingFinished, this, [this] {
        if (m_loading)
            return;
        const QVariant shown = grdData->property("bsFormNo");
        if (!txtBSFormNo_Validate()) {
            txtBSFormNo->setFocus();
            txtBSFormNo->selectAll();
        } else if (grdData->property("bsFormNo") != shown && !txtBSFormNo->hasFocus()) {
            // Leaving the box loaded the sale's lines: their return
            // quantities are next.
            enterGrid();
        }
    });
    cboClient->installEventFilter(this);
    cboClient->lineEdit()->installEventFilter(this);
    txtBSFormNo->installEventFilter(this);
    TxtTHsaler->installEventFilter(this);
    txtMemo->installEventFilter(this);
    FillClientCbo(cboClient);
}

// ================================================================ grid

void frmBSTH::newGrid()
{
    grdData->setCols(ColCount);
    struct Def { const char *cap; int width; int align; };
    static const Def defs[ColCount] = {
        {"序号", 460, 4},      {"药品编码", 1000, 1}, {"药品名称", 1500, 1}, {"药品批号", 1200, 1},
        {"单位", 800, 1},      {"规格", 1000, 1},     {"隐藏列", 0, 1},      {"生产厂家", 1500, 1},
        {"批发单价", 1200, 7}, {"批发数量", 800, 7},  {"退货单价", 1200, 7}, {"退货数量", 800, 7},
        {"退货金额", 1200, 7}, {"隐藏列", 0, 1},      {"可退数量", 800, 7},  {"退货货位", 1100, 1}};
    QVector<GridColInfo> cols;
    for (int c = 0; c < ColCount; ++c)
        cols.append(GridColInfo{QString::fromUtf8(defs[c].cap), defs[c].width, defs[c].align});
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    m_perUnit.clear();
    ShowTotal();
}

Money frmBSTH::perUnit(int row) const
{
    const Money one = Money::fromInt(1);
    return row >= 0 && row < m_perUnit.size() && m_perUnit[row] > Money() ? m_perUnit[row] : one;
}

void frmBSTH::setPerUnit(int row, Money perUnit)
{
    if (m_perUnit.size() <= row)
        m_perUnit.resize(row + 1);
    m_perUnit[row] = perUnit;
}

// The sum of the line amounts, as the server books it: a line of quantity 0
// adds nothing.
Money frmBSTH::lineTotal() const
{
    Money sum;
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return sum;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (grdData->cellMinQty(r, ColQty, perUnit(r)) > Money())
            sum += Money::lineAmount(grdData->cellMoney(r, ColPrice), grdData->cellQtyInUnit(r, ColQty));
    return sum;
}

void frmBSTH::ShowTotal()
{
    lblMoney->setText(lineTotal().toString(2) + QStringLiteral("元"));
}

void frmBSTH::SetLineMoney(int row, int col)
{
    if (col != ColPrice && col != ColQty)
        return;
    grdData->setCellMoney(row, ColAmount,
                          Money::lineAmount(grdData->cellMoney(row, ColPrice), grdData->cellQtyInUnit(row, ColQty)), 2);
}

bool frmBSTH::HasReturnQuan() const
{
    // An entered quantity, 0 included, is kept as a value beside its text.
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (grdData->hasCellValue(r, ColQty))
            return true;
    return false;
}

void frmBSTH::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// Enter walks down the returned quantities, as an accepted quantity does;
// the price is reached by the arrow keys. After the last line, Save.
QVector<int> frmBSTH::entryCols(int) const
{
    return {ColQty};
}

void frmBSTH::lineDone(int row)
{
    if (row >= grdData->rows() - 2)
        cmdSave->setFocus();
    else
        moveTo(row + 1, ColQty);
}

void frmBSTH::grdData_KeyPress(short &key)
{
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    if (txtBSFormNo->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发单号"), 1);
        txtBSFormNo->setFocus();
        return;
    }
    if (!imgCheck->isHidden() || state() == 4)
        return;
    const int r = grdData->row();
    const int c = grdData->col();
    if (c != ColMedi && grdData->textMatrix(r, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(r, ColMedi);
        return;
    }
    if (c > ColBatch && grdData->textMatrix(r, ColBatch).trimmed().isEmpty()
        && grdData->textMatrix(r, ColBatchSale).trimmed() == QLatin1String("1")) {
        ShowMsg(QStringLiteral("生产批号"), 1);
        moveTo(r, ColBatch);
        return;
    }
    if (c > ColUnit && grdData->textMatrix(r, ColUnit).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("单位"), 1);
        moveTo(r, ColUnit);
        return;
    }
    if (c == ColPrice)
        mclsEdit->ShowText(key, 2, 0, false, false);
    else if (c == ColQty)
        mclsEdit->ShowText(key, 2, 0, true, false);
}

void frmBSTH::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.normalized(QString::NormalizationForm_KC);
    mclsEdit->Interrupt = false;
    FlexGrid *g = grdData;
    if (col == ColPrice) {
        const Money price = leadingMoney(value.trimmed());
        if (price < Money()) {
            ShowMsg(QStringLiteral("退货单价"), 11);
            mclsEdit->CancelInput();
            return;
        }
        if (price > g->cellMoney(row, ColBSPrice)
            && Msg::box(QStringLiteral("退货价格高于批发价？\n是否继续？"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                   != Msg::AnsYes) {
            mclsEdit->CancelInput();
            return;
        }
        WholesaleEntry::setPriceCell(g, row, ColPrice, price);
        value = g->textMatrix(row, ColPrice);
        moveTo(row, ColQty);
    } else if (col == ColQty) {
        const Money qty = leadingMoney(value.trimmed());
        // A negative quantity would be kept yet never written: refused.
        if (qty < Money()) {
            ShowMsg(QStringLiteral("退货数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        if (qty == Money()
            && Msg::box(QStringLiteral("退货数量为零，是不续继？"), Msg::YesNo, Msg::Question, QStringLiteral("提示")) != Msg::AnsYes) {
            mclsEdit->CancelInput();
            return;
        }
        // Compared and kept in smallest units.
        const Money pu = perUnit(row);
        const Money qtyMin = qty * pu;
        if (qtyMin > g->cellMinQty(row, ColAllow, pu)) {
            Msg::info(QStringLiteral("编码为：[") + g->textMatrix(row, ColMedi).trimmed() + QStringLiteral("] 品名为：[")
                      + g->textMatrix(row, ColName).trimmed() + QStringLiteral("] 批号为：[") + g->textMatrix(row, ColBatch).trimmed()
                      + QStringLiteral("] 的药品 \r\n最大可退货数量为：[") + g->textMatrix(row, ColAllow).trimmed()
                      + GetItemName(g->textMatrix(row, ColUnit).trimmed()) + QStringLiteral("]！ "));
            mclsEdit->CancelInput();
            return;
        }
        g->setCellQty(row, ColQty, qtyMin, pu, 3);
        value = g->textMatrix(row, ColQty);
        if (g->rows() != row + 2)
            moveTo(row + 1, ColQty);
        else
            mclsEdit->Interrupt = true;
    } else {
        return;
    }
    SetLineMoney(row, col);
    ShowTotal();
    SetState(8);
}

void frmBSTH::mclsEdit_InterruptEvent()
{
    cmdSave->setFocus();
}

// ================================================================ client, sale bill, returner

void frmBSTH::rememberClient()
{
    m_lastClient = cboClient->currentText().trimmed();
    m_lastClientIndex = cboClient->currentIndex();
}

void frmBSTH::restoreClient()
{
    cboClient->setCurrentIndex(m_lastClientIndex);
    cboClient->setEditText(m_lastClient);
}

void frmBSTH::cboClient_Click()
{
    const QString now = cboClient->currentText().trimmed();
    const int index = cboClient->currentIndex();
    if (changed()) {
        if (m_lastClient.isEmpty()) {
            rememberClient();
            return;
        }
        if (now == m_lastClient)
            return;
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1))) {
            restoreClient();
            return;
        }
    } else if (now == m_lastClient && state() == 1) {
        return;
    }
    // Another client starts a new bill: the lines and number of the old one
    // do not belong to it, and its save must draw a number of its own.
    setChanged(false);
    SetState(1);
    cboClient->setCurrentIndex(index);
    cboClient->setEditText(now);
    rememberClient();
}

bool frmBSTH::txtBSFormNo_Validate()
{
    const QString no = txtBSFormNo->text().trimmed().toUpper();
    if (no.isEmpty())
        return true;
    m_loading = true;
    txtBSFormNo->setText(no);
    m_loading = false;
    // Enter and the focus leaving the box both test it: a number refused
    // once is not refused again until it is changed.
    if (no == m_refusedNo)
        return false;
    if (!no.startsWith(QLatin1String("BS")) || GetByteLen(no) != FormNoLength) {
        m_refusedNo = no;
        Msg::info(QStringLiteral("批发单号不正确！！"));
        return false;
    }
    if (cboClient->currentText().trimmed().isEmpty())
        takeClientOf(no);
    // Already shown: leaving the box again changes nothing.
    if (no == grdData->property("bsFormNo").toString() && !grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        return true;
    RowSet rs;
    try {
        // Only among the chosen client's checked bills.
        rs = DataEnv::instance().open(QStringLiteral("SelBSFormByFormNo"), {no, GetItemCode(cboClient->currentText().trimmed())});
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        return false;
    }
    if (rs.isEmpty()) {
        m_refusedNo = no;
        Msg::info(QStringLiteral("此批发单中不存在可退货药品\n或不存在此批发单！！"));
        return false;
    }
    ShowBSDetail(no);
    return true;
}

bool frmBSTH::takeClientOf(const QString &saleNo)
{
    RowSet head;
    try {
        head = DataEnv::instance().open(QStringLiteral("SelBSForm"), {saleNo});
    } catch (const std::exception &) {
        return false;
    }
    if (head.isEmpty() || head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        return false;
    cboClient->setEditText(head.text(0, QStringLiteral("ClientID")).trimmed());
    MatchComboText(cboClient);
    if (cboClient->currentText().trimmed().isEmpty())
        return false;
    // Taking the client starts its bill afresh; the number typed stays.
    cboClient_Click();
    m_loading = true;
    txtBSFormNo->setText(saleNo);
    m_loading = false;
    return true;
}

void frmBSTH::txtBSFormNo_Enter()
{
    if (txtBSFormNo->text().trimmed().isEmpty()) {
        cmdBrowJHForm->setFocus();
        return;
    }
    if (changed() && txtBSFormNo->text().trimmed().toUpper() != grdData->property("bsFormNo").toString()
        && !askSaveBefore(10))
        return;
    // The returner is required: an empty one is asked for next.
    if (txtBSFormNo_Validate())
        (TxtTHsaler->text().trimmed().isEmpty() ? static_cast<QWidget *>(TxtTHsaler) : txtMemo)->setFocus();
    else
        txtBSFormNo->selectAll();
}

void frmBSTH::TxtTHsaler_Enter()
{
    const QString id = TxtTHsaler->text().trimmed();
    if (id.isEmpty() || id == TxtTHsaler->property("Tag").toString())
        return;
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {id});
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        return;
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("没有编号为'") + id + QStringLiteral("'的销售员，请重新输入。"), QStringLiteral("提示："));
        TxtTHsaler->setFocus();
        TxtTHsaler->selectAll();
        TxtTHsaler->setProperty("Tag", id);
        return;
    }
    LblTHsaler->setText(rs.text(0, QStringLiteral("UserName")));
    TxtTHsaler->setProperty("Tag", QString());
    // The sale's list next, unless the sale was given first.
    if (txtBSFormNo->text().trimmed().isEmpty())
        cmdBrowJHForm->setFocus();
    else
        txtMemo->setFocus();
}

void frmBSTH::cmdBrowJHForm_Click()
{
    if (!askSaveBefore(10))
        return;
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    try {
        ShowBSDetail(frmSelBSForm::Init(cboClient->currentText().trimmed()));
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmBSTH"), QStringLiteral("cmdBrowJHForm_Click"), errorText(e));
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
    }
    txtMemo->setFocus();
}

// Yes / No / Cancel before the current bill is left; false stops the caller.
bool frmBSTH::askSaveBefore(int code)
{
    if (!changed())
        return true;
    const short answer = ShowMsg(QString(), code);
    if (answer == Msg::AnsYes)
        return saveAnswered();
    return answer == Msg::AnsNo;
}

void frmBSTH::ShowBSDetail(const QString &bsFormNo)
{
    const QString no = bsFormNo.trimmed();
    if (GetByteLen(no) <= 16)
        return;
    m_loading = true;
    txtBSFormNo->setText(no);
    m_loading = false;
    const RowSet rs = DataEnv::instance().open(QStringLiteral("GetBsReturnLines"),
                                               {no, GetItemCode(cboClient->currentText().trimmed())});
    mclsEdit->StopInput();
    if (!rs.isEmpty()) {
        TxtSaler->setText(rs.text(0, QStringLiteral("salerid")));
        LblSaler->setText(rs.text(0, QStringLiteral("username")));
    }
    FlexGrid *g = grdData;
    g->setRedraw(false);
    g->setRows(2);
    int first = 1;
    ClearGridRow(g, first);
    m_perUnit.clear();
    for (int i = 0; i < rs.count(); ++i) {
        const int r = i + 1;
        const Money price = rowMoney(rs, i, "BatchPrice");
        const Money pu = rowMoney(rs, i, "PerUnit");
        setPerUnit(r, pu);
        g->setTextMatrix(r, ColMedi, rs.text(i, QStringLiteral("MediID")));
        g->setTextMatrix(r, ColName, rs.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColBatch, rs.text(i, QStringLiteral("BatchNo")));
        g->setTextMatrix(r, ColUnit, rs.text(i, QStringLiteral("Unit")));
        g->setTextMatrix(r, ColSpec, rs.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColClass, rs.text(i, QStringLiteral("ClassInfo")));
        g->setTextMatrix(r, ColFactory, rs.text(i, QStringLiteral("FactoryInfo")));
        WholesaleEntry::setPriceCell(g, r, ColBSPrice, price);
        g->setCellMoney(r, ColBSQty, rowMoney(rs, i, "Quantity"), 3);
        WholesaleEntry::setPriceCell(g, r, ColPrice, price);
        // Shown as an entered quantity is, but as text alone: no quantity
        // has been entered on the line yet (HasReturnQuan).
        g->setTextMatrix(r, ColQty, QStringLiteral("0.000"));
        g->setTextMatrix(r, ColAmount, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColBatchSale, rs.text(i, QStringLiteral("BatchSale")));
        g->setCellQty(r, ColAllow, rowMoney(rs, i, "AllowMin"), pu, 3);
        g->setTextMatrix(r, ColStock, rs.text(i, QStringLiteral("stockid")));
        g->setRows(g->rows() + 1);
    }
    g->setProperty("bsFormNo", no);
    SetRowNo(g, true);
    g->setRedraw(true);
    ShowTotal();
    setChanged(true);
}

bool frmBSTH::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enterKey = key == Qt::Key_Return || key == Qt::Key_Enter;
        if ((watched == cboClient || watched == cboClient->lineEdit()) && (enterKey || key == Qt::Key_Right)) {
            QString text = cboClient->currentText().trimmed();
            const QString lookup = text.contains(QLatin1Char('-')) ? GetItemCode(text) : text;
            if (!lookup.isEmpty() && lookup.at(0).isDigit()) {
                MatchComboText(cboClient);
            } else if (!lookup.isEmpty()) {
                QString l = lookup;
                FindClient(l, cboClient);
            }
            cboClient_Click();
            if (cboClient->currentText().trimmed().isEmpty()) {
                if (cboClient->count() > 0)
                    cboClient->showPopup();
            } else {
                TxtTHsaler->setFocus();
            }
            return true;
        }
        if (watched == txtBSFormNo && enterKey) {
            txtBSFormNo_Enter();
            return true;
        }
        if (watched == TxtTHsaler && enterKey) {
            TxtTHsaler_Enter();
            return true;
        }
        if (watched == txtMemo && enterKey) {
            grdData->setCol(ColQty);
            grdData->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

// ================================================================ states

void frmBSTH::stateChanged(int st)
{
    switch (st) {
    case 1:
        cmdPrint->setEnabled(false);
        fraDJ->setEnabled(false);
        m_loading = true;
        txtBSFormNo->clear();
        m_loading = false;
        m_refusedNo.clear();
        grdData->setProperty("bsFormNo", QString());
        TxtSaler->clear();
        LblSaler->clear();
        TxtTHsaler->clear();
        TxtTHsaler->setProperty("Tag", QString());
        LblTHsaler->clear();
        txtMemo->clear();
        cboClient->setCurrentIndex(-1);
        cboClient->setEditText(QString());
        m_lastClient.clear();
        m_lastClientIndex = -1;
        cmdBrowJHForm->setEnabled(true);
        ShowTotal();
        // A new return starts at the client.
        cboClient->setFocus();
        break;
    case 2:
        cmdBrowJHForm->setEnabled(txtBSFormNo->text().trimmed().isEmpty());
        ShowTotal();
        break;
    case 3:
        fraFormInfo->setEnabled(true);
        break;
    case 4:
        fraDJ->setEnabled(false);
        fraFormInfo->setEnabled(false);
        if (mclsEdit)
            mclsEdit->StopInput();
        break;
    default:
        break;
    }
    // A saved bill shows what the server books: a line's share of what its
    // sale line took in.
    if ((st == 3 || st == 4) && !txtFormNo->text().trimmed().isEmpty()) {
        try {
            const RowSet head = DataEnv::instance().open(QStringLiteral("SelBTForm"), {txtFormNo->text().trimmed()});
            if (!head.isEmpty())
                lblMoney->setText(Money::fromStored(head.value(0, QStringLiteral("THMoney"))).toString(2) + QStringLiteral("元"));
        } catch (const std::exception &) {
        }
    }
}

// ================================================================ save and check

bool frmBSTH::Test()
{
    FlexGrid *g = grdData;
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return false;
    }
    const QString bs = txtBSFormNo->text().trimmed();
    if (bs.isEmpty()) {
        ShowMsg(QStringLiteral("批发销售单"), 1);
        txtBSFormNo->setFocus();
        return false;
    }
    // A number typed over the shown bill without Enter: that bill is shown
    // now (its lines, no quantities), never saved with the other bill's lines.
    if (bs.toUpper() != grdData->property("bsFormNo").toString()) {
        // The save is a new attempt: a number refused in the box before is
        // refused again with its message, not silently.
        m_refusedNo.clear();
        if (txtBSFormNo_Validate())
            Msg::info(QStringLiteral("请输入退货数量！"));
        txtBSFormNo->setFocus();
        return false;
    }
    const QString returner = TxtTHsaler->text().trimmed();
    if (returner.isEmpty()) {
        Msg::info(QStringLiteral("退货员不能为空！"), QStringLiteral("提示："));
        TxtTHsaler->setFocus();
        return false;
    }
    try {
        // The returner must be an enabled user when the bill is written.
        if (DataEnv::instance().open(QStringLiteral("SelEnabledSaler"), {returner}).isEmpty()) {
            Msg::info(QStringLiteral("没有编号为'") + returner + QStringLiteral("'的销售员，请重新输入。"), QStringLiteral("提示："));
            TxtTHsaler->setFocus();
            return false;
        }
    } catch (const std::exception &e) {
        Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
        return false;
    }
    if (g->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        g->setFocus();
        return false;
    }
    if (!HasReturnQuan()) {
        Msg::info(QStringLiteral("退货数量不能为零！！"));
        g->setFocus();
        return false;
    }
    if (lineRows().isEmpty()) {
        Msg::info(QStringLiteral("请输入退货数量！"));
        return false;
    }
    for (int r = 1; r <= g->rows() - 2; ++r) {
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            moveTo(r, col);
            g->setFocus();
            return false;
        };
        const QString medi = g->textMatrix(r, ColMedi).trimmed();
        if (medi.isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (g->textMatrix(r, ColBatchSale).trimmed() == QLatin1String("1") && g->textMatrix(r, ColBatch).trimmed().isEmpty())
            return refuse(QStringLiteral("请输入药品批号！！"), ColBatch);
        if (g->textMatrix(r, ColUnit).trimmed().isEmpty())
            return refuse(QStringLiteral("请选择药品的单位..."), ColUnit);
        // What the line may still take back, asked afresh in smallest units.
        RowSet rs;
        try {
            rs = DataEnv::instance().open(QStringLiteral("BSFormDetailSel"),
                                          {bs, medi, g->textMatrix(r, ColBatch).trimmed(),
                                           GetItemCode(g->textMatrix(r, ColUnit).trimmed()),
                                           GetItemCode(g->textMatrix(r, ColStock).trimmed())});
        } catch (const std::exception &e) {
            Msg::info(QStringLiteral("数据库出错\r\n") + errorText(e));
            return false;
        }
        if (rs.isEmpty())
            continue;
        if (rowMoney(rs, 0, "AllowMin") < g->cellMinQty(r, ColQty, perUnit(r))) {
            Msg::box(QStringLiteral("药品[") + medi + QStringLiteral("]可退货的最大数量\r\n为") + rowMoney(rs, 0, "AllowTHQuan").toString(3)
                         + QStringLiteral("(") + GetItemName(g->textMatrix(r, ColUnit).trimmed()) + QStringLiteral(")..."),
                     Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
            return false;
        }
    }
    return true;
}

void frmBSTH::saveHeader(const BillSaveArgs &a)
{
    QVariantList args{a.formNo,
                      GetItemCode(cboClient->currentText().trimmed()),
                      QStringLiteral(" "),
                      txtBSFormNo->text().trimmed(),
                      QVariant::fromValue(lineTotal()),
                      txtMemo->text().trimmed(),
                      a.newEdit,
                      a.withTrans,
                      a.operId,
                      TxtTHsaler->text().trimmed()};
    if (DataEnv::instance().execute(QStringLiteral("BTFormAdd"), args) != 0)
        throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
}

void frmBSTH::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    QVariantList args{a.formNo,
                      g->textMatrix(r, ColMedi).trimmed(),
                      g->textMatrix(r, ColBatch).trimmed(),
                      GetItemCode(g->textMatrix(r, ColUnit).trimmed()),
                      QVariant::fromValue(g->cellMoney(r, ColBSPrice)),
                      QVariant::fromValue(g->cellMoney(r, ColBSQty)),
                      QVariant::fromValue(g->cellMoney(r, ColPrice)),
                      QVariant::fromValue(g->cellQtyInUnit(r, ColQty)),
                      a.operId,
                      0,
                      GetItemCode(g->textMatrix(r, ColStock).trimmed())};
    if (DataEnv::instance().execute(QStringLiteral("BTFormDetailAdd"), args) != 0)
        throw DbError(QStringLiteral("保存单据时，数据存储失败！！"));
}

// Only lines with a return quantity are written.
QVector<int> frmBSTH::lineRows() const
{
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!grdData->textMatrix(r, ColMedi).trimmed().isEmpty() && grdData->cellMinQty(r, ColQty, perUnit(r)) > Money())
            rows.append(r);
    return rows;
}

bool frmBSTH::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("BTFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool frmBSTH::saveAnswered()
{
    if (!hasRight(RightBT)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return false;
    }
    return saveThenOfferCheck(1);
}

void frmBSTH::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void frmBSTH::browseBills()
{
    browseAndLoad([] { return DataEnv::instance().open(QStringLiteral("BrowBTForm")); }, QStringLiteral("批发退货"),
                  {1500, 1500, 1200, 1500, 1200, 1300, 1300, 1300, 1500}, {1, 1, 1, 1, 7, 4, 1, 1, 1},
                  [this](const QString &no) { ShowBTForm(no); });
}

void frmBSTH::ShowBTForm(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBTForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelBTFormDetail"), {no}); };
    bool checked = false;
    load.showHeader = [this, &checked](const RowSet &h) {
        m_loading = true;
        m_perUnit.clear();
        checked = !h.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty();
        TxtSaler->setText(h.text(0, QStringLiteral("salerid")));
        LblSaler->setText(h.text(0, QStringLiteral("salername")));
        TxtTHsaler->setText(h.text(0, QStringLiteral("salerthid")));
        TxtTHsaler->setProperty("Tag", QString());
        LblTHsaler->setText(h.text(0, QStringLiteral("salerthname")));
        txtFormNo->setText(h.text(0, QStringLiteral("BTFormNO")));
        const QString bs = h.text(0, QStringLiteral("BSFormNO")).trimmed();
        txtBSFormNo->setText(bs);
        grdData->setProperty("bsFormNo", bs);
        dtpCreateDate->setDate(h.value(0, QStringLiteral("CreateDate")).toDate());
        const QString client = h.text(0, QStringLiteral("ClientID")).trimmed();
        int index = -1;
        for (int i = 0; i < cboClient->count() && index < 0; ++i)
            if (GetItemCode(cboClient->itemText(i)) == client)
                index = i;
        cboClient->setCurrentIndex(index);
        if (index < 0)
            cboClient->setEditText(client);
        rememberClient();
        txtMemo->setText(h.text(0, QStringLiteral("Memo")));
        txtUsers->setText(h.text(0, QStringLiteral("userInfo")));
        m_loading = false;
    };
    load.showLine = [this, &checked](const RowSet &l, int i, int r) {
        FlexGrid *g = grdData;
        const Money price = rowMoney(l, i, "THPrice");
        const Money qty = rowMoney(l, i, "THQuantity");
        const Money qtyMin = rowMoney(l, i, "MinConvert");
        g->setTextMatrix(r, ColMedi, l.text(i, QStringLiteral("MediID")));
        g->setTextMatrix(r, ColName, l.text(i, QStringLiteral("MediName")));
        g->setTextMatrix(r, ColBatch, l.text(i, QStringLiteral("BatchNo")));
        g->setTextMatrix(r, ColUnit, l.text(i, QStringLiteral("Unit")));
        g->setTextMatrix(r, ColSpec, l.text(i, QStringLiteral("Spec")));
        g->setTextMatrix(r, ColClass, l.text(i, QStringLiteral("ClassInfo")));
        g->setTextMatrix(r, ColFactory, l.text(i, QStringLiteral("FactoryInfo")));
        WholesaleEntry::setPriceCell(g, r, ColBSPrice, rowMoney(l, i, "BSPrice"));
        g->setCellMoney(r, ColBSQty, rowMoney(l, i, "BSQuan"), 3);
        WholesaleEntry::setPriceCell(g, r, ColPrice, price);
        g->setCellMoney(r, ColAmount, rowMoney(l, i, "THMoney"), 2);
        g->setTextMatrix(r, ColBatchSale, l.text(i, QStringLiteral("BatchSale")));
        g->setTextMatrix(r, ColAllow, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColStock, l.text(i, QStringLiteral("thstock")));
        Money pu = qty > Money() ? qtyMin / qty : Money::fromInt(1);
        if (!checked) {
            // The sale line as it stands now: what it may still take back.
            const RowSet rs = DataEnv::instance().open(
                QStringLiteral("BSFormDetailSel"),
                {txtBSFormNo->text().trimmed(), g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                 GetItemCode(g->textMatrix(r, ColUnit).trimmed()), GetItemCode(g->textMatrix(r, ColStock).trimmed())});
            if (!rs.isEmpty()) {
                pu = rowMoney(rs, 0, "PerUnit");
                g->setCellQty(r, ColAllow, rowMoney(rs, 0, "AllowMin"), pu, 3);
            }
        }
        setPerUnit(r, pu);
        g->setCellQty(r, ColQty, qtyMin, pu, 3);
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    loadBillWith(formNo, load);
}

// ================================================================ print-out

namespace {
int titleWidth(const Rpt::Control &c, const QString &text)
{
    return pixelsToTwipsX(QFontMetrics(Rpt::qtFont(c.font)).horizontalAdvance(text)) + 120;
}

QString signedText(const QVariant &stored, int places)
{
    return Money::fromStored(stored).toString(places);
}
}

// The checked bill grouped by drug class: the classes and the lines are two
// bound reads, grouped here; amounts and quantities print negative. Any
// failure (a bill whose checker or returner is no user gives no header) is
// logged and nothing is shown.
void frmBSTH::printer(const QString &formNo)
{
    const QString no = formNo.trimmed();
    try {
        const RowSet head = DataEnv::instance().open(QStringLiteral("BTForm"), {no});
        if (head.isEmpty())
            throw DbError(QStringLiteral("批发退货单[%1]没有可打印的单据信息。").arg(no));
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptBTGroup"));
        Rpt::Control &title = r.control(QStringLiteral("Label1"));
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发退货单");
        r.control(QStringLiteral("lblUser")).caption = GetItemCode(head.text(0, QStringLiteral("Userinfo")));
        r.control(QStringLiteral("LblSalerTh")).caption = head.text(0, QStringLiteral("salerth"));
        r.control(QStringLiteral("lblFormNO")).caption = head.text(0, QStringLiteral("BTFormNO"));
        r.control(QStringLiteral("lblClient")).caption = head.text(0, QStringLiteral("client"));
        r.control(QStringLiteral("lblBSFormNO")).caption = head.text(0, QStringLiteral("BSFormNO"));
        r.control(QStringLiteral("lblCreateDate")).caption =
            head.value(0, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"));
        r.control(QStringLiteral("lblStock")).caption = QString();

        int goPaper = 0, rowHeight = 0;
        Rpt::Section &top = r.section(QStringLiteral("Section4"));
        const int width = ApplyRptStyle(QStringLiteral("批销退货单"), &top, &r.section(QStringLiteral("Section6")),
                                        &r.section(QStringLiteral("Section1")), &title, &r.control(QStringLiteral("LblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
        signChecker(r, head.text(0, QStringLiteral("Checker")));
        const int t = titleWidth(title, title.caption);
        title.width = t;
        title.left = width - t > 0 ? (width - t) / 2 : 0;

        const RowSet classes = DataEnv::instance().open(QStringLiteral("BSTHGroup"), {no});
        const RowSet lines = DataEnv::instance().open(QStringLiteral("BSTHGroupDetail"), {no});
        std::map<QString, QVector<int>> byClass;
        for (int i = 0; i < lines.count(); ++i)
            byClass[lines.text(i, QStringLiteral("ClassID"))].append(i);
        const QStringList text{QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品批号"),
                               QStringLiteral("单位"), QStringLiteral("规格"), QStringLiteral("厂商"), QStringLiteral("退货货位")};
        QStringList cols{QStringLiteral("ClassName")};
        cols << text << QStringLiteral("批发价格") << QStringLiteral("批发数量") << QStringLiteral("退货单价")
             << QStringLiteral("退货数量") << QStringLiteral("退货金额") << QStringLiteral("BaseRate") << QStringLiteral("MaxConvert");
        QVector<QVector<QVariant>> rows;
        for (int g = 0; g < classes.count(); ++g) {
            const QString className = classes.text(g, QStringLiteral("ClassName"));
            const auto it = byClass.find(classes.text(g, QStringLiteral("ClassID")));
            if (it == byClass.end())
                continue;
            for (int i : it->second) {
                QVector<QVariant> row{className};
                for (const QString &f : text)
                    row << lines.text(i, f);
                row << WholesaleBills::priceText(Money::fromStored(lines.value(i, QStringLiteral("批发价格"))))
                    << signedText(lines.value(i, QStringLiteral("批发数量")), 3)
                    << WholesaleBills::priceText(Money::fromStored(lines.value(i, QStringLiteral("退货单价"))))
                    << signedText(lines.value(i, QStringLiteral("退货数量")), 3)
                    << signedText(lines.value(i, QStringLiteral("退货金额")), 2)
                    << signedText(lines.value(i, QStringLiteral("BaseRate")), 2)
                    << signedText(lines.value(i, QStringLiteral("MaxConvert")), 3);
                rows << row;
            }
        }
        r.data = Rpt::DataSource::fromRowSet(RowSet(cols, rows));
        r.tag = QStringLiteral("批销退货单");
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, true, this, focusNewOnPreviewClose());
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmBSTH"), QStringLiteral("printer"), errorText(e));
    }
}
