/*
 * Runs capture attempts on its own thread: wait for a finger, read its image, extract a feature
 * and compare it with the pharmacists' templates. run() idles until request is raised and ends
 * when run is no longer 1. attempt() clears request on success and on failure alike, so the window
 * must raise it for another try. Progress and results leave as signals, and after a match the
 * thread holds until the window has taken it or is going.
 */
#include "FingerprintCompareThread.h"

#include <QElapsedTimer>

using namespace fpreader;

FingerprintCompareThread::FingerprintCompareThread(CompareSetup setup, QObject *parent)
    : QThread(parent), m_setup(std::move(setup))
{
}

bool FingerprintCompareThread::pause(int ms) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!running())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, ms - t.elapsed())));
    }
    return running();
}

void FingerprintCompareThread::run()
{
    if (!m_setup.reader || !m_setup.entries.canCompare())
        return;
    while (running()) {
        if (m_setup.flags->request.load() == 0) {
            // The return value can be ignored, because the loop condition tests run again.
            pause(100);
            continue;
        }
        attempt();
    }
}

void FingerprintCompareThread::attempt()
{
    CompareFlags &flags = *m_setup.flags;
    FpReader &reader = *m_setup.reader;
    int waited = 0;
    emit attemptStarted();
    if (!reader.OpenDevice()) {
        emit statusLine(QStringLiteral("打开设备失败..."));
        flags.request = 0;
        reader.CloseDevice();
        return;
    }
    auto endAttempt = [&] {
        reader.LampOnOff(0, 0);
        reader.CloseDevice();
        pause(100);
    };
    reader.LampOnOff(0, 1);
    int r = reader.DetectFinger();
    pause(100);
    // The finger is polled every 100 ms for at most the wait time.
    for (;;) {
        ++waited;
        // With 10 seconds the limit is 100: one poll before the loop and 99 inside it, each
        // followed by a 100 ms pause, make 10 seconds plus the reader's own time.
        if (waited >= m_setup.waitSeconds * 10) {
            emit statusLine(QStringLiteral("指纹模板比对超时..."));
            flags.request = 0;
            break;
        }
        if (!running() || flags.request.load() == 0 || r == kOk)
            break;
        r = reader.DetectFinger();
        pause(100);
    }
    if (r != kOk || !running())
        return endAttempt();
    if (reader.ReadImg() != kOk) {
        emit statusLine(QStringLiteral("采集指纹图象失败..."));
        flags.request = 0;
        return endAttempt();
    }
    unsigned char image[kImageSize];
    if (reader.UpImg(image) != kOk) {
        emit statusLine(QStringLiteral("将指纹图象传输到pc内存中失败..."));
        flags.request = 0;
        return endAttempt();
    }
    // The picture is only for display; if it cannot be made, the comparison still goes on with the
    // raw image.
    const QImage picture = toPicture(image);
    if (picture.isNull())
        emit statusLine(QStringLiteral("保存bmp图片失败..."));
    else
        emit fingerImage(picture);
    flags.request = 0;

    unsigned char feature[256] = {};
    if (!m_setup.entries.GetTz(image, feature)) {
        emit statusLine(QStringLiteral("取得指纹特征失败..."));
        return endAttempt();
    }

    // Every pharmacist in row order, each template in turn; the first match wins.
    QList<ApothecaryRecord> pharmacists;
    // Records passed on before a failed read are kept and still compared, so a match remains
    // possible after the error signal.
    if (m_setup.readApothecaries
        && !m_setup.readApothecaries([&](const ApothecaryRecord &r) { pharmacists << r; }))
        emit apothecaryReadFailed();
    if (!running())
        return endAttempt();
    // Points into pharmacists, which must not change while found is in use.
    const ApothecaryRecord *found = nullptr;
    for (const ApothecaryRecord &p : pharmacists) {
        for (const QByteArray &t : p.BData) {
            // VerifyFingerPrint() gets a bare pointer without a length, so templates shorter than
            // 256 bytes are skipped.
            if (t.size() >= 256
                && m_setup.entries.VerifyFingerPrint(feature, reinterpret_cast<const unsigned char *>(t.constData()), 3, 0)) {
                found = &p;
                break;
            }
        }
        if (found)
            break;
    }
    if (found) {
        // Sent ahead of the one-second pause, so the window knows the pharmacist before matched()
        // asks it to confirm.
        emit identified(found->DpName, found->CIdCard, found->CEntCode);
        reader.LampOnOff(0, 0);
        reader.LampOnOff(1, 1);
        emit statusLine(QStringLiteral("指纹比对成功..."));
        flags.request = 0;
        pause(1000);
        reader.LampOnOff(1, 0);
        reader.CloseDevice();
        // Must be reset before matched() is emitted, or the window's answer could be overwritten.
        // If the window was closed during the pause, run is 0 and the wait below ends at once.
        flags.handled = false;
        emit matched();
        // The window confirms and closes; wait for it (or for its going).
        while (running() && !flags.handled.load())
            QThread::msleep(20);
    } else {
        emit statusLine(QStringLiteral("指纹比对失败..."));
        flags.request = 0;
        pause(1000);
    }
    endAttempt();
}
