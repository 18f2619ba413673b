#include "MemberDay.h"
#include "DataEnv.h"
#include "Globals.h"

#include <QRegularExpression>
#include <QTime>

namespace {
// Rules that overlap apply in one order on every engine: earliest start,
// then earliest end, then the larger discount (lower percent) and points
// factor. Missing times sort as empty texts, not where an engine puts NULLs;
// the times are ASCII digits and colons, so the binary collation is their order.
const char *const RuleOrder =
    " ORDER BY COALESCE(begintime, '')%1, COALESCE(endtime, '')%1, HyZk, sbjf DESC, flag";

QString ordered(Connection &c, const QString &sql)
{
    const QString collate = c.engine() == Engine::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString();
    return sql + QString::fromLatin1(RuleOrder).arg(collate);
}

// The day's rules: with the time window (the time in the stored form) or the
// whole day. No rule matches a time that is no time of day.
RowSet memberDayRules(short day, const QString &timeText, bool withWindow)
{
    Connection &c = DataEnv::instance().Conn();
    if (!withWindow)
        return c.query(ordered(c, QStringLiteral("SELECT HyZk, sbjf FROM HyRZk WHERE HyDate = ?")), {day});
    const QString time = MemberDayTime(timeText);
    if (time.isEmpty())
        return RowSet();
    return c.query(ordered(c, QStringLiteral("SELECT HyZk, sbjf FROM HyRZk WHERE HyDate = ? AND endtime >= ? AND begintime <= ?")),
                   {day, time, time});
}

bool byWeekday() { return gSysPara.HYR == 1; }
}

QString MemberDayTime(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString MemberDayTime(const QString &timeText)
{
    // Hours, minutes and optional seconds split by ":", "-" or "."; an
    // afternoon or morning marker before or after them.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(上午|下午|AM|PM)?\\s*(\\d{1,2})[:.\\-](\\d{1,2})(?:[:.\\-](\\d{1,2}))?\\s*(上午|下午|AM|PM)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(timeText);
    if (!m.hasMatch())
        return QString();
    const QString marker = (m.captured(1) + m.captured(5)).toUpper();
    if (!m.captured(1).isEmpty() && !m.captured(5).isEmpty())
        return QString();
    int h = m.captured(2).toInt();
    const int mi = m.captured(3).toInt();
    const int s = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    if (!marker.isEmpty()) {
        if (h < 1 || h > 12)
            return QString();
        const bool pm = marker == QLatin1String("PM") || marker == QStringLiteral("下午");
        h = h % 12 + (pm ? 12 : 0);
    }
    return MemberDayTime(QTime(h, mi, s));
}

QString GetHyDayText(short day, const QString &timeText, const QString &)
{
    return memberDayRules(day, timeText, true).isEmpty() ? QString() : QStringLiteral("(会员日)");
}

Money GetHyDayJf(short day, const QString &timeText, Money amount)
{
    const RowSet rs = memberDayRules(day, timeText, !byWeekday());
    if (rs.isEmpty())
        return amount;
    const Money factor = Money::fromStored(rs.value(0, QStringLiteral("sbjf")));
    if (factor <= Money())
        return amount;
    // One rounding, straight to the fen: factor x amount exactly, then rounded.
    constexpr int64_t fen = Money::Scale / 100;
    const int64_t fens = roundHalfAwayDiv(static_cast<__int128>(factor.raw()) * amount.raw(), Money::Scale * fen);
    return Money::fromRaw(fens * fen);
}

short GetHyDayZk(short day, const QString &timeText, const QString &mediId, const QString &memberTag)
{
    if (gSysPara.HYSALEPRICE != 0 || memberTag.isEmpty())
        return 100;
    Connection &c = DataEnv::instance().Conn();
    const RowSet drug = c.query(QStringLiteral("SELECT CustomID FROM MediInfo WHERE MediID = ?"), {mediId});
    if (drug.isEmpty() || drug.text(0, QStringLiteral("CustomID")).trimmed() == QStringLiteral("是"))
        return 100;
    const RowSet rs = memberDayRules(day, timeText, !byWeekday());
    if (rs.isEmpty())
        return 100;
    return static_cast<short>(rs.value(0, QStringLiteral("HyZk")).toInt());
}
