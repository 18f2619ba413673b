#pragma once
// The print-outs of a transfer to a branch store, each read from the database
// by the bill's number: the bill grouped by receiving location (layout
// "分店调拨管理单", its columns from the stored layout rows), the herbal
// dispensing record (layout "中药装斗记录") and, for a franchise store when the
// workstation asks for it, the boxed settlement sheet (PrintDjText).
#include "RptModel.h"

#include <QDate>
#include <QString>
#include <functional>

class Connection;
class QWidget;

namespace TransferPrint {

// What the transfer window gives besides its connection.
struct Inputs {
    QString formNo;    // the bill number, trimmed
    QDate billDate;
    QString title;     // the window's title label: the store's name and "配送单"
    QString users;     // the operator box, "id-name"
    QString toStore;   // the receiving store, "id-name"
    QString caption;   // the window's caption
};

// The bill: one group a receiving location and information text, its lines in
// location-number order, a subtotal a group and the bill's total.
Rpt::Report transferBill(Connection &c, const Inputs &in);
// The herbal dispensing record: one row a line, in location-number order.
Rpt::Report herbalRecord(Connection &c, const Inputs &in);

// The print button: shows the bill's preview without waiting for it, then
// prints the settlement sheet when the workstation asks for it (PrintFdDbJsd
// 1) and the receiving store is a franchise store. An error goes to the error
// log (frmFdTrans, cmdPrint_Click) and gives false. Call it outside any
// transaction: the sheet may tell the user there is nothing to print.
bool printTransferBill(QWidget *parent, Connection &c, const Inputs &in);
// The herbal record button: the record as a modal preview. An error goes to
// the error log (frmFdTrans, Command2_Click) and gives false.
bool printHerbalRecord(QWidget *parent, Connection &c, const Inputs &in);

// Tests: the print-outs go here instead of the preview when set.
inline std::function<void(const Rpt::Report &)> onPreview;
}
