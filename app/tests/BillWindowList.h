#pragma once
// Every bill window the program registers, the windows of each family (a
// window opened in two kinds) in both kinds included.
#include "BillWindow.h"
#include "WindowRegistry.h"

#include <QStringList>
#include <functional>

namespace BillWindowList {
// Makes each registered window in turn and hands the bill windows to `each`
// with their registry names; each is deleted again. Messages the windows
// show while they are made go to the caller's script.
inline void forEach(const std::function<void(const QString &name, BillWindow *bill)> &each)
{
    QStringList names = WindowRegistry::names();
    for (const QString &family : WindowRegistry::families())
        names << family + QStringLiteral(":0") << family + QStringLiteral(":1");
    for (const QString &name : names) {
        QWidget *w = WindowRegistry::instance(name);
        if (auto *bill = qobject_cast<BillWindow *>(w))
            each(name, bill);
        delete w;
    }
}
}
