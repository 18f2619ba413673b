#pragma once
// The purchase-price popup of the purchase order: the purchase history of the
// order line's drug and unit; a click, Enter or "确定(&O)" picks the current
// row, "取消(&C)" or Esc closes without a pick.
#include "MediPricePicker.h"

#include <QDialog>

class FlexGrid;
class QFrame;
class QPushButton;

class FrmMediPrice : public QDialog, public MediPricePicker {
    Q_OBJECT
public:
    explicit FrmMediPrice(QWidget *parent = nullptr);

    bool PickPrice(const QString &caption, const RowSet &history, MediPricePick &pick) override;
    // Fills the grid from the history (no modal loop).
    void LoadHistory(const QString &caption, const RowSet &history);
    // The pick of the current row, as PickPrice hands it back.
    MediPricePick CurrentPick() const;

    FlexGrid *HflxMediInfo;
    QFrame *fraCmd;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
};
