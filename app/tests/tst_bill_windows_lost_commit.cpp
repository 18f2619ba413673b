// Every registered bill window names its header table and the column of its
// number, and the look-up after a failed commit finds a bill committed there
// (and tells a number not there from one that is).
#include "BillWindow.h"
#include "BillWindowList.h"
#include "Connection.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"

#include <QDateTime>
#include <QtTest>
#include <memory>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The type is the database's own type name, in whatever case it reports; commitHeader upper-cases
// it before matching.
struct NotNullColumn {
    QString name;
    QString type;
};

// The columns a new row must fill: not null, without a default.
QVector<NotNullColumn> requiredColumns(Connection &c, const QString &table)
{
    QVector<NotNullColumn> out;
    if (c.engine() == Engine::Sqlite) {
        const RowSet rs = c.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) "
                                                 "WHERE \"notnull\" = 1 AND dflt_value IS NULL"),
                                  {table});
        for (int r = 0; r < rs.count(); ++r)
            out.append({rs.text(r, QStringLiteral("name")), rs.text(r, QStringLiteral("type"))});
    } else {
        // PostgreSQL folds unquoted names to lower case, so the table name is lowered to match the
        // catalogue, and the schema filter keeps out a table of the same name elsewhere.
        const RowSet rs = c.query(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                                 "WHERE table_schema = current_schema() AND table_name = lower(?) "
                                                 "AND is_nullable = 'NO' AND column_default IS NULL"),
                                  {table});
        for (int r = 0; r < rs.count(); ++r)
            out.append({rs.value(r, 0).toString(), rs.value(r, 1).toString()});
    }
    return out;
}

// A header row holding only what the table demands, committed.
void commitHeader(Connection &c, const QString &table, const QString &key, const QString &no)
{
    // The key leads both lists, which then grow in step so that each value stays under its column.
    // The loop skips the key whatever its case, since naming a column twice would make the INSERT
    // fail.
    QStringList names{key};
    QVariantList values{no};
    for (const NotNullColumn &col : requiredColumns(c, table)) {
        if (col.name.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        const QString t = col.type.toUpper();
        names << col.name;
        // Parts of type names are matched, so BIGINT gets 0 and "timestamp without time zone" gets
        // the date; what matches neither, such as "character varying", gets the text 1.
        if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DEC"))
            || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DOUBLE")))
            values << 0;
        else if (t.contains(QLatin1String("TIME")) || t.contains(QLatin1String("DATE")))
            values << QDateTime(QDate(2026, 12, 13), QTime(9, 0));
        else
            values << QStringLiteral("1");
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    Transaction t(c);
    // Table and column names cannot be bound, so they go into the statement's text; only the
    // values use the marks.
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
           values);
    t.commit();
}
}

class TestBillWindowsLostCommit : public QObject {
    Q_OBJECT
private slots:
    void everyBillWindowFindsItsCommittedBill();
};

void TestBillWindowsLostCommit::everyBillWindowFindsItsCommittedBill()
{
    TestStore store;
    registerAllWindows();
    Msg::Script script;
    struct Bill {
        QString window, table, key;
    };
    QVector<Bill> bills;
    BillWindowList::forEach([&bills](const QString &name, BillWindow *bill) {
        bills.append({name, bill->config().headerTable, bill->config().headerKey});
    });
    // Without a lower bound, an empty list would skip the loop and the test would pass unchecked.
    QVERIFY(bills.size() >= 13);
    int n = 0;
    for (const Bill &b : bills) {
        // The first number is LC000000000000000001, 20 characters; counting up for each window
        // keeps two windows on one table from storing the same key.
        const QString no = QStringLiteral("LC%1").arg(++n, 18, 10, QLatin1Char('0'));
        try {
            commitHeader(conn(), b.table, b.key, no);
        } catch (const std::exception &e) {
            // Another window of the same table may have stored its bill already.
            QVERIFY2(false, qPrintable(b.window + QStringLiteral(": ") + QString::fromUtf8(e.what())));
        }
        QVERIFY2(conn().settleFailedCommit(b.table, b.key, no) == CommitOutcome::Stored, qPrintable(b.window));
        // The added X makes a number that was never inserted, so a look-up answering Stored to
        // everything fails here.
        QVERIFY2(conn().settleFailedCommit(b.table, b.key, no + QStringLiteral("X")) == CommitOutcome::NotStored,
                 qPrintable(b.window));
    }
}

QTEST_MAIN(TestBillWindowsLostCommit)
#include "tst_bill_windows_lost_commit.moc"
