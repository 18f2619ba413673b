#pragma once
// Window tests on the smallest screen the store's counters use, 1024×768:
// the offscreen platform is given that screen before the application starts.
#include <QApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

namespace CounterScreen {
// Runs the test object T on that screen; the main() of such a test.
template <class T>
int run(int argc, char **argv)
{
    QTemporaryFile config;
    config.setFileTemplate(QDir::tempPath() + QStringLiteral("/corvalis-screen-XXXXXX.json"));
    if (!config.open())
        return 2;
    config.write(R"({"screens":[{"name":"counter","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    T t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
}
