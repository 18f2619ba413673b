// The bill lists the bill windows' browse buttons open: two bills of each
// kind stored, the list filled as the browse window fills it, and its 合计
// row holding the sum of every amount column, as text and as the amount the
// cell keeps.
#include "Connection.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "frmBrow.h"

#include <QDateTime>
#include <QtTest>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The parse result is dereferenced unchecked, so the text must be a valid amount; only literals of
// this file are passed.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Matches by substring, so that sized and longer spellings count too: NUMERIC(18,4), BIGINT and
// DECIMAL are all numbers here.
bool isNumberType(const QString &type)
{
    const QString t = type.toUpper();
    for (const char *n : {"INT", "NUMERIC", "DEC", "REAL", "DOUBLE"})
        if (t.contains(QLatin1String(n)))
            return true;
    return false;
}

// A row holding the given values and, in every other column the table
// demands (not null, no default), a plain value of its type.
void insertRow(Connection &c, const QString &table, const QVariantMap &values)
{
    // QVariantMap gives keys and values in the same key order, so names[i] belongs to args[i].
    // Whatever is appended below must go to both lists, or the values shift to other columns.
    QStringList names = values.keys();
    QVariantList args = values.values();
    RowSet required;
    // Each engine has its own catalogue of columns. Both queries return the name in column 0 and
    // the type in column 1, which the loop below relies on. In SQLite notnull is also an operator,
    // hence the quotes around it.
    if (c.engine() == Engine::Sqlite)
        required = c.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) WHERE \"notnull\" = 1 AND dflt_value IS NULL"),
                           {table});
    else
        required = c.query(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                          "WHERE table_schema = current_schema() AND table_name = lower(?) "
                                          "AND is_nullable = 'NO' AND column_default IS NULL"),
                           {table});
    for (int r = 0; r < required.count(); ++r) {
        const QString name = required.value(r, 0).toString();
        bool given = false;
        // Column names ignore case in SQL, so a given "JKFormNO" also covers a catalogue's
        // "jkformno". An exact comparison would name the column twice and the INSERT would be
        // refused.
        for (const QString &n : std::as_const(names))
            given = given || n.compare(name, Qt::CaseInsensitive) == 0;
        if (given)
            continue;
        const QString type = required.value(r, 1).toString().toUpper();
        names << name;
        if (isNumberType(type))
            args << 0;
        else if (type.contains(QLatin1String("TIME")) || type.contains(QLatin1String("DATE")))
            args << QDateTime(QDate(2026, 12, 13), QTime(9, 0));
        else
            args << QStringLiteral("1");
    }
    QStringList marks;
    // One placeholder for each name. Table and column names cannot be bound and are put into the
    // text; the values are bound.
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
           args);
}

struct BillList {
    QString list;          // procedure, or command of the command table
    QVariantList args;
    QString table, key;
    QStringList amounts;   // header columns holding the bill's amount
    QVariantMap fixed;     // what makes a bill one the list shows; "%no" the bill's number
    QString lines;         // a line table the list adds its amount from
};
}
// Stands outside the unnamed namespace because the macro must be used at global scope. It lets the
// test's data table carry a BillList in a QVariant.
Q_DECLARE_METATYPE(BillList)

class TestBillLists : public QObject {
    Q_OBJECT
private slots:
    void totalsRowSumsEveryAmount_data();
    void totalsRowSumsEveryAmount();
};

void TestBillLists::totalsRowSumsEveryAmount_data()
{
    QTest::addColumn<BillList>("bill");
    QTest::addColumn<QStringList>("captions");   // the list's amount columns
    const QVariantMap none;
    const QStringList settle{QStringLiteral("应结金额"), QStringLiteral("结款金额")};
    const QStringList rest{QStringLiteral("RestMoney"), QStringLiteral("SettleMoney")};
    // Fixed values for the bills still to be confirmed. ToFd is the same "1000" that row passes to
    // its procedure as second argument.
    const QVariantMap waiting{{QStringLiteral("ToFd"), QStringLiteral("1000")},
                              {QStringLiteral("CheckerID"), QStringLiteral("0001")},
                              {QStringLiteral("FdCheckFlag"), QStringLiteral("")},
                              {QStringLiteral("ZfFlag"), 0}};
    QTest::newRow("进货") << BillList{"Lsp_BrowJHForm", {}, "JHForm", "JHFormNO", {"JHMoney"}, none, {}}
                        << QStringList{"进货金额"};
    QTest::newRow("进货退货") << BillList{"Lsp_BrowTHForm", {}, "THForm", "THFormNO", {"THMoney"}, none, {}}
                          << QStringList{"退货金额"};
    QTest::newRow("采购订单") << BillList{"Lsp_BrowOrderForm", {}, "OrderForm", "OrderFormNO", {"OrderMoney"}, none, {}}
                          << QStringList{"订货金额"};
    QTest::newRow("批发销售") << BillList{"Lsp_BrowBSForm", {}, "BSForm", "BSFormNO", {"SaleMoney"}, none, {}}
                          << QStringList{"销售金额"};
    QTest::newRow("批发订单") << BillList{"Lsp_BrowBSOrderForm", {}, "BSOrderForm", "BSOrderFormNo", {"OrderMoney"}, none, {}}
                          << QStringList{"订货金额"};
    QTest::newRow("批发退货") << BillList{"BrowBTForm", {}, "BTForm", "BTFormNO", {"THMoney"}, none, {}}
                          << QStringList{"退货金额"};
    // The procedure's argument and the bills' ToFd are the same "1001"; change them together.
    QTest::newRow("分店调拨") << BillList{"Lsp_BrowFDTransForm", {"1001"}, "FdTransForm", "TransFormNo", {"DcMoney"},
                                      {{"ToFd", "1001"}}, {}}
                          << QStringList{"调拨金额"};
    QTest::newRow("分店返货") << BillList{"Lsp_BrowFHForm", {}, "FdTransForm", "TransFormNo", {"DcMoney"},
                                      {{"AcFormNo", "AC1"}, {"ZfFlag", 0}}, {}}
                          << QStringList{"退货金额"};
    // Each bill gets its own number in TransFormNo as well, through "%no".
    QTest::newRow("分店调拨确认") << BillList{"Lsp_BrowFdACTrans", {""}, "FdAcTransform", "ACFormNo", {"DBMoney"},
                                        {{"TransFormNo", "%no"}}, {}}
                            << QStringList{"调拨金额"};
    QTest::newRow("分店调拨确认 待确认调拨单")
        << BillList{"Lsp_BrowFdACTransFormBydetail", {"", "1000"}, "FdTransFormByFd", "TransFormNo", {"DcMoney"}, waiting, {}}
        << QStringList{"调拨金额"};
    // No header amount is named: the amount comes from one line for each bill, a quantity of 1 at
    // a cost price equal to the amount.
    QTest::newRow("库房调拨") << BillList{"Lsp_BrowTransForm", {}, "TransForm", "TransFormNo", {}, none, "TransFormDetail"}
                          << QStringList{"金额"};
    // Both amount columns get the bill's amount, so both captions are expected to total 18.01.
    QTest::newRow("供货商结款") << BillList{"Lsp_BrowJKForm", {}, "JKForm", "JKFormNO", rest, none, {}} << settle;
    QTest::newRow("供货商按药品结款") << BillList{"Lsp_BrowJKmForm", {}, "jkmform", "jkmformno", rest, none, {}} << settle;
    QTest::newRow("批发结款") << BillList{"Lsp_BrowBJForm", {}, "BJForm", "BJFormNO", rest, none, {}} << settle;
    QTest::newRow("批发按药品结款") << BillList{"Lsp_BrowBJKmForm", {}, "bjkmform", "jkmformno", rest, none, {}} << settle;
}

void TestBillLists::totalsRowSumsEveryAmount()
{
    QFETCH(BillList, bill);
    QFETCH(QStringList, captions);
    TestStore store;
    registerAllWindows();
    Msg::Script script;

    // Two different amounts, so the total 18.01 cannot be mistaken for either bill's own amount.
    const Money amounts[] = {m("12.34"), m("5.67")};
    int n = 0;
    for (const Money amount : amounts) {
        // Pads the counter to 18 digits: the first bill is LS000000000000000001, the second ends
        // in 2.
        const QString no = QStringLiteral("LS%1").arg(++n, 18, 10, QLatin1Char('0'));
        QVariantMap values = bill.fixed;
        // Works on this bill's copy, so bill.fixed still holds "%no" when the second bill is made.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.value() == QStringLiteral("%no"))
                it.value() = no;
        values.insert(bill.key, no);
        for (const QString &col : std::as_const(bill.amounts))
            values.insert(col, amount.toStored());
        try {
            insertRow(conn(), bill.table, values);
            if (!bill.lines.isEmpty())
                insertRow(conn(), bill.lines, {{bill.key, no}, {QStringLiteral("Quantity"), Money::fromInt(1).toStored()},
                                              {QStringLiteral("costprice"), amount.toStored()}});
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    const QString name = bill.list;
    const QVariantList args = bill.args;
    // The prefix of the name decides the way: "Lsp_" names run as procedures with the arguments,
    // any other (BrowBTForm) is opened as a command, without them.
    const frmBrow::Query query = [name, args]() -> RowSet {
        QVariantList a = args;
        return name.startsWith(QLatin1String("Lsp_")) ? Procedures::call(conn(), name, a).rows
                                                       : DataEnv::instance().open(name);
    };
    // Filled while the list is shown and checked only after Init: a failing QCOMPARE inside the
    // lambda would leave just the lambda, with the window still open.
    QStringList seen;
    QVector<Money> kept;
    QVector<Money> rows;
    frmBrow::onShown = [&](frmBrow &w) {
        const FlexGrid *g = w.grdData;
        // Row 0 holds the captions and the last row the totals, so the bills are rows 1 to totals
        // - 1.
        const int totals = g->rows() - 1;
        seen << g->textMatrix(totals, 1);
        // Captions form the outer loop, so entries come in the order of the expected list,
        // wherever the columns stand. A missing column leaves its entry out and a repeated caption
        // adds one; both fail the comparison.
        for (const QString &caption : std::as_const(captions))
            for (int c = 1; c < g->cols(); ++c)
                if (g->textMatrix(0, c) == caption) {
                    seen << caption + QLatin1Char('=') + g->textMatrix(totals, c);
                    kept << g->cellMoney(totals, c);
                    for (int r = 1; r < totals; ++r)
                        rows << g->cellMoney(r, c);
                }
        w.cmdCancel_Click();
    };
    frmBrow::Init(query, QStringLiteral("单据"), QVector<int>(), QVector<int>());
    // The hook is static and refers to this function's locals, so it must be cleared before they
    // go.
    frmBrow::onShown = nullptr;

    // Every amount column of the list has its total in the 合计 row, and
    // the row keeps it as an amount, as it keeps each bill's.
    QStringList expected{QStringLiteral("合计")};
    for (const QString &caption : std::as_const(captions))
        expected << caption + QStringLiteral("=18.01");
    // Compared first: it also proves that kept has one amount for each caption, so the loop below
    // cannot pass by being empty.
    QCOMPARE(seen, expected);
    for (const Money k : std::as_const(kept))
        QCOMPARE(k, m("18.01"));
    // Two bills for each amount column: a settlement list with two captions gives 4.
    QCOMPARE(rows.size(), 2 * captions.size());
    // Either amount is accepted in any row, as the order of the bills in the list is not tested.
    for (const Money r : std::as_const(rows))
        QVERIFY2(r == m("12.34") || r == m("5.67"), qPrintable(r.toString(4)));
}

QTEST_MAIN(TestBillLists)
#include "tst_bill_lists.moc"
