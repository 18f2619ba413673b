/*
 * Exchanges data between a store and the head office: ticked kinds are uploaded, uploaded again
 * for a range of days, or downloaded. Each run goes through the same steps: startRun marks the
 * window busy and opens the head-office connection, BranchUpload or BranchDownload does the
 * transfer and reports through showProgress, and endProgress and setBusy(false) come before the
 * closing message. The tables m_send and m_accept tie each kind to its box and are used both for
 * the layout and for reading the ticks. The first upload that fails ends its run, and what was
 * finished before it is kept.
 */
#include "FrmUpdate.h"
#include "Connection.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "ExchangeFile.h"
#include "Globals.h"
#include "MessageService.h"
#include "SysParams.h"
#include "modFunction.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using BranchDownload::Box;
using BranchUpload::Kind;

namespace {
const QString ConnectFailed = QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！");
const QString UpdateProcedure = QStringLiteral("数据更新");

// The program's connection to the head office for one run; its own, so that
// nothing another window pointed the shared remote connection at is written to.
const QString HeadConnName = QStringLiteral("FrmUpdate-head");

QCheckBox *check(const char *name, const char *caption, QWidget *parent)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPushButton *button(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// The text of a failure for the error log (never a password: connection
// errors carry none).
QString failureText(const std::exception &e)
{
    // A DbError carries its own text, which is preferred; what() of other exceptions is read in
    // the local 8-bit encoding.
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromLocal8Bit(e.what());
}

// A failed lookup counts as a missing table. The constructor can therefore go on when the database
// does not answer, and the box in question is merely disabled.
bool tableExists(const QString &table)
{
    try {
        return !Exchange::tableColumns(MainConn(), table).isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

// The pointer leads into the exception itself, so it is valid only as long as that exception
// lives; the callers use it inside their catch blocks. Null stands for an exception that is no
// DbError or one without a list of errors.
const QStringList *failureErrors(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    return db && !db->dbErrors().isEmpty() ? &db->dbErrors() : nullptr;
}
}

FrmUpdate::FrmUpdate(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);

    FraSend = new QGroupBox(QStringLiteral("数据上传"), this);
    FraSend->setObjectName(QStringLiteral("FraSend"));
    auto *send = new QGridLayout(FraSend);
    send->setVerticalSpacing(4);
    ChkSendQh = check("ChkSendQh", "上传请货计划", FraSend);
    ChkTrans = check("ChkTrans", "上传调拨计划", FraSend);
    ChkSale = check("ChkSale", "上传销售数据", FraSend);
    ChkSaleTh = check("ChkSaleTh", "上传退货数据", FraSend);
    ChkStock = check("ChkStock", "上传库存数据", FraSend);
    ChkZpInfo = check("ChkZpInfo", "上传赠出信息", FraSend);
    ChkUserInfo = check("ChkUserInfo", "上传用户信息", FraSend);
    ChkSyyJs = check("ChkSyyJs", "上传收银员结算信息", FraSend);
    ChkDayJsInfo = check("ChkDayJsInfo", "上传日结算信息", FraSend);
    ChkStockJs = check("ChkStockJs", "上传库存结算信息", FraSend);
    ChkLoss = check("ChkLoss", "上传损益数据", FraSend);
    // The order here settles just the places of the boxes, as CmdSendDate_Click takes its sequence
    // from BranchUpload::order(). The table name is the one written to the error log when that
    // kind fails. A new kind needs a row here, or box() returns null for it.
    m_send = {{Kind::SendQh, ChkSendQh, QStringLiteral("FdOrderForm")},
              {Kind::Trans, ChkTrans, QStringLiteral("FdTransForm")},
              {Kind::Sale, ChkSale, QStringLiteral("SaleForm")},
              {Kind::SaleTh, ChkSaleTh, QStringLiteral("SaleTHForm")},
              {Kind::Stock, ChkStock, QStringLiteral("stock")},
              {Kind::ZpInfo, ChkZpInfo, QStringLiteral("ZpZcForm")},
              {Kind::UserInfo, ChkUserInfo, QStringLiteral("Users")},
              {Kind::SyyJs, ChkSyyJs, QStringLiteral("UserJsForm")},
              {Kind::DayJsInfo, ChkDayJsInfo, QStringLiteral("DayJsForm")},
              {Kind::StockJs, ChkStockJs, QStringLiteral("StockJsForm")},
              {Kind::Loss, ChkLoss, QStringLiteral("LossForm")}};
    constexpr int SendCols = 4;
    // Boxes fill the grid row by row, four to a row: index 10, the last of the eleven, lands in
    // row 2, column 2.
    for (int i = 0; i < m_send.size(); ++i)
        send->addWidget(m_send[i].box, i / SendCols, i % SendCols);
    // Rounds up to whole rows: 11 boxes give (11 + 3) / 4 = 3. The upload button then sits in the
    // last box row, 2, in the column behind the boxes, and the controls for uploading again take
    // row 3 across all five columns.
    const int sendRows = int((m_send.size() + SendCols - 1) / SendCols);
    CmdSendDate = button("CmdSendDate", "数据上传(&S)", FraSend);
    send->addWidget(CmdSendDate, sendRows - 1, SendCols, Qt::AlignRight);
    auto *resend = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("选择重新上传数据的时间："), FraSend);
    Label2->setObjectName(QStringLiteral("Label2"));
    DtpReSendFrom = datePicker("DtpReSendFrom", FraSend);
    Label3 = new QLabel(QStringLiteral("到"), FraSend);
    Label3->setObjectName(QStringLiteral("Label3"));
    DtpReSendTo = datePicker("DtpReSendTo", FraSend);
    CmdReSend = button("CmdReSend", "重新上传(&S)", FraSend);
    // 数据上传(&S) keeps Alt+S: two equal keys in one window run neither.
    CmdReSend->setShortcut(QKeySequence());
    resend->addWidget(Label2);
    resend->addWidget(DtpReSendFrom);
    resend->addWidget(Label3);
    resend->addWidget(DtpReSendTo);
    resend->addStretch(1);
    resend->addWidget(CmdReSend);
    send->addLayout(resend, sendRows, 0, 1, SendCols + 1);
    send->setColumnStretch(SendCols - 1, 1);
    lay->addWidget(FraSend);

    FraAccept = new QGroupBox(QStringLiteral("数据下载"), this);
    FraAccept->setObjectName(QStringLiteral("FraAccept"));
    auto *accept = new QGridLayout(FraAccept);
    accept->setVerticalSpacing(4);
    chkMediInfo = check("chkMediInfo", "药品信息", FraAccept);
    chkMediPrice = check("chkMediPrice", "药品价格信息", FraAccept);
    chkTcMedi = check("chkTcMedi", "提成药品信息", FraAccept);
    chkMediType = check("chkMediType", "药品类型信息", FraAccept);
    chkClient = check("chkClient", "批发客户信息", FraAccept);
    chkFactory = check("chkFactory", "生产厂家信息", FraAccept);
    chkGhs = check("chkGhs", "供货商信息", FraAccept);
    chkFdInfo = check("chkFdInfo", "分店信息", FraAccept);
    ChkRw = check("ChkRw", "分店任务信息", FraAccept);
    chkHyr = check("chkHyr", "会员日优惠信息", FraAccept);
    chkSystemSet = check("chkSystemSet", "系统设置信息", FraAccept);
    ChkMediSaleDj = check("ChkMediSaleDj", "药品销售等级信息", FraAccept);
    ChkMediChangePrice = check("ChkMediChangePrice", "药品调价信息", FraAccept);
    // The task entry has to remain last, because the layout below places all entries but the last
    // in the plain grid. Inserting a kind behind it would put the task box into the grid and leave
    // the new box out.
    m_accept = {{Box::MediInfo, chkMediInfo},   {Box::MediPrice, chkMediPrice},   {Box::TcMedi, chkTcMedi},
                {Box::MediType, chkMediType},   {Box::Client, chkClient},         {Box::Factory, chkFactory},
                {Box::Ghs, chkGhs},             {Box::FdInfo, chkFdInfo},         {Box::Hyr, chkHyr},
                {Box::SystemSet, chkSystemSet}, {Box::MediSaleDj, ChkMediSaleDj}, {Box::MediChangePrice, ChkMediChangePrice},
                {Box::Rw, ChkRw}};
    constexpr int AcceptCols = 4;
    // The task box goes on its own row, beside its date.
    const int plain = int(m_accept.size()) - 1;
    for (int i = 0; i < plain; ++i)
        accept->addWidget(m_accept[i].box, i / AcceptCols, i % AcceptCols);
    const int taskRow = (plain + AcceptCols - 1) / AcceptCols;
    Label1 = new QLabel(QStringLiteral("指定任务开始时间"), FraAccept);
    Label1->setObjectName(QStringLiteral("Label1"));
    DtpRw = datePicker("DtpRw", FraAccept);
    auto *task = new QHBoxLayout;
    task->addWidget(ChkRw);
    task->addSpacing(12);
    task->addWidget(Label1);
    task->addWidget(DtpRw);
    task->addStretch(1);
    Command1 = button("Command1", "全部更新(&U)", FraAccept);
    Command2 = button("Command2", "差异更新(&U)", FraAccept);
    // 全部更新(&U) keeps Alt+U.
    Command2->setShortcut(QKeySequence());
    task->addWidget(Command1);
    task->addWidget(Command2);
    accept->addLayout(task, taskRow, 0, 1, AcceptCols);
    accept->setColumnStretch(AcceptCols - 1, 1);
    lay->addWidget(FraAccept);

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    pgbJd = new QProgressBar(this);
    pgbJd->setObjectName(QStringLiteral("pgbJd"));
    pgbJd->setTextVisible(false);
    QSizePolicy keep = pgbJd->sizePolicy();
    // The hidden bar keeps its space, so the layout does not shift when a run shows or hides it.
    keep.setRetainSizeWhenHidden(true);
    pgbJd->setSizePolicy(keep);
    pgbJd->hide();
    lay->addWidget(lblName);
    lay->addWidget(pgbJd);
    lay->addStretch(1);

    // Every box starts unticked; the task date is only picked with its box.
    DtpRw->setEnabled(false);
    // Gifts out and drug sale levels come from tables that a store without
    // those parts lacks: their boxes could do nothing there.
    ChkZpInfo->setEnabled(tableExists(QStringLiteral("ZpZcForm")));
    // Both lookups happen once, when the window is built; a table created later is noticed at the
    // next opening.
    ChkMediSaleDj->setEnabled(tableExists(QStringLiteral("MediSaleDj")));

    connect(CmdSendDate, &QPushButton::clicked, this, &FrmUpdate::CmdSendDate_Click);
    connect(CmdReSend, &QPushButton::clicked, this, &FrmUpdate::CmdReSend_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmUpdate::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmUpdate::Command2_Click);
    connect(chkHyr, &QCheckBox::toggled, this, &FrmUpdate::chkHyr_Click);
    // The toggled signal also fires when code changes a tick, so the date box follows ChkRw in
    // that case too.
    connect(ChkRw, &QCheckBox::toggled, this, &FrmUpdate::ChkRw_Click);
}

FrmUpdate::~FrmUpdate() = default;

// Returns null for a kind without a row in m_send, which is why the upload loop tests the pointer
// before using it.
QCheckBox *FrmUpdate::box(Kind kind) const
{
    for (const SendKind &k : m_send)
        if (k.kind == kind)
            return k.box;
    return nullptr;
}

QCheckBox *FrmUpdate::box(Box kind) const
{
    for (const AcceptKind &k : m_accept)
        if (k.kind == kind)
            return k.box;
    return nullptr;
}

// The system box follows this one in both directions: ticking selects it and unticking clears it,
// even if it had been ticked by hand. Changing the system box leaves this one as it is.
void FrmUpdate::chkHyr_Click()
{
    // Member-day discounts read the system parameters: they go together.
    chkSystemSet->setChecked(chkHyr->isChecked());
}

void FrmUpdate::ChkRw_Click()
{
    DtpRw->setEnabled(ChkRw->isChecked());
}

// On true the window stays busy, and the caller must end that with setBusy(false) on each way out.
// On false the busy state is already taken back and the user has been told, so the caller just
// returns. The connection belongs to the caller and must live until the run is over.
bool FrmUpdate::startRun(Connection &head)
{
    setBusy(true);
    // A commit of an earlier run that failed and could not reconnect left
    // the main connection closed: each run opens it again first.
    ResetDataEnvRs();
    QString error;
    if (head.open(readRemoteValues(), &error))
        return true;
    // The buttons and the cursor are released before the message box, which waits for the user.
    setBusy(false);
    Msg::box(ConnectFailed, Msg::OK, Msg::Critical, QStringLiteral("提示"));
    return false;
}

// Receives the progress of uploads and downloads alike. A maximum of 0 or less means that the
// length is unknown, and only the label is shown.
void FrmUpdate::showProgress(const QString &label, int value, int maximum)
{
    lblName->setText(label);
    if (maximum <= 0) {
        pgbJd->hide();
    } else {
        pgbJd->setRange(0, maximum);
        // A count beyond the announced maximum is held at the end: 12 of 10 shows as 10.
        // QProgressBar itself would ignore a value outside its range and stay where it was.
        pgbJd->setValue(qBound(0, value, maximum));
        pgbJd->show();
    }
    // The label is painted while the window thread works; clicks wait until
    // the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FrmUpdate::endProgress()
{
    lblName->clear();
    pgbJd->hide();
    // Without the reset the next run would first show the bar at the old position.
    pgbJd->reset();
}

// Keeps three things in step: the flag that the click handlers test, the four buttons and the wait
// cursor. The flag is needed besides the disabled buttons because the handlers can also be called
// directly while showProgress lets events through.
void FrmUpdate::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton *b : {CmdSendDate, CmdReSend, Command1, Command2})
        b->setEnabled(!busy);
    SetHourglass(busy);
}

void FrmUpdate::CmdSendDate_Click()
{
    if (m_busy)
        return;
    QVector<Kind> kinds;
    // The kinds are collected in the order BranchUpload prescribes, not in the order of the boxes
    // on the window.
    for (Kind kind : BranchUpload::order()) {
        // isEnabledTo looks at the box and its parents below this window, so a box switched off
        // for a missing table is skipped even if it is ticked, whereas disabling the window as a
        // whole does not change the choice. runsAt then drops kinds that do not apply to this
        // store.
        const QCheckBox *b = box(kind);
        if (b && b->isEnabledTo(this) && b->isChecked() && BranchUpload::runsAt(gShopId, kind))
            kinds << kind;
    }
    if (!kinds.isEmpty()) {
        Connection head(HeadConnName);
        if (!startRun(head))
            return;
        // Read once before the loop, so a run that passes midnight sends its kinds under one and
        // the same date.
        const QDate today = QDate::currentDate();
        const Exchange::Progress progress = [this](const QString &l, int v, int m) { showProgress(l, v, m); };
        for (Kind kind : kinds) {
            QString table;
            for (const SendKind &k : m_send)
                if (k.kind == kind)
                    table = k.table;
            try {
                BranchUpload::uploadKind(DataEnv::instance().Conn(), head, gShopId, kind, today,
                                         Exchange::sendFolder(), progress);
            } catch (const std::exception &e) {
                // The kinds before it stay sent; this one left nothing behind.
                WriteErrLog(table, UpdateProcedure, failureText(e), failureErrors(e));
                // Bar and busy state are put away before the message, and the return leaves the
                // remaining kinds unsent. The head connection ends with this block's scope.
                endProgress();
                setBusy(false);
                Msg::box(QStringLiteral("数据上传失败！"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
                return;
            }
        }
        endProgress();
        setBusy(false);
    }
    Msg::box(QStringLiteral("数据上传成功完成！"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
}

// Sends one day again, kind after kind, and stops at the first failure. It only logs, with the day
// in front of the text as in "20240131 ...", and leaves the progress bar, the busy state and the
// message to the caller.
bool FrmUpdate::ReSendDay(Connection &head, const QVector<Kind> &kinds, const QDate &day)
{
    const Exchange::Progress progress = [this](const QString &l, int v, int m) { showProgress(l, v, m); };
    for (Kind kind : kinds) {
        try {
            BranchUpload::resendDay(DataEnv::instance().Conn(), head, gShopId, kind, day, Exchange::sendFolder(),
                                    progress);
        } catch (const std::exception &e) {
            QString table;
            for (const SendKind &k : m_send)
                if (k.kind == kind)
                    table = k.table;
            WriteErrLog(table, QStringLiteral("ReSendDay"), day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ')
                            + failureText(e), failureErrors(e));
            return false;
        }
    }
    return true;
}

void FrmUpdate::CmdReSend_Click()
{
    if (m_busy)
        return;
    const QDate from = DtpReSendFrom->date();
    const QDate to = DtpReSendTo->date();
    // Checked before anything is opened. Equal dates are allowed and give a single day.
    if (from > to) {
        Msg::box(QStringLiteral("重新上传的起始时间不能大于结束时间！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    QVector<Kind> kinds;
    // Only these three kinds can be sent again, whatever else is ticked. Each has a row in m_send,
    // so box() does not return null here.
    for (Kind kind : {Kind::SendQh, Kind::Sale, Kind::SaleTh}) {
        if (box(kind)->isChecked() && BranchUpload::runsAt(gShopId, kind))
            kinds << kind;
    }
    if (!kinds.isEmpty()) {
        Connection head(HeadConnName);
        if (!startRun(head))
            return;
        // Days form the outer loop, so a day is complete in its ticked kinds before the next
        // begins. Both ends count: the 1st to the 3rd makes three passes.
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            if (!ReSendDay(head, kinds, day)) {
                // The days before it stay sent again.
                endProgress();
                setBusy(false);
                Msg::box(QStringLiteral("数据上传失败,请重新上传！"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
                return;
            }
        }
        endProgress();
        setBusy(false);
    }
    Msg::box(QStringLiteral("数据重新上传成功！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
}

// Takes the ticks and dates as they stand when the run begins. The store type and the accept
// folder are left open here, since runDownload fills them in once the connections are up. The
// progress callback refers to this window, which must outlive the run.
BranchDownload::Options FrmUpdate::downloadOptions()
{
    BranchDownload::Options o;
    for (const AcceptKind &k : m_accept)
        if (k.box->isEnabledTo(this) && k.box->isChecked())
            o.boxes.insert(k.kind);
    // The date is passed along even when the task box is not ticked; whether tasks were chosen is
    // told by the set of boxes.
    o.rwFrom = DtpRw->date();
    o.storeId = gShopId.trimmed();
    o.progress = [this](const QString &l, int v, int m) { showProgress(l, v, m); };
    return o;
}

void FrmUpdate::reloadAfterDownload(const QSet<Box> &boxes)
{
    // The system parameters are held in memory for the whole run.
    if (boxes.contains(Box::SystemSet))
        LoadSysPara();
}

// One download run: its own head-office connection, the store's type, and
// the failure or the closing message once the bar is put away. `run` returns
// the tables that failed.
void FrmUpdate::runDownload(const std::function<QStringList(Connection &, BranchDownload::Options &)> &run)
{
    if (m_busy)
        return;
    // The options are read once, so the transfer and the reload afterwards work from the same set
    // of boxes even if a tick changes later.
    BranchDownload::Options o = downloadOptions();
    Connection head(HeadConnName);
    if (!startRun(head))
        return;
    QStringList failed;
    try {
        // These lookups stand inside the try and behind startRun: the main connection has been
        // opened again by then, and a failure here also ends the busy state and is reported.
        o.storeType = GetFdType(o.storeId);
        o.acceptFolder = Exchange::acceptFolder();
        failed = run(head, o);
    } catch (const std::exception &e) {
        // The tables before the failed one stay updated.
        WriteErrLog(objectName(), UpdateProcedure, failureText(e), failureErrors(e));
        endProgress();
        setBusy(false);
        // The reload is needed after a failure too, as the system settings may be among the tables
        // already updated. It comes before the message, so the new values are in force when the
        // user goes on.
        reloadAfterDownload(o.boxes);
        Msg::box(QStringLiteral("数据更新失败！"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
        return;
    }
    endProgress();
    setBusy(false);
    reloadAfterDownload(o.boxes);
    // A run can end without an exception and still name tables that failed; they are listed in one
    // warning, joined as in "A、B", in place of the success message.
    if (!failed.isEmpty()) {
        Msg::box(QStringLiteral("以下数据表更新失败：") + failed.join(QStringLiteral("、")), Msg::OK, Msg::Exclamation,
                 QStringLiteral("数据更新提示"));
        return;
    }
    Msg::box(QStringLiteral("数据更新完毕！"), Msg::OK, Msg::Information, QStringLiteral("数据更新提示"));
}

void FrmUpdate::Command1_Click()
{
    // fullUpdate hands back no list, so a failure reaches runDownload only as an exception; the
    // empty list stands for a run that went through.
    runDownload([](Connection &head, BranchDownload::Options &o) {
        BranchDownload::fullUpdate(DataEnv::instance().Conn(), head, o);
        return QStringList();
    });
}

void FrmUpdate::Command2_Click()
{
    // Here the list of failed tables comes from the update itself, so single failures can be named
    // while an exception still ends the run as a whole.
    runDownload([](Connection &head, BranchDownload::Options &o) {
        return BranchDownload::differentialUpdate(DataEnv::instance().Conn(), head, o);
    });
}
