#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs the whole test suite: the unit and
# behaviour tests with the real-window tests, the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets'
# check (their seeds and a fixed, seeded run of mutations).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jobs="$(nproc)"
bash "$root/tools/setup-debian.sh" --test

echo "== build and test"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURTLE_WERROR=ON
cmake --build "$root/build-test" -j"$jobs"
(cd "$root/build-test" && ctest --output-on-failure -j"$jobs")

echo "== build and test with sanitizers"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTURTLE_WERROR=ON -DENABLE_SANITIZERS=ON \
    -DTURTLE_BUILD_BENCH=OFF
cmake --build "$root/build-asan" -j"$jobs"
(cd "$root/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs")

echo "== the web page in headless Chromium"
TURTLE_NATIVE_BUILD="$root/build-test" bash "$root/tests/web/run.sh"

if [[ -x "$root/fuzz/run.sh" || -f "$root/fuzz/run.sh" ]]; then
    echo "== fuzz"
    bash "$root/fuzz/run.sh"
fi
echo "== all tests passed"
