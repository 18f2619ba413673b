#pragma once
// The supplier's receipts and returns that still have open lines, as a tree
// (number, date, memo) with the chosen bill's drug lines beside it.
#include <QDialog>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

class frmGHSJkBrowByMedi : public QDialog {
    Q_OBJECT
public:
    explicit frmGHSJkBrowByMedi(QWidget *parent = nullptr);

    // Shows the browser modally for a supplier code; the chosen number ("R"
    // for the root alone), or empty after Cancel or when nothing is open.
    // allBills: every checked bill of the supplier (invoices), else those
    // with open lines.
    static QString Init(const QString &ghsId, QWidget *parent = nullptr, bool allBills = false);
    // Called instead of the modal run (tests choose there).
    static std::function<void(frmGHSJkBrowByMedi &)> onShown;

    QTreeWidget *tvwOrder = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Shows the lines of the bill of a tree node (by its key).
    void nodeClicked(const QString &key);
    void cmdOK_Click();
    void cmdCancel_Click();
    QString shown() const { return m_shown; }

private:
    bool fill(const QString &ghsId);
    void ShowBillLines(const QString &formNo);

    QString m_shown;
    bool m_allBills = false;
};
