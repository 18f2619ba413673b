#pragma once
// The base of every bill window: the common controls, the one state routine
// (1 new, 2 changed, 3 saved, 4 checked, 8 changed again), the number drawn
// at the first save, header and lines written in one transaction in grid
// order, the check in a transaction, the standard messages and the
// operation-log entries. A bill window supplies its kind, rights, texts, grid,
// validation, procedures and check step; everything else lives here.
//
// A save or a check that fails leaves the window exactly as it was: the state,
// the NEW/EDIT mode, the changed flag and the bill number box. A number drawn
// inside a transaction that was rolled back is forgotten with it.
//
// A bill is never stored without a line, whichever road saves it (the Save
// and Check buttons, the "save first?" questions): a bill none of whose rows
// would be written is refused with the window's no-data text before anything
// is written or a number drawn, and a save whose lines did not reach the
// store is rolled back.
//
// No message is shown while a transaction is open: a box waits for the user
// and the transaction's locks would keep every other counter waiting with it.
// Messages of a save or check inside a transaction wait until it has ended.
//
// What a bill window gets and must supply. It names its header table and key
// column in its BillConfig (a window without them does not start), its kind,
// rights, texts and grid; it supplies Test, saveHeader/saveLine and
// applyCheck. In return the base owns the flows every bill shares, each once:
// the save (saveThenOfferCheck: save, then message 6 offers the check to a
// user with the check right, the check in a transaction of its own; once
// committed the bill stays saved whatever the check does), the Check button's
// save and check in one transaction, the look-up of a bill after a commit
// whose outcome is unknown, browse and load (browseAndLoad, loadBillWith: the
// window gives only its procedures, column widths and how a header row and a
// line fill its boxes) and the print dispatch (printBillOrRecord: the fixed
// quality record when the store keeps those records, else the bill's print).
#include <exception>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class Connection;
class clsEditGrid;
class FlexGrid;
class QAbstractButton;
class QCloseEvent;
class QKeyEvent;
class QComboBox;
class QDateEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class RowSet;

// The close routine of a print-out's preview: the cursor goes back to
// `button` (a window's 新建(&N)) so that the next bill can start at once.
// Nothing happens once the button's window has closed or when the button
// cannot take the focus; the button is held weakly, the preview may outlive it.
std::function<void()> focusAfterPreview(QWidget *button);

// Right to edit bill lines at a branch store ("分店修改单据明细").
constexpr int RightBranchGridEdit = 80;

// The stamp shown over a checked bill; painted here, no picture file needed.
// It reads "已复核" unless a window marks the bill otherwise (a voided bill).
class BillStamp : public QWidget {
    Q_OBJECT
public:
    explicit BillStamp(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

// What a bill window states once, in its constructor before initWindow().
// It cannot be made without the bill's header table and the column that
// holds the bill's number: after a failed commit the number is looked up
// there, and a window that forgot them would report a saved bill as failed.
struct BillConfig {
    BillConfig(QString headerTable, QString headerKey)
        : headerTable(std::move(headerTable)), headerKey(std::move(headerKey)) {}
    // The header table and its key column, plain names (e.g. "SaleForm", "SaleFormNo").
    QString headerTable;
    QString headerKey;
    int billKind = 0;            // kind for GetNextFormNo (1 to 28)
    // Rights by number; 0 means the action is not tested.
    int rightSave = 0;
    int rightCheck = 0;
    int rightBrowse = 0;
    int rightVoid = 0;
    QString caption;             // window caption, e.g. "变价信息管理"
    QString title;               // title label after the shop name, e.g. "调整售价单"
    QString errModule;           // module name of the error-log entries
    QString errSaveRoutine = QStringLiteral("cmdSave_Click");
    QString errCheckRoutine = QStringLiteral("cmdCheck_Click");
    QString operLogOpen;         // operation-log texts; empty writes none
    QString operLogClose;
    int keyCol = 1;              // the column that makes a grid row a line (drug code)
    // A bill is never stored without a line. What a save or check that would
    // write none shows: the window's own words for a bill with no data.
    QString noLinesText = QStringLiteral("请先输入数据！！");
    // The table of the bill's lines, keyed by headerKey as the header is;
    // empty: the header table's name followed by "Detail", as every bill's
    // lines table is named. The save counts the lines stored there before it
    // commits.
    QString lineTable;
    // The message after the Check button's save and check committed
    // (8 "单据复核成功！！" by default).
    int checkedMessage = 8;
    // After a save without the check right: the save button is enabled again
    // (true) or stays disabled as state 3 leaves it (false).
    bool reenableSaveAfterSave = true;

private:
    friend class BillWindow;
    BillConfig() = default;
};

// What the save hands to the header and line calls.
struct BillSaveArgs {
    QString formNo;      // trimmed bill number
    int newEdit = 0;     // 1 when the number was drawn in this save
    int withTrans = 0;   // 1: the procedure may keep its own transaction
    QString operId;      // UserID of the current user
};

class BillWindow : public QWidget {
    Q_OBJECT
public:
    explicit BillWindow(QWidget *parent = nullptr);
    ~BillWindow() override;

    // ---- controls (public, as the windows that preset a bill use them)
    QFrame *fraDJ = nullptr;
    QLabel *lblFormNO = nullptr;
    QLineEdit *txtFormNo = nullptr;
    QLabel *lblDate = nullptr;
    QDateEdit *dtpCreateDate = nullptr;
    QLabel *lblUsers = nullptr;
    QLineEdit *txtUsers = nullptr;
    QFrame *fraFormInfo = nullptr;
    FlexGrid *grdData = nullptr;
    QFrame *fraCommand = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdCheck = nullptr;
    QPushButton *cmdBrow = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;
    BillStamp *imgCheck = nullptr;
    QLabel *lblShopName = nullptr;
    // The in-grid editor and the inputs it places over the cells.
    clsEditGrid *mclsEdit = nullptr;
    QLineEdit *txtInput1 = nullptr;
    QComboBox *cboInput1 = nullptr;
    QDateEdit *dtpInput1 = nullptr;

    const BillConfig &config() const { return m_config; }

    // ---- state
    // Applies the state's row of the button table, then stateChanged().
    void SetState(int state);
    int state() const { return m_state; }
    bool changed() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }
    // "NEW" or "EDIT", kept in the tag of cmdNew.
    QString saveMode() const;
    // Right `n` held; 0 is never tested.
    static bool hasRight(int n);
    // The grid rule of bills that branches may edit only with right 80:
    // always at the head office, elsewhere with the right and while the bill
    // is not checked.
    bool gridEditable() const;

    // ---- save and check
    // Validates and writes header and lines; ownTrans 1 keeps its own
    // transaction (and tests the save right), 0 runs inside the caller's.
    // Shows its own messages; inside the caller's transaction they wait for
    // showNotices() after the caller's commit or rollback.
    bool SaveBill(int ownTrans);
    // The check step, its errors shown ("提示") as SaveBill's; true on success.
    bool CheckBill(int withTrans);
    // Shows the messages that waited for the transaction to end.
    void showNotices();
    // Commits a value still open in the grid editor; false when it was refused
    // (its message shown, the editor kept on it) and the action must stop.
    // The base buttons and the close run it first; a window's own buttons
    // call it before their action.
    bool commitPendingEdit();
    // After a bill was loaded from the database: saved or checked, unchanged.
    void billLoaded(bool checked);

    // ---- shared flows (see the header comment): a window calls them and
    // supplies only what differs
    // Save, then offer the check. Writes the bill (SaveBill(ownTrans)); a
    // failed save returns false with its own message. Saved: state 3; with the
    // check right (config().rightCheck) message 6 asks whether to check, and
    // yes checks in a transaction of its own: 8 and state 4 when it passed,
    // 5 and false when it failed (the bill stays saved, state 3). Without the
    // right or on no: message 7, true.
    bool saveThenOfferCheck(int ownTrans = 1);
    // The Save button on that flow: the button is off while it runs and on
    // again unless the bill now stands saved or checked.
    void saveClickThenOfferCheck();

    // How a saved bill is read and shown: the header (one row) and the lines
    // through the window's own procedures, and how a header row fills the
    // window's boxes and a line fills a grid row.
    struct BillLoad {
        std::function<RowSet(const QString &formNo)> header;
        std::function<RowSet(const QString &formNo)> lines;
        std::function<void(const RowSet &head)> showHeader;
        std::function<void(const RowSet &lines, int index, int row)> showLine;
        // After the lines were shown and numbered, before the state is set
        // (totals, what the lines look up).
        std::function<void(const RowSet &head, const RowSet &lines)> shown;
        // The header column that names the checker: a bill with one is checked.
        QString checkerColumn = QStringLiteral("CheckerID");
    };
    // Reads bill `formNo` and shows it: nothing for an empty number or a bill
    // without header (false). Header and lines are both read before the
    // window changes; the grid is emptied, one row a line and the entry row
    // after them, numbered; then state 3, or 4 for a checked bill, unchanged.
    // Errors of the reads and of the window's steps reach the caller, the grid
    // drawn again.
    bool loadBillWith(const QString &formNo, const BillLoad &load);
    // Lines written into the bill from elsewhere (a list, a plan): the grid is
    // emptied, `showLine(index, row)` fills one row a line, the entry row
    // follows, numbered; the bill counts as changed (closing or a new bill
    // asks) and Save is on unless the bill is checked.
    void takeLines(int count, const std::function<void(int index, int row)> &showLine);
    // The browse list of saved bills: the window's procedure in the browse
    // window with its caption, column widths (twips) and alignments; the
    // chosen number goes to `load`.
    void browseAndLoad(const std::function<RowSet()> &list, const QString &caption, const QVector<int> &widths,
                       const QVector<int> &aligns, const std::function<void(const QString &formNo)> &load);
    // The Print button: the fixed quality record (`record`) when the store
    // keeps those records and the window has one, else the bill's print-out
    // (`bill`), each given the trimmed number. The button is off meanwhile;
    // an error raised by either is logged as the window's.
    void printBillOrRecord(const std::function<void(const QString &formNo)> &bill,
                           const std::function<void(const QString &formNo)> &record = {});
    // What closing the preview of the bill's print-out does: focusAfterPreview
    // on 新建(&N). Handed to the preview as its close routine.
    std::function<void()> focusNewOnPreviewClose();

    // ---- button actions (connected to the buttons)
    virtual void cmdSave_Click();
    virtual void cmdCheck_Click();
    virtual void cmdNew_Click();
    virtual void cmdDelete_Click();
    virtual void cmdBrow_Click();

    // ---- what a bill window supplies
    // Validation before every write; shows its own message.
    virtual bool Test() { return true; }
    // A test the Save and Check buttons run before writing (stock, for example).
    virtual bool TestStock() { return true; }
    // The header and line calls; a failure is raised (DbError).
    virtual void saveHeader(const BillSaveArgs &args) = 0;
    virtual void saveLine(const BillSaveArgs &args, int row) = 0;
    // The lines of a save, in grid order: one saveLine a row, unless the
    // window writes them all in one call.
    virtual void saveLines(const BillSaveArgs &args, const QVector<int> &rows);
    // The rows sent as lines: 1 to Rows-2, or row 1 alone when Rows is 2.
    // A window that writes only some of its rows (not those of quantity 0)
    // says so here, and writes no other: the save refuses a bill none of
    // whose rows would be written.
    virtual QVector<int> lineRows() const;
    // The check step; raise DbError or return false to refuse.
    virtual bool applyCheck(int withTrans) = 0;
    // Lays the grid out for a new bill, emptied to one entry row.
    virtual void newGrid();
    // Extras of a state, after the base's table (any code, also its own).
    virtual void stateChanged(int state) {}
    // Lists the saved bills and loads the chosen one (browse button).
    virtual void browseBills() {}

    // ---- steps of the check's transaction, on the Check button's road and on
    // the check offered after a save (checkInOwnTransaction)
    enum class CheckStep {
        Done,          // saved and checked: committed
        Stopped,       // refused before the check: rolled back, its own notice only
        CheckFailed    // the check failed: rolled back, "复核单据时，数据存储失败！！"
    };
    // Inside the transaction, after the bill was written and before the check
    // (an audit, for example); false stops, rolled back. Its messages go
    // through notify().
    virtual bool beforeCheckInTransaction() { return true; }
    // After the check's commit, before the success message: what must not
    // outlive a rollback yet need not hold the transaction's locks.
    virtual void afterCheckCommitted() {}
    // Asked after afterCheckCommitted: false when the check was undone there
    // (another database refused its part after the commit). The window then
    // reports no success and stays on the saved, unchecked bill; the window
    // has said why.
    virtual bool checkStands() const { return true; }
    // The body of the Check button's transaction: write the bill, the step
    // before the check, the check. A window whose database road does all of
    // it in one routine overrides this; the base keeps the transaction, the
    // window's snapshot and the messages that wait for its end.
    virtual CheckStep saveAndCheckInTransaction();

    // The cells a line takes, in the order Enter visits them; they may depend
    // on the row (a batch only for a drug sold by batch). Enter on one that
    // holds a value the user has not changed leaves it as it is and moves on
    // to the next (moveToNextEntry); typing, or a double-click, opens its
    // editor. A window that gives none opens the editor on Enter everywhere.
    virtual QVector<int> entryCols(int row) const { return {}; }
    // True when the cell holds a value Enter may pass over (by default any
    // text; a window whose cells start at a placeholder says otherwise).
    virtual bool cellFilled(int row, int col) const;
    // The cursor from (row, col) to the next cell the line takes, or after
    // the line's last one to the first cell of the next line (lineDone).
    void moveToNextEntry(int row, int col);
    // After the last cell of line `row`: the first cell of the next line.
    virtual void lineDone(int row);

    // Editor events; the grid's key and double-click go to grdData_KeyPress.
    virtual void mclsEdit_FinishInput(QString &value, int row, int col) {}
    virtual void mclsEdit_OverGrdInput(int row, int col);
    virtual void mclsEdit_InterruptEvent() {}
    virtual void grdData_KeyPress(short &keyAscii) {}

    // Places a further button into the button row (before `before`, at the end without).
    void addCommandButton(QPushButton *button, QPushButton *before = nullptr);

    // ---- the keyboard through the header and into the lines
    // The boxes Enter visits before the grid, in order: by default every
    // shown, enabled input box of the window outside the bill frame, the
    // grid and the button row (line and date boxes, combos, check boxes),
    // in the tab order. Enter in one of them that the window's own handling
    // leaves where it is moves to the next one, after the last to the grid.
    virtual QList<QWidget *> headerPath() const;
    // The "…" button that fills a header box, nullptr when it has none; by
    // default the button with the caption "..." standing next after the box
    // in the tab order. Enter on the box while it is empty presses it.
    virtual QAbstractButton *headerPicker(QWidget *box) const;
    // Where the cursor starts on a new bill: the first header box; a window
    // that starts in its grid says nullptr and places the cursor itself.
    virtual QWidget *firstHeaderBox() const;
    // The next header box after `box`, or the grid after the last one.
    void focusNextHeaderBox(QWidget *box);
    // Into the lines: the first cell the first line takes.
    void enterGrid();
    // Whether F2 (edit) and F4 (list) in the grid are the grid's, before the
    // main window's keys of the same name; a window where they are the
    // counter's own keys says no.
    virtual bool gridTakesKey(int key) const { return true; }

protected:
    // Sets the window up after the subclass built its controls: caption and
    // title, the editor, the operation-log entry, a new bill. Call once at the
    // end of the subclass's constructor.
    void initWindow(const BillConfig &config);
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A key the window gives to one of its buttons (F3 to the list button):
    // pressed without modifiers while the button is enabled and shown, it
    // clicks the button, before the main window's shortcut of the same key.
    void bindWindowKey(int key, QAbstractButton *button);
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A window's own Enter handling that hands the focus on (focusNextChild)
    // goes along the header path, not to the buttons between its boxes.
    bool focusNextPrevChild(bool next) override;
    // Places the frames, grid, buttons and stamp; a window may override it.
    virtual void layoutWindow();
    // Commits the transaction of a save (or of save and check). Tests put a
    // connection lost during the commit here.
    virtual void commitSave(Connection &c);
    // After the commit of a save (or of save and check) stands, also when a
    // commit that failed turns out to have stored the bill.
    virtual void saveCommitted() {}
    // A commit that failed turned out to have stored the bill: before
    // saveCommitted, the window takes what it keeps of the stored bill (a
    // write count) from the store opened afresh, never from what the failed
    // transaction read. Throws DbError when the store cannot be read.
    virtual void learnStoredBill(const QString &formNo) { Q_UNUSED(formNo) }
    // Yes to a "save first?" question (new, browse, close): saves the bill;
    // a window whose Save also offers the check overrides it.
    virtual bool saveAnswered();
    // The check step of a saved bill in a transaction of its own: committed
    // when it passes, rolled back otherwise; a raised error is logged. The
    // messages that waited for the transaction are shown before it returns.
    // `raised`, when given, tells a raised error from a refusal.
    bool checkInOwnTransaction(bool *raised = nullptr);
    // Shows at once outside a transaction, else when it has ended.
    void notify(std::function<void()> show);
    // Asks to save first (message code 2, 3, 9 or 10) when the bill changed;
    // yes saves through saveAnswered. False when the caller stops.
    bool askSaveFirst(int msgCode);
    // True when none of the rows a save would write (lineRows) names a drug
    // (keyCol): the window's no-data text is shown (once a transaction has
    // ended) and the grid takes the focus. Every save and check of the base
    // asks it before anything is written or a number drawn; a window with a
    // road of its own asks it too.
    bool refuseWithoutLines();

    // A bill number's box shows it whole, whichever letters and digits it
    // holds. initWindow fits every box named "...FormNo"; a box of another
    // name is fitted by its window.
    static void fitBillNoBox(QLineEdit *box);

    // The line grid as the line entry reads and moves it: a cell's trimmed
    // text, a new text, the editor's refusal (it stays on the cell), the
    // cursor brought to a cell, and the cursor left on a cell a check refused.
    // The text a raised error shows the user: a database error's own text.
    static QString errorText(const std::exception &e);
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &text);
    void refuse();
    void moveTo(int row, int col);
    void failAt(int row, int col);

private:
    class KeyRule;
    friend class KeyRule;
    // Enter on a filled cell of the line entry: moved on, no editor.
    bool passFilledCell();
    // The header path's box that holds `w` (the box itself or its inner
    // line edit), nullptr when none.
    QWidget *headerBoxOf(QWidget *w) const;
    // Enter in header box `box`: the window's own handling first; when it
    // leaves the focus where it was and says nothing, the path moves on.
    bool headerEnter(QObject *target, QWidget *box, QKeyEvent *key);
    // The cell's editor opened from the grid (F2, a list key); a list is
    // dropped down.
    void editCurrentCell(bool dropList);
    // The cursor at the start of a new bill, unless the window put it into
    // a header box itself.
    void focusStart();
    void watchKeys();
    KeyRule *m_keyRule = nullptr;
    bool m_inEnter = false;
    // The button a window key clicks now, nullptr when none.
    QAbstractButton *windowKeyButton(const QKeyEvent *event) const;
    QVector<QPair<int, QAbstractButton *>> m_windowKeys;
    struct Snapshot {
        int state = 0;
        QString mode;
        bool changed = false;
        QString formNo;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot &s);
    void logError(const QString &routine, const QString &text, const QStringList &dbErrors) const;
    // A new bill with no number and no line: nothing to save on closing.
    bool untouchedNewBill() const;
    bool writeBill(int ownTrans);
    // The window's no-data text, shown once a transaction has ended, then
    // the cursor into the grid.
    void noLinesNotice();
    // The lines stored under `formNo` in the bill's lines table.
    int storedLineCount(const QString &formNo) const;
    void checkSavedBill();
    // After a failed commit: true when the bill was saved after all. A bill
    // whose number was not drawn in that save cannot be told by its number;
    // when the outcome stays unknown, the user is told to look the bill up
    // (`unknownNotice` set) before entering it again.
    bool savedDespiteFailedCommit(const QString &formNo, bool drawnHere, bool *unknownNotice);

    BillConfig m_config;
    QHBoxLayout *m_commandRow = nullptr;
    int m_state = 0;
    bool m_changed = false;
    bool m_closing = false;
    QVector<std::function<void()>> m_notices;
};
