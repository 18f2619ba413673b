/*
 * Runs the fingerprint side of attendance on a thread of its own. run() polls the shared request
 * flag and calls attempt() for each request, which opens the reader, waits for a finger, takes its
 * image and feature, and compares that with the templates readPharmacists() fetches. Results leave
 * as signals. The run flag ends the loop and the waits, while the database handlers are created,
 * used and released within run(), so they stay on the worker's thread.
 */
#include "AttendanceThread.h"
#include "DBHandler.h"
#include "FpReader.h"
#include "LogFile.h"
#include "OdbcDatabase.h"

#include <QElapsedTimer>

namespace {
constexpr int TemplateSize = 256;
constexpr int FeatureSize = 256;
}

AttendanceThread::AttendanceThread(std::unique_ptr<fpreader::FpReader> reader, FingerFunctions functions,
                                   PharmacistSource source, int waitSeconds, std::shared_ptr<AttendanceFlags> flags)
    : m_reader(std::move(reader)), m_fn(functions), m_source(std::move(source)), m_waitSeconds(waitSeconds),
      m_flags(std::move(flags))
{
}

// A QThread must not be destroyed while it runs, so the destructor asks it to stop and then blocks
// until run() has returned.
AttendanceThread::~AttendanceThread()
{
    cancel();
    wait();
}

void AttendanceThread::cancel()
{
    // The flag falls before the reader is interrupted, so that once the reader call returns, the
    // worker already sees that it must stop.
    m_flags->run = false;
    if (m_reader)
        m_reader->Cancel();
}

void AttendanceThread::pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (m_flags->run && t.elapsed() < ms)
        QThread::msleep(qMin<qint64>(10, ms - t.elapsed()));
}

void AttendanceThread::run()
{
    while (m_flags->run) {
        // The flag is looked at about every 100 ms. It starts out true, so the first attempt needs
        // no call from outside.
        if (!m_flags->request) {
            pause(100);
            continue;
        }
        attempt();
    }
    // The worker's connection ends with the worker, on its own thread.
    m_db.reset();
    m_mysql.reset();
}

// Having no source counts as a successful read of an empty list, so attempt() then reports a
// failed comparison and not a database error.
bool AttendanceThread::readPharmacists(QList<ApothecaryRecord> &out)
{
    const ApothecaryCallback collect = [&out](const ApothecaryRecord &r) { out << r; };
    switch (m_source.kind) {
    case PharmacistSource::Kind::None:
        // No database was named: there is nobody to compare with.
        return true;
    case PharmacistSource::Kind::Store:
        // Created at the first read and kept for later attempts, which reuse the connection while
        // it is open for the same values.
        if (!m_db) {
            m_db = std::make_unique<CDBHandler>();
            m_db->setKind(3);
        }
        if (!m_db->isOpenFor(m_source.connection, m_source.user, m_source.password)
            && !m_db->Open(m_source.connection, m_source.user, m_source.password))
            return false;
        return m_db->GetApothecary(collect);
    case PharmacistSource::Kind::MySql:
        if (!m_mysql)
            m_mysql = std::make_unique<CMySqlDBHandler>();
        // A live connection to the same values is kept.
        if (!m_mysql->DriverConnect(m_source.server, m_source.user, m_source.password, m_source.database))
            return false;
        return m_mysql->GetApothecaryByMySql(collect);
    }
    return false;
}

// Makes one attempt, from opening the reader to the result. Unless the worker is stopped, request
// is false by the end, as run() would otherwise start another attempt straight away. Once the
// device is open there is no early return, so the lamp and device calls at the end are always
// reached.
void AttendanceThread::attempt()
{
    AttendanceFlags &f = *m_flags;
    emit pictureCleared();
    if (!m_reader || !m_fn.usable()) {
        // Nothing to capture with; the window said so when it opened.
        f.request = false;
        return;
    }
    fpreader::FpReader &dev = *m_reader;
    if (!dev.OpenDevice()) {
        emit statusLine(QStringLiteral("打开设备失败..."));
        f.request = false;
        dev.CloseDevice();
        return;
    }
    dev.LampOnOff(0, 1);
    int r = dev.DetectFinger();
    pause(100);
    for (int waited = 1;; ++waited) {
        // Each round pauses 100 ms, so ten rounds make a second: with m_waitSeconds at 10 the
        // limit is met at waited 100, after 100 pauses, plus the time the detection calls take.
        if (waited >= m_waitSeconds * 10) {
            emit statusLine(QStringLiteral("指纹模板比对超时..."));
            f.request = false;
            break;
        }
        if (!f.run || !f.request || r == fpreader::kOk)
            break;
        r = dev.DetectFinger();
        pause(100);
    }
    if (r == fpreader::kOk && f.run) {
        QByteArray image(fpreader::kImageSize, '\0');
        auto *pixels = reinterpret_cast<unsigned char *>(image.data());
        if (dev.ReadImg() != fpreader::kOk) {
            emit statusLine(QStringLiteral("采集指纹图象失败..."));
            f.request = false;
        } else if (dev.UpImg(pixels) != fpreader::kOk) {
            emit statusLine(QStringLiteral("将指纹图象传输到pc内存中失败..."));
            f.request = false;
        } else {
            // The finger is shown from memory; it is never written to disk.
            const QImage shown = fpreader::toPicture(pixels);
            if (shown.isNull())
                emit statusLine(QStringLiteral("保存bmp图片失败..."));
            else
                emit picture(shown);
            f.request = false;
            unsigned char feature[FeatureSize] = {};
            if (!m_fn.GetTz(pixels, feature)) {
                emit statusLine(QStringLiteral("取得指纹特征失败..."));
            } else {
                QList<ApothecaryRecord> people;
                // A failed read does not end the attempt: the pharmacists read before the failure
                // are still compared. With none of them matching, the failure box is followed by
                // the line for a failed comparison.
                if (!readPharmacists(people))
                    emit failure(QStringLiteral("数据库表apothecaryinfo出错!"));
                // Points into people, so the list must stay unchanged and in scope until matched
                // has been emitted.
                const ApothecaryRecord *found = nullptr;
                for (const ApothecaryRecord &p : people) {
                    for (const QByteArray &t : p.BData) {
                        // The library gets only a pointer and cannot tell the length, so a
                        // template under 256 bytes is passed over. The first match ends the
                        // search, which makes the order of the records decide between several.
                        if (t.size() >= TemplateSize
                            && m_fn.VerifyFingerPrint(feature, reinterpret_cast<const unsigned char *>(t.constData()), 3, 0)) {
                            found = &p;
                            break;
                        }
                    }
                    if (found)
                        break;
                }
                if (found) {
                    emit statusLine(QStringLiteral("考勤对象为(%1)...").arg(found->DpName));
                    dev.LampOnOff(0, 0);
                    dev.LampOnOff(1, 1);
                    emit statusLine(QStringLiteral("指纹比对成功..."));
                    f.request = false;
                    pause(1000);
                    dev.LampOnOff(1, 0);
                    // The worker may have been stopped during the pause of a second; the match is
                    // then not reported.
                    if (f.run)
                        emit matched(found->DpName, found->CEntCode, found->CIdCard);
                } else {
                    emit statusLine(QStringLiteral("指纹比对失败..."));
                    f.request = false;
                    pause(1000);
                }
            }
        }
    }
    dev.LampOnOff(0, 0);
    dev.CloseDevice();
    pause(100);
}
