#pragma once
// "设置有提成药品": the commission registrations of the drugs. A drug's
// registrations are periods with a unit, an amount and a forced-sale
// setting; the grid edits them through the in-grid editor, saves them row by
// row in one transaction, browses them by condition, changes every amount by
// a factor, deletes by condition and prints the last browse.
#include "RowSet.h"

#include <QWidget>
#include <functional>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class clsEditGrid;
namespace Rpt {
class Report;
}

class FrmDeductMedi : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Col {
        ColNo = 0, ColMedi = 1, ColHelp2 = 2, ColName = 3, ColSpec = 4, ColFactory = 5, ColUnit = 6, ColDiff = 7,
        ColRate = 8, ColMoney = 9, ColStart = 10, ColEnd = 11, ColForced = 12, ColQuan = 13, ColFlag = 14,
        ColLoaded = 15, ColCost = 16, ColSale = 17, ColCount = 18
    };

    explicit FrmDeductMedi(QWidget *parent = nullptr);
    ~FrmDeductMedi() override;

    void Init();
    void mclsEdit_FinishInput(QString &strReturn, int row, int col);
    void mclsEdit_OverGrdInput(int mRow, int mCol);

    bool isChanged() const { return m_changed; }
    // The rows of the last browse, as printed.
    const RowSet &printRows() const { return m_printRs; }
    // Builds the print-out of the last browse (false when there is none).
    bool buildReport(Rpt::Report &report);
    // Tests look at the print-out instead of a preview.
    static std::function<void(const Rpt::Report &)> onPreview;

    FlexGrid *grdData;
    QGroupBox *fraCondition;
    QComboBox *CmbOption, *CmbMedi;
    QLineEdit *TxtMedi, *TxtTime, *TxtBl;
    QCheckBox *ChkTime;
    QPushButton *CmdExcut;
    QLabel *LblTS;
    QPushButton *cmdNew, *cmdDelete, *cmdSave, *cmdPrint, *cmdBrow, *CmdClear, *cmdExit;
    QComboBox *cboInput1;
    QLineEdit *txtInput1;
    QDateEdit *dtpInput1;
    clsEditGrid *mclsEdit;

public slots:
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdSave_Click();
    // "浏览(&B)": loads the grid from the database.
    void cmdPrint_Click();
    // "打印(&P)": prints the last browse.
    void cmdBrow_Click();
    void CmdClear_Click();
    void CmdExcut_Click();
    void cmdExit_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetFormState(int state);
    void EditDeductCell(short keyAscii);
    bool TestDeductGrid();
    bool SaveDeduct();
    // The store-type test, then the save in one transaction: every save path.
    bool saveAll();
    bool storeMaySet();
    int lastDataRow() const;
    bool rowSaved(int row) const;
    void fillRow(int row, const RowSet &rs, int r);
    void setConditionDefaults();
    // The overlap test of a start on a row; true when the start is free.
    bool startIsFree(int row, const QString &start, int flag);
    bool askLoaded(int row, const QString &question, bool noCancels);
    void moveTo(int row, int col);
    bool conditionText(QString &text, QString &timeTo, bool clearing);
    QString today() const;
    static QString optionCode(const QComboBox *box);

    RowSet m_printRs;
    bool m_changed = false;
    bool m_conditionSet = false;
};
