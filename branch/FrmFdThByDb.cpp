/*
 * Lets the user pick one transfer bill of a store, with the drug lines of the bill pointed at.
 * Init runs in two modes over the same tree: given a store, it remembers it in m_store, fills the
 * tree and runs the dialog; given none, it refills the tree of the open dialog from a search
 * within that remembered store. The store call therefore has to come first. Database errors are
 * shown here and end in an empty list or an empty number.
 */
#include "FrmFdThByDb.h"
#include "BranchWindowSupport.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// A DbError carries its own message text; for other exceptions what() is read as UTF-8.
void showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    Msg::box(db ? db->text() : QString::fromUtf8(e.what()), Msg::OK, Msg::Critical, QStringLiteral("提示"));
}

BillTreePicker::Config config()
{
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("FrmFdThByDb");
    cfg.title = QStringLiteral("按总店调拨单浏览");
    cfg.treeCaption = QStringLiteral("请选择调拨单号：");
    cfg.listCaption = QStringLiteral("调拨明细：");
    cfg.billPrefix = QStringLiteral("调拨单号:");
    cfg.detailKeys = QStringLiteral("BMC");
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),    QStringLiteral("规格"),
                   QStringLiteral("批号"),     QStringLiteral("调拨价格"), QStringLiteral("调拨数量")};
    cfg.widths = {1000, 1500, 500, 1000, 1000, 1000, 1000};
    cfg.rightFrom = 5;
    cfg.sizeTwips = QSize(9510, 4650);
    cfg.lines = [](const QString &number) {
        QVector<QStringList> rows;
        RowSet rs;
        try {
            rs = DataEnv::instance().open(QStringLiteral("SelFdAcDetailWithStock"), {number});
        } catch (const std::exception &e) {
            showError(e);
            // The exception stops here, so the lines pane is just empty for this bill; rows gets
            // its first entry only after the query has succeeded.
            return rows;
        }
        for (int i = 0; i < rs.count(); ++i) {
            auto t = [&](const char *name) { return rs.text(i, QString::fromLatin1(name)).trimmed(); };
            rows.append({t("MediID"), t("MediName"), t("Unit"), t("Spec"), t("BatchNo"),
                         Money::fromStored(rs.value(i, QStringLiteral("JhPrice"))).toString(3),
                         Money::fromStored(rs.value(i, QStringLiteral("BaseConvert"))).toString(3)});
        }
        return rows;
    };
    cfg.chooseItem = QStringLiteral("调拨单");
    // Only OK chooses: Cancel, Escape and the close box give nothing.
    cfg.closeCancels = true;
    return cfg;
}
}

FrmFdThByDb::FrmFdThByDb(QWidget *parent) : BillTreePicker(config(), parent)
{
    Label3 = new QLabel(QStringLiteral("药品编号："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    TxtMediid = new QLineEdit(this);
    TxtMediid->setObjectName(QStringLiteral("TxtMediid"));
    Label4 = new QLabel(QStringLiteral("药品批号："), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    TxtBatchNo = new QLineEdit(this);
    TxtBatchNo->setObjectName(QStringLiteral("TxtBatchNo"));
    CmdSearch = new QPushButton(QStringLiteral("查找(&S)"), this);
    CmdSearch->setObjectName(QStringLiteral("CmdSearch"));
    for (QLineEdit *box : {TxtMediid, TxtBatchNo})
        box->setFixedWidth(twipsToPixelsX(1335));
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, TxtMediid, Label4, TxtBatchNo, CmdSearch})
        addControl(w);
    setTabOrder(lvwOrderDetail, TxtMediid);
    setTabOrder(TxtMediid, TxtBatchNo);
    setTabOrder(TxtBatchNo, CmdSearch);
    setTabOrder(CmdSearch, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    connect(CmdSearch, &QPushButton::clicked, this, [this] { CmdSearch_Click(); });
    TxtMediid->installEventFilter(this);
    TxtBatchNo->installEventFilter(this);
}

QVector<BillTreePicker::Bill> FrmFdThByDb::bills(const RowSet &rs)
{
    // The bill number is the key that Init finally gives back; the three texts under it are for
    // reading only.
    QVector<Bill> out;
    for (int i = 0; i < rs.count(); ++i)
        out.append({rs.text(i, QStringLiteral("JHFormNo")).trimmed(),
                    {QStringLiteral("调拨日期:") + dateText(rs.value(i, QStringLiteral("CreateDate"))),
                     QStringLiteral("调拨金额:") + Money::fromStored(rs.value(i, QStringLiteral("JHMONEY"))).toString(2),
                     QStringLiteral("备注:") + rs.text(i, QStringLiteral("Memo")).trimmed()}});
    return out;
}

QString FrmFdThByDb::Init(const QString &strGHS, const QString &StrMediid, const QString &strBathcNo)
{
    // A blank store is the sign for a search. m_store keeps its value then, because the search
    // procedure below still needs it as its third argument.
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
        // A search that finds nothing leaves the empty root alone.
        if (search) {
            // The earlier result is cleared, so the tree cannot go on offering bills that do not
            // match the search. Without a search the method returns before the dialog is shown.
            SetDetailColumns();
            FillBillTree(QString(), {});
        }
        return QString();
    }
    SetDetailColumns();
    // The root carries the store's text only for the store's full list; a search result gets an
    // empty root.
    FillBillTree(search ? QString() : m_store, bills(rs));
    if (search)
        return QString();
    // Only the store call gets here. The hook is wrapped because it takes this class, while run
    // expects a function without arguments.
    return run(onShown ? std::function<void()>([this] { onShown(*this); }) : std::function<void()>());
}

void FrmFdThByDb::SetDetailColumns()
{
    SetListColumns();
}

void FrmFdThByDb::CmdSearch_Click()
{
    // The empty first argument is what turns Init into a search; two blank boxes are passed on as
    // they are.
    Init(QString(), TxtMediid->text().trimmed(), TxtBatchNo->text().trimmed());
}

bool FrmFdThByDb::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->selectAll();
    } else if (event->type() == QEvent::KeyPress && (watched == TxtMediid || watched == TxtBatchNo)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the search row searches; it never takes the bill.
            if (watched == TxtBatchNo) {
                CmdSearch_Click();
                return true;
            }
            const QString typed = TxtMediid->text().trimmed();
            // The key is consumed even with nothing typed, so that it cannot go on to the dialog
            // and press a button there.
            if (typed.isEmpty())
                return true;
            RowSet found;
            try {
                QString text = typed;
                // The search works on a copy, so the box keeps what was typed unless a drug is
                // found. Then the first row's code replaces it and the focus moves on to the batch
                // box.
                if (SearchMedi(text, found, QString(), 3) && !found.isEmpty()) {
                    TxtMediid->setText(found.text(0, QStringLiteral("MediID")).trimmed());
                    focusNextChild();
                }
            } catch (const std::exception &e) {
                showError(e);
            }
            return true;
        }
    }
    return BillTreePicker::eventFilter(watched, event);
}
