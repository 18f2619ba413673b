#pragma once
// The shortage list of a store: drugs whose stock will not last the next
// days at their recent average sale, with the quantity to ask for. Its OK
// writes the list into the requisition window that opened it.
#include "RowSet.h"

#include <QDialog>

class FlexGrid;
class FrmQhOrder;
class QLabel;
class QPushButton;

class FrmQhBrow : public QDialog {
    Q_OBJECT
public:
    explicit FrmQhBrow(FrmQhOrder *target, QWidget *parent = nullptr);

    QLabel *lblShopName = nullptr;
    QLabel *LblBt = nullptr;
    FlexGrid *grdDetail = nullptr;
    QPushButton *CmdOk = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;

    const RowSet &rows() const { return m_rs; }
    // Reads the list again (at opening): the days of system parameter QhDays,
    // today and the days before it on this workstation's clock.
    void Query();
    void CmdOk_Click();
    void cmdPrint_Click();

private:
    FrmQhOrder *m_target = nullptr;
    RowSet m_rs;
};
