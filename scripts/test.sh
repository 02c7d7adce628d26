#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Lentaro and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The project's own checks treat warnings as errors; a user's build does not.
# The tests run on a release build, what scripts/package.sh ships (-O3).
werror=-DLENTARO_WERROR=ON
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "$werror"
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..

# The same tests under the sanitizers (warnings as errors there too), then
# the fuzz targets for a bounded while. Each stage says how long it took.
# LENTARO_STAGES (e.g. "asan fuzz") runs only the stages named, after the
# build and tests above.
root=$PWD
jobs=$(nproc)
stages=${LENTARO_STAGES:-asan tsan fuzz}
wants() { [[ " $stages " == *" $1 "* ]]; }
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== stage $name: $((SECONDS - start)) s" >&2
}

# Benchmarks are built and run in build/ only; nothing to sanitize there.
no_bench=-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

asan_stage() {
    scripts/build.sh build-asan -DLENTARO_SANITIZE=address "$werror" "$no_bench"
    # Leak checks on, the first error ends the test; only third-party leaks
    # are suppressed (tests/sanitizers/lsan.supp).
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

tsan_stage() {
    scripts/build.sh build-tsan -DLENTARO_SANITIZE=thread "$werror" "$no_bench"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp \
        ctest --test-dir build-tsan --output-on-failure -j"$jobs"
}

# Every target in tests/fuzz at once, each for a fixed count of inputs from
# its committed seeds (left untouched: new inputs go to a scratch folder) with
# a fixed seed, so that a run finds what the last one found, on any machine;
# the time cap only cuts a slow machine's run short. A crash, leak, hang or
# failed check prints the reproducer and fails the stage.
# LENTARO_FUZZ_SEED=0 draws a new seed each run and LENTARO_FUZZ_SECONDS
# lengthens it: that is the way to look for new faults, not CI's.
declare -A fuzz_runs=([settings]=600 [time_fields]=800)
fuzz_stage() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DLENTARO_FUZZ=ON "$werror" "$no_bench" >/dev/null
    cmake --build build-fuzz -j"$jobs" --target fuzz_targets
    local work=build-fuzz/fuzz-work seconds=${LENTARO_FUZZ_SECONDS:-120} seed=${LENTARO_FUZZ_SEED:-1}
    local failed=0 pids=() names=()
    rm -rf "$work"
    for seeds in tests/fuzz/corpus/*/; do
        local name
        name=$(basename "$seeds")
        mkdir -p "$work/$name/new"
        ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
        LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan-fuzz.supp:print_suppressions=0 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "build-fuzz/fuzz/fuzz_$name" -seed="$seed" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
            $([[ $seed == 0 ]] || echo "-runs=${fuzz_runs[$name]:-10000}") \
            -artifact_prefix="$work/$name/" "$work/$name/new" "$seeds" \
            </dev/null >"$work/$name/log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done
    for i in "${!pids[@]}"; do
        local name=${names[$i]}
        if wait "${pids[$i]}"; then
            echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$') runs, no failure" >&2
        else
            failed=1
            echo "fuzz_$name FAILED; its log ends:" >&2
            tail -n 60 "$work/$name/log" >&2
            echo "reproducer: $(ls "$work/$name"/{crash,leak,timeout,oom,slow-unit}-* 2>/dev/null | tr '\n' ' ')" >&2
            echo "(commit it under tests/fuzz/corpus/$name/ once fixed)" >&2
        fi
    done
    return "$failed"
}

total=$SECONDS
wants asan && timed asan asan_stage
wants tsan && timed tsan tsan_stage
wants fuzz && timed fuzz fuzz_stage
echo "== sanitizer and fuzz stages: $((SECONDS - total)) s" >&2
