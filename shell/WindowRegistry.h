#pragma once
// Windows are opened by name. Each subsystem registers the factories of its
// windows here, so the main window, toolbar and navigator open them without
// knowing their classes, and every window exists at most once.
//
// Windows opened with an argument are named "family:argument", for example
// "ShowReport:41" (summary report kind 41), "ShowReportDetail:1100",
// "frmLossForm:0" or "frmBaseInfo:供货商信息管理"; one factory serves the
// whole family and each full name is its own single instance.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace WindowRegistry {
using Factory = std::function<QWidget *()>;
using FamilyFactory = std::function<QWidget *(const QString &argument)>;
// Answers whether a family serves an argument (a report kind that is built).
using FamilyMembers = std::function<bool(const QString &argument)>;
// Answers whether the user in force may open a window (by full name).
using Guard = std::function<bool(const QString &name)>;
// Brings an open window of a family forward again its own way (a report
// window maximised, also out of a minimised state).
using Reshow = std::function<void(QWidget *window)>;

// Registers (or replaces) the factory of a window.
void add(const QString &name, Factory factory);
// Registers (or replaces) the factory of a family of windows. With `members`
// only the arguments it accepts are registered: the others are unknown names,
// so their menu items stay disabled and nothing opens under them. With
// `reshow` an open window of the family that is opened again comes forward
// through it, on every road (menu, toolbar, navigator, the family's routine).
void addFamily(const QString &family, FamilyFactory factory, FamilyMembers members = {}, Reshow reshow = {});
bool has(const QString &name);
// The names of the single windows registered, as spelled when registered
// (families are not listed: their arguments come from their openers).
QStringList names();
// The open instance of a window, nullptr when it is not open.
QWidget *find(const QString &name);
// The single instance of a window, created on first use but not shown: for
// dialogs whose own routine shows them (an edit dialog's InitForm). nullptr
// when no factory is registered or the user may not open it.
QWidget *instance(const QString &name);
// Opens a window as `ShowForm` does, creating it on first use. Returns the
// window, or nullptr when no factory is registered under that name or the
// user may not open it ("你没有此权限！！" is shown then).
QWidget *open(const QString &name, bool keepBehind = false);
// Opens a window modally and returns when it closes; false when no factory
// is registered or the user may not open it.
bool openModal(const QString &name);
// The rights test every open goes through; none means every window may open.
void setGuard(Guard guard);
bool allowed(const QString &name);
// The names of the registered families (tests).
QStringList families();
// Forgets every factory and the guard (tests).
void clear();
}

// Shows a window without blocking: inside the main window's work area when it
// is a document window, on its own when it is a dialog. A window that opens
// comes to the front with the keyboard: where it put the cursor itself, else
// on its first control that can take it. Showing an open window only brings
// it forward with its own last focus (unless `keepBehind`: it stays behind).
void ShowForm(QWidget *form, bool keepBehind = false);
// Shows a window modally and returns when it closes.
void ShowFormModal(QWidget *form);
