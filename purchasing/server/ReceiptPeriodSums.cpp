// The checked receipts' lines summed by month and by year, per drug and unit
// (table JHPeriodSum), so that a report over a year adds some 100,000 sums
// instead of grouping the year's millions of lines.
//
// PeriodNo is the month as yyyymm or the year as yyyy of the header's
// CreateDate; LineCount counts the lines, Quantity and Amount are exact sums of
// the stored counts (a line's amount by the one line-amount rule). Triggers on
// both tables keep the sums whatever writes them (the check, a rewrite, the
// bill deletion, data clearing, an import), in the writer's own transaction:
// a line counts while its header exists, is checked and has a date.
#include "Migrations.h"
#include "MoneySql.h"
#include "ReceiptServer.h"

namespace {
QString monthOf(Engine e, const QString &date)
{
    if (e == Engine::Postgres)
        return QStringLiteral("(CAST(EXTRACT(YEAR FROM %1) AS INTEGER) * 100 + CAST(EXTRACT(MONTH FROM %1) AS INTEGER))")
            .arg(date);
    return QStringLiteral("(CAST(substr(%1, 1, 4) AS INTEGER) * 100 + CAST(substr(%1, 6, 2) AS INTEGER))").arg(date);
}

QString yearOf(Engine e, const QString &date)
{
    if (e == Engine::Postgres)
        return QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(date);
    return QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(date);
}

// Adds signed lines to both periods of each. `source` gives rows of
// (Sign, CreateDate, MediID, UnitID, JHPrice, Quantity). The sums are
// written in key order, so two checks sharing drugs wait for each other
// instead of locking each other's rows the other way round.
QString addLines(Engine e, const QString &source)
{
    const QString amount = MoneySql::lineAmount(QStringLiteral("S.JHPrice"), QStringLiteral("S.Quantity"));
    return QStringLiteral("INSERT INTO JHPeriodSum (PeriodNo, MediID, UnitID, LineCount, Quantity, Amount) "
                          "SELECT CASE WHEN K.Y = 1 THEN %1 ELSE %2 END, S.MediID, S.UnitID, SUM(S.Sign), "
                          "SUM(S.Sign * S.Quantity), SUM(S.Sign * %3) FROM (%4) S "
                          "CROSS JOIN (SELECT 0 AS Y UNION ALL SELECT 1 AS Y) K WHERE S.CreateDate IS NOT NULL "
                          "GROUP BY CASE WHEN K.Y = 1 THEN %1 ELSE %2 END, S.MediID, S.UnitID ORDER BY 1, 2, 3 "
                          "ON CONFLICT (PeriodNo, MediID, UnitID) DO UPDATE SET LineCount = JHPeriodSum.LineCount + excluded.LineCount, "
                          "Quantity = JHPeriodSum.Quantity + excluded.Quantity, Amount = JHPeriodSum.Amount + excluded.Amount")
        .arg(yearOf(e, QStringLiteral("S.CreateDate")), monthOf(e, QStringLiteral("S.CreateDate")), amount, source);
}

// Signed lines with their header's date, where the header counts. The
// header and the lines are each a trigger's row (NEW, OLD) or a table.
QString counted(const QString &sign, const QString &header, const QString &lines)
{
    const auto isRow = [](const QString &name) { return name == QLatin1String("NEW") || name == QLatin1String("OLD"); };
    const QString h = isRow(header) ? header : QStringLiteral("H"), l = isRow(lines) ? lines : QStringLiteral("L");
    QStringList from;
    if (!isRow(header))
        from << header + QStringLiteral(" H");
    if (!isRow(lines))
        from << lines + QStringLiteral(" L");
    return QStringLiteral("SELECT %1 AS Sign, %2.CreateDate AS CreateDate, %3.MediID AS MediID, %3.UnitID AS UnitID, "
                          "%3.JHPrice AS JHPrice, %3.Quantity AS Quantity FROM %4 "
                          "WHERE %2.JHFormNO = %3.JHFormNo AND %2.CheckerID <> ''")
        .arg(sign, h, l, from.join(QStringLiteral(", ")));
}

// Whether a line's header counts (the line of NEW or OLD).
QString counts(const QString &line)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM JHForm F WHERE F.JHFormNO = %1.JHFormNo AND F.CheckerID <> '')").arg(line);
}

const char *const Table = R"SQL(CREATE TABLE JHPeriodSum (
    PeriodNo INTEGER NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    LineCount BIGINT NOT NULL,
    Quantity BIGINT NOT NULL,
    Amount BIGINT NOT NULL,
    PRIMARY KEY (PeriodNo, MediID, UnitID)
))SQL";

// The lines' columns a sum depends on; other updates (settled amounts,
// returned and sold quantities) leave the sums alone.
const char *const LineColumns = "JHFormNo, MediID, UnitID, JHPrice, Quantity";
const char *const HeaderColumns = "JHFormNO, CheckerID, CreateDate";

void createSqlite(Connection &c)
{
    const Engine e = Engine::Sqlite;
    const auto trigger = [&](const QString &name, const QString &when, const QStringList &body) {
        c.execScript(QStringLiteral("CREATE TRIGGER %1 %2 BEGIN %3; END").arg(name, when, body.join(QStringLiteral("; "))));
    };
    // A bill's lines are written before its check: those cost one lookup.
    trigger(QStringLiteral("TR_JHPeriodSum_LineIn"), QStringLiteral("AFTER INSERT ON JHFormDetail WHEN ") + counts(QStringLiteral("NEW")),
            {addLines(e, counted(QStringLiteral("1"), QStringLiteral("JHForm"), QStringLiteral("NEW")))});
    trigger(QStringLiteral("TR_JHPeriodSum_LineOut"), QStringLiteral("AFTER DELETE ON JHFormDetail WHEN ") + counts(QStringLiteral("OLD")),
            {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("JHForm"), QStringLiteral("OLD")))});
    trigger(QStringLiteral("TR_JHPeriodSum_LineSet"),
            QStringLiteral("AFTER UPDATE OF %1 ON JHFormDetail").arg(QString::fromLatin1(LineColumns)),
            {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("JHForm"), QStringLiteral("OLD"))),
             addLines(e, counted(QStringLiteral("1"), QStringLiteral("JHForm"), QStringLiteral("NEW")))});
    trigger(QStringLiteral("TR_JHPeriodSum_BillIn"), QStringLiteral("AFTER INSERT ON JHForm WHEN NEW.CheckerID <> ''"),
            {addLines(e, counted(QStringLiteral("1"), QStringLiteral("NEW"), QStringLiteral("JHFormDetail")))});
    trigger(QStringLiteral("TR_JHPeriodSum_BillOut"), QStringLiteral("AFTER DELETE ON JHForm WHEN OLD.CheckerID <> ''"),
            {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("OLD"), QStringLiteral("JHFormDetail")))});
    trigger(QStringLiteral("TR_JHPeriodSum_BillSet"),
            QStringLiteral("AFTER UPDATE OF %1 ON JHForm WHEN OLD.CheckerID <> '' OR NEW.CheckerID <> ''")
                .arg(QString::fromLatin1(HeaderColumns)),
            {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("OLD"), QStringLiteral("JHFormDetail"))),
             addLines(e, counted(QStringLiteral("1"), QStringLiteral("NEW"), QStringLiteral("JHFormDetail")))});
}

// The server engine sums a statement's deleted lines and its inserted or
// deleted headers at once (a rewrite deletes a bill's lines in one
// statement). Lines are inserted one statement each by the receipt window,
// before the check: a row trigger that looks up the header costs them far
// less than a statement trigger. Updates are rare and go row by row, only
// when a column the sums read changes.
void createPostgres(Connection &c)
{
    const Engine e = Engine::Postgres;
    const auto function = [&](const QString &name, const QStringList &body) {
        // Unprepared and on one line: a function body cannot travel as a
        // prepared statement, and the script runner splits at line ends.
        c.execScript(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2; RETURN NULL; END $$")
                         .arg(name, body.join(QStringLiteral("; "))));
    };
    function(QStringLiteral("jhsum_line_in"),
             {QStringLiteral("IF %1 THEN %2; END IF")
                  .arg(counts(QStringLiteral("NEW")),
                       addLines(e, counted(QStringLiteral("1"), QStringLiteral("JHForm"), QStringLiteral("NEW"))))});
    function(QStringLiteral("jhsum_lines_out"),
             {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("JHForm"), QStringLiteral("jhsum_old")))});
    function(QStringLiteral("jhsum_bills_in"),
             {addLines(e, counted(QStringLiteral("1"), QStringLiteral("jhsum_new"), QStringLiteral("JHFormDetail")))});
    function(QStringLiteral("jhsum_bills_out"),
             {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("jhsum_old"), QStringLiteral("JHFormDetail")))});
    function(QStringLiteral("jhsum_line_set"),
             {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("JHForm"), QStringLiteral("OLD"))),
              addLines(e, counted(QStringLiteral("1"), QStringLiteral("JHForm"), QStringLiteral("NEW")))});
    function(QStringLiteral("jhsum_bill_set"),
             {addLines(e, counted(QStringLiteral("-1"), QStringLiteral("OLD"), QStringLiteral("JHFormDetail"))),
              addLines(e, counted(QStringLiteral("1"), QStringLiteral("NEW"), QStringLiteral("JHFormDetail")))});
    const auto statement = [&](const QString &name, const QString &event, const QString &table, const QString &rows,
                               const QString &fn) {
        c.execScript(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 TABLE AS %5 FOR EACH STATEMENT "
                                    "EXECUTE FUNCTION %6()")
                         .arg(name, event, table, rows, rows == QLatin1String("NEW") ? QStringLiteral("jhsum_new")
                                                                                      : QStringLiteral("jhsum_old"),
                              fn));
    };
    c.execScript(QStringLiteral("CREATE TRIGGER TR_JHPeriodSum_LineIn AFTER INSERT ON JHFormDetail FOR EACH ROW "
                                "EXECUTE FUNCTION jhsum_line_in()"));
    statement(QStringLiteral("TR_JHPeriodSum_LineOut"), QStringLiteral("DELETE"), QStringLiteral("JHFormDetail"),
              QStringLiteral("OLD"), QStringLiteral("jhsum_lines_out"));
    statement(QStringLiteral("TR_JHPeriodSum_BillIn"), QStringLiteral("INSERT"), QStringLiteral("JHForm"),
              QStringLiteral("NEW"), QStringLiteral("jhsum_bills_in"));
    statement(QStringLiteral("TR_JHPeriodSum_BillOut"), QStringLiteral("DELETE"), QStringLiteral("JHForm"),
              QStringLiteral("OLD"), QStringLiteral("jhsum_bills_out"));
    c.execScript(QStringLiteral("CREATE TRIGGER TR_JHPeriodSum_LineSet AFTER UPDATE OF %1 ON JHFormDetail FOR EACH ROW "
                                "WHEN ((OLD.JHFormNo, OLD.MediID, OLD.UnitID, OLD.JHPrice, OLD.Quantity) IS DISTINCT FROM "
                                "(NEW.JHFormNo, NEW.MediID, NEW.UnitID, NEW.JHPrice, NEW.Quantity)) "
                                "EXECUTE FUNCTION jhsum_line_set()")
                     .arg(QString::fromLatin1(LineColumns)));
    c.execScript(QStringLiteral("CREATE TRIGGER TR_JHPeriodSum_BillSet AFTER UPDATE OF %1 ON JHForm FOR EACH ROW "
                                "WHEN ((OLD.JHFormNO, OLD.CheckerID <> '', OLD.CreateDate) IS DISTINCT FROM "
                                "(NEW.JHFormNO, NEW.CheckerID <> '', NEW.CreateDate) "
                                "AND (OLD.CheckerID <> '' OR NEW.CheckerID <> '')) "
                                "EXECUTE FUNCTION jhsum_bill_set()")
                     .arg(QString::fromLatin1(HeaderColumns)));
}

void createPeriodSums(Connection &c)
{
    c.execScript(QString::fromUtf8(Table));
    // The receipts already checked, then the triggers for every later write.
    c.exec(addLines(c.engine(), counted(QStringLiteral("1"), QStringLiteral("JHForm"), QStringLiteral("JHFormDetail"))));
    if (c.engine() == Engine::Postgres)
        createPostgres(c);
    else
        createSqlite(c);
}
}

void ReceiptServer::registerPeriodSums()
{
    Migrations::add(QStringLiteral("receiptsums"), 1, createPeriodSums);
}
