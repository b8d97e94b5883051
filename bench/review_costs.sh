#!/bin/bash
# What going back through a line costs at speed 0: W1 and W2 typed at the
# prompt with review kept and without, counted in instructions by callgrind
# (exact, whatever else the machine does), side by side with a build from
# before a change when one is given (built the same way, in the same
# session); then how long moving to a place takes in lines of 100,000 and
# 10 million commands, after the line and while it is paused, beside the
# line's own run, and the memory the review takes.
#
#   bash bench/review_costs.sh [BUILD [BEFORE_BUILD]]    (default build-test)
set -euo pipefail
build=${1:-build-test}
before=${2:-}
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1/bench/turtle_review_costs" run "$2" "$3" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for workload in W1 W2; do
    off=$(instructions "$build" "$workload" off)
    on=$(instructions "$build" "$workload" on)
    awk -v w="$workload" -v on="$on" -v off="$off" \
        'BEGIN { printf "%s: %.1f M instructions with review kept, %.1f M without (%+.2f %%)\n", w, on / 1e6, off / 1e6, (on - off) * 100 / off }'
    if [[ -n "$before" ]]; then
        was=$(instructions "$before" "$workload" on)
        awk -v w="$workload" -v on="$on" -v was="$was" \
            'BEGIN { printf "%s: review kept, %.1f M instructions against %.1f M in the build before (%+.2f %%)\n", w, on / 1e6, was / 1e6, (on - was) * 100 / was }'
    fi
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/turtle_review_costs" seek 100000
"$build/bench/turtle_review_costs" seek 10000000
if [[ -n "$before" ]]; then
    echo "the build before:"
    "$before/bench/turtle_review_costs" seek 100000
    "$before/bench/turtle_review_costs" seek 10000000
fi
