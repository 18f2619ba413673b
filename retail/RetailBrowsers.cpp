#include "RetailBrowsers.h"

frmretailbrow::frmretailbrow(QWidget *parent) : QDialog(parent) {}
FrmBrowSaleGd::FrmBrowSaleGd(QWidget *parent) : QDialog(parent) {}
FrmSaleTHBrow::FrmSaleTHBrow(QWidget *parent) : QDialog(parent) {}
