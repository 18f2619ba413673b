/*
 * Carries a summary report from its menu name to the window, its query and its output. The four
 * exported routines and callRoutine all end in one function, road, which checks the mode,
 * normalises the date texts, looks the kind up, and then describes it, queries it, prints it or
 * exports it. The rows travel in the Call: a query fills them, and a later preview, print or
 * export uses what the caller hands back. Print hooks, kept per kind in a shared table, can narrow
 * the rows, replace the built print-out or adjust it. Opening a window runs the describe mode
 * first, since the form is laid out from its result.
 */
#include "modReport.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modFunction.h"

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

using ReportKinds::Family;
using ReportKinds::Kind;
using ReportKinds::KindText;

std::function<void(int, const Rpt::Report &, const RowSet &)> modReport::onOutput;

namespace {
// The table is built on first use, so a hook may be set at start-up whatever the order in which
// other statics are initialised.
QHash<int, modReport::PrintHook> &printHooks()
{
    static QHash<int, modReport::PrintHook> hooks;
    return hooks;
}

// The preview of each kind still open, for kinds whose new preview replaces it.
QHash<int, QPointer<QWidget>> &openPreviews()
{
    // QPointer turns null once its preview is destroyed, so a stale entry reads as no open
    // preview.
    static QHash<int, QPointer<QWidget>> previews;
    return previews;
}

const QString Module = QStringLiteral("modReprot");
// The registry family and the prefix of the window's object name. ShowReport spells the same text
// out, so the two must change together.
const QString Family_ = QStringLiteral("ShowReport");

// The name goes into the error log; nothing is dispatched on it.
QString routineName(Family f)
{
    switch (f) {
    case Family::Purchase: return QStringLiteral("GetReportINfoJH");
    case Family::Stock: return QStringLiteral("GetReportINfoKC");
    case Family::Sales: return QStringLiteral("GetReportInfoXS");
    case Family::Profit: return QStringLiteral("GetReportINfoLR");
    default: return QString();
    }
}

// A date-time text as the routines receive it, read in the forms the
// windows and the callers write.
QDateTime readDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // The first format that fits the whole text wins. A date without a time reads as midnight:
    // "2024-3-5" fits "yyyy-M-d" and is rewritten as "2024-03-05 00:00:00".
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                               "yyyy-M-d H:mm:ss", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd", "yyyy-M-d", "yyyy/MM/dd"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(format));
        if (d.isValid())
            return d;
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    // Thrown as a DbError so that road logs it and reports it like a failed query.
    throw DbError(QStringLiteral("日期格式不正确：") + t, 13);
}

void rewrite(QString &text)
{
    // An empty text means no date and stays empty. A text of blanks is not empty and ends in the
    // date error.
    if (text.isEmpty())
        return;
    text = readDateTime(text).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The one road of the four routines.
bool road(Family family, modReport::Call &call)
{
    // Cleared first, so a Call used again does not carry the error of its last run. The two
    // refusals by message box below return false and leave the failure text empty.
    call.failure.clear();
    call.failureShown = false;
    if (call.mode < 1 || call.mode > 5) {
        Msg::box(QStringLiteral("非法打印命令！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    const QString routine = routineName(family);
    try {
        // Done inside the try, so an unreadable date is logged, and before the mode is looked at,
        // so even a describe call rewrites both texts. If the end date fails, the start date has
        // already been rewritten.
        rewrite(call.start);
        rewrite(call.end);
        const Kind *k = ReportKinds::find(call.kind);
        if (!k || k->family != family) {
            Msg::box(QStringLiteral("报表信息错误！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            return false;
        }
        switch (call.mode) {
        case 1:
            call.caption = k->caption;
            // The kind can switch the date range off but not on: a false passed in by the caller
            // stays false. The merge list works alike, the caller's own being kept when the kind
            // names none.
            if (!k->byDate)
                call.byDate = false;
            if (!k->merge.isEmpty())
                call.merge = k->merge;
            return true;
        case 2: {
            ReportKinds::KindRequest request;
            request.start = call.start.isEmpty() ? QDateTime() : readDateTime(call.start);
            request.end = call.end.isEmpty() ? QDateTime() : readDateTime(call.end);
            // The unit choice counts for the sales family alone; for the others the request says
            // false whatever the caller passed.
            request.allUnits = family == Family::Sales && call.allUnits;
            request.kindText = call.kindText;
            request.filter = call.filter;
            request.shopId = gShopId;
            // Assigned after the query has returned, so an exception leaves the earlier rows in
            // the Call.
            call.rs = ReportKinds::runQuery(DataEnv::instance().Conn(), *k, request);
            return true;
        }
        case 3:
        case 4: {
            // A kind without a printed report has nothing to show.
            const modReport::PrintHook *hook = modReport::printHook(k->kind);
            // A build hook makes up for a missing layout, but not for a kind marked as having no
            // output. True here means that nothing failed, not that something was printed; a
            // refusal by the before hook returns the same.
            if (k->printText == KindText::NoOutput || (k->definition.designer.isEmpty() && !(hook && hook->build)))
                return true;
            const modReport::PrintContext context{call.caption, call.start, call.end, call.kindText};
            // A copy, so that the before hook can narrow what is printed without changing the
            // caller's rows.
            RowSet rows = call.rs;
            if (hook && hook->before && !hook->before(rows, context))
                return true;
            Rpt::Report report;
            // A build hook takes the whole job: the adjust hook runs on the straight build and is
            // skipped here.
            if (hook && hook->build) {
                report = hook->build(*k, rows, context);
            } else {
                report = modReport::buildPrint(*k, rows, call.caption, call.start, call.end);
                if (hook && hook->adjust)
                    hook->adjust(report, context);
            }
            // From here on a print turned into a preview counts as mode 3, for onOutput too.
            const int shown = call.mode == 4 && hook && hook->previewOnPrint ? 3 : call.mode;
            if (modReport::onOutput) {
                modReport::onOutput(shown, report, rows);
            } else {
                QWidget *owner = frmMain::exists() ? frmMain::instance() : nullptr;
                if (shown == 3) {
                    const bool modal = hook && hook->modal;
                    // The old preview is closed before the new one is made, and the new one then
                    // takes over the kind's entry in the table.
                    if (hook && hook->replaceOpenPreview) {
                        if (QWidget *open = openPreviews().value(k->kind))
                            open->close();
                    }
                    QWidget *shown = Rpt::preview(report, modal, owner);
                    if (hook && hook->replaceOpenPreview && shown)
                        openPreviews().insert(k->kind, shown);
                } else {
                    Rpt::printOut(report, false, owner);
                }
            }
            return true;
        }
        // Mode 5, the one value left after the range check. No print hook is consulted, so the
        // rows go out as they came, without the narrowing a before hook would do.
        default:
            if (k->exportText == KindText::NoOutput)
                return true;
            if (modReport::onOutput)
                modReport::onOutput(5, Rpt::Report(), call.rs);
            else
                ExportToExcel(call.rs);
            return true;
        }
    } catch (const DbError &e) {
        call.failure = e.text();
        WriteErrLog(Module, routine, e.text(), e.dbErrors().isEmpty() ? nullptr : &e.dbErrors());
        // Who shows the error depends on the family. Stock shows it here in any case, profit when
        // the database reported errors of its own; purchase and sales leave it to the caller, who
        // finds the text in failure and failureShown still false.
        if (family == Family::Stock || (family == Family::Profit && !e.dbErrors().isEmpty())) {
            Msg::box(e.text(), Msg::OK, Msg::NoIcon, RptCreditText());
            call.failureShown = true;
        }
    } catch (const std::exception &e) {
        call.failure = QString::fromUtf8(e.what());
        WriteErrLog(Module, routine, call.failure);
        // For other exceptions stock alone shows a box; profit now leaves it to the caller as
        // well.
        if (family == Family::Stock) {
            Msg::box(call.failure, Msg::OK, Msg::NoIcon, RptCreditText());
            call.failureShown = true;
        }
    }
    return false;
}

// Wraps the loose arguments of the exported routines in a Call and copies the results back. The
// failure text stays behind in the local Call, so these callers learn of an error through the
// false result.
bool routine(Family family, int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
             QString &start, QString &end, bool allUnits, const QString &kindText,
             const ReportKinds::KindFilter &filter)
{
    modReport::Call call;
    call.mode = mode;
    call.kind = kind;
    call.merge = merge;
    call.caption = caption;
    call.byDate = byDate;
    call.rs = rs;
    call.start = start;
    call.end = end;
    call.allUnits = allUnits;
    call.kindText = kindText;
    call.filter = filter;
    const bool ok = road(family, call);
    // The date texts are rewritten in place once the mode was accepted.
    if (mode >= 1 && mode <= 5) {
        start = call.start;
        end = call.end;
    }
    // On failure the caller keeps its merge list, caption, date flag and rows. The rows are copied
    // back for a query alone, as no other mode changes them.
    if (ok) {
        merge = call.merge;
        caption = call.caption;
        byDate = call.byDate;
        if (mode == 2)
            rs = call.rs;
    }
    return ok;
}
}

double GetTitleWidth(const QString &text, double &size)
{
    if (!std::isfinite(size))
        return 4000;
    // Halves round to even, so 10.5 compares with 10 and becomes 11.5, while 11.5 compares with 12
    // and stays. Four characters at 14.25 give 4 × 15.25 × 22 = 1342.
    if (size > std::nearbyint(size))
        size += 1;
    const double width = double(text.size()) * size * 22;
    return std::isfinite(width) ? width : 4000;
}

void CentreShopTitle(Rpt::Control &shop, int width)
{
    // A local copy takes the raised size, so the label's font stays as it was. On a width of 9000
    // a title of 1342 starts at (9000 - 1342) / 2 = 3829.
    double size = shop.font.size;
    const int titleWidth = int(GetTitleWidth(shop.caption, size));
    shop.width = titleWidth;
    shop.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
}

bool GetReportINfoJH(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter)
{
    return routine(Family::Purchase, mode, kind, merge, caption, byDate, rs, start, end, allUnits, kindText, filter);
}

bool GetReportINfoKC(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter)
{
    return routine(Family::Stock, mode, kind, merge, caption, byDate, rs, start, end, allUnits, kindText, filter);
}

bool GetReportInfoXS(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const QString &kindText,
                     const ReportKinds::KindFilter &filter)
{
    return routine(Family::Sales, mode, kind, merge, caption, byDate, rs, start, end, allUnits, kindText, filter);
}

// This family takes no kind text and passes an empty one; callRoutine clears it to the same
// effect.
bool GetReportINfoLR(int mode, int kind, QStringList &merge, QString &caption, bool &byDate, RowSet &rs,
                     QString &start, QString &end, bool allUnits, const ReportKinds::KindFilter &filter)
{
    return routine(Family::Profit, mode, kind, merge, caption, byDate, rs, start, end, allUnits, QString(), filter);
}

void modReport::setPrintHook(int kind, PrintHook hook)
{
    // A hook with nothing set removes the kind's entry, so printHook gives null for it again.
    if (!hook.before && !hook.build && !hook.adjust && !hook.modal && !hook.replaceOpenPreview && !hook.previewOnPrint)
        printHooks().remove(kind);
    else
        printHooks().insert(kind, std::move(hook));
}

// The pointer leads into the table and may dangle after the next setPrintHook. Since road holds it
// while the hook's functions run, they must not set hooks themselves.
const modReport::PrintHook *modReport::printHook(int kind)
{
    const auto it = printHooks().constFind(kind);
    return it == printHooks().constEnd() ? nullptr : &*it;
}

// Works on the caller's own Call, unlike the exported routines, so the failure text, the rewritten
// dates and the cleared kind text are all visible to the caller afterwards.
bool modReport::callRoutine(Call &call)
{
    const Kind *k = ReportKinds::catalogued(call.kind);
    const Family family = k ? k->family : Family::None;
    if (family == Family::None) {
        Msg::box(QStringLiteral("报表信息错误！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    if (family == Family::Profit)
        call.kindText.clear();
    return road(family, call);
}

Rpt::Report modReport::buildPrint(const Kind &kind, const RowSet &rows, const QString &caption, const QString &start,
                                  const QString &end)
{
    Rpt::Report report = Rpt::Report::fromResource(kind.definition.designer);
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Section &head = report.section(QStringLiteral("Section2"));
    Rpt::Section &data = report.section(QStringLiteral("Section1"));
    // Looked up with findSection because a layout may lack this section; the pointer may then be
    // null.
    Rpt::Section *foot = report.findSection(QStringLiteral("Section5"));
    Rpt::Control *shop = title.find(QStringLiteral("ShopName"));
    // The shop label goes by one of two names, depending on the layout.
    if (!shop)
        shop = &title.control(QStringLiteral("lblShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(kind.definition.layoutName, &title, &head, &data, shop,
                                    report.findControl(QStringLiteral("lblrptfoot")), nullptr, foot,
                                    report.findControl(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    // The engine showed why it could not lay the report out; an unlaid report is not printed.
    if (width <= 0)
        throw Rpt::RptError(QStringLiteral("报表“%1”的格式无法排版").arg(kind.definition.layoutName));
    report.data = Rpt::DataSource::fromRowSetExact(rows);
    report.caption = caption;
    report.tag = kind.definition.layoutName;
    // The caption must be in place before CentreShopTitle, which measures this text.
    shop->caption = gSysPara.ShopName + caption;
    // Goes by the kind's own date flag, not the one in the Call. A kind not by date gets an empty
    // label, so that no text from the layout is left standing.
    if (Rpt::Control *condition = title.find(QStringLiteral("lblCondition"))) {
        condition->caption = kind.byDate ? QStringLiteral("查询条件：从") + start.trimmed() + QStringLiteral(" 到") + end.trimmed()
                                         : QString();
    }
    CentreShopTitle(*shop, width);
    report.windowMaximised = true;
    return report;
}

void modReport::registerWindows()
{
    WindowRegistry::addFamily(
        Family_,
        [](const QString &argument) -> QWidget * {
            bool ok = false;
            const int kind = argument.toInt(&ok);
            if (!ok)
                return nullptr;
            try {
                // The describe call supplies the caption, date flag and merge list that InitForm
                // needs. It also refuses an unknown kind before any window is created.
                Call describe;
                describe.mode = 1;
                describe.kind = kind;
                if (!callRoutine(describe))
                    return nullptr;
                auto *w = new frmReport;
                w->setObjectName(Family_ + QLatin1Char(':') + QString::number(kind));
                w->InitForm(kind, describe.caption, describe.byDate, describe.merge);
                return w;
            } catch (const std::exception &e) {
                WriteErrLog(Module, QStringLiteral("ShowReport"), QString::fromUtf8(e.what()));
                return nullptr;
            }
        },
        [](const QString &argument) {
            bool ok = false;
            const int kind = argument.toInt(&ok);
            return ok && ReportKinds::find(kind) != nullptr;
        },
        // A report already open comes forward maximised, without a new
        // query, whichever road opens it.
        modReport::showMaximised);
}

// Inside the main window the report sits in an MDI frame, and it is the frame that has to be
// maximised; a window without one is maximised itself.
void modReport::showMaximised(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->showMaximized();
    else
        w->showMaximized();
}

void ShowReport(int kind)
{
    // Kind 12 becomes "ShowReport:12"; the registered family reads the part after the colon back
    // as a number.
    WindowRegistry::open(QStringLiteral("ShowReport:") + QString::number(kind));
}
