#include "SalePrint.h"

void PrintSaleGroupByCaption(const QString &, bool, QLineEdit *) {}
