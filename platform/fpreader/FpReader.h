#pragma once
// The fingerprint reader as the pharmacist windows drive it: the device
// calls of the reader's own library, with the results the callers test.
// Two kinds stand behind it, chosen in the workstation settings: a reader
// driven by Debian's libfprint (any driver that captures images) and a folder
// whose PGM images are served one capture at a time (demonstrations, tests).
// The image is always 152 x 200 grey bytes, row 0 first, ridges dark.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

namespace fpreader {

inline constexpr int kOk = 0x3000;       // finger present, image captured or copied
inline constexpr int kNoFinger = 0x3001; // nothing lies on the sensor
inline constexpr int kFailed = 0x3002;   // the reader could not do what was asked
inline constexpr int kWidth = 152;
inline constexpr int kHeight = 200;
inline constexpr int kImageSize = kWidth * kHeight;

struct ReaderSettings {
    enum class Kind { Libfprint, Folder };
    Kind kind = Kind::Libfprint;
    QString folder; // the folder reader's images
};

// The reader named in section "Station" of the workstation settings file:
// "FingerReader" is "folder" or "libfprint" (the default), "FingerFolder" the
// folder, relative to the settings file's folder unless absolute.
ReaderSettings readerSettings(const QString &iniFile);

// One reader, used by one thread at a time; Cancel() alone may come from any
// other thread.
class FpReader {
public:
    virtual ~FpReader() = default;
    // Non-zero when the reader is open.
    virtual int OpenDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual int ResetDevice() = 0;
    // Lamp 0 or 1, state 1 on and 0 off; readers without lamps ignore it.
    virtual void LampOnOff(int lamp, int state) = 0;
    // kOk while a finger lies on the sensor. Does not wait for one (on
    // libfprint's own thread it returns within about 100 ms).
    virtual int DetectFinger() = 0;
    // kOk when an image was captured.
    virtual int ReadImg() = 0;
    // kOk when the captured image was copied into `image` (kImageSize bytes).
    virtual int UpImg(unsigned char *image) = 0;
    // Ends a capture under way at once and lets go of the device; every
    // later call fails. Safe from any thread, so a closing window can stop
    // its worker's reader.
    virtual void Cancel() = 0;
};

std::unique_ptr<FpReader> createReader(const ReaderSettings &settings);
std::unique_ptr<FpReader> createFolderReader(const QString &folder);
std::unique_ptr<FpReader> createLibfprintReader();

// A grey picture of any size fitted into the reader's image: scaled down
// (keeping its proportions) when larger, centred, the rest left white.
QByteArray fitImage(const QImage &picture);
// The reader's image as a picture, for showing (nothing is written to disk).
QImage toPicture(const unsigned char *image);

} // namespace fpreader
