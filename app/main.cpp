// The main program: every subsystem registers its database side and its
// windows, then start-up runs.
#include "DemoStore.h"
#include "GridCols.h"
#include "HeapReuse.h"
#include "LocalZone.h"
#include "ServerCatalog.h"
#include "Startup.h"
#include "WindowCatalog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    useLocalZoneFileOnce();
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setQuitOnLastWindowClosed(true);
    registerAllServers();
    registerAllWindows();
    startupHooks().loadGridCols = LoadGridColInfo;
    // "--demo": a store database without drugs is filled with the demo store,
    // also when an earlier start was stopped while filling it.
    if (QApplication::arguments().contains(QStringLiteral("--demo")))
        startupHooks().storeReady = [](Connection &c) { DemoStore::seed(c); };
    const int code = Main();
    if (code >= 0)
        return code;
    return app.exec();
}
