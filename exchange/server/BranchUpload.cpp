// The upload of a store to the head office, kind by kind.
//
// A bill kind goes in three steps, each of which can be repeated safely:
// the ready, unsent bills are read here and written to their files; the head
// office adds, in one transaction, the bills of the files it does not have
// yet (with all their lines); only after that commit are exactly those bills
// marked sent here. A run stopped anywhere leaves bills unmarked that the
// head office may already hold: the next run sends them again and the head
// office passes over what it has.
//
// Two workstations of one store may upload at once: each replay at the head
// office first takes the store's row of FdUploadLock, so the second one waits
// for the first to commit and then finds its bills there.
//
// A checked sale or return is final but for the marks later bills put on
// it: the cashier's and the day's closing stamp their numbers on it, a
// return its quantity on the sale's line. Sending those later bills carries
// their marks to the head office's copies of the bills they marked, and a
// re-send brings the copies of its days back to what the store holds.
#include "BranchUpload.h"
#include "DbError.h"

#include <QFile>
#include <QSet>

using Exchange::ColType;
using Exchange::FileError;

namespace {
const QString HeadOffice = QStringLiteral("1000");

// One bill kind: its tables here, its files, its copies at the head office.
// The conditions are this program's own text on the header's alias "h".
struct BillSpec {
    BranchUpload::Kind kind;
    QString header;         // the header table here, and its file's name
    QString detail;         // the line table here
    QString detailFile;     // the line file's name
    QString key;            // the bill number, in header and lines
    QString headTarget;     // the head office's copies
    QString detailTarget;
    bool withFdid;          // the copies begin with the sending store
    QString ready;          // checked and final
    bool textFlag;          // SendFlag is text ('1' sent) rather than a number
    QStringList detailLeaveOut;   // line columns the head office numbers itself
    QString headerLabel;
    QString detailLabel;
    QString timeColumn = {};         // the bill's time, by which a day is sent again
    QStringList headerMarks = {};    // header columns later bills change
    QStringList lineMarks = {};      // line columns later bills change
    QString lineKey = {};            // a line's own key beside the bill number
};

const QVector<BillSpec> &billSpecs()
{
    using BranchUpload::Kind;
    static const QVector<BillSpec> specs{
        // Requisitions and transfers keep their numbers' store at the end of
        // the number: their copies have no Fdid, the number alone is the key.
        {Kind::SendQh, QStringLiteral("FdOrderForm"), QStringLiteral("FdOrderFormDetail"),
         QStringLiteral("FdOrderFormdetail"), QStringLiteral("FdOrderFormNo"), QStringLiteral("FdAcOrderForm"),
         QStringLiteral("FdAcOrderFormDetail"), false, QStringLiteral("h.CheckerID <> ''"), false, {},
         QStringLiteral("正在上传分店请货计划，请等待"), QStringLiteral("正在上传分店请货计划，请等待"),
         QStringLiteral("CreateDate")},
        // A voided transfer moved nothing: it is not sent. The head office
        // numbers the copies' lines itself (DetailID counts on there).
        {Kind::Trans, QStringLiteral("FdTransForm"), QStringLiteral("FdTransFormDetail"),
         QStringLiteral("FdTransFormDetail"), QStringLiteral("TransFormNo"), QStringLiteral("FdTransFormByFd"),
         QStringLiteral("FdTransFormByFdDetail"), false, QStringLiteral("h.CheckerID <> '' AND h.ZfFlag = 0"), true,
         {QStringLiteral("DetailID")}, QStringLiteral("正在上传调拨计划，请等待"),
         QStringLiteral("正在上传调拨计划，请等待")},
        // A sale or return is final once its check stamped the checker.
        {Kind::Sale, QStringLiteral("SaleForm"), QStringLiteral("SaleFormDetail"), QStringLiteral("SaleFormDetail"),
         QStringLiteral("SaleFormNo"), QStringLiteral("FdSaleForm"), QStringLiteral("FdSaleFormDetail"), true,
         QStringLiteral("h.CheckerID <> ''"), false, {}, QStringLiteral("正在上销售数据，请等待"),
         QStringLiteral("正在上传销售数据，请等待"), QStringLiteral("SaleTime"),
         {QStringLiteral("UserJsFormNo"), QStringLiteral("DayJsFormNo")}, {QStringLiteral("THQuan")},
         QStringLiteral("DetailID")},
        {Kind::SaleTh, QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormDetail"),
         QStringLiteral("SaleTHFormDetail"), QStringLiteral("SaleTHFormNo"), QStringLiteral("FdSaleTHForm"),
         QStringLiteral("FdSaleTHFormDetail"), true, QStringLiteral("h.CheckerID <> ''"), false, {},
         QStringLiteral("正在上退货数据，请等待"), QStringLiteral("正在上传退货数据，请等待"), QStringLiteral("THTime"),
         {QStringLiteral("UserJsFormNo"), QStringLiteral("DayJsFormNo")}},
        {Kind::ZpInfo, QStringLiteral("ZpZcForm"), QStringLiteral("ZpZcFormDetail"), QStringLiteral("ZpZcFormDetail"),
         QStringLiteral("BSFormNO"), QStringLiteral("FdZpZcForm"), QStringLiteral("FdZpZcFormDetail"), true,
         QStringLiteral("h.CheckerID <> ''"), false, {}, QStringLiteral("正在上传赠出数据，请等待"),
         QStringLiteral("正在上传赠出数据，请等待")},
        // A closing is final once saved under its user.
        {Kind::SyyJs, QStringLiteral("UserJsForm"), QStringLiteral("UserJsFormDetail"),
         QStringLiteral("UserJsFormDetail"), QStringLiteral("UserJsFormNo"), QStringLiteral("FdUserJsForm"),
         QStringLiteral("FdUserJsFormDetail"), true, QStringLiteral("h.UserId <> ''"), false, {},
         QStringLiteral("正在上传收银员结算信息数据，请等待"), QStringLiteral("正在上传收银员结算信息数据，请等待")},
        {Kind::DayJsInfo, QStringLiteral("DayJsForm"), QStringLiteral("DayJsFormDetail"),
         QStringLiteral("DayJsFormDetail"), QStringLiteral("DayJsFormNo"), QStringLiteral("FdDayJsForm"),
         QStringLiteral("FdDayJsFormDetail"), true, QStringLiteral("h.UserId <> ''"), false, {},
         QStringLiteral("正在上传日结算信息息数据，请等待"), QStringLiteral("正在上传日结算信息数据，请等待")},
        {Kind::StockJs, QStringLiteral("StockJsForm"), QStringLiteral("StockJsFormDetail"),
         QStringLiteral("StockJsFormDetail"), QStringLiteral("StockJsFormNo"), QStringLiteral("FdStockJsForm"),
         QStringLiteral("FdStockJsFormDetail"), true, QStringLiteral("h.UserId <> ''"), false, {},
         QStringLiteral("正在上传库存结算信息数据，请等待"), QStringLiteral("正在上传库存结算信息数据，请等待")},
        {Kind::Loss, QStringLiteral("LossForm"), QStringLiteral("LossFormDetail"), QStringLiteral("LossFormDetail"),
         QStringLiteral("FormNo"), QStringLiteral("FdLossForm"), QStringLiteral("FdLossFormDetail"), true,
         QStringLiteral("h.CheckerID <> ''"), false, {}, QStringLiteral("正在上传损益信息息数据，请等待"),
         QStringLiteral("正在上传损益信息数据，请等待")},
    };
    return specs;
}

const BillSpec *billSpec(BranchUpload::Kind kind)
{
    for (const BillSpec &s : billSpecs())
        if (s.kind == kind)
            return &s;
    return nullptr;
}

const BillSpec &requireBillSpec(BranchUpload::Kind kind)
{
    const BillSpec *s = billSpec(kind);
    if (!s)
        throw DbError(QStringLiteral("该数据不是单据。"));
    return *s;
}

QString unsentCondition(const BillSpec &s)
{
    return s.textFlag ? QStringLiteral("h.SendFlag <> '1'") : QStringLiteral("h.SendFlag = 0");
}

QString sentCondition(const BillSpec &s)
{
    return s.textFlag ? QStringLiteral("h.SendFlag = '1'") : QStringLiteral("h.SendFlag = 1");
}

using Exchange::inBatches;

// The columns of a table here, in table order, with their types.
struct Columns {
    QStringList names;
    QVector<ColType> types;
};

Columns columnsOf(Connection &c, const QString &table, const QStringList &leaveOut = {})
{
    const QVector<Exchange::Column> cols = Exchange::tableColumns(c, table);
    if (cols.isEmpty())
        throw DbError(QStringLiteral("表[%1]不存在。").arg(table));
    Columns out;
    for (const Exchange::Column &col : cols) {
        if (leaveOut.contains(col.name, Qt::CaseInsensitive))
            continue;
        out.names << col.name;
        out.types << col.type;
    }
    return out;
}

QString selectList(const QString &alias, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << alias + QLatin1Char('.') + n;
    return out.join(QStringLiteral(", "));
}

// The rows with leading columns of fixed text (the store, the snapshot day).
RowSet withLeading(const QStringList &names, const QVariantList &values, const RowSet &rs, QVector<ColType> *types)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        QVector<QVariant> r;
        r.reserve(values.size() + rs.columns().size());
        for (const QVariant &v : values)
            r << v;
        r << rs.row(i);
        rows.push_back(std::move(r));
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        types->insert(i, ColType::Text);
    return RowSet(names + rs.columns(), rows);
}

// The bills of one kind read here: header rows, their lines, their numbers.
struct Bills {
    RowSet header;
    RowSet detail;
    QVector<ColType> headerTypes;
    QVector<ColType> detailTypes;
    QStringList numbers;
};

Bills readBills(Connection &local, const BillSpec &s, const QString &storeId, const QString &condition,
                const QVariantList &args)
{
    const Columns hc = columnsOf(local, s.header);
    const Columns dc = columnsOf(local, s.detail, s.detailLeaveOut);
    Bills b;
    b.headerTypes = hc.types;
    b.detailTypes = dc.types;
    RowSet header = local.query(QStringLiteral("SELECT %1 FROM %2 h WHERE %3 AND %4 ORDER BY h.%5")
                                    .arg(selectList(QStringLiteral("h"), hc.names), s.header, s.ready, condition, s.key),
                                args);
    const int keyAt = header.columnIndex(s.key);
    for (int i = 0; i < header.count(); ++i)
        b.numbers << header.value(i, keyAt).toString();
    // The lines of exactly the bills read, whatever was checked since.
    QVector<QVector<QVariant>> lines;
    QStringList lineColumns = dc.names;
    inBatches(b.numbers, [&](const QString &marks, const QVariantList &batch) {
        const RowSet rs = local.query(QStringLiteral("SELECT %1 FROM %2 d WHERE d.%3 IN (%4) ORDER BY d.%3")
                                          .arg(selectList(QStringLiteral("d"), dc.names), s.detail, s.key, marks),
                                      batch);
        lineColumns = rs.columns();
        for (int i = 0; i < rs.count(); ++i)
            lines.push_back(rs.row(i));
    });
    RowSet detail(lineColumns, lines);
    if (s.withFdid) {
        b.header = withLeading({QStringLiteral("Fdid")}, {storeId}, header, &b.headerTypes);
        b.detail = withLeading({QStringLiteral("Fdid")}, {storeId}, detail, &b.detailTypes);
    } else {
        b.header = header;
        b.detail = detail;
    }
    return b;
}

void removeFile(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw FileError(QStringLiteral("不能删除文件[%1]。").arg(path));
}

// A file of this store for `table`: the header must name both. Its rows are
// checked as they are read (rowsOfStore).
void checkStoreFile(const Exchange::FileReader &f, const QString &table, const QString &storeId)
{
    if (f.table().compare(table, Qt::CaseInsensitive) != 0)
        throw FileError(QStringLiteral("文件[%1]不是表[%2]的数据。").arg(f.path(), table));
    if (f.storeId() != storeId)
        throw FileError(QStringLiteral("文件[%1]不是门店[%2]的数据。").arg(f.path(), storeId));
}

// The file's column naming the store of each row, -1 for none; required when
// `storeColumn` is given.
int storeColumnOf(const Exchange::FileReader &f, const QString &storeColumn)
{
    if (storeColumn.isEmpty())
        return -1;
    const int at = f.columnIndex(storeColumn);
    if (at < 0)
        throw FileError(QStringLiteral("文件[%1]没有门店编码列。").arg(f.path()));
    return at;
}

// Every row of a batch belongs to the store.
void rowsOfStore(const Exchange::FileReader &f, const QVector<QVector<QVariant>> &rows, int storeAt, const QString &storeId)
{
    if (storeAt < 0)
        return;
    for (const QVector<QVariant> &r : rows)
        if (r.value(storeAt).toString() != storeId)
            throw FileError(QStringLiteral("文件[%1]中有其他门店的数据。").arg(f.path()));
}

// The column of a bill header naming the store it belongs to. Copies without
// Fdid keep the store in the branch's own column: the store asking for goods,
// the store sending them.
QString headerStoreColumn(const BillSpec &s)
{
    if (s.withFdid)
        return QStringLiteral("Fdid");
    return s.kind == BranchUpload::Kind::SendQh ? QStringLiteral("FdID") : QStringLiteral("FromFd");
}

int keyColumn(const Exchange::FileReader &f, const QString &key)
{
    const int at = f.columnIndex(key);
    if (at < 0)
        throw FileError(QStringLiteral("文件[%1]没有列[%2]。").arg(f.path(), key));
    return at;
}

std::function<void(const QString &, const QString &)> &replayHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

void reached(const QString &point, const QString &storeId)
{
    if (replayHook())
        replayHook()(point, storeId);
}

// Holds the store's upload at the head office until the transaction ends:
// a second workstation of the store waits here, then sees what the first
// one wrote. Its row is made once; on the embedded engine the write
// transaction already holds the only write lock.
void lockStore(Connection &head, const QString &storeId)
{
    head.exec(QStringLiteral("INSERT INTO FdUploadLock (Fdid) VALUES (?) ON CONFLICT (Fdid) DO NOTHING"), {storeId});
    head.query(QStringLiteral("SELECT Fdid FROM FdUploadLock WHERE Fdid = ?") + Dialect::forUpdate(head.engine()),
               {storeId});
    reached(QStringLiteral("locked"), storeId);
}

// A value as the copies are compared with a file: NULL apart from any text.
QString compared(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\x01");
    return v.toString().trimmed();
}

// Marks exactly the bills the head office now holds, in one transaction.
void markSent(Connection &local, const BillSpec &s, const QStringList &numbers)
{
    const QString set = s.textFlag ? QStringLiteral("SendFlag = '1'") : QStringLiteral("SendFlag = 1");
    const QString guard = s.textFlag ? QStringLiteral("SendFlag <> '1'") : QStringLiteral("SendFlag = 0");
    Transaction t(local);
    inBatches(numbers, [&](const QString &marks, const QVariantList &batch) {
        local.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4) AND %5").arg(s.header, set, s.key, marks, guard),
                   batch);
    });
    t.commit();
}

// Empties the window's bar and label however the kind ends.
class ProgressEnd {
public:
    explicit ProgressEnd(const Exchange::Progress &p) : m_p(p) {}
    ~ProgressEnd()
    {
        if (!m_p)
            return;
        try {
            m_p(QString(), 0, 0);
        } catch (...) {
        }
    }
    void operator()(const QString &label, int value, int maximum) const
    {
        if (m_p)
            m_p(label, value, maximum);
    }
    ProgressEnd(const ProgressEnd &) = delete;
    ProgressEnd &operator=(const ProgressEnd &) = delete;

private:
    const Exchange::Progress &m_p;
};

// Writes the bills' files, has the head office add what it lacks (and bring
// the marks of what it holds up to date), and returns the numbers it added.
QStringList sendBills(Connection &head, const BillSpec &s, const QString &storeId, const Bills &b,
                      const QString &sendFolder, const ProgressEnd &progress)
{
    const QString headerPath = Exchange::filePath(sendFolder, s.header);
    const QString detailPath = Exchange::filePath(sendFolder, s.detailFile);
    Exchange::WriteExchangeFile(b.header, headerPath, storeId, b.headerTypes);
    Exchange::WriteExchangeFile(b.detail, detailPath, storeId, b.detailTypes);
    progress(s.detailLabel, 2, 4);
    return BranchUpload::replayBills(head, s.kind, storeId, headerPath, detailPath, true);
}

void removeBillFiles(const BillSpec &s, const QString &sendFolder)
{
    removeFile(Exchange::filePath(sendFolder, s.header));
    removeFile(Exchange::filePath(sendFolder, s.detailFile));
}

// Sends the bills of the given numbers that are marked sent again, so the
// head office's copies take their marks. Returns the bills it added.
int sendAgain(Connection &local, Connection &head, const QString &storeId, const BillSpec &s,
              const QStringList &numbers, const QString &sendFolder, const ProgressEnd &progress)
{
    int added = 0;
    inBatches(numbers, [&](const QString &marks, const QVariantList &batch) {
        const Bills b = readBills(local, s, storeId, sentCondition(s) + QStringLiteral(" AND h.%1 IN (%2)").arg(s.key, marks),
                                  batch);
        if (!b.numbers.isEmpty())
            added += int(sendBills(head, s, storeId, b, sendFolder, progress).size());
        removeBillFiles(s, sendFolder);
    });
    return added;
}

// The numbers a local statement lists for the given numbers, in batches.
QStringList numbersFor(Connection &local, const QString &sql, const QStringList &numbers)
{
    QStringList out;
    QSet<QString> seen;
    inBatches(numbers, [&](const QString &marks, const QVariantList &batch) {
        const RowSet rs = local.query(sql.arg(marks), batch);
        for (int i = 0; i < rs.count(); ++i) {
            const QString no = rs.value(i, 0).toString();
            if (!no.trimmed().isEmpty() && !seen.contains(no)) {
                seen.insert(no);
                out << no;
            }
        }
    });
    return out;
}

// The marks the bills just sent put on bills sent before: a return on its
// sale's lines, a closing on the sales and returns it closed. Those bills go
// again, so the head office's copies take the marks. In the caller's
// transaction at the head office.
void carryMarks(Connection &local, Connection &head, const QString &storeId, BranchUpload::Kind kind,
                const QStringList &numbers, const QString &sendFolder, const ProgressEnd &progress)
{
    using BranchUpload::Kind;
    QStringList sales;
    QStringList returns;
    if (kind == Kind::SaleTh) {
        sales = numbersFor(local, QStringLiteral("SELECT SaleFormNo FROM SaleTHForm WHERE SaleTHFormNo IN (%1)"), numbers);
    } else if (kind == Kind::SyyJs || kind == Kind::DayJsInfo) {
        const QString mark = kind == Kind::SyyJs ? QStringLiteral("UserJsFormNo") : QStringLiteral("DayJsFormNo");
        returns = numbersFor(local, QStringLiteral("SELECT SaleTHFormNo FROM SaleTHForm WHERE %1 IN (%2)").arg(mark, QStringLiteral("%1")),
                             numbers);
        sales = numbersFor(local, QStringLiteral("SELECT SaleFormNo FROM SaleForm WHERE %1 IN (%2)").arg(mark, QStringLiteral("%1")),
                           numbers);
    }
    if (!returns.isEmpty())
        sendAgain(local, head, storeId, requireBillSpec(Kind::SaleTh), returns, sendFolder, progress);
    if (!sales.isEmpty())
        sendAgain(local, head, storeId, requireBillSpec(Kind::Sale), sales, sendFolder, progress);
}

int uploadBills(Connection &local, Connection &head, const QString &storeId, const BillSpec &s,
                const QString &sendFolder, const ProgressEnd &progress)
{
    progress(s.headerLabel, 1, 4);
    const Bills b = readBills(local, s, storeId, unsentCondition(s), {});
    if (b.numbers.isEmpty()) {
        // Nothing waits: a file left by a stopped run is stale (its bills are
        // read again whenever they are unmarked).
        removeBillFiles(s, sendFolder);
        return 0;
    }
    {
        // The bills and the marks they carry to bills sent before go in together.
        reached(QStringLiteral("replaying"), storeId);
        Transaction t(head);
        sendBills(head, s, storeId, b, sendFolder, progress);
        carryMarks(local, head, storeId, s.kind, b.numbers, sendFolder, progress);
        t.commit();
    }
    // The head office holds every bill of the files now, added this time or
    // before: they are sent.
    progress(s.detailLabel, 3, 4);
    markSent(local, s, b.numbers);
    removeBillFiles(s, sendFolder);
    return static_cast<int>(b.numbers.size());
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

int uploadStock(Connection &local, Connection &head, const QString &storeId, const QDate &today,
                const QString &sendFolder, const ProgressEnd &progress)
{
    const QString label = QStringLiteral("正在上传库存数据，请等待");
    progress(label, 1, 3);
    Columns sc = columnsOf(local, QStringLiteral("Stock"));
    const RowSet rs = local.query(QStringLiteral("SELECT %1 FROM Stock s WHERE s.MinConvert > 0 "
                                                 "ORDER BY s.StockID, s.MediID, s.BatchNo")
                                      .arg(selectList(QStringLiteral("s"), sc.names)));
    const RowSet rows = withLeading({QStringLiteral("Fdid"), QStringLiteral("createdate")}, {storeId, dayText(today)},
                                    rs, &sc.types);
    // The day's snapshot is what the store holds now, also when that is nothing.
    const QString path = Exchange::filePath(sendFolder, QStringLiteral("Stock"));
    Exchange::WriteExchangeFile(rows, path, storeId, sc.types);
    progress(label, 2, 3);
    const int n = BranchUpload::replayStock(head, storeId, today, path);
    removeFile(path);
    return n;
}

// The head office's side of the users: the file's rows replace the store's.
int replayUsers(Connection &head, const QString &storeId, const QString &path)
{
    Exchange::FileReader f(path);
    checkStoreFile(f, QStringLiteral("Users"), storeId);
    const int storeAt = storeColumnOf(f, QStringLiteral("Fdid"));
    for (const QString &name : f.columnNames())
        if (name.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0)
            throw FileError(QStringLiteral("用户文件中不能有密码。"));
    Transaction t(head);
    lockStore(head, storeId);
    Exchange::ClearRemoteRows(head, QStringLiteral("FdUsers"), storeId);
    Exchange::RowInserter ins(head, QStringLiteral("FdUsers"), f.columnNames());
    int n = 0;
    QVector<QVector<QVariant>> rows;
    while (f.next(rows)) {
        rowsOfStore(f, rows, storeAt, storeId);
        ins.insert(rows, n + 1);
        n += int(rows.size());
    }
    t.commit();
    return n;
}

int uploadUsers(Connection &local, Connection &head, const QString &storeId, const QString &sendFolder,
                const ProgressEnd &progress)
{
    progress(QStringLiteral("正在删除用户信息"), 1, 3);
    // A password never leaves its store.
    Columns uc = columnsOf(local, QStringLiteral("Users"), {QStringLiteral("Password")});
    const RowSet rs = local.query(
        QStringLiteral("SELECT %1 FROM Users u ORDER BY u.UserID").arg(selectList(QStringLiteral("u"), uc.names)));
    const RowSet rows = withLeading({QStringLiteral("Fdid")}, {storeId}, rs, &uc.types);
    const QString path = Exchange::filePath(sendFolder, QStringLiteral("Users"));
    Exchange::WriteExchangeFile(rows, path, storeId, uc.types);
    progress(QStringLiteral("正在上用户信息，请等待"), 2, 3);
    const int n = replayUsers(head, storeId, path);
    removeFile(path);
    return n;
}

// The store id as the copies hold it (a fixed-width column may pad it).
QString requireStore(const QString &storeId)
{
    const QString id = storeId.trimmed();
    if (id.isEmpty())
        throw DbError(QStringLiteral("本店编码为空，不能上传数据。"));
    return id;
}

// The columns of `names` the file has, with their places; a mark the file
// lacks is not compared.
QVector<QPair<QString, int>> markColumns(const Exchange::FileReader &f, const QStringList &names)
{
    QVector<QPair<QString, int>> out;
    for (const QString &n : names)
        if (const int at = f.columnIndex(n); at >= 0)
            out.append({n, at});
    return out;
}

// The file row's values of the marks when any of them differs from the
// copy's (`held`, its marks from place `first` on); empty when the copy
// holds them all.
QVariantList changedMarks(const QVector<QVariant> &row, const QVector<QPair<QString, int>> &marks,
                          const QVector<QVariant> &held, int first)
{
    bool differs = false;
    QVariantList values;
    for (int m = 0; m < marks.size(); ++m) {
        const QVariant v = row.value(marks[m].second);
        differs = differs || compared(v) != compared(held.value(m + first));
        values << v;
    }
    return differs ? values : QVariantList();
}

QString markList(const QVector<QPair<QString, int>> &marks)
{
    QStringList out;
    for (const auto &m : marks)
        out << m.first;
    return out.join(QStringLiteral(", "));
}

QString markSets(const QVector<QPair<QString, int>> &marks)
{
    QStringList out;
    for (const auto &m : marks)
        out << m.first + QStringLiteral(" = ?");
    return out.join(QStringLiteral(", "));
}
}

namespace BranchUpload {

void setReplayHook(std::function<void(const QString &point, const QString &storeId)> hook)
{
    replayHook() = std::move(hook);
}

const QVector<Kind> &order()
{
    static const QVector<Kind> kinds{Kind::SendQh, Kind::Trans,    Kind::Sale,  Kind::SaleTh,
                                     Kind::Stock,  Kind::ZpInfo,   Kind::UserInfo, Kind::SyyJs,
                                     Kind::DayJsInfo, Kind::StockJs, Kind::Loss};
    return kinds;
}

bool runsAt(const QString &storeId, Kind kind)
{
    return kind == Kind::Stock || storeId.trimmed() != HeadOffice;
}

int uploadKind(Connection &local, Connection &head, const QString &store, Kind kind, const QDate &today,
               const QString &sendFolder, const Exchange::Progress &progress)
{
    const QString storeId = requireStore(store);
    if (!runsAt(storeId, kind))
        return 0;
    const ProgressEnd p(progress);
    switch (kind) {
    case Kind::Stock:
        return uploadStock(local, head, storeId, today, sendFolder, p);
    case Kind::UserInfo:
        return uploadUsers(local, head, storeId, sendFolder, p);
    default:
        return uploadBills(local, head, storeId, requireBillSpec(kind), sendFolder, p);
    }
}

QStringList replayBills(Connection &head, Kind kind, const QString &store, const QString &headerFile,
                        const QString &detailFile, bool refreshMarks)
{
    const QString storeId = requireStore(store);
    const BillSpec &s = requireBillSpec(kind);
    Exchange::FileReader h(headerFile);
    Exchange::FileReader d(detailFile);
    checkStoreFile(h, s.header, storeId);
    checkStoreFile(d, s.detailFile, storeId);
    const int hStore = storeColumnOf(h, headerStoreColumn(s));
    const int dStore = storeColumnOf(d, s.withFdid ? QStringLiteral("Fdid") : QString());
    const int hKey = keyColumn(h, s.key);
    const int dKey = keyColumn(d, s.key);
    const auto headerMarks = refreshMarks ? markColumns(h, s.headerMarks) : QVector<QPair<QString, int>>();
    const auto lineMarks = refreshMarks && !s.lineKey.isEmpty() ? markColumns(d, s.lineMarks) : QVector<QPair<QString, int>>();
    const int dLineKey = lineMarks.isEmpty() ? -1 : keyColumn(d, s.lineKey);

    Transaction t(head);
    lockStore(head, storeId);
    const QString storeTest = s.withFdid ? QStringLiteral("Fdid = ? AND ") : QString();
    const QVariantList storeArg = s.withFdid ? QVariantList{storeId} : QVariantList();
    Exchange::RowInserter headerRows(head, s.headTarget, h.columnNames());
    Exchange::RowInserter lineRows(head, s.detailTarget, d.columnNames());

    // The headers, a batch at a time. What the head office holds already
    // stays as it is (a checked bill is final, and the head office's own
    // marks on its copy must survive) but for the marks later bills of the
    // store put on it; a header held without any of its lines (an upload
    // that wrote row by row and stopped) is completed with the file's lines.
    QStringList order;
    QSet<QString> seen;
    QSet<QString> adding;       // new bills and held bills without lines: their lines come from the file
    QSet<QString> fresh;        // new bills
    QSet<QString> heldWhole;    // held with their lines: only their marks may change
    QVector<QVector<QVariant>> rows;
    qlonglong read = 0;
    while (h.next(rows)) {
        rowsOfStore(h, rows, hStore, storeId);
        QStringList batchNumbers;
        for (const QVector<QVariant> &r : std::as_const(rows))
            batchNumbers << r.value(hKey).toString();
        QHash<QString, QVector<QVariant>> held;
        const QString markSelect = headerMarks.isEmpty() ? QString() : QStringLiteral(", ") + markList(headerMarks);
        inBatches(batchNumbers, [&](const QString &marks, const QVariantList &batch) {
            const RowSet rs = head.query(QStringLiteral("SELECT %1%2 FROM %3 WHERE %4%1 IN (%5)")
                                             .arg(s.key, markSelect, s.headTarget, storeTest, marks),
                                         storeArg + batch);
            for (int i = 0; i < rs.count(); ++i)
                held.insert(rs.value(i, 0).toString(), rs.row(i));
        });
        QSet<QString> withLines;
        const QStringList heldNumbers(held.keyBegin(), held.keyEnd());
        inBatches(heldNumbers, [&](const QString &marks, const QVariantList &batch) {
            const RowSet rs = head.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3%1 IN (%4)")
                                             .arg(s.key, s.detailTarget, storeTest, marks),
                                         storeArg + batch);
            for (int i = 0; i < rs.count(); ++i)
                withLines.insert(rs.value(i, 0).toString());
        });
        QVector<QVector<QVariant>> newRows;
        for (const QVector<QVariant> &r : std::as_const(rows)) {
            const QString no = r.value(hKey).toString();
            if (seen.contains(no))
                continue;
            seen.insert(no);
            order << no;
            const auto it = held.constFind(no);
            if (it == held.cend()) {
                newRows << r;
                fresh.insert(no);
                adding.insert(no);
                continue;
            }
            if (withLines.contains(no))
                heldWhole.insert(no);
            else
                adding.insert(no);
            // The copy takes the marks the bill carries now.
            if (const QVariantList values = changedMarks(r, headerMarks, *it, 1); !values.isEmpty())
                head.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4 = ?").arg(s.headTarget, markSets(headerMarks), storeTest, s.key),
                          values + storeArg + QVariantList{no});
        }
        headerRows.insert(newRows, read + 1);
        read += rows.size();
    }

    // The lines of the bills coming in; those of bills held whole only
    // bring their marks.
    QSet<QString> completed;
    read = 0;
    while (d.next(rows)) {
        rowsOfStore(d, rows, dStore, storeId);
        QVector<QVector<QVariant>> newLines;
        QVector<QVector<QVariant>> markedLines;
        for (const QVector<QVariant> &r : std::as_const(rows)) {
            const QString no = r.value(dKey).toString();
            if (adding.contains(no)) {
                newLines << r;
                completed.insert(no);
            } else if (!lineMarks.isEmpty() && heldWhole.contains(no)) {
                markedLines << r;
            }
        }
        lineRows.insert(newLines, read + 1);
        read += rows.size();
        if (markedLines.isEmpty())
            continue;
        QStringList billNumbers;
        QSet<QString> billSeen;
        for (const QVector<QVariant> &r : std::as_const(markedLines)) {
            const QString no = r.value(dKey).toString();
            if (!billSeen.contains(no)) {
                billSeen.insert(no);
                billNumbers << no;
            }
        }
        QHash<QString, QVector<QVariant>> heldLines;
        inBatches(billNumbers, [&](const QString &marks, const QVariantList &batch) {
            const RowSet rs = head.query(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5%1 IN (%6)")
                                             .arg(s.key, s.lineKey, markList(lineMarks), s.detailTarget, storeTest, marks),
                                         storeArg + batch);
            for (int i = 0; i < rs.count(); ++i)
                heldLines.insert(rs.value(i, 0).toString() + QChar(0x1f) + compared(rs.value(i, 1)), rs.row(i));
        });
        for (const QVector<QVariant> &r : std::as_const(markedLines)) {
            const QString no = r.value(dKey).toString();
            const auto it = heldLines.constFind(no + QChar(0x1f) + compared(r.value(dLineKey)));
            if (it == heldLines.cend())
                continue;
            if (const QVariantList values = changedMarks(r, lineMarks, *it, 2); !values.isEmpty())
                head.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4 = ? AND %5 = ?")
                              .arg(s.detailTarget, markSets(lineMarks), storeTest, s.key, s.lineKey),
                          values + storeArg + QVariantList{no, r.value(dLineKey)});
        }
    }
    QStringList added;
    for (const QString &no : std::as_const(order))
        if (fresh.contains(no) || (adding.contains(no) && completed.contains(no)))
            added << no;
    reached(QStringLiteral("replayed"), storeId);
    t.commit();
    return added;
}

int replayStock(Connection &head, const QString &store, const QDate &day, const QString &file)
{
    const QString storeId = requireStore(store);
    Exchange::FileReader f(file);
    checkStoreFile(f, QStringLiteral("Stock"), storeId);
    const int storeAt = storeColumnOf(f, QStringLiteral("Fdid"));
    const int at = keyColumn(f, QStringLiteral("createdate"));
    const QString dayStr = dayText(day);
    reached(QStringLiteral("replaying"), storeId);
    Transaction t(head);
    lockStore(head, storeId);
    head.exec(QStringLiteral("DELETE FROM StockByFd WHERE Fdid = ? AND createdate = ?"), {storeId, dayStr});
    Exchange::RowInserter ins(head, QStringLiteral("StockByFd"), f.columnNames());
    int n = 0;
    QVector<QVector<QVariant>> rows;
    while (f.next(rows)) {
        rowsOfStore(f, rows, storeAt, storeId);
        for (const QVector<QVariant> &r : std::as_const(rows))
            if (r.value(at).toString() != dayStr)
                throw FileError(QStringLiteral("文件[%1]中有其他日期的库存。").arg(file));
        ins.insert(rows, n + 1);
        n += int(rows.size());
    }
    reached(QStringLiteral("replayed"), storeId);
    t.commit();
    return n;
}

int resendDay(Connection &local, Connection &head, const QString &store, Kind kind, const QDate &day,
              const QString &sendFolder, const Exchange::Progress &progress)
{
    const QString storeId = requireStore(store);
    if (!runsAt(storeId, kind) || (kind != Kind::SendQh && kind != Kind::Sale && kind != Kind::SaleTh))
        return 0;
    const BillSpec &s = requireBillSpec(kind);
    const ProgressEnd p(progress);
    p(s.headerLabel, 1, 4);
    // The day of a bill is the day of its time, from midnight to midnight:
    // the day in its number is the workstation's when the number was drawn.
    const Bills b = readBills(local, s, storeId,
                              sentCondition(s) + QStringLiteral(" AND h.%1 >= ? AND h.%1 < ?").arg(s.timeColumn),
                              {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
    if (b.numbers.isEmpty())
        return 0;
    const QStringList added = sendBills(head, s, storeId, b, sendFolder, p);
    removeBillFiles(s, sendFolder);
    return static_cast<int>(added.size());
}

}
