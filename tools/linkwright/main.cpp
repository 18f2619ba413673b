#include "FrmLinkwright.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // The first-run set-up writes the defaults without a window, so it also
    // runs where no display is available.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save-defaults") == 0) {
            QCoreApplication app(argc, argv);
            QString error;
            if (!Linkwright::saveDefaults(&error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            return 0;
        }
    }
    QApplication app(argc, argv);
    FrmLinkwright w;
    w.exec();
    return 0;
}
