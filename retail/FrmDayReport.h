#pragma once
// The store's day close window (日结算报表).
#include <QWidget>

class FrmDayReport : public QWidget {
    Q_OBJECT
public:
    explicit FrmDayReport(QWidget *parent = nullptr);
};
