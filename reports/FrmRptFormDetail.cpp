/*
 * Shows the documents of one kind in an upper grid and the lines of a chosen one in a lower grid,
 * and sends a reprint to the routine for its number's prefix. ShowReportDetail opens a window by
 * key, and the factory in registerWindows describes the kind and calls InitForm, which runs the
 * first query. RefreshData fills m_list and m_shown; cmdField_Click then cuts m_shown down in
 * memory and refills the grid, so grid row r is m_shown row r - 1. ShowDetail leaves the document
 * number in the print button's Tag, where CmdDetailPrint_Click picks it up.
 */
#include "FrmRptFormDetail.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DocListServer.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "RowField.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"
#include "modFunction.h"
#include "modReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
// Serves both as the registered family name and as the first part of each window's key and object
// name, as in "ShowReportDetail:1601".
const QString Family = QStringLiteral("ShowReportDetail");
const QString Module = QStringLiteral("modReprot");
const QString LedgerMemo = QStringLiteral("MX");
// 800 twips at 15 twips a pixel.
constexpr int MinGridPixels = 800 / 15 + 1;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

bool containsAny(const QString &name, std::initializer_list<const char *> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char *p) { return name.contains(QString::fromUtf8(p)); });
}

// The common text form of a cell for narrowing and row lookup. Null and invalid values become
// empty text, so they compare equal to a blank cell, and surrounding blanks never decide a match.
QString textOf(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(4);
    return v.toString().trimmed();
}

// The checker column of a document by its number's prefix; empty when the
// document cannot be printed from the list.
QString checkerColumn(const QString &no)
{
    static const QStringList checked{QStringLiteral("OF"), QStringLiteral("JH"), QStringLiteral("TH"),
                                     QStringLiteral("BO"), QStringLiteral("BS"), QStringLiteral("BT"),
                                     QStringLiteral("DB"), QStringLiteral("JK"), QStringLiteral("BJ")};
    // A number such as "OF202612141000000110" is judged by "OF" alone, which leads to the column
    // 复核.
    const QString prefix = no.left(2);
    if (checked.contains(prefix))
        return QStringLiteral("复核");
    if (prefix == QLatin1String("JM") || prefix == QLatin1String("BM"))
        return QStringLiteral("复核人");
    if (prefix == QLatin1String("SF") || prefix == QLatin1String("ST"))
        return QStringLiteral("开票");
    return QString();
}
}

// ================================================================ the routines

bool GetReportDetail(int mode, int kind, QStringList &vMerge, QString &mCaption, bool &byDate, RowSet &rs,
                     const QDateTime &start, const QDateTime &end)
{
    if (mode < 1 || mode > 4) {
        Msg::box(QStringLiteral("非法打印命令！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    try {
        // Built before the mode is looked at, so mode 1 also refuses an unknown kind, which shows
        // as an empty statement.
        const DocListServer::Statement list = DocListServer::GetDocListSql(kind, start, end);
        if (list.isEmpty()) {
            Msg::box(QStringLiteral("报表信息错误！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            return false;
        }
        switch (mode) {
        case 1:
            mCaption = DocListServer::caption(kind);
            byDate = true;
            vMerge = DocListServer::mergeList(kind);
            return true;
        case 2:
            // Assigned only once the query has returned, so an error leaves the caller's rows as
            // they were.
            rs = DocListServer::run(conn(), list);
            return true;
        default:
            return false;
        }
    } catch (const DbError &e) {
        // Caught ahead of the general handler so that the error number is logged with the text.
        // Both handlers fall through to the same false.
        WriteErrLog(Module, QStringLiteral("GetReportDetail"), e.numberAndText());
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("GetReportDetail"), QString::fromUtf8(e.what()));
    }
    return false;
}

void ShowReportDetail(int kind)
{
    // Kind 1601 gives the key "ShowReportDetail:1601"; the functions given to addFamily turn the
    // part after the colon back into a number.
    WindowRegistry::open(Family + QLatin1Char(':') + QString::number(kind));
}

void FrmRptFormDetail::registerWindows()
{
    WindowRegistry::addFamily(
        Family,
        [](const QString &argument) -> QWidget * {
            bool ok = false;
            const int kind = argument.toInt(&ok);
            if (!ok)
                return nullptr;
            try {
                QStringList merge;
                QString caption;
                bool byDate = true;
                RowSet none;
                // Mode 1 only describes the kind and runs no list query, so empty dates will do
                // and the row set stays unused.
                if (!GetReportDetail(1, kind, merge, caption, byDate, none, {}, {}))
                    return nullptr;
                auto *w = new FrmRptFormDetail;
                // Each kind has a window of its own, also where two kinds share a caption.
                w->setObjectName(Family + QLatin1Char(':') + QString::number(kind));
                // InitForm reports nothing back: if its query fails, the window is still returned,
                // with no rows laid out.
                w->InitForm(kind, caption, byDate, merge);
                return w;
            } catch (const std::exception &e) {
                WriteErrLog(Module, QStringLiteral("ShowReportDetail"), QString::fromUtf8(e.what()));
                return nullptr;
            }
        },
        [](const QString &argument) {
            bool ok = false;
            const int kind = argument.toInt(&ok);
            return ok && DocListServer::isKind(kind);
        },
        // A list already open comes forward maximised, with its range and
        // rows, whichever road opens it.
        modReport::showMaximised);
}

// ================================================================ the window

FrmRptFormDetail::FrmRptFormDetail(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("FrmRptFormDetail"));
    setWindowTitle(QStringLiteral("XXX明细报表"));
    // The list narrows in place with one condition after another.
    ChkAnd->hide();
    ChkOr->hide();
    sbFoot->hide();

    // Relies on the base constructor having already set a QVBoxLayout that holds grdData;
    // everything below rearranges that layout.
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    // Taken before grdData is removed, so that the splitter can be put in the very place the grid
    // had.
    const int at = outer->indexOf(grdData);
    outer->removeWidget(grdData);

    ImgLine = new QSplitter(Qt::Vertical, this);
    ImgLine->setObjectName(QStringLiteral("ImgLine"));
    ImgLine->setChildrenCollapsible(false);
    ImgLine->setHandleWidth(4);
    grdData->setParent(ImgLine);
    // Integer division makes the minimum 800 / 15 + 1 = 53 + 1 = 54 pixels, which is 810 twips and
    // so not below 800. With collapsing switched off, dragging the handle cannot hide the grid.
    grdData->setMinimumHeight(MinGridPixels);
    ImgLine->addWidget(grdData);

    auto *lower = new QWidget(ImgLine);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    FraDetail = new QFrame(lower);
    FraDetail->setObjectName(QStringLiteral("FraDetail"));
    FraDetail->setFrameShape(QFrame::StyledPanel);
    auto *fra = new QHBoxLayout(FraDetail);
    fra->setContentsMargins(6, 2, 6, 2);
    LblFromNo = new QLabel(QStringLiteral("业务单号："), FraDetail);
    LblFromNo->setObjectName(QStringLiteral("LblFromNo"));
    LblFromNo->setMinimumWidth(260);
    CmdDetailPrint = new QPushButton(QStringLiteral("打印(&P)"), FraDetail);
    CmdDetailPrint->setObjectName(QStringLiteral("CmdDetailPrint"));
    // Stays disabled until ShowDetail has loaded lines for a document that TestCheck accepts.
    CmdDetailPrint->setEnabled(false);
    LblmFormNo = new QLabel(FraDetail);
    LblmFormNo->setObjectName(QStringLiteral("LblmFormNo"));
    LblmFormNo->setVisible(false);
    fra->addWidget(LblFromNo);
    fra->addStretch(1);
    fra->addWidget(CmdDetailPrint);
    lowerLayout->addWidget(FraDetail);
    grdDataDetail = new FlexGrid(lower);
    grdDataDetail->setObjectName(QStringLiteral("grdDataDetail"));
    grdDataDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDataDetail->setMinimumHeight(MinGridPixels);
    lowerLayout->addWidget(grdDataDetail, 1);
    ImgLine->addWidget(lower);
    ImgLine->setStretchFactor(0, 1);
    ImgLine->setStretchFactor(1, 1);
    outer->insertWidget(at, ImgLine, 1);

    // A double-click on the list shows the row's document; it does not sort.
    disconnect(grdData, &FlexGrid::DblClick, this, nullptr);
    // Has to come after the disconnect, which drops every DblClick connection to this window and
    // would take this one along.
    connect(grdData, &FlexGrid::DblClick, this, [this] { listDblClick(); });
    // Enter on a row shows its document as a double-click does.
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &keyAscii) {
        if (keyAscii != 13)
            return;
        // The key code is a reference, so the zero goes back to the grid and marks the Enter as
        // used up.
        keyAscii = 0;
        listDblClick();
    });
    connect(CmdDetailPrint, &QPushButton::clicked, this, [this] { CmdDetailPrint_Click(); });
}

// The members are set first because caption() and baseQuery() answer from them. queryOnLoad() is
// false for this window, so the first query is the RefreshData call below, after the start time
// has been put to midnight.
void FrmRptFormDetail::InitForm(int reportNo, const QString &caption, bool byDate, const QStringList &merge)
{
    m_reportNo = reportNo;
    m_caption = caption;
    m_byDate = byDate;
    m_merge = merge;
    fraDate->setEnabled(byDate);
    SetGridStyle(grdDataDetail);
    LoadForm();
    // The list opens on the whole server day: a bill stamped at midnight
    // belongs to it (the range is not widened when it is queried).
    dtpStart->setTime(QTime(0, 0, 0));
    // Column layout and field list are both built from the rows just read, so a refused query
    // skips them.
    if (RefreshData()) {
        SetGridCols();
        FillFieldList();
    }
}

// Gives the same statement as mode 2 of GetReportDetail, with no separate sort order.
ReportQueryWindow::BaseQuery FrmRptFormDetail::baseQuery(const QDateTime &start, const QDateTime &end) const
{
    const DocListServer::Statement s = DocListServer::GetDocListSql(m_reportNo, start, end);
    return {s.sql, s.args, QString()};
}

bool FrmRptFormDetail::RefreshData()
{
    SetHourglass(true);
    RowSet rs;
    QStringList merge;
    QString caption;
    bool byDate = true;
    // The pickers' own times: the list is not widened to whole days.
    if (!GetReportDetail(2, m_reportNo, merge, caption, byDate, rs, dtpStart->dateTime(), dtpEnd->dateTime())) {
        SetHourglass(false);
        return false;
    }
    // The three narrowing members are reset together: m_shown starts again from all rows, and an
    // empty m_narrow lets the next condition stand without a leading And. The copies are taken
    // before rs is moved into showRows.
    m_list = rs;
    m_shown = rs;
    m_narrow.clear();
    showRows(std::move(rs));
    // Only an empty list clears the lower grid; otherwise the detail shown before the query stays,
    // along with its print button.
    if (m_list.isEmpty())
        clearDetail();
    SetRowNo(grdDataDetail, true);
    ResetFilter();
    SetHourglass(false);
    return true;
}

// With the Tag emptied as well, CmdDetailPrint_Click finds no prefix and prints nothing.
void FrmRptFormDetail::clearDetail()
{
    grdDataDetail->setRows(0);
    grdDataDetail->setCols(0);
    CmdDetailPrint->setEnabled(false);
    CmdDetailPrint->setProperty("Tag", QString());
    LblFromNo->setText(QString());
    LblmFormNo->setText(QString());
}

QStringList FrmRptFormDetail::fieldsLeftOut() const
{
    QStringList out = ReportQueryWindow::fieldsLeftOut();
    // 期 alone covers 日期 as well as any other name with that character, so date columns are not
    // offered for narrowing. MediID is matched in any letter case.
    for (const QString &name : recordset().columns())
        if (name.contains(QStringLiteral("时间")) || name.contains(QStringLiteral("期"))
            || name.toUpper() == QLatin1String("MEDIID"))
            out << name;
    return out;
}

void FrmRptFormDetail::SetGridCols()
{
    const RowSet &rs = recordset();
    const QStringList &cols = rs.columns();
    grdData->setRedraw(false);
    // One column more than the rows have, for the sequence number in column 0. Grid column i
    // therefore shows field i - 1 throughout.
    grdData->setCols(static_cast<int>(cols.size()) + 1);
    grdData->setColWidth(0, 600);
    grdData->setTextMatrix(0, 0, QStringLiteral("序号"));
    const bool retail = gVersion.Edition == 0;
    const bool retailOrWholesale = gVersion.Edition == 0 || gVersion.Edition == 1;
    for (int i = 1; i <= cols.size(); ++i) {
        const QString &name = cols.at(i - 1);
        grdData->setTextMatrix(0, i, name);
        int align = IsNumericField(rs, i - 1) ? 7 : 1;
        if (name == QLatin1String("毛利率"))
            align = 4;
        grdData->setColAlignment(i, align);
        grdData->setFixedAlignment(i, align);

        // The fallback width grows with the name's byte length. In the chain below the first match
        // wins: 包装数量 gets 1200 through 数量 and never reaches the 800 for 包装.
        int width = GetByteLen(name) * 200;
        if (name.contains(QStringLiteral("单号")))
            width = 1600;
        else if (containsAny(name, {"单价", "数量", "金额"}))
            width = 1200;
        else if (name.contains(QStringLiteral("药品类别")))
            width = 1800;
        else if (name.contains(QStringLiteral("店内码")))
            width = 800;
        else if (containsAny(name, {"厂家", "药品名称"}))
            width = 1800;
        else if (containsAny(name, {"包装", "单位"}))
            width = 800;
        // An order's number (进货订单, 批发订单) shows whole, as the bill-number
        // columns do.
        if (name.endsWith(QStringLiteral("订单")))
            width = std::max(width, pixelsToTwipsX(grdData->fontMetrics().horizontalAdvance(
                                                       QStringLiteral("OF202612141000000110")) + 12));

        const QString up = name.toUpper();
        // The rules below can only set this flag, never clear it, so their order does not matter.
        bool hidden = false;
        // Edition 0 hides wholesale columns, except those whose name contains 销售批发.
        if (retail && containsAny(name, {"批发", "批价"}) && !name.contains(QStringLiteral("销售批发")))
            hidden = true;
        if (retailOrWholesale && (name == QLatin1String("合计成本金额") || name == QLatin1String("合计销售金额")))
            hidden = true;
        if (up == QLatin1String("UNITNAME") || up == QLatin1String("CLSNAME") || up == QLatin1String("FACNAME")
            || up == QLatin1String("MEDIID"))
            hidden = true;
        // Matching by prefix also catches numbered names such as 药品助记符1. 药品助记符 needs its own entry
        // because it does not begin with 助记符.
        for (const char *p : {"助记符", "药品助记符", "供货商助记符", "生产厂商助记符", "客户助记符", "批发客户助记符"})
            if (name.startsWith(QString::fromUtf8(p)))
                hidden = true;
        // A hidden column gets width 0 but keeps its place, so column numbers still match the
        // fields, and TestCheck can read a column the user does not see.
        grdData->setColWidth(i, hidden ? 0 : width);
    }
    grdData->setRedraw(true);
}

// ---------------------------------------------------------------- narrowing

void FrmRptFormDetail::cmdField_Click()
{
    const QString field = cboField->currentText();
    // The list index is used directly as the relation, so the entries of cboCondition must stand
    // in the order of the relation values.
    const int relation = cboCondition->currentIndex();
    if (field.isEmpty() || relation < Equal || relation > Contains)
        return;
    const int item = cboField->findText(field, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int column = static_cast<int>(m_shown.columns().indexOf(field));
    if (item < 0 || column < 0)
        return;
    // Each field entry carries a non-zero item data when its column is numeric, which decides
    // between comparing as Money and as text.
    const bool numeric = cboField->itemData(item).toInt() != 0;
    QString value = txtValue->text();
    // A single blank stands for empty text: with Equal on a text field it keeps the cells that are
    // blank or null.
    if (value == QLatin1String(" "))
        value.clear();
    std::optional<Money> number;
    // Contains looks at the cell's text even in a numeric column, so it needs no valid number. For
    // the other relations, number is sure to be set once this block is passed.
    if (numeric && relation != Contains) {
        number = Money::parse(value.trimmed());
        if (!number) {
            Msg::box(QStringLiteral("请输入一个数字！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
            txtValue->setFocus();
            return;
        }
    }
    // The rows are picked by the keeps function, not by this text, which serves to recognise a
    // repeat and to record the filter in force.
    const QString condition = QLatin1Char('[') + field + QStringLiteral("] ") + relationOperator(relation)
        + (relation == Contains ? QStringLiteral(" '%") + value + QStringLiteral("%'")
                                : numeric ? QLatin1Char(' ') + value : QStringLiteral(" '") + value + QLatin1Char('\''));
    // Matches when this is the only condition in force, so pressing the button twice does not list
    // it twice.
    if (m_narrow == condition)
        return;
    if (m_shown.isEmpty())
        return;

    const auto keeps = [&](const QVariant &cell) {
        if (relation == Contains)
            return textOf(cell).contains(value, Qt::CaseInsensitive);
        int k = 0;
        if (numeric) {
            const Money m = moneyOfValue(cell);
            // Worked out with the less-than operator alone: neither side smaller means equal,
            // giving -1, 0 or 1 as the text branch does.
            k = m < *number ? -1 : (*number < m ? 1 : 0);
        } else {
            // This comparison is case-sensitive, while Contains above ignores case.
            k = textOf(cell).compare(value);
            k = k < 0 ? -1 : (k > 0 ? 1 : 0);
        }
        switch (relation) {
        case Equal: return k == 0;
        case Greater: return k > 0;
        case GreaterEqual: return k >= 0;
        case Less: return k < 0;
        case LessEqual: return k <= 0;
        case NotEqual: return k != 0;
        default: return false;
        }
    };
    // The kept rows are collected apart because m_shown is still being read; it is replaced only
    // after the loop.
    QVector<QVector<QVariant>> kept;
    for (int r = 0; r < m_shown.count(); ++r)
        if (keeps(m_shown.value(r, column)))
            kept << m_shown.row(r);
    m_shown = RowSet(m_shown.columns(), std::move(kept));
    // The total row sums the rows kept; no row left leaves the header and one empty row.
    grdData->setRedraw(false);
    FillGridByRs(grdData, m_shown, 1, 1, QString(), QString());
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
    // Conditions add up: A followed by B is recorded as "A And B", as the rows now satisfy both.
    m_narrow = m_narrow.isEmpty() ? condition : m_narrow + QStringLiteral(" And ") + condition;
    setFilterInForce({}, m_narrow);
}

// ---------------------------------------------------------------- the detail

void FrmRptFormDetail::listDblClick()
{
    const int r = grdData->row();
    // Only a listed document opens its lines: not the total row, not the empty row.
    if (r < 1 || r > m_shown.count())
        return;
    // Column 1 holds the list's first field: the document number, or the drug in list 1601.
    const QString formNo = grdData->textMatrix(r, 1).trimmed();
    if (formNo.isEmpty())
        return;
    ShowDetail(formNo, r, m_reportNo == 1601 ? LedgerMemo : QString());
}

// For a ledger the second key is column 1 again and the pickers' range applies. For a document it
// is column 2, and invalid dates ask for its lines without a range.
void FrmRptFormDetail::ShowDetail(const QString &FormNo, int mRow, const QString &sMemo)
{
    try {
        const bool ledger = sMemo == LedgerMemo;
        const QString no2 = grdData->textMatrix(mRow, ledger ? 1 : 2);
        const DocListServer::Statement s = ledger
            ? DocListServer::GetDocDetailSql(FormNo, no2, dtpStart->dateTime(), dtpEnd->dateTime(), true)
            : DocListServer::GetDocDetailSql(FormNo, no2, QDateTime(), QDateTime(), false);
        if (s.isEmpty())
            return;
        // Runs before any control is touched, so a failing query leaves grid, labels and print
        // button still matching one another.
        const RowSet rs = DocListServer::run(conn(), s);
        // A document (or drug) without lines shows none: never the lines of
        // the one chosen before under its name.
        CmdDetailPrint->setEnabled(!rs.isEmpty() && !ledger && TestCheck(mRow, FormNo));
        // The print button works from this number and not from the selected row, so moving through
        // the list afterwards does not change what is printed.
        CmdDetailPrint->setProperty("Tag", FormNo);
        LblFromNo->setText(QStringLiteral("单号： ") + FormNo);
        LblmFormNo->setText(grdData->textMatrix(mRow, 2).trimmed());
        LblmFormNo->setVisible(false);

        grdDataDetail->setRedraw(false);
        FillGridByRs(grdDataDetail, rs, 1, 1, QStringLiteral("-"), QString());
        // The lines alone: no total row (no row at all without lines).
        grdDataDetail->setRows(rs.count() + 1);
        // Comes after setRows because it numbers the rows up to the grid's row count; earlier it
        // would number the surplus rows too.
        layDetailCols(rs);
        grdDataDetail->setRedraw(true);
    } catch (const std::exception &) {
        // The window keeps the detail it showed.
    }
}

void FrmRptFormDetail::layDetailCols(const RowSet &rs)
{
    const QStringList &cols = rs.columns();
    grdDataDetail->setCols(static_cast<int>(cols.size()) + 1);
    grdDataDetail->setColWidth(0, 600);
    grdDataDetail->setTextMatrix(0, 0, QStringLiteral("序号"));
    for (int i = 1; i <= cols.size(); ++i) {
        const QString &name = cols.at(i - 1);
        grdDataDetail->setTextMatrix(0, i, name);
        const int align = IsNumericField(rs, i - 1) ? 7 : 1;
        grdDataDetail->setColAlignment(i, align);
        grdDataDetail->setFixedAlignment(i, align);
        int width = GetByteLen(name) * 200;
        // The first match decides here too. 价 alone is tested, so 零售价 gets 1200 here, though the
        // list's rule for 单价 would not match it.
        if (name.contains(QStringLiteral("单号")))
            width = 1600;
        else if (containsAny(name, {"价", "数量", "金额"}))
            width = 1200;
        else if (name.contains(QStringLiteral("日期")))
            width = 2000;
        else if (name.contains(QStringLiteral("项")))
            width = 3000;
        grdDataDetail->setColWidth(i, width);
    }
    // Row 0 is the header, so the numbers start at 1; with no lines the loop does not run.
    for (int r = 1; r < grdDataDetail->rows(); ++r)
        grdDataDetail->setTextMatrix(r, 0, QString::number(r));
}

bool FrmRptFormDetail::TestCheck(int mRow, const QString &FormNo) const
{
    // List 1601 opens ledgers of drugs, which have no checker.
    if (m_reportNo == 1601)
        return false;
    const QString column = checkerColumn(FormNo);
    if (column.isEmpty() || mRow < 1 || mRow >= grdData->rows())
        return false;
    // The column is found by its header text, so SetGridCols must have written the headers. A
    // checker column missing from this kind of list means the document may not be printed.
    for (int c = 1; c < grdData->cols(); ++c)
        if (grdData->textMatrix(0, c) == column)
            return !grdData->textMatrix(mRow, c).trimmed().isEmpty();
    return false;
}

QVariant FrmRptFormDetail::listValue(const QString &no, const QString &column) const
{
    const int c = m_shown.columnIndex(column);
    if (c < 0 || m_shown.columns().isEmpty())
        return QVariant();
    // Searches the narrowed rows only: a document filtered out since its detail was opened is no
    // longer found. With several rows of one number, the first answers.
    for (int r = 0; r < m_shown.count(); ++r)
        if (textOf(m_shown.value(r, 0)) == no)
            return m_shown.value(r, c);
    return QVariant();
}

// A missing row or column gives empty text, the same as a blank cell.
QString FrmRptFormDetail::listText(const QString &no, const QString &column) const
{
    return textOf(listValue(no, column));
}

// The prefixes handled here are the same thirteen that checkerColumn knows. A new one needs an
// entry in both: without a checker column the button stays disabled, and without a branch here the
// click does nothing.
void FrmRptFormDetail::CmdDetailPrint_Click()
{
    const QString no = CmdDetailPrint->property("Tag").toString().trimmed();
    const QString prefix = no.left(2);
    if (prefix == QLatin1String("OF"))
        PrintOrderByClass(no);
    else if (prefix == QLatin1String("JH"))
        PrintJHDetail(no);
    else if (prefix == QLatin1String("TH"))
        PrintJHThDetail(no);
    else if (prefix == QLatin1String("DB"))
        PrintTrans(no);
    else if (prefix == QLatin1String("BO"))
        PrintBsOrderByClass(no);
    else if (prefix == QLatin1String("BS"))
        PrintBsDetail(no);
    else if (prefix == QLatin1String("BT"))
        PrintBtDetail(no);
    else if (prefix == QLatin1String("SF"))
        PrintSaleDetail(no, 0);
    else if (prefix == QLatin1String("ST"))
        PrintSaleTH(no, false);
    else if (prefix == QLatin1String("BJ"))
        PrintBatchJK(no);
    else if (prefix == QLatin1String("JK"))
        PrintGhsJk(no);
    else if (prefix == QLatin1String("JM"))
        PrintGhsJkByMedi(no);
    else if (prefix == QLatin1String("BM"))
        PrintClientJkByMedi(no);
}
