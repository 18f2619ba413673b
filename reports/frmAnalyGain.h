#pragma once
// The four sales and profit charts: cost against sales of a range by drug
// class, by drug type, retail against wholesale, and by period. Each window
// has the tool bar 柱图/饼图/曲线/刷新/退出 with the range pickers, a blue
// title, the chart MSChar and the list LstMomey of one line of figures per
// chart row, and asks its procedure's named command for the figures.
//
// The chart keeps its figures as a grid of rows (categories) and columns
// (series), as the drawing routines fill it; 饼图 transposes it, cost and
// sales becoming the rows and each row one pie. A query that fails is shown
// and draws nothing: a blank chart never passes for a range without sales.
#include "Money.h"
#include "RowSet.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QAction;
class QChartView;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QListWidget;
class QToolBar;

// The chart's data grid: rowLabels.size() rows, columnLabels.size()
// columns, values[row][column].
struct ChartGrid {
    QStringList rowLabels;
    QStringList columnLabels;
    QVector<QVector<Money>> values;

    void resize(int rows, int columns);
};

class frmAnalyGain : public QWidget {
    Q_OBJECT
public:
    enum ChartType { Bar, Pie, Line };

    // ---- controls (the system's names)
    QWidget *cbrReport = nullptr;
    QToolBar *tbrReport = nullptr;     // 柱图 ZZT, 饼图 BT, 曲线 QX, 刷新 Refresh, 退出 Exit
    QFrame *fraDate = nullptr;
    QLabel *Label1 = nullptr;          // "从"
    QDateTimeEdit *dtpStart = nullptr;
    QLabel *Label2 = nullptr;          // "到"
    QDateTimeEdit *dtpEnd = nullptr;
    QWidget *picBack = nullptr;
    QLabel *lblTitle = nullptr;
    QChartView *MSChar = nullptr;
    QListWidget *LstMomey = nullptr;

    QAction *toolButton(const QString &key) const;
    // A press of a tool bar button: the chart types set the type and draw,
    // 退出 closes, any other key draws. An error goes to the error log only.
    void tbrReport_ButtonClick(const QString &key);

    ChartType chartType() const { return m_type; }
    bool piePressed() const;
    // What the chart shows.
    const ChartGrid &chartData() const { return m_grid; }
    // The list's lines.
    QStringList listLines() const;

    // Reads the figures of the pickers' range and draws them.
    virtual void Draw() = 0;

    // Registers the four windows under their menu items' names.
    static void registerWindows();

protected:
    // The pickers open on the whole of today (00:00:00 to 23:59:59), in the
    // window's display formats.
    frmAnalyGain(const QString &module, const QString &caption, const QString &title, const QString &pickerFormat,
                 const QString &endPickerFormat, QWidget *parent);
    // Shows the grid in the chart in the pressed type.
    void showChart(const ChartGrid &grid);
    // Runs a chart's named command over the range. On an error: the error
    // shown (title "提示"), the chart and the list emptied, false.
    bool query(const QString &command, const QDateTime &from, const QDateTime &to, RowSet &rows);
    // Fills the grid from rows of name, cost and sale: in pie mode cost and
    // sales are the rows and each name a column, else the other way round;
    // `empty` labels the single zero row of a range without rows.
    ChartGrid gridOf(const QStringList &names, const QVector<Money> &cost, const QVector<Money> &sale,
                     const QString &empty) const;
    void setList(const QStringList &lines);

    void resizeEvent(QResizeEvent *e) override;

    QString m_module;
    QString m_title;

private:
    void layoutTitle();

    ChartType m_type = Bar;
    ChartGrid m_grid;
};

// "按分类统计销售利润": by drug class (RptAnalyMonByClass).
class frmAnalyGainByClass : public frmAnalyGain {
    Q_OBJECT
public:
    explicit frmAnalyGainByClass(QWidget *parent = nullptr);
    void Draw() override;
};

// "按药品类型统计销售利润": by drug type (RptAnalyMonByMediType).
class frmAnalyGainByMediType : public frmAnalyGain {
    Q_OBJECT
public:
    explicit frmAnalyGainByMediType(QWidget *parent = nullptr);
    void Draw() override;
};

// "批发销售分析": retail against wholesale (RptAnalyMonByBatchSale).
class frmAnalyGainByBatchSale : public frmAnalyGain {
    Q_OBJECT
public:
    explicit frmAnalyGainByBatchSale(QWidget *parent = nullptr);
    void Draw() override;
};

// "按时间统计销售分析": by year, month or day of the range (RptAnalyMonByTime).
class frmAnalyGainByTime : public frmAnalyGain {
    Q_OBJECT
public:
    explicit frmAnalyGainByTime(QWidget *parent = nullptr);
    void Draw() override { ShowGainByTime(); }

    // A period of the range, with its chart label and its text in the list.
    struct Period {
        QDateTime from, to;
        QString label, text;
        bool single = false;
    };
    // The range cut into years, months or days: each period ends at the next
    // 1 January, first of the month or midnight after its start, the last at
    // the range's end; a range within one day is one period.
    static QVector<Period> periods(const QDateTime &start, const QDateTime &end);
    // The list line of a period's figures, with its gross profit and margin.
    static QString periodLine(const Period &p, Money cost, Money sale);

    // Draws the range period by period ("结束日期必须比开始日期大..." when the
    // end is before the start, nothing changed then). The pickers show days
    // only, so the range is the shown days whole, from the start day's
    // midnight to the end day's last second.
    void ShowGainByTime();
    void DrawTimeChart() { ShowGainByTime(); }
    // A period's cost and sales; false with the error text when the query
    // failed. A period counts from its start up to, not including, its end;
    // the last one (`last`) includes the range's end.
    bool GetGainByTime(const QDateTime &from, const QDateTime &to, bool last, Money &cost, Money &sale,
                       QString &error);
};
