#pragma once
// The member row of the retail sale window: member lookup on the member
// connection, the member list and the points-gift list in the pop-up grid,
// a new member card. The window owns the controls.
//
// The chosen member: TxtHyCode holds code + "-" + name; LblHyJf shows
// "积分：" + points + "分" and keeps the points in its "Tag" property (an empty
// Tag: no member for the member-day discount).
#include <QString>
#include <functional>

class FlexGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class RowSet;

struct SaleMemberHost {
    QLineEdit *TxtHyCode = nullptr;
    QLabel *LblHyJf = nullptr;
    FlexGrid *grdHy = nullptr;           // the pop-up list, hidden at start
    std::function<void()> focusSaleGrid; // grid current column 1, focus on the sale grid
};

class SaleMembers {
public:
    explicit SaleMembers(SaleMemberHost host);

    void TxtHyCode_Enter();      // member lookup
    void TxtHyCode_Validate();   // empty text empties the points Tag
    void grdHy_Take();           // DblClick / Enter on the member list
    void CmdNewHy_Click();
    void CmdZp_Click();
    void CmdZp_LostFocus();      // hides the list

    static void LayoutHyGrid(FlexGrid *grid, const RowSet &rs);
    static void LayoutZpGrid(FlexGrid *grid, const RowSet &rs);

    // Members whose id, name, telephone or (with withCard) card number holds
    // the text anywhere, the text matched literally. Amounts come as Money.
    // Throws DbError.
    static RowSet findMembers(const QString &text, bool withCard);

private:
    enum class List { None, Members, Gifts };
    void takeRow(const RowSet &rs, int row);
    // The first row is a stopped card: says so and keeps the focus on the code box.
    bool stopped(const RowSet &rs);
    // Opens the member card window for a new card with the typed code; true
    // when the window could be opened.
    bool openNewCard(const QString &code);
    void showList(const RowSet &rs, List kind);
    void focusGrid();
    void noConnection();

    SaleMemberHost m_host;
    List m_list = List::None;
};
