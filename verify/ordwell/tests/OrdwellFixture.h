/*
 * Checks the audit library's answers, counters and queue through whatever engine a Backend
 * describes. Each case drives CYsCheck or an open handler, then reads the stored rows through the
 * back end's own queries and deciphers or unscrambles them, so the result does not rest on the
 * library's answer alone. setUpEnv has to run first, because counting needs the pass phrase. The
 * expected counters add up within a case, so its steps cannot be reordered freely, and several
 * cases need audit tables without rows from another case.
 */
#pragma once
// What the audit library's tests share on every engine: a back end that
// names the database (types, connection text, a way to write the store's
// tables and to read the audit tables), and the cases that must hold on each.
#include "AuditCodec.h"
#include "AuditWindowHook.h"
#include "LogFile.h"
#include "RegSettings.h"
#include "TestSupport.h"
#include "YsCheckImpl.h"

#include <QDate>
#include <QFile>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>

namespace OrdwellTest {
// The library reads this phrase from the settings, while the helpers decipher with the constant;
// the two must agree or the counters cannot be read.
const QByteArray Phrase = "phrase-of-this-test";
const QString Shop = QStringLiteral("1001");

// A back end on types 5 and 6 must set both: damagedCounter picks the handler to disturb by
// comparing auditType with 5.
struct Backend {
    int auditType = 3;
    int recordType = 4;
    QString ds, user, password;
    // Runs a statement on the store's tables (RecipeEthicals, apothecaryinfo).
    std::function<void(const QString &, const QVariantList &)> storeExec;
    // Reads rows of the audit tables.
    std::function<QList<QVariantList>(const QString &, const QVariantList &)> auditQuery;
    // Writes to the audit tables behind the library's back, which is how a counter gets damaged.
    std::function<void(const QString &, const QVariantList &)> auditExec;
    // A handler of this engine opened on the calling thread.
    std::function<std::unique_ptr<CAuditHandler>()> openHandler;
};

// Points the log at the test's own folder too, where logText looks for it.
inline void setUpEnv(TestEnv &env)
{
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    GetLogFile().setFolder(env.file(QStringLiteral("log")));
}

inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

inline QString logText(TestEnv &env)
{
    QFile f(env.file(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A..G of a shop's day, deciphered; empty when the row is missing.
inline QList<qint64> counters(Backend &b, const QString &shop, const QString &date = today())
{
    const auto rows = b.auditQuery(QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?"),
                                   {shop, date});
    QList<qint64> out;
    if (rows.isEmpty())
        return out;
    // A value that cannot be deciphered becomes -1, so a damaged counter is not mistaken for 0.
    const AuditCodec::CounterCipher c(Phrase);
    for (const QVariant &v : rows.first())
        out << c.decipher(v.toString()).value_or(-1);
    return out;
}

// Bill numbers are stored scrambled, and the same number always gives the same text, so the search
// value is scrambled as well.
inline int queueRows(Backend &b, const QString &sellNo)
{
    return int(b.auditQuery(QStringLiteral("SELECT SellNo FROM MessageQueue WHERE SellNo = ?"), {AuditCodec::scrambled(sellNo)}).size());
}

inline QList<QVariantList> queueLines(Backend &b, const QString &sellNo)
{
    // In the order of the drug codes as sold (the stored codes are scrambled).
    auto rows = b.auditQuery(QStringLiteral("SELECT GoodsPzwh, GoodsTym, GoodsCount, GoodsPrice, GoodsId FROM MessageQueueInfo "
                                            "WHERE SellNo = ?"),
                             {AuditCodec::scrambled(sellNo)});
    // The rows come without an order and their scrambled codes sort differently, so both codes are
    // unscrambled before they are compared.
    std::sort(rows.begin(), rows.end(), [](const QVariantList &x, const QVariantList &y) {
        QString a, c;
        AuditCodec::UnscrambleFromHex(a, x.value(4).toString());
        AuditCodec::UnscrambleFromHex(c, y.value(4).toString());
        return a < c;
    });
    // The drug code served only for sorting. What remains is approval number, name, quantity and
    // price, at positions 0 to 3.
    for (auto &r : rows)
        r.removeLast();
    return rows;
}

inline SaleLine line(const QString &bill, const QString &pzwh, const QString &id, const QString &name = QStringLiteral("阿莫西林胶囊"),
                     const QString &count = QStringLiteral("1"))
{
    return SaleLine{bill, QStringLiteral("2026-12-14 10:00:00"), pzwh, name, id, QStringLiteral("胶囊剂"),
                    QStringLiteral("0.25g*24"), QStringLiteral("盒"), count, QStringLiteral("12.5")};
}

// The blank before the bill number and those after the price are deliberate: the later comparisons
// only hold if CheckRx2 trims them.
inline void addLines(CYsCheck &y, const QList<SaleLine> &lines)
{
    for (const SaleLine &l : lines)
        y.CheckRx2(QStringLiteral(" ") + l.StoreNo, l.StoreDate, l.GoodsPzwh, l.GoodsTym, l.GoodsId, l.GoodsJx,
                   l.GoodsForm, l.GoodsUnit, l.GoodsCount, l.GoodsPrice + QStringLiteral("  "));
}

// Starts with YsdaClear, so one object can run many batches without carrying lines over.
inline QString runBatch(Backend &b, CYsCheck &y, int type, const QList<SaleLine> &lines)
{
    y.YsdaClear(type, b.ds, b.user, b.password, Shop, QStringLiteral("ZTC01"));
    addLines(y, lines);
    return y.YsdaCheck();
}

// The answer table, code by code.
inline void answerTable(Backend &b, TestEnv &env)
{
    // Makes this one approval number a prescription drug; the other numbers used below count as
    // plain.
    b.storeExec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, Memo, ETH_PZWH) VALUES (?, ?, ?)"),
                {QStringLiteral("RX1"), QStringLiteral("处方药"), QStringLiteral("国药准字H001")});
    CYsCheck y;
    QStringList shown;
    // Collects what would be shown to the user. The list must still be empty at the end, since
    // refusals such as 5, 7 and 8 are answers and not failures.
    y.setMessenger([&](const QString &t, bool) { shown << t; });

    QCOMPARE(runBatch(b, y, b.auditType, {}), QStringLiteral("11*+**+*"));
    QCOMPARE(runBatch(b, y, b.recordType, {}), QStringLiteral("7*+**+*"));
    QCOMPARE(runBatch(b, y, 0, {line(QStringLiteral("S0"), QStringLiteral("Z"), QStringLiteral("M0"))}), QString());
    QCOMPARE(runBatch(b, y, 7, {line(QStringLiteral("S0"), QStringLiteral("Z"), QStringLiteral("M0"))}), QString());

    // A sale without prescription lines: counted and queued at the audit,
    // counted again at the record.
    const QList<SaleLine> plain{line(QStringLiteral("XS001"), QStringLiteral("国药准字Z'9\\"), QStringLiteral("M1")),
                                line(QStringLiteral("XS001"), QString(), QStringLiteral("M2"), QStringLiteral("维C'片"))};
    QCOMPARE(runBatch(b, y, b.auditType, plain), QStringLiteral("0*+**+*"));
    // One audit of two lines: the third counter rises by 1 and the fourth by 2.
    QCOMPARE(counters(b, Shop), (QList<qint64>{0, 0, 1, 2, 0, 0, 0}));
    QCOMPARE(queueRows(b, QStringLiteral("XS001")), 1);
    const auto lines = queueLines(b, QStringLiteral("XS001"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0][0].toString(), AuditCodec::scrambled(QStringLiteral("国药准字Z'9\\")));
    QCOMPARE(lines[0][3].toString(), AuditCodec::scrambled(QStringLiteral("12.5")));
    // An empty approval number is stored empty, not as scrambled text.
    QCOMPARE(lines[1][0].toString(), QString());
    // The same lines a second time: the object keeps them.
    QCOMPARE(y.YsdaCheck(), QStringLiteral("0*+**+*"));
    // Counting adds up (1 + 1 audits, 2 + 2 lines), while the queue still holds the bill once with
    // its two lines.
    QCOMPARE(counters(b, Shop), (QList<qint64>{0, 0, 2, 4, 0, 0, 0}));
    QCOMPARE(queueRows(b, QStringLiteral("XS001")), 1);
    QCOMPARE(queueLines(b, QStringLiteral("XS001")).size(), 2);
    QCOMPARE(runBatch(b, y, b.recordType, plain), QStringLiteral("6*+**+*"));
    // The record adds 1 to the first counter, 2 lines to the second and, because they match the
    // queue, 2 to the fifth.
    QCOMPARE(counters(b, Shop), (QList<qint64>{1, 2, 2, 4, 2, 0, 0}));
    const QString log = logText(env);
    QVERIFY(log.contains(QStringLiteral("返回值:0*+**+*")));
    QVERIFY(log.contains(QStringLiteral("A:1 B:2 E:2 G:0")));
    QVERIFY(log.contains(QStringLiteral("C:1 D:2 F:0")));

    // A prescription sale: no audit window here, so nobody confirms it,
    // and nothing is counted or queued.
    const QList<SaleLine> rx{line(QStringLiteral("XS002"), QStringLiteral("国药准字H001"), QStringLiteral("M3")),
                             line(QStringLiteral("XS002"), QStringLiteral("Z"), QStringLiteral("M4"))};
    QCOMPARE(runBatch(b, y, b.auditType, rx), QStringLiteral("5*+**+*"));
    QCOMPARE(counters(b, Shop), (QList<qint64>{1, 2, 2, 4, 2, 0, 0}));
    QCOMPARE(queueRows(b, QStringLiteral("XS002")), 0);
    // The unconfirmed audit queued nothing, so the record finds no bill and counts nothing.
    QCOMPARE(runBatch(b, y, b.recordType, rx), QStringLiteral("7*+**+*"));
    QCOMPARE(counters(b, Shop), (QList<qint64>{1, 2, 2, 4, 2, 0, 0}));

    // Queued through the handler as the audit window does, then recorded.
    {
        auto h = b.openHandler();
        QVERIFY(h->AddMsgQueue(Shop, today(), QStringLiteral("110101199001011234"), QStringLiteral("张三"),
                               QStringLiteral("XS002"), rx));
    }
    QList<SaleLine> changed = rx;
    // A different quantity on one line is enough to turn the answer from 9 into 8.
    changed[1].GoodsCount = QStringLiteral("2");
    QCOMPARE(runBatch(b, y, b.recordType, changed), QStringLiteral("8*+**+*"));
    QCOMPARE(counters(b, Shop), (QList<qint64>{1, 2, 2, 4, 2, 0, 0}));
    QCOMPARE(runBatch(b, y, b.recordType, rx), QStringLiteral("9*+*张三*+*110101199001011234"));
    // From 1, 2 and 2 the sale adds one record, two lines and two matched lines, giving 2, 4 and
    // 4; its single prescription line makes the last counter 1.
    QCOMPARE(counters(b, Shop), (QList<qint64>{2, 4, 2, 4, 4, 0, 1}));
    // The identity card number reaches the log with its last four only.
    QVERIFY(!logText(env).contains(QStringLiteral("110101199001011234")));
    QVERIFY(logText(env).contains(QStringLiteral("返回值:9*+*张三*+***************1234")));

    // A window that confirms: its answer is passed on.
    setAuditWindowHook([](const AuditWindowRequest &r) {
        r.handler->CheckRecord(r.dpNo, today(), r.lineCount, r.recipeCount);
        return QStringLiteral("2*+*李四*+*A1234567");
    });
    QCOMPARE(runBatch(b, y, b.auditType, rx), QStringLiteral("2*+*李四*+*A1234567"));
    // The hook is shared by the whole process; left in place, it would answer for later cases that
    // expect no window.
    setAuditWindowHook({});
    QCOMPARE(counters(b, Shop), (QList<qint64>{2, 4, 3, 6, 4, 1, 1}));
    QVERIFY(shown.isEmpty());
}

// A damaged counter fails the operation and changes nothing.
inline void damagedCounter(Backend &b)
{
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    const QList<SaleLine> plain{line(QStringLiteral("XS010"), QStringLiteral("Z"), QStringLiteral("M1"))};
    QCOMPARE(runBatch(b, y, b.auditType, plain), QStringLiteral("0*+**+*"));
    b.auditExec(QStringLiteral("UPDATE AuditInfo SET D = ? WHERE DpNo = ?"), {QStringLiteral("00ff00ff00ff00ff"), Shop});
    // Takes the stored texts, not the deciphered values, so even a rewrite of an untouched counter
    // would show.
    const auto before = b.auditQuery(QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo"), {});
    QCOMPARE(runBatch(b, y, b.auditType, plain), QStringLiteral("10*+**+*"));
    QCOMPARE(shown, QStringList{QStringLiteral("数据库表AuditInfo错误!")});
    QCOMPARE(b.auditQuery(QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo"), {}), before);

    // Nor does an audit whose queue cannot be written: it counts nothing.
    CYsCheck z;
    shown.clear();
    z.setMessenger([&](const QString &t, bool) { shown << t; });
    // The two handlers have different types, so both sides are cast to their common base to fit
    // one expression.
    CAuditHandler &h = b.auditType == 5 ? static_cast<CAuditHandler &>(z.mySqlHandler())
                                         : static_cast<CAuditHandler &>(z.dbHandler());
    // Makes the writing of a sale line fail. Counting and queueing share a transaction, so the
    // count must vanish with the queue.
    h.injectLineFailure(1);
    const QString other = QStringLiteral("1002");
    z.YsdaClear(b.auditType, b.ds, b.user, b.password, other, QString());
    addLines(z, {line(QStringLiteral("XS011"), QStringLiteral("Z"), QStringLiteral("M1")),
                 line(QStringLiteral("XS011"), QStringLiteral("Z"), QStringLiteral("M2"))});
    QCOMPARE(z.YsdaCheck(), QStringLiteral("10*+**+*"));
    QCOMPARE(shown, QStringList{QStringLiteral("数据库表MessageQueueInfo出错!")});
    QCOMPARE(queueRows(b, QStringLiteral("XS011")), 0);
    const QList<qint64> none = counters(b, other);
    // Both outcomes are right: an engine may leave no row for the day or one whose counters are
    // all zero.
    QVERIFY2(none.isEmpty() || none == (QList<qint64>{0, 0, 0, 0, 0, 0, 0}), "the failed audit was counted");
    h.injectLineFailure(-1);
    // The object kept its lines, so the same call can be repeated once the cause is gone. It
    // reconnects, as the failure closed the connection, and counts the sale once.
    QCOMPARE(z.YsdaCheck(), QStringLiteral("0*+**+*"));
    QCOMPARE(counters(b, other), (QList<qint64>{0, 0, 1, 2, 0, 0, 0}));
    QCOMPARE(queueLines(b, QStringLiteral("XS011")).size(), 2);
}

// The counter rules of a new and of an existing day.
inline void counterRules(Backend &b)
{
    auto h = b.openHandler();
    // A blank shop or day is refused with 0, and the check below proves that no row was made for
    // it.
    QCOMPARE(h->CheckRecord(QStringLiteral("  "), today(), 3, 1), 0);
    QCOMPARE(h->CheckRecord(Shop, QStringLiteral(" "), 3, 1), 0);
    QVERIFY(b.auditQuery(QStringLiteral("SELECT DpNo FROM AuditInfo"), {}).isEmpty());
    QCOMPARE(h->CheckRecord(Shop, QStringLiteral("2026-12-14"), 3, 1), 1);
    QCOMPARE(counters(b, Shop, QStringLiteral("2026-12-14")), (QList<qint64>{0, 0, 1, 3, 0, 1, 0}));
    QCOMPARE(h->CheckRecord(Shop, QStringLiteral("2026-12-14"), 2, 0), 1);
    // The second audit adds to the first: 1 + 1 audits, 3 + 2 lines, 1 + 0 prescription lines.
    QCOMPARE(counters(b, Shop, QStringLiteral("2026-12-14")), (QList<qint64>{0, 0, 2, 5, 0, 1, 0}));
    QCOMPARE(h->SellRecord(QStringLiteral("1002"), QStringLiteral("2026-12-14"), 4, 4, 2), 1);
    QCOMPARE(counters(b, QStringLiteral("1002"), QStringLiteral("2026-12-14")), (QList<qint64>{1, 4, 0, 0, 4, 0, 2}));
    QCOMPARE(h->SellRecord(QStringLiteral("1002"), QStringLiteral("2026-12-14"), 1, 0, 0), 1);
    // A sale with no matched lines raises the first two counters, 1 + 1 and 4 + 1, and leaves the
    // matched count at 4.
    QCOMPARE(counters(b, QStringLiteral("1002"), QStringLiteral("2026-12-14")), (QList<qint64>{2, 5, 0, 0, 4, 0, 2}));
    // Without the pass phrase nothing is counted, and the reason is logged.
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString());
    // This handler counted successfully a moment ago, so the phrase must be read anew for each
    // count and not kept from the opening.
    QCOMPARE(h->CheckRecord(Shop, QStringLiteral("2026-12-14"), 1, 0), 0);
    QVERIFY(h->lastError().contains(QStringLiteral("口令")));
    // Put back for the cases that follow; the helper below deciphers with the constant and does
    // not need it.
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    QCOMPARE(counters(b, Shop, QStringLiteral("2026-12-14")), (QList<qint64>{0, 0, 2, 5, 0, 1, 0}));
}

// Two workstations count the first audits of a new day at once.
inline void twoWorkstationsCount(Backend &b, int each)
{
    // A day of its own has no row yet, so both threads may try to create the first one.
    const QString date = QStringLiteral("2031-01-01");
    QStringList errors;
    QMutex lock;
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t)
        threads << QThread::create([&] {
            // A database connection belongs to the thread that opened it, so each thread opens its
            // own, as two workstations would.
            auto h = b.openHandler();
            for (int i = 0; i < each; ++i)
                if (!h->CheckRecord(Shop, date, 1, 0)) {
                    // Both threads append to the one list, which is not protected by itself.
                    const QMutexLocker l(&lock);
                    errors << h->lastError();
                }
        });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // The threads use this function's variables by reference, so both must end before it goes
        // on to read the errors or returns.
        t->wait();
        delete t;
    }
    QCOMPARE(errors, QStringList());
    // With each = 50 both values must be 100; an update lost between reading and writing would
    // leave less.
    QCOMPARE(counters(b, Shop, date), (QList<qint64>{0, 0, 2 * each, 2 * each, 0, 0, 0}));
}

// The queue of a sale is written whole or not at all.
inline void queueIsWhole(Backend &b)
{
    auto h = b.openHandler();
    // The quote and the backslash would break a statement built by joining text.
    const QString bill = QStringLiteral("XS'\\020");
    const QList<SaleLine> first{line(bill, QStringLiteral("A'1"), QStringLiteral("M1")), line(bill, QStringLiteral("A\\2"), QStringLiteral("M2"))};
    const QList<SaleLine> second{line(bill, QStringLiteral("B1"), QStringLiteral("M1")), line(bill, QStringLiteral("B2"), QStringLiteral("M2")),
                                 line(bill, QStringLiteral("B3"), QStringLiteral("M3")), line(bill, QStringLiteral("B4"), QStringLiteral("M4"))};
    QVERIFY(h->AddMsgQueue(Shop, today(), QString(), QString(), bill, first));
    QVERIFY(h->AddMsgQueue(Shop, today(), QString(), QString(), bill, second));
    // Queueing a bill again replaces it: one row and the second sale's 4 lines, not 2 + 4.
    QCOMPARE(queueRows(b, bill), 1);
    QCOMPARE(queueLines(b, bill).size(), 4);
    QCOMPARE(queueLines(b, bill)[0][0].toString(), AuditCodec::scrambled(QStringLiteral("B1")));

    h->injectLineFailure(2);
    CAuditHandler::QueueFailure failure = CAuditHandler::QueueFailure::None;
    // The doubled list has four lines and fails while they are being written, after the old queue
    // would have been replaced; the checks below expect that queue to be back.
    QCOMPARE(h->AddMsgQueue(Shop, today(), QString(), QString(), bill, first + first, &failure), 0);
    QCOMPARE(int(failure), int(CAuditHandler::QueueFailure::Lines));
    h->injectLineFailure(-1);
    QCOMPARE(queueRows(b, bill), 1);
    QCOMPARE(queueLines(b, bill).size(), 4);

    // Quotes, backslashes and empty values are data.
    QVERIFY(h->AddMsgQueue(Shop, today(), QString(), QString(), bill, first));
    SaleLine probe = first[0];
    probe.GoodsPrice = QStringLiteral("999");   // never compared
    // The sale date does not take part in the match either, so the line is still found.
    probe.StoreDate.clear();
    int found = -1;
    QCOMPARE(h->IsHaveSellInfo(probe, found), 1);
    QCOMPARE(found, 1);
    // Approval number, name, quantity, form and unit are all empty here; an empty value must match
    // its stored counterpart and not drop out of the comparison as a null would.
    SaleLine empty = line(bill, QString(), QStringLiteral("M9"), QString(), QString());
    empty.GoodsJx.clear();
    empty.GoodsUnit.clear();
    QVERIFY(h->AddMsgQueue(Shop, today(), QString(), QString(), bill, {empty}));
    QCOMPARE(h->IsHaveSellInfo(empty, found), 1);
    QCOMPARE(found, 1);
    empty.GoodsUnit = QStringLiteral("' OR '1'='1");
    QCOMPARE(h->IsHaveSellInfo(empty, found), 1);
    // The call succeeds (1) but finds nothing (0), because the quoted text was compared as a value
    // and not run as a condition.
    QCOMPARE(found, 0);
    QString name, id;
    QCOMPARE(h->IsHaveSellNo(bill, name, id, found), 1);
    QCOMPARE(found, 1);
    QCOMPARE(h->IsHaveSellNo(QStringLiteral("' OR ''='"), name, id, found), 1);
    QCOMPARE(found, 0);
}
}
