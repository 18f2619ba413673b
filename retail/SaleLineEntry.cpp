#include "SaleLineEntry.h"

#include <utility>

SaleLineEntry::SaleLineEntry(SaleLineHost host) : m_host(std::move(host)) {}
void SaleLineEntry::StartCellEdit(short) {}
void SaleLineEntry::FinishInput(QString &, int, int) {}
void SaleLineEntry::ToggleGift() {}
void SaleLineEntry::RefreshStatusBar() {}
void SaleLineEntry::LineAmount(FlexGrid *, int, int) {}
