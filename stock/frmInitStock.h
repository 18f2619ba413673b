#pragma once
// The opening stock list ("期初库存管理"): every opening row of every
// warehouse, narrowed by field conditions; opens the entry dialog to add,
// change or delete rows, and prints the list grouped by warehouse and class.
#include "RowSet.h"

#include <QWidget>

class FlexGrid;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

class frmInitStock : public QWidget {
    Q_OBJECT
public:
    explicit frmInitStock(QWidget *parent = nullptr);

    QToolBar *tbCommand = nullptr;
    QAction *actAdd = nullptr;
    QAction *actEdit = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actPrint = nullptr;
    QAction *actExit = nullptr;
    QComboBox *cboField = nullptr;
    QComboBox *cboCondition = nullptr;
    QLineEdit *txtValue = nullptr;
    QPushButton *cmdField = nullptr;
    FlexGrid *grdData = nullptr;
    QLabel *panel1 = nullptr;
    QLabel *panel2 = nullptr;

    void InitForm();
    void RefreshGrid();
    void PrintStockByGroup();
    void ShowRowCount();
    void FillConditions();
    void cmdField_Click();
    void Add_Click();
    void Edit_Click();
    // The applied conditions, newest first, joined by " And ".
    QString filterText() const { return m_filter; }
    // The opening rows the list shows (the filter applied).
    RowSet shownRows() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Condition {
        QString field;
        int relation = 0;
        bool numeric = false;
        QString value;
    };
    bool keeps(const RowSet &rs, int row, const Condition &c) const;
    RowSet narrowed(const RowSet &rs) const;
    void fill();
    bool stockInUse();

    RowSet m_rows;
    QVector<Condition> m_conditions;
    QString m_filter;
};
