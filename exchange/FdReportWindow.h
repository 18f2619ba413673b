#pragma once
// The branch report windows on the report query window: an export button in
// front of the skeleton's, the window maximised once the frame has placed it,
// and the tool bar's keys routed to the window's print-out. Print-outs go
// through show(), which tests replace.
#include "ReportQueryWindow.h"

#include <functional>

namespace Rpt {
class Report;
}

class FdReportWindow : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit FdReportWindow(QWidget *parent = nullptr);

    // "Init" exports, "Preview" and "Print" call PrintReport with their key,
    // "Refresh" runs RefreshData, "Exit" closes. Errors are not shown.
    void toolButtonClick(const QString &key) override;
    // Lays the window's report out for the rows shown and previews it
    // ("Preview", maximised, beside the window) or prints it at once.
    virtual void PrintReport(const QString &ShowType) = 0;

    // Tests: receives every report instead of the preview or the printer,
    // with the key it was asked for.
    static std::function<void(const Rpt::Report &, const QString &showType)> onReport;
    static void show(QWidget *parent, const Rpt::Report &report, const QString &showType);

protected:
    void showEvent(QShowEvent *e) override;

    // The columns of the branch transfer lists, the room transfers and the
    // stock movements alike: their widths and the code columns kept out of sight.
    static QVector<WidthRule> transferWidthRules();
    static QStringList transferHiddenNames();

private:
    bool m_shownOnce = false;
};
