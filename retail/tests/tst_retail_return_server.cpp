#include <QtTest>

class TstRetailReturnServer : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstRetailReturnServer)
#include "tst_retail_return_server.moc"
