#pragma once
// What the quick manufacturer and new-warehouse dialogs write into the drug
// editor that opened them. Both drug editors implement it; the dialog finds
// its opener in the window registry by its tag: "MediAdd" is the quick drug
// editor ("FrmMediAdd"), no tag the drug editor ("frmMedi").
//
// An opener takes the dialog with WindowRegistry::instance ("Frmaddfactory"
// or "FrmAddNewStock"), sets its Tag and shows it with ShowFormModal; the
// dialog prepares itself (a fresh code, empty boxes) each time it is shown.
#include <QString>

class QComboBox;
class QWidget;

class MediAddTarget {
public:
    virtual ~MediAddTarget() = default;
    virtual QComboBox *cboFactID() = 0;
    virtual QComboBox *CmbStock() = 0;
    virtual QWidget *CboSaleType() = 0;
    virtual QWidget *txtMemo() = 0;

    // The opener a quick dialog with that tag writes into; nullptr when that
    // editor is not open.
    static MediAddTarget *opener(const QString &tag);
    // Adds "code-name" to the combo, makes it the combo's text and moves the
    // focus on, as both quick dialogs do after a save.
    static void putItem(QComboBox *combo, const QString &item, QWidget *next);
};
