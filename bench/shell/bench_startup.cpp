// Time from the program's start to the login window on the embedded default,
// with a generated store database holding 100,000 drugs. The start-up path runs as in
// the real program; the login is cancelled as soon as its window shows.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "Connection.h"
#include "Login.h"
#include "ServerCatalog.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
// Milliseconds since this process was started, from the kernel's own record.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = f.value(19).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return (up - startTicks / sysconf(_SC_CLK_TCK)) * 1000.0;
}

}

int main(int argc, char **argv)
{
    const bool quick = Bench::quick(argc, argv);
    // The store database is prepared by a first run of this program; the
    // measured run starts with it in place, as a workstation does every day.
    if (qEnvironmentVariableIsEmpty("CORVALIS_BENCH_MEASURE")) {
        QCoreApplication app(argc, argv);
        TestEnv env;
        TestDb db(QStringLiteral("startup"));
        Connection c(QStringLiteral("prep"));
        db.migrate(c);
        BenchStore::generate(c, quick ? 20000 : 100000, quick ? 20000 : 100000);
        c.close();
        QProcess p;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert(QStringLiteral("CORVALIS_BENCH_MEASURE"), db.values().database);
        pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(pe);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        p.waitForFinished(120000);
        return p.exitCode();
    }
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("CORVALIS_BENCH_MEASURE");
    storeLocalValues({QStringLiteral("."), database, QStringLiteral("sa"), QString(), QString(), QString()});
    registerAllServers();
    double atLogin = -1;
    std::function<void()> poll = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *login = qobject_cast<frmLogin *>(w); login && login->isVisible()) {
                atLogin = msSinceProcessStart();
                login->cmdCancel->click();
                return;
            }
        QTimer::singleShot(1, poll);
    };
    QTimer::singleShot(0, poll);
    Main();
    std::printf("start to login window: %.0f ms (target under 500 ms; clock resolution %ld ms)\n", atLogin,
                1000 / sysconf(_SC_CLK_TCK));
    return atLogin >= 0 ? 0 : 1;
}
