#pragma once
#include <QHash>
// The allocation of expiring drugs to salespeople ("到期药品分配"): the batches
// in stock that expire within the workstation's "BeforeDays", and for the
// chosen batch an even split of its quantity over the chosen salespeople,
// edited and saved as the batch's whole allocation. Nothing moves stock.
#include "Money.h"

#include <QVector>
#include <QWidget>

class FlexGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class clsEditGrid;

class frmDQMediAssign : public QWidget {
    Q_OBJECT
public:
    enum DqCol { DqNo, DqMedi, DqName, DqSpec, DqFactory, DqUnit, DqQty, DqUseful, DqBatch, DqDone, DqCount };
    enum AsCol { AsNo, AsSaler, AsQty, AsUnit, AsCount };
    explicit frmDQMediAssign(QWidget *parent = nullptr);

    FlexGrid *grdDataDQ = nullptr;
    FlexGrid *grdData = nullptr;
    QComboBox *cboReportUnitLevel = nullptr;
    QRadioButton *OptAll = nullptr;
    QRadioButton *OptPart = nullptr;
    QComboBox *cboGroupofUser = nullptr;
    QListWidget *LstSaler = nullptr;
    QLabel *LblMedi = nullptr;
    clsEditGrid *mclsEdit = nullptr;

    // The shares of q over n salespeople: Fix(q / n) each, one more for the
    // first Fix(q) mod n, and the first also takes q's fraction.
    static QVector<Money> splitEvenly(Money q, int n);
    // The same split of a batch of minQty smallest units, perUnit to the shown
    // unit: whole units as above, the first share taking the rest, so the
    // shares add up to minQty exactly.
    static QVector<Money> splitEvenlyMin(Money minQty, Money perUnit, int n);

    void FillGroups();
    void FillSalers();
    void LoadExpiring();
    void ShowDrugLine(int row);
    void FillSalerRows();
    void SplitEvenly();
    void ListClick();
    void StartEdit(short keyAscii);
    void Save();
    int unitLevel() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitExpiringGrid();
    void InitAssignGrid();
    void clearAssignGrid();
    QString cell(int row, int col) const;
    void showDrugLabel(int row);
    void finishInput(QString &value, int row, int col);
    // Smallest units in one of the list row's unit.
    Money perUnit(int row) const;
    QHash<QString, Money> m_perUnit;
    QLineEdit *txtInput1 = nullptr;
    QComboBox *cboInput1 = nullptr;
};
