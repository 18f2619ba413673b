#include "GridFit.h"
#include "FlexGrid.h"

#include <QHeaderView>
#include <QStyle>
#include <algorithm>

int GridColTextWidth(const FlexGrid *grid, int col)
{
    if (!grid || col < 0 || col >= grid->cols())
        return 0;
    // The view's own measures: the header section and each cell as drawn,
    // the cell less the grid line drawn along its right edge.
    int need = grid->horizontalHeader()->sectionSizeHint(col);
    const QAbstractItemModel *model = grid->model();
    const int line = grid->showGrid() ? 1 : 0;
    for (int r = 0; r < model->rowCount(); ++r)
        need = std::max(need, grid->sizeHintForIndex(model->index(r, col)).width() + line);
    // Twips that give back at least these pixels.
    int twips = pixelsToTwipsX(need);
    while (twipsToPixelsX(twips) < need)
        ++twips;
    return twips;
}

void FitGridColsToText(FlexGrid *grid)
{
    if (!grid)
        return;
    // Measured in the fonts the grid will be drawn in.
    grid->ensurePolished();
    grid->horizontalHeader()->ensurePolished();
    for (int c = 0; c < grid->cols(); ++c) {
        const int least = grid->colWidth(c);
        if (least == 0 || grid->isColumnHidden(c))
            continue;
        const int need = GridColTextWidth(grid, c);
        if (need > least)
            grid->setColWidth(c, need);
    }
}

int GridColsWidth(const FlexGrid *grid)
{
    if (!grid)
        return 0;
    int width = 0;
    for (int c = 0; c < grid->cols(); ++c)
        if (!grid->isColumnHidden(c))
            width += grid->columnWidth(c);
    if (grid->verticalHeader()->isVisible())
        width += grid->verticalHeader()->width();
    return width + 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

