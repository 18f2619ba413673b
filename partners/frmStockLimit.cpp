/*
 * Shows the drugs of the class chosen in the tree with their highest and lowest stock limits, and
 * lets the user edit, filter and print them. The constructor builds the window, fills the tree and
 * loads the list of all classes; from then on a click in the tree, Update or Refresh goes through
 * LoadList, which replaces the grid and the row set behind it. An edit runs from ShowGridEditor to
 * FinishInput: the highest limit is held in the grid until the lowest one of the same row is
 * accepted, and both are then written together. The filter works on the rows already in the grid
 * and keeps its text in the Tag property of txtValue, which the print reads as well.
 */
#include "frmStockLimit.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmStockLimitM.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "ModMouse.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptModel.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBaseInfo.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// Empty unless a caller sets it, in which case the Print button hands the report over and opens no
// preview.
std::function<void(const Rpt::Report &)> frmStockLimit::onPreview;

namespace {
const QString Hint = QStringLiteral("提示");

// One grid column. The entries stand in the order of the Col enum, since the constructor indexes
// the table with it; the last three have no enum name and zero width, yet the filter still offers
// them. The captions become the grid's headings, and cmdField_Click finds its column by comparing
// them.
struct ColDef {
    const char *caption;
    int width;
};
// Column 4 is the standard 规格 column of the grids; its caption is the same.
const ColDef Cols[frmStockLimit::ColCount] = {
    {"序号", 600},       {"药品编码", 1335},   {"店内码", 900},     {"药品名称", 1800},
    {"规格", 1000},      {"生产厂家", 2000},   {"单位", 700},       {"最高警戒线", 1500},
    {"最低警戒线", 1500}, {"助记符1", 0},      {"助记符2", 0},      {"助记符3", 0}};
}

frmStockLimit::frmStockLimit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStockLimit"));
    setWindowTitle(QStringLiteral("库房警戒限管理"));

    tbCommand = new QToolBar(this);
    tbCommand->setObjectName(QStringLiteral("tbCommand"));
    tbCommand->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct {
        const char *key;
        const char *caption;
        Qt::Key shortcut;
    } buttons[] = {{"Update", "更新(&U)", Qt::Key_U},
                   {"Modify", "修改(&M)", Qt::Key_M},
                   {"Refresh", "刷新(&F)", Qt::Key_F},
                   {"Print", "打印(&P)", Qt::Key_P},
                   {"Exit", "退出(&X)", Qt::Key_X}};
    for (const auto &b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction *a = tbCommand->addAction(QString::fromUtf8(b.caption));
        a->setObjectName(key);
        a->setShortcut(QKeySequence(Qt::ALT | b.shortcut));
        // The shortcut works only while the focus is in this window, so other open windows can use
        // the same Alt keys. For that the action has to belong to the form as well as to the
        // toolbar, hence the addAction below.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        // The key is captured by value because the loop variable is gone by the time the action
        // fires.
        connect(a, &QAction::triggered, this, [this, key] { tbCommand_ButtonClick(key); });
        m_buttons.insert(key, a);
        tbCommand->addSeparator();
    }
    cboField = new QComboBox(this);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboField->setMinimumContentsLength(8);
    cboCondition = new QComboBox(this);
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), this);
    cmdField->setObjectName(QStringLiteral("cmdField"));
    // Alt+F is "刷新(&F)"'s: the button's own mnemonic would make it ambiguous.
    cmdField->setShortcut(QKeySequence());
    tbCommand->addWidget(new QLabel(QStringLiteral("字段:"), this));
    tbCommand->addWidget(cboField);
    tbCommand->addWidget(new QLabel(QStringLiteral("条件:"), this));
    tbCommand->addWidget(cboCondition);
    tbCommand->addWidget(new QLabel(QStringLiteral("值:"), this));
    tbCommand->addWidget(txtValue);
    tbCommand->addWidget(cmdField);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ImgLine"));
    fraClass = new QFrame(splitter);
    fraClass->setObjectName(QStringLiteral("fraClass"));
    tvwClass = new QTreeWidget(fraClass);
    tvwClass->setObjectName(QStringLiteral("tvwClass"));
    tvwClass->setHeaderHidden(true);
    tvwClass->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *treeLayout = new QVBoxLayout(fraClass);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->addWidget(tvwClass);
    auto *gridHost = new QWidget(splitter);
    grdData = new FlexGrid(gridHost);
    grdData->setObjectName(QStringLiteral("grdData"));
    // Left out of the layout and hidden: it is the edit box that mclsEdit is bound to for typing
    // into grid cells, not a field with a place of its own.
    txtInput1 = new QLineEdit(gridHost);
    txtInput1->setObjectName(QStringLiteral("txtInput1"));
    txtInput1->hide();
    auto *gridLayout = new QVBoxLayout(gridHost);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(grdData);
    splitter->addWidget(fraClass);
    splitter->addWidget(gridHost);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({twipsToPixelsX(2800), twipsToPixelsX(8000)});

    sbFoot = new QStatusBar(this);
    sbFoot->setObjectName(QStringLiteral("sbFoot"));
    sbFoot->setSizeGripEnabled(false);
    panel1 = new QLabel(this);
    panel2 = new QLabel(this);
    sbFoot->addWidget(panel1);
    sbFoot->addWidget(panel2, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbCommand);
    layout->addWidget(splitter, 1);
    layout->addWidget(sbFoot);

    mnuClass = new QMenu(this);
    mnuAddClass = mnuClass->addAction(QStringLiteral("添加类别(&A)"));
    mnuEditClass = mnuClass->addAction(QStringLiteral("修改类别(&E)"));
    connect(mnuAddClass, &QAction::triggered, this, &frmStockLimit::addClass);
    connect(mnuEditClass, &QAction::triggered, this, &frmStockLimit::editClass);
    connect(tvwClass, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *item = tvwClass->itemAt(pos))
            tvwClass->setCurrentItem(item);
        // Only the root's children and grandchildren take a class below them.
        const QString id = selectedClassId();
        // The length of the id stands for the depth in the tree: an id of four characters may take
        // a class below it, one of six may not. The root has an empty id, so it can take a new
        // class but cannot be edited.
        const bool dialog = WindowRegistry::has(QStringLiteral("frmClass:New:"));
        mnuAddClass->setEnabled(dialog && id.size() < 6);
        mnuEditClass->setEnabled(dialog && !id.isEmpty());
        mnuClass->popup(tvwClass->viewport()->mapToGlobal(pos));
    });
    // Loading hangs on the click and not on the change of the current item, so fillTree and the
    // context menu can move the selection without a database read.
    connect(tvwClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *, int) {
        SetHourglass(true);
        LoadList(selectedClassId());
        SetHourglass(false);
    });

    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindText(txtInput1);
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { ShowGridEditor(k); });
    connect(grdData, &FlexGrid::DblClick, this, [this] { ShowGridEditor(13); });
    connect(mclsEdit, &clsEditGrid::FinishInput, this, &frmStockLimit::FinishInput);
    connect(cmdField, &QPushButton::clicked, this, &frmStockLimit::cmdField_Click);
    // Lets eventFilter see the grid's focus changes.
    grdData->installEventFilter(this);

    SetFormIcon(this);
    SetGridStyle(grdData);
    layOutColumns();
    // The number stored with each entry tells cmdField_Click whether to compare as a number (1,
    // the two limits) or as text (0). The serial number column is not offered.
    for (int c = ColMedi; c < ColCount; ++c)
        cboField->addItem(QString::fromUtf8(Cols[c].caption), c == ColHi || c == ColLow ? 1 : 0);
    cboField->setCurrentIndex(-1);
    cboCondition->addItems(frmBaseInfo::conditions());
    cboCondition->setCurrentIndex(-1);
    // Tag holds the filter in force, and an empty one means none.
    txtValue->setProperty("Tag", QString());

    // Selects the root, whose class id is empty, so the selection agrees with the full list loaded
    // next.
    fillTree(QStringLiteral("R"));
    LoadList(QString());
}

void frmStockLimit::layOutColumns()
{
    QVector<GridColInfo> cols;
    for (const ColDef &c : Cols)
        cols << GridColInfo{QString::fromUtf8(c.caption), c.width, 1};
    IniGridCols(grdData, cols);
}

// Rebuilds the tree and selects the node with the given key again. If that key no longer exists
// the root is taken, so a filled tree is not left without a selection.
void frmStockLimit::fillTree(const QString &selectKey)
{
    FillClassTree(tvwClass, ImageList());
    QTreeWidgetItem *node = TreeNodeByKey(tvwClass, selectKey);
    if (!node)
        node = TreeNodeByKey(tvwClass, QStringLiteral("R"));
    if (node) {
        tvwClass->setCurrentItem(node);
        node->setExpanded(true);
        if (QTreeWidgetItem *root = TreeNodeByKey(tvwClass, QStringLiteral("R")))
            root->setExpanded(true);
    }
}

// A node's key is one leading character followed by the class id: "R" alone gives an empty id, and
// a key such as "R01" would give "01". No selection counts as the root.
QString frmStockLimit::selectedClassId() const
{
    const QTreeWidgetItem *node = tvwClass->currentItem();
    if (!node)
        return QString();
    const QString key = node->data(0, Qt::UserRole).toString();
    return key.size() > 1 ? key.mid(1) : QString();
}

// Read from Tag and not from the text of the box, which may hold a value that has been typed but
// not applied.
QString frmStockLimit::filterText() const
{
    return txtValue->property("Tag").toString();
}

// If the query fails, the exception comes before anything is replaced, so the grid, m_listRows and
// the stored limits still belong together.
void frmStockLimit::LoadList(const QString &classId)
{
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowStockLimit"), {classId});
        // The stored highest limits are looked up only when a lowest one is
        // saved: the list opens without a pass over its rows for them.
        m_listRows = rs;
        // Must be reset along with m_listRows, or listedHi would go on giving the limits of the
        // previous list.
        m_storedHi.clear();
        m_storedHiRead = false;
        FillGridByRs(grdData, rs, 1, 1);
        // Done after the fill so that the captions and widths of Cols have the last word; the
        // filter depends on these headings.
        layOutColumns();
        for (int c = ColMedi; c < ColCount; ++c) {
            const int align = c == ColHi || c == ColLow ? 7 : 1;
            grdData->setColAlignment(c, align);
            grdData->setFixedAlignment(c, align);
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Critical, Hint);
    }
    ShowRecordCount();
}

// An empty list still has one blank row, so a blank drug code in row 1 means no records.
void frmStockLimit::ShowRecordCount()
{
    if (grdData->rows() < 2 || grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        panel1->setText(QStringLiteral("当前记录:0行"));
    } else {
        // The records, not the sums row: it closes the grid, and the
        // filter keeps the rows' order.
        const int last = grdData->rows() - 1;
        // With 12 grid rows including the heading, last is 11; if row 11 reads "合计" the count is
        // 10, otherwise 11. The filter can drop the sums row, so its presence is tested each time.
        const int records = last - (grdData->textMatrix(last, 1).trimmed() == QStringLiteral("合计") ? 1 : 0);
        panel1->setText(QStringLiteral("当前记录:") + QString::number(records) + QStringLiteral("行"));
    }
}

// The disabled toolbar serves as a lock against a second command while one is running. The test at
// the top is needed because keyPressEvent calls this method directly, past the disabled buttons.
// Each way out after the lock is set has to enable the toolbar again.
void frmStockLimit::tbCommand_ButtonClick(const QString &key)
{
    if (!tbCommand->isEnabled())
        return;
    tbCommand->setEnabled(false);
    try {
        if (key == QLatin1String("Update") || key == QLatin1String("Refresh")) {
            SetHourglass(true);
            LoadList(selectedClassId());
            SetHourglass(false);
            // The reload has brought back the rows the filter removed, so the filter text goes
            // too. Update leaves the three filter inputs as they are, ready to be applied again;
            // Refresh clears them.
            panel2->clear();
            txtValue->setProperty("Tag", QString());
            if (key == QLatin1String("Refresh")) {
                txtValue->clear();
                cboField->setCurrentIndex(-1);
                cboCondition->setCurrentIndex(-1);
            }
        } else if (key == QLatin1String("Modify")) {
            FrmStockLimitM dlg(this);
            dlg.exec();
        } else if (key == QLatin1String("Print")) {
            Rpt::Report report;
            if (buildReport(report)) {
                if (onPreview)
                    onPreview(report);
                else
                    Rpt::preview(report, false, this);
            }
        } else if (key == QLatin1String("Exit")) {
            // This branch returns early and so misses the enabling at the end.
            tbCommand->setEnabled(true);
            close();
            return;
        }
    } catch (const std::exception &e) {
        // An exception skips the call that ends the hourglass, so it is ended here; without one
        // running this changes nothing in the list.
        SetHourglass(false);
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromStdString(e.what()), Msg::OK, Msg::Information, Hint);
    }
    tbCommand->setEnabled(true);
}

// Reads its rows from the database afresh instead of printing the grid's text. Failures leave as
// exceptions, which tbCommand_ButtonClick reports; the result is true whenever the method returns.
bool frmStockLimit::buildReport(Rpt::Report &report)
{
    RowSet rs = DataEnv::instance().open(QStringLiteral("RptStockLimit"), {selectedClassId()});
    // A filter in force narrows the print to the drugs the grid kept, so
    // conditions on columns the print lacks hold as well.
    QSet<QString> kept;
    const bool filtered = !filterText().isEmpty();
    if (filtered)
        for (int r = 1; r < grdData->rows(); ++r)
            if (editableRow(r))
                kept.insert(grdData->textMatrix(r, ColMedi).trimmed());
    QVector<QVector<QVariant>> rows;
    const int codeCol = rs.columnIndex(QStringLiteral("药品编码"));
    for (int r = 0; r < rs.count(); ++r) {
        // Matching is by drug code alone, so a drug the grid kept is printed with each row the
        // query returns for it.
        if (filtered && !kept.contains(rs.value(r, codeCol).toString().trimmed()))
            continue;
        QVector<QVariant> row;
        for (int c = 0; c < rs.columns().size(); ++c) {
            const QVariant v = rs.value(r, c);
            // Amounts are turned into text with two decimals and other values are trimmed. Each
            // row keeps the column order of rs, which the data source built below relies on.
            row << (v.metaType() == QMetaType::fromType<Money>() ? QVariant(v.value<Money>().toString(2))
                                                                   : QVariant(v.toString().trimmed()));
        }
        rows << row;
    }

    // Has to come before any control or section is looked up: the references taken below point
    // into this report, and assigning it again would leave them stale.
    report = Rpt::Report::fromResource(QStringLiteral("RptStockLimit"));
    Rpt::Control &title = report.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    ApplyRptStyle(QStringLiteral("库存警戒线信息"), &report.section(QStringLiteral("Section4")),
                  &report.section(QStringLiteral("Section2")), &report.section(QStringLiteral("Section1")), &title,
                  &report.control(QStringLiteral("lblrptfoot")), nullptr, nullptr,
                  &report.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    // Set after ApplyRptStyle, which also receives this control, so that the caption given here is
    // the one that stands.
    title.caption = gSysPara.ShopName + QStringLiteral("库房警戒线信息");
    report.control(QStringLiteral("LblOperater")).caption = QStringLiteral("操作员：") + gCurUser.UserID;
    const QTreeWidgetItem *node = tvwClass->currentItem();
    report.control(QStringLiteral("lblMediClass")).caption =
        selectedClassId().isEmpty() || !node ? QStringLiteral("所有类别") : GetItemName(node->text(0));
    report.windowMaximised = true;
    report.data = Rpt::DataSource(rs.columns(), rows);
    return true;
}

// ---------------------------------------------------------------- limits in the grid

bool frmStockLimit::editableRow(int row) const
{
    // The sums row and a row the filter emptied carry no drug and unit.
    return row >= 1 && row < grdData->rows() && !grdData->textMatrix(row, ColMedi).trimmed().isEmpty()
           && !grdData->textMatrix(row, ColUnit).trimmed().isEmpty();
}

// Opens the editor only in the two limit columns and only on rows with a drug and unit, which
// keeps FinishInput from writing the sums row or a blank one.
void frmStockLimit::ShowGridEditor(short keyAscii)
{
    const int col = grdData->col();
    if ((col != ColHi && col != ColLow) || !editableRow(grdData->row()))
        return;
    mclsEdit->ShowText(keyAscii, 3, 0, false, false);
}

// Takes the text typed into a limit cell; value goes back to the editor by reference. A highest
// limit is only put in the grid and the cursor moves to the lowest, so nothing reaches the
// database until the lowest limit of that row is accepted.
void frmStockLimit::FinishInput(QString &value, int row, int col)
{
    QString narrow;
    ConvertNarrow(value, narrow);
    // Blank input counts as 0, and so does text that Money::parse rejects.
    value = narrow.trimmed().isEmpty() ? QStringLiteral("0") : narrow.trimmed();
    const std::optional<Money> typed = Money::parse(value);
    const Money limit = typed ? *typed : Money();
    if (col == ColHi) {
        if (limit < Money()) {
            ShowMsg(QStringLiteral("最高警戒线"), 11);
            mclsEdit->CancelInput();
            return;
        }
        value = limit.toString(3);
        // Stores the amount itself and not just its text; listedHi then finds a cell value and
        // prefers it to the limit that was loaded.
        grdData->setCellMoney(row, col, limit, 3);
        grdData->setCol(ColLow);
        ShowGridCol(grdData, ColLow);
        return;
    }
    if (col != ColLow)
        return;
    if (limit < Money()) {
        ShowMsg(QStringLiteral("最底警戒线！"), 11);
        mclsEdit->CancelInput();
        return;
    }
    const Money hi = listedHi(row);
    // A highest limit of zero sets no bound: with 0 a lowest limit of 5 passes. With 10, a lowest
    // limit of 10 passes and 12 is refused.
    if (!hi.isZero() && hi < limit) {
        Msg::box(QStringLiteral("最高警戒线不能小于最低警戒线！"), Msg::OK, Msg::Information, Hint);
        mclsEdit->CancelInput();
        return;
    }
    value = limit.toString(3);
    grdData->setTextMatrix(row, col, value);
    try {
        // Both limits are written for the drug and unit code of the row, with three decimals, one
        // more than the grid shows for a loaded limit.
        DataEnv::instance().execute(QStringLiteral("UpdateStockLimit"),
                                    {grdData->textMatrix(row, ColMedi).trimmed(),
                                     GetItemCode(grdData->textMatrix(row, ColUnit).trimmed()), hi.toString(3),
                                     limit.toString(3), gCurUser.UserID});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmeditstocklimit"), QStringLiteral("update"), e.text(), &e.dbErrors());
        Msg::box(QStringLiteral("更新不成功！"), Msg::OK, Msg::Information, Hint);
        return;
    }
    // Reached only after a successful write, so a failure leaves the cursor on its row. On the
    // last row there is nowhere to move to.
    if (row + 1 < grdData->rows()) {
        grdData->setRow(row + 1);
        grdData->setCol(ColHi);
        ShowGridCol(grdData, ColHi);
    }
}

Money frmStockLimit::listedHi(int row) const
{
    // A highest limit typed here keeps its value; an untouched one is the
    // stored limit, not its two-place text, which would overwrite it.
    if (grdData->hasCellValue(row, ColHi))
        return grdData->cellMoney(row, ColHi);
    // The map is filled on the first call after a load. The flag is set before the columns are
    // looked up, so a list lacking one of them is not searched again; the cell text is used
    // instead.
    if (!m_storedHiRead) {
        m_storedHiRead = true;
        const RowSet &rs = m_listRows;
        const int medi = rs.columnIndex(QStringLiteral("药品编码"));
        const int unit = rs.columnIndex(QStringLiteral("单位"));
        const int hi = rs.columnIndex(QStringLiteral("最高警戒线"));
        if (medi >= 0 && unit >= 0 && hi >= 0)
            for (int r = 0; r < rs.count(); ++r) {
                const QVariant v = rs.value(r, hi);
                // Keyed by drug and unit and not by row number, because the filter moves rows in
                // the grid but not in m_listRows. The separator keeps "12" with "3" apart from "1"
                // with "23". If a pair occurs twice, the later row wins.
                m_storedHi.insert(rs.value(r, medi).toString().trimmed() + QChar(0x1f)
                                      + GetItemCode(rs.value(r, unit).toString().trimmed()),
                                  v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::fromStored(v));
            }
    }
    // Has to be built exactly like the keys put into the map above.
    const QString key = grdData->textMatrix(row, ColMedi).trimmed() + QChar(0x1f)
                        + GetItemCode(grdData->textMatrix(row, ColUnit).trimmed());
    const auto it = m_storedHi.constFind(key);
    return it != m_storedHi.constEnd() ? *it : leadingMoney(grdData->textMatrix(row, ColHi));
}

// ---------------------------------------------------------------- filter

void frmStockLimit::cmdField_Click()
{
    if (cboField->currentText().isEmpty() || cboCondition->currentText().isEmpty())
        return;
    // Indexed by the position in cboCondition, so the order must agree with
    // frmBaseInfo::conditions(), and a condition added there needs an entry here. The operators
    // serve only the filter's text; frmBaseInfo::keeps does the comparing.
    static const char *const ops[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};
    const int relation = cboCondition->currentIndex();
    const bool numeric = cboField->currentData().toInt() == 1;
    const QString field = cboField->currentText();
    // A single space stands for an empty value.
    const QString value = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
    const QString quote = numeric ? QString() : QStringLiteral("'");
    // Gives for example [最高警戒线] > 10 for a number and [单位] = '盒' for text.
    const QString text = QLatin1Char('[') + field + QStringLiteral("] ") + QString::fromLatin1(ops[relation])
                         + QLatin1Char(' ') + quote + value + quote;
    const QString inForce = filterText();
    // Compared with the whole filter in force, so only the repeat of a lone condition stops here.
    if (text == inForce)
        return;
    int col = -1;
    for (int c = 1; c < grdData->cols(); ++c)
        if (grdData->textMatrix(0, c) == field)
            col = c;
    if (col < 0)
        return;
    if (grdData->rows() > 1 && !grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        // The rows kept are laid in again at once, in their order: removing
        // them one by one would move every row after each one removed.
        QVector<int> kept;
        kept.reserve(grdData->rows() - 1);
        // Only rows still in the grid are tested, so successive filters narrow each other, and a
        // wider one needs a reload first. The sums row is tested like the others and stays only if
        // its own cell meets the condition.
        for (int r = 1; r < grdData->rows(); ++r)
            if (frmBaseInfo::keeps(grdData->textMatrix(r, col), value, numeric, relation))
                kept << r;
        if (kept.size() < grdData->rows() - 1) {
            grdData->setRedraw(false);
            if (kept.isEmpty()) {
                // The grid keeps one empty row.
                grdData->gridModel()->keepRows({1});
                int one = 1;
                ClearGridRow(grdData, one);
            } else {
                grdData->gridModel()->keepRows(kept);
            }
            grdData->setRedraw(true);
        }
    }
    // Conditions are joined in the order applied, so a second one gives "[单位] = '盒' And [最高警戒线] >
    // 10". It is recorded even when no row was removed, and the print takes any text here as a
    // sign to follow the grid.
    const QString now = inForce.isEmpty() ? text : inForce + QStringLiteral(" And ") + text;
    txtValue->setProperty("Tag", now);
    ShowRecordCount();
    panel2->setText(now);
}

// ---------------------------------------------------------------- classes

void frmStockLimit::addClass()
{
    openClassDialog(true);
}

void frmStockLimit::editClass()
{
    openClassDialog(false);
}

// The window name carries the mode and the selected id, as in "frmClass:New:01": the parent for a
// new class, the class itself for an edit. The root has no id and cannot be edited.
void frmStockLimit::openClassDialog(bool newClass)
{
    const QString id = selectedClassId();
    if (!newClass && id.isEmpty())
        return;
    const QTreeWidgetItem *node = tvwClass->currentItem();
    // Remembered before the dialog opens, because fillTree rebuilds the nodes and the pointer must
    // not be used after that.
    const QString key = node ? node->data(0, Qt::UserRole).toString() : QStringLiteral("R");
    if (!WindowRegistry::openModal(QStringLiteral("frmClass:") + (newClass ? QStringLiteral("New:")
                                                                           : QStringLiteral("Edit:")) + id))
        return;
    // The dialog may have added or renamed a class: the tree is read again.
    fillTree(key);
}

// ---------------------------------------------------------------- window

void frmStockLimit::keyPressEvent(QKeyEvent *e)
{
    // Handles Alt keys that arrive here as plain key presses and not as action shortcuts. Alt has
    // to be the only modifier; other keys go on to the base class.
    if (e->modifiers() == Qt::AltModifier) {
        const QHash<int, QString> keys{{Qt::Key_U, QStringLiteral("Update")},
                                       {Qt::Key_P, QStringLiteral("Print")},
                                       {Qt::Key_F, QStringLiteral("Refresh")},
                                       {Qt::Key_X, QStringLiteral("Exit")}};
        if (keys.contains(e->key())) {
            tbCommand_ButtonClick(keys.value(e->key()));
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// Ties the wheel hook to the grid's focus: hooked on entry, released on leaving, so the two calls
// must stay paired. The events themselves are passed on and not swallowed.
bool frmStockLimit::eventFilter(QObject *o, QEvent *e)
{
    if (o == grdData) {
        if (e->type() == QEvent::FocusIn) {
            HookWheel(grdData);
        } else if (e->type() == QEvent::FocusOut) {
            UnhookWheel(grdData);
            SetNumLock(true);
        }
    }
    return QWidget::eventFilter(o, e);
}

// A window gets this event each time it is shown again, so the flag limits the centring to the
// first time and a window the user has moved stays where it is.
void frmStockLimit::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    CenterForm(this);
}

void frmStockLimit::closeEvent(QCloseEvent *e)
{
    // The same call as when the grid loses the focus, made here whichever control has it at
    // closing.
    SetNumLock(true);
    QWidget::closeEvent(e);
}
