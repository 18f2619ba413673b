/*
 * Shows the drug catalogue: choosing a class in the tree runs a query by its class code, and the
 * rows go through fillGrid, which keeps them in m_rs with their types and puts them as text into
 * the grid. The field filter runs another query but ends in the same fillGrid. Toolbar buttons,
 * Alt keys and a double click on the grid start the commands, and the disabled toolbar serves as
 * the lock that stops one command from starting inside another. Editing and printing start from
 * what the window has selected: the grid's current row or the tree's current node. Class and drug
 * dialogs report back through EditNode and AddNewInfo, which patch the tree and grid without a
 * reload.
 */
#include "frmMediInfo.h"
#include "CatalogueServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "ReportFilter.h"
#include "MessageService.h"
#include "ModMouse.h"
#include "PrintLayout.h"
#include "RptModel.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "frmClass.h"
#include "frmMedi.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// While this is empty, print opens the real preview window.
std::function<void(const Rpt::Report &)> frmMediInfo::onPreview;
QString frmMediInfo::exportFileName;

namespace {
const QString kModule = QStringLiteral("frmMediInfo");
const QString kHint = QStringLiteral("提示");
// Compared with the captions in IniMediGrid to keep this column out of the filter's field list.
const QString kBundleCaption = QStringLiteral("是否为捆绑药品");

// The caption has three uses: the grid header, the field name the filter sends to its query, and
// the column name by which AddNewInfo finds a value in a saved record. Changing one therefore
// needs the same change in the queries. An align of 7 also marks the field as numeric for the
// filter.
struct MediCol {
    const char *caption;
    int width;
    int align;
};
// Column 0 is the row number; the rest are the catalogue rows' columns.
const MediCol kMediCols[] = {
    {"序号", 600, 4},          {"药品编码", 1335, 1},     {"店内码", 1170, 1},   {"条形码", 1215, 1},
    {"药品名称", 1800, 1},     {"药品类别", 1725, 1},     {"规格", 1000, 1},     {"换算规则", 1800, 1},
    {"默认单位", 810, 4},      {"药品剂型", 1425, 1},     {"生产厂家", 1395, 1}, {"基本成本价", 0, 7},
    {"是否管理批号", 1170, 4}, {"是否为捆绑药品", 0, 4},  {"英文名称", 1650, 1}, {"拉丁名称", 1485, 1},
    {"助记符1", 1380, 1},      {"批准文号", 1200, 1},     {"备注", 1965, 1},     {"医保药品", 1965, 1},
    {"养护天数", 1965, 1},     {"货位号", 1965, 1},       {"赠品积分", 1000, 1}, {"特价标志", 1000, 1},
    {"创建时间", 1000, 1},     {"保质期", 1000, 1},       {"提成比例", 1000, 1}, {"经营方式", 1000, 1},
    {"储存条件", 1500, 1},     {"处方类别", 1500, 1},     {"成本比例", 1000, 1},
};
constexpr int kMediColCount = int(std::size(kMediCols));

// Gives one database value as grid text. Null becomes an empty string, which matters because a
// blank drug code in row 1 is how the other methods recognise an empty list.
QString cellText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // Dates are formatted by hand so that the text has one fixed form, with the time kept for a
    // date-time and left out for a plain date.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed();
}

// The grid shows the rows as the catalogue gives them: every value as its text.
RowSet asText(const RowSet &rs)
{
    // Builds a new set with the same column names and row order, so the typed rows passed in stay
    // unchanged for the export.
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        row.reserve(rs.columns().size());
        for (const QVariant &v : rs.row(r))
            row << QVariant(cellText(v));
        rows << row;
    }
    return RowSet(rs.columns(), rows);
}

// A null price stays blank in the report, so it can be told from a real price of zero.
QString moneyCell(const QVariant &v)
{
    return v.isNull() || !v.isValid() ? QString() : Money::fromStored(v).toString(2);
}
}

// Builds the controls first and calls IniMediGrid near the end, since that fills the two filter
// combos as well as the grid headers. The class tree stays empty here and is loaded on the first
// show.
frmMediInfo::frmMediInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMediInfo"));
    setWindowTitle(QStringLiteral("药品信息管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);

    tbCommand = new QToolBar(this);
    tbCommand->setObjectName(QStringLiteral("tbCommand"));
    tbCommand->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The key is the action's object name, its entry in m_buttons and the word that command()
    // compares, so all three must stay the same text.
    auto action = [this](const QString &key, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [this, key] { tbCommand_ButtonClick(key); });
        m_buttons.insert(key, a);
        return a;
    };
    // Makes a split button: its face triggers its own key, which command() treats like the first
    // menu entry, and its arrow opens the menu with both entries.
    auto dropDown = [this, &action](const QString &key, const QString &caption, QAction *first, QAction *second) {
        QAction *a = action(key, caption);
        auto *menu = new QMenu(this);
        menu->addAction(first);
        menu->addAction(second);
        a->setMenu(menu);
        tbCommand->addAction(a);
        // The toolbar creates the button when the action is added, so widgetForAction can find it
        // only after addAction.
        if (auto *b = qobject_cast<QToolButton *>(tbCommand->widgetForAction(a)))
            b->setPopupMode(QToolButton::MenuButtonPopup);
    };
    dropDown(QStringLiteral("Class"), QStringLiteral("类别(&A)"), action(QStringLiteral("AddClass"), QStringLiteral("添加类别(&A)")),
             action(QStringLiteral("EditClass"), QStringLiteral("修改类别(&E)")));
    dropDown(QStringLiteral("Medi"), QStringLiteral("药品(&M)"), action(QStringLiteral("AddMedi"), QStringLiteral("添加药品(&M)")),
             action(QStringLiteral("EditMedi"), QStringLiteral("修改药品(&N)")));
    tbCommand->addAction(action(QStringLiteral("Print"), QStringLiteral("打印(&P)")));
    tbCommand->addAction(action(QStringLiteral("OutPut"), QStringLiteral("导出(&O)")));
    tbCommand->addAction(action(QStringLiteral("Refresh"), QStringLiteral("刷新(&R)")));
    tbCommand->addAction(action(QStringLiteral("Exit"), QStringLiteral("退出(&X)")));

    // The filter: field, relation, value.
    auto *frmFielter = new QWidget(this);
    frmFielter->setObjectName(QStringLiteral("frmFielter"));
    cboField = new QComboBox(frmFielter);
    cboCondition = new QComboBox(frmFielter);
    txtValue = new QLineEdit(frmFielter);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), frmFielter);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdField->setObjectName(QStringLiteral("cmdField"));
    cboField->setMinimumContentsLength(8);
    auto *filterRow = new QHBoxLayout(frmFielter);
    filterRow->setContentsMargins(4, 0, 4, 0);
    filterRow->addWidget(new QLabel(QStringLiteral("字段:"), frmFielter));
    filterRow->addWidget(cboField);
    filterRow->addWidget(new QLabel(QStringLiteral("关系:"), frmFielter));
    filterRow->addWidget(cboCondition);
    filterRow->addWidget(new QLabel(QStringLiteral("值:"), frmFielter));
    filterRow->addWidget(txtValue);
    filterRow->addWidget(cmdField);
    tbCommand->addWidget(frmFielter);

    tvwClass = new QTreeWidget(this);
    tvwClass->setObjectName(QStringLiteral("tvwClass"));
    tvwClass->setHeaderHidden(true);
    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    // Without this policy the grid would not emit customContextMenuRequested, and the popup menu
    // connected below would not open.
    grdData->setContextMenuPolicy(Qt::CustomContextMenu);
    // The splitter keeps both sides wider than 100 twips.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("ImgLine"));
    split->setChildrenCollapsible(false);
    tvwClass->setMinimumWidth(twipsToPixelsX(101));
    grdData->setMinimumWidth(twipsToPixelsX(101));
    split->addWidget(tvwClass);
    split->addWidget(grdData);
    split->setStretchFactor(1, 1);
    split->setSizes({twipsToPixelsX(2800), twipsToPixelsX(9000)});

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
    layout->addWidget(split, 1);
    layout->addWidget(sbFoot);

    Mnu_SetTj = new QMenu(QStringLiteral("设置特价"), this);
    Mnu_tj = Mnu_SetTj->addAction(QStringLiteral("设置特价药品"));
    MnuDeleMedi = Mnu_SetTj->addAction(QStringLiteral("药品批号管理"));
    Mnu_tj->setObjectName(QStringLiteral("Mnu_tj"));
    MnuDeleMedi->setObjectName(QStringLiteral("MnuDeleMedi"));
    connect(Mnu_tj, &QAction::triggered, this, &frmMediInfo::Mnu_tj_Click);
    connect(MnuDeleMedi, &QAction::triggered, this, &frmMediInfo::MnuDeleMedi_Click);
    connect(grdData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { Mnu_SetTj->popup(grdData->viewport()->mapToGlobal(p)); });

    connect(cmdField, &QPushButton::clicked, this, &frmMediInfo::cmdField_Click);
    connect(tvwClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { tvwClass_NodeClick(node); });
    // Goes through the toolbar's entry point, so a double click obeys the same lock as a button.
    connect(grdData, &FlexGrid::DblClick, this, [this] { tbCommand_ButtonClick(QStringLiteral("EditMedi")); });
    txtValue->installEventFilter(this);
    grdData->installEventFilter(this);

    // The window sees its Alt keys before its controls do.
    for (const int key : {Qt::Key_A, Qt::Key_E, Qt::Key_M, Qt::Key_N, Qt::Key_P, Qt::Key_R, Qt::Key_X}) {
        auto *s = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(key)), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, key] { altKey(key); });
    }

    SetFormIcon(this);
    IniMediGrid();
    setWindowState(Qt::WindowMaximized);
}

// ---------------------------------------------------------------- grid

void frmMediInfo::IniMediGrid()
{
    // Sets up headers and columns, then resets the filter combos unless m_keepLists is set.
    // Loading another class therefore clears the chosen field and relation, while a refresh leaves
    // them in place.
    SetGridStyle(grdData);
    QVector<GridColInfo> cols;
    for (const MediCol &c : kMediCols)
        cols << GridColInfo{QString::fromUtf8(c.caption), c.width, c.align};
    // The specification column is the shared standard column.
    if (!gGridCols[5].Caption.isEmpty())
        cols[6] = gGridCols[5];
    IniGridCols(grdData, cols);
    if (m_keepLists)
        return;
    cboField->clear();
    // Starts at 1 because column 0 is the row number, which is no field of the record.
    for (int i = 1; i < kMediColCount; ++i) {
        const QString caption = QString::fromUtf8(kMediCols[i].caption);
        // The item data is 1 for a numeric field and 0 for text; cmdField_Click reads it back.
        // With the table above, 基本成本价 is the one field that gets 1.
        if (caption != kBundleCaption)
            cboField->addItem(caption, kMediCols[i].align == 7 ? 1 : 0);
    }
    // No field is preselected, and cmdField_Click does nothing until both a field and a relation
    // have been chosen.
    cboField->setCurrentIndex(-1);
    cboCondition->clear();
    cboCondition->addItems(CatalogueFilter::relations());
    cboCondition->setCurrentIndex(-1);
}

void frmMediInfo::applyColumns()
{
    // Sets the widths and alignments again after a fill. The double bound keeps it within the
    // table as well as within the grid.
    for (int c = 0; c < kMediColCount && c < grdData->cols(); ++c) {
        grdData->setColWidth(c, kMediCols[c].width);
        grdData->setColAlignment(c, kMediCols[c].align);
        grdData->setFixedAlignment(c, kMediCols[c].align);
    }
}

void frmMediInfo::fillGrid(const RowSet &rs)
{
    // Keeps the typed rows, because the export works from m_rs and not from the grid's text.
    m_rs = rs;
    // A blank last row left by the fill is cut off below, but only above two rows. An empty result
    // thus keeps its blank row 1, which ShowRowCount counts as 0 and AddNewInfo reuses.
    FillGridByRs(grdData, asText(rs), 1, 1, QStringLiteral("1"));
    // No totals row: the list ends with its last drug.
    if (grdData->rows() > 2 && grdData->textMatrix(grdData->rows() - 1, 1).isEmpty())
        grdData->setRows(grdData->rows() - 1);
    applyColumns();
    SetRowNo(grdData);
}

void frmMediInfo::FillMediGrid(const QString &classId)
{
    // Loads the drugs of one class. The query comes before any change to the window, so when it
    // fails the old list, the filter combos and the row count stay as they were.
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelMediInfoByClass"), {classId});
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    IniMediGrid();
    fillGrid(rs);
    ShowRowCount();
}

void frmMediInfo::ShowRowCount()
{
    // Row 0 is the header, so 5 grid rows mean 4 drugs. A row 1 without a drug code means an empty
    // list and counts as 0.
    const bool empty = grdData->rows() < 2 || grdData->textMatrix(1, 1).trimmed().isEmpty();
    panel1->setText(QStringLiteral("当前记录:") + QString::number(empty ? 0 : grdData->rows() - 1) + QStringLiteral("行"));
    // Makes the first drug the current row, the one that edit and batch management act on. This
    // also happens after AddNewInfo, so a newly added drug is not the selected one.
    if (grdData->rows() > 1)
        grdData->setRow(1);
    grdData->setFocus();
}

QString frmMediInfo::selectedClass() const
{
    // Node keys are one letter plus the class code: "A0102" gives "0102", and the root's "R" gives
    // an empty string. No current node also gives an empty string, so callers treat that case like
    // the root.
    const QTreeWidgetItem *node = tvwClass->currentItem();
    return node ? node->data(0, Qt::UserRole).toString().mid(1) : QString();
}

QString frmMediInfo::filterHistory() const
{
    // The history lives in a dynamic property of the value box: cmdField_Click extends it and
    // refresh(false) empties it.
    return txtValue->property("Tag").toString();
}

void frmMediInfo::tvwClass_NodeClick(QTreeWidgetItem *node)
{
    // m_loading drops a click that arrives while an earlier one is still being served, for
    // instance while the message box of a failed query is open.
    if (m_loading || !node)
        return;
    m_loading = true;
    tvwClass->setCurrentItem(node);
    SetHourglass(true);
    FillMediGrid(node->data(0, Qt::UserRole).toString().mid(1));
    SetHourglass(false);
    m_loading = false;
}

void frmMediInfo::AddNewInfo(const QString &mClassID, const RowSet &mRs)
{
    // The drug joins the shown list when the root is selected or when the selected code occurs in
    // its class code: with "01" selected, a drug of class "0102" is added.
    const QString node = selectedClass();
    if (!node.isEmpty() && !mClassID.toUpper().contains(node))
        return;
    if (mRs.isEmpty())
        return;
    // Picks the target row: a grid with only its header gets a row 1, a blank row 1 is reused, and
    // otherwise a row is appended at the end.
    int r = 1;
    if (grdData->rows() < 2) {
        grdData->setRows(2);
    } else if (!grdData->textMatrix(1, 1).trimmed().isEmpty()) {
        grdData->setRows(grdData->rows() + 1);
        r = grdData->rows() - 1;
    }
    for (int c = 1; c < grdData->cols(); ++c) {
        // Values are matched by header caption, not by position, so the record may have its
        // columns in another order. A column the record lacks is left untouched.
        const int k = mRs.columnIndex(grdData->textMatrix(0, c));
        if (k < 0)
            continue;
        QVariant v = mRs.value(0, k);
        grdData->setTextMatrix(r, c, cellText(v));
    }
    SetRowNo(grdData);
    ShowRowCount();
}

void frmMediInfo::EditNode(const QString &mClassID, const QString &mClassName, bool NewEdit)
{
    // With NewEdit true this adds a node for a new class; with false it renames an existing one
    // and leaves its key alone.
    const QString code = mClassID.trimmed();
    const QString text = code + QLatin1Char('-') + mClassName.trimmed();
    if (NewEdit) {
        // Each level adds two characters to the code, so the parent is the code without its last
        // two: "0102" goes under key "A01", while "01" leaves nothing and goes under the root "R".
        const QString parentCode = code.left(code.size() - 2);
        QTreeWidgetItem *parent =
            TreeNodeByKey(tvwClass, parentCode.isEmpty() ? QStringLiteral("R") : QLatin1Char('A') + parentCode);
        // Does nothing if the parent is not in the tree or the class already has a node, so a
        // repeated call adds no duplicate.
        if (!parent || TreeNodeByKey(tvwClass, QLatin1Char('A') + code))
            return;
        auto *node = new QTreeWidgetItem(parent, {text});
        node->setData(0, Qt::UserRole, QLatin1Char('A') + code);
        node->setIcon(0, parent->icon(0));
        parent->setExpanded(true);
        return;
    }
    if (QTreeWidgetItem *node = TreeNodeByKey(tvwClass, QLatin1Char('A') + code))
        node->setText(0, text);
}

// ---------------------------------------------------------------- toolbar

void frmMediInfo::tbCommand_ButtonClick(const QString &key)
{
    // The double click arrives here even while the toolbar is disabled, so the lock has to be
    // tested and not left to the buttons.
    if (!tbCommand->isEnabled())
        return;
    tbCommand->setEnabled(false);
    command(key);
    // Reached after a failed command too, since command() catches the database and standard
    // exceptions itself.
    tbCommand->setEnabled(true);
}

void frmMediInfo::command(const QString &key)
{
    // The face keys "Class" and "Medi" act as their add commands, and an unknown key does nothing.
    // DbError has its own handler because it carries a list of database errors for the log.
    try {
        if (key == QLatin1String("Class") || key == QLatin1String("AddClass"))
            addClass();
        else if (key == QLatin1String("EditClass"))
            editClass();
        else if (key == QLatin1String("Medi") || key == QLatin1String("AddMedi"))
            addMedi();
        else if (key == QLatin1String("EditMedi"))
            editMedi();
        else if (key == QLatin1String("Refresh"))
            refresh(false);
        else if (key == QLatin1String("OutPut"))
            ExportToExcel(m_rs, exportFileName);
        else if (key == QLatin1String("Print"))
            print(true);
        else if (key == QLatin1String("Exit"))
            close();
    } catch (const DbError &e) {
        SetHourglass(false);
        WriteErrLog(kModule, QStringLiteral("tbcommand_Click"), e.text(), &e.dbErrors());
    } catch (const std::exception &e) {
        SetHourglass(false);
        WriteErrLog(kModule, QStringLiteral("tbcommand_Click"), QString::fromStdString(e.what()));
    }
}

void frmMediInfo::addClass()
{
    // A new class is offered below the selected one, except at the third level: there "010203" is
    // cut to "0102", so the new class becomes a sibling.
    QString code = selectedClass();
    if (code.size() == 6)
        code = code.left(4);
    WindowRegistry::openModal(frmClass::windowName(code, true));
}

void frmMediInfo::editClass()
{
    // The root has no code and cannot be edited.
    const QString code = selectedClass();
    if (code.isEmpty())
        return;
    WindowRegistry::openModal(frmClass::windowName(code, false));
}

void frmMediInfo::addMedi()
{
    // InitForm returns when the editor closes, so the toolbar stays locked for as long as the drug
    // is being entered. A missing editor or one of another type gives null, and nothing opens.
    if (auto *editor = dynamic_cast<frmMedi *>(WindowRegistry::instance(QStringLiteral("frmMedi"))))
        editor->InitForm(QString(), selectedClass());
}

bool frmMediInfo::editMedi()
{
    // The result tells whether the current row held a drug, not whether anything was saved; Alt+N
    // refreshes the list on true.
    const int r = grdData->row();
    if (r < 1 || r >= grdData->rows())
        return false;
    const QString code = grdData->textMatrix(r, 1).trimmed();
    if (code.isEmpty())
        return false;
    if (auto *editor = dynamic_cast<frmMedi *>(WindowRegistry::instance(QStringLiteral("frmMedi")))) {
        // Has to be set before InitForm, which does not return until the window has closed.
        editor->editFlag = true;
        editor->InitForm(code, QString());
    }
    return true;
}

void frmMediInfo::refresh(bool keepHistory)
{
    // The toolbar passes false, which drops the filter history; Alt+R passes true, which keeps the
    // history and blanks the footer text instead.
    if (!keepHistory)
        gReportFilter.clear();
    // Makes IniMediGrid leave the chosen field and relation alone during this reload. It is
    // switched off again at the end so that the next class click resets them.
    m_keepLists = true;
    SetHourglass(true);
    FillMediGrid(selectedClass());
    SetHourglass(false);
    if (keepHistory)
        panel2->clear();
    else
        txtValue->setProperty("Tag", QString());
    m_keepLists = false;
}

void frmMediInfo::altKey(int key)
{
    // The Alt keys share the toolbar's lock but not always its behaviour: N reloads the list after
    // editing, P prints without moving the group count, and R keeps the filter history.
    if (!tbCommand->isEnabled())
        return;
    // From here the cases call command() directly, because tbCommand_ButtonClick would return at
    // once on the disabled toolbar.
    tbCommand->setEnabled(false);
    switch (key) {
    case Qt::Key_A: command(QStringLiteral("AddClass")); break;
    case Qt::Key_E: command(QStringLiteral("EditClass")); break;
    case Qt::Key_M: command(QStringLiteral("AddMedi")); break;
    case Qt::Key_N:
        // editMedi is called outside command() to get its result, so its database errors need a
        // handler here. A row without a drug skips the reload.
        try {
            if (editMedi())
                command(QStringLiteral("Refresh"));
        } catch (const DbError &e) {
            WriteErrLog(kModule, QStringLiteral("Form_KeyDown"), e.text(), &e.dbErrors());
        }
        break;
    case Qt::Key_P:
        try {
            print(false);
        } catch (const std::exception &e) {
            WriteErrLog(kModule, QStringLiteral("Form_KeyDown"), QString::fromStdString(e.what()));
        }
        break;
    case Qt::Key_R:
        try {
            refresh(true);
        } catch (const DbError &e) {
            WriteErrLog(kModule, QStringLiteral("Form_KeyDown"), e.text(), &e.dbErrors());
        }
        break;
    case Qt::Key_X: close(); break;
    default: break;
    }
    tbCommand->setEnabled(true);
}

// ---------------------------------------------------------------- filter

void frmMediInfo::cmdField_Click()
{
    if (cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return;
    const QString field = cboField->currentText();
    const int relation = cboCondition->currentIndex();
    const bool numeric = cboField->currentData().toInt() == 1;
    // A single space stands for an empty value.
    const QString value = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
    // This text serves the history and the footer. The query gets the field name, the relation's
    // index and the value as separate arguments.
    const QString condition = CatalogueFilter::text(field, relation, value, numeric);
    const QString history = filterHistory();
    // Compares with the whole history, so pressing the button again does nothing while this
    // condition is the sole one in it.
    if (history == condition)
        return;
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("MediInfoFilter"), {field, relation, value});
    } catch (const DbError &) {
        // A value the field cannot be compared with filters nothing.
        return;
    }
    // The history grows only after the query has succeeded, so a refused value leaves the grid,
    // the history and the footer unchanged. A second condition gives "first And second".
    const QString joined = history.isEmpty() ? condition : history + QStringLiteral(" And ") + condition;
    txtValue->setProperty("Tag", joined);
    fillGrid(rs);
    ShowRowCount();
    panel2->setText(joined);
}

// ---------------------------------------------------------------- print

bool frmMediInfo::buildReport(Rpt::Report &report, bool moveCount)
{
    // Loads the layout, applies the user's style, centres the title and then builds the rows. It
    // returns false before any rows are built when the class query finds nothing.
    report = Rpt::Report::fromResource(QStringLiteral("RptMediBaseInfo"));
    Rpt::Control &title = report.control(QStringLiteral("Label15"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("药品基本信息表"), &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("SelAllMediInfo_Header")),
                                    &report.section(QStringLiteral("MediInfo_Detail")), &title,
                                    &report.control(QStringLiteral("LblrptFoot")),
                                    &report.section(QStringLiteral("SelAllMediInfo_Footer")), nullptr,
                                    &report.control(QStringLiteral("LblrptshowSoft")), goPaper, rowHeight);
    title.caption = gSysPara.ShopName + QStringLiteral("药品信息");
    // The title is centred by its text width: on a page 9000 wide, a text of 3000 starts at (9000
    // - 3000) / 2 = 3000. A text wider than the page starts at 0 instead of a negative position.
    const int titleWidth = int(RptTitleWidth(title.caption, title.font.size));
    title.width = std::max(title.width, titleWidth);
    title.left = std::max(0, (width - titleWidth) / 2);

    const QString code = selectedClass();
    const RowSet classes = DataEnv::instance().open(QStringLiteral("SelAllMediInfo"), {code});
    if (classes.isEmpty()) {
        Msg::box(QStringLiteral("没有要打印的数据！"), Msg::OK, Msg::Information, kHint);
        return false;
    }
    const RowSet drugs = DataEnv::instance().open(QStringLiteral("SelAllMediInfoMedi"), {code});
    // These columns go through moneyCell and print with two decimals; the others print as they
    // appear in the grid.
    static const QStringList prices{QStringLiteral("批价1"), QStringLiteral("批价2"), QStringLiteral("批价3"),
                                    QStringLiteral("售价")};
    QStringList columns = drugs.columns();
    QVector<QVector<QVariant>> rows;
    // Position in the drug rows, shared by all classes and never moved back. This merge needs both
    // queries to return their rows in ascending text order of ClassID.
    int d = 0;
    const int classCol = drugs.columnIndex(QStringLiteral("ClassID"));
    for (int k = 0; k < classes.count(); ++k) {
        const QString classId = classes.text(k, QStringLiteral("ClassID")).trimmed();
        // Skips drugs whose class is not in the class list. With classes 01 and 03 and drugs in
        // 01, 02 and 03, the 02 drug is passed over here while looking for 03, and two rows are
        // printed.
        while (d < drugs.count() && drugs.value(d, classCol).toString().trimmed() < classId)
            ++d;
        // Takes the run of drugs with this class code. A class without drugs adds no row, and a
        // class listed twice adds its drugs once, since d has already moved past them.
        for (; d < drugs.count() && drugs.value(d, classCol).toString().trimmed() == classId; ++d) {
            QVector<QVariant> row;
            for (int c = 0; c < columns.size(); ++c)
                row << (prices.contains(columns[c]) ? QVariant(moneyCell(drugs.value(d, c)))
                                                    : QVariant(cellText(drugs.value(d, c))));
            rows << row;
        }
    }
    report.data = Rpt::DataSource(columns, rows);
    if (moveCount) {
        // Both controls are first set to the left edge, then the label is moved right by the width
        // of the count field: a field 800 wide puts the label at 800. The second step must follow
        // the loop, which would reset it to 0.
        for (const char *name : {"FunSelAllMediInfo_Footer名称", "LblGroupCount"}) {
            Rpt::Control &c = report.control(QString::fromUtf8(name));
            c.left = 0;
            c.visible = true;
        }
        // The count stands in front of its caption.
        Rpt::Control &label = report.control(QStringLiteral("LblGroupCount"));
        label.left = report.control(QString::fromUtf8("FunSelAllMediInfo_Footer名称")).width;
    }
    return true;
}

void frmMediInfo::print(bool moveCount)
{
    Rpt::Report report;
    if (!buildReport(report, moveCount))
        return;
    if (onPreview)
        onPreview(report);
    else
        Rpt::preview(report, true, this);
}

// ---------------------------------------------------------------- popup

void frmMediInfo::Mnu_tj_Click()
{
    WindowRegistry::openModal(QStringLiteral("FrmSetTjMedi"));
}

void frmMediInfo::MnuDeleMedi_Click()
{
    // The row is remembered before the message boxes open, so the flag is later written to the
    // same row that was confirmed.
    const int r = grdData->row();
    const QString code = r >= 1 && r < grdData->rows() ? grdData->textMatrix(r, 1).trimmed() : QString();
    if (code.isEmpty())
        return;
    if (Msg::box(QStringLiteral("您确定将药品编码为:") + code + QStringLiteral("的药品设置成批号管理吗？"), Msg::YesNo,
                 Msg::Question, QStringLiteral("重要提示"))
        != Msg::AnsYes)
        return;
    if (!TestHeadOfficeWrite())
        return;
    QString failure;
    QStringList dbErrors;
    try {
        // If execute throws, commit is skipped and the transaction object is gone before the
        // handler runs. The error text is copied out so that logging and the message box come
        // after the transaction has ended.
        Transaction t(DataEnv::instance().Conn());
        DataEnv::instance().execute(QStringLiteral("MediBatchSale"), {code});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        dbErrors = e.dbErrors();
    }
    if (!failure.isEmpty()) {
        WriteErrLog(kModule, QStringLiteral("MnuDeleMedi_Click"), failure, &dbErrors);
        Msg::error(failure);
        return;
    }
    // Finds the column by its caption and marks the row in place, which saves a reload and keeps
    // the user's position in the list.
    for (int c = 1; c < grdData->cols(); ++c)
        if (grdData->textMatrix(0, c) == QStringLiteral("是否管理批号"))
            grdData->setTextMatrix(r, c, QStringLiteral("是"));
    Msg::box(QStringLiteral("批号管理设置成功！"), Msg::OK, Msg::Information, kHint);
}

// ---------------------------------------------------------------- events

bool frmMediInfo::eventFilter(QObject *o, QEvent *e)
{
    if (o == txtValue) {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter runs the filter and is consumed here, so the dialog does not also take it
                // as a press of its default button.
                cmdField_Click();
                return true;
            }
        } else if (e->type() == QEvent::FocusIn) {
            // Selecting is put off until the focus event is finished, because the mouse click that
            // gave the focus would otherwise clear the selection again.
            QTimer::singleShot(0, txtValue, [this] { SelAllText(txtValue); });
        }
    } else if (o == grdData) {
        if (e->type() == QEvent::FocusIn) {
            // The wheel hook is held only while the grid has the focus, so each hook on entry is
            // matched by an unhook on leaving.
            HookWheel(grdData);
        } else if (e->type() == QEvent::FocusOut) {
            UnhookWheel(grdData);
            SetNumLock(true);
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmMediInfo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The window can be shown more than once, but the tree is loaded on the first show only; later
    // changes reach it through EditNode.
    if (m_treeFilled)
        return;
    // Set before loading, so a show event during the load or its error message cannot start a
    // second one. A failed load is therefore not repeated on the next show.
    m_treeFilled = true;
    try {
        FillClassTree(tvwClass, {});
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
    }
}

void frmMediInfo::closeEvent(QCloseEvent *e)
{
    // Does on closing what losing the focus does for the grid, so Num Lock is also switched on
    // when the window closes from another control.
    SetNumLock(true);
    QDialog::closeEvent(e);
}
