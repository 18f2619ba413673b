#pragma once
// The cashier's settlement window (收款员日结算).
#include <QWidget>

class FrmSkyjs : public QWidget {
    Q_OBJECT
public:
    explicit FrmSkyjs(QWidget *parent = nullptr);
};
