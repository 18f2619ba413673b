/*
 * Hands two seeding functions to Migrations under one name; each, once called with a Connection,
 * writes one bill's print columns through PrintLayoutServer.
 */
#include "RetailPrintSeeds.h"

#include "Migrations.h"
#include "PrintLayoutServer.h"

namespace {
// "药品零售单": the columns of the sheet print-out, in print order.
void seedRetailBillLayout(Connection &c)
{
    // Row order is print order, so a column moved here moves on the sheet.
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("药品零售单"),
        {{"药品编码", 1000, "左", "Y"}, {"药品名称", 2000, "左", "Y"}, {"规格", 1100, "左", "Y"},
         {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"售价", 800, "右", "Y"},
         {"数量", 700, "右", "Y"}, {"折扣率", 700, "右", "Y"}, {"金额", 900, "右", "S"},
         {"生产厂商", 1800, "左", "N"}, {"自定义编码", 1000, "左", "N"}, {"药品效期", 1000, "中", "N"},
         {"销售员", 800, "左", "N"}, {"监管码", 1400, "左", "N"}});
}

// "药品零退单": the columns of the return bill print-out, in print order.
void seedReturnBillLayout(Connection &c)
{
    // Headings differ from the sale sheet's (单价 for 售价, 小计金额 for 金额) and there is no 折扣率, so the
    // two lists are kept separately.
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("药品零退单"),
        {{"药品编码", 1000, "左", "Y"}, {"药品名称", 2000, "左", "Y"}, {"规格", 1100, "左", "Y"},
         {"单位", 500, "中", "Y"}, {"批号", 1000, "左", "Y"}, {"单价", 800, "右", "Y"},
         {"数量", 700, "右", "Y"}, {"小计金额", 900, "右", "S"}, {"生产厂商", 1800, "左", "N"},
         {"CustomID", 600, "左", "N"}});
}
}

void RetailPrintSeeds::registerAll()
{
    // Both steps share the name "retailprint", so the number alone tells them apart.
    Migrations::add(QStringLiteral("retailprint"), 1, seedRetailBillLayout);
    Migrations::add(QStringLiteral("retailprint"), 2, seedReturnBillLayout);
}
