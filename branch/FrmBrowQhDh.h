#pragma once
// The head office's requisition plan: the requisitions received in a date
// range summed per drug, set against the head office's stock, priced at the
// last purchase price. Its OK replaces the lines of the open purchase order.
#include "RowSet.h"

#include <QDialog>

class FlexGrid;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmBrowQhDh : public QDialog {
    Q_OBJECT
public:
    explicit FrmBrowQhDh(QWidget *parent = nullptr);

    QLabel *lblShopName = nullptr;
    QDateEdit *DtpFrom = nullptr;
    QDateEdit *DtpTo = nullptr;
    QLineEdit *TxtMedi = nullptr;
    QPushButton *Command1 = nullptr;
    FlexGrid *grdDetail = nullptr;
    QPushButton *CmdOk = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;

    const RowSet &rows() const { return m_rs; }
    // Reads the list for the dates and the drug filter, then empties the filter.
    void Command1_Click();
    void CmdOk_Click();
    void cmdPrint_Click();

private:
    void query(const QString &filter);
    RowSet m_rs;
};
