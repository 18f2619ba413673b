// The partner schema on the engine under test: every table and view with the
// columns its callers read, and the search views over a small fixture.
#include "TestSupport.h"
#include "Connection.h"

#include <QtTest>
#include <memory>

// QtTest runs init and cleanup around every data row, not just around each function. Each case
// therefore works on its own TestStore, and the keys inserted by one row are not carried into the
// next by this class.
class TestPartnersSchema : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void columnsExist_data();
    void columnsExist();
    void searchViews();
    void keysRefuseDuplicates_data();
    void keysRefuseDuplicates();

private:
    std::unique_ptr<TestStore> m_store;
    // Only valid between init and cleanup; outside them m_store is null.
    Connection &conn() { return m_store->conn(); }
};

// Each row pairs a table or view with its columns in one comma-separated string, which
// columnsExist passes on whole. A caller that starts reading another column needs that name added
// here.
void TestPartnersSchema::columnsExist_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    // The compiler joins the adjacent literals into one string, so each piece but the last must
    // end with a comma and a space. Without them the last name of one piece and the first of the
    // next would fuse.
    QTest::newRow("GHS") << "GHS"
        << "GHSID, GHSName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, Telephone, Address, THMoney, JHMoney, "
           "SettleMoney, EraseMoney, Memo, GhsType, Yyzz, MediJyzXkz, Gsp, SwDjz, Zlbzxy, Sptmz, YlqxScxkz, "
           "YlqxJyxkz, Wsxkz, Hgghfda, Zltxzm, Ybnsr, Zzjgdmz, Ypscxkz, XkZBh, Yyzzbh, GspGmpBh, HtFrom, HtTo";
    QTest::newRow("GhsYwy") << "GhsYwy" << "GHSID, card, ywyname, telephone, wts";
    QTest::newRow("GhsJsMedi") << "GhsJsMedi" << "ghsid, card, MediId, Jhbaseprice";
    QTest::newRow("Client") << "Client"
        << "ClientID, ClientName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, Telephone, BatchLevel, Address, "
           "SaleMoney, THMoney, SettleMoney, EraseMoney, Memo";
    QTest::newRow("FdInfo") << "FdInfo"
        << "fdid, fdname, address, telephone, iporwebname, fdtype, localflag, FdDatabase, Loginname, PWD, "
           "DataPort, TimeOut, memo";
    QTest::newRow("StockList") << "StockList" << "StockID, StockName, StockType, Memo";
    QTest::newRow("HyInfo") << "HyInfo"
        << "HyId, HyName, Sex, CsDate, CardId, TelePhone, Address, HyXfMoney, HyJf, Createdate, UsingFlag, "
           "UserId, fdid, memo";
    QTest::newRow("HyRZk") << "HyRZk" << "hydate, HyZk, begintime, endtime, sbjf, flag";
    QTest::newRow("StockLimit") << "StockLimit" << "MediID, UnitID, HiLimit, LowLimit";
    QTest::newRow("ChangePriceForm") << "ChangePriceForm" << "CSPFormNo, CreateDate, UserID, CheckerID, Memo, FdId";
    QTest::newRow("ChangePriceFormDetail") << "ChangePriceFormDetail"
        << "CSPFormNo, MediID, UnitID, OldSalePrice, NewSalePrice, OldBatchPrice, NewBatchPrice, OldBatchPrice1, "
           "NewBatchPrice1, OldBatchPrice2, NewBatchPrice2, JhPrice, StockQuan";
    QTest::newRow("FdMediPriceInfo") << "FdMediPriceInfo"
                                     << "fdid, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2";
    QTest::newRow("FdMediPrice_tmp") << "FdMediPrice_tmp"
                                     << "MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2";
    // The two search views go through the same probe as the tables.
    QTest::newRow("vGHSInfo") << "vGHSInfo" << "GHSID, GHSName, HelpCode, LinkMan, Telephone";
    QTest::newRow("vclientInfo") << "vclientInfo" << "ClientID, ClientName, HelpCode, BatchLevel, LinkMan, Telephone";
}

void TestPartnersSchema::columnsExist()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    // Zero is the only result that passes.
    QCOMPARE(probeColumns(conn(), table, columns), 0);
}

void TestPartnersSchema::searchViews()
{
    Connection &c = conn();
    // The two suppliers share no leading letters in their help codes, so a prefix search can tell
    // them apart.
    c.exec("INSERT INTO GHS (GHSID, GHSName, HelpCode) VALUES (?, ?, ?)", {"G0001", "国药控股", "GYKG"});
    c.exec("INSERT INTO GHS (GHSID, GHSName, HelpCode) VALUES (?, ?, ?)", {"G0002", "九州通医药", "JZTYY"});
    c.exec("INSERT INTO Client (ClientID, ClientName, HelpCode, BatchLevel) VALUES (?, ?, ?, ?)",
           {"C0001", "仁和诊所", "RHZS", 2});
    // The same prefix goes to all three columns, as from a single search box. JZ% fits neither the
    // codes G0001 and G0002 nor the Chinese names, so the one hit must come from the help code
    // JZTYY.
    const RowSet g = c.query("SELECT GHSID, GHSName FROM vGHSInfo WHERE GHSID LIKE ? OR HelpCode LIKE ? "
                             "OR GHSName LIKE ? ORDER BY GHSID",
                             {"JZ%", "JZ%", "JZ%"});
    QCOMPARE(g.count(), 1);
    QCOMPARE(g.text(0, "GHSName"), QString("九州通医药"));
    // The leading wildcard matters here: HZ stands inside RHZS, so a plain prefix search would
    // miss the client.
    const RowSet cl = c.query("SELECT ClientID, ClientName, BatchLevel FROM vclientInfo WHERE HelpCode LIKE ?",
                              {"%HZ%"});
    QCOMPARE(cl.count(), 1);
    QCOMPARE(cl.value(0, "BatchLevel").toInt(), 2);
}

void TestPartnersSchema::keysRefuseDuplicates_data()
{
    // The statements carry fixed literal keys, so running one twice repeats its key. The salesman
    // row repeats both GHSID and card and does not show which of them makes up the key.
    QTest::addColumn<QString>("insert");
    QTest::newRow("supplier") << "INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', 'x')";
    QTest::newRow("client") << "INSERT INTO Client (ClientID, ClientName) VALUES ('C1', 'x')";
    QTest::newRow("warehouse") << "INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', 'x', 0)";
    QTest::newRow("member") << "INSERT INTO HyInfo (HyID, HyName) VALUES ('8001', 'x')";
    QTest::newRow("salesman") << "INSERT INTO GhsYwy (GHSID, card, ywyname) VALUES ('G1', '110', 'x')";
}

void TestPartnersSchema::keysRefuseDuplicates()
{
    QFETCH(QString, insert);
    // The first insert stands outside the exception check. A wrong column name would fail the test
    // here instead of passing for a refused duplicate.
    conn().exec(insert);
    QVERIFY_THROWS_EXCEPTION(std::exception, conn().exec(insert));
}

QTEST_GUILESS_MAIN(TestPartnersSchema)
#include "tst_partnersschema.moc"
