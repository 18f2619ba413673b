#include "FileTransfer.h"
#include "AppPaths.h"
#include "BillKinds.h"
#include "ErrLog.h"
#include "ExchangeFile.h"
#include "IniFile.h"
#include "StockLedger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unistd.h>

namespace FileTransfer {
namespace {

const auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The base tables a C item may carry, as the send list names them.
const QStringList &baseTables()
{
    static const QStringList t{QStringLiteral("GHs"),           QStringLiteral("Client"),
                               QStringLiteral("Factory"),       QStringLiteral("UnitConvertForm"),
                               QStringLiteral("UnitConvertDetail"), QStringLiteral("MediClass"),
                               QStringLiteral("MediInfo"),      QStringLiteral("MediPriceInfo")};
    return t;
}

// The table each bill or stock letter stands for.
QString letterTable(QChar letter)
{
    switch (letter.unicode()) {
    case 'A': return QStringLiteral("TransFormDetail");
    case 'D': return QStringLiteral("TransForm");
    case 'S': return QStringLiteral("SaleForm");
    case 'L': return QStringLiteral("SaleFormDetail");
    case 'T': return QStringLiteral("SaleTHForm");
    case 'K': return QStringLiteral("SaleTHFormDetail");
    case 'B': return QStringLiteral("BSForm");
    case 'F': return QStringLiteral("BSFormDetail");
    case 'H': return QStringLiteral("BTForm");
    case 'P': return QStringLiteral("BTFormDetail");
    case 'M': case 'Y': return QStringLiteral("LossForm");
    case 'N': case 'U': return QStringLiteral("LossFormDetail");
    case 'O': return QStringLiteral("Stock");
    default: return QString();
    }
}

// The canonical spelling of a base table of the send list; empty otherwise.
QString baseTable(const QString &name)
{
    for (const QString &t : baseTables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

// Lines are sent without their auto-numbered line id: the receiver numbers
// its own lines (its counter would otherwise collide with the sender's).
// A return line's link to its sale line is such a number of the sender's
// store and is not sent either.
const char *const SaleLineCols =
    "SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, DiscountRate, Amount, ZpQuan, "
    "MinConvert, BaseConvert, MaxConvert, THQuan, UserID, StockID, SalerID, zdys";
const char *const SaleReturnLineCols =
    "SaleTHFormNo, MediID, BatchNo, UnitID, CostPrice, THPrice, Quantity, ZpQuan, Amount, MinConvert, "
    "BaseConvert, MaxConvert, UserID, THStockID, THSalerID";
const char *const WholesaleLineCols =
    "BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, MinConvert, BaseConvert, MaxConvert, "
    "THQuan, MinTHQuan, BaseTHQuan, MaxTHQuan, OrderFormNo, stockid, UserID, settlemoney, jkover";
const char *const WholesaleReturnLineCols =
    "BTFormNO, BSDetailID, MediID, BatchNo, UnitID, BSPrice, BSQuan, THPrice, THQuantity, THMoney, MinConvert, "
    "BaseConvert, MaxConvert, thstockid, UserID, settlemoney, jkover";

// A bill kind of the send list: its header and line tables and how the
// headers of the range are found.
struct BillKind {
    QChar header;
    QChar lines;
    const char *headerTable;
    const char *key;          // the bill number column
    const char *timeColumn;
    const char *lineTable;
    const char *lineColumns;  // nullptr: every column
    const char *prefix;       // the number's kind letters, nullptr: any
    bool byStockRoom;         // transfers into the chosen room only
};

const BillKind kBills[] = {
    {QLatin1Char('D'), QLatin1Char('A'), "TransForm", "TransFormNo", "CreateDate", "TransFormDetail", nullptr, nullptr, true},
    {QLatin1Char('S'), QLatin1Char('L'), "SaleForm", "SaleFormNo", "SaleTime", "SaleFormDetail", SaleLineCols, nullptr, false},
    {QLatin1Char('T'), QLatin1Char('K'), "SaleTHForm", "SaleTHFormNo", "THTime", "SaleTHFormDetail", SaleReturnLineCols,
     nullptr, false},
    {QLatin1Char('B'), QLatin1Char('F'), "BSForm", "BSFormNO", "CreateDate", "BSFormDetail", WholesaleLineCols, nullptr, false},
    {QLatin1Char('H'), QLatin1Char('P'), "BTForm", "BTFormNO", "CreateDate", "BTFormDetail", WholesaleReturnLineCols,
     nullptr, false},
    {QLatin1Char('M'), QLatin1Char('N'), "LossForm", "FormNo", "CreateDate", "LossFormDetail", nullptr, "LS", false},
    {QLatin1Char('Y'), QLatin1Char('U'), "LossForm", "FormNo", "CreateDate", "LossFormDetail", nullptr, "SY", false},
};

void makeFolder(const QString &path, bool ownerOnly)
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        makeFolder(parent, ownerOnly);
    const bool made = ownerOnly ? QDir().mkdir(path, OwnerOnly) : QDir().mkdir(path);
    if (!made && !QFileInfo(path).isDir())
        throw TransferError(QStringLiteral("无法建立文件夹：") + path);
}

// Copies `from` to `to` through a temporary name beside `to`, synced before
// the rename, so the receiver finds the whole file or none.
void copyWhole(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("无法读取文件：") + from);
    const QFileInfo target(to);
    // A leading "." keeps the half-copied file out of the receiver's choice
    // (no item name begins with one).
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    // A left part (or a link planted under its name) is removed, and the part
    // is made new: writing through a link would overwrite whatever it names.
    QFile::remove(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw TransferError(QStringLiteral("无法写入文件：") + temp);
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() || in.atEnd();
        ok = ok && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(temp);
        throw TransferError(QStringLiteral("无法复制文件到：") + to);
    }
}

}

QString rootCaption()
{
    return QStringLiteral("数据传输选择");
}

QStringList groups()
{
    return {QStringLiteral("基本信息管理"), QStringLiteral("调拨数据"), QStringLiteral("销售数据"),
            QStringLiteral("报损报溢数据"), QStringLiteral("库存表")};
}

const QVector<SendNode> &sendNodes()
{
    static const QVector<SendNode> nodes = [] {
        const QString base = QStringLiteral("基本信息管理");
        const QString sales = QStringLiteral("销售数据");
        const QString loss = QStringLiteral("报损报溢数据");
        QVector<SendNode> n;
        n.append({base, QStringLiteral("供应商数据"), {QStringLiteral("C供应商表-GHs")}});
        n.append({base, QStringLiteral("批发客户数据"), {QStringLiteral("C批发客户表-Client")}});
        n.append({base, QStringLiteral("生产厂商数据"), {QStringLiteral("C生产厂商-Factory")}});
        n.append({base, QStringLiteral("单位转换信息"),
                  {QStringLiteral("C单位转换主表-UnitConvertForm"), QStringLiteral("C单位转换系表-UnitConvertDetail")}});
        n.append({base, QStringLiteral("药品基本信息"),
                  {QStringLiteral("C药品类别信息-MediClass"), QStringLiteral("C药品基本信息-MediInfo"),
                   QStringLiteral("C药品价格信息-MediPriceInfo")}});
        n.append({QStringLiteral("调拨数据"), QStringLiteral("调拨数据"),
                  {QStringLiteral("D调拨数据主表"), QStringLiteral("A调拨数据细表")}, true, true});
        n.append({sales, QStringLiteral("零售数据"), {QStringLiteral("S零售数据主表"), QStringLiteral("L零售数据细表")}, true});
        n.append({sales, QStringLiteral("零售退货"), {QStringLiteral("T零售退货"), QStringLiteral("K零售退货细表")}, true});
        n.append({sales, QStringLiteral("批发销售数据"), {QStringLiteral("B批发销售"), QStringLiteral("F批发销售细表")}, true});
        n.append({sales, QStringLiteral("批发退货数据"), {QStringLiteral("H批发退货"), QStringLiteral("P批发退货细表")}, true});
        n.append({loss, QStringLiteral("报损数据"), {QStringLiteral("M报损数据"), QStringLiteral("N报损数据细表")}, true});
        n.append({loss, QStringLiteral("报溢数据"), {QStringLiteral("Y报溢数据"), QStringLiteral("U报溢数据细表")}, true});
        n.append({QStringLiteral("库存表"), QStringLiteral("库存表"), {QStringLiteral("O库存表")}, true, true});
        return n;
    }();
    return nodes;
}

const SendNode *findNode(const QString &caption)
{
    for (const SendNode &n : sendNodes())
        if (n.caption == caption)
            return &n;
    return nullptr;
}

bool isSendItem(const QString &item)
{
    for (const SendNode &n : sendNodes())
        if (n.items.contains(item))
            return true;
    return false;
}

QString itemTable(const QString &item)
{
    if (!item.startsWith(QLatin1Char('C')))
        return QString();
    const int dash = item.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : baseTable(item.mid(dash + 1));
}

QString targetTable(const QString &item)
{
    if (item.isEmpty())
        return QString();
    return item.at(0) == QLatin1Char('C') ? itemTable(item) : letterTable(item.at(0));
}

SendSql GetSendSql(const QString &item, const QDate &from, const QDate &to, const QString &stockRoom,
                   const QString &storeId)
{
    if (!isSendItem(item))
        throw TransferError(QStringLiteral("不是可传输的数据：") + item);
    const QChar letter = item.at(0);
    if (letter == QLatin1Char('C')) {
        const QString table = itemTable(item);
        return {QStringLiteral("SELECT * FROM ") + table, {}, table};
    }
    if (letter == QLatin1Char('O'))
        return {QStringLiteral("SELECT * FROM Stock WHERE StockID = ?"), {stockRoom}, QStringLiteral("Stock")};
    for (const BillKind &k : kBills) {
        if (letter != k.header && letter != k.lines)
            continue;
        // Whole days: from the first day's start up to the day after the last.
        QVariantList args{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)),
                          QString::fromLatin1(k.prefix ? k.prefix : "") + QStringLiteral("%")
                              + Dialect::likeEscape(storeId)};
        QString where = QStringLiteral("%1 >= ? AND %1 < ? AND %2 LIKE ? ESCAPE '!'")
                            .arg(QLatin1String(k.timeColumn), QLatin1String(k.key));
        if (k.byStockRoom) {
            where += QStringLiteral(" AND ToStockID = ?");
            args << stockRoom;
        }
        const QString headerTable = QLatin1String(k.headerTable);
        if (letter == k.header)
            return {QStringLiteral("SELECT * FROM %1 WHERE %2").arg(headerTable, where), args, headerTable};
        const QString lineTable = QLatin1String(k.lineTable);
        const QString cols = k.lineColumns ? QLatin1String(k.lineColumns) : QStringLiteral("*");
        return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (SELECT %3 FROM %4 WHERE %5)")
                    .arg(cols, lineTable, QLatin1String(k.key), headerTable, where),
                args, lineTable};
    }
    throw TransferError(QStringLiteral("不是可传输的数据：") + item);
}

QString AcceptTableName(const QString &path)
{
    const QString clean = QDir::fromNativeSeparators(path.trimmed());
    if (clean.isEmpty() || clean.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    const QString name = QFileInfo(clean).fileName();
    if (name.isEmpty())
        return QString();
    if (name.at(0) == QLatin1Char('C'))
        return itemTable(name);
    return letterTable(name.at(0));
}

bool isServerName(const QString &name)
{
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    return name.size() <= 253 && host.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

bool isStoreId(const QString &storeId)
{
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9]+$"));
    return id.match(storeId).hasMatch();
}

static QString checkedStoreId(const QString &storeId)
{
    if (!isStoreId(storeId))
        throw TransferError(QStringLiteral("本店编号不能用作文件夹名：") + storeId);
    return storeId;
}

QString sendFolder(const QString &storeId)
{
    const QString path = QDir(programFolder()).filePath(QStringLiteral("TRANDATA/%1/Send").arg(checkedStoreId(storeId)));
    makeFolder(path, true);
    return path;
}

QString localAcceptFolder(const QString &storeId)
{
    return QDir(programFolder()).filePath(QStringLiteral("TRANDATA/%1/ACCEPT").arg(checkedStoreId(storeId)));
}

QString shareRoot()
{
    QString root;
    try {
        root = RWIniFile::shared().ReadINI(QStringLiteral("Station"), QStringLiteral("TranShareRoot"), QString(),
                                           programFile(QStringLiteral("Velmora.Ini")));
    } catch (const IniFileError &) {
    }
    root = root.trimmed();
    if (root.isEmpty())
        return QStringLiteral("/mnt");
    // A relative root is read from the program folder, as the setting's own
    // file is: never from wherever the program happened to be started.
    return QDir::cleanPath(QDir(programFolder()).absoluteFilePath(root));
}

QString receiverFolder(const QString &server, const QString &storeId)
{
    if (!isServerName(server))
        throw TransferError(QStringLiteral("服务器名称不正确：") + server);
    return shareRoot() + QStringLiteral("/%1/TRANDATA/%2/ACCEPT").arg(server, checkedStoreId(storeId));
}

void makeReceiverFolder(const QString &server, const QString &storeId)
{
    const QString folder = receiverFolder(server, storeId);
    // The share itself is mounted, not made: only the folders inside it.
    const QString share = shareRoot() + QLatin1Char('/') + server;
    if (!QFileInfo(share).isDir())
        throw TransferError(QStringLiteral("找不到对方机器的共享文件夹：") + share);
    makeFolder(folder, false);
}

QString sendRows(Connection &c, const QString &item, const SendSql &query, const RowSet &rows,
                 const QString &storeId, const QString &toFolder)
{
    if (!isSendItem(item))
        throw TransferError(QStringLiteral("不是可传输的数据：") + item);
    // Column types from the source table, so a column that is NULL in every
    // row still travels with its own type.
    const QVector<Exchange::Column> tableCols = Exchange::tableColumns(c, query.table);
    QVector<Exchange::ColType> types;
    for (const QString &col : rows.columns()) {
        Exchange::ColType t = Exchange::ColType::Text;
        bool found = false;
        for (const Exchange::Column &tc : tableCols) {
            if (tc.name.compare(col, Qt::CaseInsensitive) == 0) {
                t = tc.type;
                found = true;
                break;
            }
        }
        if (!found) {
            types.clear();
            break;
        }
        types << t;
    }
    // The file is written under its table's name (an exchange file is named
    // by its table) and travels under the item's name, whose letter tells
    // the receiver the table.
    const QString local = sendFolder(storeId) + QLatin1Char('/') + targetTable(item);
    const QString remote = toFolder + QLatin1Char('/') + item;
    Exchange::WriteExchangeFile(rows, local, storeId, types);
    try {
        copyWhole(local, remote);
    } catch (...) {
        QFile::remove(local);
        throw;
    }
    QFile::remove(local);
    return remote;
}

namespace {
// A received stock file sets each room it names to its rows, booked through
// the stock ledger as a stock correction under the file's name: each row's
// difference to what the room holds is added or taken (below zero allowed:
// the file's count is the truth), and a row of the room the file lacks is
// taken down to zero. Rooms the file does not name stay as they are. Returns
// the file's rows.
int replaceStockRooms(Connection &c, Exchange::FileReader &f, const QString &fileName)
{
    const int cRoom = f.columnIndex(QStringLiteral("StockID"));
    const int cMedi = f.columnIndex(QStringLiteral("MediID"));
    const int cBatch = f.columnIndex(QStringLiteral("BatchNo"));
    const int cMin = f.columnIndex(QStringLiteral("MinConvert"));
    const int cDate = f.columnIndex(QStringLiteral("usefuldate"));
    if (cRoom < 0)
        throw TransferError(QStringLiteral("库存文件中没有库房编号"));
    if (cMedi < 0 || cBatch < 0 || cMin < 0)
        throw TransferError(QStringLiteral("库存文件中没有药品编码、批号或数量"));
    using Key = std::tuple<QString, QString, QString>;
    struct Want {
        Money minQty;
        QDate usefulDate;
    };
    std::map<Key, Want> wanted;
    QStringList rooms;
    int fileRows = 0;
    QVector<QVector<QVariant>> batch;
    while (f.next(batch)) {
        fileRows += int(batch.size());
        for (const auto &row : std::as_const(batch)) {
            const QString room = row.value(cRoom).toString().trimmed();
            const Key key{room, row.value(cMedi).toString().trimmed(), row.value(cBatch).toString().trimmed()};
            if (room.isEmpty() || std::get<1>(key).isEmpty())
                throw TransferError(QStringLiteral("库存文件中有缺少库房或药品编码的行"));
            if (wanted.count(key))
                throw TransferError(QStringLiteral("库存文件中同一库房、药品和批号出现多次"));
            const QVariant d = cDate < 0 ? QVariant() : row.value(cDate);
            const QDate date = d.typeId() == QMetaType::QDate       ? d.toDate()
                               : d.typeId() == QMetaType::QDateTime ? d.toDateTime().date()
                                                                    : QDate::fromString(d.toString().left(10), Qt::ISODate);
            wanted[key] = {Money::fromStored(row.value(cMin)), date};
            if (!rooms.contains(room))
                rooms << room;
        }
    }
    // A file without rows changes nothing.
    if (fileRows == 0)
        return 0;
    rooms.sort();   // rooms in key order too
    StockLedger ledger(c);
    // The bookings name the file: a received room is no bill of this store.
    ledger.setBill(BillKinds::StockCorrection, fileName.left(20));
    std::vector<StockLine> takes;
    std::vector<StockLine> adds;
    std::vector<Key> zeroRows;
    auto line = [](const Key &k, const QDate &date, Money qty) {
        return StockLine{std::get<0>(k), std::get<1>(k), std::get<2>(k), date, qty, QString(),
                         StockLedgerTypes::UnitLevel::Min};
    };
    for (const QString &room : std::as_const(rooms)) {
        // The room's rows stay locked until the commit, so what is booked is
        // the difference to what they hold; locked in the ledger's key order
        // (byte order), so a bill booking the same rows cannot deadlock it.
        const bool lock = !Dialect::forUpdate(c.engine()).isEmpty();
        const RowSet held = c.query(lock ? QStringLiteral("SELECT MediID, BatchNo, MinConvert FROM Stock WHERE StockID = ? "
                                                          "ORDER BY MediID COLLATE \"C\", BatchNo COLLATE \"C\"")
                                               + Dialect::forUpdate(c.engine())
                                         : QStringLiteral("SELECT MediID, BatchNo, MinConvert FROM Stock WHERE StockID = ?"),
                                    {room});
        std::set<Key> seen;
        for (int i = 0; i < held.count(); ++i) {
            const Key key{room, held.value(i, 0).toString().trimmed(), held.value(i, 1).toString().trimmed()};
            seen.insert(key);
            const auto w = wanted.find(key);
            const Money diff = (w == wanted.end() ? Money() : w->second.minQty) - Money::fromStored(held.value(i, 2));
            if (diff < Money())
                takes.push_back(line(key, QDate(), -diff));
            else if (diff > Money())
                adds.push_back(line(key, w->second.usefulDate, diff));
        }
        for (const auto &[key, w] : wanted) {
            if (std::get<0>(key) != room || seen.count(key))
                continue;
            if (w.minQty < Money())
                takes.push_back(line(key, w.usefulDate, -w.minQty));
            else if (w.minQty > Money())
                adds.push_back(line(key, w.usefulDate, w.minQty));
            else
                zeroRows.push_back(key);
        }
    }
    if (!takes.empty()) {
        const TakeResult taken = ledger.take(takes, StockLedger::NegativeStock::Allow);
        if (!taken.ok)
            throw TransferError(taken.message());
    }
    if (!adds.empty())
        ledger.add(adds);
    for (const Key &k : zeroRows)
        ledger.ensureZeroRow(std::get<0>(k), std::get<1>(k), std::get<2>(k), wanted[k].usefulDate);
    return fileRows;
}

// The bill kind a header or line letter belongs to; nullptr for others.
const BillKind *billKindOf(QChar letter)
{
    for (const BillKind &k : kBills)
        if (letter == k.header || letter == k.lines)
            return &k;
    return nullptr;
}

// A bill header or line file. A bill already here is never received again:
// its header is a key, and its lines carry no key of their own (a file
// received twice would double the bill's quantities and amounts). A file
// whose every bill is here already (left after a receive that stopped
// before deleting it, or sent twice) is passed over; one that holds some
// bills here and some not is refused, naming a bill that is here.
int receiveBills(Connection &c, Exchange::FileReader &f, QChar letter, const QString &table, const QString &storeId)
{
    const BillKind *k = billKindOf(letter);
    if (!k)
        throw TransferError(QStringLiteral("不是可接收的数据文件"));
    const bool lines = letter == k->lines;
    const int col = f.columnIndex(QLatin1String(k->key));
    if (col < 0)
        throw TransferError(lines ? QStringLiteral("明细文件中没有单据号") : QStringLiteral("单据文件中没有单据号"));
    const auto heldText = [lines](const QString &no) {
        return lines ? QStringLiteral("单据[%1]的明细已经存在，不能重复接收").arg(no.trimmed())
                     : QStringLiteral("单据[%1]已经存在，不能重复接收").arg(no.trimmed());
    };
    enum class State { Unknown, PassOver, Receive } state = State::Unknown;
    QString firstHeld;
    QSet<QString> received;   // bills this file brought in (their later lines are no repeat)
    Exchange::RowInserter ins(c, table, f.columnNames());
    int n = 0;
    QVector<QVector<QVariant>> rows;
    while (f.next(rows)) {
        QStringList numbers;
        QSet<QString> seen;
        for (const auto &row : std::as_const(rows)) {
            const QString no = row.value(col).toString();
            // The bills of the send list are this store's own: their numbers end with its id.
            if (!no.trimmed().endsWith(storeId))
                throw TransferError(QStringLiteral("单据[%1]不是本店的单据，不能接收").arg(no.trimmed()));
            if (!seen.contains(no) && !received.contains(no)) {
                seen.insert(no);
                numbers << no;
            }
        }
        if (numbers.isEmpty()) {
            // Only bills this file is bringing in (their further lines).
            ins.insert(rows, n + 1);
            n += int(rows.size());
            continue;
        }
        QSet<QString> held;
        Exchange::inBatches(numbers, [&](const QString &marks, const QVariantList &batch) {
            const RowSet rs = c.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IN (%3)")
                                          .arg(QLatin1String(k->key), table, marks),
                                      batch);
            for (int i = 0; i < rs.count(); ++i)
                held.insert(rs.value(i, 0).toString());
        });
        if (!held.isEmpty() && firstHeld.isEmpty()) {
            for (const QString &no : std::as_const(numbers))
                if (held.contains(no)) {
                    firstHeld = no;
                    break;
                }
        }
        const bool allHeld = held.size() == numbers.size();
        if (allHeld && state != State::Receive) {
            state = State::PassOver;
            continue;
        }
        if (!held.isEmpty() || state == State::PassOver)
            throw TransferError(heldText(firstHeld));
        state = State::Receive;
        for (const QString &no : std::as_const(numbers))
            received.insert(no);
        ins.insert(rows, n + 1);
        n += int(rows.size());
    }
    return n;
}

// A base table replaced whole by the file's rows; MediPriceInfo gains the
// price rows it lacks and keeps those it has.
int receiveBaseTable(Connection &c, Exchange::FileReader &f, const QString &table)
{
    const bool prices = table == QLatin1String("MediPriceInfo");
    int mc = -1, uc = -1;
    QSet<QString> have;
    if (prices) {
        mc = f.columnIndex(QStringLiteral("MediID"));
        uc = f.columnIndex(QStringLiteral("UnitID"));
        if (mc < 0 || uc < 0)
            throw TransferError(QStringLiteral("价格文件中没有药品编码或单位"));
        const RowSet existing = c.query(QStringLiteral("SELECT MediID, UnitID FROM MediPriceInfo"));
        for (int e = 0; e < existing.count(); ++e)
            have.insert(existing.value(e, 0).toString() + QChar(0) + existing.value(e, 1).toString());
    }
    Exchange::RowInserter ins(c, table, f.columnNames());
    bool cleared = false;
    int n = 0;
    QVector<QVector<QVariant>> rows;
    while (f.next(rows)) {
        if (prices) {
            QVector<QVector<QVariant>> missing;
            for (const auto &row : std::as_const(rows))
                if (!have.contains(row.value(mc).toString() + QChar(0) + row.value(uc).toString()))
                    missing << row;
            rows = std::move(missing);
        } else if (!cleared) {
            // The table name is one of the send list's own.
            c.exec(QStringLiteral("DELETE FROM ") + table);
            cleared = true;
        }
        ins.insert(rows, n + 1);
        n += int(rows.size());
    }
    return n;
}
}

ReceiveResult receiveFiles(Connection &c, const QStringList &paths, const QString &storeId,
                           const std::function<void(int)> &progress)
{
    ReceiveResult r;
    const QString own = storeId.trimmed();
    // Every name is checked before anything is read.
    for (const QString &p : paths) {
        if (AcceptTableName(p).isEmpty()) {
            r.failedFile = p;
            r.error = QStringLiteral("不是可接收的数据文件");
            return r;
        }
    }
    QString current;
    try {
        Transaction t(c);
        for (int i = 0; i < paths.size(); ++i) {
            current = paths.at(i).trimmed();
            const QString table = AcceptTableName(current);
            const QString fileName = QFileInfo(QDir::fromNativeSeparators(current)).fileName();
            const QChar letter = fileName.at(0);
            // The file's own header must name the table its letter stands for.
            Exchange::FileReader f(current, table);
            // A file names the store that wrote it: another store's rows are
            // not this store's to keep (its bills would later go to the head
            // office as this store's).
            if (f.storeId().trimmed() != own)
                throw TransferError(QStringLiteral("文件是门店[%1]的数据，不是本店[%2]的数据，不能接收")
                                        .arg(f.storeId().trimmed().left(20), own));
            if (letter == QLatin1Char('O'))
                r.rows += replaceStockRooms(c, f, fileName);
            else if (letter == QLatin1Char('C'))
                r.rows += receiveBaseTable(c, f, table);
            else
                r.rows += receiveBills(c, f, letter, table, own);
            ++r.files;
            if (progress)
                progress(i + 1);
        }
        current.clear();
        t.commit();
    } catch (const DbError &e) {
        r.failedFile = current;
        r.error = e.text();
        r.outcomeUnknown = c.commitFailed();
        WriteErrLog(QStringLiteral("Frm_Accept"), QStringLiteral("数据接收"), e.text(), &e.dbErrors());
        return r;
    } catch (const std::exception &e) {
        r.failedFile = current;
        r.error = QString::fromStdString(e.what());
        WriteErrLog(QStringLiteral("Frm_Accept"), QStringLiteral("数据接收"), r.error);
        return r;
    }
    r.ok = true;
    for (const QString &p : paths) {
        if (!QFile::remove(p.trimmed()) && QFileInfo::exists(p.trimmed()))
            WriteErrLog(QStringLiteral("Frm_Accept"), QStringLiteral("数据接收"),
                        QStringLiteral("接收后无法删除文件：") + p);
    }
    return r;
}

}
