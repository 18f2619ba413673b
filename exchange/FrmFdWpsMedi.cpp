/*
 * Shows a branch's undelivered drugs from work tables in which this opening of the window owns the
 * rows marked with windowKey. RefreshData fills those tables for the chosen store and date and
 * then lists the view through the base class. PullBranchStock connects to each chosen branch in
 * turn, reads its stock, writes it to an exchange file and replays that file into the local table;
 * the tool button then calls RefreshData to list the result. Closing the window clears the rows
 * under its key.
 */
#include "FrmFdWpsMedi.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "ExchangeFile.h"
#include "FlexGrid.h"
#include "FrmFdQhReport.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptModel.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

#include <exception>

std::function<void(const Rpt::Report &, const QString &)> FrmFdWpsMedi::onReport;

namespace {
const QString Module = QStringLiteral("FrmFdWpsMedi");
// Serves both as the combo's first entry and as the marker that chosenStore compares the shown
// text with, so both uses must keep the same wording.
const QString AllStores = QStringLiteral("全部分店");
// Names the exchange file as well as the local table that the file is replayed into; its column
// types are read from that table too.
const QString PulledTable = QStringLiteral("StockFdByDetail");

Connection &conn()
{
    return MainConn();
}

// A connection of the pull's own: the shared remote connection keeps
// pointing where the upload and download expect it.
class BranchLink {
public:
    // The connection name is fixed, so two links must not live at once. PullBranchStock keeps to
    // this by creating one link per store in an inner block, which closes it before the next
    // store's turn.
    BranchLink() : m_conn(QStringLiteral("FrmFdWpsMedi_branch")) {}
    ~BranchLink() { m_conn.close(); }
    Connection &conn() { return m_conn; }

private:
    Connection m_conn;
};

// The rows as the grid shows them: without the window's key columns.
RowSet withoutKey(const RowSet &rs)
{
    // Column positions are settled once from the headings, ignoring case, and each row is then
    // copied by those positions. Headings and values therefore stay aligned: with columns A, key,
    // B the kept positions are 0 and 2. The source rows stay untouched, so the grid's own record
    // set keeps its key columns.
    const QStringList key = FdWpsMediServer::keyColumns();
    QVector<int> kept;
    QStringList columns;
    for (int c = 0; c < rs.columns().size(); ++c)
        if (!key.contains(rs.columns().at(c), Qt::CaseInsensitive)) {
            kept << c;
            columns << rs.columns().at(c);
        }
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        row.reserve(kept.size());
        for (int c : kept)
            row << rs.value(r, c);
        rows << row;
    }
    return RowSet(columns, rows);
}
}

FrmFdWpsMedi::FrmFdWpsMedi(QWidget *parent) : ReportQueryWindow(parent)
{
    setObjectName(QStringLiteral("FrmFdWpsMedi"));
    // Must be set before LoadForm below, because baseQuery binds both parts of the key.
    windowKey = FdWpsMediServer::newWindowKey();

    addToolButton(QStringLiteral("Init"), QStringLiteral("导出"), QStringLiteral("Preview"));
    QAction *accept = addToolButton(QStringLiteral("accept"), QStringLiteral("接收"), QStringLiteral("Preview"));
    accept->setToolTip(QStringLiteral("接收分店库存数据"));

    // A store and a cut-off date take the place of the range.
    dtpStart->hide();
    dtpEnd->hide();
    Label2->hide();
    Label1->setText(QStringLiteral("分店库存截止日期:"));
    Label7 = new QLabel(QStringLiteral("选择分店:"), fraDate);
    Label7->setObjectName(QStringLiteral("Label7"));
    cboFdInfo = new QComboBox(fraDate);
    cboFdInfo->setObjectName(QStringLiteral("cboFdInfo"));
    cboFdInfo->setMinimumContentsLength(12);
    DtpDate = new QDateEdit(fraDate);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpDate->setCalendarPopup(true);
    if (auto *row = qobject_cast<QHBoxLayout *>(fraDate->layout())) {
        row->insertWidget(0, Label7);
        row->insertWidget(1, cboFdInfo);
        // Label1's position is looked up after the two inserts in front of it, so it already
        // counts them. Had Label1 stood at 0, it is now at 2 and the date box goes to 3, directly
        // behind its label.
        row->insertWidget(row->indexOf(Label1) + 1, DtpDate);
    }
    pgbJd = new QProgressBar(cbrReport);
    pgbJd->setObjectName(QStringLiteral("pgbJd"));
    pgbJd->setMaximumWidth(160);
    pgbJd->hide();
    lblName = new QLabel(cbrReport);
    lblName->setObjectName(QStringLiteral("lblName"));
    if (auto *strip = cbrReport->layout())
        if (auto *top = qobject_cast<QHBoxLayout *>(strip->itemAt(0)->layout())) {
            top->addWidget(pgbJd);
            top->addWidget(lblName);
        }

    SetFormIcon(this);
    try {
        // FillFdCbo's list without this store, each item keeping its store's
        // code as stored.
        ResetDataEnvRs();
        const RowSet stores = DataEnv::instance().open(QStringLiteral("Fdinfo"), {gShopId});
        FillCboByRs(cboFdInfo, stores, QStringLiteral("fdID"), QStringLiteral("fdName"), AllStores);
        // Item 0 is the entry for all stores, so the store in row r sits at item r + 1: row 0
        // belongs to item 1. The trimmed id kept here is what chosenStore hands out.
        for (int r = 0; r < stores.count(); ++r)
            cboFdInfo->setItemData(r + 1, stores.text(r, QStringLiteral("fdID")).trimmed());
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    // With no item selected chosenStore returns false, so a refresh before the user picks a store
    // lists the view without filling the work tables.
    cboFdInfo->setCurrentIndex(-1);
    DtpDate->setDate(QDate::currentDate());
    LoadForm();
}

FrmFdWpsMedi::~FrmFdWpsMedi() = default;

void FrmFdWpsMedi::showEvent(QShowEvent *e)
{
    ReportQueryWindow::showEvent(e);
    // Maximizing happens at the first showing alone; later showings keep the size the user gave
    // the window.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The call waits for the event loop, after the current show event has been handled. Passing
    // sub as the context object drops the call if the subwindow is destroyed first.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

void FrmFdWpsMedi::closeEvent(QCloseEvent *e)
{
    // The flag is set before the attempt, so a second close event does not clear again, even when
    // the first attempt failed. A database error is logged and does not keep the window open.
    if (!m_cleared) {
        m_cleared = true;
        try {
            FdWpsMediServer::clearWindow(conn(), windowKey);
        } catch (const DbError &err) {
            // Rows left behind belong to this opening alone; nobody else reads them.
            WriteErrLog(Module, QStringLiteral("Form_Unload"), err.text(), &err.dbErrors());
        }
    }
    ReportQueryWindow::closeEvent(e);
}

QString FrmFdWpsMedi::caption() const
{
    return QStringLiteral("分店未配送药品");
}

QStringList FrmFdWpsMedi::moneyColumns() const
{
    return FdWpsMediServer::moneyColumns();
}

QStringList FrmFdWpsMedi::fieldsLeftOut() const
{
    // The base class's own list has to be kept, so the key columns are added to it and do not
    // replace it.
    return ReportQueryWindow::fieldsLeftOut() + FdWpsMediServer::keyColumns();
}

QVector<ReportQueryWindow::WidthRule> FrmFdWpsMedi::widthRules() const
{
    return {{{QStringLiteral("调拨单号")}, 1300},
            {{QStringLiteral("源库房"), QStringLiteral("目的库房")}, 1000},
            {{QStringLiteral("药品编号"), QStringLiteral("药品名称")}, 1300},
            {{QStringLiteral("单位")}, 500},
            {{QStringLiteral("数量"), QStringLiteral("批号")}, 1200},
            {{QStringLiteral("调拨时间")}, 1600},
            {{QStringLiteral("药品助记符1"), QStringLiteral("药品助记符2"), QStringLiteral("药品助记符3")}, 0}};
}

QStringList FrmFdWpsMedi::hiddenNames() const
{
    return QStringList{QStringLiteral("UNITNAME"), QStringLiteral("CLSNAME"),   QStringLiteral("FACNAME"),
                       QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")}
        + FdWpsMediServer::keyColumns();
}

QStringList FrmFdWpsMedi::hiddenPrefixes() const
{
    return {QStringLiteral("助记符")};
}

ReportQueryWindow::BaseQuery FrmFdWpsMedi::baseQuery(const QDateTime &, const QDateTime &) const
{
    BaseQuery q;
    // The range arguments are ignored: store and date were already applied when the work tables
    // were filled. The two key values keep out rows belonging to other openings of this window.
    q.sql = QStringLiteral("SELECT * FROM VbrowStockandFdStocDb WHERE Workstation = ? AND OpenID = ?");
    q.args << windowKey.workstation << windowKey.opening;
    q.orderBy = QStringLiteral("药品编码");
    return q;
}

bool FrmFdWpsMedi::chosenStore(QString &storeId) const
{
    const QString text = cboFdInfo->currentText().trimmed();
    const int item = cboFdInfo->currentIndex();
    // A combo without a selection has index -1, and itemData must not be asked for an item that is
    // not there.
    if (text.isEmpty() || item < 0)
        return false;
    storeId = text == AllStores ? QString() : cboFdInfo->itemData(item).toString();
    // An empty id means every store to the callers. A store item that carries no id is therefore
    // refused here; otherwise choosing it would silently widen the work to all stores.
    return text == AllStores || !storeId.isEmpty();
}

bool FrmFdWpsMedi::RefreshData()
{
    sbFootPanel2->clear();
    QString storeId;
    // Without a chosen store the call is a plain re-read of what the work tables hold for this
    // window.
    const bool fill = chosenStore(storeId);
    if (fill) {
        SetHourglass(true);
        try {
            FdWpsMediServer::fillWorkTables(conn(), windowKey, storeId, DtpDate->date());
        } catch (const DbError &e) {
            // The wait cursor is taken back before the message, and on the normal path below as
            // well, so it does not outlast the filling.
            SetHourglass(false);
            Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
            return false;
        }
        SetHourglass(false);
    }
    if (!ReportQueryWindow::RefreshData())
        return false;
    // Remembered only after both the filling and the listing succeeded. PrintReport titles the
    // page from this text, so changing the combo without refreshing does not put another store's
    // name over the rows shown.
    if (fill)
        m_shownStore = cboFdInfo->currentText();
    return true;
}

void FrmFdWpsMedi::setProgress(const QString &label, int value, int maximum)
{
    lblName->setText(label);
    if (maximum > 0) {
        // The range starts at 1 and the value is raised to at least 1, so a report of 0 out of 5
        // is shown as 1 in a range of 1 to 5. A maximum of 0 takes the other branch and leaves
        // just the label.
        pgbJd->setRange(1, std::max(1, maximum));
        pgbJd->setValue(std::max(1, value));
        pgbJd->show();
    } else {
        pgbJd->hide();
    }
    // Painted at once: the replay runs inside its transaction, where no
    // event may be handled.
    lblName->repaint();
    if (pgbJd->isVisible())
        pgbJd->repaint();
}

void FrmFdWpsMedi::PullBranchStock()
{
    QString storeId;
    if (!chosenStore(storeId)) {
        Msg::box(QStringLiteral("请选择分店信息！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        cboFdInfo->setFocus();
        return;
    }
    // A maximum of 0 shows the text without a bar, as the length of this step is not known.
    setProgress(QStringLiteral("正在删除本地分店库存信息，请等待"), 0, 0);
    try {
        FdWpsMediServer::clearPulled(conn(), windowKey);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("PullBranchStock"), e.text(), &e.dbErrors());
        Msg::box(QStringLiteral("清除数据表失败"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
    }
    QVector<FdWpsMediServer::Store> stores;
    try {
        stores = FdWpsMediServer::pullStores(conn(), storeId, gShopId);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("PullBranchStock"), e.text(), &e.dbErrors());
    }
    // An empty list arises both when no store matched and when the lookup failed; the latter has
    // been logged above, and both end with the same message.
    if (stores.isEmpty()) {
        setProgress(QString(), 0, 0);
        Msg::box(QStringLiteral("分店信息不详，请重新选择！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    const Exchange::Progress progress = [this](const QString &label, int value, int maximum) {
        setProgress(label, value, maximum);
    };
    for (const FdWpsMediServer::Store &s : stores) {
        // The rows are declared outside the block so that they outlive the link: the remote
        // connection is closed before the local replay starts.
        RowSet rows;
        {
            BranchLink link;
            if (!link.conn().open(s.values)) {
                setProgress(QString(), 0, 0);
                Msg::box(QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！"), Msg::OK, Msg::Critical,
                         QStringLiteral("提示"));
                // Leaving here ends the whole pull. Stores handled earlier in the loop have
                // already been through their import, and the remaining ones are not contacted.
                return;
            }
            try {
                rows = FdWpsMediServer::branchStock(link.conn(), windowKey, s.fdId);
            } catch (const DbError &e) {
                setProgress(QString(), 0, 0);
                WriteErrLog(Module, QStringLiteral("PullBranchStock"), e.text(), &e.dbErrors());
                Msg::box(QStringLiteral("分店") + s.fdId + QStringLiteral("的库存数据接收失败！"), Msg::OK, Msg::Critical,
                         QStringLiteral("提示"));
                return;
            }
        }
        // The store's rows go through an exchange file, replayed all or none.
        QString path;
        try {
            path = Exchange::filePath(Exchange::acceptFolder(), PulledTable);
            // The types are taken from the local target table for just the columns the branch
            // delivered, so the file is written in terms of the table it will be replayed into.
            Exchange::WriteExchangeFile(rows, path, s.fdId, Exchange::columnTypes(conn(), PulledTable, rows.columns()));
            Exchange::ImportFileRows(conn(), path, PulledTable, Exchange::ReplayKind::Pull, 0,
                                     QStringLiteral("正在更新本地分店数据库，请等待"), progress);
            QFile::remove(path);
        } catch (const DbError &e) {
            // The file is removed after a failed replay too. The path is still empty if the error
            // came before a file name was obtained.
            if (!path.isEmpty())
                QFile::remove(path);
            setProgress(QString(), 0, 0);
            WriteErrLog(Module, QStringLiteral("PullBranchStock"), e.text(), &e.dbErrors());
            Msg::box(QStringLiteral("分店") + s.fdId + QStringLiteral("的库存数据接收失败！"), Msg::OK, Msg::Critical,
                     QStringLiteral("提示"));
            return;
        }
    }
    setProgress(QString(), 0, 0);
}

void FrmFdWpsMedi::toolButtonClick(const QString &key)
{
    // Errors of the tool bar are not the user's business.
    try {
        if (key == QLatin1String("Init")) {
            ExportToExcel(withoutKey(recordset()));
        } else if (key == QLatin1String("accept")) {
            PullBranchStock();
            // The pull writes tables but does not touch the grid, so the rows are listed
            // afterwards. This also runs when the pull stopped early, since it reports its
            // failures itself and returns nothing.
            RefreshData();
        } else if (key == QLatin1String("Preview") || key == QLatin1String("Print")) {
            PrintReport(key);
        } else if (key == QLatin1String("Refresh")) {
            RefreshData();
        } else if (key == QLatin1String("Exit")) {
            close();
        }
    } catch (const std::exception &) {
    }
}

void FrmFdWpsMedi::PrintReport(const QString &ShowType)
{
    Rpt::Report report;
    try {
        report = FrmFdQhReport::buildListReport(QStringLiteral("RptFdWpsReport"), QStringLiteral("分店未配送药品报表"),
                                                GetItemName(m_shownStore) + QStringLiteral(" 未配送药品报表"),
                                                recordset());
    } catch (const std::exception &e) {
        WriteErrLog(Module, QStringLiteral("PrintReport"), QString::fromUtf8(e.what()));
        return;
    }
    report.caption = windowTitle();
    // A set callback takes the finished report in place of the preview, so no window opens; it
    // also receives ShowType, which the preview call does not.
    if (onReport) {
        onReport(report, ShowType);
        return;
    }
    Rpt::preview(report, true, this);
}
