#pragma once
// Shared by the master-data window tests: runs an action while a modal
// dialog of a given class is up, then closes it, so no test waits on exec().
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

class frmBaseInfo;

template <class D>
void whileModal(std::function<void(D *)> act)
{
    QTimer::singleShot(0, [act] {
        D *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!d) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *x = qobject_cast<D *>(w); x && x->isVisible())
                    d = x;
        }
        if (!d) {
            if (auto *any = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                any->reject();
            return;
        }
        act(d);
        if (d->isVisible())
            d->reject();
    });
}

// Opens (or raises) the master-data list of that caption.
frmBaseInfo *openList(const QString &caption);

// The text of a PDF, read back with pdftotext.
QString pdfText(const QString &path);
// One part of an .xlsx file, read back with unzip.
QString xlsxPart(const QString &file, const QString &part);
