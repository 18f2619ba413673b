#pragma once
// "修改库存警戒线": sets the two stock warning limits of one drug, found by its
// code or help code, in its base unit. Stays open for the next drug after
// each store until "退出(&E)".
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class FrmStockLimitM : public QDialog {
    Q_OBJECT
public:
    explicit FrmStockLimitM(QWidget *parent = nullptr);

    QLabel *lblShopName;
    QLineEdit *TxtMediId, *TxtMediName, *TxtZg, *TxtZd;
    QLineEdit *TxtDnm, *TxtSpec, *TxtUnit, *TxtFac;
    QPushButton *CmdOk, *CmdExit;

public slots:
    // Enter in the drug code box: looks the drug up and shows its limits.
    void TxtMediId_Enter();
    void CmdOk_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
