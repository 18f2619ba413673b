#pragma once
// The transfer bill printed from a line of the transfers-out list: the bill
// "分店调拨管理单" (layout rptDjFDTransForm) for the line's drug and batch
// only, grouped by receiving location and information text.
#include "RptModel.h"

#include <QDate>
#include <QString>

class Connection;
class QWidget;

namespace FdTransBillPrint {

struct Line {
    QString formNo;     // 分店调拨单号
    QString mediId;     // 药品编码
    QString batchNo;    // 批号
    QDate date;         // the day of 调拨时间
    QString fromStore;  // 调出分店
    QString toStore;    // 调入分店
    QString oper;       // 调拨人
};

// The laid-out bill. Throws (DbError, Rpt::RptError) when it cannot be read
// or laid out.
Rpt::Report build(Connection &c, const Line &line, const QString &shopName);

// Builds the bill and shows it beside the window (not modal); a failure goes
// to the error log only and gives false.
bool print(QWidget *parent, Connection &c, const Line &line);
}
