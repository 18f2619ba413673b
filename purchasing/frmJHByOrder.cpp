/*
 * Lets the user pick one of a supplier's open orders and hands back that order's detail lines.
 * Init queries the orders first and opens no window when there are none; otherwise it configures a
 * BillTreePicker with two callbacks, fills its tree and runs it. The lines callback keeps what it
 * reads in a hash by order number, and the number returned by the picker is the key into that
 * hash, so the chosen lines need no second query. The ok callback decides whether the picker
 * closes and with which result.
 */
#include "frmJHByOrder.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "Money.h"
#include "modFunction.h"

#include <QDateTime>
#include <QHash>
#include <QPushButton>
#include <memory>

namespace {
// The supplier at the root, one node per order with its order date, valid-
// until date and amount.
void FillOrderTree(BillTreePicker &picker, const QString &code, const RowSet &orders)
{
    QVector<BillTreePicker::Bill> bills;
    for (int i = 0; i < orders.count(); ++i) {
        // A null or unreadable date gives an empty string, so the caption then stands with nothing
        // after its colon.
        auto day = [&](const char *name) {
            return orders.value(i, QString::fromLatin1(name)).toDate().toString(QStringLiteral("yyyy-MM-dd"));
        };
        bills.append({orders.text(i, QStringLiteral("OrderFormNo")).trimmed(),
                      {QStringLiteral("订货日期:") + day("CreateDate"), QStringLiteral("有效日期:") + day("OrderDate"),
                       QStringLiteral("订货金额:") + Money::fromStored(orders.value(i, QStringLiteral("OrderMoney"))).toString(2)
                           + QStringLiteral("(元)")}});
    }
    picker.FillBillTree(code, bills);
}
}

RowSet frmJHByOrder::Init(const QString &strGHS)
{
    // Only text with a hyphen goes through GetItemCode; a bare code is used as it stands.
    QString code = strGHS.trimmed();
    if (code.contains(QLatin1Char('-')))
        code = GetItemCode(code);
    RowSet orders;
    try {
        orders = DataEnv::instance().open(QStringLiteral("SelOpenOrderForm"), {code});
    } catch (const std::exception &) {
        orders = RowSet();   // a failed query counts as no orders
    }
    // A failed query ends here too, with the same message as a supplier without orders.
    if (orders.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有未进货订单！！"));
        return RowSet();
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmJHByOrder");
    cfg.title = QStringLiteral("按订单进货");
    cfg.treeCaption = QStringLiteral("请选择订单号:");
    cfg.billPrefix = QStringLiteral("订单号:");
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),    QStringLiteral("规格"),
                   QStringLiteral("药品类别"), QStringLiteral("订货单价"), QStringLiteral("订货数量")};
    cfg.widths = {1000, 1500, 800, 1000, 1500, 800, 800};
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(8595, 4725);
    // The lines read for each order pointed at; the chosen one's are handed back.
    auto read = std::make_shared<QHash<QString, RowSet>>();
    // The hash is captured as a shared pointer by value, so callback and Init work on the same
    // one. Reading a number again replaces its entry.
    cfg.lines = [read](const QString &number) {
        const RowSet l = DataEnv::instance().open(QStringLiteral("SelOrderFormDetail"), {number});
        read->insert(number, l);
        // The cells follow the order of cfg.columns; price and quantity are written with three
        // decimals.
        QVector<QStringList> rows;
        for (int i = 0; i < l.count(); ++i)
            rows.append({l.text(i, QStringLiteral("MediID")), l.text(i, QStringLiteral("MediName")),
                         l.text(i, QStringLiteral("Unit")), l.text(i, QStringLiteral("Spec")),
                         l.text(i, QStringLiteral("MediClass")),
                         Money::fromStored(l.value(i, QStringLiteral("OrderPrice"))).toString(3),
                         Money::fromStored(l.value(i, QStringLiteral("Quantity"))).toString(3)});
        return rows;
    };
    cfg.closeCancels = true;
    // A receipt that already names the order asks first; Cancel keeps the picker.
    cfg.ok = [](BillTreePicker &p) {
        // Disabling the focused button moves the cursor on to 取消: it comes
        // back when the picker stays open, or the next Enter would cancel.
        const bool focused = p.cmdOK->hasFocus();
        // Stays off while the query and the question run, so a second press cannot enter this
        // handler.
        p.cmdOK->setEnabled(false);
        try {
            const QString order = p.choice();
            const RowSet used = DataEnv::instance().open(QStringLiteral("SelOrderInJHForm"), {order});
            if (used.isEmpty()) {
                p.finish(true);
            } else {
                // Names the receipt in the first row found. Yes takes the order, No closes without
                // it, and another answer calls no finish, which leaves the picker open.
                const int answer = Msg::box(QStringLiteral("订货单:") + order + QStringLiteral(" 已在进货单:")
                                                + used.text(0, QStringLiteral("JHFormNO")) + QStringLiteral("中使用，是否继续？"),
                                            Msg::YesNoCancel, Msg::Question, QStringLiteral("提示"));
                if (answer == Msg::AnsYes)
                    p.finish(true);
                else if (answer == Msg::AnsNo)
                    p.finish(false);
            }
        } catch (const std::exception &e) {
            // When the query fails, finish has not been called: the error is logged and the picker
            // stays.
            WriteErrLog(QStringLiteral("frmJHByOrder"), QStringLiteral("cmdOK_Click"), QString::fromLocal8Bit(e.what()));
        }
        p.cmdOK->setEnabled(true);
        if (focused && p.isVisible())
            p.cmdOK->setFocus(Qt::OtherFocusReason);
    };
    BillTreePicker dlg(cfg);
    FillOrderTree(dlg, code, orders);
    const QString chosen = dlg.run();
    // An empty result and "R" both count as no choice.
    if (chosen.isEmpty() || chosen == QLatin1String("R"))
        return RowSet();
    // For a number that was not read, value() gives a default RowSet instead of failing.
    return read->value(chosen);
}
