#include "BranchDownload.h"
#include "ErrLog.h"

#include <QFile>

#include <algorithm>
#include <functional>

namespace BranchDownload {
namespace {
using Exchange::ColType;

// The tables a download writes. Every name that reaches a statement is one of
// these; the head office's tables have the same names and columns.
const QString kBaseRate = QStringLiteral("BaseRate");
const QString kMediClass = QStringLiteral("MediClass");
const QString kMediInfo = QStringLiteral("MediInfo");
const QString kMediLastJhPrice = QStringLiteral("MediLastJhPrice");
const QString kMediUnit = QStringLiteral("MediUnit");
const QString kStockList = QStringLiteral("StockList");
const QString kUnitConvertForm = QStringLiteral("UnitConvertForm");
const QString kUnitConvertDetail = QStringLiteral("UnitConvertDetail");
const QString kMediPriceInfo = QStringLiteral("MediPriceInfo");
const QString kDeductMedi = QStringLiteral("DeductMedi");
const QString kMediType = QStringLiteral("MediType");
const QString kClient = QStringLiteral("Client");
const QString kFactory = QStringLiteral("Factory");
const QString kGhs = QStringLiteral("GHS");
const QString kFdInfo = QStringLiteral("FdInfo");
const QString kFdRwMang = QStringLiteral("FdRwMang");
const QString kHyRZk = QStringLiteral("HyRZk");
const QString kSysPara = QStringLiteral("SysPara");
const QString kFdMediPriceTmp = QStringLiteral("FdMediPrice_tmp");

constexpr short HeadOffice = 1;
constexpr short Branch = 0;

// One table of the full update with the labels shown while it is emptied and
// while it is filled.
struct Step {
    Box box;
    QString table;
    QString deleteLabel;
    QString updateLabel;
};

// Drug sale levels are derived from the drugs here (a view, no table of their
// own), so their box downloads nothing beyond the drugs themselves.
const QVector<Step> &fullSteps()
{
    static const QVector<Step> steps{
        {Box::MediInfo, kBaseRate, QStringLiteral("正在删除药品包装信息，请等待"), QStringLiteral("正在更新药品包装，请等待")},
        {Box::MediInfo, kMediClass, QStringLiteral("正在删除药品分类信息，请等待"), QStringLiteral("正在更新药品分类，请等待")},
        {Box::MediInfo, kMediInfo, QStringLiteral("正在删除药品信息，请等待"), QStringLiteral("正在更新药品，请等待")},
        {Box::MediInfo, kMediLastJhPrice, QStringLiteral("正在删除药品最后进价信息，请等待"),
         QStringLiteral("正在更新药品最后进价，请等待")},
        {Box::MediInfo, kMediUnit, QStringLiteral("正在删除药品单位信息，请等待"), QStringLiteral("正在更新药品单位，请等待")},
        {Box::MediInfo, kStockList, QStringLiteral("正在删除库房信息，请等待"), QStringLiteral("正在更新库房信息，请等待")},
        {Box::MediInfo, kUnitConvertForm, QStringLiteral("正在删除药品转换规则信息，请等待"),
         QStringLiteral("正在更新药品转换规则，请等待")},
        {Box::MediInfo, kUnitConvertDetail, QStringLiteral("正在删除药品转换规则信息，请等待"),
         QStringLiteral("正在更新药品转换规则，请等待")},
        {Box::MediPrice, kMediPriceInfo, QStringLiteral("正在删除药品价格信息，请等待"), QStringLiteral("正在更新药品价格，请等待")},
        {Box::TcMedi, kDeductMedi, QStringLiteral("正在删除提成药品信息，请等待"), QStringLiteral("正在更新提成药品，请等待")},
        {Box::MediType, kMediType, QStringLiteral("正在删除药品类型信息，请等待"), QStringLiteral("正在更新药品类型，请等待")},
        {Box::Client, kClient, QStringLiteral("正在删除批发客户信息，请等待"), QStringLiteral("正在更新批发客户，请等待")},
        {Box::Factory, kFactory, QStringLiteral("正在删除生产厂商，请等待"), QStringLiteral("正在更新生产厂商，请等待")},
        {Box::Ghs, kGhs, QStringLiteral("正在删除供货商...请等待"), QStringLiteral("正在更新供货商请等待")},
        {Box::FdInfo, kFdInfo, QStringLiteral("正在删除分店信息...请等待"), QStringLiteral("正在更新分店信息请等待")},
        {Box::Rw, kFdRwMang, QStringLiteral("正在删除分店任务信息...请等待"), QStringLiteral("正在更新分店任务信息..请等待")},
        {Box::Hyr, kHyRZk, QStringLiteral("正在删除会员日优惠信息...请等待"), QStringLiteral("正在更新会员日优惠信息请等待")},
        {Box::SystemSet, kSysPara, QStringLiteral("正在删除系统设置信息...请等待"), QStringLiteral("正在更新系统设置信息请等待")},
        {Box::MediChangePrice, kFdMediPriceTmp, QString(), QStringLiteral("正在更新药品调价信息，请等待")},
    };
    return steps;
}

const Step &stepOf(const QString &table)
{
    const auto &steps = fullSteps();
    return *std::find_if(steps.begin(), steps.end(), [&](const Step &s) { return s.table == table; });
}

// Drugs are not replaced at the head office (they are its own), last purchase
// prices only at a branch (a franchise store buys for itself).
// A store without its FdInfo row (type -1) downloads as the head office does:
// it keeps its drugs and last purchase prices.
bool runsAt(const QString &table, short storeType)
{
    if (storeType < 0)
        storeType = HeadOffice;
    if (table == kMediInfo)
        return storeType != HeadOffice;
    if (table == kMediLastJhPrice)
        return storeType == Branch;
    return true;
}

QString folderOf(const Options &o)
{
    return o.acceptFolder.isEmpty() ? Exchange::acceptFolder() : o.acceptFolder;
}

void show(const Options &o, const QString &label)
{
    if (o.progress)
        o.progress(label, 0, 0);
}

// The stores' passwords travel in FdInfo as stored, but a database's error
// text may quote a failing row: they are masked before any text leaves.
QString masked(QString text, const QStringList &secrets)
{
    for (const QString &s : secrets)
        text.replace(s, QStringLiteral("******"));
    return text;
}

QStringList passwordsOf(const RowSet &rows)
{
    QStringList out;
    const int col = rows.columnIndex(QStringLiteral("PWD"));
    if (col < 0)
        return out;
    for (int r = 0; r < rows.count(); ++r) {
        const QString p = rows.value(r, col).toString();
        if (!p.isEmpty())
            out << p;
    }
    // Longer first, so a password holding a shorter one is masked whole.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

[[noreturn]] void rethrowMasked(const DbError &e, const QStringList &secrets)
{
    QStringList db;
    for (const QString &t : e.dbErrors())
        db << masked(t, secrets);
    throw DbError(masked(e.text(), secrets), e.number(), db);
}

// What the head office sends for one table of the full update.
RowSet headRows(Connection &local, Connection &head, const QString &table, const Options &o)
{
    const QString store = o.storeId.trimmed();
    if (table == kMediPriceInfo) {
        // A store without prices starts from the head office's own list; later
        // downloads bring the head office's prices of this store.
        if (!local.scalar(QStringLiteral("SELECT MediID FROM MediPriceInfo LIMIT 1")).isValid())
            return head.query(QStringLiteral("SELECT * FROM MediPriceInfo"));
        return head.query(QStringLiteral("SELECT MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 "
                                         "FROM MediPriceByFd WHERE FdID = ?"),
                          {store});
    }
    if (table == kFdRwMang) {
        // Earliest first: the local tasks are replaced from the first row's start on.
        return head.query(QStringLiteral("SELECT * FROM FdRwMang WHERE FdID = ? AND StartTime >= ? ORDER BY StartTime"),
                          {store, o.rwFrom.isValid() ? QVariant(o.rwFrom.toString(QStringLiteral("yyyy-MM-dd")))
                                                     : QVariant()});
    }
    return head.query(QStringLiteral("SELECT * FROM ") + table);
}

// One table replaced as a whole: nothing sent keeps the table; otherwise the
// file is written and the table cleared and replayed in one transaction.
// Returns the rows written.
int replaceTable(Connection &local, Connection &head, const Options &o, const QString &table, bool setLocalFlag)
{
    const Step &s = stepOf(table);
    QStringList secrets;
    try {
        const RowSet rows = headRows(local, head, table, o);
        if (table == kFdInfo) {
            secrets = passwordsOf(rows);
            secrets += passwordsOf(local.query(QStringLiteral("SELECT PWD FROM FdInfo")));
        }
        if (rows.isEmpty())
            return 0;
        const QString path = Exchange::filePath(folderOf(o), table);
        // The stores' file holds their database passwords: it goes after its
        // replay, whether that worked or not (the head office sends it again
        // on the next download).
        struct RemoveAfter {
            QString path;
            ~RemoveAfter()
            {
                if (!path.isEmpty())
                    QFile::remove(path);
            }
        } secretFile{table == kFdInfo ? path : QString()};
        Exchange::WriteExchangeFile(rows, path, o.storeId.trimmed(), Exchange::columnTypes(local, table, rows.columns()));
        show(o, s.deleteLabel);
        const QString key = table == kFdRwMang ? QStringLiteral("starttime") : QString();
        if (!setLocalFlag)
            return Exchange::ReplaceFromFile(local, path, table, key, Exchange::ReplayKind::Download, o.storeType,
                                             s.updateLabel, o.progress);
        // Only this store's own row is marked as this store, whatever the head
        // office's rows say; in the replay's transaction, so no one sees the
        // stores without it.
        Transaction t(local);
        const int n = Exchange::ReplaceFromFile(local, path, table, key, Exchange::ReplayKind::Download, o.storeType,
                                                s.updateLabel, o.progress);
        local.exec(QStringLiteral("UPDATE FdInfo SET localflag = 0 WHERE localflag <> 0"));
        local.exec(QStringLiteral("UPDATE FdInfo SET localflag = 1 WHERE FdID = ?"), {o.storeId.trimmed()});
        t.commit();
        QFile::remove(path);
        return n;
    } catch (const DbError &e) {
        if (secrets.isEmpty())
            throw;
        rethrowMasked(e, secrets);
    }
}

void logFailure(const QString &table, const QString &procedure, const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        WriteErrLog(table, procedure, db->text(), &db->dbErrors());
        return;
    }
    WriteErrLog(table, procedure, QString::fromUtf8(e.what()));
}

// The text of a row's key, to compare the head office's keys with the store's
// as the database compares them (exactly); NULL apart from every text.
QString keyText(const QVector<QVariant> &row, const QVector<int> &cols)
{
    QString out;
    for (int c : cols) {
        const QVariant &v = row.at(c);
        out += v.isNull() ? QStringLiteral("\x01") : QStringLiteral("\x02") + v.toString();
        out += QChar(0x1f);
    }
    return out;
}

// The table's own spelling of a column, so that only names of the table reach
// a statement.
QString columnOf(const QVector<Exchange::Column> &cols, const QString &name, const QString &table)
{
    for (const Exchange::Column &c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.name;
    throw Exchange::FileError(QStringLiteral("数据表%1没有列%2").arg(table, name));
}
}

void fullUpdate(Connection &local, Connection &head, const Options &o)
{
    for (const Step &s : fullSteps()) {
        if (!o.boxes.contains(s.box) || !runsAt(s.table, o.storeType))
            continue;
        try {
            if (s.table == kFdMediPriceTmp)
                PullPriceChanges(local, head, o, s.updateLabel);
            else
                replaceTable(local, head, o, s.table, s.table == kFdInfo);
        } catch (const std::exception &e) {
            show(o, QString());
            logFailure(s.table, QStringLiteral("数据更新"), e);
            throw;
        }
    }
    show(o, QString());
}

QStringList differentialUpdate(Connection &local, Connection &head, const Options &o)
{
    QStringList failed;
    auto attempt = [&](const QString &table, const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &e) {
            logFailure(table, QStringLiteral("每日提示数据差异更新失败"), e);
            failed << table;
        }
    };
    auto whole = [&](const QString &table) {
        attempt(table, [&] { replaceTable(local, head, o, table, false); });
    };
    auto missing = [&](const QString &table, const QString &key, const QString &key2, const QString &label) {
        attempt(table, [&] { AddMissingRows(local, head, table, key, key2, o, label); });
    };
    const auto ticked = [&](Box b) { return o.boxes.contains(b); };

    if (ticked(Box::MediInfo)) {
        missing(kBaseRate, QStringLiteral("mediid"), QString(), QStringLiteral("正在更新药品包装，请等待"));
        whole(kMediClass);
        // New drugs come in at every store type; the drugs a store has stay its own.
        missing(kMediInfo, QStringLiteral("mediid"), QString(), QStringLiteral("正在更新药品，请等待"));
        if (runsAt(kMediLastJhPrice, o.storeType))
            whole(kMediLastJhPrice);
        // Stock rooms are the store's own between full updates.
        whole(kMediUnit);
        whole(kUnitConvertForm);
        whole(kUnitConvertDetail);
    }
    if (ticked(Box::MediPrice))
        missing(kMediPriceInfo, QStringLiteral("mediid"), QStringLiteral("UnitID"), QStringLiteral("正在更新药品价格，请等待"));
    if (ticked(Box::TcMedi))
        whole(kDeductMedi);
    if (ticked(Box::MediType))
        missing(kMediType, QStringLiteral("TypeId"), QString(), QStringLiteral("正在更新药品类型，请等待"));
    if (ticked(Box::Client))
        missing(kClient, QStringLiteral("Clientid"), QString(), QStringLiteral("正在更新批发客户信息，请等待"));
    if (ticked(Box::Factory))
        missing(kFactory, QStringLiteral("factoryid"), QString(), QStringLiteral("正在更新生产厂商信息，请等待"));
    if (ticked(Box::Ghs))
        missing(kGhs, QStringLiteral("ghsid"), QString(), QStringLiteral("正在更新供货商信息，请等待"));
    // The stores as the head office sent them; the marks of the own row are
    // the full update's.
    if (ticked(Box::FdInfo))
        whole(kFdInfo);
    if (ticked(Box::Rw))
        whole(kFdRwMang);
    if (ticked(Box::Hyr))
        whole(kHyRZk);
    if (ticked(Box::SystemSet))
        whole(kSysPara);
    if (ticked(Box::MediChangePrice))
        attempt(kFdMediPriceTmp, [&] { PullPriceChanges(local, head, o, stepOf(kFdMediPriceTmp).updateLabel); });
    show(o, QString());
    return failed;
}

int AddMissingRows(Connection &local, Connection &head, const QString &table, const QString &keyField,
                   const QString &keyField2, const Options &o, const QString &label)
{
    if (!Exchange::isTableName(table))
        throw Exchange::FileError(QStringLiteral("数据表名称无效"));
    const QVector<Exchange::Column> cols = Exchange::tableColumns(local, table);
    if (cols.isEmpty())
        throw Exchange::FileError(QStringLiteral("本店没有数据表%1").arg(table));
    QStringList keys{columnOf(cols, keyField, table)};
    if (!keyField2.isEmpty())
        keys << columnOf(cols, keyField2, table);

    show(o, label);
    // The table name is one of the store's own tables (checked above).
    const RowSet rows = head.query(QStringLiteral("SELECT * FROM ") + table);
    if (rows.isEmpty()) {
        show(o, QString());
        return 0;
    }
    QVector<int> keyCols;
    for (const QString &k : keys) {
        const int i = rows.columnIndex(k);
        if (i < 0)
            throw Exchange::FileError(QStringLiteral("总店数据表%1没有列%2").arg(table, k));
        keyCols << i;
    }
    // A franchise store keeps its own cost prices: a drug new to it starts at 0.
    QVector<int> costCols;
    if (o.storeType == Exchange::FranchiseStore && table.compare(kMediInfo, Qt::CaseInsensitive) == 0)
        for (const char *c : {"MaxCostPrice", "BaseCostPrice", "MinCostPrice"})
            if (const int i = rows.columnIndex(QLatin1String(c)); i >= 0)
                costCols << i;

    Transaction t(local);
    // All the store's keys in one read; compared here rather than one
    // question per head-office row.
    QSet<QString> have;
    {
        const RowSet own = local.query(QStringLiteral("SELECT %1 FROM %2").arg(keys.join(QStringLiteral(", ")), table));
        QVector<int> ownCols;
        for (int i = 0; i < keys.size(); ++i)
            ownCols << i;
        for (int r = 0; r < own.count(); ++r)
            have.insert(keyText(own.row(r), ownCols));
    }
    QVector<QVector<QVariant>> add;
    for (int r = 0; r < rows.count(); ++r) {
        if (have.contains(keyText(rows.row(r), keyCols)))
            continue;
        QVector<QVariant> row = rows.row(r);
        for (int c : costCols)
            row[c] = QVariant::fromValue<qlonglong>(0);
        add << row;
    }
    int n = 0;
    if (!add.isEmpty()) {
        if (o.progress)
            o.progress(label, 0, static_cast<int>(add.size()));
        n = Exchange::insertRows(local, table, rows.columns(), add);
    }
    t.commit();
    show(o, QString());
    return n;
}

int PullPriceChanges(Connection &local, Connection &head, const Options &o, const QString &label)
{
    const QString store = o.storeId.trimmed();
    const RowSet rows = head.query(QStringLiteral("SELECT MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 "
                                                  "FROM FdMediPriceInfo WHERE FdID = ?"),
                                   {store});
    if (rows.isEmpty())
        return 0;
    const QString path = Exchange::filePath(folderOf(o), kFdMediPriceTmp);
    Exchange::WriteExchangeFile(rows, path, store, Exchange::columnTypes(local, kFdMediPriceTmp, rows.columns()));
    // Added to what waits, not replacing it: the changes pulled before are
    // already gone at the head office.
    const int n = Exchange::ImportFileRows(local, path, kFdMediPriceTmp, Exchange::ReplayKind::Download, o.storeType,
                                           label, o.progress);
    if (!local.inTransaction())
        QFile::remove(path);
    // Only what this store now holds goes at the head office: a change that
    // arrived since the read (or changed a price again) waits for the next pull.
    constexpr int PerStatement = 40;
    Transaction t(head);
    for (int from = 0; from < rows.count(); from += PerStatement) {
        const int to = std::min<int>(rows.count(), from + PerStatement);
        QStringList terms;
        QVariantList args{store};
        for (int r = from; r < to; ++r) {
            terms << QStringLiteral("(MediID = ? AND UnitID = ? AND SalePrice = ? AND BatchPrice = ? AND BatchPrice1 = ? "
                                    "AND BatchPrice2 = ?)");
            for (const QVariant &v : rows.row(r))
                args << v;
        }
        head.exec(QStringLiteral("DELETE FROM FdMediPriceInfo WHERE FdID = ? AND (%1)").arg(terms.join(QStringLiteral(" OR "))),
                  args);
    }
    t.commit();
    show(o, QString());
    return n;
}

}
