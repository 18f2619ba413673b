/*
 * Generates synthetic fingerprint pictures from numbers alone, and writes or reads images as
 * files. Constructing a Finger places cores and deltas, derives a ridge direction for each canvas
 * pixel from them and grows ridges by filtering sparse seeds along those directions; the result
 * stays in m_ridges. impression() samples that canvas through a shifted, turned and warped contact
 * patch, then adds ink, blur and noise. Randomness comes from an Rng seeded with the finger id
 * and, for impressions, the index, so equal inputs repeat the same draws in the same order.
 */
#include "fpsynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fpsynth {
namespace {

constexpr float kPi = 3.14159265358979f;

// splitmix64: small, fast and the same on every platform (std distributions are not).
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    // The seed placement below scales it to an array index and depends on that.
    float uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * uniform(); }
    float symmetric(float a) { return range(-a, a); }
    float normal()
    {
        // The floor keeps the logarithm finite when uniform() returns 0 and limits the result to
        // about 5.7 in size.
        const float u1 = std::max(uniform(), 1e-7f);
        const float u2 = uniform();
        return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * kPi * u2);
    }

private:
    uint64_t m_state;
};

// Smooth random field of a few plane waves, values within about -1..1.
class SmoothField {
public:
    // waves must not exceed 8, the size of the coefficient arrays. Directions over half a turn are
    // enough, since the random phase covers the opposite ones.
    SmoothField(Rng &rng, float minWave, float maxWave, int waves = 4) : m_n(waves)
    {
        for (int k = 0; k < m_n; ++k) {
            const float wave = rng.range(minWave, maxWave);
            const float dir = rng.range(0.0f, kPi);
            m_kx[k] = 2.0f * kPi / wave * std::cos(dir);
            m_ky[k] = 2.0f * kPi / wave * std::sin(dir);
            m_phase[k] = rng.range(0.0f, 2.0f * kPi);
        }
    }
    float operator()(float x, float y) const
    {
        float v = 0.0f;
        for (int k = 0; k < m_n; ++k)
            v += std::sin(m_kx[k] * x + m_ky[k] * y + m_phase[k]);
        return v / std::sqrt(static_cast<float>(m_n) * 0.5f) * 0.5f;
    }

private:
    int m_n;
    float m_kx[8], m_ky[8], m_phase[8];
};

struct Point {
    float x, y;
};

constexpr int kBins = 32;     // orientation bins over 180 degrees
constexpr int kRadius = 7;    // filter half size
constexpr int kTaps = 2 * kRadius + 1;

// Even Gabor filters tuned to the ridge period, one per orientation, zero mean.
void buildFilterBank(float period, std::vector<float> &bank)
{
    bank.assign(static_cast<size_t>(kBins) * kTaps * kTaps, 0.0f);
    const float sigma = 0.55f * period;
    for (int b = 0; b < kBins; ++b) {
        const float theta = kPi * static_cast<float>(b) / kBins;  // ridge orientation
        // Bin 0 has the normal (0, 1): its ridges run along x and the cosine varies only with y.
        const float nx = -std::sin(theta), ny = std::cos(theta);  // across the ridges
        float *k = &bank[static_cast<size_t>(b) * kTaps * kTaps];
        float sumK = 0.0f, sumG = 0.0f, energy = 0.0f;
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const float g = std::exp(-(dx * dx + dy * dy) / (2.0f * sigma * sigma));
                const float c = std::cos(2.0f * kPi * (dx * nx + dy * ny) / period);
                k[(dy + kRadius) * kTaps + dx + kRadius] = g * c;
                sumK += g * c;
                sumG += g;
                energy += g * c * c;
            }
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const float g = std::exp(-(dx * dx + dy * dy) / (2.0f * sigma * sigma));
                float &v = k[(dy + kRadius) * kTaps + dx + kRadius];
                // Taking off the Gaussian's share of the sum makes the taps add up to zero, so
                // flat areas give no response. Dividing by energy brings the response to a
                // matching wave of amplitude 1 to roughly 1.
                v = (v - g * sumK / sumG) / energy;
            }
    }
}

float smoothstep(float e0, float e1, float v)
{
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

Finger::Finger(uint32_t id) : m_id(id)
{
    // The order of draws is part of the finger: adding or moving one changes what is drawn after
    // it for the same id.
    Rng rng(0xF1A6E500ull + id * 0x100000001B3ull);
    m_pattern = static_cast<Pattern>(rng.next() % 4);
    m_period = rng.range(5.9f, 7.5f);

    const float cx = kCanvasW / 2.0f + rng.symmetric(14.0f);
    const float cy = kCanvasH / 2.0f - 18.0f + rng.symmetric(18.0f);
    // Fingers lie on the reader at their own slant: the whole pattern turns.
    const float tilt = rng.symmetric(0.35f);
    // Each pattern fills both lists with equal counts, so far from the centre the core and delta
    // angles nearly cancel and the ridges settle near baseAngle.
    std::vector<Point> cores, deltas;
    switch (m_pattern) {
    case Pattern::LeftLoop:
    case Pattern::RightLoop: {
        const float side = m_pattern == Pattern::LeftLoop ? -1.0f : 1.0f;
        cores.push_back({cx, cy});
        deltas.push_back({cx + side * rng.range(45.0f, 75.0f), cy + rng.range(65.0f, 95.0f)});
        break;
    }
    case Pattern::Whorl: {
        const float lean = rng.symmetric(8.0f);
        cores.push_back({cx - lean, cy - rng.range(8.0f, 14.0f)});
        cores.push_back({cx + lean, cy + rng.range(8.0f, 14.0f)});
        deltas.push_back({cx - rng.range(55.0f, 75.0f), cy + rng.range(65.0f, 90.0f)});
        deltas.push_back({cx + rng.range(55.0f, 75.0f), cy + rng.range(65.0f, 90.0f)});
        break;
    }
    case Pattern::Arch:
        // A core with its delta right below it: a tented arch.
        cores.push_back({cx, cy + 10.0f});
        deltas.push_back({cx + rng.symmetric(6.0f), cy + rng.range(30.0f, 42.0f)});
        break;
    }
    auto turn = [&](std::vector<Point> &points) {
        for (Point &pt : points) {
            const float ox = pt.x - cx, oy = pt.y - cy;
            pt = {cx + ox * std::cos(tilt) - oy * std::sin(tilt), cy + ox * std::sin(tilt) + oy * std::cos(tilt)};
        }
    };
    turn(cores);
    turn(deltas);
    // Turning the points only moves them; the ridge directions must turn by the same tilt, so it
    // is added here as well.
    const float baseAngle = tilt + rng.symmetric(0.1f);
    SmoothField wobble(rng, 70.0f, 160.0f);

    // Orientation field: half the sum of the angles seen from the cores minus
    // those seen from the deltas, plus a slow wobble.
    const int n = kCanvasW * kCanvasH;
    std::vector<uint8_t> bin(n);
    for (int y = 0; y < kCanvasH; ++y)
        for (int x = 0; x < kCanvasW; ++x) {
            float a = baseAngle + 0.12f * wobble(static_cast<float>(x), static_cast<float>(y));
            // The factor of one half hides the seam of atan2: its jump of 2 pi becomes a jump of
            // pi, and a ridge direction is unchanged after pi.
            for (const Point &c : cores)
                a += 0.5f * std::atan2(y - c.y, x - c.x);
            for (const Point &d : deltas)
                a -= 0.5f * std::atan2(y - d.y, x - d.x);
            // fmod keeps the sign of a, so negative angles are lifted into 0..pi before they are
            // binned.
            float t = std::fmod(a, kPi);
            if (t < 0)
                t += kPi;
            // Rounds to the nearest bin, and the remainder folds the top end back: t = 3.12 gives
            // 31.78 + 0.5, index 32, hence bin 0, the same direction.
            bin[y * kCanvasW + x] = static_cast<uint8_t>(static_cast<int>(t / kPi * kBins + 0.5f) % kBins);
        }

    std::vector<float> bank;
    buildFilterBank(m_period, bank);

    // Ridges grow out of noise under repeated oriented filtering and clipping.
    std::vector<float> cur(n), next(n);
    // Sparse seeds grow into long ridges with a natural density of minutiae,
    // where dense noise would leave far too many ridge breaks and forks.
    std::fill(cur.begin(), cur.end(), 0.0f);
    const int seeds = kCanvasW * kCanvasH / 1200;
    for (int k = 0; k < seeds; ++k) {
        const int x = static_cast<int>(rng.uniform() * kCanvasW), y = static_cast<int>(rng.uniform() * kCanvasH);
        cur[y * kCanvasW + x] = rng.uniform() < 0.5f ? -1.0f : 1.0f;
    }
    // A pass carries ridges at most kRadius pixels further, so 22 passes reach up to 154 pixels
    // from a seed. Far fewer could leave blank gaps between seeds.
    for (int it = 0; it < 22; ++it) {
        for (int y = 0; y < kCanvasH; ++y)
            for (int x = 0; x < kCanvasW; ++x) {
                const float *k = &bank[static_cast<size_t>(bin[y * kCanvasW + x]) * kTaps * kTaps];
                float s = 0.0f;
                // Offsets are relative to the pixel and clipped to the canvas: y = 2 gives y0 =
                // -2. Taps beyond the border count as zero.
                const int y0 = std::max(0, y - kRadius) - y, y1 = std::min(kCanvasH - 1, y + kRadius) - y;
                const int x0 = std::max(0, x - kRadius) - x, x1 = std::min(kCanvasW - 1, x + kRadius) - x;
                for (int dy = y0; dy <= y1; ++dy) {
                    const float *row = &cur[(y + dy) * kCanvasW + x];
                    const float *kr = &k[(dy + kRadius) * kTaps + kRadius];
                    for (int dx = x0; dx <= x1; ++dx)
                        s += kr[dx] * row[dx];
                }
                // The gain of 2.5 outweighs the filter's response of about 1, so matching ridges
                // grow until the clamp holds them at -1 or 1. Results go to a second buffer
                // because neighbours still need the old values.
                next[y * kCanvasW + x] = std::clamp(2.5f * s, -1.0f, 1.0f);
            }
        cur.swap(next);
    }
    m_ridges = std::move(cur);
}

Image Finger::impression(int index, const ImpressionSpread &spread) const
{
    // The number of draws does not depend on spread, so the same index under a wider spread shows
    // the same disturbances, only scaled.
    Rng rng(0x5EED0000ull + m_id * 0x9E3779B1ull + static_cast<uint64_t>(index) * 0x85EBCA77ull);
    const float rot = rng.symmetric(spread.maxRotationDeg) * kPi / 180.0f;
    const float tx = rng.symmetric(spread.maxShift), ty = rng.symmetric(spread.maxShift);
    const float cr = std::cos(rot), sr = std::sin(rot);
    SmoothField warpX(rng, 90.0f, 220.0f, 3), warpY(rng, 90.0f, 220.0f, 3);

    // Contact area: an ellipse, smaller and off centre when pressed lightly or aside.
    const float contact = rng.range(spread.minContact, 1.0f);
    const float ex = kWidth / 2.0f + rng.symmetric(10.0f), ey = kHeight / 2.0f + rng.symmetric(12.0f);
    // contact shrinks both axes, which serve as divisors below, so spread.minContact has to be
    // above zero.
    const float ax = rng.range(78.0f, 92.0f) * contact, ay = rng.range(110.0f, 126.0f) * contact;
    SmoothField edge(rng, 30.0f, 80.0f);
    SmoothField pressure(rng, 50.0f, 140.0f);
    SmoothField moisture(rng, 25.0f, 70.0f);
    const float dryness = rng.symmetric(0.22f);
    const float background = rng.range(222.0f, 246.0f);
    const float ridgeGrey = rng.range(25.0f, 75.0f);

    Image img;
    std::vector<float> grey(static_cast<size_t>(kWidth) * kHeight);
    for (int v = 0; v < kHeight; ++v)
        for (int u = 0; u < kWidth; ++u) {
            const float fu = static_cast<float>(u), fv = static_cast<float>(v);
            // Elastic distortion grows away from the centre of contact.
            const float rr = std::min(1.0f, std::hypot((fu - ex) / ax, (fv - ey) / ay));
            const float du = spread.distortion * rr * warpX(fu, fv);
            const float dv = spread.distortion * rr * warpY(fu, fv);
            // Works backwards from sensor pixel to canvas, undoing shift and then rotation, so
            // that each output pixel gets a value and no holes appear.
            const float px = fu - kWidth / 2.0f - tx + du, py = fv - kHeight / 2.0f - ty + dv;
            const float mx = cr * px + sr * py + kCanvasW / 2.0f;
            const float my = -sr * px + cr * py + kCanvasH / 2.0f;
            // Off the canvas counts as a full valley. Even the largest dryness and moisture lift
            // it only to about -0.53, below the ink ramp's start at -0.45, so it stays background.
            float m = -1.0f;
            // The upper limits stop one short of the edge because the bilinear blend also reads
            // the next column and row.
            if (mx >= 0 && my >= 0 && mx < kCanvasW - 1 && my < kCanvasH - 1) {
                const int ix = static_cast<int>(mx), iy = static_cast<int>(my);
                const float fx = mx - ix, fy = my - iy;
                const float *r0 = &m_ridges[iy * kCanvasW + ix];
                const float *r1 = r0 + kCanvasW;
                m = (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
            }
            const float e = std::hypot((fu - ex) / ax, (fv - ey) / ay) + 0.06f * edge(fu, fv);
            const float touch = smoothstep(1.0f, 0.86f, e);
            const float press = std::clamp(0.85f + 0.25f * pressure(fu, fv), 0.45f, 1.0f);
            // A positive dryness raises the ink and thickens the ridges; a negative one thins
            // them.
            const float ink = smoothstep(-0.45f, 0.45f, m + dryness + 0.18f * moisture(fu, fv));
            // With background 240 and ridgeGrey 40, full ink and touch give 40 at press 1 but only
            // 150 at press 0.45.
            grey[v * kWidth + u] = background - (background - ridgeGrey) * ink * touch * press;
        }

    // Optics blur a little; the sensor adds noise after it.
    img.pixels.resize(grey.size());
    for (int v = 0; v < kHeight; ++v)
        for (int u = 0; u < kWidth; ++u) {
            float s = 0.0f, w = 0.0f;
            for (int dv = -1; dv <= 1; ++dv)
                for (int du = -1; du <= 1; ++du) {
                    const int x = u + du, y = v + dv;
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                        continue;
                    const float k = (du == 0 ? 2.0f : 1.0f) * (dv == 0 ? 2.0f : 1.0f);
                    s += k * grey[y * kWidth + x];
                    w += k;
                }
            // Dividing by the weights actually used keeps the borders from darkening: a corner
            // sums to 9, an inner pixel to 16.
            const float value = s / w + spread.noise * rng.normal();
            img.pixels[v * kWidth + u] = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
        }
    return img;
}

bool writePgm(const std::string &path, const Image &image)
{
    // Binary mode keeps pixel bytes equal to a newline from being translated on platforms that do
    // so.
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(out);
}

// Writes the pixels without a header, so the reader must know the size. If opening fails, the
// stream stays failed, the write does nothing and the result is false.
bool writeRaw(const std::string &path, const Image &image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(out);
}

bool readPgm(const std::string &path, Image &image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    // The size limits hold the allocation to 16 MiB. A comment line in the header fails the number
    // parsing and is refused; up to here image is untouched.
    if (!(in >> magic >> w >> h >> maxval) || magic != "P5" || w <= 0 || h <= 0 || w > 4096 || h > 4096
        || maxval != 255)
        return false;
    in.get();  // the single white space after the header
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w) * h, 0);
    in.read(reinterpret_cast<char *>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    // A short file returns false but leaves image resized, with zeros after the bytes that were
    // read. Extra bytes at the end are ignored.
    return in.gcount() == static_cast<std::streamsize>(image.pixels.size());
}

} // namespace fpsynth
