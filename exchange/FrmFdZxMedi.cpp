/*
 * Lists slow-selling batches of one store in a grid, with a row limit on the quantity sold. The
 * constructor builds the controls, offers the stores this installation may look at and runs one
 * query without the limit so that the grid has its columns. Later queries come from the refresh
 * button or Enter in the limit box; both go through query, which replaces m_rs and the grid
 * together. setGridCols and the export work from m_rs, so it must match what the grid shows.
 */
#include "FrmFdZxMedi.h"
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

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
const QString Module = QStringLiteral("FrmFdZxMedi");

QDateEdit *dateBox(QWidget *parent, const char *name)
{
    auto *box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}

// Decides two things that must agree: which stores the combo offers, and which mode slowSellers is
// asked to run in.
bool isHeadOffice()
{
    return gShopId == QLatin1String("1000");
}
}

FrmFdZxMedi::FrmFdZxMedi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmFdZxMedi"));
    setWindowTitle(QStringLiteral("分店滞销药品查询"));

    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    QFont big = lblShopName->font();
    big.setPointSizeF(15.75);
    lblShopName->setFont(big);

    Frame1 = new QGroupBox(QStringLiteral("查询条件"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    CmbFdInfo = new QComboBox(Frame1);
    CmbFdInfo->setObjectName(QStringLiteral("CmbFdInfo"));
    CmbFdInfo->setMinimumContentsLength(14);
    DtpFrom = dateBox(Frame1, "DtpFrom");
    DtpTo = dateBox(Frame1, "DtpTo");
    DtpDate = dateBox(Frame1, "DtpDate");
    // The preset 3 takes effect from the first refresh on; the opening query leaves it aside.
    TxtMedi = new QLineEdit(QStringLiteral("3"), Frame1);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    TxtMedi->setMaximumWidth(80);
    Command1 = new QPushButton(QStringLiteral("刷新(&S)"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("导出(&O)"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("打印(&P)"), Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    // The print-out of this list was never made: the button stays, unusable.
    Command3->setEnabled(false);
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), Frame1);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));

    auto *grid = new QGridLayout(Frame1);
    grid->addWidget(new QLabel(QStringLiteral("选着分店："), Frame1), 0, 0);
    grid->addWidget(CmbFdInfo, 0, 1);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("指定从："), Frame1));
    period->addWidget(DtpFrom);
    period->addWidget(new QLabel(QStringLiteral("到"), Frame1));
    period->addWidget(DtpTo);
    period->addWidget(new QLabel(QStringLiteral("的调拨汇总"), Frame1));
    grid->addLayout(period, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("分店库存截止日期："), Frame1), 1, 0);
    grid->addWidget(DtpDate, 1, 1);
    auto *limit = new QHBoxLayout;
    limit->addWidget(new QLabel(QStringLiteral("指定销售数量小于等于"), Frame1));
    limit->addWidget(TxtMedi);
    limit->addStretch(1);
    grid->addLayout(limit, 1, 2);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Command1, Command2, Command3, cmdExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The buttons span both rows of the frame in column 3, and the empty column 4 takes up the
    // spare width, so the inputs stay together on the left.
    grid->addLayout(buttons, 0, 3, 2, 1);
    grid->setColumnStretch(4, 1);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &FrmFdZxMedi::Command2_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // Needed for Enter in the limit box, which eventFilter turns into a refresh.
    TxtMedi->installEventFilter(this);

    CenterForm(this);
    // Never narrower than the bar of choices and buttons above the grid, so
    // none of them is squeezed below its text.
    setMinimumSize(std::max(twipsToPixelsX(10500), Frame1->sizeHint().width() + twipsToPixelsX(300)),
                   twipsToPixelsY(6200));
    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("浏览分店分店药品滞销管理"), lblShopName, true);
    lblShopName->adjustSize();
    SetGridStyle(grdData);

    try {
        // Each item keeps its store's id beside the "id-name" text.
        RowSet stores;
        if (isHeadOffice()) {
            ResetDataEnvRs();
            stores = DataEnv::instance().open(QStringLiteral("Fdinfo"), {QStringLiteral("")});
        } else {
            // A branch gets a list with just its own row, so it cannot select another store's
            // figures here.
            stores = MainConn().query(QStringLiteral("SELECT fdid, fdname FROM FdInfo WHERE fdid = ?"),
                                                      {gShopId});
        }
        FillCboByRs(CmbFdInfo, stores, QStringLiteral("fdID"), QStringLiteral("fdName"));
        // No entry for all stores is requested here, so row r and item r coincide. query reads
        // this id through currentData and never takes the displayed text apart.
        for (int r = 0; r < stores.count(); ++r)
            CmbFdInfo->setItemData(r, stores.text(r, QStringLiteral("fdID")).trimmed());
        // A store is preselected so that the opening query below already has an id to work with.
        if (CmbFdInfo->count() > 0)
            CmbFdInfo->setCurrentIndex(0);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("Form_Load"), e.text(), &e.dbErrors());
    }
    // The opening query: today to today selects nothing, the grid gets its header.
    query(false);
    layOut();
}

FrmFdZxMedi::~FrmFdZxMedi() = default;

void FrmFdZxMedi::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The window's own state covers use as a top-level window. Inside an MDI area the frame around
    // it has to be maximized instead, which waits until this show event is done.
    setWindowState(windowState() | Qt::WindowMaximized);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

bool FrmFdZxMedi::Command1_Click()
{
    return query(true);
}

// Gathers the form's values into one SlowQuery, runs it and, only when that succeeded, exchanges
// the rows shown. The result tells the caller whether the database answered; an empty answer still
// counts as success.
bool FrmFdZxMedi::query(bool withLimit)
{
    FdReportViews::SlowQuery q;
    q.headOffice = isHeadOffice();
    q.storeId = CmbFdInfo->currentData().toString();
    q.from = DtpFrom->date();
    q.to = DtpTo->date();
    q.snapshot = DtpDate->date();
    // With the limit asked for, "3" gives a limit of 3 and "abc" gives 0, while an empty box
    // leaves q.limit as SlowQuery sets it up. Blanks around the number do not matter.
    const QString limit = TxtMedi->text().trimmed();
    if (withLimit && !limit.isEmpty()) {
        // A limit that is no number counts as 0.
        const std::optional<Money> n = Money::parse(limit);
        q.limit = n ? *n : Money();
    }
    SetGridStyle(grdData);
    RowSet rs;
    SetHourglass(true);
    try {
        rs = FdReportViews::slowSellers(MainConn(), q).withMoney(FdReportViews::slowMoney());
    } catch (const DbError &e) {
        // The wait cursor goes before the message box opens. m_rs has not been touched yet, so the
        // earlier rows remain for display and export.
        SetHourglass(false);
        WriteErrLog(Module, QStringLiteral("Command1_Click"), e.text(), &e.dbErrors());
        Msg::box(e.numberAndText(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return false;
    }
    SetHourglass(false);
    m_rs = std::move(rs);
    // Redrawing stays off until the rows, their numbers and the widths are in place, so the
    // half-built grid is not painted. It must be switched on again below.
    grdData->setRedraw(false);
    // The data begins at column 1, since column 0 carries the row numbers; setGridCols relies on
    // this shift.
    FillGridByRs(grdData, m_rs, 1, 1, QString(), QString());
    SetRowNo(grdData, true);
    setGridCols();
    grdData->setRedraw(true);
    return true;
}

// Gives each column the width of the first rule with a fragment that occurs in its name; without a
// match the width is 200 twips for each byte GetByteLen counts. The order of the rules matters: a
// name such as 单位金额 contains both 单位 and 金额 and gets 600 from the earlier rule, not 1000.
void FrmFdZxMedi::setGridCols()
{
    struct Rule {
        QStringList contains;
        int twips;
    };
    const QList<Rule> rules{
        {{QStringLiteral("药品助记符1")}, 0},
        {{QStringLiteral("货位名称")}, 1500},
        {{QStringLiteral("单据号")}, 1900},
        {{QStringLiteral("药品编码")}, gSysPara.ShowMedi == 1 ? 1000 : 0},
        {{QStringLiteral("店内码")}, gSysPara.ShowDnm == 1 ? 1000 : 0},
        {{QStringLiteral("单位")}, 600},
        {{QStringLiteral("转换规则")}, 0},
        {{QStringLiteral("库存数量")}, 1000},
        {{QStringLiteral("每天平均销量")}, 1500},
        {{QStringLiteral("销售金额"), QStringLiteral("项目名称"), QStringLiteral("金额")}, 1000},
        {{QStringLiteral("可出库天数")}, 1200}};
    const QStringList hidden{QStringLiteral("UNITNAME"),    QStringLiteral("CLSNAME"),   QStringLiteral("FACNAME"),
                             QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")};
    grdData->setColWidth(0, 460);
    grdData->setTextMatrix(0, 0, QStringLiteral("序号"));
    const QStringList &cols = m_rs.columns();
    // Grid column i shows record column i - 1. The second condition stops the loop if the grid has
    // fewer columns than the record set.
    for (int i = 1; i <= cols.size() && i < grdData->cols(); ++i) {
        const QString &name = cols.at(i - 1);
        int width = GetByteLen(name) * 200;
        for (const Rule &rule : rules)
            if (std::any_of(rule.contains.begin(), rule.contains.end(), [&](const QString &p) { return name.contains(p); })) {
                width = rule.twips;
                break;
            }
        // Checked after the rules so that hiding wins over a matched width. The name is raised to
        // upper case first, so UnitName is found as UNITNAME.
        if (hidden.contains(name.toUpper()) || name.startsWith(QStringLiteral("助记符")))
            width = 0;
        grdData->setColWidth(i, width);
    }
}

void FrmFdZxMedi::Command2_Click()
{
    // With no rows nothing is exported, not even the headings.
    if (m_rs.count() > 0)
        ExportToExcel(m_rs);
}

bool FrmFdZxMedi::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TxtMedi && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the number pad. Returning true consumes the
        // key press, so the line edit does not handle it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command1_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmFdZxMedi::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Stacks title, frame and grid from top to bottom, each position derived from the one above, so
// the order of the calls matters. It runs at the end of the constructor and on each resize.
void FrmFdZxMedi::layOut()
{
    const int w = width();
    const int h = height();
    lblShopName->move(twipsToPixelsX(100), twipsToPixelsY(100));
    const int left = twipsToPixelsX(100);
    const int gridWidth = std::max(0, w - twipsToPixelsX(300));
    // The frame starts 500 twips down or at the title's lower edge, whichever is lower, so a tall
    // font does not run into it.
    const int frameTop = std::max(twipsToPixelsY(500), lblShopName->y() + lblShopName->height());
    Frame1->setGeometry(left, frameTop, gridWidth, Frame1->sizeHint().height());
    const int gridTop = Frame1->y() + Frame1->height();
    // The grid gets the height left under the frame less a margin of 500 twips. In a very low
    // window the difference would turn negative, so it stops at 0.
    grdData->setGeometry(left, gridTop, gridWidth, std::max(0, h - gridTop - twipsToPixelsY(500)));
}
