// The library's C factory, as the counter loads it.
#include "YsApoCheckImpl.h"

extern "C" {
Q_DECL_EXPORT IYsApoCheck *CreateYsApoCheck()
{
    return new CYsApoCheck;
}

Q_DECL_EXPORT void DestroyYsApoCheck(IYsApoCheck *object)
{
    delete object;
}
}
