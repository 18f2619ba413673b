// The drug catalogue window's database side: the drugs of a class, the field
// filter over all drugs, the drug list print-out, the switch of a drug to
// batch-number management, the special-price mark and the supervised-drug
// reference list.
//
// The filter's column comes only from the catalogue's own column list and its
// value is always bound; "含有" matches the value literally, without regard
// to case, on both engines.
#include "CatalogueServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "MediServer.h"
#include "Migrations.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"

namespace {
const QString kCostCaption = QStringLiteral("基本成本价");

// A money column (ten-thousandths) as the grid shows it: three decimals,
// rounded half away from zero. Both engines truncate integer division toward
// zero, so the sign-aware half makes the rounding.
QString moneyText(const QString &x)
{
    const QString r = QStringLiteral("(CASE WHEN %1 >= 0 THEN (%1 + 5) / 10 ELSE (%1 - 5) / 10 END)").arg(x);
    return QStringLiteral("CASE WHEN %1 < 0 THEN '-' ELSE '' END || CAST(ABS(%1) / 1000 AS VARCHAR(20)) || '.' || "
                          "SUBSTR(CAST(1000 + ABS(%1) % 1000 AS VARCHAR(20)), 2)")
        .arg(r);
}

// The expression the browse view gives a catalogue column: 基本成本价 as the
// stored amount (compared as money), every other column as text. The storage
// condition is its warehouse code here: the warehouse list belongs to a later
// schema than this view.
QString browseExpression(const MediServer::CatalogueColumn &col)
{
    const QString caption = QString::fromUtf8(col.caption);
    QString expr = QString::fromUtf8(col.expression);
    if (caption == kCostCaption)
        return QStringLiteral("COALESCE(%1, 0)").arg(expr);
    if (caption == QStringLiteral("储存条件"))
        expr = QStringLiteral("M.Stock");
    if (col.money)
        return QStringLiteral("COALESCE(%1, '')").arg(moneyText(QStringLiteral("COALESCE(%1, 0)").arg(expr)));
    return QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(255)), '')").arg(expr);
}

void createViews(Connection &c)
{
    QStringList cols;
    for (const MediServer::CatalogueColumn &col : MediServer::catalogueColumns())
        cols << browseExpression(col) + QStringLiteral(" AS ") + Dialect::quoteIdent(QString::fromUtf8(col.caption));
    c.execScript(QStringLiteral("CREATE VIEW VBrowMediInfo AS SELECT ") + cols.join(QStringLiteral(", "))
                 + QStringLiteral(" FROM vMediInfo M"));
    c.execScript(QStringLiteral(
        "CREATE VIEW vSelectMediInfo AS SELECT M.ClassID AS ClassID, M.MediID AS 编码, M.MediName AS 名称, "
        "M.EMediName AS 英文名, M.LMediName AS 拉丁名, M.HelpWord1 AS 助记码1, M.HelpWord2 AS 助记码2, "
        "M.HelpWord3 AS 商品码, M.Spec AS 规格, M.DefaultUnitName AS 单位, M.UnitConvertID AS 包装, "
        "M.Name AS 包装名称, M.FactoryName AS 生产厂商, M.ClassName AS 类别, M.TypeName AS 类型, "
        "CASE M.BatchSale WHEN 1 THEN '是' ELSE '否' END AS 批次管理, P.BatchPrice AS 批价1, "
        "P.BatchPrice1 AS 批价2, P.BatchPrice2 AS 批价3, P.SalePrice AS 售价, M.CustomID AS CustomID "
        "FROM vMediInfo M LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit"));
}

QString classPattern(const QVariantList &args)
{
    return Dialect::likeEscape(Procedures::argText(args, 0).trimmed()) + QLatin1Char('%');
}

// Lsp_SelMediInfo(@ClassID): the drugs of the class and its sub-classes, every
// drug for an empty code, in the grid's columns.
ProcResult Lsp_SelMediInfo(Connection &c, QVariantList &args)
{
    const QString code = Procedures::argText(args, 0).trimmed();
    if (code.isEmpty())
        return ProcResult::withRows(MediServer::catalogueRows(c, {}, {}, QStringLiteral("M.MediID")));
    return ProcResult::withRows(MediServer::catalogueRows(c, QStringLiteral("M.ClassID LIKE ? ESCAPE '!'"),
                                                          {classPattern(args)}, QStringLiteral("M.MediID")));
}

// Lsp_MediInfoFilter(@Field, @Relation, @Value): the drugs of every class
// whose browse column meets the condition, in the grid's columns.
ProcResult Lsp_MediInfoFilter(Connection &c, QVariantList &args)
{
    const QString field = Procedures::argText(args, 0).trimmed();
    const int relation = args.value(1).toInt();
    const QString value = Procedures::argText(args, 2);
    const CatalogueFilter::Where w = CatalogueFilter::where(field, relation, value);
    return ProcResult::withRows(MediServer::catalogueRows(
        c, QStringLiteral("M.MediID IN (SELECT B.\"药品编码\" FROM VBrowMediInfo B WHERE %1)").arg(w.sql), w.args,
        QStringLiteral("M.MediID")));
}

// The print-out: the classes under the code that hold drugs, and their drugs.
ProcResult Lsp_SelAllMediInfo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(c.query(QStringLiteral("SELECT C.ClassID, C.ClassName FROM MediClass C "
                                                       "WHERE C.ClassID LIKE ? ESCAPE '!' AND EXISTS "
                                                       "(SELECT 1 FROM MediInfo M WHERE M.ClassID = C.ClassID) "
                                                       "ORDER BY C.ClassID"),
                                        {classPattern(args)}));
}

ProcResult Lsp_SelAllMediInfoMedi(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(c.query(QStringLiteral("SELECT * FROM vSelectMediInfo WHERE ClassID LIKE ? ESCAPE '!' "
                                                       "ORDER BY ClassID, 编码"),
                                        {classPattern(args)}));
}

// Hsp_MediBatchSale(@MediID): puts the drug under batch-number management. A
// drug not yet under it has its stock rows merged into batch "1" per
// warehouse; one already under it keeps its batches.
ProcResult Hsp_MediBatchSale(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    Transaction t(c);
    const QVariant batchSale = c.scalar(QStringLiteral("SELECT BatchSale FROM MediInfo WHERE MediID = ?"), {id});
    if (!batchSale.isValid())
        throw DbError(QStringLiteral("编码为[%1]的药品不存在。").arg(id));
    if (batchSale.toInt() != 1) {
        c.exec(QStringLiteral("UPDATE MediInfo SET BatchSale = 1 WHERE MediID = ?"), {id});
        StockLedger(c).mergeBatches(id, QStringLiteral("1"));
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_SetMediCustomID(@MediID, @CustomID): the special-price mark ("是" or
// "否"); 1 when no drug has that code.
ProcResult Hsp_SetMediCustomID(Connection &c, QVariantList &args)
{
    const QString id = Procedures::argText(args, 0).trimmed();
    const QString mark = Procedures::argText(args, 1).trimmed();
    if (mark != QStringLiteral("是") && mark != QStringLiteral("否"))
        throw DbError(QStringLiteral("特价药品不能为空！"));
    return ProcResult::ok(c.exec(QStringLiteral("UPDATE MediInfo SET CustomID = ? WHERE MediID = ?"), {mark, id}) == 0
                              ? 1
                              : 0);
}
}

const QStringList &CatalogueFilter::relations()
{
    static const QStringList r{QStringLiteral("等于"),   QStringLiteral("大于"),     QStringLiteral("大于等于"),
                               QStringLiteral("小于"),   QStringLiteral("小于等于"), QStringLiteral("不等于"),
                               QStringLiteral("含有")};
    return r;
}

QString CatalogueFilter::text(const QString &field, int relation, const QString &value, bool numeric)
{
    static const char *const ops[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};
    if (relation < 0 || relation > Contains)
        return {};
    QString open = numeric ? QString() : QStringLiteral("'");
    QString close = open;
    if (relation == Contains) {
        open += QLatin1Char('%');
        close.prepend(QLatin1Char('%'));
    }
    return QLatin1Char('[') + field + QStringLiteral("] ") + QString::fromLatin1(ops[relation]) + QLatin1Char(' ') + open
           + value + close;
}

bool CatalogueFilter::isNumeric(const QString &field)
{
    return field.trimmed() == kCostCaption;
}

CatalogueFilter::Where CatalogueFilter::where(const QString &field, int relation, const QString &value)
{
    static const char *const ops[] = {"=", ">", ">=", "<", "<=", "<>"};
    bool known = false;
    for (const MediServer::CatalogueColumn &col : MediServer::catalogueColumns())
        known = known || QString::fromUtf8(col.caption) == field;
    if (!known)
        throw DbError(QStringLiteral("药品信息中没有字段[%1]。").arg(field));
    if (relation < 0 || relation > Contains)
        throw DbError(QStringLiteral("过滤关系无效。"));
    const QString column = QStringLiteral("B.") + Dialect::quoteIdent(field);
    if (isNumeric(field)) {
        const std::optional<Money> m = Money::parse(value.trimmed());
        if (relation == Contains || !m)
            throw DbError(QStringLiteral("[%1]只能与数值比较。").arg(field));
        return {column + QLatin1Char(' ') + QString::fromLatin1(ops[relation]) + QStringLiteral(" ?"), {m->toStored()}};
    }
    if (relation == Contains)
        return {QStringLiteral("UPPER(%1) LIKE UPPER(?) ESCAPE '!'").arg(column),
                {QLatin1Char('%') + Dialect::likeEscape(value) + QLatin1Char('%')}};
    return {column + QLatin1Char(' ') + QString::fromLatin1(ops[relation]) + QStringLiteral(" ?"), {value}};
}

void DrugsServer::registerCatalogue()
{
    Migrations::add(QStringLiteral("catalogue"), 1, createViews);

    Procedures::add(QStringLiteral("Lsp_SelMediInfo"), Lsp_SelMediInfo);
    Procedures::add(QStringLiteral("Lsp_MediInfoFilter"), Lsp_MediInfoFilter);
    Procedures::add(QStringLiteral("Lsp_SelAllMediInfo"), Lsp_SelAllMediInfo);
    Procedures::add(QStringLiteral("Lsp_SelAllMediInfoMedi"), Lsp_SelAllMediInfoMedi);
    Procedures::add(QStringLiteral("Hsp_MediBatchSale"), Hsp_MediBatchSale);
    Procedures::add(QStringLiteral("Hsp_SetMediCustomID"), Hsp_SetMediCustomID);

    const CmdParam classId{QStringLiteral("ClassID"), ParamType::Text, 10};
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    auto proc = [](const char *name, const char *procedure, QVector<CmdParam> params, bool rows) {
        DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Procedure, QString::fromLatin1(procedure), params, rows});
    };
    proc("SelMediInfoByClass", "Lsp_SelMediInfo", {classId}, true);
    proc("MediInfoFilter", "Lsp_MediInfoFilter",
         {{QStringLiteral("Field"), ParamType::Text, 40}, {QStringLiteral("Relation"), ParamType::Int, 0},
          {QStringLiteral("Value"), ParamType::Text, 255}},
         true);
    proc("SelAllMediInfo", "Lsp_SelAllMediInfo", {classId}, true);
    proc("SelAllMediInfoMedi", "Lsp_SelAllMediInfoMedi", {classId}, true);
    proc("MediBatchSale", "Hsp_MediBatchSale", {mediId}, false);
    proc("SetMediCustomID", "Hsp_SetMediCustomID", {mediId, {QStringLiteral("CustomID"), ParamType::Text, 4}}, false);
    DataEnv::addCommand({QStringLiteral("SelEthicals"), CmdKind::Select,
                         QStringLiteral("SELECT Eth_tym AS 通用名, Eth_spm AS 商品名称, Eth_gg AS 规格, "
                                        "Eth_sccj AS 生产厂家, Eth_pzwh AS 批准文号, Eth_orbit AS 处方类别, "
                                        "Eth_Id AS 编号, Eth_UnitCode AS 监管码 FROM Ethicals WHERE Eth_pzwh = ? ORDER BY Eth_Id"),
                         {{QStringLiteral("Eth_pzwh"), ParamType::Text, 60}}, true});
}
