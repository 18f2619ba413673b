/*
 * Finds the member for a sale from typed text and shows the points that member can exchange for
 * gifts. Typed text goes through findMembers; a single match is written straight to the code box
 * and points label, while several matches go to a list from which grdHy_Take picks one. The chosen
 * member lives in the window's widgets: the code box holds code and name, and the label's Tag
 * property holds the bare points that the gift list later reads. Member and gift lists share one
 * grid, so the kind last shown is remembered. Member searches need OpenHyConn to have succeeded
 * first.
 */
#include "SaleMembers.h"

#include "BaseInfoEditor.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "MessageService.h"
#include "Money.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QLabel>
#include <QLineEdit>
#include <utility>

namespace {
// Must match, character for character, the text the CASE expression in findMembers produces,
// because stopped cards are recognised by comparing this string.
const QString Stopped = QStringLiteral("1-停止使用");


// Points are counted whole: shown as the number they are ("0", "160").
QString pointsText(const QVariant &v)
{
    // Columns passed through withMoney arrive as Money and need its own plain formatting; other
    // values are shown as trimmed text.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlainString();
    return v.toString().trimmed();
}

// The first non-null value decides for the whole column. A column with no rows or only nulls
// counts as not a date and ends up left-aligned.
bool isDateValue(const RowSet &rs, int field)
{
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant &v = rs.row(r).at(field);
        if (!v.isNull() && v.isValid())
            return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
    }
    return false;
}

// The shared part of both list layouts; `width` gives a column's width from
// its header.
void layoutList(FlexGrid *grid, const RowSet &rs, const std::function<int(const QString &)> &width)
{
    if (!grid)
        return;
    grid->setTextMatrix(0, 0, QStringLiteral("序号"));
    grid->setColWidth(0, 600);
    static const QStringList hidden{QStringLiteral("UNITNAME"), QStringLiteral("CLSNAME"), QStringLiteral("FACNAME"),
                                    QStringLiteral("FROMSTOCKID"), QStringLiteral("TOSTOCKID"), QStringLiteral("UNITID")};
    for (int k = 0; k < rs.columns().size(); ++k) {
        // Grid column 0 holds the row number, so field k sits in column k + 1. grdHy_Take depends
        // on this shift.
        const int c = k + 1;
        const QString name = rs.columns().at(k);
        grid->setTextMatrix(0, c, name);
        if (IsNumericField(rs, k))
            grid->setColAlignment(c, 7);
        else if (isDateValue(rs, k))
            grid->setColAlignment(c, 4);
        else
            grid->setColAlignment(c, 1);
        // Zero width hides a column but keeps its text in the grid. Names are upper-cased first,
        // so the case in which the database returns them does not matter.
        if (hidden.contains(name.toUpper()) || name.left(3) == QStringLiteral("助记符"))
            grid->setColWidth(c, 0);
        else
            grid->setColWidth(c, width(name));
    }
}
}

SaleMembers::SaleMembers(SaleMemberHost host) : m_host(std::move(host)) {}

// The field order of this SELECT is a contract: takeRow reads fields 0 to 2 by position, and
// grdHy_Take reads the same fields one column further right, with the status in column 6.
RowSet SaleMembers::findMembers(const QString &text, bool withCard)
{
    // Matched without regard to case on both engines; wildcards typed by the
    // cashier match only themselves.
    const QString pattern = QStringLiteral("%") + Dialect::likeEscape(text.toUpper()) + QStringLiteral("%");
    QString sql = QStringLiteral(
        "SELECT HyID AS \"会员编号\", HyName AS \"会员姓名\", HyJf AS \"会员积分\", HyXfMoney AS \"剩余金额\", "
        "TelePhone AS \"联系电话\"");
    // The status comes with both queries: a stopped card is never taken.
    sql += QStringLiteral(", CASE WHEN UsingFlag = '0' THEN '0-正在使用' WHEN UsingFlag = '1' THEN '1-停止使用' END AS \"状态\"");
    sql += QStringLiteral(" FROM HyInfo WHERE UPPER(HyID) LIKE ? ESCAPE '!' OR UPPER(HyName) LIKE ? ESCAPE '!' "
                          "OR UPPER(COALESCE(TelePhone, '')) LIKE ? ESCAPE '!'");
    QVariantList args{pattern, pattern, pattern};
    // The fourth placeholder and its argument are added together, since the number of question
    // marks must equal the number of arguments.
    if (withCard) {
        sql += QStringLiteral(" OR UPPER(COALESCE(CardId, '')) LIKE ? ESCAPE '!'");
        args << pattern;
    }
    sql += QStringLiteral(" ORDER BY HyID");
    // Points and money show and sum as numbers.
    return gHyConn().query(sql, args).withMoney({QStringLiteral("会员积分"), QStringLiteral("剩余金额")});
}

void SaleMembers::focusGrid()
{
    if (m_host.focusSaleGrid)
        m_host.focusSaleGrid();
}

void SaleMembers::noConnection()
{
    Msg::box(QStringLiteral("远程连接服务器时失败，不能使用会员！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
    m_host.TxtHyCode->clear();
}

// Tests row 0 only, so callers rule out an empty result first. On true the message has been shown
// and focus is back in the code box, and the caller must return without taking the member.
bool SaleMembers::stopped(const RowSet &rs)
{
    if (rs.text(0, QStringLiteral("状态")).trimmed() != Stopped)
        return false;
    Msg::info(QStringLiteral("此会员卡应经停用！"));
    m_host.TxtHyCode->setFocus();
    return true;
}

void SaleMembers::takeRow(const RowSet &rs, int row)
{
    const QString points = pointsText(rs.value(row, 2));
    m_host.TxtHyCode->setText(rs.value(row, 0).toString().trimmed() + QStringLiteral("-")
                              + rs.value(row, 1).toString().trimmed());
    m_host.LblHyJf->setText(QStringLiteral("积分：") + points + QStringLiteral("分"));
    // The label text wraps the number in words, so the bare points are kept in Tag, where
    // CmdZp_Click can parse them.
    m_host.LblHyJf->setProperty("Tag", points);
}

// Both callers search again as soon as this returns, so they rely on ShowFormModal blocking until
// the card window closes. Returns false, with nothing shown, when the registered window is not a
// BaseInfoEditor.
bool SaleMembers::openNewCard(const QString &code)
{
    QWidget *w = WindowRegistry::instance(QStringLiteral("FrmHyAdd"));
    auto *card = dynamic_cast<BaseInfoEditor *>(w);
    if (!card)
        return false;
    card->InitForm(QString());
    // The code is filled in after InitForm, so the form's initialisation cannot overwrite it.
    if (auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtGHSInfo0")))
        box->setText(code);
    ShowFormModal(w);
    return true;
}

void SaleMembers::showList(const RowSet &rs, List kind)
{
    FlexGrid *grid = m_host.grdHy;
    // Remembered so that grdHy_Take can ignore the gift list, which uses the same grid.
    m_list = kind;
    grid->show();
    grid->raise();
    SetGridStyle(grid);
    FillGridByRs(grid, rs);
    SetRowNo(grid, false);   // the last row keeps "合计"
    if (kind == List::Members)
        LayoutHyGrid(grid, rs);
    else
        LayoutZpGrid(grid, rs);
}

void SaleMembers::TxtHyCode_Enter()
{
    const QString t = m_host.TxtHyCode->text().trimmed();
    if (t.isEmpty()) {
        focusGrid();
        return;
    }
    if (!OpenHyConn()) {
        noConnection();
        return;
    }
    try {
        RowSet rs = findMembers(t, true);
        // With several matches nothing is taken yet; grdHy_Take finishes the job and checks the
        // status of the row picked.
        if (rs.count() > 1) {
            showList(rs, List::Members);
            m_host.grdHy->setRow(1);
            m_host.grdHy->setCol(1);
            m_host.grdHy->setFocus();
            return;
        }
        if (rs.count() == 1 && rs.text(0, QStringLiteral("状态")).trimmed() == Stopped) {
            Msg::info(QStringLiteral("此会员卡应经停用！"));
            m_host.TxtHyCode->setFocus();
            return;
        }
        if (rs.isEmpty()) {
            if (Msg::box(QStringLiteral("会员编号不存在,是否新建此会员？"), Msg::YesNo, Msg::Information,
                         QStringLiteral("会员错误提示"))
                != Msg::AnsYes) {
                m_host.TxtHyCode->clear();
                m_host.TxtHyCode->setFocus();
                return;
            }
            openNewCard(t);
            // This second search, not openNewCard's result, tells whether the member now exists.
            // If none is found, the typed text stays in the box for another try.
            rs = findMembers(t, false);
            if (rs.isEmpty()) {
                m_host.TxtHyCode->setFocus();
                return;
            }
            if (stopped(rs))
                return;
        }
        takeRow(rs, 0);
        focusGrid();
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
}

void SaleMembers::TxtHyCode_Validate()
{
    if (m_host.TxtHyCode->text().trimmed().isEmpty())
        m_host.LblHyJf->setProperty("Tag", QString());
}

void SaleMembers::grdHy_Take()
{
    FlexGrid *grid = m_host.grdHy;
    // Only a member row is taken: not the totals row, not the gift list.
    if (m_list != List::Members || grid->isHidden())
        return;
    const int r = grid->row();
    // Row 0 is the header, and a row without a code in column 1 is not a member.
    if (r < 1 || r >= grid->rows() || grid->textMatrix(r, 1).trimmed().isEmpty())
        return;
    if (grid->textMatrix(r, 6).trimmed() != Stopped) {
        // Column 3 is the points field, index 2 in the query. It is written in the same plain form
        // takeRow uses, so Tag reads alike by either route.
        const QString points = grid->cellMoney(r, 3).toPlainString();
        m_host.TxtHyCode->setText(grid->textMatrix(r, 1).trimmed() + QStringLiteral("-")
                                  + grid->textMatrix(r, 2).trimmed());
        m_host.LblHyJf->setText(QStringLiteral("积分：") + points + QStringLiteral("分"));
        m_host.LblHyJf->setProperty("Tag", points);
        grid->hide();
        focusGrid();
    } else {
        Msg::info(QStringLiteral("此会员卡应经停用！"));
        grid->hide();
        m_host.TxtHyCode->setFocus();
    }
}

void SaleMembers::CmdNewHy_Click()
{
    m_host.grdHy->hide();
    if (!OpenHyConn()) {
        noConnection();
        return;
    }
    openNewCard(m_host.TxtHyCode->text().trimmed());
    // The box is read again after the card window closes. When it is empty there is nothing to
    // look up, and focus simply goes to the sale grid.
    const QString t = m_host.TxtHyCode->text().trimmed();
    if (!t.isEmpty()) {
        try {
            const RowSet rs = findMembers(t, false);
            if (rs.isEmpty()) {
                m_host.TxtHyCode->setFocus();
                return;
            }
            if (stopped(rs))
                return;
            takeRow(rs, 0);
        } catch (const DbError &e) {
            Msg::error(e.text());
            return;
        }
    }
    focusGrid();
}

void SaleMembers::CmdZp_Click()
{
    if (m_host.TxtHyCode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请输入会员卡号！"));
        return;
    }
    const QString tag = m_host.LblHyJf->property("Tag").toString().trimmed();
    // A missing or unreadable Tag counts as zero points. With a Tag of "160", a gift costing 160
    // is listed and one costing 161 is not.
    const Money points = tag.isEmpty() ? Money() : Money::parse(tag).value_or(Money());
    try {
        const RowSet rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT * FROM VbrowHyZp WHERE 兑换积分 <= ?"), {points.toStored()});
        showList(rs.withMoney({QStringLiteral("数量"), QStringLiteral("兑换积分")}), List::Gifts);
    } catch (const DbError &e) {
        Msg::error(e.text());
    }
}

// showList leaves focus on the button for gifts, so the list stays open until the button loses
// focus.
void SaleMembers::CmdZp_LostFocus()
{
    m_host.grdHy->hide();
}

// Headers are matched by the text they contain, and the first match wins. The status column
// matches none, so its width is 200 for each byte GetByteLen counts.
void SaleMembers::LayoutHyGrid(FlexGrid *grid, const RowSet &rs)
{
    layoutList(grid, rs, [](const QString &name) {
        for (const char *n : {"会员编号", "会员姓名", "会员积分", "剩余金额"})
            if (name.contains(QString::fromUtf8(n)))
                return 1000;
        if (name.contains(QStringLiteral("联系电话")))
            return 1300;
        return 200 * GetByteLen(name);
    });
}

// The query selects every column of the view, so widths go by header text and not by position;
// hidden columns never reach this function.
void SaleMembers::LayoutZpGrid(FlexGrid *grid, const RowSet &rs)
{
    layoutList(grid, rs, [](const QString &name) {
        if (name.contains(QStringLiteral("库房编码")))
            return 1000;
        if (name.contains(QStringLiteral("库房名称")))
            return 800;
        if (name.contains(QStringLiteral("赠品编码")) || name.contains(QStringLiteral("赠品名称")))
            return 1000;
        if (name.contains(QStringLiteral("单位")) || name.contains(QStringLiteral("数量")))
            return 800;
        if (name.contains(QStringLiteral("兑换积分")))
            return 1000;
        return 200 * GetByteLen(name);
    });
}
