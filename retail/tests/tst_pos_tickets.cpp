#include <QtTest>

class TstPosTickets : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TstPosTickets)
#include "tst_pos_tickets.moc"
