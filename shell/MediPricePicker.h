#pragma once
// The purchase-price popup as its callers see it: registered as
// "FrmMediPrice", it takes the purchase history of one drug and unit (the rows
// of Lsp_ShowMediJhPrice: 药品名称, 规格, 生产批号, 生产厂商, 供货商, 联系人,
// 联系电话, 进货时间, 进货价格, 进货数量, 传真) and hands back the past
// purchase the user picks. The caller writes the pick into its own window.
#include "RowSet.h"

#include <QString>

struct MediPricePick {
    QString price;      // 进货价格
    QString quantity;   // 进货数量
    QString supplier;   // 供货商, as the history shows it
    QString contact;    // "联系人：" name, two blanks, "联系电话：" number
};

class MediPricePicker {
public:
    virtual ~MediPricePicker() = default;
    // Shows the history modally under the caption. True with `pick` filled
    // when the user picked a row; false (pick untouched) after a cancel or
    // with an empty history.
    virtual bool PickPrice(const QString &caption, const RowSet &history, MediPricePick &pick) = 0;
};
