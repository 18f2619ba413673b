// The file transfer between stores through a folder standing for the
// receiver's share: what the send window sends (and what it refuses), and
// the receive window replaying the files into a second store, all of them or
// none.
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "ExchangeFile.h"
#include "FileTransfer.h"
#include "Frm_Accept.h"
#include "Frm_TelSend.h"
#include "Globals.h"
#include "MessageService.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {
// The name plays two parts: the folder made under the share root and the answer typed when the
// send window asks for a server. acceptDir() spells out both this name and the store number, so a
// change here has to be made there as well.
const QString kServer = QStringLiteral("srv1");
const QString kSender = QStringLiteral("1001");

// Returns only the nine permission bits. A path that cannot be read gives -1, which equals no
// mode, so a check against 0700 also fails when the folder does not exist.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Texts come in list order, so a comparison with an expected list also checks the order.
// sendAndReceive sorts first where it compares with a folder listing.
QStringList listTexts(const QListWidget *l)
{
    QStringList t;
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text();
    return t;
}

// Relies on the list allowing more than one selected item. In single selection mode each
// setSelected would drop the one before, and only the last item would be sent or received.
void selectAll(QListWidget *l)
{
    for (int i = 0; i < l->count(); ++i)
        l->item(i)->setSelected(true);
}

// The leaf node of the send tree with that text (a group may carry the same text).
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItem *i : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive))
        if (i->childCount() == 0)
            return i;
    // Null when nothing matches or only groups do. The tests hand the result straight to
    // TreeView1_NodeClick, so a text that differs from the tree's shows up there.
    return nullptr;
}

// Kind, day, six-digit number and store, run together: SF, 1 and 1001 on 5 March 2025 give
// SF202503050000011001. The day is today's even for the bill init() dates yesterday, so that bill
// is told apart by its SaleTime and not by its number.
QString billNo(const QString &kind, int n, const QString &store)
{
    return kind + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'))
        + store;
}
}

// Holds a sending store, a receiving store and a temporary folder for the share. The windows work
// on the main connection, which starts on the sender and is moved by switchToReceiver; m_recv
// stays on the receiver throughout, so a test can prepare and check that side at any time. QtTest
// runs init and cleanup around each test and each of its data rows.
class TestFileTransfer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendAndReceive();
    void sendQueries_data();
    void sendQueries();
    void acceptTableName_data();
    void acceptTableName();
    void refusedFileLeavesStore_data();
    void refusedFileLeavesStore();
    void badServerName_data();
    void badServerName();
    void shareRootSetting_data();
    void shareRootSetting();
    void emptyResultNeitherSentNorClears();
    void failingRowRollsBackWholeReceive();
    void priceRowsAdded();
    void receivedAgain_data();
    void receivedAgain();
    void anotherStoresFileRefused_data();
    void anotherStoresFileRefused();
    void linkInTheShareNotFollowed();
    void nodeItemsOnce();
    void windowsFit();

private:
    // The same object before and after switchToReceiver, but open on another database. Files made
    // from the sender's rows therefore have to be written before the switch.
    Connection &conn() { return m_store->conn(); }
    QString acceptDir() const { return m_share.path() + QStringLiteral("/srv1/TRANDATA/1001/ACCEPT"); }
    // Sends the listed items of a window whose List1 is filled; the scripted
    // server name and a Yes to making the folder.
    void send(Frm_TelSend &w, Msg::Script &s, const QString &server = kServer);
    // Points the main connection at the receiving store.
    void switchToReceiver();
    QStringList ghs(Connection &c);
    QStringList stockRows(Connection &c);
    // An exchange file for the receiver, under an item's name in its folder.
    QString writeItem(const QString &item, const RowSet &rows);

    std::unique_ptr<TestStore> m_store;
    // Declared before m_recv so that on destruction the connection goes first and its database
    // after it. cleanup() keeps the same order by hand.
    std::unique_ptr<TestDb> m_recvDb;
    std::unique_ptr<Connection> m_recv;
    // Lives as long as the test object, not one test, which is why cleanup() empties it and init()
    // makes the server's folder again.
    QTemporaryDir m_share;
};

void TestFileTransfer::init()
{
    m_store = std::make_unique<TestStore>();
    // The number is global and outlives a test: anotherStoresFileRefused leaves it at 1002, so it
    // is set before each run.
    gShopId = kSender;
    QVERIFY(m_share.isValid());
    // Only the server's own folder is made. TRANDATA/1001/ACCEPT below it is left out, so a first
    // send has to ask whether to create it, and badServerName can check that this folder is alone
    // and empty.
    QVERIFY(QDir().mkpath(m_share.path() + QLatin1Char('/') + kServer));   // the mounted share
    // Turns the share root to the temporary folder. With the setting left empty the root would be
    // /mnt, as the first row of shareRootSetting_data shows.
    m_store->env.writeFile(QStringLiteral("Velmora.Ini"),
                           "[Station]\r\nShopId=1001\r\nTranShareRoot=" + m_share.path().toUtf8() + "\r\n");
    Connection &c = conn();
    // The Chinese text and the apostrophe have to come through the file and into the receiver's
    // table unchanged. A name pasted into SQL text would break at the quote.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G01', ?), ('G02', ?)"),
           {QStringLiteral("华东医药"), QStringLiteral("O'Brien 药业")});
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('01', ?), ('02', ?)"),
           {QStringLiteral("药库"), QStringLiteral("零售库")});
    // Both batches lie in room 01 and none in 02, so a stock file for room 01 holds two rows. The
    // BaseConvert of M1 is deliberately not what the receiver works out; sendAndReceive checks for
    // 1000 there.
    c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) VALUES "
                          "('01', 'M1', 'B1', 120000, 10000, 10000), ('01', 'M2', 'B2', 50000, 50000, 5000)"));
    // A fixed time within the day, so that one day less is yesterday whatever the hour the test
    // runs.
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(10, 30));
    // Today's sale of this store, another store's, and one of yesterday.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, SaleTime) VALUES (?, 250000, ?), (?, 1, ?), (?, 2, ?)"),
           {billNo(QStringLiteral("SF"), 1, kSender), now, billNo(QStringLiteral("SF"), 2, QStringLiteral("1002")), now,
            billNo(QStringLiteral("SF"), 3, kSender), now.addDays(-1)});
    // The two lines of bill 1 add up to its header: 150000 + 100000 = 250000. The line of 1002's
    // bill would show as a third line if the store were not checked.
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, StockID, Quantity, Amount) VALUES "
                          "(?, 'M1', 'U1', '01', 10000, 150000), (?, 'M2', 'U1', '01', 20000, 100000), "
                          "(?, 'M2', 'U1', '01', 10000, 1)"),
           {billNo(QStringLiteral("SF"), 1, kSender), billNo(QStringLiteral("SF"), 1, kSender),
            billNo(QStringLiteral("SF"), 2, QStringLiteral("1002"))});

    m_recvDb = std::make_unique<TestDb>(QStringLiteral("recv"));
    m_recv = std::make_unique<Connection>(QStringLiteral("recv"));
    m_recvDb->migrate(*m_recv);
    // G09 marks the receiver's own supplier table: it is gone once a supplier file has replaced
    // the table, and still the only row after a receive that was refused or undone.
    m_recv->exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G09', ?)"), {QStringLiteral("旧供应商")});
    // The receiver knows the drugs and rooms a stock file names.
    StoreFixture::seedUnitsAndUser(*m_recv);
    // M9 is never in a file, but the receiver has stock of it, and the receive books that stock
    // down to zero.
    for (const QString &d : {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M9")})
        StoreFixture::addDrug(*m_recv, d, {});
    m_recv->exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('01', ?), ('02', ?)"),
                 {QStringLiteral("药库"), QStringLiteral("零售库")});
    // One row for each way a stock file can touch the receiver: M9 in room 01 is not in the file,
    // M1 in room 01 is there with another quantity, and M1 in room 02 belongs to a room the file
    // does not carry. M2, which the file does carry, is left out and has to be added.
    m_recv->exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) VALUES "
                                "('01', 'M9', 'B9', 10000, 83, 83), ('01', 'M1', 'B1', 200000, 1667, 1667), "
                                "('02', 'M1', 'B1', 30000, 250, 250)"));
    // The hook is static, and the tests put lambdas in it that hold their local variables by
    // reference. Left set, it would point into a finished test.
    Frm_Accept::chooseFile = nullptr;
}

// The main connection may be open on the receiver's database after switchToReceiver, so it is
// closed before m_recvDb goes, and m_recv is given up before it too. QtTest also calls this after
// a failed test, so nothing here depends on how far the test came.
void TestFileTransfer::cleanup()
{
    conn().close();
    m_recv.reset();
    m_recvDb.reset();
    m_store.reset();
    // A folder left from the test before would change the next one: with ACCEPT already there, the
    // send window would have no reason to ask about making it.
    for (const QString &e : QDir(m_share.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(m_share.path() + QLatin1Char('/') + e).removeRecursively();
}

// Only the server name is queued here; a caller that expects the question about the folder queues
// its answer beforehand, as sendAndReceive does. The answers have to be waiting before the click,
// because the asking and sending happen inside Command1_Click.
void TestFileTransfer::send(Frm_TelSend &w, Msg::Script &s, const QString &server)
{
    s.answerText(server);
    selectAll(w.List1);
    w.Command1_Click();
}

void TestFileTransfer::switchToReceiver()
{
    // The same store on another machine: a store takes only its own files.
    conn().close();
    // On failure QVERIFY leaves only this helper: the test is marked as failed, but the caller
    // goes on with its next line.
    QVERIFY(conn().open(m_recvDb->values()));
    gShopId = kSender;
}

// One text for each supplier, such as G09=旧供应商, sorted by number so that the comparison does not
// depend on the order rows were inserted.
QStringList TestFileTransfer::ghs(Connection &c)
{
    const RowSet rs = c.query(QStringLiteral("SELECT GHSID, GHSName FROM GHS ORDER BY GHSID"));
    QStringList l;
    for (int r = 0; r < rs.count(); ++r)
        l << rs.value(r, 0).toString() + QLatin1Char('=') + rs.value(r, 1).toString();
    return l;
}

// One text for each batch, such as 01/M1/B1/120000. The sort leaves out the batch number, which is
// enough while a room holds one batch of a drug, as it does in this fixture.
QStringList TestFileTransfer::stockRows(Connection &c)
{
    const RowSet rs = c.query(QStringLiteral("SELECT StockID, MediID, BatchNo, MinConvert FROM Stock ORDER BY StockID, MediID"));
    QStringList l;
    for (int r = 0; r < rs.count(); ++r)
        l << QStringLiteral("%1/%2/%3/%4").arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(),
                                               rs.value(r, 2).toString(), rs.value(r, 3).toString());
    return l;
}

// Puts a file where the send window would have left it, without the window. It is written under
// the table's name in a temporary folder, then copied under the item's name, and it names kSender
// as the store that wrote it. An empty result means the copy failed; the rows may be none, which
// gives a file without rows.
QString TestFileTransfer::writeItem(const QString &item, const RowSet &rows)
{
    QTemporaryDir tmp;
    const QString table = FileTransfer::targetTable(item);
    Exchange::WriteExchangeFile(rows, tmp.filePath(table), kSender);
    QDir().mkpath(acceptDir());
    const QString path = acceptDir() + QLatin1Char('/') + item;
    // QFile::copy does not overwrite, so an earlier file under the same name has to go first.
    QFile::remove(path);
    if (!QFile::copy(tmp.filePath(table), path))
        return QString();
    return path;
}

// A base table, a dated bill pair and a stock room travel through the share
// and land in a second store: the base table replaced, the bills added, one
// stock room replaced and the other kept; the files gone on both sides.
void TestFileTransfer::sendAndReceive()
{
    Msg::Script s;
    Frm_TelSend w;
    w.show();
    // A base table is listed at the click. A dated node only opens the time frame, and its items
    // are listed when Return is pressed in DTPicker2.
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("供应商数据")));
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("零售数据")));
    QVERIFY(w.Frame2->isVisible());
    QVERIFY(!w.Combo1->isVisible());
    QCOMPARE(w.DTPicker1->date(), QDate::currentDate());
    QTest::keyClick(w.DTPicker2, Qt::Key_Return);
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("库存表")));
    QVERIFY(w.Combo1->isVisible());
    // The entries read number, dash, name. If the text were not found, findText would give -1 and
    // no room would be chosen.
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("01-药库")));
    QTest::keyClick(w.DTPicker2, Qt::Key_Return);
    // Three nodes give four items, because the sales node stands for both the headers and the
    // lines. The list keeps the order of the clicks.
    QCOMPARE(listTexts(w.List1), (QStringList{QStringLiteral("C供应商表-GHs"), QStringLiteral("S零售数据主表"),
                                              QStringLiteral("L零售数据细表"), QStringLiteral("O库存表")}));
    QVERIFY(s.texts().isEmpty());

    s.answer(Msg::AnsYes);   // make the receiver's folder
    send(w, s);
    // The folder question comes once for four items: after the first Yes the folder is there.
    QCOMPARE(s.texts(), (QStringList{QStringLiteral("请你输入数据传输的服务器名"),
                                     QStringLiteral("对不起，对方机器上没有接收数据的文件夹，是否现在创建？")}));
    QCOMPARE(s.shown().at(0).title, QStringLiteral("服务器配置"));
    QVERIFY(s.violations().isEmpty());
    // List2 takes the items that went and List3 those that failed; the progress bar counts items,
    // not rows.
    QCOMPARE(w.List3->count(), 0);
    QCOMPARE(w.List2->count(), 4);
    QCOMPARE(w.ProgressBar1->value(), 4);
    // Hidden files are listed too, since a copy in progress has a name with a leading dot. Both
    // sides are sorted because a folder listing does not follow the order of List1.
    QStringList sent = QDir(acceptDir()).entryList(QDir::Files | QDir::Hidden);
    sent.sort();
    QStringList items = listTexts(w.List1);
    items.sort();
    QCOMPARE(sent, items);   // no temporary file is left
    const QString sendDir = programFolder() + QStringLiteral("/TRANDATA/1001/Send");
    QVERIFY(QDir(sendDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The folder is closed to other users of the machine. The check also proves that the folder
    // exists: the listing above would be empty for a folder that was never made.
    QCOMPARE(modeOf(sendDir), 0700);

    switchToReceiver();
    Frm_Accept a;
    a.show();
    QStringList starts;
    QStringList toChoose;
    for (const QString &item : listTexts(w.List1))
        toChoose << acceptDir() + QLatin1Char('/') + item;
    // Stands in for the file dialog: it is given the folder the dialog would open in and returns
    // the chosen path, or an empty text as if the dialog had been cancelled. The paths lead to the
    // share, while the recorded start folder is the one under the program folder.
    Frm_Accept::chooseFile = [&](const QString &start) {
        starts << start;
        return toChoose.isEmpty() ? QString() : toChoose.takeFirst();
    };
    // Drops the texts of the sending half, so that the single success message below is the only
    // one counted.
    s.clear();
    for (int i = 0; i < 4; ++i)
        a.Command2_Click();
    QCOMPARE(a.List1->count(), 4);
    QCOMPARE(starts.first(), programFolder() + QStringLiteral("/TRANDATA/1001/ACCEPT"));
    selectAll(a.List1);
    a.Command1_Click();
    QCOMPARE(s.texts(), QStringList{QStringLiteral("数据导入成功")});
    QCOMPARE(s.shown().at(0).title, QStringLiteral("成功窗口"));
    QVERIFY(s.violations().isEmpty());
    QCOMPARE(a.ProgressBar1->value(), 4);

    // G09 is gone, so the supplier table was replaced and not added to.
    QCOMPARE(ghs(*m_recv), (QStringList{QStringLiteral("G01=华东医药"), QStringLiteral("G02=O'Brien 药业")}));
    // Of the three bills at the sender only number 1 arrives: number 2 belongs to 1002 and number
    // 3 was sold yesterday.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 1);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"),
                            {billNo(QStringLiteral("SF"), 1, kSender)})
                 .toLongLong(),
             250000);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT SUM(Amount) FROM SaleFormDetail WHERE SaleFormNo = ?"),
                            {billNo(QStringLiteral("SF"), 1, kSender)})
                 .toLongLong(),
             250000);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")).toInt(), 2);
    // The room's stock is the file's (a batch the file lacks ends at zero),
    // booked as movements under the file's name; the other room is untouched.
    QCOMPARE(stockRows(*m_recv), (QStringList{QStringLiteral("01/M1/B1/120000"), QStringLiteral("01/M2/B2/50000"),
                                              QStringLiteral("01/M9/B9/0"), QStringLiteral("02/M1/B1/30000")}));
    const RowSet booked = m_recv->query(QStringLiteral("SELECT BillKind, FormNo, StockID, MediID, BatchNo, MinQuan "
                                                       "FROM StockBooking ORDER BY StockID, MediID"));
    QStringList bookings;
    for (int r = 0; r < booked.count(); ++r) {
        QStringList f;
        for (int col = 0; col < booked.columns().size(); ++col)
            f << booked.value(r, col).toString();
        bookings << f.join(QLatin1Char('/'));
    }
    // Each booking is the file's quantity less the receiver's own: M1 120000 - 200000 = -80000, M2
    // 50000 - 0 = 50000, M9 0 - 10000 = -10000. Room 02 has no booking.
    QCOMPARE(bookings, (QStringList{QStringLiteral("19/O库存表/01/M1/B1/-80000"), QStringLiteral("19/O库存表/01/M2/B2/50000"),
                                    QStringLiteral("19/O库存表/01/M9/B9/-10000")}));
    // Quantities carry four decimals, so 120000 is 12, and 12 / 120 = 0.1 is stored as 1000. The
    // file said 10000 and the old row 1667, so neither was simply kept.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = '01' AND MediID = 'M1'")).toLongLong(),
             1000);   // 12 片 of 120 a 盒, by the receiver's rule
    QVERIFY(QDir(acceptDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QCOMPARE(a.List1->count(), 0);
}

void TestFileTransfer::sendQueries_data()
{
    QTest::addColumn<QString>("item");
    // The number of rows the query has to find in what init() and sendQueries() insert. A row with
    // 0 still checks that the item's SQL runs.
    QTest::addColumn<int>("rows");
    QTest::newRow("C suppliers") << QStringLiteral("C供应商表-GHs") << 2;
    QTest::newRow("C clients") << QStringLiteral("C批发客户表-Client") << 0;
    QTest::newRow("C drugs") << QStringLiteral("C药品基本信息-MediInfo") << 0;
    // Into room 01, today to the last second; not into 02, not tomorrow, not 1002's.
    QTest::newRow("D transfers") << QStringLiteral("D调拨数据主表") << 2;
    // Two lines of transfer 1 and one of transfer 2. The lines of transfer 3, which leaves room
    // 01, and of transfer 4, dated tomorrow, are not counted.
    QTest::newRow("A transfer lines") << QStringLiteral("A调拨数据细表") << 3;
    QTest::newRow("S sales") << QStringLiteral("S零售数据主表") << 1;
    QTest::newRow("L sale lines") << QStringLiteral("L零售数据细表") << 2;
    QTest::newRow("T returns") << QStringLiteral("T零售退货") << 1;
    QTest::newRow("K return lines") << QStringLiteral("K零售退货细表") << 1;
    QTest::newRow("B wholesale") << QStringLiteral("B批发销售") << 1;
    // Both lines of this store's bill; the line of 1002's bill is left out.
    QTest::newRow("F wholesale lines") << QStringLiteral("F批发销售细表") << 2;
    QTest::newRow("H wholesale returns") << QStringLiteral("H批发退货") << 1;
    QTest::newRow("P wholesale return lines") << QStringLiteral("P批发退货细表") << 1;
    // Losses and overflows share their tables: the number's letters part them.
    QTest::newRow("M losses") << QStringLiteral("M报损数据") << 1;
    QTest::newRow("N loss lines") << QStringLiteral("N报损数据细表") << 1;
    QTest::newRow("Y overflows") << QStringLiteral("Y报溢数据") << 1;
    QTest::newRow("U overflow lines") << QStringLiteral("U报溢数据细表") << 2;
    QTest::newRow("O stock room") << QStringLiteral("O库存表") << 2;
}

// Each item's query picks this store's rows of the day (and of the room),
// and what it picks goes into the receiver's table as it stands.
void TestFileTransfer::sendQueries()
{
    // The whole set of bills is inserted for each data row although only one item is queried, so
    // the query has to pick its rows from among the others.
    QFETCH(QString, item);
    QFETCH(int, rows);
    Connection &c = conn();
    const QDate today = QDate::currentDate();
    const QDateTime noon(today, QTime(12, 0));
    const auto no = [](const char *kind, int n, const char *store = "1001") {
        return billNo(QLatin1String(kind), n, QLatin1String(store));
    };
    // Transfers 1 and 2 sit on the two ends of the day, 00:00:00 and 23:59:59, and both count.
    // Number 3 goes out of room 01, number 4 falls on the next midnight and number 5 is another
    // store's, which leaves two.
    c.exec(QStringLiteral("INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, CreateDate) VALUES "
                          "(?, '02', '01', ?), (?, '02', '01', ?), (?, '01', '02', ?), (?, '02', '01', ?), (?, '02', '01', ?)"),
           {no("DB", 1), QDateTime(today, QTime(0, 0)), no("DB", 2), QDateTime(today, QTime(23, 59, 59)), no("DB", 3), noon,
            no("DB", 4), QDateTime(today.addDays(1), QTime(0, 0)), no("DB", 5, "1002"), noon});
    c.exec(QStringLiteral("INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, UnitID) VALUES "
                          "(?, 1, 'M1', 'U1'), (?, 2, 'M2', 'U1'), (?, 1, 'M1', 'U1'), (?, 1, 'M1', 'U1'), (?, 1, 'M1', 'U1')"),
           {no("DB", 1), no("DB", 1), no("DB", 2), no("DB", 3), no("DB", 4)});
    c.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, THTime) VALUES (?, ?), (?, ?)"),
           {no("ST", 1), noon, no("ST", 2), noon.addDays(-2)});
    c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, SaleDetailID, MediID, UnitID, THStockID) VALUES "
                          "(?, 1, 'M1', 'U1', '01'), (?, 1, 'M1', 'U1', '01')"),
           {no("ST", 1), no("ST", 2)});
    c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, CreateDate) VALUES (?, 'K1', ?), (?, 'K1', ?)"),
           {no("BS", 1), noon, no("BS", 2, "1002"), noon});
    c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID) VALUES (?, 'M1', 'U1'), (?, 'M2', 'U1'), "
                          "(?, 'M1', 'U1')"),
           {no("BS", 1), no("BS", 1), no("BS", 2, "1002")});
    c.exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, BSFormNO, CreateDate) VALUES (?, 'K1', ?, ?)"),
           {no("BT", 1), no("BS", 1), noon});
    c.exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, UnitID) VALUES (?, 1, 'M1', 'U1')"),
           {no("BT", 1)});
    // A loss (LS) and an overflow (SY) of the same room and time, in one table. Only the letters
    // of the number can part them.
    c.exec(QStringLiteral("INSERT INTO LossForm (FormNo, StockID, CreateDate) VALUES (?, '01', ?), (?, '01', ?)"),
           {no("LS", 1), noon, no("SY", 1), noon});
    c.exec(QStringLiteral("INSERT INTO LossFormDetail (FormNo, Seq, MediID, UnitID) VALUES (?, 1, 'M1', 'U1'), "
                          "(?, 1, 'M1', 'U1'), (?, 2, 'M2', 'U1')"),
           {no("LS", 1), no("SY", 1), no("SY", 1)});

    // The same date as start and end means the whole of that day. The room is passed for each
    // item, though it matters only to those that ask for one, such as the transfers and the stock.
    const FileTransfer::SendSql q = FileTransfer::GetSendSql(item, today, today, QStringLiteral("01"), kSender);
    const RowSet rs = c.query(q.sql, q.args);
    QCOMPARE(rs.count(), rows);
    // Nothing to insert, so the test ends here as passed.
    if (rs.isEmpty())
        return;
    QVector<QVector<QVariant>> values;
    for (int r = 0; r < rs.count(); ++r)
        values << rs.row(r);
    const QString table = FileTransfer::targetTable(item);
    // The receiver already has suppliers and stock, and its batch M1/B1 in room 01 is also in the
    // sender's rows. Those tables are emptied first so that the insert is judged by its columns
    // and values and not by a clash; the bill tables of the receiver start out empty.
    if (item.startsWith(QLatin1Char('C')) || table == QLatin1String("Stock"))
        m_recv->exec(QStringLiteral("DELETE FROM ") + table);
    QCOMPARE(Exchange::insertRows(*m_recv, table, rs.columns(), values), rows);
}

void TestFileTransfer::acceptTableName_data()
{
    QTest::addColumn<QString>("path");
    // An empty table name means the file is refused.
    QTest::addColumn<QString>("table");
    QTest::newRow("bill header") << QStringLiteral("/a/ACCEPT/S零售数据主表") << QStringLiteral("SaleForm");
    QTest::newRow("bill lines") << QStringLiteral("/a/ACCEPT/N报损数据细表") << QStringLiteral("LossFormDetail");
    QTest::newRow("overflow lines") << QStringLiteral("/a/ACCEPT/U报溢数据细表") << QStringLiteral("LossFormDetail");
    QTest::newRow("stock") << QStringLiteral(" /a/ACCEPT/O库存表 ") << QStringLiteral("Stock");
    QTest::newRow("base table") << QStringLiteral("/a/ACCEPT/C供应商表-GHs") << QStringLiteral("GHs");
    // The table is found whatever its letters' case and comes back in the program's own spelling.
    // The leading kind letter is stricter: a small s is refused further down.
    QTest::newRow("base table, case") << QStringLiteral("/a/C药品价格信息-medipriceinfo") << QStringLiteral("MediPriceInfo");
    // The form of the name is right, but the table is not one that may be received. StockList
    // below is refused for the same reason.
    QTest::newRow("users") << QStringLiteral("/a/ACCEPT/C用户-Users") << QString();
    QTest::newRow("table not sent") << QStringLiteral("/a/ACCEPT/C库房-StockList") << QString();
    QTest::newRow("no table") << QStringLiteral("/a/ACCEPT/C供应商表") << QString();
    // The last part of the path is a good name; the step up before it is what gets the file
    // refused.
    QTest::newRow("up the tree") << QStringLiteral("/a/ACCEPT/../S零售数据主表") << QString();
    QTest::newRow("relative up") << QStringLiteral("../C供应商表-GHs") << QString();
    // The send window copies under a name like this and renames at the end, so a file that is only
    // half there cannot be chosen by mistake.
    QTest::newRow("temporary copy") << QStringLiteral("/a/ACCEPT/.S零售数据主表.part") << QString();
    QTest::newRow("unknown letter") << QStringLiteral("/a/ACCEPT/X数据") << QString();
    QTest::newRow("small letter") << QStringLiteral("/a/ACCEPT/s零售数据主表") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFileTransfer::acceptTableName()
{
    QFETCH(QString, path);
    QFETCH(QString, table);
    QCOMPARE(FileTransfer::AcceptTableName(path), table);
}

void TestFileTransfer::refusedFileLeavesStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("users") << QStringLiteral("C用户-Users");
    // This path leads back to the good supplier file, so the refusal comes from the way the name
    // is written and not from a file that cannot be found.
    QTest::newRow("up the tree") << QStringLiteral("../ACCEPT/C供应商表-GHs");
}

// A refused name among the chosen files: nothing of any file goes in, and
// the good file stays for another try.
void TestFileTransfer::refusedFileLeavesStore()
{
    QFETCH(QString, name);
    const QString good = writeItem(QStringLiteral("C供应商表-GHs"),
                                   conn().query(QStringLiteral("SELECT * FROM GHS")));
    QVERIFY(!good.isEmpty());
    // The refused file holds rows of a table the receiver has.
    QVERIFY(!writeItem(QStringLiteral("C用户-GHs"), conn().query(QStringLiteral("SELECT * FROM GHS"))).isEmpty());
    // writeItem takes the table from the item's name, so the file is made under a name that has
    // one and renamed afterwards. Its contents are in order, and only its name can be the reason
    // for refusing it.
    QVERIFY(QFile::rename(acceptDir() + QStringLiteral("/C用户-GHs"), acceptDir() + QStringLiteral("/C用户-Users")));
    switchToReceiver();
    Msg::Script s;
    Frm_Accept a;
    // The good file is chosen first, so its suppliers would already have replaced G09 if the files
    // were taken one by one.
    QStringList toChoose{good, acceptDir() + QLatin1Char('/') + name};
    Frm_Accept::chooseFile = [&](const QString &) { return toChoose.takeFirst(); };
    a.Command2_Click();
    a.Command2_Click();
    selectAll(a.List1);
    a.Command1_Click();
    QCOMPARE(s.texts().size(), 1);
    QVERIFY2(s.texts().first().startsWith(QStringLiteral("数据导入失败")), qPrintable(s.texts().first()));
    QVERIFY(s.texts().first().contains(name));
    QCOMPARE(ghs(*m_recv), QStringList{QStringLiteral("G09=旧供应商")});
    QVERIFY(QFile::exists(good));
    QCOMPARE(a.List1->count(), 2);
}

void TestFileTransfer::badServerName_data()
{
    // The name becomes a folder below the share root, so a text that could lead elsewhere or is no
    // plain host name has to be refused before a path is built from it.
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << QString();
    QTest::newRow("up the tree") << QStringLiteral("..");
    QTest::newRow("path") << QStringLiteral("srv1/../../etc");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("leading dot") << QStringLiteral(".srv1");
    QTest::newRow("leading dash") << QStringLiteral("-srv1");
    QTest::newRow("double dot") << QStringLiteral("srv..1");
    QTest::newRow("blank") << QStringLiteral("srv 1");
    // Read as C++ this is two backslashes and srv1, the way Windows writes a server.
    QTest::newRow("backslash") << QStringLiteral("\\\\srv1");
}

void TestFileTransfer::badServerName()
{
    QFETCH(QString, server);
    // Two good names come first, so that a check refusing everything would not pass.
    QVERIFY(FileTransfer::isServerName(QStringLiteral("srv1")));
    QVERIFY(FileTransfer::isServerName(QStringLiteral("store-2.chain.lan")));
    QVERIFY(!FileTransfer::isServerName(server));
    Msg::Script s;
    Frm_TelSend w;
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("供应商数据")));
    send(w, s, server);
    QCOMPARE(s.texts().last(), QStringLiteral("对不起，请你正确输入服务器名称"));
    // The question for the name and the refusal, and nothing more: the window does not go on to
    // ask about a folder.
    QCOMPARE(s.texts().size(), 2);
    QCOMPARE(w.List2->count(), 0);
    // Nothing was made or written anywhere below the share root.
    QCOMPARE(QDir(m_share.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{kServer});
    QVERIFY(QDir(m_share.path() + QLatin1Char('/') + kServer).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestFileTransfer::shareRootSetting_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("root");   // "@" stands for the program folder
    // The key is written with nothing after the equals sign.
    QTest::newRow("unset") << QByteArray() << QStringLiteral("/mnt");
    // The step up takes x away and the closing slash is dropped, so /srv/x/../shares/ becomes
    // /srv/shares.
    QTest::newRow("absolute with ..") << QByteArray("/srv/x/../shares/") << QStringLiteral("/srv/shares");
    QTest::newRow("relative") << QByteArray("shares") << QStringLiteral("@/shares");
    QTest::newRow("relative with ..") << QByteArray("a/../shares") << QStringLiteral("@/shares");
}

// The share root is the same folder wherever the program was started from.
void TestFileTransfer::shareRootSetting()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, root);
    m_store->env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nShopId=1001\r\nTranShareRoot=" + setting + "\r\n");
    root.replace(QLatin1Char('@'), QDir::cleanPath(programFolder()));
    // The working folder belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE leaves the function at once and the next tests would run from a
    // folder that has been deleted.
    const QString cwd = QDir::currentPath();
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString got = FileTransfer::shareRoot();
    QDir::setCurrent(cwd);
    QCOMPARE(got, root);
}

// A query without rows is reported and listed as failed, and no file goes:
// the receiver's table is not emptied. A received file without rows changes
// nothing either.
void TestFileTransfer::emptyResultNeitherSentNorClears()
{
    // The suppliers are deleted here; the wholesale tables hold nothing to begin with, as init()
    // adds no wholesale bills.
    conn().exec(QStringLiteral("DELETE FROM GHS"));
    Msg::Script s;
    Frm_TelSend w;
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("供应商数据")));
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("批发销售数据")));
    QTest::keyClick(w.DTPicker2, Qt::Key_Return);
    // One OK for each of the three messages about missing records. No Yes is queued, because
    // without a file to send the question about the folder does not come.
    s.answer(Msg::AnsOK).answer(Msg::AnsOK).answer(Msg::AnsOK);
    send(w, s);
    QCOMPARE(s.texts(), (QStringList{QStringLiteral("请你输入数据传输的服务器名"),
                                     QStringLiteral("对不起，你传出的C供应商表-GHs数据没有记录"),
                                     QStringLiteral("对不起，你传出的B批发销售数据没有记录"),
                                     QStringLiteral("对不起，你传出的F批发销售细表数据没有记录")}));
    QCOMPARE(s.shown().at(1).title, QStringLiteral("提示窗口"));
    QCOMPARE(listTexts(w.List3), (QStringList{QStringLiteral("C供应商表-GHs"), QStringLiteral("B批发销售"),
                                              QStringLiteral("F批发销售细表")}));
    QCOMPARE(w.List2->count(), 0);
    // Not even the receiver's folder was made.
    QVERIFY(!QFileInfo::exists(acceptDir()));

    // An empty file that reached the folder another way.
    const QString empty = writeItem(QStringLiteral("C供应商表-GHs"), conn().query(QStringLiteral("SELECT * FROM GHS")));
    QVERIFY(!empty.isEmpty());
    switchToReceiver();
    // An empty file counts as received, yet G09 stays: a supplier file replaces the table only
    // when it has rows to put there.
    const FileTransfer::ReceiveResult r = FileTransfer::receiveFiles(conn(), {empty}, kSender);
    QVERIFY(r.ok);
    QCOMPARE(ghs(*m_recv), QStringList{QStringLiteral("G09=旧供应商")});
}

// The third file holds a bill the receiver has and one it lacks: the base
// table replaced by the first file and the stock room of the second are as
// they were, the failure names the file, the bill and the rows undone, and
// every file stays.
void TestFileTransfer::failingRowRollsBackWholeReceive()
{
    const QString sale = billNo(QStringLiteral("SF"), 1, kSender);
    const QString yesterdays = billNo(QStringLiteral("SF"), 3, kSender);
    const QString f1 = writeItem(QStringLiteral("C供应商表-GHs"), conn().query(QStringLiteral("SELECT * FROM GHS")));
    const QString f2 = writeItem(QStringLiteral("O库存表"),
                                 conn().query(QStringLiteral("SELECT * FROM Stock WHERE StockID = '01'")));
    // The receiver will have one of the two bills, so the file is neither wholly new nor wholly
    // received and cannot be passed over as a repeat.
    const QString f3 = writeItem(QStringLiteral("S零售数据主表"),
                                 conn().query(QStringLiteral("SELECT * FROM SaleForm WHERE SaleFormNo IN (?, ?) ORDER BY SaleFormNo"),
                                              {sale, yesterdays}));
    QVERIFY(!f1.isEmpty() && !f2.isEmpty() && !f3.isEmpty());
    // The receiver has one of the two bills already.
    m_recv->exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney) VALUES (?, 7)"), {sale});
    // Read before the receive and compared after it, so the check covers the stock of both rooms.
    const QStringList stockBefore = stockRows(*m_recv);
    switchToReceiver();
    Msg::Script s;
    Frm_Accept a;
    // The order matters: the supplier and stock files come before the failing one, so their rows
    // are written by then and have to be undone.
    QStringList toChoose{f1, f2, f3};
    Frm_Accept::chooseFile = [&](const QString &) { return toChoose.takeFirst(); };
    for (int i = 0; i < 3; ++i)
        a.Command2_Click();
    selectAll(a.List1);
    a.Command1_Click();
    QCOMPARE(s.texts().size(), 1);
    const QString text = s.texts().first();
    QVERIFY2(text.startsWith(QStringLiteral("数据导入失败")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("数据导入成功")));
    QVERIFY2(text.contains(f3), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("单据[%1]已经存在，不能重复接收").arg(sale)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" 4 行")), qPrintable(text));   // 2 suppliers and 2 stock rows undone
    QCOMPARE(s.shown().first().title, QStringLiteral("提示窗口"));
    QVERIFY(s.violations().isEmpty());
    QCOMPARE(ghs(*m_recv), QStringList{QStringLiteral("G09=旧供应商")});
    QCOMPARE(stockRows(*m_recv), stockBefore);
    // The receiver's bill keeps its own total of 7; the 250000 of the file did not overwrite it.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), {sale}).toLongLong(), 7);
    // Still one bill, so the new one beside it was not taken either.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 1);
    for (const QString &f : {f1, f2, f3})
        QVERIFY(QFile::exists(f));
    QCOMPARE(a.List1->count(), 3);
}

// Price rows are added to what the receiver has: a drug's own price row stays.
void TestFileTransfer::priceRowsAdded()
{
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('M1', 'U1', 90000), "
                               "('M2', 'U1', 70000)"));
    // Clears whatever prices came with the drugs of the fixture, so that the three rows counted
    // below rest on this test's data alone.
    m_recv->exec(QStringLiteral("DELETE FROM MediPriceInfo"));
    m_recv->exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('M1', 'U1', 50000), "
                                "('M3', 'U1', 30000)"));
    const QString f = writeItem(QStringLiteral("C药品价格信息-MediPriceInfo"),
                                conn().query(QStringLiteral("SELECT * FROM MediPriceInfo")));
    QVERIFY(!f.isEmpty());
    const FileTransfer::ReceiveResult r = FileTransfer::receiveFiles(*m_recv, {f}, kSender);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The file has two rows, but M1 and U1 already have a price here, so only M2 is added. The
    // receiver ends with M1 at its own 50000, M2 at 70000 and M3 at 30000.
    QCOMPARE(r.rows, 1);
    const RowSet rs = m_recv->query(QStringLiteral("SELECT MediID, SalePrice FROM MediPriceInfo ORDER BY MediID"));
    QCOMPARE(rs.count(), 3);
    QCOMPARE(rs.value(0, 1).toLongLong(), 50000);
    QCOMPARE(rs.value(1, 1).toLongLong(), 70000);
    QCOMPARE(rs.value(2, 1).toLongLong(), 30000);
    // The file is used up and removed although one of its rows was passed over.
    QVERIFY(!QFile::exists(f));
}

void TestFileTransfer::receivedAgain_data()
{
    QTest::addColumn<QStringList>("again");    // the items received a second time
    QTest::addColumn<QString>("added");        // "": the sale's other bill joins them; the refusal's text
    QTest::newRow("header and lines, wholly here") << QStringList{QStringLiteral("S零售数据主表"), QStringLiteral("L零售数据细表")}
                                                 << QString();
    QTest::newRow("lines alone, wholly here") << QStringList{QStringLiteral("L零售数据细表")} << QString();
    QTest::newRow("header alone, wholly here") << QStringList{QStringLiteral("S零售数据主表")} << QString();
    QTest::newRow("header, one bill new") << QStringList{QStringLiteral("S零售数据主表")}
                                          << QStringLiteral("单据[%1]已经存在，不能重复接收");
    QTest::newRow("lines, one bill new") << QStringList{QStringLiteral("L零售数据细表")}
                                         << QStringLiteral("单据[%1]的明细已经存在，不能重复接收");
}

// A sale's files received a second time (left after a receive that stopped
// before deleting them, or sent twice): a file wholly here already is passed
// over and removed, the run succeeds and no bill is doubled; a file with a
// bill here beside a new one is refused with the bill named, nothing written.
void TestFileTransfer::receivedAgain()
{
    QFETCH(QStringList, again);
    QFETCH(QString, added);
    const QString sale = billNo(QStringLiteral("SF"), 1, kSender);
    // Numbers 1 to 3 are taken by init().
    const QString other = billNo(QStringLiteral("SF"), 4, kSender);
    const FileTransfer::SendSql head =
        FileTransfer::GetSendSql(QStringLiteral("S零售数据主表"), QDate::currentDate(), QDate::currentDate(), QString(), kSender);
    const FileTransfer::SendSql lines =
        FileTransfer::GetSendSql(QStringLiteral("L零售数据细表"), QDate::currentDate(), QDate::currentDate(), QString(), kSender);
    // Runs the query at each call, so a file written after the second sale is inserted holds both
    // bills, while the first pair holds one.
    const auto write = [&](const QString &item) {
        const FileTransfer::SendSql &q = item.startsWith(QLatin1Char('S')) ? head : lines;
        return writeItem(item, conn().query(q.sql, q.args));
    };
    // The first receive has the lines ahead of the headers and has to succeed all the same.
    FileTransfer::ReceiveResult r =
        FileTransfer::receiveFiles(*m_recv, {write(QStringLiteral("L零售数据细表")), write(QStringLiteral("S零售数据主表"))}, kSender);
    QVERIFY2(r.ok, qPrintable(r.error));
    if (!added.isEmpty()) {
        // A second sale of the day joins the files.
        conn().exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, SaleTime) VALUES (?, 5, ?)"),
                    {other, QDateTime(QDate::currentDate(), QTime(11, 0))});
        conn().exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, StockID, Quantity, Amount) "
                                   "VALUES (?, 'M1', 'U1', '01', 10000, 5)"),
                    {other});
    }
    QStringList files;
    for (const QString &item : again)
        files << write(item);

    // Comes after the files are written, since write() reads the sender through conn().
    switchToReceiver();
    Msg::Script s;
    Frm_Accept a;
    QStringList toChoose = files;
    Frm_Accept::chooseFile = [&](const QString &) { return toChoose.takeFirst(); };
    for (int i = 0; i < files.size(); ++i)
        a.Command2_Click();
    selectAll(a.List1);
    a.Command1_Click();
    QCOMPARE(s.texts().size(), 1);
    if (added.isEmpty()) {
        QCOMPARE(s.texts().first(), QStringLiteral("数据导入成功"));
        for (const QString &f : std::as_const(files))
            QVERIFY(!QFile::exists(f));
    } else {
        QVERIFY2(s.texts().first().startsWith(QStringLiteral("数据导入失败")), qPrintable(s.texts().first()));
        QVERIFY2(s.texts().first().contains(added.arg(sale)), qPrintable(s.texts().first()));
        // The user is to read which bill is already there, not the database's own words about a
        // key.
        QVERIFY(!s.texts().first().contains(QLatin1String("UNIQUE")) && !s.texts().first().contains(QLatin1String("duplicate")));
        for (const QString &f : std::as_const(files))
            QVERIFY(QFile::exists(f));
    }
    // The bill once, with its two lines; the new bill not taken in part.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 1);
    // Lines taken twice would show here as 4 rows and in the sum below as 500000.
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail WHERE SaleFormNo = ?"), {sale}).toInt(), 2);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT SUM(Amount) FROM SaleFormDetail WHERE SaleFormNo = ?"), {sale}).toLongLong(),
             250000);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")).toInt(), 2);
}

void TestFileTransfer::anotherStoresFileRefused_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("sales") << QStringLiteral("S零售数据主表");
    QTest::newRow("sale lines") << QStringLiteral("L零售数据细表");
    QTest::newRow("stock room") << QStringLiteral("O库存表");
    QTest::newRow("suppliers") << QStringLiteral("C供应商表-GHs");
}

// Store 1002 receives 1001's files: a file names the store that wrote it and
// is refused with a message, nothing of it kept, so no other store's sale is
// later uploaded under 1002.
void TestFileTransfer::anotherStoresFileRefused()
{
    QFETCH(QString, item);
    // Suppliers are read as a whole table and stock by room; the bill items go through GetSendSql,
    // as in a real send. The file is written while conn() is still on the sender.
    const QString file = item.startsWith(QLatin1Char('C'))
                             ? writeItem(item, conn().query(QStringLiteral("SELECT * FROM GHS")))
                             : item.startsWith(QLatin1Char('O'))
                                   ? writeItem(item, conn().query(QStringLiteral("SELECT * FROM Stock WHERE StockID = '01'")))
                                   : [&] {
                                         const FileTransfer::SendSql q = FileTransfer::GetSendSql(
                                             item, QDate::currentDate(), QDate::currentDate(), QString(), kSender);
                                         return writeItem(item, conn().query(q.sql, q.args));
                                     }();
    QVERIFY(!file.isEmpty());
    const QStringList stockBefore = stockRows(*m_recv);
    switchToReceiver();
    // Has to follow switchToReceiver, which sets the number back to 1001.
    gShopId = QStringLiteral("1002");
    Msg::Script s;
    Frm_Accept a;
    Frm_Accept::chooseFile = [&](const QString &) { return file; };
    a.Command2_Click();
    selectAll(a.List1);
    a.Command1_Click();
    QCOMPARE(s.texts().size(), 1);
    QVERIFY2(s.texts().first().contains(QStringLiteral("文件是门店[1001]的数据，不是本店[1002]的数据，不能接收")),
             qPrintable(s.texts().first()));
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 0);
    QCOMPARE(m_recv->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")).toInt(), 0);
    QCOMPARE(ghs(*m_recv), QStringList{QStringLiteral("G09=旧供应商")});
    QCOMPARE(stockRows(*m_recv), stockBefore);
    QVERIFY(QFile::exists(file));
}

// A link in the receiver's folder under the name of the part being copied
// is replaced, not written through: the file it names stays as it was.
void TestFileTransfer::linkInTheShareNotFollowed()
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    // With the folder already there the send window does not ask about it, so no Yes is queued.
    QVERIFY(QDir().mkpath(acceptDir()));
    // The link carries the name the copy is written under before its final rename. Opening that
    // name for writing would follow the link and empty the file outside the share.
    QVERIFY(QFile::link(victim, acceptDir() + QStringLiteral("/.C供应商表-GHs.part")));
    Msg::Script s;
    Frm_TelSend w;
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("供应商数据")));
    send(w, s);
    QCOMPARE(w.List2->count(), 1);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("keep"));
    QVERIFY(!QFileInfo(acceptDir() + QStringLiteral("/C供应商表-GHs")).isSymLink());
    // QFileInfo::exists looks through a link to its target, and the target is still there, so a
    // link left behind would be noticed.
    QVERIFY(!QFileInfo::exists(acceptDir() + QStringLiteral("/.C供应商表-GHs.part")));
}

// A node's items are listed once; a second click is refused whole, the
// Delete key asks first, and a file is chosen once in the receive window.
void TestFileTransfer::nodeItemsOnce()
{
    Msg::Script s;
    Frm_TelSend w;
    QTreeWidgetItem *unit = node(w.TreeView1, QStringLiteral("单位转换信息"));
    w.TreeView1_NodeClick(unit);
    // The node stands for two items, yet the refusal comes as one message and neither is added
    // again.
    w.TreeView1_NodeClick(unit);
    QCOMPARE(listTexts(w.List1), (QStringList{QStringLiteral("C单位转换主表-UnitConvertForm"),
                                              QStringLiteral("C单位转换系表-UnitConvertDetail")}));
    QCOMPARE(s.texts(), QStringList{QStringLiteral("对不起，列表中已有此文件")});
    QCOMPARE(s.shown().first().title, QStringLiteral("提示窗口"));
    // A group does nothing.
    w.TreeView1_NodeClick(w.TreeView1->findItems(QStringLiteral("基本信息管理"), Qt::MatchExactly | Qt::MatchRecursive).first());
    QCOMPARE(w.List1->count(), 2);

    s.clear();
    w.List1->setCurrentRow(0);
    // Cancel leaves the item in the list; the OK queued afterwards lets the second press remove
    // it.
    s.answer(Msg::AnsCancel);
    QTest::keyClick(w.List1, Qt::Key_Delete);
    QCOMPARE(w.List1->count(), 2);
    s.answer(Msg::AnsOK);
    QTest::keyClick(w.List1, Qt::Key_Delete);
    QCOMPARE(listTexts(w.List1), QStringList{QStringLiteral("C单位转换系表-UnitConvertDetail")});
    QCOMPARE(s.texts().first(), QStringLiteral("你真的确认删除C单位转换主表-UnitConvertForm 吗？"));
    QCOMPARE(s.shown().first().title, QStringLiteral("删除提示"));

    // The stock node wants a stock room before its item is listed.
    s.clear();
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("库存表")));
    // No room has been chosen yet, so Return in either field brings the same request, and the list
    // stays at the one item left above.
    QTest::keyClick(w.Combo1, Qt::Key_Return);
    QTest::keyClick(w.DTPicker2, Qt::Key_Return);
    QCOMPARE(s.texts(), (QStringList{QStringLiteral("请你选择库房"), QStringLiteral("请你选择库房")}));
    QCOMPARE(w.List1->count(), 1);

    s.clear();
    Frm_Accept a;
    // No such file needs to exist: choosing only puts the path in the list, and the file is read
    // when it is received.
    Frm_Accept::chooseFile = [](const QString &) { return QStringLiteral("/x/ACCEPT/S零售数据主表"); };
    a.Command2_Click();
    a.Command2_Click();
    Frm_Accept::chooseFile = [](const QString &) { return QString(); };
    a.Command2_Click();
    QCOMPARE(s.texts(), (QStringList{QStringLiteral("对不起，你已选择了此导入文件"), QStringLiteral("请你选择所要接收的数据文件")}));
    QCOMPARE(a.List1->count(), 1);
}

void TestFileTransfer::windowsFit()
{
    Frm_TelSend w;
    // This node shows the time frame and the room together, so the window is measured with both on
    // it.
    w.TreeView1_NodeClick(node(w.TreeView1, QStringLiteral("调拨数据")));   // the time frame with the room
    Frm_Accept a;
    for (QWidget *win : {static_cast<QWidget *>(&w), static_cast<QWidget *>(&a)}) {
        // A maximised window would not take the size set below.
        win->setWindowState(Qt::WindowNoState);
        win->show();
        win->resize(win->size().boundedTo(QSize(1024, 768)));
        // Not settled by the resize above: a window whose minimum size is larger than the screen
        // would refuse to shrink and fail here.
        QVERIFY(win->width() <= 1024 && win->height() <= 768);
        for (QWidget *c : win->findChildren<QWidget *>()) {
            // Widgets hidden at the moment, or without width, have no place to check.
            if (!c->isVisibleTo(win) || c->width() == 0)
                continue;
            // A child's position is relative to its own parent, so it is translated to the
            // window's coordinates before the comparison.
            const QRect r(c->mapTo(win, QPoint(0, 0)), c->size());
            QVERIFY2(win->rect().contains(r), qPrintable(win->objectName() + QLatin1Char('.') + c->objectName()));
        }
    }
    QVERIFY(w.Combo1->isVisibleTo(&w));
    // A whole item name fits the list.
    QVERIFY(w.List1->width() > w.List1->fontMetrics().horizontalAdvance(QStringLiteral("C单位转换系表-UnitConvertDetail")));
}

// Supplies main() with the application object the windows need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFileTransfer)
#include "tst_exchange_file_transfer.moc"
