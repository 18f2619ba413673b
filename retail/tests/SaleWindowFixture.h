#pragma once
// The counter's sale window as the cashier opens it: the main window at
// 1024x768 with its menus, and the sale item chosen from them.
#include "RetailWindows.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSaleForm.h"

#include <QAction>
#include <QTest>

namespace SaleWindowFixture {
// Sets `w` to the sale window opened from the main menu (whose item reads
// `caption` when one is given); when a check fails `w` stays null.
inline void openFromMenu(frmSaleForm *&w, const QString &caption = QString())
{
    w = nullptr;
    WindowRegistry::clear();
    RetailWindows::registerAll();
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("mnuSaleSale"));
    QVERIFY(item && item->isEnabled());
    if (!caption.isNull())
        QCOMPARE(item->text(), caption);
    item->trigger();
    auto *opened = qobject_cast<frmSaleForm *>(WindowRegistry::find(QStringLiteral("frmSaleForm")));
    QVERIFY(opened);
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    w = opened;
}
}
