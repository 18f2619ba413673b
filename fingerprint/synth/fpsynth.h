// Synthetic fingerprints for tests and benchmarks: a master ridge pattern per
// finger (orientation field with cores and deltas, ridges grown by oriented
// filtering of noise) and reader-like impressions of it (rotation, shift,
// elastic distortion, partial contact, pressure and noise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fpsynth {

constexpr int kWidth = 152;   // the reader's image
constexpr int kHeight = 200;

struct Image {
    int width = kWidth;
    int height = kHeight;
    std::vector<uint8_t> pixels;  // one grey byte a pixel, row 0 first, ridges dark
};

enum class Pattern { LeftLoop, RightLoop, Whorl, Arch };

// How far impressions of one finger differ from each other.
struct ImpressionSpread {
    float maxRotationDeg = 15.0f;
    float maxShift = 14.0f;       // pixels, each axis
    float distortion = 4.0f;      // pixels of elastic displacement at most
    float noise = 12.0f;          // grey levels (standard deviation)
    float minContact = 0.70f;     // smallest contact area relative to the full finger
};

class Finger {
public:
    // The same id always gives the same finger.
    explicit Finger(uint32_t id);

    // The same (finger, index) always gives the same image.
    Image impression(int index, const ImpressionSpread &spread = {}) const;

    Pattern pattern() const { return m_pattern; }
    float ridgePeriod() const { return m_period; }  // pixels of the reader's image

    static constexpr int kCanvasW = 240;
    static constexpr int kCanvasH = 288;

private:
    uint32_t m_id;
    Pattern m_pattern;
    float m_period;
    std::vector<float> m_ridges;  // master pattern, -1 valley .. +1 ridge
};

bool writePgm(const std::string &path, const Image &image);
bool readPgm(const std::string &path, Image &image);
bool writeRaw(const std::string &path, const Image &image);

} // namespace fpsynth
