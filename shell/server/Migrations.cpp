#include "Migrations.h"
#include "DbError.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace {
struct Step {
    QString subsystem;
    int version;
    Migrations::StepFn fn;
    QString script;   // empty for a step written in C++
};

// Whether two registrations of one number are the same step: the same script
// text, or the same C++ function (a lambda is its own type, so the same
// lambda registered again compares equal and another one does not).
bool sameStep(const Step &a, const Step &b)
{
    if (a.script != b.script)
        return false;
    if (!a.script.isEmpty())
        return true;
    if (a.fn.target_type() != b.fn.target_type())
        return false;
    using Plain = void (*)(Connection &);
    const Plain *pa = a.fn.target<Plain>();
    const Plain *pb = b.fn.target<Plain>();
    return !pa || !pb || *pa == *pb;
}

std::vector<Step> &steps()
{
    static std::vector<Step> s;
    return s;
}

void addStep(const QString &subsystem, int version, Migrations::StepFn fn, const QString &script = QString())
{
    Step step{subsystem, version, std::move(fn), script};
    for (const Step &s : steps()) {
        if (s.subsystem != subsystem || s.version != version)
            continue;
        // Start-up and the tests register every subsystem again; that is the
        // same step. Another step under a taken number would never run on a
        // store that has the number already: a programming error.
        if (!sameStep(s, step))
            throw std::logic_error(QStringLiteral("Migrations: step %1 of \"%2\" is registered twice with different contents")
                                       .arg(version)
                                       .arg(subsystem)
                                       .toStdString());
        return;
    }
    steps().push_back(std::move(step));
}

bool hasVersionTable(Connection &c)
{
    // A database no migration has touched yet has no version table. On the
    // server it is looked up as the statements below name it, through the
    // login's schema path: a store laid out in the login's own schema is found.
    if (c.engine() == Engine::Postgres)
        return c.scalar(QStringLiteral("SELECT to_regclass('schemaversion') IS NOT NULL")).toBool();
    return c.database().tables().contains(QStringLiteral("SchemaVersion"), Qt::CaseInsensitive);
}

// The version recorded for a subsystem; the version table must exist.
int storedVersion(Connection &c, const QString &subsystem)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Subsystem = ?"), {subsystem});
    return v.isValid() ? v.toInt() : 0;
}

// Whether this login may lay out tables. A workstation role that only reads
// and writes rows must not be asked to run schema statements.
bool mayCreateTables(Connection &c)
{
    if (c.engine() != Engine::Postgres)
        return true;
    return c.scalar(QStringLiteral("SELECT COALESCE(has_schema_privilege(current_schema(), 'CREATE'), FALSE)")).toBool();
}
}

void Migrations::add(const QString &subsystem, int version, const QString &script)
{
    addStep(subsystem, version, [script](Connection &c) {
        QString s = script;
        s.replace(QStringLiteral("{AUTOID}"), Dialect::autoId(c.engine()));
        c.execScript(s);
    }, script);
}

void Migrations::add(const QString &subsystem, int version, StepFn fn)
{
    addStep(subsystem, version, std::move(fn));
}

QByteArray Migrations::fingerprint()
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const Step &s : steps()) {
        h.addData(s.subsystem.toUtf8());
        h.addData(QByteArray::number(s.version));
        h.addData(s.script.toUtf8());
        h.addData(QByteArrayView("\0", 1));
    }
    return h.result().toHex();
}

void Migrations::remove(const QString &subsystem)
{
    auto &s = steps();
    s.erase(std::remove_if(s.begin(), s.end(), [&](const Step &x) { return x.subsystem == subsystem; }), s.end());
}

void Migrations::lock(Connection &c)
{
    // Two workstations starting on a new server database take turns. The
    // embedded engine's write transaction already holds its only write lock.
    if (c.engine() == Engine::Postgres)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(7310615)"));
}

int Migrations::version(Connection &c, const QString &subsystem)
{
    if (!hasVersionTable(c))
        return 0;
    return storedVersion(c, subsystem);
}

int Migrations::apply(Connection &c, const StepFn &underLock)
{
    Transaction t(c);
    lock(c);

    // Subsystems in the order they registered their first step, steps by number.
    std::vector<QString> order;
    for (const Step &s : steps())
        if (std::find(order.begin(), order.end(), s.subsystem) == order.end())
            order.push_back(s.subsystem);

    // What the database holds, read before anything is changed.
    const bool hasTable = hasVersionTable(c);
    std::map<QString, int> stored;
    if (hasTable) {
        const RowSet rs = c.query(QStringLiteral("SELECT Subsystem, Version FROM SchemaVersion"));
        for (int r = 0; r < rs.count(); ++r)
            stored[rs.value(r, 0).toString()] = rs.value(r, 1).toInt();
    }

    // A newer program has been here: this one would misread what it finds.
    for (const auto &[sub, v] : stored) {
        int newest = 0;
        for (const Step &s : steps())
            if (s.subsystem == sub)
                newest = std::max(newest, s.version);
        if (v > newest)
            throw Refused(QStringLiteral("数据库版本高于程序版本，请升级程序！"));
    }

    std::vector<const Step *> missing;
    for (const QString &sub : order) {
        std::vector<const Step *> mine;
        for (const Step &s : steps())
            if (s.subsystem == sub)
                mine.push_back(&s);
        std::sort(mine.begin(), mine.end(), [](const Step *a, const Step *b) { return a->version < b->version; });
        const auto it = stored.find(sub);
        const int current = it == stored.end() ? 0 : it->second;
        for (const Step *s : mine)
            if (s->version > current)
                missing.push_back(s);
    }

    if (!missing.empty()) {
        if (!mayCreateTables(c))
            throw Refused(QStringLiteral("数据库版本低于程序版本，请由系统管理员升级门店数据库！"));
        if (!hasTable)
            c.execScript(QStringLiteral("CREATE TABLE SchemaVersion ("
                                        "Subsystem VARCHAR(30) NOT NULL PRIMARY KEY, Version INTEGER NOT NULL)"));
        for (const Step *s : missing) {
            s->fn(c);
            if (!stored.count(s->subsystem))
                c.exec(QStringLiteral("INSERT INTO SchemaVersion (Subsystem, Version) VALUES (?, ?)"), {s->subsystem, s->version});
            else
                c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = ? WHERE Subsystem = ?"), {s->version, s->subsystem});
            stored[s->subsystem] = s->version;
        }
    }
    if (underLock)
        underLock(c);
    t.commit();
    return static_cast<int>(missing.size());
}
