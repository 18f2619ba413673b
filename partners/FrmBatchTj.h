#pragma once
// "批量调整价格": a target store and one drug, looked up by code or help code,
// with its details. The adjustment itself has no action yet: "执行(&O)"
// stays disabled.
#include "RowSet.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class FrmBatchTj : public QDialog {
    Q_OBJECT
public:
    explicit FrmBatchTj(QWidget *parent = nullptr);

    QGroupBox *Frame1;
    QComboBox *cboToStock;
    QLineEdit *TxtMediid, *Text2, *Text3, *Text4, *Text5, *Text6, *Text7;
    QListWidget *lisFw;
    QPushButton *cmdOk, *cmdExit;

public slots:
    // Enter in the drug box.
    void TxtMediid_Enter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
