#pragma once
// The operation log's browser ("操作日志"): the shown entries, a filter on the
// screen that narrows them condition by condition, the print-out of exactly
// the rows the conditions keep, and the purge dialog ("删除操作日志").
#include <QAbstractTableModel>
#include <QHash>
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
// and the value as typed. Text compares as text, by character codes; "含有"
// finds the value literally, "%" and "_" included, and case counts.
struct LogCondition {
    int column = 0;
    QString op;
    QString value;
};

// The shown entries, read a screen at a time: the log grows with every
// window opened, so the conditions narrow it in the database and only the
// rows on screen are read.
class OperLogModel : public QAbstractTableModel {
public:
    static QStringList fields();
    // Counts the kept entries again and forgets the rows read.
    void reload();
    void clearConditions();
    // Keeps only the kept entries that meet the condition as well.
    void narrow(const LogCondition &c);
    const QVector<LogCondition> &conditions() const { return m_conditions; }
    QString cell(int row, int column) const;
    // Every kept entry, in the browser's order (the print-out).
    QVector<QVector<QVariant>> allRows() const;
    static QString text(const QVariant &v);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QString where(QVariantList &args) const;
    QVector<QString> page(int index) const;
    QVector<LogCondition> m_conditions;
    int m_count = 0;
    mutable QHash<int, QVector<QString>> m_pages;   // four texts a row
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
