#pragma once
// "库房警戒限管理": the drugs of the class chosen in the class tree with their
// highest and lowest stock warning limits (base unit), typed into the grid
// and stored row by row, a grid filter, print, and the one-drug dialog
// FrmStockLimitM. The tree's right-button menu adds or renames a class.
#include "Money.h"
#include "RowSet.h"

#include <QHash>
#include <QWidget>
#include <functional>

class FlexGrid;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsEditGrid;
namespace Rpt {
class Report;
}

class frmStockLimit : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Col { ColNo, ColMedi, ColDnm, ColName, ColSpec, ColFactory, ColUnit, ColHi, ColLow, ColCount = 12 };

    // Tests: the print gets the laid-out report instead of a preview window.
    static std::function<void(const Rpt::Report &)> onPreview;

    explicit frmStockLimit(QWidget *parent = nullptr);

    QFrame *fraClass;
    QTreeWidget *tvwClass;
    QToolBar *tbCommand;
    QComboBox *cboField, *cboCondition;
    QLineEdit *txtValue;
    QPushButton *cmdField;
    FlexGrid *grdData;
    QLineEdit *txtInput1;
    clsEditGrid *mclsEdit;
    QStatusBar *sbFoot;
    QLabel *panel1, *panel2;
    QMenu *mnuClass;
    QAction *mnuAddClass, *mnuEditClass;

    QAction *button(const QString &key) const { return m_buttons.value(key); }
    // The filter in force ("" for none).
    QString filterText() const;
    // The class id of the selected node ("" for the root: all classes).
    QString selectedClassId() const;
    // Loads the list of a class id prefix into the grid.
    void LoadList(const QString &classId);
    // The report "Print" shows.
    bool buildReport(Rpt::Report &report);

public slots:
    void tbCommand_ButtonClick(const QString &key);
    void cmdField_Click();
    // The class dialog for a new class under the node, or for the node's class.
    void addClass();
    void editClass();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void layOutColumns();
    void ShowRecordCount();
    void ShowGridEditor(short keyAscii);
    void FinishInput(QString &value, int row, int col);
    bool editableRow(int row) const;
    void fillTree(const QString &selectKey);
    void openClassDialog(bool newClass);

    // The highest limit a row of the list holds: the exact stored one, as
    // the grid shows it to two places only.
    Money listedHi(int row) const;

    QHash<QString, QAction *> m_buttons;
    // The list loaded, and its stored highest limits by drug and unit code,
    // read from it when first asked for.
    RowSet m_listRows;
    mutable QHash<QString, Money> m_storedHi;
    mutable bool m_storedHiRead = false;
    bool m_shownOnce = false;
};
