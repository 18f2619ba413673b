#include "Form1.h"
#include "MessageService.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QTimer>

Form1::Form1(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("启动服务器"));
    auto *label = new QLabel(QStringLiteral("Startwell"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(14.25);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(label);
    setFixedSize(360, 48);
}

void Form1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_started) {
        m_started = true;
        // Once the window is on screen.
        QTimer::singleShot(0, this, &Form1::startServer);
    }
}

void Form1::startServer()
{
    // The program and its arguments go to the system as they are, no shell in between.
    QProcess p;
    QEventLoop loop;
    connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.setProgram(QStringLiteral("service"));
    p.setArguments({QStringLiteral("postgresql"), QStringLiteral("start")});
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    if (!p.waitForStarted(-1)) {
        Msg::error(p.errorString());
        reject();
        return;
    }
    // Window events keep running while the command works; its exit code does
    // not matter (a server that already runs is as good as a started one).
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    accept();
}
