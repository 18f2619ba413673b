/*
 * Lists a branch's slow-selling batches for a date range and threshold, and hands the whole list
 * to the transfer window. Command1_Click reads the rows into m_rows and showRows rebuilds the grid
 * from them, so what the user sees and what CmdOk_Click passes on come from the same vector. The
 * constructor ends with a first read, so the list is filled before exec runs. The target is held
 * in a QPointer and may be destroyed while the picker exists.
 */
#include "FrmBrowFdJxqMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmFdTrans.h"
#include "MessageService.h"
#include "ShortageGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
QRect twips(int left, int top, int width, int height)
{
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}
}

FrmBrowFdJxqMedi::FrmBrowFdJxqMedi(FrmFdTrans *target, QWidget *parent) : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("FrmBrowFdJxqMedi"));
    setWindowTitle(QStringLiteral("浏览分店近效期药品"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(twipsToPixelsX(9840), twipsToPixelsY(4920));

    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    // The range and the threshold on one row: "指定从 [from] 到 [to] 的进货汇总
    // 指定小于 [n] 销售数量 [刷新]".
    auto *range = new QWidget(this);
    range->setObjectName(QStringLiteral("fraRange"));
    auto *line = new QHBoxLayout(range);
    line->setContentsMargins(0, 0, 0, 0);
    // Makes a caption inside the range row. The narrow literals are decoded as UTF-8, which the
    // Chinese texts need.
    auto label = [range](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), range);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label1 = label("Label1", "指定从");
    DtpFrom = new QDateEdit(range);
    DtpFrom->setObjectName(QStringLiteral("DtpFrom"));
    DtpTo = new QDateEdit(range);
    DtpTo->setObjectName(QStringLiteral("DtpTo"));
    for (QDateEdit *d : {DtpFrom, DtpTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    Label2 = label("Label2", "指定小于");
    // The threshold starts at 3 and is passed on as text; slowSellers does the reading of it.
    TxtMedi = new QLineEdit(QStringLiteral("3"), range);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    TxtMedi->setFixedWidth(twipsToPixelsX(855));
    Command1 = new QPushButton(QStringLiteral("刷新(&S)"), range);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
    // then click one.
    Command1->setAutoDefault(false);
    line->addWidget(Label1);
    line->addWidget(DtpFrom);
    line->addWidget(label("Label3", "到"));
    line->addWidget(DtpTo);
    line->addWidget(label("Label4", "的进货汇总"));
    line->addSpacing(12);
    line->addWidget(Label2);
    line->addWidget(TxtMedi);
    line->addWidget(label("Label5", "销售数量"));
    line->addStretch();
    line->addWidget(Command1);
    // Wide enough for the row whatever the font.
    resize(std::max(width(), range->sizeHint().width() + twipsToPixelsX(60)), height());
    // Thirty twips stay free on each side, so the width is the dialog's less 60. resizeEvent
    // repeats this placing and must keep the same numbers.
    range->setGeometry(twipsToPixelsX(30), twipsToPixelsY(700), width() - twipsToPixelsX(60), range->sizeHint().height());

    grdDetail = new FlexGrid(this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));

    fraCommand = new QFrame(this);
    fraCommand->setObjectName(QStringLiteral("fraCommand"));
    auto *row = new QHBoxLayout(fraCommand);
    row->setContentsMargins(4, 2, 4, 2);
    CmdOk = new QPushButton(QStringLiteral("确定(&O)"), fraCommand);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), fraCommand);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    // A hidden widget takes no room in a layout, so adding this button to the row below leaves no
    // gap.
    cmdPrint->hide();
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), fraCommand);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    for (QPushButton *b : {CmdOk, cmdPrint, cmdExit}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    TxtMedi->installEventFilter(this);

    CenterForm(this);
    SetFormIcon(this);
    SetTitleLabel(QStringLiteral("浏览分店药品进货及销售"), lblShopName, true);
    lblShopName->adjustSize();
    // Both days today: the range holds nothing until the user widens it.
    DtpFrom->setDate(QDate::currentDate());
    DtpTo->setDate(QDate::currentDate());
    // Must come last: it reads both dates and the threshold and fills the grid, so all of them
    // have to exist by now.
    Command1_Click();
}

// With the hook set, the dialog's result is returned at once, whether or not the hook closed it.
// If it did neither accept nor reject, that is 0, the same as a rejected dialog.
int FrmBrowFdJxqMedi::exec()
{
    // A test's hook answers in place of the user: no modal loop.
    if (onShown) {
        onShown(*this);
        return result();
    }
    return QDialog::exec();
}

void FrmBrowFdJxqMedi::Command1_Click()
{
    // A failed read clears the rows before the grid is redrawn. Otherwise the previous list would
    // stay, and OK would hand over rows that do not belong to the chosen range.
    try {
        m_rows = TransferFill::slowSellers(DataEnv::instance().Conn(), DtpFrom->date(), DtpTo->date(), TxtMedi->text());
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        Msg::box(db ? db->text() : QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        m_rows.clear();
    }
    showRows();
}

void FrmBrowFdJxqMedi::showRows()
{
    const RowSet rs = TransferFill::slowSellerRows(m_rows);
    SetGridStyle(grdDetail);
    FillGridByRs(grdDetail, rs, 1, 1);
    SetRowNo(grdDetail, false);
    grdDetail->setTextMatrix(0, 0, QStringLiteral("序号"));
    grdDetail->setColWidth(0, 460);
    const QVector<TransferFill::ListColumn> &cols = TransferFill::slowSellerColumns();
    // Grid column 0 holds the row number, so list column i goes to grid column i + 1. The second
    // condition stops at the grid's last column: with 5 grid columns at most 4 list columns are
    // set.
    for (int i = 0; i < cols.size() && i + 1 < grdDetail->cols(); ++i) {
        const int c = i + 1;
        int align = 1;
        switch (cols[i].kind) {
        case TransferFill::ColumnKind::Number: align = 7; break;
        case TransferFill::ColumnKind::Date: align = 4; break;
        case TransferFill::ColumnKind::Text: align = 1; break;
        }
        grdDetail->setTextMatrix(0, c, cols[i].caption);
        grdDetail->setColAlignment(c, align);
        grdDetail->setFixedAlignment(c, align);
        grdDetail->setColWidth(c, ShortageColWidth(cols[i].caption));
    }
    grdDetail->setRedraw(true);
}

// Copies the rows and closes the picker before the transfer window starts on them. An empty list,
// or a target that has gone, still closes the picker as accepted but passes nothing on.
void FrmBrowFdJxqMedi::CmdOk_Click()
{
    const std::vector<SlowSeller> picked = m_rows;
    accept();
    hide();
    if (!picked.empty() && m_target)
        m_target->takeOverStock(picked);
}

void FrmBrowFdJxqMedi::cmdExit_Click()
{
    reject();
    hide();
}

// Return and the keypad's Enter in the threshold box refresh the list. Returning true consumes the
// key, so the dialog does not handle it as well.
bool FrmBrowFdJxqMedi::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TxtMedi && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command1_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Uses the child widgets without checking them. That holds because Qt puts off the resize event of
// a widget that is not yet visible, so the constructor's resize calls do not arrive here before
// the children exist.
void FrmBrowFdJxqMedi::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    lblShopName->move(std::max(0, (w - lblShopName->width()) / 2), twipsToPixelsY(180));
    fraCommand->adjustSize();
    fraCommand->move(std::max(0, (w - fraCommand->width()) / 2), h - fraCommand->height() - twipsToPixelsY(120));
    // The range row is a local of the constructor, not a member, so it is found by its object
    // name. Renaming it there would leave it unplaced here.
    if (auto *range = findChild<QWidget *>(QStringLiteral("fraRange"), Qt::FindDirectChildrenOnly))
        range->setGeometry(twipsToPixelsX(30), twipsToPixelsY(700), w - twipsToPixelsX(60), range->sizeHint().height());
    const int top = twipsToPixelsY(1110);
    // The grid fills what is left down to 120 twips above the buttons, so the button frame has to
    // be placed first. The lower bound of 0 covers a window too low for both.
    grdDetail->setGeometry(0, top, w, std::max(0, fraCommand->y() - twipsToPixelsY(120) - top));
}
