#include "frmBSJKForm.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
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

std::function<void(const Rpt::Report &)> frmBSJKForm::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

constexpr int RightJK = 30;
constexpr int RightJKCheck = 31;

Money absM(Money m)
{
    return m < Money() ? -m : m;
}

bool isReturn(const QString &formNo)
{
    return formNo.trimmed().toUpper().startsWith(QLatin1String("BT"));
}
}

frmBSJKForm::frmBSJKForm(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("frmBSJKForm"));
    lblFormNO->setText(QStringLiteral("结款单号:"));
    lblDate->setText(QStringLiteral("结款日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *box = new QGridLayout(fraFormInfo);
    box->setContentsMargins(4, 2, 4, 2);
    cboClient = new QComboBox(fraFormInfo);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setEditable(true);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    box->addWidget(new QLabel(QStringLiteral("批发客户:"), fraFormInfo), 0, 0);
    box->addWidget(cboClient, 0, 1);
    box->addWidget(new QLabel(QStringLiteral("备注:"), fraFormInfo), 1, 0);
    box->addWidget(txtMemo, 1, 1);
    fraFormInfo->resize(fraFormInfo->width(), 64);

    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(cboClient, qOverload<int>(&QComboBox::activated), this, [this](int) { cboClient_Click(); });
    cboClient->installEventFilter(this);
    cboClient->lineEdit()->installEventFilter(this);
    txtMemo->installEventFilter(this);
    FillClientCbo(cboClient);

    BillConfig cfg(QStringLiteral("BJForm"), QStringLiteral("BJFormNO"));
    cfg.billKind = 14;
    cfg.rightSave = RightJK;
    cfg.rightCheck = RightJKCheck;
    cfg.caption = QStringLiteral("批发结款金额");
    cfg.title = QStringLiteral("批发结款单");
    cfg.errModule = QStringLiteral("frmbsjkform");
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    // This window writes no operation-log entries.
    initWindow(cfg);
}

// ================================================================ grid

void frmBSJKForm::newGrid()
{
    grdData->setCols(ColCount);
    const QVector<GridColInfo> cols{{QStringLiteral("序号"), 460, 4},     {QStringLiteral("单据号"), 2500, 1},
                                    {QStringLiteral("日期"), 1425, 4},     {QStringLiteral("合计金额"), 1380, 7},
                                    {QStringLiteral("应结金额"), 1200, 7}, {QStringLiteral("结款金额"), 1200, 7},
                                    {QStringLiteral("剩余金额"), 1335, 7}, {QStringLiteral("抹零金额"), 1320, 7}};
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    ShowTotal();
}

void frmBSJKForm::ShowTotal()
{
    Money sum;
    if (!grdData->textMatrix(1, ColForm).trimmed().isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            sum += grdData->cellMoney(r, ColSettle);
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

void frmBSJKForm::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

void frmBSJKForm::grdData_KeyPress(short &key)
{
    if (m_openBills.isEmpty())
        return;
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    if (!imgCheck->isHidden())
        return;
    const int r = grdData->row();
    const int c = grdData->col();
    if (c != ColForm && grdData->textMatrix(r, ColForm).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("单据号"), 1);
        moveTo(r, ColForm);
        return;
    }
    if (c == ColForm)
        mclsEdit->ShowComboBox(key, &m_openBills, 1, 20, true);
    else if (c == ColSettle)
        mclsEdit->ShowText(key, 3, 0, false, false);
}

void frmBSJKForm::mclsEdit_FinishInput(QString &value, int row, int col)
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
            rs = DataEnv::instance().open(QStringLiteral("SelBSBTFormInfo"), {value});
        } catch (const DbError &) {
        }
        // Only the chosen client's open bills are settled here.
        if (rs.isEmpty() || rs.text(0, QStringLiteral("ClientID")).trimmed() != GetItemCode(cboClient->currentText().trimmed())) {
            Msg::info(QStringLiteral("批发客户‘") + cboClient->currentText().trimmed() + QStringLiteral("’不存在‘") + value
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

void frmBSJKForm::rememberClient()
{
    m_lastClient = cboClient->currentText().trimmed();
    m_lastClientIndex = cboClient->currentIndex();
}

void frmBSJKForm::restoreClient()
{
    cboClient->setCurrentIndex(m_lastClientIndex);
    cboClient->setEditText(m_lastClient);
}

bool frmBSJKForm::LoadOpenBillNos()
{
    const QString text = cboClient->currentText().trimmed();
    if (text.isEmpty())
        return true;
    m_openBills.clear();
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelBSBTFormNo"), {GetItemCode(text)});
    } catch (const DbError &) {
    }
    for (int i = 0; i < rs.count(); ++i)
        m_openBills << rs.text(i, QStringLiteral("FormNo"));
    if (m_openBills.isEmpty()) {
        Msg::info(QStringLiteral("批发客户‘") + text + QStringLiteral("’没有未结款单据！！"));
        return false;
    }
    return true;
}

void frmBSJKForm::cboClient_Click()
{
    const QString now = cboClient->currentText().trimmed();
    const int index = cboClient->currentIndex();
    if (changed() && !m_lastClient.isEmpty() && now != m_lastClient) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsYes) {
            if (!saveThenOfferCheck(1)) {
                restoreClient();
                return;
            }
        } else if (answer != Msg::AnsNo) {
            restoreClient();
            return;
        }
    }
    // Another supplier starts a new bill: the lines and the number of a
    // saved one do not belong to it.
    if (now != m_lastClient && (!txtFormNo->text().isEmpty() || state() != 1 || changed())) {
        setChanged(false);
        SetState(1);
        cboClient->setCurrentIndex(index);
        cboClient->setEditText(now);
    }
    rememberClient();
    LoadOpenBillNos();
}

void frmBSJKForm::cboClient_KeyDown()
{
    const QString text = cboClient->currentText().trimmed();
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
    } else if (!m_openBills.isEmpty()) {
        txtMemo->setFocus();
    }
}

bool frmBSJKForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && (watched == cboClient || watched == cboClient->lineEdit())) {
            cboClient_KeyDown();
            return true;
        }
        if (enter && watched == txtMemo) {
            grdData->setFocus();
            return true;
        }
    }
    return BillWindow::eventFilter(watched, event);
}

void frmBSJKForm::stateChanged(int st)
{
    if (st == 1) {
        fraDJ->setEnabled(false);
        txtMemo->clear();
        cboClient->setCurrentIndex(-1);
        cboClient->setEditText(QString());
        m_lastClient.clear();
        m_lastClientIndex = -1;
        m_openBills.clear();
        ShowTotal();
    }
}

// ================================================================ save and check

void frmBSJKForm::RefreshRestMoney()
{
    refreshDues(grdData, QStringLiteral("SelBSBTFormInfo"), ColForm, ColDue);
}

bool frmBSJKForm::Test()
{
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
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
            return refuse(QStringLiteral("单据号不能为空！！"), ColForm);
        if (no.startsWith(QLatin1String("BS")) && g->cellMoney(r, ColSettle) <= Money())
            return refuse(QStringLiteral("结款金额不能小于或等于零！！"), ColSettle);
        const Money due = g->cellMoney(r, ColDue);
        if (due.isZero())
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’应结金额为0！！"), ColForm);
        if (absM(g->cellMoney(r, ColSettle)) + absM(g->cellMoney(r, ColErase)) > absM(due))
            return refuse(QStringLiteral("单据‘") + no + QStringLiteral("’结款金额大于应结金额！！"), ColSettle);
    }
    return true;
}

void frmBSJKForm::saveHeader(const BillSaveArgs &a)
{
    Money rest, settle, last, erase;
    for (int r : lineRows()) {
        rest += grdData->cellMoney(r, ColDue);
        settle += grdData->cellMoney(r, ColSettle);
        last += grdData->cellMoney(r, ColLast);
        erase += grdData->cellMoney(r, ColErase);
    }
    auto mv = [](Money v) { return QVariant::fromValue(v); };
    Procedures::call(conn(), QStringLiteral("Hsp_BJFormadd"),
                     {a.formNo, GetItemCode(m_lastClient.isEmpty() ? cboClient->currentText().trimmed() : m_lastClient),
                      mv(rest), mv(settle), mv(last), mv(erase), a.operId, txtMemo->text().trimmed(), a.newEdit, 0});
}

void frmBSJKForm::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    auto mv = [](Money v) { return QVariant::fromValue(v); };
    Procedures::call(conn(), QStringLiteral("Hsp_BJFormDetailadd"),
                     {a.formNo, g->textMatrix(r, ColForm).trimmed(), mv(absM(g->cellMoney(r, ColDue))),
                      mv(absM(g->cellMoney(r, ColSettle))), mv(absM(g->cellMoney(r, ColLast))),
                      mv(g->cellMoney(r, ColErase)), a.operId, 0});
}

bool frmBSJKForm::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("BJFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool frmBSJKForm::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void frmBSJKForm::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void frmBSJKForm::browseBills()
{
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowBJForm"), QVariantList{}).rows; },
                  windowTitle(), {2000, 1500, 1200, 1200, 1300, 1300}, {1, 1, 7, 7, 4, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void frmBSJKForm::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadBJForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadBJFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("BJFormNO")));
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        const QString client = head.text(0, QStringLiteral("Client"));
        cboClient->setCurrentIndex(cboClient->findText(client));
        cboClient->setEditText(client);
        rememberClient();
        txtMemo->setText(head.text(0, QStringLiteral("Memo")));
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
    };
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        g->setTextMatrix(r, ColForm, lines.text(i, QStringLiteral("FormNo")));
        g->setTextMatrix(r, ColDate, lines.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")));
        const char *cols[] = {"SaleMoney", "RestMoney", "SettleMoney", "LastMoney", "EraseMoney"};
        for (int k = 0; k < 5; ++k)
            g->setTextMatrix(r, ColMoney + k, Money::fromStored(lines.value(i, QString::fromLatin1(cols[k]))).toString(2));
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    loadBillWith(formNo, load);
}

// ================================================================ print and marks

void frmBSJKForm::cmdPrint_Click()
{
    const QString no = txtFormNo->text().trimmed();
    RowSet data;
    try {
        data = DataEnv::instance().open(QStringLiteral("RptBatchJK"), {no});
    } catch (const DbError &e) {
        Msg::info(e.text());
        return;
    }
    SetCmdEnabled(cmdPrint, false);
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptJKByBatchJK"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发结款单"), &r.section(QStringLiteral("section4")),
                                        &r.section(QStringLiteral("section2")), &r.section(QStringLiteral("section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("section5")), &r.control(QStringLiteral("lblRptShowSoft")),
                                        goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(data);
        r.tag = QStringLiteral("批发结款单");
        title.caption = lblShopName->text();
        const QFontMetrics fm(Rpt::qtFont(title.font));
        const int titleWidth = fm.horizontalAdvance(title.caption) + 120;   // report fonts are sized in twips
        title.width = titleWidth;
        title.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
        r.control(QStringLiteral("Lbl结款单号")).caption = QStringLiteral("结款单号：") + no;
        r.control(QStringLiteral("Lbl结款日期")).caption =
            QStringLiteral("结款日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
        r.control(QStringLiteral("Lbl批发客户")).caption = QStringLiteral("批发客户：") + GetItemName(cboClient->currentText().trimmed());
        r.control(QStringLiteral("Lbl操作员")).caption = QStringLiteral("操作员：") + txtUsers->text().trimmed();
        r.control(QStringLiteral("Lblgroup合计金额")).caption =
            QStringLiteral("合计结款金额：") + MoneyToUpper(leadingMoney(lblMoney->text()).toString(2));
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, false, this);
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmbsjkform"), QStringLiteral("cmdprint_Click"), QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}
