#!/usr/bin/env bash
# The window program as a whole process under Xvfb (1920 x 1200, no window
# manager), side by side in the same run with a Python turtle window and
# with the smallest SDL program that shows a window:
#   - the time from the start to the window mapped, and to its first frame
#     drawn (the first pixel that is not black in its top left corner);
#   - the resident memory at the prompt half a second after the map, and
#     half a second after Alt+Enter asks for full screen;
#   - the processor time taken at the idle prompt, and while `load` with no
#     name waits on an empty pipe, in per cent of one core.
# Medians of ROUNDS rounds (five by default); the programs take turns within
# each round.
#
#   bash bench/window_start.sh [PATH/TO/turtle] [ROUNDS]
#
# Needs Xvfb, xdotool, a C compiler with the Xlib and SDL2 headers, and
# python3-tk.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
turtle="$(realpath "${1:-$root/build/turtle}")"
rounds="${2:-5}"
python=/usr/bin/python3
idle_seconds=5

scratch="$(mktemp -d)"
server=""
cleanup() {
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

cc -O2 -o "$scratch/window_start" "$root/bench/window_start.c" -lX11
# shellcheck disable=SC2046
cc -O2 -o "$scratch/window_bare" "$root/bench/window_bare.c" $(sdl2-config --cflags --libs)

# The programs get their own home and state folders, and start in a scratch folder.
mkdir -p "$scratch/home" "$scratch/state" "$scratch/work"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
cd "$scratch/work"

# Standard input for every program: a pipe that stays open and empty.
mkfifo "$scratch/input"
exec {input}<>"$scratch/input"

exec {numbers}<> <(:)
Xvfb -displayfd "$numbers" -screen 0 1920x1200x24 -br -nolisten tcp -noreset 2>/dev/null &
server=$!
read -r -t 10 -u "$numbers" display
export DISPLAY=":$display"

measure() {  # name, then window_start's arguments
    local name="$1"
    shift
    local line
    line="$("$scratch/window_start" "$@" <&"$input")" || { echo "$name failed: $line" >&2; exit 1; }
    echo "$name $line" >>"$scratch/results"
}

# shellcheck disable=SC2016
fullscreen='xdotool windowfocus --sync "$WINDOW" key alt+Return'
# shellcheck disable=SC2016
load_standard_input='xdotool windowfocus --sync "$WINDOW" type load && xdotool key Return && sleep 0.5'
for ((round = 1; round <= rounds; ++round)); do
    measure turtle --idle "$idle_seconds" -- "$turtle"
    measure python -- "$python" -c "import turtle; turtle.Screen(); turtle.done()"
    measure bare-sdl -- "$scratch/window_bare"
    measure turtle-fullscreen --then "$fullscreen" -- "$turtle"
    measure turtle-load --then "$load_standard_input" --idle "$idle_seconds" -- "$turtle"
done

median() {  # name, field
    grep "^$1 " "$scratch/results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }

[[ -n "${VERBOSE:-}" ]] && cat "$scratch/results" >&2
echo "rounds: $rounds, Xvfb 1920x1200x24, no window manager; medians"
printf '%-16s %9s %9s %14s %16s\n' program "map ms" "frame ms" "RSS at start" "RSS full screen"
for name in turtle python bare-sdl; do
    full=-
    [[ "$name" == turtle ]] && full="$(megabytes "$(median turtle-fullscreen rss_after_kb)")"
    printf '%-16s %9s %9s %14s %16s\n' "$name" "$(median "$name" map_ms)" "$(median "$name" frame_ms)" \
        "$(megabytes "$(median "$name" rss_kb)")" "$full"
done
awk -v p="$(median python map_ms)" -v t="$(median turtle map_ms)" \
    'BEGIN { printf "a Python turtle window takes %.1f times as long as turtle to be mapped\n", p / t }'
printf 'turtle, processor time at the idle prompt: %s %% of a core\n' "$(median turtle idle_cpu_pct)"
printf 'turtle, processor time while load waits on an empty pipe: %s %% of a core\n' \
    "$(median turtle-load idle_cpu_pct)"
