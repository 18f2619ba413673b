// The upload's tables. Each bill header a branch sends carries `SendFlag`
// (0 not sent, 1 sent). The head office keeps what the branches send in its
// copies: `Fdid` (the sending store) first, then the columns of the branch's
// table in their order and types, keyed by store and bill number (and the
// line's own key), so no bill of a store can be there twice. Users travel
// without their password.
//
// The copies are made from the live source tables, so they follow every
// column the source has when they are made. A later step that adds a column
// to an uploaded table (SaleForm, SaleFormDetail, SaleTHForm,
// SaleTHFormDetail, ZpZcForm, ZpZcFormDetail, UserJsForm, DayJsForm,
// StockJsForm and their details, LossForm, LossFormDetail, Users, Stock,
// FdOrderForm, FdTransForm and their details) must add it to the copy too
// (FdSaleForm, …, FdUsers, StockByFd, FdAcOrderForm, FdTransFormByFd …):
// the head office refuses a file with a column its copy lacks.
#include "UploadSchema.h"
#include "Connection.h"
#include "DataInitTables.h"
#include "DbError.h"
#include "Migrations.h"

#include <QRegularExpression>

namespace {
bool plainName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The copies the head office keeps, with their keys after Fdid.
struct CopySpec {
    const char *source;
    const char *copy;
    QStringList key;
    QStringList leaveOut;
};

QList<CopySpec> copies()
{
    const QString detailId = QStringLiteral("DetailID");
    return {
        {"SaleForm", "FdSaleForm", {QStringLiteral("SaleFormNo")}, {}},
        {"SaleFormDetail", "FdSaleFormDetail", {QStringLiteral("SaleFormNo"), detailId}, {}},
        {"SaleTHForm", "FdSaleTHForm", {QStringLiteral("SaleTHFormNo")}, {}},
        {"SaleTHFormDetail", "FdSaleTHFormDetail", {QStringLiteral("SaleTHFormNo"), detailId}, {}},
        {"ZpZcForm", "FdZpZcForm", {QStringLiteral("BSFormNO")}, {}},
        {"ZpZcFormDetail", "FdZpZcFormDetail", {QStringLiteral("BSFormNO"), detailId}, {}},
        {"UserJsForm", "FdUserJsForm", {QStringLiteral("UserJsFormNo")}, {}},
        {"UserJsFormDetail", "FdUserJsFormDetail", {QStringLiteral("UserJsFormNo"), detailId}, {}},
        {"DayJsForm", "FdDayJsForm", {QStringLiteral("DayJsFormNo")}, {}},
        {"DayJsFormDetail", "FdDayJsFormDetail", {QStringLiteral("DayJsFormNo"), detailId}, {}},
        {"StockJsForm", "FdStockJsForm", {QStringLiteral("StockJsFormNo")}, {}},
        {"StockJsFormDetail", "FdStockJsFormDetail", {QStringLiteral("StockJsFormNo"), detailId}, {}},
        {"LossForm", "FdLossForm", {QStringLiteral("FormNo")}, {}},
        {"LossFormDetail", "FdLossFormDetail", {QStringLiteral("FormNo"), QStringLiteral("Seq")}, {}},
        // A password never leaves its store.
        {"Users", "FdUsers", {QStringLiteral("UserID")}, {QStringLiteral("Password")}},
    };
}

// The headers that had no sent mark.
const char *const SendFlagV1 = R"SQL(
ALTER TABLE SaleForm ADD COLUMN SendFlag SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE SaleTHForm ADD COLUMN SendFlag SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE ZpZcForm ADD COLUMN SendFlag SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE LossForm ADD COLUMN SendFlag SMALLINT NOT NULL DEFAULT 0;
)SQL";

QString postgresType(const RowSet &rs, int i)
{
    const QString type = rs.value(i, 1).toString();
    const QVariant length = rs.value(i, 2);
    if ((type == QLatin1String("character varying") || type == QLatin1String("character")) && !length.isNull())
        return QStringLiteral("%1(%2)").arg(type).arg(length.toInt());
    if (type == QLatin1String("numeric") && !rs.value(i, 3).isNull())
        return QStringLiteral("numeric(%1,%2)").arg(rs.value(i, 3).toInt()).arg(rs.value(i, 4).toInt());
    if (type == QLatin1String("USER-DEFINED") || type == QLatin1String("ARRAY"))
        throw DbError(QStringLiteral("列[%1]的类型不能复制。").arg(rs.value(i, 0).toString()));
    return type;
}
}

namespace UploadSchema {

QList<DeclaredColumn> declaredColumns(Connection &c, const QString &table)
{
    QList<DeclaredColumn> out;
    if (c.engine() == Engine::Sqlite) {
        const RowSet rs = c.query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"),
                                  {table});
        for (int i = 0; i < rs.count(); ++i) {
            QString type = rs.value(i, 1).toString().trimmed();
            if (type.isEmpty())
                type = QStringLiteral("TEXT");
            out.push_back({rs.value(i, 0).toString(), type, rs.value(i, 2).toInt() != 0});
        }
    } else {
        const RowSet rs = c.query(
            QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
                           "is_nullable FROM information_schema.columns "
                           "WHERE table_schema = current_schema() AND table_name = lower(?) ORDER BY ordinal_position"),
            {table});
        for (int i = 0; i < rs.count(); ++i)
            out.push_back({rs.value(i, 0).toString(), postgresType(rs, i),
                           rs.value(i, 5).toString() == QLatin1String("NO")});
    }
    for (const DeclaredColumn &col : out)
        if (!plainName(col.name))
            throw DbError(QStringLiteral("表[%1]的列名[%2]不能复制。").arg(table, col.name));
    return out;
}

void createCopy(Connection &c, const QString &source, const QString &copy, const QStringList &key,
                const QStringList &leaveOut)
{
    if (!plainName(source) || !plainName(copy))
        throw DbError(QStringLiteral("表名[%1]不能复制。").arg(copy));
    const QList<DeclaredColumn> cols = declaredColumns(c, source);
    if (cols.isEmpty())
        throw DbError(QStringLiteral("表[%1]不存在，不能建立[%2]。").arg(source, copy));
    QStringList defs{QStringLiteral("Fdid VARCHAR(10) NOT NULL")};
    QStringList names;
    for (const DeclaredColumn &col : cols) {
        if (containsName(leaveOut, col.name))
            continue;
        // Rows come as the branch stored them: NULL stays NULL except in the key.
        const bool inKey = containsName(key, col.name);
        defs << QStringLiteral("%1 %2%3").arg(col.name, col.type, inKey ? QStringLiteral(" NOT NULL") : QString());
        names << col.name;
    }
    for (const QString &k : key)
        if (!containsName(names, k))
            throw DbError(QStringLiteral("表[%1]没有列[%2]。").arg(source, k));
    defs << QStringLiteral("PRIMARY KEY (Fdid, %1)").arg(key.join(QStringLiteral(", ")));
    c.execScript(QStringLiteral("CREATE TABLE %1 (\n    %2\n)").arg(copy, defs.join(QStringLiteral(",\n    "))));
}

void registerSchema()
{
    const QString sub = QStringLiteral("exchange");
    Migrations::add(sub, 1, QString::fromUtf8(SendFlagV1));
    Migrations::add(sub, 2, [](Connection &c) {
        for (const CopySpec &s : copies())
            createCopy(c, QLatin1String(s.source), QLatin1String(s.copy), s.key, s.leaveOut);
    });
    // One row a store: a replay at the head office holds its store's row
    // until it commits, so two workstations of a store upload one after
    // the other.
    Migrations::add(sub, 3, QStringLiteral("CREATE TABLE FdUploadLock (\n    Fdid VARCHAR(10) NOT NULL PRIMARY KEY\n)"));
    // Data initialisation empties the copies with the other business data,
    // lines before their headers.
    QStringList tables;
    const QList<CopySpec> all = copies();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        tables << QLatin1String(it->copy);
    DataInitTables::addUseData(tables);
}

}
