/*
 * Queries the quantities sold by the branches and shows them in a grid closed by a total row. The
 * constructor builds the controls, has Init lay out the empty grid, and fills the store list with
 * each store's code kept as item data. cmdPrint_Click turns the chosen text back into that code,
 * runs the query and only then rewrites the grid, so a failed query leaves the earlier rows
 * standing. Pressing Enter in the search text takes the same path as the button. The three areas
 * of the window are placed by hand in layOut, which runs again at each resize.
 */
#include "FrmZpMang.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FdSaleMxView.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kModule = QStringLiteral("FrmZpMang");
const QString kAllStores = QStringLiteral("全部分店");
const QString kQuan = QStringLiteral("销售数量");

QDateTimeEdit *timeBox(const QTime &time, QWidget *parent)
{
    auto *box = new QDateTimeEdit(QDateTime(QDate::currentDate(), time), parent);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    box->setCalendarPopup(true);
    return box;
}

// A quantity in its shortest exact form ("3", "2.5"), its value kept beside it.
void setQuantity(FlexGrid *grid, int row, int col, Money quantity)
{
    // The decimals shown are the characters after the point: "2.5" has size 3 and its point at
    // index 1, giving 3 - 1 - 1 = 1 decimal, while "3" has no point and gives 0.
    const QString plain = quantity.toPlainString();
    const int point = plain.indexOf(QLatin1Char('.'));
    grid->setCellMoney(row, col, quantity, point < 0 ? 0 : static_cast<int>(plain.size()) - point - 1);
}

// A cell that already holds a Money is taken as it is; any other type goes through
// Money::fromStored, so the caller need not know which form the row set delivered.
Money moneyOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}
}

FrmZpMang::FrmZpMang(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmZpMang"));
    setWindowTitle(QStringLiteral("分店销售查询"));
    // Closing the window also deletes it, so it has to be created with new, and a pointer to it is
    // dead once the close has been processed.
    setAttribute(Qt::WA_DeleteOnClose);

    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));

    Frame1 = new QGroupBox(QStringLiteral("条件"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    CmbFdInfo = new QComboBox(Frame1);
    CmbFdInfo->setObjectName(QStringLiteral("CmbFdInfo"));
    CmbFdInfo->setMinimumContentsLength(16);
    dtpStart = timeBox(QTime(0, 0, 0), Frame1);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpEnd = timeBox(QTime(23, 59, 59), Frame1);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    TxtMedi = new QLineEdit(Frame1);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));

    fraCommand = new QFrame(Frame1);
    fraCommand->setObjectName(QStringLiteral("fraCommand"));
    cmdPrint = new QPushButton(QStringLiteral("浏览(&B)"), fraCommand);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), fraCommand);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    auto *buttons = new QHBoxLayout(fraCommand);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {cmdPrint, cmdExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *cond = new QGridLayout(Frame1);
    cond->addWidget(new QLabel(QStringLiteral("分店名称："), Frame1), 0, 0);
    cond->addWidget(CmbFdInfo, 0, 1);
    cond->addWidget(new QLabel(QStringLiteral("销售时间从"), Frame1), 0, 2);
    cond->addWidget(dtpStart, 0, 3);
    cond->addWidget(new QLabel(QStringLiteral("到"), Frame1), 0, 4);
    cond->addWidget(dtpEnd, 0, 5);
    cond->addWidget(new QLabel(QStringLiteral("指定查询信息"), Frame1), 1, 0);
    cond->addWidget(TxtMedi, 1, 1, 1, 3);
    cond->addWidget(fraCommand, 1, 4, 1, 2, Qt::AlignRight);
    cond->setColumnStretch(6, 1);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));

    connect(cmdPrint, &QPushButton::clicked, this, &FrmZpMang::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmZpMang::cmdExit_Click);
    TxtMedi->installEventFilter(this);

    CenterForm(this);
    setMinimumSize(twipsToPixelsX(10500), twipsToPixelsY(6200));
    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("分店销售查询管理"), lblShopName, true);
    lblShopName->adjustSize();
    Init();
    // A database error here is logged without a message and the window still opens; without a
    // store to choose, cmdPrint_Click then refuses to run.
    try {
        // FillFdCbo's list, each item keeping its store's code: an item's
        // text cannot tell a code holding "-" from the name after it.
        ResetDataEnvRs();
        const RowSet stores = DataEnv::instance().open(QStringLiteral("Fdinfo"), {gShopId});
        FillCboByRs(CmbFdInfo, stores, QStringLiteral("fdID"), QStringLiteral("fdName"), kAllStores);
        // Item 0 is the entry for all stores, so row r of the stores belongs to item r + 1: the
        // code of row 0 goes to item 1. Item 0 gets no code, which is why cmdPrint_Click
        // recognises it by its text.
        for (int r = 0; r < stores.count(); ++r)
            CmbFdInfo->setItemData(r + 1, stores.text(r, QStringLiteral("fdID")).trimmed());
    } catch (const DbError &e) {
        WriteErrLog(kModule, QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    // Nothing is preselected, so the user has to pick a store or the entry for all of them before
    // the first query.
    CmbFdInfo->setCurrentIndex(-1);
    WriteOperLog(QStringLiteral("进入分店销售查询管理系统！！"));
    TxtMedi->clear();
    layOut();
    setWindowState(Qt::WindowMaximized);
}

FrmZpMang::~FrmZpMang() = default;

void FrmZpMang::Init()
{
    // Entries of the standard columns: 序号, 药品编码, 药品名称, 规格, 生产厂家, 单位.
    QVector<GridColInfo> cols(ColCount);
    cols[ColNo] = gGridCols[1];
    // Width 0 keeps this column out of sight, yet it still holds its place in the numbering of the
    // columns after it.
    cols[ColHidden] = {QString(), 0, 0};
    cols[ColFdName] = {QStringLiteral("分店名称"), 2000, 0};
    cols[ColMedi] = gGridCols[2];
    cols[ColDnm] = {QStringLiteral("店内码"), 1000, 0};
    cols[ColName] = gGridCols[3];
    cols[ColSpec] = gGridCols[5];
    cols[ColFactory] = gGridCols[8];
    cols[ColUnit] = gGridCols[6];
    cols[ColQuan] = {kQuan, 2000, 7};
    grdData->setRows(2);
    grdData->setCols(ColCount);
    // Column 0 is left out because it carries the row numbers, which SetRowNo writes below.
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    SetRowNo(grdData, true);
}

void FrmZpMang::cmdPrint_Click()
{
    const QString chosen = CmbFdInfo->currentText().trimmed();
    // "全部分店" or a store of the list, its code as stored (the engines
    // compare codes by their letter case): anything else names no store.
    const int item = CmbFdInfo->findText(CmbFdInfo->currentText());
    // The id is empty in two cases: for all stores, which is a valid choice, and for a text that
    // matches no item (item is -1). The next test separates them by looking at the chosen text
    // again.
    const QString storeId = chosen == kAllStores || item < 0 ? QString() : CmbFdInfo->itemData(item).toString();
    if (chosen.isEmpty() || (chosen != kAllStores && storeId.isEmpty())) {
        Msg::box(QStringLiteral("请选择分店名称！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        CmbFdInfo->setFocus();
        return;
    }
    RowSet rs;
    SetHourglass(true);
    try {
        rs = FdSaleMxView::branchSales(MainConn(), storeId, dtpStart->dateTime(), dtpEnd->dateTime(),
                                       TxtMedi->text().trimmed())
                 .withMoney({kQuan});
    } catch (const DbError &e) {
        // The hourglass is taken off before the message box, and again after the try block for the
        // successful path; a new early exit has to do the same.
        SetHourglass(false);
        // The rows shown stay those of the last query that ran.
        WriteErrLog(kModule, QStringLiteral("cmdPrint_Click"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return;
    }
    SetHourglass(false);

    static const struct {
        int col;
        const char *field;
        // Says whether the text is stripped of surrounding blanks before display; branch name,
        // manufacturer and unit are shown just as the query returns them.
        bool trimmed;
    } fields[] = {{ColFdName, "分店名称", false}, {ColMedi, "药品编码", true}, {ColDnm, "店内码", true},
                  {ColName, "药品名称", true},    {ColSpec, "规格", true},     {ColFactory, "生产厂家", false},
                  {ColUnit, "单位", false}};
    // Drawing stays off until the grid is complete, so no half-filled state appears; it has to be
    // switched on again at the end.
    grdData->setRedraw(false);
    // Two rows more than the result: the header and the total. With 3 result rows the grid has 5,
    // the data in rows 1 to 3 and the total in row 4; with none, the total stands in row 1.
    grdData->setRows(rs.count() + 2);
    Money total;
    for (int r = 0; r < rs.count(); ++r) {
        const int row = r + 1;
        for (const auto &f : fields) {
            const QString text = rs.text(r, QString::fromUtf8(f.field));
            grdData->setTextMatrix(row, f.col, f.trimmed ? text.trimmed() : text);
        }
        const Money quantity = moneyOf(rs.value(r, kQuan));
        setQuantity(grdData, row, ColQuan, quantity);
        // The sum is built from the Money values and not from the formatted cells, so the display
        // has no influence on it.
        total += quantity;
    }
    // The last row is the total row, without a caption.
    const int last = grdData->rows() - 1;
    // This row may have held a drug line of an earlier, longer result, so its texts are cleared
    // before the total is written.
    for (int c = 1; c < ColCount; ++c)
        grdData->setTextMatrix(last, c, QString());
    setQuantity(grdData, last, ColQuan, total);
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}

void FrmZpMang::cmdExit_Click()
{
    close();
}

// Both the main Enter key and the one on the keypad start the query. Returning true ends the key
// press here, so the line edit doesn't handle it as well; all other events pass through.
bool FrmZpMang::eventFilter(QObject *watched, QEvent *event)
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

void FrmZpMang::closeEvent(QCloseEvent *event)
{
    // A window can receive more than one close event, and the flag keeps the leaving entry in the
    // operation log to a single one.
    if (!m_leftLogged) {
        m_leftLogged = true;
        WriteOperLog(QStringLiteral("退出分店销售查询管理系统！！"));
    }
    QWidget::closeEvent(event);
}

void FrmZpMang::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Stacks title, condition frame and grid from top to bottom. The frame keeps its preferred height
// and starts lower if the title is tall; the grid gets what remains above a bottom margin. The
// order matters, since the grid's top is read from the frame's new geometry. The limits at 0
// prevent negative sizes in a very small window.
void FrmZpMang::layOut()
{
    const int w = width();
    const int h = height();
    lblShopName->move(std::max(0, (w - lblShopName->width()) / 2), twipsToPixelsY(100));
    const int left = twipsToPixelsX(100);
    const int gridWidth = std::max(0, w - twipsToPixelsX(300));
    const int frameTop = std::max(twipsToPixelsY(500), lblShopName->y() + lblShopName->height());
    Frame1->setGeometry(left, frameTop, gridWidth, Frame1->sizeHint().height());
    const int gridTop = Frame1->y() + Frame1->height();
    grdData->setGeometry(left, gridTop, gridWidth, std::max(0, h - gridTop - twipsToPixelsY(500)));
}
