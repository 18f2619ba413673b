#include "frmJHByOrder.h"
#include "DataEnv.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "Money.h"
#include "modFunction.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

std::function<void(frmJHByOrder &)> frmJHByOrder::onShown;

frmJHByOrder::frmJHByOrder(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJHByOrder"));
    setWindowTitle(QStringLiteral("按订单进货"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *label = new QLabel(QStringLiteral("请选择订单号:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    tvwOrder = new QTreeWidget(this);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    lvwOrderDetail = new QTreeWidget(this);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    lvwOrderDetail->setHeaderLabels({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),
                                     QStringLiteral("规格"), QStringLiteral("药品类别"), QStringLiteral("订货单价"),
                                     QStringLiteral("订货数量")});
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(tvwOrder);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *right = new QVBoxLayout;
    right->addWidget(lvwOrderDetail);
    right->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left, 3);
    all->addLayout(right, 5);
    resize(573, 315);
    connect(tvwOrder, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { NodeClick(item->data(0, Qt::UserRole).toString()); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

RowSet frmJHByOrder::Init(const QString &strGHS)
{
    QString code = strGHS.trimmed();
    if (code.contains(QLatin1Char('-')))
        code = GetItemCode(code);
    RowSet orders;
    try {
        orders = DataEnv::instance().open(QStringLiteral("SelOpenOrderForm"), {code});
    } catch (const std::exception &) {
        orders = RowSet();   // a failed query counts as no orders
    }
    if (orders.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有未进货订单！！"));
        return RowSet();
    }
    frmJHByOrder dlg;
    CenterForm(&dlg);
    SetFormIcon(&dlg);
    dlg.FillOrderTree(code, orders);
    if (onShown)
        onShown(dlg);
    if (!dlg.property("closed").toBool())
        dlg.exec();
    return dlg.m_lines;
}

void frmJHByOrder::FillOrderTree(const QString &code, const RowSet &orders)
{
    tvwOrder->clear();
    auto *root = new QTreeWidgetItem(tvwOrder, {code});
    root->setData(0, Qt::UserRole, QStringLiteral("R"));
    for (int i = 0; i < orders.count(); ++i) {
        const QString no = orders.text(i, QStringLiteral("OrderFormNo")).trimmed();
        auto *node = new QTreeWidgetItem(root, {QStringLiteral("订单号:") + no});
        node->setData(0, Qt::UserRole, QStringLiteral("A") + no);
        const QString created = orders.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString due = orders.value(i, QStringLiteral("OrderDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString money = Money::fromStored(orders.value(i, QStringLiteral("OrderMoney"))).toString(2);
        const QStringList texts{QStringLiteral("订货日期:") + created, QStringLiteral("有效日期:") + due,
                                QStringLiteral("订货金额:") + money + QStringLiteral("(元)")};
        const QString keys = QStringLiteral("BCD");
        for (int k = 0; k < 3; ++k) {
            auto *leaf = new QTreeWidgetItem(node, {texts[k]});
            leaf->setData(0, Qt::UserRole, keys.at(k) + no);
        }
    }
    root->setExpanded(true);
    tvwOrder->setCurrentItem(root);
    m_current = QStringLiteral("R");
}

void frmJHByOrder::NodeClick(const QString &key)
{
    QString number;
    if (key == QLatin1String("R"))
        number = QStringLiteral("R");
    else
        number = key.mid(1);
    ShowOrderLines(number);
}

void frmJHByOrder::ShowOrderLines(const QString &number)
{
    if (number == m_current)
        return;
    lvwOrderDetail->clear();
    if (number == QLatin1String("R")) {
        m_current = number;
        m_lines = RowSet();
        return;
    }
    m_lines = DataEnv::instance().open(QStringLiteral("SelOrderFormDetail"), {number});
    for (int i = 0; i < m_lines.count(); ++i) {
        new QTreeWidgetItem(lvwOrderDetail,
                            {m_lines.text(i, QStringLiteral("MediID")), m_lines.text(i, QStringLiteral("MediName")),
                             m_lines.text(i, QStringLiteral("Unit")), m_lines.text(i, QStringLiteral("Spec")),
                             m_lines.text(i, QStringLiteral("MediClass")),
                             Money::fromStored(m_lines.value(i, QStringLiteral("OrderPrice"))).toString(3),
                             Money::fromStored(m_lines.value(i, QStringLiteral("Quantity"))).toString(3)});
    }
    m_current = number;
}

void frmJHByOrder::cmdOK_Click()
{
    cmdOK->setEnabled(false);
    try {
        const RowSet used = DataEnv::instance().open(QStringLiteral("SelOrderInJHForm"), {m_current});
        if (used.isEmpty()) {
            setProperty("closed", true);
            done(QDialog::Accepted);
        } else {
            const int answer = Msg::box(QStringLiteral("订货单:") + m_current + QStringLiteral(" 已在进货单:")
                                            + used.text(0, QStringLiteral("JHFormNO")) + QStringLiteral("中使用，是否继续？"),
                                        Msg::YesNoCancel, Msg::Question, QStringLiteral("提示"));
            if (answer == Msg::AnsYes) {
                setProperty("closed", true);
                done(QDialog::Accepted);
            } else if (answer == Msg::AnsNo) {
                m_lines = RowSet();
                setProperty("closed", true);
                done(QDialog::Rejected);
            }
        }
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmJHByOrder"), QStringLiteral("cmdOK_Click"), QString::fromLocal8Bit(e.what()));
    }
    cmdOK->setEnabled(true);
}

void frmJHByOrder::cmdCancel_Click()
{
    m_lines = RowSet();
    setProperty("closed", true);
    QDialog::done(QDialog::Rejected);
}

void frmJHByOrder::reject()
{
    cmdCancel_Click();
}
