#include "frmTHNew.h"
