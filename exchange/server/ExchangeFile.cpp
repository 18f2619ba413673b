#include "ExchangeFile.h"

namespace Exchange {
QString sendFolder()
{
    throw DbError(QStringLiteral("sendFolder is not built yet"));
}
QString acceptFolder()
{
    throw DbError(QStringLiteral("acceptFolder is not built yet"));
}
}
