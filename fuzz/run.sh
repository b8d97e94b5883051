#!/bin/sh
# Builds the fuzz targets with clang and the sanitizers in build-fuzz, then
# runs each for SECONDS (60 when not given) on a copy of its seed corpus.
# Inputs are at most 1024 bytes: a few lines, the longest line (255
# characters) among them, or a script that fills the macro table.
# Exits nonzero when a target finds a crash, a leak or a timeout; the
# reproducer is left in build-fuzz/findings/.
#
#   fuzz/run.sh [SECONDS]
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

# Asserts stay on: a broken invariant is exactly what fuzzing should find.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DENABLE_SANITIZERS=ON -DTURTLE_BUILD_FUZZ=ON \
  -DTURTLE_BUILD_TESTS=OFF -DTURTLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_typed_lines fuzz_script fuzz_marker

# A freed block stays unusable for 64 MB of later frees, many inputs' worth
# here; the default 256 MB only made every input touch new pages.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

mkdir -p "$build/findings"
status=0
for target in typed_lines script marker; do
  case $target in
    script) seeds="$root/fuzz/corpus/script" ;;
    *) seeds="$root/fuzz/corpus/typed" ;;  # the marker target runs typed lines too
  esac
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  echo "== fuzz_$target for $seconds s"
  "$build/fuzz/fuzz_$target" "$corpus" \
    -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 || status=1
done
exit $status
