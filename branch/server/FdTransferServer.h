#pragma once
// Transfers from this store to a branch or franchise store: the bill's tables
// (and the head office's copies of the transfers made out to it), its header
// and line writers, the check that takes the goods out of stock and books the
// delivered quantities of the requisition it was filled from, the void that
// puts a checked transfer back, and the reads of the transfer window.
//
// Tables:
//  * FdTransForm / FdTransFormDetail: the store's own transfers;
//  * FdTransFormByFd / FdTransFormByFdDetail: at the head office, the
//    transfers branches made out to it as the branch exchange brings them
//    (same columns in the same order: the exchange copies rows by position).
// A line keeps its quantity in its own unit and in smallest, base and largest
// units (MinConvert, BaseConvert, MaxConvert), and its amounts at sale,
// transfer and cost price (Money::lineAmount); the header's DcMoney is the sum
// of the stored transfer amounts. `ZfFlag` 1 marks a voided bill (with the
// voiding user and time). `FdCheckFlag` "1": the receiving store confirmed
// it; `SendFlag` "1": the exchange has sent it on. `AcMark` (with
// `AcMarkDate`): the receiving store's token while it books the goods and
// the outcome is not yet written back; such a transfer cannot be voided.
// `Remark`: the bill's remark (`Memo` holds the requisition number).
//
// Procedures: hsp_FdTransFormAdd, hsp_FDTransFormDetailAdd,
// hsp_FDTransFormCheck, hsp_FDTransFormZfCheck, Lsp_BrowFDTransForm.
// Commands: FdTransFormAdd, FDTransFormDetailAdd, FDTransFormCheck,
// SelFdTransForm, SelFdTransFormDetail.
#include <QString>

namespace FdTransferServer {
// The bill kind of a transfer to a store, as its numbers are drawn ("FD").
constexpr int FormKind = 25;

void registerAll();
void registerSchema();
void registerCommands();

// The refusal of a void while the receiving store may have booked the goods.
QString beingReceivedText(const QString &formNo);
// The refusal of a void of a bill voided already.
QString alreadyVoidedText(const QString &formNo);
}
