#pragma once
// The drug picker: a modal list of candidate drugs (for stock lookups one row
// per drug, batch and stock room) from which the user picks one. One default
// instance serves the whole program and stays hidden between uses, so the
// last pick is still readable from its public variables.
//
// Long candidate lists are held a page at a time: the grid shows the first
// page and the next one is fetched when the user scrolls to the end, so a
// short help code never loads the whole store into the window. Typing a text
// again searches with the lookup that opened the picker (its procedure, stock
// kind and rooms, ordinary or gift stock).
#include "Money.h"
#include "RowSet.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class FlexGrid;
class QLabel;
class QLineEdit;
class QPushButton;

// The lookup the picker searches with when a text is typed again.
struct PickerSearch {
    PickerSearch() = default;
    PickerSearch(QString proc, bool giftStock = false, std::function<Money(const QString &)> price = {})
        : procedure(std::move(proc)), gifts(giftStock), wholesalePrice(std::move(price))
    {
    }
    QString procedure;    // empty: the full catalogue or every room, by AllStock
    bool gifts = false;   // the chosen drug's record reads gift stock
    // The wholesale price a drug's line will take, shown instead of the
    // lookup's base price (a client's level price); unset: the lookup's.
    // May throw DbError.
    std::function<Money(const QString &mediId)> wholesalePrice;
};

class frmSelHelpWord : public QDialog {
    Q_OBJECT
public:
    // The default instance, created on first use.
    static frmSelHelpWord &instance();

    // Called with the picker once its grid is filled, before the modal loop.
    // When the hook accepts or cancels, no modal loop runs and the window is
    // never shown (tests and benchmarks pick without a person).
    static std::function<void(frmSelHelpWord &)> onShown;

    using Search = PickerSearch;
    // Candidate rows fetched and shown at a time.
    static constexpr int PageRows = 100;
    // One page of a lookup's candidates for a text (NFKC, code or help code
    // by its first character): at most PageRows + 1 rows, the extra row
    // telling that more follow; the first page, or the rows after the one
    // whose MediID, StockID and BatchNo are `afterKey`. Throws DbError.
    static RowSet searchPage(const QString &procedure, const QString &text, const QString &stockId,
                             const QVariantList &afterKey = {});

    // Shows the candidates in `rsNew` and lets the user pick. True when a
    // drug was accepted: `rsNew` then holds the chosen drug's record; false
    // after a cancel, with `rsNew` empty. `AllStock` is the full-catalogue
    // mode (no stock rooms); `BlnFlag` has no effect. With a `search`,
    // `rsNew` is its first page as searchPage gives it and further pages are
    // fetched on scrolling; without, `rsNew` holds every candidate.
    bool SelMediInfo(const QString &strNew, RowSet &rsNew, const QString &StockId, bool AllStock, bool BlnFlag,
                     const Search &search = Search());
    // Fills and shapes the grid from the window's recordset.
    void IniHflx(bool BlnFlag = false);
    // Searches again for a typed text with the picker's lookup; the first
    // page becomes the window's recordset. True when exactly one row came
    // back. A blank text searches nothing. Throws DbError.
    bool TestMediID(const QString &text, const QString &stockId);
    // Makes the chosen drug's record the window's recordset. Throws DbError.
    void ReadRecord(const QString &mediId, const QString &stockId);

    // Set only when the user accepts a row; kept until the next accept.
    QString MediId;
    QString MediName;
    QString Factoryname;
    QString spec;
    QString BatchNo;
    QString StockId;   // "code-name" of the stock room

    // The window's current recordset (the candidates, or the chosen record).
    const RowSet &recordset() const { return m_rs; }
    // What the detail panel shows under a caption ("药品编码", "批发价", ...).
    QString detailText(const QString &caption) const;
    bool detailVisible(const QString &caption) const;
    // Candidates held (fetched pages), and whether more remain to be shown.
    int candidateCount() const { return static_cast<int>(m_cand.size()); }
    bool canFetchMore() const;
    // Shows the next page (what scrolling to the end of the grid does).
    void fetchMore();

    FlexGrid *Hflx;
    QLineEdit *txtHelpWord;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QPushButton *CmdNew;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void CmdNew_Click();
    // What activating the window does: grid focus, details, the "new" button.
    void activateForm();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    explicit frmSelHelpWord(QWidget *parent = nullptr);
    bool hasDataRows() const;
    // The drug code of the current row; empty without data rows or code.
    QString currentMediId() const;
    void showDetails();
    void searchTyped();
    void finish(bool accepted);

    QString searchProcedure() const;
    // Takes a list of candidates: a first page of the picker's search, or
    // every candidate at once.
    void takeCandidates(const RowSet &rows, bool firstPage);
    QVector<QString> gridRow(int i, int cols);
    // The candidate's wholesale price as the picker shows it: the search's
    // own price of the drug, once per drug, else the lookup's.
    QVariant wholesaleValue(const QVector<QVariant> &rec);

    QString m_stockRoom;
    bool m_allStock = false;
    Search m_search;
    QString m_searchText;                 // the text the candidates were found for
    QStringList m_candCols;
    QVector<QVector<QVariant>> m_cand;    // candidates fetched so far
    int m_shown = 0;                      // of them in the grid
    bool m_moreOnServer = false;
    bool m_fetching = false;
    RowSet m_rs;
    bool m_finished = false;
    bool m_accepted = false;
    QHash<QString, QLabel *> m_details;
    QHash<QString, QVariant> m_wholesale;   // prices the search gave, by drug
};
