#pragma once
// The print-out of a sale-price change bill: one group per drug class of the
// bill with the bill's lines of that class, laid out by the layout engine
// under "调售价单据报表".
#include "RptModel.h"

#include <QDate>
#include <functional>

class QWidget;

namespace ChangePricePrint {
struct Header {
    QString title;      // the window's title label
    QString formNo;
    QDate createDate;
    QString store;      // "全部分店" or the store's name
    QString operId;
};
// The bound report; database errors are raised (DbError).
Rpt::Report bill(const Header &h);
// Shows the report in the preview window; tests put their own hook here.
void show(const Rpt::Report &report, QWidget *parent);
extern std::function<void(const Rpt::Report &)> onShow;
}
