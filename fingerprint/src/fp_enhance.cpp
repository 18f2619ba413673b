// Image enhancement: from the reader's 152 x 200 image to a clean two-level
// ridge map in the 216 x 288 working frame, plus the block map of ridge
// directions. Integer arithmetic throughout so results are reproducible.
#include "fp_extract.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessfp {
namespace {

// Turns a grey image into a 0/1 ridge map by steps that all work in place on one ExtractWork. The
// block map starts as a finger mask and is later overwritten with direction codes 1 to 8; as no
// code is zero, a nonzero block means finger throughout. Filters copy px to before and read only
// the copy, so results do not depend on scan order. The order is fixed: segmentation needs the
// original contrast, directions need the smoothed grey image, and filtering and thresholding need
// the directions. A step that finds too little to work on ends the run with its result code.
constexpr int kMask1[7][7] = {
    {-9, -11, -13, -13, -13, -11, -9},
    {4, 5, 6, 6, 6, 5, 4},
    {20, 25, 29, 29, 29, 25, 20},
    {27, 34, 40, 42, 40, 34, 27},
    {20, 25, 29, 29, 29, 25, 20},
    {4, 5, 6, 6, 6, 5, 4},
    {-9, -11, -13, -13, -13, -11, -9},
};
// The weights of each given mask add up to 512, which the shift by 9 in directionalFilter divides
// out. A changed weight must keep that sum, or flat areas get brighter or darker. Here the
// positive band rises gently to the right, one step on from the level band of code 1.
constexpr int kMask2[7][7] = {
    {-11, -13, -13, -13, -11, -9, 4},
    {-9, 6, 6, 6, 5, 25, 20},
    {4, 5, 29, 29, 29, 34, 27},
    {20, 25, 40, 42, 40, 25, 20},
    {27, 34, 29, 29, 29, 5, 4},
    {20, 25, 5, 6, 6, 6, -9},
    {4, -9, -11, -13, -13, -13, -11},
};
constexpr int kMask3[7][7] = {
    {-13, -13, -11, -9, 4, 20, 27},
    {-13, 6, 6, 5, 25, 34, 20},
    {-11, 6, 29, 29, 40, 25, 4},
    {-9, 5, 29, 42, 29, 5, -9},
    {4, 25, 40, 29, 29, 6, -11},
    {20, 34, 25, 5, 6, 6, -13},
    {27, 20, 4, -9, -11, -13, -13},
};

// Entry 0 stays all zero, since code 0 is background and is skipped before a mask is looked up.
struct MaskSet {
    int m[9][7][7];  // index = direction code 1..8
};

// The other five masks are transposes and mirrors of the three given ones.
constexpr MaskSet makeMasks()
{
    MaskSet s{};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            s.m[1][r][c] = kMask1[r][c];
            s.m[2][r][c] = kMask2[r][c];
            s.m[3][r][c] = kMask3[r][c];
            s.m[4][r][c] = kMask2[c][r];
            s.m[5][r][c] = kMask1[c][r];
        }
    // Needs the first loop finished, because code 6 mirrors the completed mask of code 4.
    // Mirroring left to right turns a band that rises to the right into one that falls, giving
    // codes 6, 7 and 8 from 4, 3 and 2.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            s.m[6][r][c] = s.m[4][r][6 - c];
            s.m[7][r][c] = kMask3[r][6 - c];
            s.m[8][r][c] = kMask2[r][6 - c];
        }
    return s;
}
constexpr MaskSet kMasks = makeMasks();

// Ten pixels across the ridge direction of each code, (dx, dy).
constexpr int8_t kBinOffsets[9][10][2] = {
    {},
    {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2}},
    {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {2, 1}, {-1, 2}, {0, 2}, {1, 2}, {2, 2}},
    {{-2, -2}, {-1, -2}, {0, -2}, {-2, -1}, {-2, 0}, {2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
    {{-2, -2}, {-1, -2}, {-2, -1}, {2, -1}, {-2, 0}, {2, 0}, {-2, 1}, {2, 1}, {1, 2}, {2, 2}},
    {{-2, -2}, {2, -2}, {-2, -1}, {2, -1}, {-2, 0}, {2, 0}, {-2, 1}, {2, 1}, {-2, 2}, {2, 2}},
    {{1, -2}, {2, -2}, {-2, -1}, {2, -1}, {-2, 0}, {2, 0}, {-2, 1}, {2, 1}, {-2, 2}, {-1, 2}},
    {{0, -2}, {1, -2}, {2, -2}, {2, -1}, {-2, 0}, {2, 0}, {-2, 1}, {-2, 2}, {-1, 2}, {0, 2}},
    {{-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {-2, 1}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2}},
};

using BlockMap = uint8_t[kBlocksY][kBlocksX];

inline bool interiorBlock(int c, int r)
{
    return c >= 1 && c <= kBlocksX - 2 && r >= 1 && r <= kBlocksY - 2;
}

// The centre block is counted too, and (c, r) must be an interior block, as the edges are not
// checked.
int count3x3(const BlockMap &map, int c, int r, uint8_t value)
{
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (map[r + dr][c + dc] == value)
                ++n;
    return n;
}

// 1. 152 x 200 -> 209 x 275 by linear interpolation in 1/128 steps, placed at (3, 6).
void resampleImage(const uint8_t *image, ExtractWork &w)
{
    // The margin around the placed image stays 255, the light background, which the later
    // inversion turns into 0.
    std::memset(w.px, 255, sizeof w.px);
    uint8_t rows[kImageHeight][209];
    for (int y = 0; y < kImageHeight; ++y) {
        const uint8_t *s = image + y * kImageWidth;
        for (int k = 0; k < 208; ++k) {
            // Column k lies at 93k/128 in the source. For k = 207 that is 19251/128, so i = 150
            // and f = 51, and s[i + 1] is the last pixel, 151. For k = 208, i would be 151 and s[i
            // + 1] outside the row, which is why the last column is copied instead.
            const int i = (93 * k) >> 7;
            const int f = (93 * k) & 127;
            rows[y][k] = static_cast<uint8_t>((s[i] * (128 - f) + s[i + 1] * f) >> 7);
        }
        rows[y][208] = s[kImageWidth - 1];
    }
    for (int x = 0; x < 209; ++x) {
        // The same limit holds for rows: k = 273 gives i = 198 and reads row 199, the last one, so
        // row 274 is copied below.
        for (int k = 0; k < 274; ++k) {
            const int i = (93 * k) >> 7;
            const int f = (93 * k) & 127;
            w.px[6 + k][3 + x] = static_cast<uint8_t>((rows[i][x] * (128 - f) + rows[i + 1][x] * f) >> 7);
        }
        w.px[6 + 274][3 + x] = rows[kImageHeight - 1][x];
    }
}

// 2. Finger area in 8 x 8 blocks.
ExtractResult segmentFinger(ExtractWork &w)
{
    BlockMap &map = w.blocks;
    uint8_t contrast[kBlocksY][kBlocksX];
    int total = 0;
    int hist[256] = {};
    for (int r = 0; r < kBlocksY; ++r)
        for (int c = 0; c < kBlocksX; ++c) {
            int sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += 255 - w.px[8 * r + y][8 * c + x];
            const int mean = sum / 64;
            int dev = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int v = 255 - w.px[8 * r + y][8 * c + x];
                    dev += v > mean ? v - mean : mean - v;
                }
            // Contrast is the mean absolute deviation from the block's mean, so an evenly dark
            // block scores as low as an evenly light one. It stays below 256, which keeps it
            // inside the histogram.
            contrast[r][c] = static_cast<uint8_t>(dev / 64);
            total += dev / 64;
            ++hist[dev / 64];
        }
    const int M = total / kBlockCount;
    // The average is rounded down, so an almost flat image ends here as well.
    if (M == 0)
        return kTooLittleFinger;

    // Mean of the first sixteenth of blocks below and above the average contrast.
    auto levelFrom = [&](int k0, int k1) {
        int count = 0, sum = 0;
        for (int k = k0; k < k1; ++k) {
            count += hist[k];
            sum += k * hist[k];
            // Stops at 61 blocks, as 16 * 61 = 976 is the first multiple above 972. Bins are taken
            // whole, so the count can go beyond that.
            if (16 * count > kBlockCount)
                break;
        }
        return count == 0 ? -1 : sum / count;
    };
    const int L = levelFrom(0, M);
    const int U = levelFrom(M, 256);
    // L is -1 when no block lies below the average, as with the same contrast everywhere; there is
    // then nothing to separate.
    if (L < 0 || U < 0)
        return kTooLittleFinger;
    // The threshold lies halfway between both levels: L = 2 and U = 20 give 11, so a finger block
    // needs at least 12. The floor of 1 matters for L = 0 and U = 1, where halving gives 0.
    int T = (L + U) / 2;
    if (T == 0)
        T = 1;
    for (int r = 0; r < kBlocksY; ++r)
        for (int c = 0; c < kBlocksX; ++c)
            map[r][c] = contrast[r][c] > T ? 1 : 0;

    BlockMap old;
    // Majority vote over 3 x 3 blocks, the centre included: a finger block with four or fewer
    // votes goes, a background block with five or more joins. Votes come from old, so a change
    // affects its neighbours only in the next pass.
    for (int pass = 1; pass <= 5; ++pass) {
        std::memcpy(old, map, sizeof old);
        for (int r = 1; r <= kBlocksY - 2; ++r)
            for (int c = 1; c <= kBlocksX - 2; ++c) {
                const int n = count3x3(old, c, r, 1);
                if (old[r][c] == 1 && n <= 4)
                    map[r][c] = 0;
                else if (old[r][c] == 0 && n >= 5)
                    map[r][c] = 1;
            }
        // Edge blocks take no part in the vote, so they are cleared here, and the fifth pass then
        // smooths against an empty edge. From now on finger blocks are interior, which keeps the
        // later 3 x 3 reads inside the map.
        if (pass == 4)
            for (int r = 0; r < kBlocksY; ++r)
                for (int c = 0; c < kBlocksX; ++c)
                    if (!interiorBlock(c, r))
                        map[r][c] = 0;
    }

    // Peel the area from its edges; the last block to go is its deepest point.
    int deepC = -1, deepR = -1;
    bool met = true;
    // Each round removes at least one block, since the leftmost block of the topmost finger row
    // has nothing above it; so the loop ends.
    while (met) {
        met = false;
        std::memcpy(old, map, sizeof old);
        for (int r = 1; r <= kBlocksY - 2; ++r)
            for (int c = 1; c <= kBlocksX - 2; ++c) {
                if (old[r][c] != 1)
                    continue;
                met = true;
                const bool openSide = old[r - 1][c] != 1 || old[r + 1][c] != 1 || old[r][c - 1] != 1
                    || old[r][c + 1] != 1;
                if (count3x3(old, c, r, 1) <= 7 && openSide) {
                    // Counted in the live map, not in old: 1 means that no neighbour is left and
                    // this block is the last of its group. Later finds overwrite earlier ones, so
                    // the group that survives longest supplies the start point.
                    if (count3x3(map, c, r, 1) == 1) {
                        deepC = c;
                        deepR = r;
                    }
                    map[r][c] = 2;
                }
            }
    }
    // The last block removed always stands alone and is recorded, so -1 means that no finger block
    // was left after smoothing.
    if (deepC < 0)
        return kTooLittleFinger;

    // Regrow from the deepest block: keeps the one connected finger area.
    map[deepR][deepC] = 1;
    // The window grows by one block a round. Neighbours of blocks reached within distance t - 1
    // lie within t, so a round without change proves that the connected area is complete.
    for (int t = 1; t <= 99; ++t) {
        bool changed = false;
        const int r0 = std::max(1, deepR - t), r1 = std::min(kBlocksY - 2, deepR + t);
        const int c0 = std::max(1, deepC - t), c1 = std::min(kBlocksX - 2, deepC + t);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (map[r][c] == 2 && count3x3(map, c, r, 1) > 0) {
                    map[r][c] = 1;
                    changed = true;
                }
        if (!changed)
            break;
    }
    // Blocks still marked 2 were never reached from the start point, so they belong to separate
    // patches and become background.
    for (int r = 0; r < kBlocksY; ++r)
        for (int c = 0; c < kBlocksX; ++c)
            if (map[r][c] == 2)
                map[r][c] = 0;

    // Close gaps between finger blocks along rows, then along columns.
    for (int r = 1; r <= kBlocksY - 2; ++r) {
        int first = -1, last = -1;
        for (int c = 1; c <= kBlocksX - 2; ++c)
            if (map[r][c]) {
                if (first < 0)
                    first = c;
                last = c;
            }
        // An empty row leaves first at -1, and the test on first then skips the loop. The column
        // pass below works on the rows already filled.
        for (int c = first + 1; first >= 0 && c < last; ++c)
            map[r][c] = 1;
    }
    for (int c = 1; c <= kBlocksX - 2; ++c) {
        int first = -1, last = -1;
        for (int r = 1; r <= kBlocksY - 2; ++r)
            if (map[r][c]) {
                if (first < 0)
                    first = r;
                last = r;
            }
        for (int r = first + 1; first >= 0 && r < last; ++r)
            map[r][c] = 1;
    }

    int finger = 0;
    for (int r = 1; r <= kBlocksY - 2; ++r)
        for (int c = 1; c <= kBlocksX - 2; ++c)
            if (map[r][c])
                ++finger;
    // The share is rounded down, so 389 blocks are needed: 38900 / 972 gives 40, while 388 blocks
    // give 39.
    if (finger == 0 || 100 * finger / kBlockCount < 40)
        return kTooLittleFinger;
    return kExtractOk;
}

// 4. Mean 120, standard deviation about 60 over the inner area.
ExtractResult normaliseImage(ExtractWork &w)
{
    constexpr int kInnerCount = 200 * 272;
    long long sum = 0;
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x)
            sum += w.px[y][x];
    const int mean = static_cast<int>(sum / kInnerCount);
    // Needs 64 bits: 54,400 squared differences of up to 255 * 255 can add up to about 3.5
    // billion, beyond a 32-bit int.
    long long sq = 0;
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            const int d = w.px[y][x] - mean;
            sq += d * d;
        }
    const int variance = static_cast<int>(sq / kInnerCount);
    // A flat inner area has nothing to stretch, and the division below would be by zero.
    if (variance == 0)
        return kNoFeatures;
    double gain = std::sqrt(3600.0 / variance);
    if (gain > 128.0)
        gain = 128.0;
    // The gain in steps of 1/128. A variance of 900 gives gain 2 and G = 256, so a pixel 30 above
    // the mean becomes 60 + 120 = 180.
    const int G = static_cast<int>(gain * 128.0);
    // Covers the whole frame, not just the inner area, because later filters read a few pixels
    // beyond it.
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
            const int v = (((w.px[y][x] - mean) * G) >> 7) + 120;
            w.px[y][x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return kExtractOk;
}

// 5. 3 x 3 binomial smoothing.
void blurImage(ExtractWork &w)
{
    std::memcpy(w.before, w.px, sizeof w.px);
    const auto &b = w.before;
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            // The weights add up to 16, so the shift by 4 keeps the brightness and the result
            // never exceeds 255.
            const int v = 4 * b[y][x] + 2 * (b[y - 1][x] + b[y + 1][x] + b[y][x - 1] + b[y][x + 1])
                + b[y - 1][x - 1] + b[y - 1][x + 1] + b[y + 1][x - 1] + b[y + 1][x + 1];
            w.px[y][x] = static_cast<uint8_t>(v >> 4);
        }
}

// u is 100 times the tangent of the ridge direction, with y pointing down. The tests run from high
// to low, so each needs only its lower bound: 100 (45 degrees) gives 7 and -100 gives 3. Steep
// directions of either sign share code 5, as the tangent changes sign at the vertical.
int directionCode(int u)
{
    if (u >= 400 || u < -400)
        return 5;
    if (u >= 133)
        return 6;
    if (u >= 75)
        return 7;
    if (u >= 25)
        return 8;
    if (u >= -25)
        return 1;
    if (u >= -75)
        return 2;
    if (u >= -133)
        return 3;
    return 4;
}

// 6. Ridge direction of each finger block from the doubled gradient angle.
void estimateOrientation(ExtractWork &w)
{
    std::memset(w.cosField, 200, sizeof w.cosField);
    std::memset(w.sinField, 200, sizeof w.sinField);
    for (int r = 1; r <= kBlocksY - 2; ++r)
        for (int c = 1; c <= kBlocksX - 2; ++c) {
            if (!w.blocks[r][c])
                continue;
            // A and B add up the sine and cosine parts of the doubled gradient angle. Doubling
            // makes the opposite gradients on the two sides of a ridge reinforce each other
            // instead of cancelling.
            int A = 0, B = 0;
            for (int y = 8 * r; y < 8 * r + 8; ++y)
                for (int x = 8 * c; x < 8 * c + 8; ++x) {
                    const auto &p = w.px;
                    const int gx = (2 * (p[y][x + 1] - p[y][x - 1]) + p[y - 1][x + 1] + p[y + 1][x + 1]
                                    - p[y - 1][x - 1] - p[y + 1][x - 1]) >> 2;
                    const int gy = (2 * (p[y + 1][x] - p[y - 1][x]) + p[y + 1][x - 1] + p[y + 1][x + 1]
                                    - p[y - 1][x - 1] - p[y - 1][x + 1]) >> 2;
                    A += 2 * gx * gy;
                    B += gx * gx - gy * gy;
                }
            // Without this case the division would fail. The cosine part is zero, and the sign of
            // A alone picks the sine; a block without any gradient also lands here.
            if (B == 0) {
                w.cosField[r][c] = 100;
                w.sinField[r][c] = A >= 0 ? 0 : 200;
            } else {
                const int a = TableAtan(static_cast<float>(A) / static_cast<float>(B));
                // The arctangent of A / B cannot tell opposite quadrants apart, so the sign of B
                // restores the right one. Subtracting from 100 negates the vector, which turns the
                // doubled angle by 180 degrees and so the halved one by 90: from across the ridge
                // to along it. Stored values run from 0 to 200, with 100 as zero.
                const float k = B > 0 ? 1.0f : -1.0f;
                w.cosField[r][c] = static_cast<uint8_t>(100 - static_cast<int>(100.0f * k * TableCos(a)));
                w.sinField[r][c] = static_cast<uint8_t>(100 - static_cast<int>(100.0f * k * TableSin(a)));
            }
        }

    uint8_t C[kBlocksY][kBlocksX], S[kBlocksY][kBlocksX];
    std::memcpy(C, w.cosField, sizeof C);
    std::memcpy(S, w.sinField, sizeof S);
    // Stops two blocks short of the map edge so that the 5 x 5 window fits; finger blocks in the
    // outer interior ring keep their own values. Background neighbours take part in the median
    // with 200.
    for (int r = 2; r <= kBlocksY - 3; ++r)
        for (int c = 2; c <= kBlocksX - 3; ++c) {
            if (!w.blocks[r][c])
                continue;
            uint8_t vc[25], vs[25];
            int n = 0;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc) {
                    vc[n] = C[r + dr][c + dc];
                    vs[n] = S[r + dr][c + dc];
                    ++n;
                }
            // Element 12 of 25 is the median. Each field is sorted on its own, so the two results
            // can come from different blocks.
            std::nth_element(vc, vc + 12, vc + 25);
            std::nth_element(vs, vs + 12, vs + 25);
            w.cosField[r][c] = vc[12];
            w.sinField[r][c] = vs[12];
        }

    for (int r = 1; r <= kBlocksY - 2; ++r)
        for (int c = 1; c <= kBlocksX - 2; ++c) {
            if (!w.blocks[r][c])
                continue;
            const int cc = w.cosField[r][c] - 100;
            const int ss = w.sinField[r][c] - 100;
            int doubled;
            // Horizontal ridges give cc = 100 and ss = 0, hence angle 0 and code 1. Vertical ones
            // give cc = -100, hence 180, halved to 90, where TableTan returns 100, so u = 10000
            // and code 5.
            if (cc == 0)
                doubled = ss < 0 ? -90 : 90;
            else
                doubled = TableAtan(static_cast<float>(ss) / static_cast<float>(cc)) + (cc < 0 ? 180 : 0);
            const int half = doubled / 2;
            const int u = static_cast<int>(100.0f * TableTan(half));
            w.blocks[r][c] = static_cast<uint8_t>(directionCode(u));
        }
}

// 7. Oriented smoothing along the ridges of each block.
void directionalFilter(ExtractWork &w)
{
    std::memcpy(w.before, w.px, sizeof w.px);
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            const int code = w.blocks[y >> 3][x >> 3];
            // Background pixels keep their grey value; binariseRidges sets them to 0.
            if (!code)
                continue;
            const auto &mask = kMasks.m[code];
            int t = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                const uint8_t *row = &w.before[y + dy][x - 3];
                const int *mr = mask[dy + 3];
                for (int dx = 0; dx < 7; ++dx)
                    t += mr[dx] * row[dx];
            }
            // Dividing by 512 undoes the mask sum, so an even area of 120 stays 120. Negative
            // sums, possible through the negative flank weights, become 0.
            w.px[y][x] = t <= 0 ? 0 : static_cast<uint8_t>(std::min(t >> 9, 255));
        }
}

void clearBorderBand(ExtractWork &w)
{
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            if (y < kInnerY0 || y > kInnerY1 || x < kInnerX0 || x > kInnerX1)
                w.px[y][x] = 0;
}

// 8. A pixel is ridge when it is brighter than the mean of its flanks.
void binariseRidges(ExtractWork &w)
{
    std::memcpy(w.before, w.px, sizeof w.px);
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            const int code = w.blocks[y >> 3][x >> 3];
            if (!code) {
                w.px[y][x] = 0;
                continue;
            }
            int s = 0;
            for (const auto &o : kBinOffsets[code])
                s += w.before[y + o[1]][x + o[0]];
            const int v = w.before[y][x];
            // 205 / 2048 is close to a tenth, so this compares with the mean of the ten flank
            // pixels: s = 1000 gives 100. The test v > 0 keeps all-black areas, where both sides
            // are 0, from counting as ridge.
            w.px[y][x] = (v >= ((205 * s) >> 11) && v > 0) ? 1 : 0;
        }
    // The band still holds grey values here. cleanRidges adds up neighbours as 0 or 1, so without
    // this a single grey pixel could pass for three ridge pixels.
    clearBorderBand(w);
}

// 9. Fill pinholes and drop pixels that hang on one side only.
void cleanRidges(ExtractWork &w)
{
    std::memcpy(w.before, w.px, sizeof w.px);
    const auto &b = w.before;
    for (int y = kInnerY0; y <= kInnerY1; ++y)
        for (int x = kInnerX0; x <= kInnerX1; ++x) {
            if (!w.blocks[y >> 3][x >> 3]) {
                w.px[y][x] = 0;
                continue;
            }
            if (b[y][x] == 0) {
                if (b[y - 1][x] + b[y + 1][x] + b[y][x - 1] + b[y][x + 1] >= 3)
                    w.px[y][x] = 1;
            } else if (b[y][x] == 1) {
                const bool ul = b[y - 1][x - 1], u = b[y - 1][x], ur = b[y - 1][x + 1];
                const bool l = b[y][x - 1], r = b[y][x + 1];
                const bool dl = b[y + 1][x - 1], d = b[y + 1][x], dr = b[y + 1][x + 1];
                // True when no neighbour lies beside or below, so whatever is left touches from
                // the row above; the other three tests are its rotations. An isolated pixel meets
                // all four and goes. A line one pixel wide loses just its end pixels, since
                // neighbours are read from the copy.
                const bool onlyTop = !(l || r || dl || d || dr);
                const bool onlyBottom = !(l || r || ul || u || ur);
                const bool onlyLeft = !(u || d || ur || r || dr);
                const bool onlyRight = !(u || d || ul || l || dl);
                if (onlyTop || onlyBottom || onlyLeft || onlyRight)
                    w.px[y][x] = 0;
            }
        }
    clearBorderBand(w);
}

} // namespace

ExtractResult EnhanceImage(const uint8_t *image, ExtractWork &w)
{
    resampleImage(image, w);
    if (const ExtractResult r = segmentFinger(w); r != kExtractOk)
        return r;
    // Makes ridges bright, as binariseRidges expects. It comes after segmentation, which inverts
    // the values itself as it reads them.
    for (auto &row : w.px)
        for (auto &p : row)
            p = static_cast<uint8_t>(255 - p);
    if (const ExtractResult r = normaliseImage(w); r != kExtractOk)
        return r;
    blurImage(w);
    estimateOrientation(w);
    directionalFilter(w);
    binariseRidges(w);
    cleanRidges(w);
    return kExtractOk;
}

} // namespace tessfp
