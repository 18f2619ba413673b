#pragma once
// "药品信息管理": the drug catalogue. A class tree on the left; on the right
// the drugs of the chosen class (or of a field filter over every class). From
// here the user adds and edits classes and drugs, prints and exports the
// list, marks special-price drugs and puts a drug under batch-number
// management. The class dialog tells it new and renamed classes (EditNode),
// the drug editor a newly saved drug (AddNewInfo).
#include "MediCatalogue.h"
#include "RowSet.h"

#include <QDialog>
#include <QHash>
#include <functional>

class FlexGrid;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
namespace Rpt {
class Report;
}

class frmMediInfo : public QDialog, public MediCatalogue {
    Q_OBJECT
public:
    // Tests and scripted runs: the preview gets the laid-out report instead of
    // a preview window; the export writes to this file instead of a new
    // temporary workbook opened on the desktop.
    static std::function<void(const Rpt::Report &)> onPreview;
    static QString exportFileName;

    explicit frmMediInfo(QWidget *parent = nullptr);

    void AddNewInfo(const QString &mClassID, const RowSet &mRs) override;

    // The class code of the selected node ("" for the root).
    QString selectedClass() const;
    const RowSet &recordset() const { return m_rs; }
    // The filter history, " And " between conditions.
    QString filterHistory() const;
    QAction *button(const QString &key) const { return m_buttons.value(key); }

    void FillMediGrid(const QString &classId);
    void IniMediGrid();
    void ShowRowCount();
    // The report the toolbar's print previews; false (after its message) when
    // there is nothing to print. `moveCount` places the group's drug count at
    // the left edge.
    bool buildReport(Rpt::Report &report, bool moveCount = true);

    QToolBar *tbCommand;
    QComboBox *cboField;
    QComboBox *cboCondition;
    QLineEdit *txtValue;
    QPushButton *cmdField;
    QTreeWidget *tvwClass;
    FlexGrid *grdData;
    QStatusBar *sbFoot;
    QLabel *panel1;
    QLabel *panel2;
    QMenu *Mnu_SetTj;
    QAction *Mnu_tj;
    QAction *MnuDeleMedi;

public slots:
    void EditNode(const QString &mClassID, const QString &mClassName, bool NewEdit);
    void tbCommand_ButtonClick(const QString &key);
    void cmdField_Click();
    void tvwClass_NodeClick(QTreeWidgetItem *node);
    // The Alt key commands: A, E, M, N, P, R and X.
    void altKey(int key);
    void Mnu_tj_Click();
    void MnuDeleMedi_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void command(const QString &key);
    void addClass();
    void editClass();
    void addMedi();
    // False when the current row holds no drug.
    bool editMedi();
    void refresh(bool keepHistory);
    void print(bool moveCount);
    void fillGrid(const RowSet &rs);
    void applyColumns();

    RowSet m_rs;
    QHash<QString, QAction *> m_buttons;
    bool m_treeFilled = false;
    bool m_loading = false;
    bool m_keepLists = false;
};
