#include "mod76PosPrint.h"
#include "RowSet.h"

void PrintReceipt80MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintReceipt80MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintReceipt57MMLpt(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintReceipt57MMUsb(const RowSet &/*rs*/, const QString &/*kind*/, const QString &/*footer*/)
{
}

void PrintDetail80MMLpt(const RowSet &/*rs*/, const QString &/*kind*/)
{
}

void PrintDetail80MMUsb(const RowSet &/*rs*/, const QString &/*kind*/)
{
}

void PrintDetail57MMLpt(const RowSet &/*rs*/, const QString &/*kind*/)
{
}

void PrintDetail57MMUsb(const RowSet &/*rs*/, const QString &/*kind*/)
{
}

void OpenQx()
{
}

void CutPaper()
{
}

void PrintSale80MM(const QString &/*formNo*/, bool /*againPrint*/)
{
}

void PrintSale57MM(const QString &/*formNo*/, bool /*againPrint*/)
{
}

void PrintSaleTH80MM(const QString &/*formNo*/, bool /*againPrint*/)
{
}

void PrintSaleTH57MM(const QString &/*formNo*/, bool /*againPrint*/)
{
}
