#!/usr/bin/env bash
# A class of scripts rendered and compared with their references: the shell
# loop of one turtle-render a script, as the README showed it, against one
# turtle-render --out-dir for them all, side by side in the same run.
# The class: COUNT copies of the six examples, each turned by a few degrees
# at its start (every fourth one left as it is), compared with the pictures
# of the examples themselves, so that most differ.
# Prints the wall-clock seconds of each (the median of ROUNDS rounds, the two
# taking turns) and the speed-up.
#
#   bash bench/class_speed.sh [PATH/TO/turtle-render] [COUNT] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="$(realpath "${1:-$root/build/turtle-render}")"
count="${2:-1000}"
rounds="${3:-3}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/class" "$scratch/refs" "$scratch/examples"
export HOME="$scratch" XDG_STATE_HOME="$scratch"

examples=("$root"/examples/*.trt)
for example in "${examples[@]}"; do
    "$render" "$example" -o "$scratch/examples/$(basename "$example" .trt).png"
done
for ((i = 0; i < count; ++i)); do
    example="${examples[i % ${#examples[@]}]}"
    base="$(basename "$example" .trt)"
    name="$base-$i"
    if ((i % 4 == 0)); then
        cp "$example" "$scratch/class/$name.trt"
    else
        { echo "right $((i % 7 + 1))"; cat "$example"; } >"$scratch/class/$name.trt"
    fi
    cp "$scratch/examples/$base.png" "$scratch/refs/$name.png"
done

loop() {
    rm -rf "$scratch/loop" && mkdir "$scratch/loop"
    for f in "$scratch"/class/*.trt; do
        n="$(basename "$f" .trt)"
        "$render" "$f" -o "$scratch/loop/$n.png" --expect "$scratch/refs/$n.png" --diff "$scratch/loop/$n-diff.png" \
            2>/dev/null || echo "FAILED: $f"
    done >/dev/null
}
batch() {
    rm -rf "$scratch/batch"
    "$render" --out-dir "$scratch/batch" --expect-dir "$scratch/refs" "$scratch"/class/*.trt >"$scratch/report.csv" || true
}
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

loops=() batches=()
for ((round = 0; round < rounds; ++round)); do
    loops+=("$(seconds loop)")
    batches+=("$(seconds batch)")
done
loop_median=$(printf '%s\n' "${loops[@]}" | median)
batch_median=$(printf '%s\n' "${batches[@]}" | median)
differing=$(grep -c ',differs,' "$scratch/report.csv" || true)
echo "scripts: $count ($differing differ from their reference), processors: $(nproc)"
echo "shell loop:  ${loops[*]} s (median $loop_median)"
echo "--out-dir:   ${batches[*]} s (median $batch_median)"
echo "speed-up: $(echo "scale=2; $loop_median / $batch_median" | bc)"
