/*
 * A typed text is normalised, used to fetch candidate rows through searchPage, and narrowed to one
 * drug by the shared frmSelHelpWord picker or, in the catalogue lookup, directly when a single row
 * matches. An empty result leads to a yes/no offer to open the drug catalogue; whatever the
 * answer, the lookup fails and the user has to search again. OrderLineMedi builds on MediInfoTest
 * and FindSameMedi to add the refusals of an order line.
 */
#include "MediLookup.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "MessageService.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"

// Only ASCII digits pass the range test: "１２a" normalises to "12a" and is a code, while an
// Arabic-Indic digit, which NFKC leaves alone, is not. The empty test comes first since at(0)
// needs a character.
bool IsMediCodeText(const QString &text)
{
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    return !t.isEmpty() && t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9');
}

namespace {
QString procedureOfKind(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("sp_SaleSelMediInfoBySale");
    case 1: return QStringLiteral("sp_SaleSelMediInfoByBs");
    case 2: return QStringLiteral("sp_SaleSelMediInfoByStock");
    default: return QStringLiteral("sp_SaleSelMediInfo");
    }
}

// Full-width digits and letters typed on another input mode read as ASCII
// ("２０００１" is the code 20001); a blank text looks nothing up.
bool prepareText(QString &text)
{
    // The caller's own string is rewritten, even when the answer is false. Outer blanks stay in
    // it, as only the test trims: " ２０ " becomes " 20 ".
    text = text.normalized(QString::NormalizationForm_KC);
    return !text.trimmed().isEmpty();
}

// Nothing matched: offer the drug catalogue to whoever may open it from the menu.
void offerNewMedi(const QString &text)
{
    if (!frmMain::exists())
        return;
    const QString item = QStringLiteral("mnuBaseInfoMediInfo");
    const frmMain *m = frmMain::instance();
    if (!m->isItemEnabled(item) || !m->isItemVisible(item))
        return;
    const int answer = Msg::box(QStringLiteral("不存在药品编码为‘") + text.trimmed()
                                    + QStringLiteral("’的药品,是否添加新药品？"),
                                Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"));
    if (answer == Msg::AnsYes)
        WindowRegistry::openModal(QStringLiteral("frmMediInfo"));
}
}

bool SearchMedi(QString &text, RowSet &rs, const QString &stockId, int kind,
                const std::function<Money(const QString &mediId)> &wholesalePrice)
{
    if (!prepareText(text))
        return false;
    const QString procedure = procedureOfKind(kind);
    // Candidates go into a local set, so `rs` keeps its old content when nothing matches or the
    // picker returns false.
    RowSet found = frmSelHelpWord::searchPage(procedure, text, stockId);
    if (found.isEmpty()) {
        offerNewMedi(text);
        return false;
    }
    if (!frmSelHelpWord::instance().SelMediInfo(text, found, stockId, false, false, {procedure, false, wholesalePrice}))
        return false;
    rs = std::move(found);
    return true;
}

bool SearchZpMedi(QString &text, RowSet &rs, const QString &stockId)
{
    if (!prepareText(text))
        return false;
    const QString procedure = QStringLiteral("sp_SaleZpSelMediInfo");
    RowSet found = frmSelHelpWord::searchPage(procedure, text, stockId);
    if (found.isEmpty()) {
        offerNewMedi(text);
        return false;
    }
    // The chosen drug and room are read from the fields of this shared picker, so the second read
    // must follow SelMediInfo directly. `found` only feeds the picker and is then dropped.
    frmSelHelpWord &picker = frmSelHelpWord::instance();
    if (!picker.SelMediInfo(text, found, stockId, false, false, {procedure, true}))
        return false;
    // The chosen room's gift stock (second argument 1).
    rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_SelectMediInfo"),
                          QVariantList{picker.MediId.trimmed(), 1, picker.StockId.trimmed()})
             .rows;
    return true;
}

bool FindSameMedi(int mode, FlexGrid *grid, const QString &value1, int col1, const QString &value2, int col2,
                  const QString &value3, int col3)
{
    if (!grid || mode < 1 || mode > 3)
        return false;
    const QString v1 = value1.trimmed();
    const QString v2 = value2.trimmed();
    const QString v3 = value3.trimmed();
    const int current = grid->row();
    for (int r = 1; r < grid->rows(); ++r) {
        if (r == current)
            continue;
        // Blank equals blank here: an empty `value1` matches a row whose cell is still empty.
        if (grid->textMatrix(r, col1).trimmed() != v1)
            continue;
        // The tests add up with the mode: in mode 2, looking for 20001 and 盒 passes over a row
        // with 20001 and 瓶. Columns the mode does not use are not read.
        if (mode >= 2 && grid->textMatrix(r, col2).trimmed() != v2)
            continue;
        if (mode == 3 && grid->textMatrix(r, col3).trimmed() != v3)
            continue;
        QString text = grid->textMatrix(0, col1) + QStringLiteral("为‘") + value1;
        if (mode == 1) {
            text += QStringLiteral("’的药品已存在，请重新输入！！");
        } else {
            text += QStringLiteral("’ ") + grid->textMatrix(0, col2) + QStringLiteral("为‘") + value2;
            if (mode == 3)
                text += QStringLiteral("’ ") + grid->textMatrix(0, col3) + QStringLiteral("为‘") + value3;
            text += QStringLiteral("’的信息已存在，\n请重新输入！！");
        }
        Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("提示"));
        return true;
    }
    return false;
}

namespace {
// The whole catalogue, as the purchasing and price windows look drugs up.
const QString CatalogueLookup = QStringLiteral("Lsp_SelJhOrderMediInfo");
}

bool MediInfoTest(const QString &text, RowSet &rs, const QString &stockId, bool oneRecord)
{
    Q_UNUSED(stockId);
    Q_UNUSED(oneRecord);
    // Works on a copy, so unlike in SearchMedi the caller's text stays as typed.
    const QString typed = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (typed.isEmpty())
        return false;
    RowSet found = frmSelHelpWord::searchPage(CatalogueLookup, typed, QString());
    if (found.isEmpty()) {
        if (frmMain::exists()) {
            const QString item = QStringLiteral("mnuBaseInfoMediInfo");
            const frmMain *m = frmMain::instance();
            if (m->isItemEnabled(item) && m->isItemVisible(item)
                && Msg::box(QStringLiteral("不存在药品编码为‘") + typed + QStringLiteral("’的药品,是否添加新药品？"),
                            Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("提示"))
                       == Msg::AnsYes)
                WindowRegistry::openModal(QStringLiteral("frmMediInfo"));
        }
        return false;
    }
    // A single candidate needs no picker: its record is read by code, and false follows without a
    // message if that read gives no row.
    if (found.count() == 1) {
        const QString id = found.text(0, QStringLiteral("MediID")).trimmed();
        rs = DataEnv::instance().open(QStringLiteral("SelChosenMediInfo"), {id, id});
        return !rs.isEmpty();
    }
    if (!frmSelHelpWord::instance().SelMediInfo(typed, found, QString(), true, false, {CatalogueLookup, false}))
        return false;
    rs = std::move(found);
    return !rs.isEmpty();
}

QStringList MediUnitNames(const QString &mediId)
{
    QStringList units;
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitByMediID"), {mediId});
    for (int i = 0; i < rs.count(); ++i)
        units << rs.text(i, QStringLiteral("Unit"));
    return units;
}

bool OrderLineMedi(const QString &text, FlexGrid *grid, int row, int colMedi, RowSet &rs, QString &mediId)
{
    if (!MediInfoTest(text, rs))
        return false;
    // Row 0 exists because MediInfoTest returns true only with a non-empty `rs`. A null IsBind
    // converts to 0 and so does not count as a bundle.
    if (rs.value(0, QStringLiteral("IsBind")).toInt() == 1) {
        Msg::info(QStringLiteral("不能对捆绑药品进行订货！！"));
        return false;
    }
    const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
    // Retyping the code a line already holds skips the duplicate search and its message.
    // FindSameMedi leaves out the grid's current row, not `row`, so the two need to be the same.
    // On refusal `rs` is already filled, but `mediId` is untouched.
    if (grid->textMatrix(row, colMedi).trimmed() != medi && FindSameMedi(1, grid, medi, colMedi))
        return false;
    mediId = medi;
    return true;
}
