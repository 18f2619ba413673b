#pragma once
// `DataEnv`: the command table built into the program. Each named command is
// a statement with "?" placeholders, a registered procedure or a whole table,
// with typed parameters. Values are always bound, never spliced into text.
#include "Connection.h"
#include "Procedures.h"

#include <QVector>

enum class CmdKind { Select, Procedure, Table };
enum class ParamDir { In, InOut };
enum class ParamType { Text, Int, Byte, DateTime, Date, Money, Decimal };

struct CmdParam {
    QString name;
    ParamType type = ParamType::Text;
    int size = 0;                 // characters, for text
    ParamDir dir = ParamDir::In;
};

struct Command {
    QString name;
    CmdKind kind = CmdKind::Select;
    QString text;                 // statement, procedure name or table name
    QVector<CmdParam> params;     // in order; a procedure's return value is its result
    bool returnsRows = false;
};

class DataEnv {
public:
    static DataEnv &instance();

    // The main connection `Conn`.
    Connection &Conn() { return m_conn; }

    // Later registrations of a name replace earlier ones.
    static void addCommand(const Command &cmd);
    static const Command *command(const QString &name);

    // Runs a row-returning command. Each run gives its own complete rows.
    RowSet open(const QString &name, const QVariantList &args = {});
    // Runs a command that returns no rows; for a procedure, its result (0 is
    // success). Input-output arguments receive the procedure's output.
    int execute(const QString &name, QVariantList &args);
    int execute(const QString &name, QVariantList &&args) { return execute(name, args); }

    // Converts arguments to the command's parameter types. A text longer than
    // its declared size raises DbError 3001 naming the parameter; it is never cut.
    static QVariantList bindArgs(const Command &cmd, const QVariantList &args);

private:
    DataEnv();
    Connection m_conn;
};
