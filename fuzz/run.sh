#!/bin/sh
# Builds the fuzz targets with clang and the sanitizers and runs them, in one
# of two ways.
#
#   fuzz/run.sh                        the check (test.sh and CI run it)
#   fuzz/run.sh --campaign [SECONDS]   an open-ended campaign
#   fuzz/run.sh --throughput [SECONDS] the same in the faster build
#
# The check builds build-fuzz (AddressSanitizer, UndefinedBehaviorSanitizer
# and assertions) and runs each target on a fresh copy of its seeds in
# fuzz/corpus/: every seed, then a fixed number of mutated inputs (see
# mutations_for) from a fixed random seed (SEED, 1 when not given). Nothing
# in it depends on the clock or on what an earlier run left, so a commit
# gives the same result every time: a failure is a fault to mend, not bad
# luck.
#
# A campaign runs each target for SECONDS (60 when not given) on a corpus
# that stays in the build folder and grows from run to run; its findings
# vary from run to run, so it is never part of CI. --throughput builds
# build-fuzz-throughput with UndefinedBehaviorSanitizer and assertions but
# no AddressSanitizer, optimised: several times as many inputs a second, for
# long campaigns (run them under nice on a shared machine, or the targets by
# hand with the options below and a corpus folder of your own).
#
# Inputs are at most 1024 bytes: a few lines, the longest line (255
# characters) among them, or a script that fills the macro table; a reference
# picture may have 8192 (a picture of the screen with a drawing on it takes a
# few kilobytes). Exits nonzero when a target finds a crash, a leak, a
# difference or a timeout; the reproducer is left in the build folder's
# findings/.
set -eu

mode=check
variant=checked
case "${1:-}" in
  --throughput) mode=campaign variant=throughput; shift ;;
  --campaign) mode=campaign; shift ;;
esac
seconds=${1:-60}
seed=${SEED:-1}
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

# The check's mutated inputs for each target, after its seeds: with the
# seeds, under two minutes for all six in the checking build on a machine
# shared with other builds (a loaded machine takes longer, never
# differently). The animation target runs about 13 inputs a second there,
# the others 70 to 280.
mutations_for() {
  case $1 in
    typed_lines) echo 1000 ;;
    script) echo 1000 ;;
    marker) echo 500 ;;
    history) echo 2000 ;;
    reference) echo 500 ;;
    animation) echo 100 ;;
  esac
}

# The target in $target with the options every run shares.
fuzz() {
  "$build/fuzz/fuzz_$target" "$@" -max_len=$max_len -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1
}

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
  if [ $mode = campaign ]; then
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    cp "$seeds"/* "$corpus"/
    echo "== fuzz_$target for $seconds s"
    fuzz "$corpus" -max_total_time="$seconds" -timeout=10 || status=1
    continue
  fi
  # Every seed is run first, in an order the seed fixes, then mutations
  # until the count of runs is reached; the corpus is a fresh copy, so no
  # earlier run's inputs join in, and it is not reloaded while the fuzzer
  # runs. An input's time limit is far above what any takes (milliseconds):
  # a loaded machine cannot trip it, an input that reaches it hangs.
  corpus="$build/check-corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  mutations=$(mutations_for $target)
  runs=$(($(ls "$corpus" | wc -l) + mutations))
  echo "== fuzz_$target: its seeds, then $mutations mutated inputs from seed $seed"
  fuzz "$corpus" -seed="$seed" -runs="$runs" -reload=0 -timeout=60 || status=1
  rm -rf "$corpus"
done
exit $status
