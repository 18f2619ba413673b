#pragma once
// What the drug editor tells the open drug catalogue ("frmMediInfo"): a newly
// saved drug's row, with the columns of MediServer::catalogueColumns. The
// catalogue implements it; the editor finds it in the window registry and
// does nothing when it is not open.
#include "RowSet.h"

#include <QString>

class MediCatalogue {
public:
    virtual ~MediCatalogue() = default;
    virtual void AddNewInfo(const QString &mClassID, const RowSet &mRs) = 0;
};
