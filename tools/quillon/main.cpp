#include "FrmSqlUers.h"
#include "ShellServer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The login's refusals go to the store's operation log through its procedure.
    ShellServer::registerAll();
    FrmSqlUers w;
    w.exec();
    return 0;
}
