#include "frmReport.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "modReport.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringMatcher>
#include <QCheckBox>

#include <algorithm>
#include <exception>

using ReportKinds::FilterRoad;
using ReportKinds::KindText;
using ReportKinds::StockChoice;

namespace {
const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";
const QString AllStock = QStringLiteral("全部库存");
const QString InStock = QStringLiteral("有库存");
const QString NoStock = QStringLiteral("无库存");

// The figure of a cell as the grid reads it (its leading number); the plain
// decimal texts the grid writes are read directly.
Money cellFigure(const QString &text)
{
    bool plain = !text.isEmpty();
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        plain = (ch >= u'0' && ch <= u'9') || ch == u'.' || (i == 0 && ch == u'-');
    }
    if (plain)
        if (const std::optional<Money> m = Money::parse(text))
            return *m;
    return leadingMoney(text);
}

QHash<int, frmReport::RowMenu> &rowMenus()
{
    static QHash<int, frmReport::RowMenu> menus;
    return menus;
}

bool isStockOptionKind(int kind)
{
    return kind == 41 || kind == 42 || kind == 43 || kind == 495 || kind == 901;
}
}

frmReport::frmReport(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("frmReport"));
    // Every condition is joined with " And "; the window has no status bar.
    ChkAnd->hide();
    ChkOr->hide();
    sbFoot->hide();
    addToolButton(QStringLiteral("OutPut"), QStringLiteral("导出"), QStringLiteral("Exit"));
    // Only 刷新 queries again: closing a picker's calendar does nothing.
    for (QDateTimeEdit *p : {dtpStart, dtpEnd}) {
        QObject::disconnect(p->calendarWidget(), nullptr, this, nullptr);
        p->setDisplayFormat(QString::fromLatin1(kDateTimeFormat));
    }

    fradq = new QFrame(cbrReport);
    fradq->setObjectName(QStringLiteral("fradq"));
    auto *option = new QHBoxLayout(fradq);
    option->setContentsMargins(4, 0, 4, 0);
    LblOption = new QLabel(fradq);
    LblOption->setObjectName(QStringLiteral("LblOption"));
    cboClient = new QComboBox(fradq);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setMinimumWidth(110);
    option->addWidget(LblOption);
    option->addWidget(cboClient);
    fradq->hide();

    FraMediPrice = new QFrame(cbrReport);
    FraMediPrice->setObjectName(QStringLiteral("FraMediPrice"));
    auto *units = new QHBoxLayout(FraMediPrice);
    units->setContentsMargins(4, 0, 4, 0);
    OptBasePrice = new QRadioButton(QStringLiteral("基本单位"), FraMediPrice);
    OptBasePrice->setObjectName(QStringLiteral("OptBasePrice"));
    OptAllPrice = new QRadioButton(QStringLiteral("全部单位"), FraMediPrice);
    OptAllPrice->setObjectName(QStringLiteral("OptAllPrice"));
    OptBasePrice->setChecked(true);
    units->addWidget(OptBasePrice);
    units->addWidget(OptAllPrice);
    FraMediPrice->hide();

    // Both frames sit on the top row of the strip, after the date range.
    if (auto *strip = cbrReport->layout()) {
        if (auto *rowTop = qobject_cast<QHBoxLayout *>(strip->itemAt(0)->layout())) {
            const int at = rowTop->indexOf(fraDate) + 1;
            rowTop->insertWidget(at, FraMediPrice);
            rowTop->insertWidget(at, fradq);
        }
    }

    // Tab walks the strip as it is laid out: the option box and the unit
    // choice stand right after the dates, before the filter bar.
    setTabOrder(dtpEnd, cboClient);
    setTabOrder(cboClient, OptBasePrice);
    setTabOrder(OptBasePrice, OptAllPrice);
    setTabOrder(OptAllPrice, cboField);

    // A sort moves rows: the merged cells follow them.
    connect(grdData, &FlexGrid::DblClick, this, [this] { applyMerge(); });

    LoadForm();
    // The workstation's whole day, not the server's: a bill stamped at
    // midnight belongs to it.
    const QDate today = QDate::currentDate();
    dtpStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    dtpEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
}

void frmReport::InitForm(int mReportNo, const QString &mCaption, bool byDate, const QStringList &vMerge)
{
    SetFormIcon(this);
    m_caption = mCaption;
    setWindowTitle(mCaption);
    if (byDate) {
        if (mReportNo == 493)
            dtpStart->setDateTime(dtpEnd->dateTime().addDays(-30));
        if (mReportNo == 557 || mReportNo == 558) {
            fradq->show();
            LblOption->setText(QStringLiteral("地区："));
            cboClient->clear();
            try {
                const RowSet rs = DataEnv::instance().Conn().query(
                    QStringLiteral("SELECT DISTINCT LocalInfo AS local FROM Client"));
                for (int r = 0; r < rs.count(); ++r)
                    cboClient->addItem(rs.value(r, 0).toString());
            } catch (const DbError &e) {
                WriteErrLog(QStringLiteral("frmReport"), QStringLiteral("InitForm"), e.text(), &e.dbErrors());
            }
            cboClient->setCurrentIndex(cboClient->count() > 0 ? 0 : -1);
        }
    } else {
        fraDate->setEnabled(false);
        dtpStart->setEnabled(false);
        dtpEnd->setEnabled(false);
        if (isStockOptionKind(mReportNo)) {
            fradq->show();
            LblOption->setText(QStringLiteral("库存条件："));
            cboClient->clear();
            cboClient->addItems({AllStock, InStock, NoStock});
            cboClient->setCurrentIndex(1);
        }
    }
    if (mReportNo == 1001) {
        fraDate->hide();
        FraMediPrice->show();
    }
    // No dates to choose: the cursor starts on the window's options, or on
    // its rows.
    if (!byDate || mReportNo == 1001) {
        if (!fradq->isHidden())
            cboClient->setFocus();
        else if (!FraMediPrice->isHidden())
            (OptAllPrice->isChecked() ? OptAllPrice : OptBasePrice)->setFocus();
        else
            grdData->setFocus();
    }
    m_kind = mReportNo;
    if (const auto menu = rowMenus().constFind(mReportNo); menu != rowMenus().constEnd() && !Mnu_print) {
        Mnu_print = new QMenu(this);
        Mnu_print->setObjectName(QStringLiteral("Mnu_print"));
        (*menu)(*this, *Mnu_print);
        grdData->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grdData, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { Mnu_print->popup(grdData->viewport()->mapToGlobal(at)); });
    }
    m_merge.clear();
    for (const QString &name : vMerge)
        m_merge << name.trimmed();
    SetGridStyle(grdData);
    // A failed first query leaves the grid and the lists empty until a
    // refresh brings rows.
    QueryReport();
}

void frmReport::setRowMenu(int kind, RowMenu build)
{
    if (build)
        rowMenus().insert(kind, std::move(build));
    else
        rowMenus().remove(kind);
}

StockChoice frmReport::stockChoice() const
{
    const QString t = cboClient->currentText();
    if (t == AllStock)
        return StockChoice::All;
    if (t == InStock)
        return StockChoice::InStock;
    if (t == NoStock)
        return StockChoice::NoStock;
    return StockChoice::None;
}

QString frmReport::queryKindText() const
{
    const ReportKinds::Kind *k = ReportKinds::catalogued(m_kind);
    if (!k)
        return QString();
    if (k->family == ReportKinds::Family::Sales && m_kind != 101 && m_kind != 102 && m_kind != 103)
        return cboClient->currentText();
    return QString();
}

QString frmReport::outputKindText(KindText source) const
{
    switch (source) {
    case KindText::ValueBox: return txtValue->text();
    case KindText::Client: return cboClient->currentText();
    case KindText::AllRows: return QStringLiteral("1=1");
    default: return QString();
    }
}

bool frmReport::runKind(const ReportKinds::KindFilter &filter, const QString &kindText)
{
    modReport::Call call;
    call.mode = 2;
    call.kind = m_kind;
    call.start = dtpStart->dateTime().toString(QString::fromLatin1(kDateTimeFormat));
    call.end = dtpEnd->dateTime().toString(QString::fromLatin1(kDateTimeFormat));
    call.allUnits = m_kind == 1001 && OptAllPrice->isChecked();
    call.kindText = kindText;
    call.filter = filter;
    SetHourglass(true);
    bool ok = false;
    try {
        ok = modReport::callRoutine(call);
    } catch (const std::exception &e) {
        call.failure = QString::fromUtf8(e.what());
    }
    SetHourglass(false);
    if (!ok) {
        // A failed query is shown once; the rows and the filter in force stay.
        if (!call.failure.isEmpty() && !call.failureShown)
            Msg::box(call.failure, Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    // Handed on, not copied: the grid and the window share the rows read.
    showRows(std::move(call.rs));
    applyMerge();
    return true;
}

bool frmReport::QueryReport()
{
    ReportKinds::KindFilter filter;
    filter.stock = stockChoice();
    if (!runKind(filter, queryKindText()))
        return false;
    ResetFilter();
    if (!m_laidOut) {
        SetGridCols();
        FillFieldList();
        IniCondition();
        m_laidOut = true;
    }
    return true;
}

QStringList frmReport::moneyColumns() const
{
    const ReportKinds::Kind *k = ReportKinds::find(m_kind);
    return k ? k->definition.moneyColumns : QStringList();
}

QVector<ReportQueryWindow::WidthRule> frmReport::widthRules() const
{
    return {{{QStringLiteral("单号")}, 1600},
            {{QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("金额")}, 1200}};
}

QStringList frmReport::hiddenNames() const
{
    QStringList names{QStringLiteral("UNITNAME"), QStringLiteral("CLSNAME"), QStringLiteral("FACNAME")};
    if (gVersion.Edition == 0 || gVersion.Edition == 1)
        names << QStringLiteral("合计成本金额") << QStringLiteral("合计销售金额");
    return names;
}

QStringList frmReport::hiddenPrefixes() const
{
    return {QStringLiteral("助记符"),     QStringLiteral("药品助记符"), QStringLiteral("供货商助记符"),
            QStringLiteral("生产厂商助记符"), QStringLiteral("客户助记符"), QStringLiteral("批发客户助记符")};
}

QStringList frmReport::fieldsLeftOut() const
{
    return {QStringLiteral("UNITNAME"), QStringLiteral("ClsName"), QStringLiteral("FacName")};
}

void frmReport::SetGridCols()
{
    ReportQueryWindow::SetGridCols();
    for (int c = 1; c < grdData->cols(); ++c) {
        const QString name = grdData->textMatrix(0, c);
        if (name == QStringLiteral("毛利率")) {
            grdData->setColAlignment(c, 4);
            grdData->setFixedAlignment(c, 4);
        }
        // The retail edition shows no wholesale prices, but keeps the wholesale sales.
        if (gVersion.Edition == 0 && (name.contains(QStringLiteral("批发")) || name.contains(QStringLiteral("批价")))
            && !name.contains(QStringLiteral("销售批发")))
            grdData->setColWidth(c, 0);
    }
}

// ---------------------------------------------------------------- the rows shown

int frmReport::totalRow() const
{
    // Rows keep their first numbers through filters and sorts; the total row
    // is numbered after the last data row.
    const QString number = QString::number(recordCount() + 1);
    if (recordCount() == 0)
        return -1;
    for (int r = grdData->rows() - 1; r >= 1; --r)
        if (grdData->textMatrix(r, 0) == number)
            return r;
    return -1;
}

RowSet frmReport::shownRows() const
{
    const RowSet &rs = recordset();
    QVector<QVector<QVariant>> rows;
    for (int r = 1; r < grdData->rows(); ++r) {
        bool ok = false;
        const int n = grdData->textMatrix(r, 0).toInt(&ok);
        if (ok && n >= 1 && n <= rs.count())
            rows << rs.row(n - 1);
    }
    return RowSet(rs.columns(), rows);
}

void frmReport::FilterGridRows(int numeric, int relation, const QString &value)
{
    int col = -1;
    for (int c = 1; c < grdData->cols(); ++c) {
        if (grdData->textMatrix(0, c) == cboField->currentText()) {
            col = c;
            break;
        }
    }
    // An empty report has no rows to narrow (a blank first cell is no sign of it).
    if (col < 0 || grdData->rows() < 2 || recordCount() == 0)
        return;
    // A figure is read as the condition read it ("1,000" is a thousand).
    const Money wanted = Money::parse(value.trimmed()).value_or(leadingMoney(value));
    const QStringMatcher part(value, Qt::CaseInsensitive);
    const auto keeps = [&](int r) {
        if (relation == Contains)
            return value.isEmpty() || part.indexIn(grdData->textMatrix(r, col)) >= 0;
        int k = 0;
        if (numeric != 0) {
            const Money cell = grdData->cellMoney(r, col);
            k = cell < wanted ? -1 : (wanted < cell ? 1 : 0);
        } else {
            k = grdData->textMatrix(r, col).compare(value);
        }
        switch (relation) {
        case Equal: return k == 0;
        case Greater: return k > 0;
        case GreaterEqual: return k >= 0;
        case Less: return k < 0;
        case LessEqual: return k <= 0;
        case NotEqual: return k != 0;
        default: return true;
        }
    };

    const int total = totalRow();
    const int oldRows = grdData->rows();
    QVector<int> kept;
    kept.reserve(oldRows - 1);
    int removed = 0;
    for (int r = 1; r < oldRows; ++r) {
        if (r == total || keeps(r))
            kept << r;
        else
            ++removed;
    }
    if (removed == 0)
        return;

    // The total row adds the rows left as their cells show them; when fewer
    // rows go than stay, the total less the rows taken out is the same sum.
    FlexGridModel *model = grdData->gridModel();
    const int cols = grdData->cols();
    const auto cellValue = [&](int r, int c, const QString &text) {
        return grdData->hasCellValue(r, c) ? grdData->cellMoney(r, c) : cellFigure(text);
    };
    QVector<int> totalCols;
    QVector<Money> sums;
    const bool lessRemoved = removed < kept.size() - 1;
    if (total > 0) {
        for (int c = 1; c < cols; ++c)
            if (grdData->fixedAlignment(c) == 7 && !grdData->textMatrix(total, c).trimmed().isEmpty())
                totalCols << c;
        sums.resize(totalCols.size());
        if (lessRemoved) {
            for (int i = 0; i < totalCols.size(); ++i)
                sums[i] = grdData->cellMoney(total, totalCols.at(i));
            for (int r = 1, k = 0; r < oldRows; ++r) {
                if (k < kept.size() && kept.at(k) == r) {
                    ++k;
                    continue;
                }
                for (int i = 0; i < totalCols.size(); ++i)
                    sums[i] -= cellValue(r, totalCols.at(i), model->text(r, totalCols.at(i)));
            }
        }
    }

    // The rows left are laid in again at once, in their order, with their
    // kept values and colours: removing them one by one would move every row
    // after each one removed.
    int newTotal = -1;
    for (int i = 0; i < kept.size(); ++i) {
        const int r = kept.at(i);
        if (r == total)
            newTotal = i + 1;
        else if (!lessRemoved)
            for (int k = 0; k < totalCols.size(); ++k)
                sums[k] += cellValue(r, totalCols.at(k), model->text(r, totalCols.at(k)));
    }

    grdData->setRedraw(false);
    if (kept.isEmpty()) {
        // With no total row, one empty row stands for no rows.
        model->setBlankRow();
    } else {
        model->keepRows(kept);
    }
    for (int k = 0; k < totalCols.size(); ++k) {
        const Money sum = sums.at(k).rounded(2);
        grdData->setCellMoney(newTotal, totalCols.at(k), sum.isZero() ? Money() : sum, 2);
    }
    grdData->setRedraw(true);
    applyMerge();
}

// Equal neighbouring cells of the merge columns share one cell; a column
// merges only inside the runs of the merge columns left of it, and the total
// row never merges.
void frmReport::applyMerge()
{
    grdData->clearSpans();
    if (m_merge.isEmpty() || recordCount() == 0)
        return;
    QVector<int> cols;
    for (int c = 1; c < grdData->cols(); ++c)
        if (m_merge.contains(grdData->textMatrix(0, c).trimmed()))
            cols << c;
    const int total = totalRow();
    QVector<int> rows;
    rows.reserve(grdData->rows());
    for (int r = 1; r < grdData->rows(); ++r)
        if (r != total)
            rows << r;
    const FlexGridModel *model = grdData->gridModel();
    QVector<bool> starts(grdData->rows() + 1, false);
    for (int c : cols) {
        int first = 0;
        QString runText = rows.isEmpty() ? QString() : model->text(rows.first(), c);
        for (int i = 1; i <= rows.size(); ++i) {
            QString text;
            bool breaks = i == rows.size() || rows[i] != rows[i - 1] + 1 || starts[rows[i]];
            if (!breaks) {
                text = model->text(rows[i], c);
                breaks = text.isEmpty() || text != runText;
            }
            if (!breaks)
                continue;
            if (i - first > 1)
                grdData->setSpan(rows[first] - 1, c, i - first, 1);
            if (i < rows.size()) {
                starts[rows[i]] = true;
                runText = text.isNull() ? model->text(rows[i], c) : text;
            }
            first = i;
        }
    }
}

// ---------------------------------------------------------------- the filter and the tool bar

void frmReport::cmdField_Click()
{
    const ReportKinds::Kind *k = ReportKinds::find(m_kind);
    if (!k)
        return;
    std::optional<FilterTerm> term = readCondition();
    if (!term)
        return;
    QVector<FilterTerm> terms = filterTerms();
    QString text = filterText();
    if (!terms.isEmpty()) {
        term->joiner = QStringLiteral("And");
        text += QStringLiteral(" And ") + term->text;
    } else {
        text = term->text;
    }
    terms << *term;

    if (k->road == FilterRoad::Server) {
        // Every condition in force goes into the kind's query, with the stock choice.
        ReportKinds::KindFilter filter;
        filter.condition = filterCondition(terms, filter.args);
        filter.stock = stockChoice();
        if (!runKind(filter, queryKindText()))
            return;
    } else {
        const QString typed = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
        FilterGridRows(term->numeric ? 1 : 0, term->relation, typed);
    }
    setFilterInForce(terms, text);
    if (grdData->rows() > 1)
        grdData->setRow(1);
    grdData->setFocus();
}

void frmReport::output(int mode)
{
    const ReportKinds::Kind *k = ReportKinds::find(m_kind);
    if (!k)
        return;
    const KindText source = mode == 5 ? k->exportText : k->printText;
    if (source == KindText::NoOutput)
        return;
    modReport::Call call;
    call.mode = mode;
    call.kind = m_kind;
    call.caption = windowTitle();
    call.rs = shownRows();
    // The range the rows shown were read for, whatever the pickers show now.
    call.start = rowsStart().toString(QString::fromLatin1(kDateTimeFormat));
    call.end = rowsEnd().toString(QString::fromLatin1(kDateTimeFormat));
    call.allUnits = true;
    call.kindText = outputKindText(source);
    modReport::callRoutine(call);
}

void frmReport::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        if (key == QLatin1String("Refresh"))
            QueryReport();
        else if (key == QLatin1String("Exit"))
            close();
        else if (key == QLatin1String("Preview"))
            output(3);
        else if (key == QLatin1String("Print"))
            output(4);
        else if (key == QLatin1String("OutPut"))
            output(5);
    } catch (const std::exception &) {
    }
}

bool frmReport::eventFilter(QObject *watched, QEvent *event)
{
    // A key in a picker queries nothing here.
    if ((watched == dtpStart || watched == dtpEnd) && event->type() == QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    return ReportQueryWindow::eventFilter(watched, event);
}
