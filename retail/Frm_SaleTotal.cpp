#include "Frm_SaleTotal.h"

Frm_SaleTotal::Frm_SaleTotal(QWidget *parent)
    : QWidget(parent)
{
}
