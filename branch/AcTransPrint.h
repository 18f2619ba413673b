#pragma once
// The print-outs of a transfer confirmation, read from the database by the
// bill's number: the bill grouped by receiving location (layout
// "分店调拨确认单", its columns from the stored layout rows, with subtotals a
// location and the bill's totals of the sale, wholesale and cost amounts),
// and the fixed quality record the transfer prints too.
#include "RptModel.h"

#include <QDate>
#include <QString>
#include <functional>

class Connection;
class QWidget;

namespace AcTransPrint {

// What the confirmation window gives besides its connection.
struct Inputs {
    QString formNo;    // the bill number, trimmed
    QDate billDate;
    QString title;     // the window's title label: the store's name and "分店调拨确认单"
    QString users;     // the operator box, "id-name"
    QString source;    // the source store, "id-name"
};

Rpt::Report bill(Connection &c, const Inputs &in);
Rpt::Report record(Connection &c, const QString &formNo, const QString &shopName);

// The print button's two roads: the bill's preview (not modal); the quality
// record modal, its errors ending it quietly. A bill's error goes to the
// error log (FrmFDACTrans, cmdPrint_Click) and gives false.
bool printBill(QWidget *parent, Connection &c, const Inputs &in);
void printRecord(QWidget *parent, Connection &c, const QString &formNo);

// Tests: the print-outs go here instead of the preview when set.
inline std::function<void(const Rpt::Report &, bool modal)> onPreview;
}
