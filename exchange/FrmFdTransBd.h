#pragma once
// "分店出库变动报表": per sending stock room, drug and batch, what went out
// on branch transfers created strictly inside the pickers' range, beside the
// batch's stock still in that room. Only 库房编号 and 药品编码 filter, and
// they act on the bills before the quantities are summed.
#include "FdReportWindow.h"

class FrmFdTransBd : public FdReportWindow {
    Q_OBJECT
public:
    explicit FrmFdTransBd(QWidget *parent = nullptr);
    ~FrmFdTransBd() override;

    // The layout "分店出库变动报表" over the rows shown.
    void PrintReport(const QString &ShowType) override;
    // The filter button: a condition on 库房编号 or 药品编码 goes to the
    // skeleton; any other field leaves a joined filter as it is, and clears
    // the filter when neither join box is ticked.
    void cmdFieldClick();

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList moneyColumns() const override;
};
