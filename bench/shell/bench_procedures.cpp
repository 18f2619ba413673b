// Cost of a registered procedure call through the command table against the
// same prepared statement run directly, on the engine under test.
#include "../common/BenchSupport.h"
#include "DataEnv.h"
#include "Procedures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = Bench::quick(argc, argv) ? 3000 : 30000;
    TestStore store;
    Connection &c = store.conn();

    const QString sql = QStringLiteral("SELECT UserName, GroupID FROM Users WHERE UserID = ?");
    Procedures::add(QStringLiteral("hsp_BenchUser"), [sql](Connection &cn, QVariantList &args) {
        return ProcResult::withRows(cn.query(sql, {args.value(0)}));
    });
    DataEnv::addCommand({QStringLiteral("BenchUser"), CmdKind::Procedure, QStringLiteral("hsp_BenchUser"),
                         {{QStringLiteral("@UserID"), ParamType::Text, 4}}, true});

    const QVariantList arg{QStringLiteral("0001")};
    auto runDirect = [&] { c.query(sql, arg); };
    auto runViaProc = [&] { DataEnv::instance().open(QStringLiteral("BenchUser"), arg); };
    // Warm both paths, then take the best of three runs of each, interleaved.
    Bench::nsPerCall(rounds, runDirect);
    Bench::nsPerCall(rounds, runViaProc);
    double direct = 1e18, viaProc = 1e18;
    for (int i = 0; i < 3; ++i) {
        direct = std::min(direct, Bench::nsPerCall(rounds, runDirect));
        viaProc = std::min(viaProc, Bench::nsPerCall(rounds, runViaProc));
    }
    std::printf("engine: %s\n", testingPostgres() ? "PostgreSQL" : "SQLite");
    std::printf("prepared statement: %.1f us/call\n", direct / 1000);
    std::printf("registered procedure via command table: %.1f us/call\n", viaProc / 1000);
    std::printf("ratio: %.2f (target at most 1.20)\n", viaProc / direct);
    return 0;
}
