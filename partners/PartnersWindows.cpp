#include "PartnersWindows.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "WindowRegistry.h"
#include "frmAddGHJInfo.h"
#include "frmAddStocklist.h"
#include "frmBaseInfo.h"

void PartnersWindows::registerAll()
{
    // The seven master-data menu items open their lists through this family.
    WindowRegistry::addFamily(QStringLiteral("frmBaseInfo"), [](const QString &caption) -> QWidget * {
        const BaseInfoDef *def = BaseInfoLists::byCaption(caption);
        if (!def)
            return nullptr;
        // A list that cannot be read opens empty, as its menu item did before.
        RowSet rs;
        try {
            rs = DataEnv::instance().open(def->command);
        } catch (const DbError &e) {
            WriteErrLog(QStringLiteral("frmMain"), QStringLiteral("ShowBaseInfo"), e.text(), &e.dbErrors());
        }
        auto *w = new frmBaseInfo;
        w->InitForm(*def, rs);
        return w;
    });
    WindowRegistry::add(QStringLiteral("frmAddStocklist"), [] { return new frmAddStocklist; });
    WindowRegistry::add(QStringLiteral("FrmAddNewStock"), [] { return new FrmAddNewStock; });
    WindowRegistry::add(QStringLiteral("frmAddGHJInfo"), [] { return new frmAddGHJInfo; });
}
