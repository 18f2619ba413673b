// The rows of the gifts-out print-outs: the bill grouped by gift room and
// drug class (two bound reads of the print view, grouped here), and the
// gift-out ticket's rows. Quantities, points and amounts go out as exact
// values (Money), never as binary fractions.
#include "GiftBill.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "WholesaleServer.h"

#include <QHash>

namespace {
// The delivered column settings of the grouped print-out's layout.
void seedGiftLayout(Connection &c)
{
    // 数量, 单价, 积分, 小计金额 and 小计积分 are spelled as in the rows Lsp_RptZpZcForm returns; keep the two
    // in step when renaming a column.
    const std::vector<PrintLayoutServer::LayoutColumn> cols{
        {"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"批号", 1000, "左", "Y"},
        {"厂商", 1600, "左", "Y"},     {"规格", 1000, "左", "Y"},     {"单位", 600, "中", "Y"},
        {"数量", 800, "右", "S"},      {"积分", 700, "右", "Y"},      {"小计积分", 900, "右", "Y"},
        {"单价", 800, "右", "N"},      {"小计金额", 900, "右", "N"},  {"转换规则", 1200, "左", "N"}};
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("赠品赠出单"), cols);
}

// Turns a stored count back into a Money value inside the QVariant, so the receiver gets the
// amount itself and not the raw count.
QVariant exact(const QVariant &stored)
{
    return QVariant::fromValue(Money::fromStored(stored));
}

// Lsp_RptZpZcForm(@BSFormNo): the bill's lines group by group (gift room, then
// drug class), each group's lines in bill order; 小计金额 is the line's
// amount at its price, 小计积分 its points.
ProcResult Lsp_RptZpZcForm(Connection &c, QVariantList &args)
{
    // Hsp_ZpZcFormAdd trims the bill number before storing it, so it is trimmed here too before
    // the comparison.
    const QString no = Procedures::argText(args, 0).trimmed();
    // This read only fixes the order of the groups; the rows themselves come from the next one.
    const RowSet groups = c.query(QStringLiteral("SELECT DISTINCT stockname, ClassName FROM vRptDJZpZcForm "
                                                 "WHERE \"批发单号\" = ? ORDER BY stockname, ClassName"),
                                  {no});
    // Ordering by DetailID matters beyond this read: row indexes are appended to their group in
    // this order, which keeps each group in bill order.
    const RowSet lines = c.query(QStringLiteral("SELECT * FROM vRptDJZpZcForm WHERE \"批发单号\" = ? ORDER BY DetailID"), {no});
    QHash<QString, QVector<int>> byGroup;
    // The QChar(1) between the two names keeps different pairs apart: without it 'AB' + 'C' and
    // 'A' + 'BC' would fall into one group.
    for (int i = 0; i < lines.count(); ++i)
        byGroup[lines.text(i, QStringLiteral("stockname")) + QChar(1) + lines.text(i, QStringLiteral("ClassName"))] << i;

    // Serves both as the first ten column names and as the list of fields copied into each row, so
    // headings and cells cannot drift apart.
    const QStringList text{QStringLiteral("批发单号"), QStringLiteral("stockname"), QStringLiteral("ClassName"),
                           QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("批号"),
                           QStringLiteral("厂商"), QStringLiteral("规格"), QStringLiteral("UnitName"),
                           QStringLiteral("转换规则")};
    QStringList cols = text;
    // These five must stay in the order in which the loop below appends the numbers to a row.
    cols << QStringLiteral("数量") << QStringLiteral("单价") << QStringLiteral("积分") << QStringLiteral("小计金额")
         << QStringLiteral("小计积分");
    QVector<QVector<QVariant>> rows;
    // Walks the sorted groups and not the hash, because a QHash has no dependable order.
    for (int g = 0; g < groups.count(); ++g) {
        // Must be built exactly like the key used to fill byGroup: for an unknown key value()
        // returns an empty list, and the group's lines would vanish from the print-out without an
        // error.
        const QString key = groups.text(g, QStringLiteral("stockname")) + QChar(1) + groups.text(g, QStringLiteral("ClassName"));
        for (int i : byGroup.value(key)) {
            QVector<QVariant> row;
            for (const QString &t : text)
                row << lines.text(i, t);
            const Money qty = Money::fromStored(lines.value(i, QStringLiteral("数量")));
            const Money price = Money::fromStored(lines.value(i, QStringLiteral("单价")));
            const Money each = Money::fromStored(lines.value(i, QStringLiteral("积分")));
            // For 3 units at a price of 2.50 and 10 points each, the cells are 3, 2.50, 10, then
            // the amount 7.50 and the points 30.
            row << QVariant::fromValue(qty) << QVariant::fromValue(price) << QVariant::fromValue(each)
                << QVariant::fromValue(Money::lineAmount(price, qty)) << QVariant::fromValue(qty * each);
            rows << row;
        }
    }
    // A bill number the view does not hold gives the column names with no rows, not an error.
    return ProcResult::withRows(RowSet(cols, rows));
}

// Lsp_RptZpZcTicket(@BSFormNo): the rows of the gift-out ticket, by operator
// and gift code.
ProcResult Lsp_RptZpZcTicket(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    // The bill number is the same in every row, so the operator and gift code do the sorting;
    // DetailID settles ties, giving repeated codes a fixed order.
    const RowSet rs = c.query(QStringLiteral("SELECT * FROM vRptZpZcForm WHERE \"赠出单号\" = ? "
                                             "ORDER BY \"赠出单号\", \"经办人\", \"赠品编码\", DetailID"),
                              {no});
    // The first twelve names are also the view's columns, read below partly through cols[n], so
    // moving an entry means changing the row built in the loop. 小计积分 is computed there.
    const QStringList cols{QStringLiteral("赠出单号"), QStringLiteral("赠出时间"), QStringLiteral("经办人"),
                           QStringLiteral("使用方式"), QStringLiteral("会员编号"), QStringLiteral("合计积分"),
                           QStringLiteral("赠出库房"), QStringLiteral("赠品编码"), QStringLiteral("店内码"),
                           QStringLiteral("赠品名称"), QStringLiteral("积分"), QStringLiteral("数量"),
                           QStringLiteral("小计积分")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        // Trims the text fields; 赠出时间 bypasses this and keeps the type the query returned.
        auto t = [&](const QString &name) { return QVariant(rs.text(i, name).trimmed()); };
        const Money each = Money::fromStored(rs.value(i, QStringLiteral("积分")));
        const Money qty = Money::fromStored(rs.value(i, QStringLiteral("数量")));
        // Cells follow cols by position. 合计积分 is taken from the view and not summed here, while
        // 小计积分 is worked out per row: 2 gifts at 15 points give 30.
        rows.push_back({t(cols[0]), rs.value(i, QStringLiteral("赠出时间")), t(cols[2]), t(cols[3]), t(cols[4]),
                        exact(rs.value(i, QStringLiteral("合计积分"))), t(cols[6]), t(cols[7]), t(cols[8]), t(cols[9]),
                        QVariant::fromValue(each), QVariant::fromValue(qty), QVariant::fromValue(qty * each)});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}
}

void GiftServer::registerPrints()
{
    // The layout is seeded through the migration list, so registering the prints does not itself
    // write to a database.
    Migrations::add(QStringLiteral("wholesale_gift"), 2, seedGiftLayout);
    Procedures::add(QStringLiteral("Lsp_RptZpZcForm"), Lsp_RptZpZcForm);
    Procedures::add(QStringLiteral("Lsp_RptZpZcTicket"), Lsp_RptZpZcTicket);
}
