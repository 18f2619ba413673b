// The stored layouts of the requisition print-outs: the bill, the shortage
// list and the head office's plan.
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "RequisitionServer.h"

namespace {
void seedLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("请货管理报表"),
                                       {{"药品编码", 1134, "左", "Y"}, {"店内码", 1134, "左", "Y"}, {"药品名称", 2268, "左", "Y"},
                                        {"单位", 567, "中", "Y"},      {"规格", 1134, "左", "Y"},    {"生产厂家", 1701, "左", "Y"},
                                        {"零售价", 851, "右", "Y"},    {"请货数量", 851, "右", "S"}, {"库存数量", 1134, "右", "Y"}});
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("缺货药品管理报表"),
                                       {{"药品编码", 1134, "左", "Y"}, {"店内码", 1134, "左", "Y"},   {"药品名称", 2268, "左", "Y"},
                                        {"单位", 567, "中", "Y"},      {"规格", 1134, "左", "Y"},      {"生产厂家", 1701, "左", "Y"},
                                        {"零售价", 851, "右", "Y"},    {"库存数量", 851, "右", "Y"},   {"销售数量", 851, "右", "Y"},
                                        {"每天平均销量", 1134, "右", "Y"}, {"可出库天数", 1134, "右", "Y"}, {"请货数量", 851, "右", "S"}});
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("缺货药品订货报表"),
                                       {{"药品编码", 1134, "左", "Y"}, {"店内码", 1134, "左", "Y"},   {"药品名称", 2268, "左", "Y"},
                                        {"单位", 567, "中", "Y"},      {"规格", 1134, "左", "Y"},      {"生产厂家", 1701, "左", "Y"},
                                        {"订货单价", 851, "右", "Y"},  {"库存数量", 851, "右", "Y"},   {"请货数量", 851, "右", "Y"},
                                        {"订货数量", 851, "右", "Y"},  {"订货金额", 1134, "右", "S"}});
}
}

namespace RequisitionServer {
void registerPrints()
{
    // Step 3 went to the views first (the same number twice keeps the first):
    // the layouts come with a step of their own.
    Migrations::add(QStringLiteral("requisitions"), 6, seedLayouts);
}
}
