/*
 * Keeps a process-wide table of named commands and runs them over one connection. Callers register
 * commands first; open() and execute() then find one by name, fit the arguments to its declared
 * parameters and hand its text to the connection or to Procedures::call. open() returns rows,
 * while execute() returns a procedure's result code and writes InOut values back into the caller's
 * list.
 */
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace {
// Built on first use, so commands can be registered even during static initialization. Keys are
// lower-cased names, which makes lookup ignore case.
QHash<QString, Command> &commands()
{
    static QHash<QString, Command> c;
    return c;
}

QVariant convert(const Command &cmd, const CmdParam &p, const QVariant &v)
{
    // Tested before the switch, because toInt() on a null would yield 0 and the NULL would be
    // lost.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (p.type) {
    case ParamType::Text: {
        // Never cut: a cut store id or code would silently name another row.
        // The value stays out of the text, since it may be a password.
        const QString s = v.toString();
        // A size of 0 sets no limit; with size 4, five characters throw.
        if (p.size > 0 && s.size() > p.size)
            throw DbError(QStringLiteral("命令 '%1' 的参数 '%2' 的值过长（最多 %3 个字符）。")
                              .arg(cmd.name, p.name)
                              .arg(p.size),
                          3001);
        return s;
    }
    case ParamType::Int:
        return v.toInt();
    case ParamType::Byte:
        // 300 becomes 255 and -5 becomes 0.
        return std::clamp(v.toInt(), 0, 255);
    case ParamType::DateTime:
        return v.toDateTime();
    case ParamType::Date:
        return v.toDate();
    case ParamType::Money:
    case ParamType::Decimal:
        if (v.canConvert<Money>())
            return v.value<Money>().toStored();
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    }
    return v;
}

const Command &find(const QString &name)
{
    const auto it = commands().constFind(name.toLower());
    if (it == commands().cend())
        throw DbError(QStringLiteral("命令表中没有命令 '%1'。").arg(name), 3265);
    return *it;
}
}


DataEnv::DataEnv() : m_conn(QStringLiteral("Conn")) {}

DataEnv &DataEnv::instance()
{
    // Never destroyed: the SQL driver registry may be gone at exit, and the
    // process end closes the connection anyway.
    static DataEnv *env = new DataEnv;
    return *env;
}

void DataEnv::addCommand(const Command &cmd)
{
    // A name that differs only in case replaces the earlier entry.
    commands().insert(cmd.name.toLower(), cmd);
}

// Null when the name is unknown, where find() throws. Use the pointer before the next
// addCommand(), which may move or overwrite the entry.
const Command *DataEnv::command(const QString &name)
{
    const auto it = commands().constFind(name.toLower());
    return it == commands().cend() ? nullptr : &*it;
}

QVariantList DataEnv::bindArgs(const Command &cmd, const QVariantList &args)
{
    if (args.size() > cmd.params.size())
        throw DbError(QStringLiteral("命令 '%1' 的参数过多。").arg(cmd.name), 3001);
    QVariantList out;
    // The result has one value per declared parameter, missing ones as NULL, so execute() can
    // index it by parameter position.
    for (int i = 0; i < cmd.params.size(); ++i)
        out << convert(cmd, cmd.params[i], i < args.size() ? args[i] : QVariant());
    return out;
}

RowSet DataEnv::open(const QString &name, const QVariantList &args)
{
    const Command &cmd = find(name);
    QVariantList bound = bindArgs(cmd, args);
    switch (cmd.kind) {
    case CmdKind::Select:
        return m_conn.query(cmd.text, bound);
    case CmdKind::Table:
        return m_conn.query(QStringLiteral("SELECT * FROM ") + cmd.text);
    case CmdKind::Procedure: {
        ProcResult r = Procedures::call(m_conn, cmd.text, bound);
        return r.rows;
    }
    }
    return RowSet();
}

int DataEnv::execute(const QString &name, QVariantList &args)
{
    const Command &cmd = find(name);
    QVariantList bound = bindArgs(cmd, args);
    int result = 0;
    if (cmd.kind == CmdKind::Procedure) {
        result = Procedures::call(m_conn, cmd.text, bound).ret;
    } else if (cmd.kind == CmdKind::Select) {
        // The changed-row count is dropped; a Select command returns 0.
        m_conn.exec(cmd.text, bound);
    } else {
        throw DbError(QStringLiteral("命令 '%1' 不能执行。").arg(name), 3001);
    }
    for (int i = 0; i < cmd.params.size(); ++i) {
        if (cmd.params[i].dir != ParamDir::InOut)
            continue;
        // With one argument passed and an InOut parameter at index 2, the list grows to three.
        while (args.size() <= i)
            args << QVariant();
        args[i] = bound[i];
    }
    return result;
}
