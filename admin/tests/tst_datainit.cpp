// Data initialisation: the linked boxes, the tables each box empties, the
// counters, what always survives, and an error that leaves everything as it was.
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockServer.h"
#include "TestSupport.h"
#include "frmDataInit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The fixture's tables: each gets two rows (or its survivors and one more).
const QStringList Watched = {
    QStringLiteral("MediInfo"), QStringLiteral("MediPriceInfo"), QStringLiteral("MediUnit"),
    QStringLiteral("UnitConvertForm"), QStringLiteral("MediClass"), QStringLiteral("MediType"),
    QStringLiteral("Factory"), QStringLiteral("GHS"), QStringLiteral("Client"), QStringLiteral("StockList"),
    QStringLiteral("HyInfo"), QStringLiteral("FdInfo"), QStringLiteral("Users"), QStringLiteral("UsersGroup"),
    QStringLiteral("Stock"), QStringLiteral("StockBooking"), QStringLiteral("SaleForm"), QStringLiteral("JHForm"),
    QStringLiteral("BSForm"), QStringLiteral("BSFormDetail"), QStringLiteral("BTForm"), QStringLiteral("BTFormDetail"),
    QStringLiteral("SysPara"), QStringLiteral("FormNoBase")};

// Builds a right string of 100 flags with a single one set. The index counts from 1, so rights(35)
// puts '1' at offset 34 and leaves the other 99 at '0'. The index has to lie between 1 and 100,
// because the write goes straight into the string.
QString rights(int index)
{
    QString r(100, QLatin1Char('0'));
    r[index - 1] = QLatin1Char('1');
    return r;
}
}

// Most tests here follow one course: take counts(), tick boxes in a frmDataInit, queue the answers
// in a Msg::Script, click cmdOK and compare the tables again. The rest check the ticking alone or
// call the commands through DataEnv, without the window.
class TestDataInit : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, and around each data row of one
    // that has a _data slot. Every row therefore starts from the same fixture, whatever the row
    // before it deleted.
    void init();
    void cleanup();

    // Qt Test finds the rows for linkedBoxes by the _data suffix, so a test and its data slot have
    // to be renamed together.
    void linkedBoxes_data();
    void linkedBoxes();
    void eachBoxEmptiesItsTables_data();
    void eachBoxEmptiesItsTables();
    void errorLeavesEveryTable();
    void noRunByAccident();
    void proceduresTestTheOperator_data();
    void proceduresTestTheOperator();
    void useDataResetsTotals_data();
    void useDataResetsTotals();
    void usersKeepTheOneLoggedIn();

private:
    // The reference belongs to the current store and is good only between init() and cleanup().
    Connection &conn() { return m_store->conn(); }
    QMap<QString, int> counts();
    QCheckBox *boxByCaption(frmDataInit &w, const QString &caption);
    // Owned here and replaced in each init(), so no table content passes from one test to the
    // next.
    std::unique_ptr<TestStore> m_store;
};

// Builds a new store and fills it so that a deletion shows up in the row counts. The global user
// is set again each time, because some tests change its id or its rights.
void TestDataInit::init()
{
    m_store = std::make_unique<TestStore>();
    gCurUser.UserID = QStringLiteral("0001");
    // 35 is the right that the initialisation asks for. No other flag is set, so a pass can't come
    // from some other right.
    gCurUser.RightIndex = rights(35);
    Connection &c = conn();
    // All the inserts share one transaction, and commit() is reached only after the last of them
    // has run.
    Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?), ('02', ?)"),
           {QStringLiteral("盒"), QStringLiteral("片")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', 'a'), ('P2', 'b')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', 'a'), ('02', 'b')"));
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('01', 'a'), ('02', 'b')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', 'a'), ('F2', 'b')"));
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', 'a'), ('10002', 'b')"));
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('10001', '01', 1), ('10002', '01', 2)"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', 'a'), ('G2', 'b')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('C1', 'a'), ('C2', 'b')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('01', 'a'), ('02', 'b')"));
    c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName) VALUES ('H1', 'a'), ('H2', 'b')"));
    // FdInfo, UsersGroup and Users get one row each instead of two, as the store brings its own:
    // branch 1000, group 0001 and user 0001. Those are the survivors that the tests later count as
    // 1.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1001', 'b', 0, 0)"));
    // The empty RightIndex matters: user 0002 belongs to this group and serves later as the
    // enabled operator who lacks the right.
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0002', 'g', '')"));
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0002', 'u', 1, 'x', '0002')"));
    c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert) VALUES ('01', '10001', 'B1', 10000), "
                          "('01', '10002', 'B1', 20000)"));
    c.exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                          "VALUES (?, 1, 'JH1', '01', '10001', 'B1', 10000), (?, 1, 'JH1', '01', '10002', 'B1', 20000)"),
           {QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo) VALUES ('XS1'), ('XS2')"));
    c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID) VALUES ('JH1', 'G1'), ('JH2', 'G2')"));
    c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID) VALUES ('PF1', 'C1'), ('PF2', 'C2')"));
    c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID) VALUES ('PF1', '10001', '01'), "
                          "('PF2', '10002', '01')"));
    c.exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, BSFormNO) VALUES ('PT1', 'C1', 'PF1'), ('PT2', 'C2', 'PF2')"));
    c.exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, UnitID) VALUES ('PT1', 1, '10001', '01'), "
                          "('PT2', 2, '10002', '01')"));
    // The numbers differ from 00001 on purpose of the checks: a counter that was reset can be told
    // from one that was left alone, and both from one whose row was deleted.
    c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('XS1000', '20260101000007'), "
                          "('GHSAAAAA', '00042'), ('FACTORYA', '00042'), ('CLIENTAA', '00042'), ('Medi', '00042'), "
                          "('PACK', '00042')"));
    t.commit();
}

// Procedures::add is static and not tied to m_store, so a failing hsp_DeleteStock put in by a test
// would outlast that test. The stock clearing is registered again here before the store goes.
void TestDataInit::cleanup()
{
    StockServer::registerClear();
    m_store.reset();
}

// Gives the row count by table name, so that comparing two maps checks all the watched tables at
// once, including those that a box must leave alone.
QMap<QString, int> TestDataInit::counts()
{
    QMap<QString, int> m;
    for (const QString &t : Watched)
        m[t] = conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt();
    // OperationLog isn't in Watched because the fixture puts no rows in it. Counting it here makes
    // a stray log entry fail the comparisons, and lets a successful run be checked for exactly
    // one.
    m[QStringLiteral("OperationLog")] = conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog")).toInt();
    return m;
}

// Looks the box up by its exact caption, so a data row can name it in plain text. The result is
// null when no caption matches, and linkedBoxes reports that with the caption.
QCheckBox *TestDataInit::boxByCaption(frmDataInit &w, const QString &caption)
{
    for (QCheckBox *b : w.findChildren<QCheckBox *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Each row gives the captions to click, in order, and the full set that must be ticked at the end,
// the clicked boxes included.
void TestDataInit::linkedBoxes_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("ticked");
    // The four boxes that every kind of drug master data pulls in. The row for 单位信息 puts two more
    // in front, the box itself and 单位转换信息, which makes six ticked boxes from one click.
    const QString all = QStringLiteral("药品基本信息,捆绑药品信息,使用数据,清除库房");
    QTest::newRow("单位信息") << QStringList{QStringLiteral("单位信息")}
                          << (QStringLiteral("单位信息,单位转换信息,") + all).split(QLatin1Char(','));
    QTest::newRow("单位转换信息") << QStringList{QStringLiteral("单位转换信息")}
                            << (QStringLiteral("单位转换信息,") + all).split(QLatin1Char(','));
    QTest::newRow("生产厂商信息") << QStringList{QStringLiteral("生产厂商信息")}
                            << (QStringLiteral("生产厂商信息,") + all).split(QLatin1Char(','));
    QTest::newRow("药品类型信息") << QStringList{QStringLiteral("药品类型信息")}
                            << (QStringLiteral("药品类型信息,") + all).split(QLatin1Char(','));
    QTest::newRow("药品类别信息") << QStringList{QStringLiteral("药品类别信息")}
                            << (QStringLiteral("药品类别信息,") + all).split(QLatin1Char(','));
    QTest::newRow("药品基本信息") << QStringList{QStringLiteral("药品基本信息")} << all.split(QLatin1Char(','));
    // Suppliers and stores pull in both the business data and the stock clearing, while wholesale
    // customers, two rows further on, need the business data alone.
    QTest::newRow("供货商信息") << QStringList{QStringLiteral("供货商信息")}
                           << QStringLiteral("供货商信息,使用数据,清除库房").split(QLatin1Char(','));
    QTest::newRow("库房信息") << QStringList{QStringLiteral("库房信息")}
                          << QStringLiteral("库房信息,使用数据,清除库房").split(QLatin1Char(','));
    QTest::newRow("批发客户信息") << QStringList{QStringLiteral("批发客户信息")}
                            << QStringLiteral("批发客户信息,使用数据").split(QLatin1Char(','));
    QTest::newRow("清除库房") << QStringList{QStringLiteral("清除库房")}
                          << QStringLiteral("清除库房,使用数据").split(QLatin1Char(','));
    QTest::newRow("使用数据") << QStringList{QStringLiteral("使用数据")} << QStringList{QStringLiteral("使用数据")};
    QTest::newRow("用户组信息") << QStringList{QStringLiteral("用户组信息")}
                           << QStringLiteral("用户组信息,用户信息").split(QLatin1Char(','));
    QTest::newRow("会员信息") << QStringList{QStringLiteral("会员信息")} << QStringList{QStringLiteral("会员信息")};
    QTest::newRow("分店信息") << QStringList{QStringLiteral("分店信息")} << QStringList{QStringLiteral("分店信息")};
    // Unticking a box that a ticked box needs ticks it again.
    QTest::newRow("使用数据 kept by 批发客户信息")
        << QStringLiteral("批发客户信息,使用数据").split(QLatin1Char(','))
        << QStringLiteral("批发客户信息,使用数据").split(QLatin1Char(','));
    // The first click already ticks 药品基本信息, so the second one tries to untick it. As 单位信息 still
    // needs it, the whole set of six has to be back afterwards.
    QTest::newRow("药品基本信息 kept by 单位信息")
        << QStringLiteral("单位信息,药品基本信息").split(QLatin1Char(','))
        << (QStringLiteral("单位信息,单位转换信息,") + all).split(QLatin1Char(','));
    // Not every link holds a box down. The first click ticks 使用数据 and 清除库房 as well, the second
    // unticks 清除库房, and it stays unticked while the other two remain.
    QTest::newRow("清除库房 free after 供货商信息")
        << QStringLiteral("供货商信息,清除库房").split(QLatin1Char(','))
        << QStringLiteral("供货商信息,使用数据").split(QLatin1Char(','));
    QTest::newRow("用户信息 unticks 用户组信息")
        << QStringLiteral("用户组信息,用户信息").split(QLatin1Char(',')) << QStringList();
}

// Clicks the captions as a user would, so that the window's own handlers do the linking, then
// reads back the state of all its check boxes.
void TestDataInit::linkedBoxes()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, ticked);
    frmDataInit w;
    w.show();
    // With nothing ticked there is nothing to run, so OK starts disabled.
    QVERIFY(!w.cmdOK->isEnabled());
    QVERIFY(!w.chkPayMode->isChecked());
    for (const QString &c : clicks) {
        QCheckBox *b = boxByCaption(w, c);
        QVERIFY2(b, qPrintable(c));
        b->click();
    }
    // Collecting every ticked box, not just the expected ones, makes a box ticked too many fail as
    // well as one too few. Both lists are sorted because findChildren follows the widget tree and
    // not the order of the row.
    QStringList now;
    for (QCheckBox *b : w.findChildren<QCheckBox *>())
        if (b->isChecked())
            now << b->text();
    now.sort();
    ticked.sort();
    QCOMPARE(now, ticked);
    // OK follows the ticks in both directions. In the row that unticks 用户组信息 through 用户信息 nothing
    // is left ticked, and the button must be disabled again.
    QCOMPARE(w.cmdOK->isEnabled(), !ticked.isEmpty());
}

// The rows list only what changes. A table that a row doesn't name is expected to keep its count,
// because the test starts from the counts before the run.
void TestDataInit::eachBoxEmptiesItsTables_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("emptied");   // "Table" empty, "Table=n" n rows left
    QTest::addColumn<QStringList>("counters");  // FormNoBase rows afterwards, "type=no"
    // These are the six counters that init() inserts, unchanged. Rows that reset one replace its
    // number in a copy of this string.
    const QString keep = QStringLiteral("XS1000=20260101000007,GHSAAAAA=00042,FACTORYA=00042,CLIENTAA=00042,Medi=00042,PACK=00042");
    const auto split = [](const QString &s) { return s.split(QLatin1Char(','), Qt::SkipEmptyParts); };
    // The business data of every subsystem, the wholesale bills with their lines included.
    const QString useData = QStringLiteral("SaleForm,JHForm,BSForm,BSFormDetail,BTForm,BTFormDetail");
    // Stock and StockBooking are kept apart from the bills, because 使用数据 alone must leave them as
    // they are. Boxes that also tick 清除库房 empty all eight tables.
    const QString useStock = useData + QStringLiteral(",Stock,StockBooking");
    QTest::newRow("会员信息") << QStringLiteral("会员信息") << split(QStringLiteral("HyInfo")) << split(keep);
    // One user of two is left. The test itself then checks that it is 0001, still in group 0001.
    QTest::newRow("用户信息") << QStringLiteral("用户信息") << split(QStringLiteral("Users=1")) << split(keep);
    QTest::newRow("用户组信息") << QStringLiteral("用户组信息") << split(QStringLiteral("Users=1,UsersGroup=1")) << split(keep);
    QTest::newRow("分店信息") << QStringLiteral("分店信息") << split(QStringLiteral("FdInfo=1")) << split(keep);
    QTest::newRow("使用数据") << QStringLiteral("使用数据") << split(useData) << split(keep);
    QTest::newRow("清除库房") << QStringLiteral("清除库房") << split(useStock) << split(keep);
    QTest::newRow("库房信息") << QStringLiteral("库房信息") << split(QStringLiteral("StockList,") + useStock) << split(keep);
    QTest::newRow("批发客户信息") << QStringLiteral("批发客户信息") << split(QStringLiteral("Client,") + useData)
                            << split(QString(keep).replace(QStringLiteral("CLIENTAA=00042"), QStringLiteral("CLIENTAA=00001")));
    QTest::newRow("供货商信息") << QStringLiteral("供货商信息") << split(QStringLiteral("GHS,") + useStock)
                           << split(QString(keep).replace(QStringLiteral("GHSAAAAA=00042"), QStringLiteral("GHSAAAAA=00001")));
    // The drug master data takes the bill counters, the packaging counter and
    // the drug code counter with it.
    QTest::newRow("单位信息") << QStringLiteral("单位信息")
                          << split(QStringLiteral("MediUnit,UnitConvertForm,MediInfo,MediPriceInfo,") + useStock)
                          << split(QStringLiteral("GHSAAAAA=00042,FACTORYA=00042,CLIENTAA=00042,Medi=00001"));
}

// Runs the initialisation for one box through the window and compares table counts, counter
// values, survivors and the log entry with the row.
void TestDataInit::eachBoxEmptiesItsTables()
{
    QFETCH(QString, box);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, counters);
    // Starts from the real counts and overwrites the named tables. For 用户组信息 the entries "Users=1"
    // and "UsersGroup=1" turn 2 into 1 each, while "HyInfo" without a number turns 2 into 0.
    QMap<QString, int> expected = counts();
    for (const QString &e : emptied) {
        const QStringList p = e.split(QLatin1Char('='));
        expected[p[0]] = p.size() > 1 ? p[1].toInt() : 0;
    }
    // Counter rows can be deleted, not just reset: the row for 单位信息 lists four, so two of the six
    // must be gone. The values are compared further down.
    expected[QStringLiteral("FormNoBase")] = counters.size();
    // A successful run writes one log entry, whatever number of tables it empties.
    expected[QStringLiteral("OperationLog")] += 1;

    frmDataInit w;
    w.show();
    boxByCaption(w, box)->click();
    // The script has to exist before the click, since it answers the messages that the click
    // brings up. The one queued answer is for the warning.
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    QCOMPARE(script.texts().last(), QStringLiteral("系统初始化成功！！"));
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(counts(), expected);

    QStringList now;
    const RowSet rs = conn().query(QStringLiteral("SELECT FormType, FormNo FROM FormNoBase"));
    for (int r = 0; r < rs.count(); ++r)
        now << rs.value(r, 0).toString() + QLatin1Char('=') + rs.value(r, 1).toString();
    // The query has no ORDER BY, so the rows may come in any order and both lists are sorted
    // before the comparison.
    now.sort();
    counters.sort();
    QCOMPARE(now, counters);
    // The administrator, its group and this store's own row always stay.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GroupID FROM Users WHERE UserID = '0001'")).toString(), QStringLiteral("0001"));
    QVERIFY(conn().scalar(QStringLiteral("SELECT 1 FROM UsersGroup WHERE GroupID = '0001'")).isValid());
    QVERIFY(conn().scalar(QStringLiteral("SELECT 1 FROM FdInfo WHERE FdID = '1000' AND localflag = 1")).isValid());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Operation FROM OperationLog")).toString(), QStringLiteral("进行数据初始化操作！"));
}

// The replacement deletes from Stock before it throws, so the test fails unless work already done
// inside the failing step is rolled back too.
void TestDataInit::errorLeavesEveryTable()
{
    // The stock clearing fails after it has deleted: everything comes back.
    Procedures::add(QStringLiteral("hsp_DeleteStock"), [](Connection &c, QVariantList &) -> ProcResult {
        c.exec(QStringLiteral("DELETE FROM Stock"));
        throw DbError(QStringLiteral("库存清除失败"));
    });
    const QMap<QString, int> before = counts();
    frmDataInit w;
    w.show();
    // The drug data brings the stock clearing with it. The user and branch boxes add deletions
    // that don't depend on it, and these must be undone as well.
    w.chkMediInfo->click();
    w.chkUser->click();
    w.ChkFdinfo->click();
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    // Two messages: the warning that was answered with yes, then the error. No success message may
    // follow.
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().last().title, QStringLiteral("错误"));
    QVERIFY(script.shown().last().text.contains(QStringLiteral("库存清除失败")));
    QVERIFY(script.violations().isEmpty());
    QVERIFY(!conn().inTransaction());
    // The map includes OperationLog, so the failed run must not leave a log entry either.
    QCOMPARE(counts(), before);
    QVERIFY(w.isVisible());
}

// Covers the two ways in which a click on OK must change nothing: the warning isn't confirmed, or
// the right has been lost since the window was opened.
void TestDataInit::noRunByAccident()
{
    const QMap<QString, int> before = counts();
    frmDataInit w;
    w.show();
    w.chkHyInfo->click();
    {
        // The warning's default answer is 否.
        Msg::Script script;
        // No answer is queued, so the warning gets its default, the second button, and nothing may
        // run.
        w.cmdOK->click();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().title, QStringLiteral("警告！"));
        QCOMPARE(script.shown().first().defaultButton, 2);
    }
    {
        // The right is asked again at the confirm.
        gCurUser.RightIndex = rights(34);
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.cmdOK->click();
        // The whole list is compared, so the refusal must be the one message shown. The right is
        // tested before the warning, and the queued yes isn't used.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    }
    QCOMPARE(counts(), before);
}

// Called directly, the deletions still ask for an enabled operator holding right 35.
void TestDataInit::proceduresTestTheOperator_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("args");
    // Four operators who must be refused: one without the right, one disabled, an empty id and an
    // id that has no user. With three commands each this gives twelve rows.
    for (const char *oper : {"0002", "0003", "", "0999"}) {
        const QString o = QString::fromLatin1(oper);
        // The operator is the last argument of all three commands, and the test relies on that
        // place when it swaps in the administrator.
        QTest::addRow("DeleteBaseInfo by '%s'", oper) << "DeleteBaseInfo" << QVariantList{"HyInfo", 0, o};
        QTest::addRow("DeleteUseData by '%s'", oper) << "DeleteUseData" << QVariantList{0, o};
        QTest::addRow("DeleteStock by '%s'", oper) << "DeleteStock" << QVariantList{0, o};
    }
}

void TestDataInit::proceduresTestTheOperator()
{
    QFETCH(QString, command);
    QFETCH(QVariantList, args);
    // "0002" lacks the right; "0003" holds it but is disabled.
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0003', 'i', ?)"), {rights(35)});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0003', 'd', 0, 'x', '0003')"));
    // Taken after the two inserts, so that the added user and group count as part of the state to
    // be kept.
    const QMap<QString, int> before = counts();
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(command, args));
    QCOMPARE(counts(), before);
    QVERIFY(!conn().inTransaction());
    // The administrator may.
    args.last() = QStringLiteral("0001");
    // The same call with only the operator changed must go through. An exception here fails the
    // test, which shows that the refusals above were about the operator and not the other
    // arguments.
    DataEnv::instance().execute(command, args);
}

// The totals kept on clients, suppliers and members go with the bills they
// sum, in the same transaction: all of them, or none when it fails.
void TestDataInit::useDataResetsTotals_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("fails");
    QTest::newRow("使用数据") << QStringLiteral("使用数据") << false;
    // 清除库房 ticks 使用数据 too, so the bills and totals are part of the same run as the stock procedure
    // that is made to fail.
    QTest::newRow("清除库房, failing after") << QStringLiteral("清除库房") << true;
}

void TestDataInit::useDataResetsTotals()
{
    QFETCH(QString, box);
    QFETCH(bool, fails);
    // Amounts are stored as integers of 1/10000, so 100 becomes 1000000. The totals below divide
    // by the same factor.
    const auto money = [](int yuan) { return qint64(yuan) * 10000; };
    // There is no WHERE, so both clients get the same amounts. The updates of GHS and HyInfo work
    // the same way.
    conn().exec(QStringLiteral("UPDATE Client SET SaleMoney = ?, THMoney = ?, SettleMoney = ?, EraseMoney = ?"),
                {money(100), money(30), money(50), money(20)});
    conn().exec(QStringLiteral("UPDATE GHS SET JHMoney = ?, THMoney = ?, SettleMoney = ?, EraseMoney = ?"),
                {money(300), money(40), money(200), money(10)});
    conn().exec(QStringLiteral("UPDATE HyInfo SET HyXfMoney = ?, HyJf = ?"), {money(88), money(9)});
    if (fails)
        Procedures::add(QStringLiteral("hsp_DeleteStock"), [](Connection &, QVariantList &) -> ProcResult {
            throw DbError(QStringLiteral("库存清除失败"));
        });
    const auto totals = [&] {
        QStringList out;
        for (const char *sql : {"SELECT SUM(SaleMoney + THMoney + SettleMoney + EraseMoney) FROM Client",
                                "SELECT SUM(JHMoney + THMoney + SettleMoney + EraseMoney) FROM GHS",
                                "SELECT SUM(HyXfMoney + HyJf) FROM HyInfo"})
            out << QString::number(conn().scalar(QString::fromLatin1(sql)).toLongLong() / 10000);
        return out;
    };
    // Proves that there is something to reset. Clients: (100 + 30 + 50 + 20) * 2 = 400, suppliers:
    // (300 + 40 + 200 + 10) * 2 = 1100, members: (88 + 9) * 2 = 194.
    QCOMPARE(totals(), (QStringList{QStringLiteral("400"), QStringLiteral("1100"), QStringLiteral("194")}));
    frmDataInit w;
    w.show();
    boxByCaption(w, box)->click();
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    QCOMPARE(script.shown().last().title, fails ? QStringLiteral("错误") : QStringLiteral("提示"));
    // Bills and totals are checked side by side: both wholesale bills and all sums remain after a
    // failure, or both are gone.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), fails ? 2 : 0);
    QCOMPARE(totals(), fails ? (QStringList{QStringLiteral("400"), QStringLiteral("1100"), QStringLiteral("194")})
                             : (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    // The partners themselves stay.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 2);
    // These counts back up the zeros above. SUM over an emptied table gives null, which
    // toLongLong() also turns into 0, so without them deleted partners would look like reset
    // totals.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM HyInfo")).toInt(), 2);
}

// An administrator other than 0001 would delete his own account, the one
// logged in, with the users' initialisation: refused, as the user window
// refuses it; 0001, whose account stays, may.
void TestDataInit::usersKeepTheOneLoggedIn()
{
    // The new user is in the administrators' group 0001, so the refusal depends on whose account
    // would be deleted and not on a missing right.
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0005', 'admin2', 1, 'x', '0001')"));
    gCurUser.UserID = QStringLiteral("0005");
    const QMap<QString, int> before = counts();
    {
        // The block closes this window and its script before the second attempt, which gets a new
        // pair of its own.
        frmDataInit w;
        w.show();
        w.chkUser->click();
        Msg::Script script;
        script.answer(Msg::AnsYes);
        w.cmdOK->click();
        // The refusal is the single message, so it comes before the warning and the queued yes
        // isn't used.
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(script.texts().first().startsWith(QStringLiteral("不能删除此用户或用户组")));
        QVERIFY(w.isVisible());
    }
    QCOMPARE(counts(), before);
    // The command refuses by itself as well, so the rule doesn't depend on the window's check.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("DeleteBaseInfo"),
                                                                  {QStringLiteral("Users"), 0, QStringLiteral("0005")}));
    QCOMPARE(counts(), before);
    QVERIFY(!conn().inTransaction());
    gCurUser.UserID = QStringLiteral("0001");
    frmDataInit w;
    w.show();
    w.chkUser->click();
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w.cmdOK->click();
    QCOMPARE(script.texts().last(), QStringLiteral("系统初始化成功！！"));
    // Users 0001, 0002 and 0005 were there before. Only one row is left, so the second
    // administrator goes along with the ordinary user.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestDataInit)
#include "tst_datainit.moc"
