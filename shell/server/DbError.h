#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

// A database error raised to the caller: a procedure's refusal or a failed
// statement. `number` follows the program's error numbers; `dbErrors` holds
// the connection's own error texts (never a password).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &text, int number = -2147217900, QStringList dbErrors = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_number(number), m_dbErrors(std::move(dbErrors)) {}
    QString text() const { return m_text; }
    int number() const { return m_number; }
    const QStringList &dbErrors() const { return m_dbErrors; }
    // The number immediately followed by the text, as the error boxes show it.
    QString numberAndText() const { return QString::number(m_number) + m_text; }

private:
    QString m_text;
    int m_number;
    QStringList m_dbErrors;
};
