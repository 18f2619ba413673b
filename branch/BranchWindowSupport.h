#pragma once
// Small pieces the branch bill windows (transfer, confirmation, return and
// the return's confirmation picker) share.
#include <QString>

class QLabel;
class QVariant;

// A date as a line shows it ("yyyy-MM-dd"); a text value keeps its first ten
// characters.
QString dateText(const QVariant &v);

// The total takes the right end of the strip the bill window gave it, wide
// enough for any bill, and its caption sits just left of it.
void placeTotal(QLabel *caption, QLabel *total);
