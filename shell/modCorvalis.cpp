/*
 * Puts database commands, message boxes and Qt widgets behind free functions that keep no state of
 * their own; the current store, user and settings come from the globals gShopId, gCurUser and
 * gSysPara. The database-backed list fillers reset the recordsets first, then read rows and put
 * them into the combo box. Deleting a grid row ends by renumbering the grid, and the class tree
 * tags its nodes with keys that TreeNodeByKey searches later. Error handling differs by function:
 * some turn a failure into an empty result or a message, others let the exception reach the
 * caller.
 */
#include "modCorvalis.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "frmMain.h"
#include "modFunction.h"

#include <QComboBox>
#include <QTreeWidget>

namespace {
// The position is the bill kind less one, so the order matters: inserting or moving an entry
// changes the prefix of the kinds behind it.
const char *const kPrefixes[28] = {"OF", "JH", "TH", "DB", "LS", "SY", "JK", "TJ", "BO", "SF", "ST", "BS", "BT", "BJ",
                                   "PD", "PB", "JM", "BM", "RT", "MC", "ZP", "ZC", "UJ", "RJ", "FD", "AC", "SJ", "FO"};
}

QString FormNoPrefix(int kind)
{
    if (kind < 1 || kind > 28)
        return QString();
    // Kinds count from 1 and the array from 0: kind 3 reads entry 2 and gives "TH".
    return QString::fromLatin1(kPrefixes[kind - 1]);
}

QString GetNextFormNo(int kind)
{
    try {
        // The third argument is an output slot: the command puts the number there, and it is read
        // back at index 2 after the call. The list must therefore be a named variable, not a
        // temporary.
        QVariantList args{FormNoPrefix(kind), gShopId.trimmed(), QString()};
        DataEnv::instance().execute(QStringLiteral("GetNextNo"), args);
        return args.value(2).toString();
    } catch (...) {
        // Every exception ends here as an empty string, so the caller has to test the result
        // before using it as a bill number.
        return QString();
    }
}

short ShowMsg(const QString &item, int code)
{
    const QString hint = QStringLiteral("提示");
    // Only codes 1, 11 and 12 put item into their text; the others ignore it. Codes 2, 3, 9 and 10
    // also offer Cancel, so their callers have three answers to handle.
    switch (code) {
    case 1:
        Msg::info(QStringLiteral("请先选择‘") + item + QStringLiteral("’信息！！"));
        return 0;
    case 2:
        return static_cast<short>(Msg::box(QStringLiteral("数据已经改变,重新选择前是否保存单据？"), Msg::YesNoCancel, Msg::Information, hint));
    case 3:
        return static_cast<short>(Msg::box(QStringLiteral("数据已经改变,退出前是否保存单据？"), Msg::YesNoCancel, Msg::Information, hint));
    case 4:
        return static_cast<short>(Msg::box(QStringLiteral("保存单据时，数据存储失败！！"), Msg::OK, Msg::Critical, QStringLiteral("错误")));
    case 5:
        return static_cast<short>(Msg::box(QStringLiteral("复核单据时，数据存储失败！！"), Msg::OK, Msg::Critical, QStringLiteral("错误")));
    case 6:
        return static_cast<short>(Msg::box(QStringLiteral("单据保存成功，是否复核！！"), Msg::YesNo, Msg::Information, hint));
    case 7:
        return static_cast<short>(Msg::box(QStringLiteral("单据保存成功！！"), Msg::OK, Msg::Information, hint));
    case 8:
        return static_cast<short>(Msg::box(QStringLiteral("单据复核成功！！"), Msg::OK, Msg::Information, hint));
    case 9:
        return static_cast<short>(Msg::box(QStringLiteral("浏览前是否保存单据？"), Msg::YesNoCancel, Msg::Information, hint));
    case 10:
        return static_cast<short>(Msg::box(QStringLiteral("新建前是否保存单据？"), Msg::YesNoCancel, Msg::Information, hint));
    case 11:
        return static_cast<short>(Msg::box(QStringLiteral("‘") + item + QStringLiteral("’应为大于0的数！！"), Msg::OK, Msg::Information, hint));
    case 12:
        return static_cast<short>(Msg::box(QStringLiteral("‘") + item + QStringLiteral("’！！"), Msg::OK, Msg::Information, hint));
    default:
        return 0;
    }
}

bool JudgeRight(int index)
{
    return MenuRights::right(gCurUser.RightIndex, index);
}

bool TestHeadOfficeWrite()
{
    if (gShopId == QLatin1String("1000"))
        return true;
    Msg::info(QStringLiteral("本店不是总店,没有建立基本信息的权限！"));
    return false;
}

void WriteOperLog(const QString &operation)
{
    try {
        // The log keeps the first 100 characters of a longer text on purpose:
        // an entry is never lost for its length.
        QVariantList args{operation.trimmed().left(100), gCurUser.UserID};
        // The command reports failure in two ways, by a nonzero result or by a DbError, and both
        // end in a message.
        if (DataEnv::instance().execute(QStringLiteral("WriteOperationLog"), args) != 0)
            Msg::error(QStringLiteral("数据存储失败！！"));
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
}

// ================================================================ grid rows

void SetRowNo(FlexGrid *grid, bool toLast)
{
    if (!grid)
        return;
    // Row 0 is the header. With 5 rows this gives 4, or 3 when toLast is false; with the header
    // alone it is 0 or less and the loop does nothing.
    const int last = toLast ? grid->rows() - 1 : grid->rows() - 2;
    for (int r = 1; r <= last; ++r)
        grid->setTextMatrix(r, 0, QString::number(r));
}

void DelGridRow(FlexGrid *grid, int keyCol)
{
    // Fewer than two rows means that there is no data row to delete.
    if (!grid || grid->rows() < 2)
        return;
    const int r = grid->row();
    if (grid->textMatrix(r, keyCol).trimmed().isEmpty())
        return;
    if (grid->rows() == 2) {
        // The grid keeps one data row to type into: the only line is emptied.
        int row = r;
        ClearGridRow(grid, row);
    } else {
        grid->removeItem(r);
        // The following line has moved up to r and becomes current. If the last row went, r is
        // past the end: deleting row 4 of 5 leaves rows 0 to 3, and the cursor goes to 3.
        grid->setRow(std::min(r, grid->rows() - 1));
    }
    // The rows that moved up still carry their old numbers in column 0.
    SetRowNo(grid, true);
}

void ShowGridCol(FlexGrid *grid, int col)
{
    if (!grid)
        return;
    if (!grid->colIsVisible(col)) {
        // Tries the left columns from 1 upward and stops at the first one that brings col into
        // view, so the grid scrolls no further right than it must.
        for (int c = 1; c < grid->cols(); ++c) {
            grid->setLeftCol(c);
            if (grid->colIsVisible(col))
                break;
        }
    } else if (col != grid->cols() - 1) {
        // One column further shows what comes next, but never at the cost
        // of the column the cursor is on.
        const int left = grid->leftCol();
        grid->setLeftCol(left + 1);
        if (!grid->colIsVisible(col))
            grid->setLeftCol(left);
    }
}

// ================================================================ lists

namespace {
RowSet openCommand(const QString &name, const QVariantList &args = {})
{
    ResetDataEnvRs();
    return DataEnv::instance().open(name, args);
}
}

void FillStockCbo(QComboBox *combo)
{
    FillCboByRs(combo, openCommand(QStringLiteral("StockIDName")), QStringLiteral("StockID"), QStringLiteral("StockName"));
}

void FillGHSCbo(QComboBox *combo)
{
    FillCboByRs(combo, openCommand(QStringLiteral("GHSIDName")), QStringLiteral("GHSID"), QStringLiteral("GHSName"));
}

void FillFdCbo(QComboBox *combo, const QString &leaveOut, const QString &firstItem)
{
    FillCboByRs(combo, openCommand(QStringLiteral("Fdinfo"), {leaveOut}), QStringLiteral("fdID"),
                QStringLiteral("fdName"), firstItem);
}

void FillUnitCbo(QComboBox *combo, const QString &mediId)
{
    FillCboByRs(combo, openCommand(QStringLiteral("SelALlUnitBymediID"), {mediId}), QStringLiteral("UnitID"),
                QStringLiteral("UnitName"));
}

void FillMediUnitCbo(QComboBox *combo, const QString &mediId)
{
    // The setting picks the command and its column name together; changing one without the other
    // would read a column the rows may not have.
    if (gSysPara.ShowUnit == 1)
        FillCboByRs(combo, openCommand(QStringLiteral("MediUnitInfo"), {mediId}), QStringLiteral("UnitInfo"), QString());
    else
        FillCboByRs(combo, openCommand(QStringLiteral("SelUnitByMediID"), {mediId}), QStringLiteral("Unit"), QString());
}

void FillClientCbo(QComboBox *combo)
{
    if (!combo)
        return;
    try {
        // The rows are read before the list is cleared, so a query that throws leaves the old
        // items in place.
        const RowSet rs = openCommand(QStringLiteral("Client"));
        combo->clear();
        for (int r = 0; r < rs.count(); ++r)
            combo->addItem(rs.text(r, QStringLiteral("ClientID")).trimmed() + QLatin1Char('-')
                               + rs.text(r, QStringLiteral("ClientName")).trimmed(),
                           rs.value(r, QStringLiteral("BatchLevel")).toInt());
    } catch (...) {
        // The list keeps what it has; the window goes on without it.
    }
}

void FillSalerCbo(QComboBox *combo)
{
    // This list comes from a stored procedure and bypasses openCommand, so the reset is made here.
    ResetDataEnvRs();
    const ProcResult r = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_Addsaler"), {});
    FillCboByRs(combo, r.rows, QStringLiteral("userid"), QStringLiteral("username"));
}

void FillZpTypeCbo(QComboBox *combo)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItems({QStringLiteral("赠"), QStringLiteral("积")});
    // Preselects the second entry, "积".
    combo->setCurrentIndex(1);
}

// ================================================================ class tree

namespace {
QIcon nodeIcon(const ImageList &images, const QString &normal, const QString &selected)
{
    QIcon icon = images.value(normal);
    const QIcon sel = images.value(selected);
    // The selected picture is added to the normal icon size by size, in Selected mode, so Qt
    // switches pictures by itself. Without one the normal icon serves both states.
    if (!sel.isNull())
        for (const QSize &s : sel.availableSizes())
            icon.addPixmap(sel.pixmap(s), QIcon::Selected);
    return icon;
}

QTreeWidgetItem *findKey(QTreeWidgetItem *item, const QString &key)
{
    // Depth first: the item itself, then each child's whole subtree. The comparison is exact,
    // including case.
    if (item->data(0, Qt::UserRole).toString() == key)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem *found = findKey(item->child(i), key))
            return found;
    return nullptr;
}
}

QTreeWidgetItem *TreeNodeByKey(QTreeWidget *tree, const QString &key)
{
    if (!tree)
        return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *found = findKey(tree->topLevelItem(i), key))
            return found;
    return nullptr;
}

void FillClassTree(QTreeWidget *tree, const ImageList &images)
{
    if (!tree)
        return;
    // Clearing deletes the old items, so node pointers kept from an earlier fill are no longer
    // valid.
    tree->clear();
    tree->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(tree, {QStringLiteral("药品类别")});
    root->setData(0, Qt::UserRole, QStringLiteral("R"));
    root->setIcon(0, nodeIcon(images, QStringLiteral("All"), QStringLiteral("AllSel")));
    QHash<QString, QTreeWidgetItem *> byKey{{QStringLiteral("R"), root}};
    const QIcon classIcon = nodeIcon(images, QStringLiteral("Class"), QStringLiteral("ClassSel"));

    Connection &c = DataEnv::instance().Conn();
    // Shorter ids come first because each class looks up its parent in byKey, which the previous
    // pass has filled.
    for (int len : {2, 4, 6}) {
        const RowSet rs = c.query(QStringLiteral("SELECT ClassID, ClassName FROM MediClass "
                                                 "WHERE LENGTH(RTRIM(ClassID)) = ? ORDER BY ClassID"),
                                  {len});
        // An empty level ends the loop, since deeper classes would have no parent to hang on.
        if (rs.isEmpty())
            break;
        for (int r = 0; r < rs.count(); ++r) {
            const QString id = rs.value(r, 0).toString().trimmed();
            // The parent's id is the class id without its last two characters: "0102" hangs under
            // "A01", and "01" under the root "R".
            const QString parentKey = len == 2 ? QStringLiteral("R") : QLatin1Char('A') + id.left(len - 2);
            QTreeWidgetItem *parent = byKey.value(parentKey);
            // A class whose parent is absent stops the fill with an exception; the nodes added so
            // far stay in the tree.
            if (!parent)
                throw DbError(QStringLiteral("元素没有找到。(%1)").arg(parentKey), 35601);
            auto *node = new QTreeWidgetItem(parent, {id + QLatin1Char('-') + rs.value(r, 1).toString().trimmed()});
            node->setData(0, Qt::UserRole, QLatin1Char('A') + id);
            node->setIcon(0, classIcon);
            byKey.insert(QLatin1Char('A') + id, node);
        }
    }
    root->setExpanded(true);
    // Selected last, so that a slot reacting to the change of current item finds the tree
    // complete.
    tree->setCurrentItem(root);
}
