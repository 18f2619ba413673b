#pragma once
// "分店滞销药品查询": the batches a branch received by transfer in a period
// and still holds, with what was sold of them from the period's start on,
// those sold at most the limit. A branch reads its own receipts, sales and
// stock; the head office a chosen branch's transfers from it, its uploaded
// sales and its stock snapshot of a chosen day.
#include "RowSet.h"

#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmFdZxMedi : public QWidget {
    Q_OBJECT
public:
    explicit FrmFdZxMedi(QWidget *parent = nullptr);
    ~FrmFdZxMedi() override;

    QLabel *lblShopName = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *CmbFdInfo = nullptr;
    QDateEdit *DtpFrom = nullptr;
    QDateEdit *DtpTo = nullptr;
    QDateEdit *DtpDate = nullptr;
    QLineEdit *TxtMedi = nullptr;
    QPushButton *Command1 = nullptr;   // "刷新(&S)"
    QPushButton *Command2 = nullptr;   // "导出(&O)"
    QPushButton *Command3 = nullptr;   // "打印(&P)", no action
    QPushButton *cmdExit = nullptr;
    FlexGrid *grdData = nullptr;

    // The last result.
    const RowSet &recordset() const { return m_rs; }

public slots:
    // Runs the query with the limit in TxtMedi; false when the database
    // refused it (shown under "提示", the rows shown kept).
    bool Command1_Click();
    void Command2_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool query(bool withLimit);
    void setGridCols();
    void layOut();
    RowSet m_rs;
    bool m_shownOnce = false;
};
