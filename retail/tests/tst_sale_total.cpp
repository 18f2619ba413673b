#include <QtTest>

class TstSaleTotal : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstSaleTotal)
#include "tst_sale_total.moc"
