#include "Password.h"
#include "Connection.h"
#include "DbError.h"

#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace {
void ensureInit()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}

QByteArray passwordBytes(const QString &plain)
{
    return plain.trimmed().toUtf8();
}

// A hash of a random text no one can type, made at the cost of the stored
// ones, so checking against it costs what a real check costs. One per cost.
QByteArray dummyHash(const PasswordCost &cost)
{
    static QMutex lock;
    static QMap<QPair<unsigned long long, std::size_t>, QByteArray> made;
    const QMutexLocker guard(&lock);
    QByteArray &h = made[qMakePair(cost.ops, cost.memBytes)];
    if (h.isEmpty()) {
        QByteArray secret(32, '\0');
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(secret.data()),
                                             reinterpret_cast<quint32 *>(secret.data() + secret.size()));
        h = hashPassword(QString::fromLatin1(secret.toHex()), cost).toLatin1();
    }
    return h;
}

// `c` when Argon2id allows it, the standard cost otherwise.
PasswordCost allowedOrStandard(const PasswordCost &c)
{
    if (c.ops < crypto_pwhash_OPSLIMIT_MIN || c.ops > crypto_pwhash_OPSLIMIT_MAX
        || c.memBytes < crypto_pwhash_MEMLIMIT_MIN || c.memBytes > crypto_pwhash_MEMLIMIT_SENSITIVE)
        return PasswordCost::standard();
    return c;
}

// The cost a stored hash was made with ("$argon2id$v=19$m=65536,t=2,p=1$…");
// the standard cost for anything else.
PasswordCost costOf(const QByteArray &hash)
{
    static const QRegularExpression re(QStringLiteral("^\\$argon2id\\$v=\\d+\\$m=(\\d{1,9}),t=(\\d{1,9}),p=1\\$"));
    const auto m = re.match(QString::fromLatin1(hash));
    if (!m.hasMatch())
        return PasswordCost::standard();
    return allowedOrStandard({m.captured(2).toULongLong(), static_cast<std::size_t>(m.captured(1).toULongLong()) * 1024});
}
}

PasswordCost PasswordCost::standard()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::stored(Connection &c)
{
    PasswordCost cost = standard();
    try {
        const RowSet rows = c.query(QStringLiteral("SELECT name, Value FROM SysPara WHERE name IN (?, ?)"),
                                    {QStringLiteral("PwdHashOps"), QStringLiteral("PwdHashMemKiB")});
        for (int r = 0; r < rows.count(); ++r) {
            const QVariant v = rows.value(r, 1);
            if (v.isNull())
                continue;
            if (rows.value(r, 0).toString().compare(QLatin1String("PwdHashOps"), Qt::CaseInsensitive) == 0)
                cost.ops = v.toULongLong();
            else
                cost.memBytes = static_cast<std::size_t>(v.toULongLong()) * 1024;
        }
    } catch (const DbError &) {
        return standard();
    }
    return allowedOrStandard(cost);
}

QString hashPassword(const QString &plain, const PasswordCost &cost)
{
    ensureInit();
    const QByteArray p = passwordBytes(plain);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()), cost.ops, cost.memBytes) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &plain)
{
    ensureInit();
    const QByteArray h = hash.toLatin1();
    // The first check of a program pays for the stand-in hash whichever id
    // was typed, or a fresh start would tell unknown ids by their slowness.
    dummyHash(costOf(h));
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return verifyNoUser(plain, costOf(h));
    const QByteArray p = passwordBytes(plain);
    return crypto_pwhash_str_verify(h.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

bool verifyNoUser(const QString &plain, const PasswordCost &cost)
{
    ensureInit();
    const QByteArray h = dummyHash(cost);
    const QByteArray p = passwordBytes(plain);
    // Only the time spent counts: the answer is no whatever the stand-in says.
    [[maybe_unused]] const int answer = crypto_pwhash_str_verify(h.constData(), p.constData(), static_cast<unsigned long long>(p.size()));
    return false;
}
