// The document lists offscreen, messages scripted: which documents each list
// shows for a range, the chosen document's lines and the print button's
// state, narrowing in place, the reprints read back as PDF text, and the road
// from the menu.
#include "Connections.h"
#include "DataEnv.h"
#include "DocListServer.h"
#include "FlexGrid.h"
#include "FrmRptFormDetail.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "ReceiptFixture.h"
#include "ReportTestSupport.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QtTest>
#include <memory>
#include <set>

using ReceiptFixture::m;

using ReportTestSupport::pdfText;

namespace {
// Printed headings are checked as this name followed directly by the form's title, so it has to
// match the shop name that init() puts into gSysPara.
const QString Shop = QStringLiteral("康宁药房");
// The fixed day on which the fixture's bills are stamped. Tests that add bills of their own on a
// fixed date move some weeks or months away from it, so the two sets never meet in one range.
const QDate Day(2026, 3, 2);

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The values are bound to the ? marks in order and never written into the SQL text, which is how a
// number holding a quote, such as JH'9, can be stored.
void exec(const QString &sql, const QVariantList &args = {})
{
    conn().exec(sql, args);
}

// A full hour on Day, or on a day counted from it: at(9) is 09:00 on 2 March 2026, at(11, -1) is
// 11:00 the day before.
QDateTime at(int hour, int day = 0)
{
    return QDateTime(Day.addDays(day), QTime(hour, 0));
}

// The figure as the money and quantity columns store it, an integer in ten-thousandths: "2.5"
// becomes 25000. Amounts bound to an INSERT in this test must go through this or
// Money::toStored(), or they would be read back far too small.
qint64 st(const char *amount)
{
    return m(amount).raw();
}

// Finds a grid column by its heading in row 0. A column of width 0 is found as well. The result is
// -1 when no heading matches, and callers test for more than 0 because the data start at column 1.
int column(const FlexGrid *g, const QString &header)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == header)
            return c;
    return -1;
}

// Looks for a document number in grid column 1, which holds the query's first column, and skips
// the header row. The answer is -1 when the list doesn't hold the number, so a test for more than
// 0 also proves that the row is there.
int rowOf(const FlexGrid *g, const QString &no)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->textMatrix(r, 1) == no)
            return r;
    return -1;
}

// The first column of the rows a list answers for a range.
QStringList listed(int kind, const QDateTime &start, const QDateTime &end)
{
    // merge, caption and byDate are filled by the routine and not looked at here; only the rows
    // matter.
    QStringList merge;
    QString caption;
    bool byDate = false;
    RowSet rs;
    // A refusal is returned as a value no bill can have, so that a comparison fails visibly
    // instead of passing for an empty list.
    if (!GetReportDetail(2, kind, merge, caption, byDate, rs, start, end))
        return {QStringLiteral("<refused>")};
    QStringList out;
    for (int i = 0; i < rs.count(); ++i)
        out << rs.value(i, 0).toString();
    // The lists come in their own orders; sorting makes the comparison one of membership only.
    out.sort();
    return out;
}

// A drug of the receipt fixture's rule in class `classId`.
void drug(const QString &id, const QString &classId)
{
    // The fixture gives the drug its class, so the class wanted has to be set after the drug
    // exists.
    ReceiptFixture::addDrug(conn(), id, 0);
    exec(QStringLiteral("UPDATE MediInfo SET ClassID = ? WHERE MediID = ?"), {classId, id});
}

// A goods receipt of D001 (price 2.5, `qty` 盒) into room K01, checked when asked.
void receipt(const QString &no, const char *qty, bool checked, const QString &stock = QStringLiteral("K01"),
             const QString &mediId = QStringLiteral("D001"))
{
    // The form is saved through the receipt fixture, not by plain INSERTs, so that checking it
    // also books the stock movement the ledger tests look for.
    ReceiptFixture::Head h;
    h.formNo = no;
    h.created = at(10);
    ReceiptFixture::save(conn(), h, {{mediId, QString(), QStringLiteral("HE"), m("2.5"), m(qty), stock}});
    if (checked)
        QCOMPARE(ReceiptFixture::check(conn(), no), 0);
    // Sets the form's own time to 10:00 on Day whatever saving and checking left there. Only
    // JHForm is changed: the stock booking keeps the time of the check, which the ledger tests
    // have to allow for.
    exec(QStringLiteral("UPDATE JHForm SET CreateDate = ? WHERE JHFormNO = ?"), {at(10), no});
}
}

// All tests share the store that initTestCase fills, and Qt Test runs them in the order declared,
// with init and cleanup around every data row. QVERIFY and QCOMPARE leave the function when they
// fail, so a test that adds dated bills deletes them before it compares; otherwise one failure
// would spread to the counts in later tests.
class TestRptDocList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listsByKind_data();
    void listsByKind();
    void billsAtTheRangeEnds_data();
    void billsAtTheRangeEnds();
    void theOpeningRangeHoldsTheWholeDay();
    void wholesaleReturnsWithoutAHeaderRoom();
    void routineRefusals_data();
    void routineRefusals();
    void noDetailForThesePrefixes_data();
    void noDetailForThesePrefixes();
    void settledLinesOverSeveralRooms_data();
    void settledLinesOverSeveralRooms();
    void detailAndPrintState();
    void aDrugLikeABillNumberShowsItsLedger();
    void theLedgerByBillKind();
    void rangeEndsWithItsLastSecond_data();
    void rangeEndsWithItsLastSecond();
    void theDayTheClocksGoBackAtMidnight_data();
    void theDayTheClocksGoBackAtMidnight();
    void narrowingRecomputesTheTotal();
    void layoutAndSplitter();
    void aWholeBillNumberFitsItsColumn_data();
    void aWholeBillNumberFitsItsColumn();
    void reprints_data();
    void reprints();
    void clientSettlementByDrugGoesToThePrinter();
    void aFailedReprintIsShownOnce();
    void fromTheMenu();

private:
    // Builds a list window for a kind, shows it and loads the range. The caller owns it, and it is
    // destroyed at the end of the test.
    std::unique_ptr<FrmRptFormDetail> open(int kind, const QDateTime &start, const QDateTime &end);
    // Text of the report captured last, read back from a PDF written under the given name.
    QString printed(const QString &name);

    // Holds the database and the home directory into which the PDFs are written; it lives from
    // initTestCase to cleanupTestCase.
    std::unique_ptr<TestStore> m_store;
    // The time zone switch used by the clock change test. It is a member so that cleanup can put
    // the zone back even when the test stops halfway.
    ZoneSwitch m_zone;
    // What the windows handed to onReport since init: the report, whether it was meant for the
    // printer, and whether its preview was modal.
    QList<std::tuple<Rpt::Report, bool, bool>> m_reports;
};

// Fills the store once for all tests. The amounts are chosen so that the expected figures can be
// worked out by hand, and several kinds get an unchecked twin (JK2, BJ2, JM2, BM2) that the
// settlement lists must leave out.
void TestRptDocList::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    ReceiptFixture::seed(conn());
    // User 0001 is added only where the seed has none, so a name that the seed gives is kept.
    // Bills refer to this user as maker and checker.
    if (!conn().scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0001'")).isValid())
        exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0001', '管理员', 1, 'x')"));
    // Classes nest by their code: 0201 lies under 02. The order's print-out has to gather a drug
    // of 0201 under the heading of 02.
    exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('02', '中成药')"));
    exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('03', '医疗器械')"));
    exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('0201', '感冒类')"));
    exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('C1', '一号客户')"));
    // D002 sits in a subclass and D004 in a top-level class of its own, which gives the order OF1
    // three groups to print together with the drugs of class 01.
    drug(QStringLiteral("D002"), QStringLiteral("0201"));
    drug(QStringLiteral("D004"), QStringLiteral("03"));
    // A drug whose code looks like a receipt's number.
    drug(QStringLiteral("JH01"), QStringLiteral("01"));

    // At a price of 2.5 the five receipts come to 100, 50, 30, 2.5 and 7.5. The narrowing test
    // counts on these amounts, and JH200 and JH'9 stay unchecked for the tests of the print
    // button.
    receipt(QStringLiteral("JH100"), "40", true);
    receipt(QStringLiteral("JH200"), "20", false);
    // The receipt booked into K02, so that a print-out grouped by room can be told from one that
    // names K01 regardless.
    receipt(QStringLiteral("JH300"), "12", true, QStringLiteral("K02"));
    // The quote in the number would break any query that pasted it between quotes without doubling
    // it.
    receipt(QStringLiteral("JH'9"), "1", false);
    // The receipt of drug JH01 books its movement.
    receipt(QStringLiteral("JH400"), "3", true, QStringLiteral("K01"), QStringLiteral("JH01"));

    // Settlements: checked and not.
    for (const auto &[no, checker] : {std::pair{"JK1", "0001"}, std::pair{"JK2", ""}})
        exec(QStringLiteral("INSERT INTO JKForm (JKFormNO, GHSID, RestMoney, SettleMoney, CreateDate, UserID, CheckerID) "
                            "VALUES (?, 'G01', ?, ?, ?, '0001', ?)"),
             {QString::fromLatin1(no), st("100"), st("80"), at(9), QString::fromLatin1(checker)});
    // BJ1 carries a checker and BJ2 an empty one; an empty CheckerID is what marks a bill as
    // unchecked here.
    for (const auto &[no, checker] : {std::pair{"BJ1", "0001"}, std::pair{"BJ2", ""}})
        exec(QStringLiteral("INSERT INTO BJForm (BJFormNO, ClientID, CreateDate, UserID, CheckerID) "
                            "VALUES (?, 'C1', ?, '0001', ?)"),
             {QString::fromLatin1(no), at(9), QString::fromLatin1(checker)});
    // BJ1 settles a sale and a return together. Both amounts are stored positive, so the minus
    // sign the print-out must show for BT1 can't come from the stored figure.
    exec(QStringLiteral("INSERT INTO BJFormDetail (BJFormNo, FormNo, RestMoney, SettleMoney) VALUES ('BJ1', 'BS1', ?, ?)"),
         {st("50"), st("50")});
    exec(QStringLiteral("INSERT INTO BJFormDetail (BJFormNo, FormNo, RestMoney, SettleMoney) VALUES ('BJ1', 'BT1', ?, ?)"),
         {st("12.5"), st("12.5")});
    // A settlement by drug names its one bill in the header (JH100) and the drug and batch in its
    // lines, unlike JKForm, whose lines name the bills.
    for (const auto &[no, checker] : {std::pair{"JM1", "0001"}, std::pair{"JM2", ""}})
        exec(QStringLiteral("INSERT INTO jkmform (jkmformno, jhformno, ghsid, createdate, userid, checkerid) "
                            "VALUES (?, 'JH100', 'G01', ?, '0001', ?)"),
             {QString::fromLatin1(no), at(9), QString::fromLatin1(checker)});
    for (const auto &[no, checker] : {std::pair{"BM1", "0001"}, std::pair{"BM2", ""}})
        exec(QStringLiteral("INSERT INTO bjkmform (jkmformno, formno, clientid, createdate, userid, checkerid) "
                            "VALUES (?, 'BS1', 'C1', ?, '0001', ?)"),
             {QString::fromLatin1(no), at(9), QString::fromLatin1(checker)});
    exec(QStringLiteral("INSERT INTO bjkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney) "
                        "VALUES ('BM1', 'D001', '', ?, ?)"),
         {st("30"), st("30")});

    // Retail: a sale at 11:00 and one the day before; a return checked out.
    exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, ChargeMoney, UserID, StockID, SaleTime) "
                        "VALUES ('SF1', ?, ?, ?, '0001', 'K01', ?)"),
         {st("20"), st("50"), st("30"), at(11)});
    exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime) VALUES ('SF0', '0001', 'K01', ?)"),
         {at(11, -1)});
    // The three amounts differ from those of the sale SF1, so a print-out that took them from the
    // sale would show: 7.5 is due, 10 is paid back, and 2.5 is the change.
    exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, THMoney, PayMoney, ChargeMoney, UserID, StockID, "
                        "THTime, CheckerID, Checkerout) VALUES ('ST1', 'SF1', ?, ?, ?, '0001', 'K01', ?, '0001', '1')"),
         {st("7.5"), st("10"), st("2.5"), at(12)});
    // 3 at 2.5 gives the 7.5 of the header.
    exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, THPrice, Quantity, THStockID) "
                        "VALUES ('ST1', 'D001', '', 'HE', ?, ?, 'K01')"),
         {st("2.5"), st("3")});
    // A return created the day before but returned on the day.
    exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, UserID, StockID, THTime) "
                        "VALUES ('ST0', 'SF0', '0001', 'K01', ?)"),
         {at(11, -1)});

    // Cashier settlements of the day (created at midnight) and of the day after.
    exec(QStringLiteral("INSERT INTO UserJsForm (UserJsFormNo, JsDateFrom, JsDateTo, UserId, CreateDate) "
                        "VALUES ('UJ1', ?, ?, '0001', ?)"),
         {at(8), at(18), Day});
    // The neighbour of UJ1, one day later; a list that goes by whole dates must still stop before
    // it.
    exec(QStringLiteral("INSERT INTO UserJsForm (UserJsFormNo, JsDateFrom, JsDateTo, UserId, CreateDate) "
                        "VALUES ('UJ2', ?, ?, '0002', ?)"),
         {at(8, 1), at(18, 1), Day.addDays(1)});

    // One bill of each further kind, checked, its lines in room K02.
    exec(QStringLiteral("INSERT INTO THForm (THFormNO, JHFormNO, GHSID, THMoney, CreateDate, UserID, CheckerID) "
                        "VALUES ('TH1', 'JH100', 'G01', ?, ?, '0001', '0001')"),
         {st("5"), at(9)});
    // The room stands on the line only, since the INSERT gives the header none. The reprint has to
    // find K02 here.
    exec(QStringLiteral("INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, THPrice, THQuan, thstockid) "
                        "VALUES ('TH1', 'D001', '', 'HE', ?, ?, 'K02')"),
         {st("2.5"), st("2")});
    exec(QStringLiteral("INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, CreateDate, UserID, CheckerID) "
                        "VALUES ('DB1', 'K01', 'K02', ?, '0001', '0001')"),
         {at(9)});
    // Two at a cost of 3 and a sales price of 5: the print-out's totals are 6.00 and 10.00,
    // different enough to show if the two columns were swapped.
    exec(QStringLiteral("INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, BatchNo, UnitID, Quantity, saleprice, "
                        "costprice) VALUES ('DB1', 1, 'D001', '', 'HE', ?, ?, ?)"),
         {st("2"), st("5"), st("3")});
    exec(QStringLiteral("INSERT INTO BSOrderForm (BSOrderFormNo, ClientID, OrderDate, CreateDate, UserID, CheckerID) "
                        "VALUES ('BO1', 'C1', ?, ?, '0001', '0001')"),
         {Day.addDays(30), at(9)});
    // The drug is D002 of subclass 0201, so this order, too, must print under 中成药; 3 at 4 gives
    // 12.00.
    exec(QStringLiteral("INSERT INTO BSOrderFormDetail (BSOrderFormNO, MediID, UnitID, OrderPrice, OrderQuan) "
                        "VALUES ('BO1', 'D002', 'HE', ?, ?)"),
         {st("4"), st("3")});
    exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, UserID, CheckerID) "
                        "VALUES ('BS1', 'C1', 'K02', ?, '0001', '0001')"),
         {at(9)});
    exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, stockid) "
                        "VALUES ('BS1', 'D001', '', 'HE', ?, ?, ?, 'K02')"),
         {st("3"), st("4"), st("12")});
    // The header names K01 while the line below goes back to K02. The list shows the header's room
    // and the print-out must show the line's, so the two tests can tell which one was read.
    exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, StockID, BSFormNO, THMoney, UserID, salerthid, CreateDate, "
                        "CheckerID) VALUES ('BT1', 'C1', 'K01', 'BS1', ?, '0001', '0001', ?, '0001')"),
         {st("6"), at(9)});
    exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, BatchNo, UnitID, THPrice, THQuantity, "
                        "THMoney, thstockid) VALUES ('BT1', 1, 'D001', '', 'HE', ?, ?, ?, 'K02')"),
         {st("3"), st("2"), st("6")});
    exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, Amount, StockID) "
                        "VALUES ('SF1', 'D001', '', 'HE', ?, ?, ?, 'K01')"),
         {st("4"), st("5"), st("20")});
    // 80 of the 100 owed for JH100 is settled, in line with the header of JK1.
    exec(QStringLiteral("INSERT INTO JKFormDetail (JKFormNo, FormNo, RestMoney, SettleMoney) VALUES ('JK1', 'JH100', ?, ?)"),
         {st("100"), st("80")});
    exec(QStringLiteral("INSERT INTO jkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney) "
                        "VALUES ('JM1', 'D001', '', ?, ?)"),
         {st("100"), st("100")});

    // A purchase order over three top-level classes.
    exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, OrderDate, CreateDate, UserID, CheckerID) "
                        "VALUES ('OF1', 'G01', 0, ?, ?, '0001', '0001')"),
         {at(9, 30), at(9)});
    // Numbers the order's lines from 1; it is raised once for each pass of the loop below.
    int line = 0;
    // Line amounts are 2 x 10 = 20, 3 x 1 = 3, 1.5 x 4 = 6 and 7 x 2 = 14. D001 and D003 share a
    // class, so the groups come to 23, 6 and 14, and the order to 43.
    for (const auto &[mediId, price, qty] : {std::tuple{"D001", "2", "10"}, std::tuple{"D003", "3", "1"},
                                             std::tuple{"D002", "1.5", "4"}, std::tuple{"D004", "7", "2"}})
        exec(QStringLiteral("INSERT INTO OrderFormDetail (OrderFormNO, MediID, UnitID, OrderPrice, Quantity, LineNo) "
                            "VALUES ('OF1', ?, 'HE', ?, ?, ?)"),
             {QString::fromLatin1(mediId), st(price), st(qty), ++line});
}

void TestRptDocList::cleanupTestCase()
{
    m_store.reset();
}

// Puts the globals back before every data row, because a test may change them: the layout test
// sets the edition to 0, for example.
void TestRptDocList::init()
{
    gVersion.Edition = 2;
    // Starts from a default set of parameters, so that no setting made by an earlier test
    // survives; the shop's name has to follow the reset.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("管理员");
    // Two hundred positions, all '1', grant every right that is looked up within that length, so
    // menu items and buttons are not disabled for lack of rights.
    gCurUser.RightIndex = QString(200, QLatin1Char('1'));
    // Cleared before registering, so that each test starts without windows or entries left from
    // the one before.
    WindowRegistry::clear();
    FrmRptFormDetail::registerWindows();
    m_reports.clear();
    // Takes the reports the window would show or print and keeps them for the test. The lambda
    // holds this, which is why cleanup has to remove it again.
    FrmRptFormDetail::onReport = [this](const Rpt::Report &r, bool toPrinter, bool modal) {
        m_reports.append({r, toPrinter, modal});
    };
}

void TestRptDocList::cleanup()
{
    // The connection is opened anew only when a zone was really switched back, so that it does not
    // go on working in the zone of the clock change test.
    if (m_zone.restore())
        conn().reopen();
    // Asks exists() first, so that instance() is called only when there is a main window to
    // delete.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    FrmRptFormDetail::onReport = nullptr;
}

// Opens a list as the menu would and then sets its range. InitForm already loads the list for its
// opening day, so start and end are set after it and loaded by a second query; set before, they
// would be at the mercy of the opening range.
std::unique_ptr<FrmRptFormDetail> TestRptDocList::open(int kind, const QDateTime &start, const QDateTime &end)
{
    auto w = std::make_unique<FrmRptFormDetail>();
    // A fixed size, so that layout and column widths don't depend on the screen the test runs on.
    w->resize(1024, 700);
    w->InitForm(kind, DocListServer::caption(kind), true, DocListServer::mergeList(kind));
    // The window must be shown for the tests that click, send keys or ask whether a control is
    // visible.
    w->show();
    w->dtpStart->setDateTime(start);
    w->dtpEnd->setDateTime(end);
    w->RefreshData();
    return w;
}

// Goes through a real PDF, so a text counts only if it reaches the paper. Without a report it
// answers a marker, which makes the text checks fail with a readable message.
QString TestRptDocList::printed(const QString &name)
{
    if (m_reports.isEmpty())
        return QStringLiteral("<nothing printed>");
    return pdfText(std::get<0>(m_reports.last()), QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Which documents a list shows for a range.
void TestRptDocList::listsByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("numbers");
    // The end is given as 23:59:59, the form in which the window's own date fields hold it.
    const QDateTime from = at(0), to = QDateTime(Day, QTime(23, 59, 59));
    // Expected numbers stand in sorted order, because listed() sorts: the apostrophe comes before
    // the digits, so JH'9 is first.
    QTest::newRow("receipts checked or not") << 1101 << from << to
                                             << QStringList{"JH'9", "JH100", "JH200", "JH300", "JH400"};
    // JM2 was made at the same time as JM1 and differs in having no checker, so only that can keep
    // it out.
    QTest::newRow("supplier settlements by drug: checked only") << 1401 << from << to << QStringList{"JM1"};
    QTest::newRow("client settlements by drug: checked only") << 1402 << from << to << QStringList{"BM1"};
    QTest::newRow("supplier settlements by bill: checked only") << 1403 << from << to << QStringList{"JK1"};
    QTest::newRow("client settlements by bill: checked only") << 1404 << from << to << QStringList{"BJ1"};
    // Two hours around the sale at 11:00. SF0, sold at the same hour the day before, shows if the
    // date were ignored.
    QTest::newRow("retail sales by sale time") << 1203 << at(10) << at(12) << QStringList{"SF1"};
    QTest::newRow("retail returns by return time") << 1204 << at(11) << at(13) << QStringList{"ST1"};
    // UJ1 is stamped at midnight, outside 10:00 to 12:00, and is still expected: this list
    // compares dates and drops the hours. UJ2 of the next day stays out.
    QTest::newRow("cashier settlements of whole dates") << 2001 << at(10) << at(12) << QStringList{"UJ1"};
    // A range a hundred days after the fixture, where no bill lies; the drugs come all the same.
    QTest::newRow("every drug whatever the range") << 1601 << at(10, 100) << at(11, 100)
                                                   << QStringList{"D001", "D002", "D003", "D004", "JH01"};
}

void TestRptDocList::listsByKind()
{
    QFETCH(int, kind);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, numbers);
    QCOMPARE(listed(kind, start, end), numbers);
}

// A bill made at the first second of the start day and one made during the
// last second of the end day (a time kept to the millisecond) are listed; one
// of the next day is not.
void TestRptDocList::billsAtTheRangeEnds_data()
{
    QTest::addColumn<int>("kind");
    // Each statement takes two values, the number first and the time second. The test also reads
    // the table and the key column out of this text, so it must begin with INSERT INTO, the table
    // and a space, with the key as the first column in the brackets.
    QTest::addColumn<QString>("insert");
    const QString receipt = QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, CreateDate, UserID) VALUES (?, 'G01', ?, '0001')");
    QTest::newRow("receipts") << 1101 << receipt;
    QTest::newRow("retail sales") << 1203
                                  << QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, UserID, StockID) VALUES (?, ?, '0001', 'K01')");
    QTest::newRow("retail returns")
        << 1204 << QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, THTime, UserID, StockID) VALUES (?, ?, '0001', 'K01')");
    QTest::newRow("supplier settlements") << 1403
                                          << QStringLiteral("INSERT INTO JKForm (JKFormNO, CreateDate, GHSID, UserID, CheckerID) "
                                                            "VALUES (?, ?, 'G01', '0001', '0001')");
}

// Adds three bills around a two-day range, keeps the list's answer, removes the bills and only
// then compares.
void TestRptDocList::billsAtTheRangeEnds()
{
    QFETCH(int, kind);
    QFETCH(QString, insert);
    // 1 and 2 May 2026, days on which the fixture has no bills of these kinds, so the list can be
    // compared whole.
    const QDate first = Day.addDays(60), last = Day.addDays(61);
    // E2 lies half a second past the end that is asked for, 23:59:59. A plain comparison with that
    // end would lose it, and one widened too far would let in E3.
    const QList<std::pair<QString, QDateTime>> bills{
        {QStringLiteral("E1"), QDateTime(first, QTime(0, 0, 0))},
        {QStringLiteral("E2"), QDateTime(last, QTime(23, 59, 59, 500))},
        {QStringLiteral("E3"), QDateTime(last.addDays(1), QTime(0, 0, 0))}};
    for (const auto &[no, when] : bills)
        exec(insert, {no, when});
    const QStringList shown = listed(kind, QDateTime(first, QTime(0, 0, 0)), QDateTime(last, QTime(23, 59, 59)));
    // Counted by spaces, the third word: JHForm in "INSERT INTO JHForm (JHFormNO, ...".
    const QString table = insert.section(QLatin1Char(' '), 2, 2);
    // The text after the first bracket up to the first comma, JHFormNO in the same example. Taking
    // both names from the statement lets one DELETE serve every row of data.
    const QString key = insert.section(QLatin1Char('('), 1, 1).section(QLatin1Char(','), 0, 0);
    for (const auto &bill : bills)
        exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {bill.first});
    QCOMPARE(shown, (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
}

// A list opens on the server's day: a sale stamped at midnight and one in the
// day's last second are on it.
void TestRptDocList::theOpeningRangeHoldsTheWholeDay()
{
    // The server's date and not this machine's: the two can differ around midnight, and the list
    // opens on the server's.
    const QDate today = conn().serverNow().date();
    exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime) VALUES ('SFM0', '0001', 'K01', ?)"),
         {QDateTime(today, QTime(0, 0, 0))});
    exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime) VALUES ('SFM9', '0001', 'K01', ?)"),
         {QDateTime(today, QTime(23, 59, 59))});
    FrmRptFormDetail w;
    // InitForm alone has to fill the grid. Neither show() nor RefreshData() is called, so what is
    // checked below is the opening range itself.
    w.InitForm(1203, DocListServer::caption(1203), true, DocListServer::mergeList(1203));
    // The grid already holds its rows, so the two sales can go before the checks and leave nothing
    // behind if one fails.
    exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo IN ('SFM0', 'SFM9')"));
    QVERIFY2(rowOf(w.grdData, QStringLiteral("SFM0")) > 0, qPrintable(w.dtpStart->dateTime().toString(Qt::ISODate)));
    QVERIFY(rowOf(w.grdData, QStringLiteral("SFM9")) > 0);
    QVERIFY(w.cboField->count() > 0);
    // The number's column must have a width: found with width 0, it would be hidden from the user.
    QVERIFY(w.grdData->colWidth(column(w.grdData, QStringLiteral("零售单号"))) > 0);
}

// A wholesale return keeps its rooms on its lines, its header's room stays
// empty: it is listed all the same, with the room its lines went back to.
void TestRptDocList::wholesaleReturnsWithoutAHeaderRoom()
{
    exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, StockID, BSFormNO, THMoney, UserID, salerthid, CreateDate, "
                        "CheckerID) VALUES ('BT2', 'C1', '', 'BS1', ?, '0001', '0001', ?, '0001')"),
         {st("3"), at(9)});
    // The line names K02 while the header's StockID is an empty string, not NULL.
    exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, BatchNo, UnitID, THPrice, THQuantity, "
                        "THMoney, thstockid) VALUES ('BT2', 1, 'D001', '', 'HE', ?, ?, ?, 'K02')"),
         {st("3"), st("1"), st("3")});
    QStringList merge;
    QString caption;
    bool byDate = false;
    RowSet rs;
    // The answer is kept and checked after the deletes, so that a refusal doesn't leave BT2 in the
    // store.
    const bool ok = GetReportDetail(2, 1202, merge, caption, byDate, rs, at(0), QDateTime(Day, QTime(23, 59, 59)));
    exec(QStringLiteral("DELETE FROM BTFormDetail WHERE BTFormNO = 'BT2'"));
    exec(QStringLiteral("DELETE FROM BTForm WHERE BTFormNO = 'BT2'"));
    QVERIFY(ok);
    QMap<QString, QString> rooms;
    // Rooms by return number. With the default given to value() below, a return that is missing
    // from the list can be told from one that is listed with an empty room.
    for (int i = 0; i < rs.count(); ++i)
        rooms.insert(rs.text(i, QStringLiteral("批退单号")), rs.text(i, QStringLiteral("退回货位")));
    // BT1 has a room in its header, K01, and keeps it although its line went to K02. Only the
    // empty header of BT2 makes the list turn to the lines.
    QCOMPARE(rooms.value(QStringLiteral("BT1"), QStringLiteral("<not listed>")), QStringLiteral("一号库"));
    QCOMPARE(rooms.value(QStringLiteral("BT2"), QStringLiteral("<not listed>")), QStringLiteral("二号库"));
}

// Modes outside 1 to 4 and numbers that are no kind are refused with their
// message; a print-out of a list (3, 4) is refused quietly.
void TestRptDocList::routineRefusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("mode 0") << 0 << 1101 << QStringLiteral("非法打印命令！！");
    QTest::newRow("mode 5") << 5 << 1101 << QStringLiteral("非法打印命令！！");
    // 1103 lies between kinds that exist, so a check of the range of numbers alone would let it
    // pass.
    QTest::newRow("no kind") << 1 << 1102 + 1 << QStringLiteral("报表信息错误！！");
    // An empty message stands for a refusal that says nothing. The kind is valid here, and only
    // the mode is turned down.
    QTest::newRow("preview") << 3 << 1101 << QString();
    QTest::newRow("print") << 4 << 1203 << QString();
}

void TestRptDocList::routineRefusals()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, message);
    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = false;
    RowSet rs;
    QVERIFY(!GetReportDetail(mode, kind, merge, caption, byDate, rs, at(0), at(23)));
    // Compares the whole list of messages, so a second message or an unexpected one fails as well.
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A kind that is no list opens no window.
    QVERIFY(!WindowRegistry::has(QStringLiteral("ShowReportDetail:1103")));
}

// The prefixes here name no document with lines to show. D001 is a drug, but it is asked for as a
// document, since the last argument of the call is false.
void TestRptDocList::noDetailForThesePrefixes_data()
{
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("no2");
    for (const char *p : {"LS01", "SY01", "TJ01", "PD01", "D001"})
        QTest::newRow(p) << QString::fromLatin1(p) << QString();
    // JM1 settles a receipt, so a wholesale sale as its bill doesn't fit; the pair has to give no
    // query.
    QTest::newRow("by-drug settlement of another bill") << QStringLiteral("JM1") << QStringLiteral("BS1");
}

void TestRptDocList::noDetailForThesePrefixes()
{
    QFETCH(QString, no);
    QFETCH(QString, no2);
    // An empty text is how the routine says that there is nothing to query. The two dates are left
    // invalid, as they are elsewhere when a document and not a ledger is asked for.
    QVERIFY(DocListServer::GetDocDetailSql(no, no2, QDateTime(), QDateTime(), false).isEmpty());
}

// A settlement by drug line settles a drug and batch of the bill once, also
// where the bill holds it in several rooms: one line with the bill's whole
// quantity and amount (two rooms of the same quantity are not taken for one).
void TestRptDocList::settledLinesOverSeveralRooms_data()
{
    QTest::addColumn<QString>("settlement");
    QTest::addColumn<QString>("bill");
    // SQL run as it stands, with amounts written in stored form: 25000 is 2.5, 30000 is 3 and
    // 150000 is 15. The headers get no CreateDate, and the rows stay in the store, so later counts
    // for Day rest on their not being listed there.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::newRow("supplier, receipt")
        << QStringLiteral("JM7") << QStringLiteral("JH700")
        << QStringList{QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, UserID, CheckerID) VALUES ('JH700', 'G01', '0001', '0001')"),
                       QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                                      "VALUES ('JH700', 'D001', 'B7', 'HE', 25000, 30000, 'K01')"),
                       QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                                      "VALUES ('JH700', 'D001', 'B7', 'HE', 25000, 30000, 'K02')"),
                       QStringLiteral("INSERT INTO jkmform (jkmformno, jhformno, ghsid, userid, checkerid) "
                                      "VALUES ('JM7', 'JH700', 'G01', '0001', '0001')"),
                       QStringLiteral("INSERT INTO jkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney) "
                                      "VALUES ('JM7', 'D001', 'B7', 150000, 150000)")}
        << QStringLiteral("进货数量") << QStringLiteral("进货金额");
    QTest::newRow("client, wholesale sale")
        << QStringLiteral("BM7") << QStringLiteral("BS700")
        << QStringList{QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, UserID, CheckerID) VALUES ('BS700', 'C1', '', '0001', '0001')"),
                       QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, stockid) "
                                      "VALUES ('BS700', 'D001', 'B7', 'HE', 25000, 30000, 75000, 'K01')"),
                       QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, stockid) "
                                      "VALUES ('BS700', 'D001', 'B7', 'HE', 25000, 30000, 75000, 'K02')"),
                       QStringLiteral("INSERT INTO bjkmform (jkmformno, formno, clientid, userid, checkerid) "
                                      "VALUES ('BM7', 'BS700', 'C1', '0001', '0001')"),
                       QStringLiteral("INSERT INTO bjkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney) "
                                      "VALUES ('BM7', 'D001', 'B7', 150000, 150000)")}
        << QStringLiteral("批发数量") << QStringLiteral("批发金额");
}

// Asks for the settlement's lines directly from the server side, without a window, and expects a
// single one.
void TestRptDocList::settledLinesOverSeveralRooms()
{
    QFETCH(QString, settlement);
    QFETCH(QString, bill);
    QFETCH(QStringList, setup);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    for (const QString &sql : setup)
        exec(sql);
    const RowSet rs =
        DocListServer::run(conn(), DocListServer::GetDocDetailSql(settlement, bill, QDateTime(), QDateTime(), false));
    // Joining the settlement's line to the bill's two lines without adding them up first would
    // give two rows here.
    QCOMPARE(rs.count(), 1);
    // 3 in each room makes 6. Counting equal lines once would give 3, and that is why both rooms
    // hold the same quantity.
    QCOMPARE(rs.value(0, quantity).value<Money>(), m("6"));
    // 6 at 2.5 is 15, that is 7.5 from each room.
    QCOMPARE(rs.value(0, amount).value<Money>(), m("15"));
    // The settled amount is stored once, as 15; repeated for each room and then summed it would be
    // 30.
    QCOMPARE(rs.value(0, QStringLiteral("结款金额")).value<Money>(), m("15"));
}

// A checked receipt's lines enable 打印(&P); an unchecked one's do not; a
// number with a quote is matched as it is; a range without rows empties the detail.
void TestRptDocList::detailAndPrintState()
{
    Msg::Script script;
    auto w = open(1101, at(0), QDateTime(Day, QTime(23, 59, 59)));
    const int checker = column(w->grdData, QStringLiteral("复核"));
    QVERIFY(checker > 0);
    QVERIFY(!w->grdData->textMatrix(rowOf(w->grdData, QStringLiteral("JH100")), checker).isEmpty());
    QVERIFY(w->grdData->textMatrix(rowOf(w->grdData, QStringLiteral("JH200")), checker).isEmpty());

    // The double-click handler works on the current row, so the row is set first and the signal is
    // then sent by hand.
    w->grdData->setRow(rowOf(w->grdData, QStringLiteral("JH100")));
    emit w->grdData->DblClick();
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： JH100"));
    QVERIFY(w->CmdDetailPrint->isEnabled());
    const int amount = column(w->grdDataDetail, QStringLiteral("进货金额"));
    QVERIFY(amount > 0);
    // The header and the receipt's one line; the detail grid carries no total row here.
    QCOMPARE(w->grdDataDetail->rows(), 2);
    // 40 at 2.5. The text is parsed, so the check doesn't depend on how many decimals the grid
    // shows.
    QCOMPARE(Money::parse(w->grdDataDetail->textMatrix(1, amount)), std::optional<Money>(m("100")));

    w->grdData->setRow(rowOf(w->grdData, QStringLiteral("JH200")));
    emit w->grdData->DblClick();
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： JH200"));
    QVERIFY(!w->CmdDetailPrint->isEnabled());

    w->grdData->setRow(rowOf(w->grdData, QStringLiteral("JH'9")));
    emit w->grdData->DblClick();
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： JH'9"));
    // One at 2.5. The column found for JH100 is used again, since the details of one kind share
    // their columns.
    QCOMPARE(Money::parse(w->grdDataDetail->textMatrix(1, amount)), std::optional<Money>(m("2.5")));

    // The total row opens nothing.
    w->grdData->setRow(w->grdData->rows() - 1);
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, 1), QStringLiteral("合计"));
    emit w->grdData->DblClick();
    // The label still names the bill before, which shows that the total row was ignored and did
    // not clear the detail.
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： JH'9"));

    // From the keyboard: arrows to a row, Enter shows its lines.
    w->grdData->setRow(1);
    // Moves the detail to the first bill, so that the change made by Enter below can be seen.
    emit w->grdData->DblClick();
    // There have to be enough bills for the one above the total to differ from the first.
    QVERIFY(w->grdData->rows() > 4);
    w->grdData->setFocus();
    w->grdData->setRow(w->grdData->rows() - 1);
    QTest::keyClick(w->grdData, Qt::Key_Up);
    QCOMPARE(w->grdData->row(), w->grdData->rows() - 2);
    const QString above = w->grdData->textMatrix(w->grdData->row(), 1);
    QVERIFY(above != w->grdData->textMatrix(1, 1));
    QTest::keyClick(w->grdData, Qt::Key_Return);
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： ") + above);
    QVERIFY(w->grdDataDetail->rows() >= 2);

    // 21 April 2026, a day without receipts.
    w->dtpStart->setDateTime(at(0, 50));
    w->dtpEnd->setDateTime(at(1, 50));
    QVERIFY(w->RefreshData());
    // The detail, the label and the button have to be emptied together: a button left enabled
    // would print a bill that is no longer in the list.
    QVERIFY(w->grdDataDetail->rows() <= 1);
    QVERIFY(!w->CmdDetailPrint->isEnabled());
    QVERIFY(w->LblFromNo->text().isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// In the drug list a double-click shows the drug's movements, even for a
// code that begins like a receipt's number; nothing of it prints.
void TestRptDocList::aDrugLikeABillNumberShowsItsLedger()
{
    // The ledger goes by booking time, which is when the receipt was checked and not the 10:00
    // written into its header. The range has to span that moment, hence five days before Day to a
    // year after it.
    auto w = open(1601, at(0, -5), at(0, 365));
    const int r = rowOf(w->grdData, QStringLiteral("JH01"));
    QVERIFY(r > 0);
    w->grdData->setRow(r);
    emit w->grdData->DblClick();
    const int no = column(w->grdDataDetail, QStringLiteral("单号"));
    const int in = column(w->grdDataDetail, QStringLiteral("入库数量"));
    QVERIFY2(no > 0 && in > 0, qPrintable(w->grdDataDetail->textMatrix(0, 1)));
    QCOMPARE(w->grdDataDetail->textMatrix(1, no), QStringLiteral("JH400"));
    // The detail names the movement's kind. Had the code been taken for a receipt's number, the
    // grid would show a receipt's lines, without this column.
    QCOMPARE(w->grdDataDetail->textMatrix(1, column(w->grdDataDetail, QStringLiteral("单据类型"))), QStringLiteral("进货"));
    QCOMPARE(Money::parse(w->grdDataDetail->textMatrix(1, in)), std::optional<Money>(m("30")));   // 3 盒 of 10 片
    QVERIFY(!w->CmdDetailPrint->isEnabled());
}

// The drug ledger tells each booking's bill kind and puts it in or out by its
// sign: transfers both ways, losses, returns, transfers to and from a branch.
void TestRptDocList::theLedgerByBillKind()
{
    // 30 June 2026 at 10:00, far from the fixture's bookings.
    const QDateTime when = at(10, 120);
    // Bill kind, number, room and signed quantity. One transfer gives two bookings, -20 from K01
    // and 20 into K02, so direction can't be read from the kind alone.
    const QList<std::tuple<int, const char *, const char *, qint64>> bookings{
        {4, "DB9", "K01", -20}, {4, "DB9", "K02", 20}, {5, "LS9", "K01", -3}, {13, "BT9", "K02", 4},
        {3, "TH9", "K02", -1},  {25, "FD9", "K01", -5}, {26, "AC9", "K01", 6}};
    for (const auto &[kind, no, room, quantity] : bookings)
        exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                            "VALUES (?, ?, ?, ?, 'D004', '', ?)"),
             {when, kind, QString::fromLatin1(no), QString::fromLatin1(room), Money::fromInt(quantity).toStored()});
    // The drug is passed as both numbers and the last argument is true: that is how the ledger is
    // asked for. The range runs from one second before the bookings to their very second, so the
    // end must count as inside.
    const RowSet rs = DocListServer::run(
        conn(), DocListServer::GetDocDetailSql(QStringLiteral("D004"), QStringLiteral("D004"), when.addSecs(-1), when, true));
    // D004 is on no receipt of the fixture, so every booking of it belongs to the running test and
    // may go.
    exec(QStringLiteral("DELETE FROM StockBooking WHERE MediID = 'D004'"));
    // One line of text per booking, so that a failure shows the number, kind, room and both
    // quantities at once.
    QStringList seen;
    for (int i = 0; i < rs.count(); ++i)
        seen << QStringLiteral("%1 %2 %3 in %4 out %5")
                    .arg(rs.text(i, QStringLiteral("单号")), rs.text(i, QStringLiteral("单据类型")),
                         rs.text(i, QStringLiteral("库房")),
                         rs.value(i, QStringLiteral("入库数量")).value<Money>().toString(0),
                         rs.value(i, QStringLiteral("出库数量")).value<Money>().toString(0));
    // An outgoing quantity is shown without its minus sign and the other column as 0. All bookings
    // share one time, so this also expects them back in the order they were booked.
    QCOMPARE(seen, (QStringList{QStringLiteral("DB9 调拨 一号库 in 0 out 20"), QStringLiteral("DB9 调拨 二号库 in 20 out 0"),
                                QStringLiteral("LS9 报损 一号库 in 0 out 3"), QStringLiteral("BT9 批发退货 二号库 in 4 out 0"),
                                QStringLiteral("TH9 进货退货 二号库 in 0 out 1"), QStringLiteral("FD9 分店调拨 一号库 in 0 out 5"),
                                QStringLiteral("AC9 分店调拨确认 一号库 in 6 out 0")}));
}

// A range to its end day's last second holds what was stamped within that
// second, kept to the millisecond (23:59:59.400), and nothing of the next
// day's 00:00:00: the drug ledger (3 in and 2 out on the day, 5 in and 7 out
// the next) and the lists of bills (one bill on the day, one the next).
void TestRptDocList::rangeEndsWithItsLastSecond_data()
{
    QTest::addColumn<int>("kind");   // 0: the drug ledger
    QTest::addColumn<QString>("column");
    // Given as text because it is compared with a formatted sum; for a list it is the number of
    // bills.
    QTest::addColumn<QString>("figure");   // the column summed, or the bills listed
    QTest::newRow("ledger in") << 0 << "入库数量" << "3";
    QTest::newRow("ledger out") << 0 << "出库数量" << "2";
    QTest::newRow("retail sales") << 1203 << "零售单号" << "1";
    QTest::newRow("receipts") << 1101 << "进货单号" << "1";
}

void TestRptDocList::rangeEndsWithItsLastSecond()
{
    QFETCH(int, kind);
    // This name hides the helper function column() for the rest of the test; here it is the
    // heading of the column to add up.
    QFETCH(QString, column);
    QFETCH(QString, figure);
    const QDate day = Day.addDays(90);
    // end is 31 May 2026 at 23:59:59 and next is the midnight that follows, the first moment that
    // must stay out.
    const QDateTime end(day, QTime(23, 59, 59)), next(day.addDays(1), QTime(0, 0));
    // The store keeps the fraction as the server engine keeps a stamp's.
    const QString lastSecond = QDateTime(day, QTime(23, 59, 59, 400)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // R1 and R2 fall 0.4 seconds after end, R3 and R4 exactly on next. The sign makes a booking go
    // in or out, and the amounts differ, so a wrong sum tells which ones slipped in or were lost.
    const QList<std::tuple<QString, QVariant, qint64>> stamped{
        {QStringLiteral("R1"), lastSecond, 3}, {QStringLiteral("R2"), lastSecond, -2},
        {QStringLiteral("R3"), next, 5},       {QStringLiteral("R4"), next, -7}};
    for (const auto &[no, when, quantity] : stamped) {
        exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                            "VALUES (?, 1, ?, 'K01', 'D004', '', ?)"),
             {when, no, Money::fromInt(quantity).toStored()});
        // Only the incoming ones also become a sale and a receipt, so each list has one bill on
        // the day, R1, and one on the next, R3.
        if (quantity > 0) {
            exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, UserID, StockID) VALUES (?, ?, '0001', 'K01')"),
                 {no, when});
            exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, CreateDate, UserID) VALUES (?, 'G01', ?, '0001')"),
                 {no, when});
        }
    }
    // Counts the bookings strictly between end and next. Were the fraction cut off when storing,
    // this would be 0 and the test would pass without having tried anything.
    const int fractions =
        conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE MediID = 'D004' AND BookTime > ? AND BookTime < ?"),
                      {end, next})
            .toInt();
    Money sum;
    // The ledger's column is summed: 3 in, where R3 would make it 8, and 2 out, where R4 would
    // make it 9.
    if (kind == 0) {
        const RowSet rs = DocListServer::run(
            conn(), DocListServer::GetDocDetailSql(QStringLiteral("D004"), QStringLiteral("D004"), QDateTime(day, QTime(0, 0)), end, true));
        for (int i = 0; i < rs.count(); ++i)
            sum += rs.value(i, column).value<Money>();
    } else {
        // The number of bills listed is turned into Money so that both cases end in one
        // comparison.
        sum = Money::fromInt(listed(kind, QDateTime(day, QTime(0, 0)), end).size());
    }
    exec(QStringLiteral("DELETE FROM StockBooking WHERE MediID = 'D004'"));
    exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo IN ('R1', 'R3')"));
    exec(QStringLiteral("DELETE FROM JHForm WHERE JHFormNO IN ('R1', 'R3')"));
    // Checked before the figure, because the figure means little if the fractions were not stored.
    QCOMPARE(fractions, 2);
    QCOMPARE(sum.toString(0), figure);
}

// Where the clocks go back at midnight (Asunción, 2023-03-26 00:00 back to
// 03-25 23:00), the range to 03-25 23:59:59 holds the day's last hour, read
// twice, and nothing of the next day: the lists and the drug ledger beside
// them take the same bills (one bill of 3 in at 23:30, one of 5 at 00:00).
void TestRptDocList::theDayTheClocksGoBackAtMidnight_data()
{
    QTest::addColumn<int>("kind");   // 0: the drug ledger
    QTest::addColumn<QString>("figure");   // what is in, or the bills listed
    QTest::newRow("ledger") << 0 << "3";
    QTest::newRow("retail sales") << 1203 << "Z1";
    QTest::newRow("receipts") << 1101 << "Z1";
}

void TestRptDocList::theDayTheClocksGoBackAtMidnight()
{
    QFETCH(int, kind);
    QFETCH(QString, figure);
    // The connection has to be opened again after the switch to work in the new zone; cleanup
    // undoes both.
    m_zone.set("America/Asuncion");
    QVERIFY(conn().reopen());
    // On 25 March noon should still be summer time and on the 26th no longer. Equal offsets mean
    // that there is no clock change to test. This stands before the inserts, so skipping leaves no
    // rows behind.
    if (QDateTime(QDate(2023, 3, 25), QTime(12, 0)).offsetFromUtc() == QDateTime(QDate(2023, 3, 26), QTime(12, 0)).offsetFromUtc())
        QSKIP("the zone data lack Asunción's summer time of 2023");
    const QDate day(2023, 3, 25);
    // The times are bound as text, so they reach the store as written and no conversion has to
    // decide which of the two 23:30 is meant.
    for (const auto &[no, when, quantity] : {std::tuple{"Z1", "2023-03-25 23:30:00", 3}, {"Z2", "2023-03-26 00:00:00", 5}}) {
        exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                            "VALUES (?, 1, ?, 'K01', 'D004', '', ?)"),
             {QLatin1String(when), QLatin1String(no), Money::fromInt(quantity).toStored()});
        exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, UserID, StockID) VALUES (?, ?, '0001', 'K01')"),
             {QLatin1String(no), QLatin1String(when)});
        exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, CreateDate, UserID) VALUES (?, 'G01', ?, '0001')"),
             {QLatin1String(no), QLatin1String(when)});
    }
    // 23:59:59 happens twice on this day. One second of elapsed time after the first is 23:00:00
    // of the same day, so an end worked out that way would lose the bill at 23:30.
    const QDateTime start(day, QTime(0, 0)), end(day, QTime(23, 59, 59));
    QString shown;
    if (kind == 0) {
        const RowSet rs = DocListServer::run(
            conn(), DocListServer::GetDocDetailSql(QStringLiteral("D004"), QStringLiteral("D004"), start, end, true));
        Money in;
        for (int i = 0; i < rs.count(); ++i)
            in += rs.value(i, QStringLiteral("入库数量")).value<Money>();
        // 3 is Z1 alone; 8 would mean that the next day's booking was taken in, 0 that the
        // repeated hour was lost.
        shown = in.toString(0);
    } else {
        shown = listed(kind, start, end).join(QLatin1Char(','));
    }
    exec(QStringLiteral("DELETE FROM StockBooking WHERE MediID = 'D004'"));
    exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo IN ('Z1', 'Z2')"));
    exec(QStringLiteral("DELETE FROM JHForm WHERE JHFormNO IN ('Z1', 'Z2')"));
    QCOMPARE(shown, figure);
}

// "大于" keeps the rows above and sums them again; a second condition narrows
// further; the last row gone leaves the header and one empty row.
void TestRptDocList::narrowingRecomputesTheTotal()
{
    auto w = open(1101, at(0), QDateTime(Day, QTime(23, 59, 59)));
    // Narrows as a user does, through the two boxes, the value and the button. Each call works on
    // the rows the one before left, so the conditions add up until RefreshData.
    const auto narrow = [&](const QString &field, const QString &relation, const QString &value) {
        w->cboField->setCurrentIndex(w->cboField->findText(field));
        w->cboCondition->setCurrentIndex(w->cboCondition->findText(relation));
        w->txtValue->setText(value);
        QTest::mouseClick(w->cmdField, Qt::LeftButton);
    };
    QVERIFY(w->cboField->findText(QStringLiteral("进货金额")) >= 0);
    // -1 means not offered: the time of the receipt is no field to narrow by.
    QCOMPARE(w->cboField->findText(QStringLiteral("进货时间")), -1);
    const int amount = column(w->grdData, QStringLiteral("进货金额"));

    narrow(QStringLiteral("进货金额"), QStringLiteral("大于"), QStringLiteral("10"));
    QCOMPARE(w->grdData->rows(), 5);   // header, JH100 100, JH200 50, JH300 30, total
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), QStringLiteral("合计"));
    // 100 + 50 + 30. The receipts of 2.5 and 7.5 are gone, and the total must not keep their 10.
    QCOMPARE(Money::parse(w->grdData->textMatrix(last, amount)), std::optional<Money>(m("180")));

    narrow(QStringLiteral("进货金额"), QStringLiteral("小于"), QStringLiteral("60"));
    // Of the three left, JH200 and JH300 are below 60: header, two bills and the total, now in row
    // 3. JH'9 and JH400 are below 60 as well and would come back if the second condition started
    // from all rows.
    QCOMPARE(w->grdData->rows(), 4);
    QCOMPARE(Money::parse(w->grdData->textMatrix(3, amount)), std::optional<Money>(m("80")));

    narrow(QStringLiteral("进货单号"), QStringLiteral("等于"), QStringLiteral("JH999"));
    // Without bills there is no total row either, only an empty one.
    QCOMPARE(w->grdData->rows(), 2);
    QVERIFY(w->grdData->textMatrix(1, 1).isEmpty());
    // A double-click on the empty row must not open a document or leave an old number standing.
    w->grdData->setRow(1);
    emit w->grdData->DblClick();
    QVERIFY(w->LblFromNo->text().isEmpty());

    // A new query brings every row back.
    QVERIFY(w->RefreshData());
    // Header, the five receipts and the total.
    QCOMPARE(w->grdData->rows(), 7);
}

// At 1024x768 every control shows; the splitter keeps both grids above 800
// twips; the retail edition hides the wholesale numbers.
void TestRptDocList::layoutAndSplitter()
{
    gVersion.Edition = 0;
    auto w = open(1200, at(0), at(23));
    QVERIFY(w->minimumSizeHint().width() <= 1024 && w->minimumSizeHint().height() <= 768);
    w->resize(1024, 768);
    // Lets the resize reach the layout; without it the positions below would be those of the old
    // size.
    QApplication::processEvents();
    for (QWidget *c : {static_cast<QWidget *>(w->cmdField), static_cast<QWidget *>(w->CmdDetailPrint),
                       static_cast<QWidget *>(w->LblFromNo), static_cast<QWidget *>(w->grdDataDetail)}) {
        QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // A control's position is relative to its parent, so it is mapped to the window before it
        // is compared with the window's area.
        const QRect inWindow(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(inWindow), qPrintable(c->objectName()));
    }
    QVERIFY(!w->LblmFormNo->isVisible());
    // Asks for an upper part of one pixel; the splitter has to refuse and keep its minimum.
    w->ImgLine->setSizes({1, 2000});
    QApplication::processEvents();
    // Counts 15 twips to a pixel, so more than 800 twips means at least 54 pixels (54 x 15 = 810).
    QVERIFY(w->grdData->height() * 15 > 800);
    w->ImgLine->setSizes({2000, 1});
    QApplication::processEvents();
    QVERIFY(w->grdDataDetail->height() * 15 > 800);
    // The column is still in the grid and can be found; only its width of 0 hides it. The order's
    // own number beside it stays visible.
    QCOMPARE(w->grdData->colWidth(column(w->grdData, QStringLiteral("批发单号"))), 0);
    QVERIFY(w->grdData->colWidth(column(w->grdData, QStringLiteral("订货单号"))) > 0);
}

// A bill number of 20 characters shows whole in every column of bill numbers,
// in the list and in the lines of the chosen document.
void TestRptDocList::aWholeBillNumberFitsItsColumn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QStringList>("listColumns");
    QTest::addColumn<QStringList>("detailColumns");
    QTest::newRow("supplier settlements by drug") << 1401 << QStringLiteral("JM1")
                                                  << QStringList{QStringLiteral("结款单号"), QStringLiteral("单据号")}
                                                  << QStringList{};
    QTest::newRow("supplier settlements by bill") << 1403 << QStringLiteral("JK1")
                                                  << QStringList{QStringLiteral("结款单号")}
                                                  << QStringList{QStringLiteral("结款单号"), QStringLiteral("单据号")};
    QTest::newRow("client settlements by bill") << 1404 << QStringLiteral("BJ1")
                                                << QStringList{QStringLiteral("结款单号")}
                                                << QStringList{QStringLiteral("结款单号"), QStringLiteral("单据号")};
    QTest::newRow("receipts") << 1101 << QStringLiteral("JH100")
                              << QStringList{QStringLiteral("进货单号"), QStringLiteral("进货订单")}
                              << QStringList{QStringLiteral("单号")};
    QTest::newRow("wholesale sales") << 1201 << QStringLiteral("BS1")
                                     << QStringList{QStringLiteral("批发单号"), QStringLiteral("批发订单")}
                                     << QStringList{QStringLiteral("单号")};
}

void TestRptDocList::aWholeBillNumberFitsItsColumn()
{
    QFETCH(int, kind);
    QFETCH(QString, no);
    QFETCH(QStringList, listColumns);
    QFETCH(QStringList, detailColumns);
    auto w = open(kind, at(0), QDateTime(Day, QTime(23, 59, 59)));
    w->grdData->setRow(rowOf(w->grdData, no));
    emit w->grdData->DblClick();
    // Only its width is used, so no such bill has to exist: two letters and eighteen digits,
    // measured in the grid's own font.
    const QString number = QStringLiteral("JH202603020000011000");
    for (const auto &[grid, names] : {std::pair{w->grdData, listColumns}, std::pair{w->grdDataDetail, detailColumns}})
        for (const QString &name : names) {
            const int c = column(grid, name);
            QVERIFY2(c > 0, qPrintable(name));
            // The six pixels stand for the space a cell keeps around its text; a column exactly as
            // wide as the number would cut it.
            QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(number) + 6,
                     qPrintable(QStringLiteral("%1: %2 px").arg(name).arg(grid->columnWidth(c))));
        }
}

void TestRptDocList::reprints_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("room");   // a name the room K02 takes for the row
    // The lines of D001 and D003 make 23.00, D002 makes 6.00 and D004 14.00, together 43.00. D002
    // belongs to 感冒类, whose name must not appear, because its lines go under the class above.
    QTest::newRow("order: a group per top-level class, subtotals and total")
        << 1100 << QStringLiteral("OF1")
        << QStringList{Shop + QStringLiteral("订货单"), QStringLiteral("西药"), QStringLiteral("中成药"),
                       QStringLiteral("医疗器械"), QStringLiteral("23.00"), QStringLiteral("6.00"),
                       QStringLiteral("14.00"), QStringLiteral("43.00")}
        << QStringList{QStringLiteral("感冒类")} << QString();
    // The stored amount is 12.5; the sign has to come from BT1 being a return.
    QTest::newRow("client settlement of a wholesale return prints it negative")
        << 1404 << QStringLiteral("BJ1")
        << QStringList{Shop + QStringLiteral("批发结款单"), QStringLiteral("BT1"), QStringLiteral("-12.5")}
        << QStringList{} << QString();
    QTest::newRow("retail return: paid back and change from the return")
        << 1204 << QStringLiteral("ST1")
        << QStringList{Shop + QStringLiteral("零售退货单"), QStringLiteral("应返金额：7.5"),
                       QStringLiteral("实返金额：10"), QStringLiteral("找零金额：2.5"), QStringLiteral("7.5")}
        << QStringList{} << QString();
    // The name of K01 must be absent: JH300 lies wholly in K02, so a second room would mean that
    // lines of other receipts or a fixed name were printed.
    QTest::newRow("receipt grouped by room") << 1101 << QStringLiteral("JH300")
                                             << QStringList{Shop + QStringLiteral("进货单"), QStringLiteral("二号库"),
                                                            QStringLiteral("测试药品D001")}
                                             << QStringList{QStringLiteral("一号库")} << QString();
    // The header of TH1 holds no room, so the name in the heading can only come from its line.
    QTest::newRow("return to supplier: the rooms of its lines")
        << 1102 << QStringLiteral("TH1")
        << QStringList{Shop + QStringLiteral("退货单"), QStringLiteral("库房：二号库"), QStringLiteral("测试药品D001")}
        << QStringList{} << QString();
    // 2 x 3 and 2 x 5, with both rooms of the transfer named in the order from, then to.
    QTest::newRow("transfer totals cost and sales amounts")
        << 1301 << QStringLiteral("DB1")
        << QStringList{Shop + QStringLiteral("调拔单"), QStringLiteral("成本金额"), QStringLiteral("销售金额"),
                       QStringLiteral("6.00"), QStringLiteral("10.00"), QStringLiteral("源库房：一号库 目的库房：二号库")}
        << QStringList{} << QString();
    QTest::newRow("wholesale order") << 1200 << QStringLiteral("BO1")
                                     << QStringList{Shop + QStringLiteral("批发订货单"), QStringLiteral("中成药"),
                                                    QStringLiteral("批发客户：一号客户"), QStringLiteral("12.00")}
                                     << QStringList{} << QString();
    QTest::newRow("wholesale sale: the rooms of its lines")
        << 1201 << QStringLiteral("BS1")
        << QStringList{Shop + QStringLiteral("批发销售单"), QStringLiteral("库房：二号库"), QStringLiteral("12.00")}
        << QStringList{} << QString();
    // Stored as 6 and printed as -6; the room is the line's K02, not the header's K01.
    QTest::newRow("wholesale return negative") << 1202 << QStringLiteral("BT1")
                                               << QStringList{Shop + QStringLiteral("批发退货单"), QStringLiteral("二号库"),
                                                              QStringLiteral("一号客户"), QStringLiteral("-6")}
                                               << QStringList{} << QString();
    // 50 received less 20 due leaves 30 in change, with nothing rounded off.
    QTest::newRow("retail sale: the four amounts")
        << 1203 << QStringLiteral("SF1")
        << QStringList{Shop + QStringLiteral("药品零售单"), QStringLiteral("西药"),
                       QStringLiteral("应收金额：20 抹零金额：0 收款金额：50 找零金额：30")}
        << QStringList{} << QString();
    // The expected signature is 系统管理员, while init() names the signed-in user 管理员, so the name has
    // to come from the stored user. The room gets a long name for this row only, to see that it is
    // not cut.
    QTest::newRow("wholesale return: signed by its checker, a long room name whole")
        << 1202 << QStringLiteral("BT1")
        << QStringList{QStringLiteral("复核员：0001-系统管理员"), QStringLiteral("零售一柜(西药及中成药专柜)")} << QStringList{}
        << QStringLiteral("零售一柜(西药及中成药专柜)");
    // Headings print whole, nothing cut short.
    QTest::newRow("retail sale: the class heading") << 1203 << QStringLiteral("SF1") << QStringList{QStringLiteral("药品类别")}
                                                    << QStringList{QStringLiteral("…")} << QString();
    // The ellipsis is listed as absent because it is the mark of a text that was shortened to fit.
    QTest::newRow("retail return: the class heading") << 1204 << QStringLiteral("ST1") << QStringList{QStringLiteral("药品类别")}
                                                      << QStringList{QStringLiteral("…")} << QString();
    QTest::newRow("supplier settlement by bill") << 1403 << QStringLiteral("JK1")
                                                 << QStringList{Shop + QStringLiteral("结款单"), QStringLiteral("JH100")}
                                                 << QStringList{} << QString();
    QTest::newRow("supplier settlement by drug")
        << 1401 << QStringLiteral("JM1")
        << QStringList{Shop + QStringLiteral("进退货按药品结款单"), QStringLiteral("进货单号：JH100")} << QStringList{} << QString();
    QTest::newRow("supplier settlement by drug: its date and time")
        << 1401 << QStringLiteral("JM1") << QStringList{QStringLiteral("结款日期：2026-03-02 09:00:00")} << QStringList{} << QString();
    // JH200 has no checker. Its heading prints, but its drug must not, although the receipt has a
    // line in the store.
    QTest::newRow("an unchecked receipt prints no lines")
        << 1101 << QStringLiteral("JH200") << QStringList{Shop + QStringLiteral("进货单")}
        << QStringList{QStringLiteral("测试药品D001")} << QString();
}

// Opens the list, chooses the document, runs the print routine and reads the paper back, then
// checks the same report's layout for labels that were cut.
void TestRptDocList::reprints()
{
    QFETCH(int, kind);
    QFETCH(QString, no);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    QFETCH(QString, room);
    // Remembered for every row of data, also where no new name is given, so that the guard below
    // can always write it back.
    const QString roomWas = conn().scalar(QStringLiteral("SELECT StockName FROM StockList WHERE StockID = 'K02'")).toString();
    if (!room.isEmpty())
        conn().exec(QStringLiteral("UPDATE StockList SET StockName = ? WHERE StockID = 'K02'"), {room});
    // Runs however the test ends, also when a check returns early; a renamed K02 would otherwise
    // break the rows that follow.
    const auto undo = qScopeGuard([&] {
        conn().exec(QStringLiteral("UPDATE StockList SET StockName = ? WHERE StockID = 'K02'"), {roomWas});
    });
    Msg::Script script;
    // From two days before Day to forty days after, wide enough for the orders whether they go by
    // the day they were made or by their order date thirty days later.
    auto w = open(kind, at(0, -2), at(0, 40));
    const int r = rowOf(w->grdData, no);
    QVERIFY(r > 0);
    w->grdData->setRow(r);
    emit w->grdData->DblClick();
    // The button carries the number of the chosen document in its Tag property, so this shows
    // which bill the click below is about to print.
    QCOMPARE(w->CmdDetailPrint->property("Tag").toString(), no);
    // The print routine itself, whatever the button's state (an unchecked receipt).
    w->CmdDetailPrint_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(m_reports.size(), 1);
    // The second value says whether the report goes to the printer: these reprints have to open as
    // a preview.
    QVERIFY(!std::get<1>(m_reports.last()));
    // The button is enabled once the routine has ended, also for JH200, where choosing the receipt
    // had left it disabled.
    QVERIFY(w->CmdDetailPrint->isEnabled());
    const QString text = printed(QStringLiteral("reprint"));
    for (const QString &s : shown)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
    for (const QString &s : absent)
        QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
    // The heading's fields print whole.
    const Rpt::PlacedDocument doc = Rpt::paginate(std::get<0>(m_reports.last()));
    // Text taken from the PDF can't show that a label was clipped on the page, so the pages are
    // laid out here and each drawn label is asked whether it was cut.
    for (const Rpt::PlacedPage &page : doc.pages)
        for (const Rpt::DrawnText &t : Rpt::drawnTexts(page))
            QVERIFY2(!(t.label && t.cut), qPrintable(t.control + QStringLiteral(": ") + t.text));
}

// Unlike the rows in reprints(), this kind is expected to go to the printer without a preview, and
// it is started by a real click on the enabled button.
void TestRptDocList::clientSettlementByDrugGoesToThePrinter()
{
    Msg::Script script;
    auto w = open(1402, at(0), at(23));
    w->grdData->setRow(rowOf(w->grdData, QStringLiteral("BM1")));
    emit w->grdData->DblClick();
    QVERIFY(w->CmdDetailPrint->isEnabled());
    QTest::mouseClick(w->CmdDetailPrint, Qt::LeftButton);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(m_reports.size(), 1);
    // True for the printer; the report is still only captured by the hook from init().
    QVERIFY(std::get<1>(m_reports.last()));
    const QString text = printed(QStringLiteral("bm"));
    QVERIFY(text.contains(Shop + QStringLiteral("批发按药品结款单")));
    // The time is part of the heading: the settlement was made at 09:00 and must not be cut down
    // to its date.
    QVERIFY2(text.contains(QStringLiteral("结款日期：2026-03-02 09:00:00")), qPrintable(text));
}

// A settlement by drug without lines cannot print its header: the failure is
// shown once and logged, and 打印(&P) works again.
void TestRptDocList::aFailedReprintIsShownOnce()
{
    Msg::Script script;
    auto w = open(1401, at(0), at(23));
    // No row was chosen in this window, so the bill's number is put into its label by hand.
    w->LblmFormNo->setText(QStringLiteral("JH100"));
    // The store has no settlement JM9, so the query for its lines comes back empty.
    w->PrintGhsJkByMedi(QStringLiteral("JM9"));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY2(script.texts().first().startsWith(QStringLiteral("打印失败 ")), qPrintable(script.texts().first()));
    // A failed print must not hand over a half-made report.
    QVERIFY(m_reports.isEmpty());
    // A failure must not leave the button disabled, or the user could print nothing more from this
    // window.
    QVERIFY(w->CmdDetailPrint->isEnabled());
}

// 按进货单报表 from the menu: the receipt with its checker, its lines on a
// double-click, 打印(&P) on the receipt's layout grouped by room; the drug
// ledger from the stock menu shows the receipt's movement.
void TestRptDocList::fromTheMenu()
{
    Msg::Script script;
    // cleanup deletes this main window, since the test keeps only a plain pointer to it.
    frmMain *main = ReportTestSupport::shownMain();
    QAction *item = main->menuItem(QStringLiteral("mnuRptD1101"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("按进货单报表(&F)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    // Windows are kept in the registry under the routine's name and the kind, so each kind can be
    // looked up on its own.
    auto *w = qobject_cast<FrmRptFormDetail *>(WindowRegistry::find(QStringLiteral("ShowReportDetail:1101")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("进货单报表 "));
    // The list opened on the server's day, so the range has to be moved to Day before JH100 can be
    // found.
    w->dtpStart->setDateTime(at(0));
    w->dtpEnd->setDateTime(QDateTime(Day, QTime(23, 59, 59)));
    QVERIFY(w->RefreshData());
    const int r = rowOf(w->grdData, QStringLiteral("JH100"));
    QVERIFY(r > 0);
    // The list shows the checker's name and not the ID that the form stores. The name is read from
    // Users here, so the check holds whatever the seed calls this user.
    QCOMPARE(w->grdData->textMatrix(r, column(w->grdData, QStringLiteral("复核"))),
             conn().scalar(QStringLiteral("SELECT UserName FROM Users WHERE UserID = '0001'")).toString());
    w->grdData->setRow(r);
    emit w->grdData->DblClick();
    QCOMPARE(w->LblFromNo->text(), QStringLiteral("单号： JH100"));
    QTest::mouseClick(w->CmdDetailPrint, Qt::LeftButton);
    QCOMPARE(m_reports.size(), 1);
    const QString text = printed(QStringLiteral("menu"));
    QVERIFY2(text.contains(Shop + QStringLiteral("进货单")) && text.contains(QStringLiteral("一号库"))
                 && text.contains(QStringLiteral("测试药品D001")),
             qPrintable(text));

    // The same menu item again brings the same window forward.
    item->trigger();
    // The same pointer: the open window is used again and no second one is made. Calling the
    // routine directly must lead to it as well.
    QCOMPARE(WindowRegistry::find(QStringLiteral("ShowReportDetail:1101")), w);
    ShowReportDetail(1101);
    QCOMPARE(WindowRegistry::find(QStringLiteral("ShowReportDetail:1101")), w);
    // Inside the main window a list may sit in a frame of its own, and then it is the frame that
    // gets maximized.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    QVERIFY(frame->windowState() & Qt::WindowMaximized);
    // Still listed, so bringing the window forward keeps the range the user set and does not go
    // back to the opening day.
    QVERIFY(rowOf(w->grdData, QStringLiteral("JH100")) > 0);

    // The two settlement lists by bill share a caption and have a window each.
    main->menuItem(QStringLiteral("mnuRptD1403"))->trigger();
    main->menuItem(QStringLiteral("mnuRptD1404"))->trigger();
    QWidget *suppliers = WindowRegistry::find(QStringLiteral("ShowReportDetail:1403"));
    QWidget *clients = WindowRegistry::find(QStringLiteral("ShowReportDetail:1404"));
    // With equal titles, a lookup by caption would give one window for both; the kind in the key
    // keeps them apart.
    QVERIFY(suppliers && clients && suppliers != clients);
    QCOMPARE(suppliers->windowTitle(), clients->windowTitle());

    QAction *ledger = main->menuItem(QStringLiteral("mnuRptD1601"));
    QVERIFY(ledger && ledger->isEnabled());
    ledger->trigger();
    auto *l = qobject_cast<FrmRptFormDetail *>(WindowRegistry::find(QStringLiteral("ShowReportDetail:1601")));
    QVERIFY(l);
    // Bookings carry the server's time of the check.
    l->dtpStart->setDateTime(at(0, -1));
    // The end lies a day ahead of this machine's clock, so that a booking made during this run is
    // inside even if the server's clock is somewhat ahead.
    l->dtpEnd->setDateTime(QDateTime::currentDateTime().addDays(1));
    QVERIFY(l->RefreshData());
    l->grdData->setRow(rowOf(l->grdData, QStringLiteral("D001")));
    emit l->grdData->DblClick();
    const int no = column(l->grdDataDetail, QStringLiteral("单号"));
    QVERIFY(no > 0);
    QStringList bills;
    // Other movements of D001 may be in the range as well, so the numbers are collected and only
    // JH100 is asked for.
    for (int i = 1; i < l->grdDataDetail->rows(); ++i)
        bills << l->grdDataDetail->textMatrix(i, no);
    QVERIFY2(bills.contains(QStringLiteral("JH100")), qPrintable(bills.join(QLatin1Char(','))));
    // One script covers the whole walk, so any message shown since the menu was first used fails
    // the test here.
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// Supplies a main function with an application object, which the windows need before they can be
// created.
QTEST_MAIN(TestRptDocList)
#include "tst_rpt_doclist.moc"
