// Helpers shared by the fingerprint tests: loading the committed images and
// building blocks from them.
#pragma once

#include "TessFpDll.h"
#include "fpsynth.h"

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <array>

using Block = std::array<unsigned char, 128>;
using Template = std::array<unsigned char, 256>;

inline QString testDataPath(const QString &name)
{
    return QStringLiteral(FP_TEST_DATA_DIR "/") + name;
}

inline fpsynth::Image loadImage(const QString &name)
{
    fpsynth::Image img;
    if (!fpsynth::readPgm(testDataPath(name).toStdString(), img) || img.width != 152 || img.height != 200)
        qFatal("cannot read test image %s", qPrintable(name));
    return img;
}

// Feature block of a committed image; fails the test when none is made.
inline Block featureOf(const fpsynth::Image &img)
{
    unsigned char out[256];
    if (GetTz(img.pixels.data(), out) != 1)
        qFatal("no feature block for a test image");
    Block b;
    std::copy(out, out + 128, b.begin());
    return b;
}

inline void resetChecksum(Block &b)
{
    unsigned sum = 0;
    for (int i = 0; i < 128; ++i)
        if (i != 3)
            sum += b[i];
    b[3] = static_cast<unsigned char>(sum);
}

inline Template templateOf(const Block &first, const Block &second)
{
    Template t;
    std::copy(first.begin(), first.end(), t.begin());
    std::copy(second.begin(), second.end(), t.begin() + 128);
    return t;
}
