// The audit window without the template library: the box says so, no
// worker runs, and the pharmacist confirms or cancels by hand. A program of
// its own, as the library is loaded once for a run.
#include "AuditWindowFixture.h"

#include <QPushButton>
#include <QTemporaryDir>

using namespace AuditWindowTest;

class TestAuditWindowNoLib : public QObject {
    Q_OBJECT
private slots:
    void byHandOnly();
};

void TestAuditWindowNoLib::byHandOnly()
{
    QTemporaryDir empty;
    setFingerprintLibraryFolder(empty.path());
    WindowStore s;
    s.serve(QStringLiteral("1.pgm"), 7001, 10);
    const QList<SaleLine> lines{line(QStringLiteral("SF0003"), QStringLiteral("1003"), QStringLiteral("国药准字H1003"))};
    CAuditDlg w(s.request(lines, 1));
    QVERIFY(w.OnInitDialog());
    QCOMPARE(s.shown, QStringList{QStringLiteral("Load TessFpDll.dll fail!")});
    w.show();
    QTest::qWait(500);
    QCOMPARE(w.statusList()->count(), 2);
    QVERIFY(!w.picture().isLoaded());
    w.compareButton()->click();
    w.confirmButton()->click();
    QCOMPARE(w.result(), QStringLiteral("4*+**+*"));
    // The served image is still there: nothing read it.
    QVERIFY(QFile::exists(QDir(s.fingers).filePath(QStringLiteral("1.pgm"))));
    QCOMPARE(s.counters(), (QList<qint64>{0, 0, 1, 1, 0, 1, 0}));
}

QTEST_MAIN(TestAuditWindowNoLib)
#include "tst_audit_window_nolib.moc"
