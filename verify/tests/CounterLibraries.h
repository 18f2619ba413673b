#pragma once
// The counter with both verification libraries loaded from one program
// folder, as the program loads them: the store with a prescription drug and
// an enrolled pharmacist, the counter's connection values, the attendance
// service, and the libraries' own objects for the MariaDB roads (which the
// counter's SaleAudit does not take: it audits on the store's engine).
#include "AuditCodec.h"
#include "Connection.h"
#include "CounterAudit.h"
#include "CounterFixture.h"
#include "DBHandler.h"
#include "Globals.h"
#include "MariaProbe.h"
#include "MessageService.h"
#include "OdbcDatabase.h"
#include "PharvexFixture.h"
#include "RegSettings.h"
#include "RetailFixture.h"
#include "Silence.h"
#include "SaleAudit.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "YsCheck.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QListWidget>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace CounterLibraries {
const char *const Phrase = "phrase-of-the-store";
const QString Shop = QStringLiteral("1000");

// The program folder the libraries are loaded from (another one for a
// comparison run: CORVALIS_TEST_LIBRARY_DIR).
inline QString libraryDir()
{
    const QString other = qEnvironmentVariable("CORVALIS_TEST_LIBRARY_DIR");
    return other.isEmpty() ? QStringLiteral(COUNTER_LIBRARY_DIR) : other;
}

inline bool testingMariaDb()
{
    return !qEnvironmentVariable("CORVALIS_TEST_MYSQL").isEmpty();
}

inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The libraries' failure boxes shown now (they never wait for the user).
inline QStringList libraryBoxes()
{
    QStringList out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
            out << b->text();
    return out;
}

inline void closeLibraryBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w))
            b->close();
}

inline QDialog *attendanceWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->windowTitle() == QStringLiteral("考勤"))
            return d;
    return nullptr;
}

inline QStringList attendanceLines()
{
    QStringList out;
    if (QDialog *w = attendanceWindow())
        if (auto *list = w->findChild<QListWidget *>())
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
    return out;
}

// The store as a child process of the test reaches it.
inline ConnValues storeValues(const QString &database)
{
    if (!testingPostgres())
        return {QStringLiteral("."), database, QStringLiteral("sa"), QString(), QString(), QString()};
    ConnValues v = postgresAdminValues();
    v.database = database;
    return v;
}

// A stored, checked sale `no` of one 盒 of drug `mediId`.
inline void insertBill(Connection &c, const QString &no, const QString &mediId = QStringLiteral("1003"))
{
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime, CheckerID) "
                          "VALUES (?, 0, '0002', '01', ?, '0002')"),
           {no, QDateTime::currentDateTime()});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, StockID) "
                          "VALUES (?, ?, 'B1', 'HE', ?, ?, '01')"),
           {no, mediId, RetailFixture::m("12").toStored(), RetailFixture::m("1").toStored()});
}

// The counter's store: the retail fixture's drugs (1003 is a prescription
// drug by its supervision code), the pharmacist enrolled, the workstation
// reading fingers from a folder, the audit service number and the
// attendance service; both libraries from libraryDir().
struct Counter {
    TestStore store;
    Connection &c;
    std::unique_ptr<PharvexTest::Service> service;
    int bills = 0;

    explicit Counter(const QList<QPair<int, int>> &fingers = {})
        : c(store.conn())
    {
        RetailFixture::seed(c);
        PharvexTest::enrol(c);
        ConnValues local = store.db.values();
        if (!testingPostgres()) {
            local.user = QStringLiteral("counter");
            local.password = QStringLiteral("Counter-Pw-31");
        }
        storeLocalValues(local);
        RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
        PharvexTest::setUpReader(store.env, fingers, 5);
        service = std::make_unique<PharvexTest::Service>();
        RetailFixture::signIn();
        gSysPara = SysParaInfo();
        gSysPara.ZtcNo = QStringLiteral("ZT01");
        gSysPara.ZtcIp = QStringLiteral("127.0.0.1");
        gSysPara.ZtcDk = QString::number(service->port());
        SaleAudit::setLibraryFolder(libraryDir());
        SaleAudit::instance().unload();
    }
    ~Counter()
    {
        SaleAudit::instance().unload();
        closeLibraryBoxes();
    }

    // A stored, checked sale of one 盒 of drug `mediId`.
    QString bill(const QString &mediId = QStringLiteral("1003"))
    {
        const QString no = QStringLiteral("SF2026121400%1%2").arg(++bills, 4, 10, QLatin1Char('0')).arg(Shop);
        insertBill(c, no, mediId);
        return no;
    }

    QList<qint64> counters() { return OrdwellCounter::todaysCounters(store, Phrase, Shop); }
    int queued(const QString &no)
    {
        return int(OrdwellCounter::auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueue WHERE SellNo = ?"),
                                             {AuditCodec::scrambled(no)})
                       .size());
    }
};

// One object of a library loaded from libraryDir(), as SaleAudit loads it.
template <typename T>
struct Loaded {
    QLibrary lib;
    T *object = nullptr;
    void (*destroy)(T *) = nullptr;
    Loaded(const QString &name, const char *create, const char *destroyName)
        : lib(QDir(libraryDir()).absoluteFilePath(QStringLiteral("lib") + name + QStringLiteral(".so")))
    {
        if (!lib.load())
            qFatal("%s", qPrintable(lib.errorString()));
        auto make = reinterpret_cast<T *(*)()>(lib.resolve(create));
        destroy = reinterpret_cast<void (*)(T *)>(lib.resolve(destroyName));
        if (!make || !destroy)
            qFatal("%s", qPrintable(lib.errorString()));
        object = make();
    }
    ~Loaded()
    {
        if (object)
            destroy(object);
    }
    // Destroys the object and unloads the library, as the counter does.
    void unload()
    {
        destroy(object);
        object = nullptr;
        lib.unload();
    }
};
using LoadedYsCheck = Loaded<IYsCheck>;
using LoadedYsApoCheck = Loaded<IYsApoCheck>;
inline std::unique_ptr<LoadedYsCheck> loadYsCheck()
{
    return std::make_unique<LoadedYsCheck>(QStringLiteral("Ordwell"), YSCHECK_CREATE, YSCHECK_DESTROY);
}
inline std::unique_ptr<LoadedYsApoCheck> loadYsApoCheck()
{
    return std::make_unique<LoadedYsApoCheck>(QStringLiteral("Pharvex"), YSAPOCHECK_CREATE, YSAPOCHECK_DESTROY);
}

// A line as the counter hands it over.
inline void addLine(IYsCheck &y, const QString &bill, const QString &name = QStringLiteral("阿莫西林胶囊"),
                    const QString &pzwh = QStringLiteral("国药准字H1003"))
{
    y.CheckRx2(bill, QStringLiteral("2026-12-14 10:00:00"), pzwh, name, QStringLiteral("1003"), QStringLiteral("胶囊剂"),
               QStringLiteral("0.25g*24"), QStringLiteral("盒"), QStringLiteral("1"), QStringLiteral("12.5"));
}

// ---------------------------------------------------------------- MariaDB

// A database of its own on the test server; `script` false leaves it empty.
struct MariaStore {
    MariaServer srv = MariaServer::fromEnv();
    QString database;
    Probe admin, probe;
    explicit MariaStore(bool script = true)
    {
        database = QStringLiteral("counter_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate() % 1000000);
        if (!admin.DriverConnect(srv.socket, srv.user, srv.password, QStringLiteral("mysql")))
            qFatal("cannot reach the MariaDB test server");
        admin.exec(QStringLiteral("CREATE DATABASE ") + database + QStringLiteral(" CHARACTER SET utf8mb4"));
        if (!probe.DriverConnect(srv.socket, srv.user, srv.password, database))
            qFatal("cannot open the test database");
        if (script)
            runScript();
    }
    ~MariaStore()
    {
        if (admin.DriverConnect(srv.socket, srv.user, srv.password, QStringLiteral("mysql")))
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + database);
    }
    void runScript()
    {
        for (const QString &s : mariaScript())
            probe.exec(s);
    }
    QString ds() const { return srv.socket + QStringLiteral("::") + database; }
    // The pharmacist, his template as hexadecimal text.
    void enrol()
    {
        const QByteArray tpl = PharvexTest::storedTemplate(PharvexTest::Finger);
        probe.exec(QStringLiteral("INSERT INTO ApothecaryInfo (Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, BData1) "
                                  "VALUES (1, 'P01', ?, ?, '女', '执业药师', ?, ?)"),
                   {PharvexTest::Name, PharvexTest::IdCard, PharvexTest::EntCode, QString::fromLatin1(tpl.toHex())});
    }
    QList<qint64> counters()
    {
        const auto rows = probe.query(QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?"),
                                      {Shop, today()});
        QList<qint64> out;
        if (rows.isEmpty())
            return out;
        const AuditCodec::CounterCipher cipher(Phrase);
        for (const QVariant &v : rows.first())
            out << cipher.decipher(v.toString()).value_or(-1);
        return out;
    }
    int queued(const QString &no)
    {
        return int(probe.query(QStringLiteral("SELECT SellNo FROM MessageQueue WHERE SellNo = ?"), {AuditCodec::scrambled(no)}).size());
    }
    // The server's process.
    pid_t serverPid()
    {
        const auto rows = probe.query(QStringLiteral("SELECT @@pid_file"));
        QFile f(rows.value(0).value(0).toString());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return pid_t(f.readAll().trimmed().toLong());
    }
};

// ---------------------------------------------------------------- silence

// A window of the counter that asks to be painted again and again while a
// call of the libraries waits.
class PaintProbe : public QWidget {
public:
    PaintProbe()
    {
        resize(200, 100);
        show();
        connect(&m_tick, &QTimer::timeout, this, [this] { update(); });
        m_tick.start(50);
    }
    std::atomic<bool> waiting{false};
    int paintsWhileWaiting = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (waiting)
            ++paintsWhileWaiting;
    }

private:
    QTimer m_tick;
};

// Runs `call` while something stands still, the counter's window asking to
// be painted all the while (see callWhileStill).
struct Standstill {
    QString answer;
    qint64 ms = 0;
    int paints = 0;
    bool returnedWhileStill = false;
};
inline Standstill whileStill(const std::function<QString()> &call, const std::function<void()> &resume)
{
    PaintProbe window;
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the probe window was not shown");
    Standstill s;
    const StillCall c = callWhileStill(
        [&] {
            window.waiting = true;
            s.answer = call();
            window.waiting = false;
        },
        resume);
    s.ms = c.ms;
    s.returnedWhileStill = c.returnedWhileStill;
    s.paints = window.paintsWhileWaiting;
    return s;
}
}
