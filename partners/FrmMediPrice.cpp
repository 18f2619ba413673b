/*
 * Lets the user pick one earlier purchase of a drug from a grid. PickPrice loads the history, runs
 * the dialog modally and, once it is accepted, reads the current grid row into a MediPricePick.
 * The OK button, a click on a row and Enter in the grid all end in cmdOK_Click. The row is read
 * only after the modal loop, so the grid must keep its current row until then.
 */
#include "FrmMediPrice.h"
#include "FlexGrid.h"
#include "modFunction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {
// History columns: the caption, width in twips and whether it is right-aligned.
struct HistoryCol {
    const char *caption;
    int width;
    bool right;
};
// LoadHistory copies the history by position, so the order here must match the column order of the
// RowSet it is given.
const HistoryCol Cols[] = {{"药品名称", 1600, false}, {"规格", 1000, false},    {"生产批号", 1100, false},
                           {"生产厂商", 1600, false}, {"供货商", 1800, false},  {"联系人", 800, false},
                           {"联系电话", 1200, false}, {"进货时间", 1100, false}, {"进货价格", 900, true},
                           {"进货数量", 900, true},   {"传真", 1000, false}};
// Zero-based positions in the table above: 8 is the purchase price and 9 the quantity. Moving a
// column means changing these too, or CurrentPick reads the wrong cells.
constexpr int ColGhs = 4, ColLinkMan = 5, ColPhone = 6, ColPrice = 8, ColQty = 9;
}

FrmMediPrice::FrmMediPrice(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmMediPrice"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twipsToPixelsX(11880), twipsToPixelsY(4980));

    HflxMediInfo = new FlexGrid(this);
    HflxMediInfo->setObjectName(QStringLiteral("HflxMediInfo"));
    HflxMediInfo->setFixedCols(0);
    HflxMediInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    fraCmd = new QFrame(this);
    fraCmd->setObjectName(QStringLiteral("fraCmd"));
    fraCmd->setFrameShape(QFrame::NoFrame);
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), fraCmd);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), fraCmd);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout(fraCmd);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(HflxMediInfo, 1);
    layout->addWidget(fraCmd);

    connect(cmdOK, &QPushButton::clicked, this, &FrmMediPrice::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Any row of the history picks at once, by click or Enter.
    connect(HflxMediInfo, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { cmdOK_Click(); });
    // The key arrives by reference and is set to 0 before the pick, so the sender finds it already
    // used.
    connect(HflxMediInfo, &FlexGrid::KeyPress, this, [this](short &key) {
        if (key == 13) {
            key = 0;
            cmdOK_Click();
        }
    });
    SetFormIcon(this);
}

void FrmMediPrice::LoadHistory(const QString &caption, const RowSet &history)
{
    setWindowTitle(caption);
    const int n = static_cast<int>(std::size(Cols));
    HflxMediInfo->setRedraw(false);
    HflxMediInfo->setCols(n);
    // One row for the captions plus one per record, and at least two: three records give 4 rows,
    // an empty history gives 2. Row 1 therefore exists when it is selected below.
    HflxMediInfo->setRows(std::max(2, history.count() + 1));
    for (int c = 0; c < n; ++c) {
        HflxMediInfo->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        HflxMediInfo->setColWidth(c, Cols[c].width);
        HflxMediInfo->setFixedAlignment(c, 1);
        HflxMediInfo->setColAlignment(c, Cols[c].right ? 7 : 1);
    }
    // Runs over the grid's rows, not the records, so cells without a value are overwritten with
    // blanks. A history with fewer columns than the table leaves the remaining ones empty.
    for (int r = 0; r < HflxMediInfo->rows() - 1; ++r)
        for (int c = 0; c < n; ++c)
            HflxMediInfo->setTextMatrix(r + 1, c,
                                        r < history.count() && c < history.columns().size()
                                            ? history.value(r, c).toString().trimmed()
                                            : QString());
    HflxMediInfo->setRedraw(true);
    // Starts on the first record below the captions, so pressing OK at once picks that one.
    HflxMediInfo->setRow(1);
    HflxMediInfo->setCol(0);
}

// Takes the texts as displayed, so price and quantity are trimmed strings, not numbers. Contact
// and telephone are joined into one labelled line.
MediPricePick FrmMediPrice::CurrentPick() const
{
    const int r = HflxMediInfo->row();
    MediPricePick p;
    p.price = HflxMediInfo->textMatrix(r, ColPrice);
    p.quantity = HflxMediInfo->textMatrix(r, ColQty);
    p.supplier = HflxMediInfo->textMatrix(r, ColGhs);
    p.contact = QStringLiteral("联系人：") + HflxMediInfo->textMatrix(r, ColLinkMan) + QStringLiteral("  联系电话：")
                + HflxMediInfo->textMatrix(r, ColPhone);
    return p;
}

// Only ends the modal loop; the values are collected afterwards in PickPrice.
void FrmMediPrice::cmdOK_Click()
{
    accept();
}

// An empty history returns false without opening the window. On false the caller's pick is left as
// it was, after a cancel too.
bool FrmMediPrice::PickPrice(const QString &caption, const RowSet &history, MediPricePick &pick)
{
    if (history.isEmpty())
        return false;
    LoadHistory(caption, history);
    CenterForm(this);
    if (exec() != QDialog::Accepted)
        return false;
    pick = CurrentPick();
    return true;
}
