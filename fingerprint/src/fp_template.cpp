// Enrolment template: the two best of the enrolment features, side by side,
// accepted only when they agree with each other.
#include "fp_core.h"

#include <cstring>

namespace tessfp {

bool BuildTemplate(uint8_t *blocks, int count, uint8_t *templ)
{
    if (count < 2)
        return false;
    // Best quality first; equal qualities keep their order.
    for (int p = 1; p < count; ++p)
        for (int q = p; q < count; ++q) {
            uint8_t *a = blocks + (p - 1) * kBlockSize;
            uint8_t *b = blocks + q * kBlockSize;
            if (a[2] < b[2]) {
                std::memcpy(templ, a, kBlockSize);
                std::memcpy(a, b, kBlockSize);
                std::memcpy(b, templ, kBlockSize);
            }
        }
    std::memcpy(templ, blocks, kTemplateSize);
    for (int h = 0; h < 2; ++h) {
        const uint8_t *b = templ + h * kBlockSize;
        if (b[1] < 10 || b[2] < 20)
            return false;
    }
    return MatchScore(templ + kBlockSize, templ) >= 50;
}

} // namespace tessfp
