#pragma once
// The operation log's browser ("操作日志"): the shown entries, a filter on the
// screen that narrows them condition by condition, the print-out of exactly
// the rows the conditions keep, and the purge dialog ("删除操作日志").
#include "RowSet.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QWidget>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;

namespace Rpt {
class Report;
}

// One condition of the filter: a column, an operator of the condition list
// and the value as typed.
struct LogCondition {
    int column = 0;
    QString op;
    QString value;
    bool keeps(const QString &cell) const;
};

class OperLogModel : public QAbstractTableModel {
public:
    void setRows(RowSet rows);
    // Keeps only the kept rows that meet the condition.
    void narrow(const LogCondition &c);
    const RowSet &rows() const { return m_rows; }
    QVector<int> kept() const { return m_kept; }
    QString cell(int keptRow, int column) const;
    static QString text(const QVariant &v);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    RowSet m_rows;
    QVector<int> m_kept;
};

class frmOperLog : public QWidget {
    Q_OBJECT
public:
    explicit frmOperLog(QWidget *parent = nullptr);

    QToolBar *tbCommand = nullptr;
    QAction *actDelete = nullptr;
    QAction *actPrint = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QComboBox *cboField = nullptr;
    QComboBox *cboCondition = nullptr;
    QLineEdit *txtValue = nullptr;
    QPushButton *cmdField = nullptr;
    QTableView *grdData = nullptr;
    QLabel *sbFoot1 = nullptr;
    QLabel *sbFoot2 = nullptr;
    OperLogModel model;

    QString filterText() const { return m_filterText; }
    void cmdField_Click();
    void Refresh();
    // Requeries the rows after a purge.
    void DelOperLog();
    void Delete();
    void Print();
    // The print-out: the log read again, narrowed by the same conditions.
    Rpt::Report BuildReport() const;
    static Rpt::Report layout();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void load();
    void showCount();
    QString m_filterText;
    QVector<LogCondition> m_conditions;
};

class frmDelOperLog : public QDialog {
    Q_OBJECT
public:
    explicit frmDelOperLog(frmOperLog *browser, QWidget *parent = nullptr);
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdExit = nullptr;

    void SetTimes();
    void cmdDel_Click();

private:
    frmOperLog *m_browser;
};
