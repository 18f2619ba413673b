// The purchasing procedures test their operator themselves, whatever the
// calling window tested: per procedure an unknown user, a disabled user and
// a user lacking the procedure's right are refused with nothing written; a
// user holding just that right goes through.
#include "ReturnFixture.h"
#include "SettleFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <functional>

using namespace SettleFixture;

namespace {
// Runs one purchasing procedure per test row as one of four users and judges the result by a row
// count. caseOf maps a procedure name to a Case: preparation done as the administrator, the call
// with the user still open, and a counting query with its argument. The test prepares first,
// counts, calls, then counts again, so rows written by the preparation don't blur the result. A
// refusal has to arrive as a DbError with the fixed text and leave the count alone; a granted call
// must raise it by exactly one.
const QString JH1 = QStringLiteral("JH202603020000011000");
// JH9 is the receipt that the receipt cases write or check themselves; JH1 is the checked source
// receipt behind the returns and settlements.
const QString JH9 = QStringLiteral("JH202603020000091000");
const QString TH9 = QStringLiteral("TH202603030000091000");
const QString JK1 = QStringLiteral("JK202603050000011000");
const QString JM1 = QStringLiteral("JM202603050000011000");

// A receipt of G01 (D003 batch B1, 10 盒 at 5.00 into K01), saved by the
// administrator; checked when asked.
void adminReceipt(Connection &c, const QString &no, bool checked)
{
    ReceiptFixture::Head h;
    h.formNo = no;
    // Ten boxes at 5.00 come to 50, the amount that the settlement cases below put in their
    // headers and lines.
    ReceiptFixture::save(c, h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("10"),
                                 QStringLiteral("K01")}});
    // A non-zero result is turned into an exception. Preparation runs outside the test's try
    // block, so a broken set-up can't pass for the refusal being tested.
    if (checked && ReceiptFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("receipt check failed"));
}

QVariantList jmHeader(const QString &user, int invoice)
{
    // The user is the eighth value and the invoice flag the last. That flag alone separates the
    // plain header case, which needs right 28, from the invoice case, which needs 61.
    return {JM1, JH1, QStringLiteral("G01"), m("50").toStored(), m("50").toStored(), Money().toStored(),
            Money().toStored(), user, QString(), -1, 1, 0, invoice};
}

// What a procedure needs before it runs (written by the administrator), its
// call by `user`, and the count that tells whether it wrote anything.
struct Case {
    // Runs before the first count, outside the try block, and must leave the counted state one
    // step short of what call is to produce.
    std::function<void(Connection &)> before;
    std::function<void(Connection &, const QString &user)> call;
    // Takes one placeholder, filled from writtenArg. For the checks and the reopening it filters
    // on a column as well, since those procedures change a row instead of adding one.
    QString written;
    QString writtenArg;
};

// Picks the case by comparing names one after another. The suffix "invoice" belongs to the test
// row only; both variants call the same procedure. A name that matches no branch falls through to
// the hsp_ClearJkFlag case at the end, so a new procedure needs its branch before that.
Case caseOf(const QString &proc)
{
    // Wraps a procedure name and an argument builder into a call that gets its user later. Both
    // are captured by value because the closure outlives caseOf; the name is kept as a pointer, so
    // it has to be a string literal or live as long.
    const auto run = [](const char *name, std::function<QVariantList(const QString &)> args) {
        return [name, args](Connection &c, const QString &user) { Procedures::call(c, QString::fromLatin1(name), args(user)); };
    };
    const auto none = [](Connection &) {};
    if (proc == QLatin1String("hsp_JHFormAdd"))
        return Case{none, run("hsp_JHFormAdd", [](const QString &u) {
                        return QVariantList{JH9, QString(), QStringLiteral("G01"), QString(), 0, u, QString(), 1, 0,
                                            QDateTime(QDate(2026, 3, 2), QTime(10, 0)), QStringLiteral("1"), QString(),
                                            QStringLiteral("公司进货")};
                    }),
                    QStringLiteral("SELECT COUNT(*) FROM JHForm WHERE JHFormNO = ?"), JH9};
    if (proc == QLatin1String("hsp_JHFormDetailAdd"))
        return Case{[](Connection &c) {
                        // A header with no lines, so the count of lines starts at 0 and the tested
                        // call makes it 1.
                        ReceiptFixture::Head h;
                        h.formNo = JH9;
                        ReceiptFixture::save(c, h, {});
                    },
                    run("hsp_JHFormDetailAdd", [](const QString &u) {
                        return QVariantList{JH9, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"),
                                            QDate(2027, 12, 31), m("5").toStored(), m("10").toStored(), u, 0,
                                            QStringLiteral("合格"), QStringLiteral("合格"), QStringLiteral("K01"),
                                            m("8").toStored()};
                    }),
                    QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ?"), JH9};
    if (proc == QLatin1String("hsp_JHFormCheck"))
        return Case{[](Connection &c) { adminReceipt(c, JH9, false); },
                    run("hsp_JHFormCheck", [](const QString &u) { return QVariantList{JH9, u, 0}; }),
                    QStringLiteral("SELECT COUNT(*) FROM JHForm WHERE JHFormNO = ? AND CheckerID <> ''"), JH9};
    if (proc == QLatin1String("hsp_THFormAdd"))
        return Case{[](Connection &c) { adminReceipt(c, JH1, true); },
                    run("hsp_THFormAdd", [](const QString &u) {
                        return QVariantList{TH9, JH1, QStringLiteral("G01"), QString(), 0, u, QString(), 1, 0};
                    }),
                    QStringLiteral("SELECT COUNT(*) FROM THForm WHERE THFormNO = ?"), TH9};
    const auto returnLine = [](const QString &u) {
        return QVariantList{TH9, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), QVariant::fromValue(m("5")),
                            QVariant::fromValue(m("10")), QVariant::fromValue(m("5")), QVariant::fromValue(m("1")), u, 0,
                            QStringLiteral("K01"), QStringLiteral("8")};
    };
    if (proc == QLatin1String("hsp_THFormDetailAdd"))
        return Case{[](Connection &c) {
                        // The receipt comes first because the return names it as its source. The
                        // return itself is saved without lines, leaving the line to the tested
                        // call.
                        adminReceipt(c, JH1, true);
                        ReturnFixture::save(c, TH9, JH1, {});
                    },
                    run("hsp_THFormDetailAdd", returnLine),
                    QStringLiteral("SELECT COUNT(*) FROM THFormDetail WHERE THFormNo = ?"), TH9};
    if (proc == QLatin1String("hsp_THFormCheck"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        ReturnFixture::save(c, TH9, JH1, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"),
                                                           m("5"), m("1"), QStringLiteral("K01")}});
                    },
                    run("hsp_THFormCheck", [](const QString &u) { return QVariantList{TH9, u, 0}; }),
                    QStringLiteral("SELECT COUNT(*) FROM THForm WHERE THFormNO = ? AND CheckerID <> ''"), TH9};
    const auto openReceipt = [](Connection &c) { adminReceipt(c, JH1, true); };
    if (proc == QLatin1String("Hsp_JkFormadd"))
        return Case{openReceipt, run("Hsp_JkFormadd", [](const QString &u) {
                        return QVariantList{JK1, QStringLiteral("G01"), m("50").toStored(), m("50").toStored(), 0, 0, u,
                                            QString(), 1, 0, QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
                    }),
                    QStringLiteral("SELECT COUNT(*) FROM JKForm WHERE JKFormNO = ?"), JK1};
    if (proc == QLatin1String("Hsp_JkFormDetailadd"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        saveJK(c, JK1, QStringLiteral("G01"), {});
                    },
                    run("Hsp_JkFormDetailadd", [](const QString &u) {
                        return QVariantList{JK1, JH1, m("50").toStored(), m("50").toStored(), 0, 0, u, 0};
                    }),
                    QStringLiteral("SELECT COUNT(*) FROM JKFormDetail WHERE JKFormNo = ?"), JK1};
    if (proc == QLatin1String("hsp_JKFormCheck"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("50"), m("50"), Money(), Money()}});
                    },
                    run("hsp_JKFormCheck", [](const QString &u) { return QVariantList{JK1, u, 0}; }),
                    QStringLiteral("SELECT COUNT(*) FROM JKForm WHERE JKFormNO = ? AND CheckerID <> ''"), JK1};
    if (proc == QLatin1String("hsp_jkmformadd"))
        return Case{openReceipt, run("hsp_jkmformadd", [](const QString &u) { return jmHeader(u, 0); }),
                    QStringLiteral("SELECT COUNT(*) FROM jkmform WHERE jkmformno = ?"), JM1};
    if (proc == QLatin1String("hsp_jkmformadd invoice"))
        return Case{openReceipt, run("hsp_jkmformadd", [](const QString &u) { return jmHeader(u, 1); }),
                    QStringLiteral("SELECT COUNT(*) FROM jkmform WHERE jkmformno = ?"), JM1};
    // The line carries no invoice flag, yet the two detail cases expect different rights, 28 and
    // 61. The difference has to come from the stored header, which is why each case writes its own
    // one first.
    const auto jmLine = [](const QString &u) {
        return QVariantList{JM1, QStringLiteral("D003"), QStringLiteral("B1"), m("50").toStored(), m("50").toStored(),
                            0, 0, -1, u, 0};
    };
    if (proc == QLatin1String("Hsp_JKmFormDetailAdd"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        saveJM(c, JM1, JH1, QStringLiteral("G01"), {});
                    },
                    run("Hsp_JKmFormDetailAdd", jmLine),
                    QStringLiteral("SELECT COUNT(*) FROM jkmformdetail WHERE jkmformno = ?"), JM1};
    if (proc == QLatin1String("Hsp_JKmFormDetailAdd invoice"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        Transaction t(c);
                        // Calls the procedure directly to set the header's invoice flag to 1, a
                        // value not passed to saveJM in the plain case, and commits it before the
                        // tested line is added.
                        Procedures::call(c, QStringLiteral("hsp_jkmformadd"), jmHeader(QStringLiteral("0001"), 1));
                        t.commit();
                    },
                    run("Hsp_JKmFormDetailAdd", jmLine),
                    QStringLiteral("SELECT COUNT(*) FROM jkmformdetail WHERE jkmformno = ?"), JM1};
    if (proc == QLatin1String("hsp_JKmFormCheck"))
        return Case{[](Connection &c) {
                        adminReceipt(c, JH1, true);
                        saveJM(c, JM1, JH1, QStringLiteral("G01"),
                               {{QStringLiteral("D003"), QStringLiteral("B1"), m("50"), m("50"), Money(), Money()}});
                    },
                    run("hsp_JKmFormCheck", [](const QString &u) { return QVariantList{JM1, u, 0}; }),
                    QStringLiteral("SELECT COUNT(*) FROM jkmform WHERE jkmformno = ? AND checkerid <> ''"), JM1};
    // hsp_ClearJkFlag: a settled receipt line opened again.
    return Case{[](Connection &c) {
                    adminReceipt(c, JH1, true);
                    // 40 and 10 together cover the full 50, so the checked settlement closes the
                    // receipt's one line and the count of lines with jkover = 0 drops to 0.
                    // Reopening the line brings it back to 1.
                    saveJK(c, JK1, QStringLiteral("G01"), {{JH1, m("50"), m("40"), Money(), m("10")}});
                    if (checkCmd(c, QStringLiteral("JKFormCheck"), JK1) != 0)
                        throw DbError(QStringLiteral("settlement check failed"));
                },
                run("hsp_ClearJkFlag", [](const QString &u) {
                    return QVariantList{JH1, QStringLiteral("D003"), QStringLiteral("B1"), u};
                }),
                QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ? AND jkover = 0"), JH1};
}

// A user of a group of its own with the given rights string.
void addUser(Connection &c, const QString &userId, const QString &rights, int enable)
{
    // The rights belong to the group, not the user. The group takes the user's id as its own id,
    // so changing one test user's rights can't touch another's.
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
           {userId, QStringLiteral("组") + userId, rights});
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, ?, ?, 'x', ?)"),
           {userId, QStringLiteral("用户") + userId, enable, userId});
}
}

class TestPurchasingOperator : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each data row, so the users and document numbers reused by the rows
    // don't collide.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        ReceiptFixture::seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void procedureTestsItsOperator_data();
    void procedureTestsItsOperator();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestPurchasingOperator::procedureTestsItsOperator_data()
{
    QTest::addColumn<QString>("proc");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("user");
    // The number is the one-based position of the right the procedure asks for. Fifteen entries
    // with four users each give 60 rows; a mismatch with the procedure shows up in the lacking and
    // granted rows.
    const QList<QPair<const char *, int>> procs{
        {"hsp_JHFormAdd", 7},          {"hsp_JHFormDetailAdd", 7},    {"hsp_JHFormCheck", 8},
        {"hsp_THFormAdd", 9},          {"hsp_THFormDetailAdd", 9},    {"hsp_THFormCheck", 10},
        {"Hsp_JkFormadd", 28},         {"Hsp_JkFormDetailadd", 28},   {"hsp_JKFormCheck", 29},
        {"hsp_jkmformadd", 28},        {"hsp_jkmformadd invoice", 61}, {"Hsp_JKmFormDetailAdd", 28},
        {"Hsp_JKmFormDetailAdd invoice", 61}, {"hsp_JKmFormCheck", 29}, {"hsp_ClearJkFlag", 28}};
    for (const auto &p : procs)
        for (const char *user : {"unknown", "disabled", "lacking", "granted"})
            QTest::addRow("%s: %s", p.first, user) << QString::fromLatin1(p.first) << p.second << QString::fromLatin1(user);
}

void TestPurchasingOperator::procedureTestsItsOperator()
{
    QFETCH(QString, proc);
    QFETCH(int, right);
    QFETCH(QString, user);
    Connection &c = m_store->conn();
    QString all(100, QLatin1Char('1'));
    QString allBut = all;
    // Positions count from one but the string from zero: right 7 is the character at index 6.
    allBut[right - 1] = QLatin1Char('0');
    QString only(100, QLatin1Char('0'));
    only[right - 1] = QLatin1Char('1');
    // The disabled user holds all rights, so only the Enable value 0 can cause the refusal. User
    // 0099, used for the unknown rows, is not added anywhere.
    addUser(c, QStringLiteral("0091"), all, 0);
    addUser(c, QStringLiteral("0092"), allBut, 1);
    addUser(c, QStringLiteral("0093"), only, 1);
    const QString id = user == QLatin1String("unknown")    ? QStringLiteral("0099")
                       : user == QLatin1String("disabled") ? QStringLiteral("0091")
                       : user == QLatin1String("lacking")  ? QStringLiteral("0092")
                                                           : QStringLiteral("0093");
    const Case k = caseOf(proc);
    k.before(c);
    const int before = c.scalar(k.written, {k.writtenArg}).toInt();
    QString refusal;
    try {
        k.call(c, id);
    } catch (const DbError &e) {
        refusal = e.text();
    }
    const int after = c.scalar(k.written, {k.writtenArg}).toInt();
    if (user == QLatin1String("granted")) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(after, before + 1);
    } else {
        // All three kinds of refusal give the same text with the user's id in it, for example
        // 用户[0092]没有此权限！！ for the lacking user, so the text doesn't tell why.
        QCOMPARE(refusal, QStringLiteral("用户[%1]没有此权限！！").arg(id));
        QCOMPARE(after, before);
    }
}

QTEST_MAIN(TestPurchasingOperator)
#include "tst_purchasing_operator.moc"
