/*
 * Takes the stock count of one warehouse from the server, shows it in a grid, stores it as a
 * numbered sheet, and reopens or prints stored sheets. take() and load() both leave their rows in
 * m_taken, along with the kind, warehouse and unit level they were read for; FillGrid() paints
 * from those rows and save() writes from them, not from the grid cells. A sheet is either by drug
 * or by batch, and that flag picks the stored procedures and decides whether the batch column
 * shows. SetState() moves the window between a blank, editable sheet (1) and a stored, locked one
 * (4).
 */
#include "frmPDForm.h"
#include "BillWindow.h"
#include "Connection.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PdPrint.h"
#include "Procedures.h"
#include "Stocktaking.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The connection is asked for again at each call, not kept. Every procedure called through it
// shares the connection that save() opens its transaction on.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// One grid column. `field` names the record column that fills it; a null `field` means the cell
// does not come from the record, as with the row number.
struct ColDef {
    const char *caption;
    int width;
    int align;
    const char *field;
};

// Indexed by the Col enum, so the entries must stay in the enum's order. A column moved in only
// one of the two would show its values under another heading.
const ColDef Cols[frmPDForm::ColCount] = {
    {"序号", 460, 4, nullptr},          {"药品编码", 945, 1, "MediId"},      {"药品名称", 2385, 1, "MediName"},
    {"单位", 735, 1, "unit"},           {"规格", 735, 1, "spec"},            {"生产厂家", 900, 1, "facName"},
    {"药品批号", 1500, 1, "BatchNo"},   {"药品类别", 1700, 1, "ClassInfo"},  {"当前成本价", 1200, 7, "CostPrice"},
    {"上月库存", 1300, 7, "UpStockQuan"}, {"进货数量", 1300, 7, "JHQUan"},  {"退货数量", 1300, 7, "Thquan"},
    {"升溢数量", 1300, 7, "RiseQuan"},  {"报损数量", 1300, 7, "LossQuan"},   {"调入数量", 1300, 7, "TransInQuan"},
    {"调出数量", 1300, 7, "TransOutQuan"}, {"销售数量", 1300, 7, "SaleQuan"}, {"销售退货数量", 1300, 7, "SaleTHQuan"},
    {"库存数量", 1300, 7, "StockQuan"}};

// Only a value that really holds Money is formatted to `decimals`. Anything else is shown as the
// server sent it, trimmed, so a null gives an empty cell and not a zero.
QString amountText(const QVariant &v, int decimals)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(decimals);
    return v.toString().trimmed();
}
}

// Builds the widgets, then the grid and the combo lists, then the signals, and ends by opening a
// blank sheet. The widgets and their frames are parented, so Qt deletes them with the window.
frmPDForm::frmPDForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPDForm"));
    setWindowTitle(QStringLiteral("盘点单管理"));

    lblShopName = new QLabel(this);
    fraDJ = new QGroupBox(this);
    txtFormNo = new QLineEdit(fraDJ);
    dtpCreateDate = new QDateEdit(fraDJ);
    dtpCreateDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpCreateDate->setCalendarPopup(true);
    txtUsers = new QLineEdit(fraDJ);
    auto *gDJ = new QGridLayout(fraDJ);
    gDJ->addWidget(new QLabel(QStringLiteral("盘点单号:"), fraDJ), 0, 0);
    gDJ->addWidget(txtFormNo, 0, 1);
    gDJ->addWidget(new QLabel(QStringLiteral("盘点日期:"), fraDJ), 1, 0);
    gDJ->addWidget(dtpCreateDate, 1, 1);
    gDJ->addWidget(new QLabel(QStringLiteral("操 作 员:"), fraDJ), 2, 0);
    gDJ->addWidget(txtUsers, 2, 1);

    fraFormInfo = new QGroupBox(this);
    cboStock = new QComboBox(fraFormInfo);
    cboStock->setEditable(true);
    CboUnitType = new QComboBox(fraFormInfo);
    CboUnitType->setEditable(true);
    cmdRefresh = new QPushButton(QStringLiteral("盘点(&R)"), fraFormInfo);
    cboStock->setObjectName(QStringLiteral("cboStock"));
    CboUnitType->setObjectName(QStringLiteral("CboUnitType"));
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    auto *gInfo = new QHBoxLayout(fraFormInfo);
    gInfo->addWidget(new QLabel(QStringLiteral("盘点库房:"), fraFormInfo));
    gInfo->addWidget(cboStock, 1);
    gInfo->addWidget(new QLabel(QStringLiteral("盘点单位:"), fraFormInfo));
    gInfo->addWidget(CboUnitType, 1);
    gInfo->addWidget(cmdRefresh);

    FraType = new QGroupBox(this);
    // The two buttons need the same parent: Qt then unchecks one when the other is checked, and
    // InitGrid() relies on that because it only ever checks one of them.
    OptNoBatch = new QRadioButton(QStringLiteral("无批号盘点"), FraType);
    OptBatch = new QRadioButton(QStringLiteral("按批号盘点"), FraType);
    auto *gType = new QHBoxLayout(FraType);
    gType->addWidget(OptNoBatch);
    gType->addWidget(OptBatch);
    gType->addStretch();

    grdData = new FlexGrid(this);
    imgCheck = new QLabel(QStringLiteral("已保存"), this);

    fraMoney = new QGroupBox(this);
    lblMoneyTitle = new QLabel(QStringLiteral("当前库存金额:"), fraMoney);
    lblMoney = new QLabel(QStringLiteral("0.00元"), fraMoney);
    lblMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *gMoney = new QHBoxLayout(fraMoney);
    gMoney->addWidget(lblMoneyTitle);
    gMoney->addWidget(lblMoney, 1);

    auto *fraCommand = new QWidget(this);
    cmdNew = new QPushButton(QStringLiteral("新建(&N)"), fraCommand);
    cmdSave = new QPushButton(QStringLiteral("保存(&S)"), fraCommand);
    cmdBrow = new QPushButton(QStringLiteral("浏览(&B)"), fraCommand);
    cmdPrint = new QPushButton(QStringLiteral("单据打印(&P)"), fraCommand);
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), fraCommand);
    auto *gCmd = new QHBoxLayout(fraCommand);
    gCmd->addStretch();
    for (QPushButton *b : {cmdNew, cmdSave, cmdBrow, cmdPrint, cmdExit})
        gCmd->addWidget(b);
    gCmd->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(fraDJ);
    auto *right = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(lblShopName, 1);
    titleRow->addWidget(imgCheck);
    right->addLayout(titleRow);
    right->addWidget(fraFormInfo);
    top->addLayout(right, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(FraType);
    main->addWidget(grdData, 1);
    main->addWidget(fraMoney);
    main->addWidget(fraCommand);

    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("盘点单"), lblShopName, true);
    // Needs the grid and both option buttons to exist already.
    InitGrid(false);
    // unitType() turns the position in this list into the level sent to the server, so a new or
    // moved entry has to be matched there.
    CboUnitType->addItems({QStringLiteral("按最大单位显示"), QStringLiteral("按基本单位显示"), QStringLiteral("按最小单位显示")});
    CboUnitType->setCurrentIndex(0);
    FillStockCbo(cboStock);
    // Number, date and user are filled in by code only. SetState() never enables this frame again.
    fraDJ->setEnabled(false);
    cboStock->installEventFilter(this);
    CboUnitType->installEventFilter(this);

    // Enter presses the button that holds the focus: the unit level's Enter
    // leads to 盘点, whose Enter takes the sheet.
    for (QPushButton *b : {cmdRefresh, cmdNew, cmdSave, cmdBrow, cmdPrint, cmdExit})
        b->setAutoDefault(true);
    connect(cmdNew, &QPushButton::clicked, this, &frmPDForm::cmdNew_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, &frmPDForm::cmdSave_Click);
    connect(cmdBrow, &QPushButton::clicked, this, &frmPDForm::cmdBrow_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmPDForm::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // Must stay last: SetState(1) touches nearly every widget built above and puts the focus on
    // the warehouse.
    cmdNew_Click();
}

// The level runs against the list: entry 0 (largest unit) gives 3, entry 1 gives 2, entry 2
// (smallest unit) gives 1. With nothing selected the index is -1, which max() lifts to 0, so the
// largest unit applies.
int frmPDForm::unitType() const
{
    return 3 - std::max(0, CboUnitType->currentIndex());
}

QString frmPDForm::stockId() const
{
    return GetItemCode(cboStock->currentText().trimmed());
}

// Checks the option first because the width of the batch column is read back from it. Calling this
// therefore also changes the kind that 盘点 and the print button will use.
void frmPDForm::InitGrid(bool byBatch)
{
    (byBatch ? OptBatch : OptNoBatch)->setChecked(true);
    SetGridStyle(grdData);
    QVector<GridColInfo> cols;
    for (int c = 0; c < ColCount; ++c)
        cols << GridColInfo{QString::fromUtf8(Cols[c].caption), Cols[c].width, Cols[c].align};
    IniGridCols(grdData, cols);
    // A sheet by drug hides the batch column with width 0 and does not remove it, so the Col
    // indexes hold for both kinds.
    grdData->setColWidth(ColBatch, OptNoBatch->isChecked() ? 0 : 1500);
    SetRowNo(grdData, true);
}

// Resolves the record columns once, builds all rows as text, hands them to the grid in one go and
// then totals them. Redraw is off meanwhile, so each way out has to switch it on again.
void frmPDForm::FillGrid(const RowSet &rs, bool byBatch)
{
    grdData->setRedraw(false);
    InitGrid(byBatch);
    if (rs.isEmpty()) {
        grdData->setRedraw(true);
        return;
    }
    // -1 marks a column with no source: one without a field name, one the rows lack, the batch
    // column of a sheet by drug, or one beyond ColCount. Its cells are left for fillExtra() or
    // stay empty.
    QVector<int> field(gridCols(), -1);
    for (int c = 1; c < ColCount; ++c)
        if (Cols[c].field && (c != ColBatch || byBatch))
            field[c] = rs.columnIndex(QString::fromLatin1(Cols[c].field));
    QVector<QVector<QString>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QString> cells(gridCols());
        cells[0] = QString::number(r + 1);
        const QVector<QVariant> &rec = rs.row(r);
        for (int c = 1; c < ColCount; ++c) {
            if (field[c] < 0)
                continue;
            const QVariant &v = rec.at(field[c]);
            // The narrower range has to be tested first, since its columns also satisfy the
            // ColCost test below, which would give them four decimals.
            if (c >= ColUpStock && c <= ColSale)
                cells[c] = amountText(v, 3);
            else if (c >= ColCost)
                cells[c] = amountText(v, 4);
            else if (c == ColMedi || c == ColBatch)
                cells[c] = v.toString();
            else
                cells[c] = v.toString().trimmed();
        }
        fillExtra(rs, r, cells);
        rows << cells;
    }
    grdData->gridModel()->setDataRows(rows);
    // The stock and cost cells keep their exact values for the total.
    for (int r = 0; r < rs.count(); ++r)
        for (const int c : {int(ColCost), int(ColStock)})
            if (field[c] >= 0)
                grdData->setCellMoney(r + 1, c, Stocktaking::moneyArg(rs.row(r).at(field[c])), 4);
    grdData->setRedraw(true);
    ShowTotal();
    SetRowNo(grdData, true);
}

// Adds cost times stock line by line. It reads the money held in the cells, and the first row
// without a drug code ends the sum, so a blank row counts as the end of the sheet.
void frmPDForm::ShowTotal()
{
    Money sum;
    for (int r = 1; r < grdData->rows(); ++r) {
        if (grdData->textMatrix(r, ColMedi).trimmed().isEmpty())
            break;
        sum += Money::lineAmount(grdData->cellMoney(r, ColCost), grdData->cellMoney(r, ColStock));
    }
    lblMoney->setText(FormatByType(QVariant::fromValue(sum), 2).toString() + QStringLiteral("元"));
}

// Passes only with a warehouse chosen and a drug code in the first line. Row 0 is the heading, so
// fewer than two rows means no lines at all.
bool frmPDForm::Test()
{
    QString stock = cboStock->currentText();
    if (!TestFieldValue(stock, QStringLiteral("盘点库房"), 1, 0, true, false)) {
        cboStock->setFocus();
        return false;
    }
    if (grdData->rows() < 2 || grdData->textMatrix(1, ColMedi).trimmed().isEmpty()) {
        Msg::box(QStringLiteral("没有盘点信息，不能保存..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    return true;
}

// Both procedures take the warehouse code and the unit level; only the grouping differs. Errors
// are not handled here but reach the catch in take().
RowSet frmPDForm::runTake(const QString &stock, int unit, bool byBatch)
{
    return Procedures::call(conn(), byBatch ? QStringLiteral("Lsp_SelPDByBatchNo") : QStringLiteral("hsp_SelPDInfo"),
                            {stock, unit})
        .rows;
}

// Reads the stock afresh and makes it the current sheet. Returns true only when there are lines to
// show; `tellEmpty` decides whether an empty warehouse is reported to the user.
bool frmPDForm::take(bool byBatch, bool tellEmpty)
{
    if (cboStock->currentText().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请选择盘点库房..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        cboStock->setFocus();
        return false;
    }
    SetHourglass(true);
    RowSet rs;
    try {
        rs = runTake(stockId(), unitType(), byBatch);
    } catch (const std::exception &) {
        // A failed take leaves the grid as it was.
        SetHourglass(false);
        return false;
    }
    // Set only after the read succeeded, so a failed take keeps the earlier rows along with the
    // grid. They are set before the empty test, so an empty result does replace the earlier sheet.
    // The four fields belong together and must change together.
    m_taken = rs;
    m_takenByBatch = byBatch;
    m_takenStock = stockId();
    m_takenUnit = unitType();
    if (rs.isEmpty()) {
        SetHourglass(false);
        if (tellEmpty)
            Msg::box(QStringLiteral("没有要盘点的库存数据！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        InitGrid(byBatch);
        int one = -1;
        ClearGridRow(grdData, one);
        lblMoney->setText(QStringLiteral("0.00元"));
        return false;
    }
    FillGrid(rs, byBatch);
    SetHourglass(false);
    return true;
}

void frmPDForm::cmdRefresh_Click()
{
    take(OptBatch->isChecked(), true);
}

// Writes the header and then all lines in one transaction, so a sheet is stored whole or not at
// all. Returns true only after the commit; the caller then locks the window.
bool frmPDForm::save(bool byBatch)
{
    if (!Test())
        return false;
    // A sheet by drug writes the stock as it is at the moment of saving.
    if (!byBatch && !take(false, true))
        return false;
    // Needed for a sheet by batch, which is not taken again and goes out with the rows of its last
    // take or load.
    if (m_taken.isEmpty()) {
        Msg::box(QStringLiteral("没有盘点信息，不能保存..."), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
    Connection &c = conn();
    // Has to be noted before the number is filled in, because afterwards the field no longer tells
    // a new number from one that was already there.
    const bool newNo = txtFormNo->text().trimmed().isEmpty();
    QString error;
    try {
        // Lives inside the try block, so an exception destroys it uncommitted before either
        // handler runs. The rollback is over by the time the message box waits for the user.
        Transaction t(c);
        // Each kind draws from its own number series: 16 by batch, 15 by drug. A number already in
        // the field is used again.
        if (newNo)
            txtFormNo->setText(GetNextFormNo(byBatch ? 16 : 15));
        const QString no = txtFormNo->text().trimmed();
        if (no.isEmpty())
            throw DbError(QStringLiteral("不能生成单据号！"));
        const QString user = gCurUser.UserID;
        // Warehouse and unit level come from the take, not from the combos, which may have been
        // changed since. The header then matches the lines that follow.
        Procedures::call(c, byBatch ? QStringLiteral("Lsp_PDBatchNoAdd") : QStringLiteral("Hsp_PDFormAdd"),
                         {no, m_takenStock, m_takenUnit, user, 0});
        // The whole sheet in one call: each argument carries a value a line.
        const RowSet &rs = m_taken;
        // Parallel lists: position r in each of them describes the same line, so every line must
        // add exactly one value to each list, even an empty one.
        QVariantList drugs, costs, units, batches;
        QVariantList qty[10];
        const QStringList qtyNames{QStringLiteral("UpStockQuan"), QStringLiteral("JHQUan"), QStringLiteral("Thquan"),
                                   QStringLiteral("RiseQuan"), QStringLiteral("LossQuan"), QStringLiteral("TransInQuan"),
                                   QStringLiteral("TransOutQuan"), QStringLiteral("SaleQuan"), QStringLiteral("SaleTHQuan"),
                                   QStringLiteral("StockQuan")};
        // The take's exact smallest-unit figures when it gives them: a sheet
        // shown in 件 of 1200 片 still stores 5 片 as 5.
        int qIdx[10];
        // All or nothing: if only nine of the ten quantities have a "Min" column, all ten are read
        // from the shown-unit columns. One sheet never mixes the two scales.
        bool inMin = true;
        for (int k = 0; k < 10; ++k)
            inMin = inMin && rs.columnIndex(qtyNames[k] + QStringLiteral("Min")) >= 0;
        for (int k = 0; k < 10; ++k)
            qIdx[k] = rs.columnIndex(inMin ? qtyNames[k] + QStringLiteral("Min") : qtyNames[k]);
        const int iMedi = rs.columnIndex(QStringLiteral("MediId")), iCost = rs.columnIndex(QStringLiteral("CostPrice")),
                  iUnit = rs.columnIndex(QStringLiteral("unit")), iBatch = rs.columnIndex(QStringLiteral("BatchNo"));
        for (int r = 0; r < rs.count(); ++r) {
            const QVector<QVariant> &rec = rs.row(r);
            drugs << rec.at(iMedi).toString().trimmed();
            costs << rec.at(iCost);
            // Only the part before the first dash is stored: "01-盒" gives "01", and a unit without
            // a dash is kept whole.
            units << rec.at(iUnit).toString().section(QLatin1Char('-'), 0, 0).trimmed();
            if (byBatch)
                batches << (iBatch >= 0 ? rec.at(iBatch).toString() : QString());
            for (int k = 0; k < 10; ++k)
                qty[k] << rec.at(qIdx[k]);
        }
        QVariantList args{no, drugs, costs, units};
        // The QVariant wrapper makes the list one argument. Without it, << would append the
        // batches one by one and shift every argument after them. The quantity lists below are
        // wrapped for the same reason.
        if (byBatch)
            args << QVariant(batches);
        for (const QVariantList &q : qty)
            args << QVariant(q);
        // The last flag tells the procedure which scale the quantities are in: 1 for smallest
        // units, 0 for the unit shown.
        args << 0 << user << (inMin ? 1 : 0);
        Procedures::call(c, byBatch ? QStringLiteral("Lsp_PDBatchNoDetailAdd") : QStringLiteral("Hsp_PDFormDetailAdd"), args);
        t.commit();
        return true;
    } catch (const DbError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The rollback gave the number back: a first save that failed keeps none.
    if (newNo)
        txtFormNo->clear();
    Msg::box(error, Msg::OK, Msg::Critical, QStringLiteral("提示"));
    return false;
}

bool frmPDForm::SavePDForm()
{
    return save(false);
}

bool frmPDForm::SaveBatchForm()
{
    return save(true);
}

// The button goes off before the work starts, so a second click cannot store the sheet twice. A
// failure switches it on again; after a success SetState(4) keeps it off.
void frmPDForm::cmdSave_Click()
{
    SetCmdEnabled(cmdSave, false);
    // The kind of the grid is the kind of the last take, whatever the option shows now.
    const bool ok = m_takenByBatch ? SaveBatchForm() : SavePDForm();
    if (!ok) {
        SetCmdEnabled(cmdSave, true);
        return;
    }
    ShowMsg(QString(), 7);
    SetState(4);
}

// Shows a stored sheet, read by number, and locks the window. A blank number is ignored; an
// unknown one is thrown as a DbError so that it ends in the same message as a server error.
void frmPDForm::load(const QString &number, bool byBatch)
{
    const QString no = number.trimmed();
    if (no.isEmpty())
        return;
    try {
        const RowSet head = DataEnv::instance().open(byBatch ? QStringLiteral("SelPDByBatchNo") : QStringLiteral("SelPDForm"), {no});
        if (head.isEmpty())
            throw DbError(QStringLiteral("单据[%1]不存在。").arg(no));
        cboStock->setEditText(head.text(0, QStringLiteral("StockID")).trimmed());
        MatchComboText(cboStock);
        txtFormNo->setText(no);
        // Both formats must agree. Text that does not parse gives an invalid date, which QDateEdit
        // ignores, so the date shown before would stay.
        dtpCreateDate->setDate(QDate::fromString(FormatByType(head.value(0, QStringLiteral("CreateDate")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
        txtUsers->setText(head.text(0, QStringLiteral("UserInfo")));
        // The lines are read in the unit level the sheet was stored with, whatever the unit combo
        // shows.
        const int sheetUnit = head.value(0, QStringLiteral("UnitType")).toInt();
        const RowSet rs = Procedures::call(conn(), byBatch ? QStringLiteral("Lsp_BrowPDByBatchNoDetail") : QStringLiteral("hsp_BrowPDDetail"),
                                           {no, sheetUnit})
                              .rows;
        // The loaded lines replace the last take, so that kind, warehouse and unit level keep
        // describing what the grid shows.
        m_taken = rs;
        m_takenByBatch = byBatch;
        m_takenStock = GetItemCode(head.text(0, QStringLiteral("StockID")).trimmed());
        m_takenUnit = sheetUnit;
        FillGrid(rs, byBatch);
        SetState(4);
        // FillGrid() returns before totalling when the sheet has no lines; this call brings the
        // amount up to date in that case too.
        ShowTotal();
        SetRowNo(grdData, true);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    }
}

void frmPDForm::LoadPDForm(const QString &no)
{
    load(no, false);
}

void frmPDForm::LoadBatchForm(const QString &no)
{
    load(no, true);
}

// Lets the user pick from the list of stored sheets and opens the choice. A blank choice changes
// nothing.
void frmPDForm::cmdBrow_Click()
{
    try {
        const QString chosen = frmBrow::Init(
            [] { return Procedures::call(conn(), QStringLiteral("Lsp_BrowPDForm"), {}).rows; }, windowTitle(),
            {1500, 1200, 1300, 1300}, {1, 1, 4, 1});
        if (chosen.trimmed().isEmpty())
            return;
        SetHourglass(true);
        // The prefix of the number tells the kind: "PB0001" or "pb0001" opens as a sheet by batch,
        // any other number as one by drug. load() trims the number itself.
        if (chosen.trimmed().left(2).toUpper() == QLatin1String("PB"))
            LoadBatchForm(chosen);
        else
            LoadPDForm(chosen);
        SetHourglass(false);
    } catch (const std::exception &e) {
        SetHourglass(false);
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
}

// Hands over the sheet's number and the heading texts, not the grid rows, so it is enabled only in
// state 4, once the sheet has a stored number.
void frmPDForm::cmdPrint_Click()
{
    PdPrint::Header h;
    h.shopName = gSysPara.ShopName;
    h.formNo = QStringLiteral("盘点单号：") + txtFormNo->text();
    h.stock = QStringLiteral("盘点库房：") + cboStock->currentText();
    h.createDate = QStringLiteral("盘点日期：") + dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    h.user = QStringLiteral("操作员：") + GetItemCode(txtUsers->text());
    h.money = QStringLiteral("当前库存金额：") + lblMoney->text();
    h.onClose = focusAfterPreview(cmdNew);
    // The option can be relied on here: filling the grid set it to the sheet's kind, and state 4
    // locks its frame.
    if (OptBatch->isChecked())
        PdPrint::PrintBatchNoByClass(this, txtFormNo->text().trimmed(), unitType(), h);
    else
        PdPrint::PrintByClass(this, txtFormNo->text().trimmed(), unitType(), h);
}

void frmPDForm::cmdNew_Click()
{
    SetState(1);
}

// State 1 is a blank sheet, state 4 a stored one; other values do nothing. What 4 disables stays
// disabled until 1 enables it, so 新建 is the way back to editing.
void frmPDForm::SetState(int state)
{
    if (state == 1) {
        InitGrid(false);
        cmdNew->setEnabled(true);
        cmdSave->setEnabled(true);
        cmdBrow->setEnabled(true);
        cmdPrint->setEnabled(false);
        // Clears typed text as well: if no entry is selected, the index is already -1 and setting
        // it again would leave the text standing.
        cboStock->setEditText(QString());
        cboStock->setCurrentIndex(-1);
        fraFormInfo->setEnabled(true);
        fraMoney->setEnabled(true);
        FraType->setEnabled(true);
        txtFormNo->clear();
        dtpCreateDate->setDate(QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd")));
        txtUsers->setText(gCurUser.UserID + QLatin1Char('-') + gCurUser.UserName);
        imgCheck->hide();
        lblMoney->setText(QStringLiteral("0.00元"));
        int row = -1;
        ClearGridRow(grdData, row);
        // Keeps save() from writing the previous sheet. The old warehouse and unit level may
        // remain, since save() reads them only after finding m_taken filled.
        m_taken = RowSet();
        m_takenByBatch = false;
        OptNoBatch->setChecked(true);
        cboStock->setFocus();
    } else if (state == 4) {
        cmdSave->setEnabled(false);
        // Enabled before it gets the focus, because a disabled button cannot take it.
        cmdPrint->setEnabled(true);
        cmdPrint->setFocus();
        imgCheck->show();
        fraDJ->setEnabled(false);
        fraFormInfo->setEnabled(false);
        fraMoney->setEnabled(false);
        FraType->setEnabled(false);
    }
}

// Makes Enter, on the main keys or the keypad, complete the typed text and move on to the next
// field. An empty combo drops its list open instead and keeps the focus.
bool frmPDForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == cboStock || watched == CboUnitType)) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto *combo = static_cast<QComboBox *>(watched);
            MatchComboText(combo);
            if (!combo->currentText().isEmpty())
                focusNextChild();
            else if (combo->count() > 0)
                combo->showPopup();
            // The key counts as handled in either case, so the combo does not act on the same
            // Enter again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
