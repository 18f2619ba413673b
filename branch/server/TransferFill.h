#pragma once
// What fills a transfer bill besides typed lines: at the head office the
// outstanding quantities of a branch's requisition, allocated over the
// storage and gift rooms; at a branch its slow-selling stock (batches that
// came in by confirmed transfers and sell little). Both only read: the
// window writes the lines into its grid and the bill is saved as typed lines.
//
// Also the tables of the confirmations of received transfers
// (`FdAcTransform`, `FdAcTransformdetail`), which the slow-seller list reads.
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <vector>

// One line for the transfer grid, in the drug's base unit, or in its smallest
// unit when the quantity is no whole number of base units.
struct TransferFillLine {
    QString mediId;        // drug code
    QString helpWord2;     // in-store code
    QString batchNo;
    QString mediName;
    QString classInfo;     // class, code-name
    QString unit;          // base unit, code-name
    QString unitId;        // base unit code
    QString spec;
    int batchSale = 0;     // > 0: the drug is kept by batch
    QString usefulDate;    // expiry "yyyy-MM-dd", empty when none
    QString fromStockId;   // issuing room code
    QString fromStock;     // issuing room, code-name
    QString toStock;       // receiving location, code-name; empty when none is known

    // Stock of the batch in the issuing room and the quantity of the line,
    // exactly in the line's unit and in the drug's smallest units. `perUnit`
    // is the smallest units in one line unit, for FlexGrid::setCellQty
    // (minQty, perUnit); zero when the drug has no usable packaging rule: the
    // window then shows `stock` and `quantity` as they are (setCellMoney).
    Money stock;
    Money stockMin;
    Money quantity;
    Money quantityMin;
    Money perUnit;

    Money costPrice;       // cost per base unit
    Money salePrice;       // sale price at the receiving store
    Money batchPrice;      // transfer price per line unit
};

// One row of the slow-seller list: a stock row (room, drug, batch) with stock
// above 0 whose drug and batch came in by confirmed transfers in the range.
struct SlowSeller {
    QString mediId;
    QString helpWord2;
    QString mediName;
    QString spec;
    QString factoryInfo;
    QString classInfo;
    QString unit;          // base unit, code-name
    QString unitId;        // base unit code
    QString batchNo;
    QDate usefulDate;      // null when none
    Money received;        // base units received in the range, all rooms together
    Money sold;            // base units sold since the start day, all rooms together
    Money stock;           // base units in this row
    Money stockMin;        // the same in smallest units
    Money perUnit;         // smallest units per base unit; zero: no usable rule
    Money costPrice;       // always 0
    Money salePrice;       // per base unit (the default unit's brought to it when
    Money batchPrice;      // the base unit has no price row), 0 when none
    QString stockId;
    QString room;          // stock room, code-name
};

namespace TransferFill {
// Registers the schema step of the confirmation tables and the procedure
// Lsp_BrowFdAcOrderForm (receiving store code): the requisitions received
// from that store, newest first, five columns: 请货单号, 请货日期, 操作员,
// 品种数 (number of drugs), 备注.
void registerAll();

// The lines of a transfer filled from requisition `requisitionNo` for the
// receiving store `toFd`. Per drug of the requisition (in drug-code order)
// the outstanding quantity in smallest units (requested less delivered; none
// or less: no line) is taken from the batches with stock in the rooms of type
// 2 and 3, whole batches until the rest fits into one. A line whose quantity
// is a whole number of base units is in the base unit, any other in the
// smallest unit (115 片 rather than 0.9583 盒). `fddb` and `jmdck` are the
// system parameters FDDB (0 nearest expiry first, 1 smallest batch first,
// 2 special room "9999" first; other values as 0) and JMDCK (1: a franchise
// store gets nothing from room "9999"); the window passes gSysPara's. Empty
// when nothing is outstanding or nothing is in stock. DbError on a failed read.
std::vector<TransferFillLine> fillFromRequisition(Connection &c, const QString &requisitionNo, const QString &toFd,
                                                  int fddb, int jmdck);

// The slow-seller list: confirmations checked and created from the start of
// `from` up to, not including, the start of `to`; sales of the counter from
// the start of `from` on. `threshold`: empty (after trimming) lists every
// row; otherwise its leading number (none: 0) keeps the rows sold less.
std::vector<SlowSeller> slowSellers(Connection &c, const QDate &from, const QDate &to, const QString &threshold);

// The list's columns as the picker shows them: caption and kind.
enum class ColumnKind { Text, Number, Date };
struct ListColumn {
    QString caption;
    ColumnKind kind;
};
// 药品编码, 店内码, 药品名称, 规格, 生产厂家, 类别, 单位, 批号, 有效期,
// 进货数量, 销售数量, 库存数量, 成本价, 零售价, 批发价, 货位号.
const QVector<ListColumn> &slowSellerColumns();
// The rows with those captions: texts, QDate (null when none) and Money values.
RowSet slowSellerRows(const std::vector<SlowSeller> &rows);
// The transfer line of a listed row: its whole stock, batch required, no
// receiving location (the save asks for it).
TransferFillLine toFillLine(const SlowSeller &row);
}
