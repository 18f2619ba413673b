/*
 * Delivers finished tickets by two routes: raw bytes to a device or file, and text lines painted
 * through Qt onto the default printer or a numbered PDF. On the raw route a Port gathers bytes
 * until close() while sendCommand() sends at once; both end in sendBounded(), which starts
 * sendNow() on a detached thread and waits for a result record the two share. On the Qt route the
 * first line() opens the printer through begin(), further lines push a running vertical position
 * down the page, and end() releases the painter before the printer. The time limit, the PDF folder
 * and the PDF counter are process-wide.
 */
#include "ReceiptPrinter.h"
#include "AppPaths.h"
#include "Gbk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace ReceiptPrinter {

namespace {
QString g_pdfFolder;
int g_pdfCount = 0;

// The length is given because the last byte is zero; a plain string constructor would stop after
// two bytes.
const QByteArray Prefix("\x1c\x21\x00", 3);

// Writes the index only on a match: " lpt2 " gives 1, while "LPT4" does not match and is later
// treated as a file name.
bool isParallel(const QString &dkname, int *index)
{
    static const QRegularExpression re(QStringLiteral("^LPT([1-3])$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(dkname.trimmed());
    if (!m.hasMatch())
        return false;
    *index = m.captured(1).toInt() - 1;
    return true;
}
}

QString portPath(const QString &dkname)
{
    int index = 0;
    if (isParallel(dkname, &index))
        return QStringLiteral("/dev/lp%1").arg(index);
    const QString name = dkname.trimmed();
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(QDir(programFolder()).filePath(name));
}

QByteArray lineBytes(const QString &text)
{
    return Prefix + Gbk::encode(text) + QByteArray("\r\n");
}

QByteArray drawerBytes()
{
    // The explicit length keeps the zero in the middle and the bytes after it.
    return QByteArray("\x1b\x70\x00\x22\x22", 5);
}

QByteArray cutBytes()
{
    return QByteArray("\x1d\x56\x00", 3);
}

namespace {
std::atomic<int> g_portTimeoutMs{5000};

// Shared by the waiting caller and the sending thread through a shared_ptr, so a thread that
// reports after the caller gave up still writes to live memory. The lock guards the three result
// fields.
struct SendJob {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    QString error;
};

// Open, write and close without ever blocking past the deadline: the port is
// opened non-blocking (a pipe nobody reads is refused at once) and each write
// waits for room no longer than the time left.
void sendNow(const QString &dkname, const QByteArray &bytes, QDeadlineTimer deadline, SendJob &job)
{
    // Result and flag change under one lock, so a waiter that sees finished also sees the matching
    // ok and error.
    auto finish = [&](bool ok, const QString &error) {
        const std::lock_guard<std::mutex> guard(job.lock);
        job.ok = ok;
        job.error = error;
        job.finished = true;
        job.done.notify_all();
    };
    // A pipe whose reader went away answers with an error, not a signal.
    sigset_t pipeSignal;
    // The mask belongs to this thread alone; other threads keep their own handling of SIGPIPE.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    int index = 0;
    const bool parallel = isParallel(dkname, &index);
    const QString path = portPath(dkname);
    // An empty name would resolve to the program folder itself, so it is refused before the open,
    // like any other directory.
    if (dkname.trimmed().isEmpty() || QFileInfo(path).isDir())
        return finish(false, QStringLiteral("无法打开端口 %1").arg(dkname));
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // A missing parallel port must fail here: with O_CREAT a plain file named like the device
    // could appear and swallow the tickets.
    if (!parallel)
        flags |= O_CREAT;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (fd < 0)
        return finish(false, QStringLiteral("无法打开端口 %1：%2").arg(dkname, QString::fromLocal8Bit(std::strerror(errno))));
    qsizetype sent = 0;
    QString error;
    // A write may take only part of the bytes: after 120 of 300, the next call starts at offset
    // 120 with 180 left. With no bytes the loop is skipped, and opening the port alone counts as
    // success.
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = QStringLiteral("写端口 %1 失败：%2").arg(dkname, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        // Reached when the port has no room at the moment; zero means the deadline has passed.
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            error = QStringLiteral("写端口 %1 超时：打印机没有接收数据").arg(dkname);
            break;
        }
        // Waits in slices of at most 50 ms, or the time left if shorter, then tries the write
        // again.
        pollfd p{fd, POLLOUT, 0};
        // A device without a wait for room answers at once: pause a little.
        if (::poll(&p, 1, int(qMin<qint64>(left, 50))) != 0)
            QThread::msleep(2);
    }
    ::close(fd);
    // Reported after the descriptor is closed, so a caller who opens the port next does not meet
    // this send still holding it.
    finish(error.isEmpty(), error);
}

// Runs the send on a thread of its own and waits for it at most the time
// limit (and a little for the thread to report); a send that hangs in the
// system is left to its thread.
bool sendBounded(const QString &dkname, const QByteArray &bytes, QString *error)
{
    // Read once, so that the thread's deadline and the caller's wait agree even if the setting
    // changes meanwhile. With 5000 the thread gives up after 5 seconds and the caller after 6.
    const int limit = g_portTimeoutMs.load();
    auto job = std::make_shared<SendJob>();
    // Everything is captured by value because the thread may outlive this call and its arguments.
    std::thread([dkname, bytes, job, limit] { sendNow(dkname, bytes, QDeadlineTimer(limit), *job); }).detach();
    std::unique_lock<std::mutex> guard(job->lock);
    // The predicate covers both a thread that finished before the wait began and a spurious
    // wake-up.
    const bool finished = job->done.wait_for(guard, std::chrono::milliseconds(limit + 1000), [&] { return job->finished; });
    if (!finished) {
        if (error)
            *error = QStringLiteral("写端口 %1 超时：打印机没有接收数据").arg(dkname);
        return false;
    }
    if (!job->ok && error)
        *error = job->error;
    return job->ok;
}
}

int portTimeoutMs()
{
    return g_portTimeoutMs.load();
}

void setPortTimeoutMs(int ms)
{
    // A limit of -1 would give a deadline that never expires, so anything below 1 becomes 1.
    g_portTimeoutMs = qMax(1, ms);
}

Port::Port(const QString &dkname) : m_dkname(dkname) {}

// Sends what has not been sent yet and drops the reason for a failure; callers who need it must
// call close() themselves first.
Port::~Port()
{
    close();
}

bool Port::write(const QByteArray &bytes)
{
    if (m_closed)
        return false;
    m_bytes += bytes;
    return true;
}

bool Port::close(QString *error)
{
    if (!m_closed) {
        // Set before the send, so the destructor after an explicit close() cannot print the ticket
        // twice.
        m_closed = true;
        m_ok = sendBounded(m_dkname, m_bytes, &m_error);
        m_bytes.clear();
    }
    if (!m_ok && error)
        *error = m_error;
    return m_ok;
}

bool sendCommand(const QString &dkname, const QByteArray &bytes, QString *error)
{
    return sendBounded(dkname, bytes, error);
}

void setPdfFolder(const QString &folder)
{
    g_pdfFolder = folder;
    g_pdfCount = 0;
}

PrinterDoc::PrinterDoc() = default;

PrinterDoc::~PrinterDoc()
{
    end();
}

// Opens the document on demand. A failed attempt is remembered, so later lines return at once
// instead of trying the printer again; after a normal end() the next line starts a new document.
bool PrinterDoc::begin()
{
    if (m_painter)
        return true;
    if (m_failed)
        return false;
    if (g_pdfFolder.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            m_failed = true;
            return false;
        }
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        QDir().mkpath(g_pdfFolder);
        m_printer->setOutputFileName(QDir(g_pdfFolder).filePath(QStringLiteral("%1.pdf").arg(++g_pdfCount)));
    }
    // Millimetres from the left edge: no margin of our own.
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        // The painter goes first because it refers to the printer.
        m_painter.reset();
        m_printer.reset();
        m_failed = true;
        return false;
    }
    m_y = 0;
    // A font set before the first line was only remembered; it takes effect here.
    setFont(m_family, m_points);
    return true;
}

void PrinterDoc::setFont(const QString &family, int points)
{
    if (!family.isEmpty())
        m_family = family;
    if (points > 0)
        m_points = points;
    if (!m_painter)
        return;
    QFont f = m_painter->font();
    if (!m_family.isEmpty()) {
        // 黑体 is not on every machine: the CJK sans face stands in for it.
        QStringList families{m_family};
        if (m_family == QStringLiteral("黑体"))
            families << QStringLiteral("WenQuanYi Micro Hei");
        f.setFamilies(families);
    }
    if (m_points > 0)
        f.setPointSize(m_points);
    m_painter->setFont(f);
}

void PrinterDoc::line(const QString &text)
{
    if (!begin())
        return;
    // Measured against the printer, so the heights are in the same pixels as m_y, and measured per
    // line because the font may change between lines.
    const QFontMetricsF fm(m_painter->font(), m_printer.get());
    const double bottom = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height();
    // With a page of 1000 and a line height of 40, a line at 960 still fits and one at 970 moves
    // to a new page. The test for m_y > 0 keeps a line taller than the page from producing an
    // empty page first.
    if (m_y + fm.height() > bottom && m_y > 0) {
        m_printer->newPage();
        m_y = 0;
    }
    // drawText() places the baseline, hence the added ascent.
    if (!text.isEmpty())
        m_painter->drawText(QPointF(0, m_y + fm.ascent()), text);
    m_y += fm.lineSpacing();
}

void PrinterDoc::end()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_printer.reset();
}

}
