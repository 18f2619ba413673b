#pragma once
// The stock query ("盘点单查询"): the stock of one warehouse as of the end of
// a chosen day, per drug and batch, with the stocktaking sheet's movement
// columns and the drugs' two help codes, narrowed by conditions on any
// column. It saves, loads and prints nothing.
#include "frmPDForm.h"

class Frm_BrowPD : public frmPDForm {
    Q_OBJECT
public:
    enum ExtraCol { ColHelp1 = ColCount, ColHelp2, BrowColCount };
    explicit Frm_BrowPD(QWidget *parent = nullptr);

    QGroupBox *Frame1 = nullptr;
    QComboBox *cboField = nullptr;
    QComboBox *cboCondition = nullptr;
    QLineEdit *txtValue = nullptr;

    void InitGrid(bool byBatch) override;
    void cmdRefresh_Click() override;
    void FillConditions();
    void ApplyFilter();
    // The applied conditions, joined by " And ".
    QString filterText() const { return m_filter; }

protected:
    RowSet runTake(const QString &stock, int unit, bool byBatch) override;
    int gridCols() const override { return BrowColCount; }
    void fillExtra(const RowSet &rs, int r, QVector<QString> &cells) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FilterRows(bool numeric, int condition, const QString &value);
    QString m_filter;
};
