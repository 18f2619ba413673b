/*
 * Keeps a branch store's sales tasks: for a drug, the quantity to sell in a period and the
 * commission paid for it. Grid rows come either from typing, where mclsEdit opens an editor and
 * mclsEdit_FinishInput checks the value and fills the row, or from cmdBrow_Click, which lists
 * stored tasks. SaveRwLines writes the rows in one transaction, while CmdClear_Click deletes
 * stored tasks by condition without looking at the rows. Grid code relies on row 0 being the
 * heading and the last row being no data: it is the blank entry row or, after a listing, the sum
 * row. m_changed guards unsaved rows when the window is closed or a new sheet is begun, and
 * m_printRs keeps the last listing for the print-out.
 */
#include "FrmFdRwMang.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "Login.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// When set, this hook receives the finished report in place of the preview window; see
// cmdPrint_Click.
std::function<void(const Rpt::Report &)> FrmFdRwMang::onPreview;

namespace {
const QString kHint = QStringLiteral("提示：");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kModule = QStringLiteral("frmFdRwMang");

void hint(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Information, kHint);
}

// Only an explicit Yes counts as consent; whatever else the box returns is a no.
bool ask(const QString &text)
{
    return Msg::box(text, Msg::YesNo, Msg::Information, kHint) == Msg::AnsYes;
}

// Text that does not fit the format, empty text included, gives an invalid QDate rather than an
// error, so callers have to test isValid() before comparing.
QDate dateOf(const QString &text)
{
    return QDate::fromString(text.trimmed(), kDateFormat);
}

// An unusable date becomes a null QVariant, so the statement gets a null parameter and not an
// invalid date.
QVariant dateArg(const QString &text)
{
    const QDate d = dateOf(text);
    return d.isValid() ? QVariant(d) : QVariant();
}

// Fields may arrive already as Money or in their stored form; the first is taken as it is, the
// second converted, so the arithmetic on prices below works on Money alone.
Money moneyOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromStored(v);
}

QDateEdit *dateBox(QWidget *parent)
{
    auto *box = new QDateEdit(QDate::currentDate(), parent);
    box->setDisplayFormat(kDateFormat);
    box->setCalendarPopup(true);
    return box;
}
}

// The order matters: Init needs the grid and the store combo, the editor object needs the grid and
// the input widgets, and the signals are connected after the combos are filled so that filling
// them runs no handler. The closing cmdNew_Click brings the window into its starting state.
FrmFdRwMang::FrmFdRwMang(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmFdRwMang"));
    setWindowTitle(QStringLiteral("分店销售任务管理"));
    // Qt deletes the window once a close is accepted, so it must be created with new and must not
    // be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    Frame1 = new QGroupBox(QStringLiteral("条件"), this);
    cboFdInfo = new QComboBox(Frame1);
    cboFdInfo->setMinimumContentsLength(16);
    dtpStart = dateBox(Frame1);
    dtpEnd = dateBox(Frame1);
    CmbOption = new QComboBox(Frame1);
    CmbOption->addItems({QStringLiteral("0-全部的任务设置"), QStringLiteral("1-正在使用的任务"),
                         QStringLiteral("2-浏览全部药品"), QStringLiteral("3-指定月份生成任务")});
    FrmOption = new QGroupBox(Frame1);
    CmbMedi = new QComboBox(FrmOption);
    CmbMedi->addItems({QStringLiteral("0-全部药品"), QStringLiteral("1-指定药品"), QStringLiteral("2-指定店内码")});
    TxtMedi = new QLineEdit(FrmOption);
    auto *opt = new QHBoxLayout(FrmOption);
    opt->setContentsMargins(4, 2, 4, 2);
    opt->addWidget(new QLabel(QStringLiteral("指定药品："), FrmOption));
    opt->addWidget(CmbMedi);
    opt->addWidget(TxtMedi);
    FrmTime = new QGroupBox(Frame1);
    DtpC = dateBox(FrmTime);
    DtpD = dateBox(FrmTime);
    auto *tm = new QHBoxLayout(FrmTime);
    tm->setContentsMargins(4, 2, 4, 2);
    tm->addWidget(new QLabel(QStringLiteral("原来任务开始时间："), FrmTime));
    tm->addWidget(DtpC);
    tm->addWidget(new QLabel(QStringLiteral("任务结束时间："), FrmTime));
    tm->addWidget(DtpD);
    auto *cond = new QGridLayout(Frame1);
    cond->addWidget(new QLabel(QStringLiteral("分店选择："), Frame1), 0, 0);
    cond->addWidget(cboFdInfo, 0, 1);
    cond->addWidget(new QLabel(QStringLiteral("设定任务开始时间："), Frame1), 0, 2);
    cond->addWidget(dtpStart, 0, 3);
    cond->addWidget(new QLabel(QStringLiteral("设定任务结束时间："), Frame1), 0, 4);
    cond->addWidget(dtpEnd, 0, 5);
    cond->addWidget(new QLabel(QStringLiteral("任务条件："), Frame1), 1, 0);
    cond->addWidget(CmbOption, 1, 1);
    // Both groups take the same cells of the layout. optionChanged shows at most one of them, and
    // a new option has to keep to that or they overlap.
    cond->addWidget(FrmOption, 1, 2, 1, 4);
    cond->addWidget(FrmTime, 1, 2, 1, 4);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    // The three cell editors belong to no layout and start hidden; they are handed to mclsEdit
    // below, which works with them over the grid.
    cboInput1 = new QComboBox(this);
    cboInput1->setEditable(true);
    cboInput1->hide();
    txtInput1 = new QLineEdit(this);
    txtInput1->hide();
    dtpInput1 = dateBox(this);
    dtpInput1->hide();

    cmdNew = new QPushButton(QStringLiteral("新建(&N)"), this);
    cmdDelete = new QPushButton(QStringLiteral("删除(&D)"), this);
    cmdSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdBrow = new QPushButton(QStringLiteral("浏览(&B)"), this);
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    CmdClear = new QPushButton(QStringLiteral("清空(&C)"), this);
    cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {cmdNew, cmdDelete, cmdSave, cmdBrow, cmdExit, CmdClear, cmdPrint})
        buttons->addWidget(b);
    buttons->addStretch();

    auto *main = new QVBoxLayout(this);
    main->addWidget(Frame1);
    main->addWidget(grdData, 1);
    main->addLayout(buttons);

    CenterForm(this);
    SetFormIcon(this);
    setMinimumSize(twipsToPixelsX(10500), twipsToPixelsY(6200));
    Init();
    WriteOperLog(QStringLiteral("进入分店任务设置管理系统！！"));
    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindComBox(cboInput1);
    mclsEdit->BindDTPicker(dtpInput1);
    mclsEdit->BindText(txtInput1);
    mclsEdit->BindCanCommand(cmdExit);
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { EditCell(k); });
    // 13 is the code of the Enter key, so a double click opens a cell just as Enter does.
    connect(grdData, &FlexGrid::DblClick, this, [this] { EditCell(13); });
    connect(mclsEdit, &clsEditGrid::FinishInput, this, &FrmFdRwMang::mclsEdit_FinishInput);
    connect(mclsEdit, &clsEditGrid::OverGrdInput, this, &FrmFdRwMang::mclsEdit_OverGrdInput);

    connect(cmdNew, &QPushButton::clicked, this, &FrmFdRwMang::cmdNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmFdRwMang::cmdDelete_Click);
    connect(cmdSave, &QPushButton::clicked, this, &FrmFdRwMang::cmdSave_Click);
    connect(cmdBrow, &QPushButton::clicked, this, &FrmFdRwMang::cmdBrow_Click);
    connect(CmdClear, &QPushButton::clicked, this, &FrmFdRwMang::CmdClear_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmFdRwMang::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmFdRwMang::cmdExit_Click);
    connect(CmbOption, &QComboBox::currentIndexChanged, this, &FrmFdRwMang::optionChanged);
    // Changing the kind of filter empties its text, so that a drug name typed for one kind is not
    // used as an in-store code under the other.
    connect(CmbMedi, &QComboBox::currentIndexChanged, this, [this](int i) {
        TxtMedi->setVisible(i != 0);
        TxtMedi->clear();
    });
    connect(TxtMedi, &QLineEdit::returnPressed, this, &FrmFdRwMang::cmdBrow_Click);
    cmdPrint->setEnabled(false);
    // The items were added before the handlers were connected, so the first visibility of the
    // groups and of the filter text has to be set by hand.
    optionChanged();
    TxtMedi->setVisible(false);
    cmdNew_Click();
}

FrmFdRwMang::~FrmFdRwMang() = default;

// Puts the grid back to its heading and one blank row and refills the store list. It runs from the
// constructor and again through SetFormState(1), so whatever the grid held is gone afterwards;
// callers ask about unsaved rows first.
void FrmFdRwMang::Init()
{
    struct C {
        const char *caption;
        int width;
        int align;
    };
    // The entries are matched to the grid columns by position, so a column added to the
    // enumeration needs its entry at the same place here, or the captions and widths after it
    // shift.
    const C cols[ColCount] = {{"序号", 460, 4},     {"药品编码", 1000, 1}, {"店内码", 1000, 0},
                              {"药品名称", 1500, 1}, {"规格", 1000, 1},     {"生产厂家", 1500, 1},
                              {"单位", 800, 1},      {"进销差价", 800, 7},  {"毛利率", 1000, 0},
                              {"任务数量", 800, 7},  {"提成金额", 1000, 7}, {"开始时间", 1300, 4},
                              {"结束时间", 1300, 4}, {"", 0, 0},            {"成本价", 800, 7},
                              {"零售价", 800, 7},    {"成本金额", 1000, 0}, {"零售金额", 1000, 0},
                              {"", 0, 0}};
    QVector<GridColInfo> info;
    for (const C &c : cols)
        info.push_back({QString::fromUtf8(c.caption), c.width, c.align});
    grdData->setRows(2);
    IniGridCols(grdData, info);
    int one = -1;
    ClearGridRow(grdData, one);
    SetGridStyle(grdData);
    SetRowNo(grdData, true);
    // The chosen store stays chosen when the list is refilled.
    const QString chosen = cboFdInfo->currentText();
    try {
        FillFdCbo(cboFdInfo, gShopId);
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
    // The whole item text is compared. A store that has left the list, or whose text has changed,
    // is not found, and the combo then stays as FillFdCbo left it.
    const int again = cboFdInfo->findText(chosen);
    if (again >= 0)
        cboFdInfo->setCurrentIndex(again);
}

// Choices are told apart by the code at the front of the item text, such as the 1 of "1-正在使用的任务",
// and not by their position. The captions' leading digits are therefore part of the logic and are
// also sent to the database.
QString FrmFdRwMang::optionCode(const QComboBox *box)
{
    return GetItemCode(box->currentText());
}

// Empty when no store is chosen; entering cells, listing and clearing test for that before they go
// on.
QString FrmFdRwMang::storeId() const
{
    return GetItemCode(cboFdInfo->currentText()).trimmed();
}

// Leaves out the heading and the last row. With 5 rows the data is in rows 1 to 3 and the result
// is 3; a fresh grid of 2 rows gives 0, so loops from 1 do not run at all.
int FrmFdRwMang::lastDataRow() const
{
    return grdData->rows() - 2;
}

// Options 1 and 2 can be narrowed to a drug, option 3 needs the period to copy from, and option 0
// takes neither.
void FrmFdRwMang::optionChanged()
{
    const QString code = optionCode(CmbOption);
    FrmOption->setVisible(code == QLatin1String("1") || code == QLatin1String("2"));
    FrmTime->setVisible(code == QLatin1String("3"));
}

// The visibility is set explicitly as well, because a combo that already stands at the index sends
// no change signal.
void FrmFdRwMang::setConditionDefaults()
{
    CmbOption->setCurrentIndex(1);
    CmbMedi->setCurrentIndex(1);
    TxtMedi->setVisible(true);
    optionChanged();
}

void FrmFdRwMang::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends this event whenever the window is shown again, so the flag limits the defaults to
    // the first time and later choices of the user survive.
    if (!m_conditionSet) {
        m_conditionSet = true;
        setConditionDefaults();
    }
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        moveTo(1, ColMedi);
        grdData->setFocus();
    } else {
        cmdNew->setFocus();
    }
}

void FrmFdRwMang::keyPressEvent(QKeyEvent *event)
{
    // Enter walks through the conditions in reading order and skips the drug filter when all tasks
    // are asked for. TxtMedi is not in the chain because its own Enter signal already starts the
    // listing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (cboFdInfo->hasFocus()) {
            dtpStart->setFocus();
            return;
        }
        if (dtpStart->hasFocus()) {
            dtpEnd->setFocus();
            return;
        }
        if (dtpEnd->hasFocus()) {
            CmbOption->setFocus();
            return;
        }
        if (CmbOption->hasFocus()) {
            if (optionCode(CmbOption) == QLatin1String("0"))
                cmdBrow->setFocus();
            else
                CmbMedi->setFocus();
            return;
        }
        if (CmbMedi->hasFocus()) {
            if (optionCode(CmbMedi) == QLatin1String("0"))
                cmdBrow->setFocus();
            else
                TxtMedi->setFocus();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void FrmFdRwMang::SetFormState(int state)
{
    // State 1 starts a new sheet, 2 follows the removal of a row, 4 a completed save and 8 an
    // accepted cell value; other numbers change nothing. States 2 and 8 raise m_changed, on which
    // cmdNew_Click and closeEvent base their question.
    switch (state) {
    case 1:
        Init();
        grdData->setEnabled(true);
        for (QPushButton *b : {cmdNew, cmdDelete, cmdSave, cmdExit})
            b->setEnabled(true);
        m_changed = false;
        break;
    case 2:
        m_changed = true;
        // A listing would replace the grid, and with it the removal that has not been saved yet.
        cmdBrow->setEnabled(false);
        break;
    case 4:
        cmdDelete->setEnabled(false);
        cmdSave->setEnabled(false);
        cmdBrow->setEnabled(true);
        txtInput1->hide();
        break;
    case 8:
        cmdSave->setEnabled(true);
        m_changed = true;
        break;
    default:
        break;
    }
}

void FrmFdRwMang::moveTo(int row, int col)
{
    // Callers pass row + 1 to go to the next line without checking that there is one. With 4 rows,
    // a request for row 4 lands on row 3.
    if (row >= grdData->rows())
        row = grdData->rows() - 1;
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// ---------------------------------------------------------------- cell entry

void FrmFdRwMang::EditCell(short keyAscii)
{
    const int row = grdData->row();
    const int col = grdData->col();
    // The other cells depend on the drug, so a row without one sends the cursor back to the drug
    // code. What is entered here comes back through mclsEdit_FinishInput.
    if (col != ColMedi && grdData->textMatrix(row, ColMedi).trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("药品编码"), 1);
        moveTo(row, ColMedi);
        return;
    }
    switch (col) {
    case ColMedi:
        mclsEdit->ShowText(keyAscii, 1, 13, true, false);
        break;
    case ColUnit: {
        QStringList units;
        // The choice of units belongs to the row's drug and is read anew each time; when reading
        // fails no editor opens and the cell keeps its unit.
        try {
            units = MediUnitNames(grdData->textMatrix(row, ColMedi).trimmed());
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        mclsEdit->ShowComboBox(keyAscii, &units, 1, 20, false);
        break;
    }
    case ColQuan:
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    case ColMoney:
        mclsEdit->ShowText(keyAscii, 2, 0, false, false);
        break;
    case ColStart:
    case ColEnd:
        mclsEdit->ShowDTPicker(QString());
        break;
    // The remaining columns, such as name, factory and prices, are filled from the drug and open
    // no editor.
    default:
        break;
    }
}

void FrmFdRwMang::mclsEdit_OverGrdInput(int, int)
{
    mclsEdit->StopInput();
    cmdSave->setFocus();
}

// A listed task asks before a value of it changes; no keeps the old value.
bool FrmFdRwMang::askListed(int row, const QString &question)
{
    // The flag is "1" on rows that cmdBrow_Click listed with a start time and "0" on typed ones,
    // for which the question is skipped.
    if (grdData->textMatrix(row, ColFlag) != QLatin1String("1") || ask(question))
        return true;
    mclsEdit->CancelInput();
    return false;
}

// strReturn brings in the typed text and carries back the text the cell should show. An accepted
// value is written, the cursor moves on to the next cell to fill, and the case ends with break; a
// refused one cancels the input and returns, so it never reaches the state change at the end.
void FrmFdRwMang::mclsEdit_FinishInput(QString &strReturn, int row, int col)
{
    if (storeId().isEmpty()) {
        Msg::info(QStringLiteral("请选择分店！"));
        cboFdInfo->setFocus();
        mclsEdit->CancelInput();
        return;
    }
    QString value;
    // When the conversion fails, the text is used as it was typed.
    if (!ConvertNarrow(strReturn, value))
        value = strReturn;
    value = value.trimmed();
    // With the list of all drugs the cursor runs differently: after a commission it goes down to
    // the commission of the next row, so a long list can be filled column-wise without passing
    // through the dates.
    const bool optionDrugs = optionCode(CmbOption) == QLatin1String("2");
    switch (col) {
    case ColMedi: {
        // Entering the row's own code again only moves on. Going through the lookup would reset
        // the quantity, commission and dates already typed.
        if (!value.isEmpty() && value.compare(grdData->textMatrix(row, ColMedi).trimmed(), Qt::CaseInsensitive) == 0) {
            moveTo(row, ColUnit);
            return;
        }
        RowSet found;
        RowSet drug;
        QString typed = value;
        try {
            if (!SearchMedi(typed, found, QString(), 3)) {
                mclsEdit->CancelInput();
                return;
            }
            // The typed text need not be the code itself, so the id found is compared with the
            // row's own once more, for the same reason as above.
            const QString id = found.text(0, QStringLiteral("MediID")).trimmed();
            if (id == grdData->textMatrix(row, ColMedi).trimmed()) {
                strReturn = id;
                moveTo(row, ColUnit);
                return;
            }
            grdData->setRow(row);
            if (FindSameMedi(1, grdData, id, ColMedi)) {
                mclsEdit->CancelInput();
                return;
            }
            // All reading is finished before the first cell is written, so a database error leaves
            // the row as it was.
            drug = DataEnv::instance().open(QStringLiteral("FdRwMedi"), {id});
        } catch (const DbError &e) {
            Msg::error(e.text());
            mclsEdit->CancelInput();
            return;
        }
        if (drug.isEmpty()) {
            mclsEdit->CancelInput();
            return;
        }
        const Money cost = moneyOf(drug.value(0, QStringLiteral("BaseCostPrice")));
        const Money sale = moneyOf(drug.value(0, QStringLiteral("SalePrice")));
        // With a cost of 8.00 and a sale price of 10.00 the difference is 2.00, and the rate
        // further down is 2.00 / 10.00 = 0.2, a share of the sale price and not of the cost. A
        // zero sale price leaves the rate blank, as it cannot be divided by.
        const Money diff = sale - cost;
        strReturn = drug.text(0, QStringLiteral("MediID")).trimmed();
        grdData->setTextMatrix(row, ColMedi, strReturn);
        grdData->setTextMatrix(row, ColName, drug.text(0, QStringLiteral("MediName")).trimmed());
        grdData->setTextMatrix(row, ColHelp2, drug.text(0, QStringLiteral("helpword2")).trimmed());
        grdData->setTextMatrix(row, ColSpec, drug.text(0, QStringLiteral("Spec")).trimmed());
        grdData->setTextMatrix(row, ColFactory, drug.text(0, QStringLiteral("Factory")).trimmed());
        grdData->setCellMoney(row, ColDiff, diff, 2);
        const QString unit = drug.text(0, QStringLiteral("unit")).trimmed();
        // A unit of "-" stands for none and is shown blank, and TestRwLines then refuses the row
        // until a unit is entered.
        grdData->setTextMatrix(row, ColUnit, unit == QLatin1String("-") ? QString() : unit);
        // The values typed for the former drug do not carry over: the quantity is emptied and must
        // be entered again, the commission restarts at zero, and the period is taken from the
        // conditions above the grid.
        grdData->setTextMatrix(row, ColQuan, QString());
        grdData->setCellMoney(row, ColMoney, Money(), 2);
        grdData->setTextMatrix(row, ColStart, dtpStart->date().toString(kDateFormat));
        grdData->setTextMatrix(row, ColEnd, dtpEnd->date().toString(kDateFormat));
        grdData->setTextMatrix(row, ColFlag, QStringLiteral("0"));
        grdData->setCellMoney(row, ColCost, cost, 2);
        grdData->setCellMoney(row, ColSale, sale, 2);
        grdData->setTextMatrix(row, ColRate, sale.isZero() ? QString() : (diff / sale).toString(2));
        // These two amounts come from listings only. They are also where the sum row keeps its
        // totals, so they have to go when a drug is typed into that row and turns it into a data
        // row.
        grdData->setTextMatrix(row, ColCostMoney, QString());
        grdData->setTextMatrix(row, ColSaleMoney, QString());
        // A drug in the last row needs a blank row after it, or lastDataRow would leave it out. In
        // a grid of 2 rows, filling row 1 makes 3 rows, and lastDataRow then gives 1.
        if (row == grdData->rows() - 1) {
            grdData->setRows(grdData->rows() + 1);
            SetRowNo(grdData, true);
        }
        moveTo(row, ColUnit);
        break;
    }
    case ColUnit: {
        if (!askListed(row, QStringLiteral("您确定要修改您以前登记的提成药品的单位？")))
            return;
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        strReturn = value;
        grdData->setTextMatrix(row, ColUnit, value);
        try {
            const RowSet rs = DataEnv::instance().open(QStringLiteral("FdRwDeduct"),
                                                       {grdData->textMatrix(row, ColMedi).trimmed()});
            if (!rs.isEmpty()) {
                grdData->setCellMoney(row, ColCost, moneyOf(rs.value(0, QStringLiteral("basecostprice"))), 2);
                const Money base = moneyOf(rs.value(0, QStringLiteral("basemoney")));
                // The commission is replaced only when the stored one is not zero at two decimals;
                // a stored 0.004 rounds to 0.00 and leaves the cell alone.
                if (base.rounded(2) != Money())
                    grdData->setCellMoney(row, ColMoney, base, 2);
            }
        } catch (const DbError &) {
            // The commission setting only prefills; the unit stands without it.
        }
        moveTo(row, ColQuan);
        break;
    }
    case ColQuan: {
        if (!askListed(row, QStringLiteral("您确定要修改您以前登记的提成药品的强制数量？")))
            return;
        // Text that is no number, zero and negative quantities are all refused here.
        const auto q = Money::parse(value);
        if (!q || *q <= Money()) {
            hint(QStringLiteral("强制数量不能小于或等于零！"));
            mclsEdit->CancelInput();
            return;
        }
        grdData->setCellMoney(row, ColQuan, *q, 3);
        // The text is read back from the cell, so the editor returns the formatted amount and not
        // the raw typing.
        strReturn = grdData->textMatrix(row, ColQuan);
        moveTo(row, ColMoney);
        break;
    }
    case ColMoney: {
        if (!askListed(row, QStringLiteral("您确定要修改您以前登记的提成药品的提成金额？")))
            return;
        // An empty entry means no commission and counts as zero; only text that cannot be read as
        // an amount is refused.
        const auto amount = value.isEmpty() ? std::optional<Money>(Money()) : Money::parse(value);
        if (!amount) {
            mclsEdit->CancelInput();
            return;
        }
        grdData->setCellMoney(row, ColMoney, *amount, 2);
        strReturn = grdData->textMatrix(row, ColMoney);
        // The change has been agreed to, so the flag is taken back and further edits of this row
        // ask no more questions.
        grdData->setTextMatrix(row, ColFlag, QStringLiteral("0"));
        if (optionDrugs)
            moveTo(row + 1, ColMoney);
        else
            moveTo(row, ColStart);
        break;
    }
    case ColStart: {
        if (!askListed(row, QStringLiteral("您确定要修改您以前登记的任务药品的开始时间？")))
            return;
        const QDate d = dateOf(value);
        if (!d.isValid()) {
            mclsEdit->CancelInput();
            return;
        }
        const QDate end = dateOf(grdData->textMatrix(row, ColEnd));
        // Start and end may be equal, which gives a task of a single day. An end that is missing
        // or unreadable does not block the start, since the end is checked against the start when
        // it is entered.
        if (end.isValid() && d > end) {
            hint(QStringLiteral("开始时间不能大于结束时间！"));
            mclsEdit->CancelInput();
            return;
        }
        strReturn = d.toString(kDateFormat);
        grdData->setTextMatrix(row, ColStart, strReturn);
        moveTo(row, ColEnd);
        break;
    }
    case ColEnd: {
        const QDate start = dateOf(grdData->textMatrix(row, ColStart));
        if (!start.isValid()) {
            hint(QStringLiteral("请先登记开始时间！"));
            mclsEdit->CancelInput();
            moveTo(row, ColStart);
            return;
        }
        const QDate d = dateOf(value);
        if (!d.isValid()) {
            mclsEdit->CancelInput();
            return;
        }
        if (d < start) {
            hint(QStringLiteral("结束时间不能小于开始时间！"));
            mclsEdit->CancelInput();
            return;
        }
        strReturn = d.toString(kDateFormat);
        grdData->setTextMatrix(row, ColEnd, strReturn);
        if (optionDrugs)
            moveTo(row, ColMoney);
        else
            moveTo(row + 1, ColMedi);
        break;
    }
    default:
        return;
    }
    // Reached only by the cases that accepted a value; the sheet now counts as changed and can be
    // saved.
    SetFormState(8);
}

// ---------------------------------------------------------------- saving

bool FrmFdRwMang::TestRwLines()
{
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        grdData->setFocus();
        return false;
    }
    // Shows the reason, puts the cursor on the cell at fault and returns false, so a check can
    // report and leave in one statement.
    auto refuse = [this](int row, int col, const QString &text, const QString &title) {
        Msg::box(text, Msg::OK, Msg::Information, title);
        moveTo(row, col);
        grdData->setFocus();
        return false;
    };
    // The first fault ends the check. The last row is left out, so neither the blank entry row nor
    // the sum row of a listing is taken for an incomplete task.
    for (int r = 1; r <= lastDataRow(); ++r) {
        auto empty = [&](int col) { return grdData->textMatrix(r, col).trimmed().isEmpty(); };
        if (empty(ColMedi))
            return refuse(r, ColMedi, QStringLiteral("药品编码不能为空！！"), QStringLiteral("提示"));
        if (empty(ColUnit))
            return refuse(r, ColUnit, QStringLiteral("药品单位不能为空！！"), QStringLiteral("提示"));
        // The quantity must be above zero, while a commission need only be present and may be
        // zero.
        if (empty(ColQuan) || grdData->cellMoney(r, ColQuan) <= Money())
            return refuse(r, ColQuan, QStringLiteral("是必须登记任务数量！"), kHint);
        if (empty(ColStart))
            return refuse(r, ColStart, QStringLiteral("必须登记开始时间！"), kHint);
        if (empty(ColMoney))
            return refuse(r, ColMoney, QStringLiteral("必须登记提成金额！"), kHint);
        if (empty(ColEnd))
            return refuse(r, ColEnd, QStringLiteral("必须登记结束时间！"), kHint);
    }
    return true;
}

bool FrmFdRwMang::SaveRwLines()
{
    if (!TestRwLines())
        return false;
    const QString fdId = storeId();
    // 0 can mean "no overlap" because row 0 is the heading and never holds a task.
    int overlapRow = 0;
    QString error;
    QStringList dbErrors;
    try {
        DataEnv &env = DataEnv::instance();
        // One transaction for the whole save: a later line is tested against
        // the earlier lines of this save, and an overlap keeps none of it.
        Transaction t(env.Conn());
        for (int r = 1; r <= lastDataRow(); ++r) {
            const QString medi = grdData->textMatrix(r, ColMedi).trimmed();
            const QVariant start = dateArg(grdData->textMatrix(r, ColStart));
            const QVariant end = dateArg(grdData->textMatrix(r, ColEnd));
            const RowSet rs = env.open(QStringLiteral("checkFdRw"), {fdId, medi, start, end, gCurUser.UserID});
            // A value of 100 in this field is taken as an overlap with an existing task; no row or
            // another value lets the line through. The test has to come before the write below,
            // which would otherwise put the line itself among the tasks tested.
            if (!rs.isEmpty() && rs.value(0, QStringLiteral("tolvern")).toInt() == 100) {
                overlapRow = r;
                break;
            }
            env.execute(QStringLiteral("UpdateFdRw"),
                        {fdId, medi, GetItemCode(grdData->textMatrix(r, ColUnit)).trimmed(),
                         QVariant::fromValue(grdData->cellMoney(r, ColMoney)), start, end,
                         QVariant::fromValue(grdData->cellMoney(r, ColQuan)), gCurUser.UserID});
        }
        // After an overlap the transaction ends without a commit, so the lines written before it
        // in this loop do not stay either.
        if (overlapRow == 0)
            t.commit();
    } catch (const DbError &e) {
        error = e.text() + QString::number(e.number());
        dbErrors = e.dbErrors();
    }
    // The transaction is over before anything is shown.
    if (!error.isEmpty()) {
        WriteErrLog(kModule, QStringLiteral("Update"), error, &dbErrors);
        Msg::error(error);
        return false;
    }
    if (overlapRow > 0) {
        const QString medi = grdData->textMatrix(overlapRow, ColMedi).trimmed();
        Msg::info(cboFdInfo->currentText() + QStringLiteral("中,药品编码为") + medi
                  + QStringLiteral("的任务在本次任务期间已经设置，请你重新设置新的任务！"));
        // DelGridRow is given no row number, so the overlapping row is made current first. Only
        // that row leaves the grid; m_changed is untouched, and the others, none of which is
        // stored yet, can be saved again.
        grdData->setRow(overlapRow);
        DelGridRow(grdData, ColMedi);
        SetRowNo(grdData, true);
        cboFdInfo->setFocus();
        return false;
    }
    m_changed = false;
    return true;
}

bool FrmFdRwMang::storeMaySet()
{
    // An ordinary branch (and a store without its own row) sets no tasks.
    if (GetFdType(gShopId) > 0)
        return true;
    Msg::info(QStringLiteral("本店没有建立任务设置的权限！"));
    return false;
}

// The save used when a new sheet or closing meets unsaved rows. The right to set tasks is tested
// first, so a store without it never reaches the database.
bool FrmFdRwMang::saveAll()
{
    return storeMaySet() && SaveRwLines();
}

void FrmFdRwMang::cmdSave_Click()
{
    // A value still open in a cell editor has to reach the grid before the rows are read; if it is
    // not accepted, nothing is saved.
    if (!mclsEdit->CommitEdit())
        return;
    // Disabled during the save so that a second click cannot start another. It comes back when the
    // save fails, so the rows can be corrected, but not when the store may not set tasks.
    cmdSave->setEnabled(false);
    if (!storeMaySet())
        return;
    if (!SaveRwLines()) {
        cmdSave->setEnabled(true);
        return;
    }
    ShowMsg(QString(), 7);
    SetFormState(4);
    cmdNew->setFocus();
    // SaveRwLines has cleared m_changed, so this starts the empty sheet without a question and
    // enables the buttons that state 4 has just disabled.
    cmdNew_Click();
}

void FrmFdRwMang::cmdNew_Click()
{
    cboFdInfo->setFocus();
    // Cancel and a failed save both leave the sheet as it is; No goes on and drops the unsaved
    // rows.
    if (m_changed) {
        const int answer = ShowMsg(QString(), 10);
        if (answer == Msg::AnsCancel)
            return;
        if (answer == Msg::AnsYes && !saveAll())
            return;
        m_changed = false;
    }
    SetFormState(1);
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        moveTo(1, ColMedi);
        grdData->setFocus();
    } else {
        cmdNew->setFocus();
    }
}

void FrmFdRwMang::cmdDelete_Click()
{
    mclsEdit->StopInput();
    if (grdData->textMatrix(grdData->row(), ColMedi).trimmed().isEmpty())
        return;
    // Takes the row out of the grid only and writes nothing to the database; stored tasks are
    // deleted through CmdClear_Click.
    DelGridRow(grdData, ColMedi);
    SetRowNo(grdData, true);
    SetFormState(2);
}

void FrmFdRwMang::cmdExit_Click()
{
    mclsEdit->StopInput();
    close();
}

void FrmFdRwMang::closeEvent(QCloseEvent *event)
{
    mclsEdit->StopInput();
    if (m_changed) {
        const int answer = ShowMsg(QString(), 3);
        // A failed save keeps the window open, since closing would destroy it together with the
        // unsaved rows.
        if (answer == Msg::AnsYes && !saveAll()) {
            event->ignore();
            return;
        }
        if (answer == Msg::AnsNo)
            m_changed = false;
        if (answer == Msg::AnsCancel) {
            WriteOperLog(QStringLiteral("退出分店任务设置管理系统！！"));
            event->ignore();
            return;
        }
    }
    WriteOperLog(QStringLiteral("退出分店任务设置管理系统！！"));
    event->accept();
}

// ---------------------------------------------------------------- listing

void FrmFdRwMang::cmdBrow_Click()
{
    mclsEdit->StopInput();
    const QString fdId = storeId();
    if (fdId.isEmpty()) {
        Msg::info(QStringLiteral("分店名称没有选择，请先选择分店名称！"));
        cboFdInfo->setFocus();
        return;
    }
    const QString option = optionCode(CmbOption);
    // The code goes to the query as a number, so anything but the four known codes is stopped
    // here.
    if (option != QLatin1String("0") && option != QLatin1String("1") && option != QLatin1String("2")
        && option != QLatin1String("3")) {
        Msg::info(QStringLiteral("指定药品加载错误,请重新设置任务！"));
        return;
    }
    const bool copying = option == QLatin1String("3");
    // Stays 0, no narrowing by drug, for options 0 and 3, whose filter group is hidden. Options 1
    // and 2 take the kind from CmbMedi, and kinds 1 and 2 then need a text.
    int filter = 0;
    const QString text = TxtMedi->text().trimmed();
    if (option == QLatin1String("1") || option == QLatin1String("2")) {
        filter = optionCode(CmbMedi).toInt();
        if (filter == 1 && text.isEmpty()) {
            Msg::info(QStringLiteral("请输入药品编码或者是药品名称等药品的记忆方式！"));
            TxtMedi->setFocus();
            return;
        }
        if (filter == 2 && text.isEmpty()) {
            Msg::info(QStringLiteral("请输入药品药品店内码！"));
            TxtMedi->setFocus();
            return;
        }
    }
    // Option 3 makes new tasks out of old ones: it reads the tasks of the period DtpC to DtpD, and
    // the rows below then show the new period dtpStart to dtpEnd. The other options read by the
    // new period directly.
    const QDate from = copying ? DtpC->date() : dtpStart->date();
    const QDate to = copying ? DtpD->date() : dtpEnd->date();
    RowSet rs;
    // The query runs before the grid is touched, so after an error the rows shown until now are
    // still there.
    try {
        rs = DataEnv::instance().open(QStringLiteral("BrowFdRw"), {option.toInt(), fdId, from, to, filter, text});
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    grdData->setRedraw(false);
    grdData->setRows(2);
    int one = -1;
    ClearGridRow(grdData, one);
    // One heading, the lines and one sum row: 3 lines make 5 rows, with the data in rows 1 to 3
    // and the sums in row 4, just where lastDataRow stops.
    grdData->setRows(rs.count() + 2);
    Money costSum, saleSum;
    for (int i = 0; i < rs.count(); ++i) {
        const int row = i + 1;
        auto text = [&](const char *field) { return rs.text(i, QString::fromLatin1(field)).trimmed(); };
        auto money = [&](const char *field) { return moneyOf(rs.value(i, QString::fromLatin1(field))); };
        grdData->setTextMatrix(row, ColMedi, text("mediid"));
        grdData->setTextMatrix(row, ColHelp2, text("helpword2"));
        grdData->setTextMatrix(row, ColName, text("mediname"));
        grdData->setTextMatrix(row, ColSpec, text("spec"));
        grdData->setTextMatrix(row, ColFactory, text("factory"));
        const QString unit = text("unit");
        grdData->setTextMatrix(row, ColUnit, unit == QLatin1String("-") ? QString() : unit);
        grdData->setCellMoney(row, ColMoney, money("deductmoney"), 2);
        // No quantity is kept apart from a quantity of zero: it is shown blank.
        if (rs.value(i, QStringLiteral("quantity")).isNull())
            grdData->setTextMatrix(row, ColQuan, QString());
        else
            grdData->setCellMoney(row, ColQuan, money("quantity"), 3);
        if (copying) {
            grdData->setTextMatrix(row, ColStart, dtpStart->date().toString(kDateFormat));
            grdData->setTextMatrix(row, ColEnd, dtpEnd->date().toString(kDateFormat));
        } else {
            grdData->setTextMatrix(row, ColStart, text("StartTime"));
            grdData->setTextMatrix(row, ColEnd, text("endtime"));
        }
        // A row with a start time counts as a listed task, so changes to it are questioned by
        // askListed. A row without one is a drug that has no task yet and can be filled in freely.
        grdData->setTextMatrix(row, ColFlag,
                               grdData->textMatrix(row, ColStart).isEmpty() ? QString() : QStringLiteral("1"));
        const Money sale = money("saleprice");
        const Money diff = money("cjprice");
        grdData->setCellMoney(row, ColCost, money("basecostprice"), 2);
        grdData->setCellMoney(row, ColSale, sale, 2);
        grdData->setCellMoney(row, ColDiff, diff, 2);
        grdData->setTextMatrix(row, ColRate, sale.isZero() ? QString() : (diff / sale).toString(2));
        grdData->setCellMoney(row, ColCostMoney, money("costmoney"), 2);
        grdData->setCellMoney(row, ColSaleMoney, money("salemoney"), 2);
        costSum += money("costmoney");
        saleSum += money("salemoney");
    }
    const int sumRow = rs.count() + 1;
    // The sum row must have an empty drug code, as that is what marks it as free for a new entry;
    // only the two totals are put into it.
    for (int c = 0; c < ColCount; ++c)
        grdData->setTextMatrix(sumRow, c, QString());
    grdData->setCellMoney(sumRow, ColCostMoney, costSum, 2);
    grdData->setCellMoney(sumRow, ColSaleMoney, saleSum, 2);
    grdData->setRedraw(true);
    // Kept for buildReport, so the print-out shows the listing as it was read, without later edits
    // in the grid.
    m_printRs = rs;
    cmdPrint->setEnabled(!rs.isEmpty());
    SetRowNo(grdData, true);
}

// ---------------------------------------------------------------- deleting

void FrmFdRwMang::CmdClear_Click()
{
    mclsEdit->StopInput();
    // Further down, a second question names what will be deleted, because the filter decides
    // between one drug and every task of the store.
    if (!ask(QStringLiteral("您确定要删除药品任务？")))
        return;
    const QString fdId = storeId();
    if (fdId.isEmpty()) {
        Msg::info(QStringLiteral("请输入分店名称！"));
        return;
    }
    const QString option = optionCode(CmbOption);
    // The filter is taken from CmbMedi whatever the option is, unlike in cmdBrow_Click, where
    // options 0 and 3 ignore it.
    const QString filter = optionCode(CmbMedi);
    const QString text = TxtMedi->text().trimmed();
    if (filter == QLatin1String("0")) {
        if (!ask(QStringLiteral("您确定要删除(") + cboFdInfo->currentText() + QStringLiteral(")的全部药品任务？"))) {
            CmbOption->setFocus();
            return;
        }
    } else if (filter == QLatin1String("1")) {
        if (text.isEmpty()) {
            Msg::info(QStringLiteral("请输入药品编码或者是药品名称等药品的记忆方式！"));
            TxtMedi->setFocus();
            return;
        }
        if (!ask(QStringLiteral("您确定要删除药品任务'") + text + QStringLiteral("%')？"))) {
            CmbOption->setFocus();
            return;
        }
    } else if (filter == QLatin1String("2")) {
        if (text.isEmpty()) {
            Msg::info(QStringLiteral("请输入药品的店内码！"));
            TxtMedi->setFocus();
            return;
        }
        if (!ask(QStringLiteral("您确定要删除店内码为'%") + text + QStringLiteral("%'的药品任务)？")))
            return;
    } else {
        Msg::info(QStringLiteral("请输入要删除的任务设置条件！"));
        TxtMedi->setFocus();
        return;
    }
    QString error;
    QStringList dbErrors;
    try {
        // Works from the conditions alone: the store, the period dtpStart to dtpEnd and the drug
        // filter. The rows in the grid play no part.
        DataEnv::instance().execute(QStringLiteral("ClearFdRw"), {option.toInt(), fdId, dtpStart->date(),
                                                                  dtpEnd->date(), filter.toInt(), text});
    } catch (const DbError &e) {
        error = e.text() + QString::number(e.number());
        dbErrors = e.dbErrors();
    }
    if (!error.isEmpty()) {
        WriteErrLog(kModule, QStringLiteral("CmdClear_Click"), error, &dbErrors);
        Msg::error(error);
        return;
    }
    Msg::box(QStringLiteral("任务清除成功！"), Msg::OK, Msg::Information, QStringLiteral("清除提示"));
    // Lists again under the same conditions, so the grid stops showing tasks that have just been
    // deleted.
    cmdBrow_Click();
}

// ---------------------------------------------------------------- printing

bool FrmFdRwMang::buildReport(Rpt::Report &report)
{
    // The controls and sections used below are references into this report, so it has to be loaded
    // before any of them is fetched.
    report = Rpt::Report::fromResource(QStringLiteral("RptFdRwReport"));
    Rpt::Control &title = report.control(QStringLiteral("ShopName"));
    title.caption = gSysPara.ShopName + QStringLiteral("分店任务管理报表");
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("分店任务管理"), &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")),
                                    &report.section(QStringLiteral("Section1")), &title,
                                    &report.control(QStringLiteral("LblRptFoot")), nullptr,
                                    &report.section(QStringLiteral("Section5")),
                                    &report.control(QStringLiteral("Lblrptshowsoft")), goPaper, rowHeight);
    const int titleWidth = static_cast<int>(RptTitleWidth(title.caption, title.font.size));
    title.width = titleWidth;
    // Centres the title in the width returned by the style: at a width of 9000 and a title of 3000
    // it starts at 3000. A title wider than the page starts at 0 rather than at a negative
    // position.
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;
    report.control(QStringLiteral("LblFd")).caption = QStringLiteral("分店名称：") + GetItemName(cboFdInfo->currentText())
                                                      + QStringLiteral("  打印时间：")
                                                      + QDate::currentDate().toString(kDateFormat);

    QVector<QVector<QVariant>> rows;
    const RowSet &rs = m_printRs;
    for (int r = 0; r < rs.count(); ++r) {
        // A missing quantity prints blank, as in the grid, where a converted null would look like
        // an amount.
        const QVariant q = rs.value(r, QStringLiteral("quantity"));
        rows.push_back({rs.text(r, QStringLiteral("mediid")), rs.text(r, QStringLiteral("helpword2")),
                        rs.text(r, QStringLiteral("mediname")), rs.text(r, QStringLiteral("spec")),
                        rs.text(r, QStringLiteral("factory")), rs.text(r, QStringLiteral("unit")),
                        q.isNull() ? QString() : moneyOf(q).toString(3),
                        moneyOf(rs.value(r, QStringLiteral("deductmoney"))).toString(2),
                        rs.text(r, QStringLiteral("StartTime")), rs.text(r, QStringLiteral("endtime"))});
    }
    // The names and the values of a row are paired by position, so a column added or moved in one
    // list must be changed in the other too.
    report.data = Rpt::DataSource({QStringLiteral("药品编码"), QStringLiteral("店内码"), QStringLiteral("药品名称"),
                                   QStringLiteral("规格"), QStringLiteral("生产厂家"), QStringLiteral("单位"),
                                   QStringLiteral("任务数量"), QStringLiteral("提成金额"), QStringLiteral("开始时间"),
                                   QStringLiteral("结束时间")},
                                  rows);
    return true;
}

void FrmFdRwMang::cmdPrint_Click()
{
    if (m_printRs.isEmpty())
        return;
    Rpt::Report report;
    try {
        buildReport(report);
    } catch (const std::exception &) {
        return;   // a failed print-out ends without a message
    }
    // The report lives only until this method returns, so a hook that needs it longer has to copy
    // it.
    if (onPreview)
        onPreview(report);
    else
        Rpt::preview(report, false, this);
}
