// A stand-in for the verification libraries in tests, built from the shared
// header. Its answer comes from CORVALIS_YS_ANSWER; every call is appended to
// the file named by CORVALIS_YS_LOG, one line each, fields separated by "|".
#include "YsCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

namespace {
// Reads the path from the environment at each call, so a test can switch the log on, off or to
// another file between calls. With no path set nothing is written, and a file that fails to open
// is passed over without a sign to the caller. The file is closed when `f` goes out of scope, so
// each line can be read back as soon as the call returns.
void logCall(const QStringList &fields)
{
    const QString path = qEnvironmentVariable("CORVALIS_YS_LOG");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((fields.join(QLatin1Char('|')) + QLatin1Char('\n')).toUtf8());
}

class FakeYsCheck : public IYsCheck {
public:
    void YsdaClear(int type, const QString &connection, const QString &user, const QString &password,
                   const QString &storeNo, const QString &shopNo) override
    {
        logCall({QStringLiteral("YsdaClear"), QString::number(type), connection, user, password, storeNo, shopNo});
    }
    void CheckRx2(const QString &formNo, const QString &saleDate, const QString &approvalNo, const QString &genericName,
                  const QString &mediId, const QString &dosageForm, const QString &spec, const QString &unit,
                  const QString &quantity, const QString &salePrice) override
    {
        // Fields are trimmed here, so padding put on by the caller does not show in the log. An
        // empty field still keeps its place between two separators.
        logCall({QStringLiteral("CheckRx2"), formNo.trimmed(), saleDate.trimmed(), approvalNo.trimmed(),
                 genericName.trimmed(), mediId.trimmed(), dosageForm.trimmed(), spec.trimmed(), unit.trimmed(),
                 quantity.trimmed(), salePrice.trimmed()});
    }
    // With CORVALIS_YS_WAIT_FILE set the answer waits, as a pharmacist
    // would, until that file exists (at most 5 s) and logs how it ended.
    QString YsdaCheck() override
    {
        const QString wait = qEnvironmentVariable("CORVALIS_YS_WAIT_FILE");
        if (wait.isEmpty()) {
            logCall({QStringLiteral("YsdaCheck")});
        } else {
            QElapsedTimer t;
            t.start();
            // Polls every 20 ms and blocks the calling thread meanwhile.
            while (!QFile::exists(wait) && t.elapsed() < 5000)
                QThread::msleep(20);
            // The file is looked up once more, so one that appears just as the time runs out still
            // counts as "released".
            logCall({QStringLiteral("YsdaCheck"), QFile::exists(wait) ? QStringLiteral("released") : QStringLiteral("timed out")});
        }
        // Returned after a timeout as well. When the variable is not set the answer is an empty
        // string.
        return qEnvironmentVariable("CORVALIS_YS_ANSWER");
    }
    void CheckRX(const QString &formNo, const QString &saleDate, const QString &approvalNo, const QString &genericName,
                 const QString &mediId, const QString &dosageForm, const QString &spec, const QString &unit,
                 const QString &quantity) override
    {
        // Logged under the name "CheckRx2" with an empty price, so the line ends in a separator.
        CheckRx2(formNo, saleDate, approvalNo, genericName, mediId, dosageForm, spec, unit, quantity, QString());
    }
    QString GetVer() override { return QStringLiteral("test"); }
    QString YsdaWithdraw(const QString &formNo) override
    {
        logCall({QStringLiteral("YsdaWithdraw"), formNo.trimmed()});
        // The same reply for every form number; CORVALIS_YS_ANSWER has no part in it.
        return QStringLiteral("0*+**+*");
    }
};

class FakeYsApoCheck : public IYsApoCheck {
public:
    void InitCheckWithSql(const QString &connection, const QString &user, const QString &password,
                          const QString &address, int port) override
    {
        logCall({QStringLiteral("InitCheckWithSql"), connection, user, password, address, QString::number(port)});
    }
    void InitCheckWithMySql(const QString &server, const QString &database, const QString &user,
                            const QString &password, const QString &address, int port) override
    {
        logCall({QStringLiteral("InitCheckWithMySql"), server, database, user, password, address, QString::number(port)});
    }
    int ApothecaryCheck() override
    {
        logCall({QStringLiteral("ApothecaryCheck")});
        return 1;
    }
};
}

extern "C" {
// C linkage keeps these four names unmangled, so they can be looked up by plain name. An object
// made here goes back to the matching Destroy function, which keeps new and delete inside one
// library.
Q_DECL_EXPORT IYsCheck *CreateYsCheck() { return new FakeYsCheck; }
Q_DECL_EXPORT void DestroyYsCheck(IYsCheck *object) { delete object; }
Q_DECL_EXPORT IYsApoCheck *CreateYsApoCheck() { return new FakeYsApoCheck; }
Q_DECL_EXPORT void DestroyYsApoCheck(IYsApoCheck *object) { delete object; }
}
