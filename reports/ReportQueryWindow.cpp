/*
 * Forms the common base of report windows: it lays out a tool bar, two date pickers, a filter bar,
 * a grid and a status bar, and runs the query a derived class supplies through baseQuery().
 * LoadForm() has to follow construction. Refresh, the calendars and the filter button all reach
 * the database through runShown(), which calls runQuery() and then showRows(). The rows live in
 * m_rs and in the grid, and sorting moves both so that prints follow the screen. m_terms and
 * m_filterText describe the filter in force; cmdField_Click() changes them only after its query
 * has succeeded.
 */
#include "ReportQueryWindow.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "HeapReuse.h"
#include "MessageService.h"
#include "Money.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QCoreApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
const char *const kPickerFormat = "yyyy-MM-dd hh:mm:ss";

bool isDateValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return true;
    // Dates may also arrive as text: "2024-03-05" and "2024-03-05T08:30" match, while
    // "2024-03-05-1" does not, so a number that merely begins like a date stays text.
    static const QRegularExpression dateText(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2})?.*)?$"));
    return v.typeId() == QMetaType::QString && dateText.match(v.toString().trimmed()).hasMatch();
}

// Whether a column holds dates, by its first non-empty value.
bool isDateField(const RowSet &rs, int field)
{
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant &v = rs.row(r).at(field);
        if (v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            continue;
        // The first value that is not blank decides for the whole column, so later rows are not
        // read.
        return isDateValue(v);
    }
    return false;
}

// A typed number (already read by Money::parse) as plain decimal text: ASCII
// digits, no grouping, every typed decimal kept ("1,234.56789" ->
// "1234.56789"), so that a comparison never meets a rounded value.
QString plainNumber(const QString &typed)
{
    // "-0.50" gives whole "0" and fraction "50", and comes back as "-0.5"; "007" becomes "7", ".5"
    // becomes "0.5" and "-0.00" becomes "0" without its sign. Any other character, a grouping
    // comma for instance, is dropped without notice, which is why the text must have passed
    // Money::parse() first.
    const QString t = typed.trimmed();
    QString whole, fraction;
    bool neg = false, inFraction = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')))
            neg = c == QLatin1Char('-');
        else if (c == QLatin1Char('.'))
            inFraction = true;
        else if (c.isDigit())
            (inFraction ? fraction : whole) += QChar(u'0' + c.digitValue());
    }
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString s = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    return neg && s != QLatin1String("0") ? QLatin1Char('-') + s : s;
}

// A plain number in stored counts (ten-thousandths), its extra decimals kept.
QString inStoredCounts(const QString &plain)
{
    // Works on the text and so cannot round or overflow. "12.34567" has its point moved four
    // places to "123456.7"; for "-0.05" the fraction is padded to "0500", the digits become
    // "00500", and plainNumber() removes the leading zeros to give "-500".
    const bool neg = plain.startsWith(QLatin1Char('-'));
    const QString body = neg ? plain.mid(1) : plain;
    const int dot = static_cast<int>(body.indexOf(QLatin1Char('.')));
    QString whole = dot < 0 ? body : body.left(dot);
    QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    while (fraction.size() < 4)
        fraction += QLatin1Char('0');
    whole += fraction.left(4);
    fraction = fraction.mid(4);
    return plainNumber((neg ? QStringLiteral("-") : QString()) + whole
                       + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction));
}

bool containsName(const QStringList &names, const QString &name)
{
    // Names compare without regard to case, so the entry UNITNAME also matches a column called
    // UnitName.
    const QString up = name.toUpper();
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return n.toUpper() == up; });
}

// The grid's generic order: two numbers by value, numbers before texts, texts
// by their characters. Each text comes with the number it reads as.
int genericCompare(const QString &a, const std::optional<Money> &na, const QString &b, const std::optional<Money> &nb)
{
    // By value, "9" comes before "10", which a text comparison would reverse.
    if (na && nb)
        return *na < *nb ? -1 : (*nb < *na ? 1 : 0);
    if (na != nb && (na || nb))
        return na ? -1 : 1;
    return a.compare(b);
}
}

// Only the controls are made here. Title, dates and the first query wait for LoadForm(), because
// caption(), baseQuery() and the other overrides of a derived class cannot be reached from a base
// constructor.
ReportQueryWindow::ReportQueryWindow(QWidget *parent) : QWidget(parent)
{
    buildControls();
    // A report opens as large as the work area allows (the frame bounds it):
    // its grid with the amounts on the right and a screenful of rows.
    resize(1000, 600);
}

ReportQueryWindow::~ReportQueryWindow() = default;

QStringList ReportQueryWindow::relationCaptions()
{
    // The position in this list is the relation's number: it must agree with relationOperator()
    // and with the range Equal to Contains checked in readCondition(). relationGuard() also relies
    // on 不等于 and 含有 being the last two entries.
    return {QStringLiteral("等于"),     QStringLiteral("大于"),   QStringLiteral("大于等于"), QStringLiteral("小于"),
            QStringLiteral("小于等于"), QStringLiteral("不等于"), QStringLiteral("含有")};
}

QString ReportQueryWindow::relationOperator(int relation)
{
    static const QStringList ops{QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="),  QStringLiteral("<"),
                                 QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("LIKE")};
    return relation >= 0 && relation < ops.size() ? ops.at(relation) : QString();
}

void ReportQueryWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    cbrReport = new QWidget(this);
    cbrReport->setObjectName(QStringLiteral("cbrReport"));
    auto *strip = new QVBoxLayout(cbrReport);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->setSpacing(2);
    auto *rowTop = new QHBoxLayout;
    auto *rowFilter = new QHBoxLayout;
    strip->addLayout(rowTop);
    strip->addLayout(rowFilter);

    tbrReport = new QToolBar(cbrReport);
    tbrReport->setObjectName(QStringLiteral("tbrReport"));
    tbrReport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    rowTop->addWidget(tbrReport);
    addToolButton(QStringLiteral("Preview"), QStringLiteral("预览"));
    addToolButton(QStringLiteral("Print"), QStringLiteral("打印"));
    addToolButton(QStringLiteral("Refresh"), QStringLiteral("刷新"));
    addToolButton(QStringLiteral("Exit"), QStringLiteral("退出"));

    fraDate = new QFrame(cbrReport);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    auto *dates = new QHBoxLayout(fraDate);
    dates->setContentsMargins(4, 0, 4, 0);
    auto picker = [this](const char *name) {
        auto *p = new QDateTimeEdit(fraDate);
        p->setObjectName(QString::fromLatin1(name));
        // Format and popup are set before calendarWidget() is called below: Qt returns a calendar
        // only for an editor whose popup is on and whose format shows a date.
        p->setDisplayFormat(QString::fromLatin1(kPickerFormat));
        p->setCalendarPopup(true);
        p->setMinimumWidth(160);
        p->installEventFilter(this);
        // Closing the calendar queries the new range.
        QCalendarWidget *cal = p->calendarWidget();
        // Queued, so that the query, and the message box it may open, run only after the calendar
        // has finished handling the click.
        connect(cal, &QCalendarWidget::clicked, this, [this] { RefreshData(); }, Qt::QueuedConnection);
        connect(cal, &QCalendarWidget::activated, this, [this] { RefreshData(); }, Qt::QueuedConnection);
        return p;
    };
    Label1 = new QLabel(QStringLiteral("从"), fraDate);
    Label1->setObjectName(QStringLiteral("Label1"));
    dtpStart = picker("dtpStart");
    Label2 = new QLabel(QStringLiteral("到"), fraDate);
    Label2->setObjectName(QStringLiteral("Label2"));
    dtpEnd = picker("dtpEnd");
    dates->addWidget(Label1);
    dates->addWidget(dtpStart);
    dates->addWidget(Label2);
    dates->addWidget(dtpEnd);
    rowTop->addWidget(fraDate);
    rowTop->addStretch(1);

    frmFielter = new QFrame(cbrReport);
    frmFielter->setObjectName(QStringLiteral("frmFielter"));
    auto *filter = new QHBoxLayout(frmFielter);
    filter->setContentsMargins(4, 0, 4, 0);
    Label6 = new QLabel(QStringLiteral("字段:"), frmFielter);
    Label6->setObjectName(QStringLiteral("Label6"));
    cboField = new QComboBox(frmFielter);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboField->setEditable(true);
    // Typed text is not added to the list; readCondition() accepts a field only if it is one of
    // the items.
    cboField->setInsertPolicy(QComboBox::NoInsert);
    cboField->setMinimumWidth(140);
    Label5 = new QLabel(QStringLiteral("关系:"), frmFielter);
    Label5->setObjectName(QStringLiteral("Label5"));
    cboCondition = new QComboBox(frmFielter);
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    cboCondition->setMinimumWidth(90);
    Label3 = new QLabel(QStringLiteral("值:"), frmFielter);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtValue = new QLineEdit(frmFielter);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setMinimumWidth(160);
    ChkAnd = new QCheckBox(QStringLiteral("与"), frmFielter);
    ChkAnd->setObjectName(QStringLiteral("ChkAnd"));
    ChkOr = new QCheckBox(QStringLiteral("或"), frmFielter);
    ChkOr->setObjectName(QStringLiteral("ChkOr"));
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), frmFielter);
    cmdField->setObjectName(QStringLiteral("cmdField"));
    for (QWidget *w : {static_cast<QWidget *>(Label6), static_cast<QWidget *>(cboField), static_cast<QWidget *>(Label5),
                       static_cast<QWidget *>(cboCondition), static_cast<QWidget *>(Label3),
                       static_cast<QWidget *>(txtValue), static_cast<QWidget *>(ChkAnd), static_cast<QWidget *>(ChkOr),
                       static_cast<QWidget *>(cmdField)})
        filter->addWidget(w);
    rowFilter->addWidget(frmFielter);
    rowFilter->addStretch(1);
    outer->addWidget(cbrReport);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(grdData, 1);

    sbFoot = new QStatusBar(this);
    sbFoot->setObjectName(QStringLiteral("sbFoot"));
    sbFoot->setSizeGripEnabled(false);
    sbFootPanel1 = new QLabel(sbFoot);
    sbFootPanel1->setObjectName(QStringLiteral("sbFootPanel1"));
    sbFootPanel1->setMinimumWidth(160);
    sbFootPanel2 = new QLabel(sbFoot);
    sbFootPanel2->setObjectName(QStringLiteral("sbFootPanel2"));
    sbFoot->addWidget(sbFootPanel1);
    sbFoot->addWidget(sbFootPanel2, 1);
    outer->addWidget(sbFoot);

    connect(cmdField, &QPushButton::clicked, this, [this] { cmdField_Click(); });
    connect(txtValue, &QLineEdit::returnPressed, this, [this] { cmdField_Click(); });
    // clicked is sent for the user's own clicks, not for setChecked(), so the two boxes can clear
    // each other without calling back and forth. Both may be off, which means the next filter
    // replaces the one in force.
    connect(ChkAnd, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            ChkOr->setChecked(false);
    });
    connect(ChkOr, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            ChkAnd->setChecked(false);
    });
    // Typing into the editable field box need not change its index, so readCondition() calls the
    // guard once more before it uses the relation.
    connect(cboField, &QComboBox::currentIndexChanged, this, [this] { relationGuard(); });
    connect(cboCondition, &QComboBox::currentIndexChanged, this, [this] { relationGuard(); });
    connect(grdData, &FlexGrid::DblClick, this, [this] { grdData_DblClick(); });
}

// ---------------------------------------------------------------- tool bar

QAction *ReportQueryWindow::toolButton(const QString &key) const
{
    const auto actions = tbrReport->actions();
    for (QAction *a : actions)
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// beforeKey names the button to insert in front of; when it is empty or unknown, the position is
// null and Qt appends the button. A letter must be unique within one window, since Qt does not
// trigger an action whose shortcut is ambiguous: OutPut and Init share O, Order and accept share
// J, so only one of each pair fits in a window. Alt+F is already taken by the filter button.
QAction *ReportQueryWindow::addToolButton(const QString &key, const QString &caption, const QString &beforeKey)
{
    auto *a = new QAction(caption, tbrReport);
    a->setObjectName(key);
    // The captions show no letter, so each button answers to an Alt key of
    // its own, named in its tip, while the focus is in this window.
    static const QHash<QString, QChar> letters = {
        {QStringLiteral("Preview"), QLatin1Char('V')}, {QStringLiteral("Print"), QLatin1Char('P')},
        {QStringLiteral("Refresh"), QLatin1Char('R')}, {QStringLiteral("OutPut"), QLatin1Char('O')},
        {QStringLiteral("Init"), QLatin1Char('O')},    {QStringLiteral("Exit"), QLatin1Char('X')},
        {QStringLiteral("Order"), QLatin1Char('J')},   {QStringLiteral("accept"), QLatin1Char('J')}};
    if (const QChar letter = letters.value(key); !letter.isNull()) {
        a->setShortcut(QKeySequence(QStringLiteral("Alt+") + letter));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(caption + QStringLiteral(" (Alt+") + letter + QLatin1Char(')'));
        // The shortcut works only while the focus is in a widget that holds the action or in a
        // child of it, so the window has to hold it as well as the tool bar.
        addAction(a);
    }
    tbrReport->insertAction(beforeKey.isEmpty() ? nullptr : toolButton(beforeKey), a);
    connect(a, &QAction::triggered, this, [this, key] { toolButtonClick(key); });
    return a;
}

void ReportQueryWindow::removeToolButton(const QString &key)
{
    if (QAction *a = toolButton(key)) {
        tbrReport->removeAction(a);
        // The window's hold goes too, otherwise the Alt key would keep working until the deletion.
        // That is deferred because the call may come from the button's own triggered signal.
        removeAction(a);
        a->deleteLater();
    }
}

// The buttons all arrive here and are told apart by their key. A key without a branch, such as
// OutPut, does nothing in this method.
void ReportQueryWindow::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        if (key == QLatin1String("Preview"))
            Preview();
        else if (key == QLatin1String("Print"))
            Print();
        else if (key == QLatin1String("Refresh"))
            RefreshData();
        else if (key == QLatin1String("Exit"))
            close();
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------- loading

Connection &ReportQueryWindow::connection() const
{
    // Every query of a report window starts on an open main connection.
    return MainConn();
}

QStringList ReportQueryWindow::fieldsLeftOut() const
{
    return {QStringLiteral("UNITNAME")};
}

// Sets the range before the first query, which reads it from the pickers. Columns and field list
// are derived from the rows read, so they are filled in only if that query ran and succeeded; the
// relations do not depend on rows and are offered either way.
void ReportQueryWindow::LoadForm()
{
    SetFormIcon(this);
    // The server's day is preferred; the local clock only steps in when the server's text is not a
    // valid date.
    QDate day = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        day = QDate::currentDate();
    setWindowTitle(caption());
    // Whole days: a day runs from 00:00:00 up to the next day's.
    dtpStart->setDateTime(QDateTime(day, QTime(0, 0, 0)));
    dtpEnd->setDateTime(QDateTime(day, QTime(23, 59, 59)));
    ChkAnd->setChecked(false);
    ChkOr->setChecked(false);
    SetGridStyle(grdData);
    if (queryOnLoad() && RefreshData()) {
        SetGridCols();
        FillFieldList();
    }
    IniCondition();
}

void ReportQueryWindow::FillFieldList()
{
    const QSignalBlocker block(cboField);
    cboField->clear();
    const QStringList left = fieldsLeftOut();
    const QStringList money = moneyColumns();
    const QStringList &cols = m_rs.columns();
    for (int k = 0; k < cols.size(); ++k) {
        if (containsName(left, cols.at(k)))
            continue;
        // The item's data is the numeric mark, 1 or 0, that relationGuard() and readCondition() go
        // by. A money column is marked by name, so it counts as numeric even when there is no row
        // to judge by.
        const bool numeric = containsName(money, cols.at(k)) || IsNumericField(m_rs, k);
        cboField->addItem(cols.at(k), numeric ? 1 : 0);
    }
    cboField->setCurrentIndex(-1);
}

void ReportQueryWindow::IniCondition()
{
    const QSignalBlocker block(cboCondition);
    cboCondition->clear();
    cboCondition->addItems(relationCaptions());
    cboCondition->setCurrentIndex(-1);
}

void ReportQueryWindow::SetGridCols()
{
    const QStringList &cols = m_rs.columns();
    const QStringList money = moneyColumns();
    const QVector<WidthRule> rules = widthRules();
    const QStringList hidden = hiddenNames();
    const QStringList prefixes = hiddenPrefixes();
    grdData->setRedraw(false);
    grdData->setCols(static_cast<int>(cols.size()) + 1);
    grdData->setColWidth(0, 600);
    grdData->setTextMatrix(0, 0, QStringLiteral("序号"));
    // Grid column i shows field i - 1, since column 0 holds the row number.
    for (int i = 1; i <= cols.size(); ++i) {
        const QString &name = cols.at(i - 1);
        grdData->setTextMatrix(0, i, name);
        int align = 0;
        if (containsName(money, name) || IsNumericField(m_rs, i - 1))
            align = 7;
        else if (isDateField(m_rs, i - 1))
            align = 4;
        else
            align = 1;
        grdData->setColAlignment(i, align);
        grdData->setFixedAlignment(i, align);

        // The starting width grows with the byte length of the name: 8 bytes give 1600. The first
        // rule with a part found in the name replaces it, so specific rules have to come before
        // general ones.
        int width = GetByteLen(name) * 200;
        for (const WidthRule &rule : rules) {
            if (std::any_of(rule.contains.begin(), rule.contains.end(),
                            [&](const QString &part) { return name.contains(part); })) {
                width = rule.twips;
                break;
            }
        }
        // Hiding comes last and overrides any width rule. The column stays in the grid with width
        // 0, so column numbers still match the fields. Hidden names ignore letter case, while
        // prefixes must match exactly.
        if (containsName(hidden, name)
            || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return name.startsWith(p); }))
            width = 0;
        grdData->setColWidth(i, width);
    }
    grdData->setRedraw(true);
}

// ---------------------------------------------------------------- queries

QString ReportQueryWindow::filterCondition(const QVector<FilterTerm> &terms, QVariantList &args) const
{
    // A field A equal to x, joined by And with a numeric field B above 5, becomes A = ? AND B >
    // CAST(? AS NUMERIC), with the names quoted. Values travel only as arguments, one per term and
    // in the order of the placeholders. No brackets are set between terms, so SQL binds AND
    // tighter than OR.
    QString where;
    const bool sqlite = connection().engine() == Engine::Sqlite;
    for (const FilterTerm &t : terms) {
        if (!t.joiner.isEmpty())
            where += t.joiner == QLatin1String("Or") ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        const QString column = Dialect::quoteIdent(t.field);
        if (t.relation == Contains) {
            // Texts and dates alike are searched in their text form, without
            // regard to letter case on either engine. The embedded engine's
            // LIKE already ignores the case of the letters its LOWER folds,
            // and LOWER would copy every row's text.
            where += sqlite ? QStringLiteral("CAST(%1 AS TEXT) LIKE ? ESCAPE '!'").arg(column)
                            : QStringLiteral("LOWER(CAST(%1 AS TEXT)) LIKE LOWER(?) ESCAPE '!'").arg(column);
        } else if (t.numeric) {
            where += column + QLatin1Char(' ') + relationOperator(t.relation) + QStringLiteral(" CAST(? AS NUMERIC)");
        } else {
            where += column + QLatin1Char(' ') + relationOperator(t.relation) + QStringLiteral(" ?");
        }
        args << t.value;
    }
    return where;
}

ReportQueryWindow::BaseQuery ReportQueryWindow::filteredQuery(const QDateTime &start, const QDateTime &end,
                                                              const QString &condition,
                                                              const QVariantList &conditionArgs) const
{
    // The base query becomes a derived table, so a condition can name its output columns, computed
    // ones included.
    BaseQuery base = baseQuery(start, end);
    BaseQuery q;
    q.sql = QStringLiteral("SELECT * FROM (") + base.sql + QStringLiteral(") AS q");
    if (!condition.isEmpty())
        q.sql += QStringLiteral(" WHERE (") + condition + QLatin1Char(')');
    // The base query's placeholders stand before those of the WHERE clause, so its arguments must
    // come first.
    q.args = base.args + conditionArgs;
    q.orderBy = base.orderBy;
    return q;
}

void ReportQueryWindow::runQuery(const QDateTime &start, const QDateTime &end, const QVector<FilterTerm> &terms)
{
    BaseQuery q;
    if (terms.isEmpty()) {
        q = baseQuery(start, end);
    } else {
        QVariantList conditionArgs;
        const QString condition = filterCondition(terms, conditionArgs);
        q = filteredQuery(start, end, condition, conditionArgs);
    }
    QString sql = q.sql;
    if (!q.orderBy.isEmpty())
        sql = QStringLiteral("SELECT * FROM (") + q.sql + QStringLiteral(") AS o ORDER BY ") + q.orderBy;
    const QVariantList &args = q.args;
    // If the query throws, showRows() is not reached, and the rows on screen stay as they were.
    showRows(connection().query(sql, args));
}

namespace {
// Posted at low priority, behind the window's paint: the rows shown before go then.
const QEvent::Type ReleaseRows = static_cast<QEvent::Type>(QEvent::registerEventType());
}

void ReportQueryWindow::showRows(RowSet rs)
{
    QStringList money = moneyColumns();
    // Taken before the grid is filled again: this hold keeps the old source alive until the
    // ReleaseRows event.
    std::shared_ptr<const GridRowSource> shown = grdData->gridModel()->source();
    // Stored amounts are turned as their cells are shown.
    FillGridByRs(grdData, rs, 1, 1, QString(), QString(), money);
    // The rows read come numbered from 1; the total row (or the one empty
    // row of no rows) is numbered after them.
    if (grdData->rows() > 1)
        grdData->setTextMatrix(grdData->rows() - 1, 0, QString::number(grdData->rows() - 1));
    // A list filled from a day without rows could not tell figures from
    // texts; rows that tell it mark the field numeric from now on.
    for (int i = 0; i < cboField->count(); ++i) {
        const int k = static_cast<int>(rs.columns().indexOf(cboField->itemText(i)));
        if (k >= 0 && cboField->itemData(i).toInt() == 0 && IsNumericField(rs, k))
            cboField->setItemData(i, 1);
    }
    // The rows shown so far, and the grid's hold on them, wait until the new
    // rows are drawn. A second result before that frees the first one now.
    m_retired = std::move(m_rs);
    m_retiredSource = std::move(shown);
    if (!m_releasePosted) {
        m_releasePosted = true;
        QCoreApplication::postEvent(this, new QEvent(ReleaseRows), Qt::LowEventPriority);
    }
    m_rs = std::move(rs);
    // The rows are kept with their stored amounts; recordset() turns them on first use, so a
    // result that is only looked at costs no conversion. Without money columns there is nothing to
    // turn.
    m_rsTurned = money.isEmpty();
    m_rsMoney = std::move(money);
    // The pickers' range is noted now, since they can be moved later without a new query.
    m_rowsStart = dtpStart->dateTime();
    m_rowsEnd = dtpEnd->dateTime();
}

const RowSet &ReportQueryWindow::recordset() const
{
    // Turned at most once per result, with the money columns noted when it was shown. Code that
    // needs decimal amounts must come through here, because m_rs itself may still hold stored
    // counts.
    if (!m_rsTurned) {
        m_rsTurned = true;
        m_rs = std::move(m_rs).withMoney(m_rsMoney);
    }
    return m_rs;
}

bool ReportQueryWindow::event(QEvent *event)
{
    if (event->type() == ReleaseRows) {
        m_releasePosted = false;
        m_retired = RowSet();
        m_retiredSource.reset();
        fileFreedMemory();
        return true;
    }
    return QWidget::event(event);
}

bool ReportQueryWindow::RefreshData()
{
    // Panel 2 empties with the filter once the new rows are in: a failed
    // query keeps the filtered rows, and so their filter text.
    // Whole days, whatever times the pickers show.
    if (!runShown(QDateTime(dtpStart->date(), QTime(0, 0, 0)), QDateTime(dtpEnd->date(), QTime(23, 59, 59)), {}))
        return false;
    ResetFilter();
    return true;
}

// Returns whether the query ran and its rows are shown. Database errors and other exceptions are
// both reported in a box and end in false, so callers must leave the filter state alone unless
// they get true.
bool ReportQueryWindow::runShown(const QDateTime &start, const QDateTime &end, const QVector<FilterTerm> &terms)
{
    SetHourglass(true);
    try {
        runQuery(start, end, terms);
    } catch (const DbError &e) {
        // The hourglass goes before the modal box, or it would stay up while the user reads the
        // message.
        SetHourglass(false);
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    } catch (const std::exception &e) {
        SetHourglass(false);
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    SetHourglass(false);
    return true;
}

// Sets terms and text together, without a query of its own. They have to describe the same filter:
// cmdField_Click() extends both, and compares the text to recognise a repeat.
void ReportQueryWindow::setFilterInForce(const QVector<FilterTerm> &terms, const QString &text)
{
    m_terms = terms;
    m_filterText = text;
    sbFootPanel2->setText(m_filterText);
}

void ReportQueryWindow::ResetFilter()
{
    m_terms.clear();
    m_filterText.clear();
    txtValue->clear();
    cboField->setCurrentIndex(-1);
    cboField->setEditText(QString());
    cboCondition->setCurrentIndex(-1);
    sbFootPanel2->clear();
}

void ReportQueryWindow::ClearRows()
{
    m_rs = RowSet();
    m_rsTurned = true;
    m_rowsStart = m_rowsEnd = QDateTime();
    FillGridByRs(grdData, m_rs, 1, 1, QString(), QString());
    cboField->clear();
    ResetFilter();
}

// ---------------------------------------------------------------- the filter

void ReportQueryWindow::relationGuard()
{
    const int field = cboField->findText(cboField->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (field < 0 || cboField->currentText().isEmpty())
        return;
    // On a numeric field 含有 (index 6 of 7 entries) is moved back to 不等于 (index 5). The change
    // calls this method again through the signal, which then finds nothing to do.
    if (cboField->itemData(field).toInt() != 0 && cboCondition->currentIndex() == cboCondition->count() - 1
        && cboCondition->count() > 1)
        cboCondition->setCurrentIndex(cboCondition->count() - 2);
}

// Returns nothing when the condition is incomplete, names an unknown field or lacks a valid
// number; only the bad number shows a message. Of the result, value goes to the database and text
// to the status bar, while joiner is left for cmdField_Click() to set.
std::optional<ReportQueryWindow::FilterTerm> ReportQueryWindow::readCondition()
{
    const QString field = cboField->currentText();
    if (field.isEmpty() || cboCondition->currentIndex() < 0 || cboCondition->currentText().isEmpty())
        return std::nullopt;
    // Only a field of the list, naming a column of the rows shown, is applied.
    const int item = cboField->findText(field, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0 || !m_rs.columns().contains(field))
        return std::nullopt;
    relationGuard();
    const bool numeric = cboField->itemData(item).toInt() != 0;
    int relation = cboCondition->currentIndex();
    if (relation < Equal || relation > Contains)
        return std::nullopt;
    if (numeric && relation == Contains)
        relation = NotEqual;

    // One blank stands for the empty text: an empty literal, never null.
    QString value = txtValue->text();
    if (value == QLatin1String(" ") || value.isNull())
        value = QString("");

    FilterTerm t;
    t.field = field;
    t.relation = relation;
    const QString op = relationOperator(relation);
    if (numeric) {
        const std::optional<Money> number = Money::parse(value.trimmed());
        if (!number) {
            Msg::box(QStringLiteral("请输入一个数字！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            txtValue->setFocus();
            return std::nullopt;
        }
        // Stored amounts compare in their counts; every figure exactly as typed.
        t.numeric = true;
        const QString plain = plainNumber(value);
        // For a money column 12.5 is bound as "125000", the form in which the column stores it;
        // for other figures it is bound as "12.5".
        t.value = containsName(moneyColumns(), field) ? inStoredCounts(plain) : plain;
        t.text = QLatin1Char('[') + field + QStringLiteral("] ") + op + QLatin1Char(' ') + value;
    } else {
        QString shown = value;
        shown.replace(QLatin1Char('\''), QStringLiteral("''"));
        if (relation == Contains) {
            t.text = QLatin1Char('[') + field + QStringLiteral("] ") + op + QStringLiteral(" '%") + shown
                + QStringLiteral("%'");
            // likeEscape() must use the same escape character, '!', that filterCondition() names
            // in its SQL, so that a typed % or _ is searched literally. An empty value gives %%,
            // which matches every row whose column is not null.
            t.value = QLatin1Char('%') + Dialect::likeEscape(value) + QLatin1Char('%');
        } else {
            t.text = QLatin1Char('[') + field + QStringLiteral("] ") + op + QStringLiteral(" '") + shown
                + QLatin1Char('\'');
            t.value = value;
        }
    }
    return t;
}

void ReportQueryWindow::cmdField_Click()
{
    std::optional<FilterTerm> term = readCondition();
    if (!term)
        return;

    QVector<FilterTerm> terms = m_terms;
    QString text = m_filterText;
    const bool joinAnd = ChkAnd->isChecked();
    const bool joinOr = !joinAnd && ChkOr->isChecked();
    if (joinAnd || joinOr) {
        // A condition equal to the whole filter in force is not added twice, but the query still
        // runs and picks up a changed date range.
        if (text != term->text) {
            if (!terms.isEmpty()) {
                // Only a term that follows another gets a joiner; filterCondition() relies on the
                // first having none. With [A] = 'x' in force, And plus [B] > 5 shows as [A] = 'x'
                // And [B] > 5.
                term->joiner = joinAnd ? QStringLiteral("And") : QStringLiteral("Or");
                text += (joinAnd ? QStringLiteral(" And ") : QStringLiteral(" Or ")) + term->text;
            } else {
                text = term->text;
            }
            terms << *term;
        }
    } else {
        terms = {*term};
        text = term->text;
    }

    // A refused query leaves the rows and the filter in force as they were.
    if (!runShown(dtpStart->dateTime(), dtpEnd->dateTime(), terms))
        return;
    m_terms = terms;
    m_filterText = text;
    sbFootPanel2->setText(m_filterText);
    ShowRecordCount();
}

void ReportQueryWindow::ShowRecordCount()
{
    const int rows = grdData->rows();
    sbFootPanel1->setText(QStringLiteral("当前记录:") + QString::number(rows <= 1 ? 0 : rows - 1)
                          + QStringLiteral("行"));
    if (rows > 1)
        grdData->setRow(1);
    grdData->setFocus();
}

// ---------------------------------------------------------------- sorting

void ReportQueryWindow::grdData_DblClick()
{
    const int col = grdData->col();
    const int rows = grdData->rows();
    const int cols = grdData->cols();
    // Rows read close with their total row, which stays last.
    const int lastData = m_rs.isEmpty() ? rows - 1 : rows - 2;
    // With fewer than two rows to order only the direction is turned, as it is after a real sort:
    // each double click alternates, whatever column it hits.
    if (col < 0 || col >= cols || lastData < 2) {
        m_sortDown = !m_sortDown;
        return;
    }
    FlexGridModel *model = grdData->gridModel();
    // Each row's key is read once: its text, and the number it reads as.
    struct Key {
        QString text;
        std::optional<Money> number;
        int row;
    };
    QVector<Key> keys;
    keys.reserve(lastData);
    for (int r = 1; r <= lastData; ++r) {
        QString text = model->text(r, col);
        std::optional<Money> number = Money::parse(text.trimmed());
        keys.push_back({std::move(text), number, r});
    }
    const bool down = m_sortDown;
    // Equal keys compare false in both directions, as std::stable_sort requires, and so keep their
    // present order even when sorting down.
    std::stable_sort(keys.begin(), keys.end(), [down](const Key &a, const Key &b) {
        const int k = genericCompare(a.text, a.number, b.text, b.number);
        return down ? k > 0 : k < 0;
    });

    // The rows read follow the grid, so that what prints and exports lists
    // them in its order: each grid row's number names its row read. Rows the
    // grid does not show keep their order after those it shows; the grid's
    // rows are numbered again from 1.
    QVector<int> order;
    QVector<bool> taken(m_rs.count(), false);
    for (const Key &key : std::as_const(keys)) {
        bool ok = false;
        // Column 0 counts from 1: rows numbered 3, 1, 2 after the sort give the order 2, 0, 1.
        const int n = model->text(key.row, 0).toInt(&ok) - 1;
        // A number that is missing, out of range or used twice means that grid and rows do not
        // match one to one. The rows read then keep their order, and the grid alone is sorted, its
        // old numbers moving along.
        if (!ok || n < 0 || n >= m_rs.count() || taken.at(n)) {
            order.clear();
            break;
        }
        taken[n] = true;
        order << n;
    }
    if (!order.isEmpty()) {
        for (int n = 0; n < m_rs.count(); ++n)
            if (!taken.at(n))
                order << n;
        QVector<QVector<QVariant>> sorted;
        sorted.reserve(order.size());
        for (const int n : std::as_const(order))
            sorted << m_rs.row(n);
        // Rows are only rearranged, so whether the amounts have been turned stays as it was.
        m_rs = RowSet(m_rs.columns(), std::move(sorted));
    }

    // The rows move with their cells, values and colours; the total row
    // closes the grid again.
    QVector<int> gridOrder;
    gridOrder.reserve(rows - 1);
    for (const Key &key : std::as_const(keys))
        gridOrder << key.row;
    for (int r = lastData + 1; r < rows; ++r)
        gridOrder << r;
    grdData->setRedraw(false);
    model->keepRows(gridOrder);
    // Numbering again restores the link between grid and rows, on which the next sort depends.
    if (!order.isEmpty())
        SetRowNo(grdData, false);
    grdData->setRedraw(true);
    m_sortDown = !m_sortDown;
}

// ---------------------------------------------------------------- pickers

bool ReportQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == dtpStart || watched == dtpEnd) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RefreshData();
            // Returning true keeps the Enter key from the picker itself, so it serves only to
            // query the range.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
