#pragma once
// The confirmation picker of the branch return bill: the confirmations of
// goods received from one store that can still be returned from, as a tree,
// the lines of the bill clicked (those with a stock row at their location),
// and a search by drug and batch among that store's confirmations only. Init
// shows it modally and gives the chosen confirmation number; Cancel and the
// close box give an empty text.
#include "RowSet.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class FrmFdThByDb : public QDialog {
    Q_OBJECT
public:
    explicit FrmFdThByDb(QWidget *parent = nullptr);

    // Called with the dialog once it is filled, before the modal loop. When
    // the hook accepts or closes it, no modal loop runs (tests).
    static inline std::function<void(FrmFdThByDb &)> onShown;

    QLabel *Label1 = nullptr;
    QTreeWidget *tvwOrder = nullptr;
    QSplitter *splitter = nullptr;
    QLabel *Label2 = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *TxtMediid = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *TxtBatchNo = nullptr;
    QPushButton *CmdSearch = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // With a store: lists its confirmations, shows the dialog modally and
    // gives the chosen number (empty after Cancel, the close box, or when
    // there is nothing to choose). Without one: the search of the open
    // dialog among the remembered store's confirmations; its result is not used.
    QString Init(const QString &strGHS, const QString &StrMediid, const QString &strBathcNo);
    void SetDetailColumns();
    void FillBillTree(const QString &rootText, const RowSet &rs);
    void ShowBillLines(const QString &key);
    // The current key: empty, "R" (no bill chosen) or a bill number.
    QString currentKey() const { return m_key; }

    void NodeClick(QTreeWidgetItem *node);
    void cmdOk_Click();
    void cmdCancel_Click();
    void CmdSearch_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_key;
    QString m_store;
};
