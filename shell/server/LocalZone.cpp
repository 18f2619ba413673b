/*
 * Sets TZ to the system's zone file and applies it, leaving a TZ already set untouched.
 */
#include "LocalZone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

void useLocalZoneFileOnce()
{
    static const char *const ZoneFile = "/etc/localtime";
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QString::fromLatin1(ZoneFile)))
        return;
    qputenv("TZ", QByteArray(":") + ZoneFile);
    tzset();
}
