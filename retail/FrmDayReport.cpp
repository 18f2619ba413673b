#include "FrmDayReport.h"

FrmDayReport::FrmDayReport(QWidget *parent)
    : QWidget(parent)
{
}
