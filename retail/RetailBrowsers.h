#pragma once
// The retail bill browsers: recent sale bills (frmretailbrow), held sale
// bills (FrmBrowSaleGd) and return bills (FrmSaleTHBrow), each a tree of bill
// numbers beside the chosen bill's lines; modal, they hand one bill number
// back to the window that opened them.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

// What the three windows share: the tree of the last BrowDays days, the
// lines of the bill under the selected node, the hand-back of a number.
class RetailBrowser : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Sale, Held, Return };

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QSplitter *splitter = nullptr;
    QTreeWidget *tvw = nullptr;   // tvwsale / tvwSaleTH
    QTreeWidget *lvw = nullptr;   // lvwsaledetail / lvwSaleTHDetail (flat list)

    // Writes a bill number into the opener's PrintFormNo; the browsers know
    // nothing else of the window that opened them.
    std::function<void(const QString &)> handBack;

    // Called with the filled window before its modal loop; when it closes the
    // window, no loop runs (tests drive the window through it).
    static std::function<void(RetailBrowser &)> onShown;
    // Shows the window modally (through onShown when set).
    void showModal();
    // Shows it modally and gives the number last handed back, empty when none
    // (a reprint browse).
    QString pickBill();

    // Builds the tree from the list procedure of the last BrowDays days.
    void FillTvw();
    // The text after the first ":" of the selected node (all of it without a
    // colon, empty without a selection): for a bill node, its number.
    QString GetFormNo() const;
    // The bill whose lines are on show, "R" for the root, empty before any.
    QString shownBill() const { return m_shownBill; }
    // Selects the node with this key ("R", "A"+number, "B"+number, ...).
    bool selectNode(const QString &key);
    // Widens the tree to the widest bill node; done as the window shows.
    void fitBillNumbers();
    static QString nodeKey(const QTreeWidgetItem *item);

protected:
    void showEvent(QShowEvent *e) override;
    RetailBrowser(Kind kind, QWidget *parent);
    // The buttons that act on a bill; enabled only while a bill node is selected.
    QVector<QPushButton *> m_billButtons;
    QPushButton *button(const QString &name, const QString &text);
    void done(int r) override;

private:
    void nodeClick(QTreeWidgetItem *node);
    void showLines(const QString &formNo);

    Kind m_kind;
    QString m_shownBill;
    bool m_finished = false;
};

class frmretailbrow : public RetailBrowser {
    Q_OBJECT
public:
    explicit frmretailbrow(QWidget *parent = nullptr);

    QPushButton *cmdOk = nullptr;
    QPushButton *cmdcancel = nullptr;
    QPushButton *cmdprint = nullptr;

    // The return window takes the chosen sale here (OK); the browser closes
    // afterwards. An exception thrown by it is logged and the window stays.
    std::function<void(const QString &)> chooseSale;

    void cmdOk_Click();
    void cmdprint_Click();
};

class FrmBrowSaleGd : public RetailBrowser {
    Q_OBJECT
public:
    explicit FrmBrowSaleGd(QWidget *parent = nullptr);

    QPushButton *cmdOk = nullptr;       // 复核: no action, always disabled
    QPushButton *cmdprint = nullptr;    // 作废
    QPushButton *cmdcancel = nullptr;

    // Voids the held bill of the selected node.
    void cmdprint_Click();
};

class FrmSaleTHBrow : public RetailBrowser {
    Q_OBJECT
public:
    explicit FrmSaleTHBrow(QWidget *parent = nullptr);

    QPushButton *cmdOk = nullptr;
    QPushButton *cmdcancel = nullptr;
    QPushButton *cmdPrint = nullptr;

    // The return window takes the chosen return bill here (OK).
    std::function<void(const QString &)> chooseReturn;

    void cmdOk_Click();
    void cmdPrint_Click();
};
