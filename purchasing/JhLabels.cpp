#include "JhLabels.h"

bool JhLabels::CmdTmPrint(const QString &formNo, QWidget *parent)
{
    Q_UNUSED(formNo);
    Q_UNUSED(parent);
    return true;
}
