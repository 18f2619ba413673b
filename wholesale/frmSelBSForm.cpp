/*
 * Lets the user pick one of a client's returnable sale bills and returns its number. Init queries
 * the bills, describes a tree dialog in a BillTreePicker::Config and runs it; the lines callback
 * reads the details of a bill when the dialog asks for them. They serve only for display, so
 * nothing is cached.
 */
#include "frmSelBSForm.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "Money.h"
#include "WholesaleBills.h"
#include "modFunction.h"

#include <QDateTime>

namespace {
// A column may arrive as a Money already or in its stored form; only the second goes through
// fromStored.
Money money(const RowSet &rs, int i, const QString &name)
{
    const QVariant v = rs.value(i, name);
    return v.userType() == qMetaTypeId<Money>() ? v.value<Money>() : Money::fromStored(v);
}
}

QString frmSelBSForm::Init(const QString &clientText)
{
    const QString client = clientText.trimmed();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("GetBsDetailByClient"), {GetItemCode(client)});
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此批发客户没有可退销售单！！"));
        return QString();
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmSelBSForm");
    cfg.title = QStringLiteral("选择批发销售单");
    cfg.treeCaption = QStringLiteral("请选择批发销售单号:");
    cfg.listCaption = QStringLiteral("批发销售明细:");
    cfg.rootText = client;
    cfg.billPrefix = QStringLiteral("批发单号:");
    cfg.bills = BillTreePicker::datedBills(rs, QStringLiteral("BSFormNO"), QStringLiteral("批发日期:"));
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品批号"), QStringLiteral("单位"),
                   QStringLiteral("规格"),     QStringLiteral("药品类别"), QStringLiteral("批发价"),   QStringLiteral("批发数量")};
    cfg.widths = {1000, 1500, 1200, 800, 1000, 1500, 1200, 800};
    // Each row gives eight cells in the order of cfg.columns and cfg.widths, so a change to one
    // needs the same change in the others.
    cfg.lines = [](const QString &number) {
        const RowSet l = DataEnv::instance().open(QStringLiteral("SelBSFormLines"), {number});
        QVector<QStringList> rows;
        for (int i = 0; i < l.count(); ++i)
            rows.append({l.text(i, QStringLiteral("MediID")), l.text(i, QStringLiteral("MediName")),
                         l.text(i, QStringLiteral("BatchNo")), l.text(i, QStringLiteral("Unit")), l.text(i, QStringLiteral("Spec")),
                         l.text(i, QStringLiteral("ClassInfo")), WholesaleBills::priceText(money(l, i, QStringLiteral("BatchPrice"))),
                         money(l, i, QStringLiteral("Quantity")).toString(3)});
        return rows;
    };
    cfg.chooseItem = QStringLiteral("批发单");
    BillTreePicker dlg(cfg);
    // The picker's text goes back untested, so the caller must tell a bill number from an empty or
    // root choice.
    return dlg.run();
}
