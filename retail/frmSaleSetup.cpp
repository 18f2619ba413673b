#include "frmSaleSetup.h"

frmSaleSetup::frmSaleSetup(QWidget *parent) : QDialog(parent) {}
