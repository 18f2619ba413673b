/*
 * Fills the sheet window's grid with the stock of a chosen day and narrows it on screen. A refresh
 * goes through the inherited take, while runTake and fillExtra are overridden to supply the rows
 * and the two help code cells. The field combo is filled from the grid's own headings, so InitGrid
 * has to run before a condition can be picked. ApplyFilter then removes rows from the grid itself
 * without a new query, so a further condition works on what the earlier ones left.
 */
#include "Frm_BrowPD.h"
#include "DataEnv.h"
#include "FilterRelation.h"
#include "FlexGrid.h"
#include "Procedures.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Indexed by the position in cboCondition, so the order must match the list in FillConditions:
// position 2 is 大于等于 there and >= here. Serves the recorded filter text only.
const char *const Ops[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};
}

Frm_BrowPD::Frm_BrowPD(QWidget *parent) : frmPDForm(parent)
{
    setObjectName(QStringLiteral("Frm_BrowPD"));
    setWindowTitle(QStringLiteral("盘点单查询"));
    Frame1 = new QGroupBox(QStringLiteral("过滤查询"), this);
    cboField = new QComboBox(Frame1);
    cboCondition = new QComboBox(Frame1);
    txtValue = new QLineEdit(Frame1);
    auto *h = new QHBoxLayout(Frame1);
    h->addWidget(new QLabel(QStringLiteral("字段:"), Frame1));
    h->addWidget(cboField, 1);
    h->addWidget(new QLabel(QStringLiteral("关系:"), Frame1));
    h->addWidget(cboCondition);
    h->addWidget(new QLabel(QStringLiteral("值:"), Frame1));
    h->addWidget(txtValue, 1);
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        main->insertWidget(1, Frame1);
    txtValue->installEventFilter(this);

    fraDJ->setEnabled(true);
    txtFormNo->setEnabled(false);
    txtUsers->setEnabled(false);
    dtpCreateDate->setDate(QDate::currentDate());
    // Has to come after the combos are made: while cboField is null, InitGrid stops before the
    // help columns and the field list.
    InitGrid(false);
    imgCheck->hide();
    for (QPushButton *b : {cmdBrow, cmdNew, cmdPrint, cmdSave})
        b->setEnabled(false);
    cmdRefresh->setEnabled(true);
    cmdExit->setEnabled(true);
    OptBatch->setChecked(true);
    lblMoney->setText(QStringLiteral("0.00 元"));
}

void Frm_BrowPD::InitGrid(bool byBatch)
{
    frmPDForm::InitGrid(byBatch);
    if (!cboField)
        return;   // still inside the sheet window's constructor
    grdData->setCols(BrowColCount);
    for (int c = ColHelp1; c < BrowColCount; ++c) {
        grdData->setTextMatrix(0, c, c == ColHelp1 ? QStringLiteral("助记符1") : QStringLiteral("助记符2"));
        grdData->setColWidth(c, 1300);
        grdData->setColAlignment(c, 7);
        grdData->setFixedAlignment(c, 7);
    }
    // The item data is 1 for right-aligned columns (alignment 7) ahead of the help codes.
    // ApplyFilter reads it to choose between comparing numbers and comparing texts.
    cboField->clear();
    // The help codes are texts, whatever their alignment.
    for (int c = 1; c < BrowColCount; ++c)
        cboField->addItem(grdData->textMatrix(0, c), c < ColHelp1 && grdData->colAlignment(c) == 7 ? 1 : 0);
    cboField->setCurrentIndex(-1);
    FillConditions();
}

void Frm_BrowPD::FillConditions()
{
    cboCondition->clear();
    cboCondition->addItems({QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("大于等于"), QStringLiteral("小于"),
                            QStringLiteral("小于等于"), QStringLiteral("不等于"), QStringLiteral("含有")});
    cboCondition->setCurrentIndex(-1);
}

// The batch choice is ignored here: the procedure gets the warehouse, the unit and the chosen day
// as yyyy-MM-dd text.
RowSet Frm_BrowPD::runTake(const QString &stock, int unit, bool)
{
    return Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_Browcurstockquan"),
                            {stock, unit, dtpCreateDate->date().toString(QStringLiteral("yyyy-MM-dd"))})
        .rows;
}

// A result without one of the help code columns leaves that cell as it was. cells must be long
// enough to reach ColHelp2.
void Frm_BrowPD::fillExtra(const RowSet &rs, int r, QVector<QString> &cells)
{
    const int h1 = rs.columnIndex(QStringLiteral("HelpWord1"));
    const int h2 = rs.columnIndex(QStringLiteral("HelpWord2"));
    if (h1 >= 0)
        cells[ColHelp1] = rs.value(r, h1).toString();
    if (h2 >= 0)
        cells[ColHelp2] = rs.value(r, h2).toString();
}

void Frm_BrowPD::cmdRefresh_Click()
{
    if (!take(OptBatch->isChecked(), true))
        lblMoney->setText(QStringLiteral("0.00元"));
}

// Does nothing until both a field and a relation are chosen. The text built here is a record for
// filterText; the narrowing is done by FilterRows on the grid's cells.
void Frm_BrowPD::ApplyFilter()
{
    if (cboField->currentText().isEmpty() || cboCondition->currentText().isEmpty())
        return;
    const bool numeric = cboField->currentData().toInt() == 1;
    const QString quote = numeric ? QString() : QStringLiteral("'");
    const QString value = txtValue->text() == QLatin1String(" ") ? QString() : txtValue->text();
    const int rel = std::max(0, cboCondition->currentIndex());
    // Field 助记符1 with 等于 and ab gives [助记符1] = 'ab'; a number field gets its value without quotes.
    const QString text = QLatin1Char('[') + cboField->currentText() + QStringLiteral("] ") + QLatin1String(Ops[rel])
                         + QLatin1Char(' ') + quote + value + quote;
    if (text == m_filter)
        return;
    FilterRows(numeric, rel, txtValue->text());
    m_filter = m_filter.isEmpty() ? text : m_filter + QStringLiteral(" And ") + text;
    txtValue->setProperty("Tag", m_filter);
}

void Frm_BrowPD::FilterRows(bool numeric, int condition, const QString &value)
{
    int col = -1;
    for (int c = 1; c < grdData->cols(); ++c)
        if (grdData->textMatrix(0, c) == cboField->currentText()) {
            col = c;
            break;
        }
    if (col < 0 || grdData->rows() < 2 || grdData->textMatrix(1, ColMedi).isEmpty())
        return;
    grdData->setRedraw(false);
    // Runs from the bottom up because removing a row moves the ones below it, which have been
    // checked already. The last data row is blanked, not removed, so the grid keeps its heading
    // and one row.
    for (int r = grdData->rows() - 1; r >= 1; --r) {
        const QString cell = grdData->textMatrix(r, col);
        bool keep;
        // Tested before the number case, so 含有 looks at the cell's text in number columns too: 2.5
        // is found in 12.500. An empty value is contained in every cell and removes nothing.
        if (condition == FilterRelation::Contains)
            keep = cell.contains(value);
        else if (numeric)
            keep = FilterRelation::holds(condition, leadingMoney(cell), leadingMoney(value));
        else
            keep = FilterRelation::holds(condition, cell, value);
        if (keep)
            continue;
        if (grdData->rows() > 2) {
            grdData->removeItem(r);
        } else {
            int one = r;
            ClearGridRow(grdData, one);
        }
    }
    grdData->setRedraw(true);
    // What is left is what the totals and the numbers count.
    SetRowNo(grdData, true);
    ShowTotal();
}

bool Frm_BrowPD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtValue && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true consumes the key, so Enter applies the condition and goes no further, for
        // instance to a default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyFilter();
            return true;
        }
    }
    return frmPDForm::eventFilter(watched, event);
}
