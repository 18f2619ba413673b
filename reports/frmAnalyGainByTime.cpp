/*
 * Draws cost and sales over the picked dates, with one chart entry and one list line per period.
 * ShowGainByTime widens the pickers to whole days and refuses a reversed range, periods cuts the
 * range at calendar boundaries, GetGainByTime runs one query per period, and periodLine words the
 * figures. Labels, costs, sales and lines are appended together, so they stay in step when a
 * failed period is skipped. Failures are gathered and shown in one message after the drawing.
 */
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "ReportKinds.h"
#include "frmAnalyGain.h"
#include "modFunction.h"

#include <QDateTimeEdit>
#include <QListWidget>

#include <exception>

namespace {
// The margin in percent as the list has always shown it: two places, no
// leading zero before the point ("25.00", ".50", "-12.50").
QString marginText(Money profit, Money sale)
{
    // The sale is the divisor, so the caller must rule out zero. The 128-bit product leaves room
    // for the factor 10000. A profit of 25 on sales of 200 gives 1250, printed as "12.50".
    const int64_t hundredths = roundHalfAwayDiv(__int128(profit.raw()) * 10000, __int128(sale.raw()));
    // The sign is written apart from the digits: the whole part of -50 is zero and would lose it,
    // where "-.50" is wanted.
    const int64_t whole = (hundredths < 0 ? -hundredths : hundredths) / 100;
    const int64_t cents = (hundredths < 0 ? -hundredths : hundredths) % 100;
    return QString::fromLatin1(hundredths < 0 ? "-" : "") + (whole ? QString::number(whole) : QString())
        + QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

enum class Cut { Years, Months, Days, Single };

QDateTime nextBoundary(Cut cut, const QDateTime &from)
{
    const QDate d = from.date();
    switch (cut) {
    case Cut::Years:
        return QDateTime(QDate(d.year() + 1, 1, 1), QTime(0, 0));
    case Cut::Months:
        // Stepping from the first of the month takes 31 January to 1 February; adding a month to
        // the 31st itself would land at the end of February.
        return QDateTime(QDate(d.year(), d.month(), 1).addMonths(1), QTime(0, 0));
    case Cut::Days:
        return QDateTime(d.addDays(1), QTime(0, 0));
    case Cut::Single:
        break;
    }
    return from;
}
}

frmAnalyGainByTime::frmAnalyGainByTime(QWidget *parent)
    : frmAnalyGain(QStringLiteral("frmAnalyGainByTime"), QStringLiteral("按时间统计销售分析"),
                   QStringLiteral("按时间统计销售分析"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd "), parent)
{
    // The base constructor has built the pickers and the list by now, and its own Draw is pure, so
    // the first drawing is started here.
    ShowGainByTime();
}

QVector<frmAnalyGainByTime::Period> frmAnalyGainByTime::periods(const QDateTime &start, const QDateTime &end)
{
    const QDate a = start.date(), b = end.date();
    // The largest calendar field that differs picks the cut, not the length: 31 December to 1
    // January becomes two year periods. Months and days are compared only once the larger fields
    // agree, and the end must not precede the start.
    const int years = b.year() - a.year();
    const int months = b.month() - a.month();
    const int days = b.day() - a.day();
    Cut cut = Cut::Single;
    int n = 1;
    if (years > 0) {
        cut = Cut::Years;
        n = years + 1;
    } else if (months > 0) {
        cut = Cut::Months;
        // Counts the months touched, partial ones included: 15 March to 10 May gives 3 periods,
        // starting on 15 March, 1 April and 1 May.
        n = months + 1;
    } else if (days > 0) {
        cut = Cut::Days;
        n = days + 1;
    }
    QVector<Period> out;
    if (cut == Cut::Single) {
        const QString day = a.toString(QStringLiteral("yyyy-MM-dd"));
        out.push_back({start, end, day, QStringLiteral("时间:  ") + day, true});
        return out;
    }
    const QString fmt = cut == Cut::Years ? QStringLiteral("yy-MM-dd") : cut == Cut::Months ? QStringLiteral("MM-dd")
                                                                                              : QStringLiteral("dd");
    QDateTime from = start;
    for (int i = 0; i < n; ++i) {
        QDateTime to = nextBoundary(cut, from);
        // The last boundary falls beyond the range, so the final period is cut back to the range's
        // end.
        if (to > end)
            to = end;
        const QString f = from.toString(fmt), t = to.toString(fmt);
        out.push_back({from, to, cut == Cut::Days ? f : f + QStringLiteral("到") + t,
                       QStringLiteral("时间从 ") + f + QStringLiteral(" 到 ") + t, false});
        from = to;
    }
    return out;
}

QString frmAnalyGainByTime::periodLine(const Period &p, Money cost, Money sale)
{
    const Money profit = sale - cost;
    return p.text + (p.single ? QStringLiteral(" 成本：") : QStringLiteral("  成本：")) + cost.toPlainString()
        + QStringLiteral(" 元 销售：") + sale.toPlainString() + QStringLiteral("元 毛利：") + profit.toPlainString()
        + (sale.isZero() ? QStringLiteral(" 元 毛利率：0%")
                         : QStringLiteral(" 元 毛利率：") + marginText(profit, sale) + QLatin1Char('%'));
}

bool frmAnalyGainByTime::GetGainByTime(const QDateTime &from, const QDateTime &to, bool last, Money &cost, Money &sale,
                                       QString &error)
{
    // A query without rows succeeds with both figures at zero; only an exception returns false.
    cost = sale = Money();
    // Periods meet: each counts up to, not including, its end. The last one
    // takes in the range's end second whole.
    const QDateTime bound = last ? ReportKinds::afterEndSecond(to) : to;
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("RptAnalyMonByTime"), {from, bound});
        if (!rs.isEmpty()) {
            cost = rs.value(0, QStringLiteral("CostMoney")).value<Money>();
            sale = rs.value(0, QStringLiteral("SaleMoney")).value<Money>();
        }
        return true;
    } catch (const DbError &e) {
        error = e.numberAndText();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    WriteErrLog(m_module, QStringLiteral("GetGainByTime"), error);
    return false;
}

void frmAnalyGainByTime::ShowGainByTime()
{
    // The pickers show days only: the range read is every second of the shown
    // days, never the hidden times the pickers hold.
    const QDateTime start(dtpStart->date(), QTime(0, 0)), end(dtpEnd->date(), QTime(23, 59, 59));
    // Checked before anything is cleared, so the old chart and list stay. Equal dates pass, as the
    // end is taken at 23:59:59.
    if (end < start) {
        Msg::box(QStringLiteral("结束日期必须比开始日期大..."), Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
        return;
    }
    SetHourglass(true);
    LstMomey->clear();
    const QVector<Period> list = periods(start, end);
    QStringList labels, lines, failed;
    QVector<Money> costs, sales;
    for (int i = 0; i < list.size(); ++i) {
        const Period &p = list.at(i);
        Money cost, sale;
        QString error;
        // A period that cannot be read is left out and named afterwards,
        // never drawn as a period without sales.
        if (!GetGainByTime(p.from, p.to, i == list.size() - 1, cost, sale, error)) {
            failed << p.text + QStringLiteral("：") + error;
            continue;
        }
        labels << p.label;
        costs << cost;
        sales << sale;
        lines << periodLine(p, cost, sale);
    }
    ChartGrid grid;
    // Reached when every period failed: the grid gets its two series names but no period, whereas
    // gridOf would add a zero row that looks like a range without sales.
    if (labels.isEmpty()) {
        const QStringList kinds{QStringLiteral("成本金额"), QStringLiteral("销售金额")};
        if (piePressed())
            grid.rowLabels = kinds;
        else
            grid.columnLabels = kinds;
        grid.resize(int(grid.rowLabels.size()), int(grid.columnLabels.size()));
    } else {
        grid = gridOf(labels, costs, sales, QString());
    }
    showChart(grid);
    setList(lines);
    SetHourglass(false);
    if (!failed.isEmpty())
        Msg::box(QStringLiteral("以下时段的数据读取失败，图中未画出：\n") + failed.join(QLatin1Char('\n')), Msg::OK,
                 Msg::Critical, QStringLiteral("提示"));
}
