/*
 * Maintains commission periods for drugs in an editable grid. A key or double click reaches
 * EditDeductCell, which opens an input control through mclsEdit; the finished text comes back to
 * mclsEdit_FinishInput, which checks it, fills the cells and moves on. Saving runs TestDeductGrid
 * and then SaveDeduct inside one transaction. cmdPrint_Click queries the database into the grid
 * and m_printRs, and cmdBrow_Click prints from m_printRs. ColFlag and ColLoaded carry each row's
 * stored state from loading to saving, and m_changed decides whether New and closing ask first.
 */
#include "FrmDeductMedi.h"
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
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// When set, this hook receives the finished report in place of the preview window. It is static,
// so one setting applies to every instance of the window.
std::function<void(const Rpt::Report &)> FrmDeductMedi::onPreview;

namespace {
const QString kHint = QStringLiteral("提示：");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

void hint(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Information, kHint);
}

// Only an explicit Yes gives true. With defaultNo the second button is the default, so a quick
// Enter answers No.
bool ask(const QString &text, bool defaultNo = false)
{
    return Msg::box(text, Msg::YesNo | (defaultNo ? Msg::DefaultButton2 : 0), Msg::Information, kHint) == Msg::AnsYes;
}

// Gives an invalid date for empty text, for another format and for an impossible day such as 30
// February, so callers test isValid rather than the text.
QDate dateOf(const QString &text)
{
    return QDate::fromString(text.trimmed(), kDateFormat);
}

// Empty and unreadable text both become an unset QVariant. A caller that has to tell them apart
// must check first, as SaveDeduct does for the end date.
QVariant dateArg(const QString &text)
{
    const QDate d = dateOf(text);
    return d.isValid() ? QVariant(d) : QVariant();
}

// The type must be exactly Money. A null or any other numeric type is not converted but shown as
// zero, for example 0.00 with two decimals.
QString moneyText(const QVariant &v, int decimals)
{
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString(decimals) : Money().toString(decimals);
}

Money moneyOf(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money();
}
}

FrmDeductMedi::FrmDeductMedi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmDeductMedi"));
    setWindowTitle(QStringLiteral("设置有提成药品"));
    setAttribute(Qt::WA_DeleteOnClose);

    fraCondition = new QGroupBox(QStringLiteral("条件"), this);
    CmbOption = new QComboBox(fraCondition);
    CmbOption->addItems({QStringLiteral("0-全部的提成设置"), QStringLiteral("1-正在使用的提成"),
                         QStringLiteral("2-失效的提成设置"), QStringLiteral("3-浏览全部药品")});
    CmbMedi = new QComboBox(fraCondition);
    CmbMedi->addItems({QStringLiteral("0-全部药品"), QStringLiteral("1-指定药品"), QStringLiteral("2-指定店内码"),
                       QStringLiteral("3-指定开始时间")});
    TxtMedi = new QLineEdit(fraCondition);
    ChkTime = new QCheckBox(QStringLiteral("指定时间范围"), fraCondition);
    TxtTime = new QLineEdit(fraCondition);
    TxtBl = new QLineEdit(fraCondition);
    CmdExcut = new QPushButton(QStringLiteral("执行(&E)"), fraCondition);
    // 退出(&E) keeps Alt+E: two equal keys in one window run neither.
    CmdExcut->setShortcut(QKeySequence());
    LblTS = new QLabel(QStringLiteral("提示：开始时间为登记当天的\"00:00:00\"，结束时间为登记当天的\"23:59:59\""),
                       fraCondition);
    auto *cond = new QGridLayout(fraCondition);
    cond->addWidget(new QLabel(QStringLiteral("提成条件："), fraCondition), 0, 0);
    cond->addWidget(CmbOption, 0, 1);
    cond->addWidget(new QLabel(QStringLiteral("指定药品："), fraCondition), 0, 2);
    cond->addWidget(CmbMedi, 0, 3);
    cond->addWidget(TxtMedi, 0, 4);
    cond->addWidget(ChkTime, 0, 5);
    cond->addWidget(TxtTime, 0, 6);
    cond->addWidget(new QLabel(QStringLiteral("指定当前药品提成比例："), fraCondition), 1, 0);
    cond->addWidget(TxtBl, 1, 1);
    cond->addWidget(CmdExcut, 1, 2);
    cond->addWidget(LblTS, 1, 3, 1, 4);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    // The three input controls are children of the window and start hidden; mclsEdit is bound to
    // them below and shows the one a cell needs.
    cboInput1 = new QComboBox(this);
    cboInput1->setEditable(true);
    cboInput1->hide();
    txtInput1 = new QLineEdit(this);
    txtInput1->hide();
    dtpInput1 = new QDateEdit(this);
    dtpInput1->setDisplayFormat(kDateFormat);
    dtpInput1->setCalendarPopup(true);
    dtpInput1->hide();

    cmdNew = new QPushButton(QStringLiteral("新建(&N)"), this);
    cmdDelete = new QPushButton(QStringLiteral("删除(&D)"), this);
    cmdSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdPrint = new QPushButton(QStringLiteral("浏览(&B)"), this);
    cmdBrow = new QPushButton(QStringLiteral("打印(&P)"), this);
    CmdClear = new QPushButton(QStringLiteral("清空(&C)"), this);
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {cmdNew, cmdDelete, cmdSave, cmdPrint, cmdBrow, CmdClear, cmdExit})
        buttons->addWidget(b);
    buttons->addStretch();

    auto *main = new QVBoxLayout(this);
    main->addWidget(fraCondition);
    main->addWidget(grdData, 1);
    main->addLayout(buttons);

    // Load.
    CenterForm(this);
    SetFormIcon(this);
    setMinimumSize(twipsToPixelsX(10500), twipsToPixelsY(6200));
    // Needs the grid to exist already, and runs before the grid is bound to mclsEdit.
    Init();
    WriteOperLog(QStringLiteral("进入设置提成药品管理系统！！"));
    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindComBox(cboInput1);
    mclsEdit->BindDTPicker(dtpInput1);
    mclsEdit->BindText(txtInput1);
    mclsEdit->BindCanCommand(cmdExit);
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { EditDeductCell(k); });
    // A double click passes the carriage return code, so it opens the cell just as Enter does.
    connect(grdData, &FlexGrid::DblClick, this, [this] { EditDeductCell(13); });
    connect(mclsEdit, &clsEditGrid::FinishInput, this, &FrmDeductMedi::mclsEdit_FinishInput);
    connect(mclsEdit, &clsEditGrid::OverGrdInput, this, &FrmDeductMedi::mclsEdit_OverGrdInput);

    connect(cmdNew, &QPushButton::clicked, this, &FrmDeductMedi::cmdNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmDeductMedi::cmdDelete_Click);
    connect(cmdSave, &QPushButton::clicked, this, &FrmDeductMedi::cmdSave_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmDeductMedi::cmdPrint_Click);
    connect(cmdBrow, &QPushButton::clicked, this, &FrmDeductMedi::cmdBrow_Click);
    connect(CmdClear, &QPushButton::clicked, this, &FrmDeductMedi::CmdClear_Click);
    connect(CmdExcut, &QPushButton::clicked, this, &FrmDeductMedi::CmdExcut_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmDeductMedi::cmdExit_Click);
    // The text box means a drug, a shop code or a date depending on this choice, so a change
    // clears it. A time range applies to choice 3 only; unchecking ChkTime also disables TxtTime
    // through the toggled signal.
    connect(CmbMedi, &QComboBox::currentIndexChanged, this, [this](int i) {
        TxtMedi->setVisible(i != 0);
        TxtMedi->clear();
        ChkTime->setEnabled(i == 3);
        if (i != 3)
            ChkTime->setChecked(false);
    });
    connect(ChkTime, &QCheckBox::toggled, TxtTime, &QWidget::setEnabled);
    // Set by hand because a check box that starts unchecked sends no toggled signal.
    TxtTime->setEnabled(false);
    ChkTime->setEnabled(false);
    connect(TxtMedi, &QLineEdit::returnPressed, this, &FrmDeductMedi::cmdPrint_Click);
    cmdBrow->setEnabled(false);
    // Comes after the connections so that the index change runs the handler above, which clears
    // TxtMedi and sets ChkTime to match.
    setConditionDefaults();
    cmdNew_Click();
}

FrmDeductMedi::~FrmDeductMedi() = default;

// Brings the grid back to the header and one blank row. The margin, rate and cost columns get zero
// width unless the shop is 1000, yet fillRow still fills them. The entries in cols must stay in
// the order of the Col constants, because cells are addressed by those positions.
void FrmDeductMedi::Init()
{
    const bool head = gShopId == QLatin1String("1000");
    const int hidden = head ? 800 : 0;
    struct C {
        const char *caption;
        int width;
        int align;
    };
    const C cols[ColCount] = {{"序号", 460, 4},     {"药品编码", 1000, 1}, {"店内码", 1000, 1},
                              {"药品名称", 1500, 1}, {"规格", 1000, 1},     {"生产厂家", 1500, 1},
                              {"单位", 800, 1},      {"进销差价", hidden, 7}, {"毛利率", hidden, 7},
                              {"提成金额", 1000, 7}, {"开始时间", 1300, 4}, {"结束时间", 1300, 4},
                              {"强制方式", 800, 1},  {"强制数量", 800, 7},  {"", 0, 1},
                              {"", 0, 1},            {"成本价", hidden, 7}, {"零售价", 800, 7}};
    QVector<GridColInfo> info;
    for (const C &c : cols)
        info.push_back({QString::fromUtf8(c.caption), c.width, c.align});
    grdData->setRows(2);
    IniGridCols(grdData, info);
    int one = -1;
    ClearGridRow(grdData, one);
    SetGridStyle(grdData);
    SetRowNo(grdData, false);
}

QString FrmDeductMedi::today() const
{
    return GetServerTime(0);
}

// Takes the leading digit of the visible item, so "2-失效的提成设置" gives "2". These digits go to the
// queries as numbers, so the item texts must keep their one-digit prefix.
QString FrmDeductMedi::optionCode(const QComboBox *box)
{
    return box->currentText().left(1);
}

// Row 0 is the header and the last row is the blank entry row. With 5 rows the data is in rows 1
// to 3; a fresh grid of 2 rows gives 0, so loops that start at 1 do not run.
int FrmDeductMedi::lastDataRow() const
{
    return grdData->rows() - 2;
}

void FrmDeductMedi::setConditionDefaults()
{
    CmbOption->setCurrentIndex(1);
    CmbMedi->setCurrentIndex(1);
    // Needed because setting an index that is already 1 sends no signal, and the handler would
    // then not show the box.
    TxtMedi->setVisible(true);
}

void FrmDeductMedi::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event again when it is restored, so the flag limits the defaults to the
    // first one and later choices by the user survive.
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

// Enter walks through the conditions: from the option to the drug filter, and from there straight
// into the query. Any other key or focus goes to the base class.
void FrmDeductMedi::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (CmbOption->hasFocus()) {
            CmbMedi->setFocus();
            return;
        }
        if (CmbMedi->hasFocus()) {
            cmdPrint_Click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Sets the buttons and m_changed together for one step of the work: 1 for an empty grid, 2 after a
// row was removed, 4 after a save and 8 after an edit. An unknown number does nothing. State 2
// switches cmdPrint off, and it stays off until state 1 or 4 turns it on again.
void FrmDeductMedi::SetFormState(int state)
{
    switch (state) {
    case 1:
        Init();
        grdData->setEnabled(true);
        for (QPushButton *b : {cmdNew, cmdDelete, cmdSave, cmdExit, cmdPrint})
            b->setEnabled(true);
        m_changed = false;
        break;
    case 2:
        m_changed = true;
        cmdPrint->setEnabled(false);
        break;
    case 3:
    case 5:
        grdData->setEnabled(true);
        cmdSave->setEnabled(false);
        cmdDelete->setEnabled(true);
        if (state == 5)
            m_changed = false;
        break;
    case 4:
        // m_changed is not touched here, since SaveDeduct has already cleared it.
        cmdDelete->setEnabled(false);
        cmdSave->setEnabled(false);
        cmdPrint->setEnabled(true);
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

// Callers may pass row + 1 without checking. With 5 rows, row 5 is pulled back to 4, the blank
// entry row.
void FrmDeductMedi::moveTo(int row, int col)
{
    if (row >= grdData->rows())
        row = grdData->rows() - 1;
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

// ---------------------------------------------------------------- cell entry

void FrmDeductMedi::EditDeductCell(short keyAscii)
{
    // Picks the input control by column. Columns without a case, such as the name or the prices,
    // open nothing and so cannot be typed into.
    const int row = grdData->row();
    const int col = grdData->col();
    // The other cells depend on the drug code, for instance for the unit list and the overlap
    // check, so the cursor is sent back until one is there.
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
        // The choice is limited to the units of this row's drug. If the lookup fails, no input
        // control is opened and the cell stays as it was.
        try {
            units = MediUnitNames(grdData->textMatrix(row, ColMedi).trimmed());
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
        mclsEdit->ShowComboBox(keyAscii, &units, 1, 20, false);
        break;
    }
    case ColMoney:
        mclsEdit->ShowText(keyAscii, 2, 0, false, false);
        break;
    case ColStart:
    case ColEnd:
        mclsEdit->ShowDTPicker(QString());
        break;
    case ColForced: {
        const QStringList items{kYes, kNo};
        mclsEdit->ShowComboBox(keyAscii, &items, 1, 2, true);
        break;
    }
    case ColQuan:
        // Only an explicit "否" locks the quantity; a row with no forced mode yet still lets it be
        // typed.
        if (grdData->textMatrix(row, ColForced).trimmed() != kNo)
            mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    default:
        break;
    }
}

void FrmDeductMedi::mclsEdit_OverGrdInput(int, int)
{
    mclsEdit->StopInput();
    cmdSave->setFocus();
}

// Rows whose flag is not "1" pass without a question. For a loaded row, No blocks the change only
// when noCancels is set, and the input is then cancelled here, so the caller just returns.
bool FrmDeductMedi::askLoaded(int row, const QString &question, bool noCancels)
{
    if (grdData->textMatrix(row, ColFlag) != QLatin1String("1"))
        return true;
    const bool yes = ask(question);
    if (!yes && noCancels) {
        mclsEdit->CancelInput();
        return false;
    }
    return true;
}

// True only when the query finds no clashing period. A database error is shown and counts as not
// free, so a start that could not be checked is not accepted. The first column of the first row
// found is quoted as the end time.
bool FrmDeductMedi::startIsFree(int row, const QString &start, int flag)
{
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("DeductOverlap"),
                                      {grdData->textMatrix(row, ColMedi).trimmed(), dateArg(start),
                                       dateArg(grdData->textMatrix(row, ColLoaded)), flag});
    } catch (const DbError &e) {
        Msg::error(e.text());
        return false;
    }
    if (rs.isEmpty())
        return true;
    hint(QStringLiteral("此药品已经登记过，其结束时间为：") + rs.value(0, 0).toString()
         + QStringLiteral("，\n请不要使两次登记的时间范围重叠。"));
    return false;
}

void FrmDeductMedi::fillRow(int row, const RowSet &rs, int r)
{
    auto text = [&](const char *field) { return rs.text(r, QString::fromLatin1(field)).trimmed(); };
    grdData->setTextMatrix(row, ColMedi, text("mediid"));
    grdData->setTextMatrix(row, ColHelp2, text("helpword2"));
    grdData->setTextMatrix(row, ColName, text("mediname"));
    grdData->setTextMatrix(row, ColSpec, text("spec"));
    grdData->setTextMatrix(row, ColFactory, text("factory"));
    const QString unit = text("unit");
    // A dash stands for no unit in the rows read, and the cell is left blank for it.
    grdData->setTextMatrix(row, ColUnit, unit == QLatin1String("-") ? QString() : unit);
    grdData->setTextMatrix(row, ColDiff, moneyText(rs.value(r, QStringLiteral("cjprice")), 2));
    grdData->setTextMatrix(row, ColRate, moneyText(rs.value(r, QStringLiteral("cjbl")), 2));
    // Amount and quantity keep their stored places beside the shown ones, so
    // a row saved again stores what it held.
    grdData->setCellMoney(row, ColMoney, moneyOf(rs.value(r, QStringLiteral("deductmoney"))), 2);
    const QString start = text("StartTime");
    grdData->setTextMatrix(row, ColStart, start);
    grdData->setTextMatrix(row, ColEnd, text("endtime"));
    // A controltype of 0 shows "否" and forces the quantity to zero, whatever controlquan holds;
    // any other value shows "是" with the stored quantity.
    const bool forced = rs.value(r, QStringLiteral("controltype")).toInt() != 0;
    grdData->setTextMatrix(row, ColForced, forced ? kYes : kNo);
    grdData->setCellMoney(row, ColQuan, forced ? moneyOf(rs.value(r, QStringLiteral("controlquan"))) : Money(), 3);
    // A row with a start time is a stored period and gets flag "1"; a drug without one gets an
    // empty flag, which rowSaved relies on. ColLoaded keeps the stored start even when ColStart is
    // edited later, so the save can send both.
    grdData->setTextMatrix(row, ColFlag, start.isEmpty() ? QString() : QStringLiteral("1"));
    grdData->setTextMatrix(row, ColLoaded, start);
    grdData->setTextMatrix(row, ColCost, moneyText(rs.value(r, QStringLiteral("basecostprice")), 2));
    grdData->setTextMatrix(row, ColSale, moneyText(rs.value(r, QStringLiteral("saleprice")), 2));
}

// strReturn brings in the typed text and is set to the accepted text. A case that ends with break
// reaches SetFormState(8) and marks the grid as changed; a case that returns, mostly after
// CancelInput, leaves the form state alone.
void FrmDeductMedi::mclsEdit_FinishInput(QString &strReturn, int row, int col)
{
    QString value;
    if (!ConvertNarrow(strReturn, value))
        value = strReturn;
    value = value.trimmed();
    const QString flag = grdData->textMatrix(row, ColFlag);
    const bool loaded = flag == QLatin1String("1");
    switch (col) {
    case ColMedi: {
        // Typing the same code again, in upper or lower case, skips the search, so the row's
        // edited cells are not overwritten by a fresh load.
        if (value.compare(grdData->textMatrix(row, ColMedi).trimmed(), Qt::CaseInsensitive) == 0) {
            moveTo(row, ColUnit);
            break;
        }
        RowSet found;
        QString typed = value;
        RowSet current;
        RowSet drug;
        try {
            if (!SearchMedi(typed, found, QString(), 3)) {
                mclsEdit->CancelInput();
                return;
            }
            const QString id = found.text(0, QStringLiteral("MediID")).trimmed();
            if (id == grdData->textMatrix(row, ColMedi).trimmed()) {
                strReturn = id;
                break;
            }
            // FindSameMedi is given the grid but no row number, so the row being edited is made
            // the current one first.
            grdData->setRow(row);
            if (FindSameMedi(1, grdData, id, ColMedi)) {
                mclsEdit->CancelInput();
                return;
            }
            // Mode 4 looks for a running period of this drug. Only when there is none does mode 5
            // fetch the drug alone as the base for a new registration; if both are empty the input
            // is cancelled.
            current = DataEnv::instance().open(QStringLiteral("BrowDeductMedi"), {4, 0, id, QVariant()});
            if (current.isEmpty())
                drug = DataEnv::instance().open(QStringLiteral("BrowDeductMedi"), {5, 0, id, QVariant()});
        } catch (const DbError &e) {
            Msg::error(e.text());
            mclsEdit->CancelInput();
            return;
        }
        // Read before the grid grows. Filling the last row adds a new blank one below it, which
        // keeps the layout lastDataRow counts on: with 2 rows and input in row 1 the grid gets 3
        // rows, and lastDataRow goes from 0 to 1.
        const bool entryRow = row == grdData->rows() - 1;
        if (!current.isEmpty()) {
            // The current period is shown to be closed or superseded.
            fillRow(row, current, 0);
        } else if (!drug.isEmpty()) {
            fillRow(row, drug, 0);
            // fillRow also writes the period cells, so they are reset for a new registration. The
            // flag becomes "0" rather than empty, because rowSaved skips empty flags in the view
            // of all drugs.
            grdData->setTextMatrix(row, ColMoney, Money().toString(2));
            grdData->setTextMatrix(row, ColStart, QString());
            grdData->setTextMatrix(row, ColEnd, QString());
            grdData->setTextMatrix(row, ColQuan, QString());
            grdData->setTextMatrix(row, ColFlag, QStringLiteral("0"));
            grdData->setTextMatrix(row, ColLoaded, QString());
        } else {
            mclsEdit->CancelInput();
            return;
        }
        strReturn = grdData->textMatrix(row, ColMedi);
        if (entryRow) {
            grdData->setRows(grdData->rows() + 1);
            SetRowNo(grdData, false);
        }
        // With a running period the next thing to enter is its end; a new registration starts with
        // the unit.
        moveTo(row, current.isEmpty() ? ColUnit : ColEnd);
        break;
    }
    case ColUnit:
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("药品单位"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // No does not reject the typed unit. It turns the flag to "0", and the row is then saved
        // as a registration that was not loaded.
        if (loaded && !ask(QStringLiteral("您确定要修改您以前登记的提成药品的单位？")))
            grdData->setTextMatrix(row, ColFlag, QStringLiteral("0"));
        strReturn = value;
        grdData->setTextMatrix(row, ColUnit, value);
        moveTo(row, ColStart);
        break;
    case ColStart: {
        const QDate d = dateOf(value);
        if (!d.isValid()) {
            ShowMsg(QStringLiteral("开始时间"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // The new flag is held in a local variable until the overlap and order checks have passed,
        // so a refused date leaves the row's flag and start as they were.
        int newFlag = flag.toInt();
        if (loaded && !ask(QStringLiteral("您确定要修改您以前登记的提成药品的开始时间？")))
            newFlag = 0;
        if (!startIsFree(row, value, newFlag)) {
            mclsEdit->CancelInput();
            return;
        }
        const QDate end = dateOf(grdData->textMatrix(row, ColEnd));
        // Equal dates pass, which allows a period of a single day.
        if (end.isValid() && d > end) {
            hint(QStringLiteral("开始时间不能大于结束时间！"));
            mclsEdit->CancelInput();
            return;
        }
        grdData->setTextMatrix(row, ColFlag, QString::number(newFlag));
        strReturn = d.toString(kDateFormat);
        grdData->setTextMatrix(row, ColStart, strReturn);
        // A loaded row that keeps its flag goes on to the end date. Otherwise the user is asked,
        // with No as the default, because the end may stay open and the amount comes next.
        if (newFlag == 1)
            moveTo(row, ColEnd);
        else
            moveTo(row, ask(QStringLiteral("是否现在登记结束时间？"), true) ? ColEnd : ColMoney);
        break;
    }
    case ColEnd: {
        if (value.isEmpty() && loaded) {
            // A loaded registration cannot be reopened.
            ShowMsg(QStringLiteral("结束时间"), 1);
            mclsEdit->CancelInput();
            return;
        }
        // The end is compared with the start, so without a valid start the input stops and the
        // cursor goes there instead.
        const QDate start = dateOf(grdData->textMatrix(row, ColStart));
        if (!start.isValid()) {
            hint(QStringLiteral("请先登记开始时间！"));
            mclsEdit->StopInput();
            moveTo(row, ColStart);
            return;
        }
        const QDate d = dateOf(value);
        // Empty text is let through at this point and means an open end; only text that is not a
        // date is refused.
        if (!value.isEmpty() && !d.isValid()) {
            ShowMsg(QStringLiteral("结束时间"), 1);
            mclsEdit->CancelInput();
            return;
        }
        if (d.isValid() && d < start) {
            hint(QStringLiteral("结束时间不能小于开始时间！"));
            mclsEdit->CancelInput();
            return;
        }
        strReturn = d.isValid() ? d.toString(kDateFormat) : QString();
        grdData->setTextMatrix(row, ColEnd, strReturn);
        // For a loaded row the end date finishes the entry, so the cursor goes to the next drug; a
        // new row still needs its amount.
        if (loaded)
            moveTo(row + 1, ColMedi);
        else
            moveTo(row, ColMoney);
        break;
    }
    case ColMoney: {
        if (loaded)
            ask(QStringLiteral("您确定要修改您以前登记的提成药品的提成金额？"));
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("提成金额"), 1);
            mclsEdit->CancelInput();
            return;
        }
        const auto amount = Money::parse(value);
        if (!amount || *amount <= Money()) {
            hint(QStringLiteral("提成金额不能小于等于零！"));
            mclsEdit->CancelInput();
            return;
        }
        // A changed amount is a new period from today, unless the row's own
        // start was just typed; the loaded period then ends yesterday.
        QString start = grdData->textMatrix(row, ColStart).trimmed();
        // A typed start is kept only on a row that is not loaded. The check after this runs with
        // flag 0, the same flag the row gets once the amount is accepted.
        if (loaded || start.isEmpty())
            start = today();
        if (!startIsFree(row, start, 0)) {
            mclsEdit->CancelInput();
            return;
        }
        const QDate end = dateOf(grdData->textMatrix(row, ColEnd));
        // Moving the start to today can pass an end entered earlier. If the end was the 5th and
        // today is the 10th, the end is cleared, as the period would otherwise finish before it
        // begins.
        if (end.isValid() && dateOf(start) > end)
            grdData->setTextMatrix(row, ColEnd, QString());
        grdData->setCellMoney(row, ColMoney, *amount, 2);
        strReturn = grdData->textMatrix(row, ColMoney);
        // ColLoaded is left alone, so the save receives the old start together with the new one.
        grdData->setTextMatrix(row, ColFlag, QStringLiteral("0"));
        grdData->setTextMatrix(row, ColStart, start);
        // In the view of all drugs the cursor runs down the amount column, so that many drugs can
        // be priced in a row; elsewhere it continues across the same row.
        if (optionCode(CmbOption) == QLatin1String("3"))
            moveTo(row + 1, ColMoney);
        else
            moveTo(row, ColForced);
        break;
    }
    case ColForced:
        if (!askLoaded(row, QStringLiteral("您确定要修改您以前登记的提成药品的强制方式？"), true))
            return;
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("强制方式"), 1);
            mclsEdit->CancelInput();
            return;
        }
        if (value != kYes && value != kNo) {
            mclsEdit->CancelInput();
            return;
        }
        strReturn = value;
        grdData->setTextMatrix(row, ColForced, value);
        if (value == kYes) {
            moveTo(row, ColQuan);
        } else {
            // Zero replaces any quantity typed earlier, so no leftover figure stays beside "否".
            grdData->setTextMatrix(row, ColQuan, Money().toString(3));
            moveTo(row + 1, ColMedi);
        }
        break;
    case ColQuan: {
        if (!askLoaded(row, QStringLiteral("您确定要修改您以前登记的提成药品的强制数量？"), true))
            return;
        if (value.isEmpty()) {
            ShowMsg(QStringLiteral("强制数量"), 1);
            mclsEdit->CancelInput();
            return;
        }
        const auto q = Money::parse(value);
        // Text that is not a number and a value of zero or less get the same refusal.
        if (!q || *q <= Money()) {
            hint(QStringLiteral("强制数量不能小于或等于零！"));
            mclsEdit->CancelInput();
            return;
        }
        grdData->setCellMoney(row, ColQuan, *q, 3);
        strReturn = grdData->textMatrix(row, ColQuan);
        moveTo(row + 1, ColMedi);
        break;
    }
    default:
        return;
    }
    SetFormState(8);
}

// ---------------------------------------------------------------- saving

bool FrmDeductMedi::rowSaved(int row) const
{
    // View 3 lists drugs that may have no commission at all. There a row counts only if it has a
    // flag, "1" from loading or "0" from an edit; in the other views every row counts.
    return optionCode(CmbOption) != QLatin1String("3") || !grdData->textMatrix(row, ColFlag).isEmpty();
}

// Stops at the first row that fails, shows why and puts the cursor on the cell to correct. It
// changes no data, and must pick rows by rowSaved just as SaveDeduct does, or rows would be
// written without having been tested.
bool FrmDeductMedi::TestDeductGrid()
{
    if (grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入数据！！"));
        return false;
    }
    auto refuse = [this](int row, int col, const QString &text, const QString &title) {
        Msg::box(text, Msg::OK, Msg::Information, title);
        moveTo(row, col);
        return false;
    };
    for (int r = 1; r <= lastDataRow(); ++r) {
        if (!rowSaved(r))
            continue;
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            return refuse(r, ColMedi, QStringLiteral("药品编码不能为空！！"), QStringLiteral("提示"));
        if (grdData->textMatrix(r, ColForced).trimmed() == kYes) {
            const Money q = grdData->cellMoney(r, ColQuan);
            if (grdData->textMatrix(r, ColQuan).trimmed().isEmpty() || q <= Money())
                return refuse(r, ColQuan, QStringLiteral("是强制药品则必须登记强制数量！"), kHint);
        }
        if (grdData->textMatrix(r, ColStart).trimmed().isEmpty())
            return refuse(r, ColStart, QStringLiteral("必须登记开始时间！"), kHint);
        const Money amount = grdData->cellMoney(r, ColMoney);
        if (grdData->textMatrix(r, ColMoney).trimmed().isEmpty() || amount <= Money())
            return refuse(r, ColMoney, QStringLiteral("必须登记提成金额！"), kHint);
        if (grdData->textMatrix(r, ColForced).trimmed().isEmpty())
            return refuse(r, ColForced, QStringLiteral("必须登记强制方式！"), kHint);
    }
    return true;
}

// One registration write per tested row, in grid order. Runs inside the
// caller's transaction; a refusal raises DbError.
bool FrmDeductMedi::SaveDeduct()
{
    DataEnv &env = DataEnv::instance();
    for (int r = 1; r <= lastDataRow(); ++r) {
        if (!rowSaved(r))
            continue;
        const bool forced = grdData->textMatrix(r, ColForced).trimmed() == kYes;
        const QString end = grdData->textMatrix(r, ColEnd).trimmed();
        // dateArg would turn an unreadable end into an unset value and the period would be stored
        // as open, so this stops the whole save instead.
        if (!end.isEmpty() && !dateOf(end).isValid())
            throw DbError(QStringLiteral("结束时间不是有效的日期！"));
        // The arguments are positional and must keep the order UpdateDeductMedi expects. The
        // quantity is sent as zero unless the row is forced, and the flag, the new start and the
        // loaded start travel together to describe what happened to the period.
        env.execute(QStringLiteral("UpdateDeductMedi"),
                    {grdData->textMatrix(r, ColMedi).trimmed(), GetItemCode(grdData->textMatrix(r, ColUnit)),
                     QVariant::fromValue(grdData->cellMoney(r, ColMoney)),
                     dateArg(grdData->textMatrix(r, ColStart)), dateArg(end), forced ? 1 : 0,
                     QVariant::fromValue(forced ? grdData->cellMoney(r, ColQuan) : Money()),
                     grdData->textMatrix(r, ColFlag).toInt(), dateArg(grdData->textMatrix(r, ColLoaded)),
                     gCurUser.UserID});
    }
    m_changed = false;
    return true;
}

bool FrmDeductMedi::storeMaySet()
{
    // An ordinary branch (and a store without its row) keeps no commission settings.
    if (GetFdType(gShopId) > 0)
        return true;
    Msg::info(QStringLiteral("本店没有建立提成设置的权限！"));
    return false;
}

// The shop's right and the grid are checked before the transaction starts, so no message box of
// theirs appears while it is open. The commit follows the last row, so the rows are stored
// together.
bool FrmDeductMedi::saveAll()
{
    if (!storeMaySet() || !TestDeductGrid())
        return false;
    Connection &c = DataEnv::instance().Conn();
    // The error details are copied out of the handler and shown after the try block, when the
    // Transaction object has already been destroyed.
    QString error;
    QStringList dbErrors;
    try {
        Transaction t(c);
        SaveDeduct();
        t.commit();
        return true;
    } catch (const DbError &e) {
        error = e.text() + QString::number(e.number());
        dbErrors = e.dbErrors();
    }
    // SaveDeduct clears the mark before the commit. If the commit then fails, it has to be set
    // again, or closing the window would drop the edits without asking.
    m_changed = true;
    WriteErrLog(QStringLiteral("frmDeductMedi"), QStringLiteral("Update"), error, &dbErrors);
    Msg::error(error);
    return false;
}

void FrmDeductMedi::cmdSave_Click()
{
    // Takes in the cell still being edited, so its text is part of the save; if it is not
    // accepted, nothing is saved.
    if (!mclsEdit->CommitEdit())
        return;
    // Disabled during the save so that a second click cannot start another; after success it stays
    // disabled until a new edit or New.
    cmdSave->setEnabled(false);
    if (!saveAll()) {
        cmdSave->setEnabled(true);
        return;
    }
    ShowMsg(QString(), 7);
    SetFormState(4);
    cmdNew->setFocus();
}

void FrmDeductMedi::cmdNew_Click()
{
    // Cancel keeps the grid, No drops the edits, and Yes goes on only if the save succeeded,
    // because the next step empties the grid.
    if (m_changed) {
        const int answer = ShowMsg(QString(), 10);
        if (answer == Msg::AnsCancel)
            return;
        if (answer == Msg::AnsYes && !saveAll())
            return;
    }
    SetFormState(1);
    moveTo(1, ColMedi);
}

// Takes the current row out of the grid; no query runs here. A row without a drug code, such as
// the blank entry row, is left in place.
void FrmDeductMedi::cmdDelete_Click()
{
    mclsEdit->StopInput();
    if (grdData->textMatrix(grdData->row(), ColMedi).trimmed().isEmpty())
        return;
    DelGridRow(grdData, ColMedi);
    SetRowNo(grdData, false);
    SetFormState(2);
}

void FrmDeductMedi::cmdExit_Click()
{
    close();
}

// Runs for the exit button and for the window frame alike. Cancel or a failed save ignores the
// event and the window stays with its data; once accepted, the window is deleted because of
// WA_DeleteOnClose.
void FrmDeductMedi::closeEvent(QCloseEvent *event)
{
    mclsEdit->StopInput();
    if (m_changed) {
        const int answer = ShowMsg(QString(), 3);
        if (answer == Msg::AnsCancel || (answer == Msg::AnsYes && !saveAll())) {
            event->ignore();
            return;
        }
    }
    WriteOperLog(QStringLiteral("退出设置提成药品管理系统！！"));
    event->accept();
}

// ---------------------------------------------------------------- conditions

bool FrmDeductMedi::conditionText(QString &text, QString &timeTo, bool clearing)
{
    // Checks the condition for both querying and clearing, and on refusal puts the focus on the
    // box at fault. Filter 0 needs no text. timeTo is filled only for filter 3 with the time range
    // checked, and stays empty when clearing.
    text = TxtMedi->text().trimmed();
    timeTo.clear();
    const QString filter = optionCode(CmbMedi);
    if (filter == QLatin1String("1") && text.isEmpty()) {
        hint(clearing ? QStringLiteral("请输入药品编码或者是药品名称等药品的记忆方式！")
                      : QStringLiteral("请输入药品编码或者是药品名称等药品的记忆方式！"));
        TxtMedi->setFocus();
        return false;
    }
    if (filter == QLatin1String("2") && text.isEmpty()) {
        hint(clearing ? QStringLiteral("请输入药品的店内码！") : QStringLiteral("请输入药品药品店内码！"));
        TxtMedi->setFocus();
        return false;
    }
    if (filter == QLatin1String("3")) {
        const QDate from = dateOf(text);
        if (!from.isValid()) {
            hint(clearing ? QStringLiteral("请指定药品提成开始时间！") : QStringLiteral("请输入指定的开始时间！"));
            TxtMedi->setFocus();
            return false;
        }
        text = from.toString(kDateFormat);
        if (!clearing && ChkTime->isChecked()) {
            const QDate to = dateOf(TxtTime->text());
            if (!to.isValid()) {
                hint(QStringLiteral("请输入指定的结束时间！"));
                TxtTime->setFocus();
                return false;
            }
            timeTo = to.toString(kDateFormat);
        }
    }
    return true;
}

// Despite its name this is the browse button's query. Option 0 ignores the other conditions and
// sends filter 0 with empty text.
void FrmDeductMedi::cmdPrint_Click()
{
    mclsEdit->StopInput();
    const QString option = optionCode(CmbOption);
    QString text, timeTo;
    const bool filtered = option != QLatin1String("0");
    if (filtered && !conditionText(text, timeTo, false))
        return;
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("BrowDeductMedi"),
                                      {option.toInt(), filtered ? optionCode(CmbMedi).toInt() : 0, text,
                                       dateArg(timeTo)});
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    grdData->setRedraw(false);
    // Shrinking to one row and clearing it removes the old contents before the grid grows to its
    // new size.
    grdData->setRows(2);
    int one = -1;
    ClearGridRow(grdData, one);
    // One row more for the header and one for the blank entry row: 3 records give 5 rows, with
    // data in rows 1 to 3.
    grdData->setRows(rs.count() + 2);
    for (int r = 0; r < rs.count(); ++r)
        fillRow(r + 1, rs, r);
    for (int c = 0; c < ColCount; ++c)
        grdData->setTextMatrix(rs.count() + 1, c, QString());
    grdData->setRedraw(true);
    SetRowNo(grdData, false);
    // The report is built from these rows, so edits made in the grid afterwards appear in print
    // only after another query.
    m_printRs = rs;
    cmdBrow->setEnabled(!rs.isEmpty());
}

// Multiplies each amount in the grid by the typed factor. Only the grid changes; the new amounts
// reach the database with the next save.
void FrmDeductMedi::CmdExcut_Click()
{
    if (!mclsEdit->CommitEdit())
        return;
    const auto factor = Money::parse(TxtBl->text().trimmed());
    if (!factor) {
        Msg::info(QStringLiteral("必须为数字类型，例如：0.9，代表将当前的提成金额1.00改编为0.90！"));
        TxtBl->setFocus();
        return;
    }
    try {
        for (int r = 1; r <= lastDataRow(); ++r) {
            // A blank amount is left blank instead of becoming zero.
            if (grdData->textMatrix(r, ColMoney).trimmed().isEmpty())
                continue;
            // Rounded once, to the fen, from the exact product of the kept amount.
            const Money amount = grdData->cellMoney(r, ColMoney);
            // Both raw values carry Scale, so one Scale is divided out; the extra 100 rounds to
            // whole fen and is multiplied back. With Scale at 10000, 1.25 times 0.9 is 12500 *
            // 9000 = 112500000, divided by 1000000 gives 112.5, rounded to 113, and times 100
            // gives 11300, which is 1.13. The 128-bit product keeps large amounts from overflowing
            // before the division.
            grdData->setCellMoney(r, ColMoney,
                                  Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(amount.raw()) * factor->raw(),
                                                                  static_cast<__int128>(Money::Scale) * 100))
                                      * int64_t(100),
                                  2);
        }
    } catch (const DbError &e) {
        Msg::error(e.text());
        return;
    }
    SetFormState(8);
}

// Deletes in the database by the chosen conditions, not by the rows seen in the grid. The
// condition is checked first because its text is quoted in the question, and the shop's right is
// checked before the transaction opens.
void FrmDeductMedi::CmdClear_Click()
{
    mclsEdit->StopInput();
    const QString option = optionCode(CmbOption);
    const QString filter = optionCode(CmbMedi);
    QString text, timeTo;
    if (!conditionText(text, timeTo, true))
        return;
    QString question;
    if (filter == QLatin1String("1"))
        question = QStringLiteral("您确定要删除提成药品'") + text + QStringLiteral("%')？");
    else if (filter == QLatin1String("2"))
        question = QStringLiteral("您确定要删除店内码为'%") + text + QStringLiteral("%'的提成药品)？");
    else if (filter == QLatin1String("3"))
        question = QStringLiteral("您确定要删除开始时间大于'") + text + QStringLiteral("%'的提成药品)？");
    else
        question = QStringLiteral("您确定要删除全部提成药品？");
    if (!ask(question)) {
        CmbOption->setFocus();
        return;
    }
    if (!storeMaySet())
        return;
    Connection &c = DataEnv::instance().Conn();
    QString error;
    try {
        Transaction t(c);
        DataEnv::instance().execute(QStringLiteral("ClearDeductMedi"),
                                    {option.toInt(), filter.toInt(), text});
        t.commit();
    } catch (const DbError &e) {
        error = e.text();
    }
    // Shown only now, when the transaction's scope has ended, so it is not held open while the
    // message waits.
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    Msg::box(QStringLiteral("提成药品清除成功！"), Msg::OK, Msg::Information, QStringLiteral("清除提示"));
    // Runs the query again with the same conditions, so the grid and the print rows no longer hold
    // what was deleted.
    cmdPrint_Click();
}

// ---------------------------------------------------------------- printing

bool FrmDeductMedi::buildReport(Rpt::Report &report)
{
    // title is a reference into the report, so the report must not be assigned again after it is
    // taken.
    report = Rpt::Report::fromResource(QStringLiteral("RptMediSetUp"));
    Rpt::Control &title = report.control(QStringLiteral("ShopName"));
    title.caption = gSysPara.ShopName + QStringLiteral("药品提成信息表");
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("设置提成药品信息表"), &report.section(QStringLiteral("Section4")),
                                    &report.section(QStringLiteral("Section2")),
                                    &report.section(QStringLiteral("Section1")), &title,
                                    &report.control(QStringLiteral("lblrptfoot")), nullptr,
                                    &report.section(QStringLiteral("Section5")),
                                    &report.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    // The caption and the style come first, because the measured width depends on the text and its
    // font size. A title of 4000 in a width of 10000 starts at 3000; one wider than the report
    // starts at 0.
    const int titleWidth = static_cast<int>(RptTitleWidth(title.caption, title.font.size));
    title.width = titleWidth;
    title.left = width < titleWidth ? 0 : (width - titleWidth) / 2;

    QVector<QVector<QVariant>> rows;
    const RowSet &rs = m_printRs;
    for (int r = 0; r < rs.count(); ++r) {
        const bool forced = rs.value(r, QStringLiteral("controltype")).toInt() != 0;
        // The values must stand in the same order as the column names given to the DataSource
        // below, since they are matched by position.
        rows.push_back({rs.text(r, QStringLiteral("mediid")), rs.text(r, QStringLiteral("helpword2")),
                        rs.text(r, QStringLiteral("mediname")), rs.text(r, QStringLiteral("spec")),
                        rs.text(r, QStringLiteral("factory")), rs.text(r, QStringLiteral("unit")),
                        rs.text(r, QStringLiteral("StartTime")), rs.text(r, QStringLiteral("endtime")),
                        moneyText(rs.value(r, QStringLiteral("deductmoney")), 2), forced ? kYes : kNo,
                        forced ? moneyText(rs.value(r, QStringLiteral("controlquan")), 3) : Money().toString(3)});
    }
    report.data = Rpt::DataSource({QStringLiteral("药品编码"), QStringLiteral("店内码"), QStringLiteral("药品名称"),
                                   QStringLiteral("规格"), QStringLiteral("生产厂商"), QStringLiteral("单位"),
                                   QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("提成金额"),
                                   QStringLiteral("强制方式"), QStringLiteral("强制数量")},
                                  rows);
    return true;
}

void FrmDeductMedi::cmdBrow_Click()
{
    if (m_printRs.isEmpty())
        return;
    Rpt::Report report;
    // An exception while the report is built is shown as a message and no preview opens.
    try {
        buildReport(report);
    } catch (const std::exception &e) {
        Msg::error(QString::fromUtf8(e.what()));
        return;
    }
    report.windowMaximised = true;
    if (onPreview)
        onPreview(report);
    else
        Rpt::preview(report, true, this);
}
