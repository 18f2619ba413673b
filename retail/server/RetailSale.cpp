#include "RetailSale.h"
