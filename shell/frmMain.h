#pragma once
// The program's MDI frame: the menu tree, the toolbar, the status bar and the
// picture navigator. Every item opens its window through WindowRegistry by
// the window's name; the rights string decides which items are enabled.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QMdiArea;
class QMdiSubWindow;
class QLabel;
class QAction;
class QCheckBox;
class QPushButton;
class QToolBar;
class QTimer;
class frmBack;

// The rights of the menu tree, as pure functions of a rights string. The
// main window enables its items from them and the window registry checks
// every open against them, so no toolbar button, navigator mark, shortcut or
// other window reaches what a disabled menu item stands for.
namespace MenuRights {
// Right k of a rights string (counted from 1); positions beyond the end are not granted.
bool right(const QString &rights, int k);
// Whether an item (by object name) is granted: its own right and every
// parent's. Unknown items and items without a right are granted.
bool granted(const QString &item, const QString &rights);
// Whether the rights allow opening a window: granted when no menu item
// stands for it, else when any of its items is granted.
bool windowAllowed(const QString &windowName, const QString &rights);
// Every item name of the menu tree, in menu order.
QStringList allItems();
// The registry name of the window an item opens (empty for submenus and
// items without a window).
QString windowOf(const QString &item);
// Whether an item shows its window without bringing an open one to the front.
bool keepsBehind(const QString &item);
}

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The one main window; created on first use.
    static frmMain *instance();
    static bool exists();
    ~frmMain() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    // Applies the current user's rights to menus, toolbar and flags, then the
    // store rule, SetToolBar and SetShowVer; also refreshes the status bar.
    void SetMenu();
    void SetToolBar();
    void SetShowVer();
    void SetAll();
    void SetBatchSale();
    void SetVerRetail();

    // Status-bar panel by key ("Content", "No", "ServerName", "Operater", "Data", "Time").
    QLabel *panel(const QString &key) const;
    // A menu item by object name (a submenu by the name of its menu action).
    QAction *menuItem(const QString &name) const;
    bool isItemEnabled(const QString &name) const;
    bool isItemVisible(const QString &name) const;
    // A toolbar button by key ("Lock", "MediInfo", "JH", "Sale", "BatchSale", "JK", "BatchJK", "Exit").
    QAction *toolButton(const QString &key) const;
    QToolBar *tbrMain;
    QCheckBox *ChkShowN;
    QPushButton *CmdSetup;

    // Runs a menu item as its click does (rights checked again first).
    void runItem(const QString &name);
    // The picture navigator; created the first time it is shown.
    frmBack *navigator() const;
    void showNavigator(bool show);

    // Closes every window but the navigator and the frame; false when one of
    // them refused to close.
    bool CloseAllWindows();
    // The retail window's member-day test: false (with its message) when rules
    // of the mode that the system parameters do not use exist.
    static bool TestMemberDays();

public slots:
    // Other windows open the master-data lists, the unit window and the drug
    // window through these.
    void mnuBaseInfoGHS_Click();
    void mnuBaseInfoClient_Click();
    void mnuBaseInfoStock_Click();
    void mnuFactory_Click();
    void mnuMediType_Click();
    void mnuBaseInfoConvert_Click();
    void mnuBaseInfoMediInfo_Click();

    void mnuRelogin_Click();
    void mnuLock_Click();
    void mnuExit_Click();
    void mnuHelp_Click();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit frmMain(QWidget *parent = nullptr);
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void updateClock();
    void hideItems(const QStringList &names);
    void arrange(int how);
    void printerSetup();
    // Closes the document windows of the work area (not the navigator); false
    // when one refused.
    bool closeChildWindows();
    // The active work-area window's button mnemonics win over the menu titles'.
    void yieldMnemonics(QMdiSubWindow *active);

    QMdiArea *m_mdi;
    QTimer *m_clock;
    QHash<QString, QAction *> m_items;
    QHash<QString, QAction *> m_buttons;
    QPointer<QMdiSubWindow> m_navSub;
    QPointer<frmBack> m_nav;
    QHash<QAction *, QString> m_menuTitles;   // the menu bar's titles as built
    // The active work-area window, whose controls showing or hiding (a tab
    // page, a frame) change the letters it takes.
    QPointer<QWidget> m_lettersOf;
    bool m_lettersDue = false;
};

// Closes every window of the program (the keyboard locks are left as they are:
// this platform gives no call to switch Num Lock).
void UnloadAllForms();
