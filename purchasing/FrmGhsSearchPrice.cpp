/*
 * Leads Enter from supplier to drug, where a lookup fills the disabled boxes, then to the price
 * and the Add button. Add validates the entry, stores it through hsp_UpdateGHsMediBj in a
 * transaction and reloads the list for that supplier and drug. Search, export and that reload all
 * go through query and so share one result layout, of which the first twelve columns are used.
 */
#include "FrmGhsSearchPrice.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "PurchasePrices.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

struct Col {
    const char *caption;
    int width;
    int align;
};
// Column 0 is the row number; columns 1 to 12 take the query's first twelve result columns by
// position, so a changed order here puts values under the wrong caption. ColCount must equal the
// number of entries.
const Col Cols[] = {{"序号", 460, 4},     {"价格方式", 1000, 1}, {"药品编码", 1000, 1}, {"店内码", 1000, 1},
                    {"药品名称", 1500, 1}, {"规格", 1000, 1},    {"生产厂家", 1500, 1}, {"供货商", 1500, 1},
                    {"联系人", 1000, 1},   {"联系电话", 1500, 1}, {"询价时间", 1000, 1}, {"单位", 800, 1},
                    {"价格", 800, 7}};
constexpr int ColCount = 13;

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // QDialog would otherwise let Enter in a text box click an auto-default button; here Enter
    // belongs to the returnPressed handlers.
    b->setAutoDefault(false);
    return b;
}
}

FrmGhsSearchPrice::FrmGhsSearchPrice(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmGhsSearchPrice"));
    setWindowTitle(QStringLiteral("供货商药品询价管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
    resize(960, 470);
    auto *top = new QGridLayout();
    cboGHS = new QComboBox(this);
    cboGHS->setEditable(true);
    // Without NoInsert, Enter in the editable combo would add the typed text to the supplier list.
    cboGHS->setInsertPolicy(QComboBox::NoInsert);
    TxtMediId = new QLineEdit(this);
    TxtMediName = new QLineEdit(this);
    TxtSpec = new QLineEdit(this);
    TxtFac = new QLineEdit(this);
    CmbUnit = new QComboBox(this);
    // TxtMediId_Enter fills these from the lookup. The casts give the braced list the single
    // element type its deduction needs.
    for (QWidget *w : {static_cast<QWidget *>(TxtMediName), static_cast<QWidget *>(TxtSpec),
                       static_cast<QWidget *>(TxtFac), static_cast<QWidget *>(CmbUnit)})
        w->setEnabled(false);
    TxtJhPrice = new QLineEdit(this);
    CmbJgStyle = new QComboBox(this);
    CmbJgStyle->addItems({QStringLiteral("全部方式"), QStringLiteral("最佳进价"), QStringLiteral("最近进价"),
                          QStringLiteral("询价价格")});
    CmdAdd = button(QStringLiteral("CmdAdd"), QStringLiteral("添加(&A)"), this);
    CmdDel = button(QStringLiteral("CmdDel"), QStringLiteral("删除(&D)"), this);
    CmdSearch = button(QStringLiteral("CmdSearch"), QStringLiteral("查询(&S)"), this);
    CmdPrint = button(QStringLiteral("CmdPrint"), QStringLiteral("打印(&P)"), this);
    CmdOupPut = button(QStringLiteral("CmdOupPut"), QStringLiteral("导出(&O)"), this);
    cmdExit = button(QStringLiteral("cmdExit"), QStringLiteral("退出(&E)"), this);
    top->addWidget(new QLabel(QStringLiteral("供货商编号:"), this), 0, 0);
    top->addWidget(cboGHS, 0, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("药品编号:"), this), 1, 0);
    top->addWidget(TxtMediId, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("药品名称:"), this), 1, 2);
    top->addWidget(TxtMediName, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("规格:"), this), 2, 0);
    top->addWidget(TxtSpec, 2, 1);
    top->addWidget(new QLabel(QStringLiteral("生产厂家:"), this), 2, 2);
    top->addWidget(TxtFac, 2, 3);
    top->addWidget(new QLabel(QStringLiteral("单位:"), this), 3, 0);
    top->addWidget(CmbUnit, 3, 1);
    top->addWidget(new QLabel(QStringLiteral("进价:"), this), 3, 2);
    top->addWidget(TxtJhPrice, 3, 3);
    top->addWidget(new QLabel(QStringLiteral("价格方式:"), this), 3, 4);
    top->addWidget(CmbJgStyle, 3, 5);
    top->addWidget(CmdAdd, 1, 6);
    top->addWidget(CmdDel, 1, 7);
    top->addWidget(CmdSearch, 1, 8);
    top->addWidget(CmdPrint, 2, 6);
    top->addWidget(CmdOupPut, 2, 7);
    top->addWidget(cmdExit, 2, 8);
    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(new QLabel(QStringLiteral("已询价药品信息"), this));
    all->addWidget(grdData, 1);

    connect(CmdAdd, &QPushButton::clicked, this, [this] { CmdAdd_Click(); });
    connect(CmdSearch, &QPushButton::clicked, this, [this] { CmdSearch_Click(); });
    connect(CmdOupPut, &QPushButton::clicked, this, [this] { CmdOupPut_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(TxtMediId, &QLineEdit::returnPressed, this, [this] { TxtMediId_Enter(); });
    // Enter in the price box only moves to Add, so storing takes a separate action. qOverload<>
    // selects the setFocus without a reason argument.
    connect(TxtJhPrice, &QLineEdit::returnPressed, CmdAdd, qOverload<>(&QWidget::setFocus));
    // Text starting with a digit, such as 1203, goes to MatchComboText; anything else, an empty
    // text included, goes to FindGHS. If the combo is still empty afterwards its list opens,
    // otherwise the drug box is next.
    connect(cboGHS->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        QString text = GetItemCode(cboGHS->currentText().trimmed());
        if (!text.isEmpty() && text.at(0).isDigit())
            MatchComboText(cboGHS);
        else
            FindGHS(text, cboGHS);
        if (cboGHS->currentText().trimmed().isEmpty())
            cboGHS->showPopup();
        else
            TxtMediId->setFocus();
    });

    try {
        FillGHSCbo(cboGHS);
    } catch (const DbError &) {
        // An empty list: the supplier is then typed in vain and refused on Add.
    }
    cboGHS->setCurrentIndex(-1);
    CmbUnit->clear();
    CmbJgStyle->setCurrentIndex(0);
    InitGrid();
}

void FrmGhsSearchPrice::InitGrid()
{
    SetGridStyle(grdData);
    grdData->setCols(ColCount);
    grdData->setRows(2);
    for (int c = 0; c < ColCount; ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    int row = 1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
}

QString FrmGhsSearchPrice::supplierCode() const
{
    return GetItemCode(cboGHS->currentText().trimmed());
}

QString FrmGhsSearchPrice::kindFilter() const
{
    // Entry 0 stands for all kinds and gives a null string. For the others the caption itself is
    // the query argument, so renaming an entry in the combo changes the filter.
    return CmbJgStyle->currentIndex() > 0 ? CmbJgStyle->currentText() : QString();
}

bool FrmGhsSearchPrice::ValidateQuote()
{
    if (supplierCode().isEmpty()) {
        ShowMsg(QStringLiteral("供货商！"), 1);
        return false;
    }
    if (TxtMediId->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请先输入药品！！"));
        return false;
    }
    const std::optional<Money> price = Money::parse(TxtJhPrice->text().trimmed());
    // The tests run left to right, so *price is read only when parse gave a value. A price equal
    // to Money() passes; only lower ones are refused.
    if (TxtJhPrice->text().trimmed().isEmpty() || !price || *price < Money()) {
        Msg::info(QStringLiteral("请先输入药品正确价格！！"));
        return false;
    }
    return true;
}

// False means nothing was filled: an empty box, no match in MediInfoTest or a database error. Of
// these only the database error shows a message here.
bool FrmGhsSearchPrice::TxtMediId_Enter()
{
    const QString text = TxtMediId->text().trimmed();
    if (text.isEmpty())
        return false;
    RowSet rs;
    try {
        if (!MediInfoTest(text, rs))
            return false;
    } catch (const DbError &e) {
        Msg::error(e.text());
        return false;
    }
    TxtMediId->setText(rs.text(0, QStringLiteral("MediID")).trimmed());
    TxtMediName->setText(rs.text(0, QStringLiteral("MediName")).trimmed());
    TxtSpec->setText(rs.text(0, QStringLiteral("Spec")).trimmed());
    TxtFac->setText(rs.text(0, QStringLiteral("factoryName")).trimmed());
    // Clearing first drops the unit of the drug looked up before, so CmdAdd_Click sends the
    // current one.
    CmbUnit->clear();
    CmbUnit->addItem(rs.text(0, QStringLiteral("Unit")).trimmed());
    CmbUnit->setCurrentIndex(0);
    SelAllText(TxtMediId);
    TxtJhPrice->setFocus();
    return true;
}

// The arguments go by position: supplier, drug, kind. A DbError passes through to the callers,
// each of which shows it.
RowSet FrmGhsSearchPrice::query(const QString &ghsId, const QString &mediId, const QString &kind)
{
    return Procedures::call(conn(), QStringLiteral("VbrowMediByGhsBj"), QVariantList{ghsId, mediId, kind}).rows;
}

void FrmGhsSearchPrice::fill(const RowSet &rs)
{
    grdData->setRedraw(false);
    // One caption row, the data and one blank row: three results give five rows, with the blank
    // one at index 4. An empty result leaves the caption and the blank row.
    grdData->setRows(rs.count() + 2);
    for (int r = 0; r < rs.count(); ++r)
        for (int c = 0; c < ColCount - 1; ++c)
            grdData->setTextMatrix(r + 1, c + 1, rs.value(r, c).toString());
    int last = grdData->rows() - 1;
    ClearGridRow(grdData, last);
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}

void FrmGhsSearchPrice::CmdAdd_Click()
{
    if (!ValidateQuote())
        return;
    const QString ghs = supplierCode();
    const QString medi = TxtMediId->text().trimmed();
    const Money price = *Money::parse(TxtJhPrice->text().trimmed());
    Connection &c = conn();
    QString failure;
    // The transaction lives only in this block: when the call or the commit throws, unwinding
    // destroys t before the handler runs, and the text is kept for the message further down.
    try {
        Transaction t(c);
        Procedures::call(c, QStringLiteral("hsp_UpdateGHsMediBj"),
                         QVariantList{ghs, medi, GetItemCode(CmbUnit->currentText().trimmed()), price.toStored()});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
    }
    // The transaction has ended (committed or rolled back) before any message.
    if (!failure.isEmpty()) {
        WriteErrLog(QStringLiteral("FrmGhsSearchPrice"), QStringLiteral("CmdAdd_Click"), failure);
        Msg::error(failure);
        return;
    }
    // The quote is already committed, so a failed reload shows its error and the form still gets
    // ready for the next entry. The null kind is the one for all kinds, whatever CmbJgStyle says.
    try {
        fill(query(ghs, medi, QString()));
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
    SelAllText(TxtMediId);
    TxtJhPrice->clear();
    TxtMediId->setFocus();
}

void FrmGhsSearchPrice::CmdSearch_Click()
{
    try {
        fill(query(supplierCode(), TxtMediId->text().trimmed(), kindFilter()));
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
}

void FrmGhsSearchPrice::CmdOupPut_Click(const QString &fileName)
{
    try {
        // Queries afresh with the present filters and does not read the grid, so filters changed
        // since the last search take effect in the export.
        const RowSet rs = query(supplierCode(), TxtMediId->text().trimmed(), kindFilter());
        // The supplier code column serves the filters only.
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < rs.count(); ++r)
            rows << rs.row(r).mid(0, ColCount - 1);
        ExportToExcel(RowSet(rs.columns().mid(0, ColCount - 1), rows), fileName);
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
}
