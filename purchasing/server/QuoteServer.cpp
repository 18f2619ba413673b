// Supplier quotes: one quoted price per supplier, drug and unit (a new quote
// replaces the old one), listed with the best and the last price each
// supplier actually charged on checked receipts.
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "PurchasingServer.h"

#include <QDateTime>

namespace {
// hsp_UpdateGHsMediBj(@GHSID, @MediID, @UnitID, @Price): stores the quote.
ProcResult hsp_UpdateGHsMediBj(Connection &c, QVariantList &args)
{
    const QString ghsId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const QVariant v = args.value(3);
    const Money price = v.userType() == qMetaTypeId<Money>() ? v.value<Money>() : Money::fromStored(v);
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {mediId}).isValid())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    // A quote is for a unit of the drug's own packaging rule.
    if (!c.scalar(QStringLiteral("SELECT D.UnitID FROM MediInfo M INNER JOIN UnitConvertDetail D "
                                 "ON D.UnitConvertId = M.UnitConvertID WHERE M.MediID = ? AND D.UnitID = ?"),
                  {mediId, unitId})
             .isValid())
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    if (price < Money())
        throw DbError(QStringLiteral("请先输入药品正确价格！！"));
    const QDateTime now = c.serverNow();
    Transaction t(c);
    PurchasingServer::lockSupplier(c, ghsId);
    // One statement: of two workstations quoting the same new price, the
    // second waits for the first and replaces its quote.
    c.exec(QStringLiteral("INSERT INTO GhsMediBj (GHSID, MediID, UnitID, Price, BjDate) VALUES (?, ?, ?, ?, ?) "
                          "ON CONFLICT (GHSID, MediID, UnitID) DO UPDATE SET Price = excluded.Price, BjDate = excluded.BjDate"),
           {ghsId, mediId, unitId, price.toStored(), now});
    t.commit();
    return ProcResult::ok(0);
}

// A price as stored: at least the fen, and every further place it holds
// (0.0125 stays 0.0125).
QString priceText(Money price)
{
    QString text = price.toString(4);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

const QStringList &quoteColumns()
{
    static const QStringList cols{QStringLiteral("价格方式"), QStringLiteral("药品编码"), QStringLiteral("店内码"),
                                  QStringLiteral("药品名称"), QStringLiteral("规格"),   QStringLiteral("生产厂家"),
                                  QStringLiteral("供货商"),   QStringLiteral("联系人"), QStringLiteral("联系电话"),
                                  QStringLiteral("询价时间"), QStringLiteral("单位"),   QStringLiteral("价格"),
                                  QStringLiteral("供货商编号")};
    return cols;
}

// VbrowMediByGhsBj(@GHSID, @MediID, @Kind): the known prices per supplier,
// drug and unit; an empty argument does not filter. Kinds: "最佳进价" (the
// lowest price of the supplier's checked receipts), "最近进价" (the price of
// the newest one) and "询价价格" (the quote).
ProcResult VbrowMediByGhsBj(Connection &c, QVariantList &args)
{
    const QString ghsId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString kind = Procedures::argText(args, 2).trimmed();
    const QString info = QStringLiteral(
        "M.HelpWord2, M.MediName, M.Spec, COALESCE(FA.FactoryName, ''), "
        "COALESCE(TRIM(G.GHSID) || '-' || TRIM(G.GHSName), ''), COALESCE(G.LinkMan, ''), COALESCE(G.Telephone, ''), "
        "COALESCE(U.UnitName, '') ");
    const QString joins = QStringLiteral(
        "INNER JOIN MediInfo M ON M.MediID = X.MediID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
        "LEFT JOIN GHS G ON G.GHSID = X.GHSID LEFT JOIN MediUnit U ON U.UnitID = X.UnitID "
        "WHERE (? = '' OR X.GHSID = ?) AND (? = '' OR X.MediID = ?) ");
    // An empty filter is bound as '' (never NULL, which would match nothing).
    const QString g = ghsId.isEmpty() ? QStringLiteral("") : ghsId;
    const QString d = mediId.isEmpty() ? QStringLiteral("") : mediId;
    const QVariantList binds{g, g, d, d};
    QVector<QVector<QVariant>> rows;
    auto add = [&](const QString &kindText, const RowSet &rs) {
        // rs: GHSID, MediID, Price, Date, then the info columns
        for (int r = 0; r < rs.count(); ++r)
            rows << QVector<QVariant>{kindText,
                                      rs.value(r, 1),
                                      rs.value(r, 4),
                                      rs.value(r, 5),
                                      rs.value(r, 6),
                                      rs.value(r, 7),
                                      rs.value(r, 8),
                                      rs.value(r, 9),
                                      rs.value(r, 10),
                                      rs.value(r, 3).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                      rs.value(r, 11),
                                      priceText(Money::fromStored(rs.value(r, 2))),
                                      rs.value(r, 0)};
    };
    const QString receipts = QStringLiteral(
        "SELECT F.GHSID, D.MediID, D.UnitID, D.JHPrice, F.CreateDate, F.JHFormNO FROM JHFormDetail D "
        "INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo WHERE F.CheckerID <> ''");
    if (kind.isEmpty() || kind == QStringLiteral("最佳进价"))
        add(QStringLiteral("最佳进价"),
            c.query(QStringLiteral("SELECT X.GHSID, X.MediID, X.Price, X.BjDate, ") + info
                        + QStringLiteral("FROM (SELECT R.GHSID, R.MediID, R.UnitID, MIN(R.JHPrice) AS Price, "
                                         "MAX(R.CreateDate) AS BjDate FROM (")
                        + receipts + QStringLiteral(") R GROUP BY R.GHSID, R.MediID, R.UnitID) X ") + joins
                        + QStringLiteral("ORDER BY X.GHSID, X.MediID, X.UnitID"),
                    binds));
    if (kind.isEmpty() || kind == QStringLiteral("最近进价")) {
        // The newest receipt line per supplier, drug and unit.
        const RowSet all = c.query(QStringLiteral("SELECT X.GHSID, X.MediID, X.JHPrice, X.CreateDate, ") + info
                                       + QStringLiteral(", X.UnitID FROM (") + receipts + QStringLiteral(") X ") + joins
                                       + QStringLiteral("ORDER BY X.GHSID, X.MediID, X.UnitID, X.CreateDate DESC, X.JHFormNO DESC"),
                                   binds);
        QVector<QVector<QVariant>> newest;
        QString lastKey;
        for (int r = 0; r < all.count(); ++r) {
            const QString key = all.value(r, 0).toString() + QChar(1) + all.value(r, 1).toString()
                                + QChar(1) + all.value(r, all.columns().size() - 1).toString();
            if (key == lastKey)
                continue;
            lastKey = key;
            newest << all.row(r);
        }
        add(QStringLiteral("最近进价"), RowSet(all.columns(), newest));
    }
    if (kind.isEmpty() || kind == QStringLiteral("询价价格"))
        add(QStringLiteral("询价价格"),
            c.query(QStringLiteral("SELECT X.GHSID, X.MediID, X.Price, X.BjDate, ") + info
                        + QStringLiteral("FROM GhsMediBj X ") + joins + QStringLiteral("ORDER BY X.GHSID, X.MediID, X.UnitID"),
                    binds));
    return ProcResult::withRows(RowSet(quoteColumns(), rows));
}
}

void PurchasingServer::registerQuotes()
{
    Procedures::add(QStringLiteral("hsp_UpdateGHsMediBj"), hsp_UpdateGHsMediBj);
    Procedures::add(QStringLiteral("VbrowMediByGhsBj"), VbrowMediByGhsBj);
}
