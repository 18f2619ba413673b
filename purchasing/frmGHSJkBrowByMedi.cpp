#include "frmGHSJkBrowByMedi.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"

#include <QDateTime>

QString frmGHSJkBrowByMedi::Init(const QString &ghsId, QWidget *parent, bool allBills)
{
    const QString ghs = ghsId.trimmed();
    RowSet rs;
    try {
        rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_BrowJkDetailByGhs"), {ghs, allBills ? 1 : 0}).rows;
    } catch (const DbError &e) {
        Msg::info(e.text());
        return QString();
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有可退进货单！！"));
        return QString();
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmGHSJkBrowByMedi");
    cfg.title = QStringLiteral("按进货单退货");
    cfg.treeCaption = QStringLiteral("请选择进货单号：");
    cfg.listCaption = QStringLiteral("进货明细：");
    cfg.rootText = ghs;
    cfg.billPrefix = QStringLiteral("单号:");
    for (int i = 0; i < rs.count(); ++i)
        cfg.bills.append({rs.text(i, QStringLiteral("FormNo")).trimmed(),
                          {QStringLiteral("日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                           QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))}});
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),    QStringLiteral("规格"),
                   QStringLiteral("生产厂家"), QStringLiteral("合计金额"), QStringLiteral("已结金额")};
    cfg.widths = {1000, 1500, 800, 1000, 1500, 1200, 1200};
    cfg.rightFrom = 0;
    cfg.sizeTwips = QSize(9540, 4680);
    // Every line of the bill, with what is settled of it so far.
    cfg.lines = [](const QString &number) {
        QVector<QStringList> rows;
        RowSet l;
        try {
            l = DataEnv::instance().open(QStringLiteral("SelJkmBrowLines"), {number});
        } catch (const DbError &) {
            return rows;
        }
        for (int i = 0; i < l.count(); ++i)
            rows.append({l.text(i, QStringLiteral("mediid")), l.text(i, QStringLiteral("mediname")),
                         l.text(i, QStringLiteral("unit")), l.text(i, QStringLiteral("spec")),
                         l.text(i, QStringLiteral("factory")),
                         Money::fromStored(l.value(i, QStringLiteral("formmoney"))).toString(3),
                         Money::fromStored(l.value(i, QStringLiteral("settlemoney"))).toString(3)});
        return rows;
    };
    // OK takes what is shown, the root too (the window then loads nothing).
    cfg.ok = [](BillTreePicker &p) { p.finish(true); };
    BillTreePicker dlg(cfg, parent);
    return dlg.run();
}
