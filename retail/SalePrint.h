#pragma once
// The sheet print-out of one retail bill ("药品零售单" layout), grouped by the
// stock room each line was sold from. Errors show "打印失败 …" and are logged;
// the caller goes on.
#include <QString>

class QLineEdit;

// txtHyCode: the sale window's member box, emptied when the member's store
// cannot be reached (may be null).
void PrintSaleGroupByCaption(const QString &formNo, bool reprint, QLineEdit *txtHyCode = nullptr);
