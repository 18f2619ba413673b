// Cost of a registered procedure call through the command table against the
// same prepared statement run directly, on the engine under test.
#include "DataEnv.h"
#include "Procedures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int rounds = quick ? 3000 : 30000;
    TestEnv env;
    TestDb db(QStringLiteral("bench"));
    Connection &c = DataEnv::instance().Conn();
    db.migrate(c);

    const QString sql = QStringLiteral("SELECT UserName, GroupID FROM Users WHERE UserID = ?");
    Procedures::add(QStringLiteral("hsp_BenchUser"), [sql](Connection &cn, QVariantList &args) {
        return ProcResult::withRows(cn.query(sql, {args.value(0)}));
    });
    DataEnv::addCommand({QStringLiteral("BenchUser"), CmdKind::Procedure, QStringLiteral("hsp_BenchUser"),
                         {{QStringLiteral("@UserID"), ParamType::Text, 4}}, true});

    auto timeIt = [&](auto &&fn) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            fn();
        return double(t.nsecsElapsed()) / rounds;
    };
    const QVariantList arg{QStringLiteral("0001")};
    // Warm both paths, then take the best of three runs of each.
    timeIt([&] { c.query(sql, arg); });
    timeIt([&] { DataEnv::instance().open(QStringLiteral("BenchUser"), arg); });
    double direct = 1e18, viaProc = 1e18;
    for (int i = 0; i < 3; ++i) {
        direct = std::min(direct, timeIt([&] { c.query(sql, arg); }));
        viaProc = std::min(viaProc, timeIt([&] { DataEnv::instance().open(QStringLiteral("BenchUser"), arg); }));
    }
    std::printf("engine: %s\n", testingPostgres() ? "PostgreSQL" : "SQLite");
    std::printf("prepared statement: %.1f us/call\n", direct / 1000);
    std::printf("registered procedure via command table: %.1f us/call\n", viaProc / 1000);
    std::printf("ratio: %.2f (target at most 1.20)\n", viaProc / direct);
    c.close();
    return 0;
}
