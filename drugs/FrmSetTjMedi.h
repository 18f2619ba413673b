#pragma once
// "设置特价药品": marks one drug as a special-price drug ("是") or clears the
// mark ("否"). The drug is found by its code or help code; the window shows
// its specification, maker, unit, prices and margin before the change.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class FrmSetTjMedi : public QDialog {
    Q_OBJECT
public:
    explicit FrmSetTjMedi(QWidget *parent = nullptr);

    QLineEdit *TxtMediId, *TxtSpec, *TxtFactory, *TxtUnit, *TxtSalePrice, *TxtCjPrice, *TxtCost, *TxtMargin;
    QComboBox *CmbTj;
    QPushButton *CmdAdd, *CmdExit;

public slots:
    // Enter in the drug code box: looks the drug up and shows it.
    void TxtMediId_Enter();
    void CmdAdd_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};
