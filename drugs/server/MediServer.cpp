// The drug record of the drug editors: its commands, the save of the drug
// and its prices, the in-store code sequence, the unit columns, the delete,
// and the catalogue row of a drug.
//
// Prices travel as Money stored values (ten-thousandths); every value is bound.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "MediServer.h"
#include "Money.h"
#include "Procedures.h"
#include "UseList.h"

#include <QDate>
#include <QDateTime>

namespace {
const QString kHeadOffice = QStringLiteral("1000");

QVariant textOrNull(const QVariantList &args, int i)
{
    const QString t = Procedures::argText(args, i).trimmed();
    return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t);
}

qlonglong argLong(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toLongLong() : 0;
}

QVariant argDate(const QVariantList &args, int i)
{
    if (i >= args.size() || args[i].isNull())
        return QVariant(QMetaType::fromType<QDate>());
    const QDate d = args[i].typeId() == QMetaType::QDate ? args[i].toDate()
                                                         : QDate::fromString(args[i].toString().trimmed(), Qt::ISODate);
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// Hsp_UpdateMediInfo: the 40 arguments of the drug editor, in its order.
// NewEdit 1 inserts the drug (a taken code raises the key error), 0 updates
// it (a drug gone meanwhile is an error, never a silent no-op). The unit
// columns are Lsp_GetMediConvert's business.
ProcResult Hsp_UpdateMediInfo(Connection &c, QVariantList &args)
{
    if (args.size() < 40)
        throw DbError(QStringLiteral("药品保存参数不完整。"));
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString name = Procedures::argText(args, 1).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("药品编码和药品名称不能为空。"));
    auto t = [&](int i) { return textOrNull(args, i); };
    auto n = [&](int i) { return QVariant(argLong(args, i)); };
    // Columns in the order of the arguments 2..40, leaving out NewEdit (17).
    const QVariantList values{
        name, t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10), t(11), n(12), n(13), t(14), t(15),
        t(17), Procedures::argText(args, 18).trimmed().isEmpty() ? QVariant(QStringLiteral("否")) : t(18), n(19),
        n(20), t(21), n(22), n(23), n(24),
        Procedures::argText(args, 25).trimmed().isEmpty() ? QVariant(QStringLiteral("现金")) : t(25), t(26),
        argDate(args, 27), argDate(args, 28), argDate(args, 29), t(30), t(31), t(32), t(33), t(34), t(35), n(36),
        t(37), t(38), n(39)};
    static const char *const columns[] = {
        "MediName", "EMediName", "LMediName", "FactID", "HelpWord1", "HelpWord2", "HelpWord3", "ClassID", "TypeID",
        "Spec", "UnitConvertID", "BatchSale", "IsBind", "Memo", "AllowNo", "UserID", "CustomID", "SaleType",
        "YHMonth", "Hwh", "HyJf", "Xq", "Tcbl", "JyFs", "Stock", "Ypzcz", "Gmp", "SbZcz", "Bzh", "Sms", "HpJ",
        "Wjpw", "Zlbz", "CfLb", "Eth_Id", "Eth_UnitCode", "LsGz", "CbBl"};
    QStringList cols;
    for (const char *col : columns)
        cols << QString::fromLatin1(col);
    Q_ASSERT(cols.size() == values.size());
    // The drug names its packaging rule: the rule's row is share-locked so a
    // delete of the rule at another workstation waits and then sees this drug,
    // or went first and the save is refused.
    const QString rule = Procedures::argText(args, 11).trimmed();
    if (!rule.isEmpty() && !UseList::lockForUse(c, QStringLiteral("UnitConvertID"), QStringLiteral("UnitConvertForm"), rule))
        throw DbError(QStringLiteral("换算规则[%1]不存在。").arg(rule));
    if (argLong(args, 16) == 1) {
        QVariantList all{id};
        all += values;
        all << QDateTime::currentDateTime();
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, %1, CreateDate) VALUES (?%2, ?)")
                   .arg(cols.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(cols.size())),
               all);
        return ProcResult::ok(0);
    }
    QVariantList all = values;
    all << id;
    if (c.exec(QStringLiteral("UPDATE MediInfo SET %1 = ? WHERE MediID = ?").arg(cols.join(QStringLiteral(" = ?, "))),
               all) == 0)
        throw DbError(QStringLiteral("药品（%1）已不存在，不能修改。").arg(id));
    return ProcResult::ok(0);
}

// Lsp_DeletePrice(@MediID): every unit price of the drug.
ProcResult Lsp_DeletePrice(Connection &c, QVariantList &args)
{
    c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = ?"), {Procedures::argText(args, 0).trimmed()});
    return ProcResult::ok(0);
}

struct PriceArgs {
    QString mediId, unitId;
    QVariantList prices;
};

PriceArgs priceArgs(const QVariantList &args)
{
    PriceArgs p{Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed(), {}};
    if (p.mediId.isEmpty() || p.unitId.isEmpty())
        throw DbError(QStringLiteral("药品价格缺少药品编码或单位编码。"));
    for (int i = 2; i < 6; ++i)
        p.prices << Money::fromStored(args.value(i)).toStored();
    return p;
}

// Hsp_AddMediPriceInfo(@MediID, @UnitID, @SalePrice, @BatchPrice, @BatchPrice1, @BatchPrice2, @OperId)
ProcResult Hsp_AddMediPriceInfo(Connection &c, QVariantList &args)
{
    const PriceArgs p = priceArgs(args);
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           QVariantList{p.mediId, p.unitId} + p.prices);
    return ProcResult::ok(0);
}

// Hsp_AddFDMediPriceInfo (same arguments): one row per branch store for the
// drug and unit, updated where it exists. Afterwards the branch rows of the
// drug and unit must be exactly one per branch store, else the save fails.
ProcResult Hsp_AddFDMediPriceInfo(Connection &c, QVariantList &args)
{
    const PriceArgs p = priceArgs(args);
    Transaction t(c);
    c.exec(QStringLiteral("UPDATE MediPriceByFd SET SalePrice = ?, BatchPrice = ?, BatchPrice1 = ?, BatchPrice2 = ? "
                          "WHERE MediID = ? AND UnitID = ? AND FdID IN (SELECT FdID FROM FdInfo WHERE FdID <> ?)"),
           p.prices + QVariantList{p.mediId, p.unitId, kHeadOffice});
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, "
                          "BatchPrice2) SELECT F.FdID, CAST(? AS VARCHAR(20)), CAST(? AS VARCHAR(10)), CAST(? AS BIGINT), "
                          "CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT) FROM FdInfo F WHERE F.FdID <> ? AND NOT EXISTS "
                          "(SELECT 1 FROM MediPriceByFd P WHERE P.FdID = F.FdID AND P.MediID = ? AND P.UnitID = ?)"),
           QVariantList{p.mediId, p.unitId} + p.prices + QVariantList{kHeadOffice, p.mediId, p.unitId});
    const qlonglong branches =
        c.scalar(QStringLiteral("SELECT COUNT(FdID) FROM FdInfo WHERE FdID <> ?"), {kHeadOffice}).toLongLong();
    const qlonglong rows = c.scalar(QStringLiteral("SELECT COUNT(MediID) FROM MediPriceByFd WHERE MediID = ? AND UnitID = ?"),
                                    {p.mediId, p.unitId})
                               .toLongLong();
    if (rows != branches)
        throw DbError(QStringLiteral("药品（%1）单位（%2）的分店价格有%3行，分店有%4个，不能保存。")
                          .arg(p.mediId, p.unitId)
                          .arg(rows)
                          .arg(branches));
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_GetMediConvert(@MediID, @BaseUnitName): the unit columns of the drug
// from its packaging rule: the base unit is its default unit, the first
// level its smallest, the last level its largest unit.
ProcResult Lsp_GetMediConvert(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitID, D.Levels, D.IsBase FROM MediInfo M "
                                             "INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                                             "WHERE M.MediID = ? ORDER BY D.Levels"),
                              {id});
    QString base;
    for (int r = 0; r < rs.count(); ++r)
        if (rs.value(r, 2).toInt() == 1)
            base = rs.text(r, QStringLiteral("UnitID"));
    if (base.isEmpty())
        throw DbError(QStringLiteral("药品（%1）的包装规则没有基本单位。").arg(id));
    c.exec(QStringLiteral("UPDATE MediInfo SET DefaultUnit = ?, BaseUnitID = ?, MinUnitID = ?, MaxUnitID = ? "
                          "WHERE MediID = ?"),
           {base, base, rs.text(0, QStringLiteral("UnitID")), rs.text(rs.count() - 1, QStringLiteral("UnitID")), id});
    return ProcResult::ok(0);
}

// The highest four-digit sequence number in use after the prefix; 0 when none is.
int highestHelpWord2(Connection &c, const QString &prefix)
{
    const RowSet rs = c.query(QStringLiteral("SELECT HelpWord2 FROM MediInfo WHERE HelpWord2 LIKE ? ESCAPE '!'"),
                              {Dialect::likeEscape(prefix) + QStringLiteral("____")});
    int no = 0;
    for (int r = 0; r < rs.count(); ++r) {
        const QString code = rs.value(r, 0).toString().trimmed();
        if (code.size() != prefix.size() + 4 || !code.startsWith(prefix))
            continue;
        bool ok = false;
        const int seq = code.mid(prefix.size()).toInt(&ok);
        if (ok && seq > no)
            no = seq;
    }
    return no;
}

// hsp_gethelpword2(@Prefix): one row "No", the highest four-digit sequence
// number in use after the prefix; 0 when none is.
ProcResult hsp_gethelpword2(Connection &c, QVariantList &args)
{
    const int no = highestHelpWord2(c, Procedures::argText(args, 0).trimmed());
    return ProcResult::withRows(RowSet({QStringLiteral("No")}, {{QVariant(no)}}));
}

// hsp_takehelpword2(@HelpWord2, @Prefix, @MediID), inside the drug's save:
// one row "HelpWord2", the in-store code the drug is saved with. The code
// the editor drew when it was shown stays when no other drug holds it;
// otherwise the next free one of the prefix is drawn. Saves that draw are
// serialised on one counter row until they commit, so two editors that were
// shown the same code never both store it.
ProcResult hsp_takehelpword2(Connection &c, QVariantList &args)
{
    const QString shown = Procedures::argText(args, 0).trimmed();
    const QString prefix = Procedures::argText(args, 1).trimmed();
    const QString mediId = Procedures::argText(args, 2).trimmed();
    const QString key = QStringLiteral("HelpWord2");
    c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, '') ON CONFLICT (FormType) DO NOTHING"),
           {key});
    c.scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = ?") + Dialect::forUpdate(c.engine()), {key});
    const bool taken =
        c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE HelpWord2 = ? AND MediID <> ? LIMIT 1"), {shown, mediId})
            .isValid();
    QString code = shown;
    if (taken || shown.isEmpty())
        code = prefix + QStringLiteral("%1").arg(highestHelpWord2(c, prefix) + 1, 4, 10, QLatin1Char('0'));
    return ProcResult::withRows(RowSet({QStringLiteral("HelpWord2")}, {{QVariant(code)}}));
}

// Hsp_DeleteMediInfo(@MediID): 1 when the drug is in use (nothing deleted),
// else the drug, its unit prices and its branch prices are deleted; 0.
ProcResult Hsp_DeleteMediInfo(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    // The drug's row is locked before "in use?" is asked: a first stock row,
    // being written by another workstation, share-locks it too, so one waits
    // for the other and this test sees that row once it is committed.
    Transaction t(c);
    c.query(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?") + Dialect::forUpdate(c.engine()), {id});
    if (!UseList::firstUse(c, MediServer::useKey(), id).isEmpty()) {
        t.commit();   // nothing written; the caller's transaction goes on
        return ProcResult::ok(1);
    }
    c.exec(QStringLiteral("DELETE FROM MediInfo WHERE MediID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM MediPriceByFd WHERE MediID = ?"), {id});
    t.commit();
    return ProcResult::ok(0);
}

// MediInfoSel(@MediID): the drug's catalogue row.
ProcResult Lsp_MediInfoSel(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(
        MediServer::catalogueRows(c, QStringLiteral("M.MediID = ?"), {Procedures::argText(args, 0).trimmed()}));
}
}

const QVector<MediServer::CatalogueColumn> &MediServer::catalogueColumns()
{
    static const QVector<CatalogueColumn> cols{
        {"药品编码", "M.MediID"},
        {"店内码", "M.HelpWord2"},
        {"条形码", "M.HelpWord3"},
        {"药品名称", "M.MediName"},
        {"药品类别", "M.ClassName"},
        {"规格", "M.Spec"},
        {"换算规则", "M.Name"},
        {"默认单位", "M.DefaultUnitName"},
        {"药品剂型", "M.TypeName"},
        {"生产厂家", "M.FactoryName"},
        {"基本成本价", "M.BaseCostPrice", true},
        {"是否管理批号", "CASE M.BatchSale WHEN 1 THEN '是' ELSE '否' END"},
        {"是否为捆绑药品", "CASE M.IsBind WHEN 1 THEN '是' ELSE '否' END"},
        {"英文名称", "M.EMediName"},
        {"拉丁名称", "M.LMediName"},
        {"助记符1", "M.HelpWord1"},
        {"批准文号", "M.AllowNo"},
        {"备注", "M.Memo"},
        {"医保药品", "CASE M.SaleType WHEN 1 THEN '甲类药品' WHEN 2 THEN '乙类药品' ELSE '非医保' END"},
        {"养护天数", "M.YHMonth"},
        {"货位号", "M.Hwh"},
        {"赠品积分", "M.HyJf", true},
        {"特价标志", "M.CustomID"},
        {"创建时间", "M.CreateDate"},
        {"保质期", "M.Xq"},
        {"提成比例", "M.Tcbl", true},
        {"经营方式", "M.JyFs"},
        {"储存条件", "COALESCE((SELECT S.StockName FROM StockList S WHERE S.StockID = M.Stock), M.Stock)"},
        {"处方类别", "M.CfLb"},
        {"成本比例", "M.CbBl", true},
    };
    return cols;
}

RowSet MediServer::catalogueRows(Connection &c, const QString &where, const QVariantList &args, const QString &orderBy)
{
    QStringList select;
    for (const CatalogueColumn &col : catalogueColumns())
        select << QString::fromUtf8(col.expression) + QStringLiteral(" AS \"") + QString::fromUtf8(col.caption)
                      + QLatin1Char('"');
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM vMediInfo M");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    const RowSet rs = c.query(sql, args);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        for (int i = 0; i < catalogueColumns().size() && i < row.size(); ++i)
            if (catalogueColumns()[i].money && !row[i].isNull())
                row[i] = Money::fromStored(row[i]).toString(3);
        rows << row;
    }
    QStringList names;
    for (const CatalogueColumn &col : catalogueColumns())
        names << QString::fromUtf8(col.caption);
    return RowSet(names, rows);
}

void DrugsServer::registerMedi()
{
    Procedures::add(QStringLiteral("Hsp_UpdateMediInfo"), Hsp_UpdateMediInfo);
    Procedures::add(QStringLiteral("Lsp_DeletePrice"), Lsp_DeletePrice);
    Procedures::add(QStringLiteral("Hsp_AddMediPriceInfo"), Hsp_AddMediPriceInfo);
    Procedures::add(QStringLiteral("Hsp_AddFDMediPriceInfo"), Hsp_AddFDMediPriceInfo);
    Procedures::add(QStringLiteral("Lsp_GetMediConvert"), Lsp_GetMediConvert);
    Procedures::add(QStringLiteral("hsp_gethelpword2"), hsp_gethelpword2);
    Procedures::add(QStringLiteral("hsp_takehelpword2"), hsp_takehelpword2);
    Procedures::add(QStringLiteral("Hsp_DeleteMediInfo"), Hsp_DeleteMediInfo);
    Procedures::add(QStringLiteral("Lsp_MediInfoSel"), Lsp_MediInfoSel);

    // A drug is in use while stock, a bundle, a commission registration, a
    // stock limit, a price or cost change or an expiring-batch share names
    // it; bill lines join this list where their tables are made.
    const QString key = MediServer::useKey();
    // The stock bills' tables are named here: their library sits below this list.
    for (const char *table : {"Stock", "StockZp", "StockInit", "DeductMedi", "StockLimit", "ChangePriceFormDetail",
                              "ModifyCPFormDetail", "mediassign", "TransFormDetail", "LossFormDetail", "PHFormDetail",
                              "PDFormDetail", "PdByBatchNodetail"})
        UseList::add(key, QString::fromLatin1(table), QStringLiteral("MediID"));
    UseList::add(key, QStringLiteral("GroupMedi"), QStringLiteral("ParentMediID"));
    UseList::add(key, QStringLiteral("GroupMedi"), QStringLiteral("ChildMediID"));

    auto text = [](const char *name, int size) { return CmdParam{QString::fromLatin1(name), ParamType::Text, size}; };
    auto sel = [](const char *name, const char *sql, QVector<CmdParam> params = {}) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Select, QString::fromLatin1(sql), params, true});
    };
    sel("SelMediInfo",
        "SELECT MediInfo.*, Factory.ShortName AS ShortName FROM MediInfo INNER JOIN Factory "
        "ON MediInfo.FactID = Factory.FactoryID WHERE MediInfo.MediID = ?",
        {text("MediID", 20)});
    sel("SelMediPriceInfo",
        "SELECT P.UnitID, P.SalePrice, P.BatchPrice, U.Levels, P.BatchPrice1, P.BatchPrice2 FROM MediInfo M "
        "INNER JOIN UnitConvertDetail U ON M.UnitConvertID = U.UnitConvertId "
        "INNER JOIN MediPriceInfo P ON M.MediID = P.MediID AND U.UnitID = P.UnitID WHERE P.MediID = ? ORDER BY U.Levels",
        {text("MediID", 20)});
    sel("SelUnitConvertDetail",
        "SELECT M.UnitID, M.UnitName, D.Levels, D.Quantity, D.IsBase FROM UnitConvertDetail D "
        "INNER JOIN MediUnit M ON D.UnitID = M.UnitID WHERE D.UnitConvertId = ? ORDER BY D.Levels",
        {text("UnitConvertId", 20)});
    sel("MediClassSel", "SELECT ClassID, ClassName FROM MediClass WHERE LENGTH(ClassID) = 6 ORDER BY ClassID");
    sel("Factory", "SELECT FactoryID, FactoryName, ShortName FROM Factory ORDER BY FactoryID");
    sel("MediType", "SELECT TypeID, TypeName, typecode FROM MediType ORDER BY TypeID");
    sel("MediStockList", "SELECT StockID, StockName FROM StockList ORDER BY StockID");
    sel("MediStockSearchList", "SELECT StockID, StockName FROM StockList WHERE StockType = 2 OR StockType = 3 ORDER BY StockID");
    // The rules of a drug with stock are fixed: its quantities are counted in them.
    sel("MediHasStock",
        "SELECT MediID FROM Stock WHERE MediID = ? UNION ALL SELECT MediID FROM StockZp WHERE MediID = ? LIMIT 1",
        {text("MediID", 20), text("MediID", 20)});
    sel("MediEthicals",
        "SELECT Eth_Id, Eth_UnitCode, Eth_orbit FROM Ethicals WHERE Eth_tym = ? AND Eth_pzwh = ? AND Eth_gg = ?",
        {text("Eth_tym", 80), text("Eth_pzwh", 60), text("Eth_gg", 60)});
    sel("MediTypeCode", "SELECT typecode FROM MediType WHERE TypeID = ?", {text("TypeID", 10)});
    sel("MediSameNameAllowSpec", "SELECT MediID FROM MediInfo WHERE MediName = ? AND AllowNo = ? AND Spec = ? LIMIT 1",
        {text("MediName", 80), text("AllowNo", 60), text("Spec", 60)});
    sel("MediHwhUsed", "SELECT MediID FROM MediInfo WHERE Hwh = ? AND MediID <> ? LIMIT 1",
        {text("Hwh", 20), text("MediID", 20)});
    sel("MediBaseUnitName",
        "SELECT U.UnitName FROM MediUnit U INNER JOIN UnitConvertDetail I ON U.UnitID = I.UnitID "
        "WHERE I.UnitConvertId = ? AND I.IsBase = 1",
        {text("UnitConvertId", 10)});
    DataEnv::addCommand({QStringLiteral("MediInfoSel"), CmdKind::Procedure, QStringLiteral("Lsp_MediInfoSel"),
                         {text("MediID", 20)}, true});
}
