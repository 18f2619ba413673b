// fpbench: false-match and false-non-match rates of TessFpDll at the five
// security levels and the equal error rate, on synthetic fingers, FVC style:
// every pair of impressions of one finger is a genuine attempt (template from
// the earlier impression, feature from the later), and the first impressions
// of every two different fingers are an impostor attempt. Also times GetTz and
// VerifyFingerPrint on one core.
#include "TessFpDll.h"
#include "fp_core.h"
#include "fpsynth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// With the defaults, 8 impressions give 28 pairs a finger, so 100 fingers make 2,800 genuine
// attempts, and 100 * 99 / 2 = 4,950 impostor ones.
struct Options {
    int fingers = 100;
    int impressions = 8;
    unsigned first = 1000;  // finger ids apart from those the tests use
    int threads = 0;        // image generation only; 0 = all cores
};

void usage()
{
    std::printf("usage: fpbench [--fingers N] [--impressions M] [--first ID] [--threads T]\n"
                "  defaults: 100 fingers x 8 impressions, ids from 1000, generation on all cores\n");
}

// Reads strict name and value pairs, so an unknown name or a name without a value fails. Text that
// is not a number becomes 0 through strtol, which the final check refuses for fingers and
// impressions but which means all cores for threads.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h" || i + 1 >= argc)
            return false;
        const long v = std::strtol(argv[++i], nullptr, 10);
        if (a == "--fingers")
            o.fingers = static_cast<int>(v);
        else if (a == "--impressions")
            o.impressions = static_cast<int>(v);
        else if (a == "--first")
            o.first = static_cast<unsigned>(v);
        else if (a == "--threads")
            o.threads = static_cast<int>(v);
        else
            return false;
    }
    // Two impressions are needed for a genuine pair and two fingers for an impostor pair; the
    // rates below divide by the numbers of those pairs.
    return o.fingers >= 2 && o.impressions >= 2 && o.threads >= 0;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One extracted impression: ok is set only when GetTz returns 1, and attempt() checks it before it
// uses the block. The 128 bytes are half the size of a template.
struct Feature {
    bool ok = false;
    unsigned char block[128] = {};
};

// Template holding one enrolment impression (the other half is empty).
void singleTemplate(const Feature &f, unsigned char *t)
{
    // Zeroing all 256 bytes first leaves the second half empty, whatever the caller's buffer held.
    std::memset(t, 0, 256);
    std::memcpy(t, f.block, 128);
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt)) {
        usage();
        return argc > 1 && std::string(argv[1]).rfind("-h", 0) == 0 ? 0 : 2;
    }
    const int F = opt.fingers, M = opt.impressions;
    // hardware_concurrency may return 0 when the number of cores is unknown, and the pool needs at
    // least one worker.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const int threads = opt.threads > 0 ? opt.threads : static_cast<int>(hw);

    // 1. Images, generated in parallel (the generator is not what is measured).
    const auto g0 = Clock::now();
    // Sized to F before the workers start, so the outer vector never reallocates while they append
    // to its elements.
    std::vector<std::vector<fpsynth::Image>> images(F);
    {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                // The atomic counter gives each finger to exactly one worker, so no two threads
                // append to the same inner vector and the impressions stay in order k = 0..M-1
                // without a lock.
                for (int f; (f = next++) < F;) {
                    const fpsynth::Finger finger(opt.first + static_cast<unsigned>(f));
                    for (int k = 0; k < M; ++k)
                        images[f].push_back(finger.impression(k));
                }
            });
        // All workers must be joined before the images are read and before the counter and the
        // pool they refer to go out of scope.
        for (auto &t : pool)
            t.join();
    }
    const auto g1 = Clock::now();

    // 2. Features, one core, timed per image.
    std::vector<std::vector<Feature>> feats(F, std::vector<Feature>(M));
    int refused = 0;
    double worst = 0.0;
    const auto e0 = Clock::now();
    for (int f = 0; f < F; ++f)
        for (int k = 0; k < M; ++k) {
            // GetTz gets a 256-byte buffer, of which only the first 128 bytes are kept as the
            // feature.
            unsigned char out[256];
            const auto t0 = Clock::now();
            feats[f][k].ok = GetTz(images[f][k].pixels.data(), out) == 1;
            worst = std::max(worst, seconds(t0, Clock::now()));
            std::memcpy(feats[f][k].block, out, 128);
            refused += feats[f][k].ok ? 0 : 1;
        }
    const double extractTime = seconds(e0, Clock::now());

    // 3. Scores of all attempts; -1 when a feature is missing (counts as rejected).
    std::vector<int> genuine, impostor;
    std::vector<std::array<int, 5>> genuineLevels, impostorLevels;
    auto attempt = [&](const Feature &enrol, const Feature &live, std::vector<int> &scores,
                       std::vector<std::array<int, 5>> &levels) {
        // Starts as five zeros, so an attempt with a missing feature counts as no match at every
        // level: it adds to the false non-matches but not to the false matches.
        std::array<int, 5> byLevel{};
        if (!enrol.ok || !live.ok) {
            scores.push_back(-1);
            levels.push_back(byLevel);
            return;
        }
        unsigned char t[256];
        singleTemplate(enrol, t);
        // The raw score feeds the equal error rate, while the per-level table uses the decisions
        // of VerifyFingerPrint itself. Both see the same template and feature.
        scores.push_back(tessfp::MatchTemplateScore(t, live.block));
        for (int level = 1; level <= 5; ++level)
            byLevel[level - 1] = VerifyFingerPrint(live.block, t, level, 0);
        levels.push_back(byLevel);
    };
    // Starting j at i + 1 takes each pair once and keeps the earlier impression as the template.
    for (int f = 0; f < F; ++f)
        for (int i = 0; i < M; ++i)
            for (int j = i + 1; j < M; ++j)
                attempt(feats[f][i], feats[f][j], genuine, genuineLevels);
    for (int a = 0; a < F; ++a)
        for (int b = a + 1; b < F; ++b)
            attempt(feats[a][0], feats[b][0], impostor, impostorLevels);

    // 4. Speed of VerifyFingerPrint with real enrolment templates (GetMB3 of
    //    impressions 0..2) against live features of the same and other fingers.
    std::vector<std::array<unsigned char, 256>> templates;
    int enrolled = 0;
    for (int f = 0; f < F; ++f) {
        std::array<unsigned char, 256> t{};
        // M >= 3 is tested first because the call reads impressions 0..2; with only two
        // impressions the index would run past the vector.
        if (M >= 3 && GetMB3(feats[f][0].block, feats[f][1].block, feats[f][2].block, t.data()) > 0) {
            ++enrolled;
            templates.push_back(t);
        }
    }
    if (templates.empty()) {  // fall back to single-impression templates
        for (int f = 0; f < F; ++f) {
            std::array<unsigned char, 256> t{};
            singleTemplate(feats[f][0], t.data());
            templates.push_back(t);
        }
    }
    // The last impression serves as the live feature. With the default 8 that is number 7, which
    // is not among the three enrolled.
    std::vector<const unsigned char *> lives;
    for (int f = 0; f < F; ++f)
        lives.push_back(feats[f][M - 1].block);
    long long calls = 0;
    int sink = 0;
    const auto v0 = Clock::now();
    double verifyTime = 0.0;
    // Repeats whole passes until at least one second has gone by. The clock is read once a pass,
    // so its cost hardly weighs on the rate.
    while (verifyTime < 1.0) {
        for (size_t t = 0; t < templates.size(); ++t)
            for (size_t l = 0; l < lives.size(); l += 7) {
                // The offset t shifts the features from template to template: with 100 of them,
                // template 0 meets 0, 7, ... 98 and template 1 meets 1, 8, ... 99, 15 calls each.
                // Summing the results, printed at the end, keeps the calls from being optimised
                // away.
                sink += VerifyFingerPrint(lives[(l + t) % lives.size()], templates[t].data(), 3, 0);
                ++calls;
            }
        verifyTime = seconds(v0, Clock::now());
    }

    // Report.
    const int images_n = F * M;
    std::printf("TessFpDll benchmark on synthetic fingers\n");
    std::printf("  fingers %d x impressions %d (finger ids %u..%u), generated in %.1f s on %d threads\n", F, M,
                opt.first, opt.first + F - 1, seconds(g0, g1), threads);
    std::printf("  GetTz: %d images, %d refused (%.2f %%), %.2f ms per image on average, %.2f ms at most\n",
                images_n, refused, 100.0 * refused / images_n, 1000.0 * extractTime / images_n, 1000.0 * worst);
    std::printf("  attempts: %zu genuine, %zu impostor\n", genuine.size(), impostor.size());
    std::printf("\n  level  threshold      FMR        FNMR\n");
    for (int level = 1; level <= 5; ++level) {
        long fm = 0, fnm = 0;
        for (const auto &l : impostorLevels)
            fm += l[level - 1];
        // Relies on VerifyFingerPrint returning 0 or 1, so 1 - l counts one for each rejected
        // genuine attempt.
        for (const auto &l : genuineLevels)
            fnm += 1 - l[level - 1];
        std::printf("  %5d  %9d  %7.3f %%  %7.3f %%\n", level, level * 10, 100.0 * fm / impostor.size(),
                    100.0 * fnm / genuine.size());
    }

    // Equal error rate over the score thresholds 0..101.
    double eer = 1.0;
    int eerAt = 0;
    // Larger than any possible gap between two rates, so threshold 0 always replaces the starting
    // values.
    double bestGap = 2.0;
    for (int t = 0; t <= 101; ++t) {
        // A score equal to the threshold is accepted. Missing features score -1 and so are
        // rejected even at threshold 0.
        const double fmr = static_cast<double>(std::count_if(impostor.begin(), impostor.end(),
                                                             [t](int s) { return s >= t; })) / impostor.size();
        const double fnmr = static_cast<double>(std::count_if(genuine.begin(), genuine.end(),
                                                              [t](int s) { return s < t; })) / genuine.size();
        const double gap = fmr > fnmr ? fmr - fnmr : fnmr - fmr;
        // The two rates move in steps and may never be equal, so the closest pair is averaged: 2 %
        // and 3 % give 2.5 %. The strict comparison keeps the lowest threshold among equal gaps.
        if (gap < bestGap) {
            bestGap = gap;
            eer = (fmr + fnmr) / 2.0;
            eerAt = t;
        }
    }
    std::printf("\n  EER: %.3f %% (score threshold %d)\n", 100.0 * eer, eerAt);
    const int maxImpostor = impostor.empty() ? 0 : *std::max_element(impostor.begin(), impostor.end());
    std::printf("  highest impostor score: %d\n", maxImpostor);
    std::printf("  GetMB3: %d of %d fingers enrolled from impressions 0..2\n", enrolled, F);
    std::printf("  VerifyFingerPrint: %.0f comparisons per second on one core (%lld calls, %d matches)\n",
                calls / verifyTime, calls, sink);
    return 0;
}
