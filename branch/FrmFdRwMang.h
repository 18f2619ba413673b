#pragma once
// "分店销售任务管理": the sales tasks of one store at a time, per drug and unit
// a task quantity, a commission amount and a period. The grid edits them
// through the in-grid editor; every save tests the store type and writes all
// lines in one transaction, each line tested first against the store's
// stored tasks. Lists by condition, copies a period into a new one, deletes
// by condition and prints the last listing.
#include "RowSet.h"

#include <QWidget>
#include <functional>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class clsEditGrid;
namespace Rpt {
class Report;
}

class FrmFdRwMang : public QWidget {
    Q_OBJECT
public:
    enum Col {
        ColNo = 0, ColMedi = 1, ColHelp2 = 2, ColName = 3, ColSpec = 4, ColFactory = 5, ColUnit = 6, ColDiff = 7,
        ColRate = 8, ColQuan = 9, ColMoney = 10, ColStart = 11, ColEnd = 12, ColUnused = 13, ColCost = 14,
        ColSale = 15, ColCostMoney = 16, ColSaleMoney = 17, ColFlag = 18, ColCount = 19
    };

    explicit FrmFdRwMang(QWidget *parent = nullptr);
    ~FrmFdRwMang() override;

    // Lays the grid out (two rows, row 1 empty) and refills the store list.
    void Init();
    bool TestRwLines();
    // Validation, then every line in one transaction: the overlap test and
    // the write of each line in turn. An overlap or an error stores nothing.
    bool SaveRwLines();
    void mclsEdit_FinishInput(QString &strReturn, int row, int col);
    void mclsEdit_OverGrdInput(int mRow, int mCol);

    bool isChanged() const { return m_changed; }
    const RowSet &printRows() const { return m_printRs; }
    // Builds the print-out of the last listing.
    bool buildReport(Rpt::Report &report);
    // Tests look at the print-out instead of a preview.
    static std::function<void(const Rpt::Report &)> onPreview;

    QGroupBox *Frame1, *FrmOption, *FrmTime;
    QComboBox *cboFdInfo, *CmbOption, *CmbMedi;
    QDateEdit *dtpStart, *dtpEnd, *DtpC, *DtpD;
    QLineEdit *TxtMedi;
    FlexGrid *grdData;
    QPushButton *cmdNew, *cmdDelete, *cmdSave, *cmdBrow, *cmdExit, *CmdClear, *cmdPrint;
    QComboBox *cboInput1;
    QLineEdit *txtInput1;
    QDateEdit *dtpInput1;
    clsEditGrid *mclsEdit;

public slots:
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdSave_Click();
    void cmdBrow_Click();
    void CmdClear_Click();
    void cmdPrint_Click();
    void cmdExit_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetFormState(int state);
    void EditCell(short keyAscii);
    // Every save path: the store-type test, then the lines.
    bool saveAll();
    bool storeMaySet();
    void optionChanged();
    void setConditionDefaults();
    bool askListed(int row, const QString &question);
    void moveTo(int row, int col);
    int lastDataRow() const;
    QString storeId() const;
    static QString optionCode(const QComboBox *box);

    RowSet m_printRs;
    bool m_changed = false;
    bool m_conditionSet = false;
};
