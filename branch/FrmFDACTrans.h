#pragma once
// The confirmation of a received transfer (kind 26, "AC"): the store reads a
// transfer another store made out to it, writes a confirmation bill that
// repeats the transfer's lines unchanged, and checks it, upon which the server
// books the goods into the receiving locations and the transfer is marked
// confirmed at its source. The head office reads the transfers branches made
// out to it from the copies in its own database; every other store reads them
// from the source store's database, after copying the base data they need.
//
// The grid is read-only: what the source sent is what is confirmed. The
// bill's save and check go through the confirmation routine of the server
// side, which at a store other than the head office holds the source's
// transfer locked while the bill is written and checked here, so a transfer
// is booked once and never lost between the two databases.
#include "BillWindow.h"
#include "FdAcTransServer.h"
#include "Money.h"

#include <functional>

class Connection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QThread;
class RowSet;

class FrmFDACTrans : public BillWindow {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColHelp2, ColBatch, ColName, ColUnit, ColSpec, ColClass, ColEmpty, ColQty, ColBatchSale,
        ColSale, ColPrice, ColCost, ColSaleMoney, ColMoney, ColCostMoney, ColUseful, ColFromStock, ColToStock, ColCount
    };
    static constexpr int RightMenu = 74;
    static constexpr int RightCheck = 12;
    static constexpr int FormKind = 26;

    explicit FrmFDACTrans(QWidget *parent = nullptr);
    ~FrmFDACTrans() override;

    QLabel *lblDbFormNo = nullptr;
    QLineEdit *txtDbFomrNo = nullptr;
    QLabel *lblFromStock = nullptr;
    QComboBox *cboFromStock = nullptr;
    QPushButton *Command1 = nullptr;   // the stock-room list (F3)
    QLabel *lblMemo = nullptr;
    QLineEdit *txtMemo = nullptr;
    QLabel *lblHJ = nullptr;
    QLabel *lblMoney = nullptr;
    QPushButton *CmdBrowAc = nullptr;
    // Shown only while sources owe flags that could not be written.
    QStatusBar *StatusBar1 = nullptr;

    // The type of the store that runs the window (1 at the head office).
    int ownType() const { return m_ownType; }
    bool atHeadOffice() const { return m_ownType == 1; }
    // The chosen source store's code.
    QString sourceCode() const;
    // The bill's total: the stored wholesale amounts of its lines.
    Money total() const;
    void ShowAcTotal();

    // Loads the transfer to confirm; false when nothing was loaded.
    bool LoadTransToConfirm(const QString &transferNo);
    // True (after its message) when this store already confirmed the
    // transfer; a confirmation whose flag did not reach the source yet gets
    // it set there first.
    bool TestAccepted(const QString &transferNo);
    // Loads one of this store's confirmation bills.
    void LoadAcForm(const QString &formNo);
    // Validates and saves the bill in a transaction of its own; false keeps
    // the window as it was (no number drawn, the changed flag kept).
    bool SaveAcForm();
    // Checks the bill through the confirmation routine, saving it first
    // when `saveToo`; true once it is checked here.
    bool CheckAcForm(bool saveToo);

    void Command1_Click();
    void CmdBrowAc_Click();

    // Tests: told each step of the confirmation routine (see
    // FdAcTransServer::confirm); a throw fails the routine there.
    std::function<void(int)> confirmProbe;

    // The flags still due when the window opened are written from a thread
    // of its own, each source reached within its own time limit, so the
    // window never waits for a store that is down. True while it runs.
    bool flagsRetryRunning() const;
    // The sources ("code-name") whose flags could not be written at the
    // last retry; the status bar names them.
    QStringList unreachableSources() const { return m_unreachable; }

signals:
    // The retry at opening is over (emitted on the window's thread).
    void flagsRetried(const QStringList &unreachable);

public:
    void cmdPrint_Click();

    // ---- BillWindow
    bool Test() override;
    bool TestStock() override;
    void saveHeader(const BillSaveArgs &args) override;
    void saveLine(const BillSaveArgs &args, int row) override;
    bool applyCheck(int withTrans) override;
    void cmdSave_Click() override;
    void cmdCheck_Click() override;
    void newGrid() override;
    void stateChanged(int state) override;
    void cmdBrow_Click() override;
    void cmdDelete_Click() override {}
    void grdData_KeyPress(short &keyAscii) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutWindow() override;
    bool saveAnswered() override;

private:
    // A source chosen in the combo: with lines shown and another source
    // than before, the question whether to drop them.
    void sourceChosen();
    void refillStores();
    void hideWholesaleColumns();
    // The transfer's lines or a confirmation bill's lines into the grid.
    void showLines(const RowSet &lines);
    // Opens the connection to another store from its row; false (with the
    // message) when the store has no row or cannot be reached.
    bool openSource(const QString &fdId);
    // Starts writing the flags still due at their sources (in the background).
    void retryFlagsDue();
    void flagsRetryDone(const QStringList &unreachable);
    FdAcTransServer::AcBill billFromWindow(bool withLines) const;

    int m_ownType = -1;
    QString m_lastSource;   // the source the shown lines belong to
    QThread *m_flagRetry = nullptr;
    QStringList m_unreachable;
};
