#pragma once
// The summary report entry and the four report routines. A report menu item
// opens "ShowReport:<kind>" through the window registry; the routines
// describe (1), query (2), preview (3), print (4) and export (5) a kind of
// their family, all on one road over the kind table.
#include "ReportKinds.h"
#include "RowSet.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace Rpt {
class Report;
struct Control;
}

// The width in twips that a title takes at a font size: characters × size ×
// 22, after the size went up by 1 when it is above its whole value rounded
// halves to even (the caller's size receives it); 4000 when it cannot be
// computed.
double GetTitleWidth(const QString &text, double &size);

// The shop's title sized by GetTitleWidth and centred on the laid-out width,
// at the left edge when wider.
void CentreShopTitle(Rpt::Control &shop, int width);

// The report routines of the purchase, stock, sales and settlement-and-profit
// families. `filter` is the report window's filter in force (bound values
// only); start and end are rewritten "yyyy-MM-dd hh:mm:ss" when not empty.
bool GetReportINfoJH(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter = {});
bool GetReportINfoKC(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter = {});
bool GetReportInfoXS(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter = {});
bool GetReportINfoLR(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const ReportKinds::KindFilter &filter = {});

namespace modReport {
// A routine's call as the report window makes it; the routine is chosen by
// the kind's family. `failure` receives the error of a failed request and
// `failureShown` whether the routine showed it already.
struct Call {
    int mode = 0;
    int kind = 0;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start;
    QString end;
    bool allUnits = false;
    QString kindText;
    ReportKinds::KindFilter filter;
    QString failure;
    bool failureShown = false;
};
bool callRoutine(Call &call);

// The laid-out print-out of a kind over rows (steps of the print routine
// without the output); throws on a layout or data error.
Rpt::Report buildPrint(const ReportKinds::Kind &kind, const RowSet &rows, const QString &caption,
                       const QString &start, const QString &end);

// What a kind's print-out does beyond the straight rows of its layout.
struct PrintContext {
    QString caption;
    QString start;      // "yyyy-MM-dd hh:mm:ss", empty for a kind not by date
    QString end;
    QString kindText;   // the window's kind text for the output (a value, never SQL)
};
struct PrintHook {
    // Asked before a preview or print; false: nothing is output. It may
    // narrow the rows handed on (a prompt, a choice).
    std::function<bool(RowSet &rows, const PrintContext &context)> before;
    // Builds the print-out in place of the straight one (grouped print-outs
    // that read their own rows: run them in one read-only snapshot, as
    // ReportKinds::runQuery does). Throws on a layout or data error.
    std::function<Rpt::Report(const ReportKinds::Kind &kind, const RowSet &rows, const PrintContext &context)> build;
    // Runs on the straight build: the kind's own labels.
    std::function<void(Rpt::Report &report, const PrintContext &context)> adjust;
    bool modal = false;                // the preview waits until it is closed
    bool replaceOpenPreview = false;   // a preview of this kind still open is closed first
    bool previewOnPrint = false;       // 打印 shows the preview too; the user prints from it
};
// Sets a kind's print hook (a kind's own work, at start-up; tests may reset
// it with an empty hook).
void setPrintHook(int kind, PrintHook hook);
const PrintHook *printHook(int kind);

// Print-outs and exports are handed here instead when set (tests): mode 3,
// 4 or 5 with the report (an empty report for an export) and the rows.
extern std::function<void(int mode, const Rpt::Report &report, const RowSet &rows)> onOutput;

// Registers the "ShowReport" family of windows: a kind of the kind table
// opens its summary report window; other kinds are unknown names.
void registerWindows();
// A report window shown maximised in its frame, also out of a minimised
// state: how an open report window comes forward again.
void showMaximised(QWidget *window);
}

// Opens (or brings forward) the summary report window of a kind, through the
// window registry and its rights test.
void ShowReport(int kind);
