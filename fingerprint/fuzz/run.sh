#!/usr/bin/env bash
# Builds the fuzz targets of the fingerprint library (libFuzzer with address and
# undefined-behaviour checks) and runs each for a bounded time; fails on any crash.
#
# usage: fingerprint/fuzz/run.sh [BUILD_DIR]
#   BUILD_DIR          where binaries, corpora and crash inputs go (default: a new temp dir)
#   FP_FUZZ_SECONDS    run time of each target in seconds (default 60)
#   FP_FUZZ_CXX        the clang++ to use (default clang++-14, else clang++)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fp=$(dirname "$here")
out=${1:-$(mktemp -d -t tessfp-fuzz.XXXXXX)}
secs=${FP_FUZZ_SECONDS:-60}
cxx=${FP_FUZZ_CXX:-}
if [[ -z $cxx ]]; then
    if command -v clang++-14 >/dev/null; then cxx=clang++-14; else cxx=clang++; fi
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

srcs=("$fp"/src/fp_*.cpp "$fp"/src/tessfpdll.cpp)
common=(-std=c++20 -g -O2 -fno-omit-frame-pointer "-I$fp/include" "-I$fp/src")
san=(-fsanitize=address,undefined -fno-sanitize-recover=all)

echo "fuzz: building in $out with $cxx"
"$cxx" "${common[@]}" "${san[@]}" "${srcs[@]}" "$here/make_seeds.cpp" -o "$out/make_seeds" &
builds=($!)
for t in gettz verify; do
    "$cxx" "${common[@]}" "${san[@]}" -fsanitize=fuzzer "${srcs[@]}" "$here/fuzz_$t.cpp" -o "$out/fuzz_$t" &
    builds+=($!)
done
for b in "${builds[@]}"; do
    wait "$b"
done

mkdir -p "$out/corpus_gettz" "$out/corpus_verify"
"$out/make_seeds" "$out/corpus_gettz" "$out/corpus_verify" "$fp"/tests/data/*.pgm

# The targets run side by side: each is one process on one core, and each
# still gets its full time.
declare -A pids
for t in gettz verify; do
    echo "fuzz: running fuzz_$t for ${secs}s"
    "$out/fuzz_$t" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/crash_$t-" "$out/corpus_$t" >"$out/fuzz_$t.log" 2>&1 &
    pids[$t]=$!
done
status=0
for t in gettz verify; do
    if ! wait "${pids[$t]}"; then
        echo "fuzz: fuzz_$t FAILED; log $out/fuzz_$t.log, inputs $out/crash_$t-*"
        tail -n 40 "$out/fuzz_$t.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz_$t.log" | sed "s/^/fuzz_$t: /" || true
    fi
done
[[ $status -eq 0 ]] && echo "fuzz: all targets ran without a crash"
exit $status
