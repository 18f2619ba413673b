#pragma once
// The order picker of the goods receipt window: the supplier's checked orders
// that no receipt took over, the lines of the order pointed at, and the
// question when a saved receipt already names that order.
#include "RowSet.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmJHByOrder : public QDialog {
    Q_OBJECT
public:
    // Shows the picker for a supplier ("code-name" or a bare code) and returns
    // the chosen order's lines in drug order; empty when none was chosen.
    static RowSet Init(const QString &strGHS);
    // Called once the dialog is filled, before the modal loop; when the hook
    // closes the dialog no modal loop runs (tests).
    static std::function<void(frmJHByOrder &)> onShown;

    QTreeWidget *tvwOrder = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Points at a node by key ("R", "A" + number, "B"/"C"/"D" + number).
    void NodeClick(const QString &key);
    void cmdOK_Click();
    void cmdCancel_Click();
    QString currentOrderNo() const { return m_current; }

protected:
    // The close box counts as Cancel: no lines without the used-order question.
    void reject() override;

private:
    explicit frmJHByOrder(QWidget *parent = nullptr);
    void FillOrderTree(const QString &code, const RowSet &orders);
    void ShowOrderLines(const QString &number);

    QString m_current = QStringLiteral("R");
    RowSet m_lines;
};
