// The reader layer: the folder reader serves its images in order, one a
// capture, and has no finger once they are used up; libfprint's virtual
// image device, fed an image through its socket, gives a reader image the
// template library takes.
#include "FpReader.h"
#include "TessFpDll.h"
#include "fpsynth.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace fpreader;

namespace {

QByteArray bytesOf(const fpsynth::Image &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.pixels.data()), int(image.pixels.size()));
}

QImage pictureOf(const fpsynth::Image &image)
{
    return toPicture(image.pixels.data());
}

QByteArray capture(FpReader &reader)
{
    if (reader.DetectFinger() != kOk || reader.ReadImg() != kOk)
        return {};
    QByteArray image(kImageSize, '\0');
    if (reader.UpImg(reinterpret_cast<unsigned char *>(image.data())) != kOk)
        return {};
    return image;
}

bool featureAccepted(const QByteArray &image)
{
    unsigned char feature[256];
    return image.size() == kImageSize && GetTz(reinterpret_cast<const unsigned char *>(image.constData()), feature) == 1;
}

} // namespace

class TestFpReader : public QObject {
    Q_OBJECT
private slots:
    void folderServesImagesInOrder();
    void folderFailures_data();
    void folderFailures();
    void fitting();
    void settings();
    void virtualImageDevice();
};

void TestFpReader::folderServesImagesInOrder()
{
    QTemporaryDir dir;
    const fpsynth::Finger finger(31);
    const fpsynth::Image first = finger.impression(1), second = finger.impression(2), third = finger.impression(3);
    // Served by name, whatever the order they were written in.
    QVERIFY(fpsynth::writePgm(dir.filePath("b.pgm").toStdString(), second));
    QVERIFY(fpsynth::writePgm(dir.filePath("a.pgm").toStdString(), first));
    QVERIFY(fpsynth::writePgm(dir.filePath("C.PGM").toStdString(), third));
    QFile other(dir.filePath("notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));

    auto reader = createFolderReader(dir.path());
    QVERIFY(reader->OpenDevice() != 0);
    QCOMPARE(reader->DetectFinger(), kOk);
    QCOMPARE(reader->DetectFinger(), kOk); // looking does not use an image up
    const QByteArray a = capture(*reader);
    QCOMPARE(a, bytesOf(first));
    QVERIFY(featureAccepted(a));
    QCOMPARE(capture(*reader), bytesOf(second));
    reader->CloseDevice();

    // The next reader on the folder (the next window) takes the next image.
    auto next = createFolderReader(dir.path());
    QVERIFY(next->OpenDevice() != 0);
    QCOMPARE(capture(*next), bytesOf(third));
    QCOMPARE(next->DetectFinger(), kNoFinger);
    QCOMPARE(next->ReadImg(), kFailed);
    unsigned char image[kImageSize];
    QCOMPARE(next->UpImg(image), kFailed);
}

void TestFpReader::folderFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("detect");
    QTest::addColumn<int>("read");
    QTest::newRow("missing folder") << "missing" << false << kFailed << kFailed;
    QTest::newRow("empty folder") << "empty" << true << kNoFinger << kFailed;
    QTest::newRow("unreadable image") << "corrupt" << true << kOk << kFailed;
    QTest::newRow("cancelled") << "cancel" << true << kFailed << kFailed;
}

void TestFpReader::folderFailures()
{
    QFETCH(QString, setup);
    QFETCH(bool, opens);
    QFETCH(int, detect);
    QFETCH(int, read);
    QTemporaryDir dir;
    QString folder = dir.path();
    if (setup == "missing")
        folder = dir.filePath("none");
    if (setup == "corrupt" || setup == "cancel") {
        QFile f(dir.filePath("1.pgm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(setup == "corrupt" ? "P5\n152 200\n255\nshort" : "");
    }
    auto reader = createFolderReader(folder);
    QCOMPARE(reader->OpenDevice() != 0, opens);
    if (setup == "cancel")
        reader->Cancel();
    QCOMPARE(reader->DetectFinger(), detect);
    QCOMPARE(reader->ReadImg(), read);
    if (setup == "cancel")
        QCOMPARE(reader->OpenDevice(), 0);
}

void TestFpReader::fitting()
{
    // Larger pictures shrink to fit, keeping their shape; smaller ones sit in
    // the middle of a white image.
    QImage wide(304, 200, QImage::Format_Grayscale8);
    wide.fill(0);
    const QByteArray a = fitImage(wide);
    QCOMPARE(a.size(), kImageSize);
    QCOMPARE(uchar(a.at(0)), uchar(255));                          // above the 152 x 100 picture
    QCOMPARE(uchar(a.at(100 * kWidth + 76)), uchar(0));            // its middle
    QImage small(50, 40, QImage::Format_Grayscale8);
    small.fill(7);
    const QByteArray b = fitImage(small);
    QCOMPARE(uchar(b.at(80 * kWidth + 51)), uchar(7));
    QCOMPARE(uchar(b.at(80 * kWidth + 50)), uchar(255));
    QCOMPARE(uchar(b.at(79 * kWidth + 51)), uchar(255));
    // The reader's own size passes unchanged.
    const fpsynth::Image finger = fpsynth::Finger(5).impression(0);
    QCOMPARE(fitImage(pictureOf(finger)), bytesOf(finger));
}

void TestFpReader::settings()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Velmora.Ini");
    QCOMPARE(int(readerSettings(ini).kind), int(ReaderSettings::Kind::Libfprint));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Station]\nShopId=1000\nfingerreader=Folder\nFingerFolder=fingers\n");
    f.close();
    const ReaderSettings s = readerSettings(ini);
    QCOMPARE(int(s.kind), int(ReaderSettings::Kind::Folder));
    QCOMPARE(s.folder, QDir(dir.path()).filePath("fingers"));
}

void TestFpReader::virtualImageDevice()
{
    // libfprint makes its virtual image device when this names a socket; the
    // device listens there once opened and takes "width, height, pixels".
    QTemporaryDir dir;
    const QString socketPath = dir.filePath("fp");
    qputenv("FP_VIRTUAL_IMAGE", socketPath.toLocal8Bit());
    auto reader = createLibfprintReader();
    QVERIFY(reader->OpenDevice() != 0);
    QCOMPARE(reader->DetectFinger(), kNoFinger);

    // A finger twice the reader's scale, as a finer sensor would give it.
    const fpsynth::Image finger = fpsynth::Finger(44).impression(2);
    const QImage large = pictureOf(finger).scaled(304, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray message(8, '\0');
    const qint32 size[2] = {304, 400};
    memcpy(message.data(), size, 8);
    for (int y = 0; y < large.height(); ++y)
        message.append(reinterpret_cast<const char *>(large.constScanLine(y)), large.width());
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(message);
    QVERIFY(socket.waitForBytesWritten(3000));

    int detected = kNoFinger;
    for (int i = 0; i < 50 && detected != kOk; ++i)
        detected = reader->DetectFinger();
    QCOMPARE(detected, kOk);
    QCOMPARE(reader->ReadImg(), kOk);
    QByteArray image(kImageSize, '\0');
    QCOMPARE(reader->UpImg(reinterpret_cast<unsigned char *>(image.data())), kOk);
    QVERIFY(featureAccepted(image));
    reader->CloseDevice();

    // Cancelled, the reader ends its capture and opens no more.
    QVERIFY(reader->OpenDevice() != 0);
    QCOMPARE(reader->DetectFinger(), kNoFinger);
    reader->Cancel();
    QCOMPARE(reader->DetectFinger(), kFailed);
    reader->CloseDevice();
    QCOMPARE(reader->OpenDevice(), 0);
}

QTEST_GUILESS_MAIN(TestFpReader)
#include "tst_fpreader.moc"
