#include "ReceiptPrinter.h"

namespace ReceiptPrinter {

QString portPath(const QString &dkname)
{
    return dkname;
}

QByteArray lineBytes(const QString &)
{
    return {};
}

}
