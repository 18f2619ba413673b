#include <QtTest>

class TstPosGiftSettle : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TstPosGiftSettle)
#include "tst_pos_gift_settle.moc"
