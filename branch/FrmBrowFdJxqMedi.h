#pragma once
// The slow-selling stock picker of a branch: the batches that came in by
// confirmed transfers within a date range and are still in stock, with what
// was sold of them since the range began, optionally only those sold less
// than a threshold. OK hands every listed row to the transfer window, whose
// lines become them, each with its whole stock.
#include "RowSet.h"
#include "TransferFill.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class FlexGrid;
class FrmFdTrans;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmBrowFdJxqMedi : public QDialog {
    Q_OBJECT
public:
    explicit FrmBrowFdJxqMedi(FrmFdTrans *target, QWidget *parent = nullptr);

    // Called with the picker once it is filled, before the modal loop. When
    // the hook accepts or closes it, no modal loop runs (tests).
    static inline std::function<void(FrmBrowFdJxqMedi &)> onShown;

    QLabel *lblShopName = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DtpFrom = nullptr;
    QDateEdit *DtpTo = nullptr;
    QLineEdit *TxtMedi = nullptr;
    QPushButton *Command1 = nullptr;
    FlexGrid *grdDetail = nullptr;
    QFrame *fraCommand = nullptr;
    QPushButton *CmdOk = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdPrint = nullptr;   // kept hidden

    // The rows of the last read.
    const std::vector<SlowSeller> &rows() const { return m_rows; }
    // Reads the list for the range and threshold and shows it.
    void Command1_Click();
    void CmdOk_Click();
    void cmdExit_Click();

    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRows();
    QPointer<FrmFdTrans> m_target;
    std::vector<SlowSeller> m_rows;
};
