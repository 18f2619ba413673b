#include "FrmSqlUers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FrmSqlUers w;
    w.exec();
    return 0;
}
