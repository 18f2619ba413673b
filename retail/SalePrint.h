#pragma once
// The sheet print-out of one retail bill ("药品零售单" layout), grouped by the
// stock room each line was sold from. Errors show "打印失败 …" and are logged;
// the caller goes on.
#include <QString>
#include <functional>

class QLineEdit;
class RowSet;
namespace Rpt {
class Report;
}

// txtHyCode: the sale window's member box (may be null). The print-out reads
// the member itself and never changes the box.
void PrintSaleGroupByCaption(const QString &formNo, bool reprint, QLineEdit *txtHyCode = nullptr);

// The bill's lines as the print-out shows them, one group per stock room in
// the order the rooms first appear: ClassID, ClassName, then the line
// columns; quantities and amounts as exact decimal texts. Throws DbError.
RowSet SalePrintRows(const QString &formNo);

// Where the finished report goes instead of the preview or the printer (tests).
// An empty function restores the normal output.
using SalePrintOutput = std::function<void(const Rpt::Report &report, bool preview)>;
void SetSalePrintOutput(SalePrintOutput output);
