#pragma once
// Purchase invoices: the by-line settlement bill under invoice captions.
// A typed source number is not looked up; lines come from the bill picker.
#include "FrmGHSJkByMedi.h"

class FrmJxFpGl : public FrmGHSJkByMedi {
    Q_OBJECT
public:
    explicit FrmJxFpGl(QWidget *parent = nullptr);
    void txtJHFormNo_KeyDown() override;
};
