// The folder reader: each capture takes the next PGM image of the folder (by
// name), as if a finger had been laid on the sensor; when none is left no
// finger lies on it. How far the folder has been served is kept for the whole
// program, so successive windows take successive images.
#include "FpReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <atomic>

namespace fpreader {
namespace {

QMutex servedMutex;
QHash<QString, int> servedImages; // folder -> images served so far

class FolderReader final : public FpReader {
public:
    explicit FolderReader(const QString &folder) : m_folder(folder) {}

    int OpenDevice() override
    {
        if (m_cancelled || m_folder.isEmpty())
            return 0;
        const QFileInfo info(m_folder);
        if (!info.isDir() || !info.isReadable())
            return 0;
        m_key = info.canonicalFilePath();
        m_open = true;
        return 1;
    }
    void CloseDevice() override
    {
        m_open = false;
        m_image.clear();
    }
    int ResetDevice() override { return m_open ? kOk : kFailed; }
    void LampOnOff(int, int) override {}

    int DetectFinger() override
    {
        if (!m_open || m_cancelled)
            return kFailed;
        QMutexLocker lock(&servedMutex);
        return servedImages.value(m_key) < images().size() ? kOk : kNoFinger;
    }

    int ReadImg() override
    {
        m_image.clear();
        if (!m_open || m_cancelled)
            return kFailed;
        QString path;
        {
            QMutexLocker lock(&servedMutex);
            const QStringList files = images();
            int &served = servedImages[m_key];
            if (served >= files.size())
                return kFailed;
            path = QDir(m_key).filePath(files.at(served++));
        }
        QImage picture;
        if (!picture.load(path) || picture.isNull())
            return kFailed;
        m_image = fitImage(picture);
        return kOk;
    }

    int UpImg(unsigned char *image) override
    {
        if (!m_open || m_cancelled || m_image.size() != kImageSize || !image)
            return kFailed;
        memcpy(image, m_image.constData(), kImageSize);
        return kOk;
    }

    void Cancel() override { m_cancelled = true; }

private:
    QStringList images() const
    {
        return QDir(m_key).entryList({QStringLiteral("*.pgm"), QStringLiteral("*.PGM")}, QDir::Files | QDir::Readable,
                                     QDir::Name | QDir::IgnoreCase);
    }

    QString m_folder;
    QString m_key;
    bool m_open = false;
    std::atomic<bool> m_cancelled{false};
    QByteArray m_image;
};

} // namespace

std::unique_ptr<FpReader> createFolderReader(const QString &folder)
{
    return std::make_unique<FolderReader>(folder);
}

} // namespace fpreader
