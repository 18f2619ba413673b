/*
 * Shows a table whose row 0 is the column header, so grid row r is model row r - 1 throughout. The
 * model keeps each row either as its own texts, colours and amounts or as a key into a shared row
 * source, and a write to a source row generally copies it out first. The view remembers column
 * widths in twips and the last current cell, and puts both back after a model reset. A second view
 * over the same model and selection covers the left edge while the grid is scrolled sideways.
 * Switching redraw off opens a model reset that must be closed by switching it on again.
 */
#include "FlexGrid.h"
#include "modFunction.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
// Falls back to 96 dots per inch when there is no primary screen, so the conversions below still
// have a usable divisor.
double screenDpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double screenDpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
}

namespace {
// The fixed columns drawn again over the scrolled grid. It only follows the
// grid's scrolling: the grid alone reads further pages of a paged source,
// once each time it reaches the end.
class FixedColumnsView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // The base slot is where Qt asks the model for more rows at the end of the bar. The cells
    // themselves move through scrollContentsBy, so an empty body loses no scrolling.
    void verticalScrollbarValueChanged(int) override {}
};
}

// A twip is 1/1440 inch: at 96 dpi, 300 twips are 300 * 96 / 1440 = 20 pixels. Rounding goes to
// the nearest pixel, so a round trip can drift: 100 twips give 7 pixels, which read back as 105
// twips.
int twipsToPixelsX(int twips) { return static_cast<int>(std::lround(twips * screenDpiX() / 1440.0)); }
int twipsToPixelsY(int twips) { return static_cast<int>(std::lround(twips * screenDpiY() / 1440.0)); }
int pixelsToTwipsX(int pixels) { return static_cast<int>(std::lround(pixels * 1440.0 / screenDpiX())); }

// ---------------------------------------------------------------- model

FlexGridModel::FlexGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    // A new grid has the header row, one data row and two columns.
    m_cols = 2;
    // Code 1 falls to the left-aligned default in qtAlignment; setCols gives added columns the
    // same code.
    m_align = {1, 1};
    m_fixedAlign = {1, 1};
    m_rows.resize(2);
    for (Row &r : m_rows)
        resizeRow(r);
}

// Codes 3 to 5 centre and 6 to 8 align right; any other code, 1 included, aligns left. The text is
// centred vertically in every case.
Qt::Alignment FlexGridModel::qtAlignment(int code)
{
    if (code >= 3 && code <= 5)
        return Qt::AlignCenter;
    if (code >= 6 && code <= 8)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Keeps the rule the readers rely on: the colour and value lists are either empty or exactly
// m_cols long. Testing isEmpty() is therefore enough before indexing them with a valid column.
void FlexGridModel::resizeRow(Row &r) const
{
    // A row read from its source has no texts of its own to size.
    if (!fromSource(r))
        r.text.resize(m_cols);
    if (!r.back.isEmpty())
        r.back.resize(m_cols);
    if (!r.fore.isEmpty())
        r.fore.resize(m_cols);
    if (!r.value.isEmpty())
        r.value.resize(m_cols);
}

// The count n includes the header, so it never falls below 1. Qt wants the model rows announced
// before the change: growing from 2 to 5 grid rows inserts model rows 1 to 3, and shrinking from 5
// to 2 removes the same ones.
void FlexGridModel::setRows(int n)
{
    n = std::max(n, 1);
    const int old = rows();
    if (n == old)
        return;
    if (n > old) {
        if (m_bulk == 0)
            beginInsertRows({}, old - 1, n - 2);
        m_rows.resize(n);
        for (int i = old; i < n; ++i)
            resizeRow(m_rows[i]);
        if (m_bulk == 0)
            endInsertRows();
    } else {
        if (m_bulk == 0)
            beginRemoveRows({}, n - 1, old - 2);
        m_rows.resize(n);
        if (m_bulk == 0)
            endRemoveRows();
    }
}

void FlexGridModel::setCols(int n)
{
    n = std::max(n, 0);
    const int old = m_cols;
    if (n == old)
        return;
    const bool grow = n > old;
    if (m_bulk == 0) {
        if (grow)
            beginInsertColumns({}, old, n - 1);
        else
            beginRemoveColumns({}, n, old - 1);
    }
    // Must be set before the rows are resized, because resizeRow takes the new length from m_cols.
    m_cols = n;
    m_align.resize(n);
    m_fixedAlign.resize(n);
    for (int c = old; c < n; ++c)
        m_align[c] = m_fixedAlign[c] = 1;
    for (Row &r : m_rows)
        resizeRow(r);
    if (m_bulk == 0) {
        if (grow)
            endInsertColumns();
        else
            endRemoveColumns();
    }
}

namespace {
// A number written as a row number: digits only, no leading zero.
bool plainRowNumber(const QString &t, int &n)
{
    // Nine digits at most keep the result within an int. A leading zero is refused because the
    // number could not give the same text back: "007" would return as "7", while a lone "0" is
    // accepted.
    if (t.isEmpty() || t.size() > 9 || (t.size() > 1 && t.at(0) == QLatin1Char('0')))
        return false;
    n = 0;
    for (const QChar ch : t) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
        n = n * 10 + (ch.unicode() - u'0');
    }
    return true;
}
}

// The number column is answered from the row itself and not from the source, which lets rows be
// renumbered without copying their texts.
QString FlexGridModel::sourceText(const Row &r, int c) const
{
    if (c == m_source->numberColumn())
        return QString::number(r.number);
    return m_source->text(r.source, c);
}

// Turns a source row into one that holds everything itself, so that a single cell can then differ
// from the source. Does nothing for a row that already owns its texts, so writers can call it
// unconditionally.
void FlexGridModel::ownTexts(Row &r)
{
    if (!fromSource(r))
        return;
    // Collected apart from the row, since sourceText still needs r.source for the remaining
    // columns. The key is given up only after the last column has been read.
    QVector<QString> texts(m_cols);
    for (int c = 0; c < m_cols; ++c) {
        texts[c] = sourceText(r, c);
        // The amounts go with their texts.
        if (const auto m = c == m_source->numberColumn() ? std::nullopt : m_source->money(r.source, c)) {
            r.value.resize(m_cols);
            r.value[c] = Value{Value::IsMoney, *m, Money()};
        }
        const QColor back = m_source->backColor(r.source, c);
        const QColor fore = m_source->foreColor(r.source, c);
        if (back.isValid()) {
            r.back.resize(m_cols);
            r.back[c] = back;
        }
        if (fore.isValid()) {
            r.fore.resize(m_cols);
            r.fore[c] = fore;
        }
    }
    r.text = std::move(texts);
    r.source = -1;
    resizeRow(r);
}

QString FlexGridModel::text(int r, int c) const
{
    if (!isCell(r, c))
        return QString();
    const Row &row = m_rows[r];
    return fromSource(row) ? sourceText(row, c) : row.text[c];
}

// Leaves a source row on its source where it can: a plain number in the number column changes just
// the stored number, and an unchanged text does nothing. Any other text makes the row own its
// texts first. Writing "5" to the number column thus keeps the row as a key, while "05" copies it
// out.
void FlexGridModel::setText(int r, int c, const QString &t)
{
    if (!isCell(r, c))
        return;
    Row &row = m_rows[r];
    if (fromSource(row)) {
        // Numbering the rows again keeps them on their source.
        int n = 0;
        if (c == m_source->numberColumn() && plainRowNumber(t, n)) {
            if (row.number != n) {
                row.number = n;
                cellChanged(r, c);
            }
            return;
        }
        if (sourceText(row, c) == t)
            return;
        ownTexts(row);
    }
    if (row.text[c] == t)
        return;
    row.text[c] = t;
    // The stored amount belonged to the old text, so it is dropped. Rewriting the same text
    // returned above and keeps the amount.
    if (!row.value.isEmpty())
        row.value[c] = Value();
    cellChanged(r, c);
}

std::optional<Money> FlexGridModel::money(int r, int c) const
{
    if (!isCell(r, c))
        return std::nullopt;
    // The source is asked by the row's key, which differs from the grid row once rows have been
    // removed or reordered.
    if (fromSource(m_rows[r]))
        return c == m_source->numberColumn() ? std::nullopt : m_source->money(m_rows[r].source, c);
    if (m_rows[r].value.isEmpty())
        return std::nullopt;
    const Value &v = m_rows[r].value[c];
    if (v.kind != Value::IsMoney)
        return std::nullopt;
    return v.money;
}

// A row still on its source has no value list, so it yields no quantity here, even if the source
// has an amount for the cell.
std::optional<CellQty> FlexGridModel::qty(int r, int c) const
{
    if (!isCell(r, c) || m_rows[r].value.isEmpty())
        return std::nullopt;
    const Value &v = m_rows[r].value[c];
    if (v.kind != Value::IsQty)
        return std::nullopt;
    return CellQty{v.money, v.perUnit};
}

// Stores the exact amount beside its shown text. The amount is replaced even when the text stays
// the same, as with 1.231 and 1.234 both shown as 1.23; views are told only about a changed text.
void FlexGridModel::setMoney(int r, int c, const QString &t, Money m)
{
    if (!isCell(r, c))
        return;
    Row &row = m_rows[r];
    ownTexts(row);
    if (row.value.isEmpty())
        row.value.resize(m_cols);
    const bool changed = row.text[c] != t;
    row.text[c] = t;
    row.value[c] = Value{Value::IsMoney, m, Money()};
    if (changed)
        cellChanged(r, c);
}

void FlexGridModel::setQty(int r, int c, const QString &t, CellQty q)
{
    if (!isCell(r, c))
        return;
    Row &row = m_rows[r];
    ownTexts(row);
    if (row.value.isEmpty())
        row.value.resize(m_cols);
    const bool changed = row.text[c] != t;
    row.text[c] = t;
    // A quantity uses both amounts of the value: the minimum quantity in the first and the
    // per-unit factor in the second. The kind tells money() and qty() which reading applies.
    row.value[c] = Value{Value::IsQty, q.minQty, q.perUnit};
    if (changed)
        cellChanged(r, c);
}

// Rows after the removed one keep their key and stored number, so removing number 2 leaves 1, 3, 4
// until the number column is written again.
void FlexGridModel::removeGridRow(int r)
{
    // The header row stays.
    if (r < 1 || r >= rows())
        return;
    if (m_bulk == 0)
        beginRemoveRows({}, r - 1, r - 1);
    m_rows.remove(r);
    if (m_bulk == 0)
        endRemoveRows();
}

void FlexGridModel::setColAlignment(int c, int align)
{
    if (c < 0 || c >= m_cols)
        return;
    m_align[c] = align;
    // Model rows run from 0 to rows() - 2, so a grid with just its header has no range to report.
    // While redraw is off the signal is skipped, since the closing reset makes the views read
    // everything again.
    if (m_bulk == 0 && rows() > 1)
        emit dataChanged(index(0, c), index(rows() - 2, c), {Qt::TextAlignmentRole});
}

void FlexGridModel::setFixedAlignment(int c, int align)
{
    if (c < 0 || c >= m_cols)
        return;
    m_fixedAlign[c] = align;
    if (m_bulk == 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

// The member pointer selects the background or foreground list, so one body serves both. An
// invalid colour means none was set, and data() then picks the default.
QColor FlexGridModel::cellColor(QVector<QColor> Row::*plane, int r, int c) const
{
    if (!isCell(r, c))
        return QColor();
    const Row &row = m_rows[r];
    if (fromSource(row))
        return plane == &Row::back ? m_source->backColor(row.source, c) : m_source->foreColor(row.source, c);
    if ((row.*plane).isEmpty())
        return QColor();
    return (row.*plane)[c];
}

// Colouring a cell of a source row copies out the whole row, because a row on its source has no
// place for a colour of its own.
void FlexGridModel::setCellColor(QVector<QColor> Row::*plane, int r, int c, const QColor &color)
{
    if (!isCell(r, c))
        return;
    ownTexts(m_rows[r]);
    QVector<QColor> &colors = m_rows[r].*plane;
    // A row's colours are kept only once one is set.
    if (colors.isEmpty())
        colors.resize(m_cols);
    colors[c] = color;
    cellChanged(r, c);
}

QColor FlexGridModel::cellBackColor(int r, int c) const { return cellColor(&Row::back, r, c); }
QColor FlexGridModel::cellForeColor(int r, int c) const { return cellColor(&Row::fore, r, c); }
void FlexGridModel::setCellBackColor(int r, int c, const QColor &color) { setCellColor(&Row::back, r, c, color); }
void FlexGridModel::setCellForeColor(int r, int c, const QColor &color) { setCellColor(&Row::fore, r, c, color); }

// Not capped at the column count, so the view takes the smaller of the two wherever it loops. The
// whole table is reported as changed because alignment, background and text colour all depend on
// whether a column is fixed.
void FlexGridModel::setFixedCols(int n)
{
    m_fixedCols = std::max(n, 0);
    if (m_bulk == 0 && rows() > 1 && m_cols > 0)
        emit dataChanged(index(0, 0), index(rows() - 2, m_cols - 1));
}

void FlexGridModel::setForeColorFixed(const QColor &c)
{
    m_foreFixed = c;
    if (m_bulk == 0 && m_cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
}

// A switch and not a counter: two calls with false are undone by one with true. Edits in between
// send no signals of their own, as the surrounding reset covers them.
void FlexGridModel::setRedraw(bool on)
{
    if (!on && m_bulk == 0) {
        beginResetModel();
        m_bulk = 1;
    } else if (on && m_bulk != 0) {
        // Cleared before the reset ends, so that slots run by modelReset already find normal
        // signalling and paging.
        m_bulk = 0;
        endResetModel();
    }
}

// Texts are cut or padded to the column count by resizeRow. No signals are sent, so the caller
// must bracket the call with a reset or an insertion.
void FlexGridModel::pushRows(QVector<QVector<QString>> rows)
{
    m_rows.reserve(m_rows.size() + rows.size());
    for (auto &t : rows) {
        Row r;
        r.text = std::move(t);
        resizeRow(r);
        m_rows.push_back(std::move(r));
    }
}

void FlexGridModel::setDataRows(QVector<QVector<QString>> rows)
{
    if (m_bulk == 0)
        beginResetModel();
    // Keeps the header and drops the data rows before the source goes, so no row is left with a
    // key into a source that is gone.
    m_rows.resize(1);
    m_source.reset();
    pushRows(std::move(rows));
    if (m_bulk == 0)
        endResetModel();
}

// Source rows come first and rows with their own texts follow. With a count of 3 and one tail row,
// grid rows 1 to 3 hold keys 0 to 2 and numbers 1 to 3, and grid row 4 holds the tail texts. A
// null source counts as no source rows.
void FlexGridModel::setSourceRows(std::shared_ptr<const GridRowSource> source, int count, QVector<QVector<QString>> tail)
{
    if (m_bulk == 0)
        beginResetModel();
    m_rows.resize(1);
    m_source = std::move(source);
    if (!m_source)
        count = 0;
    m_rows.reserve(1 + count + tail.size());
    // Each source row is a key into the source: no text is copied or formatted here.
    for (int i = 0; i < count; ++i) {
        Row r;
        r.source = i;
        r.number = i + 1;
        m_rows.push_back(std::move(r));
    }
    pushRows(std::move(tail));
    if (m_bulk == 0)
        endResetModel();
}

// Filters and reorders in one pass: the rows end up in the order of the list, after the header.
// The list 5, 2, 5, 0 leaves grid rows 5 and 2, since the header index, indexes out of range and
// repeats are skipped.
void FlexGridModel::keepRows(const QVector<int> &gridRows)
{
    if (m_bulk == 0)
        beginResetModel();
    QVector<Row> kept;
    kept.reserve(gridRows.size() + 1);
    kept.push_back(std::move(m_rows[0]));
    QVector<bool> taken(m_rows.size(), false);
    for (const int r : gridRows) {
        if (r < 1 || r >= m_rows.size() || taken.at(r))
            continue;
        // The row is moved out next, so a repeat of its index would otherwise add an emptied row.
        taken[r] = true;
        kept.push_back(std::move(m_rows[r]));
    }
    m_rows = std::move(kept);
    if (m_bulk == 0)
        endResetModel();
}

// Announced as an insertion and not a reset, so the current cell and scroll position can survive
// another page. An empty list must return early, since Qt does not accept an insertion whose last
// row lies before its first. With 3 data rows present, 2 new ones become model rows 3 and 4.
void FlexGridModel::appendDataRows(QVector<QVector<QString>> rows)
{
    if (rows.isEmpty())
        return;
    const int first = this->rows() - 1;   // model row of the first new grid row
    if (m_bulk == 0)
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    pushRows(std::move(rows));
    if (m_bulk == 0)
        endInsertRows();
}

void FlexGridModel::setPager(std::function<bool()> canFetch, std::function<void()> fetch)
{
    m_canFetch = std::move(canFetch);
    m_fetch = std::move(fetch);
}

// Paging needs both functions and rests while redraw is off, because rows must not be fetched in
// the middle of a reset.
bool FlexGridModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_canFetch && m_fetch && m_bulk == 0 && m_canFetch();
}

void FlexGridModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        m_fetch();
}

// The header row is no model row, so a change there goes out as a header change and a change below
// as a cell change one row up.
void FlexGridModel::cellChanged(int r, int c)
{
    if (m_bulk != 0)
        return;
    if (r == 0) {
        emit headerDataChanged(Qt::Horizontal, c, c);
    } else {
        const QModelIndex i = index(r - 1, c);
        emit dataChanged(i, i);
    }
}

int FlexGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max(rows() - 1, 0);
}

int FlexGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant FlexGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Step from the model row back to the grid row; the colour lookups below take grid rows too.
    const int r = index.row() + 1;
    const int c = index.column();
    if (r >= rows() || c >= m_cols)
        return QVariant();
    const Row &row = m_rows[r];
    const bool fixed = c < m_fixedCols;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return fromSource(row) ? sourceText(row, c) : row.text[c];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(qtAlignment(fixed ? m_fixedAlign[c] : m_align[c]));
    case Qt::BackgroundRole:
        // A colour set on the cell, or given by the source, wins over the button colour of fixed
        // columns and the white of the others.
        if (const QColor back = cellBackColor(r, c); back.isValid())
            return back;
        return fixed ? QGuiApplication::palette().color(QPalette::Button) : QColor(Qt::white);
    case Qt::ForegroundRole:
        if (const QColor fore = cellForeColor(r, c); fore.isValid())
            return fore;
        if (fixed && m_foreFixed.isValid())
            return m_foreFixed;
        return QVariant();
    default:
        return QVariant();
    }
}

bool FlexGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Goes through setText, so the same rules apply: a source row may come to own its texts, and a
    // changed text drops the stored amount.
    setText(index.row() + 1, index.column(), value.toString());
    return true;
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= m_cols)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(0, section);
    case Qt::TextAlignmentRole:
        // Every header cell uses the fixed alignment, also above columns that scroll.
        return QVariant::fromValue(qtAlignment(m_fixedAlign[section]));
    case Qt::ForegroundRole:
        return m_foreFixed.isValid() ? QVariant(m_foreFixed) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags FlexGridModel::flags(const QModelIndex &index) const
{
    // Cells are edited by the in-grid editor laid over them, not by the view.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------- view

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new FlexGridModel(this))
{
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // The scroll bar must count pixels, because scrollTo and setLeftCol do arithmetic on its value
    // with column positions.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    m_widths.resize(m_model->cols());
    // A width of -1 means none was set and the view's own width stands; 0 hides the column.
    m_widths.fill(-1);
    // Connected ahead of syncFrozen further down. Qt runs slots in the order of connection, so the
    // widths are back in place before the overlay copies them.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FlexGrid::applyWidths);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &FlexGrid::applyWidths);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &) {
                // An invalid index is ignored, so the remembered cell outlasts a loss of the
                // current one and setRedraw can restore it.
                if (cur.isValid()) {
                    m_lastRow = cur.row() + 1;
                    m_lastCol = cur.column();
                }
            });

    // The fixed columns stay at the left edge: a second view of the same
    // cells, showing only them, lies over the scrolled ones. It takes no
    // focus and no mouse: a click there reaches the grid (see indexAt).
    m_frozen = new FixedColumnsView(this);
    m_frozen->setObjectName(QStringLiteral("fixedColumns"));
    m_frozen->setModel(m_model);
    // Has to follow setModel, which installs a new selection model. Sharing the grid's one makes
    // the current cell show in both views.
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setSectionsClickable(false);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setSelectionMode(QAbstractItemView::SingleSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setWordWrap(false);
    m_frozen->hide();
    // Vertical scrolling passes one way, from the grid to the overlay, which has no visible bars
    // and takes no mouse.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (c < fixedCols()) {
            m_frozen->setColumnWidth(c, size);
            placeFrozen();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int r, int, int size) { m_frozen->setRowHeight(r, size); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &FlexGrid::syncFrozen);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &FlexGrid::syncFrozen);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, &FlexGrid::syncFrozen);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &FlexGrid::syncFrozen);
    syncFrozen();
}

void FlexGrid::setFixedCols(int n)
{
    m_model->setFixedCols(n);
    syncFrozen();
}

int FlexGrid::fixedWidth() const
{
    int width = 0;
    for (int c = 0; c < std::min(fixedCols(), cols()); ++c)
        width += isColumnHidden(c) ? 0 : columnWidth(c);
    return width;
}

// Repeats the grid's hidden state and widths in the overlay, with each column past the fixed ones
// hidden there. Needed whenever the columns or the fixed count change.
void FlexGrid::syncFrozen()
{
    if (!m_frozen)
        return;
    const int fixed = std::min(fixedCols(), cols());
    for (int c = 0; c < cols(); ++c) {
        const bool hidden = c >= fixed || isColumnHidden(c);
        m_frozen->setColumnHidden(c, hidden);
        if (!hidden)
            m_frozen->setColumnWidth(c, columnWidth(c));
    }
    placeFrozen();
}

void FlexGrid::placeFrozen()
{
    if (!m_frozen)
        return;
    const int width = fixedWidth();
    // Unscrolled, the fixed columns stand in their own place.
    if (width <= 0 || horizontalScrollBar()->value() <= 0) {
        m_frozen->hide();
        return;
    }
    // The overlay's header takes the grid's exact height, or none when it is hidden, so that the
    // rows below line up across both views.
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
    m_frozen->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    m_frozen->setGeometry(frameWidth(), frameWidth(), width,
                          (horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0) + viewport()->height());
    // A scroll bar clamps to its own range, which may have been different before the overlay took
    // this size, so the position is copied again.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
    m_frozen->raise();
}

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || index.column() < fixedCols() || isColumnHidden(index.column()))
        return;
    // Not under the fixed columns laid over the left edge.
    const int x = columnViewportPosition(index.column());
    const int width = fixedWidth();
    // The base class counts a column beneath the overlay as visible. With 100 pixels of fixed
    // columns and the target starting at 30, scrolling back by 70 brings it to the overlay's right
    // edge.
    if (x < width)
        horizontalScrollBar()->setValue(std::max(0, horizontalScrollBar()->value() - (width - x)));
}

// While the overlay shows, a point over it means the fixed column drawn there and not the scrolled
// one beneath. With fixed widths of 40 and 60, x = 50 passes the first sum of 40 and falls in the
// second column, below 100.
QModelIndex FlexGrid::indexAt(const QPoint &point) const
{
    if (m_frozen && m_frozen->isVisible() && point.x() >= 0 && point.x() < fixedWidth()) {
        const int r = rowAt(point.y());
        int left = 0;
        for (int c = 0; c < std::min(fixedCols(), cols()); ++c) {
            if (isColumnHidden(c))
                continue;
            left += columnWidth(c);
            if (point.x() < left)
                return r < 0 ? QModelIndex() : m_model->index(r, c);
        }
    }
    return QTableView::indexAt(point);
}

void FlexGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFrozen();
}

void FlexGrid::setCellMoney(int r, int c, Money m, int decimals)
{
    m_model->setMoney(r, c, m.toString(decimals), m);
}

// Prefers the exact stored amount, then a stored quantity expressed in its unit, and reads the
// shown text only when neither exists.
Money FlexGrid::cellMoney(int r, int c) const
{
    if (const auto m = m_model->money(r, c))
        return *m;
    if (m_model->qty(r, c))
        return cellQtyInUnit(r, c);
    return leadingMoney(m_model->text(r, c));
}

bool FlexGrid::hasCellValue(int r, int c) const
{
    return m_model->money(r, c).has_value() || m_model->qty(r, c).has_value();
}

// Text left as it was shown returns the exact stored value and not its rounded form. A cell
// holding 1.2345 and showing 1.23 gives 1.2345 for an entered "1.23", but "1.24" is read as typed.
Money FlexGrid::enteredMoney(int r, int c, const QString &entered) const
{
    const QString typed = entered.trimmed();
    if (hasCellValue(r, c) && typed == m_model->text(r, c).trimmed())
        return cellMoney(r, c);
    return leadingMoney(typed);
}

void FlexGrid::setCellQty(int r, int c, Money minQty, Money perUnit, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    QString text;
    // A zero factor cannot divide, so the minimum quantity itself is shown; cellQtyInUnit treats
    // it the same way.
    if (perUnit.isZero()) {
        text = minQty.toString(decimals);
    } else {
        // One rounding of the exact quotient to the shown places.
        int64_t pow = 1;
        for (int i = 0; i < decimals; ++i)
            pow *= 10;
        // Both raw values carry the same scale, which cancels, so the result counts units of the
        // last shown place. For 10 at 3 per unit and 2 decimals, 10 * 100 / 3 rounds to 333, shown
        // as 3.33. The wide type holds a product that could overflow 64 bits.
        const int64_t shown = roundHalfAwayDiv(static_cast<__int128>(minQty.raw()) * pow, perUnit.raw());
        text = Money::fromRaw(shown * (Money::Scale / pow)).toString(decimals);
    }
    m_model->setQty(r, c, text, CellQty{minQty, perUnit});
}

// The stored minimum quantity is returned untouched when the factor matches. Otherwise it is
// rebuilt from the quantity in units, which carries rounding: 10 / 3 rounded and multiplied by 3
// need not give 10 again.
Money FlexGrid::cellMinQty(int r, int c, Money perUnit) const
{
    if (const auto q = m_model->qty(r, c); q && q->perUnit == perUnit)
        return q->minQty;
    return cellQtyInUnit(r, c) * perUnit;
}

Money FlexGrid::cellQtyInUnit(int r, int c) const
{
    if (const auto q = m_model->qty(r, c))
        return q->perUnit.isZero() ? q->minQty : q->minQty / q->perUnit;
    if (const auto m = m_model->money(r, c))
        return *m;
    return leadingMoney(m_model->text(r, c));
}

void FlexGrid::setRows(int n)
{
    m_model->setRows(n);
}

void FlexGrid::setCols(int n)
{
    // Sized before the model changes, because the model's columnsInserted signal runs applyWidths
    // at once. New entries need the -1, as the 0 from resize would hide their columns.
    m_widths.resize(std::max(n, 0));
    for (int c = m_model->cols(); c < n; ++c)
        m_widths[c] = -1;
    m_model->setCols(n);
    // Called directly as well, since the model sends no column signal while redraw is off.
    applyWidths();
}

// Returns the twips as they were set, free of pixel rounding and of the widening in applyWidth.
// Only a column with no width set is measured from the view.
int FlexGrid::colWidth(int c) const
{
    if (c < 0 || c >= m_widths.size())
        return 0;
    if (m_widths[c] >= 0)
        return m_widths[c];
    return pixelsToTwipsX(columnWidth(c));
}

void FlexGrid::setColWidth(int c, int twips)
{
    if (c < 0 || c >= m_widths.size())
        return;
    // Negative widths become 0 and hide the column. While redraw is off the width is just stored,
    // and setRedraw applies it later.
    m_widths[c] = std::max(twips, 0);
    if (m_model->redraw())
        applyWidth(c);
}

void FlexGrid::applyWidth(int c)
{
    setColumnHidden(c, m_widths[c] == 0);
    // Passes the hidden state to the overlay; the width set below reaches it through the
    // sectionResized connection.
    if (c < fixedCols())
        syncFrozen();
    if (m_widths[c] > 0) {
        int pixels = twipsToPixelsX(m_widths[c]);
        // A column of bill numbers shows a whole number (up to 20 characters).
        static const QRegularExpression billNo(QStringLiteral("单号|单据号|单据编号"));
        // The caption is read at this moment, so one written later counts when the widths are next
        // applied. A hidden column is not widened, as its width of 0 never gets here.
        if (rows() > 0 && c < cols() && textMatrix(0, c).contains(billNo))
            pixels = std::max(pixels, BillNoTextWidth(fontMetrics()) + 12);
        setColumnWidth(c, pixels);
    }
}

void FlexGrid::applyWidths()
{
    for (int c = 0; c < m_widths.size() && c < m_model->cols(); ++c)
        if (m_widths[c] >= 0)
            applyWidth(c);
}

void FlexGrid::setRedraw(bool on)
{
    m_model->setRedraw(on);
    if (on) {
        // Runs after the model's reset has ended, which may have lost the view's widths and
        // current cell.
        applyWidths();
        setRow(m_lastRow);
    }
}

// Clamped on reading, so a remembered row beyond the end gives the last row. With no data rows the
// answer is still 1, which is then not an existing row.
int FlexGrid::row() const
{
    return std::max(1, std::min(m_lastRow, rows() - 1));
}

void FlexGrid::setRow(int r)
{
    // Stored unchecked, so a row can be chosen while redraw is off and become current once it is
    // on again, provided it exists by then.
    m_lastRow = r;
    if (m_model->redraw() && r >= 1 && r < rows() && cols() > 0)
        setCurrentIndex(m_model->index(r - 1, std::clamp(m_lastCol, 0, cols() - 1)));
}

int FlexGrid::col() const
{
    return std::max(0, std::min(m_lastCol, cols() - 1));
}

void FlexGrid::setCol(int c)
{
    m_lastCol = c;
    if (m_model->redraw() && c >= 0 && c < cols() && m_lastRow >= 1 && m_lastRow < rows())
        setCurrentIndex(m_model->index(m_lastRow - 1, c));
}

// Looks up the column just right of the fixed ones. If no column lies there, the fixed count is
// returned.
int FlexGrid::leftCol() const
{
    const int fixed = std::min(fixedCols(), cols());
    int fixedWidth = 0;
    for (int c = 0; c < fixed; ++c)
        fixedWidth += isColumnHidden(c) ? 0 : columnWidth(c);
    const int c = columnAt(fixedWidth);
    return c < 0 ? fixed : c;
}

void FlexGrid::setLeftCol(int c)
{
    if (c < 0 || c >= cols())
        return;
    const int fixed = std::min(fixedCols(), cols());
    // Measured from the first scrolling column, so that column c lands beside the fixed ones and
    // not under them. With fixed columns 100 pixels wide and c at 180, the bar goes to 80.
    const int base = fixed < cols() ? horizontalHeader()->sectionPosition(fixed) : 0;
    horizontalScrollBar()->setValue(std::max(0, horizontalHeader()->sectionPosition(c) - base));
}

// A scrolling column counts only when it fits whole between the fixed columns and the right edge.
// A fixed column counts unless hidden, since the overlay keeps it in place.
bool FlexGrid::colIsVisible(int c) const
{
    if (c < 0 || c >= cols() || isColumnHidden(c))
        return false;
    if (c < fixedCols())
        return true;
    const int x = columnViewportPosition(c);
    return x >= fixedWidth() && x + columnWidth(c) <= viewport()->width();
}

void FlexGrid::removeItem(int r)
{
    m_model->removeGridRow(r);
}

void FlexGrid::setBackColorBkg(const QColor &c)
{
    m_bkg = c;
    // The model gives each cell a background of its own, so this colour appears in the area
    // without cells. The overlay paints its own viewport and needs the same palette.
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, c);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    if (m_frozen) {
        m_frozen->viewport()->setPalette(p);
        m_frozen->viewport()->setAutoFillBackground(true);
    }
}

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    // Stays 0 for keys such as the arrows and for Ctrl, Alt or Meta combinations, which keep the
    // table's own handling. A typed "A" gives 65.
    short keyAscii = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        keyAscii = 13;
    else if (event->key() == Qt::Key_Escape)
        keyAscii = 27;
    else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
             && event->text().size() == 1 && event->text().at(0).isPrint())
        keyAscii = static_cast<short>(event->text().at(0).unicode());
    if (keyAscii == 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The host may clear keyAscii through the signal, so the original code is kept to recognise
    // Esc afterwards.
    const short typed = keyAscii;
    emit KeyPress(keyAscii);
    // Typed characters and Enter belong to the host (no keyboard search, no
    // default button); an Esc the host leaves alone goes on to the window.
    if (typed == 27 && keyAscii != 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Carries no cell and is sent for a double click on empty ground too; the host finds the
    // remembered cell through row() and col().
    emit DblClick();
}

void FlexGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only sideways movement can show or hide the overlay; vertical movement reaches it through
    // the linked scroll bars. Scrolled goes out for both directions.
    if (dx != 0)
        placeFrozen();
    emit Scrolled();
}
