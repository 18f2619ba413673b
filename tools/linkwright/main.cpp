#include "FrmLinkwright.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>

int main(int argc, char *argv[])
{
    // The first-run set-up writes the defaults without a window, so it also
    // runs where no display is available.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save-defaults") == 0) {
            QCoreApplication app(argc, argv);
            Linkwright::saveDefaults();
            return 0;
        }
    }
    QApplication app(argc, argv);
    FrmLinkwright w;
    w.exec();
    return 0;
}
