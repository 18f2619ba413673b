#include "frmBrow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "FilterRelation.h"
#include "VbConv.h"
#include "clsEditGrid.h"
#include "MessageService.h"
#include "Money.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

std::function<void(frmBrow &)> frmBrow::onShown;

namespace {
using namespace FilterRelation;

// How a field's cells and the typed value compare.
enum FieldKind { TextField = 0, NumberField = 1, DateField = 2 };

// The date a cell or a typed value names; invalid when it names none.
QDate dateOf(const QString &text)
{
    const QString t = text.trimmed();
    static const char *const formats[] = {"yyyy-M-d",      "yyyy/M/d",      "yyyy.M.d",           "yyyy-M-d H:m:s",
                                          "yyyy/M/d H:m:s", "yyyy-M-d H:m", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt.date();
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDate();
}

// A field holds dates when its first non-empty value is a date, or a text
// written as one (the embedded engine hands dates back as texts).
bool holdsDates(const RowSet &rs, int field)
{
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant &v = rs.row(r).at(field);
        if (v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty())
            continue;
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            return true;
        if (v.typeId() != QMetaType::QString)
            return false;
        static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
        return iso.match(v.toString().trimmed()).hasMatch();
    }
    return false;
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
    // The chosen row is a whole document: it is highlighted as one.
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    for (QWidget *w : std::initializer_list<QWidget *>{cboField, cboCondition, txtValue, grdData})
        w->installEventFilter(this);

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
    // Each field's item carries how its cells compare.
    const QStringList fields = rs.columns();
    for (int k = 0; k < fields.size(); ++k)
        w.cboField->addItem(fields[k], IsNumericField(rs, k) ? NumberField : holdsDates(rs, k) ? DateField : TextField);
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
    return k >= 0 && cboField->itemData(k).toInt() == NumberField;
}

bool frmBrow::isDateField(const QString &field) const
{
    const int k = cboField->findText(field);
    return k >= 0 && cboField->itemData(k).toInt() == DateField;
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
    m_hasTotals = !rs.isEmpty();
    grdData->setRow(1);
}

int frmBrow::dataRowEnd() const
{
    // The totals row is the last one; it is never data.
    return m_hasTotals ? grdData->rows() - 1 : grdData->rows();
}

void frmBrow::recomputeTotals()
{
    if (!m_hasTotals)
        return;
    const int totals = grdData->rows() - 1;
    for (int c = 2; c < grdData->cols(); ++c) {
        // Columns without a total keep none.
        if (grdData->textMatrix(totals, c).isEmpty())
            continue;
        // Each amount as its cell shows it, as the fill adds them; read from
        // the value the cell keeps, never from its text.
        Money sum;
        for (int r = 1; r < totals; ++r)
            sum += grdData->cellMoney(r, c).rounded(2);
        grdData->setCellMoney(totals, c, sum, 2);
    }
}

void frmBrow::showChosenRow(int r)
{
    if (r < 1 || r >= grdData->rows())
        return;
    grdData->setRow(r);
    grdData->selectRow(r - 1);
    grdData->scrollTo(grdData->gridModel()->index(r - 1, std::clamp(grdData->col(), 0, grdData->cols() - 1)));
}

bool frmBrow::keeps(const QString &cell, const QString &value, int kind, int relation) const
{
    if (relation == Contains)
        return cell.contains(value, Qt::CaseSensitive);
    if (kind == NumberField) {
        // The value passed the field test, so it is exactly its number; a
        // cell reads as the number it shows.
        return holds(relation, leadingMoney(cell), numberValue(value).value_or(leadingMoney(value)));
    }
    if (kind == DateField) {
        const QDate a = dateOf(cell);
        const QDate b = dateOf(value);
        if (!a.isValid() || !b.isValid())
            return relation == NotEqual;
        return holds(relation, a, b);
    }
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
    const QString filter = chosenFilter();
    if (filter == m_lastFilter)
        return;

    const int kind = cboField->currentData().toInt();
    if (relation != Contains && kind != TextField) {
        // A value that cannot be read as the field's numbers or dates is
        // refused with the field test's message, before anything is removed.
        QString checked = value;
        if (!TestFieldValue(checked, field, kind == DateField ? 5 : 0, 0, true, false))
            return;
    }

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
            int chosen = grdData->row();
            if (chosen >= dataRowEnd())
                chosen = 1;
            grdData->setRedraw(false);
            for (int r = dataRowEnd() - 1; r >= 1; --r) {
                if (keeps(grdData->textMatrix(r, col), value, kind, relation))
                    continue;
                if (dataRowEnd() > 2) {
                    grdData->removeItem(r);
                    if (r < chosen)
                        --chosen;
                    else if (r == chosen)
                        chosen = 1;
                } else {
                    for (int c = 0; c < grdData->cols(); ++c)
                        grdData->setTextMatrix(r, c, QString());
                }
            }
            recomputeTotals();
            grdData->setRedraw(true);
            showChosenRow(std::min(chosen, std::max(1, dataRowEnd() - 1)));
            m_lastFilter = filter;
        }
    } catch (const std::exception &e) {
        grdData->setRedraw(true);
        WriteErrLog(QStringLiteral("frmBrow"), QStringLiteral("cmdField_Click"), QString::fromStdString(e.what()));
    }
    SetCmdEnabled(cmdField, true);
}

QString frmBrow::chosenFilter() const
{
    if (cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return QString();
    const QString value = txtValue->text();
    return QLatin1Char('\'') + cboField->currentText() + QLatin1Char('\'') + cboCondition->currentText()
           + QLatin1Char(' ') + (value == QLatin1String(" ") ? QStringLiteral("空") : value);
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
    if (number.isEmpty() || r >= dataRowEnd())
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
            // Once the list shows what was asked for, the next Enter opens
            // the chosen bill; a refused value keeps the focus on the value.
            if (!m_finished && !m_lastFilter.isEmpty() && chosenFilter() == m_lastFilter)
                focusList();
            return true;
        }
        if (enter && o == cboField) {
            // Without a field the user is not narrowing the list: Enter takes
            // the chosen bill, as it does in the list.
            if (cboField->currentIndex() < 0)
                cmdOK_Click();
            else
                cboCondition->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (enter && o == cboCondition) {
            if (cboCondition->currentIndex() >= 0)
                txtValue->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (enter && o == grdData) {
            cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmBrow::focusList()
{
    grdData->setFocus(Qt::OtherFocusReason);
    showChosenRow(std::clamp(grdData->row(), 1, std::max(1, dataRowEnd() - 1)));
}

void frmBrow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The list opens with its first bill chosen and the focus on it, so
    // Enter opens that bill; the filter is reached by Tab or its Alt key.
    if (!e->spontaneous())
        focusList();
}

void frmBrow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        cmdRefresh_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}
