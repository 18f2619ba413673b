/*
 * Gives the MariaDB tests their server values, direct statements and table script. A statement
 * that fails ends the run at once, so no test goes on with half-prepared tables or takes an error
 * for an empty result.
 */
#pragma once
// The MariaDB test server the tests are given (CORVALIS_TEST_MYSQL:
// "socket=…;user=…;password=…"), a handler that runs the tests' own
// statements on it, and the statements of the MariaDB script.
#include "OdbcDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

struct MariaServer {
    QString socket, user, password;
    static MariaServer fromEnv()
    {
        // Without the variable all three values stay empty; unknown keys are skipped. Only the
        // first "=" divides a part, so "password=a=b" yields "a=b", but a value cannot contain
        // ";".
        MariaServer s;
        for (const QString &part : qEnvironmentVariable("CORVALIS_TEST_MYSQL").split(QLatin1Char(';'))) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            const QString k = part.left(eq), v = part.mid(eq + 1);
            if (k == QLatin1String("socket"))
                s.socket = v;
            else if (k == QLatin1String("user"))
                s.user = v;
            else if (k == QLatin1String("password"))
                s.password = v;
        }
        return s;
    }
};

struct Probe : CMySqlDBHandler {
    using CMySqlDBHandler::run;
    QList<QVariantList> query(const QString &sql, const QVariantList &args = {})
    {
        Rows r;
        QString err;
        if (!run(Target::Store, sql, args, &r, err))
            qFatal("MariaDB: %s: %s", qPrintable(sql), qPrintable(err));
        return r.rows;
    }
    void exec(const QString &sql, const QVariantList &args = {})
    {
        QString err;
        if (!run(Target::Store, sql, args, nullptr, err))
            qFatal("MariaDB: %s: %s", qPrintable(sql), qPrintable(err));
    }
};

// The statements of verify/ordwell-mariadb.sql, comments left out.
inline QStringList mariaScript()
{
    QFile f(QStringLiteral(ORDWELL_MARIADB_SQL));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the MariaDB script");
    QString text = QString::fromUtf8(f.readAll());
    // Comments go before the split, since a semicolon inside one would cut a statement in two. The
    // script must not use "--" or ";" inside quoted text, because both are handled without regard
    // to quotes.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList out;
    for (const QString &s : text.split(QLatin1Char(';')))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}
