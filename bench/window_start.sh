#!/usr/bin/env bash
# The window program as a whole process under Xvfb (1920 x 1200), side by
# side with a Python turtle window in the same run: the time from the start
# to the window mapped and to its first frame drawn, the resident memory at
# the prompt half a second later, and turtle's resident memory half a second
# after Alt+Enter puts it in full screen. Medians of five rounds; the
# programs take turns within each round.
#
#   bash bench/window_start.sh [PATH/TO/turtle] [ROUNDS]
#
# Needs Xvfb, xdotool, a C compiler with the Xlib headers, and python3-tk.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
turtle="$(realpath "${1:-$root/build/turtle}")"
rounds="${2:-5}"
python=/usr/bin/python3

scratch="$(mktemp -d)"
server=""
cleanup() {
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

cc -O2 -o "$scratch/window_start" "$root/bench/window_start.c" -lX11

# The programs get their own home and state folders, and start in a scratch folder.
mkdir -p "$scratch/home" "$scratch/state" "$scratch/work"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
cd "$scratch/work"

exec {numbers}<> <(:)
Xvfb -displayfd "$numbers" -screen 0 1920x1200x24 -br -nolisten tcp -noreset 2>/dev/null &
server=$!
read -r -t 10 -u "$numbers" display
export DISPLAY=":$display"

measure() {  # name, then window_start's arguments
    local name="$1"
    shift
    local line
    line="$("$scratch/window_start" "$@")" || { echo "$name failed: $line" >&2; exit 1; }
    echo "$name $line" >>"$scratch/results"
}

fullscreen='xdotool windowfocus --sync "$WINDOW" key alt+Return'
for ((round = 1; round <= rounds; ++round)); do
    measure turtle -- "$turtle"
    measure python -- "$python" -c "import turtle; turtle.Screen(); turtle.done()"
    measure turtle-fullscreen --then "$fullscreen" -- "$turtle"
done

median() {  # name, field
    grep "^$1 " "$scratch/results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cat "$scratch/results" >&2
echo "rounds: $rounds, Xvfb 1920x1200x24; medians"
printf '%-20s %10s %10s %14s %16s\n' program "map ms" "frame ms" "RSS at start" "RSS full screen"
for name in turtle python; do
    printf '%-20s %10s %10s %11.1f MB' "$name" "$(median "$name" map_ms)" "$(median "$name" frame_ms)" \
        "$(echo "$(median "$name" rss_kb) / 1024" | bc -l)"
    if [[ "$name" == turtle ]]; then
        printf ' %13.1f MB\n' "$(echo "$(median turtle-fullscreen rss_after_kb) / 1024" | bc -l)"
    else
        printf ' %16s\n' -
    fi
done
ratio="$(echo "$(median python map_ms) / $(median turtle map_ms)" | bc -l)"
printf 'a Python turtle window takes %.1f times as long to be mapped\n' "$ratio"
