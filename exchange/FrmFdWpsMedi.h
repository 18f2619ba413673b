#pragma once
// "分店未配送药品": per drug what a branch (or every branch) held in its
// uploaded snapshot of a cut-off date, what is on transfers to it that it has
// not confirmed, and, after "接收", what its own database holds now. The
// window keeps its rows in the work tables under its own key and removes them
// when it closes.
#include "FdWpsMediServer.h"
#include "ReportQueryWindow.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;

namespace Rpt {
class Report;
}

class FrmFdWpsMedi : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit FrmFdWpsMedi(QWidget *parent = nullptr);
    ~FrmFdWpsMedi() override;

    QLabel *Label7 = nullptr;          // "选择分店:"
    QComboBox *cboFdInfo = nullptr;
    QDateEdit *DtpDate = nullptr;
    QProgressBar *pgbJd = nullptr;
    QLabel *lblName = nullptr;

    // The window's rows in the work tables.
    FdWpsMediServer::WindowKey windowKey;

    // Fills the window's work tables for the chosen store and date (none
    // chosen: they stay) and lists the view.
    bool RefreshData();
    // "接收": the current stock of the chosen store, or of every store, from
    // its own database.
    void PullBranchStock();
    void PrintReport(const QString &ShowType);
    void toolButtonClick(const QString &key) override;

    // Tests: receives every print-out instead of the preview window.
    static std::function<void(const Rpt::Report &, const QString &showType)> onReport;

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    QVector<WidthRule> widthRules() const override;
    QStringList hiddenNames() const override;
    QStringList hiddenPrefixes() const override;
    QStringList moneyColumns() const override;
    QStringList fieldsLeftOut() const override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // The chosen store's id; empty for "全部分店". False when nothing is chosen.
    bool chosenStore(QString &storeId) const;
    void setProgress(const QString &label, int value, int maximum);

    // The store text of the rows the grid shows, which names the print-out.
    QString m_shownStore;
    bool m_shownOnce = false;
    bool m_cleared = false;
};
