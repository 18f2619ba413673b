/*
 * Builds the window that compares a branch's sales with its tasks, and runs its query. The
 * constructor creates the controls, lays out an empty grid through Init and fills the store list.
 * After that, the button or Enter in the text box leads to cmdPrint_Click, which turns the inputs
 * into a FdReportViews::TaskQuery and rewrites the grid from the rows returned. Whether gShopId is
 * the head office's decides which stores are listed, what is preselected and how the query is
 * flagged. Positions are computed in layOut, since the window itself has no layout manager.
 */
#include "FrmFdRwSearch.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FdReportViews.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

namespace {
const QString Module = QStringLiteral("FrmFdRwSearch");

// Reads gShopId at each call rather than keeping the answer; any id other than 1000 counts as a
// branch.
bool isHeadOffice()
{
    return gShopId == QLatin1String("1000");
}

// The date is today's at the moment the window is built, so the two pickers start out spanning the
// current day from 00:00:00 to 23:59:59.
QDateTimeEdit *timeBox(const QTime &time, QWidget *parent, const char *name)
{
    auto *box = new QDateTimeEdit(QDateTime(QDate::currentDate(), time), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    box->setCalendarPopup(true);
    return box;
}

// A quantity in its shortest exact form ("3", "2.5"), its value kept beside it.
void setQuantity(FlexGrid *grid, int row, int col, Money quantity)
{
    const QString plain = quantity.toPlainString();
    // The decimals are the characters after the point: "2.5" has length 3 and its point at 1,
    // giving 3 - 1 - 1 = 1, while "3" has no point (-1) and gets 0.
    const int point = static_cast<int>(plain.indexOf(QLatin1Char('.')));
    grid->setCellMoney(row, col, quantity, point < 0 ? 0 : static_cast<int>(plain.size()) - point - 1);
}
}

FrmFdRwSearch::FrmFdRwSearch(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmFdRwSearch"));
    setWindowTitle(QStringLiteral("分店任务查询情况"));

    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    QFont big = lblShopName->font();
    big.setPointSizeF(21.75);
    lblShopName->setFont(big);

    Frame1 = new QGroupBox(QStringLiteral("条件"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    CmbFdInfo = new QComboBox(Frame1);
    CmbFdInfo->setObjectName(QStringLiteral("CmbFdInfo"));
    CmbFdInfo->setMinimumContentsLength(14);
    dtpStart = timeBox(QTime(0, 0, 0), Frame1, "dtpStart");
    dtpEnd = timeBox(QTime(23, 59, 59), Frame1, "dtpEnd");
    TxtMedi = new QLineEdit(Frame1);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    cmdPrint = new QPushButton(QStringLiteral("浏览(&B)"), Frame1);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), Frame1);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));

    auto *cond = new QGridLayout(Frame1);
    cond->addWidget(new QLabel(QStringLiteral("分店名称："), Frame1), 0, 0);
    cond->addWidget(CmbFdInfo, 0, 1);
    cond->addWidget(new QLabel(QStringLiteral("销售时间从"), Frame1), 0, 2);
    cond->addWidget(dtpStart, 0, 3);
    cond->addWidget(new QLabel(QStringLiteral("到"), Frame1), 0, 4);
    cond->addWidget(dtpEnd, 0, 5);
    cond->addWidget(new QLabel(QStringLiteral("查询信息："), Frame1), 1, 0);
    cond->addWidget(TxtMedi, 1, 1, 1, 3);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdPrint, cmdExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    cond->addLayout(buttons, 1, 4, 1, 2, Qt::AlignRight);
    cond->setColumnStretch(6, 1);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(cmdPrint, &QPushButton::clicked, this, &FrmFdRwSearch::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmFdRwSearch::cmdExit_Click);
    TxtMedi->installEventFilter(this);

    CenterForm(this);
    setMinimumSize(twipsToPixelsX(10500), twipsToPixelsY(6200));
    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("分店任务情况查询管理"), lblShopName, true);
    // No layout manages the label, so it must take the size of its text here; layOut reads its
    // height to place the frame beneath it.
    lblShopName->adjustSize();
    Init();
    try {
        // Each item keeps its store's id beside the "id-name" text.
        RowSet stores;
        if (isHeadOffice()) {
            ResetDataEnvRs();
            stores = DataEnv::instance().open(QStringLiteral("Fdinfo"), {gShopId});
        } else {
            // A branch loads only its own row, so its list cannot offer another store.
            stores = MainConn().query(QStringLiteral("SELECT fdid, fdname FROM FdInfo WHERE fdid = ?"),
                                                      {gShopId});
        }
        FillCboByRs(CmbFdInfo, stores, QStringLiteral("fdID"), QStringLiteral("fdName"));
        // Pairs item r with row r, so the list must hold the rows in result order with nothing
        // ahead of them. cmdPrint_Click takes the store id from this data, not from the shown
        // text.
        for (int r = 0; r < stores.count(); ++r)
            CmbFdInfo->setItemData(r, stores.text(r, QStringLiteral("fdID")).trimmed());
    } catch (const DbError &e) {
        // The window still opens when the stores cannot be read; without a selected store,
        // cmdPrint_Click asks for one instead of querying.
        WriteErrLog(Module, QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    // The head office starts with nothing selected and so has to choose; a branch gets its single
    // store at once. An empty list also stays at -1.
    CmbFdInfo->setCurrentIndex(isHeadOffice() || CmbFdInfo->count() == 0 ? -1 : 0);
    WriteOperLog(QStringLiteral("进入分店任务情况查询管理系统！！"));
    TxtMedi->clear();
    layOut();
}

FrmFdRwSearch::~FrmFdRwSearch() = default;

// Sizes the vector by ColCount and fills each entry by its enum value, so a new column needs both
// an enum value and an entry here. Texts are cleared from column 1 on, as column 0 is left to the
// row numbers.
void FrmFdRwSearch::Init()
{
    QVector<GridColInfo> cols(ColCount);
    cols[ColNo] = gGridCols[1];
    cols[ColHidden] = {QString(), 0, 0};
    cols[ColFdName] = {QStringLiteral("分店名称"), 2000, 0};
    cols[ColMedi] = gGridCols[2];
    cols[ColDnm] = {QStringLiteral("店内码"), 1000, 0};
    cols[ColName] = gGridCols[3];
    cols[ColSpec] = gGridCols[5];
    cols[ColFactory] = gGridCols[8];
    cols[ColUnit] = gGridCols[6];
    cols[ColSaler] = {QStringLiteral("销售员"), 1000, 0};
    cols[ColQuan] = {QStringLiteral("销售数量"), 2000, 7};
    cols[ColTask] = {QStringLiteral("任务数量"), 2000, 7};
    grdData->setRows(2);
    grdData->setCols(ColCount);
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    SetRowNo(grdData, true);
}

// Validates, queries, then fills, in that order: the grid is first touched once the rows are in
// hand, so a missing store or a database error leaves the earlier result standing.
void FrmFdRwSearch::cmdPrint_Click()
{
    if (CmbFdInfo->currentIndex() < 0 || CmbFdInfo->currentText().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请选择分店名称！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        CmbFdInfo->setFocus();
        return;
    }
    FdReportViews::TaskQuery q;
    q.headOffice = isHeadOffice();
    q.storeId = CmbFdInfo->currentData().toString();
    q.start = dtpStart->dateTime();
    q.end = dtpEnd->dateTime();
    q.text = TxtMedi->text();
    RowSet rs;
    try {
        // Both quantity columns are converted to Money here because the fill loop reads them with
        // value<Money>(), which yields a default Money for a variant of an unconvertible type.
        rs = FdReportViews::taskSales(MainConn(), q)
                 .withMoney({QStringLiteral("销售数量"), QStringLiteral("任务数量")});
    } catch (const DbError &e) {
        // The grid keeps what it shows; the reason goes to the error log.
        WriteErrLog(Module, QStringLiteral("cmdPrint_Click"), e.text(), &e.dbErrors());
        return;
    }
    static const struct {
        int col;
        const char *field;
        bool trimmed;
    } fields[] = {{ColFdName, "分店名称", false}, {ColMedi, "药品编码", true}, {ColDnm, "店内码", true},
                  {ColName, "药品名称", true},    {ColSpec, "规格", true},     {ColFactory, "生产厂家", false},
                  {ColUnit, "单位", false},       {ColSaler, "销售员", false}};
    // Repainting is held off during the fill and must be switched on again at the end; no path
    // returns in between.
    grdData->setRedraw(false);
    // One row for the header and one for the total: 3 result rows give 5 grid rows, with data in 1
    // to 3 and the total in 4. An empty result leaves the header and a zero total in row 1.
    grdData->setRows(rs.count() + 2);
    Money total;
    for (int r = 0; r < rs.count(); ++r) {
        const int row = r + 1;
        for (const auto &f : fields) {
            const QString text = rs.text(r, QString::fromUtf8(f.field));
            grdData->setTextMatrix(row, f.col, f.trimmed ? text.trimmed() : text);
        }
        const Money sold = rs.value(r, QStringLiteral("销售数量")).value<Money>();
        setQuantity(grdData, row, ColQuan, sold);
        setQuantity(grdData, row, ColTask, rs.value(r, QStringLiteral("任务数量")).value<Money>());
        total += sold;
    }
    // Below the last row only the sold quantity's total.
    const int last = grdData->rows() - 1;
    // The total's row may have held a data line of a longer earlier result: when 5 rows are
    // followed by 2, the total lands in row 3, so its other cells are blanked first.
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(last, c, QString());
    setQuantity(grdData, last, ColQuan, total);
    // The row count has changed since the last numbering, so the numbers are set anew.
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}

void FrmFdRwSearch::cmdExit_Click()
{
    close();
}

// Handles both the main Enter key and the keypad's, and returns true so that the text box does not
// process the key as well. Other events pass through unchanged.
bool FrmFdRwSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TxtMedi && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdPrint_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmFdRwSearch::closeEvent(QCloseEvent *event)
{
    // A window can be closed and shown again while the object lives; the flag keeps the leaving
    // entry to one per object.
    if (!m_leftLogged) {
        m_leftLogged = true;
        WriteOperLog(QStringLiteral("退出分店任务情况查询管理系统！！"));
    }
    QWidget::closeEvent(event);
}

void FrmFdRwSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing maximises, so a size the user chooses later survives hiding and
    // showing again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    // Inside an MDI area it is the enclosing subwindow that has to be maximised. The zero timer
    // defers this until control is back in the event loop, after the current show has been
    // handled, and passing sub as context drops the call if the subwindow is destroyed first.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

void FrmFdRwSearch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Stacks title, condition frame and grid from top to bottom, each placed from the one above, so
// the order of the steps matters. Runs at the end of the constructor and on every resize.
void FrmFdRwSearch::layOut()
{
    const int w = width();
    const int h = height();
    lblShopName->move(twipsToPixelsX(100), twipsToPixelsY(100));
    const int left = twipsToPixelsX(100);
    const int gridWidth = std::max(0, w - twipsToPixelsX(300));
    // The frame starts at 500 twips or at the title's lower edge, whichever is further down, so a
    // tall font cannot overlap it.
    const int frameTop = std::max(twipsToPixelsY(500), lblShopName->y() + lblShopName->height());
    Frame1->setGeometry(left, frameTop, gridWidth, Frame1->sizeHint().height());
    const int gridTop = Frame1->y() + Frame1->height();
    // The grid takes the remaining height less a 500 twip margin; in a window too low for that the
    // height stops at 0 instead of going negative.
    grdData->setGeometry(left, gridTop, gridWidth, std::max(0, h - gridTop - twipsToPixelsY(500)));
}
