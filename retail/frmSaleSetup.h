#pragma once
// The retail settings of one workstation ("零售设置"): counter and return
// stock rooms, how retail bills print, the browsers' period, and the money
// that earns one member point.
#include <QDialog>

class frmSaleSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSaleSetup(QWidget *parent = nullptr);
};
