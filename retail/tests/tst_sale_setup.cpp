#include <QtTest>

class TstSaleSetup : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TstSaleSetup)
#include "tst_sale_setup.moc"
