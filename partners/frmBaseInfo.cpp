/*
 * Shows one of several master-data lists in a grid and lets the user edit, filter, print and
 * export it. A BaseInfoDef from makeLists describes each list, and InitForm applies it to the
 * window together with the first record set. Toolbar buttons, shortcuts and a double click on the
 * grid meet in tbCommand_ButtonClick, which runs one command at a time. Filter conditions pile up
 * in m_conditions and thin out the grid row by row; printing replays them on a fresh query, and
 * doRefresh drops them. An empty list is recognised by a blank first cell in grid row 1.
 */
#include "frmBaseInfo.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FilterRelation.h"
#include "Globals.h"
#include "MessageService.h"
#include "ModMouse.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptModel.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// When set, doPrint hands the finished report to this function instead of opening the preview.
std::function<void(const Rpt::Report &)> frmBaseInfo::onPreview;
QString frmBaseInfo::exportFileName;

namespace {
using namespace FilterRelation;

const QString MemberList = QStringLiteral("会员信息管理");
const QString SupplierList = QStringLiteral("供货商信息管理");

// A new record's value as the grid's fill writes it.
QString cellText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(2);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v.toString().trimmed();
}

// Finds a field by its heading in row 0. Column 0 holds the row numbers and is skipped, so a hit
// is at least 1 and -1 means not found.
int columnOf(const FlexGrid *grid, const QString &field)
{
    for (int c = 1; c < grid->cols(); ++c)
        if (grid->textMatrix(0, c) == field)
            return c;
    return -1;
}
}

// ---------------------------------------------------------------- the lists

namespace {
// Each entry gives, in order: caption, query, edit dialog, column widths, column alignments,
// report layout, title label and layout name. The widths and alignments follow the query's column
// order, so a changed query needs them changed as well. An empty layout means the list has no
// report, and Print then does nothing.
QVector<BaseInfoDef> makeLists()
{
    const QVector<int> left13(13, 1);
    QVector<int> memberAligns(12, 1);
    // Counted from 0 without the row-number column, so entry 8 belongs to grid column 9.
    memberAligns[8] = 7;   // 会员积分
    memberAligns[9] = 7;   // 创建日期
    return {
        {SupplierList, QStringLiteral("BrowGHSInfo"), QStringLiteral("frmAddGHJInfo"),
         {1700, 1700, 1700, 2000, 2000, 2000, 2000, 3000, 1700, 1700, 1700, 1700, 4000, 0, 0, 0, 0},
         QVector<int>(17, 1), QStringLiteral("RptGHSForm"), QStringLiteral("label14"), QStringLiteral("供货商信息")},
        {QStringLiteral("批发客户信息管理"), QStringLiteral("BrowClientInfo"), QStringLiteral("frmAddClient"),
         {1700, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}, left13,
         QStringLiteral("RptClientForm"), QStringLiteral("label6"), QStringLiteral("批发客户信息")},
        {QStringLiteral("分店信息管理"), QStringLiteral("BrowPayMode"), QStringLiteral("frmAddPayMode"),
         {1000, 2000, 2000, 2000, 2000, 1000, 1000, 2000, 1000, 2000, 2000, 2000, 2000}, left13, {}, {}, {}},
        {QStringLiteral("库房信息管理"), QStringLiteral("BrowStockList"), QStringLiteral("frmAddStocklist"),
         {1700, 2500, 2500, 3000}, QVector<int>(4, 1), QStringLiteral("RptStockList"), QStringLiteral("Lbl库房信息"),
         QStringLiteral("库房信息")},
        {QStringLiteral("生产厂商信息管理"), QStringLiteral("BrowFactoryInfo"), QStringLiteral("frmAddFactoryInfo"),
         {1700, 3000, 1700, 4000}, QVector<int>(4, 1), QStringLiteral("RptFactoryForm"),
         QStringLiteral("Lbl生产厂商信息"), QStringLiteral("生产厂商信息")},
        {QStringLiteral("药品类型信息管理"), QStringLiteral("BrowMediType"), QStringLiteral("frmAddMediType"),
         {1700, 4000}, QVector<int>(2, 1), QStringLiteral("RptMediTypeForm"), QStringLiteral("Lbl药品类型信息"),
         QStringLiteral("药品类型信息")},
        {MemberList, QStringLiteral("BrowHyInfo"), QStringLiteral("FrmAddHyinfo"),
         {1700, 1700, 1700, 2000, 2000, 2000, 2000, 3000, 1700, 1700, 1700, 1700}, memberAligns, {}, {}, {}},
    };
}

// Built on first use and not changed afterwards, which keeps the pointers given out by byCaption
// valid.
const QVector<BaseInfoDef> &lists()
{
    static const QVector<BaseInfoDef> l = makeLists();
    return l;
}
}

// Blanks around the requested caption are ignored; an unknown caption gives nullptr, which the
// caller has to test.
const BaseInfoDef *BaseInfoLists::byCaption(const QString &caption)
{
    for (const BaseInfoDef &d : lists())
        if (d.caption == caption.trimmed())
            return &d;
    return nullptr;
}

QStringList BaseInfoLists::captions()
{
    QStringList c;
    for (const BaseInfoDef &d : lists())
        c << d.caption;
    return c;
}

QWidget *ShowBaseInfo(const QString &caption)
{
    // The caption is part of the window's key, as in "frmBaseInfo:库房信息管理", so each list is opened
    // under a name of its own.
    return WindowRegistry::open(QStringLiteral("frmBaseInfo:") + caption.trimmed());
}

// ---------------------------------------------------------------- the window

const QStringList &frmBaseInfo::conditions()
{
    static const QStringList c{QStringLiteral("等于"),   QStringLiteral("大于"), QStringLiteral("大于等于"),
                               QStringLiteral("小于"),   QStringLiteral("小于等于"), QStringLiteral("不等于"),
                               QStringLiteral("含有")};
    return c;
}

// Decides for the grid and the report alike whether a row passes one condition. Only "含有" ignores
// case. Text is compared character by character, so as text "9" is greater than "10", while a
// numeric field compares the amounts and puts 10 above 9.
bool frmBaseInfo::keeps(const QString &cell, const QString &value, bool numeric, int relation)
{
    if (relation == Contains)
        return cell.contains(value, Qt::CaseInsensitive);
    if (numeric)
        return holds(relation, leadingMoney(cell), leadingMoney(value));
    // compare gives a negative, zero or positive number; testing that against 0 lets the same
    // relation serve for text.
    return holds(relation, QString::compare(cell, value, Qt::CaseSensitive), 0);
}

frmBaseInfo::frmBaseInfo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBaseInfo"));
    setWindowTitle(QStringLiteral("基本信息管理"));
    setMinimumWidth(twipsToPixelsX(10500));

    tbCommand = new QToolBar(this);
    tbCommand->setObjectName(QStringLiteral("tbCommand"));
    tbCommand->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Button {
        const char *key;
        const char *caption;
        const char *tip;
        Qt::Key shortcut;
    };
    // Qt::Key_unknown marks a button without a shortcut. The keys are the names
    // tbCommand_ButtonClick and InitForm look the buttons up by.
    const Button buttons[] = {{"Add", "添加(&A)", "", Qt::Key_A},       {"Edit", "修改(&E)", "", Qt::Key_E},
                              {"Print", "打印(&P)", "", Qt::Key_P},     {"Refresh", "刷新(&R)", "", Qt::Key_R},
                              {"Output", "导出(&O)", "", Qt::Key_unknown}, {"Clear", "清零(&C)", "会员清零", Qt::Key_unknown},
                              {"Search", "询价", "供货商药品询价录入 (Alt+S)", Qt::Key_S}};
    for (const Button &b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction *a = tbCommand->addAction(QString::fromUtf8(b.caption));
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        if (b.shortcut != Qt::Key_unknown) {
            a->setShortcut(QKeySequence(Qt::ALT | b.shortcut));
            // The action also has to belong to the window: with this context a shortcut works only
            // inside the widgets that hold the action, which would otherwise be the toolbar alone.
            // It also keeps two open lists from competing for the same key.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, key] { tbCommand_ButtonClick(key); });
        m_buttons.insert(key, a);
        // Each button has its own separator, so hiding a button can hide its line too.
        m_separators.insert(key, tbCommand->addSeparator());
    }

    cboField = new QComboBox(this);
    cboCondition = new QComboBox(this);
    txtValue = new QLineEdit(this);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), this);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdField->setObjectName(QStringLiteral("cmdField"));
    cboField->setMinimumContentsLength(10);
    tbCommand->addWidget(new QLabel(QStringLiteral("字段:"), this));
    tbCommand->addWidget(cboField);
    tbCommand->addWidget(new QLabel(QStringLiteral("关系:"), this));
    tbCommand->addWidget(cboCondition);
    tbCommand->addWidget(new QLabel(QStringLiteral("值:"), this));
    tbCommand->addWidget(txtValue);
    tbCommand->addWidget(cmdField);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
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
    layout->addWidget(grdData, 1);
    layout->addWidget(sbFoot);

    connect(cmdField, &QPushButton::clicked, this, &frmBaseInfo::cmdField_Click);
    // Goes through the same gate as the button, so a double click does nothing while Edit is
    // disabled.
    connect(grdData, &FlexGrid::DblClick, this, [this] { tbCommand_ButtonClick(QStringLiteral("Edit")); });
    txtValue->installEventFilter(this);
    grdData->installEventFilter(this);

    SetFormIcon(this);
    // InitConditions
    cboCondition->addItems(conditions());
    cboCondition->setCurrentIndex(-1);
    SetGridStyle(grdData);
    txtValue->setProperty("Tag", QString());
}

// Guards editor(), so the registry is not asked for a dialog it does not have.
bool frmBaseInfo::hasEditor() const
{
    return !m_def.editDialog.isEmpty() && WindowRegistry::has(m_def.editDialog);
}

BaseInfoEditor *frmBaseInfo::editor() const
{
    if (!hasEditor())
        return nullptr;
    // The dialogs take BaseInfoEditor as a second base class, so reaching it needs a cast checked
    // at run time; a dialog without that base gives null.
    return dynamic_cast<BaseInfoEditor *>(WindowRegistry::instance(m_def.editDialog));
}

// applyLayout is true for the first fill only, so a refresh does not put the defined widths and
// alignments back.
void frmBaseInfo::fillGrid(const RowSet &rs, bool applyLayout)
{
    FillGridByRs(grdData, rs, 1, 1);
    SetRowNo(grdData);
    if (applyLayout) {
        // Grid column i uses entry i - 1, because column 0 is the row number. Both ends are
        // checked, as the query may return more or fewer columns than the definition lists.
        for (int i = 1; i <= m_def.widths.size() && i < grdData->cols(); ++i) {
            grdData->setColWidth(i, m_def.widths[i - 1]);
            if (i - 1 < m_def.aligns.size()) {
                grdData->setColAlignment(i, m_def.aligns[i - 1]);
                grdData->setFixedAlignment(i, m_def.aligns[i - 1]);
            }
        }
    }
    grdData->setColWidth(0, 360);
}

// Needs the record set already loaded and does no query itself. The definition is copied, and
// doRefresh, buildReport and editor() later work from that copy.
void frmBaseInfo::InitForm(const BaseInfoDef &def, const RowSet &rs)
{
    m_def = def;
    m_rs = rs;
    setWindowTitle(def.caption);
    fillGrid(rs, true);
    cboField->clear();
    for (int k = 0; k < rs.columns().size(); ++k)
        cboField->addItem(rs.columns()[k], IsNumericField(rs, k) ? 1 : 0);
    cboField->setCurrentIndex(-1);

    const bool member = def.caption == MemberList;
    const bool supplier = def.caption == SupplierList;
    m_buttons.value(QStringLiteral("Clear"))->setVisible(member);
    m_separators.value(QStringLiteral("Clear"))->setVisible(member);
    m_buttons.value(QStringLiteral("Search"))->setVisible(supplier);
    m_separators.value(QStringLiteral("Search"))->setVisible(supplier);
    // A list whose dialog (or enquiry window) is not built yet offers nothing to press.
    m_buttons.value(QStringLiteral("Add"))->setEnabled(hasEditor());
    m_buttons.value(QStringLiteral("Search"))->setEnabled(WindowRegistry::has(QStringLiteral("FrmGhsSearchPrice")));
    // Also sets the Edit button, which depends on there being a row as well as an editor.
    ShowRecordCount();
}

void frmBaseInfo::ShowRecordCount()
{
    QAction *edit = m_buttons.value(QStringLiteral("Edit"));
    // FilterGrid leaves one blank row when nothing passes, so the row count alone cannot show that
    // the list is empty.
    if (grdData->rows() < 2 || grdData->textMatrix(1, 1).trimmed().isEmpty()) {
        edit->setEnabled(false);
        panel1->setText(QStringLiteral("当前记录:0行"));
    } else {
        edit->setEnabled(hasEditor());
        // The records, not the sums row below them.
        int records = 0;
        for (int r = 1; r < grdData->rows(); ++r)
            records += grdData->textMatrix(r, 1).trimmed() == QStringLiteral("合计") ? 0 : 1;
        panel1->setText(QStringLiteral("当前记录:") + QString::number(records) + QStringLiteral("行"));
    }
}

// Adds the first record of the set to the grid without a new query, so the filter stays as it is.
// Values are placed by heading, not by position, so the set may have other columns or another
// order; a column it lacks stays blank.
void frmBaseInfo::WriteNew(const RowSet &rs)
{
    if (rs.isEmpty())
        return;
    int r = 1;
    if (grdData->rows() < 2) {
        // Row 1 is used when it is blank or has just been created. Otherwise the grid grows by
        // one: with 5 rows, heading included, it gets 6 and the record goes into row 5.
        grdData->setRows(2);
    } else if (!grdData->textMatrix(1, 1).trimmed().isEmpty()) {
        grdData->setRows(grdData->rows() + 1);
        r = grdData->rows() - 1;
    }
    for (int c = 1; c < grdData->cols(); ++c) {
        const int k = rs.columnIndex(grdData->textMatrix(0, c));
        grdData->setTextMatrix(r, c, k < 0 ? QString() : cellText(rs.value(0, k)));
    }
    SetRowNo(grdData);
}

void frmBaseInfo::tbCommand_ButtonClick(const QString &key)
{
    QAction *a = m_buttons.value(key);
    // A shortcut or double click can arrive for a command that is hidden, disabled or already
    // running, so the state is tested here and not left to the button.
    if (!a || !a->isEnabled() || !a->isVisible() || !tbCommand->isEnabled())
        return;
    // Blocks a second command, and the filter boxes on the toolbar, while this one is busy, for
    // instance with a dialog open.
    tbCommand->setEnabled(false);
    try {
        if (key == QLatin1String("Add"))
            doAdd();
        else if (key == QLatin1String("Edit"))
            doEdit();
        else if (key == QLatin1String("Print"))
            doPrint();
        else if (key == QLatin1String("Refresh"))
            doRefresh();
        else if (key == QLatin1String("Output"))
            doOutput();
        else if (key == QLatin1String("Clear"))
            doClear();
        else if (key == QLatin1String("Search"))
            doSearch();
    } catch (const DbError &e) {
        // doRefresh switches the hourglass off only at its end, so a failed query would leave it
        // on without this.
        SetHourglass(false);
        WriteErrLog(QStringLiteral("frmBaseInfo"), QStringLiteral("tbCommand_ButtonClick"), e.text());
    } catch (const std::exception &e) {
        SetHourglass(false);
        WriteErrLog(QStringLiteral("frmBaseInfo"), QStringLiteral("tbCommand_ButtonClick"),
                    QString::fromStdString(e.what()));
    }
    // Placed after the handlers so that a command that failed with one of these exceptions does
    // not leave the toolbar dead.
    tbCommand->setEnabled(true);
}

void frmBaseInfo::doAdd()
{
    // No key means a new record. There is no refresh afterwards: dialogs such as frmAddStocklist
    // pass on each row they save.
    if (BaseInfoEditor *ed = editor())
        ed->InitForm();
}

void frmBaseInfo::doEdit()
{
    // Row 0 is the heading, so only rows from 1 on are records; the first data column holds the
    // key that InitForm looks up.
    const int r = grdData->row();
    if (r < 1 || r >= grdData->rows())
        return;
    const QString key = grdData->textMatrix(r, 1).trimmed();
    if (key.isEmpty())
        return;
    BaseInfoEditor *ed = editor();
    if (!ed)
        return;
    ed->InitForm(key);
    // Runs however the dialog was left, and so also ends any filter.
    doRefresh();
}

void frmBaseInfo::doRefresh()
{
    SetHourglass(true);
    // If the query throws, nothing below runs: the old rows stay, and the conditions still match
    // them.
    m_rs = DataEnv::instance().open(m_def.command);
    fillGrid(m_rs, false);
    m_filter.clear();
    m_conditions.clear();
    txtValue->setProperty("Tag", QString());
    txtValue->clear();
    panel2->clear();
    cboField->setCurrentIndex(-1);
    cboCondition->setCurrentIndex(-1);
    ShowRecordCount();
    SetHourglass(false);
}

void frmBaseInfo::doOutput()
{
    // Exports the records as last loaded, not the grid: filter conditions do not narrow them, and
    // rows added by WriteNew are missing until a refresh.
    ExportToExcel(m_rs, exportFileName);
}

void frmBaseInfo::doClear()
{
    // The right is tested before the question, so a user without it is not asked to confirm
    // something that will be refused.
    if (!JudgeRight(RightMemberPoints)) {
        Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    if (Msg::box(QStringLiteral("你是否确定将会员的积分清零？"), Msg::YesNo, Msg::Information, QStringLiteral("提示"))
        != Msg::AnsYes)
        return;
    // Points only: the members' consumption amounts are money they hold.
    DataEnv::instance().execute(QStringLiteral("ClearHyJf"), {gCurUser.UserID, QStringLiteral("会员积分清零")});
    Msg::box(QStringLiteral("会员积分清楚完毕！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
}

void frmBaseInfo::doSearch()
{
    WindowRegistry::openModal(QStringLiteral("FrmGhsSearchPrice"));
}

// Fills the report from the layout named in the definition; false means the list has no layout and
// the report was left untouched.
bool frmBaseInfo::buildReport(Rpt::Report &report)
{
    if (m_def.layout.isEmpty())
        return false;
    report = Rpt::Report::fromResource(m_def.layout);
    Rpt::Control &title = report.control(m_def.titleLabel);
    title.caption = gSysPara.ShopName + m_def.layoutName;
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(m_def.layoutName, &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")),
                                    &report.section(QStringLiteral("Section1")), &title,
                                    &report.control(QStringLiteral("lblrptfoot")), nullptr,
                                    &report.section(QStringLiteral("Section5")),
                                    &report.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    const QFontMetrics fm(Rpt::qtFont(title.font));
    const int titleWidth = fm.horizontalAdvance(title.caption) + 120;   // report fonts are sized in twips
    title.width = titleWidth;
    // Centres the title over the width from ApplyRptStyle: width 10000 and title 3000 give a left
    // edge of 3500. A title wider than the page starts at 0 instead of a negative position.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;

    // A fresh query, narrowed by the conditions the grid went through, with
    // the cells as the grid shows them: print and grid agree row for row.
    const RowSet fresh = DataEnv::instance().open(m_def.command);
    FlexGrid scratch;
    FillGridByRs(&scratch, fresh, 1, 1);
    QVector<QVector<QVariant>> rows;
    // Record r - 1 is in grid row r, below the heading. Counting the records instead of the grid
    // rows leaves out whatever else the fill may add below them.
    for (int r = 1; r <= fresh.count(); ++r) {
        bool kept = true;
        for (const Condition &c : m_conditions) {
            const int col = columnOf(&scratch, c.field);
            // A condition whose field is no longer in the query is passed over, so it does not
            // drop rows.
            if (col > 0 && !keeps(scratch.textMatrix(r, col), c.value, c.numeric, c.relation)) {
                kept = false;
                break;
            }
        }
        if (!kept)
            continue;
        QVector<QVariant> row;
        for (int k = 0; k < fresh.columns().size(); ++k)
            row << scratch.textMatrix(r, k + 1);
        rows << row;
    }
    report.data = Rpt::DataSource(fresh.columns(), rows);
    return true;
}

void frmBaseInfo::doPrint()
{
    Rpt::Report report;
    if (!buildReport(report))
        return;
    if (onPreview)
        onPreview(report);
    else
        Rpt::preview(report, true, this);
}

// Adds one condition to those already in force. Each works on the rows the earlier ones left, so
// the list can only shrink until doRefresh loads it again.
void frmBaseInfo::cmdField_Click()
{
    if (cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return;
    static const char *const ops[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};
    Condition c;
    c.field = cboField->currentText();
    c.relation = cboCondition->currentIndex();
    c.numeric = cboField->currentData().toInt() == 1;
    // A single blank stands for an empty value, so empty cells can be looked for.
    c.value = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
    const QString quote = c.numeric ? QString() : QStringLiteral("'");
    // For display and for spotting a repeat only; the rows are filtered through Condition. Field F
    // with >= and 100 gives [F] >= 100 when numeric and [F] >= '100' otherwise.
    const QString text = QLatin1Char('[') + c.field + QStringLiteral("] ") + QString::fromLatin1(ops[c.relation])
                         + QLatin1Char(' ') + quote + c.value + quote;
    if (text == m_filter)
        return;
    // Recorded only after the grid has accepted it, so the printout does not follow a condition
    // the grid refused.
    if (!FilterGrid(grdData, c))
        return;
    m_conditions << c;
    m_filter = m_filter.isEmpty() ? text : m_filter + QStringLiteral(" And ") + text;
    txtValue->setProperty("Tag", m_filter);
    ShowRecordCount();
    if (grdData->rows() > 1 && !grdData->textMatrix(1, 1).trimmed().isEmpty()) {
        grdData->setCurrentIndex(grdData->model()->index(0, 0));
        grdData->selectRow(0);
    }
    panel2->setText(m_filter);
}

// False only when the grid has no such column. An empty grid counts as filtered, so its condition
// still applies to the printout.
bool frmBaseInfo::FilterGrid(FlexGrid *grid, const Condition &c)
{
    const int col = columnOf(grid, c.field);
    if (col < 0)
        return false;
    if (grid->rows() < 2 || grid->textMatrix(1, 1).trimmed().isEmpty())
        return true;
    grid->setRedraw(false);
    // From the bottom up, because removing a row moves the ones below it and a downward loop would
    // skip some.
    for (int r = grid->rows() - 1; r >= 1; --r) {
        if (keeps(grid->textMatrix(r, col), c.value, c.numeric, c.relation))
            continue;
        // One data row always remains. With three records and no match, rows 3 and 2 are removed
        // and row 1 is only blanked, which the other methods read as an empty list.
        if (grid->rows() > 2) {
            grid->removeItem(r);
        } else {
            int row = r;
            ClearGridRow(grid, row);
        }
    }
    grid->setRedraw(true);
    SetRowNo(grid);
    return true;
}

// Gets these keys when the focused control does not use them itself. Those typed in txtValue are
// taken in eventFilter and do not arrive here a second time.
void frmBaseInfo::keyPressEvent(QKeyEvent *e)
{
    // The filter button is the window's default and cancel button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        cmdField_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool frmBaseInfo::eventFilter(QObject *o, QEvent *e)
{
    if (o == txtValue) {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
                cmdField_Click();
                return true;
            }
            // A numeric field takes numbers only (negative ones too).
            const QString t = k->text();
            // Only single printable characters are tested: control characters such as backspace
            // lie below 32, and Ctrl combinations pass so that copy and paste keep working. A
            // result of 0 from TestNumKey means the key is refused.
            if (cboField->currentData().toInt() == 1 && t.size() == 1 && t[0].unicode() >= 32
                && k->modifiers().testFlag(Qt::ControlModifier) == false
                && TestNumKey(t[0].unicode(), txtValue, false) == 0)
                return true;
        } else if (e->type() == QEvent::FocusIn) {
            // Delayed until the current event is finished, because the mouse click that gives the
            // focus would otherwise clear the selection again.
            QTimer::singleShot(0, txtValue, [this] { SelAllText(txtValue); });
        }
    } else if (o == grdData) {
        // Hook and unhook follow the focus in pairs, so the grid has the wheel only while it is
        // focused.
        if (e->type() == QEvent::FocusIn)
            HookWheel(grdData);
        else if (e->type() == QEvent::FocusOut)
            UnhookWheel(grdData);
    }
    return QWidget::eventFilter(o, e);
}

void frmBaseInfo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only the first showing maximises the window, so a size the user picks later survives hiding
    // and showing. Outside an MDI area the cast gives null and the size is left alone.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->showMaximized();
}

void frmBaseInfo::closeEvent(QCloseEvent *e)
{
    // Releases the loaded records at closing and does not wait for the window to be destroyed.
    m_rs = RowSet();
    SetNumLock(true);
    QWidget::closeEvent(e);
}
