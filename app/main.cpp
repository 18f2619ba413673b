// The main program: every subsystem registers its database side and its
// windows, then start-up runs.
#include "DemoStore.h"
#include "GridCols.h"
#include "ServerCatalog.h"
#include "Startup.h"
#include "WindowCatalog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setQuitOnLastWindowClosed(true);
    registerAllServers();
    registerAllWindows();
    startupHooks().loadGridCols = LoadGridColInfo;
    // "--demo": a store database created by this start is filled with the demo store.
    if (QApplication::arguments().contains(QStringLiteral("--demo")))
        startupHooks().newDatabase = [](Connection &c) { DemoStore::seed(c); };
    const int code = Main();
    if (code >= 0)
        return code;
    return app.exec();
}
