#include "FrmFdThByDb.h"
#include "BranchWindowSupport.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString Root = QStringLiteral("R");

// Twips of the dialog's layout to pixels.
int px(int twips)
{
    return twips / 15;
}

QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &key, const QString &text)
{
    auto *n = new QTreeWidgetItem(parent, {text});
    n->setData(0, Qt::UserRole, key);
    return n;
}

void showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    Msg::box(db ? db->text() : QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
}
}

FrmFdThByDb::FrmFdThByDb(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmFdThByDb"));
    setWindowTitle(QStringLiteral("按总店调拨单浏览"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    resize(px(9510), px(4650));

    Label1 = new QLabel(QStringLiteral("请选择调拨单号："), this);
    Label2 = new QLabel(QStringLiteral("调拨明细："), this);
    tvwOrder = new QTreeWidget(this);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    lvwOrderDetail = new QTreeWidget(this);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    lvwOrderDetail->setSelectionMode(QAbstractItemView::SingleSelection);

    // The tree and the list share the width; the tree keeps at least 100
    // twips and the list 5000.
    auto *left = new QWidget(this);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(Label1);
    lv->addWidget(tvwOrder);
    auto *right = new QWidget(this);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(Label2);
    rv->addWidget(lvwOrderDetail);
    left->setMinimumWidth(px(100));
    right->setMinimumWidth(px(5000));
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ImgLine"));
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(px(90));
    splitter->setSizes({px(3210), px(6030)});

    Label3 = new QLabel(QStringLiteral("药品编号："), this);
    TxtMediid = new QLineEdit(this);
    TxtMediid->setObjectName(QStringLiteral("TxtMediid"));
    Label4 = new QLabel(QStringLiteral("药品批号："), this);
    TxtBatchNo = new QLineEdit(this);
    TxtBatchNo->setObjectName(QStringLiteral("TxtBatchNo"));
    CmdSearch = new QPushButton(QStringLiteral("查找(&S)"), this);
    cmdOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    for (QPushButton *b : {CmdSearch, cmdOk, cmdCancel})
        b->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label3);
    bottom->addWidget(TxtMediid);
    bottom->addWidget(Label4);
    bottom->addWidget(TxtBatchNo);
    bottom->addWidget(CmdSearch);
    bottom->addWidget(cmdOk);
    bottom->addWidget(cmdCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(splitter, 1);
    main->addLayout(bottom);

    connect(tvwOrder, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n, int) { NodeClick(n); });
    connect(CmdSearch, &QPushButton::clicked, this, [this] { CmdSearch_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    TxtMediid->installEventFilter(this);
    TxtBatchNo->installEventFilter(this);
    SetFormIcon(this);
}

QString FrmFdThByDb::Init(const QString &strGHS, const QString &StrMediid, const QString &strBathcNo)
{
    const bool search = strGHS.trimmed().isEmpty();
    if (!search)
        m_store = strGHS.trimmed();
    RowSet rs;
    try {
        Connection &c = DataEnv::instance().Conn();
        rs = search ? Procedures::call(c, QStringLiteral("Lsp_GetDbDetailByFDMedid"),
                                       QVariantList{StrMediid.trimmed(), strBathcNo.trimmed(), m_store})
                          .rows
                    : Procedures::call(c, QStringLiteral("Lsp_GetDbDetailByFd"), QVariantList{m_store}).rows;
    } catch (const std::exception &e) {
        showError(e);
        return QString();
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("此调拨来源没有可退的调拨单！！"));
        if (!search)
            return QString();
        SetDetailColumns();
        FillBillTree(QString(), RowSet());
        lvwOrderDetail->clear();
        m_key = Root;
        return QString();
    }
    SetDetailColumns();
    FillBillTree(search ? QString() : m_store, rs);
    lvwOrderDetail->clear();
    m_key = Root;
    if (search)
        return QString();
    CenterForm(this);
    setResult(QDialog::Rejected);
    if (onShown)
        onShown(*this);
    else
        exec();
    // Only OK chooses: Cancel, Escape and the close box give nothing.
    return result() == QDialog::Accepted ? m_key.trimmed() : QString();
}

void FrmFdThByDb::SetDetailColumns()
{
    lvwOrderDetail->clear();
    const QStringList captions{QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),
                               QStringLiteral("规格"),     QStringLiteral("批号"),     QStringLiteral("调拨价格"),
                               QStringLiteral("调拨数量")};
    const int widths[] = {1000, 1500, 500, 1000, 1000, 1000, 1000};
    lvwOrderDetail->setColumnCount(captions.size());
    lvwOrderDetail->setHeaderLabels(captions);
    for (int i = 0; i < captions.size(); ++i) {
        lvwOrderDetail->setColumnWidth(i, px(widths[i]));
        lvwOrderDetail->headerItem()->setTextAlignment(i, i >= 5 ? Qt::AlignRight : Qt::AlignLeft);
    }
}

void FrmFdThByDb::FillBillTree(const QString &rootText, const RowSet &rs)
{
    tvwOrder->clear();
    auto *root = new QTreeWidgetItem(tvwOrder, {rootText});
    root->setData(0, Qt::UserRole, Root);
    for (int i = 0; i < rs.count(); ++i) {
        const QString no = rs.text(i, QStringLiteral("JHFormNo")).trimmed();
        QTreeWidgetItem *bill = node(root, QStringLiteral("A") + no, QStringLiteral("调拨单号:") + no);
        node(bill, QStringLiteral("B") + no, QStringLiteral("调拨日期:") + dateText(rs.value(i, QStringLiteral("CreateDate"))));
        node(bill, QStringLiteral("M") + no,
             QStringLiteral("调拨金额:") + Money::fromStored(rs.value(i, QStringLiteral("JHMONEY"))).toString(2));
        node(bill, QStringLiteral("C") + no, QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo")).trimmed());
    }
    root->setExpanded(true);
    tvwOrder->setCurrentItem(root);
}

void FrmFdThByDb::NodeClick(QTreeWidgetItem *n)
{
    if (!n)
        return;
    const QString key = n->data(0, Qt::UserRole).toString();
    if (key == Root) {
        ShowBillLines(Root);
        return;
    }
    // A date, amount or memo node stands for its bill.
    ShowBillLines(key.mid(1));
}

void FrmFdThByDb::ShowBillLines(const QString &key)
{
    if (key == m_key)
        return;
    lvwOrderDetail->clear();
    if (key == Root) {
        m_key = Root;
        return;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelFdAcDetailWithStock"), {key});
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    for (int i = 0; i < rs.count(); ++i) {
        auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)).trimmed(); };
        auto *item = new QTreeWidgetItem(
            lvwOrderDetail,
            {t("MediID"), t("MediName"), t("Unit"), t("Spec"), t("BatchNo"),
             Money::fromStored(rs.value(i, QStringLiteral("JhPrice"))).toString(3),
             Money::fromStored(rs.value(i, QStringLiteral("BaseConvert"))).toString(3)});
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_key = key;
}

void FrmFdThByDb::cmdOk_Click()
{
    if (GetByteLen(m_key.trimmed()) > 16) {
        accept();
        return;
    }
    ShowMsg(QStringLiteral("调拨单"), 1);
}

void FrmFdThByDb::cmdCancel_Click()
{
    lvwOrderDetail->clear();
    m_key.clear();
    reject();
}

void FrmFdThByDb::CmdSearch_Click()
{
    Init(QString(), TxtMediid->text().trimmed(), TxtBatchNo->text().trimmed());
}

// The close box answers as Cancel: nothing chosen.
void FrmFdThByDb::closeEvent(QCloseEvent *event)
{
    if (result() != QDialog::Accepted) {
        lvwOrderDetail->clear();
        m_key.clear();
    }
    QDialog::closeEvent(event);
}

void FrmFdThByDb::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TxtMediid->setFocus();
}

bool FrmFdThByDb::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == TxtBatchNo) {
                CmdSearch_Click();
                return true;
            }
            if (watched == TxtMediid && !TxtMediid->text().trimmed().isEmpty()) {
                QString typed = TxtMediid->text().trimmed();
                RowSet rs;
                try {
                    if (SearchMedi(typed, rs, QString(), 3) && !rs.isEmpty()) {
                        TxtMediid->setText(rs.text(0, QStringLiteral("MediID")).trimmed());
                        focusNextChild();
                    }
                } catch (const std::exception &e) {
                    showError(e);
                }
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
