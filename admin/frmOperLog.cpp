/*
 * Shows the operation log in a grid, narrows it by conditions, prints it and purges a period of
 * it. The model holds the list of conditions and a row count, and reads the rows from the database
 * in pages when the grid asks for a cell. Each filter click adds a condition that is joined to the
 * earlier ones by AND, and a refresh drops them all. Printing reads the whole filtered list again
 * instead of using the pages. The purge dialog deletes by time range and then has its browser
 * window refresh, because the count and pages held by the model are out of date by then.
 */
#include "frmOperLog.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "OperLogServer.h"
#include "RptModel.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int RightDelOperLog = 85;

// The caption is what the user picks in cboCondition; op travels with it as item data and ends up
// in LogCondition.
struct ConditionItem {
    const char *caption;
    const char *op;
};
const ConditionItem kConditions[] = {{"等于", "="},   {"大于", ">"},     {"大于等于", ">="}, {"小于", "<"},
                                     {"小于等于", "<="}, {"不等于", "<>"}, {"含有", "LIKE"}};

// Times are shown, compared and parsed in this one form. It has fixed width and runs from year to
// second, so comparing two such texts gives the same order as comparing the times.
const QString kTimeText = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

namespace {
constexpr int PageRows = 256;

// The column each field name stands for, as text in the form the grid shows.
QString fieldExpr(Engine e, int column)
{
    // The numbers follow the order of fields(). COALESCE lets a null count as empty text;
    // otherwise a row with a null would drop out of a "不等于" filter, since SQL finds a comparison
    // with null neither true nor false. Times compare as full text, so a bare date under "等于"
    // matches no row, while under "大于" it keeps that whole day, the longer text being the greater.
    switch (column) {
    case 0:
        return QStringLiteral("COALESCE(UserID, '')");
    case 1:
        return QStringLiteral("COALESCE(MechineName, '')");
    case 2:
        return QStringLiteral("COALESCE(Operation, '')");
    default:
        return e == Engine::Postgres ? QStringLiteral("to_char(CreateDate, 'YYYY-MM-DD HH24:MI:SS')")
                                     : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', CreateDate)");
    }
}

// One condition as SQL from fixed pieces; the value is bound. Texts compare
// by character codes on both engines, and "含有" looks for the value itself.
QString conditionSql(Engine e, const LogCondition &c)
{
    const QString expr = fieldExpr(e, c.column);
    // A substring search in place of SQL LIKE means that % and _ in the value match only
    // themselves.
    if (c.op == QLatin1String("LIKE"))
        return (e == Engine::Postgres ? QStringLiteral("strpos(%1, ?) > 0") : QStringLiteral("instr(%1, ?) > 0")).arg(expr);
    static const QStringList ops{QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"),
                                 QStringLiteral("<="), QStringLiteral("<>")};
    // The operator goes into the SQL as text and cannot be bound, so it must come from the fixed
    // list; one outside it is treated as "=".
    const QString op = ops.contains(c.op) ? c.op : QStringLiteral("=");
    const QString collated = e == Engine::Postgres ? expr + QStringLiteral(" COLLATE \"C\"") : expr;
    return collated + QLatin1Char(' ') + op + QStringLiteral(" ?");
}

Connection &conn()
{
    return DataEnv::instance().Conn();
}
}

QStringList OperLogModel::fields()
{
    return {QStringLiteral("操作员编码"), QStringLiteral("计算机名称"), QStringLiteral("操作"), QStringLiteral("生成日期")};
}

QString OperLogModel::text(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(kTimeText);
    // A text is taken for a time only if it has the shape and also parses; 08:09:10.123 after the
    // T becomes 08:09:10 after a space. A text that fails either test is returned trimmed.
    const QString s = v.toString();
    // Stored times read back as text on the embedded store.
    if (s.size() >= 19 && s.at(4) == QLatin1Char('-') && s.at(10) == QLatin1Char('T')) {
        const QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (t.isValid())
            return t.toString(kTimeText);
    }
    return s.trimmed();
}

QString OperLogModel::where(QVariantList &args) const
{
    const Engine e = conn().engine();
    // Values are appended to args in the order of their placeholders, so a caller that adds
    // placeholders after this text must append its own values after the call. Rows with IsDel
    // other than 0 are left out everywhere in the window.
    QString sql = QStringLiteral(" FROM OperationLog WHERE IsDel = 0");
    for (const LogCondition &c : m_conditions) {
        sql += QStringLiteral(" AND ") + conditionSql(e, c);
        args << c.value;
    }
    return sql;
}

void OperLogModel::reload()
{
    // Pages and count belong to one set of conditions and are dropped together; a page kept from
    // before would show rows of the old filter.
    beginResetModel();
    m_pages.clear();
    m_count = 0;
    try {
        QVariantList args;
        const QString from = where(args);
        m_count = conn().scalar(QStringLiteral("SELECT COUNT(*)") + from, args).toInt();
    } catch (const DbError &) {
        // The reset has to be closed on this path too, or attached views would go on waiting for
        // its end. The count is still 0, so the grid is empty while the caller reports the error.
        endResetModel();
        throw;
    }
    endResetModel();
}

void OperLogModel::clearConditions()
{
    m_conditions.clear();
}

void OperLogModel::narrow(const LogCondition &c)
{
    m_conditions << c;
    reload();
}

QVector<QString> OperLogModel::page(int index) const
{
    // A page is a flat list with four texts for each row. An empty list after a failed read is not
    // stored, so it does not block a later attempt.
    auto it = m_pages.constFind(index);
    if (it != m_pages.constEnd())
        return *it;
    QVector<QString> texts;
    try {
        QVariantList args;
        const QString from = where(args);
        args << PageRows << index * PageRows;
        // LogID settles the order of entries with equal times. Without it the database could order
        // them differently for each page, and a row might show up twice or not at all.
        const RowSet rs = conn().query(QStringLiteral("SELECT UserID, MechineName, Operation, CreateDate") + from
                                           + QStringLiteral(" ORDER BY CreateDate, LogID LIMIT ? OFFSET ?"),
                                       args);
        texts.reserve(rs.count() * 4);
        for (int r = 0; r < rs.count(); ++r)
            for (int col = 0; col < 4; ++col)
                texts << text(rs.value(r, col));
    } catch (const DbError &) {
        // A screen that cannot be read stays empty; the next refresh tries again.
        return texts;
    }
    // The cache is emptied as a whole once it holds 65 pages, so it never keeps more than 65 * 256
    // = 16640 rows.
    if (m_pages.size() > 64)
        m_pages.clear();
    m_pages.insert(index, texts);
    return texts;
}

QString OperLogModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column > 3)
        return QString();
    // Row 600 is on page 2 (600 / 256) at position 88 there, so its column 3 is text 88 * 4 + 3 =
    // 355. A page shorter than expected gives an empty text.
    const QVector<QString> p = page(row / PageRows);
    const int at = (row % PageRows) * 4 + column;
    return at < p.size() ? p.at(at) : QString();
}

QVector<QVector<QVariant>> OperLogModel::allRows() const
{
    // Reads past the page cache and lets a DbError through, so that a failed read is reported and
    // not printed as a short list.
    QVariantList args;
    const QString from = where(args);
    const RowSet rs = conn().query(QStringLiteral("SELECT UserID, MechineName, Operation, CreateDate") + from
                                       + QStringLiteral(" ORDER BY CreateDate, LogID"),
                                   args);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r)
        rows.append({text(rs.value(r, 0)), text(rs.value(r, 1)), text(rs.value(r, 2)), text(rs.value(r, 3))});
    return rows;
}

int OperLogModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would ask for the children of a cell, and a flat table has none.
    return parent.isValid() ? 0 : m_count;
}

int OperLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant OperLogModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    // Drawing a cell can run a query, when its page is not in the cache yet.
    return cell(index.row(), index.column());
}

QVariant OperLogModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Horizontal)
        return section >= 0 && section < 4 ? fields().at(section) : QVariant();
    return section + 1;
}

frmOperLog::frmOperLog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOperLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    tbCommand = new QToolBar(this);
    tbCommand->setObjectName(QStringLiteral("tbCommand"));
    tbCommand->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *key, const char *caption, const char *letter) {
        QAction *a = tbCommand->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(key));
        a->setShortcut(QKeySequence(QStringLiteral("Alt+") + QString::fromUtf8(letter)));
        return a;
    };
    actDelete = action("Delete", "删除(&D)", "D");
    actPrint = action("Print", "打印(&P)", "P");
    actRefresh = action("Refresh", "刷新(&R)", "R");
    actExit = action("Exit", "退出(&X)", "X");
    top->addWidget(tbCommand);
    top->addWidget(new QLabel(QStringLiteral("字段:")));
    cboField = new QComboBox;
    cboField->setObjectName(QStringLiteral("cboField"));
    top->addWidget(cboField);
    top->addWidget(new QLabel(QStringLiteral("关系:")));
    cboCondition = new QComboBox;
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    top->addWidget(cboCondition);
    top->addWidget(new QLabel(QStringLiteral("值:")));
    txtValue = new QLineEdit;
    txtValue->setObjectName(QStringLiteral("txtValue"));
    top->addWidget(txtValue, 1);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"));
    top->addWidget(cmdField);
    outer->addLayout(top);
    grdData = new QTableView(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setModel(&model);
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->verticalHeader()->setDefaultSectionSize(22);
    outer->addWidget(grdData, 1);
    auto *foot = new QHBoxLayout;
    sbFoot1 = new QLabel;
    sbFoot2 = new QLabel;
    foot->addWidget(sbFoot1);
    foot->addWidget(sbFoot2, 1);
    outer->addLayout(foot);

    // The captions go in from the table above, so the operator never has to be worked out from
    // what is shown.
    for (const ConditionItem &c : kConditions)
        cboCondition->addItem(QString::fromUtf8(c.caption), QString::fromUtf8(c.op));
    connect(cmdField, &QPushButton::clicked, this, &frmOperLog::cmdField_Click);
    connect(txtValue, &QLineEdit::returnPressed, this, &frmOperLog::cmdField_Click);
    connect(actDelete, &QAction::triggered, this, &frmOperLog::Delete);
    connect(actPrint, &QAction::triggered, this, &frmOperLog::Print);
    connect(actRefresh, &QAction::triggered, this, &frmOperLog::Refresh);
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    resize(760, 480);
    SetFormIcon(this);
    CenterForm(this);
    // load() reports a database error itself, so the window still opens, with an empty grid.
    load();
    cboField->clear();
    cboField->addItems(OperLogModel::fields());
    // Adding items to an empty combo box selects the first one. Setting -1 undoes that, and
    // cmdField_Click does nothing until both boxes have a choice.
    cboField->setCurrentIndex(-1);
    cboCondition->setCurrentIndex(-1);
    const int widths[] = {100, 100, 333, 133};
    for (int i = 0; i < 4; ++i)
        grdData->setColumnWidth(i, widths[i]);
    m_filterText.clear();
    showCount();
}

void frmOperLog::load()
{
    try {
        model.reload();
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
}

void frmOperLog::showCount()
{
    sbFoot1->setText(QStringLiteral("当前记录:") + QString::number(model.rowCount()) + QStringLiteral("行"));
    sbFoot2->setText(m_filterText);
}

void frmOperLog::keyPressEvent(QKeyEvent *e)
{
    // Escape applies the filter, as Enter in txtValue does; it does not close the window.
    if (e->key() == Qt::Key_Escape) {
        cmdField_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void frmOperLog::cmdField_Click()
{
    if (cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return;
    QString value = txtValue->text();
    // A single space stands for an empty value.
    if (value == QLatin1String(" "))
        value.clear();
    const QString field = cboField->currentText();
    const QString op = cboCondition->currentData().toString();
    // This text is only for the footer and the repeat check below; the model gets the raw value
    // and binds it. The value a'b is shown as 'a''b', and under LIKE as '%a''b%'.
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (op == QLatin1String("LIKE"))
        quoted = QLatin1Char('%') + quoted + QLatin1Char('%');
    const QString clause = QStringLiteral("[") + field + QStringLiteral("] ") + op + QStringLiteral(" '") + quoted
        + QStringLiteral("'");
    // Stops a repeat while this clause is the only condition in force.
    if (clause == m_filterText)
        return;
    const int column = OperLogModel::fields().indexOf(field);
    // Conditions are joined by AND, so an empty list cannot gain rows from one more; Refresh is
    // the way back.
    if (column < 0 || model.rowCount() == 0)
        return;
    SetHourglass(true);
    try {
        model.narrow(LogCondition{column, op, value});
    } catch (const DbError &e) {
        // The hourglass is taken down before the message box, which waits for the user.
        SetHourglass(false);
        Msg::error(e.numberAndText());
        return;
    }
    SetHourglass(false);
    m_filterText = m_filterText.isEmpty() ? clause : m_filterText + QStringLiteral(" And ") + clause;
    showCount();
}

void frmOperLog::Refresh()
{
    SetHourglass(true);
    // The conditions have to go before load(), or the old filter would be counted again.
    model.clearConditions();
    load();
    SetHourglass(false);
    // Clearing this also lets the same filter be applied again after a refresh, as the repeat
    // check compares with it.
    m_filterText.clear();
    txtValue->clear();
    cboField->setCurrentIndex(-1);
    cboCondition->setCurrentIndex(-1);
    showCount();
}

void frmOperLog::DelOperLog()
{
    // A purge resets the conditions as a refresh does.
    Refresh();
}

void frmOperLog::Delete()
{
    frmDelOperLog dialog(this, this);
    dialog.exec();
}

Rpt::Report frmOperLog::layout()
{
    using namespace Rpt;
    Report r;
    r.name = QStringLiteral("RptOperLog");
    r.caption = QStringLiteral("操作日志");
    r.windowMaximised = true;
    // The width between the margins; lines and columns are measured from it, so a change of paper
    // or margin carries through.
    const int width = r.page.paperWidth - r.page.leftMargin - r.page.rightMargin;
    auto line = [](Section &s, const QString &name, int top, int width) {
        Control &c = s.add(Kind::Line, name);
        c.top = top;
        c.width = width;
    };
    auto label = [](Section &s, const QString &name, const QString &caption, int left, int top, int width) -> Control & {
        Control &c = s.add(Kind::Label, name);
        c.caption = caption;
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = 300;
        return c;
    };
    Section &head = r.addSection(QStringLiteral("ReportHeader"), SectionKind::ReportHeader);
    head.height = 1100;
    Control &shop = label(head, QStringLiteral("ShopName"), QStringLiteral("操作日志"), 0, 0, width);
    shop.alignment = AlignCenter;
    shop.font.size = 16;
    shop.font.bold = true;
    shop.height = 450;
    label(head, QStringLiteral("lblPrintTime"), QStringLiteral("打印时间：%D %T"), 0, 600, width);
    line(head, QStringLiteral("lineHead"), 1000, width);
    const int lefts[] = {0, 1500, 3000, 5200};
    // Each left edge is the sum of the widths before it: 1500 + 1500 = 3000, and 3000 + 2200 =
    // 5200. The operation text comes last and takes what remains of the line.
    const int widths[] = {1500, 1500, 2200, width - 5200};
    const char *const titles[] = {"操作员编码", "计算机名称", "生成日期", "操作"};
    Section &page = r.addSection(QStringLiteral("PageHeader"), SectionKind::PageHeader);
    page.height = 450;
    line(page, QStringLiteral("lineTop"), 0, width);
    for (int i = 0; i < 4; ++i)
        label(page, QStringLiteral("lblTitle%1").arg(i), QString::fromUtf8(titles[i]), lefts[i], 60, widths[i]);
    line(page, QStringLiteral("lineBottom"), 400, width);
    Section &detail = r.addSection(QStringLiteral("Detail"), SectionKind::Detail);
    detail.height = 360;
    for (int i = 0; i < 4; ++i) {
        Control &c = detail.add(Kind::TextBox, QStringLiteral("txtField%1").arg(i));
        // Columns bind by name, because the printed order differs from that of fields(). A title
        // must therefore be spelled exactly as it is there.
        c.dataField = QString::fromUtf8(titles[i]);
        c.left = lefts[i];
        c.top = 30;
        c.width = widths[i];
        c.height = 300;
    }
    // The boxes end at 30 + 300 = 330, so the line at 340 runs below them and within the section
    // height of 360.
    line(detail, QStringLiteral("lineDetail"), 340, width);
    return r;
}

Rpt::Report frmOperLog::BuildReport() const
{
    Rpt::Report report = layout();
    // Uses the conditions of the model, so the print follows the filter in force. The rows are
    // read afresh and can include entries written since the grid was loaded.
    report.data = Rpt::DataSource(OperLogModel::fields(), model.allRows());
    report.control(QStringLiteral("ShopName")).caption = gSysPara.ShopName + QStringLiteral("操作日志");
    return report;
}

void frmOperLog::Print()
{
    try {
        Rpt::preview(BuildReport(), false, this);
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    } catch (const Rpt::RptError &e) {
        Msg::error(e.text());
    }
}

frmDelOperLog::frmDelOperLog(frmOperLog *browser, QWidget *parent) : QDialog(parent), m_browser(browser)
{
    setWindowTitle(QStringLiteral("删除操作日志"));
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("请选择要删除日志的时间段:")), 0, 0, 1, 2);
    dtpStart = new QDateTimeEdit;
    dtpStart->setDisplayFormat(QStringLiteral("yy-MM-dd hh:mm:ss"));
    dtpEnd = new QDateTimeEdit;
    dtpEnd->setDisplayFormat(QStringLiteral("yy-MM-dd hh:mm:ss"));
    g->addWidget(new QLabel(QStringLiteral("起始时间:")), 1, 0);
    g->addWidget(dtpStart, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("结束时间:")), 2, 0);
    g->addWidget(dtpEnd, 2, 1);
    cmdDel = new QPushButton(QStringLiteral("删除(&D)"));
    cmdExit = new QPushButton(QStringLiteral("退出(&X)"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdDel);
    buttons->addWidget(cmdExit);
    g->addLayout(buttons, 3, 0, 1, 2);
    connect(cmdDel, &QPushButton::clicked, this, &frmDelOperLog::cmdDel_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    SetFormIcon(this);
    SetTimes();
}

void frmDelOperLog::SetTimes()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The current time stands in when the query fails, returns nothing or gives a null or
    // unreadable time, so the range is then empty or nearly so.
    QDateTime start = now;
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelStartTime"));
        if (!rs.isEmpty() && !rs.value(0, 0).isNull()) {
            // text() brings both a real time value and a stored text into one form before parsing,
            // and drops fractions of a second.
            const QDateTime t = QDateTime::fromString(OperLogModel::text(rs.value(0, 0)), kTimeText);
            if (t.isValid())
                start = t;
        }
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    dtpStart->setDateTime(start);
    dtpEnd->setDateTime(now);
}

void frmDelOperLog::cmdDel_Click()
{
    // The right is tested when the deletion is asked for; opening the dialog does not need it.
    if (!JudgeRight(RightDelOperLog)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return;
    }
    const QDateTime start = dtpStart->dateTime();
    const QDateTime end = dtpEnd->dateTime();
    // Equal times pass; only an end before the start is refused.
    if (!start.isValid() || !end.isValid() || end < start) {
        Msg::info(QStringLiteral("所选日期不能为空,不得小于其始日期!"));
        return;
    }
    if (Msg::box(QStringLiteral("确定要删除所选操作日志吗？"), Msg::OKCancel, Msg::Question, QStringLiteral("提示"))
        != Msg::AnsOK)
        return;
    try {
        DataEnv::instance().execute(QStringLiteral("DelOperLog"), {start, end, gCurUser.UserID});
    } catch (const DbError &e) {
        Msg::error(e.text());
        // A failed purge leaves the dialog open with a newly read range, and the browser is not
        // refreshed.
        SetTimes();
        return;
    }
    if (m_browser)
        m_browser->DelOperLog();
    // Reached only when the deletion went through, so a failed purge is not logged as done.
    WriteOperLog(OperLogServer::purgeEntry(start.toString(kTimeText), end.toString(kTimeText)));
    // The earliest entry may be a different one now, so the range is read again for a further
    // purge.
    SetTimes();
}
