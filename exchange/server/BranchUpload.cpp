// The upload of a store to the head office, kind by kind.
//
// A bill kind goes in three steps, each of which can be repeated safely:
// the ready, unsent bills are read here and written to their files; the head
// office adds, in one transaction, the bills of the files it does not have
// yet (with all their lines); only after that commit are exactly those bills
// marked sent here. A run stopped anywhere leaves bills unmarked that the
// head office may already hold: the next run sends them again and the head
// office passes over what it has.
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
         QStringLiteral("正在上传分店请货计划，请等待"), QStringLiteral("正在上传分店请货计划，请等待")},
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
         QStringLiteral("正在上传销售数据，请等待")},
        {Kind::SaleTh, QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormDetail"),
         QStringLiteral("SaleTHFormDetail"), QStringLiteral("SaleTHFormNo"), QStringLiteral("FdSaleTHForm"),
         QStringLiteral("FdSaleTHFormDetail"), true, QStringLiteral("h.CheckerID <> ''"), false, {},
         QStringLiteral("正在上退货数据，请等待"), QStringLiteral("正在上传退货数据，请等待")},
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

// A file of this store for `table`, with every row under this store where
// the rows name their store (in `storeColumn`, when given).
Exchange::File readStoreFile(const QString &path, const QString &table, const QString &storeId,
                             const QString &storeColumn)
{
    Exchange::File f = Exchange::ReadExchangeFile(path);
    if (f.table.compare(table, Qt::CaseInsensitive) != 0)
        throw FileError(QStringLiteral("文件[%1]不是表[%2]的数据。").arg(path, table));
    if (f.storeId != storeId)
        throw FileError(QStringLiteral("文件[%1]不是门店[%2]的数据。").arg(path, storeId));
    if (!storeColumn.isEmpty()) {
        const int at = f.columnIndex(storeColumn);
        if (at < 0)
            throw FileError(QStringLiteral("文件[%1]没有门店编码列。").arg(path));
        for (const QVector<QVariant> &r : f.rows)
            if (r.value(at).toString() != storeId)
                throw FileError(QStringLiteral("文件[%1]中有其他门店的数据。").arg(path));
    }
    return f;
}

Exchange::File readStoreFile(const QString &path, const QString &table, const QString &storeId, bool withFdid)
{
    return readStoreFile(path, table, storeId, withFdid ? QStringLiteral("Fdid") : QString());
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

int keyColumn(const Exchange::File &f, const QString &key, const QString &path)
{
    const int at = f.columnIndex(key);
    if (at < 0)
        throw FileError(QStringLiteral("文件[%1]没有列[%2]。").arg(path, key));
    return at;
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

// Writes the bills' files, has the head office add what it lacks, and
// returns the numbers it added.
QStringList sendBills(Connection &head, const BillSpec &s, const QString &storeId, const Bills &b,
                      const QString &sendFolder, const ProgressEnd &progress)
{
    const QString headerPath = Exchange::filePath(sendFolder, s.header);
    const QString detailPath = Exchange::filePath(sendFolder, s.detailFile);
    Exchange::WriteExchangeFile(b.header, headerPath, storeId, b.headerTypes);
    Exchange::WriteExchangeFile(b.detail, detailPath, storeId, b.detailTypes);
    progress(s.detailLabel, 2, 4);
    return BranchUpload::replayBills(head, s.kind, storeId, headerPath, detailPath);
}

void removeBillFiles(const BillSpec &s, const QString &sendFolder)
{
    removeFile(Exchange::filePath(sendFolder, s.header));
    removeFile(Exchange::filePath(sendFolder, s.detailFile));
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
    sendBills(head, s, storeId, b, sendFolder, progress);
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
    const Exchange::File f = readStoreFile(path, QStringLiteral("Users"), storeId, true);
    for (const QString &name : f.columnNames())
        if (name.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0)
            throw FileError(QStringLiteral("用户文件中不能有密码。"));
    Transaction t(head);
    Exchange::ClearRemoteRows(head, QStringLiteral("FdUsers"), storeId);
    const int n = Exchange::insertRows(head, QStringLiteral("FdUsers"), f.columnNames(), f.rows);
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
}

namespace BranchUpload {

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
                        const QString &detailFile)
{
    const QString storeId = requireStore(store);
    const BillSpec &s = requireBillSpec(kind);
    const Exchange::File h = readStoreFile(headerFile, s.header, storeId, headerStoreColumn(s));
    const Exchange::File d = readStoreFile(detailFile, s.detailFile, storeId, s.withFdid);
    const int hKey = keyColumn(h, s.key, headerFile);
    const int dKey = keyColumn(d, s.key, detailFile);
    QStringList numbers;
    for (const QVector<QVariant> &r : h.rows)
        numbers << r.value(hKey).toString();

    Transaction t(head);
    // What the head office holds already stays as it is: a checked bill is
    // final, and the head office's own marks on its copy must survive.
    QSet<QString> have;
    const QString storeTest = s.withFdid ? QStringLiteral("Fdid = ? AND ") : QString();
    inBatches(numbers, [&](const QString &marks, const QVariantList &batch) {
        QVariantList args;
        if (s.withFdid)
            args << storeId;
        args << batch;
        const RowSet rs = head.query(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3%1 IN (%4)").arg(s.key, s.headTarget, storeTest, marks), args);
        for (int i = 0; i < rs.count(); ++i)
            have.insert(rs.value(i, 0).toString());
    });
    // A header held without any of its lines (an upload that wrote row by
    // row and stopped) is completed with the file's lines; the header stays.
    QSet<QString> withLines;
    const QStringList held(have.cbegin(), have.cend());
    inBatches(held, [&](const QString &marks, const QVariantList &batch) {
        QVariantList args;
        if (s.withFdid)
            args << storeId;
        args << batch;
        const RowSet rs = head.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3%1 IN (%4)")
                                         .arg(s.key, s.detailTarget, storeTest, marks),
                                     args);
        for (int i = 0; i < rs.count(); ++i)
            withLines.insert(rs.value(i, 0).toString());
    });
    QStringList added;
    QSet<QString> adding;
    QVector<QVector<QVariant>> headRows;
    for (qsizetype i = 0; i < h.rows.size(); ++i) {
        const QString no = numbers.at(i);
        if (adding.contains(no))
            continue;
        if (have.contains(no)) {
            if (withLines.contains(no))
                continue;
        } else {
            headRows.push_back(h.rows.at(i));
        }
        adding.insert(no);
    }
    QVector<QVector<QVariant>> lineRows;
    QSet<QString> completed;
    for (const QVector<QVariant> &r : d.rows) {
        const QString no = r.value(dKey).toString();
        if (adding.contains(no)) {
            lineRows.push_back(r);
            completed.insert(no);
        }
    }
    for (const QString &no : std::as_const(numbers))
        if (adding.remove(no) && (!have.contains(no) || completed.contains(no)))
            added << no;
    if (!headRows.isEmpty())
        Exchange::insertRows(head, s.headTarget, h.columnNames(), headRows);
    if (!lineRows.isEmpty())
        Exchange::insertRows(head, s.detailTarget, d.columnNames(), lineRows);
    t.commit();
    return added;
}

int replayStock(Connection &head, const QString &store, const QDate &day, const QString &file)
{
    const QString storeId = requireStore(store);
    const Exchange::File f = readStoreFile(file, QStringLiteral("Stock"), storeId, true);
    const int at = keyColumn(f, QStringLiteral("createdate"), file);
    const QString dayStr = dayText(day);
    for (const QVector<QVariant> &r : f.rows)
        if (r.value(at).toString() != dayStr)
            throw FileError(QStringLiteral("文件[%1]中有其他日期的库存。").arg(file));
    Transaction t(head);
    head.exec(QStringLiteral("DELETE FROM StockByFd WHERE Fdid = ? AND createdate = ?"), {storeId, dayStr});
    const int n = Exchange::insertRows(head, QStringLiteral("StockByFd"), f.columnNames(), f.rows);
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
    // A bill number is its kind's two letters, the day as yyyyMMdd, a running
    // number and the store.
    const Bills b = readBills(local, s, storeId,
                              sentCondition(s) + QStringLiteral(" AND SUBSTR(h.%1, 3, 8) = ?").arg(s.key),
                              {day.toString(QStringLiteral("yyyyMMdd"))});
    if (b.numbers.isEmpty())
        return 0;
    const QStringList added = sendBills(head, s, storeId, b, sendFolder, p);
    removeBillFiles(s, sendFolder);
    return static_cast<int>(added.size());
}

}
