#pragma once
// The head office's requisition report and the external purchase plan taken
// from it.
//
// VBrowFdQhReport lists every line of the checked requisitions the branches
// sent (their copies FdAcOrderForm / FdAcOrderFormDetail) once, with the
// line's shortage state, the supplier and price of the drug's last checked
// receipt up to the line's time, the drug's sales at the branches last calendar month and its latest price
// enquiry. Quantities and prices are stored counts of ten-thousandths.
//
// WcJHdetail holds the plan lines, one per summary date and drug, `flag` 1
// not yet reported, 2 reported; VbrowQhHz shows them as the plan grid does.
// Every statement here binds its values.
#include "Connection.h"
#include "RowSet.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Money;

namespace FdQhReportServer {
// Registers the views, the plan table, hsp_WcJHdetailAdd and the layout rows
// of "分店请货报表".
void registerAll();

// The columns of VBrowFdQhReport that hold stored counts.
QStringList moneyColumns();
// The columns of VbrowQhHz that hold stored counts.
QStringList planMoneyColumns();

// The plan states as VbrowQhHz shows them.
QString stateText(int flag);

// One plan line as the plan grid holds it.
struct PlanLine {
    QString creatdate;   // the summary date, "yyyy-MM-dd"
    QString mediid;
    QString helpword2;
    QString mediname;
    QString spec;
    QString factory;
    QString unit;
    QString ghs;
    QString linkman;
    QString telephone;
    QVariant quantity;   // Money
    QVariant jhprice;    // Money
    QVariant saleprice;  // Money
};

// The first line of `lines` already stored for its summary date; -1 when none.
int firstStored(Connection &c, const QVector<PlanLine> &lines);
// Stores the lines through hsp_WcJHdetailAdd in one transaction: all or none.
// Throws DbError.
void savePlan(Connection &c, const QVector<PlanLine> &lines);
// After a save whose COMMIT failed: whether its lines are stored, asked on
// the connection opened again (the lines went in together, so the first one
// tells).
CommitOutcome settleFailedSave(Connection &c, const QVector<PlanLine> &lines);
// Plan lines of a summary date: option 0 every line, 1 not yet reported, 2
// reported. Throws DbError.
RowSet browsePlan(Connection &c, const QString &date, int option);
// Deletes the plan lines of a summary date by the option, in one
// transaction; the number deleted. Throws DbError.
int clearPlan(Connection &c, const QString &date, int option);
// Sets the state of one stored plan line; the number of lines changed (0 when
// the line is not stored). Throws DbError.
int setPlanFlag(Connection &c, const QString &date, const QString &mediid, int flag);
}
