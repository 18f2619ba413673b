/*
 * Keeps the catalogue of report kinds and runs their queries. One table is built on first use from
 * the constant lists below; define() then attaches a query to a listed kind, and find() returns
 * only kinds completed that way. runQuery() copies the definition's rules into the request, makes
 * sure a read transaction is open and calls the kind's query. KindRequest and KindStatement help
 * build the SQL, with bound values added in the order of their placeholders. ReadBeside splits
 * several reads between the report's connection and a second one that sees the same database
 * snapshot.
 */
#include "ReportKinds.h"
#include "DbError.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <utility>

namespace ReportKinds {
namespace {

// One line of the constant lists. The texts are UTF-8 literals turned into QString when the table
// is built, and menuItem is an empty string, not null, where a kind has no menu item (414 and
// 564).
struct Row {
    int kind;
    const char *caption;
    const char *menuItem;
};

// The kinds of each family, in family order, with their captions and menu items.
const Row Purchase[] = {
    {11, "订货报表(按药品汇总)", "mnuReportOrderByMedi"},
    {12, "订货报表(按类别汇总)", "mnuReportOrderByMediClass"},
    {13, "订货报表(按供货商汇总)", "mnuReportOrderByGHS"},
    {14, "订货报表(按供货商明细)", "mnuReportOrderByGHSDetail"},
    {20, "批发客户结款单据明细报表", "Mnupthjkbbb"},
    {21, "进货报表(按药品汇总)", "mnuRptJHByMedi"},
    {22, "进货报表(按类别汇总)", "mnuRptJHByClass"},
    {23, "进货报表(按供货商汇总)", "mnuRptJHByGHS"},
    {24, "进货报表(按供货商明细)", "mnuRptJHByGHSDetail"},
    {25, "药品验收记录", "mnu_jhmxbb"},
    {26, "按库房汇总表", "mnu_instock"},
    {27, "药品验收入库通知单", "MnuMediCheckInStock"},
    {28, "供货商经营药品明细", "MnuSearchMediByGhs"},
    {29, "供货商结款单据明细报表", "MnuJtHjkreport"},
    {30, "药品调价信息报表", "MnuChangePrice"},
    {31, "退货报表(按药品汇总)", "mnuRptTHByMedi"},
    {32, "退货报表(按类别汇总)", "mnuRptTHByClass"},
    {33, "退货报表(按供货商汇总)", "mnuRptTHByGHS"},
    {34, "退货报表(按供货商明细)", "mnuRptTHByGHSDetail"},
    {902, "赠品入库记录", "MnuZpInStockReport"},
};
const Row Stock[] = {
    {40, "报损汇总报表(按库房汇总)", "LossRpt"},
    {41, "库存报表(库存汇总)", "mnuRptStockAll"},
    {42, "库存报表(按库房汇总)", "mnuRptStockByStoCK"},
    {43, "库存报表(按批号汇总)", "mnuRptStockByBatchno"},
    {44, "库房库存余额报表", "mnuRptStockByRK"},
    {45, "库存报表(出库汇总)", "mnuRptStockByCK"},
    {46, "库存报表(按库房入库汇总)", "mnuRptStockByStockRK"},
    {47, "库存报表(按库房出库汇总)", "mnuRptStockByStockCK"},
    {48, "升溢明细报表(按单据汇总)", "AddNO"},
    {49, "升溢汇总报表(按库房汇总)", "LossAdd"},
    {400, "报损明细报表(按单据汇总)", "LossNO"},
    {411, "库存校正明细报表", "MnuStockModify"},
    {412, "成本校正明细报表", "MnuMediCostPriceM"},
    {413, "药品利润明细报表", "MnuMediPriceInfo"},
    {414, "药品进价明细报表", ""},
    {490, "批售药品库存明细报表", "mnu_salemedisstock"},
    {491, "调拨药品库存明细报表", "mnu_Transmedisearchstock"},
    {492, "零售药品库存明细报表", "mnu_lsalesearchstock"},
    {493, "滞销药品库存明细报表", "mnu_zxmedidetail"},
    {494, "药品购货计划表", "Mnu_BuygoodsReport"},
    {495, "陈列储存药品质量检查表", "Mnu_StockMediCheck"},
    {496, "库存药品质量养护记录", "mnu_mediyh"},
    {901, "赠品库存报表(按批号汇总)", "MnuZpByBatchNoStock"},
};
const Row Sales[] = {
    {61, "批发订货报表(按药品汇总)", "mnuRptBOrderByMedi"},
    {62, "批发订货报表(按类别汇总)", "mnuRptBOrderByClass"},
    {63, "批发订货报表(按批发客户汇总)", "mnuRptBOrderByClient"},
    {64, "批发订货报表(按批发客户明细)", "mnuRptBOrderByClientDetail"},
    {101, "批发销售成本表", "mnu_batchsale"},
    {102, "库存商品明细表", "mnu_stockgoodsde"},
    {103, "批发销售成本明细表", "mnu_batchsaled"},
    {511, "销售报表(按药品汇总)", "mnuRptSaleByMedi"},
    {512, "销售报表(按类别汇总)", "mnuRptByClass"},
    {513, "销售报表(按操作员汇总)", "mnuRptSaleByUser"},
    {514, "销售报表(按销售员汇总)", "mnuRptSaleBySaler"},
    {551, "批发销售报表(按药品汇总)", "mnuRptBatchSaleByMedi"},
    {552, "批发销售报表(按类别汇总)", "mnuRptBatchSaleByClass"},
    {553, "批发销售报表(按客户汇总)", "mnuRptBatchSaleByClient"},
    {554, "批发销售报表(按销售员汇总)", "mnuRptBatchSaleBySaler"},
    {555, "批发实际销售记录", "mnu_RptBatchSaleByDetail"},
    {556, "批发退货记录", "mnu_RptBatchSaleByOut"},
    {557, "配送结算报表", "Mnu_psjsreport"},
    {558, "配送明细报表", "MnuPsSaleDetailR"},
    {559, "批发挂帐销售记录", "MnuBatchSaleGzR"},
    {561, "提成报表(强制数量药品提成)", "mnudeductmediSaler"},
    {562, "提成报表(不强制数量药品提成)", "mnuDeductMediNo"},
    {563, "提成报表(按药品售价提成报表)", "MnuMediSalpricede"},
    {564, "提成报表(按药品销售利润提成报表)", ""},
    {571, "分配的到期药品销售查询", "mnuMediAssignSaler"},
    {903, "赠品赠出记录", "MnuZpOutStockReport"},
    {1001, "药品销售价格报表", "MnuSalePrice"},
    {1002, "按零售货位汇总报表", "MnuSumSaleStock"},
    {1004, "零售明细报表", "mnu_saledetail"},
    {1005, "零售退货明细报表", "mnu_salethdetail"},
};
const Row Profit[] = {
    {71, "进货结款报表(按供货商汇总)", "mnuRptJKByGHS"},
    {72, "进货结款报表(应结帐款报表)", "mnuRptJKByYJ"},
    {73, "批发结款报表(按批发客户汇总)", "mnuRptBJByClient"},
    {74, "批发结款报表(应结帐款报表)", "mnuRptBJByYJ"},
    {81, "利润报表(按药品汇总)", "mnuRptGainByMedi"},
    {82, "利润报表(按药品分类汇总)", "mnuRptGainByClass"},
    {83, "销售利润报表(统计销售利润)", "mnuRptGainBySale"},
    {84, "批发利润报表(统计批发利润)", "mnuRptGainByBatch"},
    {85, "利润报表(按销售员统计)", "mnuRptGainBySaler"},
    {1003, "利润报表(按零售货位汇总)", "MnuSaleSumMoney"},
};

// Kinds whose window disables the date pickers.
const QSet<int> NotByDate{28, 41, 42, 43, 413, 414, 495, 901, 1001};

// Gives several kinds the same list of merge columns. The text is split at its commas as it
// stands, so a space after a comma would become part of a column name. Kinds 24, 25, 28 and 29
// each get the two entries 供货商编码 and 供货商名称.
struct Merge {
    const char *columns;   // comma-separated
    std::initializer_list<int> kinds;
};
// Each kind named here must also stand in a family list. The table fills these in through QHash's
// operator[], which would quietly add an entry for an unknown number: catalogued() would then
// return it, while allKinds() would not list it. A kind named twice would keep the later columns.
const Merge Merges[] = {
    {"生产厂家,药品类别", {11, 31, 61}},
    {"生产厂商,药品类别", {41}},
    {"供货商编码,供货商名称,生产厂家,药品类别", {14, 34}},
    {"供货商编码,供货商名称", {24, 25, 28, 29}},
    {"批发客户编码,批发客户名称", {20}},
    {"批发客户编码,批发客户名称,生产厂家,药品类别", {64}},
    {"库房编码", {26}},
    {"编码", {27, 902}},
    {"调价单号", {30}},
    {"校正日期", {411, 412}},
    {"药品编码", {413, 414, 494}},
    {"库房编码,库房名称,生产厂商,药品类别", {42}},
    {"库房编码,库房名称,药品编码,药品名称,生产厂家,药品类别", {40}},
    {"库房编码,库房名称,药品编码,药品名称,生产厂商,药品类别", {43, 46, 47, 901}},
    {"库房编码,库房名称", {44}},
    {"药品编码,药品名称,生产厂家,药品类别", {511, 551}},
    {"药品编码,药品名称,生产厂商,药品类别", {45}},
    {"库房编码,库房名称,药品编码", {49}},
    {"库房编码,库房名称,单据号,药品编码,药品名称,生产厂家,药品类别", {48, 400}},
    {"库房,药品编码", {490, 491, 492}},
    {"库房编号,药品编码", {493}},
    {"库房编号", {495}},
    {"库房编号,到货日期", {496}},
    {"类别编码,类别名称", {512, 552, 82}},
    {"操作员编码,操作员名称", {513}},
    {"销售员编码,销售员名称", {514, 554}},
    {"客户编码,客户名称", {553}},
    {"销售日期,购货单位", {555, 559}},
    {"退货日期,退货单位", {556}},
    {"客户名称", {557, 558}},
    {"销售员,药品编码", {561}},
    {"销售员", {562, 563, 564, 571, 85}},
    {"药品编码,药品名称,规格,生产厂商", {1001}},
    {"货位", {1002, 101, 102, 103}},
    {"销售时间,药品名称", {1004}},
    {"退货时间,药品名称", {1005}},
    {"销售日期", {903}},
    {"药品编码,药品名称,药品类别,生产厂家", {81, 83, 84}},
    {"货位编码,货位名称,药品类别", {1003}},
};

// Kinds whose filter goes into their query; every other kind narrows the grid.
const QSet<int> ServerRoad{12,  20,  25,  26,  28,  29,  30,  41,  42,  43,   411,  412,
                           413, 490, 492, 495, 555, 556, 559, 901, 902, 903, 1004, 1005};

// Pairs one kind text with the kinds that use it. A kind absent from a list keeps the default of
// its Kind field: 414 and 1005, for example, stand in no Prints entry. As with Merges, the numbers
// must come from the family lists.
struct Output {
    KindText text;
    std::initializer_list<int> kinds;
};
// Preview and print, with the kind text each kind is handed.
const Output Prints[] = {
    {KindText::Empty, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
    {KindText::ValueBox, {20, 25, 26, 27, 29, 30, 902}},
    {KindText::AllRows, {28}},
    {KindText::ValueBox, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 400, 411, 412, 413, 490, 491, 492, 493, 494, 495,
                          496, 901}},
    {KindText::Client, {61, 62, 63, 64, 511, 512, 513, 514, 551, 552, 553, 554, 555, 556, 557, 558, 559, 561, 562,
                        563, 571, 903, 1001, 1002, 1004}},
    {KindText::NotPassed, {71, 72, 73, 74, 81, 82, 83, 84, 85, 1003}},
};
// The kinds that export, with their kind text.
const Output Exports[] = {
    {KindText::Empty, {25, 30, 31}},
    {KindText::ValueBox, {41, 42, 43, 44, 413, 495, 496}},
    {KindText::Client, {561, 562, 563, 1001, 1004, 1005}},
};

// The catalogue entries by number, the order in which they were listed, and the numbers that have
// a definition. The constructor sets the full set of kinds; afterwards only definitions and the
// defined set change, so pointers to entries stay valid.
struct Table {
    QHash<int, Kind> kinds;
    // Needed beside the hash, because QHash iterates in no dependable order.
    QList<int> order;
    QSet<int> defined;

    Table()
    {
        // Must run before the three loops further down, which write into entries that this step
        // creates. A number repeated across the families would overwrite the earlier entry and
        // appear twice in the order.
        const auto addAll = [this](const Row *begin, const Row *end, Family family) {
            for (const Row *r = begin; r != end; ++r) {
                Kind k;
                k.kind = r->kind;
                k.caption = QString::fromUtf8(r->caption);
                k.family = family;
                k.byDate = !NotByDate.contains(r->kind);
                k.menuItem = QString::fromUtf8(r->menuItem);
                // The road is settled here by kind number alone: 12 filters in its query, while
                // 11, absent from ServerRoad, narrows the grid.
                k.road = ServerRoad.contains(r->kind) ? FilterRoad::Server : FilterRoad::Grid;
                kinds.insert(k.kind, k);
                order << k.kind;
            }
        };
        addAll(std::begin(Purchase), std::end(Purchase), Family::Purchase);
        addAll(std::begin(Stock), std::end(Stock), Family::Stock);
        addAll(std::begin(Sales), std::end(Sales), Family::Sales);
        addAll(std::begin(Profit), std::end(Profit), Family::Profit);
        for (const Merge &m : Merges)
            for (int kind : m.kinds)
                kinds[kind].merge = QString::fromUtf8(m.columns).split(QLatin1Char(','));
        for (const Output &o : Prints)
            for (int kind : o.kinds)
                kinds[kind].printText = o.text;
        for (const Output &o : Exports)
            for (int kind : o.kinds)
                kinds[kind].exportText = o.text;
    }
};

Table &table()
{
    // A local static is built at the first call, once even when several threads arrive together,
    // and does not depend on the initialisation order of other source files.
    static Table t;
    return t;
}
}

// Finds a listed kind whether or not it has a definition, and gives null for an unknown number.
// The pointer leads into the table itself, so a later define() or clearDefinitions() shows through
// it.
const Kind *catalogued(int kind)
{
    const auto it = table().kinds.constFind(kind);
    return it == table().kinds.constEnd() ? nullptr : &*it;
}

// Gives null for a listed kind until define() has succeeded for it, so a caller can run the query
// of whatever it gets back. Use catalogued() to reach the caption or family of an undefined kind.
const Kind *find(int kind)
{
    return table().defined.contains(kind) ? catalogued(kind) : nullptr;
}

// Refuses an unlisted number or a definition without a query, leaving the table as it was.
// Defining a kind again replaces its earlier definition.
bool define(int kind, KindDefinition definition)
{
    Table &t = table();
    const auto it = t.kinds.find(kind);
    if (it == t.kinds.end() || !definition.query)
        return false;
    it->definition = std::move(definition);
    t.defined.insert(kind);
    return true;
}

// Empties the definitions but keeps the catalogue entries. The numbers in the defined set are
// needed to find what to reset, so the set is cleared last.
void clearDefinitions()
{
    Table &t = table();
    for (int kind : std::as_const(t.defined))
        t.kinds[kind].definition = KindDefinition();
    t.defined.clear();
}

QList<int> allKinds()
{
    return table().order;
}

// Builds a half-open range and appends its two values to args, start first, to match the
// placeholders. The text must therefore enter the statement after the placeholders whose values
// are already in args.
QString KindRequest::rangeOn(const QString &column, QVariantList &args) const
{
    const QString col = Dialect::quoteIdent(column);
    if (range == RangeRule::WholeDays) {
        // The times of day are dropped and the end day counts in full: March 5 14:00 to March 7
        // 09:00 becomes from March 5 00:00 up to, but not including, March 8 00:00.
        args << QDateTime(start.date(), QTime(0, 0, 0)) << QDateTime(end.date().addDays(1), QTime(0, 0, 0));
        return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(col);
    }
    // Here the start keeps its time, and the bound moves past the end second so that rows stamped
    // with a fraction of that second are still included.
    args << start << afterEndSecond(end);
    return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(col);
}

// Returns text that begins with AND, so it must follow an existing condition. The parentheses keep
// an OR inside the filter from escaping the conditions before it. Without a condition neither text
// nor values are added.
QString KindRequest::andFilter(QVariantList &args) const
{
    if (filter.condition.isEmpty())
        return QString();
    args += filter.args;
    return QStringLiteral(" AND (") + filter.condition + QLatin1Char(')');
}

// Returns a bare condition, or an empty string when the choice does not restrict stock. Zero and
// negative quantities both count as no stock; a NULL quantity matches neither comparison.
QString KindRequest::stockOn(const QString &column) const
{
    const QString col = Dialect::quoteIdent(column);
    switch (filter.stock) {
    case StockChoice::InStock: return col + QStringLiteral(" > 0");
    case StockChoice::NoStock: return col + QStringLiteral(" <= 0");
    default: return QString();
    }
}

// Appends SQL together with the values of its own placeholders. Values are bound by position, so
// the calls on a statement must follow the order in which the placeholders appear in the finished
// text.
KindStatement &KindStatement::text(const QString &sql, const QVariantList &values)
{
    m_sql += sql;
    m_args += values;
    return *this;
}

// Adds no AND of its own, unlike filter() and stock(), so the text before it must end in WHERE or
// AND.
KindStatement &KindStatement::range(const QString &column)
{
    m_sql += m_request.rangeOn(column, m_args);
    return *this;
}

KindStatement &KindStatement::filter()
{
    m_sql += m_request.andFilter(m_args);
    return *this;
}

KindStatement &KindStatement::stock(const QString &column)
{
    const QString choice = m_request.stockOn(column);
    if (!choice.isEmpty())
        m_sql += QStringLiteral(" AND ") + choice;
    return *this;
}

// On PostgreSQL the "C" collation compares the bytes of the text instead of following the
// database's locale, so the order does not change with that setting. The expression must be of a
// text type there, as other types take no collation.
QString sameOrder(const Connection &c, const QString &expression)
{
    return c.engine() == Engine::Postgres ? expression + QStringLiteral(" COLLATE \"C\"") : expression;
}

// Gives the exclusive upper bound that covers the whole end second: 10:15:30.250 loses its
// milliseconds and becomes 10:15:31.000.
QDateTime afterEndSecond(const QDateTime &end)
{
    const QDateTime next = end.addMSecs(-end.time().msec()).addSecs(1);
    // Date and time are compared as they read on the clock; comparing the QDateTime values would
    // compare moments and miss a clock change.
    if (std::pair(next.date(), next.time()) > std::pair(end.date(), end.time()))
        return next;
    // Times are kept by the wall clock: where the clocks go back right after
    // the end second, the moment a second later reads earlier than the end,
    // and the wall clock's next second ends the range instead.
    const QTime second = end.time().addMSecs(-end.time().msec()).addSecs(1);
    // Where 01:59:59 is followed by a second 01:00:00, this gives 02:00:00. QTime wraps after
    // 23:59:59, so a result of midnight belongs to the next day.
    return second == QTime(0, 0) ? end.date().addDays(1).startOfDay() : QDateTime(end.date(), second);
}

// Takes a date-time value or text in one of three forms; a date alone means its midnight. An index
// past the end of the list yields an empty value, which ends in the same DbError as unreadable
// text.
QDateTime rangeArg(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime();
    const QString t = v.toString().trimmed();
    // The whole text has to match a form, so a time without seconds, such as "2024-03-07 10:15",
    // is refused.
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    throw DbError(QStringLiteral("日期格式不正确：") + t, 13);
}

// Turns an inclusive end into the exclusive bound: "2024-03-07 23:59:59" becomes March 8 00:00:00.
// A date alone stands for midnight, so "2024-03-07" gives 00:00:01 of that same day.
QDateTime endArg(const QVariantList &args, int i)
{
    return afterEndSecond(rangeArg(args, i));
}

// Expects a kind with a definition, as find() returns. The request is taken by value, so setting
// its kind, range and noRows does not touch the caller's copy.
RowSet runQuery(Connection &c, const Kind &k, KindRequest request)
{
    request.kind = k.kind;
    request.range = k.definition.range;
    // Only tells the query to return no rows; the query still runs and has to honour it.
    request.noRows = k.definition.emptyUntilFiltered && request.filter.condition.isEmpty();
    // Lives until the function returns, so the statements of one report share a transaction. If
    // the caller already has one open, that one is used and stays open.
    ReadSnapshot snapshot(c);
    RowSet rs = k.definition.query(c, request);
    return rs;   // the snapshot rolls back
}

namespace {
// The settings of a report's read transaction on the server engine.
void snapshotSettings(Connection &c)
{
    // The last argument, true, limits each setting to the current transaction, so this must run
    // inside one and the rollback undoes it.
    c.query(QStringLiteral("SELECT set_config('work_mem', '64MB', true), set_config('jit', 'off', true), "
                           "set_config('plan_cache_mode', 'force_custom_plan', true)"));
}

// Numbers the second connections so that each gets its own name, such as ReadBeside1 and
// ReadBeside2. It is atomic because worker threads count it up.
std::atomic<int> besideConnections{0};
}

// Whether this object owns the transaction is decided before beginRead(). Inside a caller's
// transaction it neither begins one nor changes settings, and the destructor leaves that
// transaction alone.
ReadSnapshot::ReadSnapshot(Connection &c) : m_conn(c), m_own(!c.inTransaction())
{
    if (!m_own)
        return;
    m_conn.beginRead();
    // A year's lines grouped by drug outgrow the server's default working
    // memory of 4 MB: the grouping and the sort then spill to disk in many
    // batches. Compiling the plan to machine code costs more than it saves
    // for one report's statements. A report's statement is planned for its
    // own range each time: a plan kept after a few runs of the same statement
    // is made without knowing whether the range holds a day or a year.
    if (m_conn.engine() == Engine::Postgres)
        snapshotSettings(m_conn);
}

ReadSnapshot::~ReadSnapshot()
{
    if (!m_own)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback is swallowed.
    try {
        m_conn.rollback();
    } catch (...) {
    }
}

ReadBeside::ReadBeside(Connection &c, std::vector<Read> reads) : m_conn(c), m_shared(std::make_shared<Shared>())
{
    // The size has to be taken before the next line moves the reads away.
    m_shared->rows.resize(reads.size());
    m_shared->reads = std::move(reads);
    // Without a second connection nothing is lost: take() then performs the reads itself, in
    // order.
    if (c.engine() != Engine::Postgres || !c.inTransaction() || m_shared->reads.empty())
        return;
    // Only a read-only repeatable-read transaction passes its state on: a
    // writer's own changes would not be in what the second connection sees.
    const QString snapshot
        = c.scalar(QStringLiteral("SELECT CASE WHEN current_setting('transaction_read_only') = 'on' "
                                  "AND current_setting('transaction_isolation') = 'repeatable read' "
                                  "AND NOT pg_is_in_recovery() THEN pg_export_snapshot() END"))
              .toString();
    // The CASE gives NULL when the transaction does not qualify, which arrives here as an empty
    // string.
    if (snapshot.isEmpty())
        return;
    // The worker gets its own copies of the connection values and snapshot name and a share of the
    // state, so it touches neither this object nor the report's connection. PostgreSQL accepts the
    // snapshot name only while the exporting transaction is open.
    m_beside = std::async(std::launch::async, [values = c.values(), snapshot, shared = m_shared] {
        // A connection belongs to the thread that opened it.
        Connection side(QStringLiteral("ReadBeside%1").arg(++besideConnections));
        // A failure to open or to join the snapshot returns before any read is claimed, leaving
        // them all to take().
        if (!side.open(values))
            return;
        try {
            side.beginReadAt(snapshot);
        } catch (const DbError &) {
            return;
        }
        snapshotSettings(side);
        // The report's transaction keeps its table locks while it waits for
        // these reads: a lock this connection waited for behind another
        // workstation's request for a whole table (which waits for the
        // report) would never come. Such a wait gives up at once, and the
        // report's own connection reads what is left.
        side.query(QStringLiteral("SELECT set_config('lock_timeout', '1ms', true)"));
        try {
            // Both connections draw indexes from the one counter, so the faster one does more of
            // the reads and each result lands in the slot of its read.
            for (size_t i = shared->next++; i < shared->reads.size(); i = shared->next++)
                shared->rows[i] = side.query(shared->reads[i].sql, shared->reads[i].args);
            side.rollback();
        } catch (const DbError &) {
            // The state is fetched before the rollback, which runs another command on the
            // connection. 55P03 is PostgreSQL's code for a lock not available; the claimed slot
            // then stays empty for take() to fill. Other errors are rethrown and reach the caller
            // through the future.
            const bool lockWait = side.lastState() == QLatin1String("55P03");
            side.rollback();
            if (!lockWait)
                throw;
        }
    });
}

ReadBeside::~ReadBeside()
{
    // Moves the counter to the end so the worker claims nothing more when take() was never called
    // or threw.
    m_shared->next = m_shared->reads.size();
    // The future waits for the second connection's statement in hand.
}

// Returns the results in the order of the reads, whichever connection made them. Call it once,
// since it moves the rows out.
std::vector<RowSet> ReadBeside::take()
{
    Shared &s = *m_shared;
    for (size_t i = s.next++; i < s.reads.size(); i = s.next++)
        s.rows[i] = m_conn.query(s.reads[i].sql, s.reads[i].args);
    // Waits for the worker before its slots are looked at, and rethrows an error it passed on.
    // With three reads, the worker may give up on read 1 at a lock while this side does 0 and 2;
    // read 1 is then made in the loop below.
    if (m_beside.valid())
        m_beside.get();
    std::vector<RowSet> rows;
    rows.reserve(s.reads.size());
    for (size_t i = 0; i < s.reads.size(); ++i)
        // What the second connection took and could not read is read here.
        rows.push_back(s.rows[i] ? std::move(*s.rows[i]) : m_conn.query(s.reads[i].sql, s.reads[i].args));
    return rows;
}
}
