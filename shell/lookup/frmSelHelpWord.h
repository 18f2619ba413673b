#pragma once
// The drug picker: a modal list of candidate drugs (for stock lookups one row
// per drug, batch and stock room) from which the user picks one. One default
// instance serves the whole program and stays hidden between uses, so the
// last pick is still readable from its public variables.
#include "RowSet.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class FlexGrid;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSelHelpWord : public QDialog {
    Q_OBJECT
public:
    // The default instance, created on first use.
    static frmSelHelpWord &instance();

    // Called with the picker once its grid is filled, before the modal loop.
    // When the hook accepts or cancels, no modal loop runs and the window is
    // never shown (tests and benchmarks pick without a person).
    static std::function<void(frmSelHelpWord &)> onShown;

    // Shows the candidates in `rsNew` and lets the user pick. True when a
    // drug was accepted: `rsNew` then holds the chosen drug's record; false
    // after a cancel, with `rsNew` empty. `AllStock` is the full-catalogue
    // mode (no stock rooms); `BlnFlag` has no effect.
    bool SelMediInfo(const QString &strNew, RowSet &rsNew, const QString &StockId, bool AllStock, bool BlnFlag);
    // Fills and shapes the grid from the window's recordset.
    void IniHflx(bool BlnFlag = false);
    // Searches again for a typed text; the result becomes the window's
    // recordset. True when exactly one row came back. Throws DbError.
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

    QString m_stockRoom;
    bool m_allStock = false;
    RowSet m_rs;
    bool m_finished = false;
    bool m_accepted = false;
    QHash<QString, QLabel *> m_details;
};
