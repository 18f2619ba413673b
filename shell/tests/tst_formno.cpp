// Bill numbers and code counters, the operation log, and the routines that
// read the store database (partner searches, store combo, class tree), on
// the engine under test.
#include "DataEnv.h"
#include "DbError.h"
#include "FormNoServer.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// Exercises number drawing, the operation log and the partner, store and class lookups against a
// store that init builds and cleanup drops for each test and each data row, so no counter or log
// line passes from one to the next. init also sets the shop and user ids the routines read from
// globals. A test calls a routine, then compares its result with the table row it left or with the
// widget it filled. Message boxes go to a Msg::Script where a test has to prove that one did or
// did not appear.
class TestFormNo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void billNumberShape_data();
    void billNumberShape();
    void kindOutsideTheTableGetsNoNumber();
    void unreachableDatabaseGivesEmptyNumber();
    void counterStartsAgainEachDay();
    void rolledBackNumberIsGivenAgain();
    void concurrentDrawersNeverShareANumber();

    void codeCounters();
    void emptyCounterKeyEmptiesTheBox();

    void operLogIsTrimmed();
    void operLogFailureIsShown();

    void findGHS_data();
    void findGHS();
    void findClient_data();
    void findClient();
    void searchesReadTheStoreViews();
    void fillFdCbo();
    void classTree();
    void classTreeWithoutTopLevel();

private:
    // Asked for anew at each call, so no test keeps a reference across the stores that init and
    // cleanup replace.
    Connection &conn() { return DataEnv::instance().Conn(); }
    void partnerViews();
    // Owned here from init to cleanup. concurrentDrawersNeverShareANumber also takes the
    // connection values from it, to hand to its threads.
    std::unique_ptr<TestStore> m_store;
};

void TestFormNo::init()
{
    m_store = std::make_unique<TestStore>();
    // The expected numbers ending in 1000 and the counter key SF1000 depend on this id.
    // billNumberShape changes it, and the next init puts it back.
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
}

void TestFormNo::cleanup()
{
    // Dropped here rather than by the next assignment in init, which would build the new store
    // before destroying the old one.
    m_store.reset();
}

// Two prefix letters, eight date digits, six counter digits and four shop digits make exactly the
// 20 characters the test allows.
void TestFormNo::billNumberShape_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("purchase order") << 1 << "OF";
    QTest::newRow("retail sale") << 10 << "SF";
    QTest::newRow("gift receipt") << 21 << "ZP";
    QTest::newRow("requisition") << 28 << "FO";
}

void TestFormNo::billNumberShape()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    // The blanks must be gone both from the number and from the counter key, which is expected as
    // OF1001 for the first row.
    gShopId = QStringLiteral(" 1001 ");
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString first = GetNextFormNo(kind);
    const QString second = GetNextFormNo(kind);
    for (const QString &no : {first, second}) {
        QVERIFY2(no.size() <= 20, qPrintable(no));
        QVERIFY2(no.startsWith(prefix + day), qPrintable(no));
        QVERIFY2(no.endsWith(QLatin1String("1001")), qPrintable(no));
    }
    QCOMPARE(first, prefix + day + QStringLiteral("000001") + QStringLiteral("1001"));
    // Comparing as text works because the date and the counter have a fixed width: with the same
    // prefix and day, 000002 sorts after 000001. The stored row holds day and counter alone;
    // prefix and shop id are its key.
    QVERIFY(second > first);
    // The counter row is the prefix and the store id.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = ?"), {prefix + QStringLiteral("1001")})
                 .toString(),
             day + QStringLiteral("000002"));
}

void TestFormNo::kindOutsideTheTableGetsNoNumber()
{
    Msg::Script script;
    // 0 and 29 lie just outside the kinds 1 to 28 that billNumberShape_data reaches at its ends.
    QVERIFY(GetNextFormNo(0).isEmpty());
    QVERIFY(GetNextFormNo(29).isEmpty());
    QVERIFY(script.shown().isEmpty());
    // A refused kind must not leave a counter row behind either.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
}

void TestFormNo::unreachableDatabaseGivesEmptyNumber()
{
    Msg::Script script;
    // The failure comes back as an empty string, without an exception or a message box, so a
    // caller has to test for empty before it saves a bill. SetClassId behaves differently and
    // throws, see emptyCounterKeyEmptiesTheBox.
    conn().close();
    QVERIFY(GetNextFormNo(2).isEmpty());
    QVERIFY(script.shown().isEmpty());
}

void TestFormNo::counterStartsAgainEachDay()
{
    // The days are passed in, so the test does not depend on the clock. They are neighbours across
    // a month end, 20240131 and 20240201.
    const QDate d1(2024, 1, 31), d2(2024, 2, 1);
    // Read the result as JH, 20240131, 000001, 1000: prefix, day, counter, store.
    QCOMPARE(FormNoServer::drawBillNo(conn(), QStringLiteral("JH"), QStringLiteral("1000"), d1),
             QStringLiteral("JH202401310000011000"));
    QCOMPARE(FormNoServer::drawBillNo(conn(), QStringLiteral("JH"), QStringLiteral("1000"), d1),
             QStringLiteral("JH202401310000021000"));
    QCOMPARE(FormNoServer::drawBillNo(conn(), QStringLiteral("JH"), QStringLiteral("1000"), d2),
             QStringLiteral("JH202402010000011000"));
    // A clock set back keeps counting on the later day: no number repeats.
    QCOMPARE(FormNoServer::drawBillNo(conn(), QStringLiteral("JH"), QStringLiteral("1000"), d1),
             QStringLiteral("JH202402010000021000"));
    // Other stores count on their own.
    QCOMPARE(FormNoServer::drawBillNo(conn(), QStringLiteral("JH"), QStringLiteral("1002"), d1),
             QStringLiteral("JH202401310000011002"));
    // A prefix of three letters is refused; it would make a number of 21 characters.
    QVERIFY_THROWS_EXCEPTION(DbError, FormNoServer::drawBillNo(conn(), QStringLiteral("JHX"), QStringLiteral("1000"), d1));
}

void TestFormNo::rolledBackNumberIsGivenAgain()
{
    QString drawn;
    {
        // The inner block ends the transaction before the next draw. The counter is raised on the
        // same connection, so the rollback takes the raise back with it.
        Transaction t(conn());
        drawn = GetNextFormNo(10);
        QVERIFY(!drawn.isEmpty());
        // The save fails: the transaction goes out of scope uncommitted.
    }
    QCOMPARE(GetNextFormNo(10), drawn);
    // Drawn outside a transaction, the number on the line before stays used, so this one is
    // higher.
    QVERIFY(GetNextFormNo(10) > drawn);
}

void TestFormNo::concurrentDrawersNeverShareANumber()
{
    constexpr int perThread = 60;
    std::vector<std::unique_ptr<BillNoDrawer>> drawers;
    // Each drawer gets the connection values and not conn() itself, so the threads do not share
    // this test's connection.
    for (int i = 0; i < 4; ++i)
        drawers.push_back(std::make_unique<BillNoDrawer>(m_store->db.values(), QStringLiteral("SF"), i, perThread));
    // Started in a loop of their own, after all four are built, so that their draws overlap.
    for (auto &d : drawers)
        d->start();
    QSet<QString> all;
    for (auto &d : drawers) {
        // The wait, two minutes at most, has to succeed before error and numbers are read, because
        // the thread fills them while it runs.
        QVERIFY(d->wait(120000));
        QVERIFY2(d->error.isEmpty(), qPrintable(d->error));
        QCOMPARE(d->numbers.size(), perThread);
        for (const QString &n : d->numbers)
            all.insert(n);
    }
    // The set swallows duplicates, so it reaches 240 only when all four lots of 60 differ. The
    // stored counter 000240 then shows that no draw was lost or skipped.
    QCOMPARE(all.size(), 4 * perThread);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = 'SF1000'")).toString(),
             day + QStringLiteral("000240"));
}

// The row of a code counter holds the next code to give, whereas a bill counter's row holds the
// last one given. That is why a row reset to 00001 yields 00001 and not 00002.
void TestFormNo::codeCounters()
{
    QLineEdit box;
    SetClassId(&box, QStringLiteral("GHSAAAAA"));
    QCOMPARE(box.text(), QStringLiteral("00001"));
    SetClassId(&box, QStringLiteral("GHSAAAAA"));
    QCOMPARE(box.text(), QStringLiteral("00002"));
    SetClassId(&box, QStringLiteral("CLIENTAA"));
    QCOMPARE(box.text(), QStringLiteral("00001"));
    // Data initialisation puts a counter back to its start.
    conn().exec(QStringLiteral("UPDATE FormNoBase SET FormNo = '00001' WHERE FormType = 'GHSAAAAA'"));
    SetClassId(&box, QStringLiteral("GHSAAAAA"));
    QCOMPARE(box.text(), QStringLiteral("00001"));
    // The width grows rather than wrapping round to a used code.
    conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('Medi', '99999')"));
    SetClassId(&box, QStringLiteral("Medi"));
    QCOMPARE(box.text(), QStringLiteral("99999"));
    // Giving out 99999 moved the row on to 100000, a sixth digit. As text 100000 sorts before
    // 99999, so codes of different width cannot be ordered as strings.
    SetClassId(&box, QStringLiteral("Medi"));
    QCOMPARE(box.text(), QStringLiteral("100000"));
    // A key that would change the statement is just a key.
    SetClassId(&box, QStringLiteral("X' OR '1'='1"));
    QCOMPARE(box.text(), QStringLiteral("00001"));
}

void TestFormNo::emptyCounterKeyEmptiesTheBox()
{
    QLineEdit box;
    box.setText(QStringLiteral("old"));
    // An empty key is no error: the old text is cleared. A real key on a closed connection throws
    // DbError to the caller instead of leaving a stale code in the box.
    SetClassId(&box, QString());
    QCOMPARE(box.text(), QString());
    conn().close();
    QVERIFY_THROWS_EXCEPTION(DbError, SetClassId(&box, QStringLiteral("GHSAAAAA")));
}

void TestFormNo::operLogIsTrimmed()
{
    Msg::Script script;
    WriteOperLog(QStringLiteral("  进入零售单管理系统！！  "));
    // One character repeated 120 times; the stored text must be cut to 100.
    WriteOperLog(QString(120, QChar(0x8FDB)));
    QVERIFY(script.shown().isEmpty());
    // Ordered by LogID so that row 0 is the first entry written.
    const RowSet rs = conn().query(QStringLiteral("SELECT UserID, Operation FROM OperationLog ORDER BY LogID"));
    QCOMPARE(rs.count(), 2);
    QCOMPARE(rs.text(0, QStringLiteral("UserID")), QStringLiteral("0001"));
    QCOMPARE(rs.text(0, QStringLiteral("Operation")), QStringLiteral("进入零售单管理系统！！"));
    // The limit counts characters, not bytes: this one takes three bytes in UTF-8, so 100 bytes
    // would hold just 33 of them.
    QCOMPARE(rs.text(1, QStringLiteral("Operation")).size(), 100);
}

void TestFormNo::operLogFailureIsShown()
{
    Msg::Script script;
    conn().close();
    // The failed write does not throw. It ends in one critical box, and the caller carries on.
    WriteOperLog(QStringLiteral("退出订单管理系统！！"));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].text, QStringLiteral("3704对象关闭时，不允许操作。"));
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
}

namespace {
// Reads the list rows alone; the edit line of an editable combo is separate, so the tests check
// currentText as well.
QStringList comboItems(const QComboBox &cbo)
{
    QStringList items;
    for (int i = 0; i < cbo.count(); ++i)
        items << cbo.itemText(i);
    return items;
}

// The partner combo as a window has it before a search: editable, one old item.
void preparePartnerCombo(QComboBox &cbo)
{
    // Adding the first item also puts "keep" in the edit line. An empty currentText after a search
    // therefore proves that the search cleared it.
    cbo.setEditable(true);
    cbo.addItem(QStringLiteral("keep"));
}
}

// The partner views belong to the partners' tables; a temporary table of the
// same name stands in front of them on this connection.
void TestFormNo::partnerViews()
{
    conn().execScript(QStringLiteral(
        "CREATE TEMP TABLE vGHSInfo (GHSID VARCHAR(20), GHSName VARCHAR(100), HelpCode VARCHAR(40));\n"
        "CREATE TEMP TABLE vclientInfo (ClientID VARCHAR(20), ClientName VARCHAR(100), HelpCode VARCHAR(40));\n"));
    const QString ghs = QStringLiteral("INSERT INTO vGHSInfo (GHSID, GHSName, HelpCode) VALUES (?, ?, ?)");
    // The trailing blank is deliberate: findGHS expects it to survive in the text shown.
    conn().exec(ghs, {QStringLiteral("G001"), QStringLiteral("华北制药 "), QStringLiteral("hbzy")});
    conn().exec(ghs, {QStringLiteral("G002"), QStringLiteral("华东医药"), QStringLiteral("hdyy")});
    conn().exec(ghs, {QStringLiteral("XG01"), QStringLiteral("北方药业"), QStringLiteral("bfyy")});
    // An underscore in the id and a quote in the name, for the rows that type such characters.
    conn().exec(ghs, {QStringLiteral("G_03"), QStringLiteral("O'Brien"), QStringLiteral("ob")});
    const QString cli = QStringLiteral("INSERT INTO vclientInfo (ClientID, ClientName, HelpCode) VALUES (?, ?, ?)");
    conn().exec(cli, {QStringLiteral("C001"), QStringLiteral("城东诊所"), QStringLiteral("cdzs")});
    conn().exec(cli, {QStringLiteral("KH02"), QStringLiteral("50%折扣店"), QStringLiteral("zkd")});
    conn().exec(cli, {QStringLiteral("K003"), QStringLiteral("第一医院"), QStringLiteral("dyyy")});
}

// Ids and help codes match from their start, ignoring case. One match goes to the edit line and
// leaves the list alone; several replace the list and clear the line; none clears the line and
// leaves the list.
void TestFormNo::findGHS_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");
    const QStringList untouched{QStringLiteral("keep")};
    QTest::newRow("one by help code, trimmed") << "  HB " << "G001-华北制药 " << untouched;
    QTest::newRow("several by id") << "g00" << "" << QStringList{"G001-华北制药 ", "G002-华东医药"};
    // G01 stands inside XG01 but not at its start.
    QTest::newRow("inside the id finds nothing") << "G01" << "" << untouched;
    QTest::newRow("by name") << "北方" << "XG01-北方药业" << untouched;
    QTest::newRow("percent is literal") << "%" << "" << untouched;
    // As a wildcard the underscore would also match G001 and G002, giving three hits instead of
    // one.
    QTest::newRow("underscore is literal") << "G_" << "G_03-O'Brien" << untouched;
    QTest::newRow("quote") << "O'B" << "G_03-O'Brien" << untouched;
}

void TestFormNo::findGHS()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QStringList, list);
    partnerViews();
    QComboBox cbo;
    preparePartnerCombo(cbo);
    // A copy, because FindGHS writes the trimmed text back through this argument.
    QString search = typed;
    FindGHS(search, &cbo);
    QCOMPARE(search, typed.trimmed());
    QCOMPARE(cbo.currentText(), text);
    QCOMPARE(comboItems(cbo), list);
}

void TestFormNo::findClient_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("items");
    // Unlike supplier ids, client ids match anywhere: 00 is found in C001 and K003, and the two
    // replace "keep".
    QTest::newRow("inside the id") << "00" << "" << 2;
    QTest::newRow("percent is literal") << "%" << "KH02-50%折扣店" << 1;
    QTest::newRow("inside the name") << "医院" << "K003-第一医院" << 1;
    // Finding nothing leaves "keep" as the one item.
    QTest::newRow("nothing") << "zz" << "" << 1;
}

void TestFormNo::findClient()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, items);
    partnerViews();
    QComboBox cbo;
    preparePartnerCombo(cbo);
    QString search = typed;
    FindClient(search, &cbo);
    QCOMPARE(cbo.currentText(), text);
    QCOMPARE(cbo.count(), items);
}

// Against the partners' and drugs' own tables, not stand-ins.
void TestFormNo::searchesReadTheStoreViews()
{
    conn().exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, HelpCode) VALUES (?, ?, ?)"),
                {QStringLiteral("G001"), QStringLiteral("华北制药"), QStringLiteral("hbzy")});
    QComboBox cbo;
    cbo.setEditable(true);
    QString text = QStringLiteral("HB");
    FindGHS(text, &cbo);
    QCOMPARE(cbo.currentText(), QStringLiteral("G001-华北制药"));
    // No client was added, so a percent sign has nothing to match and the supplier text left by
    // FindGHS must be cleared.
    text = QStringLiteral("%");
    FindClient(text, &cbo);
    QCOMPARE(cbo.currentText(), QString());
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    QTreeWidget tree;
    FillClassTree(&tree, {});
    // A node's key is the letter A followed by the class id.
    QVERIFY(TreeNodeByKey(&tree, QStringLiteral("A01")));
}

void TestFormNo::fillFdCbo()
{
    const QString ins = QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES (?, ?, 0, 0)");
    conn().exec(ins, {QStringLiteral("1002"), QStringLiteral("二店")});
    conn().exec(ins, {QStringLiteral("1001"), QStringLiteral("一店 ")});
    QComboBox cbo;
    // The last argument becomes the first row. The stores follow by id although 1002 was inserted
    // first, and the blank after the name of 1001 is trimmed.
    FillFdCbo(&cbo, QStringLiteral("1000"), QStringLiteral("全部分店"));
    QCOMPARE(comboItems(cbo), QStringList({"全部分店", "1001-一店", "1002-二店"}));
}

void TestFormNo::classTree()
{
    conn().execScript(QStringLiteral("CREATE TEMP TABLE MediClass (ClassID VARCHAR(6), ClassName VARCHAR(50));"));
    const QString ins = QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)");
    // Each level adds two digits, so the parent of 010101 is 0101 and its parent is 01. 02 is
    // inserted before 01 to show that the tree sorts by id.
    for (const auto &[id, name] : {std::pair{"02", "中成药"}, {"01", "西药"}, {"0101", "抗生素"}, {"010101", "青霉素类"}, {"0201", "感冒药"}})
        conn().exec(ins, {QString::fromUtf8(id), QString::fromUtf8(name)});
    QTreeWidget tree;
    FillClassTree(&tree, {});
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("药品类别"));
    QVERIFY(root->isExpanded());
    QCOMPARE(tree.currentItem(), root);
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("01-西药"));
    QTreeWidgetItem *leaf = TreeNodeByKey(&tree, QStringLiteral("A010101"));
    QVERIFY(leaf);
    QCOMPARE(leaf->text(0), QStringLiteral("010101-青霉素类"));
    QCOMPARE(leaf->parent(), TreeNodeByKey(&tree, QStringLiteral("A0101")));
    QCOMPARE(TreeNodeByKey(&tree, QStringLiteral("A0201"))->parent(), TreeNodeByKey(&tree, QStringLiteral("A02")));
}

void TestFormNo::classTreeWithoutTopLevel()
{
    conn().execScript(QStringLiteral("CREATE TEMP TABLE MediClass (ClassID VARCHAR(6), ClassName VARCHAR(50));"));
    // 0101 has no parent 01 in the table, so it is left out and the root stands alone.
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('0101', '抗生素')"));
    QTreeWidget tree;
    FillClassTree(&tree, {});
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->childCount(), 0);
}

// Supplies main with a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestFormNo)
#include "tst_formno.moc"
