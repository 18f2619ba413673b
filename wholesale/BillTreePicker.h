#pragma once
// The tree-and-list picker of the wholesale bills: a tree of one partner's
// bills (the partner at the root, each bill with its detail nodes), the
// lines of the bill pointed at in a list beside it, and a splitter between
// the two. The sale-bill picker of the returns, the order picker of the sale
// bill and the settlement pickers each give their bills, detail texts, list
// columns and lines; the choosing, the list and the splitter live here.
//
// Node keys: "R" the root; "A" + number a bill; "B", "C", "D", ... + number
// the bill's detail nodes in the order given.
#include <QDialog>
#include <QStringList>
#include <QVector>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

class BillTreePicker : public QDialog {
    Q_OBJECT
public:
    struct Bill {
        QString number;
        QStringList details;   // texts of the detail nodes ("批发日期:2026-12-14", "备注:...")
    };
    struct Config {
        QString objectName;
        QString title;
        QString treeCaption;      // above the tree
        QString listCaption;      // above the list
        QString rootText;         // the partner
        QString billPrefix;       // text before a bill's number ("批发单号:")
        QVector<Bill> bills;
        QStringList columns;      // list captions
        QVector<int> widths;      // list widths in twips
        // The lines of a bill, one text list per list row.
        std::function<QVector<QStringList>(const QString &number)> lines;
        QString chooseItem;       // ShowMsg 1 item when no bill is chosen ("批发单")
        // Pointing at the root empties the list but keeps the bill chosen before.
        bool rootKeepsChoice = false;
        // When set, OK runs this instead of asking for a chosen bill; it ends
        // the picker with finish().
        std::function<void(BillTreePicker &)> ok;
    };

    explicit BillTreePicker(Config config, QWidget *parent = nullptr);

    // Shows the picker modally; the chosen number, "R" for the root, or empty
    // after Cancel (see `choice`).
    QString run();
    // Called once the dialog is filled, before the modal loop; when the hook
    // closes the dialog no modal loop runs (tests).
    static std::function<void(BillTreePicker &)> onShown;

    QTreeWidget *tvwOrder = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QLabel *ImgLine = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Points at a node by key; the list shows that bill's lines (once).
    void NodeClick(const QString &key);
    void cmdOK_Click();
    void cmdCancel_Click();
    // Moves the splitter by dx twips while the tree stays wider than 100
    // twips and the list wider than 5000; false when the move was refused.
    bool moveSplitter(int dxTwips);
    QString choice() const { return m_choice; }
    // Closes the picker keeping the choice, or with none.
    void finish(bool keepChoice);
    // How many times the lines were read (a bill pointed at again reads none).
    int linesRead() const { return m_reads; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLines(const QString &choice);

    Config m_config;
    QString m_choice = QStringLiteral("R");
    int m_reads = 0;
    bool m_dragging = false;
    int m_dragX = 0;
};
