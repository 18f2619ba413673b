/* TessFpDll: fingerprint feature extraction and template matching.
 *
 * Image:    152 x 200 pixels, one grey byte a pixel, row 0 first (30,400 bytes).
 * Feature:  128-byte block made by GetTz.
 * Template: 256-byte block made by GetMB3 (two feature blocks, best first).
 *
 * Every buffer belongs to the caller; the library keeps no pointer and no state,
 * so any export may be called from several threads at once. */
#ifndef TESSFPDLL_H
#define TESSFPDLL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define TESSFP_API __declspec(dllexport)
#else
#  define TESSFP_API __attribute__((visibility("default")))
#endif

enum {
    TESSFP_IMAGE_WIDTH = 152,
    TESSFP_IMAGE_HEIGHT = 200,
    TESSFP_IMAGE_SIZE = 30400,
    TESSFP_FEATURE_SIZE = 128,
    TESSFP_TEMPLATE_SIZE = 256,
    TESSFP_VERSION_SIZE = 100
};

/* Writes exactly 100 bytes: the version text (GBK), a zero byte, zero filler.
 * Returns 1 (0 only for a null buffer). */
TESSFP_API int GetFpVersion(char *version);

/* Extracts the feature block of a finger image into the first 128 bytes of
 * `feature` (256 bytes are written). Returns 1 when a block was made, else 0;
 * on 0 the 256 bytes are zero and must not be stored. */
TESSFP_API int GetTz(const unsigned char *image, unsigned char *feature);

/* Builds a template from three feature blocks of one finger. Returns 0 when
 * refused (the 256 bytes are then zero), else the mean quality of the two
 * blocks kept (at least 20). */
TESSFP_API int GetMB3(const unsigned char *feature1, const unsigned char *feature2,
                      const unsigned char *feature3, unsigned char *templ);

/* Returns 1 when the feature block matches the template at the security level
 * (1 to 5, any other value counts as 3), else 0. `flags` is ignored. */
TESSFP_API int VerifyFingerPrint(const unsigned char *feature, const unsigned char *templ,
                                 int level, int flags);

#ifdef __cplusplus
}
#endif

#endif /* TESSFPDLL_H */
