// Commission drugs: the registrations of table DeductMedi, their browse, the
// delete by condition and the one writer of a registration. A drug's
// registrations are periods that never overlap; an open end reads as
// 2045-01-01 in every date test.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "Money.h"
#include "Procedures.h"

#include <QDate>

namespace {
// Bound wherever a date test meets a null EndTime. The column itself keeps null for an open end,
// so this date shows up in comparisons and overlap answers but is not what the update procedure
// stores.
const QDate kOpenEnd(2045, 1, 1);

// Reads argument i as a date. A missing, null or unparsable argument gives an invalid QDate, which
// callers take as "not given", so each must test isValid() before using it. Text may carry a time
// part: "2024-03-01 08:00" is cut to its first ten characters and read as 2024-03-01.
QDate argDate(const QVariantList &args, int i)
{
    if (i >= args.size() || args[i].isNull())
        return {};
    const QVariant &v = args[i];
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// The same column can arrive as a date, a date-time or text, depending on how the connection
// delivers it; all three come down to a plain QDate. Null gives an invalid date, which for EndTime
// means an open end.
QDate storedDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// The server's own date: "today" of every registration test.
QDate serverToday(Connection &c)
{
    return c.serverNow().date();
}

// Matches the text anywhere: "ab" becomes "%AB%". The text is upper-cased here, so the column side
// must be wrapped in UPPER, and the statement must say ESCAPE '!' for the escaped wildcards to be
// read literally.
QString like(const QString &text)
{
    return QLatin1Char('%') + Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
}
// Matches at the beginning of the column: "ab" becomes "AB%". It needs the same UPPER and ESCAPE
// '!' on the SQL side as like().
QString prefixLike(const QString &text)
{
    return Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
}

// The registration of the drug that contains `start` or begins after it,
// leaving out the one that began on `excluded`; its end (open: 2045-01-01).
QDate overlapping(Connection &c, const QString &mediId, const QDate &start, const QDate &excluded)
{
    // The new period's own end plays no part: a start is refused as soon as another registration
    // begins after it. With periods 2024-01-01 to 2024-03-31 and 2024-06-01 to open, a start of
    // 2024-02-10 answers 2024-03-31, and a start of 2024-04-15 answers 2045-01-01 because of the
    // later one.
    QString sql = QStringLiteral("SELECT EndTime FROM DeductMedi WHERE MediID = ? AND "
                                 "((StartTime <= ? AND COALESCE(EndTime, ?) >= ?) OR StartTime > ?)");
    QVariantList binds{mediId, start, kOpenEnd, start, start};
    if (excluded.isValid()) {
        sql += QStringLiteral(" AND StartTime <> ?");
        binds << excluded;
    }
    // When several registrations collide, the earliest is the one reported.
    sql += QStringLiteral(" ORDER BY StartTime LIMIT 1");
    const RowSet rs = c.query(sql, binds);
    if (rs.isEmpty())
        return {};
    const QDate end = storedDate(rs.value(0, 0));
    // An invalid result means "free" to the callers, so a registration found with an open end has
    // to return a real date here; otherwise the collision would go unnoticed.
    return end.isValid() ? end : kOpenEnd;
}

QString overlapText(const QDate &end)
{
    return QStringLiteral("此药品已经登记过，其结束时间为：") + end.toString(QStringLiteral("yyyy-MM-dd"))
         + QStringLiteral("，\n请不要使两次登记的时间范围重叠。");
}

// The registration a row was loaded from is left out of the overlap test
// when the row changes it in place (flag 1) or supersedes it from a later
// start; a start before it still collides with it.
QDate excludedStart(const QDate &loaded, int flag, const QDate &start)
{
    // No loaded registration means nothing to leave out: a plain addition is tested against every
    // registration of the drug.
    if (!loaded.isValid())
        return {};
    // With flag 0 and a loaded start of 2024-01-01, a new start of 2024-02-01 leaves the loaded
    // one out, while 2023-12-01 returns an invalid date and the loaded one counts as a collision.
    // With flag 1 the loaded one is left out whatever the new start is.
    return flag == 1 || start >= loaded ? loaded : QDate();
}

// Lsp_DeductOverlap(@MediID, @StartTime, @LoadedStart, @Flag): one row
// "EndTime" naming the registration the start would overlap, none when free.
ProcResult Lsp_DeductOverlap(Connection &c, QVariantList &args)
{
    const QDate start = argDate(args, 1);
    // Without a usable start there is nothing to compare, so the answer is the same empty row set
    // as for a free start. The update procedure refuses such a start itself.
    if (!start.isValid())
        return ProcResult::withRows(RowSet({QStringLiteral("EndTime")}, {}));
    // Uses the same two helpers as hsp_UpdateDeductMedi, so this advance check and the test made
    // on saving follow one rule. Change the rule in the helpers, not in either caller.
    const QDate end = overlapping(c, Procedures::argText(args, 0).trimmed(), start,
                                  excludedStart(argDate(args, 2), args.value(3).toInt(), start));
    QVector<QVector<QVariant>> rows;
    if (end.isValid())
        rows.push_back({end.toString(QStringLiteral("yyyy-MM-dd"))});
    return ProcResult::withRows(RowSet({QStringLiteral("EndTime")}, std::move(rows)));
}

// hsp_UpdateDeductMedi(@MediID, @UnitID, @DeductMoney, @StartTime, @EndTime,
// @ControlType, @ControlQuan, @Flag, @LoadedStart, @UserID).
// Flag 1 changes the registration loaded with @LoadedStart; flag 0 adds one.
// A row loaded from a registration that now starts later supersedes it: the
// loaded one ends the day before (the same start day changes it in place).
ProcResult hsp_UpdateDeductMedi(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString unitId = Procedures::argText(args, 1).trimmed();
    const Money amount = Money::fromStored(args.value(2));
    const QDate start = argDate(args, 3);
    const QDate end = argDate(args, 4);
    const bool forced = args.value(5).toInt() != 0;
    // A quantity sent for a drug that is not forced is dropped and zero is stored, so ControlQuan
    // carries a value only together with ControlType 1.
    const Money quan = forced ? Money::fromStored(args.value(6)) : Money();
    const int flag = args.value(7).toInt();
    const QDate loaded = argDate(args, 8);

    // The checks that need no database come first, so a bad argument is refused before a
    // transaction is opened. An end equal to the start passes and gives a one-day registration.
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    if (!start.isValid())
        throw DbError(QStringLiteral("必须登记开始时间！"));
    if (amount <= Money())
        throw DbError(QStringLiteral("提成金额不能小于等于零！"));
    if (end.isValid() && end < start)
        throw DbError(QStringLiteral("结束时间不能小于开始时间！"));
    if (forced && quan <= Money())
        throw DbError(QStringLiteral("是强制药品则必须登记强制数量！"));

    // The reading of the loaded row, the overlap test and the writes share one transaction. Every
    // throw below leaves before commit(), so a superseded registration is not shortened without
    // its successor being added.
    Transaction t(c);
    QDate loadedEnd;
    bool loadedExists = false;
    if (loaded.isValid()) {
        const RowSet rs = c.query(QStringLiteral("SELECT EndTime FROM DeductMedi WHERE MediID = ? AND StartTime = ?")
                                      + Dialect::forUpdate(c.engine()),
                                  {mediId, loaded});
        loadedExists = !rs.isEmpty();
        if (loadedExists)
            loadedEnd = storedDate(rs.value(0, 0));
    }
    // A change needs its row to be still there. With flag 0 a loaded registration that has since
    // gone is no error: the row is then saved as a plain addition.
    if (flag == 1 && !loadedExists)
        throw DbError(QStringLiteral("此药品的提成登记已不存在，请重新浏览！"));
    // From here on a valid `excluded` means that the loaded registration exists and is to be
    // changed or superseded; the choice of statement below relies on that.
    const QDate excluded = loadedExists ? excludedStart(loaded, flag, start) : QDate();
    if (const QDate other = overlapping(c, mediId, start, excluded); other.isValid())
        throw DbError(overlapText(other));

    // An open end is written as null, not as 2045-01-01; the expired conditions of the browse and
    // the delete test EndTime for null.
    const QVariant endValue = end.isValid() ? QVariant(end) : QVariant();
    // The order is shared by both statements below: UnitID, DeductMoney, EndTime, ControlType,
    // ControlQuan. The UPDATE puts the start in front and the INSERT puts the key behind, so a new
    // column must be added to this list and to both statements at the same position.
    const QVariantList values{unitId, amount.toStored(), endValue, forced ? 1 : 0, quan.toStored()};
    // In-place change, by flag 1 or by an unchanged start day. The WHERE looks for the loaded
    // start because StartTime itself may be moved by this statement.
    if (excluded.isValid() && (flag == 1 || start == loaded)) {
        c.exec(QStringLiteral("UPDATE DeductMedi SET StartTime = ?, UnitID = ?, DeductMoney = ?, EndTime = ?, "
                              "ControlType = ?, ControlQuan = ? WHERE MediID = ? AND StartTime = ?"),
               QVariantList{start} + values + QVariantList{mediId, loaded});
    } else {
        // Superseding: a registration loaded from 2024-01-01 with an open end and a new start of
        // 2024-03-01 gets the end 2024-02-29. One that already ended before the new start keeps
        // its end, since cutting it to the day before would lengthen it. Without a valid
        // `excluded` just the INSERT runs.
        if (excluded.isValid() && (!loadedEnd.isValid() || loadedEnd >= start))
            c.exec(QStringLiteral("UPDATE DeductMedi SET EndTime = ? WHERE MediID = ? AND StartTime = ?"),
                   {start.addDays(-1), mediId, loaded});
        c.exec(QStringLiteral("INSERT INTO DeductMedi (UnitID, DeductMoney, EndTime, ControlType, ControlQuan, "
                              "MediID, StartTime) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               values + QVariantList{mediId, start});
    }
    t.commit();
    return ProcResult::ok(0);
}

// The drug-text condition of the browse and the delete ("1-指定药品"):
// the text anywhere in code, help codes, name or English name, any case.
QString drugTextCondition(bool withInStoreCode, const QString &text, QVariantList &binds)
{
    // The columns are those of MediInfo under the alias M, which the surrounding statement must
    // provide. COALESCE turns a missing help code or English name into empty text, so the
    // comparison gives false rather than null for ordinary text.
    QString cond = QStringLiteral("(UPPER(M.MediID) LIKE ? ESCAPE '!' OR UPPER(COALESCE(M.HelpWord1, '')) LIKE ? ESCAPE '!' "
                                  "OR UPPER(COALESCE(M.HelpWord3, '')) LIKE ? ESCAPE '!' "
                                  "OR UPPER(M.MediName) LIKE ? ESCAPE '!' "
                                  "OR UPPER(COALESCE(M.EMediName, '')) LIKE ? ESCAPE '!'");
    // One bind for each of the five placeholders above. The caller must append the returned text
    // to its SQL before adding further binds, or values and placeholders get out of step.
    for (int i = 0; i < 5; ++i)
        binds << like(text);
    // The in-store code is matched from its beginning, unlike the other columns. The browse asks
    // for it with option 2, the delete each time.
    if (withInStoreCode) {
        cond += QStringLiteral(" OR UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!'");
        binds << prefixLike(text);
    }
    return cond + QLatin1Char(')');
}

// Lsp_BrowDeductMedi(@Option, @MediFilter, @Text, @TimeTo): the rows of the
// commission window. Option: 0 every registration, 1 current and future,
// 2 expired, 3 every drug with or without one; 4 the current registration of
// the drug coded @Text, 5 that drug alone (no registration). Filter: 0 none, 1 drug text,
// 2 in-store code, 3 start date (to @TimeTo when given). The amounts come as
// Money, the dates as "yyyy-MM-dd" texts.
ProcResult Lsp_BrowDeductMedi(Connection &c, QVariantList &args)
{
    const int option = args.value(0).toInt();
    const int filter = args.value(1).toInt();
    const QString text = Procedures::argText(args, 2).trimmed();
    const QDate timeTo = argDate(args, 3);
    const QDate today = serverToday(c);
    // Options 3 and 5 start from the drug table, so a drug without a registration still gives a
    // row; the others start from DeductMedi.
    const bool allDrugs = option == 3 || option == 5;

    // The column positions matter: the loop at the end reads the result by index, 0 to 12. The %1
    // in the unit column is filled in below, because the unit's source differs between the two
    // FROM forms.
    QString sql = QStringLiteral(
        "SELECT M.MediID AS mediid, COALESCE(V.xsflag, '') || '-' || COALESCE(M.HelpWord2, '') AS helpword2, "
        "COALESCE(%1, '') || '-' || COALESCE(U.UnitName, '') AS unit, M.MediName AS mediname, "
        "COALESCE(M.Spec, '') AS spec, COALESCE(F.FactoryName, '') AS factory, D.DeductMoney AS deductmoney, "
        "D.StartTime AS StartTime, D.EndTime AS endtime, D.ControlType AS controltype, "
        "D.ControlQuan AS controlquan, M.BaseCostPrice AS basecostprice, P.SalePrice AS saleprice ");
    // The price is that of the registration's unit, so each registration is one row.
    if (allDrugs) {
        // A drug without a registration falls back to its default unit, for the unit name and the
        // price alike. For option 5 the added "1 = 0" makes the join match nothing, so the drug
        // comes once with empty registration columns even when it has registrations.
        sql = sql.arg(QStringLiteral("COALESCE(D.UnitID, M.DefaultUnit)"))
            + QStringLiteral("FROM MediInfo M LEFT JOIN DeductMedi D ON D.MediID = M.MediID%1 ")
                  .arg(option == 5 ? QStringLiteral(" AND 1 = 0") : QString())
            + QStringLiteral("LEFT JOIN MediUnit U ON U.UnitID = COALESCE(D.UnitID, M.DefaultUnit) "
                             "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID "
                             "AND P.UnitID = COALESCE(D.UnitID, M.DefaultUnit) ");
    } else {
        sql = sql.arg(QStringLiteral("D.UnitID"))
            + QStringLiteral("FROM DeductMedi D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                             "LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID ");
    }
    sql += QStringLiteral("LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                          "LEFT JOIN VBrowMediSaleDj V ON V.MediID = M.MediID WHERE 1 = 1");
    // Conditions and binds grow side by side from here; each piece of SQL with placeholders must
    // add its binds in the same step.
    QVariantList binds;
    // Today counts as current at both edges: a registration that starts or ends today is included,
    // and it becomes expired for option 2 the day after its end.
    if (option == 1) {
        sql += QStringLiteral(" AND (D.StartTime > ? OR (D.StartTime <= ? AND COALESCE(D.EndTime, ?) >= ?))");
        binds << today << today << kOpenEnd << today;
    } else if (option == 4 || option == 5) {
        sql += QStringLiteral(" AND M.MediID = ?");
        binds << text;
        if (option == 4) {
            sql += QStringLiteral(" AND D.StartTime <= ? AND COALESCE(D.EndTime, ?) >= ?");
            binds << today << kOpenEnd << today;
        }
    } else if (option == 2) {
        sql += QStringLiteral(" AND D.EndTime IS NOT NULL AND D.EndTime < ?");
        binds << today;
    }
    QString order = QStringLiteral(" ORDER BY M.MediID, D.StartTime");
    // The filter applies to options 1 to 3. Option 0 lists everything, and options 4 and 5 use the
    // text as an exact drug code, so a filter passed with them is ignored.
    if (option >= 1 && option <= 3) {
        if (filter == 1) {
            sql += QStringLiteral(" AND ") + drugTextCondition(option == 2, text, binds);
            order = QStringLiteral(" ORDER BY M.HelpWord2, M.MediID, D.StartTime");
        } else if (filter == 2) {
            sql += QStringLiteral(" AND UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!'");
            binds << prefixLike(text);
            order = QStringLiteral(" ORDER BY M.HelpWord2, M.MediID, D.StartTime");
        } else if (filter == 3 && !allDrugs) {
            // The text argument is read a second time, now as a date: the start of the range, or
            // the single day when no @TimeTo is given. Both ends of the range are included.
            const QDate from = argDate(args, 2);
            if (!from.isValid())
                throw DbError(QStringLiteral("开始时间不是有效的日期！"));
            if (timeTo.isValid()) {
                sql += QStringLiteral(" AND D.StartTime >= ? AND D.StartTime <= ?");
                binds << from << timeTo;
            } else {
                sql += QStringLiteral(" AND D.StartTime = ?");
                binds << from;
            }
            order = QStringLiteral(" ORDER BY D.StartTime, M.MediID");
        }
    }
    const RowSet rs = c.query(sql + order, binds);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        // The six descriptive columns go out as trimmed text, with null turned into an empty
        // string.
        for (int k = 0; k < 6; ++k)
            row << rs.value(r, k).toString().trimmed();
        const QDate s = storedDate(rs.value(r, 7));
        const QDate e = storedDate(rs.value(r, 8));
        const Money cost = Money::fromStored(rs.value(r, 11));
        const Money sale = Money::fromStored(rs.value(r, 12));
        const Money diff = sale - cost;
        // The margin as a share of the sale price, to two decimals: sale 20 and cost 15 give a
        // difference of 5 and a ratio of 0.25. A zero sale price would mean dividing by zero, so
        // the ratio is set to 1 there.
        const Money ratio = sale.isZero() ? Money::fromInt(1) : (diff / sale).rounded(2);
        // The values must stay in the order of the column names given to the RowSet below. The
        // difference and the ratio are computed here and have no counterpart in the query.
        row << QVariant::fromValue(Money::fromStored(rs.value(r, 6)))
            << (s.isValid() ? s.toString(QStringLiteral("yyyy-MM-dd")) : QString())
            << (e.isValid() ? e.toString(QStringLiteral("yyyy-MM-dd")) : QString()) << rs.value(r, 9).toInt()
            << QVariant::fromValue(Money::fromStored(rs.value(r, 10))) << QVariant::fromValue(cost)
            << QVariant::fromValue(sale) << QVariant::fromValue(diff) << QVariant::fromValue(ratio);
        rows.push_back(std::move(row));
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("helpword2"), QStringLiteral("unit"),
                                        QStringLiteral("mediname"), QStringLiteral("spec"), QStringLiteral("factory"),
                                        QStringLiteral("deductmoney"), QStringLiteral("StartTime"),
                                        QStringLiteral("endtime"), QStringLiteral("controltype"),
                                        QStringLiteral("controlquan"), QStringLiteral("basecostprice"),
                                        QStringLiteral("saleprice"), QStringLiteral("cjprice"), QStringLiteral("cjbl")},
                                       std::move(rows)));
}

// hsp_ClearDeductMedi(@Option, @MediFilter, @Text): deletes the registrations
// meeting the state condition (1 current and future, 2 expired, else none)
// and the drug condition together; the count deleted.
ProcResult hsp_ClearDeductMedi(Connection &c, QVariantList &args)
{
    const int option = args.value(0).toInt();
    const int filter = args.value(1).toInt();
    const QString text = Procedures::argText(args, 2).trimmed();
    const QDate today = serverToday(c);
    // Each condition narrows this statement further. With an option other than 1 or 2 and a filter
    // other than 1 to 3 nothing is added, and every registration is deleted.
    QString sql = QStringLiteral("DELETE FROM DeductMedi WHERE 1 = 1");
    QVariantList binds;
    if (option == 1) {
        sql += QStringLiteral(" AND (StartTime > ? OR COALESCE(EndTime, ?) >= ?)");
        binds << today << kOpenEnd << today;
    } else if (option == 2) {
        sql += QStringLiteral(" AND EndTime IS NOT NULL AND EndTime < ?");
        binds << today;
    }
    if (filter == 1) {
        // DeductMedi holds just the drug code, so the drug condition runs in a subquery over
        // MediInfo, under the alias M that drugTextCondition expects.
        sql += QStringLiteral(" AND MediID IN (SELECT M.MediID FROM MediInfo M WHERE ")
             + drugTextCondition(true, text, binds) + QLatin1Char(')');
    } else if (filter == 2) {
        sql += QStringLiteral(" AND MediID IN (SELECT M.MediID FROM MediInfo M WHERE "
                              "UPPER(COALESCE(M.HelpWord2, '')) LIKE ? ESCAPE '!' "
                              "OR UPPER(COALESCE(M.HelpWord3, '')) LIKE ? ESCAPE '!')");
        binds << prefixLike(text) << like(text);
    } else if (filter == 3) {
        const QDate from = argDate(args, 2);
        // An unreadable date stops the call before anything is deleted, instead of dropping the
        // condition and widening the delete.
        if (!from.isValid())
            throw DbError(QStringLiteral("开始时间不是有效的日期！"));
        sql += QStringLiteral(" AND StartTime > ?");
        binds << from;
    }
    Transaction t(c);
    const int n = c.exec(sql, binds);
    t.commit();
    // The number of deleted rows travels as the procedure's return value, not as a row set.
    return ProcResult::ok(n);
}

// These four helpers shorten the parameter lists below. Only text carries a size; the other types
// pass 0.
CmdParam text(const char *name, int size)
{
    return {QString::fromLatin1(name), ParamType::Text, size};
}
CmdParam byte(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Byte, 0};
}
CmdParam date(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Date, 0};
}
CmdParam money(const char *name)
{
    return {QString::fromLatin1(name), ParamType::Money, 0};
}
}

void DrugsServer::registerDeduct()
{
    // The procedure names here must match those given to the commands below, which refer to them
    // by text.
    Procedures::add(QStringLiteral("hsp_UpdateDeductMedi"), hsp_UpdateDeductMedi);
    Procedures::add(QStringLiteral("Lsp_DeductOverlap"), Lsp_DeductOverlap);
    Procedures::add(QStringLiteral("Lsp_BrowDeductMedi"), Lsp_BrowDeductMedi);
    Procedures::add(QStringLiteral("hsp_ClearDeductMedi"), hsp_ClearDeductMedi);

    // `rows` says whether the command yields a row set; it is true for the procedures that answer
    // with withRows and false for those that return a number.
    auto proc = [](const char *name, const char *procName, QVector<CmdParam> params, bool rows) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Procedure, QString::fromLatin1(procName), params, rows});
    };
    // The procedures read their arguments by position, so the order of each list is part of the
    // contract: @LoadedStart, for example, is read as argument 8. Inserting a parameter shifts the
    // index of all that follow.
    proc("UpdateDeductMedi", "hsp_UpdateDeductMedi",
         {text("@MediID", 20), text("@UnitID", 10), money("@DeductMoney"), date("@StartTime"), date("@EndTime"),
          byte("@ControlType"), money("@ControlQuan"), byte("@Flag"), date("@LoadedStart"), text("@UserID", 20)},
         false);
    proc("DeductOverlap", "Lsp_DeductOverlap",
         {text("@MediID", 20), date("@StartTime"), date("@LoadedStart"), byte("@Flag")}, true);
    // The filter text is a drug text, an in-store code or a start date.
    proc("BrowDeductMedi", "Lsp_BrowDeductMedi",
         {byte("@Option"), byte("@MediFilter"), text("@Text", 80), date("@TimeTo")}, true);
    proc("ClearDeductMedi", "hsp_ClearDeductMedi", {byte("@Option"), byte("@MediFilter"), text("@Text", 80)}, false);
}
