#include "PeriodSums.h"

namespace {
QString monthOf(Engine e, const QString &date)
{
    if (e == Engine::Postgres)
        return QStringLiteral("(CAST(EXTRACT(YEAR FROM %1) AS INTEGER) * 100 + CAST(EXTRACT(MONTH FROM %1) AS INTEGER))")
            .arg(date);
    return QStringLiteral("(CAST(substr(%1, 1, 4) AS INTEGER) * 100 + CAST(substr(%1, 6, 2) AS INTEGER))").arg(date);
}

// Signed lines with their header's date, where the header counts. The
// header and the lines are each a trigger's row (NEW, OLD) or a table.
// Without a header, each line by its own date where the family's
// condition picks it (`header` unused).
QString countedLines(const PeriodSums::Family &f, const QString &sign, const QString &header, const QString &lines)
{
    const auto isRow = [](const QString &name) { return name == QLatin1String("NEW") || name == QLatin1String("OLD"); };
    const bool headed = !f.head.isEmpty();
    const QString l = isRow(lines) ? lines : QStringLiteral("L");
    const QString h = !headed ? l : (isRow(header) ? header : QStringLiteral("H"));
    QStringList from, inputs;
    if (headed && !isRow(header))
        from << header + QStringLiteral(" H");
    if (!isRow(lines))
        from << lines + QStringLiteral(" L");
    for (const QString &in : f.inputs)
        inputs << QStringLiteral("%1.%2 AS %2").arg(l, in);
    // A trigger's row alone needs no FROM.
    const QString select = QStringLiteral("SELECT %1 AS Sign, %2.%3 AS PeriodDate, %4.MediID AS MediID, %4.%5 AS %5, %6 %7")
                               .arg(sign, h, f.date, l, f.key, inputs.join(QStringLiteral(", ")),
                                    from.isEmpty() ? QString() : QStringLiteral("FROM ") + from.join(QStringLiteral(", ")) + QLatin1Char(' '));
    if (!headed)
        return select + QStringLiteral("WHERE %1.%2 IS NOT NULL AND %3").arg(l, f.date, f.where.arg(l));
    return select + QStringLiteral("WHERE %1.%2 = %3.%4 AND %1.CheckerID <> '' AND %1.%5 IS NOT NULL")
                        .arg(h, f.headKey, l, f.lineKey, f.date);
}

// Each value of a signed line of a source (alias S).
QStringList signedValues(const PeriodSums::Family &f)
{
    QStringList out;
    for (const PeriodSums::Value &v : f.values)
        out << QStringLiteral("S.Sign * %1").arg(v.expression);
    return out;
}

class Writer {
public:
    Writer(Connection &c, const PeriodSums::Family &f) : m_c(c), m_f(f) {}

    void create()
    {
        QStringList columns;
        for (const PeriodSums::Value &v : m_f.values)
            columns << v.column + QStringLiteral(" BIGINT NOT NULL");
        m_c.execScript(QStringLiteral("CREATE TABLE %1 (\n    PeriodNo INTEGER NOT NULL,\n    MediID VARCHAR(20) NOT NULL,\n"
                                      "    %3 %4 NOT NULL,\n    LineCount BIGINT NOT NULL,\n    %2,\n"
                                      "    PRIMARY KEY (PeriodNo, MediID, %3)\n)")
                           .arg(m_f.table, columns.join(QStringLiteral(",\n    ")), m_f.key, m_f.keyType));
        // The log's rows are numbered by the embedded engine's row number
        // (the log stays empty on the server engine).
        if (!m_f.log.isEmpty())
            m_c.execScript(QStringLiteral("CREATE TABLE %1 (\n    LogID INTEGER PRIMARY KEY,\n    MonthNo INTEGER NOT NULL,\n"
                                          "    MediID VARCHAR(20) NOT NULL,\n    %3 %4 NOT NULL,\n"
                                          "    LineCount BIGINT NOT NULL,\n    %2\n)")
                               .arg(m_f.log, columns.join(QStringLiteral(",\n    ")), m_f.key, m_f.keyType));
        if (!PeriodSums::kept(m_c, m_f))
            return;
        // The lines already checked, then the triggers for every later write.
        m_c.exec(sumLines(counted(QStringLiteral("1"), m_f.head, m_f.lines)));
        if (m_c.engine() == Engine::Postgres)
            createPostgres();
        else
            createSqlite();
    }

private:
    // Adds rows to both periods of each, grouped: `rows` gives over the alias
    // S each row's month (yyyymm), drug, unit, count and values. The sums are
    // written in key order, so two writers sharing drugs wait for each other
    // instead of locking each other's rows the other way round.
    QString upsert(const QString &rows, const QString &month, const QString &count, const QStringList &values) const
    {
        QStringList names{QStringLiteral("LineCount")}, sums{QStringLiteral("SUM(%1)").arg(count)},
            set{QStringLiteral("LineCount = %1.LineCount + excluded.LineCount").arg(m_f.table)};
        for (qsizetype i = 0; i < m_f.values.size(); ++i) {
            names << m_f.values.at(i).column;
            sums << QStringLiteral("SUM(%1)").arg(values.at(i));
            set << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(m_f.values.at(i).column, m_f.table);
        }
        const QString period = QStringLiteral("CASE WHEN K.Y = 1 THEN %1 / 100 ELSE %1 END").arg(month);
        return QStringLiteral("INSERT INTO %1 (PeriodNo, MediID, %7, %2) SELECT %3, S.MediID, S.%7, %4 FROM %5 S "
                              "CROSS JOIN (SELECT 0 AS Y UNION ALL SELECT 1 AS Y) K "
                              "GROUP BY %3, S.MediID, S.%7 ORDER BY 1, 2, 3 "
                              "ON CONFLICT (PeriodNo, MediID, %7) DO UPDATE SET %6")
            .arg(m_f.table, names.join(QStringLiteral(", ")), period, sums.join(QStringLiteral(", ")), rows,
                 set.join(QStringLiteral(", ")), m_f.key);
    }

    QStringList signedValues() const { return ::signedValues(m_f); }

    // The signed lines of `source` (Sign, PeriodDate, MediID, the key, the
    // inputs) added to the sums at once.
    QString sumLines(const QString &source) const
    {
        return upsert(QStringLiteral("(%1)").arg(source), monthOf(m_c.engine(), QStringLiteral("S.PeriodDate")),
                      QStringLiteral("S.Sign"), signedValues());
    }

    // The signed lines of `source` as the triggers write them: to the log,
    // one row each, where the family keeps one.
    QString addLines(const QString &source) const
    {
        if (m_f.log.isEmpty())
            return sumLines(source);
        QStringList names;
        for (const PeriodSums::Value &v : m_f.values)
            names << v.column;
        return QStringLiteral("INSERT INTO %1 (MonthNo, MediID, %6, LineCount, %2) SELECT %3, S.MediID, S.%6, S.Sign, %4 "
                              "FROM (%5) S")
            .arg(m_f.log, names.join(QStringLiteral(", ")), monthOf(m_c.engine(), QStringLiteral("S.PeriodDate")),
                 signedValues().join(QStringLiteral(", ")), source, m_f.key);
    }

    // The log added to the sums and emptied (one writer at a time on the
    // embedded engine).
    QString fold() const
    {
        QStringList names;
        for (const PeriodSums::Value &v : m_f.values)
            names << QStringLiteral("S.") + v.column;
        return upsert(m_f.log, QStringLiteral("S.MonthNo"), QStringLiteral("S.LineCount"), names)
            + QStringLiteral("; DELETE FROM %1").arg(m_f.log);
    }

    QString counted(const QString &sign, const QString &header, const QString &lines) const
    {
        return countedLines(m_f, sign, header, lines);
    }

    // Whether a line's header counts (the line of NEW or OLD).
    QString counts(const QString &line) const
    {
        if (m_f.head.isEmpty())
            return m_f.where.arg(line);
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 F WHERE F.%2 = %3.%4 AND F.CheckerID <> '')")
            .arg(m_f.head, m_f.headKey, line, m_f.lineKey);
    }

    QString name(const char *event) const { return QStringLiteral("TR_%1_%2").arg(m_f.table, QLatin1String(event)); }

    // The lines' columns a sum depends on; other updates (settled amounts,
    // returned quantities, notes) leave the sums alone.
    QStringList lineColumns() const
    {
        return QStringList{m_f.head.isEmpty() ? m_f.date : m_f.lineKey, QStringLiteral("MediID"), m_f.key} + m_f.inputs;
    }
    QStringList headColumns() const { return {m_f.headKey, QStringLiteral("CheckerID"), m_f.date}; }

    void createSqlite()
    {
        const auto trigger = [&](const char *event, const QString &when, const QStringList &body) {
            m_c.execScript(QStringLiteral("CREATE TRIGGER %1 %2 BEGIN %3; END").arg(name(event), when, body.join(QStringLiteral("; "))));
        };
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD"), plus = QStringLiteral("1"),
                      minus = QStringLiteral("-1");
        // A bill's lines are often written before its check: those cost one lookup.
        trigger("LineIn", QStringLiteral("AFTER INSERT ON %1 WHEN %2").arg(m_f.lines, counts(NEW)),
                {addLines(counted(plus, m_f.head, NEW))});
        trigger("LineOut", QStringLiteral("AFTER DELETE ON %1 WHEN %2").arg(m_f.lines, counts(OLD)),
                {addLines(counted(minus, m_f.head, OLD))});
        trigger("LineSet", QStringLiteral("AFTER UPDATE OF %1 ON %2").arg(lineColumns().join(QStringLiteral(", ")), m_f.lines),
                {addLines(counted(minus, m_f.head, OLD)), addLines(counted(plus, m_f.head, NEW))});
        if (!m_f.head.isEmpty()) {
            trigger("BillIn", QStringLiteral("AFTER INSERT ON %1 WHEN NEW.CheckerID <> ''").arg(m_f.head),
                    {addLines(counted(plus, NEW, m_f.lines))});
            trigger("BillOut", QStringLiteral("AFTER DELETE ON %1 WHEN OLD.CheckerID <> ''").arg(m_f.head),
                    {addLines(counted(minus, OLD, m_f.lines))});
            trigger("BillSet",
                    QStringLiteral("AFTER UPDATE OF %1 ON %2 WHEN OLD.CheckerID <> '' OR NEW.CheckerID <> ''")
                        .arg(headColumns().join(QStringLiteral(", ")), m_f.head),
                    {addLines(counted(minus, OLD, m_f.lines)), addLines(counted(plus, NEW, m_f.lines))});
        }
        if (!m_f.log.isEmpty())
            m_c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN NEW.LogID % %3 = 0 BEGIN %4; END")
                               .arg(name("Fold"), m_f.log).arg(PeriodSums::LogRowsPerFold).arg(fold()));
    }

    // The server engine sums a statement's deleted lines and its inserted or
    // deleted headers at once (a rewrite deletes a bill's lines in one
    // statement). Lines are often inserted one statement each: a row trigger
    // that looks up the header costs them far less than a statement trigger.
    // Updates are rare and go row by row, only when a column the sums read
    // changes.
    void createPostgres()
    {
        const auto function = [&](const QString &fn, const QStringList &body) {
            // Unprepared and on one line: a function body cannot travel as a
            // prepared statement, and the script runner splits at line ends.
            m_c.execScript(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2; RETURN NULL; END $$")
                               .arg(fn, body.join(QStringLiteral("; "))));
        };
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD"), plus = QStringLiteral("1"),
                      minus = QStringLiteral("-1");
        const QString p = m_f.prefix, newRows = p + QStringLiteral("_new"), oldRows = p + QStringLiteral("_old");
        function(p + QStringLiteral("_line_in"),
                 {QStringLiteral("IF %1 THEN %2; END IF").arg(counts(NEW), addLines(counted(plus, m_f.head, NEW)))});
        function(p + QStringLiteral("_lines_out"), {addLines(counted(minus, m_f.head, oldRows))});
        function(p + QStringLiteral("_bills_in"), {addLines(counted(plus, newRows, m_f.lines))});
        function(p + QStringLiteral("_bills_out"), {addLines(counted(minus, oldRows, m_f.lines))});
        function(p + QStringLiteral("_line_set"), {addLines(counted(minus, m_f.head, OLD)), addLines(counted(plus, m_f.head, NEW))});
        function(p + QStringLiteral("_bill_set"), {addLines(counted(minus, OLD, m_f.lines)), addLines(counted(plus, NEW, m_f.lines))});
        const auto statement = [&](const char *event, const QString &what, const QString &table, bool inserted,
                                   const QString &fn) {
            m_c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 TABLE AS %5 FOR EACH STATEMENT "
                                          "EXECUTE FUNCTION %6()")
                               .arg(name(event), what, table, inserted ? NEW : OLD, inserted ? newRows : oldRows, fn));
        };
        m_c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3_line_in()")
                           .arg(name("LineIn"), m_f.lines, p));
        statement("LineOut", QStringLiteral("DELETE"), m_f.lines, false, p + QStringLiteral("_lines_out"));
        statement("BillIn", QStringLiteral("INSERT"), m_f.head, true, p + QStringLiteral("_bills_in"));
        statement("BillOut", QStringLiteral("DELETE"), m_f.head, false, p + QStringLiteral("_bills_out"));
        const auto rowOf = [](const QString &row, const QStringList &columns) {
            QStringList out;
            for (const QString &col : columns)
                out << row + QLatin1Char('.') + col;
            return QStringLiteral("(%1)").arg(out.join(QStringLiteral(", ")));
        };
        m_c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 FOR EACH ROW "
                                      "WHEN (%4 IS DISTINCT FROM %5) EXECUTE FUNCTION %6_line_set()")
                           .arg(name("LineSet"), lineColumns().join(QStringLiteral(", ")), m_f.lines,
                                rowOf(OLD, lineColumns()), rowOf(NEW, lineColumns()), p));
        m_c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 FOR EACH ROW "
                                      "WHEN ((OLD.%4, OLD.CheckerID <> '', OLD.%5) IS DISTINCT FROM "
                                      "(NEW.%4, NEW.CheckerID <> '', NEW.%5) "
                                      "AND (OLD.CheckerID <> '' OR NEW.CheckerID <> '')) "
                                      "EXECUTE FUNCTION %6_bill_set()")
                           .arg(name("BillSet"), headColumns().join(QStringLiteral(", ")), m_f.head, m_f.headKey, m_f.date, p));
    }

    Connection &m_c;
    const PeriodSums::Family &m_f;
};
}

bool PeriodSums::kept(const Connection &c, const Family &f)
{
    return f.log.isEmpty() || c.engine() == Engine::Sqlite;
}

void PeriodSums::create(Connection &c, const Family &f)
{
    // The server engine's triggers look up a header.
    Q_ASSERT(!f.head.isEmpty() || !f.log.isEmpty());
    Writer(c, f).create();
}

std::optional<PeriodSums::Cover> PeriodSums::cover(const QDateTime &start, const QDateTime &before)
{
    // A month starts at its first day's first moment: after midnight where
    // summer time skips midnight itself.
    const auto nearestMonthStart = [](const QDateTime &t) {
        const QDate first(t.date().year(), t.date().month(), 1);
        const QDateTime lo = first.startOfDay();
        const QDateTime hi = first.addMonths(1).startOfDay();
        return lo.secsTo(t) <= t.secsTo(hi) ? lo : hi;
    };
    if (!start.isValid() || !before.isValid())
        return std::nullopt;
    const QDateTime from = nearestMonthStart(start), to = nearestMonthStart(before);
    if (from >= to)
        return std::nullopt;
    Cover out;
    for (QDate d = from.date(); d < to.date();) {
        if (d.month() == 1 && d.addYears(1) <= to.date()) {
            out.periods << d.year();
            d = d.addYears(1);
        } else {
            out.periods << d.year() * 100 + d.month();
            d = d.addMonths(1);
        }
    }
    if (start != from)
        out.pieces.append({std::min(start, from), std::max(start, from), start < from});
    if (before != to)
        out.pieces.append({std::min(before, to), std::max(before, to), to < before});
    qint64 pieces = 0;
    for (const Cover::Piece &p : std::as_const(out.pieces))
        pieces += p.from.secsTo(p.before);
    if (pieces * 2 >= start.secsTo(before))
        return std::nullopt;
    return out;
}

QString PeriodSums::coverRows(const Family &f, const Cover &cover, QVariantList &args)
{
    QStringList values;
    for (const Value &v : f.values)
        values << v.column;
    const QString columns = QStringLiteral("MediID, %1, LineCount, ").arg(f.key) + values.join(QStringLiteral(", "));
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE PeriodNo IN (%3)")
                      .arg(columns, f.table, QStringList(cover.periods.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    args << cover.periods;
    if (f.log.isEmpty())
        return sql;
    // The log's rows by their month: a month of the cover, or a month of one of its years.
    QVariantList months, years;
    for (const QVariant &p : cover.periods)
        (p.toInt() >= 10000 ? months : years) << p;
    QStringList in;
    if (!months.isEmpty())
        in << QStringLiteral("MonthNo IN (%1)").arg(QStringList(months.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    if (!years.isEmpty())
        in << QStringLiteral("MonthNo / 100 IN (%1)").arg(QStringList(years.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    args << months << years;
    return sql + QStringLiteral(" UNION ALL SELECT %1 FROM %2 WHERE %3").arg(columns, f.log, in.join(QStringLiteral(" OR ")));
}

QString PeriodSums::rangeRows(const Family &f, const Cover &cover, QVariantList &args)
{
    QString sql = coverRows(f, cover, args);
    const QString dated = f.head.isEmpty() ? QStringLiteral("L") : QStringLiteral("H");
    for (const Cover::Piece &p : cover.pieces) {
        sql += QStringLiteral(" UNION ALL SELECT S.MediID, S.%1, S.Sign, %2 FROM (%3 AND %4.%5 >= ? AND %4.%5 < ?) S")
                   .arg(f.key, signedValues(f).join(QStringLiteral(", ")),
                        countedLines(f, p.add ? QStringLiteral("1") : QStringLiteral("-1"), f.head, f.lines), dated, f.date);
        args << p.from << p.before;
    }
    return sql;
}
