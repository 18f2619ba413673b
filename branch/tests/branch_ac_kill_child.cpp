// The child of the confirmation's sudden-death tests. Either it confirms the
// transfers waiting at the source in a loop until it is killed (or none is
// left), as the confirmation window would: the listing, then either the
// check at once or a save followed by the check; or it confirms one transfer
// and kills itself (SIGKILL) once the confirmation has reached a given step.
// The database values come as the test's: the embedded store by name in the
// program folder of CORVALIS_HOME (inherited), or the PostgreSQL server of
// CORVALIS_TEST_PG with the named database; a name may say its engine
// ("sq:" embedded, "pg:" the server).
//
//   <source database> <branch database> <seed>
//   <source database> <branch database> <seed> kill <step> <transfer>
#include "AcTransFixture.h"
#include "ServerCatalog.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {
ConnValues valuesOf(const QString &spec)
{
    const bool server = spec.startsWith(QLatin1String("pg:")) || (!spec.startsWith(QLatin1String("sq:")) && testingPostgres());
    const QString database = spec.contains(QLatin1Char(':')) ? spec.section(QLatin1Char(':'), 1) : spec;
    if (!server)
        return {QStringLiteral("."), database, QStringLiteral("sa"), QString(), QString(), QString()};
    ConnValues v = postgresAdminValues();
    v.database = database;
    return v;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    registerAllServers();
    Connection source(QStringLiteral("source"));
    Connection branch(QStringLiteral("branch"));
    QString err;
    if (!source.open(valuesOf(QString::fromLocal8Bit(argv[1])), &err)
        || !branch.open(valuesOf(QString::fromLocal8Bit(argv[2])), &err)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(err));
        return 2;
    }
    QRandomGenerator rng(QByteArray(argv[3]).toUInt());
    if (argc >= 7 && QByteArray(argv[4]) == "kill") {
        // One confirmation, dying at the step named (exit 3 when it ended first).
        const int at = QByteArray(argv[5]).toInt();
        const QString no = QString::fromLocal8Bit(argv[6]);
        FdAcTransServer::AcBill b = AcTransFixture::billFrom(source, no);
        const FdAcTransServer::ConfirmResult r = FdAcTransServer::confirm(
            branch, &source, b, AcTransFixture::Branch, AcTransFixture::Checker, [at](int step) {
                if (step == at)
                    std::raise(SIGKILL);
            });
        std::fprintf(stderr, "ended: %d %s\n", int(r.outcome), qPrintable(r.message));
        return 3;
    }
    for (;;) {
        try {
            const RowSet waiting =
                FdAcTransServer::browseTransfers(branch, &source, AcTransFixture::HeadOffice, AcTransFixture::Branch);
            if (waiting.isEmpty())
                return 0;
            const QString no = waiting.value(int(rng.bounded(qMin(3, waiting.count()))), 0).toString();
            FdAcTransServer::AcBill b = AcTransFixture::billFrom(source, no);
            // A confirmation saved but not checked is checked from its own bill.
            const QVariant open =
                branch.scalar(QStringLiteral("SELECT ACFormNo FROM FdAcTransform WHERE TransFormNo = ? AND FdCheckFlag = ''"), {no});
            if (open.isValid()) {
                b.acFormNo = open.toString().trimmed();
                b.lines.clear();
            } else if (FdAcTransServer::testAccepted(branch, &source, no, AcTransFixture::Branch)) {
                continue;
            } else if (rng.bounded(3) == 0
                       && FdAcTransServer::saveBill(branch, b).outcome != FdAcTransServer::Outcome::Saved) {
                continue;
            }
            // A pause after the check here and between the two commits widens
            // the moments a kill finds one database written and not the other.
            const auto pause = [&](int step) {
                if (step == 2 || step == 4)
                    QThread::msleep(rng.bounded(12));
            };
            const FdAcTransServer::ConfirmResult r =
                FdAcTransServer::confirm(branch, &source, b, AcTransFixture::Branch, AcTransFixture::Checker, pause);
            if (r.outcome == FdAcTransServer::Outcome::Refused && qEnvironmentVariableIsSet("AC_KILL_DEBUG"))
                std::fprintf(stderr, "%s\n", qPrintable(r.message));
        } catch (const DbError &e) {
            if (qEnvironmentVariableIsSet("AC_KILL_DEBUG"))
                std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            QThread::msleep(5);
        }
    }
}
