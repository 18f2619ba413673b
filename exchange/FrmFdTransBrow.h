#pragma once
// "分店调出报表管理": the lines of the transfers to branches whose transfer
// time lies in the pickers' range, newest bill first. At a branch the cost
// and profit columns read 0. A right-click on the grid offers the transfer
// bill of the current row, printed for that row's drug and batch.
#include "FdReportWindow.h"

class QMenu;
class QAction;

class FrmFdTransBrow : public FdReportWindow {
    Q_OBJECT
public:
    explicit FrmFdTransBrow(QWidget *parent = nullptr);
    ~FrmFdTransBrow() override;

    QMenu *MnuDb = nullptr;       // "分店调拨单"
    QAction *Mnuprint = nullptr;  // "分店调拨单打印"

    // The list layout "分店调拨管理报表" over the rows shown, titled "<store>调拨管理报表".
    void PrintReport(const QString &ShowType) override;
    // Prints the bill of the grid's current row for its drug and batch.
    void Mnuprint_Click();

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList moneyColumns() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
