#pragma once
// The retail bill browsers: recent sale bills (frmretailbrow), held sale
// bills (FrmBrowSaleGd) and return bills (FrmSaleTHBrow), each a tree of bill
// numbers beside the chosen bill's lines; modal, they hand one bill number
// back to the window that opened them.
#include <QDialog>

class frmretailbrow : public QDialog {
    Q_OBJECT
public:
    explicit frmretailbrow(QWidget *parent = nullptr);
};

class FrmBrowSaleGd : public QDialog {
    Q_OBJECT
public:
    explicit FrmBrowSaleGd(QWidget *parent = nullptr);
};

class FrmSaleTHBrow : public QDialog {
    Q_OBJECT
public:
    explicit FrmSaleTHBrow(QWidget *parent = nullptr);
};
