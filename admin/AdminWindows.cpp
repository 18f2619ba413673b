#include "AdminWindows.h"

void AdminWindows::registerAll()
{
}
