#include "SaleMembers.h"

#include <utility>

SaleMembers::SaleMembers(SaleMemberHost host) : m_host(std::move(host)) {}
void SaleMembers::TxtHyCode_Enter() {}
void SaleMembers::TxtHyCode_Validate() {}
void SaleMembers::grdHy_Take() {}
void SaleMembers::CmdNewHy_Click() {}
void SaleMembers::CmdZp_Click() {}
void SaleMembers::CmdZp_LostFocus() {}
void SaleMembers::LayoutHyGrid(FlexGrid *, const RowSet &) {}
void SaleMembers::LayoutZpGrid(FlexGrid *, const RowSet &) {}
