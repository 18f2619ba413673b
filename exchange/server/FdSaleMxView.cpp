// The view over the head office's copies of the branches' sale lines. The
// drug columns come from the head office's own drug list (a line of a drug
// it does not know keeps its code and nothing else), the unit is the line's
// own, so quantities of different units are never added together.
#include "FdSaleMxView.h"
#include "Connection.h"
#include "DayRange.h"
#include "Migrations.h"

namespace {
const char *const SaleMxViewV1 = R"SQL(
CREATE VIEW VBrowFdSaleMx AS
SELECT F.Fdid AS "分店编号", FD.FdName AS "分店名称", D.MediID AS "药品编码", M.HelpWord2 AS "店内码",
       M.MediName AS "药品名称", M.Spec AS "规格", FA.FactoryName AS "生产厂家", U.UnitName AS "单位",
       D.Quantity AS "销售数量", F.SaleTime AS "销售时间", M.HelpWord1 AS "助记符"
FROM FdSaleForm F
INNER JOIN FdSaleFormDetail D ON D.Fdid = F.Fdid AND D.SaleFormNo = F.SaleFormNo
LEFT JOIN FdInfo FD ON FD.FdID = F.Fdid
LEFT JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID;
CREATE INDEX IF NOT EXISTS IX_FdSaleForm_FdidSaleTime ON FdSaleForm (Fdid, SaleTime);
CREATE INDEX IF NOT EXISTS IX_FdSaleForm_SaleTime ON FdSaleForm (SaleTime);
)SQL";

// By the store's id beside its name: two stores may share a name.
const QString kGroup = QStringLiteral(
    "\"分店编号\", \"分店名称\", \"药品编码\", \"店内码\", \"药品名称\", \"规格\", \"生产厂家\", \"单位\"");
}

namespace FdSaleMxView {

void registerSchema()
{
    Migrations::add(QStringLiteral("exchange_salemx"), 1, QString::fromUtf8(SaleMxViewV1));
}

RowSet branchSales(Connection &c, const QString &storeId, const QDateTime &from, const QDateTime &to,
                   const QString &mediText)
{
    QVariantList args;
    QString where;
    if (!storeId.isEmpty()) {
        where = QStringLiteral("\"分店编号\" = ? AND ");
        args << storeId;
    }
    where += QStringLiteral("\"销售时间\" >= ? AND \"销售时间\" < ?");
    args << from << DayRange::afterEnd(to);
    // The text is a literal, never a pattern.
    const QString pattern = QLatin1Char('%') + Dialect::likeEscape(mediText.toUpper()) + QLatin1Char('%');
    QStringList likes;
    for (const char *col : {"药品编码", "店内码", "药品名称", "助记符", "生产厂家"}) {
        likes << QStringLiteral("UPPER(\"%1\") LIKE ? ESCAPE '!'").arg(QString::fromUtf8(col));
        args << pattern;
    }
    const QString sql = QStringLiteral("SELECT %1, CAST(SUM(\"销售数量\") AS BIGINT) AS \"销售数量\" "
                                       "FROM VBrowFdSaleMx WHERE %2 AND (%3) GROUP BY %1 ORDER BY %1")
                            .arg(kGroup, where, likes.join(QStringLiteral(" OR ")));
    return c.query(sql, args);
}

}
