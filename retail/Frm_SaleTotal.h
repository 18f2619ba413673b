#pragma once
// Salesperson totals (销售统计结帐).
#include <QWidget>

class Frm_SaleTotal : public QWidget {
    Q_OBJECT
public:
    explicit Frm_SaleTotal(QWidget *parent = nullptr);
};
