// The drug master data schema on the engine under test: every table and view
// with the columns its callers read, and the views' derived columns.
#include "Connection.h"
#include "Money.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

// Runs plain SQL through the connection of a TestStore and compares the answers with literal
// values. Qt Test calls init() and cleanup() around each test and each data row, so the inserts of
// one row are gone before the next. The column lists are probed on an unfilled store; the derived
// view columns and the duplicate refusals first call fixture() for drug 1001 and its unit rule.
// The sales level test inserts a bare drug 2001 of its own.
class TestDrugsSchema : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void columnsExist_data();
    void columnsExist();
    void viewsDeriveFromRule();
    void salesLevelFlag_data();
    void salesLevelFlag();
    void drugCodeIsUnique();

private:
    // Kept out of the slots section, because Qt Test runs the private slots as tests. A test that
    // needs the drug calls it first, once per store, since a second call would repeat the codes.
    void fixture();
    // Null outside init() to cleanup(). Qt Test runs the _data functions before init(), so they
    // must not touch the store.
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return m_store->conn(); }
};

// One row per table or view, with the columns as a comma-separated list. Views go through the same
// probe as tables. A column that a caller starts to read belongs in its row here.
void TestDrugsSchema::columnsExist_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("MediInfo") << "MediInfo"
        << "MediID, MediName, EMediName, LMediName, FactID, HelpWord1, HelpWord2, HelpWord3, ClassID, TypeID, "
           "Spec, UnitConvertID, DefaultUnit, BatchSale, IsBind, MaxCostPrice, BaseCostPrice, MinCostPrice, "
           "MaxUnitID, BaseUnitID, MinUnitID, AllowNo, Memo, CustomID, SaleType, YHMonth, Hwh, HyJf, Xq, Tcbl, "
           "JyFs, Stock, Ypzcz, Gmp, SbZcz, Bzh, Sms, HpJ, Wjpw, Zlbz, CfLb, Eth_Id, Eth_UnitCode, LsGz, CbBl, "
           "UserID, CreateDate";
    QTest::newRow("MediPriceInfo") << "MediPriceInfo" << "MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2";
    QTest::newRow("MediPriceByFd") << "MediPriceByFd"
                                   << "fdid, mediid, unitid, saleprice, batchprice, batchprice1, batchprice2";
    QTest::newRow("MediClass") << "MediClass" << "ClassID, ClassName";
    QTest::newRow("MediUnit") << "MediUnit" << "UnitID, UnitName";
    QTest::newRow("UnitConvertForm") << "UnitConvertForm" << "UnitConvertID, Name, HelpCode";
    QTest::newRow("UnitConvertDetail") << "UnitConvertDetail" << "UnitConvertId, UnitID, Levels, Quantity, IsBase";
    QTest::newRow("MediType") << "MediType" << "TypeID, TypeName, typecode";
    QTest::newRow("Factory") << "Factory"
                             << "FactoryID, FactoryName, ShortName, Memo, Xkzbh, xkzyxq, YyZzBh, YyZyxq, GMpZsBh, GmpZsYxq";
    QTest::newRow("Ethicals") << "Ethicals"
                              << "eth_id, eth_tym, eth_spm, eth_gg, eth_sccj, eth_pzwh, eth_orbit, eth_unitcode";
    QTest::newRow("DeductMedi") << "DeductMedi"
        << "MediID, UnitID, DeductMoney, StartTime, EndTime, ControlType, ControlQuan, basemoney, quantity, fdid";
    QTest::newRow("GroupMedi") << "GroupMedi"
                               << "ParentMediID, ChildMediID, UnitID, Quantity, MaxConvert, BaseConvert, MinConvert";
    // The row name is a label for the test output; the probe uses the value after it. Here the two
    // differ in case, and the table has a column with the table's own name.
    QTest::newRow("baserate") << "BaseRate" << "MediId, BaseRate";
    QTest::newRow("vMediInfo") << "vMediInfo"
        << "MediID, MediName, Spec, HelpWord1, HelpWord2, HelpWord3, ClassID, ClassInfo, FactoryName, "
           "FactoryInfo, BatchSale, IsBind, CustomID, baseunit, DefaultUnit, UnitName, LsGz, Name";
    QTest::newRow("vMediInfoUnit") << "vMediInfoUnit" << "MediID, UnitID, UnitName, Levels, Quantity, IsBase";
    QTest::newRow("VBrowMediSaleDj") << "VBrowMediSaleDj" << "MediID, HelpWord2, xsflag";
}

void TestDrugsSchema::columnsExist()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    // Zero is the passing answer of the probe, so a new row needs no change here.
    QCOMPARE(probeColumns(conn(), table, columns), 0);
}

// One drug under the rule 盒x10板x12[片]: 片 is the base level.
void TestDrugsSchema::fixture()
{
    Connection &c = conn();
    c.exec("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '抗生素')");
    c.exec("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F001', '华北制药', 'HBZY')");
    c.exec("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES ('01', '胶囊剂', 'J')");
    // The codes run from the smallest unit up, and the rule below uses the same order for its
    // levels.
    c.exec("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', '片'), ('02', '板'), ('03', '盒')");
    c.exec("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('P001', '盒x10板x12[片]', 'HBP')");
    // Quantity counts units of the level below: 12 片 make one 板 and 10 板 make one 盒, so a 盒 holds
    // 10 x 12 = 120 片. Level 1 has nothing below it and carries 1. The amounts are bound in the
    // stored form of Money, the form that fromStored reads back.
    c.exec("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)",
           {"P001", "01", 1, Money::fromInt(1).toStored(), 1});
    c.exec("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)",
           {"P001", "02", 2, Money::fromInt(12).toStored(), 0});
    c.exec("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)",
           {"P001", "03", 3, Money::fromInt(10).toStored(), 0});
    // DefaultUnit is 盒 while the base level is 片, so a view that mixed up the two units would fail
    // the test. CustomID and BatchSale are left out, so that their defaults can be checked.
    c.exec("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, TypeID, Spec, "
           "UnitConvertID, DefaultUnit) VALUES ('1001', '阿莫西林胶囊', 'F001', 'AMXLJN', 'A10001', '010101', "
           "'01', '0.25g*24粒', 'P001', '03')");
}

void TestDrugsSchema::viewsDeriveFromRule()
{
    fixture();
    const RowSet v = conn().query("SELECT ClassInfo, FactoryInfo, FactoryName, baseunit, UnitName, Name, "
                                  "DefaultUnitName, CustomID, BatchSale FROM vMediInfo WHERE MediID = ?",
                                  {"1001"});
    // The rule has three levels, yet the drug must come back as one row; a join that let each
    // level through would give three.
    QCOMPARE(v.count(), 1);
    // Code and name are joined by a dash, here 010101 and 抗生素; FactoryInfo and baseunit follow the
    // same pattern.
    QCOMPARE(v.value(0, "ClassInfo").toString(), QString("010101-抗生素"));
    QCOMPARE(v.value(0, "FactoryInfo").toString(), QString("F001-华北制药"));
    QCOMPARE(v.value(0, "baseunit").toString(), QString("01-片"));
    // UnitName is the base unit's name, not the default unit's, which has its own column
    // DefaultUnitName.
    QCOMPARE(v.value(0, "UnitName").toString(), QString("片"));
    QCOMPARE(v.value(0, "Name").toString(), QString("盒x10板x12[片]"));
    QCOMPARE(v.value(0, "DefaultUnitName").toString(), QString("盒"));
    // Defaults of a drug saved without them.
    QCOMPARE(v.value(0, "CustomID").toString(), QString("否"));
    // The insert names no BatchSale, so the 1 comes from the schema or the view.
    QCOMPARE(v.value(0, "BatchSale").toInt(), 1);

    // Sorting by Levels makes row index equal level minus one: 0 is 片, 1 is 板 and 2 is 盒.
    const RowSet u = conn().query("SELECT UnitID, UnitName, Levels, Quantity, IsBase FROM vMediInfoUnit "
                                  "WHERE MediID = ? ORDER BY Levels",
                                  {"1001"});
    QCOMPARE(u.count(), 3);
    QCOMPARE(u.value(2, "UnitName").toString(), QString("盒"));
    // Read back through Money, so the comparison is of amounts and does not depend on how the
    // engine prints a decimal.
    QCOMPARE(Money::fromStored(u.value(1, "Quantity")), Money::fromInt(12));
    QCOMPARE(u.value(0, "IsBase").toInt(), 1);
}

void TestDrugsSchema::salesLevelFlag_data()
{
    // A QVariant rather than a QString, so that the row "none" can pass no value at all instead of
    // an empty text.
    QTest::addColumn<QVariant>("helpWord2");
    QTest::addColumn<QString>("flag");
    QTest::newRow("A") << QVariant("A10001") << "A";
    QTest::newRow("Z") << QVariant("B00012") << "Z";
    QTest::newRow("D") << QVariant("C40003") << "D";
    QTest::newRow("none") << QVariant() << "";
    QTest::newRow("short") << QVariant("7") << "";
}

void TestDrugsSchema::salesLevelFlag()
{
    QFETCH(QVariant, helpWord2);
    QFETCH(QString, flag);
    // The drug has no maker, class or unit rule. The three rows with a flag therefore also need
    // the view to return such a bare drug.
    conn().exec("INSERT INTO MediInfo (MediID, MediName, HelpWord2) VALUES (?, ?, ?)",
                {"2001", "测试药", helpWord2});
    // A null flag turns into an empty text here, so the rows "none" and "short" accept either null
    // or empty.
    QCOMPARE(conn().scalar("SELECT xsflag FROM VBrowMediSaleDj WHERE MediID = ?", {"2001"}).toString(), flag);
}

void TestDrugsSchema::drugCodeIsUnique()
{
    fixture();
    // Any std::exception passes, so the test does not depend on the engine's own error class.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             conn().exec("INSERT INTO MediInfo (MediID, MediName) VALUES ('1001', 'x')"));
    // Level 4 is not used in P001, so what repeats is the pair of rule P001 and unit 01, not the
    // level.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             conn().exec("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels) "
                                         "VALUES ('P001', '01', 4)"));
}

// No widget is used, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestDrugsSchema)
#include "tst_drugsschema.moc"
