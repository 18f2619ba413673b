#pragma once
// Column widths that follow a grid's texts: a short list (a settlement's
// items, a summary) widens its columns so that no caption, name or amount
// shows cut, the widths it was given staying the least.
class FlexGrid;

// The width in twips a column needs to show its caption and the text of each
// row whole, as the view draws them (margins included). Every row is
// measured: meant for lists of a screenful or so.
int GridColTextWidth(const FlexGrid *grid, int col);
// Widens each shown column to its texts; the widths set before are the least
// a column keeps. Hidden columns stay hidden.
void FitGridColsToText(FlexGrid *grid);
// The width in pixels the grid needs to show its shown columns side by side:
// the columns, the frame and room for the vertical scroll bar.
int GridColsWidth(const FlexGrid *grid);
