#!/usr/bin/env bash
# The processor time a slow animated run takes, as a whole process under
# Xvfb: `turtle --speed 1` with a script that animates for well over
# SECONDS (10 by default) is measured over SECONDS once it draws, side by
# side in the same run with the same program idle at its prompt (the floor)
# and drawing the same script at speed 10, and a script of one-pixel moves
# and one-degree turns at speed 1. Per cent of one core, from
# /proc/PID/stat, medians of ROUNDS (three by default).
#
#   bash bench/slow_run_cpu.sh [PATH/TO/turtle] [SECONDS] [ROUNDS]
#
# Needs Xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
turtle="$(realpath "${1:-$root/build/turtle}")"
seconds="${2:-10}"
rounds="${3:-3}"

scratch="$(mktemp -d)"
server=""
program=""
cleanup() {
    [[ -n "$program" ]] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/home" "$scratch/state" "$scratch/work"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
cd "$scratch/work"
# About 100,000 pixels of lines and 90,000 degrees of turns: 90 s at speed 1.
echo "repeat 1000 forward 100 right 91" >slow.trt
# Moves of one pixel and turns of one degree, each taking its time: 39
# hours at speed 1 (a build that let them pass unslept ran them flat out).
echo "repeat 100000000 forward 1 right 1" >short.trt

exec {numbers}<> <(:)
Xvfb -displayfd "$numbers" -screen 0 1920x1200x24 -br -nolisten tcp -noreset 2>/dev/null &
server=$!
read -r -t 10 -u "$numbers" display
export DISPLAY=":$display"

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Starts the program with its arguments, waits a second for it to begin,
# and prints the per cent of one core it took over the next SECONDS.
measure() {
    "$turtle" "$@" </dev/null >/dev/null 2>&1 &
    program=$!
    sleep 1
    local before after
    before="$(cpu_ticks "$program")"
    sleep "$seconds"
    after="$(cpu_ticks "$program")"
    kill "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
    program=""
    awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.2f\n", 100 * t / hz / s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$scratch/idle"
: >"$scratch/slow"
: >"$scratch/fast"
: >"$scratch/short"
for ((round = 0; round < rounds; ++round)); do
    measure --scale 1 >>"$scratch/idle"
    measure --scale 1 --speed 1 slow.trt >>"$scratch/slow"
    measure --scale 1 --speed 10 slow.trt >>"$scratch/fast"
    measure --scale 1 --speed 1 short.trt >>"$scratch/short"
done
printf "per cent of one core over %s s (median of %s)\n" "$seconds" "$rounds"
printf "  idle at the prompt:        %s\n" "$(median <"$scratch/idle")"
printf "  speed 1, drawing:          %s\n" "$(median <"$scratch/slow")"
printf "  speed 10, drawing:         %s\n" "$(median <"$scratch/fast")"
printf "  speed 1, one-step commands: %s\n" "$(median <"$scratch/short")"
