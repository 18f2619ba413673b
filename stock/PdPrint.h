#pragma once
// The print-outs of the stocktaking sheets ("盘点单据报表", grouped by drug
// class, at the unit level asked) and of the opening stock ("期初库存信息",
// grouped by warehouse and drug class). Banded reports laid out in code and
// shaped by the stored settings of their layout names through ApplyRptStyle.
#include "RowSet.h"
#include "RptModel.h"

#include <QString>
#include <functional>

class QWidget;

namespace PdPrint {
// Tests put the report here in place of the preview window.
extern std::function<void(const Rpt::Report &)> onPreview;

struct Header {
    QString shopName;
    QString formNo;      // "盘点单号：…"
    QString stock;       // "盘点库房：…"
    QString createDate;  // "盘点日期：…"
    QString user;        // "操作员：…"
    QString money;       // "当前库存金额：…"
    std::function<void()> onClose;   // runs when the preview window closes
};

// Sheet by drug (RptDJPDFormCOPY) and by batch (RptDJPDByBatch) at unit
// level 1 to 3. False (after telling the user) when it cannot be built.
bool PrintByClass(QWidget *parent, const QString &formNo, int unitLevel, const Header &h);
bool PrintBatchNoByClass(QWidget *parent, const QString &formNo, int unitLevel, const Header &h);

// The opening stock rows (of vBrowInitStock, with ClassName), already
// narrowed by the list's filter, grouped by warehouse and class.
bool PrintInitStock(QWidget *parent, const RowSet &rows);

// The grouped report of the opening stock (for the preview and the tests).
Rpt::Report initStockReport(const RowSet &rows);
}
