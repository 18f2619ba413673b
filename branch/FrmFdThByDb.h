#pragma once
// The confirmation picker of the branch return bill: the confirmations of
// goods received from one store that can still be returned from, as a tree,
// the lines of the bill pointed at (those with a stock row at their
// location), and a search by drug and batch among that store's confirmations
// only. It is the shared bill picker with the search row beside its buttons.
// Init shows it modally and gives the chosen confirmation number; Cancel,
// Escape and the close box give an empty text.
#include "BillTreePicker.h"
#include "RowSet.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class FrmFdThByDb : public BillTreePicker {
    Q_OBJECT
public:
    explicit FrmFdThByDb(QWidget *parent = nullptr);

    // Called with the dialog once it is filled, before the modal loop, in
    // place of BillTreePicker::onShown. When the hook accepts or closes it,
    // no modal loop runs (tests).
    static inline std::function<void(FrmFdThByDb &)> onShown;

    QLabel *Label3 = nullptr;
    QLineEdit *TxtMediid = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *TxtBatchNo = nullptr;
    QPushButton *CmdSearch = nullptr;

    // With a store: lists its confirmations, shows the dialog modally and
    // gives the chosen number (empty after Cancel, the close box, or when
    // there is nothing to choose). Without one: the search of the open
    // dialog among the remembered store's confirmations; its result is not used.
    QString Init(const QString &strGHS, const QString &StrMediid, const QString &strBathcNo);
    void CmdSearch_Click();
    // The seven line columns: drug code, name, unit, spec, batch, transfer
    // price and quantity.
    void SetDetailColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QVector<Bill> bills(const RowSet &rs);

    QString m_store;
};
