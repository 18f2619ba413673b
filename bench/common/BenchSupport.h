#pragma once
// What the benchmarks share around their measurements: the --quick switch and
// the timing of repeated calls. Header only, so a benchmark needs no more
// than the include.
#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Bench {
// True when the command line asks for the small loads (CI runs them to check
// that every benchmark still runs). Readable before the application object
// exists, for benchmarks that choose its kind.
inline bool quick(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0)
            return true;
    return false;
}

// Nanoseconds one call of fn takes, averaged over `rounds` calls.
template <typename Fn>
double nsPerCall(int rounds, Fn &&fn)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        fn();
    return double(t.nsecsElapsed()) / rounds;
}

// The p-th percentile (0..100) of the samples, nearest rank; samples must not be empty.
inline double percentile(std::vector<double> samples, int p)
{
    std::sort(samples.begin(), samples.end());
    const size_t k = std::min(samples.size() - 1, samples.size() * static_cast<size_t>(p) / 100);
    return samples[k];
}

// The smallest of `runs` measurements: the run the rest of the machine
// disturbed least.
template <typename Fn>
double bestOf(int runs, Fn &&measure)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i)
        best = std::min(best, measure());
    return best;
}
}
