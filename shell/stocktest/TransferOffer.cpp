#include "TransferOffer.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"

#include <QMetaObject>
#include <QWidget>

QWidget *OpenTransferWindow(const QString &targetStock)
{
    QWidget *w = WindowRegistry::open(QStringLiteral("frmTransForm"));
    if (!w)
        return nullptr;
    WriteOperLog(QStringLiteral("进入调拨单的管理系统！！"));
    // The window's class belongs to the stock subsystem: reached by name.
    QMetaObject::invokeMethod(w, "presetByCaller", Qt::DirectConnection, Q_ARG(QString, targetStock));
    return w;
}
