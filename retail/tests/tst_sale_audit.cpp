// The prescription audit and the attendance button against a stand-in
// library built from the shared header and placed beside this test program.
#include "Connection.h"
#include "CounterFixture.h"
#include "FlexGrid.h"
#include "RetailSale.h"
#include "frmSaleForm.h"
#include "ConnValues.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "SaleAudit.h"
#include "RetailFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <thread>

namespace {
// One sale of `qty` 盒 of `medi` at `price`, paid, confirmed by another counter
// on its own connection: its number, or why it was not confirmed.
void sellOnOtherCounter(const ConnValues &values, const QString &medi, const char *price, const char *qty, QString &no,
                        QString &error)
{
    // This runs on a std::thread in the tests, where an escaping exception would end the whole
    // program, so a std::exception becomes text in error.
    try {
        Connection cc(QStringLiteral("other counter"));
        if (!cc.open(values)) {
            error = QStringLiteral("not opened");
            return;
        }
        RetailSale::Header h;
        h.userId = QStringLiteral("0002");
        h.stockId = QStringLiteral("01");
        h.saleTime = QDateTime::currentDateTime();
        h.saleType = QStringLiteral("0");
        // The customer pays exactly price times quantity: 3.33 and 7 give 23.31.
        h.payMoney = RetailFixture::m(price) * RetailFixture::m(qty);
        RetailSale::Line l;
        l.mediId = medi;
        l.batchNo = QStringLiteral("B1");
        l.unitId = QStringLiteral("HE");
        l.salePrice = RetailFixture::m(price);
        l.quantity = RetailFixture::m(qty);
        l.discountRate = RetailFixture::m("100");
        l.stockId = QStringLiteral("01");
        RetailSale::Steps steps;
        steps.shopId = QStringLiteral("1000");
        // A confirmed sale fills no and leaves error alone; another outcome does the reverse.
        // Callers therefore test no for empty and print error as the reason.
        const RetailSale::Result r = RetailSale::confirmSale(cc, h, {l}, steps);
        if (r.outcome == RetailSale::Outcome::Checked)
            no = r.formNo;
        else
            error = r.error;
        cc.close();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
}

// One 盒 of the prescription drug 1003 on the counter window's first line.
void putPrescriptionLine(frmSaleForm &w, const char *qty = "1")
{
    FlexGrid *g = w.grdData;
    // Three rows give indexes 0 to 2. The drug goes into row 1, and nothing is written to rows 0
    // and 2.
    g->setRows(3);
    g->setTextMatrix(1, frmSaleForm::ColMedi, QStringLiteral("1003"));
    g->setTextMatrix(1, frmSaleForm::ColBatch, QStringLiteral("B1"));
    // Unit, stock and saler cells hold a code and a name joined by a hyphen, while
    // RetailSale::Line in sellOnOtherCounter takes the bare code, HE.
    g->setTextMatrix(1, frmSaleForm::ColUnit, QStringLiteral("HE-盒"));
    g->setCellMoney(1, frmSaleForm::ColPrice, RetailFixture::m("3.33"), 3);
    g->setCellQty(1, frmSaleForm::ColQty, RetailFixture::m(qty), RetailFixture::m("1"));
    g->setCellQty(1, frmSaleForm::ColGift, Money(), RetailFixture::m("1"));
    g->setCellMoney(1, frmSaleForm::ColDiscount, RetailFixture::m("100"), 0);
    // The amount is worked out from the same price and quantity as the cells above, so the line
    // agrees with itself: a quantity of 2 gives 6.66.
    g->setCellMoney(1, frmSaleForm::ColAmount, Money::lineAmount(RetailFixture::m("3.33"), RetailFixture::m(qty)));
    g->setTextMatrix(1, frmSaleForm::ColBatchSale, QStringLiteral("1"));
    g->setTextMatrix(1, frmSaleForm::ColBind, QStringLiteral("0"));
    g->setTextMatrix(1, frmSaleForm::ColStock, QStringLiteral("01-一号柜"));
    g->setTextMatrix(1, frmSaleForm::ColSaler, QStringLiteral("0002-张三"));
    g->setTextMatrix(1, frmSaleForm::ColFlag, QStringLiteral("积"));
    // The cells are written directly, not typed by a user, so the sum is called by hand, and only
    // after the whole line is in place.
    w.SumMoney();
}
}

class TstSaleAudit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void audit_answers_data();
    void audit_answers();
    void audit_sends_lines_without_password();
    void audit_refuses_without_library();
    void audit_without_store_number();
    void audit_refuses_missing_value();
    void record_keeps_pharmacist_data();
    void record_keeps_pharmacist();
    void attendance();
    void confirmAuditHoldsNoLock();
    void auditedNumberKeptForItsBill();

private:
    // Gives the log lines of one library call in the order written. Fields are split at '|', and
    // field 0 is the name of the call.
    QStringList calls(const QString &name) const;
    void setAnswer(const QString &answer) { qputenv("CORVALIS_YS_ANSWER", answer.toUtf8()); }

    std::unique_ptr<TestStore> m_store;
    QString m_log;
    // The bill seeded by init. auditedNumberKeptForItsBill leaves it out when counting sales.
    const QString m_formNo = QStringLiteral("SF202612130000011000");
    // A distinctive text, so that finding it in a logged connection string or in Error.txt can
    // only mean the password was written there.
    const QString m_password = QStringLiteral("Pw-Secret-9");
};

void TstSaleAudit::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    RetailFixture::seed(c);
    // A sale of a prescription drug (1003) and an ordinary one (1001).
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime) VALUES (?, 0, '0002', '01', ?)"),
           {m_formNo, QDateTime(QDate(2026, 12, 13), QTime(10, 0))});
    const QString line = QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, StockID) "
                                        "VALUES (?, ?, 'B1', 'HE', ?, ?, '01')");
    // The quantity of 1.5 lets audit_sends_lines_without_password see that a fraction reaches the
    // library as "1.5", without padding.
    c.exec(line, {m_formNo, QStringLiteral("1003"), RetailFixture::m("3.33").toStored(), RetailFixture::m("1.5").toStored()});
    c.exec(line, {m_formNo, QStringLiteral("1001"), RetailFixture::m("12").toStored(), RetailFixture::m("1").toStored()});
    // The changes go into a copy. m_store->db.values() keeps the values that really open the test
    // database, and sellOnOtherCounter depends on them.
    ConnValues local = m_store->db.values();
    local.user = QStringLiteral("counter");
    local.password = m_password;
    local.port = QStringLiteral("5433");
    storeLocalValues(local);
    m_log = m_store->env.file(QStringLiteral("ys.log"));
    qputenv("CORVALIS_YS_LOG", m_log.toUtf8());
    setAnswer(QStringLiteral("0"));
    gShopId = QStringLiteral("1000");
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    // With no address or port, attendance starts from the case where nothing is set up and adds
    // them itself.
    gSysPara.ZtcIp = QString();
    gSysPara.ZtcDk = QString();
    // An empty folder undoes the empty directory some tests set. Unloading afterwards makes the
    // next call load the library again from the folder now in force.
    SaleAudit::setLibraryFolder(QString());
    SaleAudit::instance().unload();
}

void TstSaleAudit::cleanup()
{
    // The library goes first, while the store that supplied its log path still exists. Qt Test
    // also calls cleanup after a failed test, so a folder set there does not leak into the next
    // one.
    SaleAudit::instance().unload();
    SaleAudit::setLibraryFolder(QString());
    m_store.reset();
}

QStringList TstSaleAudit::calls(const QString &name) const
{
    QFile f(m_log);
    QStringList out;
    // A log that does not exist yet counts as no calls. Tests that expect no call rely on this,
    // and so does the thread that polls while the window is still starting its audit.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    // The name must be followed by '|' or be the whole line, so "YsdaCheck" and
    // "YsdaCheck|released" both match but a longer name that merely begins the same does not.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(name + QLatin1Char('|')) || line == name)
            out << line;
    return out;
}

void TstSaleAudit::audit_answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("pass");
    // Codes 0, 2, 6 and 9 let the sale through, with or without a pharmacist and remark after
    // "*+*".
    QTest::newRow("0") << "0" << true;
    QTest::newRow("2") << QStringLiteral("2*+*李药师*+*通过") << true;
    QTest::newRow("6") << "6" << true;
    QTest::newRow("9") << QStringLiteral("9*+*李药师*+*通过") << true;
    QTest::newRow("1") << "1" << false;
    // Must refuse just as 1 does. record_keeps_pharmacist expects the code to be the first
    // character alone, so 10 reads as 1 and not as 0.
    QTest::newRow("10") << "10*+*x*+*y" << false;
    // No answer at all is a refusal, not a pass.
    QTest::newRow("empty") << "" << false;
}

void TstSaleAudit::audit_answers()
{
    QFETCH(QString, answer);
    QFETCH(bool, pass);
    setAnswer(answer);
    Msg::Script script;
    QCOMPARE(SaleAudit::instance().AuditSaleLines(m_formNo), pass);
    // A refusal by the pharmacist opens no box here; the counter window reports it, as
    // auditedNumberKeptForItsBill checks. A box from AuditSaleLines means the audit itself failed.
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(calls(QStringLiteral("YsdaCheck")).size(), 1);
}

void TstSaleAudit::audit_sends_lines_without_password()
{
    Msg::Script script;
    QVERIFY(SaleAudit::instance().AuditSaleLines(m_formNo));
    const QStringList clear = calls(QStringLiteral("YsdaClear"));
    QCOMPARE(clear.size(), 1);
    const QStringList f = clear.first().split(QLatin1Char('|'));
    // Field 1 is 3 for an audit before the sale and 4 for the record made after it. auditedNos
    // tells the two apart by this.
    QCOMPARE(f.at(1), QStringLiteral("3"));
    // The connection string must hold neither the password nor a Password keyword, because the
    // password travels in a field of its own, checked below. The port from init follows a comma at
    // the end.
    QVERIFY2(!f.at(2).contains(m_password), qPrintable(f.at(2)));
    QVERIFY2(!f.at(2).contains(QStringLiteral("Password"), Qt::CaseInsensitive), qPrintable(f.at(2)));
    QVERIFY2(f.at(2).endsWith(QStringLiteral(",5433")), qPrintable(f.at(2)));
    QCOMPARE(f.at(3), QStringLiteral("counter"));
    QCOMPARE(f.at(4), m_password);
    QCOMPARE(f.at(5), QStringLiteral("1000"));
    QCOMPARE(f.at(6), QStringLiteral("ZT01"));
    const QStringList lines = calls(QStringLiteral("CheckRx2"));
    QCOMPARE(lines.size(), 1);   // prescription lines only
    const QStringList l1 = lines.value(0).split(QLatin1Char('|'));
    QCOMPARE(l1.value(1), m_formNo);
    QCOMPARE(l1.value(2), QStringLiteral("2026-12-13 10:00:00"));
    QCOMPARE(l1.value(3), QStringLiteral("国药准字H1003"));
    QCOMPARE(l1.value(5), QStringLiteral("1003"));
    // The library gets the unit's name, although the detail row stores the code HE.
    QCOMPARE(l1.value(8), QStringLiteral("盒"));
    QCOMPARE(l1.value(9), QStringLiteral("1.5"));
    QCOMPARE(l1.value(10), QStringLiteral("3.33"));
    // The password never reaches the error log either.
    QFile err(m_store->env.file(QStringLiteral("Error.txt")));
    // Error.txt may not exist when nothing went wrong, and then there is nothing to search.
    if (err.open(QIODevice::ReadOnly))
        QVERIFY(!err.readAll().contains(m_password.toUtf8()));
}

void TstSaleAudit::audit_refuses_without_library()
{
    // A folder that exists but holds no library, so loading fails for that reason alone.
    QTemporaryDir empty;
    SaleAudit::setLibraryFolder(empty.path());
    SaleAudit::instance().unload();
    {
        Msg::Script script;
        QVERIFY(!SaleAudit::instance().AuditSaleLines(m_formNo));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("处方审核失败！")});
    }
    QFile err(m_store->env.file(QStringLiteral("Error.txt")));
    // Here the log must exist, unlike in the test above: a failed load has to leave the full path
    // it tried, so that a shop can see which file is absent.
    QVERIFY(err.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(err.readAll()).contains(SaleAudit::libraryPath(QStringLiteral("Ordwell"))));

    // Inside the sale's transaction the box waits for the caller's rollback.
    Msg::Script script;
    // A box inside the transaction would keep its locks while waiting for the user. The failure is
    // therefore held as a pending message, and appears only when ShowPendingMessage is called
    // after the rollback.
    m_store->conn().begin();
    QVERIFY(!SaleAudit::instance().AuditSaleLines(m_formNo));
    QVERIFY(script.violations().isEmpty());
    m_store->conn().rollback();
    QVERIFY(SaleAudit::instance().hasPendingMessage());
    SaleAudit::instance().ShowPendingMessage();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("处方审核失败！")});
}

void TstSaleAudit::audit_without_store_number()
{
    // Without a store number the audit refuses quietly: no box, and the library is not asked to
    // check.
    gSysPara.ZtcNo.clear();
    Msg::Script script;
    QVERIFY(!SaleAudit::instance().AuditSaleLines(m_formNo));
    QVERIFY(script.shown().isEmpty());
    QVERIFY(calls(QStringLiteral("YsdaCheck")).isEmpty());
}

void TstSaleAudit::audit_refuses_missing_value()
{
    // The bill is still found but lacks a value the audit has to send. It is refused with a box
    // before the check is called, rather than sent incomplete.
    m_store->conn().exec(QStringLiteral("UPDATE SaleForm SET SaleTime = NULL WHERE SaleFormNo = ?"), {m_formNo});
    Msg::Script script;
    QVERIFY(!SaleAudit::instance().AuditSaleLines(m_formNo));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("处方审核失败！")});
    QVERIFY(calls(QStringLiteral("YsdaCheck")).isEmpty());
}

void TstSaleAudit::record_keeps_pharmacist_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("pharmacist");
    // The apostrophe would break SQL text pieced together from the name, and the space must
    // survive as part of it.
    QTest::newRow("2") << QStringLiteral("2*+*O'Neil 王*+*已审核") << true << QStringLiteral("O'Neil 王");
    // An empty remark after the second "*+*" still yields the pharmacist.
    QTest::newRow("9") << QStringLiteral("9*+*张药师*+*") << true << QStringLiteral("张药师");
    // A bare code has no pharmacist to split off; the sale is recorded with an empty one.
    QTest::newRow("6") << QStringLiteral("6") << true << QString();
    QTest::newRow("0") << QStringLiteral("0") << false << QString();
    QTest::newRow("11") << QStringLiteral("11*+*x*+*y") << false << QStringLiteral("*x");
}

void TstSaleAudit::record_keeps_pharmacist()
{
    QFETCH(QString, answer);
    QFETCH(bool, recorded);
    QFETCH(QString, pharmacist);
    setAnswer(answer);
    Msg::Script script;
    QCOMPARE(SaleAudit::instance().RecordAuditedSale(m_formNo), recorded);
    QVERIFY(script.shown().isEmpty());
    // value() gives an empty string for a missing entry, so if no call was logged this comparison
    // fails instead of reading past the list.
    QCOMPARE(calls(QStringLiteral("YsdaClear")).value(0).split(QLatin1Char('|')).value(1), QStringLiteral("4"));
    QCOMPARE(SaleAudit::instance().lastAnswer(), answer);
    // The code is one character: "11*+*x*+*y" gives 1, which is not recorded.
    QCOMPARE(SaleAudit::instance().lastCode(), answer.left(1));
    // The pharmacist is compared only for recorded sales; for the other rows that column is not
    // looked at.
    if (recorded)
        QCOMPARE(SaleAudit::instance().lastPharmacist(), pharmacist);
}

void TstSaleAudit::attendance()
{
    // No address: nothing happens.
    {
        Msg::Script script;
        SaleAudit::instance().ApothecaryAttendance();
        QVERIFY(script.shown().isEmpty());
        QVERIFY(calls(QStringLiteral("InitCheckWithSql")).isEmpty());
    }
    gSysPara.ZtcIp = QStringLiteral("10.0.0.5");
    // "80a" is not a number, so attendance stops with a box before the library is called.
    gSysPara.ZtcDk = QStringLiteral("80a");
    {
        Msg::Script script;
        SaleAudit::instance().ApothecaryAttendance();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("考勤初始化失败！")});
        QVERIFY(calls(QStringLiteral("InitCheckWithSql")).isEmpty());
    }
    gSysPara.ZtcDk = QStringLiteral("8080");
    {
        Msg::Script script;
        SaleAudit::instance().ApothecaryAttendance();
        QVERIFY(script.shown().isEmpty());
        // The two cases above made no call, so the first logged line belongs to this one.
        const QStringList f = calls(QStringLiteral("InitCheckWithSql")).value(0).split(QLatin1Char('|'));
        QVERIFY2(!f.value(1).contains(m_password), qPrintable(f.value(1)));
        QCOMPARE(f.value(3), m_password);
        QCOMPARE(f.value(4), QStringLiteral("10.0.0.5"));
        QCOMPARE(f.value(5), QStringLiteral("8080"));
        QCOMPARE(calls(QStringLiteral("ApothecaryCheck")).size(), 1);
    }
    // A missing library is reported, not ignored.
    QTemporaryDir empty;
    // Address and port are still valid here, which leaves the absent library as the only cause of
    // the box.
    SaleAudit::setLibraryFolder(empty.path());
    SaleAudit::instance().unload();
    Msg::Script script;
    SaleAudit::instance().ApothecaryAttendance();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("考勤初始化失败！")});
}

// A pharmacist who takes his time at one counter: the window audits its
// prescription line before its transaction opens, so another counter's
// plain sale (its own connection, a number drawn) goes through meanwhile.
void TstSaleAudit::confirmAuditHoldsNoLock()
{
    RetailFixture::signIn();
    // Starts from default station settings, so nothing set by an earlier test counts.
    gStation = StationInfo();
    gStation.MediCf = 1;
    gStation.RetailStock = QStringLiteral("01-一号柜");
    setAnswer(QStringLiteral("2"));
    const QString released = m_store->env.file(QStringLiteral("released"));
    qputenv("CORVALIS_YS_WAIT_FILE", released.toUtf8());
    // A failed QVERIFY returns from the function at once. The guard still clears the variable
    // then, so later tests do not wait for a file nobody creates.
    const auto cleanupWait = qScopeGuard([] { qunsetenv("CORVALIS_YS_WAIT_FILE"); });

    Msg::Script script;
    frmSaleForm w;
    putPrescriptionLine(w);

    QString otherNo;
    QString otherError;
    std::thread other([&] {
        // Waits until the window has sent its line, for at most 250 times 20 ms, about 5 seconds,
        // so that the other sale really falls within the audit.
        for (int i = 0; i < 250 && calls(QStringLiteral("CheckRx2")).isEmpty(); ++i)
            QThread::msleep(20);
        sellOnOtherCounter(m_store->db.values(), QStringLiteral("1001"), "12", "1", otherNo, otherError);
        // The file is created whether or not the sale succeeded, so a refused sale does not leave
        // the window waiting; the reason is in otherError.
        QFile f(released);
        f.open(QIODevice::WriteOnly);
    });
    // The click returns only when the confirm is finished. No check stands between starting the
    // thread and join, because an early return would destroy a joinable thread and end the
    // program. otherNo and otherError are read only after the join.
    w.cmdCheck->click();
    other.join();

    QVERIFY2(!otherNo.isEmpty(), qPrintable(otherError));
    const QStringList answers = calls(QStringLiteral("YsdaCheck"));
    QVERIFY(!answers.isEmpty());
    // The first check is the audit before the sale. "released" shows that it ended because the
    // other counter had finished selling.
    QCOMPARE(answers.first(), QStringLiteral("YsdaCheck|released"));
    // An answer without a pharmacist records an empty one.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("SF")));
    QVERIFY(no != otherNo);
    // Both bills must be stored and carry a checker, hence 2.
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo IN (?, ?) AND CheckerID <> ''"),
                                    {no, otherNo}).toInt(),
             2);
}

// The number a new bill is audited under is the number it is stored under,
// however many confirms it takes; the next bill gets a number of its own.
void TstSaleAudit::auditedNumberKeptForItsBill()
{
    RetailFixture::signIn();
    gStation = StationInfo();
    gStation.MediCf = 1;
    gStation.RetailStock = QStringLiteral("01-一号柜");
    Connection &c = m_store->conn();
    auto sales = [&] { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo <> ?"), {m_formNo}).toInt(); };
    // The number of each audit (not of the records after a sale), in order.
    auto auditedNos = [&] {
        QStringList out;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        // A YsdaClear line opens a group, and its first CheckRx2 line gives the bill number. Clear
        // 3, two lines of bill A, Clear 4, one line of A yields A once: the second line is
        // skipped, and so is the record after the sale.
        bool audit = false, first = false;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('|'));
            if (fields.first() == QStringLiteral("YsdaClear")) {
                audit = fields.value(1) == QStringLiteral("3");
                first = true;
            } else if (fields.first() == QStringLiteral("CheckRx2") && audit && first) {
                out << fields.value(1);
                first = false;
            }
        }
        return out;
    };

    Msg::Script script;
    frmSaleForm w;
    putPrescriptionLine(w);
    setAnswer(QStringLiteral("1"));
    w.cmdCheck->click();
    QVERIFY(script.texts().contains(QStringLiteral("处方审核未通过，请重新确认！")));
    // The refused bill was audited under a number, yet nothing was stored.
    QCOMPARE(sales(), 0);
    const QString first = auditedNos().value(0);
    QVERIFY(first.startsWith(QStringLiteral("SF")));
    // Tried again: audited and stored under the same number.
    setAnswer(QStringLiteral("0"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.txtFormNo->text(), first);
    // Two audits under one number, the refused one and the one that passed.
    QCOMPARE(auditedNos(), (QStringList{first, first}));
    QCOMPARE(sales(), 1);

    // A refused bill given up: the next one is audited and stored under a new number.
    w.cmdNew->click();
    putPrescriptionLine(w);
    setAnswer(QStringLiteral("1"));
    script.clear();
    w.cmdCheck->click();
    // Index 2 is the third audit so far, after the two of the first bill.
    const QString refused = auditedNos().value(2);
    QVERIFY(refused != first);
    // The bill is not saved, so cmdNew asks about it; No gives it up, and state 1 confirms that
    // the window is ready for a new one.
    script.answer(Msg::AnsNo);
    w.cmdNew->click();
    QCOMPARE(w.state(), 1);
    putPrescriptionLine(w);
    setAnswer(QStringLiteral("0"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString second = w.txtFormNo->text();
    QVERIFY(second != first && second != refused);
    QCOMPARE(auditedNos().value(3), second);
    QCOMPARE(sales(), 2);

    // Stock taken by another counter while the pharmacist looked: the sale is
    // refused for short stock, and goes through later under its audited number.
    w.cmdNew->click();
    // Two are wanted this time, so the 7 sold elsewhere from the same batch leave too few.
    putPrescriptionLine(w, "2");
    const QString released = m_store->env.file(QStringLiteral("released"));
    qputenv("CORVALIS_YS_WAIT_FILE", released.toUtf8());
    const auto cleanupWait = qScopeGuard([] { qunsetenv("CORVALIS_YS_WAIT_FILE"); });
    QString otherNo, otherError;
    std::thread other([&] {
        // Four audits are logged by now, so a fifth entry means this bill is with the pharmacist.
        // Selling earlier would let the window see the short stock before its audit.
        for (int i = 0; i < 250 && auditedNos().size() < 5; ++i)
            QThread::msleep(20);
        sellOnOtherCounter(m_store->db.values(), QStringLiteral("1003"), "3.33", "7", otherNo, otherError);
        QFile f(released);
        f.open(QIODevice::WriteOnly);
    });
    script.clear();
    w.cmdCheck->click();
    other.join();
    // Cleared before the retry, so that its check does not depend on the wait file. The guard
    // covers the early returns above, and clearing twice does no harm.
    qunsetenv("CORVALIS_YS_WAIT_FILE");
    QVERIFY2(!otherNo.isEmpty(), qPrintable(otherError));
    // The first and second bills and the other counter's sale; the window's own third bill is not
    // among them.
    QCOMPARE(sales(), 3);
    const QString third = auditedNos().value(4);
    QVERIFY(third != otherNo);
    // The window shows no number for a bill that was not stored, although it keeps the audited one
    // for the next try.
    QVERIFY(w.txtFormNo->text().isEmpty());
    // Five more cover the two wanted, whatever the other sale left.
    StoreFixture::addStock(c, QStringLiteral("01"), QStringLiteral("1003"), QStringLiteral("B1"), RetailFixture::m("5"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.txtFormNo->text(), third);
    // The retry is audited again, under the same number as before.
    QCOMPARE(auditedNos().value(5), third);
    QCOMPARE(sales(), 4);
}

// The tests open a real window, so the main function must create a widget application. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstSaleAudit)
#include "tst_sale_audit.moc"
