#!/usr/bin/env bash
# The time from a save of a watched script to its new drawing in the window
# (turtle --watch, under a private Xvfb with no window manager): ROUNDS
# saves (40 by default), in place and through a renamed temporary file in
# turn, each timed until the X server holds the new drawing. The target is
# 100 ms; the program waits 15 ms after a save for another before it runs
# the script, so that an editor that writes in a few steps is run once.
#
#   bash bench/watch_rerun.sh [PATH/TO/turtle] [ROUNDS]
#
# Needs Xvfb, xdotool and a C compiler with the Xlib headers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
turtle="$(realpath "${1:-$root/build/turtle}")"
rounds="${2:-40}"

scratch="$(mktemp -d)"
server="" program=""
cleanup() {
    [[ -n "$program" ]] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

cc -O2 -o "$scratch/watch_rerun" "$root/bench/watch_rerun.c" -lX11

mkdir -p "$scratch/home" "$scratch/state" "$scratch/work"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
cd "$scratch/work"

exec {numbers}<> <(:)
Xvfb -displayfd "$numbers" -screen 0 1920x1200x24 -nolisten tcp -noreset 2>/dev/null &
server=$!
read -r -t 10 -u "$numbers" display
export DISPLAY=":$display"

printf 'forward 100\n' > drawing.trt
"$turtle" --scale 1 --watch drawing.trt < /dev/null &
program=$!
window="$(xdotool search --sync --onlyvisible --name '^turtle$' | head -n 1)"
"$scratch/watch_rerun" "$window" "$scratch/work/drawing.trt" "$rounds"
