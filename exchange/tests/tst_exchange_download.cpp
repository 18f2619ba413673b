// The download of the head office's data into a branch, on the engine under
// test with both stores as databases of their own: the full update by store
// type, the price list of a store without prices, the own-store mark, a head
// office without rows, a failing table, the differential update and the pull
// of waiting price changes.
#include "BranchDownload.h"
#include "DownloadFixture.h"

#include <QDir>
#include <QtTest>

using namespace DownloadFixture;
using BranchDownload::Box;

namespace {
BranchDownload::Options options(QSet<Box> boxes, short storeType = 0)
{
    BranchDownload::Options o;
    o.boxes = std::move(boxes);
    o.storeId = Store;
    o.storeType = storeType;
    o.acceptFolder = Exchange::acceptFolder();
    o.rwFrom = QDate(2026, 6, 1);
    return o;
}

const QString Drugs = QStringLiteral("SELECT MediID, MediName, MaxCostPrice, BaseCostPrice, MinCostPrice FROM MediInfo "
                                     "ORDER BY MediID");
const QString Prices = QStringLiteral("SELECT MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM %1 %2 "
                                      "ORDER BY 1, 2");

QString byFd(Connection &head, const QString &store = Store)
{
    return dump(head, Prices.arg(QStringLiteral("MediPriceByFd"), QStringLiteral("WHERE FdID = ?")), {store});
}

QString ownPrices(Connection &c)
{
    return dump(c, Prices.arg(QStringLiteral("MediPriceInfo"), QString()));
}

QStringList flagged(Connection &c)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1 ORDER BY FdID"));
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("FdID"));
    return out;
}

int count(const QString &text, const QString &part)
{
    return static_cast<int>(text.count(part));
}
}

class TestExchangeDownload : public QObject {
    Q_OBJECT
private slots:
    void fullUpdateByStoreType_data();
    void fullUpdateByStoreType();
    void firstPriceListIsTheHeadOfficesOwn();
    void emptyHeadOfficeResultKeepsTheTable();
    void tasksFromTheChosenDay();
    void failingTableStaysAsItWas();
    void failingStoresKeepTheirPasswordsOutOfTheLog();
    void differentialAddsMissingRowsOnly_data();
    void differentialAddsMissingRowsOnly();
    void pricePullMovesAndDeletesWhatItMoved();
};

void TestExchangeDownload::fullUpdateByStoreType_data()
{
    QTest::addColumn<short>("storeType");
    QTest::newRow("branch") << short(0);
    QTest::newRow("head office") << short(1);
    QTest::newRow("franchise") << short(2);
    QTest::newRow("no FdInfo row") << short(-1);
}

// A branch takes drugs and last purchase prices, the head office neither, a
// franchise store the drugs with its own cost prices (0 for a drug new to
// it). Prices come from the head office's list of this store; exactly the
// own store is marked; nothing stays in the folder. A store without its
// FdInfo row downloads as the head office.
void TestExchangeDownload::fullUpdateByStoreType()
{
    QFETCH(short, storeType);
    const bool headOffice = storeType == 1 || storeType < 0;
    Stores s;
    const QString drugsBefore = dump(s.branch, Drugs);
    const QString infoBefore = table(s.branch, QStringLiteral("MediInfo"));
    const QString lastBefore = table(s.branch, QStringLiteral("MediLastJhPrice"));
    QStringList labels;
    auto o = options({Box::MediInfo, Box::MediPrice, Box::FdInfo}, storeType);
    o.progress = [&](const QString &label, int, int) {
        if (!label.isEmpty() && !labels.contains(label))
            labels << label;
    };

    BranchDownload::fullUpdate(s.branch, s.head, o);

    QCOMPARE(table(s.branch, QStringLiteral("MediClass")), table(s.head, QStringLiteral("MediClass")));
    QCOMPARE(table(s.branch, QStringLiteral("BaseRate")), table(s.head, QStringLiteral("BaseRate")));
    QCOMPARE(table(s.branch, QStringLiteral("UnitConvertDetail")), table(s.head, QStringLiteral("UnitConvertDetail")));
    if (storeType == 0) {
        QCOMPARE(table(s.branch, QStringLiteral("MediInfo")), table(s.head, QStringLiteral("MediInfo")));
        QCOMPARE(table(s.branch, QStringLiteral("MediLastJhPrice")), table(s.head, QStringLiteral("MediLastJhPrice")));
    } else if (headOffice) {
        QCOMPARE(table(s.branch, QStringLiteral("MediInfo")), infoBefore);
        QCOMPARE(table(s.branch, QStringLiteral("MediLastJhPrice")), lastBefore);
    } else {
        QCOMPARE(dump(s.branch, Drugs),
                 QStringLiteral("D1|药品D1|50000|60000|70000\nD2|药品D2|0|0|0"));
        QCOMPARE(table(s.branch, QStringLiteral("MediLastJhPrice")), lastBefore);
        QCOMPARE(dump(s.branch, QStringLiteral("SELECT Memo, CreateDate FROM MediInfo ORDER BY MediID")),
                 dump(s.head, QStringLiteral("SELECT Memo, CreateDate FROM MediInfo ORDER BY MediID")));
    }
    QVERIFY(headOffice || dump(s.branch, Drugs) != drugsBefore);
    QCOMPARE(ownPrices(s.branch), byFd(s.head));
    QCOMPARE(flagged(s.branch), QStringList{Store});
    // Confirmations need the stores' connection values as stored.
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT FdID, PWD, FdType FROM FdInfo ORDER BY FdID")),
             dump(s.head, QStringLiteral("SELECT FdID, PWD, FdType FROM FdInfo ORDER BY FdID")));
    QVERIFY(labels.contains(QStringLiteral("正在更新药品分类，请等待")));
    QVERIFY(labels.contains(QStringLiteral("正在更新分店信息请等待")));
    QCOMPARE(labels.contains(QStringLiteral("正在更新药品，请等待")), !headOffice);
    QCOMPARE(QDir(Exchange::acceptFolder()).entryList(QDir::Files), QStringList());
}

// A store without prices starts from the head office's own list; the next
// download brings the head office's prices of this store.
void TestExchangeDownload::firstPriceListIsTheHeadOfficesOwn()
{
    Stores s;
    s.branch.exec(QStringLiteral("DELETE FROM MediPriceInfo"));
    const auto o = options({Box::MediPrice});
    BranchDownload::fullUpdate(s.branch, s.head, o);
    QCOMPARE(table(s.branch, QStringLiteral("MediPriceInfo")), table(s.head, QStringLiteral("MediPriceInfo")));
    QVERIFY(ownPrices(s.branch) != byFd(s.head));
    BranchDownload::fullUpdate(s.branch, s.head, o);
    QCOMPARE(ownPrices(s.branch), byFd(s.head));
}

// Nothing sent is no reason to empty a table.
void TestExchangeDownload::emptyHeadOfficeResultKeepsTheTable()
{
    Stores s;
    s.branch.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk) VALUES (8, 95)"));
    s.branch.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime) VALUES ('D1', 'HE', ?, "
                                 "'2026-01-01')"),
                  {money("0.5")});
    s.branch.exec(QStringLiteral("INSERT INTO FdMediPrice_tmp (MediID, UnitID, SalePrice) VALUES ('D1', 'HE', ?)"),
                  {money("11")});
    s.head.exec(QStringLiteral("DELETE FROM MediPriceByFd WHERE FdID = ?"), {Store});
    const QStringList tables{QStringLiteral("HyRZk"), QStringLiteral("DeductMedi"), QStringLiteral("FdMediPrice_tmp"),
                             QStringLiteral("MediPriceInfo")};
    QStringList before;
    for (const QString &t : tables)
        before << table(s.branch, t);

    BranchDownload::fullUpdate(s.branch, s.head,
                               options({Box::Hyr, Box::TcMedi, Box::MediChangePrice, Box::MediPrice}));

    for (int i = 0; i < tables.size(); ++i)
        QCOMPARE(table(s.branch, tables[i]), before[i]);
    QCOMPARE(s.errorLog(), QString());
}

// The branch's tasks from the chosen day on are the head office's of this
// store; its earlier ones stay.
void TestExchangeDownload::tasksFromTheChosenDay()
{
    Stores s;
    const QString insert = QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, StartTime, EndTime) "
                                          "VALUES (?, ?, 'HE', ?, ?, ?)");
    s.head.exec(insert, {Store, QStringLiteral("D1"), money("10"), QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31")});
    s.head.exec(insert, {Store, QStringLiteral("D1"), money("20"), QStringLiteral("2026-07-01"), QStringLiteral("2026-07-31")});
    s.head.exec(insert, {Store, QStringLiteral("D2"), money("30"), QStringLiteral("2026-06-01"), QStringLiteral("2026-06-30")});
    s.head.exec(insert, {QStringLiteral("1002"), QStringLiteral("D1"), money("40"), QStringLiteral("2026-07-01"),
                         QStringLiteral("2026-07-31")});
    s.branch.exec(insert, {Store, QStringLiteral("D2"), money("5"), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30")});
    s.branch.exec(insert, {Store, QStringLiteral("D2"), money("6"), QStringLiteral("2026-08-01"), QStringLiteral("2026-08-31")});

    BranchDownload::fullUpdate(s.branch, s.head, options({Box::Rw}));

    QCOMPARE(dump(s.branch, QStringLiteral("SELECT FdID, MediID, Quantity FROM FdRwMang ORDER BY StartTime")),
             QStringLiteral("1001|D2|50000\n1001|D2|300000\n1001|D1|200000"));
}

// A table whose replay fails stays as it was and the caller hears of it; the
// tables before it stay done, those after it are not touched.
void TestExchangeDownload::failingTableStaysAsItWas()
{
    Stores s;
    s.branch.execScript(QStringLiteral("CREATE UNIQUE INDEX UX_Test_ClassName ON MediClass (ClassName)"));
    s.head.exec(QStringLiteral("UPDATE MediClass SET ClassName = '西药'"));
    const QString classes = table(s.branch, QStringLiteral("MediClass"));
    const QString drugs = table(s.branch, QStringLiteral("MediInfo"));
    bool hidden = false;
    auto o = options({Box::MediInfo});
    o.progress = [&](const QString &label, int, int maximum) { hidden = label.isEmpty() && maximum == 0; };

    bool thrown = false;
    try {
        BranchDownload::fullUpdate(s.branch, s.head, o);
    } catch (const DbError &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(table(s.branch, QStringLiteral("BaseRate")), table(s.head, QStringLiteral("BaseRate")));
    QCOMPARE(table(s.branch, QStringLiteral("MediClass")), classes);
    QCOMPARE(table(s.branch, QStringLiteral("MediInfo")), drugs);
    QVERIFY(hidden);
    QCOMPARE(count(s.errorLog(), QStringLiteral("模块名：  MediClass\\数据更新")), 1);
}

// The stores' passwords travel as stored, but a failing replay of the stores
// shows none of them in what it raises or logs.
void TestExchangeDownload::failingStoresKeepTheirPasswordsOutOfTheLog()
{
    Stores s;
    // The refusal quotes the failing row where the engine does so.
    if (s.branch.engine() == Engine::Postgres)
        s.branch.execScript(QStringLiteral("ALTER TABLE FdInfo ADD CONSTRAINT CK_Test_FdName CHECK (FdName <> '加盟店')"));
    else
        s.branch.execScript(QStringLiteral("CREATE TRIGGER TR_Test_FdName BEFORE INSERT ON FdInfo WHEN NEW.FdName = '加盟店' "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QString raised;
    try {
        BranchDownload::fullUpdate(s.branch, s.head, options({Box::FdInfo}));
    } catch (const DbError &e) {
        raised = e.text() + e.dbErrors().join(QLatin1Char('\n'));
    }
    QVERIFY(!raised.isEmpty());
    const QString log = s.errorLog();
    QCOMPARE(count(log, QStringLiteral("模块名：  FdInfo\\数据更新")), 1);
    for (const char *secret : {"Hq-Secret-77", "Br-Secret-11", "Fr-Secret-22"}) {
        QVERIFY2(!raised.contains(QLatin1String(secret)), qPrintable(raised));
        QVERIFY2(!log.contains(QLatin1String(secret)), qPrintable(log));
    }
    QCOMPARE(flagged(s.branch), (QStringList{QStringLiteral("1000"), Store}));
}

void TestExchangeDownload::differentialAddsMissingRowsOnly_data()
{
    QTest::addColumn<short>("storeType");
    QTest::addColumn<QString>("newDrugCosts");
    QTest::newRow("branch") << short(0) << QStringLiteral("90000|80000|70000");
    QTest::newRow("franchise") << short(2) << QStringLiteral("0|0|0");
}

// Drugs, packaging, prices and types the store lacks come in; what it has
// keeps its own values, its own rows stay. A failing table is named and the
// others go on.
void TestExchangeDownload::differentialAddsMissingRowsOnly()
{
    QFETCH(short, storeType);
    QFETCH(QString, newDrugCosts);
    Stores s;
    s.branch.execScript(QStringLiteral("CREATE UNIQUE INDEX UX_Test_TypeName ON MediType (TypeName)"));
    s.head.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T3', '非处方药')"));
    s.head.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', '第一供货商'), ('G2', '第二供货商')"));
    s.branch.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', '本店供货商')"));
    s.branch.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'D1' AND UnitID = 'PI'"));
    s.branch.exec(QStringLiteral("UPDATE MediPriceInfo SET SalePrice = ? WHERE MediID = 'D1' AND UnitID = 'HE'"), {money("99")});
    s.branch.exec(QStringLiteral("UPDATE FdInfo SET localflag = 0"));
    const QString types = table(s.branch, QStringLiteral("MediType"));

    const QStringList failed = BranchDownload::differentialUpdate(
        s.branch, s.head, options({Box::MediInfo, Box::MediPrice, Box::MediType, Box::Ghs, Box::FdInfo}, storeType));

    QCOMPARE(failed, QStringList{QStringLiteral("MediType")});
    QCOMPARE(table(s.branch, QStringLiteral("MediType")), types);
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT MediID, MediName FROM MediInfo ORDER BY MediID")),
             QStringLiteral("D1|本店旧名\nD2|药品D2\nD3|药品D3"));
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT MaxCostPrice, BaseCostPrice, MinCostPrice FROM MediInfo WHERE MediID = 'D2'")),
             newDrugCosts);
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT MediId, BaseRate FROM BaseRate ORDER BY MediId")),
             QStringLiteral("D1|5000\nD2|20000"));
    // The missing price rows come from the head office's own list (sale 12,
    // not this store's 15); D1's other units keep the store's.
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT MediID, UnitID, SalePrice FROM MediPriceInfo WHERE MediID <> 'D3' "
                                           "ORDER BY 1, 2")),
             QStringLiteral("D1|BA|120000\nD1|HE|990000\nD1|PI|120000\nD2|BA|120000\nD2|HE|120000\nD2|PI|120000"));
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo WHERE MediID = 'D3'")).toInt(), 3);
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT GHSID, GHSName FROM GHS ORDER BY GHSID")),
             QStringLiteral("G1|本店供货商\nG2|第二供货商"));
    QCOMPARE(table(s.branch, QStringLiteral("MediClass")), table(s.head, QStringLiteral("MediClass")));
    // The stores as the head office has them, marks included.
    QCOMPARE(flagged(s.branch), QStringList{QStringLiteral("1000")});
    QCOMPARE(count(s.errorLog(), QStringLiteral("模块名：  MediType\\每日提示数据差异更新失败")), 1);
}

// The waiting price changes of this store move into FdMediPrice_tmp, beside
// the ones pulled before and not yet applied, and go at the head office; a
// price changed meanwhile waits for the next pull,
// and a pull with nothing waiting leaves FdMediPrice_tmp as it is.
void TestExchangeDownload::pricePullMovesAndDeletesWhatItMoved()
{
    Stores s;
    const QString insert = QStringLiteral("INSERT INTO FdMediPriceInfo (FdID, MediID, UnitID, SalePrice, BatchPrice, "
                                          "BatchPrice1, BatchPrice2) VALUES (?, ?, ?, ?, 0, 0, 0)");
    s.head.exec(insert, {Store, QStringLiteral("D1"), QStringLiteral("HE"), money("20")});
    s.head.exec(insert, {Store, QStringLiteral("D2"), QStringLiteral("HE"), money("21")});
    s.head.exec(insert, {QStringLiteral("2001"), QStringLiteral("D1"), QStringLiteral("HE"), money("22")});
    s.branch.exec(QStringLiteral("INSERT INTO FdMediPrice_tmp (MediID, UnitID, SalePrice) VALUES ('D9', 'HE', ?)"),
                  {money("1")});
    const QString tmp = QStringLiteral("SELECT MediID, UnitID, SalePrice FROM FdMediPrice_tmp ORDER BY MediID, SalePrice");
    const QString waiting = QStringLiteral("SELECT FdID, MediID, SalePrice FROM FdMediPriceInfo ORDER BY FdID, SalePrice");

    auto o = options({Box::MediChangePrice});
    bool arrived = false;
    o.progress = [&](const QString &label, int, int) {
        // A new price of D1 replaces the waiting one while the pull runs.
        if (!arrived && !label.isEmpty()) {
            arrived = true;
            s.head.exec(QStringLiteral("UPDATE FdMediPriceInfo SET SalePrice = ? WHERE FdID = ? AND MediID = 'D1'"),
                        {money("25"), Store});
        }
    };
    QCOMPARE(BranchDownload::PullPriceChanges(s.branch, s.head, o, QStringLiteral("正在更新药品调价信息，请等待")), 2);
    QVERIFY(arrived);
    // What waited before and is gone at the head office stays until applied.
    QCOMPARE(dump(s.branch, tmp), QStringLiteral("D1|HE|200000\nD2|HE|210000\nD9|HE|10000"));
    QCOMPARE(dump(s.head, waiting), QStringLiteral("1001|D1|250000\n2001|D1|220000"));

    o.progress = {};
    BranchDownload::fullUpdate(s.branch, s.head, o);
    // The newer change of D1 replaces its waiting one; D2 and D9 still wait.
    QCOMPARE(dump(s.branch, tmp), QStringLiteral("D1|HE|250000\nD2|HE|210000\nD9|HE|10000"));
    QCOMPARE(dump(s.head, waiting), QStringLiteral("2001|D1|220000"));

    QCOMPARE(BranchDownload::PullPriceChanges(s.branch, s.head, o), 0);
    QCOMPARE(dump(s.branch, tmp), QStringLiteral("D1|HE|250000\nD2|HE|210000\nD9|HE|10000"));
}

QTEST_GUILESS_MAIN(TestExchangeDownload)
#include "tst_exchange_download.moc"
