#pragma once
// The settlement of a partner's bills, once for suppliers and clients: the
// amount entry with its sign rule, and the two settlement windows, by bill
// and by drug line. A partner's window gives only its partner, bill kinds,
// texts, rights and procedures; the flow is the same for both.
#include "BillWindow.h"
#include "GridCols.h"
#include "Money.h"
#include "RowSet.h"

#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <optional>

class FlexGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// An amount typed against one settled line (a client's or a supplier's bill,
// or one of its drug lines), split into what is paid now, what is left open
// and what is written off.
struct SettleSplit {
    Money settle;
    Money last;    // left open
    Money erase;   // written off
};

// The typed amount in whole fen: a finer amount would leave a write-off or
// remainder that no longer adds up to the amount due.
Money typedSettleAmount(const QString &text);

// Splits a typed amount (already in whole fen) against the line's amount due.
// A return's amount is negative whatever the sign typed; anything else keeps
// the sign it was typed with, so a negative amount on a sale line stays
// negative for the save to refuse. More than is owed, in the direction of the
// due, is cut to the due; a difference is written off or left open as the
// user answers. Empty when the user cancels.
std::optional<SettleSplit> splitSettlement(Money typed, Money due, bool isReturn);

// Re-reads the amount due of each bill in the grid's lines through `query`
// (a bill number in, its RestMoney out) before a save, so a bill settled
// meanwhile is refused; a bill no longer found owes nothing. Every due is
// read before any cell changes. Returns the rows whose due changed to
// another amount still owed.
QVector<int> refreshDues(FlexGrid *g, const QString &query, int colForm, int colDue);

// The partner a settlement window settles with.
struct SettlePartner {
    QString boxName;     // the partner box: "cboGHS", "cboClient"
    QString caption;     // its label and its word in messages: "供货商", "批发客户"
    QString column;      // the partner's column in the bill lookups: "GHSID", "ClientID"
    QString saleKind;    // the kinds of bill settled: "JH" and "TH", "BS" and "BT"
    QString returnKind;
    std::function<void(QComboBox *)> fill;     // the partner list
    std::function<void(QComboBox *)> search;   // Enter in the box: the typed code or help code looked up
    bool rightTakes = false;                   // the Right arrow in the box takes the partner as Enter does
};

// The kind of a settled bill's number as the partner names it ("" for
// another kind).
QString settleKindOf(const SettlePartner &p, const QString &formNo);

// A settlement's print-out: its rows, the layout and the captions of its
// heading labels.
struct SettlePrint {
    QString data;            // command: the settlement's number -> the printed rows
    QString resource;        // the designed layout
    QString layoutName;      // its stored column settings
    QString tag;
    QStringList sections;    // report header, column captions, detail, report footer
    QString noLabel;         // the heading labels of the number and the partner
    QString partnerLabel;
    bool partnerNameOnly = false;   // the partner by name alone (else code and name)
    bool operatorCodeOnly = true;   // the operator by code alone (else code and name)
};
using SettleCaptions = QVector<QPair<QString, QString>>;   // label, caption

// What the two settlement windows of a partner give alike.
struct SettleSpec {
    SettlePartner partner;
    QString headerProc;      // the header and line writers, the check command
    QString lineProc;
    QString checkCommand;
    QString browseProc;      // the browse list of settlements
    QString loadHeader;      // commands of a saved settlement's header and lines
    QString loadLines;
    QString loadPartner;     // the loaded header's partner column ("id-name")
    QVector<GridColInfo> columns;
    QVector<int> browseWidths;
    QVector<int> browseAligns;
    SettlePrint print;
    bool refuseNegative = false;   // a negative amount is refused as typed (else 0 is)
};

// The base of both settlement windows: the partner box and its choice, the
// memo, the total, the save with the check offered, the check, the browse
// list and the print-out.
class SettleWindow : public BillWindow {
    Q_OBJECT
public:
    QComboBox *cboPartner = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblMoney = nullptr;

    void ShowTotal();
    virtual void LoadBill(const QString &formNo) = 0;
    // A partner chosen in the box (a click, or Enter after the look-up).
    virtual void partnerClick() = 0;
    // The Print button: the checked settlement on its layout.
    void printSettlement();

    // ---- BillWindow
    void cmdSave_Click() override;
    bool applyCheck(int withTrans) override;
    void newGrid() override;
    void browseBills() override;
    bool saveAnswered() override;
    // A settled cell starts at 0.00, which is no amount: Enter opens it.
    bool cellFilled(int row, int col) const override;

protected:
    explicit SettleWindow(QWidget *parent = nullptr);
    // The partner box, the memo and the total; `layout` receives them.
    void buildPartnerBox(const SettleSpec &spec);
    QString partnerCode() const;
    // Takes the partner chosen in the box: another partner on a changed bill
    // asks to save first (a refusal puts the last one back: false), and a
    // bill saved or begun for the last one gives way to a new one.
    bool takePartner();
    void rememberPartner(const QString &text);
    void forgetPartner();
    // Enter in the partner box: the partner looked up and taken.
    void lookUpPartner();
    // The grid column whose cell makes a row a line, and the amounts'.
    virtual int keyColumn() const = 0;
    virtual int dueColumn() const = 0;
    virtual int settleColumn() const = 0;
    virtual int lastColumn() const = 0;
    virtual int eraseColumn() const = 0;
    // The amount typed for a row's settled cell (the line entry): refused
    // with message 11 (0, or below 0 where the partner refuses it), else
    // split against the row's due (splitSettlement) into its settled, open
    // and written-off cells. False, the editor kept open, when refused or
    // cancelled.
    bool enterSettled(QString &value, int row, bool isReturn);
    // Captions the partner's print-out adds to the heading.
    virtual void addPrintCaptions(SettleCaptions &captions) {}
    // Lays the print-out out and shows it.
    virtual void showPrint(const SettlePrint &print, const SettleCaptions &captions, const RowSet &rows) = 0;
    // A saved settlement's header shown: number, date, partner, memo, operator.
    void showLoadedHeader(const RowSet &head, const QString &noColumn);

    const SettleSpec *m_settle = nullptr;
    QString m_lastPartner;
    int m_lastPartnerIndex = -1;
};

// ============================================================ by bill

// What a partner's settlement by bill gives.
struct SettleByBillSpec : SettleSpec {
    QString openBills;      // command: partner code -> FormNo of its open bills
    QString billInfo;       // command: a number -> FormNo, CreateDate, FormMoney, RestMoney, <partner column>
    QString loadNo;         // the loaded header's number column
    QString loadMoney;      // the bill's amount in a loaded line
    QString keyItem;        // the item asked for when a line has no bill yet
    QString noBillText;     // a line without bill at the save
};

class SettleByBillWindow : public SettleWindow {
    Q_OBJECT
public:
    enum Col { ColNo, ColForm, ColDate, ColMoney, ColDue, ColSettle, ColLast, ColErase, ColOwn };

    // The partner's open bill numbers, offered by the bill-number cell.
    const QStringList &openBills() const { return m_openBills; }
    // Lists the chosen partner's open bills; false (its message shown) when
    // there are none.
    bool LoadOpenBillNos();
    // The dues read again; lines whose due changed lose the amounts worked
    // out against the old one (their rows are returned).
    QVector<int> RefreshRestMoney();
    void LoadBill(const QString &formNo) override;
    void partnerClick() override;
    // Enter in the partner box.
    void partnerEnter();

    // ---- BillWindow
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    void stateChanged(int state) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void grdData_KeyPress(short &keyAscii) override;
    QVector<int> entryCols(int) const override { return {ColForm, ColSettle}; }

protected:
    explicit SettleByBillWindow(QWidget *parent = nullptr);
    // Builds the partner's controls, then sets the window up (initWindow).
    void initSettle(const SettleByBillSpec &spec, const BillConfig &config);
    const SettleByBillSpec &spec() const { return m_spec; }
    // A bill taken into `row`: the partner's own columns.
    virtual void billTaken(int row, const QString &formNo) {}
    // Whether a line other than `row` holds bill `formNo`.
    bool billOnOtherLine(const QString &formNo, int row) const;
    // Arguments the partner's header writer takes after the common ones.
    virtual void addHeaderArgs(QVariantList &args) {}
    int keyColumn() const override { return ColForm; }
    int dueColumn() const override { return ColDue; }
    int settleColumn() const override { return ColSettle; }
    int lastColumn() const override { return ColLast; }
    int eraseColumn() const override { return ColErase; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isReturn(const QString &formNo) const;

    SettleByBillSpec m_spec;
    QStringList m_openBills;
};

// ============================================================ by drug line

// What a partner's settlement by drug line gives.
struct SettleByLineSpec : SettleSpec {
    QString billLabel;       // the bill box's label
    QString memoLabel;
    QString nothingOpen;     // a bill with no open line
    QString chooseBill;      // a save with no bill shown
    QString sourceLines;     // command: the open lines of a bill
    QString loadSource;      // the loaded header's column of the settled bill
    QString billCaption;     // the print's label of the settled bill, and its caption
    QString billLabelName;
    int fullMark = 1;              // the settled-in-full mark as the writers take it
    bool offerInFull = false;      // a bill's open lines come offered as settled now
};

class SettleByLineWindow : public SettleWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColSpec, ColBatch, ColFactory, ColUnit, ColQty, ColMoney, ColDue, ColSettle, ColErase,
        ColLast, ColOwn
    };

    QLineEdit *txtJHFormNo = nullptr;
    QPushButton *cmdBrowJTH = nullptr;

    // The open lines of a bill into the grid (each offered as the partner
    // offers it); false when none is open (its message shown, the box and the
    // grid as they were). A number of another kind, or none, only shows in
    // the box: the grid's lines then belong to no bill until one is taken.
    bool LoadBillLines(const QString &formNo);
    void LoadBill(const QString &formNo) override;
    void partnerClick() override;
    void cmdBrowJTH_Click();
    // The bill whose lines the grid shows; empty when none.
    QString shownBill() const { return m_shownBill; }

    // ---- BillWindow
    bool Test() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    QVector<int> lineRows() const override;
    void stateChanged(int state) override;
    void mclsEdit_FinishInput(QString &value, int row, int col) override;
    void grdData_KeyPress(short &keyAscii) override;
    // Enter walks down the settled amounts.
    QVector<int> entryCols(int) const override { return {ColSettle}; }

protected:
    explicit SettleByLineWindow(QWidget *parent = nullptr);
    void initSettle(const SettleByLineSpec &spec, const BillConfig &config);
    const SettleByLineSpec &spec() const { return m_spec; }
    // The partner's picker of bills; the chosen number, or empty.
    virtual QString pickBill(const QString &partnerCode) = 0;
    // Enter in the bill box.
    virtual void billBoxEnter() = 0;
    // The kind of a bill number the window takes lines of ("" for none).
    virtual QString billKind(const QString &formNo) const;
    // The source-lines command's arguments for a bill.
    virtual QVariantList sourceArgs(const QString &formNo) const = 0;
    // The amount due a source line is offered with.
    virtual Money offeredDue(const RowSet &lines, int index) const;
    // A source or loaded line shown in `row`: the partner's own columns.
    virtual void lineShown(const RowSet &lines, int index, int row, bool loaded) {}
    virtual void addHeaderArgs(QVariantList &args) {}
    virtual void addLineArgs(QVariantList &args, int row) {}
    void addPrintCaptions(SettleCaptions &captions) override;
    // Before another bill's lines: a changed settlement is offered a save
    // ("新建前是否保存单据？"); No goes on with the changes kept.
    bool saveBeforeBill();
    int keyColumn() const override { return ColMedi; }
    int dueColumn() const override { return ColDue; }
    int settleColumn() const override { return ColSettle; }
    int lastColumn() const override { return ColLast; }
    int eraseColumn() const override { return ColErase; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isReturnBill() const;
    // A drug line's own columns, as the source and the saved lines give them.
    void showDrugLine(const RowSet &lines, int index, int row);

    SettleByLineSpec m_spec;
    QString m_shownBill;
};
