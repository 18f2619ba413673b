#pragma once
// The stocktaking sheet ("盘点单管理"): a book snapshot of one warehouse at
// the moment of taking, per drug ("PD", kind 15) or per drug and batch ("PB",
// kind 16), at one of three unit levels. A saved sheet is a record only: it
// moves no stock, holds no counted quantity and is never checked.
#include "RowSet.h"

#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmPDForm : public QWidget {
    Q_OBJECT
public:
    enum Col {
        ColNo, ColMedi, ColName, ColUnit, ColSpec, ColFactory, ColBatch, ColClass, ColCost, ColUpStock, ColJH, ColTH,
        ColRise, ColLoss, ColTransIn, ColTransOut, ColSale, ColSaleTH, ColStock, ColCount
    };
    explicit frmPDForm(QWidget *parent = nullptr);

    QGroupBox *fraDJ = nullptr;
    QLineEdit *txtFormNo = nullptr;
    QDateEdit *dtpCreateDate = nullptr;
    QLineEdit *txtUsers = nullptr;
    QGroupBox *fraFormInfo = nullptr;
    QComboBox *cboStock = nullptr;
    QComboBox *CboUnitType = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QGroupBox *FraType = nullptr;
    QRadioButton *OptNoBatch = nullptr;
    QRadioButton *OptBatch = nullptr;
    QGroupBox *fraMoney = nullptr;
    QLabel *lblMoneyTitle = nullptr;
    QLabel *lblMoney = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdBrow = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;
    FlexGrid *grdData = nullptr;
    QLabel *imgCheck = nullptr;
    QLabel *lblShopName = nullptr;

    virtual void InitGrid(bool byBatch);
    virtual void FillGrid(const RowSet &rs, bool byBatch);
    void ShowTotal();
    bool Test();
    bool SavePDForm();
    bool SaveBatchForm();
    void LoadPDForm(const QString &no);
    void LoadBatchForm(const QString &no);
    void SetState(int state);

    void cmdNew_Click();
    virtual void cmdRefresh_Click();
    void cmdSave_Click();
    void cmdBrow_Click();
    void cmdPrint_Click();

    // Unit level of the unit combo: 3 largest, 2 base, 1 smallest.
    int unitType() const;
    QString stockId() const;
    // The rows of the last take (what a save writes).
    const RowSet &takenRows() const { return m_taken; }

protected:
    // The snapshot of the warehouse (the take of the chosen kind).
    virtual RowSet runTake(const QString &stock, int unit, bool byBatch);
    // Columns of the grid after the sheet's 19.
    virtual int gridCols() const { return ColCount; }
    // Cells after the sheet's 19 columns, from record r.
    virtual void fillExtra(const RowSet &, int, QVector<QString> &) {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Takes a sheet into the grid; false when nothing was taken.
    bool take(bool byBatch, bool tellEmpty);

    RowSet m_taken;
    bool m_takenByBatch = false;
    // The warehouse and unit level the last take was made for: a sheet is
    // saved under them, whatever the boxes show by then.
    QString m_takenStock;
    int m_takenUnit = 0;

private:
    bool save(bool byBatch);
    void load(const QString &no, bool byBatch);
};
