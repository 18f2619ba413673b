#include "Migrations.h"
#include "DbError.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {
struct Step {
    QString subsystem;
    int version;
    Migrations::StepFn fn;
};

std::vector<Step> &steps()
{
    static std::vector<Step> s;
    return s;
}

void addStep(const QString &subsystem, int version, Migrations::StepFn fn)
{
    for (const Step &s : steps())
        if (s.subsystem == subsystem && s.version == version)
            return;
    steps().push_back({subsystem, version, std::move(fn)});
}

// The version recorded for a subsystem; the version table must exist.
int storedVersion(Connection &c, const QString &subsystem)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Subsystem = ?"), {subsystem});
    return v.isValid() ? v.toInt() : 0;
}

void ensureVersionTable(Connection &c)
{
    c.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion ("
                                "Subsystem VARCHAR(30) NOT NULL PRIMARY KEY, Version INTEGER NOT NULL)"));
}
}

void Migrations::add(const QString &subsystem, int version, const QString &script)
{
    addStep(subsystem, version, [script](Connection &c) {
        QString s = script;
        s.replace(QStringLiteral("{AUTOID}"), Dialect::autoId(c.engine()));
        c.execScript(s);
    });
}

void Migrations::add(const QString &subsystem, int version, StepFn fn)
{
    addStep(subsystem, version, std::move(fn));
}

void Migrations::remove(const QString &subsystem)
{
    auto &s = steps();
    s.erase(std::remove_if(s.begin(), s.end(), [&](const Step &x) { return x.subsystem == subsystem; }), s.end());
}

int Migrations::version(Connection &c, const QString &subsystem)
{
    // A database no migration has touched yet has no version table.
    if (!c.database().tables().contains(QStringLiteral("SchemaVersion"), Qt::CaseInsensitive))
        return 0;
    return storedVersion(c, subsystem);
}

int Migrations::apply(Connection &c)
{
    Transaction t(c);
    // Two workstations starting on a new server database take turns.
    if (c.engine() == Engine::Postgres)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(7310615)"));
    ensureVersionTable(c);

    // Subsystems in the order they registered their first step, steps by number.
    std::vector<QString> order;
    for (const Step &s : steps())
        if (std::find(order.begin(), order.end(), s.subsystem) == order.end())
            order.push_back(s.subsystem);

    int applied = 0;
    for (const QString &sub : order) {
        std::vector<const Step *> mine;
        for (const Step &s : steps())
            if (s.subsystem == sub)
                mine.push_back(&s);
        std::sort(mine.begin(), mine.end(), [](const Step *a, const Step *b) { return a->version < b->version; });
        int current = storedVersion(c, sub);   // the table was ensured above
        for (const Step *s : mine) {
            if (s->version <= current)
                continue;
            s->fn(c);
            if (current == 0)
                c.exec(QStringLiteral("INSERT INTO SchemaVersion (Subsystem, Version) VALUES (?, ?)"), {sub, s->version});
            else
                c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = ? WHERE Subsystem = ?"), {s->version, sub});
            current = s->version;
            ++applied;
        }
    }
    t.commit();
    return applied;
}
