// How long the windows staff open most take to open and become usable on the
// demo store (target: 300 ms), the first opening apart, each opened through the window registry inside
// the main window as the menu opens it, on the engine under test (PostgreSQL
// when CORVALIS_TEST_PG is set). Prints the median and the slowest of each;
// --quick runs fewer rounds. Names given on the command line replace the list.
#include "../common/BenchSupport.h"
#include "DemoStore.h"
#include "Globals.h"
#include "MessageService.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmBackup.h"
#include "frmMain.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void quietHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg && msg.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
}

int main(int argc, char **argv)
{
    // On a real display (QT_QPA_PLATFORM set, or DISPLAY) the figures hold
    // what the window system adds: native windows, fonts.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int rounds = quick ? 3 : 15;
    QStringList names;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            names << QString::fromLocal8Bit(argv[i]);
    if (names.isEmpty())
        names = {QStringLiteral("frmSetSysInfo"), QStringLiteral("frmMediInfo"), QStringLiteral("frmModify"),
                 QStringLiteral("frmBackup"), QStringLiteral("frmRestore"), QStringLiteral("frmDailyTip")};

    TestStore store;
    if (!DemoStore::seed(store.conn()))
        return 1;
    InitVersion();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex =
        store.conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    registerAllWindows();
    frmMain *m = frmMain::instance();
    m->SetMenu();
    m->resize(1024, 768);
    m->show();
    settle();
    Msg::Script script;

    for (const QString &name : std::as_const(names)) {
        std::vector<double> ms;
        double firstOpen = 0;
        for (int i = 0; i < rounds + 1; ++i) {
            QElapsedTimer t;
            t.start();
            QWidget *w = WindowRegistry::open(name);
            settle();
            const double elapsed = double(t.nsecsElapsed()) / 1e6;
            if (i > 0)   // the first round warms the statements
                ms.push_back(elapsed);
            else
                firstOpen = elapsed;
            if (!w)
                break;
            QWidget *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()) ? w->parentWidget() : w;
            delete frame;
            settle();
        }
        if (ms.empty()) {
            std::printf("%s: does not open\n", qPrintable(name));
            continue;
        }
        std::printf("%s: first %.1f ms, then median %.1f ms, slowest %.1f ms (target under 300 ms)\n", qPrintable(name),
                    firstOpen, Bench::percentile(ms, 50), *std::max_element(ms.begin(), ms.end()));
    }
    // The restore's question after 确定: from the click to the question.
    {
        frmBackup b;
        b.txtFileName->setText(QStringLiteral("benchq"));
        b.cmdOK->click();
    }
    std::vector<double> ask;
    for (int i = 0; i < rounds; ++i) {
        frmRestore r;
        r.show();
        settle();
        r.txtFileName->setText(QStringLiteral("benchq"));
        QElapsedTimer t;
        double at = -1;
        Msg::Script answers;
        answers.onShow = [&](const Msg::Request &) {
            if (at < 0)
                at = double(t.nsecsElapsed()) / 1e6;
        };
        answers.answer(Msg::AnsNo);
        t.start();
        r.cmdOK->click();
        if (at >= 0)
            ask.push_back(at);
    }
    if (!ask.empty())
        std::printf("frmRestore question after 确定: median %.1f ms, slowest %.1f ms\n", Bench::percentile(ask, 50),
                    *std::max_element(ask.begin(), ask.end()));
    delete m;
    return 0;
}
