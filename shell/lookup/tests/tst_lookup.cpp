// The drug lookups against a small seeded store: the candidate procedures
// (codes, help codes, stock-room kinds, literal wildcards), the chosen-drug
// record, SearchMedi / SearchZpMedi through the picker, the picker's columns,
// keys and "new" button, and the duplicate-line test.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Takes only literals that parse as amounts; the result is dereferenced without a test.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Fills the store once for the whole class, so a case that changes rows has to put them back. Many
// expected values further down are sums or orders of these rows; a new drug or batch can shift
// several of them.
void seed(Connection &c)
{
    Transaction t(c);
    // Code, name and kind. Kind 0 is what the retail lookup offers, 1 the wholesale one and 2 the
    // storage one; the gift room is of kind 3.
    const char *const rooms[][3] = {{"01", "零售库", "0"}, {"02", "批发库", "1"}, {"03", "仓库", "2"}, {"04", "赠品库", "3"}};
    for (const auto &r : rooms)
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"),
               {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]).toInt()});
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?), ('02', ?)"),
           {QStringLiteral("片"), QStringLiteral("盒")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('R1', ?)"),
           {QStringLiteral("盒x10[片]")});
    // Quantities are stored in ten-thousandths: 10000 is 1 and 100000 is 10, so a box holds 10
    // tablets. IsBase marks the box as the unit in which stock is counted.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES ('R1', '01', 1, 10000, 0), ('R1', '02', 2, 100000, 1)"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', ?)"), {QStringLiteral("西药")});
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', ?)"), {QStringLiteral("制药一厂")});
    // The three codes help, inStore and barcode go into HelpWord1, HelpWord2 and HelpWord3.
    struct Drug { const char *id, *name, *help, *inStore, *barcode; };
    // 1003 has wildcard characters in its help code and no barcode, 1004 never gets stock, and
    // 1005 keeps its help code in lower case. The help code AXB of 1004 and abc of 1005 are there
    // to be matched wrongly if a typed % or _ acted as a wildcard.
    const Drug drugs[] = {
        {"1001", "阿莫西林胶囊", "AMXL", "20001", "6901234567892"},
        {"1002", "阿莫仙", "AMOX", "20002", "6900000000002"},
        {"1003", "特殊码药", "A%B_C", "20003", ""},
        {"1004", "奥硝唑", "AXB", "20004", ""},
        {"1005", "小写码药", "abc", "20005", ""},
    };
    for (const Drug &d : drugs) {
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, HelpWord3, ClassID, "
                              "Spec, UnitConvertID, DefaultUnit, BaseUnitID, HyJf) "
                              "VALUES (?, ?, 'F1', ?, ?, ?, '010101', '0.25g*24', 'R1', '02', '02', ?)"),
               {QString::fromUtf8(d.id), QString::fromUtf8(d.name), QString::fromUtf8(d.help),
                QString::fromUtf8(d.inStore), QString::fromUtf8(d.barcode), m("1.5").toStored()});
        // Prices are per box, and toStored turns them into the form the tables keep.
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice) VALUES (?, '02', ?, ?)"),
               {QString::fromUtf8(d.id), m("12.5").toStored(), m("10").toStored()});
    }
    // 1006: 盒x10板x12[片] with the box as base unit; 1007: one drug in many
    // batches, more than the picker shows at once.
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('03', ?)"), {QStringLiteral("板")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('R2', ?)"),
           {QStringLiteral("盒x10板x12[片]")});
    // Each quantity counts units of the level below: 12 tablets to a blister, 10 blisters to a
    // box, so one box is 120 tablets.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES ('R2', '01', 1, 10000, 0), ('R2', '03', 2, 120000, 0), ('R2', '02', 3, 100000, 1)"));
    const char *const more[][3] = {{"1006", "分装片", "FZP"}, {"1007", "多批号药", "DPH"}};
    // These two get no HelpWord3 at all, unlike 1003, whose barcode is an empty text. Their
    // in-store codes are 31006 and 31007.
    for (const auto &d : more) {
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, "
                              "UnitConvertID, DefaultUnit, BaseUnitID) VALUES (?, ?, 'F1', ?, ?, '010101', '0.25g*24', "
                              "?, '02', '02')"),
               {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]),
                QStringLiteral("3") + QString::fromUtf8(d[0]),
                QString::fromUtf8(d[0]) == QLatin1String("1006") ? QStringLiteral("R2") : QStringLiteral("R1")});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice) VALUES (?, '02', ?, ?)"),
               {QString::fromUtf8(d[0]), m("12.5").toStored(), m("10").toStored()});
    }
    StockLedger ledger(c);
    // Quantities given here are in the base unit, the box, with no unit code; every line has the
    // same expiry date.
    auto line = [](const char *room, const char *medi, const char *batch, const char *q) {
        return StockLine{QString::fromUtf8(room), QString::fromUtf8(medi), QString::fromUtf8(batch), QDate(2027, 6, 30),
                         m(q), QString(), StockLedgerTypes::UnitLevel::Base};
    };
    // 1001 ends up with 12.5 boxes in room 01, 5 in 02 and 1 in 03, 18.5 together. Its batch B2 is
    // added before B1, so a list with B1 first must have been sorted.
    ledger.add(std::vector<StockLine>{line("01", "1001", "B2", "2.5"), line("01", "1001", "B1", "10"),
                                      line("02", "1001", "B1", "5"), line("03", "1001", "B3", "1"),
                                      line("01", "1002", "B1", "3"), line("01", "1003", "B1", "1"),
                                      line("01", "1005", "B1", "1")});
    // A stock row without any quantity; the lookups must leave batch Z out although the row
    // exists.
    ledger.ensureZeroRow(QStringLiteral("01"), QStringLiteral("1002"), QStringLiteral("Z"));
    // Each batch is 40 tablets, a third of a box, which four decimals cannot hold exactly.
    // Together they are 120 tablets or one box.
    for (const char *batch : {"P1", "P2", "P3"})
        ledger.add(StockLine{QStringLiteral("01"), QStringLiteral("1006"), QString::fromLatin1(batch), QDate(2027, 6, 30),
                             m("40"), QStringLiteral("01"), StockLedgerTypes::UnitLevel::Min});
    std::vector<StockLine> batches;
    // Odd batches go to room 01 and even ones to 02, 125 each, named D000 to D249. The quantities
    // 1 to 250 all differ, so a batch swapped for another would change the sum.
    for (int b = 0; b < 250; ++b)
        batches.push_back(StockLine{b % 2 ? QStringLiteral("01") : QStringLiteral("02"), QStringLiteral("1007"),
                                    QStringLiteral("D%1").arg(b, 3, 10, QLatin1Char('0')), QDate(2027, 6, 30),
                                    Money::fromInt(b + 1), QString(), StockLedgerTypes::UnitLevel::Base});
    ledger.bulkAdd(batches);
    // Gift stock is kept in a table of its own, so these 2 boxes of 1001 must not show in the
    // ordinary sums.
    StockLedger gifts(c, StockLedgerTypes::StockTable::Gift);
    gifts.add(line("04", "1001", "G1", "2"));
    // Replaces the shops the store already has with two: 1000 as the local head shop and 1001 as a
    // branch.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', ?, 1, 1), "
                          "('1001', ?, 0, 0)"),
           {QStringLiteral("总店"), QStringLiteral("一分店")});
    t.commit();
}

// "MediID/BatchNo/StockRoom" of each candidate row.
QStringList keysOf(const RowSet &rs)
{
    // Keeps order and duplicates, so comparing two lists also checks sorting and repeated rows. A
    // drug without stock gives empty parts, as in "1004//".
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("MediID")) + QLatin1Char('/') + rs.text(r, QStringLiteral("BatchNo"))
                   + QLatin1Char('/') + rs.text(r, QStringLiteral("StockRoom"));
    return out;
}

// A modal window that closes itself; counts how often it was opened.
class AutoClose : public QDialog {
public:
    // Counts constructions; the registered factories build a new window each time they are called,
    // so this equals the openings.
    explicit AutoClose(int *opened) { ++*opened; }

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        // The zero timer fires once the modal event loop is running. Accepting right here would
        // come before there is a loop to end, and the caller would wait in it.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

// Leaves out the header row; unlike the browse window, the picker has no totals row at its end.
QStringList gridColumn(const FlexGrid *g, int col)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r)
        out << g->textMatrix(r, col);
    return out;
}
}

// The lookups run against one seeded store. Where the picker opens, a frmSelHelpWord::onShown hook
// acts as the user. The picker is a single instance that outlives each search, so its fields still
// hold an earlier pick when a later case starts.
class TestLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void candidates_data();
    void candidates();
    void candidateRowShape();
    void chosenRecord_data();
    void chosenRecord();

    void searchMedi_data();
    void searchMedi();
    void escapeKeepsLastPick();
    void noCandidate_data();
    void noCandidate();
    void searchZpMedi();
    void retypeKeepsTheLookup_data();
    void retypeKeepsTheLookup();
    void unitSumsFromSmallestUnits_data();
    void unitSumsFromSmallestUnits();
    void blankAndFullWidthTexts_data();
    void blankAndFullWidthTexts();
    void pickerPages();
    void pickerPagesJoin_data();
    void pickerPagesJoin();
    void failedRetypeKeepsTheList();

    void pickerColumns_data();
    void pickerColumns();
    void pickerKeysAndActivation();

    void findSameMedi_data();
    void findSameMedi();

    void browseStatement();

private:
    // Held by pointer so that the store is made in initTestCase and gone after cleanupTestCase,
    // and not tied to the life of the test object.
    std::unique_ptr<TestStore> m_store;
};

void TestLookup::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    seed(m_store->conn());
}

void TestLookup::cleanupTestCase()
{
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
}

// Runs before every data row and sets the globals which the lookups and the picker read: the head
// shop, the full edition, both code columns on, and a user other than 0001, who sees more in the
// detail area. Cases change them freely and rely on this reset.
void TestLookup::init()
{
    gShopId = QStringLiteral("1000");
    gVersion = VersionInfo();
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShowMedi = 1;
    gSysPara.ShowDnm = 1;
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    WindowRegistry::clear();
}

// Drops what a case may have left: hooks that refer to its locals, a main window with its menu
// rights, and window factories that count into its variables.
void TestLookup::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    // Asked first, so that a case that made no main window does not touch instance() here.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
}

// Flag 0 searches the typed text as a code and 1 as the beginning of a help code. The room is one
// room's code, or "allstockid" or an empty text for all rooms of the procedure's kind.
void TestLookup::candidates_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("rows");

    // B1 comes first although B2 was stored first: candidates are sorted by batch within a room.
    const QStringList retail1001{QStringLiteral("1001/B1/01-零售库"), QStringLiteral("1001/B2/01-零售库")};
    QTest::newRow("drug code") << "sp_SaleSelMediInfoBySale" << "1001" << 0 << "allstockid" << retail1001;
    QTest::newRow("in-store code") << "sp_SaleSelMediInfoBySale" << "20001" << 0 << "allstockid" << retail1001;
    QTest::newRow("barcode") << "sp_SaleSelMediInfoBySale" << "6901234567892" << 0 << "" << retail1001;
    QTest::newRow("blanks before the code") << "sp_SaleSelMediInfoBySale" << "  1001" << 0 << "allstockid" << retail1001;
    // Every drug code begins with 100, so an empty answer shows that codes are compared whole.
    QTest::newRow("code is not a prefix") << "sp_SaleSelMediInfoBySale" << "100" << 0 << "allstockid" << QStringList();
    // The zero row of 1002 (batch Z) is not offered.
    QTest::newRow("help code, any case") << "sp_SaleSelMediInfoBySale" << "am" << 1 << "allstockid"
                                         << (retail1001 + QStringList{QStringLiteral("1002/B1/01-零售库")});
    // Neither the typed nor the stored text is in a fixed case; AB must find abc. AXB does not
    // begin with AB and stays out.
    QTest::newRow("help code stored in lower case") << "sp_SaleSelMediInfoBySale" << "AB" << 1 << "allstockid"
                                                    << QStringList{QStringLiteral("1005/B1/01-零售库")};
    // As a wildcard this would bring every drug whose help code begins with A.
    QTest::newRow("typed % is literal") << "sp_SaleSelMediInfoBySale" << "A%" << 1 << "allstockid"
                                        << QStringList{QStringLiteral("1003/B1/01-零售库")};
    // As wildcards % could stand for nothing and _ for the c, so abc of 1005 would match as well.
    QTest::newRow("typed _ is literal") << "sp_SaleSelMediInfoBySale" << "A%B_" << 1 << "allstockid"
                                        << QStringList{QStringLiteral("1003/B1/01-零售库")};
    // As a wildcard _ would take the M of AMXL and AMOX and the X of AXB.
    QTest::newRow("typed _ matches no other letter") << "sp_SaleSelMediInfoBySale" << "A_" << 1 << "allstockid"
                                                     << QStringList();
    // The text is a value and not part of the statement; candidates() counts the drugs afterwards
    // to see that the table is whole.
    QTest::newRow("quote in the text") << "sp_SaleSelMediInfoBySale" << "A'; DROP TABLE MediInfo; --" << 1 << ""
                                       << QStringList();
    // One row with empty batch and room, so that a drug can be chosen before it has any stock.
    QTest::newRow("drug without stock still offered") << "sp_SaleSelMediInfoBySale" << "AXB" << 1 << "allstockid"
                                                      << QStringList{QStringLiteral("1004//")};
    QTest::newRow("wholesale rooms") << "sp_SaleSelMediInfoByBs" << "1001" << 0 << "allstockid"
                                     << QStringList{QStringLiteral("1001/B1/02-批发库")};
    QTest::newRow("storage rooms") << "sp_SaleSelMediInfoByStock" << "1001" << 0 << "allstockid"
                                   << QStringList{QStringLiteral("1001/B3/03-仓库")};
    // A named room wins over the procedure's own kind: the retail procedure offers storage room 03
    // when asked for it.
    QTest::newRow("one chosen room") << "sp_SaleSelMediInfoBySale" << "1001" << 0 << "03"
                                     << QStringList{QStringLiteral("1001/B3/03-仓库")};
    // Covers all rooms of the ordinary stock, sorted by room and then batch; the gift batch is
    // absent. The capital S shows that procedure names are found in any case.
    QTest::newRow("every room, other spelling") << "Sp_SaleSelMediInfo" << "1001" << 0 << "allstockid"
                                                << (retail1001 + QStringList{QStringLiteral("1001/B1/02-批发库"),
                                                                             QStringLiteral("1001/B3/03-仓库")});
    QTest::newRow("gift stock") << "sp_SaleZpSelMediInfo" << "1001" << 0 << "allstockid"
                                << QStringList{QStringLiteral("1001/G1/04-赠品库")};
    // The catalogue lists each drug once, without batch or room, however many stock rows it has.
    QTest::newRow("catalogue by help code") << "Lsp_SelJhOrderMediInfo" << "am" << 1 << ""
                                            << QStringList{QStringLiteral("1001//"), QStringLiteral("1002//")};
    QTest::newRow("catalogue by barcode") << "Lsp_SelJhOrderMediInfo" << "6900000000002" << 0 << ""
                                          << QStringList{QStringLiteral("1002//")};
    // A blank text names nothing, as a code (drugs without a barcode) or as a help code (every drug).
    QTest::newRow("blank code") << "sp_SaleSelMediInfo" << "" << 0 << "allstockid" << QStringList();
    // Blanks are trimmed before the search. Compared as an empty code they could match 1003, whose
    // barcode is empty.
    QTest::newRow("blanks as a code") << "sp_SaleSelMediInfoBySale" << "   " << 0 << "allstockid" << QStringList();
    QTest::newRow("blank help code") << "sp_SaleSelMediInfo" << "  " << 1 << "" << QStringList();
    QTest::newRow("blank in the catalogue") << "Lsp_SelJhOrderMediInfo" << " " << 1 << "" << QStringList();
    // U+3000, the wide blank of Chinese input, counts as a blank too.
    QTest::newRow("full-width blank") << "sp_SaleZpSelMediInfo" << QStringLiteral("\u3000") << 1 << "" << QStringList();
    // Full-width digits and letters read as ASCII.
    QTest::newRow("full-width in-store code") << "sp_SaleSelMediInfoBySale" << QStringLiteral("２０００１") << 0
                                              << "allstockid" << retail1001;
    // AMX finds AMXL but not AMOX, so the third letter is really compared.
    QTest::newRow("full-width help code") << "sp_SaleSelMediInfoBySale" << QStringLiteral("ＡＭＸ") << 1 << "allstockid"
                                          << retail1001;
}

void TestLookup::candidates()
{
    QFETCH(QString, procedure);
    QFETCH(QString, text);
    QFETCH(int, flag);
    QFETCH(QString, room);
    QFETCH(QStringList, rows);
    const ProcResult r = Procedures::call(m_store->conn(), procedure, QVariantList{text, flag, room});
    // A search that finds nothing still delivers a row set, just an empty one, so callers need not
    // tell the two apart.
    QVERIFY(r.hasRows);
    QCOMPARE(keysOf(r.rows), rows);
    // Five drugs and then two more are seeded; no search may change that number.
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM MediInfo")).toInt(), 7);
}

// Fixes the columns the picker reads by position and the stored form of the values, with 1001 in
// room 01 as the example.
void TestLookup::candidateRowShape()
{
    const RowSet rs = Procedures::call(m_store->conn(), QStringLiteral("sp_SaleSelMediInfoBySale"),
                                       QVariantList{QStringLiteral("1001"), 0, QStringLiteral("01")})
                          .rows;
    QCOMPARE(rs.count(), 2);
    // Only the first 13 columns are fixed by order; what follows them is not looked at.
    QStringList columns = rs.columns().mid(0, 13);
    for (QString &c : columns)
        c = c.toLower();   // the server engine may fold the names
    QCOMPARE(columns, (QStringList{"mediid", "helpword2", "mediname", "factoryname", "spec", "batchno", "batchprice",
                                   "saleprice", "quantity", "convertname", "stockroom", "usefuldate", "hyjf"}));
    QCOMPARE(rs.text(0, QStringLiteral("HelpWord2")), QStringLiteral("20001"));
    QCOMPARE(rs.text(0, QStringLiteral("FactoryName")), QStringLiteral("制药一厂"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("SalePrice"))), m("12.5"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("BatchPrice"))), m("10"));
    // Row 0 is batch B1 with 10 boxes and row 1 is B2 with 2.5.
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("Quantity"))), m("10"));
    QCOMPARE(Money::fromStored(rs.value(1, QStringLiteral("Quantity"))), m("2.5"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("HyJf"))), m("1.5"));
    QCOMPARE(rs.text(0, QStringLiteral("ConvertName")), QStringLiteral("盒x10[片]"));
    QCOMPARE(rs.value(0, QStringLiteral("UsefulDate")).toDate(), QDate(2027, 6, 30));

    // The catalogue's stock is the sum over every room, still a stored count.
    const RowSet all = Procedures::call(m_store->conn(), QStringLiteral("Lsp_SelJhOrderMediInfo"),
                                        QVariantList{QStringLiteral("1001")})
                           .rows;
    // Called with the text alone, so flag and room can be left out. 1001 lies in several batches
    // and rooms but makes one row.
    QCOMPARE(all.count(), 1);
    const QVariant q = all.value(0, QStringLiteral("Quantity"));
    const int type = q.typeId();
    // A sum may come back from the engine as another type than the column's. It has to be an
    // integer, the stored form, for fromStored to read it without rounding.
    QVERIFY2(type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Int, q.typeName());
    // 10 + 2.5 + 5 + 1; the 2 boxes of gift stock are not part of it.
    QCOMPARE(Money::fromStored(q), m("18.5"));
}

// The basestock text is the stock in base units followed by the unit's name. The gifts column, 0
// or 1, chooses between the ordinary and the gift stock table.
void TestLookup::chosenRecord_data()
{
    QTest::addColumn<bool>("command");
    QTest::addColumn<QString>("room");
    QTest::addColumn<int>("gifts");
    QTest::addColumn<QString>("basestock");
    QTest::newRow("one room") << false << "01" << 0 << "12.5盒";
    // The picker hands the room on as code and name together, so the part before the dash must be
    // enough.
    QTest::newRow("room as the picker shows it") << false << "01-零售库" << 0 << "12.5盒";
    QTest::newRow("every room") << false << "allstockid" << 0 << "18.5盒";
    // No stock reads 0盒 and not an empty text, also where the room has no row for the drug.
    QTest::newRow("room without the drug") << false << "04" << 0 << "0盒";
    QTest::newRow("full-list command") << true << "" << 0 << "18.5盒";
    QTest::newRow("gift stock of a room") << false << "04-赠品库" << 1 << "2盒";
    QTest::newRow("gift stock, every room") << false << "allstockid" << 1 << "2盒";
    // Room 01 holds 12.5 boxes in the ordinary table, so 0盒 shows that the gift table alone was
    // read.
    QTest::newRow("no gift stock in the room") << false << "01" << 1 << "0盒";
}

void TestLookup::chosenRecord()
{
    QFETCH(bool, command);
    QFETCH(QString, room);
    QFETCH(int, gifts);
    QFETCH(QString, basestock);
    // The record can come from a named command or from a procedure, and callers must get the same
    // columns from both. The procedure's name is in capitals here, which must not matter.
    const RowSet rs = command ? DataEnv::instance().open(QStringLiteral("SelChosenMediInfo"), {"1001", "1001"})
                              : Procedures::call(m_store->conn(), QStringLiteral("HSP_SELECTMEDIINFO"),
                                                 QVariantList{QStringLiteral("1001"), gifts, room})
                                    .rows;
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("Class")), QStringLiteral("010101-西药"));
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1001"));
    QCOMPARE(rs.text(0, QStringLiteral("MediName")), QStringLiteral("阿莫西林胶囊"));
    QCOMPARE(rs.text(0, QStringLiteral("Unit")), QStringLiteral("02-盒"));
    QCOMPARE(rs.text(0, QStringLiteral("Factory")), QStringLiteral("F1-制药一厂"));
    QCOMPARE(rs.text(0, QStringLiteral("factoryName")), QStringLiteral("制药一厂"));
    QCOMPARE(rs.text(0, QStringLiteral("Spec")), QStringLiteral("0.25g*24"));
    QCOMPARE(rs.text(0, QStringLiteral("helpword2")), QStringLiteral("20001"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("SalePrice"))), m("12.5"));
    // The seed gives neither BatchSale nor IsBind for a drug, so 1 and 0 are what a drug has when
    // nothing was entered.
    QCOMPARE(rs.value(0, QStringLiteral("BatchSale")).toInt(), 1);
    QCOMPARE(rs.value(0, QStringLiteral("IsBind")).toInt(), 0);
    QCOMPARE(rs.value(0, QStringLiteral("BaseCostPrice")).toLongLong(), 0);
    QCOMPARE(rs.text(0, QStringLiteral("a")), QString());
    QCOMPARE(rs.text(0, QStringLiteral("basestock")), basestock);
}

// The kind picks the procedure: 0 is retail and 3 covers every ordinary room. pickRow is the grid
// row chosen, and the three last columns are what the picker must then hold.
void TestLookup::searchMedi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("pickRow");
    QTest::addColumn<QString>("mediId");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("stockId");

    QTest::newRow("drug code, two batches") << "1001" << 0 << "allstockid" << 2 << 2 << "1001" << "B2" << "01-零售库";
    QTest::newRow("in-store code") << "20002" << 0 << "allstockid" << 1 << 1 << "1002" << "B1" << "01-零售库";
    QTest::newRow("barcode, one candidate") << "6900000000002" << 0 << "allstockid" << 1 << 1 << "1002" << "B1"
                                            << "01-零售库";
    // Text that is a digit after leading blanks is still taken as a code and not as a help code.
    QTest::newRow("blanks before a digit") << "  20001" << 0 << "allstockid" << 2 << 1 << "1001" << "B1" << "01-零售库";
    QTest::newRow("help code, several drugs") << "am" << 0 << "allstockid" << 3 << 3 << "1002" << "B1" << "01-零售库";
    // The four rows run by room: B1 and B2 in 01, B1 in 02 and B3 in 03, so row 4 is the storage
    // batch.
    QTest::newRow("every room") << "1001" << 3 << "" << 4 << 4 << "1001" << "B3" << "03-仓库";
}

void TestLookup::searchMedi()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(int, candidates);
    QFETCH(int, pickRow);
    QFETCH(QString, mediId);
    QFETCH(QString, batch);
    QFETCH(QString, stockId);

    Msg::Script script;
    int shown = 0;
    QString boxText;
    // The picker opens even for a single candidate, as the barcode row shows, so the user confirms
    // each pick.
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        ++shown;
        boxText = p.txtHelpWord->text();
        QCOMPARE(p.Hflx->rows() - 1, candidates);
        p.Hflx->setRow(pickRow);
        p.cmdOK_Click();
    };
    RowSet rs;
    QVERIFY(SearchMedi(text, rs, room, kind));
    QCOMPARE(shown, 1);
    // The box shows the text as typed, leading blanks included.
    QCOMPARE(boxText, text);
    // On success rs no longer holds the candidates but the one record of the chosen drug.
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), mediId);
    QVERIFY(rs.columnIndex(QStringLiteral("helpword2")) >= 0);
    // The picker stays alive but hidden after the pick. Batch and room can be read only from its
    // fields, since the record describes the drug and not one stock row.
    const frmSelHelpWord &p = frmSelHelpWord::instance();
    QCOMPARE(p.MediId, mediId);
    QCOMPARE(p.BatchNo, batch);
    QCOMPARE(p.StockId, stockId);
    QCOMPARE(p.spec, QStringLiteral("0.25g*24"));
    QCOMPARE(p.Factoryname, QStringLiteral("制药一厂"));
    QVERIFY(p.isHidden());
    QVERIFY(script.shown().isEmpty());
}

// Picks one drug, then gives up a second search. The second must return false and leave the fields
// of the first pick alone.
void TestLookup::escapeKeepsLastPick()
{
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    QString text = QStringLiteral("20002");
    RowSet rs;
    QVERIFY(SearchMedi(text, rs, QStringLiteral("allstockid"), 0));
    QCOMPARE(frmSelHelpWord::instance().MediName, QStringLiteral("阿莫仙"));

    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.show();
        p.txtHelpWord->setFocus();
        // Sent to the text box and not to the window, as the focus is usually there.
        QTest::keyClick(p.txtHelpWord, Qt::Key_Escape);
    };
    text = QStringLiteral("1001");
    QVERIFY(!SearchMedi(text, rs, QStringLiteral("allstockid"), 0));
    const frmSelHelpWord &p = frmSelHelpWord::instance();
    QVERIFY(p.isHidden());
    // Giving up empties the candidates but not the picked fields, so a caller has to go by the
    // returned value; the fields still name 1002 although 1001 was searched.
    QVERIFY(p.recordset().isEmpty());
    QCOMPARE(p.MediId, QStringLiteral("1002"));
    QCOMPARE(p.MediName, QStringLiteral("阿莫仙"));
    QCOMPARE(p.BatchNo, QStringLiteral("B1"));

    // The gift lookup gives up the same way.
    text = QStringLiteral("1001");
    QVERIFY(!SearchZpMedi(text, rs, QStringLiteral("allstockid")));
    QCOMPARE(p.MediId, QStringLiteral("1002"));
}

// An unknown code leads to the offer to add a drug, provided a main window exists and the user's
// rights enable its drug-information item. The last column counts how often the catalogue window
// opens.
void TestLookup::noCandidate_data()
{
    QTest::addColumn<bool>("withMain");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("catalogueOpened");
    // Rights are one character for each menu item, 1 for allowed.
    const QString all(75, QLatin1Char('1'));
    QString noDrugs = all;
    noDrugs[1] = QLatin1Char('0');   // the drug-information item
    QTest::newRow("no main window") << false << all << int(Msg::AnsYes) << false << 0;
    QTest::newRow("menu enabled, yes") << true << all << int(Msg::AnsYes) << true << 1;
    QTest::newRow("menu enabled, no") << true << all << int(Msg::AnsNo) << true << 0;
    QTest::newRow("menu disabled") << true << noDrugs << int(Msg::AnsYes) << false << 0;
}

void TestLookup::noCandidate()
{
    QFETCH(bool, withMain);
    QFETCH(QString, rights);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, catalogueOpened);

    int opened = 0;
    // Registered under the name the lookup opens, so answering yes brings up a window that closes
    // itself and does not block the run.
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [&opened] { return new AutoClose(&opened); });
    if (withMain) {
        // The rights have to be set before SetMenu, which enables the menu items from them.
        gCurUser.RightIndex = rights;
        frmMain::instance()->SetMenu();
    }
    bool pickerShown = false;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        pickerShown = true;
        p.cmdCancel_Click();
    };
    Msg::Script script;
    // Queues the reply before the question comes. In the rows where nothing may be asked it stays
    // unused.
    script.answer(answer);
    QString text = QStringLiteral(" 99999");
    RowSet rs;
    QVERIFY(!SearchMedi(text, rs, QStringLiteral("allstockid"), 0));
    // Without candidates the picker must not appear at all, whatever the answer.
    QVERIFY(!pickerShown);
    QCOMPARE(opened, catalogueOpened);
    if (!asked) {
        // Both rows without a question end here: no message of any kind, just false from the
        // lookup.
        QVERIFY(script.shown().isEmpty());
        return;
    }
    QCOMPARE(script.shown().size(), 1);
    const Msg::Request &r = script.shown().first();
    // The typed text was " 99999"; the message quotes it without the blank.
    QCOMPARE(r.text, QStringLiteral("不存在药品编码为‘99999’的药品,是否添加新药品？"));
    QCOMPARE(r.title, QStringLiteral("提示"));
    QCOMPARE(r.buttons, int(Msg::YesNo));
    QCOMPARE(r.icon, int(Msg::Question));
    // The second button, No, is the default, so a hasty Enter does not open the catalogue.
    QCOMPARE(r.defaultButton, 2);
}

// The gift lookup reads the gift table: of the batches of 1001 it may offer G1 alone.
void TestLookup::searchZpMedi()
{
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        QCOMPARE(p.Hflx->rows() - 1, 1);
        // No row is set before OK, so the first row must already be the current one when the
        // picker opens.
        p.cmdOK_Click();
    };
    QString text = QStringLiteral("6901234567892");
    RowSet rs;
    QVERIFY(SearchZpMedi(text, rs, QStringLiteral("allstockid")));
    QCOMPARE(frmSelHelpWord::instance().StockId, QStringLiteral("04-赠品库"));
    QCOMPARE(frmSelHelpWord::instance().BatchNo, QStringLiteral("G1"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1001"));
}

// rooms lists the room of each candidate in grid order. Retail has two entries because 1001 lies
// there in two batches.
void TestLookup::retypeKeepsTheLookup_data()
{
    QTest::addColumn<int>("kind");   // -1: the gift lookup
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QString>("basestock");
    QTest::newRow("retail") << 0 << QStringList{"01-零售库", "01-零售库"} << "12.5盒";
    QTest::newRow("wholesale") << 1 << QStringList{"02-批发库"} << "5盒";
    QTest::newRow("storage") << 2 << QStringList{"03-仓库"} << "1盒";
    QTest::newRow("gift") << -1 << QStringList{"04-赠品库"} << "2盒";
}

void TestLookup::retypeKeepsTheLookup()
{
    // Typing the code again in the picker searches the same stock, and the
    // pick reads that stock.
    QFETCH(int, kind);
    QFETCH(QStringList, rooms);
    QFETCH(QString, basestock);
    QStringList first, again;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        // Column 11 of the picker shows the room as code and name.
        first = gridColumn(p.Hflx, 11);
        // The lookup began with the in-store code 20001; the drug code finds the same drug, so the
        // two lists must agree if the second search stays in the same stock.
        p.txtHelpWord->setText(QStringLiteral("1001"));
        QTest::keyClick(p.txtHelpWord, Qt::Key_Return);
        again = gridColumn(p.Hflx, 11);
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    QString text = QStringLiteral("20001");
    RowSet rs;
    // Any negative kind stands for the gift lookup, which has no kind argument.
    QVERIFY(kind < 0 ? SearchZpMedi(text, rs, QStringLiteral("allstockid"))
                     : SearchMedi(text, rs, QStringLiteral("allstockid"), kind));
    QCOMPARE(first, rooms);
    QCOMPARE(again, rooms);
    QCOMPARE(frmSelHelpWord::instance().StockId, rooms.first());
    // The gift stock of 1001 is 2 boxes, apart from its 18.5 ordinary ones, so this text shows
    // which table the pick was read from.
    if (kind < 0)
        QCOMPARE(rs.text(0, QStringLiteral("basestock")), basestock);
}

void TestLookup::unitSumsFromSmallestUnits_data()
{
    // Three batches of 40 片 of 盒x10板x12[片], the box as base unit: exactly
    // one box, never the 0.9999 of three rounded thirds.
    QTest::addColumn<QString>("what");
    // Used by the sum rows only; the other rows get their unit from the drug's own base unit.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    // 120 tablets are 1 box of 10 blisters with 12 tablets each, so the three totals are 1, 10 and
    // 120.
    QTest::newRow("total in boxes") << "sum" << "02" << "1";
    QTest::newRow("total in blisters") << "sum" << "03" << "10";
    QTest::newRow("total in tablets") << "sum" << "01" << "120";
    QTest::newRow("chosen record") << "record" << "" << "1盒";
    QTest::newRow("chosen record of the room") << "room" << "" << "1盒";
    QTest::newRow("catalogue") << "catalogue" << "" << "1";
}

// Asks for the same stock by four routes: the sum command, the record for all rooms, the record
// for one room, and the catalogue. Each must add the smallest units first and convert once at the
// end.
void TestLookup::unitSumsFromSmallestUnits()
{
    QFETCH(QString, what);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    Connection &c = m_store->conn();
    const QString drug = QStringLiteral("1006");
    if (what == QLatin1String("sum")) {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("GetSumMediStock"), {drug, unit});
        QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("Quantity"))), m(expected.toLatin1().constData()));
    } else if (what == QLatin1String("catalogue")) {
        const RowSet rs = Procedures::call(c, QStringLiteral("Lsp_SelJhOrderMediInfo"), QVariantList{drug, 0}).rows;
        QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("Quantity"))), m(expected.toLatin1().constData()));
    } else {
        // The drug lies in room 01 alone, so the room and all rooms must give the same text.
        const QString room = what == QLatin1String("room") ? QStringLiteral("01") : QStringLiteral("allstockid");
        const RowSet rs = Procedures::call(c, QStringLiteral("hsp_SelectMediInfo"), QVariantList{drug, 0, room}).rows;
        QCOMPARE(rs.text(0, QStringLiteral("basestock")), expected);
    }
}

// The caller's text is changed in place: wide characters come back as ASCII, while blanks are not
// removed from it.
void TestLookup::blankAndFullWidthTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gifts");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("typed");   // the text as the caller gets it back
    QTest::newRow("empty") << "" << false << false << "";
    QTest::newRow("blanks") << "   " << false << false << "   ";
    // The wide blank comes back as an ordinary one, and the search still finds nothing.
    QTest::newRow("full-width blank") << QStringLiteral("\u3000") << false << false << " ";
    QTest::newRow("blanks, gifts") << "  " << true << false << "  ";
    QTest::newRow("full-width in-store code") << QStringLiteral("２０００１") << false << true << "20001";
    QTest::newRow("full-width drug code, gifts") << QStringLiteral("１００１") << true << true << "1001";
    // Only the width changes; the letters stay in lower case, as typed.
    QTest::newRow("full-width help code") << QStringLiteral("ａｍｘｌ") << false << true << "amxl";
}

void TestLookup::blankAndFullWidthTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, gifts);
    QFETCH(bool, found);
    QFETCH(QString, typed);
    int opened = 0;
    // Everything for the offer to add a drug is made ready, with window, rights and a yes waiting.
    // If a blank text led to the question, the message or the counter would show it.
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [&opened] { return new AutoClose(&opened); });
    gCurUser.RightIndex = QString(75, QLatin1Char('1'));
    frmMain::instance()->SetMenu();
    int shown = 0;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        ++shown;
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    Msg::Script script;
    script.answer(Msg::AnsYes);
    RowSet rs;
    const bool ok = gifts ? SearchZpMedi(text, rs, QStringLiteral("allstockid"))
                          : SearchMedi(text, rs, QStringLiteral("allstockid"), 0);
    QCOMPARE(ok, found);
    QCOMPARE(shown, found ? 1 : 0);
    // text is passed by reference, so this compares what the lookup left in it.
    QCOMPARE(text, typed);
    // Neither case is a drug to add.
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(opened, 0);
    if (found)
        QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1001"));
}

void TestLookup::pickerPages()
{
    // 1007 lies in 250 batches: the picker holds one page and fetches the
    // rest as the user scrolls, in the order and with the stock of one search.
    const RowSet all = Procedures::call(m_store->conn(), QStringLiteral("sp_SaleSelMediInfo"),
                                        QVariantList{QStringLiteral("dph"), 1, QStringLiteral("allstockid")})
                           .rows;
    // Makes sure that the direct call is not paged: it is the yardstick for the rows the picker
    // gathers page by page.
    QCOMPARE(all.count(), 250);
    QStringList allKeys = keysOf(all);
    Money allStock;
    // The quantities run from 1 to 250 and add up to 31375.
    for (int r = 0; r < all.count(); ++r)
        allStock += Money::fromStored(all.value(r, QStringLiteral("Quantity")));

    int firstScreen = 0, held = 0, afterScroll = 0, afterBlank = 0;
    QStringList scrolled;
    Money scrolledStock;
    QStringList blankMessages;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        p.show();
        firstScreen = p.Hflx->rows() - 1;
        // Counts the candidates the window holds, apart from the rows its grid shows, since both
        // must stop at one page.
        held = p.candidateCount();
        // The bound of 20 ends the loop if scrolling should stop fetching, so a failure shows as a
        // short list and not as an endless run.
        for (int guard = 0; guard < 20 && p.canFetchMore(); ++guard) {
            QScrollBar *bar = p.Hflx->verticalScrollBar();
            // Moving the bar to its end is the user's way to ask for more; processEvents then lets
            // pending work finish before the next look.
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        afterScroll = p.Hflx->rows() - 1;
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            // Drug code, batch and room in the form of keysOf, so that the lists can be compared
            // directly.
            scrolled << p.Hflx->textMatrix(r, 1) + QLatin1Char('/') + p.Hflx->textMatrix(r, 6) + QLatin1Char('/')
                            + p.Hflx->textMatrix(r, 11);
            // Column 9 is the stock as shown. The parsed text is dereferenced untested, so each
            // row must show a quantity.
            scrolledStock += *Money::parse(p.Hflx->textMatrix(r, 9));
        }
        // Blank plus Enter searches nothing and keeps the list.
        Msg::Script script;
        p.txtHelpWord->setText(QStringLiteral("   "));
        // Unlike an empty search by the caller, a blank typed in the picker brings a message, and
        // the 250 rows already fetched stay.
        QTest::keyClick(p.txtHelpWord, Qt::Key_Return);
        afterBlank = p.Hflx->rows() - 1;
        blankMessages = script.texts();
        // Typed again, the list starts over at one page.
        p.txtHelpWord->setText(QStringLiteral("DPH"));
        QTest::keyClick(p.txtHelpWord, Qt::Key_Return);
        held = std::min(held, p.candidateCount());
        p.cmdCancel_Click();
    };
    QString text = QStringLiteral("dph");
    RowSet rs;
    // Kind 3 is needed because the batches alternate between rooms 01 and 02; retail alone would
    // find 125. The hook cancels, hence false.
    QVERIFY(!SearchMedi(text, rs, QStringLiteral("allstockid"), 3));
    QCOMPARE(firstScreen, frmSelHelpWord::PageRows);
    QCOMPARE(held, frmSelHelpWord::PageRows);
    QCOMPARE(afterScroll, 250);
    QCOMPARE(scrolled, allKeys);
    QCOMPARE(scrolledStock, allStock);
    QCOMPARE(afterBlank, 250);
    QCOMPARE(blankMessages, QStringList{QStringLiteral("请输入药品编码或助记码！")});
}

void TestLookup::pickerPagesJoin_data()
{
    // Another counter changes the stock while the picker holds its first
    // page; the pages still join with no candidate skipped or shown twice.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("change");
    // Each change moves the rows behind the first page up or down by some places. Pages cut by
    // counting rows would then skip or repeat some, so the next page has to start from the last
    // row shown.
    QTest::newRow("a batch on the shown page sold out")
        << "DPH"
        << "UPDATE Stock SET MinConvert = 0, BaseConvert = 0, MaxConvert = 0 "
           "WHERE MediID = '1007' AND StockID = '01' AND BatchNo = 'D001'";
    // The same with a drug code, which takes the other way of searching, and with three batches
    // gone at once. All three are odd and so lie in room 01, which is listed first.
    QTest::newRow("batches on the shown page sold out, by code")
        << "1007"
        << "UPDATE Stock SET MinConvert = 0, BaseConvert = 0, MaxConvert = 0 "
           "WHERE MediID = '1007' AND StockID = '01' AND BatchNo IN ('D001', 'D051', 'D199')";
    // C000 sorts before D001, so it pushes the later rows down by one. It is not expected in the
    // list, as its place was already passed.
    QTest::newRow("a batch received before the shown page's end")
        << "DPH"
        << "INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) "
           "VALUES ('01', '1007', 'C000', 10000, 10000, 10000)";
}

// Compares the pages gathered around a change of stock with the full list read before it, then
// restores the stock.
void TestLookup::pickerPagesJoin()
{
    QFETCH(QString, text);
    QFETCH(QString, change);
    Connection &c = m_store->conn();
    const QString stockOf1007 = QStringLiteral(
        "SELECT StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, MaxConvert FROM Stock WHERE MediID = '1007'");
    // The store is shared by the whole class, so the rows are kept for putting back.
    const RowSet saved = c.query(stockOf1007);
    // Chooses the flag from the text as a lookup would: 0 for a code such as 1007, 1 for a help
    // code such as DPH.
    const QStringList before = keysOf(Procedures::call(c, QStringLiteral("sp_SaleSelMediInfo"),
                                                       QVariantList{text, IsMediCodeText(text) ? 0 : 1, QStringLiteral("allstockid")})
                                          .rows);
    QCOMPARE(before.size(), 250);
    QStringList shown;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        // Runs after the first page is loaded and before the next is asked for, which is the
        // moment that matters.
        c.exec(change);
        while (p.canFetchMore())
            p.fetchMore();
        for (int r = 1; r < p.Hflx->rows(); ++r)
            shown << p.Hflx->textMatrix(r, 1) + QLatin1Char('/') + p.Hflx->textMatrix(r, 6) + QLatin1Char('/')
                         + p.Hflx->textMatrix(r, 11);
        p.cmdCancel_Click();
    };
    RowSet rs;
    QVERIFY(!SearchMedi(text, rs, QStringLiteral("allstockid"), 3));
    // Deleting first also removes C000, which the saved rows do not hold. The stock is restored
    // before the lists are compared, because a failed QCOMPARE leaves the function at once and
    // later cases would find the changed stock.
    c.exec(QStringLiteral("DELETE FROM Stock WHERE MediID = '1007'"));
    for (int r = 0; r < saved.count(); ++r)
        c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, usefuldate, MinConvert, BaseConvert, "
                              "MaxConvert) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               QVariantList(saved.row(r).begin(), saved.row(r).end()));
    // Guards the later cases: it fails here if the restore did not bring back the 250 rows.
    QCOMPARE(c.query(stockOf1007).count(), 250);
    // The rows shown once stay shown; every later one follows exactly once.
    QCOMPARE(shown, before);
}

void TestLookup::failedRetypeKeepsTheList()
{
    // A search typed in the picker that fails leaves the list it had, and
    // scrolling goes on fetching that list, not the failed one.
    Connection &c = m_store->conn();
    const QStringList before = keysOf(Procedures::call(c, QStringLiteral("sp_SaleSelMediInfo"),
                                                       QVariantList{QStringLiteral("DPH"), 1, QStringLiteral("allstockid")})
                                          .rows);
    QStringList shown;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        // Taking the price table away makes the next search fail in the engine. The name is put
        // back right after the Enter, so the pages fetched next can be read.
        c.execScript(QStringLiteral("ALTER TABLE MediPriceInfo RENAME TO MediPriceGone"));
        p.txtHelpWord->setText(QStringLiteral("AM"));
        QTest::keyClick(p.txtHelpWord, Qt::Key_Return);
        c.execScript(QStringLiteral("ALTER TABLE MediPriceGone RENAME TO MediPriceInfo"));
        // Asks for the rest of DPH; had the failed AM replaced the remembered search, rows of
        // other drugs would follow.
        while (p.canFetchMore())
            p.fetchMore();
        for (int r = 1; r < p.Hflx->rows(); ++r)
            shown << p.Hflx->textMatrix(r, 1) + QLatin1Char('/') + p.Hflx->textMatrix(r, 6) + QLatin1Char('/')
                         + p.Hflx->textMatrix(r, 11);
        p.cmdCancel_Click();
    };
    QString text = QStringLiteral("DPH");
    RowSet rs;
    QVERIFY(!SearchMedi(text, rs, QStringLiteral("allstockid"), 3));
    // The full list in its order means that neither the rows shown nor the place to go on from was
    // lost.
    QCOMPARE(shown, before);
}

// Columns 10 and 14 are hidden in every row. Column 6, the batch, goes in edition 0; column 7, the
// wholesale price, goes in edition 1 and at a branch; column 0 goes in edition 2. ShowMedi and
// ShowDnm at 0 hide the drug code and the in-store code. The last column expects the wholesale
// price in the detail area for user 0001 alone.
void TestLookup::pickerColumns_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("showMedi");
    QTest::addColumn<int>("showDnm");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<bool>("wholesaleDetail");
    QTest::newRow("retail edition") << 0 << 1 << 1 << "1000" << "0002" << QList<int>{6, 10, 14} << false;
    QTest::newRow("wholesale edition") << 1 << 1 << 1 << "1000" << "0002" << QList<int>{7, 10, 14} << false;
    QTest::newRow("full edition") << 2 << 1 << 1 << "1000" << "0001" << QList<int>{0, 10, 14} << true;
    QTest::newRow("full, no codes") << 2 << 0 << 0 << "1000" << "0002" << QList<int>{0, 1, 2, 10, 14} << false;
    QTest::newRow("full, no drug code") << 2 << 0 << 1 << "1000" << "0002" << QList<int>{0, 1, 10, 14} << false;
    QTest::newRow("full, no in-store code") << 2 << 1 << 0 << "1000" << "0002" << QList<int>{0, 2, 10, 14} << false;
    // Column 7 and the detail area follow different rules: the branch hides the price in the grid
    // while user 0001 still sees it in the detail.
    QTest::newRow("full edition at a branch") << 2 << 1 << 1 << "1001" << "0001" << QList<int>{0, 7, 10, 14} << true;
    QTest::newRow("retail edition at a branch") << 0 << 1 << 1 << "1001" << "0002" << QList<int>{6, 7, 10, 14}
                                                << false;
}

void TestLookup::pickerColumns()
{
    QFETCH(int, edition);
    QFETCH(int, showMedi);
    QFETCH(int, showDnm);
    QFETCH(QString, shop);
    QFETCH(QString, user);
    QFETCH(QList<int>, hidden);
    QFETCH(bool, wholesaleDetail);
    // Set before the picker opens, as it lays out its columns from these globals; init() puts them
    // back for the next row.
    gVersion.Edition = edition;
    gSysPara.ShowMedi = static_cast<short>(showMedi);
    gSysPara.ShowDnm = static_cast<short>(showDnm);
    gShopId = shop;
    gCurUser.UserID = user;

    RowSet rs = Procedures::call(m_store->conn(), QStringLiteral("sp_SaleSelMediInfo"),
                                 QVariantList{QStringLiteral("1001"), 0, QStringLiteral("01")})
                    .rows;
    QList<int> seen;
    QStringList headers;
    QStringList firstRow;
    bool detail = false;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        for (int c = 0; c < p.Hflx->cols(); ++c) {
            // A column is hidden by giving it no width; it stays in the grid, so the numbers of
            // the others do not shift.
            if (p.Hflx->colWidth(c) == 0)
                seen << c;
            headers << p.Hflx->textMatrix(0, c);
            firstRow << p.Hflx->textMatrix(1, c);
        }
        detail = p.detailVisible(QStringLiteral("批发价"));
        p.cmdCancel_Click();
    };
    // Opens the picker directly with candidates already read, without going through SearchMedi.
    QVERIFY(!frmSelHelpWord::instance().SelMediInfo(QStringLiteral("1001"), rs, QStringLiteral("01"), false, false));
    // The candidates were passed in, and a cancelled pick must hand back none of them.
    QVERIFY(rs.isEmpty());
    QCOMPARE(seen, hidden);
    // mid(1, 13) leaves out columns 0 and 14. Column 10 has no heading; it holds the unit
    // conversion text and is hidden.
    QCOMPARE(headers.mid(1, 13), (QStringList{"编码", "店内码", "药品名称", "生产厂商", "规格", "批号", "批发价",
                                              "零售价", "库存数量", "", "货位编号", "有效期", "奖品积分"}));
    // Prices show two decimals, while stock and points drop the zeros: 10 and 1.5. The date is in
    // year-month-day order.
    QCOMPARE(firstRow.mid(1, 13), (QStringList{"1001", "20001", "阿莫西林胶囊", "制药一厂", "0.25g*24", "B1", "10.00",
                                               "12.50", "10", "盒x10[片]", "01-零售库", "2027-06-30", "1.5"}));
    QCOMPARE(detail, wholesaleDetail);
}

// Opens the picker on 1004, searches anew for "am" and picks from that result, then opens it again
// at a branch in full-list mode.
void TestLookup::pickerKeysAndActivation()
{
    int newOpened = 0;
    // Registered under the name the "new" button opens, so the click returns by itself and can be
    // counted.
    WindowRegistry::add(QStringLiteral("FrmMediAdd"), [&newOpened] { return new AutoClose(&newOpened); });
    QList<bool> newEnabled;
    QStringList afterSearch;
    QString detailName;
    int rowAfterDown = 0;
    bool closeRefused = false;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        p.show();
        newEnabled << p.CmdNew->isEnabled();
        // Read before any row is set: the detail area already describes the first candidate.
        detailName = p.detailText(QStringLiteral("药品名称"));
        p.CmdNew->click();
        // Enter searches again for the typed help code.
        p.txtHelpWord->setText(QStringLiteral("am"));
        QTest::keyClick(p.txtHelpWord, Qt::Key_Return);
        afterSearch = gridColumn(p.Hflx, 1);
        p.Hflx->setRow(2);
        // Down in the text box moves into the list at its first row, even though row 2 was the
        // current one.
        QTest::keyClick(p.txtHelpWord, Qt::Key_Down);
        rowAfterDown = p.Hflx->row();
        // While a pick is pending, closing the window by its frame is refused; it ends by OK,
        // cancel or the keys.
        closeRefused = !p.close() && p.isVisible();
        QTest::keyClick(p.Hflx, Qt::Key_Return);   // Enter in the grid accepts
    };
    // 1004 has no stock, so the picker starts with the single row that has neither batch nor room.
    RowSet rs = Procedures::call(m_store->conn(), QStringLiteral("sp_SaleSelMediInfo"),
                                 QVariantList{QStringLiteral("20004"), 0, QString()})
                    .rows;
    QVERIFY(frmSelHelpWord::instance().SelMediInfo(QStringLiteral("20004"), rs, QString(), false, false));
    QCOMPARE(newEnabled, QList<bool>{true});
    QCOMPARE(newOpened, 1);
    QCOMPARE(detailName, QStringLiteral("奥硝唑"));
    // The room passed was empty, so the new search covers all rooms: four batches of 1001 and one
    // of 1002, without its zero row.
    QCOMPARE(afterSearch, (QStringList{"1001", "1001", "1001", "1001", "1002"}));
    QCOMPARE(rowAfterDown, 1);
    QVERIFY(closeRefused);
    // The pick comes from the list searched last and not from the rows the caller passed in, which
    // named 1004.
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1001"));
    QCOMPARE(frmSelHelpWord::instance().BatchNo, QStringLiteral("B1"));

    // At a branch the "new" button stays off; in full-list mode the pick is
    // read with the catalogue statement.
    gShopId = QStringLiteral("1001");
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        p.show();
        newEnabled << p.CmdNew->isEnabled();
        p.cmdOK_Click();
    };
    rs = Procedures::call(m_store->conn(), QStringLiteral("Lsp_SelJhOrderMediInfo"),
                          QVariantList{QStringLiteral("AXB"), 1})
             .rows;
    // The fourth argument, true here and false above, turns on the full-list mode.
    QVERIFY(frmSelHelpWord::instance().SelMediInfo(QStringLiteral("AXB"), rs, QString(), true, false));
    // The list still holds the true from the head shop; the second entry is the branch.
    QCOMPARE(newEnabled, (QList<bool>{true, false}));
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1004"));
    // 1004 has no stock row, and the catalogue statement too gives 0 with the unit.
    QCOMPARE(rs.text(0, QStringLiteral("basestock")), QStringLiteral("0盒"));
}

// Mode 1 compares the drug code, mode 2 adds the batch and mode 3 the room. current is the line
// being edited, which is never compared with itself.
void TestLookup::findSameMedi_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message");   // empty: no duplicate
    QTest::newRow("mode 1, another line") << 1 << 3 << QStringList{"1001", "", ""}
                                          << "药品编码为‘1001’的药品已存在，请重新输入！！";
    // Blanks are ignored when comparing, but the message quotes the value as it was passed.
    QTest::newRow("mode 1, trimmed") << 1 << 3 << QStringList{" 1001 ", "", ""}
                                     << "药品编码为‘ 1001 ’的药品已存在，请重新输入！！";
    QTest::newRow("mode 1, only the line itself") << 1 << 2 << QStringList{"1002", "", ""} << "";
    QTest::newRow("mode 2, other batch") << 2 << 3 << QStringList{"1001", "B2", ""} << "";
    QTest::newRow("mode 2, same batch") << 2 << 3 << QStringList{"1001", "B1", ""}
                                        << "药品编码为‘1001’ 批号为‘B1’的信息已存在，\n请重新输入！！";
    QTest::newRow("mode 3, other room") << 3 << 3 << QStringList{"1001", "B1", "02"} << "";
    QTest::newRow("mode 3, same room") << 3 << 3 << QStringList{"1001", "B1", "01"}
                                       << "药品编码为‘1001’ 批号为‘B1’ 货位为‘01’的信息已存在，\n请重新输入！！";
    QTest::newRow("other mode") << 4 << 3 << QStringList{"1001", "B1", "01"} << "";
}

void TestLookup::findSameMedi()
{
    QFETCH(int, mode);
    QFETCH(int, current);
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    // A bare grid is enough, since the test reads nothing but cells and the current row.
    FlexGrid g;
    g.setCols(4);
    g.setRows(4);
    const QStringList rows[] = {{"", "药品编码", "批号", "货位"}, {"1", "1001", "B1", "01"}, {"2", "1002", "B1", "01"},
                                {"3", "1001", "B1", "01"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g.setTextMatrix(r, c, rows[r][c]);
    g.setRow(current);
    Msg::Script script;
    // Each value is followed by the grid column to compare it with: 1 for the code, 2 for the
    // batch and 3 for the room.
    QCOMPARE(FindSameMedi(mode, &g, values[0], 1, values[1], 2, values[2], 3), !message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(script.shown().isEmpty());
        return;
    }
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, message);
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(script.shown().first().icon, int(Msg::Information));
}

void TestLookup::browseStatement()
{
    // The window's rows come from a bound statement, run again by Refresh.
    QStringList before;
    QStringList afterRefresh;
    frmBrow::onShown = [&](frmBrow &w) {
        before = gridColumn(w.grdData, 1);
        // Changes the name behind the open window; the grid can show it only if Refresh runs the
        // statement again.
        m_store->conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1002'"),
                             {QStringLiteral("阿莫仙片")});
        w.cmdRefresh_Click();
        // Column 2 is the name. The totals row has nothing to add up there and ends the list with
        // an empty text.
        afterRefresh = gridColumn(w.grdData, 2);
        w.grdData->setRow(2);
        w.cmdOK_Click();
    };
    // This form of Init takes a statement with its bound values in place of a function that
    // returns rows. AM% is a real pattern here and finds AMXL and AMOX.
    const QString chosen = frmBrow::Init(
        QStringLiteral("SELECT MediID, MediName FROM MediInfo WHERE HelpWord1 LIKE ? ORDER BY MediID"),
        {QStringLiteral("AM%")}, QStringLiteral("药品"), {1200, 2000, 0}, {1, 1, 1});
    // Puts the old name back before the comparisons, as the store is shared and a failed one would
    // leave the function first.
    m_store->conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1002'"),
                         {QStringLiteral("阿莫仙")});
    QCOMPARE(before, (QStringList{"1001", "1002", "合计"}));
    QCOMPARE(afterRefresh, (QStringList{"阿莫西林胶囊", "阿莫仙片", ""}));
    // As with the rows held in memory, the answer is the first column of the chosen row.
    QCOMPARE(chosen, QStringLiteral("1002"));
}

// Creates the application object and runs the slots; the moc include has to follow the class
// declared in this source.
QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
