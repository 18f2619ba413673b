#pragma once
// The master-data list window: one table's rows in a grid, with add and edit
// through the list's edit dialog, a grid filter, print, export and (member
// list) the points reset. Each list is a caption; the window registry keeps
// one window per caption under "frmBaseInfo:<caption>".
#include "BaseInfoEditor.h"
#include "RowSet.h"

#include <QHash>
#include <QVector>
#include <QWidget>
#include <functional>

class FlexGrid;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;
namespace Rpt {
class Report;
}

// What a menu item opens: the list's caption, its command, edit dialog (by
// registry name), column widths and alignments (entry i - 1 for grid column
// i), and its print layout (none for the branch and member lists).
struct BaseInfoDef {
    QString caption;
    QString command;
    QString editDialog;
    QVector<int> widths;
    QVector<int> aligns;
    QString layout;       // designer, e.g. "RptStockList"
    QString titleLabel;   // the layout's title label
    QString layoutName;   // stored layout settings, e.g. "库房信息"
};

namespace BaseInfoLists {
// The seven lists, by caption; nullptr for any other caption.
const BaseInfoDef *byCaption(const QString &caption);
QStringList captions();
}

class frmBaseInfo : public QWidget, public BaseInfoList {
    Q_OBJECT
public:
    // Tests and scripted runs: the preview gets the laid-out report instead
    // of a preview window; the export writes to this file instead of a new
    // temporary workbook opened on the desktop.
    static std::function<void(const Rpt::Report &)> onPreview;
    static QString exportFileName;

    explicit frmBaseInfo(QWidget *parent = nullptr);
    void InitForm(const BaseInfoDef &def, const RowSet &rs);
    void WriteNew(const RowSet &rs) override;

    QString caption() const { return m_def.caption; }
    const RowSet &recordset() const { return m_rs; }
    QString filterText() const { return m_filter; }
    QAction *button(const QString &key) const { return m_buttons.value(key); }

    QToolBar *tbCommand;
    QComboBox *cboField;
    QComboBox *cboCondition;
    QLineEdit *txtValue;
    QPushButton *cmdField;
    FlexGrid *grdData;
    QStatusBar *sbFoot;
    QLabel *panel1;
    QLabel *panel2;

    // The seven relations, in list order.
    static const QStringList &conditions();
    // Whether a cell passes a condition, by the grid filter's rules.
    static bool keeps(const QString &cell, const QString &value, bool numeric, int relation);

public slots:
    void tbCommand_ButtonClick(const QString &key);
    void cmdField_Click();
    // The report "Print" would preview; false when the list has no layout.
    bool buildReport(Rpt::Report &report);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Condition {
        QString field;
        int relation;
        QString value;
        bool numeric;
    };
    void fillGrid(const RowSet &rs, bool applyLayout);
    void ShowRecordCount();
    bool FilterGrid(FlexGrid *grid, const Condition &c);
    void doAdd();
    void doEdit();
    void doRefresh();
    void doPrint();
    void doOutput();
    void doClear();
    void doSearch();
    BaseInfoEditor *editor() const;
    bool hasEditor() const;

    BaseInfoDef m_def;
    RowSet m_rs;
    QString m_filter;
    QVector<Condition> m_conditions;
    QHash<QString, QAction *> m_buttons;
    QHash<QString, QAction *> m_separators;
    bool m_shownOnce = false;
};

// Opens the list of that caption, or brings its open window to the front.
QWidget *ShowBaseInfo(const QString &caption);
