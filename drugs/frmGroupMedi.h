#pragma once
// "捆绑药品信息管理": the bundle drugs in a tree and the components of the
// chosen bundle in a grid. Components are added and changed in
// frmAddGroupMedi and deleted here; every change is saved at once.
#include "RowSet.h"

#include <QHash>
#include <QWidget>
#include <functional>

class FlexGrid;
class QAction;
class QLabel;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
namespace Rpt {
class Report;
}

class frmGroupMedi : public QWidget {
    Q_OBJECT
public:
    explicit frmGroupMedi(QWidget *parent = nullptr);

    // Rebuilds the tree of bundle drugs and selects the root.
    void SetTvwGroup();
    // Loads the components of bundle `mClassID` (empty: none).
    void SelGroup(const QString &mClassID);
    // Puts the row of `Mrs` into the grid by its headers: bDel overwrites the
    // last row, else the first row when empty or a new row at the end.
    void WriteNew(const RowSet &Mrs, bool bDel = false);
    void DeleteChild(const QString &mfield, const QString &strChildID);

    // The selected bundle's code, empty at the root.
    QString selectedBundle() const;
    void selectBundle(const QString &code);
    // Presses a toolbar button by its key ("Edit", "Add", "Delete", "Refresh", "Print", "Exit").
    void press(const QString &key);
    bool buildReport(Rpt::Report &report);
    static std::function<void(const Rpt::Report &)> onPreview;

    QToolBar *tbcommand;
    QHash<QString, QAction *> buttons;
    QTreeWidget *tvwGroup;
    FlexGrid *grdData;
    QLabel *sbPanel1, *sbPanel2;

private:
    void IniGroupGrid();
    void ShowGroupCount();
    void nodeClicked();
    void tbcommand_Click(const QString &key);
    bool testBundles();
    void openDialog(const QString &child, bool add);
};
