#pragma once
// "分店调入报表管理": the transfer lines branches took in within the
// pickers' range (to the second), highest transfer number first.
#include "FdReportWindow.h"

class QLabel;

class FrmFdTransInput : public FdReportWindow {
    Q_OBJECT
public:
    explicit FrmFdTransInput(QWidget *parent = nullptr);
    ~FrmFdTransInput() override;

    // The layout "分店调入报表" over the rows shown.
    void PrintReport(const QString &ShowType) override;

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList moneyColumns() const override;
};
