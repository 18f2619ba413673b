#include "frmBSJkBrowByMedi.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "Money.h"

#include <QDateTime>

QString frmBSJkBrowByMedi::Init(const QString &clientId)
{
    const QString client = clientId.trimmed();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowBSJkBills"), {client});
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此批发商没有可结款的单据！！"));
        return QString();
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmBSJkBrowByMedi");
    cfg.title = QStringLiteral("按批发单退货");
    cfg.treeCaption = QStringLiteral("请选择进货单号：");
    cfg.listCaption = QStringLiteral("进货明细：");
    cfg.rootText = client;
    cfg.billPrefix = QStringLiteral("单号:");
    for (int i = 0; i < rs.count(); ++i)
        cfg.bills.append({rs.text(i, QStringLiteral("FormNo")).trimmed(),
                          {QStringLiteral("日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                           QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))}});
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),   QStringLiteral("规格"),
                   QStringLiteral("生产厂家"), QStringLiteral("合计金额"), QStringLiteral("已结金额")};
    cfg.widths = {1000, 1500, 800, 1000, 1500, 1200, 1200};
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(9540, 4680);
    cfg.lines = [](const QString &number) {
        const RowSet l = DataEnv::instance().open(QStringLiteral("SelBJkmBrowLines"), {number});
        QVector<QStringList> rows;
        for (int i = 0; i < l.count(); ++i)
            rows.append({l.text(i, QStringLiteral("mediid")), l.text(i, QStringLiteral("mediname")),
                         l.text(i, QStringLiteral("unit")), l.text(i, QStringLiteral("spec")),
                         l.text(i, QStringLiteral("factory")),
                         Money::fromStored(l.value(i, QStringLiteral("formmoney"))).toString(3),
                         Money::fromStored(l.value(i, QStringLiteral("settlemoney"))).toString(3)});
        return rows;
    };
    cfg.chooseItem = QStringLiteral("批发/批退单");
    BillTreePicker dlg(cfg);
    return dlg.run();
}
