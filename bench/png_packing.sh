#!/bin/bash
# A picture's pixels packed by hand, as the writer does, against libpng's
# packing: turtle_bench's png/ pairs, counted in instructions by callgrind
# (exact, whatever else the machine does), per picture written.
#
#   bash bench/png_packing.sh [BUILD]    (default build)
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each writer's inclusive instructions over the number of calls to it,
# summed from the callers' lines of its entry in the call tree.
per_picture() {
    callgrind_annotate --inclusive=yes --tree=caller "$out" | awk -v writer="$1" '
        /^$/ { calls = 0 }
        / < / && match($0, /\([0-9]+x\)/) { calls += substr($0, RSTART + 1, RLENGTH - 3) }
        / \* / && index($0, "::" writer "(") && !done {
            gsub(",", "", $1)
            printf "%.0f", $1 / calls
            done = 1
        }'
}
for screen in empty busy pattern; do
    for scale in 1 2; do
        valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bench/turtle_bench" \
            --benchmark_filter="png/.*/$screen/scale:$scale\$" --benchmark_min_time=0.01 >/dev/null 2>&1
        hand=$(per_picture WriteByHand)
        libpng=$(per_picture WriteByLibpng)
        awk -v what="$screen/scale:$scale" -v hand="$hand" -v libpng="$libpng" 'BEGIN {
            printf "%-16s %7.2f M instructions a picture by libpng, %7.2f M by hand (%+.1f %%)\n",
                what, libpng / 1e6, hand / 1e6, (libpng - hand) * 100 / hand }'
    done
done
