// libFuzzer target: GetTz on any image, then the block it gives through the matcher.
#include "TessFpDll.h"
#include "fp_core.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Short inputs are tiled over the frame so that every input is a whole image.
    static thread_local uint8_t image[TESSFP_IMAGE_SIZE];
    if (size == 0) {
        std::memset(image, 255, sizeof image);
    } else {
        for (size_t i = 0; i < sizeof image; ++i)
            image[i] = data[i % size];
    }
    uint8_t copy[TESSFP_IMAGE_SIZE];
    std::memcpy(copy, image, sizeof copy);

    uint8_t out[TESSFP_TEMPLATE_SIZE];
    const int ok = GetTz(image, out);
    if (std::memcmp(copy, image, sizeof copy) != 0)
        std::abort();  // the caller's image must never be written
    if (ok == 1) {
        const int n = out[1];
        if (out[0] != 5 || n < 1 || n > 31 || out[2] < 20 || out[2] > 100 || !tessfp::BlockChecksumOk(out))
            std::abort();
        for (int i = 4 + 4 * n; i < TESSFP_TEMPLATE_SIZE; ++i)
            if (out[i])
                std::abort();
        uint8_t t[TESSFP_TEMPLATE_SIZE];
        std::memcpy(t, out, 128);
        std::memcpy(t + 128, out, 128);
        if (VerifyFingerPrint(out, t, 3, 0) > 1)
            std::abort();
    } else {
        for (int i = 0; i < TESSFP_TEMPLATE_SIZE; ++i)
            if (out[i])
                std::abort();
    }
    return 0;
}
