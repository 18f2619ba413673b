/*
 * Collects a client's open bills, sets up the tree picker with them and returns whatever its run
 * yields. The bills are read once before the dialog exists, while the lines of a bill are read on
 * demand through a callback with its number.
 */
#include "frmBSJkBrowByMedi.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"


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
    cfg.bills = BillTreePicker::datedBills(rs, QStringLiteral("FormNo"), QStringLiteral("日期:"));
    // Sets the list columns that settledLines fills below, so the two belong together.
    BillTreePicker::settledColumns(cfg);
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(9540, 4680);
    cfg.lines = [](const QString &number) {
        return BillTreePicker::settledLines(DataEnv::instance().open(QStringLiteral("SelBJkmBrowLines"), {number}));
    };
    cfg.chooseItem = QStringLiteral("批发/批退单");
    BillTreePicker dlg(cfg);
    return dlg.run();
}
