#include "frmSaleForm.h"

#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "SaleAudit.h"
#include "SaleLineEntry.h"
#include "SaleMembers.h"
#include "SalePrint.h"
#include "StockTests.h"
#include "TransferOffer.h"
#include "VbConv.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "mod76PosPrint.h"
#include "PosTicketCore.h"
#include "RetailBrowsers.h"
#include "RetailWindowSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {
using RetailWindow::errorText;
using RetailWindow::label;
using RetailWindow::lineEdit;
using RetailWindow::memberDay;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

const QString Module = QStringLiteral("frmSaleForm");
// Right to see purchase prices (the status bar).
constexpr int RightJhPrice = 50;

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A sold line counts in the totals; a gift line ("赠") does not.
bool soldLine(FlexGrid *g, int r)
{
    const QString flag = g->textMatrix(r, frmSaleForm::ColFlag).trimmed();
    return flag.isEmpty() || flag == QStringLiteral("积");
}

// The shortage box: one line per short line, then the caller's "storing failed".
void showShortage(const RowSet &rs)
{
    QString text = QStringLiteral("下列销售药品所在库房库存不足,请修改销售数量！\n");
    for (int i = 0; i < rs.count(); ++i)
        text += QStringLiteral("药品编码：") + rs.value(i, 0).toString() + QStringLiteral("生产批号：")
                + rs.value(i, 1).toString() + QStringLiteral("库房名称：") + rs.value(i, 2).toString()
                + QStringLiteral("基本单位：") + rs.value(i, 3).toString() + QStringLiteral("销售数量：")
                + rs.value(i, 4).toString() + QStringLiteral("库存数量：") + rs.value(i, 5).toString()
                + QLatin1Char('\n');
    Msg::info(text, QStringLiteral("销售提示"));
}
}

frmSaleForm::frmSaleForm(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmSaleForm"));
    RetailWindow::counterBillFrame(*this, QStringLiteral("销售单号:"), QStringLiteral("销售日期:"));
    dtpCreateDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // Member frame: sale type, member, new member card, points, gifts.
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto *f1 = new QHBoxLayout(Frame1);
    f1->setContentsMargins(6, 2, 6, 2);
    cboSaleType = RetailWindow::saleTypeCombo(Frame1);
    m_lastSaleType = cboSaleType->currentText();
    TxtHyCode = lineEdit(QStringLiteral("TxtHyCode"), Frame1);
    CmdNewHy = button(QStringLiteral("CmdNewHy"), QStringLiteral("新建会员(&H)"), Frame1);
    LblHyJf = label(QStringLiteral("LblHyJf"), QStringLiteral("积分："), Frame1);
    LblHyJf->setProperty("Tag", QString());
    CmdZp = button(QStringLiteral("CmdZp"), QStringLiteral("赠品(&Z)"), Frame1);
    f1->addWidget(label(QStringLiteral("lblSaleType"), QStringLiteral("销售类型："), Frame1));
    f1->addWidget(cboSaleType, 2);
    f1->addWidget(label(QStringLiteral("lblHyCode"), QStringLiteral("会员编号："), Frame1));
    f1->addWidget(TxtHyCode, 2);
    f1->addWidget(CmdNewHy);
    f1->addWidget(LblHyJf, 3);
    f1->addWidget(CmdZp);

    grdHy = new FlexGrid(this);
    grdHy->setObjectName(QStringLiteral("grdHy"));
    grdHy->hide();

    // Money frame.
    const RetailWindow::MoneyStrip money = RetailWindow::moneyStrip(
        this, {{{QStringLiteral("lblTotalMoney"), QStringLiteral("应收金额:")},
                {QStringLiteral("lblPayMoney"), QStringLiteral("实收金额:")},
                {QStringLiteral("lblChargeMoney"), QStringLiteral("找零金额:")}}});
    fraMoney = money.frame;
    txtTotalMoney = money.total;
    txtPayMoney = money.paid;
    txtChargeMoney = money.change;

    // Hidden holders.
    cboStock = new QComboBox(this);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    TxtSaler = lineEdit(QStringLiteral("TxtSaler"), this);
    txtDiscountRate = lineEdit(QStringLiteral("txtDiscountRate"), this);
    txtDiscountMoney = lineEdit(QStringLiteral("txtDiscountMoney"), this);
    txtEraseMoney = lineEdit(QStringLiteral("txtEraseMoney"), this);
    for (QWidget *w : {static_cast<QWidget *>(cboStock), static_cast<QWidget *>(TxtSaler),
                       static_cast<QWidget *>(txtDiscountRate), static_cast<QWidget *>(txtDiscountMoney),
                       static_cast<QWidget *>(txtEraseMoney)})
        w->hide();

    // Command row: 新建, 删除, 确定, 挂单浏览, 单据浏览, 浏览各店库存, 库存对比, 打开钱箱, 药师考勤, 退出.
    cmdSave->hide();
    cmdPrint->hide();
    cmdCheck->setText(QStringLiteral("确定(&O)"));
    cmdBrow->setText(QStringLiteral("单据浏览(&B)"));
    CmdBrowGd = button(QStringLiteral("CmdBrowGd"), QStringLiteral("挂单浏览(&G)"), fraCommand);
    CmdSearchMedi = button(QStringLiteral("CmdSearchMedi"), QStringLiteral("浏览各店库存(&S)"), fraCommand);
    cmdStockTostock = button(QStringLiteral("cmdStockTostock"), QStringLiteral("库存对比"), fraCommand);
    CmdOpenQx = button(QStringLiteral("CmdOpenQx"), QStringLiteral("打开钱箱"), fraCommand);
    CmdKq = button(QStringLiteral("CmdKq"), QStringLiteral("药师考勤"), fraCommand);
    // The base row reads 保存 新建 删除 复核 浏览 打印 退出.
    addCommandButton(cmdNew, cmdSave);
    addCommandButton(cmdDelete, cmdSave);
    addCommandButton(cmdCheck, cmdSave);
    addCommandButton(CmdBrowGd, cmdBrow);
    addCommandButton(CmdSearchMedi, cmdPrint);
    addCommandButton(cmdStockTostock, cmdPrint);
    addCommandButton(CmdOpenQx, cmdPrint);
    addCommandButton(CmdKq, cmdPrint);

    // Purchase-price status bar.
    StatusBar1 = new QFrame(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(StatusBar1);
    bar->setContentsMargins(2, 0, 2, 0);
    for (const char *text : {"药品编码", "药品名称", "单位", "最高进价", "最低进价", "平均进价", "最近进价"}) {
        auto *p = new QLabel(QString::fromUtf8(text), StatusBar1);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        bar->addWidget(p, 1);
        panels.append(p);
    }
    StatusBar1->resize(StatusBar1->width(), twipsToPixelsY(300));

    txtInput1->setToolTip(QStringLiteral("按 Esc 取消输入"));

    try {
        FillStockCbo(cboStock);
    } catch (const std::exception &) {
        // The list stays empty: the window never selects from it.
    }
    cboStock->setCurrentIndex(-1);

    // The buttons that open other windows run once those are there.
    CmdSearchMedi->setEnabled(WindowRegistry::has(QStringLiteral("FrmSearchMedi")));
    cmdStockTostock->setEnabled(WindowRegistry::has(QStringLiteral("FrmStockToStock")));

    connect(CmdSearchMedi, &QPushButton::clicked, this, [this] { CmdSearchMedi_Click(); });
    connect(cmdStockTostock, &QPushButton::clicked, this, [this] { cmdStockTostock_Click(); });
    connect(CmdBrowGd, &QPushButton::clicked, this, [this] { CmdBrowGd_Click(); });
    connect(CmdOpenQx, &QPushButton::clicked, this, [this] { CmdOpenQx_Click(); });
    connect(CmdKq, &QPushButton::clicked, this, [this] { CmdKq_Click(); });
    connect(cboSaleType, qOverload<int>(&QComboBox::activated), this, [this](int) { cboSaleType_Click(); });
    connect(txtPayMoney, &QLineEdit::textChanged, this, [this] { txtPayMoney_Change(); });
    for (QLineEdit *box : {txtDiscountRate, txtEraseMoney})
        connect(box, &QLineEdit::textChanged, this, [this] { setChanged(true); });

    // Members.
    SaleMemberHost mh;
    mh.TxtHyCode = TxtHyCode;
    mh.LblHyJf = LblHyJf;
    mh.grdHy = grdHy;
    mh.focusSaleGrid = [this] {
        grdData->setCol(ColMedi);
        grdData->setFocus();
    };
    m_members = std::make_unique<SaleMembers>(mh);
    connect(CmdNewHy, &QPushButton::clicked, this, [this] { m_members->CmdNewHy_Click(); });
    connect(CmdZp, &QPushButton::clicked, this, [this] { m_members->CmdZp_Click(); });
    connect(grdHy, &FlexGrid::DblClick, this, [this] { m_members->grdHy_Take(); });
    connect(grdHy, &FlexGrid::KeyPress, this, [this](short &key) {
        if (key == 13) {
            key = 0;
            m_members->grdHy_Take();
        }
    });

    BillConfig cfg(QStringLiteral("SaleForm"), QStringLiteral("SaleFormNo"));
    cfg.billKind = 10;
    cfg.caption = QStringLiteral("零售单");
    cfg.title = QStringLiteral("药品零售单");
    cfg.errModule = Module;
    cfg.errSaveRoutine = QStringLiteral("Save");
    cfg.errCheckRoutine = QStringLiteral("cmdCheck_Click");
    cfg.operLogOpen = QStringLiteral("进入零售单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出管理系统！！");
    cfg.checkedMessage = 7;
    initWindow(cfg);

    // Line entry works on the grid and the editor made by the base.
    SaleLineHost lh;
    lh.grid = grdData;
    lh.editor = mclsEdit;
    lh.combo = cboInput1;
    lh.text = txtInput1;
    lh.focusPayMoney = [this] {
        txtPayMoney->setFocus();
        SelAllText(txtPayMoney);
    };
    for (QLabel *p : panels)
        lh.statusPanels.append(p);
    lh.memberCode = [this] { return GetItemCode(TxtHyCode->text().trimmed()); };
    lh.memberTag = [this] { return LblHyJf->property("Tag").toString(); };
    lh.isChecked = [this] { return !imgCheck->isHidden(); };
    lh.sumMoney = [this] {
        // A finished line was priced for the member now chosen.
        const QString code = GetItemCode(TxtHyCode->text().trimmed());
        const QString tag = LblHyJf->property("Tag").toString();
        if (!code.isEmpty())
            m_pricedMemberCode = code;
        if (!tag.isEmpty())
            m_pricedMemberTag = tag;
        SumMoney();
    };
    lh.setState = [this](int s) { SetState(s); };
    lh.setEditing = [this](bool on) { Editing = on; };
    m_lines = std::make_unique<SaleLineEntry>(lh);
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_lines->RefreshStatusBar(); });

    StatusBar1->setVisible(JudgeRight(RightJhPrice));
    // Never smaller than its money row and header frame need.
    setMinimumSize(minimumSize().expandedTo(QSize(twipsToPixelsX(13035 + 240), twipsToPixelsY(6200))));
    installKeyPreview();
    // New: state 1 writes the money boxes after clearing the changed flag,
    // so a fresh bill counts as changed.
    SetState(1);
    layoutWindow();
    setMinimumWidth(std::max(minimumWidth(), Frame1->geometry().right() + 1 + twipsToPixelsX(240)));
    // The counter starts: what the audit service still owes the sales of
    // its last run (a record cut off, a sale that never committed) is
    // settled once the window is up.
    QTimer::singleShot(0, this, [] { SaleAudit::instance().SettleAuditMarks(); });
}

frmSaleForm::~frmSaleForm() = default;

// ================================================================ grid and totals

void frmSaleForm::InitSaleGrid()
{
    struct Def { const char *cap; int width; int align; };
    const char *hidden = "隐藏列";
    const Def defs[ColCount] = {
        {"序号", 460, 4},      {"药品编码", 1000, 1}, {"店内码", 1500, 1},   {"药品名称", 1500, 1},
        {"药品批号", 1200, 1}, {"单位", 800, 1},      {"规格", 1000, 1},     {hidden, 0, 1},
        {"零售价", 1200, 7},   {"销售数量", 800, 7},
        gStation.SalerZp != 0 ? Def{"赠品数量", 800, 7} : Def{hidden, 0, 1},
        gStation.SaleMediDz != 0 ? Def{"折扣", 1000, 4} : Def{hidden, 0, 1},
        {"销售金额", 1200, 7}, {hidden, 0, 1},        {"库存数量", 1000, 1}, {hidden, 0, 1},
        {hidden, 0, 1},        {"货位编号", 1100, 1}, {"销售员", 1500, 1},   {"标志", 500, 0}};
    QVector<GridColInfo> cols;
    for (const Def &d : defs)
        cols.append(GridColInfo{QString::fromUtf8(d.cap), d.width, d.align});
    grdData->setCols(ColCount);
    grdData->setRows(2);
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    SumMoney();
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    SetRowNo(grdData, true);
}

void frmSaleForm::newGrid()
{
    InitSaleGrid();
}

void frmSaleForm::SumMoney()
{
    if (m_inSumMoney)
        return;
    m_inSumMoney = true;
    const QString zero = QStringLiteral("0.00");
    if (grdData->rows() < 2 || grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        m_gross = Money();
        txtTotalMoney->setText(zero);
        txtTotalMoney->setProperty("Tag", zero);
        txtDiscountMoney->setText(zero);
        txtDiscountRate->setText(QStringLiteral("100"));
        txtEraseMoney->setText(zero);
        txtPayMoney->setText(zero);
        txtChargeMoney->setText(zero);
        m_inSumMoney = false;
        return;
    }
    Money due;
    Money gross;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        if (!soldLine(grdData, r))
            continue;
        due += grdData->cellMoney(r, ColAmount);
        gross += grdData->cellMoney(r, ColPrice) * grdData->cellMoney(r, ColQty);
    }
    m_gross = gross;
    txtTotalMoney->setText(due.toString(2));
    txtTotalMoney->setProperty("Tag", due.toString(2));
    txtDiscountMoney->setText((gross - due).toString(2));
    txtEraseMoney->setText(zero);
    txtPayMoney->setText(due.toString(2));
    txtChargeMoney->setText(zero);
    m_inSumMoney = false;
}

void frmSaleForm::txtPayMoney_Change()
{
    setChanged(true);
    const QString text = txtPayMoney->text().trimmed();
    if (text.isEmpty())
        return;
    const std::optional<Money> paid = numberValue(text);
    if (!paid) {
        Msg::info(QStringLiteral("付款金额只能是数字！！"));
        SelAllText(txtPayMoney);
        return;
    }
    txtChargeMoney->setText((*paid - leadingMoney(txtTotalMoney->text())).toString(2));
}

// ================================================================ states

void frmSaleForm::stateChanged(int state)
{
    if (state == 1 || state == 4)
        m_auditedNo.clear();
    switch (state) {
    case 1:
        fraDJ->setEnabled(true);
        fraMoney->setEnabled(true);
        cmdExit->setEnabled(true);
        grdData->setEnabled(true);
        dtpCreateDate->setDateTime(QDateTime::currentDateTime());
        TxtSaler->clear();
        TxtSaler->setProperty("Tag", QString());
        txtTotalMoney->setText(QStringLiteral("0.00"));
        txtDiscountMoney->setText(QStringLiteral("0.00"));
        txtEraseMoney->setText(QStringLiteral("0.00"));
        txtPayMoney->setText(QStringLiteral("0.00"));
        txtChargeMoney->setText(QStringLiteral("0.00"));
        txtDiscountRate->setText(QStringLiteral("100"));
        SumMoney();
        m_pricedMemberCode.clear();
        m_pricedMemberTag.clear();
        Editing = false;
        // The boxes were written after the flag was cleared: a fresh bill
        // counts as changed, so leaving it asks first.
        setChanged(true);
        break;
    case 3:
        grdData->setEnabled(true);
        break;
    case 4:
        fraDJ->setEnabled(true);
        fraMoney->setEnabled(false);
        break;
    default:
        break;
    }
}

// ================================================================ buttons

void frmSaleForm::cmdNew_Click()
{
    BillWindow::cmdNew_Click();
    if (state() != 1)
        return;
    // The next customer is nobody's member until chosen, as when the
    // cashier passed the sale type.
    cboSaleType_LostFocus();
    if (isVisible())
        focusFirstCell();
}

// A scanned code lands in the drug code of the first line.
void frmSaleForm::focusFirstCell()
{
    grdData->setRow(1);
    grdData->setCol(ColMedi);
    ShowGridCol(grdData, ColMedi);
    grdData->setFocus();
}

void frmSaleForm::cmdDelete_Click()
{
    DelGridRow(grdData, ColMedi);
    SumMoney();
    SetState(2);
}

void frmSaleForm::CmdSearchMedi_Click()
{
    WindowRegistry::openModal(QStringLiteral("FrmSearchMedi"));
}

void frmSaleForm::cmdStockTostock_Click()
{
    WindowRegistry::openModal(QStringLiteral("FrmStockToStock"));
}

void frmSaleForm::CmdOpenQx_Click()
{
    // The same reading of the drawer setting as after a receipt.
    if (!PosTicket::drawerOn())
        return;
    OpenQx();
}

// Reprint: the browser hands back the chosen bill, printed as the station prints.
void frmSaleForm::cmdBrow_Click()
{
    PrintFormNo.clear();
    {
        frmretailbrow brow(this);
        brow.cmdOk->hide();
        PrintFormNo = brow.pickBill();
    }
    if (PrintFormNo.isEmpty())
        return;
    try {
        switch (gStation.SalePrint) {
        case 0:
            PrintSaleGroupByCaption(PrintFormNo, true, TxtHyCode);
            break;
        case 1:
        case 2:
            printReceipts(PrintFormNo);
            break;
        default:
            break;
        }
    } catch (const std::exception &) {
        // A failed reprint leaves the window as it was.
    }
}

void frmSaleForm::CmdBrowGd_Click()
{
    PrintFormNo.clear();
    FrmBrowSaleGd brow(this);
    PrintFormNo = brow.pickBill();
}

// The counter receipts, SalePrintCopy times, on the station's roll width.
void frmSaleForm::printReceipts(const QString &formNo)
{
    const PosTicket::OnePortNotice once;
    for (int i = 0; i < gSysPara.SalePrintCopy; ++i) {
        try {
            if (gStation.SalePrint == 1)
                PrintSale80MM(formNo);
            else if (gStation.SalePrint == 2)
                PrintSale57MM(formNo);
        } catch (const std::exception &) {
            // The tickets report nothing; a copy that fails leaves the sale as it is.
        }
    }
}

void frmSaleForm::CmdKq_Click()
{
    SaleAudit::instance().ApothecaryAttendance();
}

// ================================================================ sale type

void frmSaleForm::cboSaleType_Click()
{
    const QString text = cboSaleType->currentText().trimmed();
    const int index = cboSaleType->currentIndex();
    auto remember = [&] {
        m_lastSaleType = text;
        m_lastSaleTypeIndex = index;
    };
    auto putBack = [&] {
        cboSaleType->setCurrentIndex(m_lastSaleTypeIndex);
        cboSaleType->setEditText(m_lastSaleType);
    };
    if (!changed()) {
        remember();
        InitSaleGrid();
        txtFormNo->clear();
        return;
    }
    if (m_lastSaleType.trimmed().isEmpty()) {
        remember();
        return;
    }
    if (text == m_lastSaleType.trimmed())
        return;
    switch (ShowMsg(QString(), 2)) {
    case Msg::AnsYes:
        if (SaveAndCheck(1)) {
            remember();
            InitSaleGrid();
            txtFormNo->clear();
            setChanged(false);
        } else {
            putBack();
        }
        break;
    case Msg::AnsNo:
        setChanged(false);
        cmdNew_Click();
        cboSaleType->setCurrentIndex(index);
        remember();
        setChanged(false);
        break;
    default:
        putBack();
        break;
    }
}

void frmSaleForm::cboSaleType_KeyDown()
{
    cboSaleType_Click();
    MatchComboText(cboSaleType);
    if (cboSaleType->currentText().isEmpty() && cboSaleType->count() > 0) {
        cboSaleType->showPopup();
    } else if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        cmdNew->setFocus();
    } else {
        TxtHyCode->clear();
        LblHyJf->setText(QStringLiteral("积分："));
        LblHyJf->setProperty("Tag", QString());
        memberMaybeRemoved();
        TxtHyCode->setFocus();
    }
    m_lastSaleType = cboSaleType->currentText();
    m_lastSaleTypeIndex = cboSaleType->currentIndex();
}

// Member code and points go together: a code box emptied while the points
// stayed would give the member-day discount to a sale without a member.
void frmSaleForm::cboSaleType_LostFocus()
{
    TxtHyCode->clear();
    LblHyJf->setText(QStringLiteral("积分："));
    LblHyJf->setProperty("Tag", QString());
    memberMaybeRemoved();
}

void frmSaleForm::memberMaybeRemoved()
{
    const QString code = GetItemCode(TxtHyCode->text().trimmed());
    const QString tag = LblHyJf->property("Tag").toString();
    const QString oldCode = code.isEmpty() ? m_pricedMemberCode : QString();
    const QString oldTag = tag.isEmpty() ? m_pricedMemberTag : QString();
    if (oldCode.isEmpty() && oldTag.isEmpty())
        return;
    // A checked bill is stored as it stands.
    if (!imgCheck->isHidden()) {
        m_pricedMemberCode.clear();
        m_pricedMemberTag.clear();
        return;
    }
    if (!oldCode.isEmpty())
        m_pricedMemberCode.clear();
    if (!oldTag.isEmpty())
        m_pricedMemberTag.clear();
    try {
        m_lines->MemberRemoved(oldCode, oldTag);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("TxtHyCode_Validate"), errorText(e), nullptr);
    }
}

// ================================================================ grid events

void frmSaleForm::grdData_KeyPress(short &keyAscii)
{
    // The first key after a confirmed sale starts the next one: the sale
    // just made stays in view (its change) until the next code comes.
    if (!imgCheck->isHidden() && keyAscii != 27) {
        cmdNew_Click();
        if (state() != 1)
            return;
        grdData->setRow(1);
        grdData->setCol(ColMedi);
    }
    m_lines->StartCellEdit(keyAscii);
}

void frmSaleForm::mclsEdit_FinishInput(QString &value, int row, int col)
{
    m_lines->FinishInput(value, row, col);
}

void frmSaleForm::mclsEdit_OverGrdInput(int row, int col)
{
    m_lines->OverGrdInput(row, col);
}

// Line entry asked for a transfer into the counter's room.
void frmSaleForm::mclsEdit_InterruptEvent()
{
    OpenTransferWindow(gStation.RetailStock);
    if (mclsEdit)
        mclsEdit->Interrupt = false;
}

void frmSaleForm::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
    grdData->setFocus();
}

// ================================================================ keys

void frmSaleForm::installKeyPreview()
{
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool frmSaleForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool saleType = watched == cboSaleType || watched == cboSaleType->lineEdit();
    if (event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        m_tabKey = k == Qt::Key_Tab || k == Qt::Key_Backtab;
    }
    if (event->type() == QEvent::FocusIn && saleType) {
        // A closing cell editor or a confirm that disables its focused button
        // passes the focus on along the chain as Tab would; that is no visit
        // of the cashier to the sale type, and leaving it keeps the member.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool chain = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        m_saleTypeByChain = chain && (!m_tabKey || m_confirming);
    } else if (event->type() == QEvent::FocusOut && saleType) {
        // Not when the focus only moved into the combo's own list or box.
        auto *fe = static_cast<QFocusEvent *>(event);
        if (fe->reason() != Qt::PopupFocusReason && !m_saleTypeByChain)
            cboSaleType_LostFocus();
    } else if (event->type() == QEvent::FocusOut && watched == TxtHyCode) {
        m_members->TxtHyCode_Validate();
        memberMaybeRemoved();
    } else if (event->type() == QEvent::FocusOut && watched == CmdZp) {
        m_members->CmdZp_LostFocus();
    }
    if (event->type() != QEvent::KeyPress)
        return BillWindow::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Keys the window sees first.
    if (key == Qt::Key_Escape) {
        if (!Editing) {
            close();
            return true;
        }
        return BillWindow::eventFilter(watched, event);
    }
    if (key == Qt::Key_Slash && (ke->modifiers() & Qt::KeypadModifier)) {
        moveTo(grdData->rows() - 1, ColMedi);
        return true;
    }
    if (key == Qt::Key_Equal)
        return true;
    if (key == Qt::Key_Down) {
        QWidget *w = qobject_cast<QWidget *>(watched);
        // A combo's own box and its drop-down list step through the items:
        // the list lies in a pop-up window whose parent is the combo.
        bool combo = false;
        for (QWidget *p = w; p && !combo; p = p->parentWidget())
            combo = qobject_cast<QComboBox *>(p) != nullptr;
        if (!combo && watched != txtPayMoney && watched != grdData && !grdHy->isAncestorOf(w) && watched != grdHy)
            focusNextChild();
    }
    // Controls' own keys.
    if ((watched == cboSaleType || watched == cboSaleType->lineEdit()) && (enter || key == Qt::Key_Right)) {
        cboSaleType_KeyDown();
        return true;
    }
    if (watched == TxtHyCode && enter) {
        m_members->TxtHyCode_Enter();
        memberMaybeRemoved();
        return true;
    }
    // Enter in the paid box, then Enter again on the focused button, confirms.
    if (watched == txtPayMoney && enter) {
        cmdCheck->setFocus();
        return true;
    }
    if (watched == grdData && key == Qt::Key_F9) {
        m_lines->ToggleGift();
        return true;
    }
    return BillWindow::eventFilter(watched, event);
}

void frmSaleForm::showEvent(QShowEvent *event)
{
    BillWindow::showEvent(event);
    focusFirstCell();
}

// ================================================================ layout

void frmSaleForm::layoutWindow()
{
    if (!Frame1 || !fraMoney || !StatusBar1)
        return;
    const int w = width();
    const int h = height();
    fraDJ->move(twipsToPixelsX(120), twipsToPixelsY(50));
    lblShopName->move(fraDJ->geometry().right() + 1 + twipsToPixelsX(80), twipsToPixelsY(200));
    Frame1->setGeometry(std::max(twipsToPixelsX(2880), fraDJ->geometry().right() + 1 + twipsToPixelsX(80)),
                        twipsToPixelsY(720), twipsToPixelsX(10155), twipsToPixelsY(615));

    const int barHeight = StatusBar1->height();
    StatusBar1->setGeometry(0, h - barHeight, w, barHeight);
    const int gridTop = fraDJ->geometry().bottom() + 1 + twipsToPixelsY(100);
    RetailWindow::layoutCounterBody(*this, fraMoney, grdHy, gridTop, h - barHeight);
}

// ================================================================ save and check

// The confirm audits the prescription lines here, after the line tests and
// before its transaction opens: a pharmacist's wait holds no lock.
bool frmSaleForm::Test()
{
    if (m_confirming)
        m_recordOwedNo.clear();
    return ValidateSaleLines() && (!m_confirming || auditBeforeConfirm());
}

bool frmSaleForm::auditRefused()
{
    SaleAudit::instance().ShowPendingMessage();
    Msg::info(QStringLiteral("处方审核未通过，请重新确认！"));
    return false;
}

bool frmSaleForm::auditBeforeConfirm()
{
    if (gStation.MediCf == 0)
        return true;
    const RetailSale::Header h = gatherHeader();
    RowSet rows;
    try {
        const QVector<RetailSale::Line> lines = gatherLines();
        rows = RetailSale::auditRows(conn(), h.formNo, h.saleTime, lines);
        if (!rows.isEmpty() && h.formNo.isEmpty()) {
            // The audit's queue and the record after the commit are keyed
            // by the bill's number.
            m_auditedNo = RetailSale::drawNumberForAudit(conn(), gShopId);
            return auditBeforeConfirm();
        }
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("Check"), e.text(), &e.dbErrors());
        Msg::error(e.text());
        return false;
    }
    if (rows.isEmpty())
        return true;
    if (!SaleAudit::instance().AuditLines(h.formNo, rows))
        return auditRefused();
    m_recordOwedNo = h.formNo.trimmed();
    return true;
}

// The save-first road audits the stored bill before the check's transaction.
bool frmSaleForm::auditSavedBill()
{
    if (gStation.MediCf == 0)
        return true;
    const QString no = txtFormNo->text().trimmed();
    m_recordOwedNo.clear();
    if (!hasAuditRows(no))
        return true;
    if (!SaleAudit::instance().AuditSaleLines(no))
        return auditRefused();
    m_recordOwedNo = no;
    return true;
}

bool frmSaleForm::ValidateSaleLines()
{
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    const bool negativeStock = gSysPara.Fu == 1;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            moveTo(r, col);
            return false;
        };
        const QString medi = grdData->textMatrix(r, ColMedi).trimmed();
        const QString batch = grdData->textMatrix(r, ColBatch).trimmed();
        const Money qty = grdData->cellMoney(r, ColQty);
        const Money gift = grdData->cellMoney(r, ColGift);
        if (medi.isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (grdData->cellMoney(r, ColBatchSale) == Money::fromInt(1) && batch.isEmpty())
            return refuse(QStringLiteral("请输入药品批号！！"), ColBatch);
        // A negative sold quantity is no sale, whatever gift goes with it.
        if (qty < Money()) {
            ShowMsg(QStringLiteral("销售数量"), 11);
            moveTo(r, ColQty);
            return false;
        }
        if (qty + gift <= Money())
            return refuse(QStringLiteral("销售数量或赠品不能小于等于0！！"), ColQty);
        if (qty > Money() && grdData->cellMoney(r, ColPrice) == Money())
            return refuse(QStringLiteral("销售价格不能为零！！"), ColPrice);
        // Bundles take their parts, which the line does not name; with
        // negative stock allowed no line is tested.
        const bool bundle = grdData->textMatrix(r, ColBind).trimmed() == QStringLiteral("1");
        if (!bundle && !negativeStock) {
            RowSet rs;
            const bool ok = TestUnitStock(GetItemCode(grdData->textMatrix(r, ColStock).trimmed()), medi, batch,
                                          GetItemCode(grdData->textMatrix(r, ColUnit).trimmed()), rs, true, true);
            const Money stock = ok ? (rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, QStringLiteral("Quantity"))))
                                   : -Money::fromInt(1);
            grdData->setTextMatrix(r, ColStockQty, ok ? stock.toString(3) : QStringLiteral("-1"));
            if (stock < qty)
                return refuse(QStringLiteral("药品‘") + medi + QStringLiteral("’最大销售数量为") + stock.toString(3),
                              ColQty);
        }
        if (grdData->textMatrix(r, ColSaler).trimmed().isEmpty())
            return refuse(QStringLiteral("销售员不能为空！！"), ColSaler);
    }
    return true;
}

RetailSale::Header frmSaleForm::gatherHeader() const
{
    RetailSale::Header h;
    h.formNo = txtFormNo->text().trimmed();
    h.newEdit = h.formNo.isEmpty() ? 1 : 0;
    if (h.formNo.isEmpty())
        h.formNo = m_auditedNo;
    h.totalMoney = storedDue();
    h.payMoney = leadingMoney(txtPayMoney->text());
    h.discountRate = leadingMoney(txtDiscountRate->text());
    h.discountMoney = leadingMoney(txtDiscountMoney->text());
    h.eraseMoney = leadingMoney(txtEraseMoney->text());
    h.chargeMoney = leadingMoney(txtChargeMoney->text());
    h.userId = gCurUser.UserID;
    h.salerId = TxtSaler->text().trimmed();
    // The header's room is the counter's: nothing selects from cboStock.
    h.stockId = GetItemCode(cboStock->currentText());
    if (h.stockId.isEmpty())
        h.stockId = GetItemCode(gStation.RetailStock.trimmed());
    h.saleTime = dtpCreateDate->dateTime();
    h.saleType = GetItemCode(cboSaleType->currentText().trimmed());
    h.hyId = GetItemCode(TxtHyCode->text().trimmed());
    return h;
}

QVector<RetailSale::Line> frmSaleForm::gatherLines() const
{
    QVector<RetailSale::Line> lines;
    for (int r : lineRows()) {
        RetailSale::Line l;
        l.mediId = grdData->textMatrix(r, ColMedi).trimmed();
        l.batchNo = grdData->textMatrix(r, ColBatch).trimmed();
        l.unitId = GetItemCode(grdData->textMatrix(r, ColUnit).trimmed());
        l.costPrice = grdData->cellMoney(r, ColCost);
        l.salePrice = grdData->cellMoney(r, ColPrice);
        l.quantity = grdData->cellMoney(r, ColQty);
        l.discountRate = grdData->cellMoney(r, ColDiscount);
        l.stockId = GetItemCode(grdData->textMatrix(r, ColStock).trimmed());
        l.salerId = GetItemCode(grdData->textMatrix(r, ColSaler).trimmed());
        l.giftQuantity = grdData->cellMoney(r, ColGift);
        // A gift line sells nothing: whatever stands in its sold quantity is
        // given, so the amount stored is the amount asked.
        if (!soldLine(grdData, r)) {
            l.giftQuantity += l.quantity;
            l.quantity = Money();
        }
        lines.append(l);
    }
    return lines;
}

void frmSaleForm::saveHeader(const BillSaveArgs &args)
{
    RetailSale::Header h = gatherHeader();
    h.formNo = args.formNo;
    h.newEdit = args.newEdit;
    RetailSale::writeHeader(conn(), h);
}

void frmSaleForm::saveLine(const BillSaveArgs &args, int row)
{
    const QVector<RetailSale::Line> all = gatherLines();
    const int index = lineRows().indexOf(row);
    if (index >= 0)
        RetailSale::writeLine(conn(), args.formNo, all[index], args.operId);
}

// The amount due as the bill will be stored: the sum of its lines' amounts
// as the server computes them.
Money frmSaleForm::storedDue() const
{
    Money due;
    for (const RetailSale::Line &l : gatherLines())
        due += Money::lineAmount(l.salePrice, l.quantity, l.discountRate);
    return due;
}

// The amount the member is booked: the amount due times the member-day factor.
Money frmSaleForm::memberAmount() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const short day = memberDay(now.date());
    const Money due = storedDue();
    if (day == 0)
        return due;
    return GetHyDayJf(day, MemberDayTime(now.time()), due);
}

bool frmSaleForm::hasAuditRows(const QString &formNo) const
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM VbrowZtcMediSale WHERE \"销售单号\" = ?"), {formNo}).toInt() > 0;
}

bool frmSaleForm::paidCoversDue()
{
    // A paid text that is no number would be stored by its leading digits
    // beside the change of an earlier text.
    const QString paidText = txtPayMoney->text().trimmed();
    const std::optional<Money> paid = paidText.isEmpty() ? std::optional<Money>(Money()) : numberValue(paidText);
    if (!paid) {
        Msg::info(QStringLiteral("付款金额只能是数字！！"));
        txtPayMoney->setFocus();
        SelAllText(txtPayMoney);
        return false;
    }
    // Paid is held against what will be stored, not against the box.
    if (storedDue() > *paid) {
        Msg::info(QStringLiteral("付款金额不能小于应收金额！！"));
        txtPayMoney->setFocus();
        return false;
    }
    return true;
}

void frmSaleForm::cmdCheck_Click()
{
    m_confirming = true;
    const auto done = qScopeGuard([this] { m_confirming = false; });
    SetCmdEnabled(cmdCheck, false);
    memberMaybeRemoved();
    if (!paidCoversDue()) {
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    BillWindow::cmdCheck_Click();
    if (state() != 4)
        return;
    if (isVisible())
        focusFirstCell();
    printSale(txtFormNo->text().trimmed());
}

// The Check button's transaction: the sale's database road writes, audits,
// checks and (in this store's own database) books the member.
BillWindow::CheckStep frmSaleForm::saveAndCheckInTransaction()
{
    m_memberBooked = false;
    RetailSale::Header h = gatherHeader();
    const QVector<RetailSale::Line> lines = gatherLines();
    // The prescription lines were audited before the transaction (Test).
    RetailSale::Steps steps;
    steps.shopId = gShopId;
    steps.memberAmount = memberAmount();
    steps.bookMemberInTransaction = RetailSale::memberInStore() && memberDay(QDate::currentDate()) != 0
                                    && gSysPara.HYSALEPRICE != 1;
    steps.recordOwed = !m_recordOwedNo.isEmpty() && m_recordOwedNo == h.formNo.trimmed();
    const RetailSale::Result r = RetailSale::confirmInTransaction(conn(), h, lines, steps);
    if (!r.formNo.isEmpty())
        txtFormNo->setText(r.formNo);
    switch (r.outcome) {
    case RetailSale::Outcome::Checked:
        m_memberBooked = r.memberBooked;
        return CheckStep::Done;
    case RetailSale::Outcome::AuditRefused:
        notify([] {
            SaleAudit::instance().ShowPendingMessage();
            Msg::info(QStringLiteral("处方审核未通过，请重新确认！"));
        });
        return CheckStep::Stopped;
    case RetailSale::Outcome::StockShort: {
        const RowSet rs = r.shortage;
        notify([rs] { showShortage(rs); });
        return CheckStep::CheckFailed;
    }
    case RetailSale::Outcome::SaveFailed: {
        WriteErrLog(Module, QStringLiteral("Save"), r.error, r.dbErrors.isEmpty() ? nullptr : &r.dbErrors);
        const QString text = r.error;
        notify([text] { Msg::error(text); });
        return CheckStep::Stopped;
    }
    case RetailSale::Outcome::Failed:
    default: {
        WriteErrLog(Module, QStringLiteral("Check"), r.error, r.dbErrors.isEmpty() ? nullptr : &r.dbErrors);
        const QString text = r.error;
        if (!text.isEmpty())
            notify([text] { Msg::error(text); });
        return CheckStep::CheckFailed;
    }
    }
}

// The check of a bill saved before (the save-first road), inside its
// transaction; its audit ran before (auditSavedBill).
bool frmSaleForm::beforeCheckInTransaction()
{
    m_memberBooked = false;
    return true;
}

bool frmSaleForm::applyCheck(int)
{
    Connection &c = conn();
    const QString no = txtFormNo->text().trimmed();
    if (RetailSale::checkSale(c, no, gCurUser.UserID, gatherHeader().stockId) != 0) {
        const RowSet rs = RetailSale::shortLines(c, no);
        notify([rs] { showShortage(rs); });
        return false;
    }
    if (!m_recordOwedNo.isEmpty() && m_recordOwedNo == no)
        RetailSale::markRecordOwed(c, no);
    const QString hyId = GetItemCode(TxtHyCode->text().trimmed());
    if (!hyId.isEmpty() && gSysPara.HYSALEPRICE != 1 && memberDay(QDate::currentDate()) != 0
        && RetailSale::memberInStore()) {
        RetailSale::bookMember(c, no, 0, memberAmount(), hyId);
        m_memberBooked = true;
    }
    return true;
}

void frmSaleForm::afterCheckCommitted()
{
    showStockAfterSale();
    const QString no = txtFormNo->text().trimmed();
    if (!m_memberBooked)
        bookMemberAfterCommit(no);
    m_memberBooked = false;
    recordAudit(no);
}

// The lines show the stock the sale left in their room, batch and unit.
void frmSaleForm::showStockAfterSale()
{
    for (int r : lineRows()) {
        if (grdData->textMatrix(r, ColBind).trimmed() == QStringLiteral("1"))
            continue;
        RowSet rs;
        if (!TestUnitStock(GetItemCode(grdData->textMatrix(r, ColStock).trimmed()),
                           grdData->textMatrix(r, ColMedi).trimmed(), grdData->textMatrix(r, ColBatch).trimmed(),
                           GetItemCode(grdData->textMatrix(r, ColUnit).trimmed()), rs, false, false))
            continue;
        const Money left = rs.isEmpty() ? Money() : Money::fromStored(rs.value(0, QStringLiteral("Quantity")));
        grdData->setCellQty(r, ColStockQty, left, Money::fromInt(1), 3);
    }
}

// A member kept in another database is booked once the sale is committed,
// once per bill; a failure is logged with the bill number.
void frmSaleForm::bookMemberAfterCommit(const QString &formNo)
{
    const QString hyId = GetItemCode(TxtHyCode->text().trimmed());
    if (hyId.isEmpty() || gSysPara.HYSALEPRICE == 1 || memberDay(QDate::currentDate()) == 0)
        return;
    if (RetailSale::memberInStore())
        return;   // booked inside the sale's transaction
    if (!OpenHyConn()) {
        // The sale stands without its booking: the log keeps the bill to book later.
        WriteErrLog(Module, QStringLiteral("Check"),
                    QStringLiteral("会员积分未记入，单据号 ") + formNo + QStringLiteral("：远程连接服务器时失败，不能使用会员！"),
                    nullptr);
        Msg::box(QStringLiteral("远程连接服务器时失败，不能使用会员！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        TxtHyCode->clear();
        return;
    }
    try {
        RetailSale::bookMember(gHyConn(), formNo, 0, memberAmount(), hyId);
    } catch (const std::exception &e) {
        const QStringList errors = gHyConn().lastErrors();
        WriteErrLog(Module, QStringLiteral("Check"), QStringLiteral("会员积分未记入，单据号 ") + formNo + QStringLiteral("：")
                                                         + errorText(e),
                    errors.isEmpty() ? nullptr : &errors);
    }
}

// The audit service records the sale; its pharmacist goes on the
// prescription lines. What it still owes earlier sales follows.
void frmSaleForm::recordAudit(const QString &formNo)
{
    const bool owed = !m_recordOwedNo.isEmpty() && m_recordOwedNo == formNo;
    m_recordOwedNo.clear();
    if (gStation.MediCf == 0)
        return;
    try {
        if (owed || hasAuditRows(formNo))
            SaleAudit::instance().RecordSale(formNo);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("cmdCheck_Click"), errorText(e), nullptr);
        Msg::info(QStringLiteral("处方审核销售失败！"));
    }
    SaleAudit::instance().SettleAuditMarks();
}

void frmSaleForm::printSale(const QString &formNo)
{
    if (!gStation.RetailPrint || formNo.isEmpty())
        return;
    if (gStation.SalePrint == 0)
        PrintSaleGroupByCaption(formNo, false, TxtHyCode);
    else
        printReceipts(formNo);
    if (isVisible())
        focusFirstCell();
}

bool frmSaleForm::SaveAndCheck(int withTrans)
{
    if (!SaveBill(withTrans))
        return false;
    SetState(3);
    if (ShowMsg(QString(), 6) != Msg::AnsYes) {
        ShowMsg(QString(), 7);
        return true;
    }
    // Yes checks under the confirm's gates: paid, audit, stock, member.
    if (!paidCoversDue() || !auditSavedBill())
        return false;
    if (!checkInOwnTransaction()) {
        ShowMsg(QString(), 5);
        SetState(3);
        return false;
    }
    ShowMsg(QString(), 8);
    SetState(4);
    return true;
}

bool frmSaleForm::saveAnswered()
{
    return SaveAndCheck(1);
}
