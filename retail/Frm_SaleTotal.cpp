/*
 * Works out what a salesperson owes for a range of dates. Command1_Click runs the FindSale
 * procedure and a separate refund query, copies the rows into the grid as text with exact Money
 * values beside it, then sums grid columns into the status panels. Grid column n shows query
 * column n - 1, because column 0 holds the row number, so the headers, the column constants and
 * the procedure's column order have to change together.
 */
#include "Frm_SaleTotal.h"

#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Procedures.h"
#include "SaleTotal.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <optional>

namespace {
// The length of this list sets the grid's column count, and its order fixes the constants below:
// entry 10 is 销售金额, 13 is 退货金额 and 14 is 应收金额. Inserting a header shifts them.
const QStringList kHeaders{QStringLiteral("序号"),     QStringLiteral("销售员编号"), QStringLiteral("销售员名称"),
                           QStringLiteral("药品编号"), QStringLiteral("药品名称"),   QStringLiteral("药品批号"),
                           QStringLiteral("药品单位"), QStringLiteral("规定售价"),   QStringLiteral("销售数量"),
                           QStringLiteral("销售价格"), QStringLiteral("销售金额"),   QStringLiteral("退货数量"),
                           QStringLiteral("退货价格"), QStringLiteral("退货金额"),   QStringLiteral("应收金额")};
// The constructor makes one panel per entry and Command1_Click writes to indexes 0 to 5, so six
// entries are needed. The same texts are put back when a query fails.
const QStringList kPanelStart{QStringLiteral("销售金额:"), QStringLiteral("本人退货金额："),
                              QStringLiteral("他人退款金额："), QStringLiteral("应收金额"),
                              QStringLiteral("结账时间从"), QStringLiteral("至：")};
constexpr int ColSaleMoney = 10;
constexpr int ColReturnMoney = 13;
constexpr int ColDue = 14;
// Columns from here to the last get the numeric alignment in InitSaleTotalGrid; the ones before it
// hold codes, names and units.
constexpr int ColFirstNumber = 7;

void place(QWidget *w, int x, int y, int width, int height)
{
    w->setGeometry(twipsToPixelsX(x), twipsToPixelsY(y), twipsToPixelsX(width), twipsToPixelsY(height));
}

QString amount(Money m)
{
    return m.toString(2);
}

// A grid cell: amounts to the fen, quantities and prices to three places,
// as the counter shows them.
int decimalsOf(int col)
{
    return col == ColSaleMoney || col == ColReturnMoney || col == ColDue ? 2 : 3;
}

// Formats by column, not by value: a Money of 12.5 reads 12.500 in the price column 9 and 12.50 in
// the amount column 10. Values of other types keep their own text.
QString cellText(int col, const QVariant &v)
{
    if (v.typeId() != qMetaTypeId<Money>())
        return v.toString();
    return v.value<Money>().toString(decimalsOf(col));
}
}

Frm_SaleTotal::Frm_SaleTotal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_SaleTotal"));
    setWindowTitle(QStringLiteral("销售统计结帐"));
    // Qt holds back the resize event of a widget that isn't shown yet, so layoutControls isn't
    // reached here while the grid and the status bar don't exist.
    resize(twipsToPixelsX(9135), twipsToPixelsY(6500));

    const QString blue = QStringLiteral("color: #0000C0;");
    Frame1 = new QGroupBox(QStringLiteral("销售结账统计"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setStyleSheet(QStringLiteral("QGroupBox { color: #0000C0; }"));
    place(Frame1, 0, 0, 9015, 1275);

    Label2 = new QLabel(QStringLiteral("销售员:"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(blue);
    place(Label2, 540, 330, 1000, 300);

    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    place(Combo1, 270, 780, 1455, 345);

    Line1 = new QFrame(Frame1);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::VLine);
    place(Line1, 2040, 200, 30, 1000);

    Label1 = new QLabel(QStringLiteral("销售统计起始时间从："), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(10.5);
    Label1->setFont(f);
    place(Label1, 3750, 420, 2400, 300);

    DTPicker1 = new QDateEdit(Frame1);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker1->setCalendarPopup(true);
    place(DTPicker1, 2250, 810, 2265, 345);

    Label3 = new QLabel(QStringLiteral("至"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    place(Label3, 4680, 870, 300, 300);

    DTPicker2 = new QDateEdit(Frame1);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker2->setCalendarPopup(true);
    place(DTPicker2, 5010, 810, 2295, 375);

    // Both start at today: the usual settlement is the day's.
    DTPicker1->setDate(QDate::currentDate());
    DTPicker2->setDate(QDate::currentDate());

    Command1 = new QPushButton(QStringLiteral("统计(&S)"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 7530, 810, 1185, 375);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    MSHFlexGrid1 = new FlexGrid(this);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (const QString &t : kPanelStart) {
        auto *p = new QLabel(t, StatusBar1);
        // The size is read before the label is appended, so the names run from Panel1 to Panel6
        // while the list indexes run from 0 to 5.
        p->setObjectName(QStringLiteral("Panel%1").arg(Panels.size() + 1));
        StatusBar1->addWidget(p);
        Panels << p;
    }

    DTPicker1->installEventFilter(this);
    DTPicker2->installEventFilter(this);

    // From here on all controls exist, which these calls rely on: the salespeople go into Combo1,
    // the headers into the grid, and layoutControls places the grid and the panels.
    LoadSalers();
    InitSaleTotalGrid();
    MSHFlexGrid1->setColWidth(0, 500);
    layoutControls();
    setWindowState(Qt::WindowMaximized);
}

// A database error leaves the list without names but the window usable, as Combo1 is editable and
// a salesperson can still be typed in.
void Frm_SaleTotal::LoadSalers()
{
    try {
        Combo1->addItems(SaleTotal::salers(DataEnv::instance().Conn()));
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
}

void Frm_SaleTotal::InitSaleTotalGrid()
{
    // One header row and one blank data row, the same shape the grid has after a run that finds
    // nothing.
    MSHFlexGrid1->setRows(2);
    MSHFlexGrid1->setCols(kHeaders.size());
    for (int c = 0; c < kHeaders.size(); ++c)
        MSHFlexGrid1->setTextMatrix(0, c, kHeaders[c]);
    for (int c = ColFirstNumber; c < kHeaders.size(); ++c)
        MSHFlexGrid1->setColAlignment(c, 7);
}

Money Frm_SaleTotal::SumSaleTotalCol(int col) const
{
    // The cells' exact values, not their rounded texts.
    Money sum;
    // Row 0 is the header, so adding starts at 1. Two cells of 0.004 give 0.008, shown as 0.01,
    // where their displayed texts would add up to 0.00.
    for (int r = 1; r < MSHFlexGrid1->rows(); ++r)
        sum += MSHFlexGrid1->cellMoney(r, col);
    return sum;
}

// Both queries finish before anything is drawn, so the grid and the panels change together or, on
// a database error, are all reset.
void Frm_SaleTotal::Command1_Click()
{
    const QString code = GetItemCode(Combo1->currentText());
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    Connection &c = DataEnv::instance().Conn();
    Money refunds;
    try {
        ProcResult r = Procedures::call(c, QStringLiteral("FindSale"),
                                        {code, from.toString(QStringLiteral("yyyy-MM-dd")),
                                         to.toString(QStringLiteral("yyyy-MM-dd"))});
        m_rows = r.rows;
        // Kept in the same try block as the procedure call: if this query fails, the rows already
        // stored in m_rows are dropped as well.
        refunds = SaleTotal::refundsForOthers(c, code, from, to);
    } catch (const DbError &e) {
        // No figures of an earlier run stay beside the newly chosen salesperson.
        m_rows = RowSet();
        MSHFlexGrid1->gridModel()->setBlankRow();
        MSHFlexGrid1->setColWidth(0, 500);
        for (int i = 0; i < Panels.size(); ++i)
            Panels[i]->setText(kPanelStart[i]);
        Msg::error(e.text());
        return;
    }

    // The rows become the grid's data: header row, then one row per line
    // (an empty data row when there are none, as a bound grid shows).
    QVector<QVector<QString>> rows;
    rows.reserve(m_rows.count());
    for (int i = 0; i < m_rows.count(); ++i) {
        QVector<QString> row(kHeaders.size());
        // Starts at 1 to leave the number column free, and stops at the shorter of headers and
        // query columns: missing columns stay blank and surplus ones are ignored. Query column 9,
        // for example, lands in grid column 10.
        for (int col = 1; col < kHeaders.size() && col - 1 < m_rows.columns().size(); ++col)
            row[col] = cellText(col, m_rows.value(i, col - 1));
        rows.push_back(row);
    }
    if (rows.isEmpty())
        rows.push_back(QVector<QString>(kHeaders.size()));
    // The text rows go in first, since the loop below attaches Money to cells that must already be
    // there. It writes to row i + 1 because the header takes row 0.
    MSHFlexGrid1->gridModel()->setDataRows(rows);
    // Amounts and quantities keep their exact values beside the text.
    for (int i = 0; i < m_rows.count(); ++i)
        for (int col = 1; col < kHeaders.size() && col - 1 < m_rows.columns().size(); ++col)
            if (m_rows.value(i, col - 1).typeId() == qMetaTypeId<Money>())
                MSHFlexGrid1->setCellMoney(i + 1, col, m_rows.value(i, col - 1).value<Money>(), decimalsOf(col));
    MSHFlexGrid1->setColWidth(0, 500);
    // With no result the grid still has its blank row, and that row must not be given a number.
    if (!m_rows.isEmpty())
        SetRowNo(MSHFlexGrid1);

    // These totals read the Money stored in the grid cells, so they have to follow the
    // setCellMoney loop.
    const Money sales = SumSaleTotalCol(ColSaleMoney);
    const Money ownReturns = SumSaleTotalCol(ColReturnMoney);
    // Rounded before the subtraction so the amount due agrees with the refund shown. With sales of
    // 100.003, no own returns and refunds of 5.006, the panels show 100.00 and 5.01 and the due
    // 94.993 reads 94.99; the unrounded refund would give 94.997, shown as 95.00.
    const Money shownRefunds = refunds.rounded(2);
    const QLocale locale = QLocale::system();
    Panels[0]->setText(QStringLiteral(" 销售金额:") + amount(sales));
    Panels[1]->setText(QStringLiteral(" 本人退货金额:") + amount(ownReturns));
    Panels[2]->setText(QStringLiteral("他人退款金额-") + amount(shownRefunds));
    Panels[3]->setText(QStringLiteral(" 应结金额:") + amount(sales - ownReturns - shownRefunds));
    Panels[4]->setText(QStringLiteral(" 结账时间从:") + locale.toString(from, QLocale::ShortFormat));
    Panels[5]->setText(QStringLiteral(" 至") + locale.toString(to, QLocale::ShortFormat));
}

// Gives the grid what is left between the top frame and the status bar. A height of 400 with a top
// of 86 and a bar of 22 leaves 292; a window too low for both gets 0 instead of a negative height.
void Frm_SaleTotal::layoutControls()
{
    const int barHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);
    const int top = twipsToPixelsY(1290);
    MSHFlexGrid1->setGeometry(0, top, width(), qMax(0, height() - top - barHeight));
    // Six panels of a fifth each: the last one runs past the right edge.
    const int panelWidth = width() / 5;
    for (QLabel *p : Panels)
        p->setFixedWidth(panelWidth);
}

void Frm_SaleTotal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Makes Enter walk from the first date to the second and then to the button, which only receives
// the focus and isn't pressed. Returning true consumes the key, so the date field never handles
// it. The main and the keypad Enter have different key codes, hence both tests.
bool Frm_SaleTotal::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == DTPicker1) {
                DTPicker2->setFocus();
                return true;
            }
            if (o == DTPicker2) {
                Command1->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}
