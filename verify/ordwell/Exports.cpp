// The library's C factory, as the counter loads it.
#include "YsCheckImpl.h"

extern "C" {
Q_DECL_EXPORT IYsCheck *CreateYsCheck()
{
    return new CYsCheck;
}

Q_DECL_EXPORT void DestroyYsCheck(IYsCheck *object)
{
    delete object;
}
}
