#pragma once
// The frame both settlement windows stand on: the cashier's settlement
// (FrmSkyjs) and the store's day close (FrmDayReport). The period, the number
// on show and the settler live in four labels, and every query takes its
// values from them; the item grid shows the settlement's items or its
// location summary, the right-hand grid the retail lines behind it.
#include "RetailSettle.h"

#include <QWidget>
#include <functional>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class RowSet;
namespace Rpt {
class Report;
}

class SettleFrame : public QWidget {
    Q_OBJECT
public:
    SettleFrame(RetailSettle::Kind kind, QWidget *parent = nullptr);

    // Where the finished reports go instead of the preview (tests); `modal`
    // tells how the preview would open. An empty function restores it.
    using ReportOutput = std::function<void(const Rpt::Report &report, bool modal)>;
    static void setReportOutput(ReportOutput output);

    QLabel *lblShopName = nullptr;
    QFrame *FraInfo = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr,
           *Label7 = nullptr, *Label8 = nullptr;
    QLabel *LblJstimeFrom = nullptr;
    QLabel *LblJstime = nullptr;
    QLabel *LblJsDh = nullptr;
    QLabel *LblJsr = nullptr;
    QDateEdit *dtpJsTime = nullptr;
    QComboBox *CmbJsType = nullptr;
    QLineEdit *TxtMediSearch = nullptr;
    QPushButton *CmdJs = nullptr;
    QPushButton *CmdPrint = nullptr;
    QPushButton *CmdExit = nullptr;
    FlexGrid *grdData = nullptr;
    FlexGrid *grdDetail = nullptr;

    // Text of a period bound in its label, to the second.
    static QString boundText(const QDateTime &t);
    static QDateTime boundOf(const QString &text);

protected:
    // Called by the windows once their own controls exist.
    void startUp(const QString &title, const QString &operLog);

    // Sets up the five-column item grid (widths of item name and amount given).
    void setupItemGrid();
    // Widens the item grid's columns to their texts (the widths set are the
    // least) and the grid to its columns, so every amount shows whole.
    void fitItemGrid();
    // Places the two grids below the frame, the item grid at least as wide
    // as its columns.
    void placeGrids();
    // Item summary: stored items of the number on show, live items without one.
    void showItems();
    // Location summary of the period in the labels.
    void showByStock();
    // The right-hand grid for a summary row's text and the search text.
    virtual void showSales(const QString &rowText, const QString &search) = 0;
    // Column 1 of the current item-grid row while the location summary is shown.
    QString currentRowText() const;
    bool byLocation() const;

    // Reads the open period into the labels: the end of the latest settlement
    // (or 2000-01-01 00:00:00) and the server's clock.
    void readPeriod();
    void showSettlement(const RetailSettle::Settlement &s, bool withSettler);
    // Saves through the settlement API with its own transaction; messages only
    // after it has ended. True when saved.
    bool saveAndNotify();
    virtual void setState(int state) = 0;
    // Loads the settlement of the picked date; false when there is none.
    bool loadByDate();
    // A date picked in dtpJsTime.
    virtual void dateChosen() { loadByDate(); }
    void printSettlement();

    // Lays out the right-hand grid's columns; dayRules adds the day close's widths.
    void setSaleCols(const RowSet &rs, bool dayRules);
    void fillDetail(const RowSet &rs, bool dayRules);

    QDateTime periodFrom() const;
    QDateTime periodTo() const;
    QString userId() const;
    QString moduleName() const;
    // A query error is shown with its text; the window goes on.
    void queryError(const std::exception &e);
    static void emitReport(const Rpt::Report &report, bool modal, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;

    RetailSettle::Kind m_kind;
    int m_dataGridShare = 3;   // item grid width = window width / share
    int m_nameWidth = 2600;
    int m_moneyWidth = 1700;
    bool m_loading = false;
};
