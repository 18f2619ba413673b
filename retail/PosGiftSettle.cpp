// Gift-out and settlement tickets.
#include "mod76PosPrint.h"
#include "RowSet.h"

void PrintZpZc80MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintZpZc80MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintZpZc57MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintZpZc57MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintJs80MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*formNo*/, const QString &/*userName*/,
                    const QString &/*start*/, const QString &/*end*/)
{
}

void PrintJs80MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*formNo*/, const QString &/*userName*/,
                    const QString &/*start*/, const QString &/*end*/)
{
}

void PrintJs57MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*formNo*/, const QString &/*userName*/,
                    const QString &/*start*/, const QString &/*end*/)
{
}

void PrintJs57MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*formNo*/, const QString &/*userName*/,
                    const QString &/*start*/, const QString &/*end*/)
{
}
