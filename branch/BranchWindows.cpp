/*
 * Gives the registry a name and a factory for each branch window; a window is built when its
 * factory runs, not at registration.
 */
#include "BranchWindows.h"
#include "FrmFdRwMang.h"
#include "WindowRegistry.h"
#include "FrmBrowQhDh.h"
#include "FrmQhOrder.h"
#include "FrmFdTrans.h"
#include "FrmBrowFdJxqMedi.h"
#include "FrmFDACTrans.h"
#include "FrmFdTh.h"
#include "FrmFdThByDb.h"

void BranchWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("FrmFdRwMang"), [] { return new FrmFdRwMang; });
    WindowRegistry::add(QStringLiteral("FrmQhOrder"), [] { return new FrmQhOrder; });
    WindowRegistry::add(QStringLiteral("FrmBrowQhDh"), [] { return new FrmBrowQhDh; });
    WindowRegistry::add(QStringLiteral("FrmFdTrans"), [] { return new FrmFdTrans; });
    // The slow-selling stock picker fills the open transfer window.
    WindowRegistry::add(QStringLiteral("FrmBrowFdJxqMedi"), [] {
        // Looked up each time the picker is made. The transfer window becomes both its target and
        // its parent. Without one the cast gives null, and the picker still opens but its OK hands
        // nothing over.
        auto *target = qobject_cast<FrmFdTrans *>(WindowRegistry::find(QStringLiteral("FrmFdTrans")));
        return new FrmBrowFdJxqMedi(target, target);
    });
    WindowRegistry::add(QStringLiteral("FrmFDACTrans"), [] { return new FrmFDACTrans; });
    WindowRegistry::add(QStringLiteral("FrmFdTh"), [] { return new FrmFdTh; });
    // The confirmation picker, opened modally by the return bill.
    WindowRegistry::add(QStringLiteral("FrmFdThByDb"), [] { return new FrmFdThByDb; });
}
