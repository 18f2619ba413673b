/*
 * Shows the lines of a prescription sale in a modal window and turns a fingerprint match or a key
 * or button press into one result text. run() builds the window, OnInitDialog() fills it, counts
 * the audit and starts the worker, whose queued signals then update m_matchState, the pharmacist's
 * data and the picture in the window's thread. Confirming, cancelling, closing and a match lead to
 * finish(), which sets m_done, stops the worker and ends the dialog. Handlers that could change
 * the result test m_done first, so the first answer stands.
 */
#include "AuditDlg.h"

#include "AppPaths.h"
#include "ControlLook.h"
#include "LogFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QThread>

namespace {
// Result texts are a code and two fields separated by *+*, here both empty. This one serves both
// for counters that could not be written and for a match that could not be queued.
const QString Failed = QStringLiteral("10*+**+*");

// Dialog units of the window's 9-point font, in pixels.
QRect dlu(int x, int y, int w, int h)
{
    // Integer division cuts the fraction off: dlu(7, 7, 347, 200) gives x 10, y 11, width 520 and
    // height 325.
    auto px = [](int v) { return v * 3 / 2; };
    auto py = [](int v) { return v * 13 / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}
}

CAuditDlg::CAuditDlg(const AuditWindowRequest &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setWindowTitle(QStringLiteral("药师审核"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    setFixedSize(dlu(0, 0, 358, 265).size());

    m_list = new QTableWidget(this);
    m_list->setGeometry(dlu(7, 7, 347, 200));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_ok = new QPushButton(QStringLiteral("确 定"), this);
    m_ok->setGeometry(dlu(242, 244, 54, 18));
    m_cancel = new QPushButton(QStringLiteral("取 消"), this);
    m_cancel->setGeometry(dlu(300, 244, 54, 18));
    m_compare = new QPushButton(QStringLiteral("指纹模板比对"), this);
    m_compare->setGeometry(dlu(184, 244, 54, 18));
    m_status = new QListWidget(this);
    m_status->setGeometry(dlu(46, 214, 92, 47));
    m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QDialog would otherwise let Enter press an auto-default button; here eventFilter() alone
    // decides what the key means.
    for (QPushButton *b : {m_ok, m_cancel, m_compare}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &CAuditDlg::OnConfirm);
    connect(m_cancel, &QPushButton::clicked, this, &CAuditDlg::OnCancelAudit);
    connect(m_compare, &QPushButton::clicked, this, &CAuditDlg::OnStartCompare);
    // Enter and Esc anywhere in the window confirm and cancel.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

CAuditDlg::~CAuditDlg()
{
    // Needed for a window destroyed without finish(). After finish() it does nothing more, as
    // m_worker is null by then.
    stopWorker();
}

void CAuditDlg::report(const QString &text, bool warning)
{
    // A show function in the request replaces both the log entry and the message box.
    if (m_request.show) {
        m_request.show(text, warning);
        return;
    }
    LogPrintf(1, text);
    // Not owned by the window, which may close at once; it does not wait.
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("错误"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

bool CAuditDlg::OnInitDialog()
{
    bool failed = false;
    // A library that fails to load does not stop the audit: the window still opens, but
    // startWorker() starts nothing unless the entries can compare.
    m_entries = LoadFingerprintLibs(&failed);
    if (failed)
        report(QStringLiteral("Load TessFpDll.dll fail!"), true);
    ApplyControlLook(this);
    // Shared with the worker, so the reader outlives the window if the worker has to be left
    // running.
    m_reader = std::shared_ptr<fpreader::FpReader>(
        fpreader::createReader(fpreader::readerSettings(QDir(m_request.hostFolder).filePath(QStringLiteral("Velmora.Ini")))));

    const QStringList heads{QStringLiteral("销售单号"), QStringLiteral("销售日期"), QStringLiteral("批准文号"),
                            QStringLiteral("通用名"),   QStringLiteral("药品编号"), QStringLiteral("药品剂型"),
                            QStringLiteral("药品规格"), QStringLiteral("药品单位"), QStringLiteral("药品数量"),
                            QStringLiteral("药品价格")};
    m_list->setColumnCount(int(heads.size()));
    m_list->setHorizontalHeaderLabels(heads);
    for (int c = 0; c < heads.size(); ++c) {
        m_list->setColumnWidth(c, c == 2 ? 100 : 80);
        m_list->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_list->setRowCount(int(m_request.lines.size()));
    for (int r = 0; r < m_request.lines.size(); ++r) {
        const SaleLine &l = m_request.lines.at(r);
        // The order must match the column heads above; OnConfirm() also relies on the sale number
        // being in column 0.
        const QStringList cells{l.StoreNo, l.StoreDate, l.GoodsPzwh, l.GoodsTym, l.GoodsId,
                                l.GoodsJx, l.GoodsForm, l.GoodsUnit, l.GoodsCount, l.GoodsPrice};
        for (int c = 0; c < cells.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }

    m_date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    LogPrintf(1, QStringLiteral("时间：%1").arg(m_date));
    // The audit is counted before the window is shown. On failure the result is set here without
    // finish(), since no worker runs and no dialog loop has begun; run() then skips exec() and
    // returns this result.
    if (!m_request.handler
        || !m_request.handler->CheckRecord(m_request.dpNo, m_date, m_request.lineCount, m_request.recipeCount)) {
        report(QStringLiteral("数据库表AuditInfo错误!"), false);
        m_result = Failed;
        m_done = true;
        return false;
    }
    LogPrintf(1, QStringLiteral("稽核累计"));
    // Gives the list its final place before the window is first shown; the handler does not use
    // its event argument, so null is fine.
    resizeEvent(nullptr);
    startWorker();
    // The worker may be running already, but its lines are queued until the event loop runs, so
    // clearing the list here loses none of them.
    resetStatus();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

void CAuditDlg::resizeEvent(QResizeEvent *)
{
    // Leaves 80 pixels below the list for the status, picture and buttons: in the 537 by 430
    // window the list becomes 527 by 345.
    if (m_list)
        m_list->setGeometry(5, 5, width() - 10, height() - 85);
}

void CAuditDlg::resetStatus()
{
    m_status->clear();
    m_status->addItem(QStringLiteral("指纹模板比对开始..."));
    m_status->addItem(QStringLiteral("请按下手指..."));
}

void CAuditDlg::startWorker()
{
    // Without the template library nothing could be compared: hand use only.
    if (!m_entries.canCompare() || m_done)
        return;
    // The worker gets its own copies and shared pointers and no reference to the window's members,
    // so it can go on after the window is destroyed.
    CompareSetup setup;
    setup.waitSeconds = m_request.waitSeconds;
    setup.reader = m_reader;
    setup.entries = m_entries;
    setup.readApothecaries = m_request.readApothecaries;
    setup.flags = m_flags;
    auto *worker = new FingerprintCompareThread(std::move(setup), this);
    m_worker = worker;
    connect(worker, &FingerprintCompareThread::statusLine, this, [this](const QString &text) {
        m_status->addItem(text);
        m_status->scrollToBottom();
    }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::attemptStarted, this, [this] {
        if (m_done)
            return;
        // A new attempt cancels an earlier match. The old name and number stay, but OnConfirm()
        // uses them only in state 1.
        m_matchState = 2;
        m_picture.Release();
        update();
    }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::fingerImage, this, [this](const QImage &image) {
        if (!m_picture.Load(image))
            m_status->addItem(QStringLiteral("保存bmp图片失败..."));
        update();
    }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::identified, this,
            [this](const QString &name, const QString &idCard, const QString &) {
                if (m_done)
                    return;
                // Set about a second before matched() arrives. A confirmation by hand in that
                // second already counts as a fingerprint match, and a cancellation gives code 3
                // instead of 5.
                m_matchState = 1;
                ApothecaryName = name;
                ApothecaryId = idCard;
            }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::matched, this, &CAuditDlg::OnFingerMatched, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::apothecaryReadFailed, this,
            [this] { report(QStringLiteral("数据库表apothecaryinfo出错!"), false); }, Qt::QueuedConnection);
    worker->start();
}

void CAuditDlg::stopWorker()
{
    // Clearing run ends the worker's loops, and cancelling the reader is meant to free it from a
    // capture call; the wait below depends on both.
    m_flags->run = 0;
    if (m_reader)
        m_reader->Cancel();
    FingerprintCompareThread *worker = m_worker.data();
    if (!worker)
        return;
    worker->disconnect(this);
    if (!worker->wait(WorkerWaitMs)) {
        // Still busy (a slow pharmacist read, say): it owns all it uses, so
        // it is left to end by itself and then goes.
        worker->setParent(nullptr);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // The thread may have ended between the timeout and the connect, and its finished signal
        // would then be missed. Testing after connecting closes that gap, and a second
        // deleteLater() does no harm.
        if (worker->isFinished())
            worker->deleteLater();
        // Keeps the destructor from waiting for the same worker a second time.
        m_worker = nullptr;
        return;
    }
    // The thread has ended, so it may be deleted; m_worker is a QPointer and becomes null by
    // itself.
    delete worker;
}

void CAuditDlg::finish(const QString &result, bool confirmed)
{
    // Result and m_done are set before the dialog ends, so a close event or reject() that follows
    // cannot cancel again and overwrite the answer.
    m_result = result;
    m_done = true;
    m_flags->handled = true;
    stopWorker();
    if (confirmed)
        QDialog::accept();
    else
        QDialog::reject();
}

void CAuditDlg::OnConfirm()
{
    if (m_done)
        return;
    // The sale number comes from the first row alone and is empty for a sale without rows.
    const QString sellNo = m_list->rowCount() > 0 && m_list->item(0, 0) ? m_list->item(0, 0)->text() : QString();
    // Without a match this is a confirmation by hand: code 4, no pharmacist named and no message
    // queued.
    if (m_matchState != 1)
        return finish(QStringLiteral("4*+**+*"), true);
    // Name A and number 7 give 2*+*A*+*7. Both values go in with one arg() call, so a percent sign
    // in the name is not taken for a placeholder.
    QString result = QStringLiteral("2*+*%1*+*%2").arg(ApothecaryName, ApothecaryId);
    CAuditHandler::QueueFailure failure = CAuditHandler::QueueFailure::None;
    if (!m_request.handler
        || !m_request.handler->AddMsgQueue(m_request.dpNo, m_date, ApothecaryId, ApothecaryName, sellNo,
                                           m_request.lines, &failure)) {
        // A matched finger does not save the sale if its message cannot be queued: the window
        // still closes, but with the failure code.
        result = Failed;
        report(failure == CAuditHandler::QueueFailure::Lines ? QStringLiteral("数据库表MessageQueueInfo出错!")
                                                           : QStringLiteral("数据库表MessageQueue出错!"),
             false);
    }
    finish(result, true);
}

void CAuditDlg::OnCancelAudit()
{
    if (m_done)
        return;
    // Code 3 means cancelled after a finger was matched, code 5 cancelled without a match.
    finish(m_matchState == 1 ? QStringLiteral("3*+**+*") : QStringLiteral("5*+**+*"), false);
}

void CAuditDlg::OnStartCompare()
{
    if (m_done)
        return;
    // With a worker present, raising request is enough, as its idle loop looks at the flag about
    // every 100 ms. Otherwise the flags must be set before the start, because stopWorker() leaves
    // run at 0.
    if (!m_worker) {
        m_flags->run = 1;
        m_flags->request = 1;
        startWorker();
    } else {
        m_flags->run = 1;
        m_flags->request = 1;
    }
    resetStatus();
}

void CAuditDlg::OnFingerMatched()
{
    // A window already closed by hand keeps the hand's result.
    if (m_done)
        return;
    // identified() was queued before matched(), so m_matchState is 1 by now and the fingerprint
    // branch is taken.
    OnConfirm();
}

bool CAuditDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The key is consumed before the focused widget sees it, so Enter confirms even when the
        // cancel button has the focus.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnConfirm();
            return true;
        }
        if (key == Qt::Key_Escape) {
            OnCancelAudit();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CAuditDlg::keyPressEvent(QKeyEvent *event)
{
    // The filter is installed on the child widgets only; keys that reach the window itself are put
    // through the same rules here.
    if (eventFilter(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void CAuditDlg::closeEvent(QCloseEvent *event)
{
    if (!m_done)
        OnCancelAudit();
    event->accept();
}

void CAuditDlg::reject()
{
    // Dismissing the dialog must leave a result text, so it goes through the cancel path first.
    // finish() names QDialog::reject() explicitly and so does not come back here.
    if (!m_done)
        OnCancelAudit();
    else
        QDialog::reject();
}

void CAuditDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!m_picture.isLoaded())
        return;
    QPainter p(this);
    // Both corners are inclusive, so the picture is 55 by 71 pixels; at height 430 it covers rows
    // 353 to 423, just below the list.
    m_picture.Draw(p, QRect(QPoint(10, height() - 77), QPoint(64, height() - 7)));
}

QString CAuditDlg::run(const AuditWindowRequest &request)
{
    // A window needs the program's window thread; elsewhere nobody could
    // confirm, and the sale is not audited.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        LogPrintf(1, QStringLiteral("药师审核窗口只能在程序的窗口线程中打开"));
        return QStringLiteral("5*+**+*");
    }
    // exec() returns once finish() has ended the dialog. Its return code is ignored, since the
    // result text carries the answer.
    CAuditDlg dlg(request);
    if (dlg.OnInitDialog())
        dlg.exec();
    return dlg.result();
}
