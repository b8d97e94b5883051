#!/bin/sh
# Builds the fuzz targets with clang and the sanitizers, then runs each for
# SECONDS (60 when not given) on a copy of its seed corpus.
# Inputs are at most 1024 bytes: a few lines, the longest line (255
# characters) among them, or a script that fills the macro table; a
# reference picture may have 8192 (a picture of the screen with a drawing on
# it takes a few kilobytes).
# Exits nonzero when a target finds a crash, a leak or a timeout; the
# reproducer is left in the build folder's findings/.
#
#   fuzz/run.sh [--throughput] [SECONDS]
#
# The default build (build-fuzz) has AddressSanitizer, UndefinedBehaviorSanitizer
# and assertions: the build that checks memory, run by test.sh.
# --throughput builds build-fuzz-throughput with UndefinedBehaviorSanitizer
# and assertions but no AddressSanitizer, optimised: several times as many
# inputs a second, for long campaigns (run its targets by hand with the
# options below, a corpus folder of your own and nice).
set -eu

variant=checked
if [ "${1:-}" = "--throughput" ]; then
  variant=throughput
  shift
fi
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)

# Asserts stay on in both (a Debug build type with its own flags): a broken
# invariant is exactly what fuzzing should find.
if [ $variant = throughput ]; then
  build="$root/build-fuzz-throughput"
  sanitize=undefined
  optimise="-O2 -g"
else
  build="$root/build-fuzz"
  sanitize=address,undefined
  optimise="-O1 -g"
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$optimise" \
  -DENABLE_SANITIZERS=ON -DTURTLE_SANITIZE="$sanitize" -DTURTLE_BUILD_FUZZ=ON \
  -DTURTLE_BUILD_TESTS=OFF -DTURTLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_typed_lines fuzz_script fuzz_marker fuzz_history \
  fuzz_reference fuzz_animation

# A freed block stays unusable for 64 MB of later frees, many inputs' worth
# here; the default 256 MB only made every input touch new pages.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

mkdir -p "$build/findings"
status=0
for target in typed_lines script marker history reference animation; do
  case $target in
    script | history | reference | animation) seeds="$root/fuzz/corpus/$target" ;;
    *) seeds="$root/fuzz/corpus/typed" ;;  # the marker target runs typed lines too
  esac
  # A picture of the screen with a drawing on it takes a few kilobytes.
  max_len=1024
  [ $target = reference ] && max_len=8192
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  echo "== fuzz_$target for $seconds s"
  "$build/fuzz/fuzz_$target" "$corpus" \
    -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 || status=1
done
exit $status
