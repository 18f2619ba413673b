#include "FrmBillDel.h"
#include "BillDelServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "modCorvalis.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

int pixels(int twips)
{
    return twips / 15;
}

void fillList(QTableWidget *list, const RowSet &rs, const QVector<BillDel::Column> &cols)
{
    list->setSortingEnabled(false);
    list->clear();
    list->setColumnCount(cols.size());
    QStringList captions;
    for (const BillDel::Column &c : cols)
        captions << c.caption;
    list->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < cols.size(); ++i) {
        list->setColumnWidth(i, pixels(cols[i].width));
        list->setColumnHidden(i, cols[i].width == 0);
    }
    list->setRowCount(rs.count());
    for (int r = 0; r < rs.count(); ++r)
        for (int c = 0; c < cols.size() && c < rs.columns().size(); ++c)
            list->setItem(r, c, new QTableWidgetItem(rs.value(r, c).toString()));
    list->setSortingEnabled(true);
}

QTableWidget *makeList(QWidget *parent, const char *name)
{
    auto *list = new QTableWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    return list;
}
}

FrmBillDel::FrmBillDel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmBillDel"));
    setWindowTitle(QStringLiteral("清理未复核单据"));
    resize(1000, 600);
    auto *left = new QGroupBox(QStringLiteral("单据类别"), this);
    TVwBillNo = new QTreeWidget(left);
    TVwBillNo->setObjectName(QStringLiteral("TVwBillNo"));
    TVwBillNo->setHeaderHidden(true);
    CmdDelBill = new QPushButton(QStringLiteral("删除(&D)"), left);
    CmdDelBill->setObjectName(QStringLiteral("CmdDelBill"));
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), left);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    auto *l = new QVBoxLayout(left);
    l->addWidget(TVwBillNo, 1);
    l->addWidget(CmdDelBill);
    l->addWidget(cmdExit);
    auto *right = new QGroupBox(QStringLiteral("单据内容"), this);
    LVwMain = makeList(right, "LVwMain");
    LVwDetail = makeList(right, "LVwDetail");
    auto *r = new QVBoxLayout(right);
    r->addWidget(LVwMain, 1);
    r->addWidget(LVwDetail, 1);
    auto *main = new QHBoxLayout(this);
    main->addWidget(left, 24);
    main->addWidget(right, 76);

    connect(TVwBillNo, &QTreeWidget::itemClicked, this, [this] { TreeClick(); });
    connect(LVwMain, &QTableWidget::itemClicked, this, [this] { LvwMain_Click(); });
    connect(CmdDelBill, &QPushButton::clicked, this, [this] { CmdDelBill_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });

    WriteOperLog(QStringLiteral("进入清理未复核单据系统！"));
    BuildTree();
    FillLvw();
    CmdDelBill->setEnabled(false);
}

FrmBillDel::~FrmBillDel() = default;

void FrmBillDel::closeEvent(QCloseEvent *event)
{
    WriteOperLog(QStringLiteral("退出清理未复核单据系统! "));
    QWidget::closeEvent(event);
}

void FrmBillDel::report(const QString &routine, const QString &text)
{
    const QStringList dbErrors = conn().lastErrors();
    Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("错误"));
    WriteErrLog(QStringLiteral("frmBillDel"), routine, text, &dbErrors);
}

void FrmBillDel::BuildTree()
{
    TVwBillNo->clear();
    RowSet rs;
    try {
        rs = BillDel::billKinds(conn(), gVersion.Edition);
    } catch (const DbError &e) {
        report(QStringLiteral("BuildTree"), QString::fromUtf8(e.what()));
        return;
    }
    if (rs.isEmpty())
        return;
    auto *root = new QTreeWidgetItem(TVwBillNo, {QStringLiteral("单据类别")});
    root->setData(0, Qt::UserRole, QStringLiteral("SUB"));
    QHash<QString, QTreeWidgetItem *> nodes;
    for (int i = 0; i < rs.count(); ++i) {
        const QString code = rs.text(i, QStringLiteral("typeid")).trimmed();
        QTreeWidgetItem *parent = code.size() <= 2 ? root : nodes.value(code.left(code.size() - 2));
        if (!parent)
            continue;   // its group is not offered
        auto *node = new QTreeWidgetItem(parent, {rs.text(i, QStringLiteral("typename")).trimmed()});
        node->setData(0, Qt::UserRole, QStringLiteral("SUB") + code);
        const QVariant sign = rs.value(i, QStringLiteral("t_sign"));
        node->setData(0, Qt::UserRole + 1, sign.isNull() ? 0 : sign.toInt());
        nodes.insert(code, node);
    }
    if (root->childCount() > 0) {
        root->setExpanded(true);
        TVwBillNo->setCurrentItem(root);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->childCount() > 0)
                root->child(i)->setExpanded(true);
    }
}

int FrmBillDel::currentKind() const
{
    const QTreeWidgetItem *node = TVwBillNo->currentItem();
    return node ? node->data(0, Qt::UserRole + 1).toInt() : 0;
}

void FrmBillDel::FillLvw()
{
    for (QTableWidget *list : {LVwMain, LVwDetail}) {
        list->clear();
        list->setRowCount(0);
        list->setColumnCount(0);
    }
}

void FrmBillDel::FillLvwDetail()
{
    LVwDetail->clear();
    LVwDetail->setRowCount(0);
    LVwDetail->setColumnCount(0);
}

void FrmBillDel::SelBillMain(int kind)
{
    FillLvw();
    try {
        QVector<BillDel::Column> cols;
        const RowSet rs = BillDel::listBills(conn(), kind, &cols);
        if (!cols.isEmpty())
            fillList(LVwMain, rs, cols);
    } catch (const DbError &e) {
        report(QStringLiteral("SelBillmain"), QString::fromUtf8(e.what()));
    }
}

void FrmBillDel::TreeClick()
{
    CmdDelBill->setEnabled(false);
    SelBillMain(currentKind());
}

void FrmBillDel::LvwMain_Click()
{
    FillLvwDetail();
    if (LVwMain->rowCount() == 0 || LVwMain->currentRow() < 0)
        return;
    const QTableWidgetItem *item = LVwMain->item(LVwMain->currentRow(), 0);
    const QString no = item ? item->text().trimmed() : QString();
    if (no.isEmpty())
        return;
    try {
        QVector<BillDel::Column> cols;
        const RowSet rs = BillDel::listLines(conn(), currentKind(), no, &cols);
        if (!cols.isEmpty())
            fillList(LVwDetail, rs, cols);
        CmdDelBill->setEnabled(true);
    } catch (const DbError &e) {
        report(QStringLiteral("LvwMain_Click"), QString::fromUtf8(e.what()));
    }
}

void FrmBillDel::CmdDelBill_Click()
{
    if (LVwMain->rowCount() == 0 || LVwDetail->rowCount() == 0)
        return;
    if (!JudgeRight(RightBillDel)) {
        Msg::box(QStringLiteral("您没有清理未复核单据的权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    const int row = LVwDetail->currentRow() >= 0 ? LVwDetail->currentRow() : 0;
    const QTableWidgetItem *item = LVwDetail->item(row, 0);
    const QString no = item ? item->text().trimmed() : QString();
    if (no.isEmpty())
        return;
    if (Msg::box(QStringLiteral("确认删除单据:") + no + QStringLiteral("吗?"), Msg::YesNo, Msg::NoIcon,
                 QCoreApplication::applicationName())
        != Msg::AnsYes)
        return;
    const int kind = currentKind();
    bool deleted = false;
    QString error;
    try {
        deleted = BillDel::deleteBill(conn(), kind, no);
    } catch (const DbError &e) {
        error = QString::fromUtf8(e.what());
    }
    // The transaction has ended before anything is shown.
    if (!error.isEmpty()) {
        report(QStringLiteral("CmdDelBill"), error);
        return;
    }
    SelBillMain(kind);
    CmdDelBill->setEnabled(false);
    if (!deleted) {
        Msg::box(QStringLiteral("单据:") + no + QStringLiteral("已经复核或不存在，不能删除！"), Msg::OK, Msg::Information,
                 QStringLiteral("提示"));
        return;
    }
    Msg::box(QStringLiteral("单据:") + no + QStringLiteral("删除成功"), Msg::OK, Msg::Information, QStringLiteral("提示"));
    WriteOperLog(QStringLiteral("删除未复核单据！") + no);
}
