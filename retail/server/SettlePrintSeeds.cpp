#include "SettlePrintSeeds.h"

#include "Migrations.h"
#include "PrintLayoutServer.h"

namespace {
// "收款员日结算报表" (the cashier's and the day report) and "日结算变动报表"
// (the stock change report): their columns, in print order.
void seedSettleLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("收款员日结算报表"),
                                       {{"项目名称", 3000, "左", "Y"}, {"金额", 1800, "右", "S"}, {"备注", 2000, "左", "Y"}});
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("日结算变动报表"),
        {{"货位名称", 1000, "左", "Y"}, {"店内码", 800, "左", "Y"}, {"药品编码", 1000, "左", "Y"},
         {"药品名称", 1800, "左", "Y"}, {"规格", 1000, "左", "Y"}, {"生产厂家", 1600, "左", "Y"},
         {"单位", 500, "中", "Y"}, {"销售价", 800, "右", "Y"}, {"库存数量", 900, "右", "Y"},
         {"销售数量", 900, "右", "Y"}, {"赠品数量", 900, "右", "Y"}, {"销售金额", 1000, "右", "S"}});
}
}

void SettlePrintSeeds::registerAll()
{
    Migrations::add(QStringLiteral("settleprint"), 1, seedSettleLayouts);
}
