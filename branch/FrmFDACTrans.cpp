/*
 * Confirms the receipt of a stock transfer: the user picks a source, then one of its transfers,
 * whose lines fill the grid and are saved and checked as a confirmation bill. Data runs from the
 * browse list through LoadTransToConfirm and showLines into the grid, and from there through
 * billFromWindow to the save and confirm calls of FdAcTransServer. Away from the head office,
 * openSource has to succeed before gRemoteConn is used for a transfer or a check. m_lastSource
 * remembers which source the lines on show belong to, so that a change of source can drop them.
 * Beside this, a worker thread with its own connections writes confirmation flags that are still
 * due at their sources.
 */
#include "FrmFDACTrans.h"
#include "AcTransPrint.h"
#include "BaseInfoRefresh.h"
#include "BranchWindowSupport.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "ExchangeFile.h"
#include "FdAcTransServer.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RowField.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <atomic>

namespace {
const QString Caption = QStringLiteral("分店调拨确认");
const QString Module = QStringLiteral("FrmFDACTrans");
// Failures of saving and checking a bill are logged under this name; writeError logs the window's
// other failures under Module.
const QString ErrTable = QStringLiteral("FDACTransForm");
const QString NoSourceRow = QStringLiteral("调拨来源信息不详，请重新选择！");
const QString SourceUnreachable = QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！");

// The window's local connection, for use in the window's thread. The retry thread is given its
// connection values instead and opens one of its own.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// One grid column: its caption in UTF-8, its width, and the alignment code handed to
// setColAlignment.
struct ColDef {
    const char *caption;
    int width;
    int align;
};
// Entry c describes grid column c, so the order here must follow the column constants. A width of
// 0 hides a column, but its cells still hold values that billFromWindow reads back.
const ColDef Cols[FrmFDACTrans::ColCount] = {
    {"序号", 460, 4},      {"药品编码", 1100, 1}, {"店内码", 1500, 1},   {"药品批号", 1230, 1},
    {"药品名称", 1600, 1}, {"单位", 800, 1},      {"规格", 1000, 1},     {"药品类别", 1400, 1},
    {"隐藏列", 0, 1},      {"调入数量", 1425, 7}, {"隐藏列", 0, 1},      {"零售价", 1200, 7},
    {"批发价", 800, 7},    {"隐藏列", 0, 1},      {"零售金额", 1200, 7}, {"批发金额", 800, 7},
    {"隐藏列", 0, 1},      {"有效期", 1300, 4},   {"调拨货位", 1100, 1}, {"接收货位", 1100, 1},
};

// Accepts a date, a date with time, or text. Of text the first ten characters count, so
// "2024-03-05 10:20:00" gives 5 March 2024. An empty or unreadable value gives an invalid QDate.
QDate dateOf(const QVariant &v)
{
    if (v.userType() == QMetaType::QDate)
        return v.toDate();
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

void writeError(const QString &routine, const QString &text)
{
    WriteErrLog(Module, routine, text);
}
}

// newGrid, stateChanged and layoutWindow work on the widgets made here and on m_ownType, so all of
// these are set before initWindow hands over to the base. The flag retry starts last, when the
// status bar it reports to exists.
FrmFDACTrans::FrmFDACTrans(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmFDACTrans"));
    resize(1000, 640);
    lblFormNO->setText(QStringLiteral("确认单号:"));
    lblDate->setText(QStringLiteral("调拨日期:"));
    lblUsers->setText(QStringLiteral("操 作 员:"));
    // The transfer's number sits with the bill's own in the frame that is
    // never edited.
    lblDbFormNo = new QLabel(QStringLiteral("调拨单号:"), fraDJ);
    lblDbFormNo->setObjectName(QStringLiteral("lblDbFormNo"));
    txtDbFomrNo = new QLineEdit(fraDJ);
    txtDbFomrNo->setObjectName(QStringLiteral("txtDbFomrNo"));
    fitBillNoBox(txtDbFomrNo);
    if (auto *grid = qobject_cast<QGridLayout *>(fraDJ->layout())) {
        grid->addWidget(lblDbFormNo, 3, 0);
        grid->addWidget(txtDbFomrNo, 3, 1);
    }

    lblFromStock = new QLabel(QStringLiteral("调拨来源:"), fraFormInfo);
    lblFromStock->setObjectName(QStringLiteral("lblFromStock"));
    cboFromStock = new QComboBox(fraFormInfo);
    cboFromStock->setObjectName(QStringLiteral("cboFromStock"));
    cboFromStock->setEditable(true);
    // Text typed and confirmed with Enter is not added to the list, which therefore holds just
    // what FillFdCbo put there.
    cboFromStock->setInsertPolicy(QComboBox::NoInsert);
    cboFromStock->setMinimumContentsLength(14);
    Command1 = new QPushButton(QStringLiteral("..."), fraFormInfo);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("库房信息 (F3)"));
    Command1->setAutoDefault(false);
    Command1->setMaximumWidth(32);
    lblMemo = new QLabel(QStringLiteral("备 注:"), fraFormInfo);
    lblMemo->setObjectName(QStringLiteral("lblMemo"));
    txtMemo = new QLineEdit(fraFormInfo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->addWidget(lblFromStock);
    info->addWidget(cboFromStock, 2);
    info->addWidget(Command1);
    info->addSpacing(12);
    info->addWidget(lblMemo);
    info->addWidget(txtMemo, 3);

    // The buttons of this window: its own bills first, no line is deleted.
    CmdBrowAc = new QPushButton(QStringLiteral("浏览(&R)"), fraCommand);
    CmdBrowAc->setObjectName(QStringLiteral("CmdBrowAc"));
    addCommandButton(CmdBrowAc, cmdSave);
    cmdBrow->setText(QStringLiteral("浏览调拨单(&B)"));
    cmdDelete->hide();

    lblHJ = new QLabel(QStringLiteral("合计金额:"), this);
    lblHJ->setObjectName(QStringLiteral("lblHJ"));
    lblMoney = new QLabel(QStringLiteral("0.00元"), this);
    lblMoney->setObjectName(QStringLiteral("lblMoney"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->hide();

    // The activated signal comes from a choice by the user, not from setCurrentIndex, so restoring
    // or clearing the box in code does not raise the question about dropping the lines.
    connect(cboFromStock, &QComboBox::activated, this, [this](int) { sourceChosen(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    bindWindowKey(Qt::Key_F3, Command1);
    connect(CmdBrowAc, &QPushButton::clicked, this, [this] { CmdBrowAc_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    cboFromStock->installEventFilter(this);
    txtMemo->installEventFilter(this);

    try {
        m_ownType = GetFdType(gShopId);
    } catch (const std::exception &) {
        // An unknown type counts as not 0, so the wholesale columns and the total stay visible.
        m_ownType = -1;
    }
    // The wholesale figures are a branch's business only where it sells
    // wholesale; the total is kept and sent either way.
    lblMoney->setVisible(m_ownType != 0);
    refillStores();

    BillConfig cfg(QStringLiteral("FdAcTransform"), QStringLiteral("ACFormNo"));
    cfg.billKind = FormKind;
    cfg.rightCheck = RightCheck;
    cfg.caption = Caption;
    cfg.title = QStringLiteral("分店调拨确认单");
    cfg.errModule = Module;
    cfg.operLogClose = QStringLiteral("退出调拨单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    initWindow(cfg);
    retryFlagsDue();
}

// The thread object has no parent, so closing the window does not destroy it while it runs. The
// disconnect removes the finished handler that would touch this window; the thread's own
// deleteLater connection stays and frees it.
FrmFDACTrans::~FrmFDACTrans()
{
    // A retry still waiting for a source finishes on its own and then goes.
    if (m_flagRetry)
        m_flagRetry->disconnect(this);
}

// ------------------------------------------------------------------ helpers

QString FrmFDACTrans::sourceCode() const
{
    // Goes by the text of the box, not its index, so a typed source counts as much as one picked
    // from the list.
    return GetItemCode(cboFromStock->currentText().trimmed()).trimmed();
}

// Adds the wholesale amounts of the lines, also when that column is hidden. Row 0 is the caption
// and the last row is kept blank, so 3 lines make 5 rows and rows 1 to 3 are added. A first row
// without a drug code means no lines and gives zero.
Money FrmFDACTrans::total() const
{
    Money sum;
    if (cell(1, ColMedi).isEmpty())
        return sum;
    for (int r = 1; r <= grdData->rows() - 2; ++r)
        sum += grdData->cellMoney(r, ColMoney);
    return sum;
}

void FrmFDACTrans::ShowAcTotal()
{
    lblMoney->setText(BillTotalText(cell(1, ColMedi).isEmpty() ? Money() : total()));
}

// Filling the list anew can move or remove the current source, so its text is kept and looked up
// again afterwards.
void FrmFDACTrans::refillStores()
{
    const QString text = cboFromStock->currentText();
    try {
        FillFdCbo(cboFromStock, gShopId);
    } catch (const std::exception &e) {
        Msg::error(errorText(e), QStringLiteral("提示"));
    }
    const int i = cboFromStock->findText(text);
    cboFromStock->setCurrentIndex(i);
    // Setting index -1 has just cleared the edit text, so a source that is not in the list is put
    // back as typed text.
    if (i < 0)
        cboFromStock->setEditText(text);
}

// Where the type is 0 the wholesale price and amount get width 0. Their cells are still filled and
// sent with the bill.
void FrmFDACTrans::hideWholesaleColumns()
{
    if (m_ownType != 0)
        return;
    for (int c : {int(ColPrice), int(ColMoney)})
        grdData->setColWidth(c, 0);
    grdData->setTextMatrix(0, ColPrice, QStringLiteral("隐藏列"));
}

// Sets up the columns and then lets the base start an empty grid. Places that only need the lines
// gone call BillWindow::newGrid directly and skip this column setup.
void FrmFDACTrans::newGrid()
{
    grdData->setCols(ColCount);
    grdData->setRows(2);
    SetGridStyle(grdData);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    // Must follow the loop, which has just given the wholesale columns their normal widths again.
    hideWholesaleColumns();
    BillWindow::newGrid();
    // The total can be shown only once its label exists.
    if (lblMoney)
        ShowAcTotal();
}

// State 1 is a new, empty bill and state 4 a checked one. State 1 also clears the source, so a
// caller that wants to keep it has to put it back afterwards, as LoadTransToConfirm does.
void FrmFDACTrans::stateChanged(int state)
{
    switch (state) {
    case 1:
        cboFromStock->setCurrentIndex(-1);
        cboFromStock->setEditText(QString());
        // Without a remembered source, the next choice is taken without a question.
        m_lastSource.clear();
        txtMemo->clear();
        txtDbFomrNo->clear();
        ShowAcTotal();
        if (isVisible())
            cboFromStock->setFocus();
        break;
    case 4:
        txtInput1->hide();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ source

void FrmFDACTrans::sourceChosen()
{
    // Reached from a pick in the list, from Enter and from leaving the box. The same source again,
    // or a grid without lines, passes without a question.
    const QString chosen = sourceCode();
    // The lines shown came from one source: another source drops them, or
    // the choice goes back.
    if (!m_lastSource.isEmpty() && chosen != m_lastSource && !cell(1, ColMedi).isEmpty()) {
        if (Msg::box(QStringLiteral("在改变源库房的时候，调拨药品需要\n重新输入，是否要继续..."), Msg::YesNo, Msg::Question,
                     QStringLiteral("提示"))
            != Msg::AnsYes) {
            // The box already shows the refused choice, so the former source is found again by its
            // code. m_lastSource is unchanged, and the lines stay with it.
            for (int i = 0; i < cboFromStock->count(); ++i)
                if (GetItemCode(cboFromStock->itemText(i)).trimmed() == m_lastSource) {
                    cboFromStock->setCurrentIndex(i);
                    return;
                }
            // The former source is no longer in the list, so its bare code goes into the box;
            // sourceCode then has the code to work from.
            cboFromStock->setEditText(m_lastSource);
            return;
        }
        // Cell editing ends before the rows under it are emptied.
        if (mclsEdit)
            mclsEdit->StopInput();
        BillWindow::newGrid();
        // The transfer number belonged to the former source and goes with its lines.
        txtDbFomrNo->clear();
        ShowAcTotal();
    }
    m_lastSource = chosen;
    SetState(8);
}

bool FrmFDACTrans::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == cboFromStock && enter) {
            // The text is matched to the list first, because sourceChosen reads the source from
            // that text.
            MatchComboText(cboFromStock);
            sourceChosen();
            if (!cboFromStock->currentText().trimmed().isEmpty())
                focusNextChild();
            else if (cboFromStock->count() > 0)
                cboFromStock->showPopup();
            // Enter is used up here, so neither the base's filter nor the combo box handles it
            // again.
            return true;
        }
        if (watched == txtMemo && enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == txtMemo) {
        txtMemo->selectAll();
    } else if (event->type() == QEvent::FocusOut && watched == cboFromStock
               && !cboFromStock->currentText().trimmed().isEmpty()) {
        MatchComboText(cboFromStock);
        // A source typed and left is a change of source like one chosen:
        // the lines shown belong to the one before. Focus lost to the list's
        // popup or to another window (the question itself) is not leaving.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // With no source remembered, leaving the box asks nothing and records nothing;
        // m_lastSource is then set by a choice, by Enter or by loading a transfer or bill.
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && !m_lastSource.isEmpty()
            && sourceCode() != m_lastSource)
            sourceChosen();
    }
    // Focus events are only watched here and go on to the base, so the widgets still handle them.
    return BillWindow::eventFilter(watched, event);
}

// The base can lay out the window before the total's labels exist, hence the null test.
void FrmFDACTrans::layoutWindow()
{
    BillWindow::layoutWindow();
    if (!lblHJ || !lblMoney)
        return;
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window is not yet on screen, and the total would lose its place then.
    if (lblMoney->isHidden()) {
        // The strip stays for the caption alone.
        lblHJ->hide();
        return;
    }
    placeTotal(lblHJ, lblMoney);
}

// Opens the store list through the main window's menu item, then refills the box so that changes
// made there show up, keeping the source that was entered. The last three calls bring this window
// back to the front.
void FrmFDACTrans::Command1_Click()
{
    if (frmMain::exists())
        frmMain::instance()->runItem(QStringLiteral("mnuBaseInfoStock"));
    refillStores();
    show();
    raise();
    activateWindow();
}

// A key press in the grid without a source brings the message and moves the focus to the source
// box.
void FrmFDACTrans::grdData_KeyPress(short &)
{
    // The lines are the source's: nothing here is typed.
    TestStock();
}

// ------------------------------------------------------------------ validation

bool FrmFDACTrans::TestStock()
{
    QString text = cboFromStock->currentText();
    if (!TestFieldValue(text, QStringLiteral("调拨来源"), 1, -1, true, false)) {
        cboFromStock->setFocus();
        return false;
    }
    return true;
}

// Stops at the first failure, names its row and puts the focus on the cell or box concerned. Save
// and check both run it before anything is written.
bool FrmFDACTrans::Test()
{
    QString source = cboFromStock->currentText();
    if (!TestFieldValue(source, QStringLiteral("源库房"), 1, -1, true, false)) {
        cboFromStock->setFocus();
        return false;
    }
    for (int r : lineRows()) {
        const QString n = QString::number(r);
        if (cell(r, ColMedi).isEmpty()) {
            Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品编码..."));
            failAt(r, ColMedi);
            return false;
        }
        // A batch number is demanded only where the hidden batch flag is above 0; an empty flag
        // reads as 0 and demands none.
        if (cell(r, ColBatchSale).toInt() > 0 && cell(r, ColBatch).isEmpty()) {
            Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的药品生产批号..."));
            failAt(r, ColBatch);
            return false;
        }
        // An empty cell, zero and a negative quantity are refused alike.
        if (cell(r, ColQty).isEmpty() || grdData->cellQtyInUnit(r, ColQty) <= Money()) {
            Msg::info(QStringLiteral("请填写第") + n + QStringLiteral("行调拨明细的调拨数量..."));
            failAt(r, ColQty);
            return false;
        }
    }
    QString memo = txtMemo->text();
    if (!TestFieldValue(memo, QStringLiteral("备注"), 1, 200, false, false)) {
        txtMemo->setFocus();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ the source

namespace {
// Keeps a source without a stored row apart from one that does not answer, so that openSource can
// give each its own message.
enum class SourceLink { Missing, Unreachable, Open };

// A source branch's stored address and name (empty when it has no row).
RowSet sourceRow(const QString &fdId)
{
    return conn().query(QStringLiteral("SELECT iporwebname, FdDatabase, Loginname, PWD, DataPort, TimeOut, FdName "
                                       "FROM FdInfo WHERE FdID = ?"),
                        {fdId});
}

// The connection values of a source's row. The password goes into the
// connection values and nowhere else.
ConnValues sourceValues(const RowSet &row)
{
    // The order of the values is that of the fields of ConnValues. The password alone is taken
    // untrimmed, as spaces may belong to it. An empty time limit becomes "0".
    return ConnValues{row.text(0, QStringLiteral("iporwebname")).trimmed(), row.text(0, QStringLiteral("FdDatabase")).trimmed(),
                      row.text(0, QStringLiteral("Loginname")).trimmed(), row.text(0, QStringLiteral("PWD")),
                      row.text(0, QStringLiteral("DataPort")).trimmed(),
                      QString::number(short(row.value(0, QStringLiteral("TimeOut")).toInt()))};
}

// Opens the remote connection to a source branch from its stored address.
SourceLink connectSource(const QString &fdId)
{
    // Shows no message itself. A failing query passes through as an exception to the caller of
    // openSource, which catches it.
    const RowSet row = sourceRow(fdId);
    if (row.isEmpty())
        return SourceLink::Missing;
    const ConnValues v = sourceValues(row);
    if (!OpenFdConn(v.server, v.database, v.user, v.password, v.port, v.timeout.toShort()))
        return SourceLink::Unreachable;
    return SourceLink::Open;
}
}

// After true the caller works through gRemoteConn(). After false the user has already been told
// why, so the caller just returns.
bool FrmFDACTrans::openSource(const QString &fdId)
{
    switch (connectSource(fdId)) {
    case SourceLink::Missing:
        Msg::info(NoSourceRow);
        return false;
    case SourceLink::Unreachable:
        Msg::box(SourceUnreachable, Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    case SourceLink::Open:
        break;
    }
    return true;
}

namespace {
// One source whose flags are due, as the retry thread reaches it.
struct DueSource {
    // All the thread needs about a source is copied in here before it starts, so it never reads
    // the window's connection or widgets.
    QString fdId;
    QString label;   // "code-name"
    ConnValues values;
};

// Writes the flags due at each source on connections of its own, one source
// after the other, each open bounded by that source's time limit. What it
// could not reach, or where writing failed, it names.
class FlagRetryThread : public QThread {
public:
    FlagRetryThread(const ConnValues &local, const QString &shopId, QVector<DueSource> sources)
        : m_local(local), m_shop(shopId), m_sources(std::move(sources))
    {
    }
    // Both lists are filled by run and read by the window after the finished signal, so they need
    // no lock.
    QStringList unreachable;
    QStringList errors;   // logged by the window's thread

protected:
    void run() override
    {
        // The counter makes connection names differ between threads: the second thread uses
        // "flagretry-local-2" and, for source 003, "flagretry-2-003". It is atomic because runs of
        // different windows may overlap.
        static std::atomic<int> serial{0};
        const int n = ++serial;
        {
            // Opened inside run, so the connection belongs to the worker's thread from the start.
            Connection local(QStringLiteral("flagretry-local-%1").arg(n));
            if (!local.open(m_local)) {
                // A retry needs both ends. Without the local one no source can be served, so all
                // of them are reported.
                for (const DueSource &s : m_sources)
                    unreachable << s.label;
                return;
            }
            for (const DueSource &s : m_sources) {
                // Lives for one turn of the loop, so a source's connection is gone before the next
                // source is tried.
                Connection source(QStringLiteral("flagretry-%1-%2").arg(n).arg(s.fdId));
                try {
                    if (!source.open(s.values))
                        unreachable << s.label;
                    else
                        FdAcTransServer::retryFlagsDue(local, source, s.fdId, m_shop);
                } catch (const DbError &e) {
                    // A failure at one source is noted and the loop goes on with the next.
                    unreachable << s.label;
                    errors << e.text();
                }
            }
        }
    }

private:
    ConnValues m_local;
    QString m_shop;
    QVector<DueSource> m_sources;
};
}

// Gathers the sources and their addresses in the window's thread, then passes copies to the
// worker. The head office has no remote source to reach, and a call during a running retry does
// nothing.
void FrmFDACTrans::retryFlagsDue()
{
    // Confirmations checked here whose flag did not reach their source yet:
    // each source gets it when it can be reached. The window does not wait:
    // a source that is down costs its time limit on the retry's own thread,
    // and the status bar then names it; its marks stay for the next try.
    if (atHeadOffice() || m_flagRetry)
        return;
    QVector<DueSource> sources;
    try {
        for (const QString &fdId : FdAcTransServer::sourcesWithFlagsDue(conn())) {
            const RowSet row = sourceRow(fdId);
            const QString label = fdId + QLatin1Char('-') + (row.isEmpty() ? QString() : row.text(0, QStringLiteral("FdName")).trimmed());
            if (row.isEmpty()) {
                // A source without a stored row cannot be tried at all, so it is named at once;
                // code 007 shows as "007-".
                m_unreachable << label;
                continue;
            }
            sources.push_back({fdId, label, sourceValues(row)});
        }
    } catch (const std::exception &e) {
        writeError(QStringLiteral("retryFlagsDue"), errorText(e));
        return;
    }
    if (sources.isEmpty()) {
        // No thread starts when every source due lacks an address, yet the status bar and the
        // signal still have to report them.
        if (!m_unreachable.isEmpty())
            flagsRetryDone({});
        return;
    }
    auto *worker = new FlagRetryThread(conn().values(), gShopId, std::move(sources));
    m_flagRetry = worker;
    // The window reads the outcome first; the thread object goes after.
    connect(worker, &QThread::finished, this, [this, worker] {
        // The window is the context of this handler, so it runs in the window's thread after run
        // has ended. Clearing m_flagRetry first lets a later retry start and leaves no pointer to
        // the object about to be deleted.
        m_flagRetry = nullptr;
        for (const QString &e : worker->errors)
            writeError(QStringLiteral("retryFlagsDue"), e);
        flagsRetryDone(worker->unreachable);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Started after both connections are made; a very short run could otherwise finish unnoticed
    // and never be freed.
    worker->start();
}

bool FrmFDACTrans::flagsRetryRunning() const
{
    return m_flagRetry != nullptr;
}

// Joins the worker's names with those noted before it started and shows each once. The signal
// carries the joined list, not just the worker's part.
void FrmFDACTrans::flagsRetryDone(const QStringList &unreachable)
{
    m_unreachable << unreachable;
    m_unreachable.removeDuplicates();
    if (m_unreachable.isEmpty()) {
        StatusBar1->hide();
    } else {
        StatusBar1->showMessage(QStringLiteral("以下调拨来源连接不上，已确认单据的确认标志待下次补写：")
                                + m_unreachable.join(QStringLiteral("、")));
        StatusBar1->show();
    }
    // Showing or hiding the status bar changes the room left for the rest.
    layoutWindow();
    emit flagsRetried(m_unreachable);
}

// ------------------------------------------------------------------ transfers

void FrmFDACTrans::cmdBrow_Click()
{
    if (cboFromStock->currentText().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请选择调拨来源！"));
        return;
    }
    const QString from = sourceCode();
    try {
        // Stays null at the head office, where the transfers are in the local database; a branch
        // passes the source's connection.
        Connection *source = nullptr;
        if (!atHeadOffice()) {
            if (!openSource(from))
                return;
            source = &gRemoteConn();
        }
        const QString no = frmBrow::Init(
                               [source, from] { return FdAcTransServer::browseTransfers(conn(), source, from, gShopId); },
                               windowTitle(), {1600, 2000, 2000, 1000, 1500, 1300}, {1, 1, 1, 7, 1, 1})
                               .trimmed();
        // An empty number means nothing was picked, and the window stays as it is.
        if (no.isEmpty())
            return;
        if (!atHeadOffice()) {
            QString error;
            // A branch first brings its base data up to date for this transfer. If that fails the
            // transfer is not loaded, so it cannot be confirmed on outdated data.
            if (!UpdateBaseInfo(conn(), gRemoteConn(), gShopId, short(m_ownType), no, Exchange::acceptFolder(), &error)) {
                if (!error.isEmpty())
                    WriteErrLog(QStringLiteral("分店调拨确认更新药品信息"), QStringLiteral("UpdateBaseInfo"), error);
                Msg::info(QStringLiteral("数据没有更新出错，不能确认入库！"));
                return;
            }
        }
        LoadTransToConfirm(no);
        ShowAcTotal();
    } catch (const std::exception &e) {
        writeError(QStringLiteral("cmdBrow_Click"), errorText(e));
        Msg::info(QStringLiteral("错误，请重新操作！"));
    }
}

// True means the transfer is already confirmed and the user has been told, so the caller stops. At
// a branch the source's connection must be open by now.
bool FrmFDACTrans::TestAccepted(const QString &transferNo)
{
    Connection *source = atHeadOffice() ? nullptr : &gRemoteConn();
    if (!FdAcTransServer::testAccepted(conn(), source, transferNo, gShopId))
        return false;
    Msg::info(FdAcTransServer::alreadyAcceptedText());
    return true;
}

// Serves transfers to be confirmed and stored bills alike, so both queries have to deliver the
// column names read here.
void FrmFDACTrans::showLines(const RowSet &lines)
{
    if (mclsEdit)
        mclsEdit->StopInput();
    FlexGrid *g = grdData;
    // Redrawing stays off until the grid is complete. If a value fails midway, the catch in
    // LoadTransToConfirm turns it on again.
    g->setRedraw(false);
    g->setRows(2);
    int first = 1;
    ClearGridRow(g, first);
    // The grid was cut to one cleared row first, so no text of earlier lines is left when it
    // grows. Caption, lines and one blank row at the end: 3 lines make 5 rows, which total()
    // relies on.
    g->setRows(lines.count() + 2);
    for (int i = 0; i < lines.count(); ++i) {
        const int r = i + 1;
        auto t = [&](const char *name) { return lines.text(i, QString::fromLatin1(name)).trimmed(); };
        auto money = [&](const char *name) { return Money::fromStored(lines.value(i, QString::fromLatin1(name))); };
        setCell(r, ColMedi, t("MediID"));
        setCell(r, ColHelp2, t("helpword2"));
        setCell(r, ColBatch, t("BatchNo"));
        setCell(r, ColName, t("MediName"));
        setCell(r, ColUnit, t("UnitInfo"));
        setCell(r, ColSpec, t("Spec"));
        setCell(r, ColClass, t("ClassInfo"));
        const Money qty = money("Quantity");
        g->setCellMoney(r, ColQty, qty, 3);
        setCell(r, ColBatchSale, t("BatchSale"));
        const Money sale = money("saleprice");
        const Money price = money("batchprice");
        const Money cost = money("costprice");
        g->setCellMoney(r, ColSale, sale, 2);
        g->setCellMoney(r, ColPrice, price, 2);
        g->setCellMoney(r, ColCost, cost, 3);
        // The three amounts are worked out here from price and quantity, not read from the source:
        // a price of 12.50 and a quantity of 4 give 50.00.
        g->setCellMoney(r, ColSaleMoney, Money::lineAmount(sale, qty), 2);
        g->setCellMoney(r, ColMoney, Money::lineAmount(price, qty), 2);
        g->setCellMoney(r, ColCostMoney, Money::lineAmount(cost, qty), 2);
        setCell(r, ColUseful, t("usefuldate"));
        setCell(r, ColFromStock, t("fromstockid"));
        setCell(r, ColToStock, t("stockid"));
    }
    int last = g->rows() - 1;
    ClearGridRow(g, last);
    SetRowNo(g, true);
    g->setRedraw(true);
}

// Returns true only with lines on show. A transfer already confirmed or without a header leaves
// the window untouched; one without lines shows its header over an empty grid.
bool FrmFDACTrans::LoadTransToConfirm(const QString &transferNo)
{
    const QString no = transferNo.trimmed();
    try {
        if (TestAccepted(no))
            return false;
        Connection &c = atHeadOffice() ? conn() : gRemoteConn();
        const RowSet head = FdAcTransServer::transferHeader(c, atHeadOffice(), no, gShopId);
        if (head.isEmpty())
            return false;
        // Read before the window is reset, so a failing query leaves the bill on show as it was.
        const RowSet lines = FdAcTransServer::transferLines(c, atHeadOffice(), no);
        // A bill on show, checked or only saved, belongs to its own transfer:
        // another transfer starts a new bill from the same source rather than
        // rewriting that one.
        if (state() == 4 || !txtFormNo->text().trimmed().isEmpty()) {
            const QString source = cboFromStock->currentText();
            const int index = cboFromStock->currentIndex();
            // State 1 empties the source box, so the index and text saved above are put back after
            // it.
            SetState(1);
            cboFromStock->setCurrentIndex(index);
            if (index < 0)
                cboFromStock->setEditText(source);
        }
        txtDbFomrNo->setText(head.text(0, QStringLiteral("TransFormNo")).trimmed());
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        dtpCreateDate->setDate(dateOf(head.value(0, QStringLiteral("CreateDate"))));
        // The lines about to be shown belong to this source; a later change of source is compared
        // with it.
        m_lastSource = sourceCode();
        if (lines.isEmpty()) {
            BillWindow::newGrid();
            ShowAcTotal();
            return false;
        }
        showLines(lines);
        // Lines just loaded are not an edit by the user.
        setChanged(false);
        ShowAcTotal();
        return true;
    } catch (const std::exception &e) {
        grdData->setRedraw(true);
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
}

// ------------------------------------------------------------------ own bills

void FrmFDACTrans::CmdBrowAc_Click()
{
    // A source is optional here, unlike in cmdBrow_Click. The window's own bills come from the
    // local database, so no source is contacted.
    const QString from = cboFromStock->currentText().trimmed().isEmpty() ? QString() : sourceCode();
    try {
        browseAndLoad([from] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowFdACTrans"), QVariantList{from}).rows; },
                      windowTitle(), {1600, 1600, 2000, 2000, 1500, 1300}, {1, 1, 1, 7, 1, 1},
                      [this](const QString &no) { LoadAcForm(no); });
    } catch (const std::exception &e) {
        writeError(QStringLiteral("CmdBrowAc_Click"), errorText(e));
    }
}

// Hands the base the queries and the display steps as callbacks, and loadBillWith runs them. The
// dates, users and source are filled from the stored bill.
void FrmFDACTrans::LoadAcForm(const QString &formNo)
{
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelFdAcTransForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("SelFdAcTransFormDetail"), {no}); };
    load.checkerColumn = QStringLiteral("UserInfo1");
    load.showHeader = [this](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("ACFormNo")).trimmed());
        txtDbFomrNo->setText(head.text(0, QStringLiteral("TransFormNo")).trimmed());
        txtMemo->setText(head.text(0, QStringLiteral("Memo")).trimmed());
        const QString from = head.text(0, QStringLiteral("FromStockID")).trimmed();
        int i = -1;
        // Stops at the first match. Both sides go through GetItemCode, so a stored bare code and a
        // "code-name" text compare alike.
        for (int k = 0; k < cboFromStock->count() && i < 0; ++k)
            if (GetItemCode(cboFromStock->itemText(k)).trimmed() == GetItemCode(from).trimmed())
                i = k;
        cboFromStock->setCurrentIndex(i);
        if (i < 0)
            cboFromStock->setEditText(from);
        m_lastSource = sourceCode();
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")).trimmed());
        dtpCreateDate->setDate(dateOf(head.value(0, QStringLiteral("CreateDate"))));
    };
    // Nothing is shown line by line, because the shown callback draws all lines at once with
    // showLines.
    load.showLine = [](const RowSet &, int, int) {};
    load.shown = [this](const RowSet &, const RowSet &lines) {
        showLines(lines);
        ShowAcTotal();
    };
    try {
        // The lines are read once ahead, because a bill without any does not go through
        // loadBillWith: an existing one just empties the grid, an unknown number changes nothing.
        const RowSet probe = load.lines(formNo.trimmed());
        if (probe.isEmpty()) {
            // A bill without lines shows nothing of them.
            const RowSet head = load.header(formNo.trimmed());
            if (head.isEmpty())
                return;
            BillWindow::newGrid();
            ShowAcTotal();
            return;
        }
        loadBillWith(formNo, load);
    } catch (const std::exception &e) {
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

// ------------------------------------------------------------------ save, check

FdAcTransServer::AcBill FrmFDACTrans::billFromWindow(bool withLines) const
{
    // Takes the bill as the window shows it, with the current user as operator and this shop as
    // receiver. The lines can be left out when the bill is already stored and only its check is
    // wanted.
    FdAcTransServer::AcBill b;
    b.acFormNo = txtFormNo->text().trimmed();
    b.transFormNo = txtDbFomrNo->text().trimmed();
    b.fromFd = sourceCode();
    b.toFd = gShopId;
    b.memo = txtMemo->text().trimmed();
    b.operId = gCurUser.UserID;
    b.dbMoney = total();
    if (!withLines)
        return b;
    // Every column, hidden or not, carries its value.
    for (int r : lineRows()) {
        FdAcTransServer::AcLine l;
        l.mediId = cell(r, ColMedi);
        l.batchNo = cell(r, ColBatch);
        l.unitId = GetItemCode(cell(r, ColUnit)).trimmed();
        // Quantities and prices are read as Money from the grid, not parsed from the displayed
        // text here.
        l.quantity = grdData->cellMoney(r, ColQty);
        l.salePrice = grdData->cellMoney(r, ColSale);
        l.batchPrice = grdData->cellMoney(r, ColPrice);
        l.costPrice = grdData->cellMoney(r, ColCost);
        l.usefulDate = cell(r, ColUseful);
        l.stockId = GetItemCode(cell(r, ColToStock)).trimmed();
        l.fromStockId = GetItemCode(cell(r, ColFromStock)).trimmed();
        b.lines.push_back(l);
    }
    return b;
}

bool FrmFDACTrans::SaveAcForm()
{
    // The content is tested first, then that there are lines at all; both tell the user
    // themselves, so false needs no further message.
    if (!Test() || refuseWithoutLines())
        return false;
    FdAcTransServer::AcBill bill = billFromWindow(true);
    const FdAcTransServer::ConfirmResult r = FdAcTransServer::saveBill(conn(), bill);
    if (r.outcome == FdAcTransServer::Outcome::Saved) {
        // The number enters the box only after the save has succeeded.
        txtFormNo->setText(r.acFormNo);
        setChanged(false);
        txtInput1->hide();
        return true;
    }
    // Nothing was kept: the window stays as it was, its number too.
    const QString shown = r.outcome == FdAcTransServer::Outcome::Unknown ? Connection::unsettledCommitText(r.acFormNo)
                                                                          : r.message;
    WriteErrLog(ErrTable, QStringLiteral("保存"), r.message);
    Msg::box(shown, Msg::OK, Msg::Critical, QStringLiteral("提示"));
    return false;
}

// With saveToo the lines go along and are saved and checked in one call; without it a bill saved
// before is checked. The messages for failures are shown here, so callers only restore their
// buttons and state.
bool FrmFDACTrans::CheckAcForm(bool saveToo)
{
    const QString from = sourceCode();
    Connection *source = nullptr;
    try {
        // Tested for the head office too, which never calls openSource and so would not notice a
        // source without a row.
        if (conn().query(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?"), {from}).isEmpty()) {
            Msg::info(NoSourceRow);
            return false;
        }
        if (!atHeadOffice()) {
            if (!openSource(from))
                return false;
            source = &gRemoteConn();
        }
    } catch (const std::exception &e) {
        WriteErrLog(ErrTable, QStringLiteral("复核"), errorText(e));
        Msg::box(errorText(e), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    FdAcTransServer::AcBill bill = billFromWindow(saveToo);
    const FdAcTransServer::ConfirmResult r =
        FdAcTransServer::confirm(conn(), source, bill, gShopId, gCurUser.UserID, confirmProbe);
    switch (r.outcome) {
    case FdAcTransServer::Outcome::Checked:
    // A flag still due counts as success, since the check itself is done.
    case FdAcTransServer::Outcome::CheckedFlagDue:
        // Checked here; a flag still due at the source is written by the
        // next listing, opening or check.
        txtFormNo->setText(r.acFormNo);
        setChanged(false);
        return true;
    case FdAcTransServer::Outcome::Unknown:
        WriteErrLog(ErrTable, QStringLiteral("复核"), r.message);
        Msg::box(r.message, Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    default:
        WriteErrLog(ErrTable, QStringLiteral("复核"), r.message);
        // A refusal may come without a text; it is then logged without an empty box being shown.
        if (!r.message.isEmpty())
            Msg::box(r.message, Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
}

void FrmFDACTrans::cmdSave_Click()
{
    // Disabled before any work, so a second click cannot save the bill again while the first is
    // under way. A failed save enables it again.
    SetCmdEnabled(cmdSave, false);
    if (!TestStock() || !SaveAcForm()) {
        SetCmdEnabled(cmdSave, true);
        return;
    }
    // The state moves to saved before the right to check is looked at, so a user without that
    // right still ends with a saved bill.
    SetState(3);
    if (!hasRight(RightCheck)) {
        Msg::info(QStringLiteral("单据保存成功！！"));
        SetCmdEnabled(cmdSave, false);
        return;
    }
    if (Msg::box(QStringLiteral("是否要对此单据进行复核？！"), Msg::YesNo, Msg::Question, QStringLiteral("提示")) != Msg::AnsYes) {
        SetCmdEnabled(cmdSave, false);
        return;
    }
    // The bill is saved whatever the check does.
    if (CheckAcForm(false)) {
        SetState(4);
        ShowMsg(QString(), 8);
    }
}

void FrmFDACTrans::cmdCheck_Click()
{
    // Asks in turn for a source, the right to check and valid lines. Each refusal enables the
    // button again.
    SetCmdEnabled(cmdCheck, false);
    if (!TestStock()) {
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    if (!hasRight(RightCheck)) {
        Msg::info(QStringLiteral("您没有复核权限！！"));
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    if (!Test() || refuseWithoutLines()) {
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    // Save and check are one: a failure keeps nothing, the window as it was.
    const QString numberBefore = txtFormNo->text();
    const bool changedBefore = changed();
    if (CheckAcForm(true)) {
        ShowMsg(QString(), 8);
        SetState(4);
        return;
    }
    txtFormNo->setText(numberBefore);
    setChanged(changedBefore);
    ShowMsg(QString(), 5);
    SetCmdEnabled(cmdCheck, true);
}

bool FrmFDACTrans::saveAnswered()
{
    // Yes to "save first?" saves through the Save button, with its offer of the check.
    cmdSave_Click();
    // Judged by the result, not by a return value: declining the check leaves state 3 and still
    // counts as saved, while a failed save leaves the bill changed.
    return !changed() && (state() == 3 || state() == 4);
}

// The base's own writers: every write of this bill goes through the
// confirmation routine (the Save and Check buttons above).
void FrmFDACTrans::saveHeader(const BillSaveArgs &args)
{
    // Writes header and lines together, under the number the base hands over rather than the one
    // in the box.
    FdAcTransServer::AcBill bill = billFromWindow(true);
    bill.acFormNo = args.formNo;
    FdAcTransServer::writeBill(conn(), bill);
}

// Empty because saveHeader has already sent the lines with the header.
void FrmFDACTrans::saveLine(const BillSaveArgs &, int) {}

// Writes nothing and answers false; the check is made through CheckAcForm.
bool FrmFDACTrans::applyCheck(int)
{
    return false;
}

// ------------------------------------------------------------------ print

void FrmFDACTrans::cmdPrint_Click()
{
    // The values are copied at the click and held by the print callback, so it does not read the
    // widgets again. Its number argument is ignored because the copy carries the number.
    AcTransPrint::Inputs in;
    in.formNo = txtFormNo->text().trimmed();
    in.billDate = dtpCreateDate->date();
    in.title = lblShopName->text();
    in.users = txtUsers->text().trimmed();
    in.source = cboFromStock->currentText().trimmed();
    printBillOrRecord([this, in](const QString &) { AcTransPrint::printBill(this, conn(), in); },
                      [this](const QString &no) { AcTransPrint::printRecord(this, conn(), no); });
}
