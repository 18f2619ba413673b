/*
 * A dialog that lists supervised drugs for the approval number typed in a drug editor and copies
 * the chosen one back into that editor. The editor is found by object name whenever it is needed,
 * once to read the approval number for the query and again on confirmation to write the fields, so
 * no pointer to it is kept. The grid gets its columns in the constructor, but its rows are loaded
 * only at the first show, when the editor's name is known.
 */
#include "FrmJgMedi.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "WindowRegistry.h"
#include "frmMedi.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmJgMedi::FrmJgMedi(const QString &opener, QWidget *parent) : QDialog(parent), m_opener(opener)
{
    setObjectName(QStringLiteral("FrmJgMedi"));
    setWindowTitle(QStringLiteral("监管药品信息"));
    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    cmdOk = new QPushButton(QStringLiteral("确定(&Q)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdData, 1);
    layout->addLayout(buttons);
    resize(twipsToPixelsX(12500), twipsToPixelsY(5000));
    connect(cmdOk, &QPushButton::clicked, this, &FrmJgMedi::cmdOk_Click);
    connect(grdData, &FlexGrid::DblClick, this, &FrmJgMedi::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetFormIcon(this);
    CenterForm(this);
    IniJgGrid();
}

void FrmJgMedi::registerWindow()
{
    // A window made by the plain entry has an empty m_opener and depends on the "Opener" property;
    // one made by the family entry carries the name from construction.
    WindowRegistry::add(QStringLiteral("FrmJgMedi"), [] { return new FrmJgMedi; });
    WindowRegistry::addFamily(QStringLiteral("FrmJgMedi"), [](const QString &opener) { return new FrmJgMedi(opener); });
}

void FrmJgMedi::IniJgGrid()
{
    SetGridStyle(grdData);
    const QVector<GridColInfo> cols{{QStringLiteral("序号"), 600, 4},      {QStringLiteral("通用名"), 1500, 1},
                                    {QStringLiteral("商品名"), 1500, 1},   {QStringLiteral("规格"), 1200, 1},
                                    {QStringLiteral("生产厂家"), 1800, 1}, {QStringLiteral("批准文号"), 1725, 1},
                                    {QStringLiteral("处方类别"), 1000, 1}, {QStringLiteral("编号"), 810, 4},
                                    {QStringLiteral("监管码"), 1800, 1}};
    IniGridCols(grdData, cols);
}

// Returns null when no name is set or no frmMedi bears it; both callers must allow for that.
frmMedi *FrmJgMedi::opener() const
{
    // The editor sets the property after creating this window, before showing it.
    QString name = property("Opener").toString().trimmed();
    // The property wins over the name given to the constructor, which serves only when the
    // property is blank.
    if (name.isEmpty())
        name = m_opener;
    if (name.isEmpty())
        return nullptr;
    // A name the registry does not resolve to a frmMedi is still looked for among the top-level
    // widgets.
    if (auto *w = dynamic_cast<frmMedi *>(WindowRegistry::find(name)))
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            if (auto *m = dynamic_cast<frmMedi *>(w))
                return m;
    return nullptr;
}

// Without an editor the query still runs, with an empty approval number. A database error is shown
// in a message and the dialog stays open.
void FrmJgMedi::LoadList()
{
    const frmMedi *editor = opener();
    const QString allowNo = editor ? editor->txtAllowNO->text().trimmed() : QString();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelEthicals"), {allowNo});
        // Every value as its text: the number is an identifier, not an amount.
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < rs.count(); ++r) {
            QVector<QVariant> row;
            for (const QVariant &v : rs.row(r))
                row << QVariant(v.isNull() ? QString() : v.toString().trimmed());
            rows << row;
        }
        FillGridByRs(grdData, RowSet(rs.columns(), rows), 1, 1, QStringLiteral("1"));
        // Drops a last row whose first data column is blank, before the rows are numbered. The
        // test for more than two rows keeps the heading and at least one row below it.
        if (grdData->rows() > 2 && grdData->textMatrix(grdData->rows() - 1, 1).isEmpty())
            grdData->setRows(grdData->rows() - 1);
        SetRowNo(grdData);
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, QStringLiteral("提示"));
    }
}

void FrmJgMedi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Show events recur, for instance after hiding; the flag limits the query to the first, so
    // later ones keep the rows and the selection.
    if (m_loaded)
        return;
    m_loaded = true;
    LoadList();
}

void FrmJgMedi::cmdOk_Click()
{
    const int r = grdData->row();
    // Finds a value by its heading in row 0, so the captions used below must match those set in
    // IniJgGrid exactly; an unknown caption yields an empty text.
    auto cell = [this, r](const QString &caption) {
        for (int c = 1; c < grdData->cols(); ++c)
            if (grdData->textMatrix(0, c) == caption)
                return grdData->textMatrix(r, c).trimmed();
        return QString();
    };
    frmMedi *editor = opener();
    // No supervised drug chosen: the editor keeps what it has.
    if (editor && r >= 1 && r < grdData->rows() && !grdData->textMatrix(r, 1).trimmed().isEmpty()) {
        QString number = cell(QStringLiteral("编号"));
        bool ok = false;
        // Normalises a whole number, so "0012" becomes "12". Text that is empty, not numeric or
        // too large for 64 bits fails the conversion and is passed on as it stands.
        const qlonglong n = number.toLongLong(&ok);
        if (ok)
            number = QString::number(n);
        editor->TxtEth_Id->setText(number);
        editor->TxtEth_UnitCode->setText(cell(QStringLiteral("监管码")));
        const QString orbit = cell(QStringLiteral("处方类别"));
        // A fixed list can only take an entry it already has, so a category missing from it leaves
        // the editor's current choice unchanged.
        if (editor->CmbCfLb->isEditable())
            editor->CmbCfLb->setEditText(orbit);
        else if (editor->CmbCfLb->findText(orbit) >= 0)
            editor->CmbCfLb->setCurrentIndex(editor->CmbCfLb->findText(orbit));
    }
    // Closes as accepted even when nothing was copied, so the result code does not tell whether a
    // drug was chosen.
    accept();
}
