#pragma once
// User administration ("用户管理"): groups with their rights and the users who
// log in. The window only asks; the save and delete procedures test the
// operator again and keep the administrators' group and user "0001" safe.
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class frmUserAdmin : public QWidget {
    Q_OBJECT
public:
    explicit frmUserAdmin(QWidget *parent = nullptr);

    enum Mode { ModeGroup, ModeUser };

    QTreeWidget *tvwUsers = nullptr;
    QStackedWidget *panels = nullptr;
    QWidget *fraTop = nullptr;
    QWidget *fraGroup = nullptr;
    QWidget *fraUser = nullptr;
    QLineEdit *txtGroupID = nullptr;
    QLineEdit *txtGroupName = nullptr;
    QListWidget *lstGroupRight = nullptr;
    QLineEdit *txtUserID = nullptr;
    QLineEdit *txtUserName = nullptr;
    QComboBox *cboGroupofUser = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtRePassword = nullptr;
    QCheckBox *chkEnable = nullptr;
    QToolBar *tbCommand = nullptr;
    QAction *actAdd = nullptr;
    QAction *actAddGroup = nullptr;
    QAction *actAddUser = nullptr;
    QAction *actUpdate = nullptr;
    QAction *actDelete = nullptr;
    QAction *actCancel = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actEditPassword = nullptr;
    QAction *actExit = nullptr;

    Mode mode() const { return m_mode; }
    bool isNew() const { return m_new; }

    // The rights string of the group on the screen, as the save sends it.
    QString BuildRightString() const;
    void FillRightList();
    void FillGroupCombo();
    void FillTree();
    void NodeClick(QTreeWidgetItem *node);
    void SelectNode(const QString &key);
    void AddGroup();
    void AddUser();
    void Add();
    void Save();
    void Delete();
    void Cancel();
    void Refresh();
    void EditPassword();
    void RightClicked(QListWidgetItem *item);
    QTreeWidgetItem *node(const QString &key) const;

private:
    void showGroupRights(const QString &groupId);
    void setPasswordOpen(bool open);
    void setButtons(bool add, bool save);
    bool currentIsAdmin() const;

    Mode m_mode = ModeGroup;
    bool m_new = false;
    bool m_passwordOpen = false;
    int m_maxRight = 0;
    QString m_storedRights;   // the shown group's stored string
    QList<int> m_rightIds;    // every RightID, listed or not
};
