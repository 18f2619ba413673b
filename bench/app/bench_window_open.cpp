// How long the windows take to open and become usable on the demo store
// (target: 300 ms), the first opening apart: every window the menu opens,
// each through the window registry inside the main window as the menu opens
// it, and the wholesale sale; then a bill's and a report's print preview
// (target: 1 s), from the button to the rendered preview. On the engine
// under test (PostgreSQL when CORVALIS_TEST_PG is set). Prints the median and
// the slowest of each; --quick runs fewer rounds. Names given on the command
// line replace the list ("preview:<window>" for a preview).
#include "../common/BenchSupport.h"
#include "DemoStore.h"
#include "Globals.h"
#include "MessageService.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmBackup.h"
#include "frmBatchSaleForm.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QTimer>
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

// Hands each print preview dialog that shows to `onShow`.
class PreviewCloser : public QObject {
public:
    explicit PreviewCloser(std::function<void(QPrintPreviewDialog *)> onShow) : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~PreviewCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(o))
                m_onShow(dlg);
        return false;
    }

private:
    std::function<void(QPrintPreviewDialog *)> m_onShow;
};

// A report window whose preview is timed: the sales by bill number.
const QString kReportWindow = QStringLiteral("ShowReport:1004");

// Times a print preview: from the window's preview button to the preview
// dialog rendered and waiting for the user, who closes it at once. A bill
// window shows the demo's first checked bill of its kind.
void timePreview(const QString &name, int rounds, Connection &c)
{
    QWidget *w = WindowRegistry::open(name);
    settle();
    if (!w) {
        std::printf("preview:%s: the window does not open\n", qPrintable(name));
        return;
    }
    QAbstractButton *button = nullptr;
    QAction *action = nullptr;
    if (auto *sale = qobject_cast<frmBatchSaleForm *>(w)) {
        const QString no = c.scalar(QStringLiteral("SELECT BSFormNO FROM BSForm WHERE CheckerID <> '' ORDER BY BSFormNO")).toString();
        sale->LoadBill(no.trimmed());
        settle();
        button = sale->cmdPrint;
    } else {
        for (QAction *a : w->findChildren<QAction *>())
            if (a->text().startsWith(QStringLiteral("预览")))
                action = a;
    }
    if ((!button || !button->isEnabled()) && !action) {
        std::printf("preview:%s: no preview button\n", qPrintable(name));
        return;
    }
    std::vector<double> ms;
    double firstOpen = 0;
    for (int i = 0; i < rounds + 1; ++i) {
        QElapsedTimer t;
        double at = -1;
        // The first turn of the preview's own event loop: it is drawn and waits.
        PreviewCloser closer([&](QPrintPreviewDialog *dlg) {
            QTimer::singleShot(0, dlg, [&at, &t, dlg] {
                if (at < 0)
                    at = double(t.nsecsElapsed()) / 1e6;
                dlg->reject();
            });
        });
        t.start();
        if (button)
            button->click();
        else
            action->trigger();
        settle();
        if (at < 0) {
            std::printf("preview:%s: no preview shown\n", qPrintable(name));
            break;
        }
        if (i > 0)
            ms.push_back(at);
        else
            firstOpen = at;
    }
    if (!ms.empty())
        std::printf("preview:%s: first %.1f ms, then median %.1f ms, slowest %.1f ms (target under 1000 ms)\n",
                    qPrintable(name), firstOpen, Bench::percentile(ms, 50), *std::max_element(ms.begin(), ms.end()));
    if (auto *bill = qobject_cast<BillWindow *>(w))
        bill->setChanged(false);
    QWidget *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()) ? w->parentWidget() : w;
    delete frame;
    settle();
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
    const bool allWindows = names.isEmpty();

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
    if (allWindows) {
        // After the main window, which registers windows of its own.
        // Every window of the menu once (a family with the menu's argument),
        // the sale, and the two previews.
        for (const QString &item : MenuRights::allItems()) {
            const QString name = MenuRights::windowOf(item);
            if (!name.isEmpty() && WindowRegistry::has(name) && !names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
        // Windows the menu opens by its own actions rather than by a window name.
        for (const char *extra : {"frmBatchSaleForm", "frmModify", "frmDailyTip"})
            if (!names.contains(QLatin1String(extra)) && WindowRegistry::has(QLatin1String(extra)))
                names << QLatin1String(extra);
        names << QStringLiteral("preview:frmBatchSaleForm") << QStringLiteral("preview:") + kReportWindow;
    }
    m->SetMenu();
    m->resize(1024, 768);
    m->show();
    settle();
    Msg::Script script;

    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(QLatin1String("preview:"))) {
            timePreview(name.mid(8), rounds, store.conn());
            continue;
        }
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
