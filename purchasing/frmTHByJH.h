#pragma once
// The receipt picker of the return window: the supplier's checked receipts
// that still have goods to return, and the lines of the receipt pointed at.
#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;

class frmTHByJH : public QDialog {
    Q_OBJECT
public:
    // Shows the picker for a supplier code and returns the chosen receipt
    // number; empty when the supplier has none or the user cancelled.
    static QString Init(const QString &ghsId);
    // Called once the dialog is filled, before the modal loop; when the hook
    // closes the dialog no modal loop runs (tests).
    static std::function<void(frmTHByJH &)> onShown;

    QTreeWidget *tvwOrder = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Points at a node by key ("R", "A" + number, "B"/"M"/"C" + number).
    void NodeClick(const QString &key);
    void cmdOK_Click();
    void cmdCancel_Click();
    QString selection() const { return m_sel; }

private:
    explicit frmTHByJH(QWidget *parent = nullptr);
    void ShowReceiptLines(const QString &number);

    QString m_sel = QStringLiteral("R");
};
