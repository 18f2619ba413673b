#include "frmTHByJH.h"
#include "DataEnv.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "modCorvalis.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

std::function<void(frmTHByJH &)> frmTHByJH::onShown;

frmTHByJH::frmTHByJH(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTHByJH"));
    setWindowTitle(QStringLiteral("按进货单退货"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    tvwOrder = new QTreeWidget(this);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    lvwOrderDetail = new QTreeWidget(this);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    lvwOrderDetail->setHeaderLabels({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),
                                     QStringLiteral("规格"), QStringLiteral("药品类别"), QStringLiteral("进货单价"),
                                     QStringLiteral("进货数量")});
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("请选择进货单号："), this));
    left->addWidget(tvwOrder);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("进货明细："), this));
    right->addWidget(lvwOrderDetail);
    right->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left, 3);
    all->addLayout(right, 6);
    resize(636, 312);
    connect(tvwOrder, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { NodeClick(item->data(0, Qt::UserRole).toString()); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

QString frmTHByJH::Init(const QString &ghsId)
{
    const RowSet rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_GetJhDetailByGhs"),
                                       {ghsId.trimmed()})
                          .rows;
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此供货商没有可退进货单！！"));
        return QString();
    }
    frmTHByJH dlg;
    auto *root = new QTreeWidgetItem(dlg.tvwOrder, {ghsId.trimmed()});
    root->setData(0, Qt::UserRole, QStringLiteral("R"));
    for (int i = 0; i < rs.count(); ++i) {
        const QString no = rs.text(i, QStringLiteral("JHFormNo")).trimmed();
        auto *r = new QTreeWidgetItem(root, {QStringLiteral("进货单号:") + no});
        r->setData(0, Qt::UserRole, QStringLiteral("A") + no);
        const struct {
            const char *key;
            QString text;
        } kids[] = {
            {"B", QStringLiteral("进货日期:") + rs.value(i, QStringLiteral("CreateDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"))},
            {"M", QStringLiteral("进货金额:") + rs.value(i, QStringLiteral("JHMONEY")).value<Money>().toString(2)},
            {"C", QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo"))}};
        for (const auto &k : kids) {
            auto *c = new QTreeWidgetItem(r, {k.text});
            c->setData(0, Qt::UserRole, QString::fromLatin1(k.key) + no);
        }
    }
    root->setExpanded(true);
    dlg.tvwOrder->setCurrentItem(root);
    if (onShown)
        onShown(dlg);
    if (dlg.isVisible() || !onShown)
        dlg.exec();
    return dlg.m_sel == QLatin1String("R") ? QString() : dlg.m_sel;
}

void frmTHByJH::NodeClick(const QString &key)
{
    const QChar k = key.isEmpty() ? QChar() : key.at(0);
    if (k == QLatin1Char('R'))
        ShowReceiptLines(QStringLiteral("R"));
    else if (k == QLatin1Char('A') || k == QLatin1Char('B') || k == QLatin1Char('M') || k == QLatin1Char('C'))
        ShowReceiptLines(key.mid(1));
    else
        ShowReceiptLines(QString());
}

void frmTHByJH::ShowReceiptLines(const QString &number)
{
    if (number == m_sel)
        return;
    lvwOrderDetail->clear();
    m_sel = number;
    if (number.isEmpty() || number == QLatin1String("R"))
        return;
    // Lines whose drug, batch and warehouse still have a stock row.
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT I.MediID, I.MediName, U.UnitName, I.Spec, C.ClassName, JD.JHPrice, JD.Quantity "
                       "FROM JHFormDetail JD INNER JOIN MediInfo I ON I.MediID = JD.MediID "
                       "INNER JOIN Stock S ON S.MediID = JD.MediID AND S.BatchNo = JD.BatchNo AND S.StockID = JD.stockid "
                       "LEFT JOIN MediClass C ON C.ClassID = I.ClassID LEFT JOIN MediUnit U ON U.UnitID = JD.UnitID "
                       "WHERE JD.JHFormNo = ? ORDER BY I.MediID"),
        {number});
    for (int i = 0; i < rs.count(); ++i) {
        new QTreeWidgetItem(lvwOrderDetail, {rs.value(i, 0).toString(), rs.value(i, 1).toString(), rs.value(i, 2).toString(), rs.value(i, 3).toString(), rs.value(i, 4).toString(),
                                             Money::fromStored(rs.value(i, 5)).toString(3),
                                             Money::fromStored(rs.value(i, 6)).toString(3)});
    }
}

void frmTHByJH::cmdOK_Click()
{
    if (m_sel.trimmed().toLocal8Bit().size() > 16) {
        accept();
        return;
    }
    ShowMsg(QStringLiteral("进货单"), 1);
}

void frmTHByJH::cmdCancel_Click()
{
    m_sel.clear();
    reject();
}
