#pragma once
// The reminder window "每日提示": one tab for each kind of item that needs
// attention today, a printable report of each list, and whether the window
// opens at the next login. The retail edition's window has two of the tabs.
#include "RowSet.h"

#include <QWidget>
#include <functional>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabBar;
namespace Rpt {
class Report;
}

class frmDailyTip : public QWidget {
    Q_OBJECT
public:
    explicit frmDailyTip(QWidget *parent = nullptr) : frmDailyTip(false, parent) {}

    QTabBar *tabMain;
    QFrame *fradq;
    QFrame *FraOption;
    QComboBox *cboField;
    QComboBox *cboCondition;
    QLineEdit *txtValue;
    QPushButton *cmdField;
    FlexGrid *grdData;
    QWidget *FrmUpdate;
    QCheckBox *chkShow;
    QPushButton *cmdPint;
    QPushButton *CmdOutPut;
    QPushButton *cmdClose;

    // The key of the selected tab ("DQMedi", "NoStock", ...).
    QString currentKey() const;
    void selectTab(const QString &key);

    // Where a print goes; tests take the report, by default it is previewed.
    static std::function<void(const Rpt::Report &)> onPreview;

public slots:
    void tabMain_Click();
    void cmdField_Click();
    void cmdPint_Click();

protected:
    frmDailyTip(bool retail, QWidget *parent);
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    RowSet query(const QString &key);
    void fill(const QString &key, const RowSet &rs);
    // The NoStock rows the filter boxes keep; false (after saying why) when
    // the value does not fit the column.
    bool filtered(const RowSet &rs, RowSet *out);
    bool m_retail;
};

class frmSaleDailyTip : public frmDailyTip {
    Q_OBJECT
public:
    explicit frmSaleDailyTip(QWidget *parent = nullptr) : frmDailyTip(true, parent) {}
};
