#pragma once
// The grid of our list and bill windows: a table of text cells addressed by
// row and column, row 0 being the fixed header row and column 0 the fixed
// row-number column, with column widths in twips and the grid's alignment
// codes (1 left, 4 centre, 7 right). The header row is shown as the view's
// column header; the other rows are the model's rows.
#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "Money.h"

// A quantity kept exactly beside the text of its cell: the count in the
// drug's smallest unit and how many smallest units one shown unit holds.
// "0.417 盒" shows 50 片 of a 120-片 盒; the 50 is what is saved and booked.
struct CellQty {
    Money minQty;
    Money perUnit;
};

// Rows a grid shows from a result without copying their texts: a cell's text
// (and colours) are asked of the source when the view paints it or a caller
// reads it. Rows are the source's rows 0 .. n-1.
class GridRowSource {
public:
    virtual ~GridRowSource() = default;
    virtual QString text(int row, int col) const = 0;
    // Invalid colours mean "the grid's own".
    virtual QColor backColor(int, int) const { return QColor(); }
    virtual QColor foreColor(int, int) const { return QColor(); }
    // The exact amount a cell's text shows, when it shows one: sums and
    // checks read it rather than the rounded text.
    virtual std::optional<Money> money(int, int) const { return std::nullopt; }
    // The column that numbers the rows (the source's row + 1 at first), or
    // -1: writing a plain number there keeps the row on its source.
    virtual int numberColumn() const { return -1; }
};

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject *parent = nullptr);

    int rows() const { return static_cast<int>(m_rows.size()); }
    int cols() const { return m_cols; }
    void setRows(int n);
    void setCols(int n);

    QString text(int r, int c) const;
    // A new text clears the cell's exact value; the same text keeps it.
    void setText(int r, int c, const QString &t);

    // The exact value kept beside a cell's text (a Money or a CellQty), so
    // that saves, sums and checks never read back a rounded display text.
    // Empty when the cell's text is all there is (typed by the user, or
    // written without a value).
    std::optional<Money> money(int r, int c) const;
    std::optional<CellQty> qty(int r, int c) const;
    void setMoney(int r, int c, const QString &t, Money m);
    void setQty(int r, int c, const QString &t, CellQty q);
    void removeGridRow(int r);

    int colAlignment(int c) const { return c >= 0 && c < m_align.size() ? m_align[c] : 1; }
    void setColAlignment(int c, int align);
    int fixedAlignment(int c) const { return c >= 0 && c < m_fixedAlign.size() ? m_fixedAlign[c] : 1; }
    void setFixedAlignment(int c, int align);

    // Invalid colours mean "the grid's own".
    QColor cellBackColor(int r, int c) const;
    QColor cellForeColor(int r, int c) const;
    void setCellBackColor(int r, int c, const QColor &color);
    void setCellForeColor(int r, int c, const QColor &color);
    void setFixedCols(int n);
    int fixedCols() const { return m_fixedCols; }
    void setForeColorFixed(const QColor &c);
    QColor foreColorFixed() const { return m_foreFixed; }

    // While redraw is off, changes are collected and shown at once when it is
    // switched on again (one model reset instead of one signal per cell).
    void setRedraw(bool on);
    bool redraw() const { return m_bulk == 0; }

    // Replaces every data row (row 1 on) in one go.
    void setDataRows(QVector<QVector<QString>> rows);
    // One new blank data row for no rows: the rows before go with their
    // texts, colours, values and any source they were read from.
    void setBlankRow() { setDataRows({QVector<QString>()}); }
    // Adds data rows after the last one (a further page of a long list).
    void appendDataRows(QVector<QVector<QString>> rows);
    // Replaces every data row with the source's `count` rows, read from the
    // source as they are shown, followed by the `tail` rows (a total row).
    // A row keeps texts of its own once one of its cells other than the
    // number is written.
    void setSourceRows(std::shared_ptr<const GridRowSource> source, int count, QVector<QVector<QString>> tail = {});
    // The source the rows are read from (null when there is none).
    std::shared_ptr<const GridRowSource> source() const { return m_source; }
    // Lays the data rows in again: the given grid rows (each at most once),
    // in the given order; the others go. Cells, values and colours go with
    // their rows, and rows read from a source stay on it.
    void keepRows(const QVector<int> &gridRows);
    // A long list shown a page at a time: the view asks for the next page
    // when it is scrolled to the end; `fetch` appends it (appendDataRows).
    void setPager(std::function<bool()> canFetch, std::function<void()> fetch);
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static Qt::Alignment qtAlignment(int code);

private:
    struct Value {
        enum Kind : char { None, IsMoney, IsQty } kind = None;
        Money money;      // the amount, or the quantity in smallest units
        Money perUnit;    // for a quantity: smallest units per shown unit
    };
    struct Row {
        QVector<QString> text;
        QVector<Value> value;   // empty until a value is set
        QVector<QColor> back;   // empty until a colour is set
        QVector<QColor> fore;
        int source = -1;        // the source's row while the row has no texts of its own
        int number = 0;         // the number column's value of a source row
    };
    bool fromSource(const Row &r) const { return r.source >= 0; }
    QString sourceText(const Row &r, int c) const;
    // Gives a source row texts (and colours) of its own, before a write.
    void ownTexts(Row &r);
    bool isCell(int r, int c) const { return r >= 0 && r < rows() && c >= 0 && c < m_cols; }
    QColor cellColor(QVector<QColor> Row::*plane, int r, int c) const;
    void setCellColor(QVector<QColor> Row::*plane, int r, int c, const QColor &color);
    void resizeRow(Row &r) const;
    // Adds the rows after the last one; the callers own the model signals.
    void pushRows(QVector<QVector<QString>> rows);
    void cellChanged(int r, int c);

    QVector<Row> m_rows;
    int m_cols = 0;
    int m_fixedCols = 1;
    QVector<int> m_align;
    QVector<int> m_fixedAlign;
    QColor m_foreFixed;
    int m_bulk = 0;
    std::shared_ptr<const GridRowSource> m_source;
    std::function<bool()> m_canFetch;
    std::function<void()> m_fetch;
};

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    FlexGridModel *gridModel() const { return m_model; }

    int rows() const { return m_model->rows(); }
    void setRows(int n);
    int cols() const { return m_model->cols(); }
    void setCols(int n);
    int fixedRows() const { return 1; }
    int fixedCols() const { return m_model->fixedCols(); }
    void setFixedCols(int n);

    QString textMatrix(int r, int c) const { return m_model->text(r, c); }
    void setTextMatrix(int r, int c, const QString &t) { m_model->setText(r, c, t); }

    // Exact values beside the text. A price or amount: the text is the Money
    // with `decimals` places, the value the Money itself. A quantity: the text
    // is minQty / perUnit with `decimals` places, the value the count in
    // smallest units. Reading gives the kept value, or the cell's text read by
    // the one number reader when the text was typed or written plainly.
    void setCellMoney(int r, int c, Money m, int decimals = 2);
    Money cellMoney(int r, int c) const;
    bool hasCellValue(int r, int c) const;
    // What the in-grid editor handed back for a figure cell: its text shows
    // fewer places than the cell keeps, so an unchanged text is the kept
    // value and a changed one is read as typed.
    Money enteredMoney(int r, int c, const QString &entered) const;
    void setCellQty(int r, int c, Money minQty, Money perUnit, int decimals = 3);
    // The quantity in smallest units for a shown unit of `perUnit` smallest
    // units: the kept count when it was kept for that unit, else the shown
    // quantity (cellQtyInUnit) times perUnit, rounded to 1/10000 as the
    // ledger rounds.
    Money cellMinQty(int r, int c, Money perUnit) const;
    // The quantity as shown, in the shown unit, exactly as far as Money
    // holds it: kept value / perUnit, or the text.
    Money cellQtyInUnit(int r, int c) const;
    // Text of the current cell.
    QString text() const { return textMatrix(row(), col()); }
    void setText(const QString &t) { setTextMatrix(row(), col(), t); }

    // Width in twips; 0 hides the column.
    int colWidth(int c) const;
    void setColWidth(int c, int twips);
    int colAlignment(int c) const { return m_model->colAlignment(c); }
    void setColAlignment(int c, int align) { m_model->setColAlignment(c, align); }
    int fixedAlignment(int c) const { return m_model->fixedAlignment(c); }
    void setFixedAlignment(int c, int align) { m_model->setFixedAlignment(c, align); }

    bool redraw() const { return m_model->redraw(); }
    void setRedraw(bool on);

    // Current cell. Row 0 is never current: without a current cell the row
    // reads as the first data row.
    int row() const;
    void setRow(int r);
    int col() const;
    void setCol(int c);

    // First scrollable column shown at the left edge, right of the fixed columns.
    int leftCol() const;
    void setLeftCol(int c);
    // A cell scrolled to lies right of the fixed columns.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // A point over the fixed columns names their cell, also while scrolled.
    QModelIndex indexAt(const QPoint &point) const override;

    // True when the whole column lies inside the visible area (a scrollable
    // column right of the fixed ones, which stay at the left edge).
    bool colIsVisible(int c) const;

    void removeItem(int r);

    void setCellBackColor(int r, int c, const QColor &color) { m_model->setCellBackColor(r, c, color); }
    void setCellForeColor(int r, int c, const QColor &color) { m_model->setCellForeColor(r, c, color); }
    QColor cellBackColor(int r, int c) const { return m_model->cellBackColor(r, c); }
    QColor cellForeColor(int r, int c) const { return m_model->cellForeColor(r, c); }

    // Colour of the area outside the cells.
    QColor backColorBkg() const { return m_bkg; }
    void setBackColorBkg(const QColor &c);
    QColor foreColorFixed() const { return m_model->foreColorFixed(); }
    void setForeColorFixed(const QColor &c) { m_model->setForeColorFixed(c); }

signals:
    // A character typed while the grid has the focus (13 Enter, 27 Esc, or a
    // printable character's code); setting keyAscii to 0 swallows it.
    void KeyPress(short &keyAscii);
    void DblClick();
    // The view's contents moved (scroll bars, wheel, keyboard).
    void Scrolled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int c);
    void applyWidths();
    // Width of the shown fixed columns, in pixels.
    int fixedWidth() const;
    // The fixed columns drawn again over the left edge while the grid is
    // scrolled sideways, so the row numbers stay in sight.
    void syncFrozen();
    void placeFrozen();

    FlexGridModel *m_model;
    QTableView *m_frozen = nullptr;
    QVector<int> m_widths;   // twips; -1 = not set
    QColor m_bkg;
    int m_lastRow = 1;
    int m_lastCol = 1;
};

// Twips to pixels at the screen's resolution (1440 twips to the inch).
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
int pixelsToTwipsX(int pixels);
