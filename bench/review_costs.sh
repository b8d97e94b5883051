#!/bin/bash
# What keeping each line's start for review costs at speed 0: W1 and W2
# typed at the prompt with review kept and without, side by side in the
# same build, counted in instructions by callgrind (exact, whatever else
# the machine does); then how long moving to a place takes in lines of
# 100,000 and 10 million commands, beside the line's own run.
#
#   bash bench/review_costs.sh [BUILD]    (default build-test)
set -euo pipefail
build=${1:-build-test}
program=$build/bench/turtle_review_costs
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" run "$1" "$2" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for workload in W1 W2; do
    off=$(instructions "$workload" off)
    on=$(instructions "$workload" on)
    awk -v w="$workload" -v on="$on" -v off="$off" \
        'BEGIN { printf "%s: %.1f M instructions with review kept, %.1f M without (%+.2f %%)\n", w, on / 1e6, off / 1e6, (on - off) * 100 / off }'
done
"$program" seek 100000
"$program" seek 10000000
