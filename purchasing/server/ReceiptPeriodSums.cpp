// The checked receipts' lines summed by month and by year, per drug and unit
// (table JHPeriodSum): the count of lines, the quantity and the amount by the
// one line-amount rule, dated by the header's CreateDate.
#include "Migrations.h"
#include "MoneySql.h"
#include "PeriodSums.h"
#include "ReceiptServer.h"

PeriodSums::Family ReceiptServer::periodSums()
{
    return {.table = QStringLiteral("JHPeriodSum"),
            .prefix = QStringLiteral("jhsum"),
            .head = QStringLiteral("JHForm"),
            .headKey = QStringLiteral("JHFormNO"),
            .date = QStringLiteral("CreateDate"),
            .lines = QStringLiteral("JHFormDetail"),
            .lineKey = QStringLiteral("JHFormNo"),
            .inputs = {QStringLiteral("JHPrice"), QStringLiteral("Quantity")},
            .values = {{QStringLiteral("Quantity"), QStringLiteral("S.Quantity")},
                       {QStringLiteral("Amount"), MoneySql::lineAmount(QStringLiteral("S.JHPrice"), QStringLiteral("S.Quantity"))}}};
}

void ReceiptServer::registerPeriodSums()
{
    Migrations::add(QStringLiteral("receiptsums"), 1, [](Connection &c) { PeriodSums::create(c, periodSums()); });
}
