#pragma once
// The attendance window's worker: waits for a finger on the reader, takes
// its feature and looks for the pharmacist among the stored templates. It
// owns everything it uses (reader, template entry points, its own database
// connection) and reaches the window only by queued signals, so a window
// that goes first leaves nothing behind for it to touch.
#include "AuditHandler.h"

#include <QImage>
#include <QThread>
#include <atomic>
#include <memory>

namespace fpreader {
class FpReader;
}
class CDBHandler;
class CMySqlDBHandler;

// The template library's entry points the worker calls.
struct FingerFunctions {
    int (*GetTz)(const unsigned char *image, unsigned char *feature) = nullptr;
    int (*VerifyFingerPrint)(const unsigned char *feature, const unsigned char *templ, int level, int flags) = nullptr;
    bool usable() const { return GetTz && VerifyFingerPrint; }
};

// Where the pharmacists are read: the store's engine, MariaDB, or nowhere
// (no database was named). The worker opens a connection of its own.
struct PharmacistSource {
    enum class Kind { None, Store, MySql };
    Kind kind = Kind::None;
    QString connection, user, password; // Store
    QString server, database;           // MySql (with user and password)
};

// The flags the window and the worker share.
struct AttendanceFlags {
    std::atomic<bool> run{true};
    std::atomic<bool> request{true};
};

class AttendanceThread : public QThread {
    Q_OBJECT
public:
    AttendanceThread(std::unique_ptr<fpreader::FpReader> reader, FingerFunctions functions, PharmacistSource source,
                     int waitSeconds, std::shared_ptr<AttendanceFlags> flags);
    ~AttendanceThread() override;

    // Stops the worker: no new attempt, a capture under way ends at once.
    void cancel();

signals:
    void statusLine(const QString &line);
    void picture(const QImage &image);
    void pictureCleared();
    // A failure the user is told in a box ("数据库表apothecaryinfo出错!").
    void failure(const QString &text);
    void matched(const QString &name, const QString &entCode, const QString &idCard);

protected:
    void run() override;

private:
    void attempt();
    // Sleeps, waking early when the worker is stopped.
    void pause(int ms);
    // Reads every pharmacist; false when the read failed (those read so far stay).
    bool readPharmacists(QList<ApothecaryRecord> &out);

    std::unique_ptr<fpreader::FpReader> m_reader;
    FingerFunctions m_fn;
    PharmacistSource m_source;
    int m_waitSeconds;
    std::shared_ptr<AttendanceFlags> m_flags;
    std::unique_ptr<CDBHandler> m_db;
    std::unique_ptr<CMySqlDBHandler> m_mysql;
};
