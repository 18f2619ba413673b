/*
 * Shows the starter dialog once and returns 0 however it ended.
 */
#include "Form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 w;
    w.exec();
    return 0;
}
