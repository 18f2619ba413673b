#include "FrmGHSJkByMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GhsSearch.h"
#include "Globals.h"
#include "GridCols.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "SettleEntry.h"
#include "RptRender.h"
#include "clsEditGrid.h"
#include "frmGHSJkBrowByMedi.h"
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

std::function<void(const Rpt::Report &)> FrmGHSJkByMedi::onPreview;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

constexpr int RightJKCheck = 29;
const QString Module = QStringLiteral("frmghsjkbymedi");

Money cellMoney(FlexGrid *g, int r, int c)
{
    return leadingMoney(g->textMatrix(r, c).trimmed());
}

// The bill whose lines the grid shows, kept beside the box: a number typed
// into the box since, without Enter, does not take the lines over.
QString shownBill(const QLineEdit *box)
{
    return box->property("shownBill").toString();
}
}

FrmGHSJkByMedi::FrmGHSJkByMedi(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmGHSJkByMedi"));
    build(Texts());
}

FrmGHSJkByMedi::FrmGHSJkByMedi(const Texts &texts, QWidget *parent) : BillWindow(parent)
{
    build(texts);
}

void FrmGHSJkByMedi::build(const Texts &texts)
{
    m_invoice = texts.invoice;
    lblFormNO->setText(QStringLiteral("结款单号:"));
    lblDate->setText(QStringLiteral("结款日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));
    auto *ghs = new QGridLayout(fraFormInfo);
    ghs->setContentsMargins(4, 2, 4, 2);
    cboGHS = new QComboBox(fraFormInfo);
    cboGHS->setObjectName(QStringLiteral("cboGHS"));
    cboGHS->setEditable(true);
    txtJHFormNo = new QLineEdit(fraFormInfo);
    txtJHFormNo->setObjectName(QStringLiteral("txtJHFormNo"));
    cmdBrowJTH = new QPushButton(QStringLiteral("检索(&F)"), fraFormInfo);
    cmdBrowJTH->setObjectName(QStringLiteral("cmdBrowJTH"));
    cmdBrowJTH->setAutoDefault(false);
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(255);
    ghs->addWidget(new QLabel(QStringLiteral("供货商:"), fraFormInfo), 0, 0);
    ghs->addWidget(cboGHS, 0, 1);
    ghs->addWidget(new QLabel(QStringLiteral("进退货单:"), fraFormInfo), 0, 2);
    ghs->addWidget(txtJHFormNo, 0, 3);
    ghs->addWidget(cmdBrowJTH, 0, 4);
    ghs->addWidget(new QLabel(QStringLiteral("备  注:"), fraFormInfo), 1, 0);
    ghs->addWidget(txtMemo, 1, 1, 1, 4);
    fraFormInfo->resize(fraFormInfo->width(), 64);
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));

    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) PrintBill(); });
    connect(cmdBrowJTH, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrowJTH_Click(); });
    connect(cboGHS, qOverload<int>(&QComboBox::activated), this, [this](int) { cboGHS_Click(); });
    for (QObject *o : {static_cast<QObject *>(cboGHS), static_cast<QObject *>(cboGHS->lineEdit()),
                       static_cast<QObject *>(txtJHFormNo), static_cast<QObject *>(txtMemo)})
        o->installEventFilter(this);
    FillGHSCbo(cboGHS);

    BillConfig cfg(QStringLiteral("jkmform"), QStringLiteral("jkmformno"));
    cfg.billKind = 17;
    cfg.rightSave = texts.rightSave;
    cfg.rightCheck = RightJKCheck;
    cfg.caption = texts.caption;
    cfg.title = texts.caption;
    cfg.errModule = Module;
    cfg.errCheckRoutine = QStringLiteral("cmdcheck_Click");
    cfg.operLogOpen = texts.operLogOpen;
    cfg.operLogClose = QStringLiteral("退出供货商按药品结款管理系统！！");
    initWindow(cfg);
}

// ================================================================ grid

void FrmGHSJkByMedi::newGrid()
{
    grdData->setCols(ColCount);
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},        {QStringLiteral("药品编码"), 1000, 1}, {QStringLiteral("药品名称"), 1500, 1},
        {QStringLiteral("规格"), 1000, 1},        {QStringLiteral("药品批号"), 1200, 1}, {QStringLiteral("生产厂家"), 1500, 1},
        {QStringLiteral("单位"), 800, 1},         {QStringLiteral("数量"), 800, 7},
        {m_invoice ? QStringLiteral("进项数量") : QStringLiteral("合计金额"), 1200, 7},
        {m_invoice ? QStringLiteral("发票数量") : QStringLiteral("应结金额"), 1200, 7},
        {m_invoice ? QStringLiteral("进项金额") : QStringLiteral("结款金额"), 1200, 7},
        {QStringLiteral("抹零金额"), 1200, 7},
        {m_invoice ? QStringLiteral("发票金额") : QStringLiteral("剩余金额"), 1200, 7},
        {QStringLiteral("退货金额"), 1200, 7}};
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    BillWindow::newGrid();
    ShowTotal();
}

void FrmGHSJkByMedi::ShowTotal()
{
    Money sum;
    if (!grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            sum += cellMoney(grdData, r, ColSettle);
    lblMoney->setText(sum.toString(2) + QStringLiteral("元"));
}

void FrmGHSJkByMedi::moveTo(int row, int col)
{
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

bool FrmGHSJkByMedi::isReturnBill() const
{
    const QString no = shownBill(txtJHFormNo);
    return (m_invoice ? no : no.toUpper()).startsWith(QLatin1String("TH"));
}

void FrmGHSJkByMedi::grdData_KeyPress(short &key)
{
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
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

void FrmGHSJkByMedi::mclsEdit_FinishInput(QString &value, int row, int col)
{
    value = value.normalized(QString::NormalizationForm_KC);
    FlexGrid *g = grdData;
    if (col == ColSettle) {
        const Money e = typedSettleAmount(value);
        if (e < Money()) {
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

void FrmGHSJkByMedi::cboGHS_Click()
{
    const QString now = cboGHS->currentText().trimmed();
    const int index = cboGHS->currentIndex();
    if (now == m_lastGHS)
        return;
    if (changed() && !m_lastGHS.isEmpty()) {
        const short answer = ShowMsg(QString(), 2);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1))) {
            cboGHS->setCurrentIndex(m_lastGHSIndex);
            cboGHS->setEditText(m_lastGHS);
            return;
        }
    }
    // Another supplier starts a new bill: the lines and the number of a
    // saved one do not belong to it.
    if (!txtFormNo->text().isEmpty() || state() != 1 || changed()) {
        setChanged(false);
        SetState(1);
        cboGHS->setCurrentIndex(index);
        cboGHS->setEditText(now);
    }
    m_lastGHS = now;
    m_lastGHSIndex = index;
}

void FrmGHSJkByMedi::txtJHFormNo_KeyDown()
{
    const QString no = txtJHFormNo->text().trimmed();
    if (no.isEmpty()) {
        cmdBrowJTH->setFocus();
        return;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("VBrowJHNoJkover"), {no});
    } catch (const DbError &) {
    }
    if (rs.isEmpty()) {
        txtJHFormNo->setFocus();
        txtJHFormNo->selectAll();
        Msg::info(QStringLiteral("此进货单已经结款完毕或是不存在！"));
        return;
    }
    // The bill's supplier is its source bill's, once the grid shows that
    // bill's lines: lines kept from another bill keep their supplier.
    if (LoadReceiptLines(rs.text(0, QStringLiteral("jhformno")).trimmed())) {
        const QString ghs = rs.text(0, QStringLiteral("Ghs"));
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        m_lastGHS = ghs;
        m_lastGHSIndex = cboGHS->currentIndex();
    }
    txtMemo->setFocus();
}

void FrmGHSJkByMedi::cmdBrowJTH_Click()
{
    if (changed()) {
        const short answer = ShowMsg(QString(), 10);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveThenOfferCheck(1)))
            return;
    }
    const QString text = cboGHS->currentText().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return;
    }
    const QString no = frmGHSJkBrowByMedi::Init(GetItemCode(text), this, m_invoice);
    if (!no.isEmpty())
        LoadReceiptLines(no);
    txtMemo->setFocus();
}

bool FrmGHSJkByMedi::LoadReceiptLines(const QString &formNo)
{
    const QString before = shownBill(txtJHFormNo);
    txtJHFormNo->setText(formNo);
    const QString prefix = m_invoice ? formNo.left(2) : formNo.left(2).toUpper();
    if (prefix != QLatin1String("JH") && prefix != QLatin1String("TH")) {
        txtJHFormNo->setText(before);
        return false;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelJkmSourceLines"), {formNo, m_invoice ? 1 : 0});
    } catch (const DbError &) {
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有要结款的单据"), QStringLiteral("提示："));
        // The box names the bill whose lines the grid shows.
        txtJHFormNo->setText(before);
        return false;
    }
    txtJHFormNo->setProperty("shownBill", formNo.trimmed());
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
        // An invoice is for the line's whole amount, paid or not.
        const Money due = m_invoice ? money("formmoney") : money("restmoney");
        g->setTextMatrix(r, ColDue, due.toString(2));
        g->setTextMatrix(r, ColSettle, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColErase, QStringLiteral("0.00"));
        g->setTextMatrix(r, ColLast, due.toString(2));
        g->setTextMatrix(r, ColTh, money("ThMoney").toString(2));
        g->setRows(g->rows() + 1);
    }
    SetRowNo(g, true);
    g->setRedraw(true);
    ShowTotal();
    setChanged(true);
    return true;
}

bool FrmGHSJkByMedi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtJHFormNo) {
                txtJHFormNo_KeyDown();
                return true;
            }
            if (watched == cboGHS || watched == cboGHS->lineEdit()) {
                SearchGhsCombo(cboGHS);
                cboGHS_Click();
                if (!cboGHS->currentText().trimmed().isEmpty())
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

void FrmGHSJkByMedi::stateChanged(int st)
{
    if (st == 1) {
        fraDJ->setEnabled(false);
        txtJHFormNo->clear();
        txtJHFormNo->setProperty("shownBill", QString());
        txtMemo->clear();
        cboGHS->setCurrentIndex(-1);
        cboGHS->setEditText(QString());
        m_lastGHS.clear();
        m_lastGHSIndex = -1;
        ShowTotal();
    }
    if (st == 4)
        fraDJ->setEnabled(false);
}

// ================================================================ save and check

bool FrmGHSJkByMedi::Test()
{
    if (cboGHS->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("供货商"), 1);
        cboGHS->setFocus();
        return false;
    }
    const QString shown = shownBill(txtJHFormNo);
    if (shown.isEmpty()) {
        Msg::info(QStringLiteral("请先选择进/退货单！"), QStringLiteral("提示："));
        txtJHFormNo->setFocus();
        return false;
    }
    txtJHFormNo->setText(shown);
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        cmdBrowJTH->setFocus();
        return false;
    }
    if (shown.startsWith(QLatin1String("JH"))) {
        for (int r = 1; r <= grdData->rows() - 2; ++r) {
            if (cellMoney(grdData, r, ColSettle) < Money()) {
                Msg::info(QStringLiteral("结款金额不能小于零！！"));
                moveTo(r, ColSettle);
                grdData->setFocus();
                return false;
            }
        }
    }
    return true;
}

// A line with nothing paid is written when it carries a write-off, so a
// full write-off is booked.
QVector<int> FrmGHSJkByMedi::lineRows() const
{
    QVector<int> rows;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        if (!cellMoney(grdData, r, ColSettle).isZero() || !cellMoney(grdData, r, ColErase).isZero())
            rows << r;
    return rows;
}

void FrmGHSJkByMedi::saveHeader(const BillSaveArgs &a)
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
    Procedures::call(conn(), QStringLiteral("hsp_jkmformadd"),
                     {a.formNo, shownBill(txtJHFormNo),
                      GetItemCode(m_lastGHS.isEmpty() ? cboGHS->currentText().trimmed() : m_lastGHS), due.toStored(),
                      settle.toStored(), last.toStored(), erase.toStored(), a.operId, txtMemo->text().trimmed(),
                      allDone ? -1 : 0, a.newEdit, 0, m_invoice ? 1 : 0});
}

void FrmGHSJkByMedi::saveLine(const BillSaveArgs &a, int r)
{
    FlexGrid *g = grdData;
    Procedures::call(conn(), QStringLiteral("Hsp_JKmFormDetailAdd"),
                     {a.formNo, g->textMatrix(r, ColMedi).trimmed(), g->textMatrix(r, ColBatch).trimmed(),
                      cellMoney(g, r, ColDue).toStored(), cellMoney(g, r, ColSettle).toStored(),
                      cellMoney(g, r, ColLast).toStored(), cellMoney(g, r, ColErase).toStored(),
                      cellMoney(g, r, ColLast).isZero() ? -1 : 0, a.operId, 0});
}

bool FrmGHSJkByMedi::applyCheck(int)
{
    return DataEnv::instance().execute(QStringLiteral("JKmFormCheck"), {txtFormNo->text().trimmed(), gCurUser.UserID, 0}) == 0;
}

bool FrmGHSJkByMedi::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void FrmGHSJkByMedi::cmdSave_Click()
{
    saveClickThenOfferCheck();
}

// ================================================================ browse and load

void FrmGHSJkByMedi::browseBills()
{
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowJKmForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1500, 1200, 1200, 1300, 1300, 1500}, {1, 1, 7, 7, 4, 1, 1},
                  [this](const QString &no) { LoadBill(no); });
}

void FrmGHSJkByMedi::LoadBill(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJKmForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadJKmFormDetail"), {no}); };
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("jkmformno")));
        txtJHFormNo->setText(head.text(0, QStringLiteral("jhformno")));
        txtJHFormNo->setProperty("shownBill", txtJHFormNo->text().trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("createdate")).toDate());
        const QString ghs = head.text(0, QStringLiteral("ghs"));
        cboGHS->setCurrentIndex(cboGHS->findText(ghs));
        cboGHS->setEditText(ghs);
        m_lastGHS = ghs;
        m_lastGHSIndex = cboGHS->currentIndex();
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
    };
    load.shown = [this](const RowSet &, const RowSet &) { ShowTotal(); };
    try {
        loadBillWith(formNo, load);
    } catch (const DbError &) {
        // A bill that cannot be read is not shown.
    }
}

// ================================================================ print

void FrmGHSJkByMedi::PrintBill()
{
    const QString no = txtFormNo->text().trimmed();
    RowSet data;
    try {
        data = Procedures::call(conn(), QStringLiteral("RptGHSJKByMediForm"), {no}).rows;
    } catch (const DbError &e) {
        Msg::info(e.text());
        return;
    }
    SetCmdEnabled(cmdPrint, false);
    try {
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptGHSJKByMediForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进退货按药品结款单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("lblRptShowSoft")),
                                        goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(data);
        r.tag = QStringLiteral("进退货按药品结款单");
        title.caption = lblShopName->text();
        const QFontMetrics fm(Rpt::qtFont(title.font));
        const int titleWidth = pixelsToTwipsX(fm.horizontalAdvance(title.caption)) + 120;
        title.width = titleWidth;
        title.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
        r.control(QStringLiteral("Lbl结款单号")).caption = QStringLiteral("结款单号：") + no;
        r.control(QStringLiteral("Lbl结款日期")).caption =
            QStringLiteral("结款日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
        r.control(QStringLiteral("Lbl供货商")).caption = QStringLiteral("供货商：") + GetItemName(cboGHS->currentText().trimmed());
        r.control(QStringLiteral("Lbl操作员")).caption = QStringLiteral("操作员：") + GetItemCode(txtUsers->text().trimmed());
        r.control(QStringLiteral("Lbl进货单号")).caption = QStringLiteral("进货单号：") + shownBill(txtJHFormNo);
        if (onPreview)
            onPreview(r);
        else
            Rpt::preview(r, false, this);
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("cmdprint_Click"), QString::fromLocal8Bit(e.what()));
    }
    SetCmdEnabled(cmdPrint, true);
}
