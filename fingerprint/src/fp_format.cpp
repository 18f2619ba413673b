// The 128-byte feature block: tag, count, quality, checksum, then 4-byte minutia records.
#include "fp_core.h"

namespace tessfp {

namespace {
uint8_t blockSum(const uint8_t *block)
{
    // All bytes, then byte 3 taken out again: a plain loop the compiler can widen.
    unsigned sum = 0;
    for (int i = 0; i < kBlockSize; ++i)
        sum += block[i];
    return static_cast<uint8_t>((sum - block[3]) & 0xFF);
}
} // namespace

bool BlockChecksumOk(const uint8_t *block)
{
    return block[3] == blockSum(block);
}

void SetBlockChecksum(uint8_t *block)
{
    block[3] = blockSum(block);
}

bool DecodeBlock(const uint8_t *block, MinutiaSet &set)
{
    set.count = 0;
    const int n = block[1];
    if (block[0] != kFormatTag || n < 1 || n > kMaxMinutiae)
        return false;
    for (int k = 0; k < n; ++k) {
        const uint8_t *r = block + 4 + 4 * k;
        const uint8_t kind = r[2] & 0x03;
        if (kind == 0 || kind == 3)
            return false;
        Minutia &m = set.m[k];
        m.x = static_cast<int16_t>(r[0] * 4 / 3);
        m.y = static_cast<int16_t>(r[1] * 4 / 3);
        m.direction = static_cast<int16_t>(((r[2] >> 7) & 1) * 256 + r[3]);
        m.kind = kind;
    }
    set.count = n;
    return true;
}

} // namespace tessfp
