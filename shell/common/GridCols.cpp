#include "GridCols.h"

namespace {
std::array<GridColInfo, 44> standardCols();
}

// Filled from the start, so a window opened without the start-up (tests,
// tools) lays out the same columns; LoadGridColInfo fills it again.
std::array<GridColInfo, 44> gGridCols = standardCols();

void LoadGridColInfo()
{
    gGridCols = standardCols();
}

namespace {
std::array<GridColInfo, 44> standardCols()
{
    constexpr int L = 1, C = 4, R = 7;
    struct E {
        const char *caption;
        int width;
        int align;
    };
    static const E table[43] = {
        {"序号", 460, C},      {"药品编码", 1000, L}, {"药品名称", 1500, L}, {"药品批号", 1200, L},
        {"规格", 1000, L},     {"单位", 800, L},      {"药品类别", 1500, L}, {"生产厂家", 1500, L},
        {"供货商", 1500, L},   {"数量", 800, R},      {"零售价", 1200, R},   {"批发价", 800, R},
        {"订货单价", 800, R},  {"进货单价", 1200, R}, {"退货单价", 1200, R}, {"成本价", 1200, R},
        {"销售金额", 1200, R}, {"订货金额", 1200, R}, {"进货金额", 1200, R}, {"退货金额", 1200, R},
        {"成本金额", 1200, R}, {"单据号", 1500, L},   {"日期", 1300, C},     {"操作员", 1300, L},
        {"复核员", 1300, L},   {"库房", 1200, L},     {"隐藏列", 0, L},      {"备注", 1500, L},
        {"折扣", 1000, C},
        // Stock quantities have always been left-aligned in the lists.
        {"库存数量", 1000, L},
        {"质量状况", 1500, C}, {"验收结论", 1500, C}, {"货位编号", 1100, L}, {"销售员", 1500, L},
        {"转换规则", 1500, L}, {"旧成本价", 1500, R}, {"新成本价", 1500, R}, {"项目名称", 2600, C},
        {"金额", 1700, R},     {"业务员", 1500, L},   {"身份证", 2500, L},   {"委托书", 2000, L},
        {"电话", 2500, L},
    };
    std::array<GridColInfo, 44> cols;
    for (int i = 0; i < 43; ++i)
        cols[i + 1] = GridColInfo{QString::fromUtf8(table[i].caption), table[i].width, table[i].align};
    return cols;
}
}
