/*
 * Shows the bundles of drugs in a tree and the components of the selected bundle in a grid, with a
 * toolbar to add, edit, delete, refresh and print. The current tree item is the shared state:
 * selectedBundle derives the bundle code from it, and the commands work on that code. Selecting a
 * node loads the grid through nodeClicked and SelGroup, while SetTvwGroup rebuilds the tree
 * without signals, so its callers load the grid themselves. Toolbar actions and the grid's double
 * click meet in tbcommand_Click, which also handles the errors of the steps it calls.
 */
#include "frmGroupMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "frmAddGroupMedi.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

// When set, receives the finished report in place of the preview window. It is static, so it
// applies to every window of this class.
std::function<void(const Rpt::Report &)> frmGroupMedi::onPreview;

namespace {
const QString kTitle = QStringLiteral("提示");
const QString kRootKey = QStringLiteral("GroupMedi");
// Two values are kept on each tree item: the key, "A" plus the bundle code, and a tag that tells
// the root ("Top") from a bundle ("Group").
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
}

frmGroupMedi::frmGroupMedi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGroupMedi"));
    setWindowTitle(QStringLiteral("捆绑药品信息管理"));
    // Closing deletes the window, so an instance has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    tbcommand = new QToolBar(this);
    struct B {
        const char *key, *caption;
        Qt::Key alt;
    };
    for (const B &b : {B{"Edit", "编辑(&E)", Qt::Key_E}, B{"Add", "添加(&A)", Qt::Key_A}, B{"Delete", "删除(&D)", Qt::Key_D},
                       B{"Refresh", "刷新(&R)", Qt::Key_R}, B{"Print", "打印(&P)", Qt::Key_P},
                       B{"Exit", "退出(&X)", Qt::Key_X}}) {
        const QString key = QString::fromLatin1(b.key);
        QAction *a = tbcommand->addAction(QString::fromUtf8(b.caption));
        a->setShortcut(QKeySequence(Qt::ALT | b.alt));
        // The shortcut works while the focus is inside the widget that holds the action. Adding
        // the action to the form as well as to the toolbar makes it work from the tree and the
        // grid.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        // The key is captured by value because the loop's table is gone by the time the action
        // fires.
        connect(a, &QAction::triggered, this, [this, key] { tbcommand_Click(key); });
        buttons.insert(key, a);
    }
    buttons.value(QStringLiteral("Edit"))->setToolTip(QStringLiteral("编辑药品组成"));

    tvwGroup = new QTreeWidget(this);
    tvwGroup->setHeaderHidden(true);
    grdData = new FlexGrid(this);
    auto *status = new QStatusBar(this);
    sbPanel1 = new QLabel(status);
    sbPanel2 = new QLabel(QStringLiteral("此配方为该捆绑药品的默认单位的组成信息"), status);
    status->addWidget(sbPanel1);
    status->addWidget(sbPanel2, 1);

    auto *body = new QHBoxLayout;
    body->addWidget(tvwGroup, 1);
    body->addWidget(grdData, 3);
    auto *main = new QVBoxLayout(this);
    main->addWidget(tbcommand);
    main->addLayout(body, 1);
    main->addWidget(status);

    SetFormIcon(this);
    CenterForm(this);
    IniGroupGrid();
    SetTvwGroup();
    // Connected after the first fill and after the buttons exist, since nodeClicked looks up the
    // Print action.
    connect(tvwGroup, &QTreeWidget::currentItemChanged, this, [this] { nodeClicked(); });
    connect(grdData, &FlexGrid::DblClick, this, [this] { press(QStringLiteral("Edit")); });
}

// The captions are more than headings: WriteNew looks up the columns of a record by them, so a
// changed caption must still match the column name in the query, or that cell is not filled.
void frmGroupMedi::IniGroupGrid()
{
    const GridColInfo spec = gGridCols[5].Caption.isEmpty() ? GridColInfo{QStringLiteral("规格"), 1200, 1}
                                                            : GridColInfo{QStringLiteral("规格"), gGridCols[5].Width, 1};
    IniGridCols(grdData, {{QString(), 300, 4},
                          {QStringLiteral("药品编码"), 1335, 1},
                          {QStringLiteral("药品名称"), 1800, 1},
                          {QStringLiteral("药品单位"), 1800, 1},
                          spec,
                          {QStringLiteral("数量"), 1800, 1}});
    // Header plus one blank row. Other methods read cell (1, 1) to see whether the grid is empty,
    // so row 1 has to exist.
    grdData->setRows(2);
    SetGridStyle(grdData);
}

void frmGroupMedi::ShowGroupCount()
{
    // A blank code in row 1 means no components, although the grid still has that row. Otherwise
    // the header is taken off: 4 grid rows are 3 records.
    const bool empty = grdData->textMatrix(1, 1).trimmed().isEmpty();
    sbPanel1->setText(QStringLiteral("当前记录:") + QString::number(empty ? 0 : grdData->rows() - 1)
                      + QStringLiteral("行"));
}

void frmGroupMedi::SetTvwGroup()
{
    // Clearing the tree and setting the current item would otherwise run nodeClicked in the middle
    // of the rebuild. The block lasts until the method returns, so the final selection of the root
    // does not load the grid either.
    const QSignalBlocker block(tvwGroup);
    tvwGroup->clear();
    // Created before the query, so the tree has its root even when the query fails; testBundles
    // relies on this when it takes item 0.
    auto *root = new QTreeWidgetItem(tvwGroup, {QStringLiteral("绑定药品管理")});
    root->setData(0, KeyRole, kRootKey);
    root->setData(0, TagRole, QStringLiteral("Top"));
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelGroupMedi"));
        for (int r = 0; r < rs.count(); ++r) {
            auto *node = new QTreeWidgetItem(root, {rs.value(r, 1).toString().trimmed()});
            node->setData(0, KeyRole, QStringLiteral("A") + rs.value(r, 0).toString().trimmed());
            node->setData(0, TagRole, QStringLiteral("Group"));
        }
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    root->setExpanded(true);
    tvwGroup->setCurrentItem(root);
}

// Returns an empty string for the root or when nothing is selected. For a bundle the leading "A"
// is cut off, so key "A0012" gives "0012".
QString frmGroupMedi::selectedBundle() const
{
    const QTreeWidgetItem *item = tvwGroup->currentItem();
    if (!item || item->data(0, TagRole).toString() != QLatin1String("Group"))
        return QString();
    return item->data(0, KeyRole).toString().mid(1);
}

// Signals are not blocked here, so a change of the current item also loads the grid. An unknown
// code leaves the selection as it is.
void frmGroupMedi::selectBundle(const QString &code)
{
    QTreeWidgetItem *root = tvwGroup->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (root->child(i)->data(0, KeyRole).toString() == QStringLiteral("A") + code)
            tvwGroup->setCurrentItem(root->child(i));
    }
}

// Catches its own DbError, so callers carry on after a failed query; nodeClicked depends on this
// to switch the hourglass off again.
void frmGroupMedi::SelGroup(const QString &mClassID)
{
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowMediGroup"), {mClassID, QString()});
        FillGridByRs(grdData, rs, 1, 1, QStringLiteral("no totals"));
        if (!rs.isEmpty())
            grdData->setRows(rs.count() + 1);
        SetRowNo(grdData);
        ShowGroupCount();
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kTitle);
    }
}

void frmGroupMedi::nodeClicked()
{
    SetHourglass(true);
    SelGroup(selectedBundle());
    SetHourglass(false);
    // Printing needs at least one component, which shows as a code in row 1.
    buttons.value(QStringLiteral("Print"))->setEnabled(!grdData->textMatrix(1, 1).trimmed().isEmpty());
}

// Writes the first record of Mrs into the grid without a reload. An empty set shrinks the grid to
// its header and one blank row.
void frmGroupMedi::WriteNew(const RowSet &Mrs, bool bDel)
{
    if (Mrs.isEmpty()) {
        grdData->setRows(2);
        int one = 1;
        ClearGridRow(grdData, one);
        ShowGroupCount();
        return;
    }
    // With bDel the last row is overwritten. Otherwise a blank row 1 is used first, and a filled
    // grid grows: with 4 rows it is set to 5 and the record goes to row 4, the new last index.
    int row;
    if (bDel)
        row = grdData->rows() - 1;
    else if (grdData->textMatrix(1, 1).trimmed().isEmpty())
        row = 1;
    else {
        grdData->setRows(grdData->rows() + 1);
        row = grdData->rows() - 1;
    }
    for (int c = 1; c < grdData->cols(); ++c) {
        // Matches by caption, not by position, so the query may order its columns freely; a column
        // it lacks is skipped. Column 0 is left out because SetRowNo looks after the numbering.
        const int k = Mrs.columnIndex(grdData->textMatrix(0, c));
        if (k < 0)
            continue;
        const QVariant v = Mrs.value(0, k);
        grdData->setTextMatrix(row, c, v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString(2) : v.toString().trimmed());
    }
    SetRowNo(grdData);
    ShowGroupCount();
    buttons.value(QStringLiteral("Print"))->setEnabled(true);
}

// Does not catch DbError: a failed delete skips the reload and is logged and shown by
// tbcommand_Click.
void frmGroupMedi::DeleteChild(const QString &mfield, const QString &strChildID)
{
    if (strChildID.trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请选择要删除的记录"), Msg::OK, Msg::Exclamation, kTitle);
        return;
    }
    if (!TestHeadOfficeWrite())
        return;
    DataEnv::instance().execute(QStringLiteral("DelMediGroup"), {mfield, strChildID.trimmed(), 1, gCurUser.UserID});
    SelGroup(mfield);
}

// Tells the two reasons for a missing bundle apart, so that the user is not asked to choose from
// an empty tree.
bool frmGroupMedi::testBundles()
{
    if (tvwGroup->topLevelItem(0)->childCount() == 0) {
        Msg::info(QStringLiteral("无捆绑药品可以编辑"));
        return false;
    }
    if (selectedBundle().isEmpty()) {
        Msg::info(QStringLiteral("请选择一种捆绑药品！"));
        return false;
    }
    return true;
}

void frmGroupMedi::openDialog(const QString &child, bool add)
{
    // If the registry gives no such dialog, the cast yields null and nothing opens.
    if (auto *dlg = qobject_cast<frmAddGroupMedi *>(WindowRegistry::instance(QStringLiteral("frmAddGroupMedi"))))
        dlg->InitForm(selectedBundle(), child, add);
}

// Goes through the action, so a disabled command stays without effect and an enabled one takes the
// same path as its button.
void frmGroupMedi::press(const QString &key)
{
    if (QAction *a = buttons.value(key); a && a->isEnabled())
        a->trigger();
}

void frmGroupMedi::tbcommand_Click(const QString &key)
{
    // The toolbar is off while a command runs. Both catch blocks fall through to the last line,
    // which turns it on again.
    tbcommand->setEnabled(false);
    try {
        if (key == QLatin1String("Add")) {
            if (testBundles())
                openDialog(QString(), true);
        } else if (key == QLatin1String("Edit")) {
            if (testBundles() && !selectedBundle().isEmpty()) {
                openDialog(grdData->textMatrix(grdData->row(), 1).trimmed(), false);
                // The rebuild moves the selection to the root, so selectedBundle is empty from
                // here on and SelGroup runs with an empty code. The dialog call above therefore
                // has to come first.
                SetHourglass(true);
                SetTvwGroup();
                SelGroup(selectedBundle());
                SetHourglass(false);
            }
        } else if (key == QLatin1String("Delete")) {
            DeleteChild(selectedBundle(), grdData->textMatrix(grdData->row(), 1));
        } else if (key == QLatin1String("Refresh")) {
            SetHourglass(true);
            SetTvwGroup();
            SelGroup(selectedBundle());
            sbPanel2->clear();
            SetHourglass(false);
        } else if (key == QLatin1String("Print")) {
            if (selectedBundle().isEmpty()) {
                Msg::info(QStringLiteral("请选择捆绑药品"));
            } else {
                Rpt::Report report;
                if (buildReport(report)) {
                    if (onPreview)
                        onPreview(report);
                    else
                        Rpt::preview(report, true, this);
                }
            }
        } else if (key == QLatin1String("Exit")) {
            // Deletion on close is deferred to the event loop, so the toolbar still exists when
            // the last line of this method uses it.
            close();
        }
    } catch (const DbError &e) {
        // An exception may have skipped the matching call in the branch above, which would leave
        // the wait cursor on.
        SetHourglass(false);
        QStringList db = e.dbErrors();
        WriteErrLog(QStringLiteral("frmGroupMedi"), QStringLiteral("tbcommand_Click"), e.text(), &db);
        Msg::error(e.text());
    } catch (const std::exception &e) {
        SetHourglass(false);
        WriteErrLog(QStringLiteral("frmGroupMedi"), QStringLiteral("tbcommand_Click"), QString::fromUtf8(e.what()));
    }
    tbcommand->setEnabled(true);
}

// Fills the report with the selected bundle's rows. It returns true even for an empty result;
// failures leave as exceptions and are handled in tbcommand_Click.
bool frmGroupMedi::buildReport(Rpt::Report &report)
{
    const QString bundle = selectedBundle();
    const RowSet rs = DataEnv::instance().open(QStringLiteral("RptGroupMedi"), {bundle});
    report = Rpt::Report::fromResource(QStringLiteral("RptGroupMedi"));
    Rpt::Control &title = report.control(QStringLiteral("ShopName"));
    title.caption = gSysPara.ShopName + QStringLiteral("捆绑药品信息");
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("捆绑药品信息"), &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")),
                                    &report.section(QStringLiteral("Section1")), &title,
                                    &report.control(QStringLiteral("lblrptfoot")), nullptr,
                                    &report.section(QStringLiteral("Section5")),
                                    &report.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    // Measured after ApplyRptStyle, which is handed the title control and may change its font.
    const int titleWidth = static_cast<int>(RptTitleWidth(title.caption, title.font.size));
    title.width = titleWidth;
    // Centres the title: with width 9000 and a title of 3000 it starts at 3000. A title wider than
    // the report starts at 0 instead of a negative position.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;
    const QTreeWidgetItem *node = tvwGroup->currentItem();
    report.control(QStringLiteral("lblMediGroup")).caption = bundle + QLatin1Char('-') + (node ? node->text(0) : QString());
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        for (int k = 0; k < rs.columns().size(); ++k) {
            const QVariant v = rs.value(r, k);
            // Money is turned into text here, as WriteNew does for the grid, so the report gets
            // plain values; other types pass unchanged.
            row << (v.metaType() == QMetaType::fromType<Money>() ? QVariant(v.value<Money>().toString(2)) : v);
        }
        rows << row;
    }
    report.data = Rpt::DataSource(rs.columns(), rows);
    report.windowMaximised = true;
    return true;
}
