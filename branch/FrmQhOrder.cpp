/*
 * Edits a store's requisition bill on top of BillWindow, supplying the columns, the line entry,
 * the validation, the stored procedure calls and the print-out. Lines come from typing, from a
 * loaded bill or from the shortage list; all three write grid cells, and saving reads those cells
 * back. For typed input, grdData_KeyPress opens the editor that suits the column, and
 * mclsEdit_FinishInput tests the value, stores it and moves the cursor on. m_settingDate is raised
 * while code sets up the date field, so that only a date picked by the user marks the bill
 * changed.
 */
#include "FrmQhOrder.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmQhBrow.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "PurchasePrices.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace {
constexpr int RightRequisition = 62;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

struct ColDef {
    const char *caption;
    int width;
    int align;   // 1 left, 4 centre, 7 right
};
// The entries stand in the order of the column indexes, since newGrid uses one index for both;
// moving an entry alone would put a caption and width over another column's data.
const ColDef Cols[FrmQhOrder::ColCount] = {
    {"序号", 460, 4},     {"药品编码", 1000, 1}, {"店内码", 1500, 1}, {"药品名称", 1500, 1},
    {"单位", 800, 1},     {"规格", 1000, 1},     {"生产厂家", 1500, 1}, {"零售价", 1200, 7},
    {"请货数量", 800, 7}, {"库存数量", 1500, 7}, {"备注", 1500, 1},
};

// Joins number and unit name, so 12 and "盒" give "12盒"; the cell is then display text and not a
// figure to calculate with.
QString stockText(const QVariant &stored, const QString &unitName)
{
    return Money::fromStored(stored).toPlainString() + unitName;
}
}

FrmQhOrder::FrmQhOrder(QWidget *parent) : BillWindow(parent)
{
    setObjectName(QStringLiteral("FrmQhOrder"));
    resize(960, 620);
    lblFormNO->setText(QStringLiteral("请货单号:"));
    lblDate->setText(QStringLiteral("请货日期:"));
    lblUsers->setText(QStringLiteral("操作员:"));

    auto *info = new QHBoxLayout(fraFormInfo);
    info->setContentsMargins(4, 2, 4, 2);
    dtpOrderDate = new QDateEdit(fraFormInfo);
    dtpOrderDate->setObjectName(QStringLiteral("dtpOrderDate"));
    dtpOrderDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpOrderDate->setCalendarPopup(true);
    info->addWidget(new QLabel(QStringLiteral("有效日期:"), fraFormInfo));
    info->addWidget(dtpOrderDate);
    info->addStretch();

    CmdQhBrow = new QPushButton(QStringLiteral("缺货浏览(&Q)"), fraCommand);
    CmdQhBrow->setObjectName(QStringLiteral("CmdQhBrow"));
    CmdQhBrow->setAutoDefault(false);
    addCommandButton(CmdQhBrow, cmdNew);
    cmdPrint->setText(QStringLiteral("单据打印(&P)"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 7; ++i) {
        auto *p = new QLabel(StatusBar1);
        p->setMinimumWidth(90);
        StatusBar1->addWidget(p, 1);
        panels << p;
    }

    connect(CmdQhBrow, &QPushButton::clicked, this, [this] { CmdQhBrow_Click(); });
    // An edit still open in a cell is finished first; if it is refused, nothing is printed.
    connect(cmdPrint, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdPrint_Click(); });
    connect(dtpOrderDate, &QDateEdit::dateChanged, this, [this] {
        // The signal also fires when code sets the date, which the flag filters out. A date picked
        // while the first line has no drug does not count as a change, because there is no bill to
        // save yet.
        if (!m_settingDate && !grdData->textMatrix(1, ColMedi).trimmed().isEmpty())
            setChanged(true);
    });
    // The database error is caught here because an exception must not leave a slot and run through
    // Qt's event loop.
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        try {
            RefreshStatusBar();
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::NoIcon, QString());
        }
    });

    // CmdQhBrow_Click calls whatever function stands here, so it can be replaced. The browser
    // lives on the stack and is destroyed when the function returns, so it has to be shown
    // modally.
    openShortages = [](FrmQhOrder &w) {
        FrmQhBrow browser(&w);
        ShowFormModal(&browser);
    };

    BillConfig cfg(QStringLiteral("FdOrderForm"), QStringLiteral("FdOrderFormNo"));
    cfg.billKind = 28;
    cfg.rightCheck = RightRequisition;
    cfg.caption = QStringLiteral("请货管理");
    cfg.title = QStringLiteral("药品请货管理");
    cfg.errModule = QStringLiteral("frmOrder");
    cfg.operLogOpen = QStringLiteral("进入请货管理系统！！");
    cfg.operLogClose = QStringLiteral("退出订单管理系统！！");
    cfg.reenableSaveAfterSave = false;
    // Called after the date field and the panels are built, because stateChanged uses them and the
    // base may call the overrides from here on.
    initWindow(cfg);
    StatusBar1->setVisible(gRightJhPrice);
}

void FrmQhOrder::newGrid()
{
    grdData->setCols(ColCount);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    BillWindow::newGrid();
}

// Adjusts this window's own controls to the base's state: 1 is a new bill, 2 and 3 leave the date
// open to editing, and 4 is a checked bill with the date locked. Other states change nothing here.
void FrmQhOrder::stateChanged(int state)
{
    const bool mayCheck = hasRight(RightRequisition);
    switch (state) {
    case 1: {
        m_settingDate = true;
        const QDate server = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
        // The earliest date is the server's day, or the workstation's when the server's answer is
        // not a valid date. The default is five days ahead by the workstation's clock, so a bill
        // begun on 10 May shows 15 May.
        dtpOrderDate->setMinimumDate(server.isValid() ? server : QDate::currentDate());
        dtpOrderDate->setDate(QDate::currentDate().addDays(5));
        dtpOrderDate->setEnabled(true);
        m_settingDate = false;
        // A new bill starts unchanged, so leaving it untouched raises no save question.
        setChanged(false);
        for (QLabel *p : panels)
            p->clear();
        break;
    }
    case 2:
    case 3:
        // Checking needs the requisition right as well as a suitable state.
        cmdCheck->setEnabled(mayCheck);
        dtpOrderDate->setEnabled(true);
        break;
    case 4:
        dtpOrderDate->setEnabled(false);
        break;
    default:
        break;
    }
}

void FrmQhOrder::CmdQhBrow_Click()
{
    // The order matters: an open cell edit is finished, then the save question is settled, and
    // only then does the new state replace the bill. Starting the new bill earlier would lose
    // lines the user might still want to save.
    if (!commitPendingEdit())
        return;
    // The list fills a new bill only: cancelling the save question keeps the
    // bill shown and opens nothing.
    if (!askSaveFirst(10))
        return;
    SetState(1);
    if (openShortages)
        openShortages(*this);
}

// Writes the shortage rows into the bill through takeLines, which gives the callback a list row
// and the grid row it goes to. False for an empty list leaves the bill untouched and keeps the
// shortage dialog open; true lets that dialog close.
bool FrmQhOrder::takeOverShortages(const RowSet &rs)
{
    if (rs.isEmpty())
        return false;
    auto money = [&](int r, const QString &field) {
        const QVariant v = rs.value(r, field);
        // A figure may arrive as a Money or as a plain stored value. The exact type test matters,
        // because canConvert alone is also true for types that merely convert; those go through
        // fromStored.
        return v.canConvert<Money>() && v.userType() == qMetaTypeId<Money>() ? v.value<Money>() : Money::fromStored(v);
    };
    // Lines written into the bill are a change: closing or a new bill asks.
    takeLines(rs.count(), [&](int r, int row) {
        grdData->setTextMatrix(row, ColMedi, rs.text(r, QStringLiteral("药品编码")).trimmed());
        grdData->setTextMatrix(row, ColHelp2, rs.text(r, QStringLiteral("店内码")).trimmed());
        grdData->setTextMatrix(row, ColName, rs.text(r, QStringLiteral("药品名称")).trimmed());
        grdData->setTextMatrix(row, ColUnit, rs.text(r, QStringLiteral("单位")).trimmed());
        grdData->setTextMatrix(row, ColSpec, rs.text(r, QStringLiteral("规格")).trimmed());
        grdData->setTextMatrix(row, ColFactory, rs.text(r, QStringLiteral("生产厂家")).trimmed());
        grdData->setCellMoney(row, ColPrice, money(r, QStringLiteral("零售价")), 3);
        grdData->setCellMoney(row, ColQty, money(r, QStringLiteral("请货数量")), 3);
        grdData->setTextMatrix(row, ColStock, money(r, QStringLiteral("库存数量")).toPlainString());
    });
    return true;
}

// Stops at the first problem with a message and returns false. A fault in a line also puts the
// cursor on the cell concerned, so the user can correct it at once.
bool FrmQhOrder::Test()
{
    // An empty drug code in the first line is taken as an empty bill.
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    // Today itself passes; yesterday is refused, by the workstation's clock.
    if (dtpOrderDate->date() < QDate::currentDate()) {
        Msg::info(QStringLiteral("订货单有效日期不能小于进货日月！！"));
        return false;
    }
    for (int r : lineRows()) {
        // Returns false itself, so each test below can report, move the cursor and leave in one
        // statement.
        auto refuse = [&](const QString &text, int col) {
            Msg::info(text);
            grdData->setRow(r);
            grdData->setCol(col);
            grdData->setFocus();
            return false;
        };
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            return refuse(QStringLiteral("药品编码不能为空！！"), ColMedi);
        if (grdData->textMatrix(r, ColUnit).trimmed().isEmpty())
            return refuse(QStringLiteral("单位不能为空！！"), ColUnit);
        if (grdData->cellMoney(r, ColQty) <= Money())
            return refuse(QStringLiteral("订货数量不能小于等于0！！"), ColQty);
    }
    return true;
}

void FrmQhOrder::saveHeader(const BillSaveArgs &a)
{
    // The list carries no names, so each value counts by its position and the order has to match
    // the procedure's parameters.
    Procedures::call(conn(), QStringLiteral("hsp_FdOrderFormAdd"),
                     QVariantList{a.formNo, a.operId, gShopId, QStringLiteral(""), a.newEdit, 0});
}

void FrmQhOrder::saveLine(const BillSaveArgs &a, int row)
{
    // The grid shows the unit by name while the procedure gets its code, hence the lookup.
    // Quantity and price travel as Money values and not as cell text.
    Procedures::call(conn(), QStringLiteral("hsp_FdOrderFormDetailAdd"),
                     QVariantList{a.formNo, grdData->textMatrix(row, ColMedi).trimmed(),
                                  GetItemCode(grdData->textMatrix(row, ColUnit).trimmed()),
                                  QVariant::fromValue(grdData->cellMoney(row, ColQty)), a.operId, 0,
                                  grdData->textMatrix(row, ColMemo).trimmed(),
                                  QVariant::fromValue(grdData->cellMoney(row, ColPrice))});
}

// Returns true whenever the call comes back, so a failure can reach the caller only as an
// exception. The bill is taken from the number shown in the window, which must therefore be that
// of the bill being checked.
bool FrmQhOrder::applyCheck(int)
{
    Procedures::call(conn(), QStringLiteral("hsp_FdOrderFormCheck"),
                     QVariantList{txtFormNo->text().trimmed(), gCurUser.UserID, 0});
    return true;
}

void FrmQhOrder::cmdSave_Click()
{
    try {
        saveClickThenOfferCheck();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("cmdSave_Click"),
                    db ? db->text() : QString::fromLocal8Bit(e.what()));
        // After a failure the button is switched on again so that the user can repeat the save.
        SetCmdEnabled(cmdSave, true);
    }
}

bool FrmQhOrder::saveAnswered()
{
    return saveThenOfferCheck(1);
}

void FrmQhOrder::browseBills()
{
    // The query sits in a function so that the base decides when to run it. Widths and alignments
    // belong together by position, four of each, with the alignment codes used in Cols. The number
    // picked goes to LoadBill.
    browseAndLoad([] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowFdOrderForm"), QVariantList{}).rows; },
                  windowTitle(), {1500, 1300, 1300, 1000}, {1, 4, 1, 1}, [this](const QString &no) { LoadBill(no); });
}

// Describes the load as four functions, two that read and two that show, and lets loadBillWith run
// them. If it returns false or the database fails, the function leaves before touching the date
// limits or the changed mark.
void FrmQhOrder::LoadBill(const QString &formNo)
{
    bool checked = false;
    BillLoad load;
    load.header = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadFdOrderForm"), {no}); };
    load.lines = [](const QString &no) { return DataEnv::instance().open(QStringLiteral("LoadFdOrderFormDetail"), {no}); };
    load.showHeader = [&](const RowSet &head) {
        txtFormNo->setText(head.text(0, QStringLiteral("FdOrderFormNo")).trimmed());
        dtpCreateDate->setDate(head.value(0, QStringLiteral("CreateDate")).toDate());
        txtUsers->setText(head.text(0, QStringLiteral("Users")));
        // A filled CheckerID marks a checked bill; the result is kept for the date limits set
        // after the load.
        checked = !head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty();
    };
    // A loaded line carries its stored retail price and the stock, so a
    // re-save writes the line as it was saved.
    load.showLine = [g = grdData](const RowSet &lines, int i, int r) {
        g->setTextMatrix(r, ColMedi, lines.text(i, QStringLiteral("MediID")).trimmed());
        g->setTextMatrix(r, ColHelp2, lines.text(i, QStringLiteral("HelpWord2")).trimmed());
        g->setTextMatrix(r, ColName, lines.text(i, QStringLiteral("MediName")).trimmed());
        g->setTextMatrix(r, ColUnit, lines.text(i, QStringLiteral("Unit")).trimmed());
        g->setTextMatrix(r, ColSpec, lines.text(i, QStringLiteral("Spec")).trimmed());
        g->setTextMatrix(r, ColFactory, lines.text(i, QStringLiteral("Factory")).trimmed());
        g->setCellMoney(r, ColPrice, Money::fromStored(lines.value(i, QStringLiteral("SalePrice"))), 3);
        g->setCellMoney(r, ColQty, Money::fromStored(lines.value(i, QStringLiteral("Quantity"))), 3);
        g->setTextMatrix(r, ColStock, stockText(lines.value(i, QStringLiteral("StockQty")), lines.text(i, QStringLiteral("BaseUnitName"))));
        g->setTextMatrix(r, ColMemo, lines.text(i, QStringLiteral("Memo")));
    };
    try {
        if (!loadBillWith(formNo, load))
            return;
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("LoadBill"), e.text());
        return;
    }
    if (!checked) {
        m_settingDate = true;
        const QDate server = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
        // Keeps the date on show selectable. With the server at 10 May, a shown 15 May gives today
        // as the earliest date, while a shown 8 May becomes the minimum itself; a later minimum
        // would make the field push that date forward.
        dtpOrderDate->setMinimumDate(dtpOrderDate->date() > server ? QDate::currentDate() : dtpOrderDate->date());
        m_settingDate = false;
    }
    // Filling cells from storage is no edit by the user, so the bill counts as unchanged
    // afterwards.
    setChanged(false);
}

// Opens the editor for the current cell. Columns without a case, such as name or stock, are filled
// by code and take no typing.
void FrmQhOrder::grdData_KeyPress(short &key)
{
    // A visible check mark means a checked bill, which takes no edits. isHidden is used because
    // isVisible would also be false while the window itself is not on screen.
    if (!imgCheck->isHidden())
        return;
    const int row = grdData->row();
    const int col = grdData->col();
    // The drug code has to come first, since the unit list depends on it; typing elsewhere in an
    // empty line sends the cursor back to the code.
    if (col != ColMedi && grdData->textMatrix(row, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        grdData->setCol(ColMedi);
        ShowGridCol(grdData, ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(key, 1, 13, true, true);
        break;
    case ColUnit: {
        // Offers the units of this line's drug only.
        QStringList units = MediUnitNames(grdData->textMatrix(row, ColMedi).trimmed());
        mclsEdit->ShowComboBox(key, &units, 1, 20, false);
        break;
    }
    case ColPrice:
    case ColQty:
        // Negatives reach the value test, which names the figure.
        mclsEdit->ShowText(key, 2, 0, true, false);
        break;
    case ColMemo:
        mclsEdit->ShowText(key, 1, 255, true, true);
        break;
    default:
        break;
    }
}

// The line's cells in the order the entry visits them.
QVector<int> FrmQhOrder::entryCols(int) const
{
    // The price is left out, so entry passes over it although grdData_KeyPress still lets it be
    // edited. Keep this in step with the cursor moves in mclsEdit_FinishInput.
    return {ColMedi, ColUnit, ColQty, ColMemo};
}

// Takes a finished cell value. A refused value cancels the input and returns at once; an accepted
// one is stored, moves the cursor to the next entry column and reaches the state change at the
// end.
void FrmQhOrder::mclsEdit_FinishInput(QString &value, int row, int col)
{
    // Turns full-width characters from a Chinese input method into their plain forms, so "１２"
    // becomes "12" before it is parsed or looked up.
    value = value.normalized(QString::NormalizationForm_KC);
    switch (col) {
    case ColMedi: {
        RowSet rs;
        QString medi;
        if (!OrderLineMedi(value.trimmed(), grdData, row, ColMedi, rs, medi)) {
            mclsEdit->CancelInput();
            return;
        }
        // The editor gets the code that was found, which may differ from what was typed.
        value = medi;
        grdData->setTextMatrix(row, ColMedi, medi);
        grdData->setTextMatrix(row, ColHelp2, rs.text(0, QStringLiteral("helpword2")));
        grdData->setTextMatrix(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
        grdData->setTextMatrix(row, ColUnit, rs.text(0, QStringLiteral("Unit")).trimmed());
        grdData->setTextMatrix(row, ColSpec, rs.text(0, QStringLiteral("Spec")).trimmed());
        grdData->setTextMatrix(row, ColFactory, rs.text(0, QStringLiteral("Factory")).trimmed());
        grdData->setCellMoney(row, ColPrice, Money::fromStored(rs.value(0, QStringLiteral("SalePrice"))), 3);
        // The old quantity was meant for the previous drug, so it must be entered again.
        grdData->setTextMatrix(row, ColQty, QString());
        grdData->setTextMatrix(row, ColStock, rs.text(0, QStringLiteral("basestock")));
        grdData->setCol(ColUnit);
        ShowGridCol(grdData, ColUnit);
        // Filling the last row adds an empty one, so there is a line to go on with.
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, true);
        break;
    }
    case ColUnit:
        if (value.trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        grdData->setTextMatrix(row, ColUnit, value.trimmed());
        grdData->setCol(ColQty);
        ShowGridCol(grdData, ColQty);
        // The panels depend on the unit, so they are read again now. If that fails, the message is
        // shown but the new unit stays accepted.
        try {
            RefreshStatusBar();
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::NoIcon, QString());
        }
        break;
    case ColPrice:
    case ColQty: {
        // Text that is no number gives an empty result and is refused together with 0 and
        // negatives; "-2" gets as far as this test and fails here, "2.5" passes.
        const std::optional<Money> m = Money::parse(value.trimmed());
        if (!m || *m <= Money()) {
            ShowMsg(col == ColPrice ? QStringLiteral("药品订价") : QStringLiteral("订货数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        grdData->setCellMoney(row, col, *m, 3);
        // Hands the cell's formatted text back to the editor, so both show the same figure.
        value = grdData->textMatrix(row, col);
        const int next = col == ColPrice ? ColQty : ColMemo;
        grdData->setCol(next);
        ShowGridCol(grdData, next);
        break;
    }
    case ColMemo:
        grdData->setTextMatrix(row, ColMemo, value);
        // Goes to the next line but never past the grid: with 4 rows, row 3 stays at 3.
        grdData->setRow(std::min(row + 1, grdData->rows() - 1));
        grdData->setCol(ColMedi);
        ShowGridCol(grdData, ColMedi);
        break;
    default:
        // A column that takes no entry leaves without the state change below.
        return;
    }
    SetState(8);
}

void FrmQhOrder::RefreshStatusBar()
{
    const int row = grdData->row();
    const QStringList texts = JhPricePanels(grdData->textMatrix(row, ColMedi), grdData->textMatrix(row, ColName),
                                            grdData->textMatrix(row, ColUnit));
    // Stops at the shorter of the two lists, so a short answer cannot overrun; panels beyond it
    // keep their text.
    for (int i = 0; i < panels.size() && i < texts.size(); ++i)
        panels[i]->setText(texts[i]);
}

// Builds the print-out of one bill from the report resource: title and style first, then the
// centred title, then the rows read from the database. The lines come from storage, not from the
// grid.
Rpt::Report FrmQhOrder::billReport(const QString &formNo)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptQhReport"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    title.caption = gSysPara.ShopName + QStringLiteral("请货管理报表");
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("请货管理报表"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), nullptr,
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);
    // Measured after the style has been applied, since that call receives the title and may change
    // its font.
    const QFontMetrics fm(Rpt::qtFont(title.font));
    const int titleWidth = fm.horizontalAdvance(title.caption) + 120;
    title.width = titleWidth;
    // Centres the title: a width of 9000 and a title of 3000 give a left edge of 3000. A title
    // wider than the page starts at 0 instead of at a negative position.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;
    r.tag = windowTitle();
    if (Rpt::Control *c = r.findControl(QStringLiteral("lblCondition")))
        c->caption.clear();
    const RowSet rs = conn().query(QStringLiteral("SELECT * FROM VrptQhReport WHERE 请货单号 = ? ORDER BY LineNo"), {formNo});
    QList<QVariantMap> records;
    for (int i = 0; i < rs.count(); ++i) {
        QVariantMap m;
        for (int c = 0; c < rs.columns().size(); ++c)
            m[rs.columns().at(c)] = rs.value(i, c);
        for (const char *key : {"零售价", "请货数量", "库存数量"}) {
            const QString k = QString::fromUtf8(key);
            // Prices get two places, both quantities three. The string_view makes the test compare
            // the text and not the addresses of two literals.
            m[k] = Money::fromStored(m.value(k)).toString(key == std::string_view("零售价") ? 2 : 3);
        }
        records << m;
    }
    r.data = Rpt::DataSource::fromRecords(records);
    return r;
}

void FrmQhOrder::cmdPrint_Click()
{
    // Only a checked requisition is printed.
    if (state() != 4)
        return;
    const QString no = txtFormNo->text().trimmed();
    if (no.isEmpty())
        return;
    try {
        Rpt::preview(billReport(no), true, this);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        WriteErrLog(QStringLiteral("frmOrder"), QStringLiteral("cmdPrint_Click"), db ? db->text() : QString::fromLocal8Bit(e.what()));
    }
}
