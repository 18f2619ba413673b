#pragma once
// The transfer report ("调拨管理报表"): the transfer lines of a range of
// whole days from the view vTransFind, the filter bar, and the print-out
// RptTransForm laid out under the layout name "调拨管理报表".
//
// 刷新 and every filter query the same range, the pickers' days from
// 00:00:00 up to the start of the day after the end: a line stamped at
// midnight stays listed after a filter, whatever times the pickers show.
#include "ReportQueryWindow.h"

#include <functional>

namespace Rpt {
class Report;
}

class FrmRptTransform : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit FrmRptTransform(QWidget *parent = nullptr);

    // Previews ("Preview") or prints (any other value) the rows shown.
    void PrintReport(const QString &ShowType);
    // The print-out of the rows shown, laid out and titled, the range of the
    // pickers' days in its condition line. Throws (Rpt::RptError, DbError)
    // when the layout cannot be laid out.
    Rpt::Report buildReport() const;

    // Registers the window under its menu's name "FrmRptTransform".
    static void registerWindow();

    // Tests: receives every print-out instead of the preview window or the
    // printer, with the key of the button.
    static std::function<void(const Rpt::Report &, const QString &showType)> onReport;

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList fieldsLeftOut() const override;
    QStringList moneyColumns() const override;
    void Preview() override { PrintReport(QStringLiteral("Preview")); }
    void Print() override { PrintReport(QStringLiteral("Print")); }
};
