#include "frmJK.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Form3.h"
#include "GhsSearch.h"
#include "Globals.h"
#include "GridCols.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "SettleEntry.h"
#include "RptRender.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::function<void(const Rpt::Report &)> frmJK::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

constexpr int RightJK = 28;
constexpr int RightJKCheck = 29;

Money absM(Money m)
{
    return m < Money() ? -m : m;
}

bool isReturn(const QString &formNo)
{
    return formNo.trimmed().toUpper().startsWith(QLatin1String("TH"));
}
}

frmJK::frmJK(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmJK"));
    lblFormNO->setText(QStringLiteral("结款单号:"));
    lblDate->setText(QStringLiteral("结款日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *ghs = new QGridLayout(fraFormInfo);
    ghs->setContentsMargins(4, 2, 4, 2);
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    ghs->addWidget(new QLabel(QStringLiteral("供货商:"), fraFormInfo), 0, 0);
    ghs->addWidget(cboGHS, 0, 1);
    ghs->addWidget(new QLabel(QStringLiteral("备注:"), fraFormInfo), 1, 0);
    ghs->addWidget(txtMemo, 1, 1);
    fraFormInfo->resize(fraFormInfo->width(), 64);

    CmdClear = new QPushButton(QStringLiteral("清除标志"));
    CmdClear->setObjectName(QStringLiteral("CmdClear"));
    addCommandButton(CmdClear, cmdBrow);
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(CmdClear, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) CmdClear_Click(); });
    connect(cboGHS, qOverload<int>(&QComboBox::activated), this, [this](int) { cboGHS_Click(); });
    cboGHS->installEventFilter(this);
    cboGHS->lineEdit()->installEventFilter(this);
    txtMemo->installEventFilter(this);
    FillGHSCbo(cboGHS);

    BillConfig cfg(QStringLiteral("JKForm"), QStringLiteral("JKFormNO"));
    cfg.billKind = 7;
    cfg.rightSave = RightJK;
    cfg.rightCheck = RightJKCheck;
    cfg.caption = QStringLiteral("供货商结款管理");
    cfg.title = QStringLiteral("供货商结款单");
    cfg.errModule = QStringLiteral("frmjk");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = QStringLiteral("进入供货商结款单管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    initWindow(cfg);
}

// ================================================================ grid

void frmJK::newGrid()
{
    grdData->setCols(ColCount);
    const QVector<GridColInfo> cols{{QStringLiteral("序号"), 460, 4},     {QStringLiteral("单据号"), 1500, 1},
                                    {QStringLiteral("日期"), 1300, 4},     {QStringLiteral("合计金额"), 1200, 7},
                                    {QStringLiteral("应结金额"), 1200, 7}, {QStringLiteral("结款金额"), 1200, 7},
                                    {QStringLiteral("剩余金额"), 1200, 7}, {QStringLiteral("抹零金额"), 1200, 7},
                                    {QStringLiteral("退货金额"), 1200, 7}};
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    ShowTotal();
}

void frmJK::ShowTotal()
{
    Money sum;
    if (!grdData->textMatrix(1, ColForm).trimmed().isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            sum += grdData->cellMoney(r, ColSettle);
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

void frmJK::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

void frmJK::grdData_KeyPress(short &key)
{
    if (m_openBills.isEmpty())
        return;
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    if (!imgCheck->isHidden())
        return;
    const int r = grdData->row();
    const int c = grdData->col();
    if (c != ColForm && grdData->textMatrix(r, ColForm).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("进货单号"), 1);
        moveTo(r, ColForm);
        return;
    }
    if (c == ColForm)
        mclsEdit->ShowComboBox(key, &m_openBills, 1, 20, true);
    else if (c == ColSettle)
        mclsEdit->ShowText(key, 3, 0, false, false);
}

void frmJK::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    if (col == ColForm) {
        value = value.trimmed().toUpper();
        if (!value.isEmpty() && value == g->textMatrix(row, ColForm).trimmed()) {
            moveTo(row, ColSettle);
            return;
        }
        RowSet rs;
        try {
            rs = DataEnv::instance().open(QStringLiteral("SelJhThFormInfo"), {value});
        } catch (const DbError &) {
        }
        // Only the chosen supplier's open bills are settled here.
        if (rs.isEmpty() || rs.text(0, QStringLiteral("GHSID")).trimmed() != GetItemCode(cboGHS->currentText().trimmed())) {
            Msg::info(QStringLiteral("供货商‘") + cboGHS->currentText().trimmed() + QStringLiteral("’不存在‘") + value
                      + QStringLiteral("’未结款单据！！"));
            mclsEdit->CancelInput();
            return;
        }
        for (int r = 1; r <= g->rows() - 1; ++r) {
            if (r != row && g->textMatrix(r, ColForm).trimmed() == value) {
                Msg::info(QStringLiteral("单据‘") + value + QStringLiteral("’已经录入！！"));
                mclsEdit->CancelInput();
                return;
            }
        }
        value = rs.text(0, QStringLiteral("FormNo")).trimmed();
        g->setTextMatrix(row, ColForm, value);
        g->setTextMatrix(row, ColDate, rs.value(0, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        g->setTextMatrix(row, ColMoney, Money::fromStored(rs.value(0, QStringLiteral("FormMoney"))).toString(2));
        g->setTextMatrix(row, ColDue, Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))).toString(2));
        for (int c : {ColSettle, ColLast, ColErase})
            g->setTextMatrix(row, c, QStringLiteral("0.00"));
        Money returned;
        if (!isReturn(value)) {
            const RowSet th = DataEnv::instance().open(QStringLiteral("SelJhThMoney"), {value});
            for (int i = 0; i < th.count(); ++i)
                returned += Money::lineAmount(Money::fromStored(th.value(i, 0)), Money::fromStored(th.value(i, 1)));
        }
        g->setTextMatrix(row, ColTh, returned.toString(2));
        moveTo(row, ColSettle);
        if (row == g->rows() - 1) {
            g->setRows(g->rows() + 1);
            g->setRowHeight(g->rows() - 1, g->rowHeight(0));
        }
        SetRowNo(g, true);
    } else if (col == ColSettle) {
        const Money v = typedSettleAmount(value);
        if (v.isZero()) {
            ShowMsg(QStringLiteral("结款金额"), 11);
            mclsEdit->CancelInput();
            return;
        }
        const auto split = splitSettlement(v, g->cellMoney(row, ColDue), isReturn(g->textMatrix(row, ColForm)));
        if (!split) {
            mclsEdit->CancelInput();
            return;
        }
        value = split->settle.toString(2);
        g->setTextMatrix(row, ColSettle, value);
        g->setTextMatrix(row, ColLast, split->last.toString(2));
        g->setTextMatrix(row, ColErase, split->erase.toString(2));
        moveTo(std::min(row + 1, g->rows() - 1), ColForm);
    }
    ShowTotal();
    SetState(8);
}

// ================================================================ supplier

void frmJK::rememberSupplier()
{
    m_lastGHS = cboGHS->currentText().trimmed();
    m_lastGHSIndex = cboGHS->currentIndex();
}

void frmJK::restoreSupplier()
{
    cboGHS->setCurrentIndex(m_lastGHSIndex);
    cboGHS->setEditText(m_lastGHS);
}

bool frmJK::LoadOpenBillNos()
{
    const QString text = cboGHS->currentText().trimmed();
    if (text.isEmpty())
        return true;
    m_openBills.clear();
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelJhThFormNo"), {GetItemCode(text)});
    } catch (const DbError &) {
    }
    for (int i = 0; i < rs.count(); ++i)
        m_openBills << rs.text(i, QStringLiteral("FormNo"));
    if (m_openBills.isEmpty()) {
        Msg::info(QStringLiteral("供货商‘") + text + QStringLiteral("’没有未结款单据！！"));
        return false;
    }
    return true;
}

void frmJK::cboGHS_Click()
{
    const QString now = cboGHS->currentText().trimmed();
    const int index = cboGHS->currentIndex();
    if (changed() && !m_lastGHS.isEmpty() && now != m_lastGHS) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsYes) {
            if (!saveThenOfferCheck(1)) {
                restoreSupplier();
                return;
            }
        } else if (answer != Msg::AnsNo) {
            restoreSupplier();
            return;
        }
    }
    // Another supplier starts a new bill: the lines and the number of a
    // saved one do not belong to it.
    if (now != m_lastGHS && (!txtFormNo->text().isEmpty() || state() != 1 || changed())) {
        setChanged(false);
        SetState(1);
        cboGHS->setCurrentIndex(index);
        cboGHS->setEditText(now);
    }
    rememberSupplier();
    LoadOpenBillNos();
}

void frmJK::cboGHS_KeyDown()
{
    SearchGhsCombo(cboGHS);
    cboGHS_Click();
    if (cboGHS->currentText().trimmed().isEmpty()) {
        if (cboGHS->count() > 0)
            cboGHS->showPopup();
    } else if (!m_openBills.isEmpty()) {
        txtMemo->setFocus();
    }
}

bool frmJK::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && (watched == cboGHS || watched == cboGHS->lineEdit())) {
            cboGHS_KeyDown();
            return true;
        }
        if (enter && watched == txtMemo) {
            grdData->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

void frmJK::stateChanged(int st)
{
    if (st == 1) {
        fraDJ->setEnabled(false);
        txtMemo->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        m_lastGHS.clear();
        m_lastGHSIndex = -1;
        m_openBills.clear();
        ShowTotal();
    }
}

// ================================================================ save and check

void frmJK::RefreshRestMoney()
{
    refreshDues(grdData, QStringLiteral("SelJhThFormInfo"), ColForm, ColDue);
}

bool frmJK::Test()
{
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return false;
    }
    FlexGrid *g = grdData;
    if (g->textMatrix(1, ColForm).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        g->setFocus();
        return false;
    }
    try {
        RefreshRestMoney();
    } catch (const DbError &e) {
        Msg::info(e.text());
        return false;
    }
    for (int r = 1; r <= g->rows() - 2; ++r) {
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            moveTo(r, col);
            g->setFocus();
            return false;
        };
        const QString no = g->textMatrix(r, ColForm).trimmed();
        if (no.isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColForm);
        if (no.startsWith(QLatin1String("JH")) && g->cellMoney(r, ColSettle) <= Money())
            return refuse(QStringLiteral("结款金额不能小于或等于零！！"), ColSettle);
        const Money due = g->cellMoney(r, ColDue);
        if (due.isZero())
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’应结金额为0！！"), ColForm);
        if (absM(g->cellMoney(r, ColSettle)) + absM(g->cellMoney(r, ColErase)) > absM(due))
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’结款金额大于应结金额！！"), ColSettle);
    }
    return true;
}

void frmJK::saveHeader(const BillSaveArgs &a)
{
    Money rest, settle, last, erase;
    for (int r : lineRows()) {
        rest += grdData->cellMoney(r, ColDue);
        settle += grdData->cellMoney(r, ColSettle);
        last += grdData->cellMoney(r, ColLast);
        erase += grdData->cellMoney(r, ColErase);
    }
    Procedures::call(conn(), QStringLiteral("Hsp_JkFormadd"),
                     {a.formNo, GetItemCode(m_lastGHS.isEmpty() ? cboGHS->currentText().trimmed() : m_lastGHS),
                      rest.toStored(), settle.toStored(), last.toStored(), erase.toStored(), a.operId,
                      txtMemo->text().trimmed(), a.newEdit, 0, QDateTime(dtpCreateDate->date(), QTime::currentTime())});
}

void frmJK::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    Procedures::call(conn(), QStringLiteral("Hsp_JkFormDetailadd"),
                     {a.formNo, g->textMatrix(r, ColForm).trimmed(), absM(g->cellMoney(r, ColDue)).toStored(),
                      absM(g->cellMoney(r, ColSettle)).toStored(), absM(g->cellMoney(r, ColLast)).toStored(),
                      g->cellMoney(r, ColErase).toStored(), a.operId, 0});
}

bool frmJK::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("JKFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool frmJK::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void frmJK::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void frmJK::browseBills()
{
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowJKForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1200, 1300, 1300}, {1, 1, 7, 7, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void frmJK::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJKForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJKFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("JKFormNO")));
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        const QString ghs = head.text(0, QStringLiteral("GHS"));
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        rememberSupplier();
        txtMemo->setText(head.text(0, QStringLiteral("Memo")));
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
    };
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        g->setTextMatrix(r, ColForm, lines.text(i, QStringLiteral("FormNo")));
        g->setTextMatrix(r, ColDate, lines.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        const char *cols[] = {"JHMoney", "RestMoney", "SettleMoney", "LastMoney", "EraseMoney"};
        for (int k = 0; k < 5; ++k)
            g->setTextMatrix(r, ColMoney + k, Money::fromStored(lines.value(i, QString::fromLatin1(cols[k]))).toString(2));
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    loadBillWith(formNo, load);
}

// ================================================================ print and marks

void frmJK::cmdPrint_Click()
{
    const QString no = txtFormNo->text().trimmed();
    RowSet data;
    try {
        data = DataEnv::instance().open(QStringLiteral("RptDJJKForm"), {no});
    } catch (const DbError &e) {
        Msg::info(e.text());
        return;
    }
    SetCmdEnabled(cmdPrint, false);
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJJKForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进退货结款单"), &r.section(QStringLiteral("section4")),
                                        &r.section(QStringLiteral("section2")), &r.section(QStringLiteral("section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("section5")), &r.control(QStringLiteral("lblRptShowSoft")),
                                        goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(data);
        r.tag = QStringLiteral("结款单据报表");
        title.caption = lblShopName->text();
        const QFontMetrics fm(Rpt::qtFont(title.font));
        const int titleWidth = fm.horizontalAdvance(title.caption) + 120;   // report fonts are sized in twips
        title.width = titleWidth;
        title.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
        r.control(QStringLiteral("Lbl批发结款单号")).caption = QStringLiteral("结款单号：") + no;
        r.control(QStringLiteral("Lbl结款日期")).caption =
            QStringLiteral("结款日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
        r.control(QStringLiteral("Lbl供货商")).caption = QStringLiteral("供货商：") + GetItemName(cboGHS->currentText().trimmed());
        r.control(QStringLiteral("Lbl操作员")).caption = QStringLiteral("操作员：") + txtUsers->text().trimmed();
        r.control(QStringLiteral("Lblgroup合计金额")).caption =
            QStringLiteral("合计结款金额：") + MoneyToUpper(leadingMoney(lblMoney->text()).toString(2));
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, false, this);
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmjk"), QStringLiteral("cmdprint_Click"), QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}

void frmJK::CmdClear_Click()
{
    Form3 dialog(this);
    dialog.exec();
}
