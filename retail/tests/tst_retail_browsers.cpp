#include <QtTest>

class TstRetailBrowsers : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TstRetailBrowsers)
#include "tst_retail_browsers.moc"
