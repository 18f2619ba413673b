// The library's C factory, as the counter loads it.
#include "AuditDlg.h"
#include "YsCheckImpl.h"

extern "C" {
Q_DECL_EXPORT IYsCheck *CreateYsCheck()
{
    // The pharmacist confirms a prescription sale in the audit window.
    if (!auditWindowHook())
        setAuditWindowHook(&CAuditDlg::run);
    return new CYsCheck;
}

Q_DECL_EXPORT void DestroyYsCheck(IYsCheck *object)
{
    delete object;
}
}
