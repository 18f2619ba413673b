#include "frmBrow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "modFunction.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::function<void(frmBrow &)> frmBrow::onShown;

namespace {
enum Relation { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Contains };

template <typename T>
bool holds(int relation, const T &a, const T &b)
{
    switch (relation) {
    case Equal: return a == b;
    case Greater: return a > b;
    case GreaterEqual: return a >= b;
    case Less: return a < b;
    case LessEqual: return a <= b;
    case NotEqual: return a != b;
    default: return false;
    }
}
}

const QStringList &frmBrow::relations()
{
    static const QStringList r{QStringLiteral("等于"),   QStringLiteral("大于"), QStringLiteral("大于等于"),
                               QStringLiteral("小于"),   QStringLiteral("小于等于"), QStringLiteral("不等于"),
                               QStringLiteral("含有")};
    return r;
}

frmBrow::frmBrow(Query query, QWidget *parent) : QDialog(parent), m_query(std::move(query))
{
    setObjectName(QStringLiteral("frmBrow"));
    setWindowTitle(QStringLiteral("浏览窗口"));
    setModal(true);

    cboField = new QComboBox(this);
    cboCondition = new QComboBox(this);
    txtValue = new QLineEdit(this);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), this);
    cmdRefresh = new QPushButton(QStringLiteral("刷新(&R)"), this);
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    grdData = new FlexGrid(this);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdField->setObjectName(QStringLiteral("cmdField"));
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    grdData->setObjectName(QStringLiteral("grdData"));
    cboCondition->addItems(relations());
    cboCondition->setCurrentIndex(-1);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("字段:"), this));
    bar->addWidget(cboField, 1);
    bar->addWidget(new QLabel(QStringLiteral("关系:"), this));
    bar->addWidget(cboCondition);
    bar->addWidget(new QLabel(QStringLiteral("值:"), this));
    bar->addWidget(txtValue, 1);
    bar->addWidget(cmdField);
    bar->addWidget(cmdRefresh);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    for (QPushButton *b : {cmdField, cmdRefresh, cmdOK, cmdCancel}) {
        // Enter belongs to the value box and the grid.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grdData, 1);
    layout->addLayout(buttons);
    resize(twipsToPixelsX(10000), twipsToPixelsY(6000));

    connect(cmdField, &QPushButton::clicked, this, &frmBrow::cmdField_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmBrow::cmdRefresh_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmBrow::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBrow::cmdCancel_Click);
    connect(grdData, &QAbstractItemView::clicked, this, [this] { cmdOK_Click(); });
    txtValue->installEventFilter(this);
    grdData->installEventFilter(this);

    SetFormIcon(this);
    CenterForm(this);
    SetGridStyle(grdData);
}

QString frmBrow::Init(const Query &query, const QString &mCap, const QVector<int> &mColWidth,
                      const QVector<int> &mColAlient)
{
    const RowSet rs = query();
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("没有可查询单据！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return QString();
    }
    frmBrow w(query);
    w.setWindowTitle(mCap);
    w.m_widths = mColWidth;
    w.m_aligns = mColAlient;
    w.fill(rs);
    // Each field's item carries whether it is numeric.
    const QStringList fields = rs.columns();
    for (int k = 0; k < fields.size(); ++k)
        w.cboField->addItem(fields[k], IsNumericField(rs, k));
    w.cboField->setCurrentIndex(-1);

    if (onShown)
        onShown(w);
    if (!w.m_finished)
        w.exec();
    return w.m_result;
}

QString frmBrow::Init(const QString &sql, const QVariantList &args, const QString &mCap,
                      const QVector<int> &mColWidth, const QVector<int> &mColAlient)
{
    return Init([sql, args] { return DataEnv::instance().Conn().query(sql, args); }, mCap, mColWidth, mColAlient);
}

bool frmBrow::isNumericField(const QString &field) const
{
    const int k = cboField->findText(field);
    return k >= 0 && cboField->itemData(k).toBool();
}

void frmBrow::fill(const RowSet &rs)
{
    const int nFields = static_cast<int>(rs.columns().size());
    grdData->setRows(1);
    grdData->setCols(nFields + 1);
    for (int i = 1; i <= nFields; ++i) {
        if (i - 1 < m_widths.size())
            grdData->setColWidth(i, m_widths[i - 1]);
        if (i - 1 < m_aligns.size()) {
            grdData->setColAlignment(i, m_aligns[i - 1]);
            grdData->setFixedAlignment(i, m_aligns[i - 1]);
        }
    }
    // The shared fill also aligns numbers right and texts left, over the caller's.
    FillGridByRs(grdData, rs);
    grdData->setColWidth(0, 360);
}

bool frmBrow::keeps(const QString &cell, const QString &value, bool numeric, int relation) const
{
    if (relation == Contains)
        return cell.contains(value, Qt::CaseSensitive);
    if (numeric)
        return holds(relation, leadingMoney(cell), leadingMoney(value));
    // Texts compare without their blanks, so a single blank finds empty cells.
    const int c = QString::compare(cell.trimmed(), value.trimmed(), Qt::CaseSensitive);
    return holds(relation, c, 0);
}

void frmBrow::cmdField_Click()
{
    const int fieldIndex = cboField->currentIndex();
    const int relation = cboCondition->currentIndex();
    if (fieldIndex < 0 || relation < 0)
        return;
    const QString field = cboField->currentText();
    const QString value = txtValue->text();
    const QString filter = QLatin1Char('\'') + field + QLatin1Char('\'') + cboCondition->currentText()
                           + QLatin1Char(' ') + (value == QLatin1String(" ") ? QStringLiteral("空") : value);
    if (filter == m_lastFilter)
        return;

    SetCmdEnabled(cmdField, false);
    try {
        int col = -1;
        for (int c = 1; c < grdData->cols(); ++c) {
            if (grdData->textMatrix(0, c) == field) {
                col = c;
                break;
            }
        }
        if (col > 0 && grdData->rows() > 1 && !grdData->textMatrix(1, 1).trimmed().isEmpty()) {
            const bool numeric = cboField->currentData().toBool();
            grdData->setRedraw(false);
            for (int r = grdData->rows() - 1; r >= 1; --r) {
                if (keeps(grdData->textMatrix(r, col), value, numeric, relation))
                    continue;
                if (grdData->rows() > 2) {
                    grdData->removeItem(r);
                } else {
                    for (int c = 0; c < grdData->cols(); ++c)
                        grdData->setTextMatrix(r, c, QString());
                }
            }
            grdData->setRedraw(true);
            m_lastFilter = filter;
        }
    } catch (const std::exception &e) {
        grdData->setRedraw(true);
        WriteErrLog(QStringLiteral("frmBrow"), QStringLiteral("cmdField_Click"), QString::fromStdString(e.what()));
    }
    SetCmdEnabled(cmdField, true);
}

void frmBrow::cmdRefresh_Click()
{
    SetCmdEnabled(cmdRefresh, false);
    SetHourglass(true);
    try {
        fill(m_query());
        txtValue->clear();
        m_lastFilter.clear();
        cboField->setCurrentIndex(-1);
        cboCondition->setCurrentIndex(-1);
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmBrow"), QStringLiteral("cmdRefresh_Click"), e.text(), &e.dbErrors());
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmBrow"), QStringLiteral("cmdRefresh_Click"), QString::fromStdString(e.what()));
    }
    SetHourglass(false);
    SetCmdEnabled(cmdRefresh, true);
}

void frmBrow::cmdOK_Click()
{
    const int r = grdData->row();
    if (r < 1 || r >= grdData->rows())
        return;
    const QString number = grdData->textMatrix(r, 1).trimmed();
    // The totals row names no document.
    if (number.isEmpty() || (r == grdData->rows() - 1 && number == QLatin1String("合计")))
        return;
    finish(number);
}

void frmBrow::cmdCancel_Click()
{
    finish(QString());
}

void frmBrow::finish(const QString &result)
{
    m_result = result;
    m_finished = true;
    done(result.isEmpty() ? Rejected : Accepted);
}

void frmBrow::reject()
{
    // Esc is the refresh button's key (keyPressEvent); the title-bar close box cancels.
    cmdCancel_Click();
}

bool frmBrow::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && o == txtValue) {
            cmdField_Click();
            return true;
        }
        if (enter && o == grdData) {
            cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmBrow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        cmdRefresh_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}
