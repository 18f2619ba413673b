// Supplier quotes: one per supplier, drug and unit, replaced on a new quote;
// the refusals before anything is written; the price kinds listed with the
// receipts' best and last prices; literal search texts; the workbook export.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmGhsSearchPrice.h"
#include "Globals.h"
#include "MessageService.h"
#include "PurchasingFixture.h"
#include "PurchasingWindows.h"
#include "TestSupport.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <thread>
#include "DbError.h"
#include "Procedures.h"

using PurchasingFixture::m;

namespace {
// Exercises the supplier quote window by setting its fields and calling its handlers directly,
// then reading back the grid, the quote table and the recorded messages. Each test gets a fresh
// store from init, reached through conn(). choose selects a supplier, receipt writes past
// purchases straight to the tables, and shown flattens the grid into text rows for comparison. One
// test works with two connections instead of the window and lets both write the same quote, to see
// the second wait for the first.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

void choose(FrmGhsSearchPrice &w, const QString &code)
{
    // Matching the code together with its dash keeps G01 from hitting a supplier such as G011.
    for (int i = 0; i < w.cboGHS->count(); ++i)
        if (w.cboGHS->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboGHS->setCurrentIndex(i);
            return;
        }
    // QFAIL marks the test as failed but returns from this helper alone; the calling test runs on.
    QFAIL("supplier missing");
}

// Writes a receipt with a single line of D001, past the window and its procedures, so date, price
// and checked state are free to choose. An unchecked one gets an empty CheckerID.
void receipt(const QString &no, const QString &ghs, const QDateTime &at, const char *price, bool checked)
{
    conn().exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, JHMoney, CreateDate, UserID, CheckerID) "
                               "VALUES (?, ?, 0, ?, '0001', ?)"),
                {no, ghs, at, checked ? QStringLiteral("0001") : QStringLiteral("")});
    conn().exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                               "VALUES (?, 'D001', 'B1', 'HE', ?, ?, 'K01')"),
                {no, m(price).toStored(), m("1").toStored()});
}

// Rows of the grid as "kind supplier drug price".
QStringList shown(FrmGhsSearchPrice &w)
{
    QStringList rows;
    // The first and the last grid row are left out; with nothing but those two the list is empty.
    // A quote row reads, for example, 询价价格 G01-国药控股 D001 5.00.
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        rows << QStringList{w.grdData->textMatrix(r, 1), w.grdData->textMatrix(r, 7), w.grdData->textMatrix(r, 2),
                            w.grdData->textMatrix(r, 12)}
                    .join(QLatin1Char(' '));
    return rows;
}
}

class TestQuotes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addReplacesTheQuote();
    void twoWorkstationsQuoteTheSameNewPrice();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void kindsFromReceiptsAndQuotes();
    void searchTextsAreLiteral();
    void exportsAWorkbook();
    void registeredForTheSupplierList();

private:
    std::unique_ptr<TestStore> m_store;
    // Lives as long as the test object, so files in it outlast cleanup and go when the program
    // ends.
    QTemporaryDir m_dir;
};

void TestQuotes::init()
{
    m_store = std::make_unique<TestStore>();
    PurchasingFixture::seed(conn());
}

void TestQuotes::cleanup()
{
    m_store.reset();
}

void TestQuotes::addReplacesTheQuote()
{
    Msg::Script script;
    FrmGhsSearchPrice w;
    choose(w, QStringLiteral("G01"));
    w.TxtMediId->setText(QStringLiteral("ypd001"));   // by help code
    // The lookup turns the help code into the drug's code and fills name and unit, which
    // CmdAdd_Click needs.
    QVERIFY(w.TxtMediId_Enter());
    QCOMPARE(w.TxtMediId->text(), QStringLiteral("D001"));
    QCOMPARE(w.TxtMediName->text(), QStringLiteral("药品D001"));
    QCOMPARE(w.CmbUnit->currentText(), QStringLiteral("HE-盒"));
    w.TxtJhPrice->setText(QStringLiteral("5"));
    w.CmdAdd_Click();
    QCOMPARE(shown(w), QStringList{QStringLiteral("询价价格 G01-国药控股 D001 5.00")});
    QVERIFY(w.TxtJhPrice->text().isEmpty());
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G01-国药控股"));
    w.TxtJhPrice->setText(QStringLiteral("4.5"));
    w.CmdAdd_Click();
    QCOMPARE(shown(w), QStringList{QStringLiteral("询价价格 G01-国药控股 D001 4.50")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GhsMediBj")).toInt(), 1);
    QVERIFY(!conn().inTransaction());
    QVERIFY(script.shown().isEmpty());
}

// Two workstations store the same new quote at once: the second waits for
// the first and replaces its price instead of failing on the key.
void TestQuotes::twoWorkstationsQuoteTheSameNewPrice()
{
    Connection &c = conn();
    QString failure;
    std::thread second;
    {
        // Held open while the second call starts; its uncommitted row for G01, D001 and HE is what
        // the second call runs into.
        Transaction first(c);
        Procedures::call(c, QStringLiteral("hsp_UpdateGHsMediBj"),
                         QVariantList{QStringLiteral("G01"), QStringLiteral("D001"), QStringLiteral("HE"), m("5").toStored()});
        second = std::thread([&] {
            // The second workstation gets a connection of its own, opened, used and closed inside
            // its thread.
            Connection other(QStringLiteral("quote2"));
            if (!other.open(m_store->db.values())) {
                failure = QStringLiteral("no connection");
                return;
            }
            try {
                Transaction t(other);
                Procedures::call(other, QStringLiteral("hsp_UpdateGHsMediBj"),
                                 QVariantList{QStringLiteral("G01"), QStringLiteral("D001"), QStringLiteral("HE"),
                                              m("4.5").toStored()});
                t.commit();
            } catch (const DbError &e) {
                // An exception leaving a std::thread ends the program, so the text is carried out
                // instead.
                failure = e.text();
            }
            other.close();
        });
        // Gives the second call time to reach the point where it waits. Were it later than that,
        // it would still run after the first and leave 4.5.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.commit();
    }
    // failure is written by the thread and may be read only after the join.
    second.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM GhsMediBj")).toInt(), 1);
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Price FROM GhsMediBj"))), m("4.5"));
}

void TestQuotes::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QString>("drug");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("message");
    const QString he = QStringLiteral("HE-盒");
    // Each row has one thing wrong, so the single message shows which test answered.
    QTest::newRow("no supplier") << "" << "D001" << "5" << he << "请先选择‘供货商！’信息！！";
    QTest::newRow("no drug") << "G01" << "" << "5" << he << "请先输入药品！！";
    QTest::newRow("letters") << "G01" << "D001" << "abc" << he << "请先输入药品正确价格！！";
    QTest::newRow("empty price") << "G01" << "D001" << "" << he << "请先输入药品正确价格！！";
    // A code typed but never looked up leaves no unit; a unit of another
    // drug's rule is none of this drug's.
    QTest::newRow("drug not looked up") << "G01" << "D001" << "5" << "" << "药品[D001]没有单位[]。";
    QTest::newRow("unit outside the rule") << "G01" << "D001" << "5" << "XIANG-箱" << "药品[D001]没有单位[XIANG]。";
}

void TestQuotes::refusedBeforeWriting()
{
    QFETCH(QString, supplier);
    QFETCH(QString, drug);
    QFETCH(QString, price);
    QFETCH(QString, unit);
    QFETCH(QString, message);
    Msg::Script script;
    FrmGhsSearchPrice w;
    if (!supplier.isEmpty())
        choose(w, supplier);
    // Set without TxtMediId_Enter, so no lookup fills the unit list; a unit added below is then
    // the sole entry and becomes current.
    w.TxtMediId->setText(drug);
    if (!unit.isEmpty())
        w.CmbUnit->addItem(unit);
    w.TxtJhPrice->setText(price);
    w.CmdAdd_Click();
    // One message, and for the unit rows just the code before the dash: XIANG-箱 is reported as
    // [XIANG].
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GhsMediBj")).toInt(), 0);
    QVERIFY(!conn().inTransaction());
}

void TestQuotes::kindsFromReceiptsAndQuotes()
{
    const QDateTime t0 = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
    receipt(QStringLiteral("JH202601050000011000"), QStringLiteral("G01"), t0, "4", true);
    receipt(QStringLiteral("JH202601060000011000"), QStringLiteral("G01"), t0.addDays(1), "6", true);
    // Both the lowest and the newest price for G01: had unchecked receipts counted, best and last
    // would read 1.00, not 4.00 and 6.00.
    receipt(QStringLiteral("JH202601070000011000"), QStringLiteral("G01"), t0.addDays(2), "1", false);   // unchecked
    receipt(QStringLiteral("JH202601050000021000"), QStringLiteral("G02"), t0, "3.5", true);
    Msg::Script script;
    FrmGhsSearchPrice w;
    choose(w, QStringLiteral("G01"));
    w.TxtMediId->setText(QStringLiteral("ypd001"));   // by help code
    QVERIFY(w.TxtMediId_Enter());
    w.TxtJhPrice->setText(QStringLiteral("5"));
    w.CmdAdd_Click();
    QCOMPARE(shown(w), (QStringList{QStringLiteral("最佳进价 G01-国药控股 D001 4.00"),
                                    QStringLiteral("最近进价 G01-国药控股 D001 6.00"),
                                    QStringLiteral("询价价格 G01-国药控股 D001 5.00")}));
    // Nothing chosen and every kind: every supplier's rows.
    w.cboGHS->setCurrentIndex(-1);
    w.cboGHS->setEditText(QString());
    w.TxtMediId->clear();
    w.CmdSearch_Click();
    // Three rows for G01, best, last and quoted, and two for G02, whose single receipt at 3.50 is
    // best and last at once.
    QCOMPARE(shown(w).size(), 5);
    w.CmbJgStyle->setCurrentText(QStringLiteral("最近进价"));
    w.CmdSearch_Click();
    QCOMPARE(shown(w), (QStringList{QStringLiteral("最近进价 G01-国药控股 D001 6.00"),
                                    QStringLiteral("最近进价 G02-华东医药 D001 3.50")}));
    QVERIFY(script.shown().isEmpty());
}

void TestQuotes::searchTextsAreLiteral()
{
    // Doubled quotes make the stored code G'%_, holding a quote and both LIKE wildcards.
    conn().exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G''%_', '奇怪''供货商%_')"));
    conn().exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('Gx1', '别家')"));
    Msg::Script script;
    FrmGhsSearchPrice w;
    choose(w, QStringLiteral("G'%_"));
    w.TxtMediId->setText(QStringLiteral("ypd001"));   // by help code
    QVERIFY(w.TxtMediId_Enter());
    w.TxtJhPrice->setText(QStringLiteral("2"));
    w.CmdAdd_Click();
    QCOMPARE(shown(w), QStringList{QStringLiteral("询价价格 G'%_-奇怪'供货商%_ D001 2.00")});
    // The same texts as a filter match only themselves.
    choose(w, QStringLiteral("Gx1"));
    w.CmdSearch_Click();
    QVERIFY(shown(w).isEmpty());
    // As a LIKE pattern G%- could match the odd supplier; taken literally it matches nothing.
    w.cboGHS->setEditText(QStringLiteral("G%-"));
    w.CmdSearch_Click();
    QVERIFY(shown(w).isEmpty());
    w.cboGHS->setEditText(QStringLiteral("G'%_-奇怪'供货商%_"));
    w.CmdSearch_Click();
    QCOMPARE(shown(w).size(), 1);
    QVERIFY(script.shown().isEmpty());
}

void TestQuotes::exportsAWorkbook()
{
    Msg::Script script;
    FrmGhsSearchPrice w;
    const QString file = m_dir.filePath(QStringLiteral("quotes.xlsx"));
    // Nothing has been searched or added yet, so the export must refuse with a message and write
    // no file.
    w.CmdOupPut_Click(file);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("要导出的表中没有数据！")});
    QVERIFY(!QFile::exists(file));
    choose(w, QStringLiteral("G01"));
    w.TxtMediId->setText(QStringLiteral("ypd001"));   // by help code
    QVERIFY(w.TxtMediId_Enter());
    w.TxtJhPrice->setText(QStringLiteral("7.25"));
    w.CmdAdd_Click();
    script.clear();
    w.CmdOupPut_Click(file);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QProcess unzip;
    // An xlsx file is a zip archive with cell texts in sharedStrings.xml; -p sends that entry to
    // standard output. The unzip program must be installed where the test runs.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY2(strings.contains(QStringLiteral("询价价格")), qPrintable(strings));
    QVERIFY(strings.contains(QStringLiteral("药品D001")));
    QVERIFY(!strings.contains(QStringLiteral("供货商编号")));
}

void TestQuotes::registeredForTheSupplierList()
{
    // The registry is shared across the process, so it's emptied before, to count just what
    // registerAll adds, and after, to leave nothing behind.
    WindowRegistry::clear();
    PurchasingWindows::registerAll();
    QVERIFY(WindowRegistry::has(QStringLiteral("FrmGhsSearchPrice")));
    QVERIFY(WindowRegistry::has(QStringLiteral("frmOrder")));
    WindowRegistry::clear();
}

QTEST_MAIN(TestQuotes)
#include "tst_quotes.moc"
