#pragma once
// What the report benchmarks share around their measurements: the store's
// year, the signed-in user, the timing of repeated runs and the engine's name
// on the report lines. Header only, like ../common/BenchSupport.h.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "frmReport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <vector>

namespace ReportBench {
// Keeps the offscreen platform's size-hint warnings out of the figures.
inline void quietHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg && msg.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
}

// The benchmark store's drugs (and `stockRows` stock rows) and one year of
// history from yearStart; the small loads with quick. A year written in a few
// set-based statements takes longer than the connection's statement timeout
// allows on the server engine, so the benchmark's connection has none.
inline BenchStore::History generateYear(Connection &c, const QDate &yearStart, bool quick, qint64 stockRows = 0)
{
    if (c.engine() == Engine::Postgres)
        c.query(QStringLiteral("SELECT set_config('statement_timeout', '0', false)"));
    BenchStore::generate(c, quick ? 2000 : 100000, stockRows);
    return BenchStore::generateHistory(c, yearStart, quick ? 50 : 1);
}

// The shop and a user with every right, as the report windows expect them.
inline void signIn()
{
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gSysPara.ShopName = QStringLiteral("基准药房");
}

// Seconds of each run after one that warms the statements; ok turns false
// when a run reports wrong rows. With processEvents, the events a run left
// (painting the grid) count in its time.
inline std::vector<double> measure(int runs, const std::function<bool()> &fn, bool &ok, bool processEvents = true)
{
    std::vector<double> s;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        ok = fn() && ok;
        if (processEvents)
            QCoreApplication::processEvents();
        if (i > 0)
            s.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    return s;
}

// A summary report window that can be shown rows already read: the grid's
// fill timed apart from the kind's statements. It notes when it has drawn
// itself (the end of its update request), so that the time until the rows
// are on screen is told apart from the work the window leaves for later.
class Window : public frmReport {
public:
    using ReportQueryWindow::showRows;
    QElapsedTimer clock;
    qint64 drawnAt = -1;   // ns on clock; -1 until drawn

protected:
    bool event(QEvent *e) override
    {
        const bool done = frmReport::event(e);
        if (e->type() == QEvent::UpdateRequest && drawnAt < 0 && clock.isValid())
            drawnAt = clock.nsecsElapsed();
        return done;
    }
};

// The grid's fill alone, 99th percentile of `runs` in seconds: rows the
// kind's routine read (stored counts, as it hands them over) shown in the
// window's grid with their total row, until the window has drawn them. With
// `whole`, the same runs until every event they left was handled (the rows
// shown before freed).
inline double fillSeconds(Window &w, const RowSet &rows, int runs, bool &ok, double *whole = nullptr)
{
    std::vector<double> drawn;
    const std::vector<double> s = measure(runs, [&] {
        w.drawnAt = -1;
        w.clock.start();
        w.showRows(rows);
        const bool shown = w.grdData->rows() == rows.count() + 2;
        QCoreApplication::processEvents();
        drawn.push_back(double(w.drawnAt >= 0 ? w.drawnAt : w.clock.nsecsElapsed()) / 1e9);
        return shown;
    }, ok);
    // The first run warms the window, as measure's first run does.
    drawn.erase(drawn.begin());
    if (whole)
        *whole = Bench::percentile(s, 99);
    return Bench::percentile(drawn, 99);
}

// The time `seconds` (an SQL expression) after `start` ("yyyy-MM-dd HH:mm:ss"), on the engine.
inline QString timeAfter(Engine e, const QString &start, const QString &seconds)
{
    return e == Engine::Postgres
        ? QStringLiteral("(TIMESTAMP '%1' + (%2) * INTERVAL '1 second')").arg(start, seconds)
        : QStringLiteral("datetime('%1', '+' || (%2) || ' seconds')").arg(start, seconds);
}

inline const char *engineName(const Connection &c)
{
    return c.engine() == Engine::Postgres ? "PostgreSQL" : "SQLite";
}
}
