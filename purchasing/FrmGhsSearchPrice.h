#pragma once
// Supplier price enquiry: records the price a supplier quotes for a drug in
// a unit (one quote per supplier, drug and unit; a new one replaces it) and
// lists the known prices by supplier, drug and kind ("最佳进价", "最近进价",
// "询价价格"), with export to a workbook.
#include "RowSet.h"

#include <QDialog>

class FlexGrid;
class QComboBox;
class QLineEdit;
class QPushButton;

class FrmGhsSearchPrice : public QDialog {
    Q_OBJECT
public:
    explicit FrmGhsSearchPrice(QWidget *parent = nullptr);

    QComboBox *cboGHS = nullptr;
    QLineEdit *TxtMediId = nullptr;
    QLineEdit *TxtMediName = nullptr;
    QLineEdit *TxtSpec = nullptr;
    QLineEdit *TxtFac = nullptr;
    QComboBox *CmbUnit = nullptr;
    QLineEdit *TxtJhPrice = nullptr;
    QComboBox *CmbJgStyle = nullptr;
    QPushButton *CmdAdd = nullptr;
    QPushButton *CmdDel = nullptr;
    QPushButton *CmdSearch = nullptr;
    QPushButton *CmdPrint = nullptr;
    QPushButton *CmdOupPut = nullptr;
    QPushButton *cmdExit = nullptr;
    FlexGrid *grdData = nullptr;

    // True when a supplier, a drug and a numeric price are given; shows why not.
    bool ValidateQuote();
    void CmdAdd_Click();
    void CmdSearch_Click();
    // Exports what Search lists; `fileName` empty opens the workbook afterwards.
    void CmdOupPut_Click(const QString &fileName = QString());
    // Looks the typed drug up and fills its boxes.
    bool TxtMediId_Enter();

private:
    void InitGrid();
    RowSet query(const QString &ghsId, const QString &mediId, const QString &kind);
    void fill(const RowSet &rs);
    QString supplierCode() const;
    QString kindFilter() const;
};
