// The reads that fill a transfer bill, on the engine under test: a branch's
// requisition allocated over the head office's storage and gift rooms by the
// issue order (FDDB) and the franchise switch (JMDCK), the received
// requisitions of a store, and a branch's slow-selling stock.
#include "Procedures.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferFill.h"

#include <QtTest>

using StoreFixture::m;

namespace {
// Shared by the tests that allocate a requisition. Each of them books it afresh, as the store is
// rebuilt before each run.
const QString ReqNo = QStringLiteral("QH202603010011001");

// Rooms: 01 retail (never issued from), 02 storage, 03 gifts, 05 a branch
// location, 9999 the special room (storage). Stores: 1001 branch, 2001
// franchise. Drugs A01..A04 of the rule 盒x10板x12[片] (base 盒, 120 片),
// A01 located at 05 at the branches and costing 8 per 盒.
void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    // Code, name and stock type. Type 0 is never issued from, while 2 and 3 are the storage and
    // gift rooms that supply a transfer.
    const QList<QStringList> rooms{{"01", "门店", "0"}, {"02", "储藏库", "2"}, {"03", "赠品库", "3"},
                                   {"05", "五号柜", "0"}, {"9999", "特殊库", "2"}};
    for (const QStringList &r : rooms)
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"),
               {r[0], r[1], r[2].toInt()});
    // FdType tells a branch (0) from a franchise store (2), which decides on the special room
    // under JMDCK and on the price fallback in lineValues.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1001', '一分店', 0), ('2001', '加盟店', 2)"));
    // LsGz is the location at the receiving store. It turns up as "05-五号柜" in the last field of
    // the expected lines for A01.
    StoreFixture::addDrug(c, QStringLiteral("A01"),
                          {{QStringLiteral("HelpWord2"), QStringLiteral("N01")}, {QStringLiteral("LsGz"), QStringLiteral("05")},
                           {QStringLiteral("BaseCostPrice"), m("8").toStored()}});
    // These drugs have no LsGz, so their expected lines end with an empty target location.
    for (const char *id : {"A02", "A03", "A04"})
        StoreFixture::addDrug(c, QString::fromLatin1(id), {{QStringLiteral("HelpWord2"), QStringLiteral("N") + QLatin1String(id)}});
}

// "room:drug:batch:boxes:expiry" booked through the ledger.
void addStock(Connection &c, const QString &spec)
{
    // The five fields are taken by position, and the ledger wants the expiry before the amount,
    // hence p[4] ahead of p[3]. The amount has to be a valid number, because the parsed result is
    // used without a test.
    const QStringList p = spec.split(QLatin1Char(':'));
    StockLedger(c).add(StockLine{p[0], p[1], p[2], QDate::fromString(p[4], Qt::ISODate), *Money::parse(p[3]),
                                 QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
}

// "drug:asked:delivered" in 盒, in this line order.
void addRequisition(Connection &c, const QString &no, const QString &fdId, const QStringList &lines)
{
    // The header is booked as checked by user 0002 on 1 March 2026. receivedRequisitions reads
    // that date and user back.
    c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) "
                          "VALUES (?, ?, ?, '0002', '0002')"),
           {no, fdId, QDateTime(QDate(2026, 3, 1), QTime(9, 0))});
    // Numbers the lines from 1 in the order given, which lets a test ask for drugs in an order
    // that differs from their codes.
    int lineNo = 0;
    for (const QString &l : lines) {
        const QStringList p = l.split(QLatin1Char(':'));
        // The asked amount goes into both Quantity and baseconvert, as the unit is already the
        // base unit. The delivered amount goes into baseJhquan, and the difference between them is
        // what is still to be sent.
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, "
                              "baseJhquan, LineNo) VALUES (?, ?, 'HE', ?, ?, ?, ?)"),
               {no, p[0], Money::parse(p[1])->toStored(), Money::parse(p[1])->toStored(), Money::parse(p[2])->toStored(),
                ++lineNo});
    }
}

QString describe(const TransferFillLine &l)
{
    // The quantity with its unit when that is not the base unit 盒.
    const QString unit = l.unitId == QLatin1String("HE") ? QString() : l.unitId;
    // Gives drug|from room|batch|quantity|target, for example "A01|02-储藏库|B10|10|05-五号柜". A
    // quantity in 片 shows its unit, as in "1860PI", so a wrong unit cannot pass for a right
    // number.
    return QStringList{l.mediId, l.fromStock, l.batchNo, l.quantity.toPlainString() + unit, l.toStock}.join(QLatin1Char('|'));
}

// Keeps the order of the lines, so comparing the lists also checks the order of issue.
QStringList describe(const std::vector<TransferFillLine> &lines)
{
    QStringList out;
    for (const TransferFillLine &l : lines)
        out << describe(l);
    return out;
}
}

class TestTransferFill : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A new database for each test and each data row. The tests alter prices and units of the
        // seeded drugs, which must not reach the next one.
        m_store = std::make_unique<TestStore>();
        seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void allocation_data();
    void allocation();
    void lineValues_data();
    void lineValues();
    void partOfABoxInPieces_data();
    void partOfABoxInPieces();
    void pricesPerBaseUnit_data();
    void pricesPerBaseUnit();
    void receivedRequisitions();
    void slowSellers_data();
    void slowSellers();
    void slowSellerRowAsLine();

private:
    std::unique_ptr<TestStore> m_store;
};

// Each row gives the two switches, the receiving store, the stock, the requisition and the lines
// expected in order. The stock is often listed in another order than it should be issued, so that
// insertion order cannot produce the right answer by chance.
void TestTransferFill::allocation_data()
{
    QTest::addColumn<int>("fddb");
    QTest::addColumn<int>("jmdck");
    QTest::addColumn<QString>("toFd");
    QTest::addColumn<QStringList>("stock");
    QTest::addColumn<QStringList>("requisition");
    QTest::addColumn<QStringList>("lines");

    // Four bookings of two batches, B10 with 10 boxes and B30 with 30. The pairs swap which batch
    // expires first, so that order by expiry and order by size give different results.
    const QString shortFirst = QStringLiteral("02:A01:B10:10:2027-01-01");
    const QString longLater = QStringLiteral("02:A01:B30:30:2027-06-01");
    const QString tenLater = QStringLiteral("02:A01:B10:10:2027-06-01");
    const QString longFirst = QStringLiteral("02:A01:B30:30:2027-01-01");
    // Ten boxes in the ordinary storage room and ten in the special one. A request for 15 needs
    // both, and the split shows which room was emptied first.
    const QStringList special{QStringLiteral("02:A01:B02:10:2027-01-01"), QStringLiteral("9999:A01:B99:10:2027-06-01")};
    const QString at02 = QStringLiteral("02-储藏库");
    const QString loc = QStringLiteral("05-五号柜");
    // Joins the fields in the same way as describe(), so the two formats have to be changed
    // together.
    auto line = [&](const char *medi, const QString &room, const char *batch, const char *qty, const QString &to) {
        return QStringList{QString::fromLatin1(medi), room, QString::fromLatin1(batch), QString::fromLatin1(qty), to}
            .join(QLatin1Char('|'));
    };

    // B10 expires in January and gives its 10 boxes, then B30 supplies the remaining 25 - 10 = 15
    // of its 30.
    QTest::newRow("FDDB 0: the batch expiring first, then the rest of the next")
        << 0 << 0 << "1001" << QStringList{longLater, shortFirst} << QStringList{"A01:25:0"}
        << QStringList{line("A01", at02, "B10", "10", loc), line("A01", at02, "B30", "15", loc)};
    // Here B30 expires first and holds 30, enough for the 25 asked, so B10 is not touched and
    // there is a single line.
    QTest::newRow("FDDB 0: one batch covers it")
        << 0 << 0 << "1001" << QStringList{tenLater, longFirst} << QStringList{"A01:25:0"}
        << QStringList{line("A01", at02, "B30", "25", loc)};
    // The same stock as in the row before, but under order 1 the batch of 10 is used up first and
    // B30 gives the other 15, although B30 expires earlier.
    QTest::newRow("FDDB 1: the smaller batch first though the other expires first")
        << 1 << 0 << "1001" << QStringList{tenLater, longFirst} << QStringList{"A01:25:0"}
        << QStringList{line("A01", at02, "B10", "10", loc), line("A01", at02, "B30", "15", loc)};
    // 9999 gives its 10 and room 02 the remaining 5. Goods from the special room keep that room as
    // their target, while the others go to A01's own location 05.
    QTest::newRow("FDDB 2: the special room first, its lines located there")
        << 2 << 0 << "1001" << special << QStringList{"A01:15:0"}
        << QStringList{line("A01", "9999-特殊库", "B99", "10", "9999-特殊库"), line("A01", at02, "B02", "5", loc)};
    // The same goods with the split reversed: 10 from 02, then 5 from 9999.
    QTest::newRow("FDDB 0: rooms in code order, the special room last")
        << 0 << 0 << "1001" << special << QStringList{"A01:15:0"}
        << QStringList{line("A01", at02, "B02", "10", loc), line("A01", "9999-特殊库", "B99", "5", "9999-特殊库")};
    // 15 are asked but only the 10 from room 02 are sent. The missing 5 are not taken from 9999,
    // even though it holds them.
    QTest::newRow("JMDCK 1: a franchise store gets nothing from the special room")
        << 2 << 1 << "2001" << special << QStringList{"A01:15:0"} << QStringList{line("A01", at02, "B02", "10", loc)};
    // The switch alone does not close the special room; it takes the switch together with a store
    // of the franchise type.
    QTest::newRow("JMDCK 1: a branch still gets the special room")
        << 2 << 1 << "1001" << special << QStringList{"A01:15:0"}
        << QStringList{line("A01", "9999-特殊库", "B99", "10", "9999-特殊库"), line("A01", at02, "B02", "5", loc)};
    QTest::newRow("JMDCK 0: a franchise store gets the special room")
        << 2 << 0 << "2001" << special << QStringList{"A01:15:0"}
        << QStringList{line("A01", "9999-特殊库", "B99", "10", "9999-特殊库"), line("A01", at02, "B02", "5", loc)};
    // Room 02 comes before 03 although the gift batch expires earlier, so under order 0 the room
    // code ranks above the expiry. 4 + 4 = 8 of the 10 are sent, and the 50 boxes in retail room
    // 01 stay where they are.
    QTest::newRow("storage and gift rooms both issue, retail never")
        << 0 << 0 << "1001"
        << QStringList{"01:A01:B01:50:2026-12-01", "03:A01:B03:4:2027-01-01", "02:A01:B02:4:2027-06-01"}
        << QStringList{"A01:10:0"} << QStringList{line("A01", at02, "B02", "4", loc), line("A01", "03-赠品库", "B03", "4", loc)};
    // A shortage is no error: the line carries what there is, and the 15 missing boxes leave no
    // trace in the result.
    QTest::newRow("40 asked, 25 in stock: 25 sent")
        << 0 << 0 << "1001" << QStringList{"02:A01:B25:25:2027-01-01"} << QStringList{"A01:40:0"}
        << QStringList{line("A01", at02, "B25", "25", loc)};
    // The only stock lies in retail room 01, so the result is an empty list, not a line with
    // quantity zero.
    QTest::newRow("no stock in the candidate rooms: no lines")
        << 0 << 0 << "1001" << QStringList{"01:A01:B01:50:2027-01-01"} << QStringList{"A01:10:0"} << QStringList{};
    // What is left to send is 10 - 10 = 0 for A01 and 5 - 6 = -1 for A03, so neither gets a line.
    // A02 still lacks 5. All three have stock, so the delivered amount is the only reason for
    // leaving a drug out.
    QTest::newRow("delivered in full or more: no line for that drug")
        << 0 << 0 << "1001"
        << QStringList{"02:A01:B1:50:2027-01-01", "02:A02:B2:50:2027-01-01", "02:A03:B3:50:2027-01-01"}
        << QStringList{"A01:10:10", "A02:5:0", "A03:5:6"} << QStringList{line("A02", at02, "B2", "5", QString())};
    // 25.5 - 10 = 15.5 boxes are outstanding. That is no whole number of boxes, so the line is
    // given as 15.5 x 120 = 1860 片.
    QTest::newRow("only the outstanding part is sent; part of a box goes in 片")
        << 0 << 0 << "1001" << QStringList{"02:A02:B2:50:2027-01-01"} << QStringList{"A02:25.5:10"}
        << QStringList{line("A02", at02, "B2", "1860PI", QString())};
    // A02 is asked for first but comes out last. A01 needs 5: 3 from room 02 and 2 from room 03,
    // and both lines stand together before A02 begins.
    QTest::newRow("two drugs: each drug's lines together, in drug-code order")
        << 0 << 0 << "1001"
        << QStringList{"02:A01:B1:3:2027-01-01", "03:A01:B3:9:2027-01-01", "02:A02:B2:9:2027-01-01"}
        << QStringList{"A02:4:0", "A01:5:0"}
        << QStringList{line("A01", at02, "B1", "3", loc), line("A01", "03-赠品库", "B3", "2", loc),
                       line("A02", at02, "B2", "4", QString())};
}

void TestTransferFill::allocation()
{
    QFETCH(int, fddb);
    QFETCH(int, jmdck);
    QFETCH(QString, toFd);
    QFETCH(QStringList, stock);
    QFETCH(QStringList, requisition);
    QFETCH(QStringList, lines);
    Connection &c = m_store->conn();
    for (const QString &s : stock)
        addStock(c, s);
    // The store is the same as the one passed to the allocation, so the requisition and the
    // receiver agree in each row.
    addRequisition(c, ReqNo, toFd, requisition);
    QCOMPARE(describe(TransferFill::fillFromRequisition(c, ReqNo, toFd, fddb, jmdck)), lines);
}

// Prices and exact quantities of a line: the receiving store's sale price of
// the base unit, the cost per base unit, the transfer price (the cost for a
// franchise store whose price is not above 0), and quantities also in 片.
void TestTransferFill::lineValues_data()
{
    // The wholesale price is written to the drug's own price row. Sale and transfer are the values
    // expected on the line for the store in question.
    QTest::addColumn<QString>("toFd");
    QTest::addColumn<QString>("wholesale");
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("transfer");

    QTest::newRow("branch with its own sale price") << "1001" << "10" << "15" << "10";
    QTest::newRow("franchise store without a sale price row") << "2001" << "10" << "0" << "10";
    // The cost of 8 per box takes the place of the zero price. The next row shows that a branch
    // gets no such replacement and keeps the 0.
    QTest::newRow("franchise store, wholesale price 0: the cost") << "2001" << "0" << "0" << "8";
    QTest::newRow("branch, wholesale price 0 stays 0") << "1001" << "0" << "15" << "0";
}

void TestTransferFill::lineValues()
{
    QFETCH(QString, toFd);
    QFETCH(QString, wholesale);
    QFETCH(QString, sale);
    QFETCH(QString, transfer);
    Connection &c = m_store->conn();
    // Only branch 1001 gets sale prices of its own, so for 2001 a sale price of 0 is expected. The
    // 片 row with price 2 must not be chosen, since both lines are in whole boxes.
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice) VALUES "
                          "('1001', 'A01', 'HE', ?, 0), ('1001', 'A01', 'PI', ?, 0)"),
           {m("15").toStored(), m("2").toStored()});
    c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice = ? WHERE MediID = 'A01' AND UnitID = 'HE'"),
           {Money::parse(wholesale)->toStored()});
    // Two batches for a request of 3: B1 is used up with 2 boxes and B2 gives 1 of its 9. The
    // first line thus has equal stock and quantity, while the second tells the two apart.
    addStock(c, QStringLiteral("02:A01:B1:2:2027-03-31"));
    addStock(c, QStringLiteral("02:A01:B2:9:2027-04-30"));
    addRequisition(c, ReqNo, toFd, {QStringLiteral("A01:3:0")});

    const std::vector<TransferFillLine> lines = TransferFill::fillFromRequisition(c, ReqNo, toFd, 0, 0);
    QCOMPARE(lines.size(), size_t(2));
    const TransferFillLine &whole = lines[0];
    QCOMPARE(whole.salePrice, *Money::parse(sale));
    QCOMPARE(whole.batchPrice, *Money::parse(transfer));
    QCOMPARE(whole.costPrice, m("8"));
    QCOMPARE(whole.unit, QStringLiteral("HE-盒"));
    QCOMPARE(whole.unitId, QStringLiteral("HE"));
    QCOMPARE(whole.helpWord2, QStringLiteral("N01"));
    QCOMPARE(whole.mediName, QStringLiteral("药品A01"));
    QCOMPARE(whole.spec, QStringLiteral("0.25g"));
    QCOMPARE(whole.batchSale, 1);
    QCOMPARE(whole.usefulDate, QStringLiteral("2027-03-31"));
    QCOMPARE(whole.fromStockId, QStringLiteral("02"));
    // One box holds 10 x 12 = 120 片, the factor between the fields in the line's unit and those
    // ending in Min: 2 boxes are 240.
    QCOMPARE(whole.perUnit, m("120"));
    QCOMPARE(whole.stock, m("2"));
    QCOMPARE(whole.stockMin, m("240"));
    QCOMPARE(whole.quantity, m("2"));
    QCOMPARE(whole.quantityMin, m("240"));
    // Stock is the whole holding of the batch, 9 x 120 = 1080 片, while the quantity is only the
    // part taken from it, 1 x 120 = 120.
    const TransferFillLine &rest = lines[1];
    QCOMPARE(rest.stock, m("9"));
    QCOMPARE(rest.stockMin, m("1080"));
    QCOMPARE(rest.quantity, m("1"));
    QCOMPARE(rest.quantityMin, m("120"));
}

// A quantity that is no whole number of boxes (2.5 盒 of 120 片) is proposed
// in 片, at the 片's own prices where they are kept (the receiving store's
// sale price, the wholesale price) and else the box's brought to the 片; the
// cost per 片; stock and quantity exact.
void TestTransferFill::partOfABoxInPieces_data()
{
    // The flag decides whether 片 has price rows of its own. The other two columns are the prices
    // expected per 片.
    QTest::addColumn<bool>("piecePrices");   // price rows of 片 kept
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("transfer");
    // Prices kept for 片 win even though they differ from the box's share, which would be 0.125 and
    // 0.0833.
    QTest::newRow("片 prices kept") << true << "0.2" << "0.09";
    // The box sells at 15, and 15 / 120 = 0.125. Its wholesale price is 10, and 10 / 120 =
    // 0.08333..., kept to four places as 0.0833.
    QTest::newRow("brought from the box") << false << "0.125" << "0.0833";
}

void TestTransferFill::partOfABoxInPieces()
{
    QFETCH(bool, piecePrices);
    QFETCH(QString, sale);
    QFETCH(QString, transfer);
    Connection &c = m_store->conn();
    // The box price is present in both cases, so the first row also shows that it is passed over
    // when a 片 price exists.
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice) VALUES ('1001', 'A01', 'HE', ?, 0)"),
           {m("15").toStored()});
    if (piecePrices) {
        c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice) VALUES ('1001', 'A01', 'PI', ?, 0)"),
               {m("0.2").toStored()});
        c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice = ? WHERE MediID = 'A01' AND UnitID = 'PI'"), {m("0.09").toStored()});
    } else {
        // The seeded drug has a 片 row in the general price table. It has to go, or the wholesale
        // price would be read from there instead of being derived from the box.
        c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'A01' AND UnitID = 'PI'"));
    }
    addStock(c, QStringLiteral("02:A01:B2:9:2027-04-30"));
    // 2.5 boxes x 120 = 300 片, taken from a batch of 9 boxes or 1080 片.
    addRequisition(c, ReqNo, QStringLiteral("1001"), {QStringLiteral("A01:2.5:0")});

    const std::vector<TransferFillLine> lines = TransferFill::fillFromRequisition(c, ReqNo, QStringLiteral("1001"), 0, 0);
    QCOMPARE(lines.size(), size_t(1));
    const TransferFillLine &l = lines[0];
    QCOMPARE(l.unit, QStringLiteral("PI-片"));
    QCOMPARE(l.unitId, QStringLiteral("PI"));
    // The line's unit is now 片, the smallest one, so the factor is 1 and each quantity equals its
    // Min counterpart.
    QCOMPARE(l.perUnit, m("1"));
    QCOMPARE(l.quantity, m("300"));
    QCOMPARE(l.quantityMin, m("300"));
    QCOMPARE(l.stock, m("1080"));
    QCOMPARE(l.stockMin, m("1080"));
    QCOMPARE(l.salePrice, *Money::parse(sale));
    QCOMPARE(l.batchPrice, *Money::parse(transfer));
    // The cost follows the unit as well: 8 / 120 = 0.06666..., rounded to 0.0667.
    QCOMPARE(l.costPrice, m("0.0667"));
}

// Lines are in the base unit (盒), so their prices are those of the 盒, also
// when the drug is sold by another default unit; without a 盒 price row the
// default unit's price is brought to the 盒 by the packaging rule.
void TestTransferFill::pricesPerBaseUnit_data()
{
    // The three cases lead to the same prices, 18 for sale and 12 wholesale, so the checks in the
    // test need no expected values from the row.
    QTest::addColumn<QString>("defaultUnit");
    QTest::addColumn<bool>("boxRow");

    QTest::newRow("default unit 盒") << "HE" << true;
    QTest::newRow("default unit 片, a 盒 row") << "PI" << true;
    // 0.15 x 120 = 18 and 0.1 x 120 = 12, the same as the box row that is removed for this case.
    QTest::newRow("default unit 片, no 盒 row: 120 times the 片 price") << "PI" << false;
}

void TestTransferFill::pricesPerBaseUnit()
{
    QFETCH(QString, defaultUnit);
    QFETCH(bool, boxRow);
    Connection &c = m_store->conn();
    c.exec(QStringLiteral("UPDATE MediInfo SET DefaultUnit = ? WHERE MediID = 'A02'"), {defaultUnit});
    // Unit, sale price and wholesale price. The 板 prices are set off on purpose: ten of them would
    // make 16 and 11, so a box price derived from 板 would be noticed.
    const QList<QStringList> prices{{"PI", "0.15", "0.1"}, {"BA", "1.6", "1.1"}, {"HE", "18", "12"}};
    for (const QStringList &p : prices)
        c.exec(QStringLiteral("UPDATE MediPriceInfo SET SalePrice = ?, BatchPrice = ? WHERE MediID = 'A02' AND UnitID = ?"),
               {Money::parse(p[1])->toStored(), Money::parse(p[2])->toStored(), p[0]});
    if (!boxRow)
        c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'A02' AND UnitID = 'HE'"));
    addStock(c, QStringLiteral("02:A02:B2:4:2027-01-31"));
    addRequisition(c, ReqNo, QStringLiteral("1001"), {QStringLiteral("A02:3:0")});
    // A checked confirmation of the same batch, so that the slow-seller list also has a row for
    // A02 and its prices can be checked against the same price table.
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, CreateDate, FdCheckFlag) "
                          "VALUES ('AC1', 'FD1', ?, '0002')"),
           {QDateTime(QDate(2026, 3, 1), QTime(8, 0))});
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                          "VALUES ('AC1', 'A02', 'B2', 'HE', ?, ?, '02')"),
           {m("4").toStored(), m("4").toStored()});

    const std::vector<TransferFillLine> lines = TransferFill::fillFromRequisition(c, ReqNo, QStringLiteral("1001"), 0, 0);
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].unitId, QStringLiteral("HE"));
    QCOMPARE(lines[0].batchPrice, m("12"));
    // The end day is not included, so 2 March is needed to take in the confirmation made on 1
    // March.
    const std::vector<SlowSeller> list = TransferFill::slowSellers(c, QDate(2026, 3, 1), QDate(2026, 3, 2), QString());
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0].unitId, QStringLiteral("HE"));
    QCOMPARE(list[0].salePrice, m("18"));
    QCOMPARE(list[0].batchPrice, m("12"));
}

void TestTransferFill::receivedRequisitions()
{
    Connection &c = m_store->conn();
    addRequisition(c, ReqNo, QStringLiteral("1001"), {QStringLiteral("A01:5:0"), QStringLiteral("A02:5:0")});
    addRequisition(c, QStringLiteral("QH202603010012001"), QStringLiteral("2001"), {QStringLiteral("A01:5:0")});
    // The store code is bound: a quote in it finds nothing and breaks nothing.
    for (const QString &fd : {QStringLiteral("1001' OR ''='"), QStringLiteral("9")})
        QCOMPARE(Procedures::call(c, QStringLiteral("Lsp_BrowFdAcOrderForm"), {fd}).rows.count(), 0);
    // The other store's requisition is in the table too, so a single row shows that the filter
    // works. Both requisitions contain A01, so the drug could not tell them apart.
    const RowSet rs = Procedures::call(c, QStringLiteral("Lsp_BrowFdAcOrderForm"), {QStringLiteral("1001")}).rows;
    QCOMPARE(rs.columns().size(), 5);
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, 0).toString(), ReqNo);
    // The date comes without the 09:00 that was stored. The last column counts the lines of the
    // requisition, here A01 and A02.
    QCOMPARE(rs.value(0, 1).toString(), QStringLiteral("2026-03-01"));
    QCOMPARE(rs.value(0, 2).toString(), QStringLiteral("0002-张三"));
    QCOMPARE(rs.value(0, 3).toInt(), 2);
}

// Confirmations: AC1 checked on the start day (A01/B1, A02/B2, 10 盒 each),
// AC2 checked on the end day (A03/B3), AC3 unchecked (A04/B4). Stock A01/B1
// in 02 (8) and 03 (2), A02/B2 in 02 (7) and 0 in 03, A03/B3 and A04/B4 in
// 02. Checked sales from the start day: A01/B1 2, A02/B2 3; before it A01/B1
// 5; an unchecked sale of A01/B1 4.
void TestTransferFill::slowSellers_data()
{
    // The threshold is passed as typed text, not as a number, because reading it is part of what
    // is tested. The expected rows are in the order the list returns them.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QStringList>("rows");

    const QDate start(2026, 3, 1);
    const QDate end(2026, 3, 5);
    // Drug|batch|room|received|sold|stock. Received and sold belong to the batch and repeat for
    // each room; only the stock is the room's own, 8 in 02 and 2 in 03.
    const QString a01in02 = QStringLiteral("A01|B1|02-储藏库|10|2|8");
    const QString a01in03 = QStringLiteral("A01|B1|03-赠品库|10|2|2");
    const QString a02 = QStringLiteral("A02|B2|02-储藏库|10|3|7");
    const QString a03 = QStringLiteral("A03|B3|02-储藏库|10|0|10");
    // Only batches that sold less than the threshold are listed: 2 < 3 is in, 3 < 3 is not. A03
    // sold nothing but is missing because its confirmation falls on the end day, which is
    // excluded.
    QTest::newRow("threshold 3: sold 2 listed (two rooms, same figures), sold 3 not")
        << start << end << "3" << QStringList{a01in02, a01in03};
    QTest::newRow("threshold with trailing text reads its leading number") << start << end << " 3件" << QStringList{a01in02, a01in03};
    // Blanks count as no threshold, so A02 with 3 sold appears as well. A text such as "abc" in
    // the next row is treated differently and lists nothing.
    QTest::newRow("empty threshold lists every received batch in stock")
        << start << end << "  " << QStringList{a01in02, a01in03, a02};
    QTest::newRow("a threshold without a number lists nothing") << start << end << "abc" << QStringList{};
    // Moving the end to 6 March takes in A03, confirmed at midnight on 5 March.
    QTest::newRow("a confirmation on the end day is in from the next day on")
        << start << end.addDays(1) << "" << QStringList{a01in02, a01in03, a02, a03};
    // From 2 March on, AC1 of 1 March is out, and A01 and A02 go with it although they still have
    // stock.
    QTest::newRow("a confirmation before the start day is out") << start.addDays(1) << end.addDays(1) << "" << QStringList{a03};
    // The period includes its start and excludes its end, so equal dates span no time at all.
    QTest::newRow("start and end the same day: nothing") << start << start << "" << QStringList{};
}

void TestTransferFill::slowSellers()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, threshold);
    QFETCH(QStringList, rows);
    Connection &c = m_store->conn();
    // Books a confirmation with one line of 10 boxes. An empty checker leaves it unchecked.
    // MinConvert holds the same amount in 片, 10 x 120 = 1200.
    auto confirm = [&](const char *no, const QDateTime &when, const char *checker, const char *medi, const char *batch) {
        c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FromFd, ToFd, CreateDate, UserID, FdCheckFlag) "
                              "VALUES (?, ?, '1000', '1001', ?, '0002', ?)"),
               {QString::fromLatin1(no), QStringLiteral("FD") + QLatin1String(no), when, QString::fromLatin1(checker)});
        c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                              "BaseConvert, MaxConvert, StockID) VALUES (?, ?, ?, 'HE', ?, ?, ?, ?, '02')"),
               {QString::fromLatin1(no), QString::fromLatin1(medi), QString::fromLatin1(batch), m("10").toStored(),
                m("1200").toStored(), m("10").toStored(), m("10").toStored()});
    };
    // Stamped at midnight exactly, so it lies on the very edge of the period and shows that the
    // start itself counts. AC2 does the same for the end.
    confirm("AC1", QDateTime(QDate(2026, 3, 1), QTime(0, 0)), "0002", "A01", "B1");
    // The second line of AC1 is inserted by hand, since calling confirm() again would also write
    // the header a second time.
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                          "VALUES ('AC1', 'A02', 'B2', 'HE', ?, ?, '02')"),
           {m("10").toStored(), m("10").toStored()});
    confirm("AC2", QDateTime(QDate(2026, 3, 5), QTime(0, 0)), "0002", "A03", "B3");
    // Dated inside the period and backed by stock below, so that the missing check alone keeps A04
    // out of the list.
    confirm("AC3", QDateTime(QDate(2026, 3, 2), QTime(10, 0)), "", "A04", "B4");
    for (const char *s : {"02:A01:B1:8:2027-01-01", "03:A01:B1:2:2027-01-01", "02:A02:B2:7:2027-01-01",
                          "02:A03:B3:10:2027-01-01", "02:A04:B4:10:2027-01-01"})
        addStock(c, QString::fromLatin1(s));
    // A row with zero stock for a batch that is otherwise listed. It must not add a second line
    // for A02 in room 03.
    StockLedger(c).ensureZeroRow(QStringLiteral("03"), QStringLiteral("A02"), QStringLiteral("B2"));
    // Sales are booked in retail room 01, where none of the listed stock lies. The sold figure
    // therefore has to be gathered by drug and batch, not by room.
    auto sale = [&](const char *no, const QDateTime &when, const char *checker, const char *medi, const char *batch,
                    const char *boxes) {
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime, CheckerID) "
                              "VALUES (?, '0002', '01', ?, ?)"),
               {QString::fromLatin1(no), when, QString::fromLatin1(checker)});
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                              "VALUES (?, ?, ?, 'HE', ?, ?, '01')"),
               {QString::fromLatin1(no), QString::fromLatin1(medi), QString::fromLatin1(batch), m(boxes).toStored(),
                m(boxes).toStored()});
    };
    sale("XS1", QDateTime(QDate(2026, 3, 1), QTime(0, 0)), "0002", "A01", "B1", "2");
    sale("XS2", QDateTime(QDate(2026, 3, 2), QTime(15, 0)), "0002", "A02", "B2", "3");
    // One second before the start day. If it were counted, A01 would show 2 + 5 = 7 sold and drop
    // out under the threshold of 3.
    sale("XS3", QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), "0002", "A01", "B1", "5");
    // Inside the period but unchecked. Counting it would give 2 + 4 = 6 sold, which again would
    // remove A01 from the first row's result.
    sale("XS4", QDateTime(QDate(2026, 3, 2), QTime(15, 0)), "", "A01", "B1", "4");

    QStringList got;
    for (const SlowSeller &s : TransferFill::slowSellers(c, from, to, threshold))
        got << QStringList{s.mediId, s.batchNo, s.room, s.received.toPlainString(), s.sold.toPlainString(),
                           s.stock.toPlainString()}
                   .join(QLatin1Char('|'));
    QCOMPARE(got, rows);
}

// A listed row as the picker shows it and as it becomes a transfer line.
void TestTransferFill::slowSellerRowAsLine()
{
    // Received and stocked amounts differ, 3 and 2.5 boxes, so it can be seen which of them
    // becomes the quantity of the line.
    Connection &c = m_store->conn();
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, CreateDate, FdCheckFlag) "
                          "VALUES ('AC1', 'FD1', ?, '0002')"),
           {QDateTime(QDate(2026, 3, 1), QTime(8, 0))});
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                          "VALUES ('AC1', 'A01', 'B1', 'HE', ?, ?, '02')"),
           {m("3").toStored(), m("3").toStored()});
    addStock(c, QStringLiteral("02:A01:B1:2.5:2027-01-31"));

    const std::vector<SlowSeller> list = TransferFill::slowSellers(c, QDate(2026, 3, 1), QDate(2026, 3, 2), QString());
    QCOMPARE(list.size(), size_t(1));
    const RowSet rs = TransferFill::slowSellerRows(list);
    QStringList captions;
    for (const TransferFill::ListColumn &col : TransferFill::slowSellerColumns())
        captions << col.caption;
    // The rows and the column list are produced by two functions, and the picker needs them to
    // agree in names and order. A column added to one has to be added to the other.
    QCOMPARE(rs.columns(), captions);
    QCOMPARE(captions.size(), 16);
    QCOMPARE(rs.value(0, QStringLiteral("单位")).toString(), QStringLiteral("HE-盒"));
    // The expiry is a real date in the picker's row but ISO text in the transfer line checked
    // below.
    QCOMPARE(rs.value(0, QStringLiteral("有效期")).toDate(), QDate(2027, 1, 31));
    QCOMPARE(rs.value(0, QStringLiteral("库存数量")).value<Money>(), m("2.5"));
    // The store has no price row of its own in this test, so 12 and 10 are the drug's general box
    // prices.
    QCOMPARE(rs.value(0, QStringLiteral("零售价")).value<Money>(), m("12"));
    QCOMPARE(rs.value(0, QStringLiteral("批发价")).value<Money>(), m("10"));
    // The confirmation was booked without a cost, and zero is shown, not the drug's own cost of 8.
    // The transfer line takes over the same zero.
    QCOMPARE(rs.value(0, QStringLiteral("成本价")).value<Money>(), Money());
    QCOMPARE(rs.value(0, QStringLiteral("货位号")).toString(), QStringLiteral("02-储藏库"));

    const TransferFillLine l = TransferFill::toFillLine(list[0]);
    // The whole stock of the batch in that room is proposed. Unlike a line from a requisition, it
    // stays in boxes although 2.5 is no whole number; the amount in 片 is 2.5 x 120 = 300.
    QCOMPARE(l.quantity, m("2.5"));
    QCOMPARE(l.quantityMin, m("300"));
    QCOMPARE(l.stockMin, m("300"));
    QCOMPARE(l.perUnit, m("120"));
    QCOMPARE(l.unitId, QStringLiteral("HE"));
    QCOMPARE(l.batchSale, 1);
    QCOMPARE(l.usefulDate, QStringLiteral("2027-01-31"));
    QCOMPARE(l.fromStockId, QStringLiteral("02"));
    // The target stays empty even for A01, whose lines from a requisition are given its location
    // 05.
    QCOMPARE(l.toStock, QString());
    QCOMPARE(l.salePrice, m("12"));
    QCOMPARE(l.batchPrice, m("10"));
    QCOMPARE(l.costPrice, Money());
}

// Runs on a QCoreApplication, since nothing here uses widgets and no display is needed.
QTEST_GUILESS_MAIN(TestTransferFill)
#include "tst_transfer_fill.moc"
