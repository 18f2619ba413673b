#pragma once
// "分店库存管理": the stock lines the stores reported for one cut-off date,
// for one store or all of them ("全部分店"), sorted by store, location and
// drug. A store is told by its id: two stores of one name stay apart.
#include "FdReportWindow.h"

class QComboBox;
class QDateEdit;
class QLabel;

class FrmFdStock : public FdReportWindow {
    Q_OBJECT
public:
    explicit FrmFdStock(QWidget *parent = nullptr);
    ~FrmFdStock() override;

    QLabel *Label7 = nullptr;       // "选择分店:"
    QComboBox *cboFdInfo = nullptr;
    QLabel *LabelDate = nullptr;    // "截止日期:"
    QDateEdit *DtpDate = nullptr;

    // The layout "分店库存报表" over the rows shown.
    void PrintReport(const QString &ShowType) override;

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList moneyColumns() const override;

private:
    // "全部分店" chosen.
    bool allStores() const;
    // The chosen store's id; empty when the text names no store.
    QString storeId() const;
};
