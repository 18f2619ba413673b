#pragma once
// The bill picker: a tree of one partner's bills (the partner at the root,
// each bill with its detail nodes), the lines of the bill pointed at in a
// list beside it, and a splitter between the two. The order, receipt, sale-
// bill, settlement and transfer-line pickers each give their bills, detail
// texts, list columns and lines, and hook in what is their own (a question
// on OK, the lines handed back, a search row); the choosing, the keys, the
// list and the splitter live here.
//
// Keys: the tree has the focus when the picker opens; Up and Down show the
// lines of the bill pointed at as a click does, Enter is OK, Escape Cancel.
// The tree is made wide enough to show every bill's number whole (the dialog
// grows for it, within the screen).
//
// Node keys: "R" the root; "A" + number a bill; the detail nodes a letter of
// `detailKeys` ("B", "C", "D", ... unless given) + number, in the order given.
#include <QDialog>
#include <QSize>
#include <QStringList>
#include <QVector>
#include <functional>

class RowSet;

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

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
        QString listCaption;      // above the list (none when empty)
        QString rootText;         // the partner
        QString billPrefix;       // text before a bill's number ("批发单号:")
        QVector<Bill> bills;
        QString detailKeys;       // first letters of the detail nodes' keys; "BCD..." when empty
        QStringList columns;      // list captions
        QVector<int> widths;      // list widths in twips
        int rightFrom = 1;        // the columns from this one on are right-aligned
        QSize sizeTwips{9915, 4695};
        // The lines of a bill, one text list per list row.
        std::function<QVector<QStringList>(const QString &number)> lines;
        QString chooseItem;       // ShowMsg 1 item when no bill is chosen ("批发单")
        // Pointing at the root empties the list but keeps the bill chosen before.
        bool rootKeepsChoice = false;
        // The close box counts as Cancel: nothing chosen. Otherwise the
        // picker closes keeping the choice as it stands.
        bool closeCancels = false;
        // When set, OK runs this instead of asking for a chosen bill; it ends
        // the picker with finish().
        std::function<void(BillTreePicker &)> ok;
    };

    explicit BillTreePicker(Config config, QWidget *parent = nullptr);

    // Shows the picker modally; the chosen number, "R" for the root, or empty
    // after Cancel (see `choice`). `hook` stands in for `onShown`.
    QString run(const std::function<void()> &hook = {});
    // Called once the dialog is filled, before the modal loop; when the hook
    // closes the dialog (or leaves it hidden) no modal loop runs (tests).
    static std::function<void(BillTreePicker &)> onShown;

    // Bills as most pickers list them: the number from `numberColumn`, then
    // "<dateCaption>yyyy-MM-dd" (CreateDate) and "备注:<Memo>".
    static QVector<Bill> datedBills(const RowSet &rs, const QString &numberColumn, const QString &dateCaption);
    // A bill's lines in the settlement pickers by drug line: the drug, its
    // unit, spec and maker, the line's amount and what is settled of it so far.
    static QVector<QStringList> settledLines(const RowSet &lines);
    // Their list columns and widths.
    static void settledColumns(Config &config);

    QLabel *Label1 = nullptr;
    QTreeWidget *tvwOrder = nullptr;
    QLabel *ImgLine = nullptr;
    QLabel *Label2 = nullptr;
    QTreeWidget *lvwOrderDetail = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Lays the list's columns out as configured: captions, widths, and the
    // amounts' columns aligned right.
    void SetListColumns();
    // Fills the tree anew: the root current, no bill chosen, the list empty.
    void FillBillTree(const QString &rootText, const QVector<Bill> &bills);
    // Lists the lines of a bill ("R": none, the list empty) unless that bill's
    // lines are listed already; the bill becomes the choice.
    void ShowBillLines(const QString &number);
    // Puts a picker's own control into the button row, left of the buttons.
    void addControl(QWidget *control);
    // Points at a node, by key or by item; the list shows that bill's lines (once).
    void NodeClick(const QString &key);
    void NodeClick(QTreeWidgetItem *node);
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

public slots:
    // The close box (Escape is Cancel).
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitTree();

    Config m_config;
    QHBoxLayout *m_controls = nullptr;
    QString m_choice = QStringLiteral("R");
    // The bill whose lines the list shows ("R": none).
    QString m_listed = QStringLiteral("R");
    int m_reads = 0;
    bool m_dragging = false;
    int m_dragX = 0;
};
