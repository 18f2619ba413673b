#include "FrmBSJkByMedi.h"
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
#include "frmBSJkBrowByMedi.h"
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

std::function<void(const Rpt::Report &)> FrmBSJkByMedi::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

constexpr int RightJK = 30;
constexpr int RightJKCheck = 31;
const QString Module = QStringLiteral("frmbsjkbymedi");

Money cellMoney(FlexGrid *g, int r, int c)
{
    return leadingMoney(g->textMatrix(r, c).trimmed());
}
}

FrmBSJkByMedi::FrmBSJkByMedi(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmBSJkByMedi"));
    lblFormNO->setText(QStringLiteral("结款单号:"));
    lblDate->setText(QStringLiteral("结款日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));
    auto *box = new QGridLayout(fraFormInfo);
    box->setContentsMargins(4, 2, 4, 2);
    cboClient = new QComboBox(fraFormInfo);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setEditable(true);
    txtJHFormNo = new QLineEdit(fraFormInfo);
    txtJHFormNo->setObjectName(QStringLiteral("txtJHFormNo"));
    cmdBrowJTH = new QPushButton(QStringLiteral("检索(&F)"), fraFormInfo);
    cmdBrowJTH->setObjectName(QStringLiteral("cmdBrowJTH"));
    cmdBrowJTH->setAutoDefault(false);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    box->addWidget(new QLabel(QStringLiteral("批发客户:"), fraFormInfo), 0, 0);
    box->addWidget(cboClient, 0, 1);
    box->addWidget(new QLabel(QStringLiteral("批发/退单:"), fraFormInfo), 0, 2);
    box->addWidget(txtJHFormNo, 0, 3);
    box->addWidget(cmdBrowJTH, 0, 4);
    box->addWidget(new QLabel(QStringLiteral("备    注:"), fraFormInfo), 1, 0);
    box->addWidget(txtMemo, 1, 1, 1, 4);
    fraFormInfo->resize(fraFormInfo->width(), 64);
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) PrintBill(); });
    connect(cmdBrowJTH, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrowJTH_Click(); });
    connect(cboClient, qOverload<int>(&QComboBox::activated), this, [this](int) { cboClient_Click(); });
    for (QObject *o : {static_cast<QObject *>(cboClient), static_cast<QObject *>(cboClient->lineEdit()),
                       static_cast<QObject *>(txtJHFormNo), static_cast<QObject *>(txtMemo)})
        o->installEventFilter(this);
    FillClientCbo(cboClient);

    BillConfig cfg(QStringLiteral("bjkmform"), QStringLiteral("jkmformno"));
    cfg.billKind = 18;
    cfg.rightSave = RightJK;
    cfg.rightCheck = RightJKCheck;
    cfg.caption = QStringLiteral("批发客户按药品结款");
    cfg.title = QStringLiteral("批发客户按药品结款");
    cfg.errModule = Module;
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = QStringLiteral("进入批发客户按药品结款管理系统！！");
    cfg.operLogClose = QStringLiteral("退出批发客户按药品结款管理系统！！");
    initWindow(cfg);
}

// ================================================================ grid

void FrmBSJkByMedi::newGrid()
{
    grdData->setCols(ColCount);
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},        {QStringLiteral("药品编码"), 1000, 1}, {QStringLiteral("药品名称"), 1500, 1},
        {QStringLiteral("规格"), 1000, 1},        {QStringLiteral("药品批号"), 1200, 1}, {QStringLiteral("生产厂家"), 1500, 1},
        {QStringLiteral("单位"), 800, 1},         {QStringLiteral("数量"), 800, 7},
        {QStringLiteral("合计金额"), 1200, 7},    {QStringLiteral("应结金额"), 1200, 7},
        {QStringLiteral("结款金额"), 1200, 7},    {QStringLiteral("抹零金额"), 1200, 7},
        {QStringLiteral("剩余金额"), 1200, 7},    {QStringLiteral("库房"), 800, 1}};
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    ShowTotal();
}

void FrmBSJkByMedi::ShowTotal()
{
    Money sum;
    if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            sum += cellMoney(grdData, r, ColSettle);
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

void FrmBSJkByMedi::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

bool FrmBSJkByMedi::isReturnBill() const
{
    // The bill whose lines the grid shows, not a number typed since.
    const QString no = txtJHFormNo->property("shownBill").toString();
    return no.toUpper().startsWith(QLatin1String("BT"));
}

void FrmBSJkByMedi::grdData_KeyPress(short &key)
{
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    if (!imgCheck->isHidden())
        return;
    if (grdData->textMatrix(grdData->row(), ColMedi).trimmed().isEmpty()) {
        cmdSave->setFocus();
        return;
    }
    if (grdData->col() == ColSettle)
        mclsEdit->ShowText(key, 3, 0, false, false);
}

void FrmBSJkByMedi::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    if (col == ColSettle) {
        const Money e = typedSettleAmount(value);
        if (e.isZero()) {
            ShowMsg(QStringLiteral("结款金额"), 11);
            mclsEdit->CancelInput();
            return;
        }
        const auto split = splitSettlement(e, cellMoney(g, row, ColDue), isReturnBill());
        if (!split) {
            mclsEdit->CancelInput();
            return;
        }
        value = split->settle.toString(2);
        g->setTextMatrix(row, ColSettle, value);
        g->setTextMatrix(row, ColLast, split->last.toString(2));
        g->setTextMatrix(row, ColErase, split->erase.toString(2));
        moveTo(std::min(row + 1, g->rows() - 1), ColSettle);
    }
    ShowTotal();
    SetState(8);
}

// ================================================================ supplier and source bill

void FrmBSJkByMedi::cboClient_Click()
{
    const QString now = cboClient->currentText().trimmed();
    const int index = cboClient->currentIndex();
    if (now == m_lastClient)
        return;
    if (changed() && !m_lastClient.isEmpty()) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1))) {
            cboClient->setCurrentIndex(m_lastClientIndex);
            cboClient->setEditText(m_lastClient);
            return;
        }
    }
    // Another client starts a new bill: the lines and the number of a
    // saved one do not belong to it.
    if (!txtFormNo->text().isEmpty() || state() != 1 || changed()) {
        setChanged(false);
        SetState(1);
        cboClient->setCurrentIndex(index);
        cboClient->setEditText(now);
    }
    m_lastClient = now;
    m_lastClientIndex = index;
}

void FrmBSJkByMedi::txtJHFormNo_KeyDown()
{
    const QString no = txtJHFormNo->text().trimmed().toUpper();
    if (no.isEmpty()) {
        cmdBrowJTH->setFocus();
        return;
    }
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    if (changed()) {
        const short answer = ShowMsg(QString(), 10);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1)))
            return;
    }
    // Taken as the picker takes it: the chosen client's bill, its open lines.
    if (LoadBillLines(no))
        txtMemo->setFocus();
    else
        txtJHFormNo->selectAll();
}

void FrmBSJkByMedi::cmdBrowJTH_Click()
{
    if (changed()) {
        const short answer = ShowMsg(QString(), 10);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1)))
            return;
    }
    const QString text = cboClient->currentText().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return;
    }
    const QString no = frmBSJkBrowByMedi::Init(GetItemCode(text));
    if (no.isEmpty()) {
        txtJHFormNo->clear();
    } else if (GetByteLen(no) > 16) {
        LoadBillLines(no);
    }
    txtMemo->setFocus();
}

bool FrmBSJkByMedi::LoadBillLines(const QString &formNo)
{
    const QString no = formNo.trimmed().toUpper();
    const QString before = txtJHFormNo->property("shownBill").toString();
    txtJHFormNo->setText(no);
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelBJkmSourceLines"), {no, GetItemCode(cboClient->currentText().trimmed())});
    } catch (const DbError &) {
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此批发客户没有要结款的单据"), QStringLiteral("提示："));
        // The box names the bill whose lines the grid shows.
        txtJHFormNo->setText(before);
        return false;
    }
    txtJHFormNo->setProperty("shownBill", no);
    mclsEdit->StopInput();
    FlexGrid *g = grdData;
    g->setRedraw(false);
    g->setRows(2);
    int clearRow = 1;
    ClearGridRow(g, clearRow);
    for (int i = 0; i < rs.count(); ++i) {
        const int r = i + 1;
        auto money = [&](const char *col) { return Money::fromStored(rs.value(i, QString::fromLatin1(col))); };
        g->setTextMatrix(r, ColMedi, rs.text(i, QStringLiteral("mediid")));
        g->setTextMatrix(r, ColName, rs.text(i, QStringLiteral("mediname")));
        g->setTextMatrix(r, ColSpec, rs.text(i, QStringLiteral("spec")));
        g->setTextMatrix(r, ColBatch, rs.text(i, QStringLiteral("batchno")));
        g->setTextMatrix(r, ColFactory, rs.text(i, QStringLiteral("factory")));
        g->setTextMatrix(r, ColUnit, rs.text(i, QStringLiteral("unit")));
        g->setTextMatrix(r, ColQty, money("quantity").toString(3));
        g->setTextMatrix(r, ColMoney, money("formmoney").toString(2));
        // Each open line is offered in full.
        const Money due = money("restmoney");
        g->setTextMatrix(r, ColDue, due.toString(2));
        g->setTextMatrix(r, ColSettle, due.toString(2));
        g->setTextMatrix(r, ColErase, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColLast, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColRoom, rs.text(i, QStringLiteral("stockid")));
        g->setRows(g->rows() + 1);
    }
    SetRowNo(g, true);
    g->setRedraw(true);
    ShowTotal();
    setChanged(true);
    return true;
}

bool FrmBSJkByMedi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtJHFormNo) {
                txtJHFormNo_KeyDown();
                return true;
            }
            if (watched == cboClient || watched == cboClient->lineEdit()) {
                const QString text = cboClient->currentText().trimmed();
                const QString lookup = text.contains(QLatin1Char('-')) ? GetItemCode(text) : text;
                if (!lookup.isEmpty() && lookup.at(0).isDigit()) {
                    MatchComboText(cboClient);
                } else if (!lookup.isEmpty()) {
                    QString l = lookup;
                    FindClient(l, cboClient);
                }
                cboClient_Click();
                if (!cboClient->currentText().trimmed().isEmpty())
                    txtJHFormNo->setFocus();
                return true;
            }
            if (watched == txtMemo) {
                grdData->setCol(ColSettle);
                grdData->setFocus();
                return true;
            }
        }
    }
    return BillWindow::eventFilter(watched, event);
}

void FrmBSJkByMedi::stateChanged(int st)
{
    if (st == 1) {
        fraDJ->setEnabled(false);
        txtJHFormNo->clear();
        txtJHFormNo->setProperty("shownBill", QString());
        txtMemo->clear();
        cboClient->setCurrentIndex(-1);
        cboClient->setEditText(QString());
        m_lastClient.clear();
        m_lastClientIndex = -1;
        ShowTotal();
    }

}

// ================================================================ save and check

bool FrmBSJkByMedi::Test()
{
    if (cboClient->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("批发客户"), 1);
        cboClient->setFocus();
        return false;
    }
    // The lines belong to the bill they were loaded from; a number typed
    // into the box since, without Enter, does not take them over.
    if (txtJHFormNo->property("shownBill").toString().isEmpty()) {
        Msg::info(QStringLiteral("请先选择批发/退单！"), QStringLiteral("提示："));
        txtJHFormNo->setFocus();
        return false;
    }
    txtJHFormNo->setText(txtJHFormNo->property("shownBill").toString());
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        cmdBrowJTH->setFocus();
        return false;
    }
    if (lineRows().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        return false;
    }
    return true;
}

// Lines are written when they settle or write off something.
QVector<int> FrmBSJkByMedi::lineRows() const
{
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!cellMoney(grdData, r, ColSettle).isZero() || !cellMoney(grdData, r, ColErase).isZero())
            rows << r;
    return rows;
}

void FrmBSJkByMedi::saveHeader(const BillSaveArgs &a)
{
    Money due, settle, last, erase;
    bool allDone = true;
    for (int r = 1; r <= grdData->rows() - 2; ++r) {
        due += cellMoney(grdData, r, ColDue);
        settle += cellMoney(grdData, r, ColSettle);
        last += cellMoney(grdData, r, ColLast);
        erase += cellMoney(grdData, r, ColErase);
        allDone = allDone && cellMoney(grdData, r, ColLast).isZero();
    }
    auto mv = [](Money v) { return QVariant::fromValue(v); };
    Procedures::call(conn(), QStringLiteral("hsp_bjkmformadd"),
                     {a.formNo, txtJHFormNo->property("shownBill").toString(),
                      GetItemCode(m_lastClient.isEmpty() ? cboClient->currentText().trimmed() : m_lastClient), mv(due),
                      mv(settle), mv(last), mv(erase), a.operId, txtMemo->text().trimmed(), allDone ? 1 : 0, a.newEdit, 0});
}

void FrmBSJkByMedi::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    auto mv = [](Money v) { return QVariant::fromValue(v); };
    Procedures::call(conn(), QStringLiteral("Hsp_bJKmFormDetailAdd"),
                     {a.formNo, g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                      mv(cellMoney(g, r, ColDue)), mv(cellMoney(g, r, ColSettle)), mv(cellMoney(g, r, ColLast)),
                      mv(cellMoney(g, r, ColErase)), cellMoney(g, r, ColLast).isZero() ? 1 : 0, a.operId, 0,
                      g->textMatrix(r, ColRoom).trimmed()});
}

bool FrmBSJkByMedi::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("bJkmFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool FrmBSJkByMedi::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void FrmBSJkByMedi::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void FrmBSJkByMedi::browseBills()
{
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowBJKmForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1200, 1300, 1300, 1500}, {1, 1, 7, 7, 4, 1, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void FrmBSJkByMedi::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadBJkmForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadBJkmFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("jkmformno")));
        txtJHFormNo->setText(head.text(0, QStringLiteral("formno")));
        txtJHFormNo->setProperty("shownBill", txtJHFormNo->text());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("createdate")).toDate());
        const QString client = head.text(0, QStringLiteral("client"));
        cboClient->setCurrentIndex(cboClient->findText(client));
        cboClient->setEditText(client);
        m_lastClient = client;
        m_lastClientIndex = cboClient->currentIndex();
        txtMemo->setText(head.text(0, QStringLiteral("memo")));
        txtUsers->setText(head.text(0, QStringLiteral("users")));
    };
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        auto money = [&](const char *col) { return Money::fromStored(lines.value(i, QString::fromLatin1(col))); };
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("mediid")));
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("mediname")));
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("spec")));
        g->setTextMatrix(r, ColBatch, lines.text(i, QStringLiteral("batchno")));
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("factory")));
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("unit")));
        g->setTextMatrix(r, ColQty, money("quantity").toString(3));
        g->setTextMatrix(r, ColMoney, money("formmoney").toString(2));
        g->setTextMatrix(r, ColDue, money("restmoney").toString(2));
        g->setTextMatrix(r, ColSettle, money("settlemoney").toString(2));
        g->setTextMatrix(r, ColErase, money("erasemoney").toString(2));
        g->setTextMatrix(r, ColLast, money("lastmoney").toString(2));
        g->setTextMatrix(r, ColRoom, lines.text(i, QStringLiteral("stockid")));
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const DbError &) {
        // A bill that cannot be read is not shown.
    }
}

// ================================================================ print

void FrmBSJkByMedi::PrintBill()
{
    const QString no = txtFormNo->text().trimmed();
    RowSet data;
    try {
        data = Procedures::call(conn(), QStringLiteral("RptClientJKByMediForm"), {no}).rows;
    } catch (const DbError &e) {
        Msg::info(e.text());
        return;
    }
    SetCmdEnabled(cmdPrint, false);
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptClientJKByMediForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发按药品结款单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("lblRptShowSoft")),
                                        goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(data);
        r.tag = QStringLiteral("批发按药品结款单");
        title.caption = lblShopName->text();
        const QFontMetrics fm(Rpt::qtFont(title.font));
        const int titleWidth = pixelsToTwipsX(fm.horizontalAdvance(title.caption)) + 120;
        title.width = titleWidth;
        title.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
        r.control(QStringLiteral("Lbl结款单号")).caption = QStringLiteral("结款单号：") + no;
        r.control(QStringLiteral("Lbl结款日期")).caption =
            QStringLiteral("结款日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
        r.control(QStringLiteral("Lbl批发客户")).caption = QStringLiteral("批发客户：") + GetItemName(cboClient->currentText().trimmed());
        r.control(QStringLiteral("Lbl操作员")).caption = QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed());
        r.control(QStringLiteral("Lbl批发单号")).caption = QStringLiteral("批发单号：") + txtJHFormNo->text().trimmed();
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, false, this);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("cmdprint_Click"), QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}
