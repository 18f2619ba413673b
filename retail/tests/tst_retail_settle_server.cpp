#include <QtTest>

class TstRetailSettleServer : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstRetailSettleServer)
#include "tst_retail_settle_server.moc"
