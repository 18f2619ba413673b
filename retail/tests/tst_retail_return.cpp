#include <QtTest>

class TstRetailReturn : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstRetailReturn)
#include "tst_retail_return.moc"
