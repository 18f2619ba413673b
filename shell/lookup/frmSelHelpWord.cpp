/*
 * Shows a modal list of candidate drugs and hands the accepted one back as a record read again
 * from the database. Candidates go from takeCandidates into m_cand, through gridRow into cell
 * texts, and into the grid a page at a time as the user scrolls. A typed text replaces them
 * through TestMediID, after which IniHflx must run to rebuild the grid. m_rs changes its meaning
 * on the way: it holds the candidates after a search and a single drug's record after ReadRecord,
 * so paging works from m_cand. OK, Cancel and Esc end in finish, whose flags SelMediInfo reads to
 * decide what the caller gets.
 */
#include "frmSelHelpWord.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "Money.h"
#include "MessageService.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "modFunction.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::function<void(frmSelHelpWord &)> frmSelHelpWord::onShown;

namespace {
// Headers of the candidate columns 1 to 13 ("<" left, ">" right aligned).
const char *const kFormat =
    "|<编码   |<   店内码   |<药品名称         |<生产厂商         |<规格        |< 批号     "
    "|> 批发价|> 零售价|>  库存数量 ||< 货位编号 |<有效期     |<奖品积分      ";
constexpr int kShownCols = 14;   // the fixed column and the 13 candidate columns
// A grid column, counted after the row number in column 0; the same value is field 6 of a
// candidate record.
constexpr int kWholesaleCol = 7;

// Detail panel: caption and the grid column it shows.
const std::pair<const char *, int> kDetails[] = {
    {"药品编码", 1}, {"店内码", 2},  {"药品名称", 3}, {"生产厂家", 4},  {"规格", 5},      {"批号", 6},
    {"批发价", 7},   {"零售价", 8},  {"库存数量", 9}, {"转换规则", 10}, {"货位编号", 11}, {"有效期", 12},
};

// Stored counts of 1/10000 shown as plain numbers: prices keep at least two
// decimals, quantities and points none beyond what they hold.
QString amountText(const QVariant &v, int minDecimals)
{
    if (v.isNull() || !v.isValid())
        return QString();
    // Only whole-number types count as stored 1/10000 units; other types skip the conversion
    // below.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        break;
    default:
        // Rows built elsewhere may already carry display values.
        return v.toString().trimmed();
    }
    // A stored 125000 reads "12.5000" here. With two decimals kept it ends as "12.50", with none
    // as "12.5"; 120000 with none shrinks to "12." and then to "12".
    QString s = Money::fromStored(v).toString(4);
    const int dot = static_cast<int>(s.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return s;
    int keep = static_cast<int>(s.size());
    while (keep > dot + 1 + minDecimals && s.at(keep - 1) == QLatin1Char('0'))
        --keep;
    // Reached only with minDecimals 0, when every decimal was a zero and the bare point must go
    // too.
    if (keep == dot + 1)
        keep = dot;
    return s.left(keep);
}

// `col` is the grid column, one more than the field's index. Columns 7 and 8 are prices, 9 and 13
// quantity and points, 12 the expiry date.
QString cellText(const QVariant &v, int col)
{
    switch (col) {
    case 7:
    case 8: return amountText(v, 2);
    case 9:
    case 13: return amountText(v, 0);
    case 12: return FormatByType(v, 4).toString().trimmed();
    default: return v.toString().trimmed();
    }
}
}

// The first call builds widgets, so the QApplication must already exist.
frmSelHelpWord &frmSelHelpWord::instance()
{
    // Never deleted: it lives as long as the program, hidden between uses.
    static frmSelHelpWord *self = new frmSelHelpWord;
    return *self;
}

frmSelHelpWord::frmSelHelpWord(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelHelpWord"));
    setWindowTitle(QStringLiteral("药品选择"));
    setModal(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("助记码 (Shift):"), this));
    txtHelpWord = new QLineEdit(this);
    txtHelpWord->setObjectName(QStringLiteral("txtHelpWord"));
    top->addWidget(txtHelpWord, 1);

    Hflx = new FlexGrid(this);
    Hflx->setObjectName(QStringLiteral("Hflx"));
    SetGridStyle(Hflx);

    auto *details = new QGridLayout;
    int k = 0;
    for (const auto &[caption, col] : kDetails) {
        const QString c = QString::fromUtf8(caption);
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("lblDetail%1").arg(col));
        value->setMinimumWidth(80);
        details->addWidget(new QLabel(c + QLatin1Char(':'), this), k / 4, (k % 4) * 2);
        details->addWidget(value, k / 4, (k % 4) * 2 + 1);
        // Keyed by the caption without its colon, the text by which showDetails, detailText and
        // detailVisible find the label.
        m_details.insert(c, value);
        ++k;
    }

    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    CmdNew = new QPushButton(QStringLiteral("新建(&N)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    CmdNew->setObjectName(QStringLiteral("CmdNew"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {CmdNew, cmdOK, cmdCancel}) {
        // Enter belongs to the help code box and the grid, not to a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Hflx, 1);
    layout->addLayout(details);
    layout->addLayout(buttons);
    resize(twipsToPixelsX(11500), twipsToPixelsY(6500));

    connect(cmdOK, &QPushButton::clicked, this, &frmSelHelpWord::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelHelpWord::cmdCancel_Click);
    connect(CmdNew, &QPushButton::clicked, this, &frmSelHelpWord::CmdNew_Click);
    connect(Hflx, &QAbstractItemView::doubleClicked, this, [this] { cmdOK_Click(); });
    connect(Hflx, &QAbstractItemView::clicked, this, [this] { showDetails(); });
    // Each showDetails reads the database, so row changes made while a hidden window is being
    // filled are passed over; showEvent loads the details once the window opens.
    connect(Hflx->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (isVisible())
            showDetails();
    });
    txtHelpWord->installEventFilter(this);
    Hflx->installEventFilter(this);
    // The grid model asks the first function whether rows remain and calls the second to add them.
    Hflx->gridModel()->setPager([this] { return canFetchMore(); }, [this] { fetchMore(); });

    SetFormIcon(this);
    CenterForm(this);
}

// NFKC turns full-width letters and digits into plain ones, so "１２" searches as "12". The flag
// after the text is 0 for a drug code and 1 for a help code. An empty `afterKey` adds no
// arguments, which asks for the first page.
RowSet frmSelHelpWord::searchPage(const QString &procedure, const QString &text, const QString &stockId,
                                  const QVariantList &afterKey)
{
    const QString t = text.normalized(QString::NormalizationForm_KC);
    return Procedures::call(DataEnv::instance().Conn(), procedure,
                            QVariantList{t, IsMediCodeText(t) ? 0 : 1, stockId, PageRows + 1, 0} + afterKey)
        .rows;
}

bool frmSelHelpWord::SelMediInfo(const QString &strNew, RowSet &rsNew, const QString &StockId, bool AllStock,
                                 bool BlnFlag, const Search &search)
{
    Q_UNUSED(BlnFlag);
    m_stockRoom = StockId;
    m_allStock = AllStock;
    m_search = search;
    // The prices belong to the previous caller's wholesalePrice function and may differ for this
    // one.
    m_wholesale.clear();
    m_searchText = strNew;
    // Without a procedure the caller's rows are the complete list, so their number never signals a
    // further page.
    takeCandidates(rsNew, !search.procedure.isEmpty());
    IniHflx(false);
    txtHelpWord->setText(strNew);
    txtHelpWord->setCursorPosition(static_cast<int>(strNew.size()));

    // Both flags must be reset before the hook runs: a hook that accepts or cancels sets
    // m_finished, and resetting it later would start the modal loop after all.
    m_finished = false;
    m_accepted = false;
    if (onShown)
        onShown(*this);
    if (!m_finished)
        exec();
    if (!m_accepted) {
        rsNew = RowSet();
        return false;
    }
    // By now m_rs is no longer the candidates but the record cmdOK_Click read for the accepted
    // drug.
    rsNew = m_rs;
    return true;
}

// Typed searches and later pages both take the procedure from here, so the pages that follow come
// from the same lookup as the first.
QString frmSelHelpWord::searchProcedure() const
{
    if (!m_search.procedure.isEmpty())
        return m_search.procedure;
    return m_allStock ? QStringLiteral("Lsp_SelJhOrderMediInfo") : QStringLiteral("sp_SaleSelMediInfo");
}

void frmSelHelpWord::takeCandidates(const RowSet &rows, bool firstPage)
{
    m_candCols = rows.columns();
    m_cand.clear();
    m_cand.reserve(rows.count());
    for (int r = 0; r < rows.count(); ++r)
        m_cand << rows.row(r);
    // The extra row is only a signal: 101 rows keep 100 and set the flag, exactly 100 leave it
    // off. The dropped row is not lost, since the next page starts after the last row kept.
    m_moreOnServer = firstPage && m_cand.size() > PageRows;
    if (m_moreOnServer)
        m_cand.resize(PageRows);
    // Nothing of the new list is in the grid yet; IniHflx sets the count when it fills the first
    // page.
    m_shown = 0;
    m_rs = RowSet(m_candCols, m_cand);
}

QVector<QString> frmSelHelpWord::gridRow(int i, int cols)
{
    QVector<QString> cells(cols);
    cells[0] = QString::number(i + 1);
    const QVector<QVariant> &rec = m_cand.at(i);
    // A record with fewer fields than the grid has columns leaves its last cells blank, and
    // surplus fields are cut off.
    const int nFields = std::min(static_cast<int>(rec.size()), cols - 1);
    for (int f = 0; f < nFields; ++f)
        cells[f + 1] = cellText(f + 1 == kWholesaleCol ? wholesaleValue(rec) : rec.at(f), f + 1);
    return cells;
}

// A drug can fill many rows, one per batch and stock room, so its price is asked for once and then
// taken from m_wholesale.
QVariant frmSelHelpWord::wholesaleValue(const QVector<QVariant> &rec)
{
    const QVariant own = rec.value(kWholesaleCol - 1);
    if (!m_search.wholesalePrice || rec.isEmpty())
        return own;
    const QString medi = rec.at(0).toString().trimmed();
    auto it = m_wholesale.constFind(medi);
    if (it != m_wholesale.constEnd())
        return *it;
    // Stays null when the call fails. The null is stored like a price, so the cell is blank and
    // the drug is not asked for again until the next SelMediInfo.
    QVariant price;
    try {
        price = m_search.wholesalePrice(medi).toStored();
    } catch (const DbError &e) {
        // A price that could not be read is left blank rather than shown as
        // one the line will not take.
        WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("IniHflx"), e.text(), &e.dbErrors());
    }
    m_wholesale.insert(medi, price);
    return price;
}

bool frmSelHelpWord::canFetchMore() const
{
    // Rows may be held but not yet in the grid, or still be waiting in the database; either is
    // enough.
    return m_shown < m_cand.size() || m_moreOnServer;
}

void frmSelHelpWord::fetchMore()
{
    // A call that arrives while a page is being added returns at once, so no page is fetched or
    // appended twice.
    if (m_fetching || !canFetchMore())
        return;
    m_fetching = true;
    // The database is asked only when every held row is in the grid. A complete list of 250 rows
    // goes 100, 200, 250 without a query. Getting in here means m_moreOnServer is set, which needs
    // a full page before it, so m_cand has a last row.
    if (m_shown >= m_cand.size()) {
        try {
            // The next page follows the last row held, not a count of rows:
            // stock sold or received meanwhile shifts no row out of reach.
            const QVector<QVariant> &last = m_cand.constLast();
            // The values must stay in this order, MediID, StockID, BatchNo, as searchPage expects
            // them; a column the lookup lacks is sent as an empty text.
            QVariantList key;
            const RowSet held(m_candCols, {last});
            for (const char *field : {"MediID", "StockID", "BatchNo"}) {
                const int k = held.columnIndex(QLatin1String(field));
                key << (k >= 0 && k < last.size() ? last.at(k).toString() : QString());
            }
            const RowSet page = searchPage(searchProcedure(), m_searchText, m_stockRoom, key);
            m_moreOnServer = page.count() > PageRows;
            for (int r = 0; r < std::min(page.count(), PageRows); ++r)
                m_cand << page.row(r);
        } catch (const DbError &e) {
            // The rows shown stay; scrolling again tries again.
            WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("Hflx_Scroll"), e.text(), &e.dbErrors());
            // Left set, this flag would refuse every later attempt.
            m_fetching = false;
            return;
        }
    }
    const int upTo = std::min(static_cast<int>(m_cand.size()), m_shown + PageRows);
    QVector<QVector<QString>> rows;
    rows.reserve(upTo - m_shown);
    for (int i = m_shown; i < upTo; ++i)
        rows << gridRow(i, Hflx->cols());
    // Counted before the rows are appended, so that canFetchMore already gives the right answer if
    // the grid asks during the append.
    m_shown = upTo;
    Hflx->gridModel()->appendDataRows(std::move(rows));
    m_fetching = false;
}

void frmSelHelpWord::IniHflx(bool BlnFlag)
{
    Q_UNUSED(BlnFlag);
    const QStringList headers = QString::fromUtf8(kFormat).split(QLatin1Char('|'));
    const int nFields = static_cast<int>(m_candCols.size());
    // At least the 14 known columns, more when the lookup returns extra fields; the extra ones are
    // hidden further down.
    const int cols = std::max(kShownCols, nFields + 1);

    Hflx->setRedraw(false);
    Hflx->setRows(1);
    Hflx->setCols(cols);
    QVector<QVector<QString>> rows;
    if (m_cand.isEmpty()) {
        // An empty list still gets one blank row, so setRow(1) has a row to stand on; hasDataRows
        // knows it by its blank code.
        rows.resize(1);
        rows[0].resize(cols);
        m_shown = 0;
    } else {
        // The first page; the rest follows as the user scrolls.
        m_shown = std::min(static_cast<int>(m_cand.size()), PageRows);
        rows.reserve(m_shown);
        for (int r = 0; r < m_shown; ++r)
            rows << gridRow(r, cols);
    }
    Hflx->gridModel()->setDataRows(std::move(rows));

    for (int c = 0; c < cols; ++c) {
        QString h = c < headers.size() ? headers.at(c) : QString();
        int align = 1;
        // Alignment code 7 is right and 1 is left; the marker character is removed below, before
        // the text is shown.
        if (h.startsWith(QLatin1Char('>')))
            align = 7;
        if (h.startsWith(QLatin1Char('<')) || h.startsWith(QLatin1Char('>')))
            h.remove(0, 1);
        if (c >= kShownCols && c - 1 < nFields)
            h = m_candCols.at(c - 1);
        Hflx->setTextMatrix(0, c, h.trimmed());
        Hflx->setColAlignment(c, align);
        Hflx->setFixedAlignment(c, align);
        // Measured on the untrimmed header, so the padding spaces in kFormat widen a column. A
        // header measuring 8 gives 8 * 110 + 120 = 1000 twips; 600 is the least.
        Hflx->setColWidth(c, c == 0 ? 360 : std::max(600, GetTextWidth(h) * 110 + 120));
    }

    // Columns this program and store do not show.
    Hflx->setColWidth(10, 0);
    // Edition 0 hides the batch, 1 the wholesale price, 2 the row numbers and, by system settings,
    // the drug code and the store code. Hidden columns keep their texts, so currentMediId still
    // works.
    switch (gVersion.Edition) {
    case 0: Hflx->setColWidth(6, 0); break;
    case 1: Hflx->setColWidth(kWholesaleCol, 0); break;
    case 2:
        Hflx->setColWidth(0, 0);
        if (gSysPara.ShowMedi == 0)
            Hflx->setColWidth(1, 0);
        if (gSysPara.ShowDnm == 0)
            Hflx->setColWidth(2, 0);
        break;
    default: break;
    }
    if (gShopId != QLatin1String("1000"))
        Hflx->setColWidth(kWholesaleCol, 0);
    for (int c = kShownCols; c < cols; ++c)
        Hflx->setColWidth(c, 0);
    Hflx->setRedraw(true);
    Hflx->setRow(1);
    Hflx->setCol(1);

    // The wholesale value in the panel depends on the user alone, whereas its column depends on
    // edition and shop.
    m_details.value(QStringLiteral("批发价"))->setVisible(gCurUser.UserID.trimmed() == QLatin1String("0001"));
    for (QLabel *l : std::as_const(m_details))
        l->clear();
}

bool frmSelHelpWord::TestMediID(const QString &text, const QString &stockId)
{
    // A blank text names no drug; it must not list the whole store.
    if (text.normalized(QString::NormalizationForm_KC).trimmed().isEmpty()) {
        m_searchText = text;
        m_stockRoom = stockId;
        // Empties the candidates but keeps the column names, so the grid can still be shaped from
        // them.
        takeCandidates(RowSet(m_candCols, {}), false);
        return false;
    }
    const RowSet first = searchPage(searchProcedure(), text, stockId);
    // Only a search that came back replaces the list; after a failure the
    // next pages are still those of the list shown.
    m_searchText = text;
    m_stockRoom = stockId;
    takeCandidates(first, true);
    // True only for a single match; the caller must still run IniHflx to show the new list.
    return m_cand.size() == 1 && !m_moreOnServer;
}

// Replaces m_rs only. m_cand and the grid stay, so the user can go on choosing and scrolling after
// a record was read. In full-catalogue mode `stockId` is not used.
void frmSelHelpWord::ReadRecord(const QString &mediId, const QString &stockId)
{
    const QString id = mediId.trimmed();
    if (m_allStock)
        m_rs = DataEnv::instance().open(QStringLiteral("SelChosenMediInfo"), {id, id});
    else
        m_rs = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_SelectMediInfo"),
                                QVariantList{id, m_search.gifts ? 1 : 0, stockId})
                   .rows;
}

QString frmSelHelpWord::detailText(const QString &caption) const
{
    const QLabel *l = m_details.value(caption);
    return l ? l->text() : QString();
}

bool frmSelHelpWord::detailVisible(const QString &caption) const
{
    const QLabel *l = m_details.value(caption);
    // isHidden tells whether the label itself was hidden; isVisible would also be false whenever
    // the window is not on screen.
    return l && !l->isHidden();
}

bool frmSelHelpWord::hasDataRows() const
{
    return Hflx->rows() > 1 && !Hflx->textMatrix(1, 1).trimmed().isEmpty();
}

QString frmSelHelpWord::currentMediId() const
{
    return hasDataRows() ? Hflx->textMatrix(Hflx->row(), 1).trimmed() : QString();
}

// The texts shown come from the grid row, while the record read goes to m_rs. When the read fails
// the panel keeps its earlier texts and the error is only logged, so moving through the rows
// raises no message.
void frmSelHelpWord::showDetails()
{
    const QString id = currentMediId();
    if (id.isEmpty())
        return;
    const int r = Hflx->row();
    try {
        ReadRecord(id, m_stockRoom);
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("Hflx_RowColChange"), e.text());
        return;
    }
    for (const auto &[caption, col] : kDetails)
        m_details.value(QString::fromUtf8(caption))->setText(Hflx->textMatrix(r, col));
}

void frmSelHelpWord::cmdOK_Click()
{
    const QString id = currentMediId();
    if (id.isEmpty())
        return;
    const int r = Hflx->row();
    try {
        ReadRecord(id, m_stockRoom);
    } catch (const DbError &e) {
        // The pick cannot be handed back without its record; the user may try again.
        WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
        return;
    }
    // Set only after the record was read, so a failed read leaves the previous pick in these
    // variables.
    MediId = id;
    MediName = Hflx->textMatrix(r, 3);
    Factoryname = Hflx->textMatrix(r, 4);
    spec = Hflx->textMatrix(r, 5);
    BatchNo = Hflx->textMatrix(r, 6);
    StockId = Hflx->textMatrix(r, 11);
    finish(true);
}

void frmSelHelpWord::cmdCancel_Click()
{
    m_rs = RowSet();
    finish(false);
}

void frmSelHelpWord::CmdNew_Click()
{
    // The quick drug editor's factory opens it empty, for a new drug. The
    // list is not searched again afterwards.
    WindowRegistry::openModal(QStringLiteral("FrmMediAdd"));
}

void frmSelHelpWord::finish(bool accepted)
{
    // The outcome is kept in flags because exec may not have run at all when the hook decided;
    // SelMediInfo checks them instead of a dialog result.
    m_finished = true;
    m_accepted = accepted;
    done(accepted ? Accepted : Rejected);
}

// Sends QDialog's own Esc handling through the cancel path, so m_rs is emptied and the flags are
// set. finish calls done, not reject, so this does not loop.
void frmSelHelpWord::reject()
{
    cmdCancel_Click();
}

void frmSelHelpWord::activateForm()
{
    Hflx->setFocus();
    showDetails();
    // Stays false when the shop type cannot be read, which leaves the "new" button disabled.
    bool headOffice = false;
    try {
        headOffice = GetFdType(gShopId) == 1;
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("Form_Activate"), e.text());
    }
    CmdNew->setEnabled(headOffice);
}

void frmSelHelpWord::searchTyped()
{
    if (txtHelpWord->text().normalized(QString::NormalizationForm_KC).trimmed().isEmpty()) {
        // Nothing to search for: the list stays as it is.
        Msg::box(QStringLiteral("请输入药品编码或助记码！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        txtHelpWord->setFocus();
        return;
    }
    SetHourglass(true);
    try {
        // The result is not used: even a single match is only listed, and the user still has to
        // accept it. If the search throws, IniHflx is skipped and the old list stays.
        TestMediID(txtHelpWord->text().trimmed(), m_stockRoom);
        IniHflx(false);
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmSelHelpWord"), QStringLiteral("txtHelpword_KeyDown"), e.text(), &e.dbErrors());
    }
    SetHourglass(false);
}

bool frmSelHelpWord::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() == Qt::Key_Shift && o != txtHelpWord) {
        txtHelpWord->setFocus();
        // False lets the key press go on to the grid after the focus has moved.
        return false;
    }
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (o == txtHelpWord) {
        if (enter) {
            searchTyped();
            // Consumed, so that Enter in the box only searches and does not reach the dialog's own
            // key handling.
            return true;
        }
        if (k->key() == Qt::Key_Down) {
            if (hasDataRows()) {
                Hflx->setRow(1);
                Hflx->setFocus();
            }
            // Consumed even without rows, in which case the focus stays in the box.
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            cmdCancel_Click();
            return true;
        }
    } else if (o == Hflx && enter) {
        cmdOK_Click();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void frmSelHelpWord::keyPressEvent(QKeyEvent *e)
{
    // The event filter watches only the box and the grid; Shift pressed on a button comes up to
    // the dialog and is handled here.
    if (e->key() == Qt::Key_Shift) {
        txtHelpWord->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);   // Esc reaches reject(), which cancels
}

void frmSelHelpWord::closeEvent(QCloseEvent *e)
{
    // The title-bar close box is refused: the user accepts or cancels.
    e->ignore();
}

void frmSelHelpWord::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Runs on each showing, because the one instance is reused and must take the focus, details
    // and button state anew.
    activateForm();
}
