// The stock comparison and company stock windows against two store
// databases: this branch and the head office its "1000" row points at.
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmSearchMedi.h"
#include "FrmStockToStock.h"
#include "Globals.h"
#include "MessageService.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <memory>

namespace {
// The parse result is dereferenced unchecked, so text has to be a literal that Money::parse
// accepts.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// A fixed day shared by the snapshot rows and the searches, so the expected rows don't depend on
// when the tests run.
const QDate Day(2026, 5, 10);
const QString Secret = QStringLiteral("Hq#Pw-7731");

// Drugs of the head office: rule [盒]x12片.
void addDrug(Connection &c, const QString &id, const QString &name, const QString &help)
{
    // The rule id follows from the drug id, "2001" giving "R2001", so drugs with different ids
    // never share a rule.
    const QString rule = QStringLiteral("R") + id;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {rule, QStringLiteral("[盒]x12片 ") + id});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, 'PI', 1, ?, 0)"),
           {rule, m("1").toStored()});
    // Level 2 holds 12 of level 1 and carries the base flag. 盒 is thus both base and largest unit,
    // and 24 片 read as 2 盒 in the windows.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, 'HE', 2, ?, 1)"),
           {rule, m("12").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, UnitConvertID, "
                          "DefaultUnit) VALUES (?, ?, 'F1', ?, ?, '010101', '10ml', ?, 'HE')"),
           {id, name, help, QStringLiteral("N") + id, rule});
}

// A snapshot row: `pieces` 片 of the drug in a store's warehouse "1".
void snapshot(Connection &c, const QString &fd, const QString &medi, const QString &batch, int pieces)
{
    // BaseConvert and MaxConvert get the same quotient because 盒 is base and largest at once: 6
    // pieces are stored as 6, 0.5 and 0.5.
    const Money min = Money::fromInt(pieces);
    c.exec(QStringLiteral("INSERT INTO StockByFd (Fdid, createdate, StockID, MediID, BatchNo, usefuldate, MinConvert, "
                          "BaseConvert, MaxConvert) VALUES (?, ?, '1', ?, ?, ?, ?, ?, ?)"),
           {fd, Day.toString(QStringLiteral("yyyy-MM-dd")), medi, batch, QDate(2028, 1, 31), min.toStored(),
            (min / m("12")).toStored(), (min / m("12")).toStored()});
}

// Turns the chosen columns into one "a|b|c" string per row, in grid order. Row 0 is left out as
// the heading, and a row that is blank in all the chosen columns is dropped, so an empty grid
// gives an empty list.
QStringList gridRows(FlexGrid *g, const QVector<int> &cols)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r) {
        QStringList cells;
        for (int c : cols)
            cells << g->textMatrix(r, c);
        // The cells are joined without a separator for this test, since a blank row joined with
        // bars would still be "||".
        if (!cells.join(QString()).isEmpty())
            out << cells.join(QLatin1Char('|'));
    }
    return out;
}
}

class TestStockCompare : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void comparisonFromSnapshots();
    void noStoreChosen();
    void liveSearchAtHeadOffice();
    void snapshotSearchAtBranch_data();
    void snapshotSearchAtBranch();
    void unreachableHeadOffice();

private:
    void pointHeadOffice(const QString &server, const QString &port, const QString &password);
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<TestDb> m_ho;
    std::unique_ptr<Connection> m_hoConn;
};

// Fills the head office through a connection of its own, then replaces the branch's store list and
// points its "1000" row at that database. Qt Test runs this before each test function and each
// data row, so no test sees another's stock.
void TestStockCompare::init()
{
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    m_ho = std::make_unique<TestDb>(QStringLiteral("ho"));
    m_hoConn = std::make_unique<Connection>(QStringLiteral("ho-setup"));
    m_ho->migrate(*m_hoConn);
    Connection &h = *m_hoConn;
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("HE:盒")})
        h.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    h.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    h.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    h.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', '零售一柜(西药)', 0)"));
    h.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('4', '中心药库', 2)"));
    addDrug(h, QStringLiteral("2001"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("AMXLJN"));
    // The only drug here with a percent sign in its name, which the "a literal %" search relies
    // on. No name or help code has an underscore.
    addDrug(h, QStringLiteral("2002"), QStringLiteral("维C 10%溶液"), QStringLiteral("WCRY"));
    addDrug(h, QStringLiteral("2003"), QStringLiteral("阿司匹林片"), QStringLiteral("ASPLP"));
    // Snapshots: branch 1002 and this branch 1001 on the day, 1002 also a day before.
    snapshot(h, QStringLiteral("1002"), QStringLiteral("2001"), QStringLiteral("B1"), 12);
    // The second batch makes 24 片 of drug 2001 at store 1002: the comparison shows one row of
    // 2.000, the branch search two rows of 1.000.
    snapshot(h, QStringLiteral("1002"), QStringLiteral("2001"), QStringLiteral("B2"), 12);
    snapshot(h, QStringLiteral("1002"), QStringLiteral("2002"), QStringLiteral("C1"), 6);
    snapshot(h, QStringLiteral("1001"), QStringLiteral("2001"), QStringLiteral("B1"), 60);
    // Drug 2003 is held by this branch only and 2002 by store 1002 only, so the comparison has to
    // start from the drugs of both stores.
    snapshot(h, QStringLiteral("1001"), QStringLiteral("2003"), QStringLiteral("D1"), 24);
    // Live stock of the head office.
    StockLedger(h).add(StockLine{QStringLiteral("4"), QStringLiteral("2001"), QStringLiteral("H7"), QDate(2027, 9, 30), m("7"),
                                 QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});

    Connection &c = DataEnv::instance().Conn();
    // Rows already in the table would spoil the count of three stores that the comparison test
    // expects.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    for (const QString &fd : {QStringLiteral("1000:总店"), QStringLiteral("1001:一分店"), QStringLiteral("1002:二分店")})
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName) VALUES (?, ?)"), {fd.section(':', 0, 0), fd.section(':', 1)});
    // Comes after the inserts, as it updates the "1000" row and would change nothing without it.
    pointHeadOffice(m_ho->values().server, m_ho->values().port, m_ho->values().password);
    gShopId = QStringLiteral("1001");
}

void TestStockCompare::cleanup()
{
    // The global remote connection outlives a test, so it is closed before the database it may
    // point at goes away; the setup connection is likewise released before m_ho.
    gRemoteConn().close();
    m_hoConn.reset();
    m_ho.reset();
    m_store.reset();
    gSysPara = SysParaInfo();
}

// Database and user are taken from m_ho whatever is passed, so a caller varies just the server,
// port and password.
void TestStockCompare::pointHeadOffice(const QString &server, const QString &port, const QString &password)
{
    const ConnValues &v = m_ho->values();
    DataEnv::instance().Conn().exec(
        QStringLiteral("UPDATE FdInfo SET iporwebname = ?, FdDatabase = ?, Loginname = ?, PWD = ?, DataPort = ?, TimeOut = 5 "
                       "WHERE FdID = '1000'"),
        {server, v.database, v.user, password, port});
}

void TestStockCompare::comparisonFromSnapshots()
{
    Msg::Script script;
    FrmStockToStock w;
    QCOMPARE(w.DtpDate->date(), QDate::currentDate().addDays(-1));
    QCOMPARE(w.CmbFdid->count(), 3);
    w.CmbFdid->setCurrentIndex(w.CmbFdid->findText(QStringLiteral("1002-二分店")));
    w.DtpDate->setDate(Day);
    // Column 7 is the chosen store and column 8 this branch. For drug 2001 that is (12 + 12) / 12
    // = 2.000 against 60 / 12 = 5.000.
    w.CmdSearch_Click();
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    // Base units (盒); 0 where a store has none.
    QCOMPARE(gridRows(w.grdData, {1, 3, 6, 7, 8}),
             (QStringList{QStringLiteral("2001|阿莫西林胶囊|盒|2.000|5.000"), QStringLiteral("2002|维C 10%溶液|盒|0.500|0.000"),
                          QStringLiteral("2003|阿司匹林片|盒|0.000|2.000")}));
    QCOMPARE(w.grdData->textMatrix(1, 5), QStringLiteral("华康药厂"));

    // Another day: nothing.
    w.DtpDate->setDate(Day.addDays(1));
    // The window still shows the three rows of the first search, so this also checks that a search
    // without a result empties the grid.
    w.CmdSearch_Click();
    QVERIFY(gridRows(w.grdData, {1, 7, 8}).isEmpty());
}

void TestStockCompare::noStoreChosen()
{
    Msg::Script script;
    FrmSearchMedi w;
    w.CmbFdid->setCurrentIndex(-1);
    w.CmdSearch_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择分店编号！")});
    // The missing choice has to be noticed before the remote connection is opened.
    QVERIFY(!gRemoteConn().isOpen());
}

void TestStockCompare::liveSearchAtHeadOffice()
{
    Msg::Script script;
    FrmSearchMedi w;
    w.CmbFdid->setCurrentIndex(w.CmbFdid->findText(QStringLiteral("1000-总店")));
    // Typed in small letters while the stored help code is AMXLJN, so the match must ignore case.
    w.txtMediInfo->setText(QStringLiteral("amx"));
    // Return in the field starts the search; the button is not clicked in this test.
    QTest::keyClick(w.txtMediInfo, Qt::Key_Return);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    // The head office database also holds snapshots of drug 2001. Only the live row may appear,
    // told apart by warehouse 4, batch H7 and its own expiry.
    QCOMPARE(gridRows(w.grdData, {1, 2, 4, 7, 8, 9}),
             QStringList{QStringLiteral("4-中心药库|2001|阿莫西林胶囊|7.000|H7|2027-09-30")});
}

void TestStockCompare::snapshotSearchAtBranch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");   // drug|batch|quantity
    QTest::newRow("everything") << "" << QStringList{"2001|B1|1.000", "2001|B2|1.000", "2002|C1|0.500"};
    QTest::newRow("help code") << "AMX" << QStringList{"2001|B1|1.000", "2001|B2|1.000"};
    // Taken as a wildcard, the sign would match everything and bring back all three rows.
    QTest::newRow("a literal %") << "%" << QStringList{"2002|C1|0.500"};
    // As a wildcard an underscore matches any one character; taken literally it occurs in no drug,
    // so nothing is listed.
    QTest::newRow("a literal _") << "_" << QStringList{};
}

void TestStockCompare::snapshotSearchAtBranch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    Msg::Script script;
    FrmSearchMedi w;
    w.CmbFdid->setCurrentIndex(w.CmbFdid->findText(QStringLiteral("1002-二分店")));
    w.DtpDate->setDate(Day);
    w.txtMediInfo->setText(typed);
    w.CmdSearch_Click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(gridRows(w.grdData, {2, 8, 7}), rows);
    // Row 1 is the first data row and can be checked only when the search is expected to find
    // something.
    if (!rows.isEmpty()) {
        QCOMPARE(w.grdData->textMatrix(1, 1), QStringLiteral("1-零售一柜(西药)"));
        QCOMPARE(w.grdData->textMatrix(1, 9), QStringLiteral("2028-01-31"));
    }
}

void TestStockCompare::unreachableHeadOffice()
{
    // Replaces the working address set by init with a local port where no database is expected, so
    // opening the connection fails.
    pointHeadOffice(QStringLiteral("127.0.0.1"), QStringLiteral("1"), Secret);
    Msg::Script script;
    FrmStockToStock w;
    w.CmbFdid->setCurrentIndex(w.CmbFdid->findText(QStringLiteral("1002-二分店")));
    w.CmdSearch_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！")});
    // Indexing is allowed here because the comparison above ends the test unless exactly one
    // message was shown.
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    for (const Msg::Request &r : script.shown())
        QVERIFY(!r.text.contains(Secret) && !r.title.contains(Secret));
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    // The log need not exist; if it does, the password must not be in it.
    if (log.open(QIODevice::ReadOnly))
        QVERIFY(!QString::fromUtf8(log.readAll()).contains(Secret));
    QVERIFY(gridRows(w.grdData, {1}).isEmpty());
}

QTEST_MAIN(TestStockCompare)
#include "tst_stock_compare.moc"
