/*
 * Turns a supplier code into one chosen receipt number. Init fetches the supplier's receipts
 * through a stored procedure, stops with a message if there are none, and otherwise configures the
 * shared picker, fills its tree and runs it. The detail lines are not loaded up front: the picker
 * gets a callback that queries them by receipt number.
 */
#include "frmTHByJH.h"
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"

#include <QDateTime>

namespace {
// The supplier at the root, one node per receipt with its date, amount and memo.
void FillTree(BillTreePicker &picker, const QString &ghsId, const RowSet &rs)
{
    // Fields are read by column name, so the procedure may reorder its columns but not rename
    // them. A null date leaves just its label, since an invalid QDate formats as empty text.
    QVector<BillTreePicker::Bill> bills;
    for (int i = 0; i < rs.count(); ++i)
        bills.append(
            {rs.text(i, QStringLiteral("JHFormNo")).trimmed(),
             {QStringLiteral("进货日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd")),
              QStringLiteral("进货金额:") + rs.value(i, QStringLiteral("JHMONEY")).value<Money>().toString(2),
              QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))}});
    picker.FillBillTree(ghsId, bills);
}
}

QString frmTHByJH::Init(const QString &ghsId)
{
    const QString ghs = ghsId.trimmed();
    const RowSet rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_GetJhDetailByGhs"), {ghs}).rows;
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有可退进货单！！"));
        return QString();
    }
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("frmTHByJH");
    cfg.title = QStringLiteral("按进货单退货");
    cfg.treeCaption = QStringLiteral("请选择进货单号：");
    cfg.listCaption = QStringLiteral("进货明细：");
    cfg.billPrefix = QStringLiteral("进货单号:");
    cfg.detailKeys = QStringLiteral("BMC");
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),    QStringLiteral("规格"),
                   QStringLiteral("药品类别"), QStringLiteral("进货单价"), QStringLiteral("进货数量")};
    // One width per heading, in the same order; a new column needs an entry in both lists.
    cfg.widths = {1000, 1500, 800, 1000, 1500, 1200, 2000};
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(9540, 4680);
    // Lines whose drug, batch and warehouse still have a stock row.
    cfg.lines = [](const QString &number) {
        // The stock join tests only that a row exists, not its quantity, and the quantity listed
        // is the receipt's own. The left joins keep a line whose class or unit is missing.
        const RowSet l = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT I.MediID, I.MediName, U.UnitName, I.Spec, C.ClassName, JD.JHPrice, JD.Quantity "
                           "FROM JHFormDetail JD INNER JOIN MediInfo I ON I.MediID = JD.MediID "
                           "INNER JOIN Stock S ON S.MediID = JD.MediID AND S.BatchNo = JD.BatchNo AND S.StockID = JD.stockid "
                           "LEFT JOIN MediClass C ON C.ClassID = I.ClassID LEFT JOIN MediUnit U ON U.UnitID = JD.UnitID "
                           "WHERE JD.JHFormNo = ? ORDER BY I.MediID"),
            {number});
        QVector<QStringList> rows;
        // Cells are read by position, so the SELECT order must match the headings: index 5 is the
        // price, 6 the quantity.
        for (int i = 0; i < l.count(); ++i)
            rows.append({l.value(i, 0).toString(), l.value(i, 1).toString(), l.value(i, 2).toString(), l.value(i, 3).toString(),
                         l.value(i, 4).toString(), Money::fromStored(l.value(i, 5)).toString(3),
                         Money::fromStored(l.value(i, 6)).toString(3)});
        return rows;
    };
    cfg.chooseItem = QStringLiteral("进货单");
    BillTreePicker dlg(cfg);
    FillTree(dlg, ghs, rs);
    const QString chosen = dlg.run();
    // "R" is a marker, not a receipt number; mapping it to empty gives callers a single value to
    // test.
    return chosen == QLatin1String("R") ? QString() : chosen;
}
