#pragma once
// Clearing of unchecked bills ("清理未复核单据"): a tree of bill kinds, the
// unchecked bills of the chosen kind and the lines of the chosen bill; a bill
// is deleted outright, header and lines, while it is still unchecked.
#include <QWidget>

class QListView;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTableWidget;
class RowSet;

class FrmBillDel : public QWidget {
    Q_OBJECT
public:
    explicit FrmBillDel(QWidget *parent = nullptr);
    ~FrmBillDel() override;

    QTreeWidget *TVwBillNo = nullptr;
    QTableWidget *LVwMain = nullptr;
    QTableWidget *LVwDetail = nullptr;
    QPushButton *CmdDelBill = nullptr;
    QPushButton *cmdExit = nullptr;

    void BuildTree();
    void FillLvw();
    void FillLvwDetail();
    void SelBillMain(int kind);
    void TreeClick();
    void LvwMain_Click();
    void CmdDelBill_Click();
    int currentKind() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void report(const QString &routine, const QString &text);
};
