// The upload of branch 1001 to the head office, each on a store database of
// its own: what the head office holds after an upload, a failed one, a
// repeated one and the re-send of a day, and what the branch marks sent.
#include "BranchUpload.h"
#include "Connection.h"
#include "CopyCompare.h"
#include "DbError.h"
#include "RetailSale.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "UploadSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <tuple>
#include <QTest>
#include <memory>

using BranchUpload::Kind;
using StoreFixture::m;

// Lets a Kind travel inside a QVariant, which the data tables need for addColumn<Kind> and
// QFETCH(Kind, ...). It stands at global scope, ahead of the anonymous namespace, because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(BranchUpload::Kind)

namespace {
const QString Branch = QStringLiteral("1001");

// Takes the single value of a query as an int. A value that does not convert reads as 0, so an
// expected 0 can also come from a null; the tests therefore pair such checks with ones that expect
// a positive number.
int count(Connection &c, const QString &sql, const QVariantList &args = {})
{
    return c.scalar(sql, args).toInt();
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// A bill number of the branch: kind letters, day, running number, store.
QString billNo(const QString &prefix, const QDate &d, int n)
{
    // Six digits with leading zeros keep the parts at fixed places: prefix SF, 3 May 2024 and n =
    // 7 give SF202405030000071001. The running part is then characters 10 to 15, where addBill
    // reads it back with mid(10, 6) for the closings.
    return prefix + day(d) + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + Branch;
}

// What the tests need of each bill kind.
struct KindInfo {
    // The bill's table in the branch's own store; the two targets below are the tables at the head
    // office.
    QString header;
    // The number column of the header, used under the same name on the branch's table and on the
    // head office's copy.
    QString key;
    QString headTarget;
    QString detailTarget;
    // Kept apart from key because the line table may spell its column differently, as
    // FdOrderFormNO does beside FdOrderFormNo.
    QString detailKey;
    // True where the head office's tables carry a Fdid column in front of the branch's own
    // columns. Requisitions and transfers have none: they name their store in FdID and FromFd.
    bool withFdid;
};

// The one place that ties a kind to its tables; the helpers put these names straight into their
// SQL. A new bill kind needs an entry here, in prefix and in addBill, and a row in
// everyBillKind_data.
KindInfo info(Kind k)
{
    switch (k) {
    case Kind::SendQh:
        return {QStringLiteral("FdOrderForm"), QStringLiteral("FdOrderFormNo"), QStringLiteral("FdAcOrderForm"),
                QStringLiteral("FdAcOrderFormDetail"), QStringLiteral("FdOrderFormNO"), false};
    case Kind::Trans:
        return {QStringLiteral("FdTransForm"), QStringLiteral("TransFormNo"), QStringLiteral("FdTransFormByFd"),
                QStringLiteral("FdTransFormByFdDetail"), QStringLiteral("TransFormNo"), false};
    case Kind::Sale:
        return {QStringLiteral("SaleForm"), QStringLiteral("SaleFormNo"), QStringLiteral("FdSaleForm"),
                QStringLiteral("FdSaleFormDetail"), QStringLiteral("SaleFormNo"), true};
    case Kind::SaleTh:
        return {QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormNo"), QStringLiteral("FdSaleTHForm"),
                QStringLiteral("FdSaleTHFormDetail"), QStringLiteral("SaleTHFormNo"), true};
    case Kind::ZpInfo:
        return {QStringLiteral("ZpZcForm"), QStringLiteral("BSFormNO"), QStringLiteral("FdZpZcForm"),
                QStringLiteral("FdZpZcFormDetail"), QStringLiteral("BSFormNO"), true};
    case Kind::SyyJs:
        return {QStringLiteral("UserJsForm"), QStringLiteral("UserJsFormNo"), QStringLiteral("FdUserJsForm"),
                QStringLiteral("FdUserJsFormDetail"), QStringLiteral("UserJsFormNo"), true};
    case Kind::DayJsInfo:
        return {QStringLiteral("DayJsForm"), QStringLiteral("DayJsFormNo"), QStringLiteral("FdDayJsForm"),
                QStringLiteral("FdDayJsFormDetail"), QStringLiteral("DayJsFormNo"), true};
    case Kind::StockJs:
        return {QStringLiteral("StockJsForm"), QStringLiteral("StockJsFormNo"), QStringLiteral("FdStockJsForm"),
                QStringLiteral("FdStockJsFormDetail"), QStringLiteral("StockJsFormNo"), true};
    case Kind::Loss:
        return {QStringLiteral("LossForm"), QStringLiteral("FormNo"), QStringLiteral("FdLossForm"),
                QStringLiteral("FdLossFormDetail"), QStringLiteral("FormNo"), true};
    // Stock and UserInfo end here with blank names, since they are no bills. headBills, headLines
    // and sendFlag would build SQL without a table name for them, so the tests of those two kinds
    // query their tables directly.
    default:
        return {};
    }
}

// Changes a stored file directly, as a hostile sender would.
bool tamper(const QString &path, const QString &script)
{
    // Runs the script on an SQLite connection of its own, apart from the exchange code, so the
    // file can be given a shape that code would not write. False means the file could not be
    // opened or a statement failed.
    const QString name = QStringLiteral("tamper");
    bool ok = true;
    {
        // The database and query objects live in an inner block because removeDatabase must not be
        // called while a copy of the connection still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // Statements are parted by a semicolon followed by a newline, not by a semicolon alone.
        // The trigger script with "SELECT 1; END" thus stays one statement. After the first
        // failure the rest is skipped.
        for (const QString &sql : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
            if (ok && !q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                ok = false;
            }
        // Ends the last statement before the connection closes, so that it does not keep the file
        // busy.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Reads a file in a child process whose disk writes and data are bounded:
// "read <rows> <ms> <peak KB>" or "refused <ms> <peak KB> <reason>".
QString readInChild(const QString &path)
{
    // The child program is looked for beside the test program. Reading there keeps an endless
    // result or a huge value from filling this process, and lets the child report a peak that is
    // its own.
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/exchange_kill_child"),
                {QStringLiteral("read"), path});
    if (!child.waitForFinished(120000)) {
        // The second wait reaps the killed process before the QProcess object is destroyed. A
        // child that could not be started comes this way too.
        child.kill();
        child.waitForFinished();
        // Begins with neither "read" nor "refused", so the callers' checks fail on it and show the
        // text.
        return QStringLiteral("timed out");
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// The letters are two for each kind, which keeps the running part of a number at the same place
// for all. Anything not listed gets the letters of a loss.
QString prefix(Kind k)
{
    switch (k) {
    case Kind::SendQh: return QStringLiteral("FO");
    case Kind::Trans: return QStringLiteral("FD");
    case Kind::Sale: return QStringLiteral("SF");
    case Kind::SaleTh: return QStringLiteral("ST");
    case Kind::ZpInfo: return QStringLiteral("ZC");
    case Kind::SyyJs: return QStringLiteral("UJ");
    case Kind::DayJsInfo: return QStringLiteral("RJ");
    case Kind::StockJs: return QStringLiteral("SJ");
    default: return QStringLiteral("LS");
    }
}
}

class TstExchangeUpload : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each data row, not just each test function. A
    // row therefore starts with empty bill tables, and the helpers may count whole tables.
    void init();
    void cleanup();

    void checkedSaleGoesOnce();
    void everyBillKind_data();
    void everyBillKind();
    void stockSnapshot();
    void headOfficeRunsStockOnly();
    void failingReplayKeepsNothing_data();
    void failingReplayKeepsNothing();
    void lostMarksAreRepaired_data();
    void lostMarksAreRepaired();
    void resendAddsMissingBills_data();
    void resendAddsMissingBills();
    void usersReplacedWithoutPasswords();
    void anotherStoresBillRefused_data();
    void headerWithoutLinesCompleted_data();
    void headerWithoutLinesCompleted();
    void anotherStoresBillRefused();
    void hostileFileRefused_data();
    void hostileFileRefused();
    void laterMarksReachTheCopies_data();
    void laterMarksReachTheCopies();
    void resendByTheBillsTime_data();
    void resendByTheBillsTime();
    void secondWorkstationWaits_data();
    void secondWorkstationWaits();

private:
    // A ready bill of the kind with `lines` lines, checked or not, written directly.
    void addBill(Kind k, const QString &no, int lines, bool ready, const QDate &d = QDate::currentDate());
    // Returns what uploadKind reports as sent, in bills or, for stock and users, in rows. This
    // includes bills the head office already had and passed over, so it is not the number of rows
    // added there.
    int upload(Kind k, const QString &store = Branch);
    int headBills(Kind k);
    int headLines(Kind k);
    // The branch's own mark on a bill. Transfers hold it as text and the others as a number; both
    // convert to 1 once sent. An unknown number also gives 0, so a 0 proves something only for a
    // bill the test wrote.
    int sendFlag(Kind k, const QString &no);
    // A sale (or return) here or its copy at the head office (CopyCompare).
    QStringList billAt(Connection &c, Kind k, const QString &no, bool copy);
    // Lies under the home of the current environment, so it may be called only between init and
    // cleanup.
    QString sendDir() const { return QDir(m_env->home()).filePath(QStringLiteral("Send")); }

    // Declared first so that it is destroyed last should cleanup not have run: members go in
    // reverse order, connections before databases and databases before the environment.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TestDb> m_headDb;
    std::unique_ptr<TestDb> m_branchDb;
    std::unique_ptr<Connection> m_head;
    std::unique_ptr<Connection> m_local;
    // The labels the upload reported, in order. The tests look for the text of a kind and for the
    // blank label that ends a run, whether it succeeded or threw.
    QStringList m_labels;
};

void TstExchangeUpload::init()
{
    // The environment comes first, as the Send directory lies under its home, and the databases
    // come before the connections that migrate opens on them.
    m_env = std::make_unique<TestEnv>();
    m_headDb = std::make_unique<TestDb>(QStringLiteral("head"));
    m_branchDb = std::make_unique<TestDb>(QStringLiteral("branch"));
    m_head = std::make_unique<Connection>(QStringLiteral("head"));
    m_local = std::make_unique<Connection>(QStringLiteral("local"));
    m_headDb->migrate(*m_head);
    m_branchDb->migrate(*m_local);
    // The upload is handed an existing directory; the test that writes exchange files itself
    // relies on it as well.
    QDir().mkpath(sendDir());
    m_labels.clear();
}

void TstExchangeUpload::cleanup()
{
    // Connections are dropped before the databases they are open on, and the environment goes
    // last.
    m_head.reset();
    m_local.reset();
    m_headDb.reset();
    m_branchDb.reset();
    m_env.reset();
}

void TstExchangeUpload::addBill(Kind k, const QString &no, int lines, bool ready, const QDate &d)
{
    Connection &c = *m_local;
    // What holds back an unready bill is the checker alone: CheckDate is filled in either way.
    // Returns differ in Checkerout too, and for the closings this value goes into UserId, since
    // they have no checker column.
    const QString checker = ready ? QStringLiteral("0002") : QStringLiteral("");
    // Mid-morning keeps a bill's time well inside the day d. A test that needs a time near
    // midnight rewrites the column afterwards.
    const QDateTime at(d, QTime(10, 0));
    switch (k) {
    case Kind::SendQh:
        c.exec(QStringLiteral("INSERT INTO FdOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID, CheckDate) "
                              "VALUES (?, ?, ?, '0002', ?, ?)"),
               {no, Branch, at, checker, at});
        // Lines get the drugs M0, M1 and so on, while LineNo counts from 1. The failing replay of
        // requisitions relies on this: it plants M1, the second line of a two-line bill, at the
        // head office beforehand.
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO FdOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, LineNo) "
                                  "VALUES (?, ?, 'HE', ?, ?, ?)"),
                   {no, QStringLiteral("M%1").arg(i), m("2").toStored(), m("2").toStored(), i + 1});
        break;
    case Kind::Trans:
        // The transfer goes from the branch to 1000, the head office. FromFd is the column by
        // which the upload tells whose bill it is, and anotherStoresBillRefused changes it.
        c.exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromFd, ToFd, CreateDate, UserID, CheckerID, CheckDate) "
                              "VALUES (?, ?, '1000', ?, '0002', ?, ?)"),
               {no, Branch, at, checker, at});
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity) "
                                  "VALUES (?, ?, 'B1', 'HE', ?)"),
                   {no, QStringLiteral("M%1").arg(i), m("1").toStored()});
        break;
    case Kind::Sale:
        // The total is 24 whatever the number of lines. Two lines of 12 add up to it, one does
        // not, so a test that compares totals with lines should use two lines or its own bill.
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime, CheckerID, CheckDate) "
                              "VALUES (?, ?, '0002', '01', ?, ?, ?)"),
               {no, m("24").toStored(), at, checker, at});
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, Amount, StockID) "
                                  "VALUES (?, ?, 'B1', 'HE', ?, ?, ?, '01')"),
                   {no, QStringLiteral("M%1").arg(i), m("12").toStored(), m("1").toStored(), m("12").toStored()});
        break;
    case Kind::SaleTh:
        // Besides the checker a return needs Checkerout set to 1 to be ready; both follow the same
        // flag here.
        c.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, THMoney, UserID, StockID, THTime, CheckerID, CheckDate, Checkerout) "
                              "VALUES (?, ?, '0002', '01', ?, ?, ?, ?)"),
               {no, m("12").toStored(), at, checker, at, ready ? QStringLiteral("1") : QStringLiteral("0")});
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, UnitID, THPrice, Quantity, Amount, THStockID) "
                                  "VALUES (?, ?, 'HE', ?, ?, ?, '01')"),
                   {no, QStringLiteral("M%1").arg(i), m("12").toStored(), m("1").toStored(), m("12").toStored()});
        break;
    case Kind::ZpInfo:
        c.exec(QStringLiteral("INSERT INTO ZpZcForm (BSFormNO, StockID, UserID, CreateDate, CheckerID, CheckDate) "
                              "VALUES (?, '01', '0002', ?, ?, ?)"),
               {no, at, checker, at});
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO ZpZcFormDetail (BSFormNO, MediID, UnitID, Quantity, StockID) "
                                  "VALUES (?, ?, 'HE', ?, '01')"),
                   {no, QStringLiteral("M%1").arg(i), m("1").toStored()});
        break;
    case Kind::SyyJs:
    case Kind::DayJsInfo:
    case Kind::StockJs: {
        // The three closings share one header layout, so table and key come from info and a single
        // INSERT serves them all.
        const QString h = info(k).header;
        // One closing a day (and a cashier): the day comes from the number's running part.
        const QDate created = d.addDays(-no.mid(10, 6).toInt());
        // With d = 3 May, a number whose running part is 000001 is created on 2 May and one with
        // 000002 on 1 May. Without this, several closings of one test would fall on the same day
        // for the same user.
        c.exec(QStringLiteral("INSERT INTO %1 (%2, JsDateFrom, JsDateTo, UserId, CreateDate) VALUES (?, ?, ?, ?, ?)")
                   .arg(h, info(k).key),
               {no, at.addDays(-1), at, checker, created});
        for (int i = 0; i < lines; ++i) {
            // Lines of a stock closing hold a drug and its quantity; those of the cashier and day
            // closings hold an item, its name and an amount, in a table named after the header
            // with Detail added.
            if (k == Kind::StockJs)
                c.exec(QStringLiteral("INSERT INTO StockJsFormDetail (StockJsFormNo, MediId, StockQuan) VALUES (?, ?, ?)"),
                       {no, QStringLiteral("M%1").arg(i), m("3").toStored()});
            else
                c.exec(QStringLiteral("INSERT INTO %1Detail (%2, Xmid, Xmname, je) VALUES (?, ?, '现金', ?)")
                           .arg(h, info(k).key),
                       {no, QStringLiteral("X%1").arg(i), m("10").toStored()});
        }
        break;
    }
    case Kind::Loss:
        c.exec(QStringLiteral("INSERT INTO LossForm (FormNo, TypeID, StockID, CreateDate, OperID, CheckerID, CheckDate) "
                              "VALUES (?, 0, '01', ?, '0002', ?, ?)"),
               {no, at, checker, at});
        // Seq counts from 1 while the drug names count from M0, as in requisitions.
        for (int i = 0; i < lines; ++i)
            c.exec(QStringLiteral("INSERT INTO LossFormDetail (FormNo, Seq, MediID, UnitID, Quantity) VALUES (?, ?, ?, 'HE', ?)"),
                   {no, i + 1, QStringLiteral("M%1").arg(i), m("1").toStored()});
        break;
    default:
        // QFAIL returns from addBill only. The test function that called it goes on, with the
        // failure already recorded.
        QFAIL("not a bill kind");
    }
}

int TstExchangeUpload::upload(Kind k, const QString &store)
{
    // Uploads as of today, though bills of earlier days that are still unsent go as well; the
    // re-send tests rely on that to bring old bills to the head office first. The callback keeps
    // the label and ignores the two numbers.
    return BranchUpload::uploadKind(*m_local, *m_head, store, k, QDate::currentDate(), sendDir(),
                                    [this](const QString &label, int, int) { m_labels << label; });
}

int TstExchangeUpload::headBills(Kind k)
{
    // Counts the whole copy table without asking for the branch, so a bill written under a wrong
    // store would still show up.
    return count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1").arg(info(k).headTarget));
}

int TstExchangeUpload::headLines(Kind k)
{
    return count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1").arg(info(k).detailTarget));
}

int TstExchangeUpload::sendFlag(Kind k, const QString &no)
{
    // Table and column names cannot be bound as parameters and are put in as text; the bill number
    // is bound.
    return m_local->scalar(QStringLiteral("SELECT SendFlag FROM %1 WHERE %2 = ?").arg(info(k).header, info(k).key), {no})
        .toInt();
}

// A sale confirmed at the counter with two lines goes to the head office once,
// under the branch, with both lines; a held sale stays home.
void TstExchangeUpload::checkedSaleGoesOnce()
{
    // The sale is made through RetailSale and not through addBill, so that the upload meets a bill
    // as the counter writes it. That needs units, a user, a stock place, two drugs and enough
    // stock of each.
    Connection &c = *m_local;
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    StoreFixture::addDrug(c, QStringLiteral("1001"), {});
    StoreFixture::addDrug(c, QStringLiteral("1002"), {});
    StoreFixture::addStock(c, QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1"), m("10"));
    StoreFixture::addStock(c, QStringLiteral("01"), QStringLiteral("1002"), QStringLiteral("B1"), m("10"));
    RetailSale::Header h;
    h.userId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    h.discountRate = m("100");
    // Exactly what the lines cost: 1 box at 12 and 2 boxes at 12 make 36, which is also the
    // TotalMoney expected at the head office below.
    h.payMoney = m("36");
    QVector<RetailSale::Line> lines;
    for (const char *id : {"1001", "1002"}) {
        RetailSale::Line l;
        l.mediId = QString::fromLatin1(id);
        l.batchNo = QStringLiteral("B1");
        l.unitId = QStringLiteral("HE");
        l.salePrice = m("12");
        l.costPrice = m("10");
        // The fourth character of the drug's number decides: 1001 gets one box, 1002 gets two.
        // Different quantities make the line amounts 12 and 24, so a line sent twice in place of
        // the other would change the sum.
        l.quantity = id[3] == '1' ? m("1") : m("2");
        l.discountRate = m("100");
        l.stockId = QStringLiteral("01");
        lines << l;
    }
    RetailSale::Steps steps;
    steps.shopId = Branch;
    const RetailSale::Result r = RetailSale::confirmSale(c, h, lines, steps);
    // Both sides are cast to int, as an enum class would otherwise need a toString of its own for
    // the failure text.
    QCOMPARE(int(r.outcome), int(RetailSale::Outcome::Checked));
    // Number 999 keeps the held bill well apart from the number the confirmed sale receives.
    const QString held = billNo(QStringLiteral("SF"), QDate::currentDate(), 999);
    addBill(Kind::Sale, held, 1, false);

    QCOMPARE(upload(Kind::Sale), 1);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = ? AND SaleFormNo = ?"),
                   {Branch, r.formNo}),
             1);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail WHERE Fdid = ? AND SaleFormNo = ?"),
                   {Branch, r.formNo}),
             2);
    QCOMPARE(headBills(Kind::Sale), 1);
    // Fdid leads the copy, then the branch's columns in their order.
    const QList<UploadSchema::DeclaredColumn> copy = UploadSchema::declaredColumns(*m_head, QStringLiteral("FdSaleForm"));
    const QList<UploadSchema::DeclaredColumn> source = UploadSchema::declaredColumns(c, QStringLiteral("SaleForm"));
    QCOMPARE(copy.first().name.toLower(), QStringLiteral("fdid"));
    // One column more than the source, which is Fdid. Column i of the branch must be column i + 1
    // of the copy, so a column added to SaleForm has to be added to the copy at the same place or
    // this fails.
    QCOMPARE(copy.size(), source.size() + 1);
    for (int i = 0; i < source.size(); ++i)
        QCOMPARE(copy.at(i + 1).name.toLower(), source.at(i).name.toLower());
    // The amounts arrive exactly.
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT SUM(Amount) FROM FdSaleFormDetail")).toLongLong(),
             c.scalar(QStringLiteral("SELECT SUM(Amount) FROM SaleFormDetail WHERE SaleFormNo = ?"), {r.formNo}).toLongLong());
    // Amounts are compared in their stored integer form, so a rounding on the way through the
    // exchange file cannot hide behind a tolerance.
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT TotalMoney FROM FdSaleForm")).toLongLong(), m("36").toStored().toLongLong());
    QCOMPARE(sendFlag(Kind::Sale, r.formNo), 1);
    QCOMPARE(sendFlag(Kind::Sale, held), 0);
    // A finished upload leaves nothing in the Send directory. Hidden files are listed too, so that
    // a leftover temporary file counts as well.
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(m_labels.contains(QStringLiteral("正在上传销售数据，请等待")));
    QCOMPARE(m_labels.last(), QString());

    // The mark on the sale keeps it out of the second run: nothing is sent and the counts at the
    // head office do not move.
    QCOMPARE(upload(Kind::Sale), 0);
    QCOMPARE(headBills(Kind::Sale), 1);
    QCOMPARE(headLines(Kind::Sale), 2);
}

void TstExchangeUpload::everyBillKind_data()
{
    // Holds the nine bill kinds. The stock snapshot and the users follow other rules, replacing
    // rows instead of adding bills, and have tests of their own.
    QTest::addColumn<Kind>("kind");
    QTest::newRow("requisitions") << Kind::SendQh;
    QTest::newRow("transfers") << Kind::Trans;
    QTest::newRow("sales") << Kind::Sale;
    QTest::newRow("returns") << Kind::SaleTh;
    QTest::newRow("gifts out") << Kind::ZpInfo;
    QTest::newRow("cashier closings") << Kind::SyyJs;
    QTest::newRow("day closings") << Kind::DayJsInfo;
    QTest::newRow("stock closings") << Kind::StockJs;
    QTest::newRow("losses") << Kind::Loss;
}

// Every kind: the ready bills go whole (header and lines, every column the
// branch has finds its place), the others stay; the second run sends nothing.
void TstExchangeUpload::everyBillKind()
{
    QFETCH(Kind, kind);
    const QDate today = QDate::currentDate();
    const QString a = billNo(prefix(kind), today, 1);
    const QString b = billNo(prefix(kind), today, 2);
    const QString open = billNo(prefix(kind), today, 3);
    // Bills with 2, 1 and 1 lines, the last one not ready: two bills and three lines should
    // arrive. Unequal line counts show whether the lines stayed with their own bill.
    addBill(kind, a, 2, true);
    addBill(kind, b, 1, true);
    addBill(kind, open, 1, false);
    if (kind == Kind::Trans) {
        // A voided transfer moved nothing and is not sent.
        const QString voided = billNo(prefix(kind), today, 4);
        // Written as ready, so the void flag set next is the only thing that can hold it back; the
        // expected counts stay the same as for the other kinds.
        addBill(kind, voided, 1, true);
        m_local->exec(QStringLiteral("UPDATE FdTransForm SET ZfFlag = 1 WHERE TransFormNo = ?"), {voided});
    }

    QCOMPARE(upload(kind), 2);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 3);
    const KindInfo k = info(kind);
    // Checks the lines of one bill by number, since the total of 3 alone would also come out if
    // they were attached the wrong way round.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(k.detailTarget, k.detailKey), {a}), 2);
    if (k.withFdid)
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Fdid = ?").arg(k.headTarget), {Branch}), 2);
    // The second argument carries part of the condition along with the key: for sales the text
    // becomes WHERE SendFlag = 1 AND SaleFormNo = ?, for transfers SendFlag = '1' AND TransFormNo
    // = ?. The mark is thus checked in the type the table stores, which sendFlag would blur.
    QCOMPARE(count(*m_local, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                 .arg(k.header, kind == Kind::Trans ? QStringLiteral("SendFlag = '1' AND TransFormNo")
                                                                    : QStringLiteral("SendFlag = 1 AND ") + k.key),
                   {a}),
             1);
    QCOMPARE(sendFlag(kind, open), 0);
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    QCOMPARE(upload(kind), 0);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 3);
}

// Only the rows with a quantity; the day's snapshot is replaced by the next
// upload of that day, other days stay.
void TstExchangeUpload::stockSnapshot()
{
    Connection &c = *m_local;
    const QString ins = QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) "
                                       "VALUES ('01', ?, 'B1', ?, ?, ?)");
    c.exec(ins, {QStringLiteral("M1"), m("120").toStored(), m("1").toStored(), m("1").toStored()});
    // A row with no quantity, which must not travel. It gets a quantity later on, to show that the
    // next snapshot picks it up.
    c.exec(ins, {QStringLiteral("M2"), 0, 0, 0});
    const QDate today = QDate::currentDate();
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterdayText = today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // A snapshot of the day before, planted at the head office. It must outlive all three uploads
    // below, the one of an emptied stock included.
    m_head->exec(QStringLiteral("INSERT INTO StockByFd (Fdid, createdate, StockID, MediID, BatchNo, MinConvert) "
                                "VALUES (?, ?, '01', 'M1', 'B1', 5)"),
                 {Branch, yesterdayText});

    QCOMPARE(upload(Kind::Stock), 1);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE Fdid = ? AND createdate = ?"),
                   {Branch, todayText}),
             1);
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT MinConvert FROM StockByFd WHERE Fdid = ? AND createdate = ?"),
                            {Branch, todayText})
                 .toLongLong(),
             m("120").toStored().toLongLong());
    QVERIFY(m_labels.contains(QStringLiteral("正在上传库存数据，请等待")));

    c.exec(QStringLiteral("UPDATE Stock SET MinConvert = ? WHERE MediID = 'M2'"), {m("12").toStored()});
    // M1 falls from 120 to 60 while M2 rises to 12. A replaced snapshot then has two rows adding
    // up to 72; one that was merely added to would have three rows and 192.
    c.exec(QStringLiteral("UPDATE Stock SET MinConvert = ? WHERE MediID = 'M1'"), {m("60").toStored()});
    QCOMPARE(upload(Kind::Stock), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE Fdid = ? AND createdate = ?"),
                   {Branch, todayText}),
             2);
    // The sum is also taken in stored form and fits an int at these amounts; much larger
    // quantities would need toLongLong as used above.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT SUM(MinConvert) FROM StockByFd WHERE Fdid = ? AND createdate = ?"),
                   {Branch, todayText}),
             int((m("60") + m("12")).toStored().toLongLong()));
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE createdate = ?"), {yesterdayText}), 1);
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Nothing left in stock: the day's snapshot is empty too.
    c.exec(QStringLiteral("UPDATE Stock SET MinConvert = 0"));
    // Nothing is sent, yet the rows of the day must go. An upload that stopped early for want of
    // rows would leave the old snapshot standing.
    QCOMPARE(upload(Kind::Stock), 0);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE createdate = ?"), {todayText}), 0);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE createdate = ?"), {yesterdayText}), 1);
}

// At the head office only its stock goes; its ticked bills are passed over.
void TstExchangeUpload::headOfficeRunsStockOnly()
{
    // Checks the rule itself for every kind in the upload's order; the uploads further down check
    // that uploadKind obeys it when called directly.
    for (Kind k : BranchUpload::order())
        QCOMPARE(BranchUpload::runsAt(QStringLiteral("1000"), k), k == Kind::Stock);
    for (Kind k : BranchUpload::order())
        QVERIFY(BranchUpload::runsAt(Branch, k));
    // Put together by hand because billNo ends each number with the branch: here running number
    // 000001 is followed by store 1000.
    const QString no = QStringLiteral("SF") + day(QDate::currentDate()) + QStringLiteral("0000011000");
    addBill(Kind::Sale, no, 1, true);
    m_local->exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert) VALUES ('01', 'M1', 'B1', 7)"));
    for (Kind k : BranchUpload::order())
        upload(k, QStringLiteral("1000"));
    QCOMPARE(headBills(Kind::Sale), 0);
    // The ready bill was passed over and not marked sent, so the rule does not make it look
    // uploaded.
    QCOMPARE(sendFlag(Kind::Sale, no), 0);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdUsers")), 0);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE Fdid = '1000'")), 1);
}

void TstExchangeUpload::failingReplayKeepsNothing_data()
{
    QTest::addColumn<Kind>("kind");
    // Both scripts run at the head office. In breakIt the text %2 stands for the number of the
    // second bill, which is known only once the test runs.
    QTest::addColumn<QString>("breakIt");
    QTest::addColumn<QString>("mendIt");
    // With the line table renamed away the headers could still be written, so this shows that
    // headers do not stay behind without their lines.
    QTest::newRow("sales, line copy gone") << Kind::Sale
                                           << "ALTER TABLE FdSaleFormDetail RENAME TO FdSaleFormDetailGone"
                                           << "ALTER TABLE FdSaleFormDetailGone RENAME TO FdSaleFormDetail";
    // The planted row is expected to clash with the second line of bill b. Bill a could go in
    // whole, so this row shows that the bills before the failing one are undone too.
    QTest::newRow("requisitions, a line already there")
        << Kind::SendQh
        << "INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID) VALUES ('%2', 'M1', 'HE')"
        << "DELETE FROM FdAcOrderFormDetail";
    QTest::newRow("losses, line copy gone") << Kind::Loss
                                            << "ALTER TABLE FdLossFormDetail RENAME TO FdLossFormDetailGone"
                                            << "ALTER TABLE FdLossFormDetailGone RENAME TO FdLossFormDetail";
}

// The lines cannot go in: the head office keeps nothing of the kind's run,
// the bills stay unsent here; once mended, the next run sends them whole.
void TstExchangeUpload::failingReplayKeepsNothing()
{
    QFETCH(Kind, kind);
    QFETCH(QString, breakIt);
    QFETCH(QString, mendIt);
    const QDate today = QDate::currentDate();
    const QString a = billNo(prefix(kind), today, 1);
    const QString b = billNo(prefix(kind), today, 2);
    addBill(kind, a, 2, true);
    addBill(kind, b, 2, true);
    // QFETCH made a local copy, so replacing the text does not alter the data table. Scripts
    // without %2 run as they are.
    m_head->execScript(breakIt.replace(QStringLiteral("%2"), b));

    bool failed = false;
    // Only a DbError is taken as the expected failure; another exception would leave the test
    // function and be reported as an error.
    try {
        upload(kind);
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(sendFlag(kind, a), 0);
    QCOMPARE(sendFlag(kind, b), 0);
    QCOMPARE(headBills(kind), 0);
    // The blank label must come even when the upload throws, or a progress display would be left
    // showing the kind's text.
    QCOMPARE(m_labels.last(), QString());
    m_head->execScript(mendIt);
    // Lines can be counted only after mending, as the table may be missing until then. In the
    // requisition row the mend script also removes the planted line, so what is left would be from
    // the failed run.
    QCOMPARE(headLines(kind), 0);

    // The same bills go again without any repair at the branch, since neither was marked: two
    // bills with two lines each.
    QCOMPARE(upload(kind), 2);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 4);
    QCOMPARE(sendFlag(kind, a), 1);
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstExchangeUpload::lostMarksAreRepaired_data()
{
    QTest::addColumn<Kind>("kind");
    // Sets on the copy a value that the branch's bill does not have; readMark reads it back as a
    // number. An overwritten copy would bring that number down.
    QTest::addColumn<QString>("headMark");
    QTest::addColumn<QString>("readMark");
    QTest::newRow("requisition delivered") << Kind::SendQh
                                           << "UPDATE FdAcOrderFormDetail SET baseJhquan = 50000"
                                           << "SELECT SUM(baseJhquan) FROM FdAcOrderFormDetail";
    QTest::newRow("transfer confirmed") << Kind::Trans << "UPDATE FdTransFormByFd SET FdCheckFlag = '1'"
                                        << "SELECT COUNT(*) FROM FdTransFormByFd WHERE FdCheckFlag = '1'";
    QTest::newRow("sale") << Kind::Sale << "UPDATE FdSaleForm SET PayMoney = 1"
                          << "SELECT COUNT(*) FROM FdSaleForm WHERE PayMoney = 1";
}

// The head office committed but the marks here were lost (a stopped run):
// the next run sends the bills again, the head office passes over what it
// has, keeping its own marks on its copies, and the bills are marked.
void TstExchangeUpload::lostMarksAreRepaired()
{
    QFETCH(Kind, kind);
    QFETCH(QString, headMark);
    QFETCH(QString, readMark);
    const QDate today = QDate::currentDate();
    const QString a = billNo(prefix(kind), today, 1);
    addBill(kind, a, 1, true);
    QCOMPARE(upload(kind), 1);
    m_head->exec(headMark);
    const QVariant marked = m_head->scalar(readMark);
    // Makes sure the mark took effect; otherwise the comparison at the end would hold for 0 and 0
    // and prove nothing.
    QVERIFY(marked.toLongLong() > 0);
    // Stands in for the lost marks by clearing them on the whole table. Transfers keep the flag as
    // text, hence the different value.
    m_local->exec(QStringLiteral("UPDATE %1 SET SendFlag = %2").arg(info(kind).header,
                                                                    kind == Kind::Trans ? QStringLiteral("''") : QStringLiteral("0")));
    const QString b = billNo(prefix(kind), today, 2);
    addBill(kind, b, 2, true);

    // Both bills count as sent although the head office adds only b. The lines come to 1 + 2 = 3;
    // a doubled bill a would make 4.
    QCOMPARE(upload(kind), 2);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 3);
    QCOMPARE(m_head->scalar(readMark).toLongLong(), marked.toLongLong());
    // Bill a is marked again although nothing of it was written this time. Without that it would
    // travel with each later run.
    QCOMPARE(sendFlag(kind, a), 1);
    QCOMPARE(sendFlag(kind, b), 1);
}

void TstExchangeUpload::resendAddsMissingBills_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("requisitions") << Kind::SendQh;
    QTest::newRow("sales") << Kind::Sale;
    QTest::newRow("returns") << Kind::SaleTh;
}

// A day sent again: the head office gets the day's bills it lacks, whole, and
// none twice; other days and the marks here stay as they are.
void TstExchangeUpload::resendAddsMissingBills()
{
    QFETCH(Kind, kind);
    // Three days back, so the day sent again is neither today nor the day the first upload ran on.
    const QDate d = QDate::currentDate().addDays(-3);
    const QString a = billNo(prefix(kind), d, 1);
    const QString b = billNo(prefix(kind), d, 2);
    const QString other = billNo(prefix(kind), d.addDays(-1), 1);
    addBill(kind, a, 2, true, d);
    addBill(kind, b, 2, true, d);
    addBill(kind, other, 1, true, d.addDays(-1));
    // All three go in one upload in spite of their older dates, because it takes what is unsent
    // and not just the bills of the day.
    QCOMPARE(upload(kind), 3);
    // The head office lost bill b and the other day's bill.
    const KindInfo k = info(kind);
    for (const QString &no : {b, other}) {
        m_head->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(k.detailTarget, k.detailKey), {no});
        m_head->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(k.headTarget, k.key), {no});
    }
    // Ready but never uploaded. A re-send covers bills already marked sent, so this one has to
    // wait for a normal upload, and its mark must still be 0 afterwards.
    const QString unsent = billNo(prefix(kind), d, 3);
    addBill(kind, unsent, 1, true, d);

    // Of the day's bills a is there and b is not, so one is added. The head office then holds a
    // and b with two lines each; the lost bill of the day before stays lost because its day was
    // not asked for.
    QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, kind, d, sendDir()), 1);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 4);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(k.detailTarget, k.detailKey), {b}), 2);
    QCOMPARE(sendFlag(kind, unsent), 0);
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Repeating the re-send finds nothing lacking and leaves the counts as they were.
    QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, kind, d, sendDir()), 0);
    QCOMPARE(headBills(kind), 2);
    QCOMPARE(headLines(kind), 4);
    QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, Kind::Loss, d, sendDir()), 0);
}

// The branch's users replace its users at the head office as a whole; no
// password leaves the store; other stores' users stay.
void TstExchangeUpload::usersReplacedWithoutPasswords()
{
    StoreFixture::seedUnitsAndUser(*m_local);
    // The stored password as the branch holds it, kept to be looked for in the copies below.
    const QString hash = m_local->scalar(QStringLiteral("SELECT Password FROM Users WHERE UserID = '0002'")).toString();
    // The same user number is planted under two stores. The branch's must vanish, because the
    // branch has no such user, while that of store 1002 must stay, so the replacement has to go by
    // store and not by user number.
    m_head->exec(QStringLiteral("INSERT INTO FdUsers (Fdid, UserID, UserName) VALUES (?, '0009', '旧用户')"), {Branch});
    m_head->exec(QStringLiteral("INSERT INTO FdUsers (Fdid, UserID, UserName) VALUES ('1002', '0009', '别店')"));

    const int users = count(*m_local, QStringLiteral("SELECT COUNT(*) FROM Users"));
    QCOMPARE(upload(Kind::UserInfo), users);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdUsers WHERE Fdid = ?"), {Branch}), users);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdUsers WHERE Fdid = ? AND UserID = '0009'"), {Branch}), 0);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdUsers WHERE Fdid = '1002'")), 1);
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT UserName FROM FdUsers WHERE Fdid = ? AND UserID = '0002'"), {Branch})
                 .toString(),
             QStringLiteral("张三"));
    for (const UploadSchema::DeclaredColumn &col : UploadSchema::declaredColumns(*m_head, QStringLiteral("FdUsers")))
        QVERIFY2(col.name.compare(QStringLiteral("Password"), Qt::CaseInsensitive) != 0, qPrintable(col.name));
    const RowSet all = m_head->query(QStringLiteral("SELECT * FROM FdUsers"));
    // Compares each value of each row with the stored password, so that it would be found under
    // another column name too, not merely in a column called Password.
    for (int r = 0; r < all.count(); ++r)
        for (int c = 0; c < all.columns().size(); ++c)
            QVERIFY(all.value(r, c).toString() != hash);
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstExchangeUpload::anotherStoresBillRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("otherStore");
    // The script runs on the branch's own bill b, whose number still ends with 1001. Only the
    // store column tells that it belongs elsewhere.
    QTest::newRow("requisition asking for another store")
        << Kind::SendQh << "UPDATE FdOrderForm SET FdID = '1002' WHERE FdOrderFormNo = ?";
    QTest::newRow("transfer from another store") << Kind::Trans << "UPDATE FdTransForm SET FromFd = '1002' WHERE TransFormNo = ?";
}

// The copies of requisitions and transfers name their store in a column of
// their own: a branch's file never writes a bill of another store there.
void TstExchangeUpload::anotherStoresBillRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QString, otherStore);
    const QString a = billNo(prefix(kind), QDate::currentDate(), 1);
    const QString b = billNo(prefix(kind), QDate::currentDate(), 2);
    // Bill a is in order and comes first. One bill of another store is enough to refuse the whole
    // run, so a must be neither written nor marked.
    addBill(kind, a, 1, true);
    addBill(kind, b, 1, true);
    m_local->exec(otherStore, {b});
    bool failed = false;
    try {
        upload(kind);
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(headBills(kind), 0);
    QCOMPARE(headLines(kind), 0);
    QCOMPARE(sendFlag(kind, a), 0);
    QCOMPARE(sendFlag(kind, b), 0);
}

void TstExchangeUpload::headerWithoutLinesCompleted_data()
{
    QTest::addColumn<Kind>("kind");
    // False sends the bill again by clearing the marks here and uploading, true by sending its day
    // again with the marks in place.
    QTest::addColumn<bool>("resend");
    QTest::newRow("requisitions, upload") << Kind::SendQh << false;
    QTest::newRow("transfers, upload") << Kind::Trans << false;
    QTest::newRow("sales, upload") << Kind::Sale << false;
    QTest::newRow("sales, re-send") << Kind::Sale << true;
    QTest::newRow("returns, re-send") << Kind::SaleTh << true;
}

// The head office holds a bill's header but none of its lines (written row by
// row by an older upload): sending the bill again brings its lines, the
// header and its head-office marks stay.
void TstExchangeUpload::headerWithoutLinesCompleted()
{
    QFETCH(Kind, kind);
    QFETCH(bool, resend);
    // A re-send works on a past day, here two days back, while the plain upload uses today.
    const QDate d = QDate::currentDate().addDays(resend ? -2 : 0);
    const QString a = billNo(prefix(kind), d, 1);
    const QString b = billNo(prefix(kind), d, 2);
    addBill(kind, a, 2, true, d);
    addBill(kind, b, 1, true, d);
    QCOMPARE(upload(kind), 2);
    const KindInfo k = info(kind);
    m_head->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(k.detailTarget, k.detailKey), {a});
    // addBill writes user 0002, so 0009 exists only on the head office's copy. If completing the
    // bill rewrote the header, the last check would read 0002.
    m_head->exec(QStringLiteral("UPDATE %1 SET UserID = '0009' WHERE %2 = ?").arg(k.headTarget, k.key), {a});
    QCOMPARE(headLines(kind), 1);
    if (resend) {
        // Completing a bill counts as adding it, so a alone is reported; b already has its line.
        QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, kind, d, sendDir()), 1);
    } else {
        m_local->exec(QStringLiteral("UPDATE %1 SET SendFlag = %2").arg(k.header, kind == Kind::Trans ? QStringLiteral("''")
                                                                                                     : QStringLiteral("0")));
        upload(kind);
        QCOMPARE(sendFlag(kind, a), 1);
    }
    QCOMPARE(headBills(kind), 2);
    // Two lines back for a and the one b kept. A fourth would mean that b had been written again.
    QCOMPARE(headLines(kind), 3);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(k.detailTarget, k.detailKey), {a}), 2);
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT UserID FROM %1 WHERE %2 = ?").arg(k.headTarget, k.key), {a}).toString(),
             QStringLiteral("0009"));
}

QStringList TstExchangeUpload::billAt(Connection &c, Kind k, const QString &no, bool copy)
{
    // Meant for sales and returns only: whatever is not a return is read as a sale. The copy flag
    // tells CopyCompare which set of tables to read, so that both sides can be compared as lists.
    return k == Kind::SaleTh ? CopyCompare::saleReturn(c, no, copy) : CopyCompare::sale(c, no, copy);
}

void TstExchangeUpload::hostileFileRefused_data()
{
    // Either SQL for tamper or one of four words the test handles itself: endless view, truncate,
    // extra column and another store.
    QTest::addColumn<QString>("damage");      // a script on the header file, or a word for a rewrite
    // False for files that are sound in themselves and can be refused only by comparing them with
    // the head office's table or the expected store.
    QTest::addColumn<bool>("readRefused");    // refused by reading alone
    // A piece of the message, so that a file refused for some other reason than the one intended
    // fails its row.
    QTest::addColumn<QString>("because");     // in the refusal's text
    // The literals are UTF-8 and are converted here once, which keeps the rows below short.
    const auto row = [](const char *name, const QString &damage, bool readRefused, const char *because) {
        QTest::newRow(name) << damage << readRefused << QString::fromUtf8(because);
    };
    // 12 KB that make an endless result, sorted by its "rowid": the disk fills.
    row("rows an endless view", QStringLiteral("endless view"), true, "格式不对");
    row("a trigger", QStringLiteral("CREATE TRIGGER t AFTER INSERT ON rows BEGIN SELECT 1; END"), true, "格式不对");
    row("an index", QStringLiteral("CREATE INDEX ix ON rows (c0)"), true, "格式不对");
    row("another table beside", QStringLiteral("CREATE TABLE extra (x)"), true, "格式不对");
    row("rows without rowid",
        QStringLiteral("CREATE TABLE r2 AS SELECT * FROM rows;\nDROP TABLE rows;\nALTER TABLE r2 RENAME TO rows"), true,
        "格式不对");
    // The recursion yields the numbers 1 to 25000, and joined with the two rows present it adds
    // 50000, against the 2 stated in the header.
    row("more rows than the header says",
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                       "INSERT INTO rows SELECT rows.* FROM rows, n"),
        true, "行数多于文件头的2");
    row("fewer rows", QStringLiteral("DELETE FROM rows WHERE rowid = 2"), true, "行数1与文件头的2不同");
    // The count stays right and only a value changes, so nothing but the checksum can catch it.
    row("a wrong checksum", QStringLiteral("UPDATE rows SET c1 = 'SF99' WHERE rowid = 1"), true, "校验和不符");
    row("a truncated file", QStringLiteral("truncate"), true, "交换文件");
    row("the header of another table", QStringLiteral("UPDATE header SET tableName = 'FdUsers'"), true, "属于数据表FdUsers");
    // The file matches its own header and can be read; the head office's copy has no such column,
    // so the refusal comes at the replay.
    row("a column the copy lacks", QStringLiteral("extra column"), false, "没有列Bogus");
    row("a file of another store", QStringLiteral("another store"), false, "不是门店[1001]的数据");
    row("a 100 MB text in one value",
        QStringLiteral("UPDATE rows SET c4 = printf('%.*c', 100000000, 'x') WHERE rowid = 1"), true, "超过1048576字节");
}

// A file from outside is data: each hostile file is refused with its reason,
// at the head office nothing of it is written, and reading it (in a process
// whose disk and memory are bounded) takes no more than a small file does.
void TstExchangeUpload::hostileFileRefused()
{
    QFETCH(QString, damage);
    QFETCH(bool, readRefused);
    QFETCH(QString, because);
    const QDate today = QDate::currentDate();
    // Two sales with 2 and 1 lines give a header file of 2 rows, the count that the messages in
    // the data table mention.
    addBill(Kind::Sale, billNo(QStringLiteral("SF"), today, 1), 2, true);
    addBill(Kind::Sale, billNo(QStringLiteral("SF"), today, 2), 1, true);
    const QString header = Exchange::filePath(sendDir(), QStringLiteral("SaleForm"));
    const QString lines = Exchange::filePath(sendDir(), QStringLiteral("SaleFormDetail"));
    // Writes an exchange file as the upload would, with the store bound as Fdid and the column
    // types taken from the head office's copy. Writing directly leaves both files in place,
    // whereas an upload removes its own.
    const auto write = [&](const QString &path, const QString &sql, const QString &store, const QString &copy) {
        const RowSet rs = m_local->query(sql, {store});
        Exchange::WriteExchangeFile(rs, path, store, Exchange::columnTypes(*m_head, copy, rs.columns()));
    };
    const QString store = damage == QLatin1String("another store") ? QStringLiteral("1002") : Branch;
    write(header,
          damage == QLatin1String("extra column") ? QStringLiteral("SELECT ? AS Fdid, h.*, 'x' AS Bogus FROM SaleForm h")
                                                   : QStringLiteral("SELECT ? AS Fdid, h.* FROM SaleForm h"),
          store, QStringLiteral("FdSaleForm"));
    write(lines, QStringLiteral("SELECT ? AS Fdid, d.* FROM SaleFormDetail d"), store, QStringLiteral("FdSaleFormDetail"));
    // The undamaged file must be readable first, so that a later refusal is owed to the damage and
    // not to how the file was made.
    QCOMPARE(readInChild(header).section(QLatin1Char(' '), 0, 1), QStringLiteral("read 2"));

    if (damage == QLatin1String("endless view")) {
        // The view must offer as many columns as the real table, named c0, c1 and so on behind a
        // made-up rowid, to get as far as possible in its disguise. Their number is read from the
        // file so that added sale columns need no change here.
        const int n = int(Exchange::ReadExchangeFile(header).columns.size());
        QStringList cols;
        for (int j = 0; j < n; ++j)
            cols << QStringLiteral("'x' AS c%1").arg(j);
        // Dropping the table leaves its pages free inside the file; VACUUM gives them back, which
        // brings the file below the 16 KB checked next.
        QVERIFY(tamper(header, QStringLiteral("DROP TABLE rows;\nCREATE VIEW rows AS WITH RECURSIVE r(n) AS "
                                              "(SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS rowid, %1 FROM r;\n"
                                              "VACUUM")
                                   .arg(cols.join(QStringLiteral(", ")))));
        QVERIFY(QFileInfo(header).size() < 16 * 1024);
    } else if (damage == QLatin1String("truncate")) {
        QFile f(header);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Half the length cuts into the file's pages while leaving its beginning in place.
        QVERIFY(f.resize(f.size() / 2));
    } else if (damage != QLatin1String("extra column") && damage != QLatin1String("another store")) {
        // The two words left out here already took effect when the files were written; what
        // remains is a script.
        QVERIFY(tamper(header, damage));
    }

    const QString read = readInChild(header);
    if (readRefused) {
        QVERIFY2(read.startsWith(QLatin1String("refused ")), qPrintable(read));
        QVERIFY2(read.contains(because, Qt::CaseInsensitive), qPrintable(read));
    } else {
        QVERIFY2(read.startsWith(QLatin1String("read 2 ")), qPrintable(read));
    }
    // Nothing near the file's size is held: the peak is that of a process
    // reading a small file.
    const long peakKb = read.section(QLatin1Char(' '), readRefused ? 2 : 3, readRefused ? 2 : 3).toLong();
    // The limit of 64 MB lies below the 100 MB value, so loading that value whole would show.
    // Asking for more than 0 catches an answer in which no number was found.
    QVERIFY2(peakKb > 0 && peakKb < 64 * 1024, qPrintable(read));

    try {
        // Replays in this process against the head office, bypassing uploadKind. The child's
        // answer shows what reading does; this shows that the replay refuses the file for the same
        // reason and before keeping anything.
        BranchUpload::replayBills(*m_head, Kind::Sale, Branch, header, lines);
        QFAIL("a hostile file was replayed");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(because, Qt::CaseInsensitive), qPrintable(e.text()));
    }
    QCOMPARE(headBills(Kind::Sale), 0);
    QCOMPARE(headLines(Kind::Sale), 0);
    // A refusal must also end the transaction, or the next work on this connection would run
    // inside it.
    QVERIFY(!m_head->inTransaction());
}

void TstExchangeUpload::laterMarksReachTheCopies_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the closings and the return uploaded") << QStringLiteral("upload");
    QTest::newRow("the day sent again") << QStringLiteral("resend");
}

// A sale uploaded in the morning is later returned in part and closed by the
// cashier and by the day: the head office's copy takes the marks, once the
// return and the closings are uploaded, or once its day is sent again.
void TstExchangeUpload::laterMarksReachTheCopies()
{
    QFETCH(QString, how);
    const QDate d = QDate::currentDate().addDays(-1);
    const QString sale = billNo(QStringLiteral("SF"), d, 1);
    const QString other = billNo(QStringLiteral("SF"), d, 2);
    addBill(Kind::Sale, sale, 2, true, d);
    addBill(Kind::Sale, other, 1, true, d);
    QCOMPARE(upload(Kind::Sale), 2);
    // Before any later mark the copy and the original read alike, so a difference found further
    // down comes from the marks alone.
    QCOMPARE(billAt(*m_head, Kind::Sale, sale, true), billAt(*m_local, Kind::Sale, sale, false));

    // One box of the first line comes back; the cashier and the day close.
    const QString ret = billNo(QStringLiteral("ST"), d, 1);
    const QString user = billNo(QStringLiteral("UJ"), d, 1);
    const QString day = billNo(QStringLiteral("RJ"), d, 1);
    addBill(Kind::SaleTh, ret, 1, true, d);
    // addBill leaves a return without its sale; this link is how the return belongs to the sale
    // whose line is marked next.
    m_local->exec(QStringLiteral("UPDATE SaleTHForm SET SaleFormNo = ? WHERE SaleTHFormNo = ?"), {sale, ret});
    // The lowest DetailID is the first line. The same id is used below to find the line at the
    // head office, so the copy must keep the branch's ids.
    const qlonglong line = m_local->scalar(QStringLiteral("SELECT MIN(DetailID) FROM SaleFormDetail WHERE SaleFormNo = ?"),
                                           {sale})
                               .toLongLong();
    m_local->exec(QStringLiteral("UPDATE SaleFormDetail SET THQuan = ? WHERE DetailID = ?"), {m("1").toStored(), line});
    addBill(Kind::SyyJs, user, 1, true, d);
    addBill(Kind::DayJsInfo, day, 1, true, d);
    // No bill is named, so both sales are closed, not just the one with the return; the count of 2
    // at the end depends on it.
    m_local->exec(QStringLiteral("UPDATE SaleForm SET UserJsFormNo = ?, DayJsFormNo = ?"), {user, day});
    m_local->exec(QStringLiteral("UPDATE SaleTHForm SET UserJsFormNo = ?, DayJsFormNo = ?"), {user, day});
    // Guards the test itself: if the marks made no difference here, the comparisons after the
    // upload would succeed without anything having been carried.
    QVERIFY(billAt(*m_head, Kind::Sale, sale, true) != billAt(*m_local, Kind::Sale, sale, false));

    if (how == QLatin1String("upload")) {
        // Each kind reports one bill, its own. The sales whose marks travel along are not counted
        // and are not marked unsent again.
        for (Kind k : {Kind::SaleTh, Kind::SyyJs, Kind::DayJsInfo})
            QCOMPARE(upload(k), 1);
    } else {
        // The return and the closings went before the marks were carried.
        for (const auto &[table, key, no] : {std::tuple{"SaleTHForm", "SaleTHFormNo", ret},
                                             std::tuple{"UserJsForm", "UserJsFormNo", user},
                                             std::tuple{"DayJsForm", "DayJsFormNo", day}})
            m_local->exec(QStringLiteral("UPDATE %1 SET SendFlag = 1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(key)),
                          {no});
        // No sale is added, hence 0, although the copies take the new marks in this call. A caller
        // must not read 0 as nothing done.
        QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, Kind::Sale, d, sendDir()), 0);
        // The return was marked sent by hand above and never reached the head office, so its day
        // brings it there as a missing bill.
        QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, Kind::SaleTh, d, sendDir()), 1);
    }
    for (const QString &no : {sale, other})
        QCOMPARE(billAt(*m_head, Kind::Sale, no, true), billAt(*m_local, Kind::Sale, no, false));
    QCOMPARE(billAt(*m_head, Kind::SaleTh, ret, true), billAt(*m_local, Kind::SaleTh, ret, false));
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT THQuan FROM FdSaleFormDetail WHERE SaleFormNo = ? AND DetailID = ?"),
                            {sale, line})
                 .toLongLong(),
             m("1").toStored().toLongLong());
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE UserJsFormNo = ? AND DayJsFormNo = ?"),
                            {user, day})
                 .toInt(),
             2);
    // Never a second bill; again changes nothing.
    QCOMPARE(headBills(Kind::Sale), 2);
    QCOMPARE(headLines(Kind::Sale), 3);
    // Sending the day again with nothing new must leave bills, lines and marks alone; the return
    // values are not looked at here.
    for (Kind k : {Kind::Sale, Kind::SaleTh})
        BranchUpload::resendDay(*m_local, *m_head, Branch, k, d, sendDir());
    QCOMPARE(headBills(Kind::Sale), 2);
    QCOMPARE(headLines(Kind::Sale), 3);
    QCOMPARE(billAt(*m_head, Kind::Sale, sale, true), billAt(*m_local, Kind::Sale, sale, false));
    QVERIFY(QDir(sendDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstExchangeUpload::resendByTheBillsTime_data()
{
    QTest::addColumn<Kind>("kind");
    // The three kinds keep their time in differently named columns, which the test picks by kind.
    QTest::newRow("requisitions") << Kind::SendQh;
    QTest::newRow("sales") << Kind::Sale;
    QTest::newRow("returns") << Kind::SaleTh;
}

// A bill numbered a second before midnight and checked after it belongs to
// the day of its time: sending that day again sends it, the day of its
// number does not.
void TstExchangeUpload::resendByTheBillsTime()
{
    QFETCH(Kind, kind);
    const QDate d = QDate::currentDate().addDays(-3);
    const QString late = billNo(prefix(kind), d, 9);
    // The number carries d while the bill is written for the day after, so number and time already
    // disagree; the update below moves the time to five seconds past midnight.
    addBill(kind, late, 1, true, d.addDays(1));
    const KindInfo k = info(kind);
    const char *time = kind == Kind::Sale ? "SaleTime" : kind == Kind::SaleTh ? "THTime" : "CreateDate";
    m_local->exec(QStringLiteral("UPDATE %1 SET %2 = ?").arg(k.header, QLatin1String(time)),
                  {QDateTime(d.addDays(1), QTime(0, 0, 5))});
    QCOMPARE(upload(kind), 1);
    // The head office's copies are emptied, so that a re-send has something to add and its result
    // tells which day the bill is counted under.
    m_head->exec(QStringLiteral("DELETE FROM %1").arg(k.detailTarget));
    m_head->exec(QStringLiteral("DELETE FROM %1").arg(k.headTarget));

    // Asking for the day in the number finds nothing, asking for the next day finds the bill.
    // Choosing by the number's date would turn both results round.
    QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, kind, d, sendDir()), 0);
    QCOMPARE(headBills(kind), 0);
    QCOMPARE(BranchUpload::resendDay(*m_local, *m_head, Branch, kind, d.addDays(1), sendDir()), 1);
    QCOMPARE(headBills(kind), 1);
    QCOMPARE(headLines(kind), 1);
}

void TstExchangeUpload::secondWorkstationWaits_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("sales") << Kind::Sale;
    QTest::newRow("stock snapshot") << Kind::Stock;
}

// The head office's replay of one workstation is held open, written but not
// committed, while a second workstation of the store replays the same bills
// or the same day's snapshot: the second waits for the first and then finds
// everything there, so both succeed and each row is there once.
void TstExchangeUpload::secondWorkstationWaits()
{
    QFETCH(Kind, kind);
    const QDate today = QDate::currentDate();
    // Bills and stock are both written for either row; the kind decides which of them travels.
    for (int i = 1; i <= 20; ++i)
        addBill(Kind::Sale, billNo(QStringLiteral("SF"), today, i), 1, true);
    for (int i = 1; i <= 30; ++i)
        m_local->exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert) VALUES ('01', ?, 'B1', 12)"),
                      {QStringLiteral("M%1").arg(i)});
    // File names follow from the directory and the table, so two uploads sharing one directory
    // would write to the same files.
    const QString otherSend = QDir(m_env->home()).filePath(QStringLiteral("Send2"));
    QDir().mkpath(otherSend);

    // The second workstation, on connections of its own (opened first: an
    // embedded store's opening writes) in its own thread, starts its upload
    // once the first holds its replay open.
    QString secondError;
    // Starts at -1, which no upload returns, so a thread that never got to its upload cannot pass
    // for one that sent nothing.
    int secondSent = -1;
    // Used in this order: secondOpen says the second has its connections, go lets it start its
    // upload, secondReplaying says it has written its files and is about to replay them.
    QSemaphore secondOpen, go, secondReplaying;
    const QThread *const mainThread = QCoreApplication::instance()->thread();
    // The function captures the locals by reference, so they have to live until the thread has
    // ended. Its results are read only after wait has returned, which needs no lock.
    std::unique_ptr<QThread> second(QThread::create([&] {
        // The connections are made inside the thread because a Qt database connection may be used
        // only in the thread that created it.
        Connection local(QStringLiteral("second-local"));
        Connection head(QStringLiteral("second-head"));
        const bool opened = local.open(m_branchDb->values()) && head.open(m_headDb->values());
        // Released even when opening failed, so the main thread does not sit out its two minutes;
        // the failure is thrown below, inside the try, and reaches secondError.
        secondOpen.release();
        go.acquire();
        try {
            if (!opened)
                throw DbError(QStringLiteral("cannot open"));
            secondSent = BranchUpload::uploadKind(local, head, Branch, kind, today, otherSend);
        } catch (const std::exception &e) {
            secondError = QString::fromUtf8(e.what());
        }
        // Set free whatever happened, so the first never waits for nothing.
        secondReplaying.release();
    }));
    second->start();
    if (!secondOpen.tryAcquire(1, 120000)) {
        // The thread is blocked on go at this point or will be soon; without the release the wait
        // that follows would never end.
        go.release();
        second->wait();
        QFAIL("the second workstation did not open its stores");
    }
    bool started = false;
    // The hook is called from the replays of both threads, so it first asks which thread it is in.
    // In the second it only signals; in the main thread it holds the first replay open.
    BranchUpload::setReplayHook([&](const QString &point, const QString &) {
        if (QThread::currentThread() != mainThread) {
            // Read its bills and written its file: it goes to replay them.
            if (point == QLatin1String("replaying"))
                secondReplaying.release();
            return;
        }
        // Acts once, at the first "replayed" of the main thread, when the rows are written and not
        // yet committed. A second pass would wait for a signal that has been used up.
        if (point != QLatin1String("replayed") || started)
            return;
        started = true;
        // Only now may the second start, so that it is certain to meet the first one's open
        // transaction.
        go.release();
        // The first commits once the second has read what it sends and
        // waits behind it (the server shows its waiters; the embedded
        // engine's wait cannot be seen, and the outcome is the same).
        QVERIFY(secondReplaying.tryAcquire(1, 120000));
        waitForLockWaiters(*m_head, 1);
    });
    // The hook runs inside this call, which therefore returns only after the second has reached
    // its own replay.
    const int first = upload(kind);
    // The hook refers to locals of this function, so it is taken out before they go.
    BranchUpload::setReplayHook({});
    // If the hook never reached its point, the second is still waiting for go; releasing it lets
    // the thread end, and the check of started then reports the real cause.
    if (!started)
        go.release();
    QVERIFY(second->wait(120000));
    QVERIFY(started);
    QVERIFY2(secondError.isEmpty(), qPrintable(secondError));
    if (kind == Kind::Sale) {
        QCOMPARE(first, 20);
        // The second sends the same 20 bills and reports all of them, though the head office had
        // them by then; the 20 headers and 20 lines show that none went in twice.
        QCOMPARE(secondSent, 20);
        QCOMPARE(headBills(Kind::Sale), 20);
        QCOMPARE(headLines(Kind::Sale), 20);
        QCOMPARE(count(*m_local, QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 20);
    } else {
        QCOMPARE(first, 30);
        QCOMPARE(secondSent, 30);
        // Each snapshot replaces the one before it, so two of 30 rows leave 30. Had the second not
        // waited, the rows of both could have come to stand side by side.
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE Fdid = ?"), {Branch}), 30);
    }
}

// Creates a QCoreApplication without a GUI; readInChild needs it to find the child program, and
// the last test to know the main thread.
QTEST_GUILESS_MAIN(TstExchangeUpload)
#include "tst_exchange_upload.moc"
