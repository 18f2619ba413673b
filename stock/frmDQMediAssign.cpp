/*
 * Shares an expiring batch out among salespeople. LoadExpiring lists the batches on the left; for
 * the current one, ListClick brings either its saved shares or an even split over the checked
 * salespeople into the right grid. Typed shares come back through finishInput, and Save checks
 * their sum before it replaces the batch's allocation in one transaction. Beside the shown text,
 * quantities are kept in smallest units, with m_perUnit giving the size of the shown unit. Both
 * grids have a header row and a blank last row, so the entries number rows() - 2.
 */
#include "frmDQMediAssign.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Procedures.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The control character keeps the two parts apart: without it, drug "A1" with unit "2" and drug
// "A" with unit "12" would share one key.
QString perKey(const QString &medi, const QString &unit)
{
    return medi + QChar(0x1f) + GetItemCode(unit);
}
}

// The order matters: the grids need their columns before the first load, and the editor is bound
// to a finished grid. The option and list signals are connected after that load, so preparing the
// window does not set them off.
frmDQMediAssign::frmDQMediAssign(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDQMediAssign"));
    setWindowTitle(QStringLiteral("到期药品分配"));
    resize(1000, 600);

    auto *lblTitle = new QLabel(QStringLiteral("到期药品"), this);
    lblTitle->setStyleSheet(QStringLiteral("color: blue"));
    OptAll = new QRadioButton(QStringLiteral("全部显示"), this);
    OptAll->setObjectName(QStringLiteral("OptAll"));
    OptPart = new QRadioButton(QStringLiteral("只显示尚未分配的"), this);
    OptPart->setObjectName(QStringLiteral("OptPart"));
    cboReportUnitLevel = new QComboBox(this);
    cboReportUnitLevel->setObjectName(QStringLiteral("cboReportUnitLevel"));
    auto *top = new QHBoxLayout;
    top->addWidget(lblTitle);
    top->addWidget(OptAll);
    top->addWidget(OptPart);
    top->addWidget(new QLabel(QStringLiteral("使用单位:"), this));
    top->addWidget(cboReportUnitLevel);
    top->addStretch();

    grdDataDQ = new FlexGrid(this);
    grdDataDQ->setObjectName(QStringLiteral("grdDataDQ"));

    auto *frame = new QGroupBox(QStringLiteral("选择售货员"), this);
    frame->setStyleSheet(QStringLiteral("QGroupBox { color: blue }"));
    cboGroupofUser = new QComboBox(frame);
    cboGroupofUser->setObjectName(QStringLiteral("cboGroupofUser"));
    LstSaler = new QListWidget(frame);
    LstSaler->setObjectName(QStringLiteral("LstSaler"));
    LblMedi = new QLabel(frame);
    LblMedi->setObjectName(QStringLiteral("LblMedi"));
    grdData = new FlexGrid(frame);
    grdData->setObjectName(QStringLiteral("grdData"));
    txtInput1 = new QLineEdit(grdData);
    cboInput1 = new QComboBox(grdData);
    cboInput1->setEditable(true);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("所属用户组:"), frame));
    groupRow->addWidget(cboGroupofUser, 1);
    auto *right = new QVBoxLayout(frame);
    right->addLayout(groupRow);
    right->addWidget(LstSaler, 1);
    right->addWidget(LblMedi);
    right->addWidget(grdData, 2);

    auto *split = new QSplitter(this);
    split->addWidget(grdDataDQ);
    split->addWidget(frame);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(split, 1);

    FillGroups();
    WriteOperLog(QStringLiteral("进入到期药品分配管理系统"));
    InitExpiringGrid();
    InitAssignGrid();
    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindText(txtInput1);
    mclsEdit->BindComBox(cboInput1);
    connect(mclsEdit, &clsEditGrid::FinishInput, this, [this](QString &v, int r, int c) { finishInput(v, r, c); });
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { StartEdit(k); });
    connect(grdData, &FlexGrid::DblClick, this, [this] { StartEdit(13); });
    OptPart->setChecked(true);
    LoadExpiring();

    // activated comes from a choice by the user, not from setCurrentIndex. After the reload
    // ListClick runs, so that the right grid follows the new unit too.
    connect(cboReportUnitLevel, &QComboBox::activated, this, [this](int) {
        LoadExpiring();
        ListClick();
    });
    // The two options exclude each other, so this one signal reports a change in either direction.
    connect(OptAll, &QRadioButton::toggled, this, [this](bool) { LoadExpiring(); });
    connect(grdDataDQ, &FlexGrid::clicked, this, [this] { ListClick(); });
    connect(cboGroupofUser, &QComboBox::activated, this, [this](int) { FillSalers(); });
    // 13 is Enter. More than two rows means that there is at least one batch between the header
    // and the blank row.
    connect(grdDataDQ, &FlexGrid::KeyPress, this, [this](short &k) {
        if (k == 13 && grdDataDQ->rows() > 2)
            cboGroupofUser->setFocus();
    });
    for (QWidget *w : {static_cast<QWidget *>(OptAll), static_cast<QWidget *>(OptPart),
                       static_cast<QWidget *>(cboReportUnitLevel), static_cast<QWidget *>(cboGroupofUser),
                       static_cast<QWidget *>(LstSaler)})
        w->installEventFilter(this);
    // Ticking or unticking one person rebuilds all rows and splits again, which replaces shares
    // already typed.
    connect(LstSaler, &QListWidget::itemChanged, this, [this] {
        FillSalerRows();
        SplitEvenly();
    });
}

// Each activation starts again from the list's current batch.
bool frmDQMediAssign::event(QEvent *e)
{
    // The base class handles the event first, and its answer is returned whatever is done here.
    const bool done = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate) {
        grdDataDQ->setCol(DqName);
        grdDataDQ->setFocus();
        ListClick();
    }
    return done;
}

// Enter walks on: options, unit level, list, group, salespeople, shares.
bool frmDQMediAssign::eventFilter(QObject *watched, QEvent *event)
{
    // A control whose condition fails, such as an empty group box, does not swallow the key; it
    // goes on to the base class.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == OptAll || watched == OptPart) {
                cboReportUnitLevel->setFocus();
                return true;
            }
            if (watched == cboReportUnitLevel && !cboReportUnitLevel->currentText().isEmpty()) {
                grdDataDQ->setCol(DqName);
                grdDataDQ->setFocus();
                return true;
            }
            if (watched == cboGroupofUser && !cboGroupofUser->currentText().isEmpty()) {
                LstSaler->setFocus();
                return true;
            }
            // Row 1 exists even without salespeople, as the blank row, so its name is tested and
            // not the row count. The same test guards the split, the editing and the save.
            if (watched == LstSaler && !grdData->textMatrix(1, AsSaler).trimmed().isEmpty()) {
                grdData->setRow(1);
                grdData->setCol(AsQty);
                grdData->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString frmDQMediAssign::cell(int row, int col) const
{
    return grdDataDQ->textMatrix(row, col).trimmed();
}

// The level is the code in front of the entry: "3-最大单位" gives 3. An empty or unreadable text
// converts to 0, falls outside 1 to 3 and becomes 2, the basic unit.
int frmDQMediAssign::unitLevel() const
{
    const int level = GetItemCode(cboReportUnitLevel->currentText()).toInt();
    return level >= 1 && level <= 3 ? level : 2;
}

// A database error leaves the list empty but lets the window open. No group is preselected, so the
// salespeople appear only after a choice.
void frmDQMediAssign::FillGroups()
{
    cboGroupofUser->clear();
    try {
        FillCboByRs(cboGroupofUser, DataEnv::instance().open(QStringLiteral("UserGroup")), QStringLiteral("GroupID"),
                    QStringLiteral("GroupName"));
    } catch (const DbError &) {
    }
    cboGroupofUser->setCurrentIndex(-1);
}

void frmDQMediAssign::FillSalers()
{
    // Each setCheckState below would emit itemChanged and rebuild the right grid once per person.
    // Signals stay blocked until the list is complete, and then one rebuild and one split follow.
    QSignalBlocker block(LstSaler);
    LstSaler->clear();
    const QString group = GetItemCode(cboGroupofUser->currentText());
    if (group.isEmpty())
        return;
    const RowSet rs = conn().query(QStringLiteral("SELECT UserID || '-' || COALESCE(UserName, '') FROM Users "
                                                  "WHERE GroupID = ? AND Enable = 1 ORDER BY UserID"),
                                   {group});
    for (int r = 0; r < rs.count(); ++r) {
        auto *item = new QListWidgetItem(rs.value(r, 0).toString(), LstSaler);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Everybody in the group starts ticked and takes part in the split; the user unticks those
        // who get nothing.
        item->setCheckState(Qt::Checked);
    }
    block.unblock();
    FillSalerRows();
    SplitEvenly();
}

void frmDQMediAssign::InitExpiringGrid()
{
    // The order here is the column order that the Dq constants index. The second column has width
    // 0: it carries the drug code for lookups and for saving without being seen.
    const QVector<GridColInfo> cols{
        {QStringLiteral("序号"), 460, 4},     {QStringLiteral("隐藏列"), 0, 1},   {QStringLiteral("药品名称"), 1500, 1},
        {QStringLiteral("规格"), 700, 1},     {QStringLiteral("生产厂家"), 1200, 1}, {QStringLiteral("单位"), 600, 1},
        {QStringLiteral("数量"), 800, 7},     {QStringLiteral("保质期"), 1000, 4}, {QStringLiteral("药品批号"), 900, 1},
        {QStringLiteral("完毕"), 500, 1}};
    grdDataDQ->setCols(DqCount);
    grdDataDQ->setRows(2);
    SetGridStyle(grdDataDQ);
    IniGridCols(grdDataDQ, cols);
    SetRowNo(grdDataDQ, true);
    const QSignalBlocker block(cboReportUnitLevel);
    cboReportUnitLevel->clear();
    cboReportUnitLevel->addItems({QStringLiteral("1-最小单位"), QStringLiteral("2-基本单位"), QStringLiteral("3-最大单位")});
    // Index 1 is the entry with code 2, the same level that unitLevel falls back to.
    cboReportUnitLevel->setCurrentIndex(1);
}

void frmDQMediAssign::InitAssignGrid()
{
    const QVector<GridColInfo> cols{{QStringLiteral("序号"), 460, 4}, {QStringLiteral("销售员"), 1200, 1},
                                    {QStringLiteral("分配数量"), 1000, 7}, {QStringLiteral("单位"), 800, 1}};
    grdData->setCols(AsCount);
    grdData->setRows(2);
    SetGridStyle(grdData);
    IniGridCols(grdData, cols);
    SetRowNo(grdData, true);
}

void frmDQMediAssign::clearAssignGrid()
{
    // An open editor is stopped first, since the row under it may be about to disappear.
    if (mclsEdit)
        mclsEdit->StopInput();
    // Shrinking to two rows leaves the old texts in row 1, so they are blanked one by one.
    grdData->setRows(2);
    for (int c = 1; c < AsCount; ++c)
        grdData->setTextMatrix(1, c, QString());
    SetRowNo(grdData, true);
}

// Reads the batches in the chosen unit level, filters them into a list, and only then writes the
// grid, because the number of rows is known after filtering.
void frmDQMediAssign::LoadExpiring()
{
    RowSet rs;
    try {
        rs = Procedures::call(conn(), QStringLiteral("hsp_DQMediBrow"), {int(gSysPara.BeforeDays), unitLevel()}).rows;
    } catch (const DbError &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    if (rs.isEmpty())
        return;
    const bool all = OptAll->isChecked();
    QVector<QVector<QString>> rows;
    QVector<std::pair<Money, Money>> exact;   // smallest units, per unit
    const int iMin = rs.columnIndex(QStringLiteral("MinQuantity"));
    const int iPer = rs.columnIndex(QStringLiteral("PerUnit"));
    for (int r = 0; r < rs.count(); ++r) {
        const QString done = rs.text(r, QStringLiteral("type")).trimmed();
        const Money qty = Money::fromStored(rs.value(r, QStringLiteral("Quantity")));
        // With the second option a batch stays only while its mark is "否". Rows without a drug
        // code or with nothing left are dropped under both options.
        if ((!all && done != QStringLiteral("否")) || rs.text(r, QStringLiteral("MediID")).trimmed().isEmpty() || qty <= Money())
            continue;
        rows.push_back({QString(), rs.text(r, QStringLiteral("MediID")).trimmed(), rs.text(r, QStringLiteral("MediName")).trimmed(),
                        rs.text(r, QStringLiteral("Spec")).trimmed(), rs.text(r, QStringLiteral("Factoryinfo")).trimmed(),
                        rs.text(r, QStringLiteral("Unit")).trimmed(), qty.toString(3),
                        rs.text(r, QStringLiteral("UsefulDate")).trimmed(), rs.text(r, QStringLiteral("BatchNo")).trimmed(), done});
        const Money per = iPer < 0 ? Money() : Money::fromStored(rs.value(r, iPer));
        // Example: 25 smallest units at 10 per unit are shown as 2.5 and kept as the pair 25 and
        // 10. When the size of the unit is not known, the pair is 2.5 and zero, and zero means
        // "not converted" from here on.
        exact.push_back({iMin < 0 || per.isZero() ? qty : Money::fromStored(rs.value(r, iMin)), per});
        // SplitEvenly and Save look the size up again by drug and unit, through the texts in the
        // grid.
        if (!per.isZero())
            m_perUnit.insert(perKey(rows.back()[DqMedi], rows.back()[DqUnit]), per);
    }
    // Three batches need five rows: the header, rows 1 to 3 and the blank row 4.
    grdDataDQ->setRows(rows.size() + 2);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 1; c < DqCount; ++c)
            grdDataDQ->setTextMatrix(r + 1, c, rows[r][c]);
        // The batch keeps its exact quantity in smallest units beside the text.
        grdDataDQ->setCellQty(r + 1, DqQty, exact[r].first, exact[r].second, 3);
    }
    // After a longer list this row may still hold the texts of a batch.
    for (int c = 1; c < DqCount; ++c)
        grdDataDQ->setTextMatrix(grdDataDQ->rows() - 1, c, QString());
    SetRowNo(grdDataDQ, true);
    grdDataDQ->setRow(1);
}

void frmDQMediAssign::showDrugLabel(int row)
{
    LblMedi->setText(cell(row, DqMedi) + QLatin1Char('-') + cell(row, DqName) + QLatin1Char('-') + cell(row, DqSpec)
                     + QLatin1Char('-') + cell(row, DqFactory) + QLatin1Char('-') + cell(row, DqUnit) + QLatin1Char('-')
                     + cell(row, DqBatch));
}

// Shows the current batch on the right. One marked "是" has saved shares, which are read in the
// unit level now chosen; any other gets a fresh proposal from ShowDrugLine.
void frmDQMediAssign::ListClick()
{
    const int row = grdDataDQ->row();
    if (row < 1)
        return;
    if (cell(row, DqDone) != QStringLiteral("是")) {
        ShowDrugLine(row);
        return;
    }
    showDrugLabel(row);
    RowSet rs;
    try {
        rs = Procedures::call(conn(), QStringLiteral("Lsp_SelDqMediAssign"),
                              {cell(row, DqMedi), cell(row, DqBatch), cell(row, DqUseful), unitLevel()})
                 .rows;
    } catch (const DbError &) {
        return;
    }
    if (rs.isEmpty())
        return;
    clearAssignGrid();
    grdData->setRows(rs.count() + 2);
    const int iMin = rs.columnIndex(QStringLiteral("minquan"));
    const int iPer = rs.columnIndex(QStringLiteral("PerUnit"));
    for (int r = 0; r < rs.count(); ++r) {
        grdData->setTextMatrix(r + 1, AsSaler, rs.text(r, QStringLiteral("saler")));
        const Money per = iPer < 0 ? Money() : Money::fromStored(rs.value(r, iPer));
        // Without the unit's size or the smallest-unit column, the share is taken as the plain
        // quantity in the shown unit. Otherwise the exact amount goes in with its size, as in the
        // left grid.
        if (per.isZero() || iMin < 0)
            grdData->setCellMoney(r + 1, AsQty, Money::fromStored(rs.value(r, QStringLiteral("quantity"))), 3);
        else
            grdData->setCellQty(r + 1, AsQty, Money::fromStored(rs.value(r, iMin)), per, 3);
        grdData->setTextMatrix(r + 1, AsUnit, rs.text(r, QStringLiteral("unit")));
    }
    SetRowNo(grdData, true);
}

// Proposes an even split without asking for saved shares. Save also uses it to move on to the next
// batch with the same salespeople.
void frmDQMediAssign::ShowDrugLine(int row)
{
    if (!cell(row, DqMedi).isEmpty()) {
        showDrugLabel(row);
        if (!grdData->textMatrix(1, AsSaler).trimmed().isEmpty())
            SplitEvenly();
        return;
    }
    // This is the blank last row. Its empty quantity counts as zero, so the split writes zero
    // shares and no unit, and nothing of the previous batch remains.
    LblMedi->clear();
    SplitEvenly();
}

// Lists the ticked people in the order of the list and leaves the quantities empty; callers run
// SplitEvenly afterwards. The full "code-name" text is kept, and Save takes the code from it.
void frmDQMediAssign::FillSalerRows()
{
    clearAssignGrid();
    QStringList salers;
    for (int i = 0; i < LstSaler->count(); ++i)
        if (LstSaler->item(i)->checkState() == Qt::Checked)
            salers << LstSaler->item(i)->text();
    grdData->setRows(salers.size() + 2);
    for (int i = 0; i < salers.size(); ++i)
        grdData->setTextMatrix(i + 1, AsSaler, salers[i]);
    SetRowNo(grdData, true);
}

// Gives out whole units, with the leftover ones going to the first people and the fraction to the
// first. For 10.5 among 4: whole 10, each 2, extra 2, so 3, 3, 2, 2 and finally 3.5, 3, 2, 2.
QVector<Money> frmDQMediAssign::splitEvenly(Money q, int n)
{
    QVector<Money> shares(n > 0 ? n : 0);
    // Leaves before the division, so n is at least 1 below. Zero to share gives n zero shares, and
    // n of zero or less gives an empty list.
    if (n <= 0 || q.isZero())
        return shares;
    const int64_t whole = q.raw() / Money::Scale;   // Fix(q)
    const Money fraction = q - Money::fromInt(whole);
    const int64_t each = whole / n;                  // Fix(q / n) for q >= 0
    const int64_t extra = whole % n;
    for (int i = 0; i < n; ++i)
        shares[i] = Money::fromInt(each + (i < extra ? 1 : 0));
    shares[0] += fraction;
    return shares;
}

// The same split counted in smallest units, so that people get whole shown units. For 75 at 10 per
// unit among 3: whole 7, each 2, extra 1, so 30, 20, 20; the missing 5 go to the first, who has
// 35, shown as 3.5.
QVector<Money> frmDQMediAssign::splitEvenlyMin(Money minQty, Money perUnit, int n)
{
    if (perUnit.isZero())
        return splitEvenly(minQty, n);
    QVector<Money> shares(n > 0 ? n : 0);
    if (n <= 0 || minQty.isZero())
        return shares;
    // Both raw values carry the same scale, so it cancels out and the integer quotient is the
    // number of full shown units.
    const int64_t whole = minQty.raw() / perUnit.raw();   // Fix(q) in the shown unit
    const int64_t each = whole / n;
    const int64_t extra = whole % n;
    Money given;
    for (int i = 0; i < n; ++i) {
        shares[i] = perUnit * (each + (i < extra ? 1 : 0));
        given += shares[i];
    }
    // Taken as the difference and not computed separately, so the shares add up to the batch
    // exactly, which Save demands.
    shares[0] += minQty - given;
    return shares;
}

// A zero result stands for "size unknown", for a missing entry as well as for a row before the
// first; callers then work with the shown quantity unconverted.
Money frmDQMediAssign::perUnit(int row) const
{
    return row < 1 ? Money() : m_perUnit.value(perKey(cell(row, DqMedi), cell(row, DqUnit)));
}

// Overwrites the quantity and unit of every salesperson row for the current batch. It does nothing
// when no salespeople are listed.
void frmDQMediAssign::SplitEvenly()
{
    const int n = grdData->rows() - 2;
    if (n <= 0 || grdData->textMatrix(1, AsSaler).trimmed().isEmpty())
        return;
    const int row = grdDataDQ->row();
    const QString unit = row >= 1 ? cell(row, DqUnit) : QString();
    const Money per = perUnit(row);
    // Read from the cell's exact quantity where it has one, not from the text with three places,
    // which may be rounded.
    const Money minQty = row >= 1 && !cell(row, DqQty).isEmpty() ? grdDataDQ->cellMinQty(row, DqQty, per) : Money();
    const QVector<Money> shares = splitEvenlyMin(minQty, per, n);
    for (int r = 1; r <= n; ++r) {
        grdData->setCellQty(r, AsQty, shares.value(r - 1), per, 3);
        grdData->setTextMatrix(r, AsUnit, unit);
    }
}

void frmDQMediAssign::StartEdit(short keyAscii)
{
    // 19 is the character code of Ctrl+S. It saves from any row, after a question.
    if (keyAscii == 19) {
        if (Msg::box(QStringLiteral("您确定已经登记完毕并要保存数据？"), Msg::YesNo, Msg::Information, QStringLiteral("提示："))
            == Msg::AnsYes)
            Save();
        return;
    }
    if (grdData->textMatrix(1, AsSaler).trimmed().isEmpty())
        return;
    // On the blank last row any key saves without asking. finishInput moves there after the last
    // share, so Enter carries the user from the shares straight into the save.
    if (grdData->row() == grdData->rows() - 1) {
        Save();
        return;
    }
    // Negatives reach this window's own test and message.
    if (grdData->col() == AsQty)
        mclsEdit->ShowText(keyAscii, 2, 0, true, false);
}

// Takes over a value typed in the right grid. value is a reference, so the text written into it
// replaces what was typed; columns other than the quantity pass without further tests.
void frmDQMediAssign::finishInput(QString &value, int row, int col)
{
    QString narrow;
    if (ConvertNarrow(value, narrow))
        value = narrow;
    if (col != AsQty)
        return;
    const std::optional<Money> q = Money::parse(value.trimmed());
    // Unreadable and negative texts are both refused and the input is cancelled. Zero is accepted,
    // and Save later skips that person.
    if (!q || *q < Money()) {
        ShowMsg(QStringLiteral("分配数量"), 11);
        mclsEdit->CancelInput();
        return;
    }
    value = q->toString(3);
    // The typed share keeps every place typed.
    grdData->setCellMoney(row, AsQty, *q, 3);
    // Moves to the next person, but not past the blank row, where the next key saves.
    grdData->setRow(qMin(row + 1, grdData->rows() - 1));
    grdData->setCol(AsQty);
}

// Stores the shares shown as the full allocation of the current batch. Nothing is written unless
// they add up to its quantity, and after an error the grids stay as they are for another try.
void frmDQMediAssign::Save()
{
    const int row = grdDataDQ->row();
    if (row < 1 || cell(row, DqMedi).isEmpty() || grdData->textMatrix(1, AsSaler).trimmed().isEmpty())
        return;
    // Closes an open editor before the shares are read, so that a value still being typed counts
    // in the sum.
    if (mclsEdit)
        mclsEdit->CommitEdit();
    const int n = grdData->rows() - 2;
    // Shares and batch compared in smallest units, as they are kept.
    const Money per = perUnit(row);
    const auto shareMin = [&](int r) { return per.isZero() ? grdData->cellMoney(r, AsQty) : grdData->cellMinQty(r, AsQty, per); };
    Money sum;
    for (int r = 1; r <= n; ++r)
        sum += shareMin(r);
    // An exact comparison without tolerance: for a batch of 25, shares of 15 and 10 pass, while 15
    // and 9 are refused. Working in smallest units keeps rounded display texts from upsetting it.
    if (sum != grdDataDQ->cellMinQty(row, DqQty, per)) {
        Msg::box(QStringLiteral("分配数量合计与到期药品数量不符，请检查登记的数量！"), Msg::OK, Msg::Information,
                 QStringLiteral("提示："));
        return;
    }
    const QString medi = cell(row, DqMedi);
    const QString batch = cell(row, DqBatch);
    const QString useful = cell(row, DqUseful);
    // 1 for a batch not yet marked as assigned, 0 when its earlier shares are being replaced.
    const int newFlag = cell(row, DqDone) == QStringLiteral("是") ? 0 : 1;
    QString error;
    QStringList dbErrors;
    try {
        // The saved shares are the batch's whole allocation: earlier ones go.
        Transaction t(conn());
        Procedures::call(conn(), QStringLiteral("hsp_ClearDqMediAssign"), {medi, batch, useful});
        for (int r = 1; r <= n; ++r) {
            const Money q = shareMin(r);
            // A share of zero writes no record. As the old ones were just cleared, that person
            // ends up without any for this batch.
            if (q <= Money())
                continue;
            // The quantity goes in twice, in the shown unit and exactly in smallest units. The
            // second is NULL when the unit's size is unknown, since the amount is then not in
            // smallest units.
            Procedures::call(conn(), QStringLiteral("hsp_UpdateDqMediAssign"),
                             {medi, batch, useful, GetItemCode(grdData->textMatrix(r, AsSaler).trimmed()),
                              GetItemCode(grdData->textMatrix(r, AsUnit).trimmed()), grdData->cellQtyInUnit(r, AsQty).toStored(),
                              newFlag, gCurUser.UserID, per.isZero() ? QVariant() : q.toStored()});
        }
        // An exception in any call above skips this line, so the clearing and the new shares are
        // committed together or not at all.
        t.commit();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        // Fetched right here, before another call on the connection can replace the list.
        dbErrors = conn().lastErrors();
    }
    if (!error.isEmpty()) {
        WriteErrLog(QStringLiteral("frmDQMediAssign"), QStringLiteral("Save"), error, &dbErrors);
        Msg::box(error, Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    Msg::box(QStringLiteral("数据保存成功！"), Msg::OK, Msg::Information, QStringLiteral("提示："));
    int next = row;
    // When all batches are shown, the row stays, gets its mark, and the next one becomes current.
    // Otherwise the row leaves the list and its successor slides into the same index: after saving
    // row 3, the new row 3 is next. Both stop at the blank last row.
    if (OptAll->isChecked()) {
        grdDataDQ->setTextMatrix(row, DqDone, QStringLiteral("是"));
        next = qMin(row + 1, grdDataDQ->rows() - 1);
    } else {
        grdDataDQ->removeItem(row);
        SetRowNo(grdDataDQ, true);
        next = qMin(row, grdDataDQ->rows() - 1);
    }
    grdDataDQ->setRow(next);
    // Splits the next batch over the same salespeople, so a run of batches can be saved without
    // choosing them again.
    ShowDrugLine(next);
    grdData->setRow(1);
    grdData->setCol(AsQty);
    grdData->setFocus();
}
