#pragma once
// The return window with one warehouse for the whole bill: the receipt is
// picked from the supplier's checked receipts of one day into that
// warehouse, and the bill is printed straight to the printer.
#include "frmTH.h"

class frmTHNew : public frmTH {
    Q_OBJECT
public:
    explicit frmTHNew(QWidget *parent = nullptr) : frmTH(true, parent) {}
};
