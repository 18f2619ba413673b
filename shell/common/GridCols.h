#pragma once
// The standard grid columns that list and bill windows copy before laying out
// a grid. Entries are numbered 1 to 43 (entry 0 is unused); widths in twips,
// alignment 1 left, 4 centre, 7 right.
#include <QString>
#include <QVector>
#include <array>

struct GridColInfo {
    QString Caption;
    int Width = 0;
    int Align = 1;
};

extern std::array<GridColInfo, 44> gGridCols;

// Fills gGridCols; called once at start-up after the system parameters.
void LoadGridColInfo();
