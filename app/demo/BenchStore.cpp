/*
 * Fills an empty store database with made-up drugs, prices and stock, and then with a year of
 * bills, all derived from running numbers. generate comes first: it writes classes, units,
 * packaging rules, makers and warehouses, then the drugs that refer to them, then stock through
 * the ledger, in one transaction. generateHistory counts those drugs and turns the SQL templates
 * in kKinds into inserts that overNumbers runs in parts. The two share no state but the database,
 * and agree through the drug code formula and the room numbers 1 to 5.
 */
#include "BenchStore.h"
#include "DbError.h"
#include "DemoUtil.h"
#include "Money.h"
#include "StockLedger.h"

#include <QDate>

using namespace DemoUtil;

namespace {
// Name parts with their pinyin initials: a drug's name is one of each, so
// help codes share prefixes the way real catalogues do.
struct Part { const char *text; const char *initials; };
// The lengths of this table and the next two are the divisors in partsOf, so adding an entry
// renames nearly all drugs. 30, 30 and 10 entries give 9,000 combinations; drug 9,000 has the name
// and letters of drug 0 again.
const Part kFirst[] = {
    {"阿莫", "AM"}, {"头孢", "TB"}, {"布洛", "BL"}, {"奥美", "AM"}, {"氨溴", "AX"}, {"维生", "WS"},
    {"复方", "FF"}, {"盐酸", "YS"}, {"硝苯", "XB"}, {"氯雷", "LL"}, {"格列", "GL"}, {"阿奇", "AQ"},
    {"罗红", "LH"}, {"左氧", "ZY"}, {"诺氟", "NF"}, {"多潘", "DP"}, {"蒙脱", "MT"}, {"双歧", "SQ"},
    {"卡托", "KT"}, {"厄贝", "EB"}, {"辛伐", "XF"}, {"葡萄", "PT"}, {"碳酸", "TS"}, {"马来", "ML"},
    {"感冒", "GM"}, {"板蓝", "BL"}, {"连花", "LH"}, {"双黄", "SH"}, {"小柴", "XC"}, {"牛黄", "NH"},
};
const Part kSecond[] = {
    {"西林", "XL"}, {"克肟", "KW"}, {"芬缓", "FH"}, {"拉唑", "LZ"}, {"索", "S"},   {"素", "S"},
    {"甘草", "GC"}, {"地平", "DP"}, {"他定", "TD"}, {"齐特", "QT"}, {"霉素", "MS"}, {"沙星", "SX"},
    {"立酮", "LT"}, {"石", "S"},     {"杆菌", "GJ"}, {"普利", "PL"}, {"沙坦", "ST"}, {"他汀", "TT"},
    {"糖酸", "TS"}, {"钙", "G"},     {"氯", "L"},    {"清热", "QR"}, {"根", "G"},    {"清瘟", "QW"},
    {"连", "L"},     {"胡", "H"},     {"解毒", "JD"}, {"消炎", "XY"}, {"止咳", "ZK"}, {"健胃", "JW"},
};
const Part kForm[] = {
    {"片", "P"}, {"胶囊", "JN"}, {"颗粒", "KL"}, {"口服液", "KFY"}, {"缓释片", "HSP"},
    {"分散片", "FSP"}, {"肠溶片", "CRP"}, {"糖浆", "TJ"}, {"丸", "W"}, {"软膏", "RG"},
};
constexpr int kFirstN = static_cast<int>(std::size(kFirst));
constexpr int kSecondN = static_cast<int>(std::size(kSecond));
constexpr int kFormN = static_cast<int>(std::size(kForm));

// Four packaging rules; the unit codes of their levels, smallest first.
struct BenchRule { const char *id; const char *ladder; const char *units[4]; };
// Each rule needs one unit code per level of its ladder, because generate reads units[k] for every
// parsed level. The codes must be among the six that generate puts into MediUnit.
const BenchRule kRules[] = {
    {"B001", "片|板12|[盒]2|件100", {"01", "02", "03", "04"}},
    {"B002", "粒|[盒]24|件200", {"06", "03", "04", nullptr}},
    {"B003", "片|[瓶]100|件200", {"01", "05", "04", nullptr}},
    {"B004", "[盒]|件50", {"03", "04", nullptr, nullptr}},
};
// The history templates compute rooms as a number modulo 5 plus 1 directly in SQL, so a change
// here must be made there as well.
constexpr int kWarehouses = 5;

// generateHistory rebuilds this code in SQL, so both must keep the base 1000000.
QString mediIdOf(int i) { return QString::number(1000000 + i); }

// Reads i as a mixed-radix number: the first part changes with every drug, the second after 30
// drugs, the form after 900. Drug 31 gives 1, 1 and 0, which picks 头孢, 克肟 and 片. A negative i
// would index before the tables.
int partsOf(int i, int *second, int *form)
{
    const int first = i % kFirstN;
    *second = (i / kFirstN) % kSecondN;
    *form = (i / (kFirstN * kSecondN)) % kFormN;
    return first;
}
}

BenchStore::Codes BenchStore::codesOf(int i)
{
    int second = 0, form = 0;
    const int first = partsOf(i, &second, &form);
    Codes c;
    c.mediId = mediIdOf(i);
    c.helpWord1 = QString::fromUtf8(kFirst[first].initials) + QString::fromUtf8(kSecond[second].initials)
                  + QString::fromUtf8(kForm[form].initials);
    // The first digit is the value generate also stores in LsGz, the second runs from 0 to 4. Drug
    // 31 becomes 2, 1 and 000031, so 21000031; from drug 1,000,000 on the code grows longer.
    c.helpWord2 = QString::number(1 + i % 2) + QString::number(i % 5)
                  + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
    // Three fixed digits and nine from the number make twelve, which ean13 completes with the
    // check digit.
    c.helpWord3 = ean13(QStringLiteral("690") + QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0')));
    return c;
}

// Writes parent rows before the rows that name them. Nothing is kept unless the commit at the end
// is reached, so a failure halfway leaves no partial store.
BenchStore::Sizes BenchStore::generate(Connection &c, int drugs, int stockRows)
{
    if (drugs < 1 || stockRows < 0)
        throw DbError(QStringLiteral("基准库的规模无效。"));
    Transaction t(c);
    if (hasDrugs(c))
        throw DbError(QStringLiteral("药品表中已有数据，不能生成基准库。"));

    Sizes sizes;
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {QStringLiteral("01"), QStringLiteral("西药")});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {QStringLiteral("0101"), QStringLiteral("综合")});
    // Class codes nest by prefix: 0101 holds 010101 to 010120. Drugs are spread over these twenty
    // by i % 20 + 1, so this bound and that divisor must match.
    for (int k = 1; k <= 20; ++k)
        c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"),
               {QStringLiteral("0101%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("小类%1").arg(k)});
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES ('01', ?, 'P')"), {QStringLiteral("片剂")});
    const char *const units[][2] = {{"01", "片"}, {"02", "板"}, {"03", "盒"}, {"04", "件"}, {"05", "瓶"}, {"06", "粒"}};
    for (const auto &u : units)
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {QString::fromUtf8(u[0]), QString::fromUtf8(u[1])});
    // Filled in the order of kRules, so packs[r] and kRules[r] describe the same rule when the
    // drug loop picks both by r.
    std::vector<PackRule> packs;
    for (const BenchRule &r : kRules) {
        const std::vector<Level> levels = parseLadder(QString::fromUtf8(r.ladder));
        std::vector<QString> unitIds;
        for (size_t k = 0; k < levels.size(); ++k)
            unitIds.push_back(QString::fromUtf8(r.units[k]));
        insertRule(c, QString::fromUtf8(r.id), QString::fromUtf8(r.id), levels, unitIds);
        packs.push_back(packRule(levels));
    }
    // Drugs name their maker as i % factories in the same four-digit form, so the code exists:
    // drug 201 gets F0001.
    const int factories = 200;
    {
        BatchInsert f(c, QStringLiteral("Factory"),
                      {QStringLiteral("FactoryID"), QStringLiteral("FactoryName"), QStringLiteral("ShortName")});
        for (int k = 0; k < factories; ++k)
            f.add({QStringLiteral("F%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("制药厂%1").arg(k),
                   QStringLiteral("ZYC%1").arg(k)});
        f.flush();
    }
    for (int w = 0; w < kWarehouses; ++w)
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"),
               {QString::number(w + 1), QStringLiteral("库房%1").arg(w + 1), w < 4 ? w : 2});

    BatchInsert medi(c, QStringLiteral("MediInfo"),
                     {QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("LMediName"),
                      QStringLiteral("FactID"), QStringLiteral("HelpWord1"), QStringLiteral("HelpWord2"),
                      QStringLiteral("HelpWord3"), QStringLiteral("ClassID"), QStringLiteral("TypeID"),
                      QStringLiteral("Spec"), QStringLiteral("UnitConvertID"), QStringLiteral("DefaultUnit"),
                      QStringLiteral("BaseUnitID"), QStringLiteral("MinUnitID"), QStringLiteral("MaxUnitID"),
                      QStringLiteral("BaseCostPrice"), QStringLiteral("AllowNo"), QStringLiteral("LsGz")},
                     50);
    BatchInsert price(c, QStringLiteral("MediPriceInfo"),
                      {QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice"),
                       QStringLiteral("BatchPrice"), QStringLiteral("BatchPrice1"), QStringLiteral("BatchPrice2")});
    for (int i = 0; i < drugs; ++i) {
        int second = 0, form = 0;
        const int first = partsOf(i, &second, &form);
        const Codes code = codesOf(i);
        const int r = i % static_cast<int>(std::size(kRules));
        const BenchRule &rule = kRules[r];
        const PackRule &pack = packs[r];
        const int base = pack.indexOf(StockLedgerTypes::UnitLevel::Base);
        const int levels = pack.levelCount();
        const QString name = QString::fromUtf8(kFirst[first].text) + QString::fromUtf8(kSecond[second].text)
                             + QString::fromUtf8(kForm[form].text);
        // Base retail price between 2.00 and 99.99, deterministic per drug.
        const Money retail = Money::fromRaw((200 + (static_cast<qint64>(i) * 7919) % 9800) * 100);
        // The retail price is worked out in hundredths: drug 1 gives 200 + 7919 % 9800 = 8119, so
        // 81.19, and its cost is 0.7 of that, 56.833. As 7919 and 9800 share no factor, all 9,800
        // prices occur before one repeats. The 64-bit product matters from about drug 271,000 on,
        // where an int would overflow.
        medi.add({code.mediId, name, name, QStringLiteral("F%1").arg(i % factories, 4, 10, QLatin1Char('0')),
                  code.helpWord1, code.helpWord2, code.helpWord3,
                  QStringLiteral("0101%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')), QStringLiteral("01"),
                  QStringLiteral("%1mg*%2").arg(10 * (i % 50 + 1)).arg(pack.minPerBase().toString(0)),
                  QString::fromUtf8(rule.id), QString::fromUtf8(rule.units[base]),
                  QString::fromUtf8(rule.units[base]), QString::fromUtf8(rule.units[0]),
                  QString::fromUtf8(rule.units[levels - 1]), (retail * Money::fromRaw(7000)).toStored(),
                  QStringLiteral("国药准字H%1").arg(10000000 + i), QString::number(1 + i % 2)});
        for (int k = 0; k < levels; ++k) {
            // Scales the base price by the smallest units in this level against those in the base
            // level, multiplying first so that small units lose no precision. At the base level
            // drug 1 keeps 81.19, and the three batch prices, taken from the rounded value, are
            // 69.01, 73.07 and 77.13.
            const Money sale = (retail * pack.minPer(k) / pack.minPerBase()).rounded(2);
            price.add({code.mediId, QString::fromUtf8(rule.units[k]), sale.toStored(),
                       (sale * Money::fromRaw(8500)).rounded(2).toStored(),
                       (sale * Money::fromRaw(9000)).rounded(2).toStored(),
                       (sale * Money::fromRaw(9500)).rounded(2).toStored()});
        }
    }
    // Sends the rows still waiting in the batches before the counts are read and before stock is
    // booked for these drugs.
    medi.flush();
    price.flush();
    sizes.drugs = static_cast<int>(medi.written());
    sizes.priceRows = static_cast<int>(price.written());

    // Stock row k: drug k mod drugs, then warehouse and batch by how many
    // rows that drug already has, so every row has its own key.
    StockLedger ledger(c);
    const QDate firstExpiry(2027, 1, 1);
    constexpr int Chunk = 100000;
    std::vector<StockLine> lines;
    lines.reserve(static_cast<size_t>(std::min(Chunk, stockRows)));
    // j counts the rows the drug already has. With 100,000 drugs, row 700,002 is drug 2 with j =
    // 7: warehouse 7 % 5 + 1 = 3, batch B0002, expiry 261 days after the first date, quantity 1 +
    // 181 = 182. A drug fills all five warehouses before its batch number rises.
    for (int k = 0; k < stockRows; ++k) {
        const int i = k % drugs;
        const int j = k / drugs;
        StockLine l;
        l.stockId = QString::number(j % kWarehouses + 1);
        l.mediId = mediIdOf(i);
        l.batchNo = QStringLiteral("B%1").arg(j / kWarehouses + 1, 4, 10, QLatin1Char('0'));
        l.usefulDate = firstExpiry.addDays((i + 37 * j) % 900);
        l.quantity = Money::fromInt(1 + (i * 31 + j * 17) % 500);
        l.level = StockLedgerTypes::UnitLevel::Base;
        lines.push_back(std::move(l));
        // Booking in chunks bounds the memory: 250,000 rows go as two full chunks here and 50,000
        // after the loop.
        if (static_cast<int>(lines.size()) == Chunk) {
            ledger.bulkAdd(lines);
            lines.clear();
        }
    }
    if (!lines.empty())
        ledger.bulkAdd(lines);
    sizes.stockRows = stockRows;
    t.commit();
    return sizes;
}

namespace {
// The numbers from .. to-1 as rows of column i of N.
QString numbersFrom(qint64 from, qint64 to)
{
    // The row `from` comes out whatever `to` is, so callers must pass from < to. The test i + 1 <
    // to then ends the run at to - 1: 0 and 3 give 0, 1, 2.
    return QStringLiteral("WITH RECURSIVE N(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM N WHERE i + 1 < %2) ")
        .arg(from)
        .arg(to);
}
}

void BenchStore::overNumbers(Connection &c, qint64 n, const QString &statement)
{
    constexpr qint64 Part = 100000;
    // The loop test gives numbersFrom the from < to it needs. n = 250,000 makes three parts, the
    // last from 200,000 to 249,999; n = 0 runs nothing.
    for (qint64 from = 0; from < n; from += Part)
        c.exec(numbersFrom(from, std::min(n, from + Part)) + statement);
}

namespace {
// The time `seconds` (an integer expression) after the start of `day`.
QString timeAfter(Engine e, const QDate &day, const QString &seconds)
{
    // The datetime form puts a plus sign before the number, so the expression must not be
    // negative.
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    return e == Engine::Postgres
        ? QStringLiteral("(TIMESTAMP '%1 00:00:00' + (%2) * INTERVAL '1 second')").arg(d, seconds)
        : QStringLiteral("datetime('%1 00:00:00', '+' || (%2) || ' seconds')").arg(d, seconds);
}

// One kind of bill: its header and line statements over N, where the text
// %NO stands for the bill's number of bill number %B, %T for its time, %D
// for the drug of line i and %R for the room of bill %B.
struct Kind {
    const char *prefix;
    qint64 bills;      // a year, full mode
    int lines;         // lines a bill
    const char *header;
    const char *line;  // FROM N joined with MediInfo M on the line's drug
};

// Order matters: generateHistory finds a kind's counters by its position here. Money and
// quantities are carried at 10000 to one, so a receipt's 20 lines of 10 at 7.00 make the 14000000
// in its header. The divisors 10 and 5 in the Seq expressions repeat the lines per bill and must
// change with them. A transfer goes to the room after its source, wrapping from 5 to 1, so the two
// differ.
const Kind kKinds[] = {
    {"SF", 100000, 5,
     "INSERT INTO SaleForm (SaleFormNo, SaleTime, TotalMoney, PayMoney, UserID, StockID, CheckerID, CheckDate) "
     "SELECT %NO, %T, 5000000, 5000000, '0001', %R, '0001', %T FROM N",
     "INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, Amount, "
     "BaseConvert, UserID, StockID) SELECT %NO, M.MediID, 'B0001', M.BaseUnitID, 70000, 100000, 10000, 100000, "
     "10000, '0001', %R FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"ST", 5000, 2,
     "INSERT INTO SaleTHForm (SaleTHFormNo, THTime, THMoney, PayMoney, UserID, StockID, CheckerID, CheckDate) "
     "SELECT %NO, %T, 200000, 200000, '0001', %R, '0001', %T FROM N",
     "INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, CostPrice, THPrice, Quantity, Amount, "
     "BaseConvert, UserID, THStockID) SELECT %NO, M.MediID, 'B0001', M.BaseUnitID, 70000, 100000, 10000, 100000, "
     "10000, '0001', %R FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"JH", 5000, 20,
     "INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, CreateDate, CheckDate) "
     "SELECT %NO, 'G0001', %R, 14000000, '0001', '0001', %T, %T FROM N",
     "INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, BaseConvert, stockid, saleprice) "
     "SELECT %NO, M.MediID, 'B0001', M.BaseUnitID, 70000, 100000, 100000, %R, 100000 "
     "FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"DB", 100000, 10,
     "INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, Memo, CreateDate, UserID, CheckerID) "
     "SELECT %NO, %R, CAST((%B + 1) % 5 + 1 AS VARCHAR(10)), '', %T, '0001', '0001' FROM N",
     "INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, BatchNo, UnitID, Quantity, saleprice, batchprice, "
     "costprice, usefuldate, MinQuan) SELECT %NO, i % 10 + 1, M.MediID, 'B0001', M.BaseUnitID, "
     "(1 + i % 20) * 10000, 100000, 85000, 70000, '2027-06-30', NULL "
     "FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"LS", 1000, 5,
     "INSERT INTO LossForm (FormNo, TypeID, StockID, CheckerID, CreateDate, OperID, CheckDate, Memo) "
     "SELECT %NO, %B % 2, %R, '0001', %T, '0001', %T, '' FROM N",
     "INSERT INTO LossFormDetail (FormNo, Seq, MediID, BatchNo, UnitID, Quantity, CostPrice, OperID) "
     "SELECT %NO, i % 5 + 1, M.MediID, 'B0001', M.BaseUnitID, 10000, 70000, '0001' "
     "FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"PH", 500, 10,
     "INSERT INTO PHForm (FormNo, StockID, CreateTime, OperID, CheckerID, CheckTime, Memo) "
     "SELECT %NO, %R, %T, '0001', '0001', %T, '' FROM N",
     "INSERT INTO PHFormDetail (FormNo, Seq, MediID, UnitID, BatchNo, RealQuan, StockQuan, BatchNoQuan, CostPrice) "
     "SELECT %NO, i % 10 + 1, M.MediID, M.BaseUnitID, 'B0001', 110000, 100000, 100000, 70000 "
     "FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
    {"BS", 10000, 10,
     "INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckDate) SELECT %NO, 'C0001', %R, %T, %T FROM N",
     "INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, BaseConvert, stockid, "
     "UserID) SELECT %NO, M.MediID, 'B0001', M.BaseUnitID, 85000, 10000, 85000, 10000, %R, '0001' "
     "FROM N INNER JOIN MediInfo M ON M.MediID = %D"},
};
}

BenchStore::History BenchStore::generateHistory(Connection &c, const QDate &yearStart, int divisor)
{
    if (divisor < 1)
        throw DbError(QStringLiteral("基准库的规模无效。"));
    // The count becomes the modulus for the drug codes of the lines, which works because generated
    // codes run without gaps from 1000000. The inner join would silently drop a line whose code is
    // absent.
    const qint64 drugs = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediInfo")).toLongLong();
    if (drugs < 1)
        throw DbError(QStringLiteral("基准库中没有药品，不能生成历史单据。"));
    const Engine e = c.engine();
    constexpr qint64 YearSeconds = 365LL * 86400;
    History h;
    Transaction t(c);
    for (const Kind &k : kKinds) {
        // Keeps at least one bill per kind: a divisor of 1,000 would turn the 500 corrections into
        // 0, and the step below divides by this number.
        const qint64 bills = std::max<qint64>(1, k.bills / divisor);
        const qint64 lines = bills * k.lines;
        // Bill b at b × step seconds into the year; its number and room.
        const QString step = QString::number(YearSeconds / bills);
        // Takes the bill as an SQL expression, so header and lines derive number, time and room by
        // the same formulas. In full mode the step is 315 seconds, and sale 7 gets SF100000007,
        // room 3 and the time 00:36:45 on the first day.
        const auto fill = [&](QString sql, const QString &bill) {
            const QString no = QStringLiteral("'%1' || CAST(%2 AS VARCHAR(12))")
                                   .arg(QString::fromLatin1(k.prefix), QStringLiteral("(100000000 + %1)").arg(bill));
            sql.replace(QStringLiteral("%NO"), no);
            // The step is rounded down, so the last bill stays inside the year: 99,999 × 315 is
            // 31,499,685 of 31,536,000 seconds.
            sql.replace(QStringLiteral("%T"), timeAfter(e, yearStart, QStringLiteral("(%1) * %2").arg(bill, step)));
            sql.replace(QStringLiteral("%R"), QStringLiteral("CAST((%1) % 5 + 1 AS VARCHAR(10))").arg(bill));
            // Without BIGINT, 500,000 sale lines times 7919 would pass the 32-bit range.
            sql.replace(QStringLiteral("%D"),
                        QStringLiteral("CAST(1000000 + (CAST(i AS BIGINT) * 7919) % %1 AS VARCHAR(20))").arg(drugs));
            sql.replace(QStringLiteral("%B"), bill);
            return sql;
        };
        overNumbers(c, bills, fill(QString::fromLatin1(k.header), QStringLiteral("i")));
        // Integer division groups the lines: at 5 lines a bill, i = 35 to 39 all give bill 7.
        overNumbers(c, lines,
                    fill(QString::fromUtf8(k.line), QStringLiteral("i / %1").arg(k.lines)));
        const QString kind = QString::fromLatin1(k.prefix);
        // Pairs stand in the order of kKinds; a kind added there needs its pair here, or the index
        // runs past the end. They receive the planned counts, not rows counted afterwards.
        qint64 *counts[][2] = {{&h.sales, &h.saleLines},           {&h.returns, &h.returnLines},
                               {&h.receipts, &h.receiptLines},     {&h.transfers, &h.transferLines},
                               {&h.losses, &h.lossLines},          {&h.corrections, &h.correctionLines},
                               {&h.wholesale, &h.wholesaleLines}};
        const int index = static_cast<int>(&k - kKinds);
        *counts[index][0] = bills;
        *counts[index][1] = lines;
    }
    t.commit();
    // The server's automatic vacuum gathers the new tables' statistics within
    // a minute of such a load; the reports measured right after it are
    // planned on them as well, not on an empty table's guess.
    if (e == Engine::Postgres)
        c.execScript(QStringLiteral("ANALYZE;"));
    return h;
}
