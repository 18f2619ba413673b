// The four C exports. Each works on copies in its own stack frame, so the
// caller's buffers are only read (inputs) or written once (outputs).
#include "TessFpDll.h"
#include "fp_core.h"

#include <cstring>

namespace {
// "TessFpDll V5.42 Date:2007年12月14日" in code page 936, as the servers display it.
constexpr unsigned char kVersionText[] = {
    'T', 'e', 's', 's', 'F', 'p', 'D', 'l', 'l', ' ', 'V', '5', '.', '4', '2', ' ',
    'D', 'a', 't', 'e', ':', '2', '0', '0', '7', 0xC4, 0xEA, '1', '2', 0xD4, 0xC2, '1',
    '4', 0xC8, 0xD5, 0};
static_assert(sizeof kVersionText <= TESSFP_VERSION_SIZE);
} // namespace

extern "C" {

TESSFP_API int GetFpVersion(char *version)
{
    if (!version)
        return 0;
    std::memset(version, 0, TESSFP_VERSION_SIZE);
    std::memcpy(version, kVersionText, sizeof kVersionText);
    return 1;
}

TESSFP_API int GetTz(const unsigned char *image, unsigned char *feature)
{
    if (!feature)
        return 0;
    std::memset(feature, 0, TESSFP_TEMPLATE_SIZE);
    if (!image)
        return 0;
    if (tessfp::ExtractFeature(image, feature) != tessfp::kExtractOk) {
        // A refused image leaves nothing that could pass for a block.
        std::memset(feature, 0, TESSFP_TEMPLATE_SIZE);
        return 0;
    }
    return 1;
}

TESSFP_API int GetMB3(const unsigned char *feature1, const unsigned char *feature2,
                      const unsigned char *feature3, unsigned char *templ)
{
    if (!feature1 || !feature2 || !feature3 || !templ)
        return 0;
    unsigned char blocks[3 * TESSFP_FEATURE_SIZE];
    std::memcpy(blocks, feature1, TESSFP_FEATURE_SIZE);
    std::memcpy(blocks + TESSFP_FEATURE_SIZE, feature2, TESSFP_FEATURE_SIZE);
    std::memcpy(blocks + 2 * TESSFP_FEATURE_SIZE, feature3, TESSFP_FEATURE_SIZE);
    unsigned char out[TESSFP_TEMPLATE_SIZE];
    if (!tessfp::BuildTemplate(blocks, 3, out)) {
        // A refused enrolment must not leave a storable template behind.
        std::memset(templ, 0, TESSFP_TEMPLATE_SIZE);
        return 0;
    }
    std::memcpy(templ, out, TESSFP_TEMPLATE_SIZE);
    return (out[2] + out[TESSFP_FEATURE_SIZE + 2]) / 2;
}

TESSFP_API int VerifyFingerPrint(const unsigned char *feature, const unsigned char *templ, int level,
                                 int flags)
{
    (void)flags;  // accepted for the callers' sake; it selects nothing
    if (!feature || !templ)
        return 0;
    unsigned char t[TESSFP_TEMPLATE_SIZE];
    unsigned char f[TESSFP_FEATURE_SIZE];
    std::memcpy(t, templ, sizeof t);
    std::memcpy(f, feature, sizeof f);
    // A damaged block is cleared so that it can never decode, let alone match.
    for (int h = 0; h < 2; ++h)
        if (!tessfp::BlockChecksumOk(t + h * TESSFP_FEATURE_SIZE))
            std::memset(t + h * TESSFP_FEATURE_SIZE, 0, TESSFP_FEATURE_SIZE);
    if (!tessfp::BlockChecksumOk(f))
        std::memset(f, 0, sizeof f);
    return tessfp::MatchFeature(t, f, tessfp::LevelThreshold(level)) ? 1 : 0;
}

} // extern "C"
