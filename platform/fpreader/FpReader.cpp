/*
 * Turns the workstation settings into a reader and converts pictures to and from the fixed grey
 * image that readers deliver. Settings are read first and then handed to the factory, which picks
 * the implementation. Both readers pass their pictures through the same fitting step, so callers
 * can rely on one buffer size.
 */
#include "FpReader.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace fpreader {

ReaderSettings readerSettings(const QString &iniFile)
{
    ReaderSettings s;
    const RWIniFile &ini = RWIniFile::shared();
    const QString station = QStringLiteral("Station");
    try {
        const QString kind = ini.ReadINI(station, QStringLiteral("FingerReader"), QString(), iniFile).trimmed();
        if (kind.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0)
            s.kind = ReaderSettings::Kind::Folder;
        QString folder = ini.ReadINI(station, QStringLiteral("FingerFolder"), QString(), iniFile).trimmed();
        // An empty folder stays empty; joined to the path it would name the settings folder
        // itself.
        if (!folder.isEmpty() && QDir::isRelativePath(folder))
            folder = QFileInfo(iniFile).absoluteDir().filePath(folder);
        s.folder = folder;
    } catch (const IniFileError &) {
        // No settings file: the default reader.
    }
    return s;
}

std::unique_ptr<FpReader> createReader(const ReaderSettings &settings)
{
    if (settings.kind == ReaderSettings::Kind::Folder)
        return createFolderReader(settings.folder);
    return createLibfprintReader();
}

QByteArray fitImage(const QImage &picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.width() > kWidth || grey.height() > kHeight)
        grey = grey.scaled(kWidth, kHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Starts white, so a 100 x 100 picture gets margins of 26 columns at each side and 50 rows
    // above and below.
    QByteArray out(kImageSize, char(255));
    const int left = (kWidth - grey.width()) / 2;
    const int top = (kHeight - grey.height()) / 2;
    // Copied row by row, as QImage may pad its lines while the output has no gaps.
    for (int y = 0; y < grey.height(); ++y)
        memcpy(out.data() + (top + y) * kWidth + left, grey.constScanLine(y), size_t(grey.width()));
    return out;
}

QImage toPicture(const unsigned char *image)
{
    QImage picture(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y)
        memcpy(picture.scanLine(y), image + y * kWidth, kWidth);
    return picture;
}

} // namespace fpreader
