#!/bin/bash
# How many inputs a second each fuzz target runs, measured on a fixed number
# of inputs (RUNS, 5000 when not given) from its seeds, with a fixed random
# seed, so that two builds or two versions run the same mutations. Prints the
# rate by processor time (the fuzzer's own, steadier on a shared machine)
# and by the clock. Build first with fuzz/run.sh (with --throughput for that
# build's folder).
#
#   fuzz/rate.sh [BUILD-FOLDER] [RUNS]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
runs=${2:-5000}
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for target in ${TARGETS:-typed_lines script marker history reference animation}; do
  case $target in
    script | history | reference | animation) seeds="$root/fuzz/corpus/$target" ;;
    *) seeds="$root/fuzz/corpus/typed" ;;
  esac
  # A picture of the screen with a drawing on it takes a few kilobytes.
  max_len=1024
  [ $target = reference ] && max_len=8192
  rm -rf "$scratch/corpus" && mkdir "$scratch/corpus" && cp "$seeds"/* "$scratch/corpus"/
  start=$(date +%s.%N)
  /usr/bin/time -f "%U %S" -o "$scratch/time" "$build/fuzz/fuzz_$target" "$scratch/corpus" \
    -runs="$runs" -seed=7 -max_len=$max_len -timeout=10 -print_final_stats=1 >"$scratch/log" 2>&1
  end=$(date +%s.%N)
  executed=$(awk '/number_of_executed_units/ {print $2}' "$scratch/log")
  read -r user system <"$scratch/time"
  awk -v t="$target" -v n="$executed" -v cpu="$user + $system" -v u="$user" -v s="$system" \
    -v wall="$(echo "$end - $start" | bc)" \
    'BEGIN { printf "%-12s %7d inputs  %6.0f a second of processor time  %6.0f a second\n", t, n, n / (u + s), n / wall }'
done
