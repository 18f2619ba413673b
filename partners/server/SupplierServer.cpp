// Suppliers with their salesmen and agreed purchase prices: the save and
// delete procedures behind the supplier dialog and the commands it reads.
//
// The supplier code is trimmed in every statement, so a code typed with a
// trailing blank names the same supplier everywhere (saves, in-use tests,
// searches). Agreed prices are kept per base unit of the drug: a price typed
// for another unit is turned into the base unit's price through the
// packaging ladder the stock ledger reads.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UseList.h"

#include <QDate>
#include <QDateTime>

namespace {
using Procedures::argText;

const CmdParam GhsIdParam{QStringLiteral("@GHSID"), ParamType::Text, 10};
const CmdParam CardParam{QStringLiteral("@card"), ParamType::Text, 50};
const CmdParam MediIdParam{QStringLiteral("@MediId"), ParamType::Text, 20};

const QString NoSupplier = QStringLiteral("供货商信息不存在,请添加!");
const QString NoSalesman = QStringLiteral("业务员信息不存在,请选择!");

QVariant dateArg(const QVariantList &args, int i)
{
    const QDate d = i < args.size() ? args[i].toDate() : QDate();
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// Text, or SQL NULL for an empty optional text.
QVariant optText(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

bool supplierExists(Connection &c, const QString &id)
{
    return c.scalar(QStringLiteral("SELECT 1 FROM GHS WHERE GHSID = ?"), {id}).isValid();
}

bool salesmanExists(Connection &c, const QString &id, const QString &card)
{
    return c.scalar(QStringLiteral("SELECT 1 FROM GhsYwy WHERE GHSID = ? AND card = ?"), {id, card}).isValid();
}

// The supplier list's columns, money as amounts.
const char *const SupplierListColumns =
    "GHSID AS \"供货商编号\", GHSName AS \"供货商名称\", HelpCode AS \"助记符\", CreateDate AS \"创建日期\", "
    "LocalInfo AS \"所在区域\", LinkMan AS \"联系人\", Fax AS \"传真\", Telephone AS \"电话\", Address AS \"地址\", "
    "THMoney AS \"退货金额\", JHMoney AS \"进货金额\", SettleMoney AS \"结帐金额\", EraseMoney AS \"抹零金额\", "
    "Memo AS \"备注\", GhsType AS \"供货商类型\", Yyzz AS \"营业执照\", MediJyzXkz AS \"药品经营许可证\", "
    "Gsp AS \"GSP认证\", SwDjz AS \"税务登记证\", Zlbzxy AS \"质量保证协议\", Sptmz AS \"商品条码证\", "
    "YlqxScxkz AS \"医疗器械生产许可证\", YlqxJyxkz AS \"医疗器械经营许可证\", Wsxkz AS \"卫生许可证\", "
    "Hgghfda AS \"合格供货方档案\", Zltxzm AS \"质量体系证明\", Ybnsr AS \"一般纳税人\", "
    "Zzjgdmz AS \"组织机构代码证\", Ypscxkz AS \"药品生产许可证\", XkZBh AS \"许可证编号\", "
    "Yyzzbh AS \"营业执照编号\", GspGmpBh AS \"gspgmp编号\", HtFrom AS \"合同开始时间\", HtTo AS \"合同结束时间\"";

// Lsp_SelGHSInfo(@GHSID): the supplier as one row of the supplier list.
ProcResult Lsp_SelGHSInfo(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(QStringLiteral("SELECT %1 FROM GHS WHERE GHSID = ?").arg(QString::fromUtf8(SupplierListColumns)),
                              {argText(args, 0).trimmed()});
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        for (const char *money : {"退货金额", "进货金额", "结帐金额", "抹零金额"})
            if (const int k = rs.columnIndex(QString::fromUtf8(money)); k >= 0 && !row[k].isNull())
                row[k] = QVariant::fromValue(Money::fromStored(row[k]));
        rows << row;
    }
    return ProcResult::withRows(RowSet(rs.columns(), rows));
}

// hsp_UpdateGHS(@GHSID, @GHSName, @LocalInfo, @LinkMan, @Fax, @TelePhone,
// @AddRess, @Memo, @NewEdit 1 new / 0 edit, @UserID, @HelpCode, @GhsType,
// @Yyzz, @MediJyzXkz, @Gsp, @SwDjz, @Zlbzxy, @Sptmz, @YlqxScxkz, @YlqxJyxkz,
// @Wsxkz, @Hgghfda, @Zltxzm, @Ybnsr, @zzjgdmz, @ypscxkz, @XkZBh, @Yyzzbh,
// @GspGmpBh, @HtFrom, @HtTo). A new supplier never overwrites an existing one.
ProcResult hsp_UpdateGHS(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString name = argText(args, 1).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("供货商编号和名称不能为空。"));
    const bool isNew = args.value(8).toInt() == 1;
    auto text = [&args](int i) { return optText(argText(args, i).trimmed()); };
    QVariantList values{name,          text(2),        text(3),        text(4),        text(5),
                        text(6),       text(7),        text(10),       text(11),       dateArg(args, 12),
                        dateArg(args, 13), dateArg(args, 14), dateArg(args, 15), dateArg(args, 16), dateArg(args, 17),
                        dateArg(args, 18), dateArg(args, 19), dateArg(args, 20), text(21),       text(22),
                        text(23),      dateArg(args, 24), dateArg(args, 25), text(26),    text(27),
                        text(28),      dateArg(args, 29), dateArg(args, 30)};
    const QString columns = QStringLiteral(
        "GHSName, LocalInfo, LinkMan, Fax, Telephone, Address, Memo, HelpCode, GhsType, Yyzz, MediJyzXkz, Gsp, "
        "SwDjz, Zlbzxy, Sptmz, YlqxScxkz, YlqxJyxkz, Wsxkz, Hgghfda, Zltxzm, Ybnsr, Zzjgdmz, Ypscxkz, XkZBh, "
        "Yyzzbh, GspGmpBh, HtFrom, HtTo");
    if (isNew) {
        if (supplierExists(c, id))
            throw DbError(QStringLiteral("已有此供货商编码（%1）...").arg(id));
        values << id << QDateTime::currentDateTime();
        c.exec(QStringLiteral("INSERT INTO GHS (%1, GHSID, CreateDate) VALUES (%2)")
                   .arg(columns, QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
               values);
        return ProcResult::ok(0);
    }
    QStringList sets;
    for (const QString &col : columns.split(QStringLiteral(", ")))
        sets << col + QStringLiteral(" = ?");
    values << id;
    if (c.exec(QStringLiteral("UPDATE GHS SET %1 WHERE GHSID = ?").arg(sets.join(QStringLiteral(", "))), values) != 1)
        throw DbError(QStringLiteral("供货商 '%1' 不存在。").arg(id));
    return ProcResult::ok(0);
}

// Lsp_DelGHS(@GHSID): 0 when deleted, 1 when a table of the supplier's in-use
// list names it (then nothing is deleted). Test and delete are one transaction.
ProcResult Lsp_DelGHS(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    return ProcResult::ok(UseList::deleteUnlessUsed(c, QStringLiteral("GHSID"), QStringLiteral("GHS"), id) ? 0 : 1);
}

const char *const SalesmanColumns = "SELECT card, ywyname, telephone, wts FROM GhsYwy WHERE GHSID = ?";

// Lsp_SearchGhsYwy(@GHSID, @ywyname, @card, @telephone): the supplier's
// salesmen whose name, card and telephone hold the given texts; an empty
// text is no condition. The texts match literally, wildcards included.
ProcResult Lsp_SearchGhsYwy(Connection &c, QVariantList &args)
{
    QString sql = QString::fromLatin1(SalesmanColumns);
    QVariantList binds{argText(args, 0).trimmed()};
    const char *const columns[] = {"ywyname", "card", "telephone"};
    for (int i = 0; i < 3; ++i) {
        const QString t = argText(args, i + 1).trimmed();
        if (t.isEmpty())
            continue;
        sql += QStringLiteral(" AND %1 LIKE ? ESCAPE '!'").arg(QString::fromLatin1(columns[i]));
        binds << QLatin1Char('%') + Dialect::likeEscape(t) + QLatin1Char('%');
    }
    return ProcResult::withRows(c.query(sql + QStringLiteral(" ORDER BY card"), binds));
}

// hsp_UpdateGHSYwy(@GHSID, @Flag, @card, @ywyname, @telephone, @wts): inserts
// the salesman of (supplier, card) or updates the one there is.
ProcResult hsp_UpdateGHSYwy(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString card = argText(args, 2).trimmed();
    const QString name = argText(args, 3).trimmed();
    if (card.isEmpty() || name.isEmpty())
        throw DbError(QStringLiteral("业务员的身份证和姓名不能为空。"));
    if (!supplierExists(c, id))
        throw DbError(NoSupplier);
    const QVariantList values{name, optText(argText(args, 4).trimmed()), dateArg(args, 5), id, card};
    if (c.exec(QStringLiteral("UPDATE GhsYwy SET ywyname = ?, telephone = ?, wts = ? WHERE GHSID = ? AND card = ?"),
               values)
        == 0)
        c.exec(QStringLiteral("INSERT INTO GhsYwy (ywyname, telephone, wts, GHSID, card) VALUES (?, ?, ?, ?, ?)"), values);
    return ProcResult::ok(0);
}

// Lsp_DelGHSYwy(@GHSID, @card): 0 when deleted, 1 when an agreed price names
// the salesman (then nothing is deleted).
ProcResult Lsp_DelGHSYwy(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString card = argText(args, 1).trimmed();
    Transaction t(c);
    if (c.scalar(QStringLiteral("SELECT 1 FROM GhsJsMedi WHERE ghsid = ? AND card = ? LIMIT 1"), {id, card}).isValid()) {
        t.commit();
        return ProcResult::ok(1);
    }
    c.exec(QStringLiteral("DELETE FROM GhsYwy WHERE GHSID = ? AND card = ?"), {id, card});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_UpdateGHSMediid(@GHSID, @card, @MediId, @UnitID, @Price, @NewEdit):
// stores the price typed for one unit of the drug as the price of its base
// unit: price x (smallest units per base unit) / (smallest units per typed
// unit), rounded once to four places half away from zero. A new price for a
// (supplier, salesman, drug) that has one is refused; an edit needs the row.
ProcResult hsp_UpdateGHSMediid(Connection &c, QVariantList &args)
{
    const QString id = argText(args, 0).trimmed();
    const QString card = argText(args, 1).trimmed();
    const QString medi = argText(args, 2).trimmed();
    const QString unit = argText(args, 3).trimmed();
    const Money price = Money::fromStored(args.value(4));
    const bool isNew = args.value(5).toInt() == 1;
    if (price < Money())
        throw DbError(QStringLiteral("药品进价不能为负数。"));
    if (!supplierExists(c, id))
        throw DbError(NoSupplier);
    if (!salesmanExists(c, id, card))
        throw DbError(NoSalesman);
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(medi);
    const int level = rule.indexOf(unit);
    if (level < 0)
        throw DbError(QStringLiteral("单位[%1]不属于药品[%2]的包装规则。").arg(unit, medi));
    const Money base = Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(price.raw()) * rule.minPerBase().raw(),
                                                       rule.minPer(level).raw()));
    const QVariantList key{id, card, medi};
    const bool exists =
        c.scalar(QStringLiteral("SELECT 1 FROM GhsJsMedi WHERE ghsid = ? AND card = ? AND MediId = ?"), key).isValid();
    if (isNew) {
        if (exists)
            throw DbError(QStringLiteral("已经添加完成,不能重复添加!"));
        c.exec(QStringLiteral("INSERT INTO GhsJsMedi (ghsid, card, MediId, Jhbaseprice) VALUES (?, ?, ?, ?)"),
               key + QVariantList{base.toStored()});
    } else if (!exists
               || c.exec(QStringLiteral("UPDATE GhsJsMedi SET Jhbaseprice = ? WHERE ghsid = ? AND card = ? AND MediId = ?"),
                         QVariantList{base.toStored()} + key)
                      != 1) {
        throw DbError(QStringLiteral("业务员[%1]没有药品[%2]的协议价。").arg(card, medi));
    }
    return ProcResult::ok(0);
}

// Lsp_DelGhsJsMedi(@GHSID, @card, @MediId): removes the one agreed price.
ProcResult Lsp_DelGhsJsMedi(Connection &c, QVariantList &args)
{
    const QString card = argText(args, 1).trimmed();
    const QString medi = argText(args, 2).trimmed();
    // Nothing removed is no success: the picked row no longer matches the boxes.
    if (c.exec(QStringLiteral("DELETE FROM GhsJsMedi WHERE ghsid = ? AND card = ? AND MediId = ?"),
               {argText(args, 0).trimmed(), card, medi})
        != 1)
        throw DbError(QStringLiteral("业务员[%1]没有药品[%2]的协议价。").arg(card, medi));
    return ProcResult::ok(0);
}
}

void PartnersServer::registerSuppliers()
{
    // Salesmen and agreed prices keep their supplier; bill tables that name
    // suppliers are added by their subsystems.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("GhsYwy"), QStringLiteral("GHSID"));
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("GhsJsMedi"), QStringLiteral("ghsid"));

    Procedures::add(QStringLiteral("Lsp_SelGHSInfo"), Lsp_SelGHSInfo);
    Procedures::add(QStringLiteral("hsp_UpdateGHS"), hsp_UpdateGHS);
    Procedures::add(QStringLiteral("Lsp_DelGHS"), Lsp_DelGHS);
    Procedures::add(QStringLiteral("Lsp_SearchGhsYwy"), Lsp_SearchGhsYwy);
    Procedures::add(QStringLiteral("hsp_UpdateGHSYwy"), hsp_UpdateGHSYwy);
    Procedures::add(QStringLiteral("Lsp_DelGHSYwy"), Lsp_DelGHSYwy);
    Procedures::add(QStringLiteral("hsp_UpdateGHSMediid"), hsp_UpdateGHSMediid);
    Procedures::add(QStringLiteral("Lsp_DelGhsJsMedi"), Lsp_DelGhsJsMedi);

    DataEnv::addCommand({QStringLiteral("GHSInfoSel"), CmdKind::Select,
                         QStringLiteral("SELECT GHSID, GHSName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, Telephone, "
                                        "Address, Memo, GhsType, Yyzz, MediJyzXkz, Gsp, SwDjz, Zlbzxy, Sptmz, YlqxScxkz, "
                                        "YlqxJyxkz, Wsxkz, Hgghfda, Zltxzm, Ybnsr, Zzjgdmz, Ypscxkz, XkZBh, Yyzzbh, "
                                        "GspGmpBh, HtFrom, HtTo FROM GHS WHERE GHSID = TRIM(?)"),
                         {GhsIdParam}, true});
    DataEnv::addCommand({QStringLiteral("SelGHSInfo"), CmdKind::Procedure, QStringLiteral("Lsp_SelGHSInfo"), {GhsIdParam}, true});

    const auto text = [](const char *name, int size) { return CmdParam{QString::fromLatin1(name), ParamType::Text, size}; };
    const auto date = [](const char *name) { return CmdParam{QString::fromLatin1(name), ParamType::Date}; };
    DataEnv::addCommand({QStringLiteral("UpdateGHSInfo"), CmdKind::Procedure, QStringLiteral("hsp_UpdateGHS"),
                         {GhsIdParam,           text("@GHSName", 60),      text("@LocalInfo", 20),
                          text("@LinkMan", 100), text("@Fax", 100),         text("@TelePhone", 100),
                          text("@AddRess", 80),  text("@Memo", 255),        {QStringLiteral("@NewEdit"), ParamType::Byte},
                          text("@UserID", 10),   text("@HelpCode", 20),     text("@GhsType", 50),
                          date("@Yyzz"),         date("@MediJyzXkz"),       date("@Gsp"),
                          date("@SwDjz"),        date("@Zlbzxy"),           date("@Sptmz"),
                          date("@YlqxScxkz"),    date("@YlqxJyxkz"),        date("@Wsxkz"),
                          text("@Hgghfda", 50),  text("@Zltxzm", 50),       text("@Ybnsr", 50),
                          date("@zzjgdmz"),      date("@ypscxkz"),          text("@XkZBh", 255),
                          text("@Yyzzbh", 255),  text("@GspGmpBh", 255),    date("@HtFrom"),
                          date("@HtTo")},
                         false});
    DataEnv::addCommand({QStringLiteral("DelGHSInfo"), CmdKind::Procedure, QStringLiteral("Lsp_DelGHS"), {GhsIdParam}, false});

    DataEnv::addCommand({QStringLiteral("SelGhsYwy"), CmdKind::Select,
                         QString::fromLatin1(SalesmanColumns).replace(QStringLiteral("= ?"), QStringLiteral("= TRIM(?)"))
                             + QStringLiteral(" ORDER BY card"),
                         {GhsIdParam}, true});
    DataEnv::addCommand({QStringLiteral("SearchGhsYwy"), CmdKind::Procedure, QStringLiteral("Lsp_SearchGhsYwy"),
                         {GhsIdParam, text("@ywyname", 50), CardParam, text("@telephone", 50)}, true});
    DataEnv::addCommand({QStringLiteral("GhsYwyExists"), CmdKind::Select,
                         QStringLiteral("SELECT card FROM GhsYwy WHERE GHSID = TRIM(?) AND card = TRIM(?)"),
                         {GhsIdParam, CardParam}, true});
    DataEnv::addCommand({QStringLiteral("UpdateGHSYwy"), CmdKind::Procedure, QStringLiteral("hsp_UpdateGHSYwy"),
                         {GhsIdParam, {QStringLiteral("@Flag"), ParamType::Byte}, CardParam, text("@ywyname", 50),
                          text("@telephone", 50), date("@wts")},
                         false});
    DataEnv::addCommand({QStringLiteral("DelGHSYwy"), CmdKind::Procedure, QStringLiteral("Lsp_DelGHSYwy"),
                         {GhsIdParam, CardParam}, false});

    DataEnv::addCommand({QStringLiteral("SelGhsJsMedi"), CmdKind::Select,
                         QStringLiteral("SELECT a.MediId, v.HelpWord2 AS Dnm, v.MediName, v.Spec, v.FactoryName AS Factory, "
                                        "v.UnitName AS unit, a.Jhbaseprice AS jhprice, v.baseunit AS baseunit "
                                        "FROM GhsJsMedi a LEFT OUTER JOIN vMediInfo v ON a.MediId = v.MediID "
                                        "WHERE a.ghsid = TRIM(?) AND a.card = TRIM(?) ORDER BY a.MediId"),
                         {GhsIdParam, CardParam}, true});
    DataEnv::addCommand({QStringLiteral("GhsJsMediExists"), CmdKind::Select,
                         QStringLiteral("SELECT MediId FROM GhsJsMedi WHERE ghsid = TRIM(?) AND card = TRIM(?) "
                                        "AND MediId = TRIM(?)"),
                         {GhsIdParam, CardParam, MediIdParam}, true});
    DataEnv::addCommand({QStringLiteral("UpdateGHSMediid"), CmdKind::Procedure, QStringLiteral("hsp_UpdateGHSMediid"),
                         {GhsIdParam, CardParam, MediIdParam, text("@UnitID", 10),
                          {QStringLiteral("@Price"), ParamType::Money}, {QStringLiteral("@NewEdit"), ParamType::Byte}},
                         false});
    DataEnv::addCommand({QStringLiteral("DelGhsJsMedi"), CmdKind::Procedure, QStringLiteral("Lsp_DelGhsJsMedi"),
                         {GhsIdParam, CardParam, MediIdParam}, false});
}
