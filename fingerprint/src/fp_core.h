// Internal interface of the fingerprint library. Nothing here is exported;
// the shared library exposes only the four C functions of TessFpDll.h.
#pragma once

#include <cstdint>

namespace tessfp {

constexpr int kImageWidth = 152;
constexpr int kImageHeight = 200;
constexpr int kImageSize = kImageWidth * kImageHeight;
constexpr int kBlockSize = 128;     // one feature block
constexpr int kTemplateSize = 256;  // two feature blocks
constexpr int kScratchSize = 65536;

constexpr uint8_t kFormatTag = 5;
constexpr int kMaxMinutiae = 31;
constexpr int kGridWidth = 108;   // half-resolution grid of the matcher
constexpr int kGridHeight = 144;

enum MinutiaKind : uint8_t { kEnding = 1, kBifurcation = 2 };

// Result codes of ExtractFeature.
enum ExtractResult { kExtractOk = 0, kTooLittleFinger = 1, kNoFeatures = 2 };

// ---- geometry on whole degrees (fp_geometry.cpp) ----
float TableSin(int deg);
float TableCos(int deg);
float TableTan(int deg);
int TableAtan(float q);
int PointDirection(int x1, int y1, int x2, int y2);
int MeanDirection(int a, int b);
int IntSqrt(int n);
// |a - b| folded onto 0..180 (directions outside 0..359 fold as the formula says).
inline int CircularDiff(int a, int b)
{
    int d = a > b ? a - b : b - a;
    return d > 180 ? 360 - d : d;
}
inline bool AngleClose(int a, int b, int t) { return CircularDiff(a, b) <= t; }

// ---- block format (fp_format.cpp) ----
bool BlockChecksumOk(const uint8_t *block);
void SetBlockChecksum(uint8_t *block);

struct Minutia {
    int16_t x;
    int16_t y;
    int16_t direction;
    uint8_t kind;
};

struct MinutiaSet {
    int count = 0;
    Minutia m[kMaxMinutiae];
};

// Decodes a 128-byte block onto the 108 x 144 grid; false when it does not decode.
bool DecodeBlock(const uint8_t *block, MinutiaSet &set);

// ---- extraction (fp_enhance.cpp, fp_minutiae.cpp) ----
// `image` is 30,400 bytes; writes the 128-byte block to `out` (checksum included on success).
ExtractResult ExtractFeature(const uint8_t *image, uint8_t *out);

// ---- matching (fp_match.cpp) ----
int MatchScore(const uint8_t *first, const uint8_t *second);
// Threshold is the reduced security level (10..50).
bool MatchFeature(const uint8_t *templ, const uint8_t *live, int threshold);
// Highest score of the template halves that MatchFeature would compare: the
// decision at threshold t is exactly MatchTemplateScore(...) >= t.
int MatchTemplateScore(const uint8_t *templ, const uint8_t *live);

// ---- template building (fp_template.cpp) ----
// `blocks` holds `count` consecutive 128-byte blocks and may be reordered.
bool BuildTemplate(uint8_t *blocks, int count, uint8_t *templ);

int LevelThreshold(int level);

// Lookup forms used by the matcher for offsets of at most 65 on each axis:
// IntSqrt of the squared length (0 beyond 65) and PointDirection from (0, 0).
int ReachDistance(int dx, int dy);
int ReachDirection(int dx, int dy);

} // namespace tessfp
