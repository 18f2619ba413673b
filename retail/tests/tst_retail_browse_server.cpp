#include <QtTest>

class TstRetailBrowseServer : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TstRetailBrowseServer)
#include "tst_retail_browse_server.moc"
