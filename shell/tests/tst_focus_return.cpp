// On an X display without a window manager nothing hands the keyboard back
// when a dialog closes: the window under it must take it again, or its Alt
// letters do nothing. Under a window manager the program leaves the keyboard
// to it (a window manager is stood in for by the property that names one).
#include "FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {
xcb_connection_t *xConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t xRoot()
{
    return xcb_setup_roots_iterator(xcb_get_setup(xConnection())).data->root;
}

xcb_atom_t wmCheckAtom()
{
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(xConnection(), xcb_intern_atom(xConnection(), 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

xcb_window_t xInputFocus()
{
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(xConnection(), xcb_get_input_focus(xConnection()), nullptr);
    const xcb_window_t w = r ? r->focus : XCB_NONE;
    std::free(r);
    return w;
}

// What a window manager leaves on the display: the root names a check window
// that names itself. `live` false: the check window has gone since, as when
// the window manager ended.
class FakeWindowManager {
public:
    explicit FakeWindowManager(bool live)
    {
        xcb_connection_t *c = xConnection();
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, xRoot(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xRoot(), wmCheckAtom(), XCB_ATOM_WINDOW, 32, 1, &m_window);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, wmCheckAtom(), XCB_ATOM_WINDOW, 32, 1, &m_window);
        if (!live)
            xcb_destroy_window(c, m_window);
        m_live = live;
        xcb_flush(c);
    }
    ~FakeWindowManager()
    {
        xcb_connection_t *c = xConnection();
        xcb_delete_property(c, xRoot(), wmCheckAtom());
        if (m_live)
            xcb_destroy_window(c, m_window);
        xcb_flush(c);
    }

private:
    xcb_window_t m_window = XCB_NONE;
    bool m_live = false;
};
}

class TestFocusReturn : public QObject {
    Q_OBJECT
private slots:
    void altLetterWorksAfterADialog_data();
    void altLetterWorksAfterADialog();
    void windowManagerFound_data();
    void windowManagerFound();
    void keysLeftToTheWindowManager();
};

void TestFocusReturn::altLetterWorksAfterADialog_data()
{
    QTest::addColumn<bool>("parented");
    QTest::newRow("dialog over the window") << true;
    QTest::newRow("dialog without a parent") << false;
}

void TestFocusReturn::altLetterWorksAfterADialog()
{
    QFETCH(bool, parented);
    QMainWindow main;
    auto *save = new QPushButton(QStringLiteral("保存(&S)"));
    int saved = 0;
    connect(save, &QPushButton::clicked, [&saved] { ++saved; });
    main.setCentralWidget(save);
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QDialog dialog(parented ? &main : nullptr);
    dialog.resize(200, 100);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.activateWindow();
        QTimer::singleShot(200, &dialog, &QDialog::accept);
    });
    dialog.exec();

    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(&main), 10000);
    QTest::keyClick(&main, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(saved, 1, 10000);
}

void TestFocusReturn::windowManagerFound_data()
{
    QTest::addColumn<int>("manager");   // 0 none, 1 running, 2 ended (its check window gone)
    QTest::addColumn<bool>("runs");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("running") << 1 << true;
    QTest::newRow("ended") << 2 << false;
}

void TestFocusReturn::windowManagerFound()
{
    QFETCH(int, manager);
    QFETCH(bool, runs);
    std::unique_ptr<FakeWindowManager> wm;
    if (manager)
        wm = std::make_unique<FakeWindowManager>(manager == 1);
    QCOMPARE(windowManagerRuns(), runs);
}

// Under a window manager a dialog that opens and closes moves no keyboard:
// the X input focus is where it was (the window manager's to move).
void TestFocusReturn::keysLeftToTheWindowManager()
{
    FakeWindowManager wm(true);
    const xcb_window_t before = xInputFocus();
    QMainWindow main;
    main.resize(300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QDialog dialog(&main);
    dialog.resize(200, 100);
    // Closed once what its showing queued has run.
    QTimer::singleShot(0, &dialog, [&dialog] { QTimer::singleShot(0, &dialog, &QDialog::accept); });
    dialog.exec();
    // Whatever the closing queued has run once this has.
    QEventLoop settle;
    QTimer::singleShot(0, &settle, &QEventLoop::quit);
    settle.exec();
    QCOMPARE(xInputFocus(), before);
    QVERIFY(xInputFocus() != xcb_window_t(main.winId()));
}

// A display of its own, with no window manager on it.
int main(int argc, char **argv)
{
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.start();
    if (!xvfb.waitForStarted(30000)) {
        qCritical("Xvfb could not be started");
        return 1;
    }
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(30000))
        number += xvfb.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty()) {
        qCritical("Xvfb gave no display");
        return 1;
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        QApplication app(argc, argv);
        returnFocusAfterDialogs();
        TestFocusReturn t;
        code = QTest::qExec(&t, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return code;
}

#include "tst_focus_return.moc"
