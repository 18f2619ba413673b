#pragma once
// The cashier's settlement window (收款员日结算): the signed-in user's takings
// since his last settlement, stored once a day as a "UJ" bill.
#include "SettleFrame.h"

class FrmSkyjs : public SettleFrame {
    Q_OBJECT
public:
    explicit FrmSkyjs(QWidget *parent = nullptr);

    void InitUserJs();
    void ShowUserJsItems();
    void ShowUserJsByStock();
    void ShowUserJsSales(const QString &rowText, const QString &search);
    void SetUserJsState(int state);
    bool SaveUserJsAndNotify();
    void CmdJs_Click();

protected:
    void showSales(const QString &rowText, const QString &search) override;
    void setState(int state) override;
};
