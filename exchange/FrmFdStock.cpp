/*
 * Shows the stock lines of one cut-off date, for one store or for all, and prints the rows held in
 * recordset(). The constructor hides the inherited date range, puts a store list and a date picker
 * in its place, and only then calls LoadForm, since the query reads both widgets. baseQuery takes
 * their values anew at each call: the date is a condition in every case, the store's id only when
 * the list does not stand on the entry for all stores.
 */
#include "FrmFdStock.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FdReportViews.h"
#include "FdSalePrint.h"
#include "Globals.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {
const QString AllStores = QStringLiteral("全部分店");
}

FrmFdStock::FrmFdStock(QWidget *parent) : FdReportWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdStock"));
    // A store and one cut-off date take the place of the range.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(dtpStart), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(dtpEnd)})
        w->hide();
    Label7 = new QLabel(QStringLiteral("选择分店:"), fraDate);
    Label7->setObjectName(QStringLiteral("Label7"));
    cboFdInfo = new QComboBox(fraDate);
    cboFdInfo->setObjectName(QStringLiteral("cboFdInfo"));
    cboFdInfo->setMinimumContentsLength(14);
    LabelDate = new QLabel(QStringLiteral("截止日期:"), fraDate);
    LabelDate->setObjectName(QStringLiteral("Label1"));
    DtpDate = new QDateEdit(QDate::currentDate(), fraDate);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpDate->setCalendarPopup(true);
    if (auto *row = qobject_cast<QHBoxLayout *>(fraDate->layout()))
        for (QWidget *w : {static_cast<QWidget *>(Label7), static_cast<QWidget *>(cboFdInfo),
                           static_cast<QWidget *>(LabelDate), static_cast<QWidget *>(DtpDate)})
            row->addWidget(w);

    try {
        // Every store, the head office too, each item keeping its store's id:
        // an item's text cannot tell an id holding "-" from the name after it.
        ResetDataEnvRs();
        const RowSet stores = DataEnv::instance().open(QStringLiteral("Fdinfo"), {QStringLiteral("")});
        FillCboByRs(cboFdInfo, stores, QStringLiteral("fdID"), QStringLiteral("fdName"), AllStores);
        // Item 0 is the entry for all stores, so the store in row r sits at item r + 1: the first
        // store, row 0, gets its id on item 1.
        for (int r = 0; r < stores.count(); ++r)
            cboFdInfo->setItemData(r + 1, stores.text(r, QStringLiteral("fdID")).trimmed());
    } catch (const DbError &e) {
        // A failed lookup is logged and the window still opens, without the ids that were not yet
        // set.
        WriteErrLog(QStringLiteral("FrmFdStock"), QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    // No item is chosen at first, on the failure path too. The current text is then empty, so
    // allStores() is false and storeId() is empty: the lines of all stores come only after 全部分店 is
    // picked.
    cboFdInfo->setCurrentIndex(-1);
    LoadForm();
}

FrmFdStock::~FrmFdStock() = default;

QString FrmFdStock::caption() const
{
    return QStringLiteral("分店库存管理");
}

bool FrmFdStock::allStores() const
{
    return cboFdInfo->currentText().trimmed() == AllStores;
}

QString FrmFdStock::storeId() const
{
    // Looks the item up by the text shown. findText gives -1 for no match and item 0 is 全部分店, so
    // both yield an empty id; a store at item 3 yields the id kept there.
    const int item = cboFdInfo->findText(cboFdInfo->currentText());
    return item > 0 ? cboFdInfo->itemData(item).toString() : QString();
}

ReportQueryWindow::BaseQuery FrmFdStock::baseQuery(const QDateTime &, const QDateTime &) const
{
    BaseQuery q;
    q.sql = QStringLiteral("SELECT * FROM VBrowFdStock WHERE 截止日期 = ?");
    // The arguments must follow the order of the question marks: the date first, then the store's
    // id if that condition is added.
    q.args << DtpDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (!allStores()) {
        q.sql += QStringLiteral(" AND 分店编号 = ?");
        q.args << storeId();
    }
    // The id follows the name so that the lines of two stores with one name do not mix.
    q.orderBy = QStringLiteral("分店名称, 分店编号, 货位名称, 药品编码");
    return q;
}

QVector<ReportQueryWindow::WidthRule> FrmFdStock::widthRules() const
{
    return {{{QStringLiteral("调拨单号")}, 1300},
            {{QStringLiteral("源库房"), QStringLiteral("目的库房")}, 1000},
            {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
            {{QStringLiteral("单位")}, 500},
            {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
            {{QStringLiteral("调拨时间")}, 1600},
            {{QStringLiteral("药品助记符1"), QStringLiteral("药品助记符2"), QStringLiteral("药品助记符3")}, 0}};
}

QStringList FrmFdStock::hiddenNames() const
{
    return {QStringLiteral("UNITNAME"),    QStringLiteral("CLSNAME"),   QStringLiteral("FACNAME"),
            QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")};
}

QStringList FrmFdStock::hiddenPrefixes() const
{
    return {QStringLiteral("助记符")};
}

QStringList FrmFdStock::moneyColumns() const
{
    return FdReportViews::stockMoney();
}

void FrmFdStock::PrintReport(const QString &ShowType)
{
    const FdSalePrint::Layout layout{"", "RptFdStock", "分店库存报表", false};
    Rpt::Report r = FdSalePrint::build(layout, recordset(), QString(), QString(), GetItemName(cboFdInfo->currentText()));
    r.control(QStringLiteral("lblCondition")).caption.clear();
    // One reading of the clock serves both parts; two readings around midnight could pair the old
    // date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    r.control(QStringLiteral("Lbloption")).caption = QStringLiteral("库存截止日期：")
        + DtpDate->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("   打印时间：")
        + now.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss"));
    show(this, r, ShowType);
}
