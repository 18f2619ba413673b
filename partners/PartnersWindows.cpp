#include "PartnersWindows.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "WindowRegistry.h"
#include "frmAddGHJInfo.h"
#include "FrmAddHyinfo.h"
#include "frmAddClient.h"
#include "frmAddPayMode.h"
#include "frmAddStocklist.h"
#include "frmBaseInfo.h"
#include "FrmBatchTj.h"
#include "FrmMediPrice.h"
#include "FrmStockLimitM.h"
#include "frmStockLimit.h"
#include "frmChangeSalePrice.h"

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
    WindowRegistry::add(QStringLiteral("frmAddClient"), [] { return new frmAddClient; });
    WindowRegistry::add(QStringLiteral("frmAddPayMode"), [] { return new frmAddPayMode; });
    WindowRegistry::add(QStringLiteral("FrmAddHyinfo"), [] { return new FrmAddHyinfo; });
    // The counter's new-card window: instance, InitForm with an empty code,
    // the code into txtGHSInfo0, then shown modally.
    WindowRegistry::add(QStringLiteral("FrmHyAdd"), [] { return new FrmHyAdd; });
    WindowRegistry::add(QStringLiteral("frmStockLimit"), [] { return new frmStockLimit; });
    WindowRegistry::add(QStringLiteral("FrmStockLimitM"), [] { return new FrmStockLimitM; });
    WindowRegistry::add(QStringLiteral("FrmBatchTj"), [] { return new FrmBatchTj; });
    // The order window's purchase-price popup (MediPricePicker).
    WindowRegistry::add(QStringLiteral("FrmMediPrice"), [] { return new FrmMediPrice; });
    WindowRegistry::add(QStringLiteral("frmChangeSalePrice"), [] { return new frmChangeSalePrice; });
}
