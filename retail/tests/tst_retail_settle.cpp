#include <QtTest>

class TstRetailSettle : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstRetailSettle)
#include "tst_retail_settle.moc"
