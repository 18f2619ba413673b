/*
 * Edits how the columns of a print layout appear: caption, alignment, width, order and visibility.
 * Choosing a layout in the tree loads its columns into the grid and records a baseline for each
 * row. One floating line edit serves the text cells and checks a value before it enters the grid.
 * Saving needs at least one row marked as changed, then writes the fields that differ from the
 * baseline inside one transaction. Row numbers passed between the methods start at 1, while the
 * table widget counts from 0, hence the many +1 and -1 shifts.
 */
#include "FrmRptSetup.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "MessageService.h"
#include "PrintLayoutServer.h"
#include "RptStore.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <cmath>

namespace {
// Positions of the window are designed in twips; 15 twips make a pixel.
QRect twips(int x, int y, int w, int h)
{
    // Integer division drops the remainder: a height of 400 twips becomes 26 pixels, and the
    // window's 11145 x 6240 becomes 743 x 416.
    return QRect(x / 15, y / 15, w / 15, h / 15);
}

// Tree nodes keep an identifying key under this role and, for layouts, the bare layout name under
// the next role.
const int KeyRole = Qt::UserRole;
const QString Module = QStringLiteral("frmRptSetup");
}

FrmRptSetup::FrmRptSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmRptSetup"));
    setWindowTitle(QStringLiteral("报表设置"));
    setFixedSize(twips(0, 0, 11145, 6240).size());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);

    TvwReport = new QTreeWidget(this);
    TvwReport->setObjectName(QStringLiteral("TvwReport"));
    TvwReport->setHeaderHidden(true);
    TvwReport->setGeometry(twips(90, 600, 3630, 4605));
    connect(TvwReport, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it) { nodeClicked(it); });

    HFlxReprot = new QTableWidget(this);
    HFlxReprot->setObjectName(QStringLiteral("HFlxReprot"));
    HFlxReprot->setGeometry(twips(3780, 585, 7260, 4605));
    HFlxReprot->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HFlxReprot->setSelectionMode(QAbstractItemView::SingleSelection);
    HFlxReprot->verticalHeader()->setVisible(false);
    HFlxReprot->installEventFilter(this);
    // The signal delivers 0-based cells; SetInputText takes a 1-based row but a 0-based column.
    connect(HFlxReprot, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        HFlxReprot->setCurrentCell(r, c);
        SetInputText(r + 1, c);
    });
    connect(HFlxReprot, &QTableWidget::cellClicked, this, [this](int, int) { TxtInput->hide(); });
    // The editor is placed once, over the cell's position at that moment, so it would float over
    // the wrong cell after a scroll. The lambda uses TxtInput, which must therefore exist before
    // the grid is first filled below.
    connect(HFlxReprot->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
        TxtInput->hide();
        SowChk();
    });

    // Being a child of the viewport, the editor shares the coordinates that visualRect returns in
    // SetInputText.
    TxtInput = new QLineEdit(HFlxReprot->viewport());
    TxtInput->setObjectName(QStringLiteral("TxtInput"));
    TxtInput->hide();
    TxtInput->installEventFilter(this);

    CmdOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    CmdOk->setGeometry(twips(1320, 5640, 1200, 400));
    CmdQuit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    CmdQuit->setGeometry(twips(4320, 5640, 1200, 400));
    CmdSetup = new QPushButton(QStringLiteral("高级 >>"), this);
    CmdSetup->setGeometry(twips(8370, 5295, 1200, 400));
    connect(CmdOk, &QPushButton::clicked, this, &FrmRptSetup::CmdOk_Click);
    connect(CmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdSetup, &QPushButton::clicked, this, &FrmRptSetup::CmdSetup_Click);

    // A hidden placeholder fills index 0, so that ChkShow[k] is the box of 1-based row k.
    auto *tmpl = new QCheckBox(this);
    tmpl->hide();
    ChkShow << tmpl;

    FillTree();
    // One blank row stands in the grid until a layout is chosen.
    IniHFlexGrid(1);
}

// Rebuilds the tree from the layout names for the running edition. If the read fails, the error is
// logged and the tree holds just its root.
void FrmRptSetup::FillTree()
{
    TvwReport->clear();
    auto *root = new QTreeWidgetItem(TvwReport, QStringList(QStringLiteral("打印报表设置")));
    root->setData(0, KeyRole, QStringLiteral("Print"));
    QStringList names;
    try {
        names = RptStore::layoutNames(DataEnv::instance().Conn(), gVersion.Edition);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("FillTree"), e.text(), &e.dbErrors());
    }
    for (const QString &n : names) {
        auto *node = new QTreeWidgetItem(root, QStringList(n));
        node->setData(0, KeyRole, n + QStringLiteral("-Print"));
        // nodeClicked passes this bare name on, so it need not strip the suffix from the key
        // above.
        node->setData(0, KeyRole + 1, n);
    }
    root->setExpanded(true);
}

// Rebuilds the grid with n empty rows. Each cell gets its own item because setCell skips a cell
// without one, and the marks and check boxes are recreated to match the new row count.
void FrmRptSetup::IniHFlexGrid(int n)
{
    HFlxReprot->clear();
    HFlxReprot->setColumnCount(6);
    HFlxReprot->setHorizontalHeaderLabels({QStringLiteral("列名"), QStringLiteral("显示标题"), QStringLiteral("对齐方式"),
                                           QStringLiteral("宽度(毫米)"), QStringLiteral("序号"), QStringLiteral("显示")});
    HFlxReprot->setRowCount(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 6; ++c) {
            auto *it = new QTableWidgetItem;
            it->setTextAlignment(c == 2 || c >= 4 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            HFlxReprot->setItem(r, c, it);
        }
    // One more than the row count, as index 0 is unused.
    m_marks = QVector<int>(n + 1, 0);
    LoadChkShow(n);
}

void FrmRptSetup::LoadChkShow(int n)
{
    // Only the placeholder stays in the list; the row boxes belong to the table, which took them
    // over through setCellWidget.
    ChkShow.resize(1);
    for (int k = 1; k <= n; ++k) {
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("ChkShow%1").arg(k));
        box->hide();
        // clicked fires on user action and not on setChecked, so filling the grid does not mark
        // rows as changed.
        connect(box, &QCheckBox::clicked, this, [this, k](bool) { markChanged(k, true); });
        // The box rides in its row's "显示" cell, so it follows the rows when the grid scrolls.
        HFlxReprot->setCellWidget(k - 1, 5, box);
        ChkShow << box;
    }
}

void FrmRptSetup::SowChk()
{
    for (int k = 1; k < ChkShow.size(); ++k)
        ChkShow[k]->setVisible(!cell(k, 0).isEmpty());
}

int FrmRptSetup::dataRows() const
{
    return HFlxReprot->rowCount();
}

QString FrmRptSetup::cell(int row, int col) const
{
    const QTableWidgetItem *it = HFlxReprot->item(row - 1, col);
    return it ? it->text() : QString();
}

void FrmRptSetup::setCell(int row, int col, const QString &text)
{
    if (QTableWidgetItem *it = HFlxReprot->item(row - 1, col))
        it->setText(text);
}

// A mark of 99 means edited and 0 means untouched; row 0 and rows past the end count as untouched.
bool FrmRptSetup::rowChanged(int row) const
{
    return row > 0 && row < m_marks.size() && m_marks[row] == 99;
}

void FrmRptSetup::markChanged(int row, bool changed)
{
    if (row > 0 && row < m_marks.size())
        m_marks[row] = changed ? 99 : 0;
}

double FrmRptSetup::ConvertMMToTi(const QString &mm)
{
    // 56.7 twips a millimetre, unrounded: 15 mm is 850.5 twips.
    const std::optional<double> v = RptNumber(mm);
    // Text that is not a number yields 1134 twips, which is 20 mm and matches the fallback of
    // ConvertTiToMM.
    return v ? *v * 567.0 / 10.0 : 1134;
}

QString FrmRptSetup::ConvertTiToMM(const QString &tw)
{
    const std::optional<double> v = RptNumber(tw);
    if (!v)
        return QStringLiteral("20");
    // Rounds to whole millimetres, so the conversion loses detail: 1000 twips shows as 18, and 18
    // mm converts back to 1020.6 twips.
    return QString::number(std::nearbyint(*v * 10.0 / 567.0), 'f', 0);
}

// Fills one grid row and advances the caller's row counter, which is passed by reference.
void FrmRptSetup::ShowCol(const QString &colId, const QString &caption, const QString &align, const QString &width,
                          const QString &sort, int &row, const QString &isShow)
{
    // A column bound to a field name is named as the windows name that field;
    // saving keys the row by its id as stored.
    setCell(row, 0, PrintLayoutServer::deliveredCaption(colId));
    setCell(row, 1, caption);
    setCell(row, 2, align.trimmed());
    setCell(row, 3, ConvertTiToMM(width));
    setCell(row, 4, sort);
    QCheckBox *box = row < ChkShow.size() ? ChkShow[row] : nullptr;
    if (box) {
        // S is shown as ticked and locked, Y as ticked and N as unticked. flagOf reads the state
        // back from tick and lock together. Another value leaves the box as created, unticked and
        // enabled, which reads back as N.
        const QString f = isShow.trimmed().toUpper();
        if (f == QLatin1String("S")) {
            box->setChecked(true);
            box->setEnabled(false);
        } else if (f == QLatin1String("Y")) {
            box->setChecked(true);
            box->setEnabled(true);
        } else if (f == QLatin1String("N")) {
            box->setChecked(false);
            box->setEnabled(true);
        }
        // The retail edition never prints wholesale prices.
        if (gVersion.Edition == 0 && (colId.contains(QStringLiteral("批发")) || colId.contains(QStringLiteral("批价")))
            && !colId.contains(QStringLiteral("销售批发"))) {
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
    markChanged(row, false);
    ++row;
}

void FrmRptSetup::FillHFlexGrid(const QString &rptName)
{
    RowSet rs;
    try {
        rs = RptStore::readSetupColumns(DataEnv::instance().Conn(), rptName);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("FillHFlexGrid"), e.text(), &e.dbErrors());
        return;
    }
    // At least one row is kept even when the layout has no columns; its baseline id stays empty,
    // so saving skips it.
    IniHFlexGrid(std::max(1, rs.count()));
    m_stored = QVector<Stored>(dataRows() + 1);
    int row = 1;
    for (int i = 0; i < rs.count(); ++i) {
        const QVariant sort = rs.value(i, 4);
        const QVariant width = rs.value(i, 3);
        // ShowCol advances row, so the number of the row being filled is kept for the baseline.
        const int r = row;
        ShowCol(rs.text(i, QStringLiteral("列名")).trimmed(), rs.text(i, QStringLiteral("显示标题")),
                rs.text(i, QStringLiteral("对齐方式")),
                width.isNull() ? QString() : QString::number(width.toDouble(), 'f', 4),
                sort.isNull() ? QString() : QString::number(sort.toLongLong()), row, rs.text(i, QStringLiteral("显示")));
        // The baseline is taken from the cells as displayed, so saving compares like with like. A
        // null width, for example, shows as 20 and is not written unless someone changes it.
        m_stored[r] = shown(r);
        m_stored[r].colId = rs.text(i, QStringLiteral("列名"));   // as stored, blanks and all
        // The flag as stored: one the window shows otherwise (a wholesale price
        // in the retail edition) is written at the next save.
        m_stored[r].flag = rs.text(i, QStringLiteral("显示")).trimmed().toUpper();
    }
}

QString FrmRptSetup::flagOf(int row) const
{
    const QCheckBox *box = row < ChkShow.size() ? ChkShow[row] : nullptr;
    if (box && box->isChecked())
        return box->isEnabled() ? QStringLiteral("Y") : QStringLiteral("S");
    return QStringLiteral("N");
}

FrmRptSetup::Stored FrmRptSetup::shown(int row) const
{
    Stored s;
    s.caption = cell(row, 1).trimmed();
    s.align = cell(row, 2).trimmed();
    s.widthMM = cell(row, 3).trimmed();
    s.sort = cell(row, 4).trimmed();
    s.flag = flagOf(row);
    return s;
}

void FrmRptSetup::nodeClicked(QTreeWidgetItem *item)
{
    TxtInput->hide();
    if (!item || item->data(0, KeyRole).toString() == QLatin1String("Print"))
        return;
    chooseLayout(item->data(0, KeyRole + 1).toString());
}

void FrmRptSetup::chooseLayout(const QString &rptName)
{
    TxtInput->hide();
    // Clicking the current layout again must not reload it, as that would discard unsaved edits in
    // the grid.
    if (rptName == m_rptName)
        return;
    m_rptName = rptName;
    if (m_busy)
        return;
    m_busy = true;
    FillHFlexGrid(rptName);
    SowChk();
    m_busy = false;
}

// Opens the editor over a cell, or hides it when the target is outside the editable columns 1 to 4
// or the existing rows. Callers rely on this: Enter in column 4 asks for column 5 and so ends the
// editing.
void FrmRptSetup::SetInputText(int row, int col)
{
    if (row <= 0 || col <= 0 || col >= 5 || row > dataRows()) {
        TxtInput->hide();
        return;
    }
    m_editRow = row;
    m_editCol = col;
    TxtInput->setProperty("tag", col);
    HFlxReprot->setCurrentCell(row - 1, col);
    const QRect r = HFlxReprot->visualRect(HFlxReprot->model()->index(row - 1, col));
    TxtInput->setGeometry(r.adjusted(-1, -1, 1, 1));
    TxtInput->setText(cell(row, col));
    TxtInput->show();
    TxtInput->raise();
    TxtInput->setFocus();
    TxtInput->selectAll();
}

// Returns the message that refuses a value, or an empty text when it is accepted.
QString FrmRptSetup::TestInput(int, int col, const QString &text) const
{
    const QString t = text.trimmed();
    switch (col) {
    case 1:
        // Each character counts as two, so ten are accepted and eleven (22) are refused.
        if (t.size() * 2 > 20)
            return QStringLiteral("显示标题不能多于20个字符！");
        break;
    case 2:
        if (t != QStringLiteral("左") && t != QStringLiteral("中") && t != QStringLiteral("右"))
            return QStringLiteral("对齐方式输入：左，中，右");
        break;
    case 3: {
        const std::optional<double> v = RptNumber(t);
        if (!v)
            return QStringLiteral("请输入数字！");
        // Both limits are inclusive: 10 and 100 mm pass.
        if (*v > 100)
            return QStringLiteral("输入数字太大！");
        if (*v < 10)
            return QStringLiteral("输入数字太小！");
        break;
    }
    case 4: {
        const std::optional<double> v = RptNumber(t);
        if (!v)
            return QStringLiteral("请输入数字序号！");
        if (*v > dataRows())
            return QStringLiteral("输入序号不能大于：") + QString::number(dataRows());
        if (*v < 1)
            return QStringLiteral("输入序号不能小于 1 ！");
        break;
    }
    default:
        break;
    }
    return QString();
}

// Gives the old sequence number to the first row that holds the new one, so that an edit swaps two
// numbers instead of creating a duplicate. The swapped row is not marked, yet saving still writes
// it because its number differs from the baseline.
void FrmRptSetup::Compute(const QString &newNo, const QString &oldNo)
{
    const std::optional<double> n = RptNumber(newNo);
    if (!n)
        return;
    for (int r = 1; r <= dataRows(); ++r) {
        const std::optional<double> s = RptNumber(cell(r, 4));
        if (s && *s == *n) {
            setCell(r, 4, oldNo.trimmed());
            return;
        }
    }
}

// The marks decide only whether a save runs; which fields are written depends on the comparison
// with the baseline.
bool FrmRptSetup::TestUpdata()
{
    for (int r = 1; r <= dataRows(); ++r)
        if (rowChanged(r))
            return true;
    Msg::box(QStringLiteral("没有需要修改的项！"), Msg::OK, Msg::Information, QStringLiteral(" 提示"));
    return false;
}

void FrmRptSetup::ClearFlexTag()
{
    for (int r = 1; r <= dataRows(); ++r)
        markChanged(r, false);
}

void FrmRptSetup::commitAndMove(int row, int col)
{
    const QString typed = TxtInput->text().trimmed();
    // The swap must come before the cell is overwritten, as it needs the old number and must not
    // find the new one in the edited row. With numbers 1, 2, 3, typing 3 in the first row turns
    // the third into 1, giving 3, 2, 1.
    if (m_editCol == 4)
        Compute(typed, cell(m_editRow, 4));
    setCell(m_editRow, m_editCol, typed);
    markChanged(m_editRow, true);
    // Comes last because it moves m_editRow and m_editCol to the new cell.
    SetInputText(row, col);
}

// Returns true when the key is used up and false when the line edit should handle it itself.
bool FrmRptSetup::editorKey(int key)
{
    if (TxtInput->text().trimmed().isEmpty())
        return true;
    const int row = m_editRow, col = m_editCol;
    const auto accepted = [&] {
        const QString msg = TestInput(row, col, TxtInput->text());
        if (msg.isEmpty())
            return true;
        Msg::info(msg);
        return false;
    };
    switch (key) {
    case Qt::Key_Escape:
        TxtInput->clear();
        TxtInput->hide();
        // Consuming Escape here keeps it from reaching the dialog, which would close.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (col >= 1 && col <= 4 && accepted())
            commitAndMove(row, col + 1);
        return true;
    case Qt::Key_Left:
        // Left leaves the cell only from the start of the text; elsewhere it moves the cursor as
        // usual. Right mirrors this at the end, where the cursor stands after the selectAll on
        // opening.
        if (TxtInput->cursorPosition() == 0 && col >= 2) {
            if (accepted())
                commitAndMove(row, col - 1);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (TxtInput->cursorPosition() == TxtInput->text().size() && col <= 3) {
            if (accepted())
                commitAndMove(row, col + 1);
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (row >= 2 && accepted())
            commitAndMove(row - 1, col);
        return true;
    case Qt::Key_Down:
        if (row < dataRows() && accepted())
            commitAndMove(row + 1, col);
        return true;
    default:
        return false;
    }
}

bool FrmRptSetup::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (o == TxtInput) {
            static const int handled[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Left,
                                          Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down};
            for (int k : handled)
                if (k == key)
                    return editorKey(key);
        } else if (o == HFlxReprot && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // With no current cell the row is -1, which becomes 0, and SetInputText then opens
            // nothing.
            SetInputText(HFlxReprot->currentRow() + 1, HFlxReprot->currentColumn());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Saves the edited grid. The baseline is replaced only after the commit, so after a failure the
// same differences are found again on the next attempt.
void FrmRptSetup::CmdOk_Click()
{
    TxtInput->hide();
    if (!TestUpdata())
        return;
    CmdOk->setEnabled(false);
    Connection &conn = DataEnv::instance().Conn();
    QString failure;
    QVector<Stored> now(m_stored.size());
    try {
        Transaction t(conn);
        for (int r = 1; r <= dataRows() && r < m_stored.size(); ++r) {
            const Stored &was = m_stored[r];
            if (was.colId.isEmpty())
                continue;
            // Only what was edited is written: an untouched width keeps its
            // stored twips rather than a round trip through whole millimetres.
            now[r] = shown(r);
            now[r].colId = was.colId;
            QVariantMap v;
            if (now[r].caption != was.caption)
                v[QStringLiteral("Caption")] = now[r].caption;
            // The added blank is trimmed again on loading and comparing, so it does not count as a
            // change.
            if (now[r].align != was.align)
                v[QStringLiteral("Align")] = now[r].align + QLatin1Char(' ');
            if (now[r].widthMM != was.widthMM)
                v[QStringLiteral("Width")] = ConvertMMToTi(now[r].widthMM);
            if (now[r].sort != was.sort) {
                const std::optional<double> sort = RptNumber(now[r].sort);
                // A sequence that is not a number is stored as null. This arises when a row
                // without a number takes one from another row, which then receives the blank.
                v[QStringLiteral("Sort")] = sort ? QVariant(qlonglong(std::nearbyint(*sort))) : QVariant();
            }
            if (now[r].flag != was.flag)
                v[QStringLiteral("IsShow")] = now[r].flag;
            if (v.isEmpty())
                continue;
            // Exactly one row must be updated. Otherwise the exception skips the commit, and the
            // text set in failure takes precedence over the exception's own in the handler.
            if (RptStore::updateColumn(conn, m_rptName, was.colId, v) != 1) {
                failure = QStringLiteral("报表“%1”中没有列“%2”的设置，可能已被删除。").arg(m_rptName, was.colId.trimmed());
                throw DbError(failure);
            }
        }
        t.commit();
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("cmdok_Click"), e.text(), &e.dbErrors());
        if (failure.isEmpty())
            failure = e.text();
    }
    CmdOk->setEnabled(true);
    if (!failure.isEmpty()) {
        // The grid keeps its edits and marks, so the save can be tried again.
        Msg::box(QStringLiteral("数据保存失败！\n") + failure, Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
        return;
    }
    // Rows without a stored id were skipped above and keep their baseline.
    for (int r = 1; r < now.size(); ++r)
        if (!now[r].colId.isEmpty())
            m_stored[r] = now[r];
    Msg::info(QStringLiteral("数据保存成功！"));
    ClearFlexTag();
}

void FrmRptSetup::CmdSetup_Click()
{
    FrmRptFormatStyle style(this);
    // The window is shown modally inside this call, so a local object lives long enough.
    style.IniLoad(m_rptName);
}
