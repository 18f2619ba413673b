/*
 * Sums what left the stock rooms on branch transfers and lets the user narrow it by room or drug.
 * Both query methods end in filteredQuery, which reads the pickers itself and turns a condition on
 * the result's columns into one on the bills before FdReportViews builds the statement. The
 * constructor takes the filter button and the Return key away from the inherited handler, so that
 * cmdFieldClick decides first what a chosen field leads to.
 */
#include "FrmFdTransBd.h"
#include "Connection.h"
#include "FdReportViews.h"
#include "FdSalePrint.h"
#include "Globals.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char *const PickerFormat = "yyyy-MM-dd HH:mm:ss";

// The result's filterable columns and the bill columns they stand for.
const QList<QPair<QString, QString>> &filterColumns()
{
    static const QList<QPair<QString, QString>> cols{{QStringLiteral("库房编号"), QStringLiteral("a.FromStockID")},
                                                     {QStringLiteral("药品编码"), QStringLiteral("b.MediID")}};
    return cols;
}
}

FrmFdTransBd::FrmFdTransBd(QWidget *parent) : FdReportWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdTransBd"));
    for (QDateTimeEdit *p : {dtpStart, dtpEnd})
        p->setDisplayFormat(QString::fromLatin1(PickerFormat));
    // The inherited connections go first: left in place, one click would run the old handler and
    // the new one, and a disconnect after the connects would remove the new ones as well.
    disconnect(cmdField, nullptr, this, nullptr);
    disconnect(txtValue, &QLineEdit::returnPressed, this, nullptr);
    connect(cmdField, &QPushButton::clicked, this, [this] { cmdFieldClick(); });
    connect(txtValue, &QLineEdit::returnPressed, this, [this] { cmdFieldClick(); });
    LoadForm();
}

FrmFdTransBd::~FrmFdTransBd() = default;

QString FrmFdTransBd::caption() const
{
    return QStringLiteral("分店出库变动报表");
}

ReportQueryWindow::BaseQuery FrmFdTransBd::baseQuery(const QDateTime &, const QDateTime &) const
{
    // The dates are left empty because filteredQuery ignores the ones it is given; an empty
    // condition passes through its replacement unchanged.
    return filteredQuery(QDateTime(), QDateTime(), QString(), {});
}

ReportQueryWindow::BaseQuery FrmFdTransBd::filteredQuery(const QDateTime &, const QDateTime &, const QString &condition,
                                                        const QVariantList &conditionArgs) const
{
    // The skeleton's condition names the result's columns; the bills are
    // narrowed before they are summed, so it is put on their own columns.
    QString onBills = condition;
    // Only the column names change, so the question marks and conditionArgs keep their order: a
    // test on the quoted 药品编码 becomes the same test on b.MediID.
    for (const auto &col : filterColumns())
        onBills.replace(Dialect::quoteIdent(col.first), col.second);
    // The pickers' own values, both bounds in: a bill at the start or within
    // the end second is counted.
    const FdReportViews::Statement s =
        FdReportViews::transBd(dtpStart->dateTime(), dtpEnd->dateTime(), onBills, conditionArgs);
    BaseQuery q;
    q.sql = s.sql;
    q.args = s.args;
    q.orderBy = QStringLiteral("库房编号, 药品编码");
    return q;
}

void FrmFdTransBd::cmdFieldClick()
{
    const QString field = cboField->currentText();
    const bool known = std::any_of(filterColumns().begin(), filterColumns().end(),
                                   [&](const auto &col) { return col.first == field; });
    // An empty field or no chosen operator also goes to the inherited handler; only another field
    // with an operator chosen is dealt with below.
    if (known || field.isEmpty() || cboCondition->currentIndex() < 0) {
        cmdField_Click();
        return;
    }
    // Another field gives no condition.
    if (ChkAnd->isChecked() || ChkOr->isChecked())
        return;
    // The filter bar is reset only when runShown returns true; otherwise it stays as the user set
    // it.
    if (runShown(dtpStart->dateTime(), dtpEnd->dateTime(), {})) {
        ResetFilter();
        ShowRecordCount();
    }
}

QVector<ReportQueryWindow::WidthRule> FrmFdTransBd::widthRules() const
{
    return transferWidthRules();
}

QStringList FrmFdTransBd::hiddenNames() const
{
    return transferHiddenNames();
}

QStringList FrmFdTransBd::hiddenPrefixes() const
{
    return {QStringLiteral("助记符")};
}

QStringList FrmFdTransBd::moneyColumns() const
{
    return FdReportViews::transBdMoney();
}

void FrmFdTransBd::PrintReport(const QString &ShowType)
{
    const FdSalePrint::Layout layout{"", "RptFdTransBd", "分店出库变动报表", false};
    const QString start = rowsStart().toString(QString::fromLatin1(PickerFormat)).trimmed();
    const QString end = rowsEnd().toString(QString::fromLatin1(PickerFormat)).trimmed();
    show(this, FdSalePrint::build(layout, recordset(), start, end, gSysPara.ShopName), ShowType);
}
