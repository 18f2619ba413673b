// The chain between the head office and a branch under random work, on both
// engines and on mixed ones: random packaging rules (2 to 4 levels, factors
// 2 to 200, any level the base), random requisitions (some asking for part
// of a smallest unit, which is refused), transfers filled from them (whole or
// in part) or typed, confirmations (some dying between the two commits, some
// failing before this store's commit), voids, repairs and branch returns
// confirmed by the head office. A fixed seed and a bounded number of steps.
// Afterwards, once the repair road has run and what is on the way has been
// received: the chain holds each drug's opening stock in smallest units,
// nothing was received twice, no voided transfer is in any store's stock,
// every requisition counts exactly what its checked transfers sent, no mark
// or owed flag is left, and no quantity holds part of a smallest unit.
#include "ChainStores.h"
#include "FdTransferServer.h"
#include "TransferFill.h"

#include <QRandomGenerator>
#include <QtTest>
#include <map>

using StoreFixture::m;
using namespace ChainStores;

namespace {
constexpr int Drugs = 3;
constexpr int Steps = 150;
// Opening stock is put into Room02 at the head office, and typed transfers are taken from it.
// Room05 is the branch location each transfer line is sent to. A branch return runs the other way,
// out of Room05 and back to Room02.
const QString Room02 = QStringLiteral("02");
const QString Room05 = QStringLiteral("05");
const QString Operator = QStringLiteral("0001");

// One drug's packaging rule, with levels counted from 0 for the smallest unit. The first factor
// has to be 1, because per() skips it.
struct Rule {
    QVector<int> factors;   // units of the level below in one unit of each level (level 1: 1)
    // Index into factors, so from 0 to size - 1, while the Levels column written by addDrug counts
    // from 1.
    int base = 0;
    // Smallest units in one unit of the level, as the product of the factors up to it. With
    // factors 1, 12, 10 the levels give 1, 12 and 120.
    Money per(int level) const
    {
        Money p = Money::fromInt(1);
        for (int i = 1; i <= level; ++i)
            p = p * factors.at(i);
        return p;
    }
};

// Levels 0 to 3 give L1 to L4. The Chain constructor inserts just these four units, so a rule with
// more levels would need more of them there.
QString unitOf(int level)
{
    return QStringLiteral("L%1").arg(level + 1);
}

QString drugOf(int d)
{
    return QStringLiteral("P%1").arg(d);
}

// The remainder is taken on the raw fixed-point integer, so the test is exact: 37.5 leaves half of
// Scale and fails, 37 leaves 0.
bool whole(Money q)
{
    return q.raw() % Money::Scale == 0;
}

// A drug of its own rule in a store, kept by batch, priced in each unit.
void addDrug(Connection &c, int d, const Rule &r)
{
    const QString id = drugOf(d);
    const QString ruleId = QStringLiteral("R") + id;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("规则") + id});
    // Each level gets one row of the rule and one row of prices. Prices grow with per(i), so a
    // smallest unit costs the same in whatever unit it is sold: a unit of 120 has a sale price of
    // 2.40 and a batch price of 1.20.
    for (int i = 0; i < r.factors.size(); ++i) {
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)"),
               {ruleId, unitOf(i), i + 1, Money::fromInt(r.factors.at(i)).toStored(), i == r.base ? 1 : 0});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {id, unitOf(i), (r.per(i) * m("0.02")).toStored(), (r.per(i) * m("0.01")).toStored(),
                (r.per(i) * m("0.01")).toStored(), (r.per(i) * m("0.01")).toStored()});
    }
    const int top = int(r.factors.size()) - 1;
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, Spec, UnitConvertID, DefaultUnit, MinUnitID, "
                          "BaseUnitID, MaxUnitID, BatchSale, LsGz) VALUES (?, ?, 'F1', ?, '1g', ?, ?, ?, ?, ?, 1, '05')"),
           {id, QStringLiteral("药品") + id, QStringLiteral("YP") + id, ruleId, unitOf(r.base), unitOf(0), unitOf(r.base),
            unitOf(top)});
}

// Drives both stores through one random history and judges the result. The order is fixed: the
// constructor seeds the stores and notes the opening stock, run() does the work, settle() brings
// in what is still on the way, and verify() compares. Quantities are compared in smallest units,
// since bills may use any level of a rule.
class Chain {
public:
    Chain(Stores &s, quint32 seed) : m_s(s), m_rng(seed)
    {
        for (Connection *c : {&s.head, &s.branch})
            for (int i = 0; i < 4; ++i)
                c->exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
                        {unitOf(i), QStringLiteral("级%1").arg(i + 1)});
        // Both stores get the same rule for a drug, so a smallest unit means the same amount on
        // either side. Only the head office gets stock here.
        for (int d = 0; d < Drugs; ++d) {
            Rule r;
            r.factors << 1;
            // bounded(3) gives 0 to 2, so a rule has 2 to 4 levels; below, bounded(199) gives 0 to
            // 198, so a factor lies between 2 and 200.
            const int levels = 2 + int(m_rng.bounded(3));
            for (int i = 1; i < levels; ++i)
                r.factors << 2 + int(m_rng.bounded(199));
            r.base = int(m_rng.bounded(levels));
            m_rules << r;
            addDrug(s.head, d, r);
            addDrug(s.branch, d, r);
            // Two batches at the head office, some whole largest units each.
            for (const QString &batch : {QStringLiteral("B1"), QStringLiteral("B2")}) {
                Transaction t(s.head);
                // Stock is entered in the largest unit, 5 to 24 of it. With factors 1, 12, 10, a
                // batch of 7 becomes 840 smallest units.
                StockLedger(s.head).add(StockLine{Room02, drugOf(d), batch, QDate(2028, 6, 30),
                                                  Money::fromInt(5 + m_rng.bounded(20)), unitOf(levels - 1)});
                t.commit();
            }
            // Noted after both batches are in and before any bill is written; verify() compares
            // the chain's stock with this figure.
            m_opening << s.chainPieces(drugOf(d));
        }
    }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            // One of eight equal draws. Confirmation holds two of them, and the last one retries
            // the flags still owed to the head office.
            switch (m_rng.bounded(8)) {
            case 0: requisition(); break;
            case 1: fill(); break;
            case 2: typed(); break;
            case 3:
            case 4: confirm(); break;
            case 5: voidOne(); break;
            case 6: branchReturn(); break;
            default: FdAcTransServer::retryFlagsDue(m_s.branch, m_s.head, HeadOffice, Branch); break;
            }
        }
    }

    // The repair road, then everything on the way received.
    void settle()
    {
        // This runs before the query below, which picks transfers by an empty FdCheckFlag, so a
        // transfer flagged by now is not confirmed again. Unlike confirm(), the query does not
        // leave out transfers that already carry an AcFormNo.
        FdAcTransServer::browseTransfers(m_s.branch, &m_s.head, HeadOffice, Branch);
        const RowSet waiting = m_s.head.query(QStringLiteral("SELECT TransFormNo FROM FdTransForm WHERE CheckerID <> '' "
                                                             "AND ZfFlag = 0 AND FdCheckFlag = '' ORDER BY TransFormNo"));
        // With no fault injected, each transfer still waiting has to end as Checked.
        for (int i = 0; i < waiting.count(); ++i)
            QCOMPARE(int(confirmOne(waiting.value(i, 0).toString().trimmed(), 0)), int(FdAcTransServer::Outcome::Checked));
        // Returns that branchReturn() already handed over are skipped inside receiveReturn().
        for (const QString &no : m_returns)
            receiveReturn(no);
    }

    void verify()
    {
        Stores &s = m_s;
        // Transfers and returns only move goods, so once nothing is on the way the chain must hold
        // the opening figure exactly.
        for (int d = 0; d < Drugs; ++d)
            QCOMPARE(s.chainPieces(drugOf(d)), m_opening.at(d));
        // Each transfer: flagged with one checked confirmation booked once,
        // or voided with none and its own bookings back to nothing.
        const RowSet transfers = s.head.query(QStringLiteral("SELECT TransFormNo, ZfFlag, FdCheckFlag, AcMark FROM FdTransForm "
                                                             "WHERE CheckerID <> ''"));
        int voided = 0;
        for (int i = 0; i < transfers.count(); ++i) {
            const QString no = transfers.value(i, 0).toString().trimmed();
            // Tested before the voided and confirmed cases part, because a mark may be left on
            // neither.
            QCOMPARE(transfers.value(i, 3).toString().trimmed(), QString());
            const RowSet acs = s.branch.query(QStringLiteral("SELECT ACFormNo FROM FdAcTransform WHERE TransFormNo = ? "
                                                             "AND FdCheckFlag <> ''"),
                                              {no});
            if (transfers.value(i, 1).toInt() != 0) {
                ++voided;
                QCOMPARE(acs.count(), 0);
                // A void has to bring the transfer's bookings to a net of zero. SUM over no rows
                // is NULL, so COALESCE lets a transfer without bookings count as zero too.
                QCOMPARE(Money::fromStored(s.head.scalar(QStringLiteral("SELECT COALESCE(SUM(MinQuan), 0) FROM StockBooking "
                                                                        "WHERE BillKind = 25 AND FormNo = ?"),
                                                         {no})),
                         Money());
                continue;
            }
            QCOMPARE(transfers.value(i, 2).toString().trimmed(), QStringLiteral("1"));
            QCOMPARE(acs.count(), 1);
            const QString ac = acs.value(0, 0).toString().trimmed();
            // One booking is expected for each confirmation line. A bill of 3 lines booked twice
            // would show 6 bookings against 3 lines.
            QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = 26 AND FormNo = ?"), {ac})
                         .toInt(),
                     s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransformdetail WHERE ACFormNo = ?"), {ac}).toInt());
        }
        QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE FlagDue = 1")).toInt(), 0);
        // Each requisition counts what its checked, unvoided transfers sent.
        const RowSet reqs = s.head.query(QStringLiteral("SELECT FdOrderFormNO, MediID, MinJhQuan FROM FdAcOrderFormDetail"));
        // fill() stores the requisition number in the transfer's Memo, and that links the two
        // here. A requisition nothing was sent for sums to 0 through COALESCE, so its MinJhQuan
        // must be 0 as well.
        for (int i = 0; i < reqs.count(); ++i)
            QCOMPARE(Money::fromStored(reqs.value(i, 2)),
                     Money::fromStored(s.head.scalar(
                         QStringLiteral("SELECT COALESCE(SUM(D.MinConvert), 0) FROM FdTransFormDetail D INNER JOIN FdTransForm F "
                                        "ON F.TransFormNo = D.TransFormNo WHERE F.Memo = ? AND D.MediID = ? "
                                        "AND F.CheckerID <> '' AND F.ZfFlag = 0"),
                         {reqs.value(i, 0), reqs.value(i, 1)})));
        // No part of a smallest unit anywhere.
        const QList<QPair<Connection *, QString>> columns{
            {&s.head, QStringLiteral("SELECT MinConvert FROM Stock")},
            {&s.branch, QStringLiteral("SELECT MinConvert FROM Stock")},
            {&s.head, QStringLiteral("SELECT MinConvert FROM FdTransFormDetail")},
            {&s.branch, QStringLiteral("SELECT MinConvert FROM FdTransFormDetail")},
            {&s.branch, QStringLiteral("SELECT MinConvert FROM FdAcTransformdetail")},
            {&s.branch, QStringLiteral("SELECT MinTHQuan FROM FdAcTransformdetail")},
            {&s.head, QStringLiteral("SELECT MinConvert FROM FdAcOrderFormDetail")},
            {&s.head, QStringLiteral("SELECT MinJhQuan FROM FdAcOrderFormDetail")}};
        // The query text doubles as the failure message, so a failure names the table and column
        // that hold the fraction.
        for (const auto &[c, sql] : columns) {
            const RowSet rs = c->query(sql);
            for (int i = 0; i < rs.count(); ++i)
                QVERIFY2(whole(Money::fromStored(rs.value(i, 0))), qPrintable(sql));
        }
        // These counts are only reported, not checked. They show how much of each kind of work a
        // seed reached.
        qInfo("%d transfers (%d voided), %d returns, %d requisitions; %d confirmations died between the commits",
              int(transfers.count()), voided, int(m_returns.size()), m_reqNo, m_diedBetween);
    }

private:
    QString number(const char *prefix, const QString &store)
    {
        // Prefix, a date-like part and a sequence: 20 characters with the store.
        const QString seq = QStringLiteral("%1").arg(++m_no, 7, 10, QLatin1Char('0'));
        return QLatin1String(prefix) + QStringLiteral("2026121") + seq + store;
    }

    // A random whole quantity of at most `pieces` smallest units, in a random
    // unit of the rule: (level, quantity in it); level -1 when none fits.
    QPair<int, Money> someOf(const Rule &r, Money pieces)
    {
        const int level = int(m_rng.bounded(r.factors.size()));
        // Starts at the drawn level and steps down until at least one unit fits. With factors 1,
        // 12, 10 and 50 pieces, level 2 fits 0 times and level 1 fits 4 times, so 1 to 4 units of
        // 12 are drawn.
        for (int l = level; l >= 0; --l) {
            // Both raw values carry the same scale, so it cancels and the integer division rounds
            // down; the quantity drawn can't exceed `pieces`.
            const qint64 fit = pieces.raw() / r.per(l).raw();
            if (fit >= 1)
                return {l, Money::fromInt(1 + qint64(m_rng.bounded(quint32(std::min<qint64>(fit, 50)))))};
        }
        // Reached when less than one smallest unit is there, as with a batch already used up.
        // Callers must test for the negative level before using it.
        return {-1, Money()};
    }

    void requisition()
    {
        const int d = int(m_rng.bounded(Drugs));
        const Rule &r = m_rules.at(d);
        const int level = int(m_rng.bounded(r.factors.size()));
        Money q = Money::fromInt(1 + m_rng.bounded(4));
        if (m_rng.bounded(4) == 0)
            q += m("0.5");   // sometimes part of a unit: refused when no whole number of smallest units
        const QString no = number("FO", Branch);
        bool stored = true;
        // Header, line and check share one transaction, so a refusal at any of them means the
        // commit is not reached.
        try {
            Transaction t(m_s.branch);
            Procedures::call(m_s.branch, QStringLiteral("hsp_FdOrderFormAdd"), {no, QStringLiteral("0002"), Branch, QString(), 1, 0});
            Procedures::call(m_s.branch, QStringLiteral("hsp_FdOrderFormDetailAdd"),
                             {no, drugOf(d), unitOf(level), QVariant::fromValue(q), QStringLiteral("0002"), 0, QString(),
                              QVariant::fromValue(m("1"))});
            Procedures::call(m_s.branch, QStringLiteral("hsp_FdOrderFormCheck"), {no, QStringLiteral("0002"), 0});
            t.commit();
        } catch (const DbError &) {
            stored = false;
        }
        // The expected answer is worked out here from the rule alone: 2.5 units of 12 make 30
        // pieces and must be stored, 2.5 units of 15 make 37.5 and must be refused. At level 0 a
        // half is always refused. A DbError for another reason fails here too.
        QCOMPARE(stored, whole(q * r.per(level)));
        if (!stored)
            return;
        ++m_reqNo;
        copyRows(m_s.branch, QStringLiteral("FdOrderForm"), m_s.head, QStringLiteral("FdAcOrderForm"),
                 QStringLiteral("FdOrderFormNo"), no);
        copyRows(m_s.branch, QStringLiteral("FdOrderFormDetail"), m_s.head, QStringLiteral("FdAcOrderFormDetail"),
                 QStringLiteral("FdOrderFormNO"), no);
        // Added only once the rows are at the head office, where fill() reads them. Entries are
        // not removed, so a requisition filled in part can be drawn again.
        m_requisitions << no;
    }

    // Filled by position in fill() and typed(). Four of the members are strings, so a changed
    // order would still compile and put values into the wrong columns.
    struct Line {
        QString mediId, batchNo, unitId, fromStockId;
        Money quantity;
    };

    // Writes and checks a transfer in one transaction and turns a refusal into false. The memo is
    // the requisition number, or empty for a typed transfer.
    bool saveAndCheck(const QString &no, const QString &memo, const QVector<Line> &lines)
    {
        try {
            Transaction t(m_s.head);
            Procedures::call(m_s.head, QStringLiteral("hsp_FdTransFormAdd"),
                             {no, QString(), HeadOffice, Branch, memo, 1, 0, Operator, QVariant::fromValue(Money()), QString()});
            for (const Line &l : lines)
                Procedures::call(m_s.head, QStringLiteral("hsp_FDTransFormDetailAdd"),
                                 {no, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(l.quantity), 0, Operator,
                                  QVariant::fromValue(m("2")), QVariant::fromValue(m("1")), QVariant::fromValue(m("0.5")),
                                  QStringLiteral("2028-06-30"), Room05, l.fromStockId});
            Procedures::call(m_s.head, QStringLiteral("hsp_FDTransFormCheck"), {no, memo, 0, Operator, 1});
            t.commit();
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

    // A requisition filled as the transfer window fills it, whole or in part.
    void fill()
    {
        if (m_requisitions.isEmpty())
            return;
        const QString req = m_requisitions.at(int(m_rng.bounded(m_requisitions.size())));
        const std::vector<TransferFillLine> lines = TransferFill::fillFromRequisition(m_s.head, req, Branch, 0, 0);
        QVector<Line> out;
        for (const TransferFillLine &l : lines) {
            // A line offered must be whole in smallest units, and its quantity times perUnit must
            // give quantityMin exactly, so nothing is lost to rounding whichever unit the bill
            // then uses.
            QVERIFY(whole(l.quantityMin));
            QVERIFY(!l.perUnit.isZero());
            QCOMPARE(l.quantity * l.perUnit, l.quantityMin);
            // One line in three is cut to between 1 and the full quantityMin. The part counts
            // smallest units, so the line's unit changes to MinUnitID with it.
            if (m_rng.bounded(3) == 0) {
                // Part of it, in smallest units.
                const Money part = Money::fromInt(1 + qint64(m_rng.bounded(quint32(l.quantityMin.raw() / Money::Scale))));
                out.push_back({l.mediId, l.batchNo, m_s.head.scalar(QStringLiteral("SELECT MinUnitID FROM MediInfo WHERE MediID = ?"),
                                                                    {l.mediId}).toString(),
                               l.fromStockId, part});
            } else {
                out.push_back({l.mediId, l.batchNo, l.unitId, l.fromStockId, l.quantity});
            }
        }
        // The result is not tested: a refused bill leaves no transfer, and verify() judges those
        // that were stored.
        if (!out.isEmpty())
            saveAndCheck(number("FD", HeadOffice), req, out);
    }

    void typed()
    {
        const int d = int(m_rng.bounded(Drugs));
        const QString batch = m_rng.bounded(2) ? QStringLiteral("B1") : QStringLiteral("B2");
        const Money have = Money::fromStored(m_s.head.scalar(
            QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {Room02, drugOf(d), batch}));
        const auto [level, q] = someOf(m_rules.at(d), have);
        // The quantity came from the stock of this very batch and can't exceed it, so a refusal
        // here is a failure. Level -1 means the batch is used up and no bill is written.
        if (level >= 0)
            QVERIFY(saveAndCheck(number("FD", HeadOffice), QString(), {{drugOf(d), batch, unitOf(level), Room02, q}}));
    }

    // 0: no fault; otherwise the step at which the routine fails.
    FdAcTransServer::Outcome confirmOne(const QString &no, int failAt)
    {
        FdAcTransServer::AcBill b = AcTransFixture::billFrom(m_s.head, no);
        // The hook is called with the number of the step reached; throwing DbError from it stands
        // for a connection lost at that point.
        return FdAcTransServer::confirm(m_s.branch, &m_s.head, b, Branch, AcTransFixture::Checker, [failAt](int step) {
                   if (step == failAt)
                       throw DbError(QStringLiteral("连接中断"));
               })
            .outcome;
    }

    void confirm()
    {
        // The fixed row order matters: the random index must pick the same transfer for the same
        // seed, whatever order an engine returns rows in.
        const RowSet waiting = m_s.head.query(QStringLiteral("SELECT TransFormNo FROM FdTransForm WHERE CheckerID <> '' "
                                                             "AND ZfFlag = 0 AND FdCheckFlag = '' AND AcFormNo = '' ORDER BY TransFormNo"));
        if (waiting.isEmpty())
            return;
        const QString no = waiting.value(int(m_rng.bounded(waiting.count())), 0).toString().trimmed();
        const quint32 roll = m_rng.bounded(10);
        // Of ten rolls, 0 and 1 fail at step 4, 2 fails at step 2, 3 fails at step 1, and the
        // other six run through.
        const int failAt = roll < 2 ? 4 : roll < 3 ? 2 : roll < 4 ? 1 : 0;
        const FdAcTransServer::Outcome o = confirmOne(no, failAt);
        // Here the branch has booked the goods but the head office has not been flagged yet. This
        // is the state the retry in run() and the repair in settle() have to clear.
        if (failAt == 4 && o == FdAcTransServer::Outcome::CheckedFlagDue) {
            ++m_diedBetween;
            // The head office often tries to void such a transfer at once.
            if (m_rng.bounded(2))
                voidOne(no);
        }
    }

    // Voids the given transfer, or a random open one when no number is passed. The open ones may
    // include a transfer the branch has already booked.
    void voidOne(QString no = QString())
    {
        if (no.isEmpty()) {
            const RowSet open = m_s.head.query(QStringLiteral("SELECT TransFormNo FROM FdTransForm WHERE CheckerID <> '' "
                                                              "AND ZfFlag = 0 AND FdCheckFlag = '' ORDER BY TransFormNo"));
            if (open.isEmpty())
                return;
            no = open.value(int(m_rng.bounded(open.count())), 0).toString().trimmed();
        }
        // Marked at the source, or held here: the branch may have booked it.
        const bool markedOrHeld =
            !m_s.head.scalar(QStringLiteral("SELECT AcMark FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString().trimmed().isEmpty()
            || m_s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE TransFormNo = ? AND FdCheckFlag <> ''"), {no})
                       .toInt()
                   > 0;
        // refusal() gives an empty text when the call went through. Whether the transfer was
        // marked or held had to be read before this attempt, as a void may change it.
        const bool voided = TransferFixture::refusal([&] { TransferFixture::voidBill(m_s.head, no); }).isEmpty();
        // Only one direction is demanded: a marked or held transfer must not be voided. For the
        // others either result is accepted.
        if (markedOrHeld)
            QVERIFY2(!voided, qPrintable(no));
    }

    // Part of a received line goes back to the head office (in smallest units).
    void branchReturn()
    {
        const RowSet lines = m_s.branch.query(QStringLiteral(
            "SELECT D.ACFormNo, D.MediID, D.BatchNo, D.MinConvert - D.MinTHQuan FROM FdAcTransformdetail D "
            "INNER JOIN FdAcTransform A ON A.ACFormNo = D.ACFormNo WHERE A.FdCheckFlag <> '' "
            "AND D.MinConvert > D.MinTHQuan ORDER BY D.ACFormNo, D.DetailID"));
        if (lines.isEmpty())
            return;
        const int i = int(m_rng.bounded(lines.count()));
        const QString ac = lines.value(i, 0).toString().trimmed();
        const QString medi = lines.value(i, 1).toString().trimmed();
        const QString batch = lines.value(i, 2).toString().trimmed();
        const Money stock = Money::fromStored(m_s.branch.scalar(
            QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {Room05, medi, batch}));
        // A return is bounded by what its line has left and by what lies at Room05. With 30 left
        // and 20 in stock, 1 to 20 is drawn.
        const Money left = std::min(Money::fromStored(lines.value(i, 3)), stock);
        // Below one smallest unit there is no whole quantity to return.
        if (left < Money::fromInt(1))
            return;
        const Money q = Money::fromInt(1 + qint64(m_rng.bounded(quint32(left.raw() / Money::Scale))));
        const QString no = number("FD", Branch);
        try {
            Transaction t(m_s.branch);
            // From and to are swapped against saveAndCheck(), and the last argument names the
            // confirmation the goods came in on. The same number goes to the check below.
            Procedures::call(m_s.branch, QStringLiteral("hsp_FdTransFormAdd"),
                             {no, QString(), Branch, HeadOffice, QString(), 1, 0, Operator, QVariant::fromValue(Money()), ac});
            Procedures::call(m_s.branch, QStringLiteral("hsp_FDTransFormDetailAdd"),
                             {no, medi, batch,
                              m_s.branch.scalar(QStringLiteral("SELECT MinUnitID FROM MediInfo WHERE MediID = ?"), {medi}),
                              QVariant::fromValue(q), 0, Operator, QVariant::fromValue(m("0")), QVariant::fromValue(m("0")),
                              QVariant::fromValue(m("0")), QStringLiteral("2028-06-30"), Room02, Room05});
            Procedures::call(m_s.branch, QStringLiteral("hsp_FDTransFormCheck"), {no, ac, 0, Operator, 0});
            t.commit();
        } catch (const DbError &e) {
            // The quantity was within both bounds, so any refusal is a failure.
            QFAIL(qPrintable(e.text()));
        }
        // Listed only after the commit. Half of the returns are received at once; the rest stay on
        // the way, out of the branch's stock and not yet in the head office's, until settle().
        m_returns << no;
        if (m_rng.bounded(2))
            receiveReturn(no);
    }

    // The exchange brings the return to the head office, which confirms it.
    void receiveReturn(const QString &no)
    {
        // Both branchReturn() and settle() come here, and a second pass would copy and confirm the
        // same return again.
        if (m_received.contains(no))
            return;
        m_received << no;
        copyRows(m_s.branch, QStringLiteral("FdTransForm"), m_s.head, QStringLiteral("FdTransFormByFd"),
                 QStringLiteral("TransFormNo"), no);
        copyRows(m_s.branch, QStringLiteral("FdTransFormDetail"), m_s.head, QStringLiteral("FdTransFormByFdDetail"),
                 QStringLiteral("TransFormNo"), no, {QStringLiteral("DetailID")});
        // The bill is read from the rows just copied into the head office's own database, so
        // confirm() gets no source connection.
        FdAcTransServer::AcBill b = AcTransFixture::billFrom(m_s.head, no, true, Branch, HeadOffice);
        QCOMPARE(int(FdAcTransServer::confirm(m_s.head, nullptr, b, HeadOffice, AcTransFixture::Checker).outcome),
                 int(FdAcTransServer::Outcome::Checked));
    }

    // Not owned; the stores must outlive the chain.
    Stores &m_s;
    // The single source of random choices. A draw added, removed or moved shifts each later one,
    // so the same seed then plays a different history.
    QRandomGenerator m_rng;
    // Indexed by drug number, as is m_opening.
    QVector<Rule> m_rules;
    QVector<Money> m_opening;
    QStringList m_requisitions;
    QStringList m_returns;
    QStringList m_received;
    int m_no = 0;
    int m_reqNo = 0;
    int m_diedBetween = 0;
};
}

class TestBranchChainProperty : public QObject {
    Q_OBJECT
private slots:
    void randomWork_data();
    void randomWork();
};

void TestBranchChainProperty::randomWork_data()
{
    QTest::addColumn<QString>("engines");
    QTest::addColumn<quint32>("seed");
    // Each engine setup runs with both seeds, and the row name carries the seed, so a failing
    // history can be run again.
    for (const QString &e : engineNames())
        for (quint32 seed : {20261215u, 7u})
            QTest::addRow("%s, seed %u", qPrintable(e), seed) << e << seed;
}

void TestBranchChainProperty::randomWork()
{
    QFETCH(QString, engines);
    QFETCH(quint32, seed);
    if (needsServer(engines) && !testingPostgres())
        QSKIP("two engines need the server of CORVALIS_TEST_PG");
    TestEnv env;
    // Declared before the chain, which keeps a reference to it, so it is destroyed after the
    // chain.
    Stores s(enginesOf(engines));
    Chain chain(s, seed);
    chain.run(Steps);
    // A failed QCOMPARE or QVERIFY in a helper returns only from that helper, so the failure has
    // to be asked for here, before settling or verifying a broken history.
    if (QTest::currentTestFailed())
        return;
    chain.settle();
    if (QTest::currentTestFailed())
        return;
    chain.verify();
}

QTEST_GUILESS_MAIN(TestBranchChainProperty)
#include "tst_branch_chain_property.moc"
