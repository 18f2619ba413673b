/*
 * Shows the opening stock as a list that can be narrowed, edited and printed. Lsp_BrowInitStock
 * fills m_rows, and filtering works on those rows without another database call: cmdField_Click
 * adds a Condition to m_conditions, and fill() shows the rows that meet them all. m_filter carries
 * the same conditions as text, for display and for noticing a repeat, so the two must be cleared
 * together. Adding and editing first ask stockInUse(). Printing runs its own query but passes the
 * result through the same conditions.
 */
#include "frmInitStock.h"
#include "DataEnv.h"
#include "FilterRelation.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "PdPrint.h"
#include "Procedures.h"
#include "Stocktaking.h"
#include "frmAddStockInit.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The caption is also the column name by which keeps() looks up a filtered field, and align 7 also
// marks a column as numeric for the filter.
struct ColDef {
    const char *caption;
    int width;
    int align;
};
// The position is the grid column. Edit_Click reads columns 1, 2 and 4 by number, so a moved entry
// changes which row the dialog opens.
const ColDef Cols[16] = {{"", 360, 1},         {"库房编码", 2000, 1}, {"药品编码", 1500, 1}, {"药品名称", 2000, 1},
                         {"药品批号", 1000, 1}, {"规格", 1000, 1},     {"单位", 1000, 1},     {"生产厂商", 2000, 1},
                         {"成本价", 1000, 7},  {"数量", 1000, 7},     {"成本金额", 1000, 7}, {"有效日期", 1000, 1},
                         {"助记符1", 1000, 1}, {"助记符2", 1000, 1},  {"商品码", 1000, 1},   {"生产厂商助记符", 1000, 1}};
// Indexed by Condition::relation, which is the index chosen in cboCondition, so the order must
// match FillConditions. These signs only build the filter text; the test itself is done by
// keeps().
const char *const Ops[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A value as the list shows it.
QString shown(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(2);
    // Dates lose their time part here, so a text condition on an expiry is tested against a form
    // like 2025-03-01.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString t = v.toString().trimmed();
    return FormatByType(t, 4).toString();
}

// The number a numeric condition compares. Money is taken unrounded, unlike in shown(), and other
// values go through leadingMoney as text.
Money amount(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return leadingMoney(v.toString());
}
}

frmInitStock::frmInitStock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmInitStock"));
    setWindowTitle(QStringLiteral("期初库存管理"));
    tbCommand = new QToolBar(this);
    actAdd = tbCommand->addAction(QStringLiteral("添加(&A)"));
    actEdit = tbCommand->addAction(QStringLiteral("编辑(&E)"));
    actRefresh = tbCommand->addAction(QStringLiteral("刷新(&R)"));
    actPrint = tbCommand->addAction(QStringLiteral("打印(&P)"));
    actExit = tbCommand->addAction(QStringLiteral("退出(&X)"));
    auto *filter = new QWidget(this);
    cboField = new QComboBox(filter);
    cboCondition = new QComboBox(filter);
    txtValue = new QLineEdit(filter);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), filter);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdField->setObjectName(QStringLiteral("cmdField"));
    auto *fh = new QHBoxLayout(filter);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addWidget(new QLabel(QStringLiteral("字段:"), filter));
    fh->addWidget(cboField, 1);
    fh->addWidget(new QLabel(QStringLiteral("关系:"), filter));
    fh->addWidget(cboCondition);
    fh->addWidget(new QLabel(QStringLiteral("值:"), filter));
    fh->addWidget(txtValue, 1);
    fh->addWidget(cmdField);
    tbCommand->addWidget(filter);
    grdData = new FlexGrid(this);
    auto *sbFoot = new QStatusBar(this);
    panel1 = new QLabel(sbFoot);
    panel2 = new QLabel(sbFoot);
    sbFoot->addWidget(panel1);
    sbFoot->addWidget(panel2, 1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(tbCommand);
    main->addWidget(grdData, 1);
    main->addWidget(sbFoot);

    connect(actAdd, &QAction::triggered, this, &frmInitStock::Add_Click);
    connect(actEdit, &QAction::triggered, this, &frmInitStock::Edit_Click);
    connect(actRefresh, &QAction::triggered, this, &frmInitStock::RefreshGrid);
    connect(actPrint, &QAction::triggered, this, &frmInitStock::PrintStockByGroup);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(cmdField, &QPushButton::clicked, this, &frmInitStock::cmdField_Click);
    connect(grdData, &FlexGrid::DblClick, this, &frmInitStock::Edit_Click);

    CenterForm(this);
    SetFormIcon(this);
    FillConditions();
    InitForm();
    // Must follow InitForm, since the count and the state of the edit action are read from the
    // filled grid.
    ShowRowCount();
    m_filter.clear();
}

void frmInitStock::FillConditions()
{
    cboCondition->clear();
    cboCondition->addItems({QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("大于等于"), QStringLiteral("小于"),
                            QStringLiteral("小于等于"), QStringLiteral("不等于"), QStringLiteral("含有")});
    // With nothing selected cmdField_Click does nothing, so the user has to choose a relation
    // first.
    cboCondition->setCurrentIndex(-1);
}

void frmInitStock::InitForm()
{
    SetGridStyle(grdData);
    QVector<GridColInfo> cols;
    for (const ColDef &c : Cols)
        cols << GridColInfo{QString::fromUtf8(c.caption), c.width, c.align};
    IniGridCols(grdData, cols);
    cboField->clear();
    // Starts at 1 to leave out the row number column. The item data is 1 for right-aligned
    // columns, and cmdField_Click reads it as the numeric mark.
    for (int c = 1; c < 16; ++c)
        cboField->addItem(QString::fromUtf8(Cols[c].caption), Cols[c].align == 7 ? 1 : 0);
    cboField->setCurrentIndex(-1);
    try {
        m_rows = Procedures::call(conn(), QStringLiteral("Lsp_BrowInitStock"), {}).rows;
    } catch (const std::exception &) {
        m_rows = RowSet();   // the list shows what could be read
    }
    m_conditions.clear();
    fill();
    FillConditions();
}

void frmInitStock::fill()
{
    const RowSet rs = narrowed(m_rows);
    if (rs.isEmpty()) {
        // An empty result still leaves one blank row under the header; ShowRowCount knows an empty
        // list by the blank cell in column 1.
        grdData->setRows(2);
        int one = 1;
        ClearGridRow(grdData, one);
    } else {
        FillGridByRs(grdData, rs, 1, 1);
    }
    SetRowNo(grdData, true);
}

bool frmInitStock::keeps(const RowSet &rs, int row, const Condition &c) const
{
    const int k = rs.columnIndex(c.field);
    // A field the rows do not have cannot exclude anything. The print query brings its own set of
    // columns, so this also decides what a condition does there.
    if (k < 0)
        return true;
    const QVariant v = rs.value(row, k);
    // Tested before the numeric case, so Contains on a number works on its two-decimal text: 12 is
    // found in 312.00.
    if (c.relation == FilterRelation::Contains)
        return shown(v).contains(c.value);
    if (c.numeric)
        return FilterRelation::holds(c.relation, amount(v), leadingMoney(c.value));
    return FilterRelation::holds(c.relation, shown(v), c.value);
}

RowSet frmInitStock::narrowed(const RowSet &rs) const
{
    if (m_conditions.isEmpty())
        return rs;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        bool ok = true;
        // Conditions are joined by And, so the first one that fails settles the row.
        for (const Condition &c : m_conditions)
            if (!keeps(rs, r, c)) {
                ok = false;
                break;
            }
        if (ok)
            rows << rs.row(r);
    }
    return RowSet(rs.columns(), rows);
}

RowSet frmInitStock::shownRows() const
{
    return narrowed(m_rows);
}

void frmInitStock::ShowRowCount()
{
    if (grdData->rows() < 2 || grdData->textMatrix(1, 1).trimmed().isEmpty()) {
        actEdit->setEnabled(false);
        panel1->setText(QStringLiteral("当前记录:0行"));
        return;
    }
    actEdit->setEnabled(true);
    // The opening rows, not the totals row.
    panel1->setText(QStringLiteral("当前记录:") + QString::number(shownRows().count()) + QStringLiteral("行"));
}

void frmInitStock::cmdField_Click()
{
    if (cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return;
    Condition c;
    c.field = cboField->currentText();
    c.relation = cboCondition->currentIndex();
    c.numeric = cboField->currentData().toInt() == 1;
    // A single space stands for an empty value; other text is kept untrimmed.
    c.value = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
    const QString quote = c.numeric ? QString() : QStringLiteral("'");
    // Choosing 数量, 大于 and 5 gives [数量] > 5; a text column puts the value in single quotes. Here
    // the text is only shown and compared, not run as SQL.
    QString text = QLatin1Char('[') + c.field + QStringLiteral("] ") + QLatin1String(Ops[c.relation]);
    if (c.relation == FilterRelation::Contains)
        text += QStringLiteral("  ") + quote + QLatin1Char('%') + c.value + QLatin1Char('%') + quote;
    else
        text += QLatin1Char(' ') + quote + c.value + quote;
    // Pressing Enter twice on a first condition adds it only once.
    if (text == m_filter)
        return;
    m_conditions << c;
    fill();
    m_filter = m_filter.isEmpty() ? text : text + QStringLiteral(" And ") + m_filter;
    txtValue->setProperty("Tag", m_filter);
    ShowRowCount();
    panel2->setText(m_filter);
}

// Rereads the rows and drops the whole filter, both the conditions and their text. After a failed
// read the list is empty.
void frmInitStock::RefreshGrid()
{
    SetHourglass(true);
    try {
        m_rows = Procedures::call(conn(), QStringLiteral("Lsp_BrowInitStock"), {}).rows;
    } catch (const std::exception &) {
        m_rows = RowSet();
    }
    m_conditions.clear();
    fill();
    cboField->setCurrentIndex(-1);
    cboCondition->setCurrentIndex(-1);
    txtValue->clear();
    m_filter.clear();
    txtValue->setProperty("Tag", QString());
    panel2->clear();
    SetHourglass(false);
    ShowRowCount();
}

bool frmInitStock::stockInUse()
{
    try {
        return Procedures::call(conn(), QStringLiteral("hsp_TestStockUseData"), {}).ret == 1;
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Information, QStringLiteral("提示"));
        // A check that could not be made counts as in use, so the opening stock stays locked; the
        // caller then shows its own message as well.
        return true;
    }
}

void frmInitStock::Add_Click()
{
    if (stockInUse()) {
        Msg::box(QStringLiteral("已有使用数据不能对期初库存进行修改！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    frmAddStockInit dlg(this);
    dlg.InitForm(QString(), QString(), QString());
}

void frmInitStock::Edit_Click()
{
    if (stockInUse()) {
        Msg::box(QStringLiteral("已有使用数据不能对期初库存进行修改！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    const int r = grdData->row();
    if (r < 1 || r >= grdData->rows() || grdData->textMatrix(r, 1).trimmed().isEmpty())
        return;
    frmAddStockInit dlg(this);
    // Warehouse code, drug code and batch number together name the row to edit.
    dlg.InitForm(grdData->textMatrix(r, 1), grdData->textMatrix(r, 2), grdData->textMatrix(r, 4));
}

void frmInitStock::PrintStockByGroup()
{
    try {
        // The rows of the view with their class, narrowed by the list's own
        // conditions: no filter text reaches the statement.
        const RowSet all = conn().query(
            QStringLiteral("SELECT V.*, COALESCE(M.ClassName, '') AS ClassName, I.CustomID, "
                           "V.库房名称 || '  类别：' || COALESCE(M.ClassName, '') AS 库房 FROM vBrowInitStock V "
                           "LEFT JOIN MediInfo I ON V.药品编码 = I.MediID LEFT JOIN MediClass M ON I.ClassID = M.ClassID "
                           "ORDER BY V.StockID, I.ClassID, V.药品编码, V.药品批号"));
        // Narrowing comes after withAmounts, so the conditions test the same amounts that are
        // printed. The rows are read anew, so the print can hold changes the list does not show
        // yet.
        PdPrint::PrintInitStock(this, narrowed(Stocktaking::withAmounts(
                                           all, {QStringLiteral("成本价"), QStringLiteral("数量"), QStringLiteral("成本金额")})));
    } catch (const std::exception &e) {
        Msg::box(QString::fromUtf8(e.what()), Msg::OK, Msg::Information, QString());
    }
}

void frmInitStock::closeEvent(QCloseEvent *event)
{
    WriteOperLog(QStringLiteral("进入期初库存管理系统！！"));
    event->accept();
}

void frmInitStock::keyPressEvent(QKeyEvent *e)
{
    // The filter button is the window's default and cancel button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        cmdField_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}
