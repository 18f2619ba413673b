// Working state of one feature extraction. It lives on the caller's stack:
// nothing is shared between calls, so extraction is safe on any thread.
#pragma once

#include "fp_core.h"

namespace tessfp {

constexpr int kFrameW = 216;  // 500 dpi working frame
constexpr int kFrameH = 288;
constexpr int kBlocksX = 27;  // 8 x 8 pixel blocks
constexpr int kBlocksY = 36;
constexpr int kBlockCount = kBlocksX * kBlocksY;  // 972
constexpr int kInnerX0 = 8, kInnerX1 = 207;       // inner area, inclusive
constexpr int kInnerY0 = 8, kInnerY1 = 279;

struct ExtractWork {
    uint8_t px[kFrameH][kFrameW];
    uint8_t before[kFrameH][kFrameW];  // values from before the current step
    uint8_t blocks[kBlocksY][kBlocksX];  // 0 background, 1..8 ridge direction code
    uint8_t cosField[kBlocksY][kBlocksX];
    uint8_t sinField[kBlocksY][kBlocksX];
};

// Steps from resampling to the cleaned ridge map; kExtractOk to continue.
ExtractResult EnhanceImage(const uint8_t *image, ExtractWork &w);
// Steps from hole filling to the written block.
ExtractResult FindMinutiae(ExtractWork &w, uint8_t *out);

} // namespace tessfp
