#pragma once
// The supplier box shared by the purchasing windows: what Enter in it looks
// up, and the main window's master-data lists a window opens to add a
// supplier or a warehouse while a bill is being typed.
#include <QString>

class QComboBox;

// Looks up the supplier typed in `combo`: the code part when the text holds
// "-", else the whole text. A key that starts with a digit selects the list
// item with that code or name; any other key searches suppliers by id, name
// or help code (one hit becomes the text, several fill the list).
void SearchGhsCombo(QComboBox *combo);

// Runs a master-data item of the main window's menu ("mnuBaseInfoGHS",
// "mnuBaseInfoStock"), with the menu's own rights test; nothing without a
// main window. Database errors are ignored: the caller refills its lists.
void RunMainMenuItem(const QString &item);
