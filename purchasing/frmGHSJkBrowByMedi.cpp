/*
 * Lets the user pick one of a supplier's receipts from a tree and returns its number. The bills
 * are fetched first, and an error or an empty result ends with a message before any dialog is
 * built. The rest is configuration for BillTreePicker, whose callback fetches the drug lines of a
 * bill by its number.
 */
#include "frmGHSJkBrowByMedi.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "Procedures.h"


QString frmGHSJkBrowByMedi::Init(const QString &ghsId, QWidget *parent, bool allBills)
{
    const QString ghs = ghsId.trimmed();
    RowSet rs;
    try {
        // The flag goes to the procedure as 1 for every checked bill and 0 for those with open
        // lines.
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
    cfg.bills = BillTreePicker::datedBills(rs, QStringLiteral("FormNo"), QStringLiteral("日期:"));
    BillTreePicker::settledColumns(cfg);
    cfg.rightFrom = 0;
    cfg.sizeTwips = QSize(9540, 4680);
    // Every line of the bill, with what is settled of it so far.
    cfg.lines = [](const QString &number) {
        try {
            return BillTreePicker::settledLines(DataEnv::instance().open(QStringLiteral("SelJkmBrowLines"), {number}));
        } catch (const DbError &) {
            // A failed read shows the bill without lines, so the exception does not pass through
            // the picker.
            return QVector<QStringList>();
        }
    };
    // OK takes what is shown, the root too (the window then loads nothing).
    cfg.ok = [](BillTreePicker &p) { p.finish(true); };
    BillTreePicker dlg(cfg, parent);
    return dlg.run();
}
