#include "frmGHSJkBrowByMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "Money.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

std::function<void(frmGHSJkBrowByMedi &)> frmGHSJkBrowByMedi::onShown;

namespace {
constexpr int KeyRole = Qt::UserRole;
}

frmGHSJkBrowByMedi::frmGHSJkBrowByMedi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGHSJkBrowByMedi"));
    setWindowTitle(QStringLiteral("按进货单退货"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *grid = new QGridLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(split);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->addWidget(new QLabel(QStringLiteral("请选择进货单号："), left));
    tvwOrder = new QTreeWidget(left);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    leftBox->addWidget(tvwOrder);
    auto *right = new QWidget(split);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(new QLabel(QStringLiteral("进货明细："), right));
    lvwOrderDetail = new QTreeWidget(right);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    lvwOrderDetail->setHeaderLabels({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),
                                     QStringLiteral("规格"), QStringLiteral("生产厂家"), QStringLiteral("合计金额"),
                                     QStringLiteral("已结金额")});
    const int widths[] = {1000, 1500, 800, 1000, 1500, 1200, 1200};
    for (int i = 0; i < 7; ++i)
        lvwOrderDetail->setColumnWidth(i, widths[i] / 15);
    rightBox->addWidget(lvwOrderDetail);
    split->setStretchFactor(1, 1);
    grid->addWidget(split, 0, 0);
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 1, 0);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(tvwOrder, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { nodeClicked(item->data(0, KeyRole).toString()); });
    resize(636, 312);
}

bool frmGHSJkBrowByMedi::fill(const QString &ghsId)
{
    const RowSet rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_BrowJkDetailByGhs"),
                                      {ghsId, m_allBills ? 1 : 0})
                          .rows;
    if (rs.isEmpty())
        return false;
    auto *root = new QTreeWidgetItem(tvwOrder, {ghsId});
    root->setData(0, KeyRole, QStringLiteral("R"));
    for (int i = 0; i < rs.count(); ++i) {
        const QString no = rs.text(i, QStringLiteral("FormNo")).trimmed();
        auto *bill = new QTreeWidgetItem(root, {QStringLiteral("单号:") + no});
        bill->setData(0, KeyRole, QStringLiteral("A") + no);
        auto *date = new QTreeWidgetItem(
            bill, {QStringLiteral("日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"))});
        date->setData(0, KeyRole, QStringLiteral("B") + no);
        auto *memo = new QTreeWidgetItem(bill, {QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))});
        memo->setData(0, KeyRole, QStringLiteral("C") + no);
    }
    root->setExpanded(true);
    tvwOrder->setCurrentItem(root);
    m_shown = QStringLiteral("R");
    return true;
}

QString frmGHSJkBrowByMedi::Init(const QString &ghsId, QWidget *parent, bool allBills)
{
    frmGHSJkBrowByMedi w(parent);
    w.m_allBills = allBills;
    bool any = false;
    try {
        any = w.fill(ghsId.trimmed());
    } catch (const DbError &e) {
        Msg::info(e.text());
        return QString();
    }
    if (!any) {
        Msg::info(QStringLiteral("此供货商没有可退进货单！！"));
        return QString();
    }
    if (onShown)
        onShown(w);
    else
        w.exec();
    return w.m_shown;
}

void frmGHSJkBrowByMedi::nodeClicked(const QString &key)
{
    if (key.isEmpty())
        return;
    const QChar k = key.at(0);
    if (k == QLatin1Char('R'))
        ShowBillLines(QStringLiteral("R"));
    else
        ShowBillLines(key.mid(1));
}

void frmGHSJkBrowByMedi::ShowBillLines(const QString &formNo)
{
    if (formNo == m_shown)
        return;
    lvwOrderDetail->clear();
    m_shown = formNo;
    if (formNo == QLatin1String("R"))
        return;
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelJkmBrowLines"), {formNo});
    } catch (const DbError &) {
        return;
    }
    for (int i = 0; i < rs.count(); ++i) {
        auto *item = new QTreeWidgetItem(lvwOrderDetail);
        const char *cols[] = {"mediid", "mediname", "unit", "spec", "factory"};
        for (int c = 0; c < 5; ++c)
            item->setText(c, rs.text(i, QString::fromLatin1(cols[c])));
        item->setText(5, Money::fromStored(rs.value(i, QStringLiteral("formmoney"))).toString(3));
        item->setText(6, Money::fromStored(rs.value(i, QStringLiteral("settlemoney"))).toString(3));
        for (int c = 0; c < 7; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void frmGHSJkBrowByMedi::cmdOK_Click()
{
    accept();
}

void frmGHSJkBrowByMedi::cmdCancel_Click()
{
    m_shown.clear();
    reject();
}
