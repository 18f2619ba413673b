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
    Label1 = new QLabel(QStringLiteral("指定从                 到                 的进货汇总"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(30, 780, 4785, 255));
    DtpFrom = new QDateEdit(this);
    DtpFrom->setObjectName(QStringLiteral("DtpFrom"));
    DtpTo = new QDateEdit(this);
    DtpTo->setObjectName(QStringLiteral("DtpTo"));
    for (QDateEdit *d : {DtpFrom, DtpTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    DtpFrom->setGeometry(twips(690, 750, 1275, 285));
    DtpTo->setGeometry(twips(2370, 750, 1275, 285));
    Label2 = new QLabel(QStringLiteral("指定小于           销售数量"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twips(4860, 780, 2505, 225));
    TxtMedi = new QLineEdit(QStringLiteral("3"), this);
    TxtMedi->setObjectName(QStringLiteral("TxtMedi"));
    TxtMedi->setGeometry(twips(5640, 750, 855, 270));
    Command1 = new QPushButton(QStringLiteral("刷新(&S)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    Command1->setGeometry(twips(7650, 780, 1185, 255));
    // The labels' gaps hold the date and threshold boxes: those lie on top.
    for (QWidget *w : {static_cast<QWidget *>(DtpFrom), static_cast<QWidget *>(DtpTo), static_cast<QWidget *>(TxtMedi)})
        w->raise();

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
    Command1_Click();
}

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

void FrmBrowFdJxqMedi::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    lblShopName->move(std::max(0, (w - lblShopName->width()) / 2), twipsToPixelsY(180));
    fraCommand->adjustSize();
    fraCommand->move(std::max(0, (w - fraCommand->width()) / 2), h - fraCommand->height() - twipsToPixelsY(120));
    const int top = twipsToPixelsY(1110);
    grdDetail->setGeometry(0, top, w, std::max(0, fraCommand->y() - twipsToPixelsY(120) - top));
}
