/*
 * Encrypts and decrypts with the RC2 block cipher, on single 8-byte blocks and, in CBC mode, on
 * whole byte arrays. The constructor expands the key into 64 words of 16 bits, which the other
 * methods only read. encryptBlock uses these words from first to last, and decryptBlock undoes the
 * same steps from last to first. encryptCbc pads the data and decryptCbc checks and removes that
 * padding; both start the chain from a zero block, so the output carries no start value.
 */
#include "Rc2.h"

namespace {
// The fixed substitution table of RC2's key expansion; a changed entry would break compatibility
// with every other RC2 implementation.
const uint8_t PiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad};

// The shift must lie between 1 and 15. The cast drops the bits pushed out on the left: 0x8001
// rotated by 1 gives 0x0003.
inline uint16_t rol(uint16_t x, int s) { return uint16_t((x << s) | (x >> (16 - s))); }
inline uint16_t ror(uint16_t x, int s) { return uint16_t((x >> s) | (x << (16 - s))); }
}

// The key must have 1 to 128 bytes, and effectiveBits must lie between 1 and 1024.
Rc2::Rc2(const QByteArray &key, int effectiveBits)
{
    uint8_t l[128] = {};
    const int t = int(key.size());
    for (int i = 0; i < t; ++i)
        l[i] = uint8_t(key[i]);
    // Stretches the key to 128 bytes, each new byte taken from the one before it and the one a key
    // length back, with the sum wrapping at 256.
    for (int i = t; i < 128; ++i)
        l[i] = PiTable[uint8_t(l[i - 1] + l[i - t])];
    // Limits the strength to effectiveBits. For 40 bits t8 is 5 and the mask 0xff; for 63 bits t8
    // is 8 and the mask 0x7f.
    const int t8 = (effectiveBits + 7) / 8;
    const uint8_t tm = uint8_t(0xff >> (8 * t8 - effectiveBits));
    l[128 - t8] = PiTable[l[128 - t8] & tm];
    // Must run downwards: every byte is derived from those above it, so in the end all depend on
    // the last t8 bytes alone. For 40 bits it starts at 122, from bytes 123 and 127.
    for (int i = 127 - t8; i >= 0; --i)
        l[i] = PiTable[l[i + 1] ^ l[i + t8]];
    for (int i = 0; i < 64; ++i)
        m_k[i] = uint16_t(l[2 * i] | (l[2 * i + 1] << 8));
}

void Rc2::encryptBlock(const uint8_t in[8], uint8_t out[8]) const
{
    uint16_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = uint16_t(in[2 * i] | (in[2 * i + 1] << 8));
    int j = 0;
    // Each line uses the words already changed by the lines before it, so their order is part of
    // the cipher.
    auto mix = [&] {
        r[0] = rol(uint16_t(r[0] + m_k[j++] + (r[3] & r[2]) + (~r[3] & r[1])), 1);
        r[1] = rol(uint16_t(r[1] + m_k[j++] + (r[0] & r[3]) + (~r[0] & r[2])), 2);
        r[2] = rol(uint16_t(r[2] + m_k[j++] + (r[1] & r[0]) + (~r[1] & r[3])), 3);
        r[3] = rol(uint16_t(r[3] + m_k[j++] + (r[2] & r[1]) + (~r[2] & r[0])), 5);
    };
    // The low six bits of a neighbouring word choose one of the 64 key words.
    auto mash = [&] {
        r[0] = uint16_t(r[0] + m_k[r[3] & 63]);
        r[1] = uint16_t(r[1] + m_k[r[0] & 63]);
        r[2] = uint16_t(r[2] + m_k[r[1] & 63]);
        r[3] = uint16_t(r[3] + m_k[r[2] & 63]);
    };
    // The 5, 6 and 5 mixing rounds take four key words each, 64 in all, so j ends exactly at the
    // end of the table.
    for (int i = 0; i < 5; ++i) mix();
    mash();
    for (int i = 0; i < 6; ++i) mix();
    mash();
    for (int i = 0; i < 5; ++i) mix();
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = uint8_t(r[i]);
        out[2 * i + 1] = uint8_t(r[i] >> 8);
    }
}

void Rc2::decryptBlock(const uint8_t in[8], uint8_t out[8]) const
{
    uint16_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = uint16_t(in[2 * i] | (in[2 * i + 1] << 8));
    int j = 63;
    // Mirrors mix: the last word comes first, and each is rotated back before the same terms are
    // subtracted.
    auto rmix = [&] {
        r[3] = uint16_t(ror(r[3], 5) - m_k[j--] - (r[2] & r[1]) - (~r[2] & r[0]));
        r[2] = uint16_t(ror(r[2], 3) - m_k[j--] - (r[1] & r[0]) - (~r[1] & r[3]));
        r[1] = uint16_t(ror(r[1], 2) - m_k[j--] - (r[0] & r[3]) - (~r[0] & r[2]));
        r[0] = uint16_t(ror(r[0], 1) - m_k[j--] - (r[3] & r[2]) - (~r[3] & r[1]));
    };
    auto rmash = [&] {
        r[3] = uint16_t(r[3] - m_k[r[2] & 63]);
        r[2] = uint16_t(r[2] - m_k[r[1] & 63]);
        r[1] = uint16_t(r[1] - m_k[r[0] & 63]);
        r[0] = uint16_t(r[0] - m_k[r[3] & 63]);
    };
    for (int i = 0; i < 5; ++i) rmix();
    rmash();
    for (int i = 0; i < 6; ++i) rmix();
    rmash();
    for (int i = 0; i < 5; ++i) rmix();
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = uint8_t(r[i]);
        out[2 * i + 1] = uint8_t(r[i] >> 8);
    }
}

QByteArray Rc2::encryptCbc(const QByteArray &plain) const
{
    QByteArray data = plain;
    // Padding is always added, and each pad byte holds the pad length: 13 bytes get 3, 16 bytes
    // get 8, and empty input becomes one whole block.
    const int pad = 8 - int(data.size() % 8);
    data.append(QByteArray(pad, char(pad)));
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t prev[8] = {};
    for (qsizetype off = 0; off < data.size(); off += 8) {
        uint8_t block[8];
        for (int i = 0; i < 8; ++i)
            block[i] = uint8_t(data[off + i]) ^ prev[i];
        // The encrypted block lands in prev, where it is both the output and the link to the next
        // block.
        encryptBlock(block, prev);
        for (int i = 0; i < 8; ++i)
            out[off + i] = char(prev[i]);
    }
    return out;
}

bool Rc2::decryptCbc(const QByteArray &cipher, QByteArray &plain) const
{
    // encryptCbc never produces an empty or uneven length, so such input is refused.
    if (cipher.isEmpty() || cipher.size() % 8 != 0)
        return false;
    QByteArray out(cipher.size(), Qt::Uninitialized);
    uint8_t prev[8] = {};
    for (qsizetype off = 0; off < cipher.size(); off += 8) {
        uint8_t block[8], dec[8];
        for (int i = 0; i < 8; ++i)
            block[i] = uint8_t(cipher[off + i]);
        decryptBlock(block, dec);
        for (int i = 0; i < 8; ++i) {
            // Uses the previous cipher byte before the next line replaces it.
            out[off + i] = char(dec[i] ^ prev[i]);
            prev[i] = block[i];
        }
    }
    const int pad = uint8_t(out.back());
    if (pad < 1 || pad > 8)
        return false;
    for (int i = 0; i < pad; ++i)
        if (uint8_t(out[out.size() - 1 - i]) != pad)
            return false;
    out.chop(pad);
    // Assigned only after every check has passed; on false the caller's array is unchanged.
    plain = out;
    return true;
}
