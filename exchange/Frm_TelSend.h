#pragma once
// The send window ("拨号传输"): chosen tables of this store go as exchange
// files into a receiver machine's shared folder.
#include "FileTransfer.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Frm_TelSend : public QWidget {
    Q_OBJECT
public:
    explicit Frm_TelSend(QWidget *parent = nullptr);

    QTreeWidget *TreeView1 = nullptr;
    QListWidget *List1 = nullptr;   // "选 择 传 输 文 件"
    QListWidget *List2 = nullptr;   // "成功导出的文件"
    QListWidget *List3 = nullptr;   // "传输失败的文件"
    QGroupBox *Frame2 = nullptr;    // "传输时间选择"
    QComboBox *Combo1 = nullptr;    // stock room
    QDateEdit *DTPicker1 = nullptr;
    QDateEdit *DTPicker2 = nullptr;
    QPushButton *Command1 = nullptr;   // "数据传输"
    QProgressBar *ProgressBar1 = nullptr;

    // A click on a node of the tree (by its text).
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    // Enter in DTPicker2: the dated node's queries are kept and its items listed.
    void DTPicker2_Enter();
    // Delete in List1: the current item goes after the question.
    void List1_Delete();
    // Sends the selected items of List1.
    void Command1_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FillTree();
    // Adds the items unless one of them is listed already.
    bool addItems(const QStringList &items);
    QString chosenRoom() const;

    QString m_datedNode;   // the dated node last clicked
    QHash<QString, FileTransfer::SendSql> m_queries;   // kept at Enter, by item
};
