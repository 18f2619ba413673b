#pragma once
// The grouped print-outs of the loss and overflow reports (kinds 40, 49 by
// room; 400, 48 by bill): the range's lines read afresh, one group per room
// or bill with its subtotal "小计金额：(元)" and the total "合计金额：(元)".
namespace LossKindsPrint {
// Sets the kinds' print hooks (at start-up).
void registerHooks();
}
