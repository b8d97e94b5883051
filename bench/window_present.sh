#!/usr/bin/env bash
# The real window's present at 2x and 4x, under a private Xvfb (3840 x 2160).
# Given two benchmark programs (say, one built before a change and one
# after), runs them in turns, so both see the same machine.
#
#   bash bench/window_present.sh [TURTLE_WINDOW_BENCH...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=("$root/build/bench/turtle_window_bench")

scratch="$(mktemp -d)"
server=""
cleanup() {
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/state"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

exec {numbers}<> <(:)
Xvfb -displayfd "$numbers" -screen 0 3840x2160x24 -nolisten tcp -noreset 2>/dev/null &
server=$!
read -r -t 10 -u "$numbers" display
export DISPLAY=":$display"

for round in 1 2; do
    for program in "${programs[@]}"; do
        echo "== $program (round $round)"
        "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    done
done
