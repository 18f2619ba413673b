#pragma once
// The counter's retail return window (零售退货管理).
#include <QWidget>

class frmSaleTHForm : public QWidget {
    Q_OBJECT
public:
    explicit frmSaleTHForm(QWidget *parent = nullptr);
};
