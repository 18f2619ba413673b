/*
 * Builds the order's print-out from a stored report resource. The stored layout is applied first,
 * then the heading captions are filled, and last the rows of two queries are joined in memory: the
 * class query gives the order of the groups, the line query gives their content. The result is an
 * Rpt::Report holding its own row set, which the caller previews.
 */
#include "OrderPrint.h"
#include "DataEnv.h"
#include "Money.h"
#include "WholesaleBills.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <map>

namespace OrderPrint {

Rpt::Report groupedBill(const Heading &h)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJBSOrderFormCopy"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    // The width that comes back is what the title is centred on below, so the layout has to be
    // applied before centreTitle.
    const int width = ApplyRptStyle(QStringLiteral("批发订货单"), &r.section(QStringLiteral("section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("lblrptfoot")), &r.section(QStringLiteral("section7")),
                                    &r.section(QStringLiteral("section5")), &r.control(QStringLiteral("lblrptshowsoft")),
                                    goPaper, rowHeight);
    title.caption = h.shopName.trimmed() + QStringLiteral("批发订货单");
    Rpt::centreTitle(title, width);
    r.control(QStringLiteral("FormNo")).caption = QStringLiteral("订货单号：") + h.formNo;
    r.control(QStringLiteral("CreateDate")).caption
        = QStringLiteral("订货日期：") + h.orderDate + QStringLiteral(" 有效日期：") + h.validUntil;
    r.control(QStringLiteral("GHS")).caption = QStringLiteral("批发客户：") + h.client.trimmed();
    r.control(QStringLiteral("Operater")).caption = QStringLiteral("操作员：") + h.operId;

    // One group a drug class, the order's lines in order within it.
    const RowSet classes = DataEnv::instance().open(QStringLiteral("RptBSOrderFormClass"), {h.formNo});
    const RowSet lines = DataEnv::instance().open(QStringLiteral("RptBSOrderFormLines"), {h.formNo});
    // Holds row numbers of the line query, appended in query order, so lines keep their order
    // within a class. The class code is trimmed here and at the lookup, so padded codes still
    // meet.
    std::map<QString, QVector<int>> byClass;
    for (int i = 0; i < lines.count(); ++i)
        byClass[lines.text(i, QStringLiteral("Classid")).trimmed()].append(i);
    // The position of a field counts: index 2 is the class name that is rewritten below.
    const QStringList text{QStringLiteral("订货单号"), QStringLiteral("Classid"), QStringLiteral("药品类别"),
                           QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("规格"),
                           QStringLiteral("FactoryName"), QStringLiteral("unitname"), QStringLiteral("批号")};
    QStringList cols = text;
    cols << QStringLiteral("订货单价") << QStringLiteral("数量") << QStringLiteral("小计金额") << QStringLiteral("baserate")
         << QStringLiteral("maxconvert");
    QVector<QVector<QVariant>> rows;
    for (int g = 0; g < classes.count(); ++g) {
        // A class without lines adds no rows, so it opens no group.
        const auto it = byClass.find(classes.text(g, QStringLiteral("Classid")).trimmed());
        if (it == byClass.end())
            continue;
        for (int i : it->second) {
            QVector<QVariant> row;
            for (const QString &f : text)
                row << lines.text(i, f).trimmed();
            // The group caption names the class with its code: "01-抗生素".
            row[2] = lines.text(i, QStringLiteral("Classid")).trimmed() + QLatin1Char('-') + row[2].toString();
            // These five values follow the nine text fields in the order of cols, the last one
            // being an empty maxconvert. A quantity of 12 prints as 12.000 and an amount of 30 as
            // 30.00, while the price picks its own number of places.
            row << WholesaleBills::priceText(Money::fromStored(lines.value(i, QStringLiteral("订货单价"))))
                << Money::fromStored(lines.value(i, QStringLiteral("数量"))).toString(3)
                << Money::fromStored(lines.value(i, QStringLiteral("小计金额"))).toString(2)
                << Money::fromStored(lines.value(i, QStringLiteral("baserate"))).toString(2) << QString();
            rows << row;
        }
    }
    r.data = Rpt::DataSource::fromRowSet(RowSet(cols, rows));
    r.tag = QStringLiteral("批发订货单");
    return r;
}
}
