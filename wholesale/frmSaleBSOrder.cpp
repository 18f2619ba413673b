/*
 * Lets the user pick one of a client's open wholesale orders and hands that order's lines back as
 * a list of maps. Init queries the orders, describes a tree dialog in a BillTreePicker::Config and
 * runs it. The lines callback reads an order's details for the list and stores them in a shared
 * cache; the ok callback decides whether the choice stands. The result comes from that cache, not
 * from a second query.
 */
#include "frmSaleBSOrder.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "Money.h"
#include "WholesaleBills.h"
#include "modFunction.h"

#include <QDateTime>
#include <QHash>
#include <memory>

frmSaleBSOrder::frmSaleBSOrder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSaleBSOrder"));
}

QVariantList frmSaleBSOrder::Init(const QString &clientText)
{
    const QString client = clientText.trimmed();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelOrderFormByClient"), {GetItemCode(client)});
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此批发客户没有未出库的订单！！"));
        return {};
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmSaleBSOrder");
    cfg.title = QStringLiteral("批发订单");
    cfg.treeCaption = QStringLiteral("请选择订单号:");
    cfg.listCaption = QStringLiteral("订单明细:");
    cfg.rootText = client;
    cfg.billPrefix = QStringLiteral("订单号:");
    for (int i = 0; i < rs.count(); ++i)
        cfg.bills.append(
            {rs.text(i, QStringLiteral("BSOrderFormNo")).trimmed(),
             {QStringLiteral("订货日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
              QStringLiteral("有效日期:") + rs.value(i, QStringLiteral("OrderDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
              QStringLiteral("订货金额:") + Money::fromStored(rs.value(i, QStringLiteral("OrderMoney"))).rounded(2).toString(2)
                  + QStringLiteral("(元)")}});
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),  QStringLiteral("规格"),
                   QStringLiteral("药品类别"), QStringLiteral("订货单价"), QStringLiteral("订货数量")};
    cfg.widths = {1000, 1500, 800, 1000, 1500, 800, 800};
    // Index 5, counted from 0, is 订货单价, so the price and the quantity after it are the columns
    // meant; a column inserted before them has to move this number.
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(8520, 4590);
    // The lines read for each order pointed at; the chosen one's are handed back.
    auto read = std::make_shared<QHash<QString, QVariantList>>();
    cfg.lines = [read](const QString &number) {
        const RowSet l = DataEnv::instance().open(QStringLiteral("SelBSOrdeDetail"), {number});
        QVector<QStringList> rows;
        QVariantList maps;
        for (int i = 0; i < l.count(); ++i) {
            auto t = [&](const char *name) { return l.text(i, QString::fromLatin1(name)).trimmed(); };
            const Money price = Money::fromStored(l.value(i, QStringLiteral("OrderPrice")));
            const Money qty = Money::fromStored(l.value(i, QStringLiteral("Quantity")));
            // The cells follow the order of cfg.columns. The map below carries price and quantity
            // as Money instead, so the sale bill calculates with the values read and not with
            // display text.
            rows.append({t("MediID"), t("MediName"), t("Unit"), t("Spec"), t("MediClass"), WholesaleBills::priceText(price), qty.toString(3)});
            QVariantMap m;
            for (const char *name : {"OrderFormNo", "MediID", "MediName", "MediClass", "Unit", "Factory", "BatchSale", "IsBind",
                                     "Spec", "batchno"})
                m.insert(QString::fromLatin1(name), t(name));
            m.insert(QStringLiteral("OrderPrice"), QVariant::fromValue(price));
            m.insert(QStringLiteral("Quantity"), QVariant::fromValue(qty));
            maps << m;
        }
        read->insert(number, maps);
        return rows;
    };
    cfg.rootKeepsChoice = true;
    cfg.ok = [](BillTreePicker &p) {
        const QString order = p.choice();
        // Neither value names an order, so the dialog ends without a result before the query for
        // earlier use is made.
        if (order.isEmpty() || order == QLatin1String("R")) {
            p.finish(false);
            return;
        }
        const RowSet used = DataEnv::instance().open(QStringLiteral("SelOrderInBSForm"), {order});
        if (used.isEmpty()) {
            p.finish(true);
            return;
        }
        const int answer = Msg::box(QStringLiteral("订货单:") + order + QStringLiteral(" 已在进货单:")
                                        + used.text(0, QStringLiteral("BSFormNO")).trimmed() + QStringLiteral("中使用，是否继续？"),
                                    Msg::YesNoCancel, Msg::Information, QStringLiteral("提示"));
        // Yes takes the order although a bill already names it, and No gives it up. Cancel matches
        // neither branch, so finish is not called.
        if (answer == Msg::AnsYes)
            p.finish(true);
        else if (answer == Msg::AnsNo)
            p.finish(false);
    };
    BillTreePicker dlg(cfg);
    const QString chosen = dlg.run();
    if (chosen.isEmpty() || chosen == QLatin1String("R"))
        return {};
    // An order whose lines were not read gives an empty list here, which the caller takes as
    // nothing chosen.
    return read->value(chosen);
}
