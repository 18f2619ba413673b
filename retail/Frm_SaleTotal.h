#pragma once
// Salesperson totals (销售统计结帐): one salesperson's sales, own returns and
// the refunds he paid out on other salespersons' sales over a date range, and
// what he has to hand over. Reads only.
#include "Money.h"
#include "RowSet.h"

#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

class Frm_SaleTotal : public QWidget {
    Q_OBJECT
public:
    explicit Frm_SaleTotal(QWidget *parent = nullptr);

    // ---- controls
    QGroupBox *Frame1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QFrame *Line1 = nullptr;
    QLabel *Label1 = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QLabel *Label3 = nullptr;
    QDateEdit *DTPicker2 = nullptr;
    QPushButton *Command1 = nullptr;
    FlexGrid *MSHFlexGrid1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QVector<QLabel *> Panels;   // the six status-bar panels

    // ---- window routines
    // Fills Combo1 with every user as "id-name".
    void LoadSalers();
    // Two rows, fifteen columns and the header texts.
    void InitSaleTotalGrid();
    // The statistics run of the chosen salesperson over the two dates.
    void Command1_Click();
    // The exact sum of a grid column over the data rows.
    Money SumSaleTotalCol(int col) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void layoutControls();
    RowSet m_rows;   // the last run's rows, for exact column sums
};
