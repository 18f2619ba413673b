// libFuzzer target: VerifyFingerPrint and GetMB3 on arbitrary blocks.
// Byte 0 chooses which blocks get a correct checksum, so that the fuzzer
// reaches the decoder and the matcher instead of stopping at the checksum.
#include "TessFpDll.h"
#include "fp_core.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // mode(1) level(4) feature(128) template(256)
    uint8_t buf[1 + 4 + 128 + 256] = {};
    std::memcpy(buf, data, size < sizeof buf ? size : sizeof buf);
    const uint8_t mode = buf[0];
    int level;
    std::memcpy(&level, buf + 1, sizeof level);
    uint8_t feature[128], templ[256];
    std::memcpy(feature, buf + 5, 128);
    std::memcpy(templ, buf + 5 + 128, 256);
    if (mode & 1)
        tessfp::SetBlockChecksum(feature);
    if (mode & 2)
        tessfp::SetBlockChecksum(templ);
    if (mode & 4)
        tessfp::SetBlockChecksum(templ + 128);

    uint8_t f0[128], t0[256];
    std::memcpy(f0, feature, 128);
    std::memcpy(t0, templ, 256);
    const int r = VerifyFingerPrint(feature, templ, level, static_cast<int>(mode));
    if (r != 0 && r != 1)
        std::abort();
    if (std::memcmp(f0, feature, 128) != 0 || std::memcmp(t0, templ, 256) != 0)
        std::abort();  // inputs are read only
    const int threshold = tessfp::LevelThreshold(level);
    if (r == 1 && (!tessfp::BlockChecksumOk(feature) || threshold < 10 || threshold > 50))
        std::abort();

    // The same bytes as three enrolment blocks.
    uint8_t out[256];
    const int q = GetMB3(feature, templ, templ + 128, out);
    if (q != 0 && (q < 20 || q > 255))
        std::abort();
    if (q == 0)
        for (uint8_t v : out)
            if (v)
                std::abort();
    return 0;
}
