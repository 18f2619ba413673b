#pragma once
// The store's day close window (日结算报表): all cashiers' takings since the
// last close, stored once a day as an "RJ" bill with its stock settlement
// "SJ", the day report and the stock change report.
#include "SettleFrame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class FrmDayReport : public SettleFrame {
    Q_OBJECT
public:
    explicit FrmDayReport(QWidget *parent = nullptr);

    QLabel *Label5 = nullptr;
    QComboBox *CmbBrow = nullptr;
    QPushButton *CmdKcPrint = nullptr;
    QCheckBox *ChkReport = nullptr;

    void InitDayJs();
    void ShowDayJsItems();
    void ShowDayJsByStock();
    void ShowDayJsSales(const QString &rowText, const QString &search);
    void SetDayJsState(int state);
    bool SaveDayJsAndNotify();
    void CmdJs_Click();
    void CmdKcPrint_Click();

protected:
    void showSales(const QString &rowText, const QString &search) override;
    void setState(int state) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dateChosen() override { loadDay(); }

private:
    void loadDay();
};
