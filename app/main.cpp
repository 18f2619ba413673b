// The main program: every subsystem registers its database side, then start-up runs.
#include "ServerCatalog.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setQuitOnLastWindowClosed(true);
    registerAllServers();
    const int code = Main();
    if (code >= 0)
        return code;
    return app.exec();
}
