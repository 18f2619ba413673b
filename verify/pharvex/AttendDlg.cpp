#include "AttendDlg.h"
#include "AttendProtocol.h"
#include "AttendSocket.h"
#include "ControlLook.h"
#include "FingerLibs.h"
#include "FpReader.h"
#include "LogFile.h"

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
}

CAttendDlg::CAttendDlg(Setup setup)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::WindowStaysOnTopHint),
      m_setup(std::move(setup)), m_flags(std::make_shared<AttendanceFlags>())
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

    QString failure;
    m_libsLoaded = LoadFingerprintLibs(m_fn, failure);
    if (!m_libsLoaded && m_setup.messenger)
        m_setup.messenger(failure, true);
    ApplyControlLook(this);

    m_socket = new CAttendSocket(this);
    connect(m_socket, &CAttendSocket::statusLine, this, &CAttendDlg::addLine);
    connect(m_socket, &CAttendSocket::attendanceRecorded, this, [this] {
        QTimer::singleShot(1000, this, &QWidget::hide);
    });
    m_socket->connectToService(m_setup.address, quint16(m_setup.port));

    startWorker();
    // The counter keeps this window for the run and frees nothing at exit:
    // the worker ends with the program's event loop, before anything it
    // uses is torn down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CAttendDlg::stopWorker);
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
    if (m_worker || !m_libsLoaded)
        return;
    std::unique_ptr<fpreader::FpReader> reader =
        fpreader::createReader(fpreader::readerSettings(QDir(m_setup.hostFolder).filePath(QStringLiteral("Velmora.Ini"))));
    if (!reader) {
        if (m_setup.messenger)
            m_setup.messenger(QStringLiteral("Load tessfpcusb.dll fail!"), true);
        return;
    }
    m_flags->run = true;
    m_flags->request = true;
    auto *worker = new AttendanceThread(std::move(reader), m_fn, m_setup.source, m_setup.waitSeconds, m_flags);
    m_worker = worker;
    connect(worker, &AttendanceThread::statusLine, this, &CAttendDlg::addLine);
    connect(worker, &AttendanceThread::picture, this, [this](const QImage &image) {
        m_picture = image;
        update(PictureRect);
    });
    connect(worker, &AttendanceThread::pictureCleared, this, [this] {
        m_picture = QImage();
        update(PictureRect);
    });
    connect(worker, &AttendanceThread::failure, this, [this](const QString &text) {
        if (m_setup.messenger)
            m_setup.messenger(text, false);
    });
    connect(worker, &AttendanceThread::matched, this, &CAttendDlg::onMatched);
    worker->start();
}

void CAttendDlg::stopWorker()
{
    AttendanceThread *worker = m_worker.data();
    if (!worker)
        return;
    m_flags->run = false;
    worker->cancel();
    if (worker->wait(3000)) {
        delete worker;
        return;
    }
    // Still busy (a slow database read): it owns all it uses and goes when done.
    LogPrintf(1, QStringLiteral("考勤线程未在3000毫秒内结束"));
    worker->disconnect(this);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

void CAttendDlg::onMatched(const QString &name, const QString &entCode, const QString &idCard)
{
    Q_UNUSED(name);
    m_matchState = 1;
    m_entCode = entCode;
    m_idCard = idCard;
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
    m_matchState = 2;
    if (!m_worker) {
        startWorker();
    } else {
        m_flags->run = true;
        m_flags->request = true;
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
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(PictureRect, m_picture);
}

void CAttendDlg::keyPressEvent(QKeyEvent *event)
{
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

void CAttendDlg::reject()
{
    hide();
}

void CAttendDlg::accept()
{
}
