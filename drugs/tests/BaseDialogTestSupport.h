#pragma once
// Shared by the master-data dialog tests of drugs and partners: the stand-in
// drug editors the quick dialogs write into, and the clean-up that closes
// every window a test left open.
#include "MediAddTarget.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

class StandInEditor : public QWidget, public MediAddTarget {
public:
    StandInEditor()
    {
        factory = new QComboBox(this);
        stock = new QComboBox(this);
        saleType = new QComboBox(this);
        memo = new QLineEdit(this);
    }
    QComboBox *cboFactID() override { return factory; }
    QComboBox *CmbStock() override { return stock; }
    QWidget *CboSaleType() override { return saleType; }
    QWidget *txtMemo() override { return memo; }
    QComboBox *factory, *stock, *saleType;
    QLineEdit *memo;
};

// The quick and the full drug editor, opened from the catalogue, which
// stays open behind them as it does in the program.
struct DrugEditors {
    QWidget *catalogue = nullptr;
    StandInEditor *quick = nullptr;
    StandInEditor *full = nullptr;

    // The quick dialog of tag `tag` writes into this editor ...
    StandInEditor *written(const QString &tag) const { return tag.isEmpty() ? full : quick; }
    // ... and leaves this one alone.
    StandInEditor *untouched(const QString &tag) const { return tag.isEmpty() ? quick : full; }
};

inline DrugEditors openDrugEditors()
{
    WindowRegistry::add(QStringLiteral("FrmMediAdd"), [] { return new StandInEditor; });
    WindowRegistry::add(QStringLiteral("frmMedi"), [] { return new StandInEditor; });
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [] { return new QWidget; });
    DrugEditors e;
    e.catalogue = WindowRegistry::open(QStringLiteral("frmMediInfo"));
    e.quick = dynamic_cast<StandInEditor *>(WindowRegistry::open(QStringLiteral("FrmMediAdd")));
    e.full = dynamic_cast<StandInEditor *>(WindowRegistry::open(QStringLiteral("frmMedi")));
    return e;
}

// Deletes every top-level window and empties the registry, so the next test
// starts without the dialogs and lists of the last one.
inline void closeAllWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    WindowRegistry::clear();
}
