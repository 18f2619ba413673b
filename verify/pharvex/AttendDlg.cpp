/*
 * Shows a small attendance window that joins a fingerprint worker thread to the attendance
 * service. The worker reads the pharmacists, compares a finger with them and reports through
 * queued signals, so the window's state changes only on its own thread. A match runs through
 * onMatched to SendAttendance, which sends the identified codes over the socket; a recorded
 * attendance hides the window a second later. Window and worker share the flags and the reader
 * through shared pointers, so a slow worker may outlive the window. Closing only hides, and
 * stopWorker ends the thread.
 */
#include "AttendDlg.h"
#include "AttendProtocol.h"
#include "AttendSocket.h"
#include "ControlLook.h"
#include "DBHandler.h"
#include "FingerprintLibs.h"
#include "FpReader.h"
#include "LogFile.h"
#include "OdbcDatabase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {
// Where the finger picture is drawn, the image's own size.
const QRect PictureRect(10, 10, 152, 200);

// Reads the pharmacists on the worker's thread, over a connection of its own
// opened at the first read and kept for the window's life (again after a
// failure).
ApothecaryReader pharmacistReader(const PharmacistSource &source)
{
    switch (source.kind) {
    case PharmacistSource::Kind::None:
        break;
    case PharmacistSource::Kind::Store: {
        // Held by shared_ptr in the returned function, so the handler and its connection live as
        // long as the last copy of that function.
        auto h = std::make_shared<CDBHandler>(QStringLiteral("Pharvex"));
        h->setKind(3);
        h->setTimeLimit(source.timeLimit);
        return [h, source](const ApothecaryCallback &callback) {
            // Opens only when the kept connection does not already serve these values; 0 tells the
            // caller that the read failed.
            if (!h->isOpenFor(source.connection, source.user, source.password)
                && !h->Open(source.connection, source.user, source.password))
                return 0;
            const int ok = h->GetApothecary(callback);
            // A connection that failed once is dropped, so the next read starts on a new one.
            if (!ok)
                h->Close();
            return ok;
        };
    }
    case PharmacistSource::Kind::MySql: {
        auto h = std::make_shared<CMySqlDBHandler>();
        h->setTimeLimit(source.timeLimit);
        return [h, source](const ApothecaryCallback &callback) {
            if (!h->DriverConnect(source.server, source.user, source.password, source.database))
                return 0;
            const int ok = h->GetApothecaryByMySql(callback);
            if (!ok)
                h->close();
            return ok;
        };
    }
    }
    // Reached for Kind::None, which gets an empty reader.
    return {};
}
}

CAttendDlg::CAttendDlg(Setup setup)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::WindowStaysOnTopHint),
      m_setup(std::move(setup)), m_flags(std::make_shared<CompareFlags>())
{
    setWindowTitle(QStringLiteral("考勤"));
    setFixedSize(324, 260);
    lstStatus = new QListWidget(this);
    lstStatus->setGeometry(183, 11, 131, 200);
    lstStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cmdAttend = new QPushButton(QStringLiteral("考 勤"), this);
    cmdAttend->setGeometry(164, 222, 69, 30);
    cmdClose = new QPushButton(QStringLiteral("关 闭"), this);
    cmdClose->setGeometry(245, 222, 69, 30);
    // Enter does nothing here: no button answers it.
    for (QPushButton *b : {cmdAttend, cmdClose})
        b->setAutoDefault(false);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(cmdAttend, &QPushButton::clicked, this, &CAttendDlg::OnStartAttend);

    bool failed = false;
    // A failed load is reported but the window is still built; startWorker checks canCompare for
    // itself.
    m_entries = LoadFingerprintLibs(&failed);
    if (failed && m_setup.messenger)
        m_setup.messenger(QStringLiteral("Load TessFpDll.dll fail!"), true);
    m_reader = std::shared_ptr<fpreader::FpReader>(
        fpreader::createReader(fpreader::readerSettings(QDir(m_setup.hostFolder).filePath(QStringLiteral("Velmora.Ini")))));
    ApplyControlLook(this);

    m_socket = new CAttendSocket(this);
    // Connected before connectToService, so that the first status lines of the connection are not
    // lost.
    connect(m_socket, &CAttendSocket::statusLine, this, &CAttendDlg::addLine);
    m_hideAfterSuccess.setSingleShot(true);
    m_hideAfterSuccess.setInterval(1000);
    connect(&m_hideAfterSuccess, &QTimer::timeout, this, &QWidget::hide);
    // start has an overload that takes an interval; qOverload picks the one without, which keeps
    // the 1000 ms set above.
    connect(m_socket, &CAttendSocket::attendanceRecorded, &m_hideAfterSuccess, qOverload<>(&QTimer::start));
    m_socket->connectToService(m_setup.address, m_setup.port);

    startWorker();
    // The counter keeps this window for the run and frees nothing at exit:
    // the worker ends with the program's event loop, before anything it
    // uses is torn down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CAttendDlg::stopWorker);
    // Clears what the socket may have written while connecting. Lines from the worker are queued
    // until the event loop runs, so they follow the two prompts.
    lstStatus->clear();
    addLine(QStringLiteral("指纹模板比对开始..."));
    addLine(QStringLiteral("请按下手指..."));
    // Opens where the window was laid out, at the screen's top-left corner.
    move(0, 0);
}

CAttendDlg::~CAttendDlg()
{
    stopWorker();
}

void CAttendDlg::startWorker()
{
    // Without the template library nothing could be compared.
    if (m_worker || !m_entries.canCompare())
        return;
    // Both flags are set before the thread starts, so its first look finds a request waiting.
    m_flags->run = 1;
    m_flags->request = 1;
    CompareSetup setup;
    setup.waitSeconds = m_setup.waitSeconds;
    setup.reader = m_reader;
    setup.entries = m_entries;
    setup.readApothecaries = pharmacistReader(m_setup.source);
    setup.flags = m_flags;
    // Created without a parent, since stopWorker may have to let it outlive the window.
    auto *worker = new FingerprintCompareThread(std::move(setup));
    m_worker = worker;
    connect(worker, &FingerprintCompareThread::statusLine, this, &CAttendDlg::addLine, Qt::QueuedConnection);
    // Any state but 1 makes SendAttendance refuse, so a new attempt cannot send the previous
    // person. The old picture goes with it.
    connect(worker, &FingerprintCompareThread::attemptStarted, this, [this] {
        m_matchState = 2;
        m_picture.Release();
        update(PictureRect);
    }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::fingerImage, this, [this](const QImage &image) {
        if (!m_picture.Load(image))
            addLine(QStringLiteral("保存bmp图片失败..."));
        update(PictureRect);
    }, Qt::QueuedConnection);
    // Stores the codes that SendAttendance sends, so this signal has to be handled before matched.
    connect(worker, &FingerprintCompareThread::identified, this,
            [this](const QString &name, const QString &idCard, const QString &entCode) {
                m_matchState = 1;
                m_entCode = entCode;
                m_idCard = idCard;
                addLine(QStringLiteral("考勤对象为(%1)...").arg(name));
            }, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::matched, this, &CAttendDlg::onMatched, Qt::QueuedConnection);
    connect(worker, &FingerprintCompareThread::apothecaryReadFailed, this, [this] {
        if (m_setup.messenger)
            m_setup.messenger(QStringLiteral("数据库表apothecaryinfo出错!"), false);
    }, Qt::QueuedConnection);
    worker->start();
}

// Runs at aboutToQuit and again from the destructor; the second call finds no worker and returns.
void CAttendDlg::stopWorker()
{
    // Cleared before Cancel, so a worker woken from the reader already sees that it should end.
    m_flags->run = 0;
    if (m_reader)
        m_reader->Cancel();
    FingerprintCompareThread *worker = m_worker.data();
    if (!worker)
        return;
    // From here on the worker's signals no longer reach the window, which may be on its way out.
    worker->disconnect(this);
    m_worker = nullptr;
    if (worker->wait(3000)) {
        delete worker;
        return;
    }
    // Still busy (a slow database read): it owns all it uses and goes when done.
    LogPrintf(1, QStringLiteral("考勤线程未在3000毫秒内结束"));
    // The thread may finish between the timed-out wait and this connect, and its signal would then
    // be missed. The isFinished check covers that gap, and a second deleteLater does no harm.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished())
        worker->deleteLater();
}

void CAttendDlg::onMatched()
{
    // The worker waits until the match is taken.
    m_flags->handled = true;
    // Comes after handled is set, so the worker goes on whether or not a request is sent.
    SendAttendance();
}

void CAttendDlg::SendAttendance()
{
    if (m_matchState != 1) {
        addLine(QStringLiteral("指纹不合法无法考勤..."));
        return;
    }
    m_socket->sendRequest(AttendProtocol::request(m_entCode, m_idCard));
}

void CAttendDlg::OnStartAttend()
{
    lstStatus->clear();
    // A success just before would otherwise hide the window in the middle of the new attempt.
    m_hideAfterSuccess.stop();
    // A pharmacist identified just before is still sent: each attempt
    // clears the match when it starts.
    if (!m_worker) {
        startWorker();
    } else {
        // The thread is still there, so setting the flags is enough to ask it for another attempt.
        m_flags->run = 1;
        m_flags->request = 1;
    }
    addLine(QStringLiteral("指纹模板比对开始..."));
    addLine(QStringLiteral("请按下手指..."));
}

void CAttendDlg::showOnTop()
{
    show();
    raise();
    activateWindow();
}

void CAttendDlg::addLine(const QString &line)
{
    lstStatus->addItem(line);
    lstStatus->scrollToBottom();
}

QStringList CAttendDlg::statusLines() const
{
    QStringList lines;
    for (int i = 0; i < lstStatus->count(); ++i)
        lines << lstStatus->item(i)->text();
    return lines;
}

void CAttendDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Before the first image and after Release the picture's place stays empty.
    if (!m_picture.isLoaded())
        return;
    QPainter p(this);
    m_picture.Draw(p, PictureRect);
}

void CAttendDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter is swallowed before QDialog can look for a default button, and Escape hides without
    // going through the base class.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        hide();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CAttendDlg::closeEvent(QCloseEvent *event)
{
    // Closing hides: the worker idles and the connection stays.
    event->ignore();
    hide();
}

// The base version is not called, so no result is set and no finished signal is sent.
void CAttendDlg::reject()
{
    hide();
}

// Left empty so that nothing can close the window by accepting it; QDialog's own version would
// hide it.
void CAttendDlg::accept()
{
}
