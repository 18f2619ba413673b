#include "ExchangeFile.h"

namespace Exchange {
}
